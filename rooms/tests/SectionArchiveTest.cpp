/*
 * Pins down the byte layout of a stored wall section and its props, and how reading treats damaged
 * data and names. Small helpers build the expected bytes by hand, and the fixture writes walls to
 * an archive file and reads bytes back into fresh walls. Most tests start from a section whose
 * smap name is empty, so fields sit at fixed offsets that can be compared or overwritten: the
 * vertex count at 96, the prop count at 128 and the first prop at 132. Texture lookups go to a
 * fake whose slots and call log the tests inspect. The symbol table must be set up before any test
 * body runs, which the fixture's constructor does.
 */
#include <gtest/gtest.h>

#include <bit>

#include "geometry/testing/ArchiveFile.h"
#include "rooms/Props.h"
#include "rooms/testing/RoomFakes.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using geometrytest::LE;
using Calls = std::vector<std::string>;

// Keeps the exact bit pattern instead of converting the value: 1.5f becomes the word 0x3FC00000
// and is then stored like any integer.
std::string F32(float f) { return LE(std::bit_cast<uint32_t>(f)); }
std::string F64(double d) { return LE(std::bit_cast<uint64_t>(d)); }
// A two-byte length and then the characters without a terminator, so an empty string takes 2 bytes
// and "wood" takes 6.
std::string Short(const std::string& s) { return LE(uint16_t(s.size())) + s; }

// The prop base part after the type code.
std::string PropBase(int32_t nKind, int32_t bAuto, float l, float r, float b, float t,
                     int32_t nFlag, int32_t nBits, const std::string& strTexture) {
    // Eight four-byte words and a short string: 32 + 2 = 34 bytes when the texture name is empty.
    // The edges go left, right, bottom, top, not as a corner with a size.
    return LE(nKind) + LE(bAuto) + F32(l) + F32(r) + F32(b) + F32(t) + LE(nFlag) + LE(nBits) +
           Short(strTexture);
}

class SectionArchiveTest : public ::testing::Test {
protected:
    // EXPECT is used because gtest's ASSERT macros cannot be used in a constructor. The members
    // are already built at this point.
    SectionArchiveTest() { EXPECT_TRUE(SymbolsInit()); }
    // Runs after the walls local to the test body are gone and before the fixture's own members
    // are destroyed.
    ~SectionArchiveTest() override { SymbolsExit(); }

    // The record's bytes, and whether a fresh wall reads them back to the same bytes.
    std::string WriteAndReread(const CRoomSurface& section, roomstest::CRecordingWall& back) {
        // Write reports success as 1, checked inside the lambda. The bytes come back from Written
        // itself.
        std::string bytes = m_file.Written([&](platform::File& f) { EXPECT_EQ(section.Write(f), 1); });
        EXPECT_EQ(m_file.Read(bytes, [&](platform::File& f) { return back.Read(f); }), 1);
        // Writing the reread wall again compares every stored field at once, including those that
        // no test checks by name.
        std::string again = m_file.Written([&](platform::File& f) { EXPECT_EQ(back.Write(f), 1); });
        EXPECT_EQ(again, bytes);
        return bytes;
    }
    int ReadBytes(const std::string& bytes, CRoomSurface& into) {
        return m_file.Read(bytes, [&](platform::File& f) { return into.Read(f); });
    }

    // These members are shared by the helpers and by each test body. gtest builds a new fixture
    // for each test, so slots and logs do not carry over.
    roomstest::CTraceLogCapture m_trace;
    toolkittest::CProblemDlgFake m_problems;
    sysfunctest::CTexManHooksFake m_textures;
    geometrytest::CArchiveFile m_file;
    roomstest::CSectionLog m_log;
};

