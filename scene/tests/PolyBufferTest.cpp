// The scene's polygon buffers: the record, appends and their pages, the limit, markers and
// groups, range replacement and the range flag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/ScenePolygon.h"
#include "scene/tests/SceneTestUtil.h"

namespace {

// All twelve values differ, so a swapped corner or axis shows up: corner i, axis j holds 3 * i + j
// + 1, which makes corner 3, axis 2 the 12. Triangles use the first three rows.
const float kQuad[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};

// Reads the corners by their place in the record, 48 bytes from offset 4, and so pins the layout
// as well as the values. memcpy avoids reading floats through a pointer of another type.
float Point(const ScenePolygon& rec, int nCorner, int nAxis) {
    float af[4][3];
    std::memcpy(af, reinterpret_cast<const uint8_t*>(&rec) + 4, sizeof af);
    return af[nCorner][nAxis];
}
// The texture coordinates are four pairs from byte 56 on. All four are copied, but just the first
// nCorners pairs are returned, so a caller can leave out a pair it makes no claim about.
std::vector<float> UV(const ScenePolygon& rec, int nCorners) {
    float af[4][2];
    std::memcpy(af, reinterpret_cast<const uint8_t*>(&rec) + 56, sizeof af);
    std::vector<float> out;
    for (int i = 0; i < nCorners; ++i) out.insert(out.end(), {af[i][0], af[i][1]});
    return out;
}

class PolyBufferTest : public ::testing::Test {
protected:
    // A back polygon whose colour is its tag, so that records can be told apart after moves.
    int32_t AddTagged(int32_t nBuffer, int32_t nTag) {
        // Any buffer other than the back one goes to the fore buffer, so this helper cannot fill
        // the temporary one. The third flag stays false, so nTag is stored as a colour and not as
        // a texture.
        if (nBuffer == kBackBuffer)
            return m_scene.AddBPolygon(4, &kQuad[0][0], false, false, false, nTag, nullptr, 31,
                                       100, false);
        return m_scene.AddFPolygon(4, &kQuad[0][0], false, false, false, nTag, nullptr, 31, 100,
                                   false, 0);
    }
    std::vector<int32_t> Tags(int32_t nBuffer) const {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < m_scene.PolyCount(nBuffer); ++i)
            out.push_back(m_scene.Polygons(nBuffer)[i].nTexOrColor);
        return out;
    }
    // Everything but the corner count and the tag is zero, which is enough for tests that only
    // follow where records end up.
    static ScenePolygon Tagged(int32_t nTag) {
        ScenePolygon rec{};
        rec.nVertices = 3;
        rec.nTexOrColor = nTag;
        return rec;
    }

    // Must come before the scene: the environment has to be in place when the scene is constructed
    // and has to outlive it.
    scenetest::CSceneEnv m_env;
    CScene m_scene;
};

