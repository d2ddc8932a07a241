/*
 * Runs complete room descriptions through the parser and checks the filled CRoom, the result, the
 * reports and the calls that reach the fakes. ParseDescription goes over the text twice: a first
 * pass counts statements and sizes the tables, a second fills them, so some errors stop it before
 * a table exists. ParseHeader is after the room's name, LoadDescription parses from a file, and
 * LoadRoom can rebuild a damaged room from its description.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "geometry/FurnitureGenerators.h"
#include "geometry/Matrix.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/testing/RoomDescFake.h"
#include "rooms/tests/RoomDescTestUtil.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

using roomstest::CRoomDescTest;

// "VERTEX V0, 0, 0\n" ... for n vertices around a circle, then the list "V0, V1, ...".
std::string Vertices(int n) {
    // Each statement gives two numbers, which become x and z with y at 0: x = i and z = i * i %
    // 97. For i = 10 that is "VERTEX V10, 10, 3".
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "VERTEX V" + std::to_string(i) + ", " + std::to_string(i) + ", " +
             std::to_string(i * i % 97) + "\n";
    return s;
}
std::string List(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? ", V" : "V") + std::to_string(i);
    return s;
}

void ExpectVec(const CVector& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

class RoomDescParseTest : public CRoomDescTest {
protected:
    // The text is copied into m_strText first, so the characters handed to the parser stay in
    // place after the call.
    int Parse(const std::string& strText) {
        m_strText = strText;
        return m_room.ParseDescription(m_strText.c_str());
    }
    // Stands in for calls the parser makes to the rest of the program: it answers surface size
    // questions from m_surfaces and records calls for TakeCalls.
    roomstest::CRoomDescFake m_hooks;
};

TEST_F(RoomDescParseTest, EdgeCases) {
    struct Case {
        std::string strText;
        int nResult;
        std::vector<std::string> reports;
        std::function<void(CRoom&)> check;
    };
    // Several entries come in pairs at a limit: 99 vertices pass for WALKAREA and REGION, 100
    // fail. Two ROOM statements fail before the name is stored, so it stays empty. Labels that
    // differ only in case are duplicates, and the report shows the first spelling. The check is
    // null where nothing in the room is compared.
    const std::vector<Case> cases = {
        {"",
         1,
         {},
         [](CRoom& r) {
             EXPECT_EQ(r.VertexCount(), 0);
             EXPECT_EQ(r.m_nWalls + r.m_nFloors + r.m_nCeilings, 0);
             // A description without LIGHT still gets one light, at (0, 200, 0) with strength 1.
             ASSERT_EQ(r.m_nLights, 1);
             ExpectVec(r.m_avLight[0], 0, 200, 0);
             EXPECT_EQ(r.m_afLux[0], 1.0f);
             EXPECT_EQ(r.m_bParsed, 1);
         }},
        {"ROOM 12, Hall", 1, {}, [](CRoom& r) { EXPECT_EQ(r.m_strName, "Hall"); }},
        {"ROOM 12 Hall", 1, {}, [](CRoom& r) { EXPECT_EQ(r.m_strName, ""); }},
        {"ROOM Hall", 1, {}, [](CRoom& r) { EXPECT_EQ(r.m_strName, "Hall"); }},
        {"ROOM COMMON 3 ;, \"Big Hall\"",
         1,
         {},
         [](CRoom& r) { EXPECT_EQ(r.m_strName, "Big Hall"); }},
        {"ROOM 1, " + std::string(70, 'n'),
         1,
         {"Room name too long (max 64)!"},
         [](CRoom& r) { EXPECT_EQ(r.m_strName, std::string(64, 'n')); }},
        {"ROOM 1, A\nROOM 2, B",
         0,
         {"Only one room per file allowed!"},
         [](CRoom& r) { EXPECT_EQ(r.m_strName, ""); }},
        {"VERTEX A, 1, 2, 3\nVERTEX B, 1, 2\nVERTEX C 1, 2, 3",
         1,
         {},
         [](CRoom& r) {
             ASSERT_EQ(r.VertexCount(), 3);
             ExpectVec(r.m_pVertices[0], 1, 2, 3);
             ExpectVec(r.m_pVertices[1], 1, 0, 2);
             // In "VERTEX C 1, 2, 3" the comma after the label is missing, and the 1 is taken in
             // its place. The 2 and 3 that remain become x and z.
             ExpectVec(r.m_pVertices[2], 2, 0, 3);
         }},
        {"VERTEX A, 1, 2, 3\nVERTEX a, 4, 5, 6", 0, {"Vertex A already defined"}, nullptr},
        {"MATERIAL WALL",
         1,
         {},
         [](CRoom& r) {
             EXPECT_EQ(r.m_nWalls, 1) << "a keyword as a label counts";
             ASSERT_EQ(r.m_Materials.size(), 1u);
             EXPECT_EQ(r.m_Materials[0]->m_strName, "WALL");
         }},
        {std::string(9 * 16, ' ')
             .replace(0, 0,
                      [] {
                          // Nine vertices and nine lights, put in front of a run of blanks. The
                          // ninth LIGHT breaks the limit while statements are still being counted,
                          // so the valid vertices are not stored either.
                          std::string s;
                          for (int i = 0; i < 9; ++i)
                              s += "VERTEX Q" + std::to_string(i) + ", 1, 2\nLIGHT 0, 0\n";
                          return s;
                      }()),
         0,
         {"Max 8 light sources are allowed!"},
         [](CRoom& r) { EXPECT_TRUE(r.m_pVertices.empty()) << "nothing is allocated"; }},
        {"BACKGROUND PALIDX 256", 0, {"Palette Index must be between 0 and 255"}, nullptr},
        {"BACKGROUND",
         1,
         {},
         [](CRoom& r) {
             EXPECT_EQ(r.m_bPanorama, 0);
             EXPECT_EQ(r.m_nPanColor, -1);
         }},
        {"BACKGROUND TEXTURE sky, 40",
         1,
         {},
         [](CRoom& r) {
             EXPECT_EQ(r.m_bPanorama, 1);
             EXPECT_EQ(r.m_strPanTexture, "SKY");
             EXPECT_EQ(r.m_nPanHeight, 40);
         }},
        {"BACKGROUND PALIDX 7", 1, {}, [](CRoom& r) { EXPECT_EQ(r.m_nPanColor, 7); }},
        {"FRUSTUM x, x, x, x, 5, x",
         1,
         {},
         [](CRoom& r) {
             EXPECT_EQ(r.m_bFrustum, 1);
             // A name in a slot keeps that slot's default. Only the fifth value comes from the
             // text; the other five are the defaults.
             const double expect[6] = {-0.02, 0.02, -0.02, 0.02, 5.0, 25000.0};
             for (int i = 0; i < 6; ++i) EXPECT_EQ(r.m_adFrustum[i], expect[i]) << i;
         }},
        {"CAMERA AT 0, 100, 0 TO 100, 100, 0",
         1,
         {},
         [](CRoom& r) {
             ASSERT_EQ(r.m_pCameras.size(), 1u);
             const SceneView& v = r.m_pCameras[0];
             ExpectVec(v.m_vEye, 0, 100, 0);
             // The stored target is not the point from the text but one 6 units from the eye in
             // its direction: from (0, 100, 0) towards (100, 100, 0) that is (6, 100, 0). The up
             // vector is a point too, one unit above this target.
             ExpectVec(v.m_vTarget, 6, 100, 0);
             ExpectVec(v.m_vUp, 6, 101, 0);
             EXPECT_EQ(v.m_dNear, 10.0);
             for (uint8_t b : v.m_abRegions) EXPECT_EQ(b, 0);
             // The matrix the room file reader makes of the same points: it looks along +x,
             // so a point further along lies ahead of the eye (-z), on the axis.
             CMatrix m;
             LookAtMatrix(v.m_vTarget, v.m_vEye, v.m_vUp, m);
             for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(v.m_afMatrix[i], m.m[i]) << i;
             // From here on m holds the matrix the parser stored, so the point is transformed by
             // that one and not by the one just computed.
             std::copy(std::begin(v.m_afMatrix), std::end(v.m_afMatrix), std::begin(m.m));
             CVector ahead;
             TransformPoint(ahead, CVector{100, 100, 0}, m);
             EXPECT_LT(ahead.z, -50.0f);
             EXPECT_NEAR(ahead.x, 0.0f, 1e-3f);
             EXPECT_NEAR(ahead.y, 0.0f, 1e-3f);
         }},
        {"MATERIAL M TEXTURE WOOD STRETCH CYCLE 1, 1", 0, {"Conflicting mapping styles"}, nullptr},
        {"MATERIAL M TEXTURE WOOD STRETCH SCALE W 2",
         0,
         {"Wrong mapping style for SCALE"},
         nullptr},
        {"MATERIAL M CHECKER PALIDX 0 PALIDX 0",
         1,
         {},
         [](CRoom& r) { EXPECT_EQ(r.m_Materials[0]->m_nChecker, 2u << 16); }},
        {"MATERIAL M CHECKER W 8 PALIDX 3",
         0,
         {"Bad or unsupported checker material syntax"},
         nullptr},
        {"MATERIAL M CHECKER PALIDX 300 PALIDX 0",
         0,
         {"First pal index is not between 0 and 255"},
         nullptr},
        {"MATERIAL M CHECKER PALIDX 3 PALIDX -1",
         0,
         {"Second pal index is not between 0 and 255"},
         nullptr},
        {Vertices(99) + "WALKAREA " + List(99), 1, {}, [](CRoom& r) { EXPECT_EQ(r.m_nWalk, 99); }},
        {Vertices(100) + "WALKAREA " + List(100),
         0,
         {"walkarea may not use more than 99 vertices!"},
         nullptr},
        {Vertices(99) + "REGION R, " + List(99),
         1,
         {},
         [](CRoom& r) {
             ASSERT_EQ(r.m_nRegions, 1);
             EXPECT_EQ(r.m_pRegions[0].VertexCount(), 99);
         }},
        {Vertices(100) + "REGION R, " + List(100),
         0,
         {"A region may not use more than 99 vertices!"},
         nullptr},
        {Vertices(2) + "TVSCREEN V0, V1, 10\nTVSCREEN V0, V1, 10",
         0,
         {"Only one TVSCREEN per ROOM allowed!"},
         nullptr},
        {"WALKAREA a\nWALKAREA b", 0, {"Only one WALKAREA per ROOM allowed!"}, nullptr},
        {"GROUP a\nGROUP b", 0, {"Nested GROUPs not supported"}, nullptr},
        {"GROUP ,", 0, {"Unnamed GROUPs not allowed"}, nullptr},
        {"ENDGROUP", 0, {"ENDGROUP without GROUP"}, nullptr},
        {Vertices(3) + "REGION R, V0, V1, V2\nREGION r, V0, V1, V2",
         0,
         {"Region R already defined"},
         nullptr},
        {"SHADED", 0, {"Syntax Error: SHADED (Missing GROUP ?)"}, nullptr},
        {"Rotate", 0, {"Syntax Error: ROTATE (Missing GROUP ?)"}, nullptr},
        {"bogus", 0, {"Syntax Error: bogus"}, nullptr},
        {"VERTEX A, 1, 2, 3\nTRIGGER A, A, A, Q", 0, {"Unknown vertex Q"}, nullptr},
        {"REGION R, 1", 0, {"Unknown vertex 1"}, nullptr},
        {Vertices(1) + "TRIGGER V0, V0, V0, V0 " + std::string(33, 'f'),
         0,
         {"Function name too long (max 32)!"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strText.substr(0, 80));
        // Each case needs a fresh room, since a parse fills members that a later case expects to
        // find untouched.
        CRoom room;
        m_strText = c.strText;
        EXPECT_EQ(room.ParseDescription(m_strText.c_str()), c.nResult);
        EXPECT_EQ(TakeReports(), c.reports);
        if (c.check) c.check(room);
    }
}

TEST_F(RoomDescParseTest, RoomStatementsFillTheRoom) {
    std::vector<std::string> textures;
    // Statements may run over a line end, as MATERIAL Tex does, or share a line, as INIT, EXIT and
    // CONTROLS do. SEES R1, R2 names R2 before it is defined, and the parse must still succeed.
    ASSERT_EQ(Parse("ROOM 5, Lobby\n"
                    "PATH \"rooms\\lobby\"\n"
                    "INIT OnInit EXIT OnExit CONTROLS \"Walk Keys\"\n"
                    "RESOLUTION 0.5\nAMBIENT LUX 0.25\n"
                    "START POS 1, 2, 3 FACE 90\n"
                    "SET ORIGIN TO 100, 0, 200\n"
                    "VERTEX A, 0, 0, 0\nVERTEX B, 10, 0\nVERTEX C, 10, 10\nVERTEX D, 0, 10\n"
                    "LIGHT 1, 2, 3 LUX 0.5\nLIGHT 4 5\n"
                    "MATERIAL Plain\nMATERIAL Pal PALIDX 12\n"
                    "MATERIAL Tex\n TEXTURE wood STRETCH 32, 64 AREA 1, 2, 3, 4 FSHORTEN SHADED\n"
                    "MATERIAL Cyc TEXTURE stone CYCLE 2 3\n"
                    "MATERIAL Sc TEXTURE tile SCALE W 4 H 5\n"
                    "BLOCK 1, 2, 3, 4\nREGTRIG 5 6 7 8\n"
                    "REGION R1, A, B, C\n\nSEES R1, R2\nREGION R2, A, C, D\n"
                    "CAMERA 0, 100, 0 100, 100, 0 NEAR 2 SEES R2\n"
                    "TRIGGER A, B, C, D enter, leave\n"
                    "SNDSOURCE \"Bell.wav\", 1, 2, 3, 0.5\nSNDSOURCE hum\n"
                    "TVSCREEN A, B, 7\n"
                    "ACTOR Guard, Walker, x SIZE 2 AT 1, 2 FACE 0, 0, 1 PHASE 1 - 3, 7 IN 0.5\n"),
              1);
    EXPECT_TRUE(TakeReports().empty());
    CRoom& r = m_room;
    EXPECT_EQ(r.m_strName, "Lobby");
    // PATH is stored in upper case, and so are the trigger functions further down; the INIT and
    // EXIT names keep their spelling.
    EXPECT_STREQ(Symbols.Text(r.DescState()->m_atomPath), "ROOMS\\LOBBY");
    EXPECT_STREQ(Symbols.Text(r.m_atomInitFunc), "OnInit");
    EXPECT_STREQ(Symbols.Text(r.m_atomExitFunc), "OnExit");
    EXPECT_EQ(r.m_strControls, "Walk Keys");
    EXPECT_EQ(r.m_fResolution, 0.5f);
    EXPECT_EQ(r.m_fAmbient, 0.25f);
    ExpectVec(r.m_vStart, 1, 2, 3);
    EXPECT_EQ(r.m_fStartDir, 90.0f);
    ASSERT_EQ(r.VertexCount(), 4);
    // SET ORIGIN shifts the vertices that follow it: C is written 10, 10, is read as (10, 0, 10)
    // and ends at (110, 0, 210). Lights and sounds are not moved, though they follow it too.
    ExpectVec(r.m_pVertices[0], 100, 0, 200);
    ExpectVec(r.m_pVertices[2], 110, 0, 210);
    ASSERT_EQ(r.m_nLights, 2);
    ExpectVec(r.m_avLight[1], 4, 0, 5);
    EXPECT_EQ(r.m_afLux[0], 0.5f);
    EXPECT_EQ(r.m_afLux[1], 1.0f);

    ASSERT_EQ(r.m_Materials.size(), 5u);
    EXPECT_EQ(r.m_Materials[0]->m_strName, "PLAIN");
    EXPECT_EQ(r.m_Materials[1]->m_crColor, 12);
    const CMaterial& tex = *r.m_Materials[2];
    EXPECT_EQ(tex.m_strTexture, "WOOD");
    EXPECT_EQ(tex.m_nMapping, kMappingStretched);
    // The same two fields carry the numbers of all three styles: STRETCH 32, 64, CYCLE 2 3 and
    // SCALE W 4 H 5. SCALE goes with kMappingTiled, the style of a texture with neither STRETCH
    // nor CYCLE.
    EXPECT_EQ(tex.m_dTileU, 32.0);
    EXPECT_EQ(tex.m_dTileV, 64.0);
    EXPECT_EQ(tex.m_rcArea, (CMaterialArea{1, 2, 3, 4}));
    EXPECT_EQ(tex.m_bShorten, 1);
    EXPECT_EQ(tex.m_bShade, 1);
    EXPECT_EQ(r.m_Materials[3]->m_nMapping, kMappingCycled);
    EXPECT_EQ(r.m_Materials[3]->m_dTileV, 3.0);
    EXPECT_EQ(r.m_Materials[4]->m_nMapping, kMappingTiled);
    EXPECT_EQ(r.m_Materials[4]->m_dTileU, 4.0);
    EXPECT_EQ(r.m_Materials[4]->m_dTileV, 5.0);

    ASSERT_EQ(r.m_nBarriers, 2);
    // BLOCK and REGTRIG share one list and differ in m_nKind. With no region named, the first slot
    // is kAllRegions and the second -1.
    EXPECT_EQ(r.m_pBarriers[0].m_anRegion[0], RoomBarrier::kAllRegions);
    EXPECT_EQ(r.m_pBarriers[0].m_anRegion[1], -1);
    EXPECT_EQ(r.m_pBarriers[0].m_nKind, RoomBarrier::kBarrier);
    EXPECT_EQ(r.m_pBarriers[0].m_nReserved, -1);
    EXPECT_EQ(r.m_pBarriers[1].m_nKind, RoomBarrier::kRegionTrigger);
    EXPECT_EQ(r.m_pBarriers[1].m_nZ2, 8);

    ASSERT_EQ(r.m_nRegions, 2);
    EXPECT_EQ(r.m_pRegions[0].m_pnVertex, (std::vector<int32_t>{0, 1, 2}));
    // Sight is one way: R1 lists itself and R2, while R2 has no SEES and so does not see R1.
    EXPECT_EQ(r.m_pRegions[0].SeesRegion(0), 1);
    EXPECT_EQ(r.m_pRegions[0].SeesRegion(1), 1);
    EXPECT_EQ(r.m_pRegions[1].SeesRegion(0), 0);
    ASSERT_EQ(r.m_pCameras.size(), 1u);
    EXPECT_EQ(r.m_pCameras[0].m_dNear, 2.0);
    // The set has one bit per region, counted from the lowest: R2 is region 1, so the first byte
    // is 1 << 1 = 2.
    EXPECT_EQ(r.m_pCameras[0].m_abRegions[0], 2);

    ASSERT_EQ(r.m_pTriggers.size(), 1u);
    EXPECT_STREQ(r.m_pTriggers[0]->m_szOnFunc, "ENTER");
    EXPECT_STREQ(r.m_pTriggers[0]->m_szOffFunc, "LEAVE");
    EXPECT_EQ(r.m_pTriggers[0]->m_nPoints, 4);
    ASSERT_EQ(r.m_pSounds.size(), 2u);
    EXPECT_EQ(r.m_pSounds[0]->m_pszFile, "Bell.wav");
    ExpectVec(r.m_pSounds[0]->m_vPos, 1, 2, 3);
    EXPECT_EQ(r.m_pSounds[0]->m_fVolume, 0.5f);
    EXPECT_EQ(r.m_pSounds[1]->m_pszFile, "hum");
    EXPECT_EQ(r.m_pSounds[1]->m_fVolume, 1.0f);
    // The screen is upright above the line from A to B and is given by three corners: B raised by
    // 7, A raised by 7, then A itself. After the origin shift A is (100, 0, 200) and B (110, 0,
    // 200).
    ExpectVec(r.m_aTvScreen[0], 110, 7, 200);
    ExpectVec(r.m_aTvScreen[1], 100, 7, 200);
    ExpectVec(r.m_aTvScreen[2], 100, 0, 200);
}

TEST_F(RoomDescParseTest, ARegionBeyondTheVisibilitySetIsRefused) {
    std::string strText = Vertices(3);
    // R0 to R256 are all accepted as regions, but index 256 is beyond the visibility set. Naming
    // R256 after SEES is therefore refused, in a CAMERA as well as in another REGION.
    for (int i = 0; i < 257; ++i) strText += "REGION R" + std::to_string(i) + ", V0, V1, V2\n";
    EXPECT_EQ(Parse(strText + "CAMERA 0, 0, 0 1, 0, 0 SEES R256"), 0);
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"Illegal region"});
    CRoom other;
    m_strText = strText + "REGION R5, V0, V1, V2 SEES R1, R256";
    // A second definition fails first; use a fresh region instead.
    m_strText = strText + "REGION X, V0, V1, V2 SEES R1, R256";
    EXPECT_EQ(other.ParseDescription(m_strText.c_str()), 0);
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"Illegal region"});
}

// A dash counts from the phase before it to the one after it, up or down, without repeating the
// shared end: "1 - 3 - 1" gives 1, 2, 3, 2, 1. The list holds 16, so 0 - 15 fills it and 0 - 16 is
// one too many. It has to close with IN and a number.
TEST_F(RoomDescParseTest, ThePhaseList) {
    struct Case {
        const char* pszText;
        int nResult;
        std::vector<int16_t> phases;
        std::vector<std::string> reports;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"PHASE 3 - 6 IN 0.5", 1, {3, 4, 5, 6}, {}},
             {"PHASE 6 - 3, 9 IN 1", 1, {6, 5, 4, 3, 9}, {}},
             {"PHASE 1 - 3 - 1 IN 1", 1, {1, 2, 3, 2, 1}, {}},
             {"PHASE 0 - 15 IN 0.5", 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}},
             {"PHASE 0 - 16 IN 0.5", 0, {}, {"Too many phases (max = 16)"}},
             {"PHASE 1, 2, 3\n", 0, {}, {"Bad PHASE syntax"}},
         }) {
        SCOPED_TRACE(c.pszText);
        Scan(c.pszText);
        m_room.ScanToken();
        int16_t an[16];
        float fInterval = 0;
        EXPECT_EQ(m_room.ReadPhaseList(an, fInterval), c.nResult);
        EXPECT_EQ(TakeReports(), c.reports);
        if (!c.nResult) continue;
        std::vector<int16_t> expect = c.phases;
        // Slots behind the last phase must hold -1, so the expected list is filled up to 16 with
        // it.
        expect.resize(16, -1);
        EXPECT_EQ(std::vector<int16_t>(an, an + 16), expect);
        // ReadVector leaves the following token to be scanned; the phase reader ends with it
        // already in m_token. Calling ScanToken straight after would skip a token.
        EXPECT_EQ(m_room.DescState()->m_token.nKind, kTokEnd) << "the list's end is scanned past";
    }
}

TEST_F(RoomDescParseTest, TheFirstPassSizesGroupsAndTheGlobalGroup) {
    // Gives CHAIR 10 polygons and 12 vertices. The key is in upper case although the text says
    // chair, and MISSING stays unknown so that it has to be reported.
    m_hooks.m_surfaces["CHAIR"] = {10, 12};
    Scan(
        "POLYGON x\nLINE y\nSPRITE z\nMESH PLANE a, b, c, d, 3, 1\nSOLID SPHERE c, 50, 8\n"
        "GROUP Desk\nVERTEX Q\nMATERIAL M\nPOLYGON\nSOLID BOX\nMESH BOX\nSOLID SURFACE chair\n"
        "ENDGROUP\n"
        "SHELVES Rack, 0, 100, 200, 30, 2, 2, 4\n"
        "STAIRCASE Steps 0 1 2 3 4 5 6 7 8 9 10 11 12\n"
        "SOLID SURFACE missing\n"
        "GROUP Open\nLINE\n");
    // The group statements are not known to the second pass here: the sizing is what counts.
    m_room.ParseDescription(m_strText.c_str());
    std::vector<std::string> reports = TakeReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0], "Surface MISSING not found or corrupt");
    EXPECT_EQ(m_hooks.TakeCalls(),
              (std::vector<std::string>{"SurfaceSize CHAIR", "SurfaceSize MISSING"}));
    // Outside groups: MESH PLANE 3 + 1 + 4 lines and 8 vertices, SPHERE 64 polygons and 58.
    EXPECT_EQ(m_room.VertexCount(), 8 + 58);
    ASSERT_EQ(m_room.m_nGroupDescs, 5);
    // A group is filed under the low 16 bits of its name's atom. at() throws when there is no such
    // group, so a missing one cannot pass as an empty one.
    auto desc = [&](const char* pszName) -> CPRGroupDesc& {
        uint32_t nAtom = Symbols.Find(pszName);
        EXPECT_NE(nAtom, 0u) << pszName;
        return *m_room.m_GroupDescs.at(int32_t(nAtom & 0xFFFF));
    };
    CPRGroupDesc& global = desc("__GLOBAL");
    // Statements outside a GROUP are counted in __GLOBAL, except for their vertices, which go to
    // the room: 66 there and 0 here.
    EXPECT_EQ(global.PolygonCount(), 1 + 64);
    EXPECT_EQ(global.LineCount(), 1 + 8);
    EXPECT_EQ(global.SpriteCount(), 1);
    EXPECT_EQ(global.VertexCount(), 0);
    EXPECT_EQ(global.MaterialCount(), 0);
    EXPECT_EQ(global.m_nFlags, 0u);
    CPRGroupDesc& deskDesc = desc("Desk");
    // One POLYGON, the six sides of SOLID BOX and the 10 of the surface. The lines are the 12
    // edges of MESH BOX; the vertices are one VERTEX, 8 for each box and 12 from the surface.
    EXPECT_EQ(deskDesc.PolygonCount(), 1 + 6 + 10);
    EXPECT_EQ(deskDesc.LineCount(), 12);
    EXPECT_EQ(deskDesc.VertexCount(), 1 + 8 + 8 + 12);
    EXPECT_EQ(deskDesc.MaterialCount(), 1);
    // The generators size their groups from the statements' numbers.
    CShelvesDesc rack;
    // The expected sizes come from the generator itself, so the check is that each number of the
    // statement reaches the right field. The fields start at the 100 behind the leading 0, and the
    // closing 4 is the number of boards.
    InitShelvesDesc(rack);
    rack.m_fWidth = 100;
    rack.m_fHeight = 200;
    rack.m_fDepth = 30;
    rack.m_fCabinetThickness = 2;
    rack.m_fBoardThickness = 2;
    ASSERT_TRUE(SetShelvesBoards(4, rack));
    int32_t nRackVertices = 0;
    EXPECT_EQ(desc("Rack").PolygonCount(), CountShelvesPolys(rack, nRackVertices));
    EXPECT_EQ(desc("Rack").VertexCount(), nRackVertices);
    EXPECT_GT(nRackVertices, 0);
    CStaircaseDesc steps;
    InitStaircaseDesc(steps);
    // Each number in the text equals its position, 0 to 12, so a swapped field is easy to spot.
    // The two bottom corners share height 7, the two top ones 12.
    steps.m_fStepHeight = 1;
    steps.m_fStepDepth = 2;
    steps.m_vLeftBottom = CVector{3, 7, 4};
    steps.m_vRightBottom = CVector{5, 7, 6};
    steps.m_vLeftTop = CVector{8, 12, 9};
    steps.m_vRightTop = CVector{10, 12, 11};
    int32_t nStepVertices = 0;
    int32_t nStepPolys = CountStaircasePolys(steps, nStepVertices);
    EXPECT_GT(nStepPolys, 0);
    EXPECT_EQ(desc("Steps").PolygonCount(), nStepPolys);
    EXPECT_EQ(desc("Steps").VertexCount(), nStepVertices);
    EXPECT_EQ(desc("Open").LineCount(), 1) << "the end of the text closes the group";
}

TEST_F(RoomDescParseTest, FillsBeyondTheSizedTablesAreRefused) {
    // An empty text leaves tables of size zero, so the first request for a slot already overflows.
    Scan("");
    m_room.ParseDescription("");
    int32_t nCounter = 0;
    EXPECT_EQ(m_room.NextDescIndex(0, nCounter), -1);
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"Room description table overflow"});
    EXPECT_EQ(m_room.AddDerivedVertex(nullptr, CVector{1, 2, 3}), -1);
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"Room description table overflow"});
    // A sphere too large for any descriptor is refused, not sized.
    m_strText = "SOLID SPHERE c, 5, 400";
    CRoom room;
    room.ParseDescription(m_strText.c_str());
    std::vector<std::string> reports = TakeReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0], "Too many polygons (max 99999)!");

    // Room vertices add up over many statements; the first pass refuses a sum no room holds.
    std::string strMany;
    // A sphere of 316 has 316 * 316 = 99856 polygons and stays under the limit just tested. It is
    // the vertices of 43 of them, added up for the room, that are refused, before anything is
    // allocated.
    for (int i = 0; i < 43; ++i) strMany += "SOLID SPHERE c 1 316\n";
    m_strText = strMany;
    CRoom big;
    EXPECT_EQ(big.ParseDescription(m_strText.c_str()), 0);
    reports = TakeReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "Room description table overflow");
    EXPECT_TRUE(big.m_pVertices.empty());
}

TEST_F(RoomDescParseTest, DerivedVerticesGetNoSecondOrigin) {
    // The parse fails, but it leaves the parser state with the origin (10, 0, 10) in place, which
    // the rest of the test needs.
    ASSERT_EQ(Parse("SET ORIGIN 10, 0, 10\nVERTEX A, 1, 2, 3\nPOLYGON"), 0);
    TakeReports();
    m_room.m_pVertices.resize(2);
    // Makes slot 1 the next free one in a table of two. The vertex goes there, and kRoomVertexRef
    // in the result marks it as a vertex of the room.
    m_room.DescState()->m_iVertex = 1;
    EXPECT_EQ(m_room.AddDerivedVertex(nullptr, CVector{11, 2, 13}), kRoomVertexRef + 1);
    // The point is stored as given; adding the origin again would make it (21, 2, 23).
    ExpectVec(m_room.m_pVertices[1], 11, 2, 13);
}

TEST_F(RoomDescParseTest, TheHeaderParse) {
    struct Case {
        const char* pszText;
        int nResult;
        std::string strName;
        std::vector<std::string> reports;
    };
    // The header parse has its own rules. "ROOM 12 Hall" yields the name without a comma, which
    // the full parse does not, but "ROOM Hall" fails for want of a number. Unknown words such as
    // bogus are passed over, yet an ACTOR's phase list is really read, so a bad one fails the
    // header.
    for (const Case& c : std::initializer_list<Case>{
             {"", 1, "", {}},
             {"ROOM 12, Hall", 1, "Hall", {}},
             {"ROOM 12 Hall", 1, "Hall", {}},
             {"ROOM Hall", 0, "", {"Expected numeric value for int"}},
             {"VERTEX A, 1, 2 bogus\nROOM COMMON 1, \"Hall Two\" x", 1, "Hall Two", {}},
             {"ACTOR a, b PHASE 1 2", 0, "", {"Bad PHASE syntax"}},
         }) {
        SCOPED_TRACE(c.pszText);
        CRoom room;
        std::string strName;
        EXPECT_EQ(room.ParseHeader(c.pszText, strName, 64), c.nResult);
        EXPECT_EQ(strName, c.strName);
        EXPECT_EQ(TakeReports(), c.reports);
    }
}

// Adds a fake for textures and for loading and storing rooms, and a temporary folder, since these
// tests read descriptions from real files.
class RoomDescLoadTest : public RoomDescParseTest {
protected:
    toolkittest::CSpaceManHooksFake m_spaces;
    testsupport::CTempFolder m_folder{"desc"};
};

TEST_F(RoomDescLoadTest, LoadingKeepsThePathAndDropsTheMapPicture) {
    std::string strPath =
        m_folder.Write("hall.rd", "ROOM 1, Hall\nPATH \"spaces\\hall\"\nbogus\n").string();
    std::string strName = "old";
    uint32_t atomPath = 0;
    CRoom room;
    // The word bogus makes the load fail, yet the name, the path atom and the file data set on the
    // way are kept.
    EXPECT_EQ(room.LoadDescription(strPath, nullptr, 1, strName, 64, &atomPath), 0);
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"Syntax Error: bogus"});
    EXPECT_EQ(strName, "Hall");
    EXPECT_STREQ(Symbols.Text(atomPath), "SPACES\\HALL") << "kept after the failure";
    EXPECT_EQ(room.m_bFromDescription, 1);
    EXPECT_EQ(room.m_pszDescPath, strPath);
    EXPECT_EQ(room.m_nDescPathLen, int32_t(strPath.size() + 1));
    EXPECT_EQ(room.DescState(), nullptr) << "the parser state lives for one call";
    EXPECT_EQ(m_hooks.TakeCalls(), std::vector<std::string>{"ClearPartialRedraw"});

    // Only a bitmap item is the stale map picture.
    for (int32_t nType : {10, 1}) {
        // The item is named "__MAP_" plus the room's name. Emptying the recorded calls next means
        // that the count below covers this load alone: none for type 10, one for type 1.
        m_spaces.m_textures["__MAP_Hall"] = nType;
        m_spaces.TakeCalls();
        room.LoadDescription(strPath, nullptr, 0, strName, 64, &atomPath);
        std::vector<std::string> calls = m_spaces.TakeCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "RemoveItem __MAP_Hall 0"),
                  nType == 1 ? 1 : 0);
    }

    std::string strShort;
    // With 0 as third argument the word bogus does no harm and the result is 1, as in the header
    // parse. Size 3 leaves room for "Ha" and the closing zero.
    EXPECT_EQ(room.LoadDescription(strPath, nullptr, 0, strShort, 3, &atomPath), 1);
    EXPECT_EQ(strShort, "Ha") << "the name buffer holds its size less one";
}

TEST_F(RoomDescLoadTest, AMissingFileIsError527) {
    std::string strName;
    uint32_t atomPath = 7;
    CRoom room;
    std::string strPath = (m_folder.Path() / "none.rd").string();
    EXPECT_EQ(room.LoadDescription(strPath, nullptr, 1, strName, 64, &atomPath), 0);
    ASSERT_EQ(m_reports.size(), 1u);
    // Just the file name is looked for, so the rest of the wording may vary.
    EXPECT_NE(m_reports[0].strText.find("none.rd"), std::string::npos) << m_reports[0].strText;
    EXPECT_EQ(room.m_bFromDescription, 0);
}

TEST_F(RoomDescLoadTest, MaterialTexturesGoToTheList) {
    std::string strPath =
        m_folder.Write("t.rd", "MATERIAL A TEXTURE brick\nMATERIAL B TEXTURE Oak SHADED\n")
            .string();
    std::vector<std::string> textures;
    std::string strName;
    CRoom room;
    EXPECT_EQ(room.LoadDescription(strPath, &textures, 1, strName, 64, nullptr), 1);
    // The list gets the names in upper case, in the order of the materials. The pointer for the
    // path atom may be null, as here.
    EXPECT_EQ(textures, (std::vector<std::string>{"BRICK", "OAK"}));
}

TEST_F(RoomDescLoadTest, ADamagedRoomIsRebuiltFromItsDescription) {
    std::string strPath = m_folder.Write("lobby.rd", "ROOM 1, Lobby\nVERTEX A, 1, 2, 3\n").string();
    auto pRunner = std::make_shared<toolkittest::CScriptedDialogRunner>();
    auto pOld = SetModalRunner(pRunner);
    // The fake answers Damaged until the store callback changes it, so both LoadRoom calls below
    // get as far as the rebuild dialog.
    m_spaces.m_loadResult = ERoomLoad::Damaged;
    CRoom room;
    room.m_bFromDescription = 1;
    room.m_pszDescPath = "/old/place.rd";
    room.m_pVertices.resize(5);  // what the damaged load left

    // Cancelled: nothing is parsed or stored.
    pRunner->AddScript({});
    EXPECT_EQ(room.LoadRoom("lobby"), 0);
    EXPECT_TRUE(m_hooks.TakeCalls().empty());

    // Confirmed with another file: parsed, stored, loaded again.
    pRunner->AddScript(
        {toolkittest::CDlgStep::Type(kIdEntryEdit, strPath), toolkittest::CDlgStep::Press(1)});
    int nStores = 0;
    // Runs in the middle of LoadRoom, after the rebuild. Switching the answer to Loaded lets the
    // load that follows the store succeed; otherwise it would find the room damaged again.
    m_spaces.m_fnStoreRoom = [&](const std::string& strName, CRoom& stored,
                                 const CRoomFileLists& lists) {
        ++nStores;
        EXPECT_EQ(strName, "Lobby");
        EXPECT_EQ(&stored, &room);
        EXPECT_EQ(stored.VertexCount(), 1) << "the rebuild starts from an empty room";
        EXPECT_EQ(lists.pWalls, nullptr) << "the room's own lists";
        m_spaces.m_loadResult = ERoomLoad::Loaded;
        return 1;
    };
    room.LoadRoom("lobby");
    m_spaces.m_fnStoreRoom = nullptr;
    EXPECT_EQ(nStores, 1);
    std::vector<toolkittest::CDlgRun> runs = pRunner->Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].m_nTemplate, 379u);
    // The old path is still offered in the second dialog, so cancelling the first one left it
    // alone.
    EXPECT_EQ(runs[1].m_afterInit.Control(kIdEntryEdit).m_strText, "/old/place.rd");
    std::vector<std::string> calls = m_spaces.TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "LoadRoom lobby 1"), 3)
        << "cancelled, confirmed, loaded again after the store";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetTextureType __MAP_Lobby"), 1);
    EXPECT_EQ(room.m_pszDescPath, strPath);
    // Puts back the runner that was set before, so later dialogs do not go to this script.
    SetModalRunner(pOld);
}

}  // namespace