// A section without vertices and props, as it is stored.
std::string BareSection(const std::string& strSmap) {
    // LE writes as many bytes as its argument type has, so the casts are part of the layout:
    // int32_t gives 4 bytes and uint16_t gives 2. Five regions take 20 bytes, with -1 in the four
    // that are not set.
    std::string regions = LE(int32_t(3)) + LE(int32_t(-1)) + LE(int32_t(-1)) + LE(int32_t(-1)) +
                          LE(int32_t(-1));
    // Five words again, the first 9 and the other four zero, which brings the offset to 40.
    std::string reserved = LE(int32_t(9)) + std::string(16, '\0');
    // Four words bring the offset to 56, where the name's length stands. With an empty name the
    // fixed fields after it put the vertex count at 96, the paint record at 100, the material at
    // 124 and the prop count at 128, for 132 bytes in all.
    return regions + reserved + LE(int32_t(1)) + LE(int32_t(64)) + LE(int32_t(128)) +
           LE(int32_t(1)) + Short(strSmap) + LE(uint16_t(0x5)) + F32(1.5f) + F32(2.0f) +
           F64(0.75) + LE(int32_t(1)) + LE(int32_t(-1)) + LE(int32_t(1)) + LE(int32_t(0)) +
           LE(int32_t(0x00FF00)) + LE(int32_t(0)) + LE(int32_t(1)) + LE(int32_t(0)) +
           LE(int32_t(0)) + LE(int32_t(-1)) + LE(int32_t(1)) + LE(int32_t(-1)) +
           LE(int32_t(2)) + LE(int32_t(0));
}

// Sets the fields that BareSection spells out with particular values. The rest, such as the words
// 64 and 128, are expected from a newly made wall, so a changed default also breaks the
// comparison.
void FillBare(CRoomSurface& s, const std::string& strSmap) {
    s.m_anRegion[0] = 3;
    s.m_anReserved[0] = 9;
    s.m_bPieceTex = 1;
    s.m_bSmapNamed = 1;
    s.m_strSmap = strSmap;
    s.m_wSmapFlags = 0x5;
    s.m_fSmapW = 1.5f;
    s.m_fSmapH = 2.0f;
    s.m_dDiff = 0.75;
    s.m_bZBuf = 1;
    s.m_nCull = -1;
    s.m_bTransp = 1;
    s.m_crTransp = 0x00FF00;
    s.m_Paint = CPaintRecord{1, 0, 0, -1, 1, -1};
    s.m_nMaterial = 2;
}

TEST_F(SectionArchiveTest, BareSectionIs132BytesPlusItsName) {
    // The name is the only part that varies in length: the empty one gives 132 bytes, and
    // "__SMW_hall3" with its 11 characters gives 143.
    for (std::string strSmap : {"", "__SMW_hall3"}) {
        SCOPED_TRACE(strSmap);
        roomstest::CRecordingWall wall(m_log);
        FillBare(wall, strSmap);
        roomstest::CRecordingWall back(m_log);
        std::string bytes = WriteAndReread(wall, back);
        EXPECT_EQ(bytes.size(), 132 + strSmap.size());
        EXPECT_EQ(bytes, BareSection(strSmap));
        EXPECT_EQ(back.m_strSmap, strSmap);
        EXPECT_EQ(back.m_nCull, -1);
        EXPECT_EQ(back.m_dDiff, 0.75);
        EXPECT_EQ(back.m_Paint, wall.m_Paint);
        EXPECT_EQ(back.m_nMaterial, 2);
        EXPECT_EQ(back.m_ppProps.size(), 0u);
    }
}