TEST_F(PolyBufferTest, RecordFieldsDefaultsAndFlagOrder) {
    // Without coordinates a triangle gets three and a quad four of (0,0) (1,0) (1,1) (0,1).
    int32_t nTri = m_scene.AddBPolygon(3, &kQuad[0][0], false, false, false, 0x123456, nullptr,
                                       17, 60, false);
    int32_t nQuad = m_scene.AddBPolygon(4, &kQuad[0][0], false, false, true, 5, nullptr, 31, 100,
                                        false);
    const ScenePolygon* p = m_scene.Polygons(kBackBuffer);
    // Asks for all four pairs of a triangle on purpose: the fourth stays (0,0) where the quad gets
    // (0,1).
    EXPECT_EQ(UV(p[nTri], 4), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 0}));
    EXPECT_EQ(UV(p[nQuad], 4), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(p[nTri].nVertices, 3);
    EXPECT_EQ(p[nTri].nTexOrColor, 0x123456);
    EXPECT_EQ(p[nTri].nBrightness, 17);
    EXPECT_EQ(p[nTri].nTransparency, 60);
    EXPECT_EQ(Point(p[nQuad], 3, 2), 12.0f);
    // Given coordinates are stored as given.
    const float uv[3][2] = {{0.5f, 0.25f}, {2, 3}, {4, 5}};
    int32_t nGiven = m_scene.AddTempPolygon(3, &kQuad[0][0], false, false, true, 1, &uv[0][0],
                                            31, 100, false);
    EXPECT_EQ(UV(m_scene.Polygons(kTempBuffer)[nGiven], 3),
              (std::vector<float>{0.5f, 0.25f, 2, 3, 4, 5}));

    // The four flag arguments in their order: foreshortened, transparent, textured, second mode.
    struct Case {
        // The bits do not follow the order of the arguments: a gives 0x1, b 0x8, c 0x2 and d 0x20.
        // Together they make 0x2B, so no flag displaces another.
        bool a, b, c, d;
        uint16_t nFlags;
    };
    for (const Case& c : {Case{true, false, false, false, 0x1}, Case{false, true, false, false, 0x8},
                          Case{false, false, true, false, 0x2}, Case{false, false, false, true, 0x20},
                          Case{true, true, true, true, 0x2B}}) {
        int32_t n = m_scene.AddBPolygon(3, &kQuad[0][0], c.a, c.b, c.c, 0, nullptr, 31, 100, c.d);
        EXPECT_EQ(m_scene.Polygons(kBackBuffer)[n].nFlags, c.nFlags);
    }
    // Fore polygons carry the low two material bits in bits 8 and 9.
    for (auto [nMaterial, nFlags] : {std::pair{0u, 0x0}, {1u, 0x100}, {2u, 0x200}, {7u, 0x300}}) {
        // Material 7 is binary 111. Its low two bits are 3, and 3 shifted left by 8 is 0x300, so
        // the third bit is dropped and does not spill into bit 10.
        int32_t n = m_scene.AddFPolygon(3, &kQuad[0][0], false, false, false, 0, nullptr, 31, 100,
                                        false, nMaterial);
        EXPECT_EQ(m_scene.Polygons(kForeBuffer)[n].nFlags, nFlags) << nMaterial;
    }
}

// A record that crosses the committed end commits exactly one more page, and nothing moves.
TEST_F(PolyBufferTest, ARecordAcrossThePageEndCommitsOneMorePage) {
    // The back buffer has its first page as soon as the scene exists, before any append.
    EXPECT_EQ(m_scene.Committed(kBackBuffer), 4096u);
    // 960 pages of 4096 bytes.
    EXPECT_EQ(m_scene.Limit(kBackBuffer), 3932160u);
    // A record takes 92 bytes, so 44 of them end at byte 4048 and leave 48 bytes of the first
    // page, too few for another.
    for (int32_t i = 0; i < 44; ++i) ASSERT_EQ(AddTagged(kBackBuffer, i), i);
    const ScenePolygon* pBase = m_scene.Polygons(kBackBuffer);
    EXPECT_EQ(m_scene.Committed(kBackBuffer), 4096u) << "44 records take 4048 bytes";
    // The 45th record runs from byte 4048 to 4140 and so needs the second page.
    EXPECT_EQ(AddTagged(kBackBuffer, 44), 44);
    EXPECT_EQ(m_scene.Committed(kBackBuffer), 8192u);
    // Pointers and references to records stay valid while the buffer grows, because pages are
    // added at the end of a range that is already reserved.
    EXPECT_EQ(m_scene.Polygons(kBackBuffer), pBase);
    EXPECT_EQ(m_scene.Polygons(kBackBuffer)[44].nTexOrColor, 44);
    // This very float is the first on the new page: 4048 + 4 + 11 * 4 = 4096. Reading 12 back
    // shows that the record was written whole across the boundary.
    EXPECT_EQ(Point(m_scene.Polygons(kBackBuffer)[44], 3, 2), 12.0f);
    // The fore and temporary ranges are reserved by their first append.
    EXPECT_EQ(m_scene.Committed(kForeBuffer), 0u);
    AddTagged(kForeBuffer, 1);
    EXPECT_EQ(m_scene.Committed(kForeBuffer), 4096u);
    // Emptying keeps the pages.
    m_scene.ClearBPolygons();
    EXPECT_EQ(m_scene.PolyCount(kBackBuffer), 0);
    EXPECT_EQ(m_scene.Committed(kBackBuffer), 8192u);
}

