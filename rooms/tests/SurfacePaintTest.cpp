/*
 * Checks a surface paint from its text form to its effect on a room's wall, and the rule for
 * content names that arrive from outside. The fixture builds one room with one wall and installs
 * fakes for scene, peers, spaces and textures; a test makes a text, usually with PaintText,
 * constructs a CSurfacePaint from it and calls Apply. The results are read from the wall, the
 * room's materials, the wall's build log and the recorded calls of the fakes. Apply depends on
 * g_pCurrentRoom, so the fixture sets that pointer first and clears it at the end.
 */
#include "rooms/SurfacePaint.h"

#include <gtest/gtest.h>

#include "geometry/testing/PeerFake.h"
#include "geometry/testing/SceneFake.h"
#include "rooms/ContentName.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

using Calls = std::vector<std::string>;

// The text form of a material for section nSection, with a paint record.
std::string PaintText(int32_t nSection, const std::string& strTexture, uint32_t nFlags) {
    CMaterial material;
    material.m_strName = "paint";
    material.m_strTexture = strTexture;
    material.m_nFlags = nFlags;
    // The same values are expected back in the wall's m_Paint after Apply.
    CPaintRecord paint{1, 0, 1, 1, 0, -1};
    char szText[kSurfacePaintTextLimit];
    // The result becomes a std::string here, before szText goes out of scope.
    return material.ToText(szText, sizeof szText, nSection, &paint);
}

class SurfacePaintTest : public ::testing::Test {
protected:
    SurfacePaintTest() {
        auto pWall = std::make_unique<roomstest::CRecordingWall>(m_log);
        pWall->m_pRoom = &m_room;
        pWall->m_nIndex = 0;
        // Built into the back buffer as one polygon.
        ScenePort()->AddPolygon(ESceneBuffer::Back, CScenePolygon{});
        // Index 0 is the polygon just added, so the wall's range covers that one polygon.
        pWall->m_nFirstPoly = 0;
        pWall->m_nLastPoly = 0;
        m_room.m_pWalls.push_back(std::move(pWall));
        m_room.m_nWalls = 1;
        g_pCurrentRoom = &m_room;
        m_textures.AddSlot("wood", 8, 8, 16);
        m_spaces.m_textures["wood"] = 1;
        // The spaces are plain ints whose addresses pose as records: the tests compare these
        // pointers and do not read through them.
        m_spaces.m_pCurrent = reinterpret_cast<CSpaceRecord*>(&m_currentSpace);
        m_spaces.m_pVisited = reinterpret_cast<CSpaceRecord*>(&m_visitedSpace);
    }
    // The body runs before the members are destroyed, so the global does not outlive m_room.
    ~SurfacePaintTest() override { g_pCurrentRoom = nullptr; }
    CWall& Wall() { return *m_room.m_pWalls[0]; }

    roomstest::CTraceLogCapture m_trace;
    toolkittest::CProblemDlgFake m_problems;
    geometrytest::CSceneFake m_scene;
    geometrytest::CPeerFake m_peers;
    toolkittest::CSpaceManHooksFake m_spaces;
    sysfunctest::CTexManHooksFake m_textures;
    // Declared before m_room, whose wall was given this log, so the log is destroyed after that
    // wall.
    roomstest::CSectionLog m_log;
    CRoom m_room;
    int m_currentSpace = 0, m_visitedSpace = 0, m_givenSpace = 0;
};