TEST_F(SectionArchiveTest, WindowRecordIs38BytesAndAPropBase34) {
    roomstest::CRecordingWall wall(m_log);
    wall.AddProp(std::make_shared<CWindow>(CPropRect{10, 20, 30, 40}));
    std::string bytes = m_file.Written([&](platform::File& f) { EXPECT_EQ(wall.Write(f), 1); });
    ASSERT_EQ(bytes.size(), 132u + 38u);
    // The rectangle is given as left, bottom, width and height but stored as edges: 10 + 30 gives
    // right 40, and 20 + 40 gives top 60.
    std::string base = PropBase(3, 0, 10, 40, 20, 60, 0, 16, "");
    EXPECT_EQ(base.size(), 34u);
    // With no name and no vertices the props start at 132: a four-byte type code and then the
    // 34-byte base, 38 in all.
    EXPECT_EQ(bytes.substr(132), LE(int32_t(kPropWindow)) + base);
    EXPECT_EQ(bytes.substr(128, 4), LE(int32_t(1))) << "the prop count";
}

TEST_F(SectionArchiveTest, VerticesPictureSignAndDoorRoundTrip) {
    // Slots are numbered from 0 in the order they are added, so "wood" becomes slot 1, which the
    // last check of this test relies on.
    m_textures.AddSlot("beach.bmp", 32, 32, 16);
    m_textures.AddSlot("wood", 32, 32, 16);
    roomstest::CRecordingWall wall(m_log);
    wall.m_pnVertex = {4, 5, 9};

    auto pPicture = std::make_shared<CPicture>();
    pPicture->m_strFile = "beach.bmp";
    pPicture->m_fLeft = 1, pPicture->m_fRight = 2, pPicture->m_fBottom = 3, pPicture->m_fTop = 4;
    wall.AddProp(pPicture);
    auto pSign = std::make_shared<CSign>();
    pSign->m_strText = "Welcome";
    pSign->m_strText2 = "home";
    pSign->m_crSignA = 0x112233;
    pSign->m_crSignB = -1;
    pSign->m_nFlagWord = 1;
    wall.AddProp(pSign);
    auto pDoor = std::make_shared<CDoor>();
    pDoor->m_nDoor = 12;
    pDoor->m_pszTexture = "wood";
    pDoor->m_Link.m_nKind = kLinkPlace;
    pDoor->m_Link.m_strText1 = "garden";
    pDoor->m_Link.m_nRegion = 2;
    // An atom beyond the table is stored as "#".
    pDoor->m_Link.m_nLinkRoutine = int32_t(Symbols.Count() + 50);
    // AddProp answers the index of the new prop, so the third one gets 2.
    EXPECT_EQ(wall.AddProp(pDoor), 2);
    EXPECT_EQ(wall.m_nProps, 3);

    roomstest::CRecordingWall back(m_log);
    std::string bytes = WriteAndReread(wall, back);
    // The count 3 and the vertex numbers follow each other from offset 96. Every vertex moves the
    // later fields by 4 bytes, so the door is searched for below instead of taken from a fixed
    // offset.
    EXPECT_EQ(bytes.substr(96, 16), LE(int32_t(3)) + LE(int32_t(4)) + LE(int32_t(5)) +
                                        LE(int32_t(9)));
    // The routine is stored by name with a four-byte length, unlike the two-byte length of the
    // texture name in the base. The door number follows it.
    std::string door = LE(int32_t(kPropDoor)) + PropBase(1, 0, 0, 0, 0, 0, 0, 16, "wood") +
                       LE(int32_t(1)) + "#" + LE(int32_t(12));
    EXPECT_NE(bytes.find(door), std::string::npos);

    EXPECT_EQ(back.m_pnVertex, (std::vector<int32_t>{4, 5, 9}));
    ASSERT_EQ(back.m_ppProps.size(), 3u);
    // Props must point to the wall they were read into, not to the one that was written.
    for (const auto& pProp : back.m_ppProps) EXPECT_EQ(pProp->m_pWall, &back);
    // The cast succeeds only if the stored type code led to the right class, and the index shows
    // that the order was kept.
    auto* pPic = dynamic_cast<CPicture*>(back.m_ppProps[0].get());
    ASSERT_NE(pPic, nullptr);
    EXPECT_EQ(pPic->m_strFile, "beach.bmp");
    EXPECT_EQ(pPic->m_fTop, 4.0f);
    EXPECT_GE(pPic->m_nTexture, 0);
    auto* pSig = dynamic_cast<CSign*>(back.m_ppProps[1].get());
    ASSERT_NE(pSig, nullptr);
    EXPECT_EQ(pSig->m_strText2, "home");
    EXPECT_EQ(pSig->m_crSignB, -1);
    auto* pDr = dynamic_cast<CDoor*>(back.m_ppProps[2].get());
    ASSERT_NE(pDr, nullptr);
    EXPECT_EQ(pDr->m_nDoor, 12);
    EXPECT_EQ(pDr->m_Link.m_strText1, "garden");
    EXPECT_EQ(pDr->m_Link.m_nRegion, 2);
    // The number beyond the table does not survive: the reader gets the atom named "#", and
    // writing that again gives the same bytes.
    EXPECT_EQ(pDr->m_Link.m_nLinkRoutine, int32_t(Symbols.Find("#")));
    EXPECT_EQ(pDr->m_nTexture, 1) << "the door's texture from the agency";
}