// At the limit: the report sequence, the program's exception, and the buffer as it was.
TEST(PolyBufferLimit, TheFortyFifthForePolygonOfAPageReportsAndRaises) {
    // A limit of one page leaves room for 44 records of 92 bytes, so the 45th would need 4140
    // bytes and has no second page to go to.
    scenetest::CSceneEnv env(scenetest::Settings{{"PolyBufLimitFore", "4096"}});
    CScene scene;
    for (int32_t i = 0; i < 44; ++i)
        ASSERT_EQ(scene.AddFPolygon(4, &kQuad[0][0], false, false, false, i, nullptr, 31, 100,
                                    false, 0),
                  i);
    // A copy of all 4048 bytes in use, so that the failed append can be shown to have changed no
    // record, not just to have kept the count.
    std::vector<char> before(44 * sizeof(ScenePolygon));
    std::memcpy(before.data(), scene.Polygons(kForeBuffer), before.size());
    EXPECT_THROW(scene.AddFPolygon(4, &kQuad[0][0], false, false, false, 44, nullptr, 31, 100,
                                   false, 0),
                 CAppCppException);
    EXPECT_EQ(scene.PolyCount(kForeBuffer), 44);
    EXPECT_EQ(std::memcmp(before.data(), scene.Polygons(kForeBuffer), before.size()), 0);
    EXPECT_EQ(scene.Committed(kForeBuffer), 4096u);
    std::vector<std::string> reports = env.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("OUT OF MEMORY for m_nFPolyBuf"), std::string::npos) << reports[0];
    // The order of the three trace lines matters: the exception's filter comes first, then the
    // report, then the handler in AddFPolygon.
    std::string strTrace = env.m_trace.Text();
    size_t nFilter = strTrace.find("C CScene::Exception\n");
    size_t nReport = strTrace.find("OUT OF MEMORY for m_nFPolyBuf");
    size_t nHandler = strTrace.find("Exception in CScene::AddFPolygon\n");
    ASSERT_NE(nFilter, std::string::npos) << strTrace;
    ASSERT_NE(nHandler, std::string::npos) << strTrace;
    // nReport needs no check of its own. If it were npos, the largest size_t, the second
    // comparison would fail.
    EXPECT_LT(nFilter, nReport);
    EXPECT_LT(nReport, nHandler);
    // The next append fails the same way; markers of that buffer too.
    EXPECT_THROW(scene.AddCullMarker(kForeBuffer, true), CAppCppException);
    EXPECT_EQ(scene.PolyCount(kForeBuffer), 44);
}

TEST(PolyBufferLimit, AnUnreservableBufferFailsTheScene) {
    scenetest::CSceneEnv env(scenetest::Settings{{"PolyBufLimitBack", "0"}});
    // The constructor itself throws, since the back buffer is reserved there. The fore and
    // temporary buffers wait for their first use, so a limit on them shows up later.
    EXPECT_THROW(CScene scene, CAppCppException);
    std::vector<std::string> reports = env.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("VirtualAlloc(): out of memory"), std::string::npos);
    EXPECT_NE(reports[0].find("Scene"), std::string::npos);
}

TEST(PolyBufferLimit, CapacityBeyondTheLimitIsOutOfVmem) {
    scenetest::CSceneEnv env(scenetest::Settings{{"PolyBufLimitTemp", "8192"}});
    CScene scene;
    // 89 records take 8188 bytes and just fit into the two pages, while 90 would take 8280.
    EXPECT_EQ(scene.EnsurePolyBufCapacity(kTempBuffer, 89), 1);
    EXPECT_EQ(scene.Committed(kTempBuffer), 8192u);
    // Asking for capacity reports the failure and returns 0 without throwing, so the caller must
    // check the result. What was already committed stays.
    EXPECT_EQ(scene.EnsurePolyBufCapacity(kTempBuffer, 90), 0);
    std::vector<std::string> reports = env.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("OUT OF VMEM"), std::string::npos);
    EXPECT_EQ(scene.Committed(kTempBuffer), 8192u);
}