TEST_F(SurfacePaintTest, AppliedPaintRebuildsItsSectionAndMarksReflections) {
    // The shift binds tighter than the or: reflection value 2 lands at 0x1000, beside the low bits
    // 0x1FF.
    CSurfacePaint paint(PaintText(0, "wood", 0x1FF | 2u << kMaterialReflectionShift));
    EXPECT_TRUE(IsValidSurfacePaint(&paint));
    EXPECT_EQ(paint.Apply(nullptr), 1);
    EXPECT_EQ(paint.m_bApplied, 1);
    EXPECT_EQ(paint.m_nFlags, 0x1FFu | 0x1000u);
    EXPECT_EQ(Wall().m_nMaterial, 0);
    EXPECT_EQ(Wall().m_Paint, (CPaintRecord{1, 0, 1, 1, 0, -1}));
    EXPECT_EQ(m_log, (roomstest::CSectionLog{"Build wall 0 temp 1"}));
    EXPECT_EQ(m_spaces.m_pReflecting, reinterpret_cast<CSpaceRecord*>(&m_currentSpace));

    // Already applied: nothing happens again.
    EXPECT_EQ(paint.Apply(nullptr), 1);
    EXPECT_EQ(m_log.size(), 1u);

    // Reset applies again, reusing the equal material; the given space is the one marked.
    paint.Reset();
    EXPECT_EQ(paint.Apply(reinterpret_cast<CSpaceRecord*>(&m_givenSpace)), 1);
    EXPECT_EQ(m_room.m_Materials.size(), 1u);
    EXPECT_EQ(m_spaces.m_pReflecting, reinterpret_cast<CSpaceRecord*>(&m_givenSpace));

    // While visiting, the visited space is marked.
    m_peers.m_bVisiting = true;
    // An applied paint returns 1 without doing work, so Reset has to come before the next Apply
    // for a space to be marked anew.
    paint.Reset();
    EXPECT_EQ(paint.Apply(nullptr), 1);
    EXPECT_EQ(m_spaces.m_pReflecting, reinterpret_cast<CSpaceRecord*>(&m_visitedSpace));
}

TEST_F(SurfacePaintTest, WithoutReflectionNoSpaceIsMarked) {
    // No reflection bits are set above 0x1FF, and the empty texture name does not stop the paint
    // from being applied.
    CSurfacePaint paint(PaintText(0, "", 0x1FF));
    EXPECT_EQ(paint.Apply(nullptr), 1);
    EXPECT_EQ(paint.m_nFlags, 0x1FFu);
    EXPECT_EQ(m_spaces.m_pReflecting, nullptr);
}