TEST_F(SectionArchiveTest, UnknownPropTypesAndDamagedCountsFailTheRead) {
    roomstest::CRecordingWall wall(m_log);
    wall.AddProp(std::make_shared<CWindow>(CPropRect{10, 20, 30, 40}));
    std::string bytes = m_file.Written([&](platform::File& f) { EXPECT_EQ(wall.Write(f), 1); });
    for (int32_t nType : {1, 9}) {
        SCOPED_TRACE(nType);
        std::string bad = bytes;
        // Overwrites the first prop's type code. A read that meets a code it does not know answers
        // 0 and leaves no props behind.
        bad.replace(132, 4, LE(nType));
        roomstest::CRecordingWall back(m_log);
        EXPECT_EQ(ReadBytes(bad, back), 0);
        EXPECT_TRUE(back.m_ppProps.empty());
    }
    struct Case { size_t nAt; std::string word; const char* pszWhat; };
    // 0x40000000 vertices of 4 bytes each make 2^32 bytes, a size that wraps to 0 in 32 bits, so
    // the count has to be held against the file's length.
    for (const Case& c : {Case{96, LE(int32_t(0x40000000)), "vertex count beyond the file"},
                          Case{128, LE(int32_t(-1)), "negative prop count"},
                          Case{128, LE(int32_t(2)), "a second prop that is not there"},
                          Case{56, LE(uint16_t(0xFFFF)), "name of 32000 or more"}}) {
        SCOPED_TRACE(c.pszWhat);
        std::string bad = bytes;
        // Replaces exactly as many bytes as the word has, so all other offsets stay as they were.
        bad.replace(c.nAt, c.word.size(), c.word);
        roomstest::CRecordingWall back(m_log);
        EXPECT_EQ(ReadBytes(bad, back), 0);
        // In the row with two props the first one is intact, and still none may remain in the wall
        // after the failure.
        EXPECT_TRUE(back.m_ppProps.empty());
    }
    roomstest::CRecordingWall back(m_log);
    // 100 bytes end right after the vertex count, so the paint record is the first thing missing.
    EXPECT_EQ(ReadBytes(bytes.substr(0, 100), back), 0) << "cut short";
}

TEST_F(SectionArchiveTest, StoredPaintSlotIsNotTakenForAReference) {
    roomstest::CRecordingWall wall(m_log);
    // A slot number means something only in the run that assigned it. The reader must therefore
    // come back with -1, not with the stored 5.
    wall.m_Paint.m_nTexture = 5;
    std::string bytes = m_file.Written([&](platform::File& f) { EXPECT_EQ(wall.Write(f), 1); });
    wall.m_Paint.m_nTexture = -1;
    roomstest::CRecordingWall back(m_log);
    EXPECT_EQ(ReadBytes(bytes, back), 1);
    EXPECT_EQ(back.m_Paint.m_nTexture, -1);
}