TEST_F(PolyBufferTest, MarkersCarryTheirObjectAndTheReservedWord) {
    // Only the addresses are used, as identities to store and compare. The values are never read.
    int anObject[2];
    // 92 is not a multiple of 8, so an eight-byte pointer at a fixed place in the record is
    // aligned in only every other record. Markers in both kinds of position show that
    // PayloadObject copes with either.
    AddTagged(kBackBuffer, 0);  // the markers below land in odd and even records
    struct Case {
        int32_t n;
        int32_t nCount;
        const void* pObject;
    };
    // The elements of a braced list are evaluated from left to right, so the markers are appended
    // in the order written here. Each row keeps the index of its record, the negative number
    // expected in nVertices and the object, if it has one.
    std::vector<Case> cases = {
        {m_scene.AddBoundsMarker(kBackBuffer, &anObject[0], true), -1, &anObject[0]},
        {m_scene.AddBoundsMarker(kBackBuffer, &anObject[0], false), -2, &anObject[0]},
        {m_scene.AddCullMarker(kBackBuffer, true), -3, nullptr},
        {m_scene.AddCullMarker(kBackBuffer, false), -4, nullptr},
        {m_scene.AddSectionMarker(kBackBuffer, &anObject[1], true), -8, &anObject[1]},
        {m_scene.AddSectionMarker(kBackBuffer, &anObject[1], false), -9, &anObject[1]},
    };
    for (const Case& c : cases) {
        const ScenePolygon& rec = m_scene.Polygons(kBackBuffer)[c.n];
        // The sign of nVertices separates markers from polygons: drawn records hold their corner
        // count, markers a negative code with its own value for begin and end.
        EXPECT_EQ(rec.nVertices, c.nCount);
        if (c.pObject)
            EXPECT_EQ(PayloadObject(rec), c.pObject) << c.nCount;
        else
            EXPECT_EQ(PayloadObject(rec), nullptr) << c.nCount;
        EXPECT_EQ(ReservedWord(rec), -1) << c.nCount;
    }
    int32_t nCustom = m_scene.AddCustomPolygon(kForeBuffer, &anObject[1], 4, &kQuad[0][0]);
    const ScenePolygon& custom = m_scene.Polygons(kForeBuffer)[nCustom];
    // With four corners the record says -104, so code that treats a positive nVertices as a corner
    // count will not take it for an ordinary quad, although it has corners to read.
    EXPECT_EQ(custom.nVertices, -104);
    EXPECT_EQ(PayloadObject(custom), &anObject[1]);
    EXPECT_EQ(custom.nTexOrColor, -1);
    EXPECT_EQ(custom.nBrightness, 31);
    EXPECT_EQ(custom.nTransparency, 100);
    EXPECT_EQ(Point(custom, 3, 0), 10.0f);
}

