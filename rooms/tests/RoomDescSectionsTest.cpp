/*
 * Runs short room descriptions through the parser and checks the room objects, the reports and, at
 * the end, the written bytes that come out. Most texts are one shared block of vertices, materials
 * and a region followed by the statements under test, so the expected vertex, material and region
 * numbers follow from the order in that block. Parse fills the fixture's own room, while ParseIn
 * fills a room the test supplies, which lets table-driven tests start each case from an empty one.
 * Reports are collected beside the result and taken after a parse, because some faults are
 * reported although the parse still returns 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/testing/ArchiveFile.h"
#include "rooms/Props.h"
#include "rooms/tests/RoomDescStatementTest.h"

namespace {

using roomstest::CRoomDescStatementTest;
using Ints = std::vector<int32_t>;

// A (0), B (1) and C (2) on the x axis, C beyond B; D (3) and E (4) behind them; F (5) above
// the ground; materials M (0) to P (3); region R over the square A, B, D, E.
const std::string kRoomDescSectionsBase =
    "VERTEX A, 0, 0, 0\n"
    "VERTEX B, 100, 0, 0\n"
    "VERTEX C, 300, 0, 0\n"
    "VERTEX D, 100, 0, 100\n"
    "VERTEX E, 0, 0, 100\n"
    "VERTEX F, 50, 40, 50\n"
    "MATERIAL M PALIDX 3\n"
    "MATERIAL N PALIDX 4\n"
    "MATERIAL O PALIDX 5\n"
    "MATERIAL P PALIDX 6\n"
    "REGION R, A, B, D, E\n";

class RoomDescSectionsTest : public CRoomDescStatementTest {
protected:
    // Reduces the taken reports to the last one, so a failing statement may report more before it
    // without upsetting the comparison. An empty list stays empty: the size check keeps end() - 1
    // from being formed on it, and the comparison with one expected report then fails normally.
    std::vector<std::string> LastReport() {
        std::vector<std::string> reports = TakeReports();
        if (reports.size() > 1) reports.erase(reports.begin(), reports.end() - 1);
        return reports;
    }
};

// Appends one faulty statement at a time to the base text. The parse must return 0 and the last
// report must match to the letter, line break included.
TEST_F(RoomDescSectionsTest, StatementErrors) {
    struct Case {
        const char* pszText;
        const char* pszReport;
    };
    // Vertex numbers in the reports are room indices: D is 3 in the WALL case. In the IWALL case 8
    // is a vertex made by the statement itself: the base ends at 5, each listed vertex adds two,
    // and D is the second listed, so its first one is 6 + 2 * 1. The ceiling case fails on F,
    // which lies at height 40 while A, B and D lie at 0. The two shadow map cases give the same
    // dimension twice, once as SIZE and once as SCALE.
    for (const Case& c : std::initializer_list<Case>{
             {"WALL A, D, C", "Vertex 3 is not on the wall!"},
             {"WALL A", "A wall must have at least 2 vertices!"},
             {"FLOOR A, B", "A floor must have at least 3 vertices!"},
             {"CEILING A, B", "A ceiling part must have at least 3 vertices!"},
             {"CEILING A, B, D, F", "The ceiling part is not planar!"},
             {"WALL A, B NOSMAP SMAP X", "A NOSMAP wall with SMAP declaration!"},
             {"WALL A, B SMAP S SIZE W 100 SCALE W 2", "Bad W / H given for shadow map"},
             {"FLOOR A, B, D SMAP S SCALE H 1 SIZE H 2", "Bad W / H given for shadow map"},
             {"IWALL A, B PAINT M", "WIDTH missing in IWALL\n(Example: IWALL v0, v1 WIDTH 10.0)"},
             {"IWALL A, B WIDTH 10", "Missing PAINT in IWALL"},
             {"IWALL A, D, B WIDTH 10 PAINT M", "IWALL: Vertex 8 is not on the wall!"},
             {"WALL A, B\nPICTURE", "Couldn't parse wall feature"},
             {"WALL A, B PICFILE\n", "Couldn't parse wall feature"}}) {
        SCOPED_TRACE(c.pszText);
        // A new room for each case keeps the vertices and walls of a failed parse out of the next
        // one, where they would shift the numbers in the reports.
        CRoom room;
        EXPECT_EQ(ParseIn(room, kRoomDescSectionsBase + c.pszText + "\n"), 0);
        EXPECT_EQ(LastReport(), std::vector<std::string>{c.pszReport});
    }
}

TEST_F(RoomDescSectionsTest, WallsFloorsAndCeilings) {
    ASSERT_EQ(Parse(kRoomDescSectionsBase +
                    "WALL A, B, C ZBUF DISTLIGHT TRANSP 1, 2, 3 PAINT N SMAP S SIZE W 100 H 250\n"
                    "WALL USING B, C NOBLOCK NOCULL TILE 32, 16 DIFF 0.5\n"
                    "WALL A, E NOSMAP\n"
                    "FLOOR A, B, D SMAP S SCALE W 1 H 1\n"
                    "CEILING A, B, D, E PAINT M\n"),
              1);
    EXPECT_TRUE(TakeReports().empty());
    ASSERT_EQ(m_room.m_nWalls, 3);
    const CWall& first = *m_room.m_pWalls[0];
    EXPECT_EQ(first.m_pnVertex, (Ints{0, 1, 2}));
    EXPECT_EQ(first.m_bZBuf, 1);
    // Culling is on unless NOCULL is given; the second wall shows the other value.
    EXPECT_EQ(first.m_nCull, 1);
    EXPECT_EQ(first.m_bDistLight, 1);
    EXPECT_EQ(first.m_bTransp, 1);
    // The three TRANSP numbers are packed with the first in the lowest byte: 1 + (2 << 8) + (3 <<
    // 16) = 0x030201.
    EXPECT_EQ(first.m_crTransp, 0x030201);
    EXPECT_EQ(first.m_nMaterial, 1);
    // Two SIZE values on a wall give 0x2 and 0x8, together 0xA. The floor below has two SCALE
    // values and gets 0x1 and 0x10, together 0x11, as floors use other bits for one of the two
    // dimensions.
    EXPECT_EQ(first.m_wSmapFlags, 0xA);
    EXPECT_EQ(first.m_bSmapNamed, 1);
    EXPECT_EQ(first.m_strSmap, "S");
    EXPECT_EQ(first.m_fSmapW, 100.0f);
    EXPECT_EQ(first.m_fSmapH, 250.0f);
    EXPECT_EQ(first.m_bPieceTex, 1);
    // Without DIFF the factor is 1.0; the second wall sets 0.5.
    EXPECT_EQ(first.m_dDiff, 1.0);

    // PAINT stays current for the walls after it.
    const CWall& second = *m_room.m_pWalls[1];
    EXPECT_EQ(second.m_nMaterial, 1);
    EXPECT_EQ(second.m_nCull, 0);
    EXPECT_EQ(second.m_nTileW, 32);
    EXPECT_EQ(second.m_nTileH, 16);
    EXPECT_EQ(second.m_dDiff, 0.5);
    EXPECT_EQ(second.m_bSmapNamed, 0);
    // A wall without SMAP still gets a shadow map name, made from the room and its section number,
    // here 1. Only m_bSmapNamed tells it from a name given in the text.
    EXPECT_EQ(second.m_strSmap, m_room.m_pWalls[1]->ShadowMapName(&m_room, 1));
    const CWall& third = *m_room.m_pWalls[2];
    // NOSMAP switches off the piece textures and leaves the name empty, so no default name is made
    // up here.
    EXPECT_EQ(third.m_bPieceTex, 0);
    EXPECT_TRUE(third.m_strSmap.empty());

    ASSERT_EQ(m_room.m_nFloors, 1);
    EXPECT_EQ(m_room.m_pFloors[0]->m_wSmapFlags, 0x11);
    EXPECT_EQ(m_room.m_pFloors[0]->m_pnVertex, (Ints{0, 1, 3}));
    ASSERT_EQ(m_room.m_nCeilings, 1);
    EXPECT_EQ(m_room.m_pCeilings[0]->m_nMaterial, 0);
    // Parsing also enters the regions: the ceiling covers the same square as R, which is region 0.
    EXPECT_EQ(m_room.m_pCeilings[0]->m_anRegion[0], 0);

    // The piece textures of the sections with shadow maps are made again.
    std::vector<std::string> calls = m_spaces.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         "RemoveItem " + m_room.m_pWalls[0]->PieceName(&m_room, 0) + " 1"),
              1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         "RemoveItem " + m_room.m_pWalls[2]->PieceName(&m_room, 2) + " 1"),
              0);

    // Blocking segments of the first and third wall, moved by their normals, with the
    // section number; the second has NOBLOCK.
    ASSERT_EQ(m_room.m_nBarriers, 3);
    struct Seg {
        int32_t x1, z1, x2, z2, nSection;
    };
    // The shift is one unit: z goes from 0 to 1 for the wall along x, and x goes from 0 to 1 for
    // the wall along z. The last number is the wall's index, so both segments of the first wall
    // carry 0 and the third wall carries 2, not a running count.
    const Seg expect[] = {{0, 1, 100, 1, 0}, {100, 1, 300, 1, 0}, {1, 0, 1, 100, 2}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RoomBarrier& b = m_room.m_pBarriers[i];
        EXPECT_EQ(b.m_nKind, RoomBarrier::kBarrier);
        EXPECT_EQ(b.m_anRegion[0], RoomBarrier::kAllRegions);
        EXPECT_EQ(b.m_nX1, expect[i].x1);
        EXPECT_EQ(b.m_nZ1, expect[i].z1);
        EXPECT_EQ(b.m_nX2, expect[i].x2);
        EXPECT_EQ(b.m_nZ2, expect[i].z2);
        EXPECT_EQ(b.m_nReserved, expect[i].nSection);
    }
}

TEST_F(RoomDescSectionsTest, InnerWallMakesSixDepthTestedWallsOverFourNewVertices) {
    ASSERT_EQ(Parse(kRoomDescSectionsBase + "IWALL A, B WIDTH 10 PAINT M, N, O, P\n"), 1);
    EXPECT_TRUE(TakeReports().empty());
    ASSERT_EQ(m_room.VertexCount(), 6 + 4);
    // WIDTH is the distance from the listed line to each side, so the sides lie 20 apart. The new
    // vertices come in pairs for each listed vertex, first the one at +10 in z, then the one at
    // -10: 6 and 7 at A, 8 and 9 at B.
    const float expectZ[4] = {10, -10, 10, -10};
    const float expectX[4] = {0, 0, 100, 100};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_room.m_pVertices[size_t(6 + i)].x, expectX[i]);
        EXPECT_EQ(m_room.m_pVertices[size_t(6 + i)].z, expectZ[i]);
    }
    // The first pass reserves six walls per listed vertex; the ones not needed stay empty.
    ASSERT_EQ(m_room.m_nWalls, 12);
    for (size_t w = 6; w < 12; ++w) EXPECT_TRUE(m_room.m_pWalls[w]->m_pnVertex.empty());
    // The first two walls close the end at A, each running between A itself and one side vertex;
    // the next two do the same at B. The last two are the long sides, and they run in opposite
    // directions.
    const Ints lists[6] = {{0, 6}, {7, 0}, {8, 1}, {1, 9}, {6, 8}, {9, 7}};
    // The PAINT list goes to the long sides first: M (0) and N (1) cover walls 4 and 5, O (2) the
    // end at A and P (3) the end at B.
    const int32_t materials[6] = {2, 2, 3, 3, 0, 1};
    for (size_t w = 0; w < 6; ++w) {
        SCOPED_TRACE(w);
        const CWall& wall = *m_room.m_pWalls[w];
        EXPECT_EQ(wall.m_pnVertex, lists[w]);
        EXPECT_EQ(wall.m_nMaterial, materials[w]);
        EXPECT_EQ(wall.m_bZBuf, 1);
        EXPECT_EQ(wall.m_nCull, 1);
        EXPECT_EQ(wall.m_bPieceTex, 1);
        EXPECT_EQ(wall.m_nTileW, 64);
    }
    // Each of the six walls has a single segment, and each gives one barrier.
    EXPECT_EQ(m_room.m_nBarriers, 6);

    CRoom room;
    // The marks before the vertex names slant the ends. The slash moves A's first side vertex from
    // x 0 back to -10, and the backslash, doubled here for C++, moves B's from 100 back to 90. The
    // wall options are handed on to the walls the statement makes.
    ASSERT_EQ(ParseIn(room, kRoomDescSectionsBase + "IWALL /A, \\B WIDTH 10 NOCULL NOBLOCK PAINT M NOSMAP\n"), 1);
    EXPECT_EQ(room.m_pVertices[6].x, -10.0f);
    EXPECT_EQ(room.m_pVertices[8].x, 90.0f);
    EXPECT_EQ(room.m_nBarriers, 0);
    EXPECT_EQ(room.m_pWalls[0]->m_nCull, 0);
    EXPECT_EQ(room.m_pWalls[0]->m_bPieceTex, 0);
}

// Puts one door on a wall for each form of target and checks the link it gets. A bad space id or a
// missing TO is reported, yet the parse returns 1 and the door keeps its space link.
TEST_F(RoomDescSectionsTest, DoorTargets) {
    struct Case {
        const char* pszDoor;
        int32_t nKind;
        int32_t nRegion;
        float x, fDir;
        const char* pszReport;
    };
    // Position and direction that the text leaves out hold this marker, not 0, which would be a
    // valid place.
    const float kNone = kLinkNoValue;
    // Directions are written in degrees and stored in radians, so the 90 in the texts becomes pi /
    // 2.
    const float kQuarter = float(std::numbers::pi / 2);
    for (const Case& c : std::initializer_list<Case>{
             {"DOOR 1 SIZE 80, 200 TO ARCROOM", kLinkArcRoom, -1, kNone, kNone, nullptr},
             {"DOOR 1 AT 10 0 SIZE 80 200 TO REG R, 100, 200, 90", kLinkPlace, 0, 100, kQuarter,
              nullptr},
             {"DOOR 1 SIZE 80, 200 TO SPACE \"{01234567-89ab-cdef-0123-456789abcdef}\"",
              kLinkSpace, 0, kNone, kNone, nullptr},
             {"DOOR 1 SIZE 80, 200 TO SPACE SOLO \"{01234567-89AB-CDEF-0123-456789ABCDEF}\", 5, 6, "
              "90",
              kLinkSpaceSolo, 0, 5, kQuarter, nullptr},
             {"DOOR 1 SIZE 80, 200 TO SPACE \"nonsense\"", kLinkSpace, 0, kNone, kNone,
              "Bad space id"},
             {"DOOR 1 SIZE 80, 200 SPACE \"{01234567-89AB-CDEF-0123-456789ABCDEF}\"", kLinkSpace,
              0, kNone, kNone, "Missing TO in DOOR statement"},
             {"DOOR 1 SIZE 80, 200 TO 7", kLinkNone, 0, kNone, kNone, nullptr}}) {
        SCOPED_TRACE(c.pszDoor);
        CRoom room;
        // A trailing 7 of the last case is a syntax error of its own.
        int nResult = ParseIn(room, kRoomDescSectionsBase + "WALL A, B\n" + c.pszDoor + "\n");
        std::vector<std::string> reports = TakeReports();
        if (c.nKind == kLinkNone) {
            EXPECT_EQ(nResult, 0);
        } else {
            EXPECT_EQ(nResult, 1);
            EXPECT_EQ(reports, c.pszReport ? std::vector<std::string>{c.pszReport}
                                           : std::vector<std::string>{});
        }
        // The door has to be on the wall even in the case whose parse fails, since the wall and
        // the door are made before the stray number is met.
        ASSERT_EQ(room.m_pWalls[0]->m_nProps, 1);
        auto* pDoor = dynamic_cast<CDoor*>(room.m_pWalls[0]->m_ppProps[0].get());
        ASSERT_NE(pDoor, nullptr);
        EXPECT_EQ(pDoor->GetDoorNumber(), 1);
        EXPECT_EQ(pDoor->m_nBits, 24);
        EXPECT_EQ(pDoor->m_Link.m_nKind, c.nKind);
        // The region is compared for these two kinds only; the 0 in the other rows is a filler.
        if (c.nKind == kLinkPlace || c.nKind == kLinkArcRoom) {
            EXPECT_EQ(pDoor->m_Link.m_nRegion, c.nRegion);
        }
        EXPECT_EQ(pDoor->m_Link.m_vPos.x, c.x);
        EXPECT_FLOAT_EQ(pDoor->m_Link.m_fDir, c.fDir);
        if (c.nKind == kLinkSpaceSolo) {
            // The two numbers after the id are x and z, so 5, 6 puts 6 into z.
            EXPECT_EQ(pDoor->m_Link.m_vPos.z, 6.0f);
            EXPECT_EQ(pDoor->m_Link.m_Guid.Data1, 0x01234567u);
        }
    }
}

TEST_F(RoomDescSectionsTest, PicturesWindowsAndLongTextureNames) {
    m_textures.AddSlot("PIC.BMP", 64, 32, 16);
    // The name in the text is 300 small letters, the slot 260 capitals. The door must end up with
    // the slot's name, so the parser has to cut the name to 260 characters and raise its case. The
    // picture is also named in small letters against a slot in capitals.
    const std::string strLong(300, 'd');
    m_textures.AddSlot(std::string(260, 'D'), 64, 32, 16);
    int nResult = Parse(kRoomDescSectionsBase +
                        "WALL A, B NOSMAP\n"
                        "PICFILE \"pic.bmp\" AT 1, 2 SIZE 3 4\n"
                        "WINDOW AT 10, 20 SIZE 30, 40\n"
                        "SIGN \"pic.bmp\"\n"
                        "DOOR 2 SIZE 80, 200 TO ARCROOM TEXTURE \"" +
                        strLong + "\"\n");
    EXPECT_EQ(TakeReports(), std::vector<std::string>{});
    ASSERT_EQ(nResult, 1);
    const CWall& wall = *m_room.m_pWalls[0];
    ASSERT_EQ(wall.m_nProps, 4);
    auto* pPicture = dynamic_cast<CPicture*>(wall.m_ppProps[0].get());
    ASSERT_NE(pPicture, nullptr);
    EXPECT_EQ(pPicture->m_nBits, 8);
    EXPECT_EQ(pPicture->m_fLeft, 1.0f);
    EXPECT_EQ(pPicture->m_fBottom, 2.0f);
    // The right edge is left plus width: 1 + 3 = 4.
    EXPECT_EQ(pPicture->m_fRight, 4.0f);
    auto* pWindow = dynamic_cast<CWindow*>(wall.m_ppProps[1].get());
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(pWindow->m_fLeft, 10.0f);
    // SIGN also makes a CPicture, and it may come without AT and SIZE.
    EXPECT_NE(dynamic_cast<CPicture*>(wall.m_ppProps[2].get()), nullptr);
    auto* pDoor = dynamic_cast<CDoor*>(wall.m_ppProps[3].get());
    ASSERT_NE(pDoor, nullptr);
    EXPECT_EQ(pDoor->m_pszTexture, std::string(260, 'D'));
}

TEST_F(RoomDescSectionsTest, RegionalisationReportsAndTheParseGoesOn) {
    std::string strText = kRoomDescSectionsBase;
    // Six more regions along x, each 100 wide; a wall across all of them.
    for (int i = 0; i < 6; ++i) {
        int x0 = 1000 + 100 * i, x1 = x0 + 100;
        std::string n = std::to_string(i);
        strText += "VERTEX Q" + n + "A, " + std::to_string(x0) + ", 0, 0\n";
        strText += "VERTEX Q" + n + "B, " + std::to_string(x1) + ", 0, 0\n";
        strText += "VERTEX Q" + n + "C, " + std::to_string(x1) + ", 0, 100\n";
        strText += "VERTEX Q" + n + "D, " + std::to_string(x0) + ", 0, 100\n";
        strText += "REGION S" + n + ", Q" + n + "A, Q" + n + "B, Q" + n + "C, Q" + n + "D\n";
    }
    // The wall starts 10 inside the first strip and ends 10 inside the last, so it runs through
    // all six, one more than a section can hold.
    strText += "VERTEX W0, 1010, 0, 50\nVERTEX W1, 1590, 0, 50\n";
    strText += "WALL W0, W1\nWALL A, B, C\n";
    ASSERT_EQ(Parse(strText), 1);
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"Wall 0 spans more than 5 regions!"});
    EXPECT_EQ(m_room.m_bParsed, 1);
    // R is region 0 because the base text declares it before the six strips. The second wall must
    // still get it after the first has run out of slots.
    EXPECT_EQ(m_room.m_pWalls[1]->m_anRegion[0], 0);
}

}  // namespace

namespace {

// Reads in binary mode so that line ends and other bytes arrive unchanged, which the comparison of
// room files needs. A file that can't be opened gives an empty string.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every statement of the language into a room file; TESS_WRITE_ROOM_FIXTURES=1 writes it anew.
TEST_F(RoomDescSectionsTest, EveryStatementGivesTheCheckedInRoomFile) {
    const std::filesystem::path dir = std::filesystem::path(TESS_ROOMS_TEST_DATA) / "room-desc";
    m_textures.AddSlot("PIC.BMP", 64, 32, 16);
    int nResult = Parse(Slurp(dir / "every-statement.txt"));
    EXPECT_EQ(TakeReports(), std::vector<std::string>{});
    // Stops here on a failed parse, before the write below could replace the checked-in file with
    // a partial room.
    ASSERT_EQ(nResult, 1);
    geometrytest::CArchiveFile file;
    std::string bytes = file.Written([&](platform::File& f) { EXPECT_EQ(m_room.Write(f), 1); });
    // Only the presence of the variable counts, so even the value 0 triggers the write. The
    // temporary stream is closed at the end of its statement, so the comparison below reads the
    // finished new file; a run that writes therefore compares the bytes with themselves.
    if (std::getenv("TESS_WRITE_ROOM_FIXTURES"))
        std::ofstream(dir / "every-statement.rom", std::ios::binary) << bytes;
    EXPECT_EQ(bytes, Slurp(dir / "every-statement.rom"));
}

}  // namespace