// Names that come with a visited host's room file.
TEST_F(SectionArchiveTest, PropNamesFromTheFileAreCheckedAndFallBack) {
    int32_t nMissing = m_textures.AddSlot("Missing", 16, 16, 16);
    struct Case {
        const char* pszFile;  // picture
        const char* pszTexture;  // base record
        Calls textureCalls;
        int32_t nPictureTexture;  // -2: a new slot
        bool bRefused;
    };
    // The fake's AccessTex16 makes a slot for any name; "lost.bmp" it cannot make.
    auto fnAccessTex16 = m_textures.Port().m_fnAccessTex16;
    // Wraps the fake's function so that one name fails. The comma expression still calls the
    // original first, which keeps the attempt in the call log, and then answers -1.
    m_textures.Port().m_fnAccessTex16 = [&](const std::string& strName) {
        return strName == "lost.bmp" ? (fnAccessTex16(strName), -1) : fnAccessTex16(strName);
    };
    // The rows show two ways to end up with the Missing slot: "lost.bmp" is tried and fails, while
    // a path with ".." or a leading slash is refused without being tried. A drive prefix is only
    // cut off, so "D:\x.bmp" is looked up as "\x.bmp". A refused base texture skips the agency and
    // goes straight to CreateTextTex.
    for (const Case& c : {
             Case{"", "", {}, -1, false},
             Case{"lost.bmp", "", {"AccessTex16 lost.bmp", "GetMissingTex Missing 16"}, nMissing,
                  false},
             Case{"..\\..\\etc\\x.bmp", "", {"GetMissingTex Missing 16"}, nMissing, true},
             Case{"D:\\x.bmp", "", {"AccessTex16 \\x.bmp"}, -2, false},
             Case{"/etc/passwd", "", {"GetMissingTex Missing 16"}, nMissing, true},
             Case{"", "no\\..\\..\\tex", {"CreateTextTex no\\..\\..\\tex 16"}, -1, true},
             Case{"", "nodoor", {"AccessAgencyTex nodoor 16 0", "CreateTextTex nodoor 16"}, -1,
                  false}}) {
        SCOPED_TRACE(std::string(c.pszFile) + "|" + c.pszTexture);
        roomstest::CRecordingWall wall(m_log);
        auto pPicture = std::make_shared<CPicture>();
        pPicture->m_strFile = c.pszFile;
        pPicture->m_pszTexture = c.pszTexture;
        wall.AddProp(pPicture);
        std::string bytes = m_file.Written([&](platform::File& f) { EXPECT_EQ(wall.Write(f), 1); });
        // Drops the calls logged so far, so the comparison below sees only those made by the read.
        m_textures.TakeCalls();
        // A new capture for each row, so a refusal traced by an earlier row does not count for
        // this one.
        roomstest::CTraceLogCapture trace;
        roomstest::CRecordingWall back(m_log);
        ASSERT_EQ(ReadBytes(bytes, back), 1) << "the section still reads";
        EXPECT_EQ(m_textures.TakeCalls(), c.textureCalls);
        auto* pBack = dynamic_cast<CPicture*>(back.m_ppProps.at(0).get());
        ASSERT_NE(pBack, nullptr);
        EXPECT_EQ(pBack->m_strFile, c.pszFile) << "the stored name is kept";
        // The new slot's number is not fixed in the table; it only has to come after Missing,
        // which was added first.
        if (c.nPictureTexture == -2)
            EXPECT_GT(pBack->m_nTexture, nMissing);
        else
            EXPECT_EQ(pBack->m_nTexture, c.nPictureTexture);
        EXPECT_EQ(trace.Has("NF Prop texture name refused"), c.bRefused);
    }
    // The wrapper refers to locals of this test, while m_textures outlives the test body, so the
    // original function goes back before they are gone.
    m_textures.Port().m_fnAccessTex16 = fnAccessTex16;
}

}  // namespace