TEST_F(PolyBufferTest, GroupsRecordTheirLengths) {
    // A second portal group is refused and appends nothing; the end closes the first.
    int32_t nPortal = m_scene.BeginPortalGroup(kBackBuffer, kQuad);
    EXPECT_EQ(nPortal, 0);
    EXPECT_EQ(m_scene.BeginPortalGroup(kBackBuffer, kQuad), -1);
    EXPECT_EQ(m_scene.PolyCount(kBackBuffer), 1);
    AddTagged(kBackBuffer, 1);
    AddTagged(kBackBuffer, 2);
    // Returns the index of the end marker: the opener is record 0, the two polygons are 1 and 2,
    // and the marker is 3.
    EXPECT_EQ(m_scene.EndPortalGroup(), 3);
    const ScenePolygon* p = m_scene.Polygons(kBackBuffer);
    EXPECT_EQ(p[0].nVertices, -5);
    EXPECT_EQ(p[0].nTexOrColor, 2) << "the records before the end marker";
    EXPECT_EQ(p[0].nBrightness, 31);
    EXPECT_EQ(p[0].nTransparency, 100);
    EXPECT_EQ(Point(p[0], 2, 1), 8.0f);
    EXPECT_EQ(p[3].nVertices, -6);
    // With no group open the result is -1. EndRegionGroup answers 0 in the same situation, so the
    // two results cannot be tested alike.
    EXPECT_EQ(m_scene.EndPortalGroup(), -1);

    // Region groups: no end record; the length counts every record after the opener.
    EXPECT_EQ(m_scene.EndRegionGroup(), 0);
    int32_t anRegion[7] = {4, 5, 6, 7, 8, 9, 10};
    // Only the first two of the seven ids belong to this group; the count decides, not the array's
    // size.
    int32_t nRegion = m_scene.BeginRegionGroup(kForeBuffer, 2, anRegion);
    EXPECT_EQ(m_scene.BeginRegionGroup(kForeBuffer, 2, anRegion), -1);
    AddTagged(kForeBuffer, 1);
    // Markers count towards the length too: one polygon and this marker give the 2 checked below.
    m_scene.AddCullMarker(kForeBuffer, true);
    EXPECT_EQ(m_scene.EndRegionGroup(), 1);
    const ScenePolygon& opener = m_scene.Polygons(kForeBuffer)[nRegion];
    EXPECT_EQ(opener.nVertices, -7);
    EXPECT_EQ(opener.nTexOrColor, 2);
    int32_t anGot[5];
    PayloadRegions(opener, anGot);
    // Places without a region are filled with -1, so a reader can tell them from real ids.
    EXPECT_EQ(std::vector<int32_t>(anGot, anGot + 5), (std::vector<int32_t>{4, 5, -1, -1, -1}));
    // More than five regions keep the first five.
    int32_t nSeven = m_scene.BeginRegionGroup(kForeBuffer, 7, anRegion);
    PayloadRegions(m_scene.Polygons(kForeBuffer)[nSeven], anGot);
    EXPECT_EQ(std::vector<int32_t>(anGot, anGot + 5), (std::vector<int32_t>{4, 5, 6, 7, 8}));
    EXPECT_EQ(m_scene.EndRegionGroup(), 1);
    // A group closed straight after its opener has length 0.
    EXPECT_EQ(m_scene.Polygons(kForeBuffer)[nSeven].nTexOrColor, 0);
}

TEST_F(PolyBufferTest, RangeFlagLeavesMarkersAlone) {
    AddTagged(kBackBuffer, 0);
    m_scene.AddCullMarker(kBackBuffer, true);
    AddTagged(kBackBuffer, 2);
    // Any address will do as the marker's object; the fixture's own is at hand.
    m_scene.AddSectionMarker(kBackBuffer, this, true);
    AddTagged(kBackBuffer, 4);
    // Lists the flags of every record in the buffer, markers included, so each comparison also
    // shows that records 1 and 3 were left alone.
    auto flags = [&] {
        std::vector<int> out;
        for (int32_t i = 0; i < m_scene.PolyCount(kBackBuffer); ++i)
            out.push_back(m_scene.Polygons(kBackBuffer)[i].nFlags);
        return out;
    };
    // The end of the range is exclusive: 0 to 4 reaches records 0 to 3, and polygon 4 keeps its 0.
    // Passing false sets bit 0x8000.
    EXPECT_EQ(m_scene.SetPolygonRangeFlag(kBackBuffer, false, 0, 4), 1);
    EXPECT_EQ(flags(), (std::vector<int>{0x8000, 0, 0x8000, 0, 0}));
    EXPECT_EQ(m_scene.Polygons(kBackBuffer)[1].nVertices, -3);
    // A range reaching past both ends is cut down to the records that exist, here 0 to 4, so the
    // last polygon is now marked as well.
    m_scene.SetPolygonRangeFlag(kBackBuffer, false, -3, 99);
    EXPECT_EQ(flags(), (std::vector<int>{0x8000, 0, 0x8000, 0, 0x8000}));
    // Passing true clears the bit again, and only inside the range: record 0 lies before it and
    // stays marked.
    m_scene.SetPolygonRangeFlag(kBackBuffer, true, 2, 5);
    EXPECT_EQ(flags(), (std::vector<int>{0x8000, 0, 0, 0, 0}));
}