TEST_F(SurfacePaintTest, MalformedTextsUnknownSectionsAndNoRoomChangeNothing) {
    struct Case { std::string strText; const char* pszWhat; };
    std::string good = PaintText(0, "wood", 0x1FF);
    // The third text carries a good paint at its end, which must not be picked up; the fourth is
    // well formed but names wall 5, while the room has wall 0 alone.
    for (const Case& c : {Case{"0\\paint\\511", "cut after the flags"},
                          Case{"", "empty"},
                          Case{std::string(kSurfacePaintTextLimit, 'x') + good, "beyond 2000"},
                          Case{PaintText(5, "wood", 0x1FF), "no wall 5"}}) {
        SCOPED_TRACE(c.pszWhat);
        CSurfacePaint paint(c.strText);
        EXPECT_EQ(paint.Apply(nullptr), 0);
        EXPECT_EQ(paint.m_bApplied, 0);
        EXPECT_EQ(Wall().m_nMaterial, -1);
        EXPECT_TRUE(m_log.empty());
    }
    g_pCurrentRoom = nullptr;
    CSurfacePaint paint(good);
    EXPECT_EQ(paint.Apply(nullptr), 0);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(SurfacePaintTest, VisitingRequestsAMissingTextureAndStaysPending) {
    m_peers.m_bVisiting = true;
    // The text form splits at backslashes, so peers' names use slashes.
    CSurfacePaint paint(PaintText(0, "D:/tex/stone.bmp", 0x1FF));
    EXPECT_EQ(paint.Apply(nullptr), 0);
    EXPECT_EQ(m_peers.TakeCalls(), (Calls{"RequestPeerFile 16 \\tex/stone.bmp 16"}));
    // The peers hold the paint itself as the thing to resume, and it stays unapplied until the
    // file is there.
    EXPECT_EQ(m_peers.m_pResume, &paint);
    EXPECT_EQ(m_spaces.TakeCalls(), (Calls{"GetTextureType \\tex/stone.bmp"}));
    EXPECT_EQ(paint.m_bApplied, 0);
    EXPECT_TRUE(m_log.empty());

    // The texture arrived.
    m_spaces.m_textures["\\tex/stone.bmp"] = 10;
    EXPECT_EQ(paint.Apply(nullptr), 1);
    // The earlier calls were taken above, so an empty list shows that the second Apply made no new
    // request.
    EXPECT_TRUE(m_peers.Calls().empty());
    EXPECT_EQ(m_room.m_Materials.at(0)->m_strTexture, "\\tex/stone.bmp");
}

TEST_F(SurfacePaintTest, TextureNamesLeavingTheContentFoldersDropThePaint) {
    m_peers.m_bVisiting = true;
    for (std::string strName : std::initializer_list<std::string>{"../x.bmp", "tex/../../x.bmp", "/etc/passwd", "//server/share/x.bmp", std::string(256, 'a'),
                                std::string("a\x01.bmp")}) {
        SCOPED_TRACE(strName);
        // One capture for each name, so that a message from an earlier pass cannot satisfy the
        // check.
        roomstest::CTraceLogCapture trace;
        CSurfacePaint paint(PaintText(0, strName, 0x1FF));
        EXPECT_EQ(paint.Apply(nullptr), 0);
        EXPECT_TRUE(m_peers.Calls().empty()) << "nothing requested";
        EXPECT_TRUE(m_spaces.Calls().empty()) << "nothing looked up";
        EXPECT_TRUE(m_room.m_Materials.empty());
        EXPECT_TRUE(trace.Has("NF Surface paint of section 0 dropped"));
    }
}

TEST(ContentName, OutsideNamesStayInsideTheContentFolders) {
    // A null pszOut means the name is refused. Two dots are refused as a whole path part, while
    // a..b.bmp passes; a drive gives way to one backslash, and control characters, 0x7f and a
    // leading slash or double backslash are refused. The 255-character entry also has a null
    // pszOut but is accepted, and is handled apart below.
    struct Case { std::string in; const char* pszOut; };
    for (const Case& c : std::initializer_list<Case>{
             {"wood.bmp", "wood.bmp"}, {"tex\\wood.bmp", "tex\\wood.bmp"},
             {"D:\\x.bmp", "\\x.bmp"}, {"d:/a/b.bmp", "\\a/b.bmp"}, {"D:x.bmp", "\\x.bmp"},
             {"\\TROLM\\x.bmp", "\\TROLM\\x.bmp"}, {"a..b.bmp", "a..b.bmp"}, {"", ""},
             {std::string(255, 'a'), nullptr}, {std::string(256, 'a'), nullptr},
             {"..", nullptr}, {"a\\..\\b", nullptr}, {"D:\\..\\x", nullptr},
             {"/etc/passwd", nullptr}, {"\\\\host\\share", nullptr}, {"//host/share", nullptr},
             {"a\tb", nullptr}, {"a\x7f", nullptr}}) {
        SCOPED_TRACE(c.in);
        std::optional<std::string> out = OutsideContentName(c.in);
        if (c.in.size() == 255) {
            EXPECT_EQ(out, c.in) << "255 characters are allowed";
            continue;
        }
        // Stops here on a mismatch, as a comparison with a null pszOut could follow.
        ASSERT_EQ(out.has_value(), c.pszOut != nullptr);
        if (out) {
            EXPECT_EQ(*out, c.pszOut);
        }
    }
}

TEST_F(SurfacePaintTest, OnlyLivePaintsAreValid) {
    EXPECT_FALSE(IsValidSurfacePaint(nullptr));
    const CSurfacePaint* pGone = nullptr;
    {
        // The text x lacks the fields of a paint: validity is about the object being alive, not
        // about its content.
        CSurfacePaint paint("x");
        pGone = &paint;
        EXPECT_TRUE(IsValidSurfacePaint(pGone));
    }
    // The paint's scope has ended, so the answer has to come from the address alone, without
    // reading the object.
    EXPECT_FALSE(IsValidSurfacePaint(pGone));
}

}  // namespace