TEST_F(PolyBufferTest, FlipReversesTheTurningWithTheCoordinates) {
    float quad[4][3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    float quadUV[4][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    // The first corner keeps its place and the others are reversed, 1 2 3 4 to 1 4 3 2, so the
    // polygon still starts at the same point. The coordinates must move along or the texture would
    // end up on the wrong corners.
    FlipPolygonWinding(4, quad, quadUV);
    EXPECT_EQ((std::vector<float>{quad[0][0], quad[1][0], quad[2][0], quad[3][0]}),
              (std::vector<float>{1, 4, 3, 2}));
    EXPECT_EQ((std::vector<float>{quadUV[0][1], quadUV[1][1], quadUV[2][1], quadUV[3][1]}),
              (std::vector<float>{1, 4, 3, 2}));
    float tri[3][3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    // Null is accepted for polygons without coordinates. A triangle just swaps its last two
    // corners.
    FlipPolygonWinding(3, tri, nullptr);
    EXPECT_EQ((std::vector<float>{tri[0][0], tri[1][0], tri[2][0]}),
              (std::vector<float>{1, 3, 2}));
}

// Replacements of each size change, the room told of the shift, and refused ranges.
TEST_F(PolyBufferTest, ReplaceRangeMovesTheRestAndTellsTheRoom) {
    struct Case {
        const char* pszName;
        // nFirst and nLast are both part of the range. An empty range is written as nLast = nFirst
        // - 1, which inserts before nFirst: 5 and 4 remove nothing and put the new records ahead
        // of record 5.
        int32_t nFirst, nLast, nCount;
        int nResult;
        std::vector<int32_t> expect;  // the tags after the replacement (new records: 100 + i)
    };
    // Spells out runs of tags with both ends included: {0, 4}, {100, 101} gives 0 1 2 3 4 100 101.
    auto seq = [](std::vector<std::pair<int32_t, int32_t>> runs) {
        std::vector<int32_t> out;
        for (auto [a, b] : runs)
            for (int32_t i = a; i <= b; ++i) out.push_back(i);
        return out;
    };
    std::vector<int32_t> grow = seq({{0, 4}, {100, 104}, {8, 19}});
    std::vector<int32_t> same = seq({{0, 4}, {100, 102}, {8, 19}});
    std::vector<int32_t> shrink = seq({{0, 4}, {100, 100}, {8, 19}});
    std::vector<int32_t> insert = seq({{0, 4}, {100, 101}, {5, 19}});
    std::vector<int32_t> all = seq({{0, 19}});
    std::vector<Case> cases = {
        {"grow", 5, 7, 5, 1, grow},
        {"same", 5, 7, 3, 1, same},
        {"shrink", 5, 7, 1, 1, shrink},
        {"insert before 5", 5, 4, 2, 1, insert},
        {"first < 0", -1, 7, 3, 0, all},
        {"last < first - 1", 5, 3, 3, 0, all},
        {"last past the end", 5, 20, 3, 0, all},
        {"negative count", 5, 7, -1, 0, all},
    };
    // A room with one back wall after the range and one before it.
    CRoom room;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScene scene;
        for (int32_t i = 0; i < 20; ++i)
            scene.AddBPolygon(3, &kQuad[0][0], false, false, false, i, nullptr, 31, 100, false);
        // New walls for every case, because a successful replacement changes the indices stored in
        // them.
        room.m_pWalls.clear();
        auto* pW0 = room.m_pWalls.emplace_back(std::make_unique<CWall>()).get();
        auto* pW1 = room.m_pWalls.emplace_back(std::make_unique<CWall>()).get();
        pW0->m_nFirstPoly = 0;
        pW0->m_nLastPoly = 4;
        pW1->m_nFirstPoly = 8;
        pW1->m_nLastPoly = 19;
        // The replacement takes no room argument and finds the walls through this global. It is
        // cleared again right after the call, so that it does not go on pointing at a local room.
        g_pCurrentRoom = &room;
        std::vector<ScenePolygon> fresh;
        // For the case with a negative count this makes an empty list instead of a loop bound
        // below zero; the call still receives the -1 itself.
        for (int32_t i = 0; i < std::max(c.nCount, 0); ++i) fresh.push_back(Tagged(100 + i));
        EXPECT_EQ(scene.ReplacePolygonRange(kBackBuffer, c.nFirst, c.nLast, fresh.data(),
                                            c.nCount, 5, kSurfaceWall),
                  c.nResult);
        g_pCurrentRoom = nullptr;
        std::vector<int32_t> tags;
        for (int32_t i = 0; i < scene.PolyCount(kBackBuffer); ++i)
            tags.push_back(scene.Polygons(kBackBuffer)[i].nTexOrColor);
        EXPECT_EQ(tags, c.expect);
        // The shift is the number of new records less the number removed. Grow gives 5 - 3 = 2 and
        // shrink 1 - 3 = -2; the insertion removes none and gives 2. A refused range shifts
        // nothing.
        int32_t nDelta = c.nResult ? c.nCount - (c.nLast - c.nFirst + 1) : 0;
        EXPECT_EQ(pW0->m_nFirstPoly, 0);
        // When the range grows by two, the later wall goes from 8..19 to 10..21. The wall ahead of
        // the range keeps its first record at 0.
        EXPECT_EQ(pW1->m_nFirstPoly, 8 + nDelta) << "the later wall moves with the records";
        EXPECT_EQ(pW1->m_nLastPoly, 19 + nDelta);
        // A bad range is refused with a 0 and a trace line, not with an exception.
        if (!c.nResult) {
            EXPECT_TRUE(m_env.m_trace.Has("ReplacePolygonRange: bad range"));
        }
    }
}

TEST(PolyBufferLimit, AGrowingReplacementAtTheLimitChangesNothing) {
    scenetest::CSceneEnv env(scenetest::Settings{{"PolyBufLimitFore", "4096"}});
    CScene scene;
    // 43 records take 3956 bytes. Replacing one by three makes 45, which need 4140 and pass the
    // limit of 4096.
    for (int32_t i = 0; i < 43; ++i)
        scene.AddFPolygon(3, &kQuad[0][0], false, false, false, i, nullptr, 31, 100, false, 0);
    std::vector<ScenePolygon> fresh(3, ScenePolygon{});
    EXPECT_THROW(scene.ReplacePolygonRange(kForeBuffer, 0, 0, fresh.data(), 3, 0, 0),
                 CAppCppException);
    EXPECT_EQ(scene.PolyCount(kForeBuffer), 43);
    // The first and last tags are still in place, so the failure came before any record was moved
    // or overwritten.
    EXPECT_EQ(scene.Polygons(kForeBuffer)[0].nTexOrColor, 0);
    EXPECT_EQ(scene.Polygons(kForeBuffer)[42].nTexOrColor, 42);
    EXPECT_TRUE(env.m_trace.Has("Exception in CScene::ReplacePolygonRange\n"));
    std::vector<std::string> reports = env.TakeReports();
    // Two reports, where a failing append gives one: first the refused capacity, with the text
    // EnsurePolyBufCapacity also reports, then the out-of-memory report that goes with the
    // exception.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("OUT OF VMEM"), std::string::npos);
    EXPECT_NE(reports[1].find("OUT OF MEMORY for m_nFPolyBuf"), std::string::npos);
}

}  // namespace
