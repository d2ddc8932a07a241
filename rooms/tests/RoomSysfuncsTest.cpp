// The room system functions over the recording fakes of the scene, the agency, the texture
// manager and the shell: registration, the thread guard, the build and its checks, the work
// stores and a room built by a script from start to end.
#include "rooms/RoomSysfuncs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/errors/AppException.h"
#include "base/world/SceneItems.h"
#include "base/ports/RoomsPort.h"
#include "base/testing/AppHooksFakes.h"
#include "geometry/testing/ArchiveFile.h"
#include "geometry/testing/SceneFake.h"
#include "rooms/PRGroup.h"
#include "rooms/Props.h"
#include "rooms/testing/RoomDescFake.h"
#include "rooms/tests/RoomSysfuncsFixture.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/testing/ShellHooksFake.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

using namespace roomstest;
using RoomSysfuncs = CRoomSysfuncsTest;

// ---- registration ----

TEST_F(RoomSysfuncs, RegistersTheTableInOrderWithItsTypes) {
    // Short names for the argument masks keep the rows readable. Inside this test S is a mask and
    // hides the fixture's S() string helper. C accepts a palette number or a colour, and X accepts
    // any type.
    constexpr uint32_t B = kPolyBool, N = kPolyInt, S = kPolyString, Ve = kPolyVector,
                       Ar = kPolyArray, Nu = kPolyNumber, X = kPolyMaskAny,
                       C = kPolyInt | kPolyColor, Nil = kPolyNil, Re = kPolyReal;
    // The length of masks doubles as the expected maximum argument count, so an optional argument
    // needs an entry here even when any type will do. pszHelpStart is just the beginning of the
    // help text.
    struct Row {
        const char* pszName;
        uint8_t nMin;
        std::vector<uint32_t> masks;
        uint32_t nResult;
        const char* pszHelpStart;
    };
    // Row i is compared with table entry i, so the order matters. A function added to the table
    // needs its row at the same position here, otherwise the rows after it fail too.
    const Row rows[] = {
        {"RoomStart", 1, {S}, B, "(sRoomName),\n"},
        {"RoomEnd", 0, {B, B}, B, "([fAutoReg, fCalcSM]),\n"},
        {"RoomSetInitExitFunc", 0, {X, X}, Nil, "([atomInitFunc, atomExitFunc]),\n"},
        {"RoomSetAmbient", 1, {Nu}, Nil, "(dLux),\n"},
        {"RoomAddLight", 2, {Ve, Nu}, N, "(vecPos, dLux),\n"},
        {"RoomAddColMat", 1, {C, N}, N, "(color [, nReflection]),\n"},
        {"RoomAddTexMat", 1, {S, B, B, Nu, Nu, N}, N, "(sTexName [, fShorten, fShade, "},
        {"RoomAddTexMatStretch", 1, {S, B, B, Nu, Nu, N}, N, "(sTexName [, fShorten, "},
        {"RoomAddCheckerMat", 2, {C, C, Nu, Nu}, N, "(color1, color2 [, dTileU, dTileV]),\n"},
        {"RoomAddWall", 2, {Ar, N, B, N, B, B, Nu, Nu, Nu, X}, N, "(arrVertIdx, nMatIdx [, fZBuf"},
        {"RoomAddFloor", 2, {Ar, N, B, Nu, Nu, Nu}, N, "(arrVertIdx, nMatIdx [, fNoSMap, "},
        {"RoomAddCeiling", 2, {Ar, N, B, Nu, Nu, Nu}, N, "(arrVertIdx, nMatIdx [, fNoSMap, "},
        {"RoomSetWallSM", 2, {N, S}, Nil, "(nWallIdx, sSMFile),\n"},
        {"RoomSetFloorSM", 2, {N, S}, Nil, "(nFloorIdx, sSMFile),\n"},
        {"RoomSetCeilingSM", 2, {N, S}, Nil, "(nCeilIdx, sSMFile),\n"},
        {"RoomAddVertex", 1, {Ve}, N, "(vector),\n"},
        {"RoomGetVertex", 1, {N}, Ve, "(nIdx [, vec]),\n"},
        {"RoomGetVertexX", 1, {N}, Re, "(nIdx),\n"},
        {"RoomGetVertexY", 1, {N}, Re, "(nIdx),\n"},
        {"RoomGetVertexZ", 1, {N}, Re, "(nIdx),\n"},
        {"RoomSetPanorama", 1, {X, Nu}, B, "(sTexName or nPalIdx or rgb [, nHeight]),\n"},
        {"RoomAddReg", 1, {Ar}, N, "(arrVertIdx),\n"},
        {"RoomSetRegSee", 2, {N, Ar}, Nil, "(nRegIdx, arrRegIdx),\n"},
        {"RoomWallToReg", 2, {N, X}, B, "(nWallIdx, nRegIdx or arrIdx),\n"},
        {"RoomFloorToReg", 2, {N, X}, B, "(nFloorIdx, nRegIdx),\n"},
        {"RoomCeilingToReg", 2, {N, X}, B, "(nCeilIdx, nRegIdx),\n"},
        {"RoomSetPanRegSee", 1, {Ar}, Nil, "(arrRegIdx),\n"},
        {"RoomAddBarrier", 3, {N, N, N}, Nil, "(nVertIdx1, nVertIdx2, nRegIdx),\n"},
        {"RoomAddRegTrig", 3, {N, N, N}, Nil, "(nVertIdx1, nVertIdx2, nRegIdx),\n"},
        {"RoomAddTrig", 4, {Ve, Ve, Ve, Ve, X, X}, Nil, "(vec0, vec1, vec2, vec3 [, funcOn, "},
        {"RoomAddRegDoor", 5, {N, X, X, X, X, X, X, X, X, X}, N,
         "(nWallIdx, nLeft, nTop, nRight, nBottom [, nReg, vecPos, nDir, sTexName, atomFunc])"},
        {"RoomAddArcDoor", 5, {N, X, X, X, X, B, X, X}, Nil,
         "(nWallIdx, nLeft, nTop, nRight, nBottom [, fToArcRoom, sTexName, atomFunc])"},
        {"RoomAddPic", 2, {N, S, Nu, Nu, Nu, Nu}, Nil, "(nWallIdx, sPicName [, nLeft, nTop, "},
        {"RoomAddWindow", 5, {N, Nu, Nu, Nu, Nu}, Nil, "(nWallIdx, nLeft, nTop, nWidth, "},
        {"RoomAddTpReg", 2, {Ar, Nu, Ve, Nu}, Nil, "(arrVertIdx, nReg [, vecPos, nDir]),\n"},
        {"RoomSetStart", 1, {Ve, Nu}, Nil, "(vecStart [, nDir]),\n"},
        {"RoomGroupStart", 1, {S, X, X, X, X, X, B, X, B, B, X, X, X}, B, "(sName [, nLightIdx, "},
        {"RoomGroupEnd", 0, {B, S}, B, "([fDynCreated [,sPositionDependentName]]), "},
        {"RoomGroupTpReg", 1, {Nu, Ve, Nu}, B, "(nReg [, vecPos, nDir]),\n"},
        {"RoomGroupAddPoly", 4, {N, N, N, N, N, B, kPolyColor, Ar}, N,
         "(nMatIdx, nVertIdx0, nVertIdx1, nVertIdx2 [, nVertIdx3, fNoCull, coTransp, aTexPos])"},
        {"RoomGroupAddSurface", 2, {N, S, Nu, Nu, Nu, X, X, X}, B, "(nMatIdx, sSurfName [, "},
        {"RoomGroupAddSprite", 2, {S, Ve, Nu, Nu, Ar, Nu}, B, "(sSpriteName, vecPos [, dSize, "},
        {"RoomGroupRemove", 1, {kPolySymbol | S}, B, "(sName),\n"},
        {"RoomAddShelves", 14, {S, X, X, X, X, X, X, X, X, X, X, X, X, X, X}, B,
         "(sName, nLightIdx, vecPos, nRotY, nFlags, "},
        {"RoomAddStaircase", 12, {S, Nu, Nu, Nu, Nu, Ve, Ve, Ve, Ve, N, X, X, X}, B,
         "(sName, nLightIdx, nStairHeight, nStairDepth, "},
        {"RoomAddCamera", 3, {Ve, Ve, X, Nu}, N, "(vecFrom, vecTo, arrReg [, dNear]),\n"},
        {"RoomSetFormula", 1, {N}, Nil, "(nVal),\n"},
        {"RoomAddSndSource", 1, {S, Ve, Nu}, N, "(sFileName [, vecPos, dVolume]),\n"},
        {"SceneSetPanorama", 1, {X, Nu}, B, "(sTexName or nPalIdx or rgb [, nHeight]),\n"},
        {"SceneSetPanFix", 0, {B}, B, "([fFix]),\n"},
        {"SceneBackPoly", 0, {B}, B, "([fOn]),\n"},
        {"SceneAddForePoly", 8, {Ve, Ve, Ve, Ve, B, B, B, N}, N,
         "(vec0, vec1, vec2, vec3, fForeshorten, fTransp, fTex, nTexIdx),\n"},
        {"ProcessRDE", 1, {S, S, B, B}, B,
         "(sRDEFileName [, sPath, fRecalcShadows, fRebuildCurrent]),\n"},
    };
    std::span<SysfuncRecord> table = RoomSysfuncTable();
    // This must stop the test on a mismatch, since the loop indexes rows by the table's size and
    // would run past the end of a shorter array.
    ASSERT_EQ(table.size(), std::size(rows));
    for (size_t i = 0; i < table.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.pszName);
        EXPECT_STREQ(table[i].m_pszName, row.pszName);
        const SysfuncRecord* p = SysfuncLookupName(row.pszName);
        // The addresses are compared, not the contents: the lookup has to return the table's own
        // record. For RoomGetVertex this also fixes which of its two forms is found first, the one
        // in the table.
        ASSERT_EQ(p, &table[i]);
        EXPECT_EQ(p->m_nMinArgs, row.nMin);
        EXPECT_EQ(p->m_nMaxArgs, row.masks.size());
        // A record holds ten masks; the arguments after them can only be of any type.
        for (size_t a = 0; a < row.masks.size(); ++a) {
            // RoomAddStaircase shows the split. Its 13 arguments have the INT as number ten, which
            // still has a mask, while the last three have none and must be listed as X.
            if (a < kSysfuncArgMasks)
                EXPECT_EQ(p->m_aArgMasks[a], row.masks[a]) << a;
            else
                EXPECT_EQ(row.masks[a], X) << a;
        }
        EXPECT_EQ(p->m_nResult, row.nResult);
        // rfind with position 0 can match only at the start, so this is a prefix test. The rest of
        // the help text may change without touching the row.
        EXPECT_EQ(std::string(p->m_pszHelp).rfind(row.pszHelpStart, 0), 0u) << p->m_pszHelp;
        // Only RoomEnd touches files.
        EXPECT_EQ(p->m_nClass, std::string(row.pszName) == "RoomEnd" ? CAP_READ | CAP_WRITE : 0);
    }
}

// RoomGetVertex has two forms under one name. The lookup returns the form that makes a new vector,
// and m_pNext leads to the form that fills a vector passed in, which therefore answers NIL. The
// chain must end there.
TEST_F(RoomSysfuncs, RoomGetVertexHasItsCopyingFormChained) {
    const SysfuncRecord* p = SysfuncLookupName("RoomGetVertex");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->m_pNext, nullptr);
    const SysfuncRecord& copy = *p->m_pNext;
    EXPECT_EQ(copy.m_nMinArgs, 2);
    EXPECT_EQ(copy.m_nMaxArgs, 2);
    EXPECT_EQ(copy.m_aArgMasks[1], kPolyVector);
    EXPECT_EQ(copy.m_nResult, kPolyNil);
    EXPECT_STREQ(copy.m_pszName, "RoomGetVertex");
    EXPECT_EQ(copy.m_pNext, nullptr);

    Sf("RoomStart", {S("R")});
    Sf("RoomAddVertex", {V(1, 2, 3)});
    CPoly one = Sf("RoomGetVertex", {I(0)});
    ASSERT_EQ(one.Tag(), kPolyVector);
    EXPECT_EQ(one.VectorData()[2], 3.0f);
    // The args array holds a copy of the target value, yet the result is read through target. That
    // works because both refer to the same vector data, which is what lets the second form hand
    // its result back to a script.
    CPoly target = V(0, 0, 0), result;
    CPoly args[] = {I(0), target};
    SimCallSysfunc(copy, result, 2, args);
    EXPECT_TRUE(result.IsNil());
    EXPECT_EQ(target.VectorData()[0], 1.0f);
    EXPECT_EQ(target.VectorData()[1], 2.0f);
}

// A LOCAL may hold any type where a vector or an array of numbers is asked for: the place is
// reported as an argument error, never read as a vector or an array.
TEST_F(RoomSysfuncs, VectorsAndArraysOfOtherTypesAreArgumentErrors) {
    // A room with one vertex and region 0 is prepared first, so that the number in RoomSetRegSee
    // is valid and the wrong type is the one thing left to complain about.
    Sf("RoomStart", {S("R")});
    Sf("RoomAddVertex", {V(1, 2, 3)});
    ASSERT_EQ(Sf("RoomAddReg", {Ints({0})}), I(0));
    const CPoly v = V(0, 0, 0);
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
    };
    // The wrong value sits in different places: first argument, second, third or fourth.
    // RoomAddTrig gets NIL for its two trailing arguments, and only the INT in the third place may
    // be reported.
    for (const Case& c : std::initializer_list<Case>{
             {"RoomAddVertex", {R(1.5)}},
             {"RoomAddLight", {kNil, I(1)}},
             {"RoomSetStart", {S("x"), I(0)}},
             {"RoomSetPanRegSee", {I(7)}},
             {"RoomSetRegSee", {I(0), S("x")}},
             {"RoomAddTpReg", {kTrue, I(0)}},
             {"RoomAddTrig", {v, v, I(1), v, kNil, kNil}},
             {"RoomAddCamera", {v, R(2.0), I(0)}},
             {"SceneAddForePoly", {v, v, v, S("x"), kNil, kNil, kNil, I(0)}}}) {
        SCOPED_TRACE(c.pszName);
        m_reports.clear();
        // No exception is expected here. A wrong type is delivered as a report and the call
        // returns, whereas a number outside its list raises CScriptException, as
        // NumbersBeyondTheirListsAreRefused shows.
        Sf(c.pszName, c.args);
        ASSERT_EQ(m_reports.size(), 1u);
        EXPECT_NE(m_reports[0].find(std::string("for sysfunc '") + c.pszName + "' has type "),
                  std::string::npos)
            << m_reports[0];
    }
    // The copying form of RoomGetVertex writes into its second argument.
    m_reports.clear();
    // The chained record is called directly, with an INT where the vector to be filled belongs.
    // The type has to be checked before the write, because an INT has no vector data to write to.
    CPoly result, args[] = {I(0), I(7)};
    SimCallSysfunc(*SysfuncLookupName("RoomGetVertex")->m_pNext, result, 2, args);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find("Arg 2 for sysfunc 'RoomGetVertex' has type INT instead of VECTOR"),
              std::string::npos)
        << m_reports[0];
    // The vertex from the setup is still the only one: the refused RoomAddVertex stored nothing.
    EXPECT_EQ(RoomBuild().m_vertices.size(), 1u);
}

TEST_F(RoomSysfuncs, TheGroupFunctionsJoinBetweenRoomSetStartAndRoomAddCamera) {
    std::span<SysfuncRecord> table = RoomSysfuncTable();
    ASSERT_EQ(table.size(), 53u);
    const char* names[] = {"RoomSetStart",        "RoomGroupStart",     "RoomGroupEnd",
                           "RoomGroupTpReg",      "RoomGroupAddPoly",   "RoomGroupAddSurface",
                           "RoomGroupAddSprite",  "RoomGroupRemove",    "RoomAddShelves",
                           "RoomAddStaircase",    "RoomAddCamera"};
    // RoomSetStart is entry 35 counted from 0, the nine group, shelf and staircase functions take
    // 36 to 44, and RoomAddCamera is 45. Inserting a function before RoomSetStart shifts this base
    // number.
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_STREQ(table[35 + i].m_pszName, names[i]);
    // The two help texts that carry rules.
    EXPECT_STREQ(SysfuncLookupName("RoomGroupEnd")->m_pszHelp,
                 "([fDynCreated [,sPositionDependentName]]), ends current group\nIf fDynCreated, "
                 "even build-time entities can be turned into furnitures");
    EXPECT_STREQ(SysfuncLookupName("RoomGroupRemove")->m_pszHelp,
                 "(sName),\n removes group from current room\n(not during build time!)");
}

TEST_F(RoomSysfuncs, RegistersTheNamedConstantsInOrder) {
    // The order is the table's own and does not follow the values: GT_TELEPORTER (8) stands before
    // GT_LINK (7). The FSF_ and FST_ names reuse the same values for different positions, so
    // FSF_RIGHT is 8 but FST_RIGHT is 2.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"FSF_BACK", 1},    {"FSF_TOP", 2},     {"FSF_BOTTOM", 4},     {"FSF_RIGHT", 8},
        {"FSF_LEFT", 16},   {"FSF_CABTHICK", 32}, {"FST_BACK", 1},     {"FST_RIGHT", 2},
        {"FST_LEFT", 4},    {"FST_CURVED", 16}, {"FST_BLOCKS", 32},    {"FST_STRETCH", 64},
        {"GT_PR", 1},       {"GT_SHELVES", 2},  {"GT_TABLE", 3},       {"GT_CHAIR", 4},
        {"GT_COUCH", 5},    {"GT_STAIRS", 6},   {"GT_TELEPORTER", 8},  {"GT_LINK", 7}};
    std::span<FixedSymbolRecord> constants = RoomConstants();
    ASSERT_EQ(constants.size(), expected.size());
    for (size_t i = 0; i < constants.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(constants[i].m_pszName, expected[i].first);
        EXPECT_EQ(constants[i].m_nValue, expected[i].second);
        EXPECT_STREQ(constants[i].m_pszComment, "");
        int32_t nValue = 0;
        // The table alone would pass the checks above without being registered. Looking the name
        // up in FixedSymbols proves that the module's start-up entered it with the same value.
        EXPECT_TRUE(FixedSymbolValue(FixedSymbols.Find(expected[i].first.c_str()), &nValue));
        EXPECT_EQ(nValue, expected[i].second);
    }
}

TEST_F(RoomSysfuncs, ReadsTheSoftwareVertexLimitSetting) {
    EXPECT_EQ(RoomMaxSWVertices(), 50000);
}

// ---- the thread guard ----

TEST_F(RoomSysfuncs, FunctionsThatChangeTheBuildRefuseOtherThreads) {
    // The scene and description functions too: they change main-thread state.
    for (const char* psz : {"RoomStart", "RoomAddVertex", "RoomEnd", "RoomAddLight",
                            "SceneSetPanorama", "SceneSetPanFix", "SceneBackPoly",
                            "SceneAddForePoly", "ProcessRDE"}) {
        SCOPED_TRACE(psz);
        // A fresh recorder for each function lets the count below be exactly one box per refused
        // call.
        sysfunctest::CRecordedBoxes boxes;
        const SysfuncRecord* p = SysfuncLookupName(psz);
        ASSERT_NE(p, nullptr);
        // The handler is called directly with NIL for all its arguments, which skips the argument
        // checks of a normal call. The wrong-thread box must therefore be the first and only
        // complaint, raised before a NIL is used as a name or a vector.
        EXPECT_TRUE(RaisesOnAnotherThread(*p));
        ASSERT_EQ(boxes.m_texts.size(), 1u);
        EXPECT_EQ(boxes.m_texts[0], "Wrong Thread");  // the "." asks for an OK box only
        // RoomStart is in the list, so this shows that a refused start leaves no build open.
        EXPECT_EQ(RoomBuild().m_bBuilding, 0);
        EXPECT_TRUE(m_scene.Calls().empty());
    }
}

// ---- materials ----

TEST_F(RoomSysfuncs, MaterialsGoWhereTheBuildStateSays) {
    CRoom current;
    struct Case {
        const char* pszState;
        bool bBuilding, bGroup, bCurrent;
        std::vector<int32_t> expect;  // two equal colour materials in turn
        size_t nRoomMaterials, nGroupMaterials, nCurrentMaterials;
    };
    // The rows fix the precedence. An open group wins over everything, then a running build, then
    // the current room, and with none of them the answer is -1. The second row has a current room
    // as well, and it must stay untouched.
    for (const Case& c : std::initializer_list<Case>{
             {"building in a group", true, true, false, {0, 1}, 0, 2, 0},
             {"building", true, false, true, {0, 1}, 2, 0, 0},
             {"group outside a build", false, true, true, {0, 1}, 0, 2, 0},
             // An equal material in the current room is used again.
             {"current room", false, false, true, {0, 0}, 0, 0, 1},
             {"nowhere", false, false, false, {-1, -1}, 0, 0, 0}}) {
        SCOPED_TRACE(c.pszState);
        // RoomStart empties the material lists left by the previous case, so the counts start at
        // zero. It also opens a build, which is why the three state switches are set by hand only
        // after it.
        Sf("RoomStart", {S("R")});
        current.m_Materials.clear();
        RoomBuild().m_bBuilding = c.bBuilding;
        RoomBuild().m_bInGroup = c.bGroup;
        // This points at a local variable. The last case sets it to null, so the global does not
        // outlive the room when the test ends.
        g_pCurrentRoom = c.bCurrent ? &current : nullptr;
        std::vector<int32_t> got;
        // The same colour is added twice on purpose. Answers 0 and 1 mean two separate materials;
        // 0 and 0 mean that the first was found and shared.
        for (int i = 0; i < 2; ++i) got.push_back(Sf("RoomAddColMat", {I(5)}).IntValue());
        EXPECT_EQ(got, c.expect);
        EXPECT_EQ(RoomBuild().m_room.m_Materials.size(), c.nRoomMaterials);
        EXPECT_EQ(RoomBuild().m_groupMaterials.size(), c.nGroupMaterials);
        EXPECT_EQ(current.m_Materials.size(), c.nCurrentMaterials);
        // The group switch is cleared so that the next case's RoomStart does not run with a group
        // still open.
        RoomBuild().m_bInGroup = 0;
    }
}

TEST_F(RoomSysfuncs, MaterialFlagsAndTextures) {
    Sf("RoomStart", {S("R")});
    const auto& mats = RoomBuild().m_room.m_Materials;
    ASSERT_EQ(Sf("RoomAddColMat", {CPoly::Color(0x0000FF), I(3)}).IntValue(), 0);
    EXPECT_EQ(mats[0]->m_nFlags, kMaterialMadeAtRunTime | 0x1800u);
    EXPECT_EQ(mats[0]->ReflectionLevel(), 3);
    // Only the two low bits of the level count.
    Sf("RoomAddColMat", {I(4), I(6)});
    // 6 is binary 110, and its two low bits, 10, give level 2.
    EXPECT_EQ(mats[1]->ReflectionLevel(), 2);

    std::string strLong(90, 't');
    Sf("RoomAddTexMat", {S(strLong.c_str())});
    // The two texture functions treat a long name differently: RoomAddTexMat cuts the 90
    // characters to 80, while RoomAddTexMatStretch keeps them all.
    EXPECT_EQ(mats[2]->m_strTexture, std::string(80, 't'));
    Sf("RoomAddTexMatStretch", {S(strLong.c_str()), kNil, kNil, R(2.0)});
    EXPECT_EQ(mats[3]->m_strTexture, strLong);
    // The fourth argument is the tiling along U. Leaving out the fifth gives 1.0 along V; it does
    // not copy the 2.0.
    EXPECT_EQ(mats[3]->m_dTileU, 2.0);
    EXPECT_EQ(mats[3]->m_dTileV, 1.0);
}

// ---- lights and vertices ----

TEST_F(RoomSysfuncs, TheNinthLightIsRefused) {
    Sf("RoomStart", {S("R")});
    // Each light's x equals its index, so a slot that was overwritten later can be recognised.
    for (int32_t i = 0; i < kRoomMaxLights; ++i)
        EXPECT_EQ(Sf("RoomAddLight", {V(float(i), 0, 0), R(0.5)}).IntValue(), i);
    // One light too many gives a problem message and -1, but no exception, so a script carries on
    // after it.
    EXPECT_EQ(Sf("RoomAddLight", {V(9, 0, 0), I(1)}).IntValue(), -1);
    EXPECT_EQ(m_dialogs.Problems(), std::vector<std::string>{"RD API Error: Too many lights"});
    EXPECT_EQ(RoomBuild().m_room.m_nLights, kRoomMaxLights);
    // Slot 7 is the last one. It still holds x = 7 and not the 9 of the refused light.
    EXPECT_EQ(RoomBuild().m_room.m_avLight[7].x, 7.0f);
}

TEST_F(RoomSysfuncs, VertexQueriesCheckTheIndex) {
    Sf("RoomStart", {S("R")});
    // Vertex i is (i, 2i, 3i), so the three components of vertex 9 are 9, 18 and 27 and a mixed-up
    // axis shows at once.
    for (int i = 0; i < 10; ++i) Sf("RoomAddVertex", {V(float(i), float(i * 2), float(i * 3))});
    EXPECT_EQ(Sf("RoomGetVertexX", {I(9)}).RealValue(), 9.0);
    EXPECT_EQ(Sf("RoomGetVertexY", {I(9)}).RealValue(), 18.0);
    EXPECT_EQ(Sf("RoomGetVertexZ", {R(8.6)}).RealValue(), 27.0);  // rounded to 9
    for (const char* psz : {"RoomGetVertex", "RoomGetVertexX", "RoomGetVertexY", "RoomGetVertexZ"}) {
        SCOPED_TRACE(psz);
        // With ten vertices, 10 is the first number past the end and -1 the first below the start.
        EXPECT_THROW(Sf(psz, {I(10)}), CScriptException);
        EXPECT_THROW(Sf(psz, {I(-1)}), CScriptException);
    }
    CPoly target = V(0, 0, 0), result;
    CPoly args[] = {I(10), target};
    EXPECT_THROW(SimCallSysfunc(*SysfuncLookupName("RoomGetVertex")->m_pNext, result, 2, args),
                 CScriptException);
    // Four functions with two bad numbers each make 8 problems, and the copying form adds the
    // ninth.
    EXPECT_EQ(m_dialogs.Problems().size(), 9u);
    EXPECT_EQ(m_dialogs.Problems().back(), "RD API Error: Invalid vertex id");
}

TEST_F(RoomSysfuncs, StoresStopAtTheirCapacity) {
    sysfunctest::CRecordedBoxes boxes;
    Sf("RoomStart", {S("R")});
    // The store is filled through the internal call, which takes the same path as the script
    // function without building a script vector for each entry. The next vertex, added by script,
    // is the first that does not fit.
    for (size_t i = 0; i < kRoomVertexStore; ++i) ASSERT_EQ(RD_SysAddVertex(CVector{}), int32_t(i));
    // The address is kept to show that the store never moves: not when the refused vertex arrives,
    // and not when a new build begins. A store that grew on demand would fail here.
    const CVector* pFirst = RoomBuild().m_vertices.data();
    EXPECT_EQ(Sf("RoomAddVertex", {V(1, 1, 1)}).IntValue(), -1);
    for (size_t i = 0; i < kRoomRegionStore; ++i) ASSERT_EQ(RD_SysAddRegion(CRegion{}), int32_t(i));
    // Vertices 0, 1 and 2 exist because the vertex store is full, so the full region store is the
    // only reason for -1.
    EXPECT_EQ(Sf("RoomAddReg", {Ints({0, 1, 2})}).IntValue(), -1);
    EXPECT_EQ(RoomBuild().m_vertices.data(), pFirst);
    int nOutOfMemory = 0;
    // Adding the comparison counts the matching boxes. Two are expected, one for the vertex store
    // and one for the region store.
    for (const std::string& s : boxes.m_texts) nOutOfMemory += s.find("OUT OF MEMORY") != s.npos;
    EXPECT_EQ(nOutOfMemory, 2);
    std::string strTrace = Trace();
    EXPECT_NE(strTrace.find("RD_Exception in RD_SysAddVertex\n"), std::string::npos);
    EXPECT_NE(strTrace.find("RD_Exception in RD_SysAddRegion\n"), std::string::npos);
    // The next build starts empty with the same memory.
    Sf("RoomStart", {S("R2")});
    EXPECT_EQ(Sf("RoomAddVertex", {V(1, 1, 1)}).IntValue(), 0);
    EXPECT_EQ(RoomBuild().m_vertices.data(), pFirst);
}

// ---- sections ----

TEST_F(RoomSysfuncs, SectionDefaultsAndArguments) {
    // The helper passes just the vertices and material 0 to RoomAddWall, so every value read below
    // is a default.
    StartWithWall(300);
    const CWall& wall = *RoomBuild().m_walls[0];
    EXPECT_EQ(wall.m_bPieceTex, 0);  // no shadow map
    EXPECT_EQ(wall.m_nCull, 0);
    EXPECT_EQ(wall.m_nTileW, 64);
    EXPECT_EQ(wall.m_nTileH, 128);
    EXPECT_EQ(wall.m_bBarrier, 1);
    EXPECT_EQ(wall.m_dDiff, 1.0);
    EXPECT_EQ(wall.m_pRoom, &RoomBuild().m_room);

    // This wall gives all ten arguments. The tile width of 32.4 is rounded to 32, and material 2
    // is stored as given although no material has been added to this build.
    EXPECT_EQ(Sf("RoomAddWall", {Ints({1, 0}), I(2), kTrue, I(1), kTrue, kFalse, R(32.4), I(16),
                                 R(0.5), kTrue})
                  .IntValue(),
              1);
    const CWall& w1 = *RoomBuild().m_walls[1];
    EXPECT_EQ(w1.m_nMaterial, 2);
    EXPECT_EQ(w1.m_bZBuf, 1);
    EXPECT_EQ(w1.m_nCull, 1);
    EXPECT_EQ(w1.m_bPieceTex, 1);
    EXPECT_EQ(w1.m_bSmapNamed, 0);
    // The generated shadow map name is a prefix for the kind, the room's name and the section's
    // index: wall 1 of Hall gives __SMW_Hall1. m_bSmapNamed stays 0 until a script supplies a name
    // itself.
    EXPECT_EQ(w1.m_strSmap, "__SMW_Hall1");
    EXPECT_EQ(w1.m_nTileW, 32);
    EXPECT_EQ(w1.m_bBarrier, 0);
    EXPECT_EQ(w1.m_dDiff, 0.5);

    // The third argument is fNoSMap, so FALSE asks for a shadow map and the floor gets a name of
    // its own. Floors count separately from walls, hence the 0.
    EXPECT_EQ(Sf("RoomAddFloor", {Ints({0, 1, 0}), I(0), kFalse}).IntValue(), 0);
    EXPECT_EQ(RoomBuild().m_floors[0]->m_strSmap, "__SMF_Hall0");
    // A value that is not an array is answered with -1 and a message. No exception is raised,
    // unlike for an array that holds a bad vertex number.
    EXPECT_EQ(Sf("RoomAddCeiling", {I(3), I(0)}).IntValue(), -1);
    EXPECT_EQ(m_dialogs.Problems(),
              std::vector<std::string>{"RD API Error: AddCeil, 1. arg must be an array of ints"});

    Sf("RoomSetWallSM", {I(1), S("named")});
    EXPECT_EQ(w1.m_bSmapNamed, 1);
    EXPECT_EQ(w1.m_strSmap, "named");
    // No floor 4 exists. The problem is reported and the call returns normally; an exception would
    // end the test here.
    Sf("RoomSetFloorSM", {I(4), S("x")});
    EXPECT_EQ(m_dialogs.Problems().back(), "RD API Error: RoomSetFloorSM: invalid floor idx");
}

TEST_F(RoomSysfuncs, NumbersBeyondTheirListsAreRefused) {
    // The valid numbers are now few: wall 0, vertices 0 and 1, and region 0. Many of the cases use
    // the first number past the end, such as vertex 2 or region 1, to pin the exact limit.
    StartWithWall(300);
    Sf("RoomAddReg", {Ints({0, 1, 0})});
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        const char* pszReport;
    };
    const Case cases[] = {
        {"RoomAddWall", {Ints({0, 7}), I(0)}, "Bad vertex"},
        {"RoomAddFloor", {Ints({-1, 0, 1}), I(0)}, "Bad vertex"},
        {"RoomAddCeiling", {Ints({0, 1, 2}), I(0)}, "Bad vertex"},
        {"RoomAddReg", {Ints({0, 5})}, "Bad vertex"},
        {"RoomAddTpReg", {Ints({0, 9}), I(0)}, "Bad vertex"},
        {"RoomAddTpReg", {Ints({0, 1}), I(1)}, "Illegal region"},
        {"RoomSetRegSee", {I(0), Ints({0, 1})}, "Illegal region"},
        {"RoomSetRegSee", {I(1), Ints({0})}, "SetRegSee: Illegal region"},
        {"RoomAddCamera", {V(0, 0, 0), V(1, 0, 0), Ints({0, 3})}, "Illegal region"},
        {"RoomAddCamera", {V(0, 0, 0), V(1, 0, 0), I(-1)}, "Illegal region"},
        {"RoomAddBarrier", {I(0), I(2), I(0)}, "Bad vertex"},
        {"RoomAddRegTrig", {I(0), I(1), I(1)}, "Illegal region"},
        {"RoomWallToReg", {I(1), I(0)}, "Illegal wall"},
        {"RoomWallToReg", {I(0), S("x")}, "Illegal region"},
        {"RoomFloorToReg", {I(0), I(0)}, "Illegal Floor"},
        {"RoomAddRegDoor", {I(0), kNil, kNil, kNil, kNil, I(2)}, "Illegal region"},
        {"RoomAddRegDoor", {I(3), kNil, kNil, kNil, kNil}, "RoomAddRegDoor: Illegal wall"},
        {"RoomAddWindow", {I(-1), I(0), I(0), I(1), I(1)}, "RoomAddWindow: Illegal wall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + " " + c.pszReport);
        size_t nBefore = m_dialogs.Problems().size();
        // Each refusal has two effects: one message for the user and an exception that stops the
        // script. The count is taken before the call, so a second message for the same mistake
        // would also fail.
        EXPECT_THROW(Sf(c.pszName, c.args), CScriptException);
        ASSERT_EQ(m_dialogs.Problems().size(), nBefore + 1);
        EXPECT_EQ(m_dialogs.Problems().back(), std::string("RD API Error: ") + c.pszReport);
    }
    // The refused calls must leave no trace. The sizes are still those of the setup, so the checks
    // have to come before anything is appended to a list.
    EXPECT_EQ(RoomBuild().m_walls.size(), 1u);
    EXPECT_TRUE(RoomBuild().m_floors.empty());
    EXPECT_EQ(RoomBuild().m_regions.size(), 1u);
    EXPECT_TRUE(RoomBuild().m_cameras.empty());
    EXPECT_TRUE(RoomBuild().m_triggers.empty());
    EXPECT_TRUE(RoomBuild().m_walls[0]->m_ppProps.empty());
    // The refused list was {0, 1}, whose first entry is a valid region. Since no bit is set for
    // it, the whole list is checked before the first bit is written.
    EXPECT_EQ(RoomBuild().m_regions[0].m_auSees[0], 0u);
}

// ---- regions ----

TEST_F(RoomSysfuncs, SectionsJoinRegionsUpToFiveSlots) {
    StartWithWall(300);
    // Six regions are made so that number 5 is valid. Its refusal further down can then come only
    // from the floor's five slots being taken.
    for (int i = 0; i < 6; ++i) Sf("RoomAddReg", {Ints({0, 1, 0})});
    Sf("RoomAddFloor", {Ints({0, 1, 0}), I(0)});
    for (int32_t r = 0; r < 5; ++r) EXPECT_EQ(Sf("RoomFloorToReg", {I(0), I(r)}), kTrue);
    // All five slots are full by now, so TRUE also shows that a region already present is found
    // before a free slot is looked for. The REAL 2.0 is accepted as region 2.
    EXPECT_EQ(Sf("RoomFloorToReg", {I(0), R(2.0)}), kTrue);  // already in it
    // A full section answers FALSE quietly; the next check confirms that no problem was reported.
    EXPECT_EQ(Sf("RoomFloorToReg", {I(0), I(5)}), kFalse);
    EXPECT_TRUE(m_dialogs.Problems().empty());

    // The wall's barriers are made once, carrying the regions it had then.
    EXPECT_EQ(Sf("RoomWallToReg", {I(0), Ints({1, 2})}), kTrue);
    ASSERT_EQ(RoomBuild().m_barriers.size(), 1u);
    const RoomBarrier& b = RoomBuild().m_barriers[0];
    EXPECT_EQ(std::vector<int32_t>(std::begin(b.m_anRegion), std::end(b.m_anRegion)),
              (std::vector<int32_t>{1, 2, -1, -1, -1}));
    EXPECT_EQ(b.m_nKind, RoomBarrier::kBarrier);
    // The wall itself takes region 3 into its third slot, but the barrier count stays at one.
    // Regions that a barrier should carry must therefore be given in the wall's first
    // RoomWallToReg call.
    EXPECT_EQ(Sf("RoomWallToReg", {I(0), I(3)}), kTrue);
    EXPECT_EQ(RoomBuild().m_barriers.size(), 1u);
    EXPECT_EQ(RoomBuild().m_walls[0]->m_anRegion[2], 3);

    Sf("RoomSetRegSee", {I(0), Ints({1, 5})});
    EXPECT_EQ(RoomBuild().m_regions[0].SeesRegion(5), 1);
    // Seven numbers go in and the first five are kept; the rest are dropped without a message. The
    // numbers are not compared with the region list either: 9 is stored although the build has six
    // regions.
    Sf("RoomSetPanRegSee", {Ints({9, 8, 7, 6, 5, 4, 3})});
    EXPECT_EQ(std::vector<int32_t>(std::begin(RoomBuild().m_room.m_anPanRegions),
                                   std::end(RoomBuild().m_room.m_anPanRegions)),
              (std::vector<int32_t>{9, 8, 7, 6, 5}));
    // 0.4 rounds to vertex 0, so the line runs from vertex 1 at x = 300 to vertex 0 at x = 0. The
    // end points keep the order of the arguments.
    Sf("RoomAddRegTrig", {I(1), R(0.4), I(4)});
    const RoomBarrier& t = RoomBuild().m_barriers.back();
    EXPECT_EQ(t.m_nKind, RoomBarrier::kRegionTrigger);
    EXPECT_EQ((std::vector<int32_t>{t.m_anRegion[0], t.m_anRegion[1], t.m_nX1, t.m_nX2}),
              (std::vector<int32_t>{4, -1, 300, 0}));
}

// ---- openings ----

TEST_F(RoomSysfuncs, DoorsArePlacedAndNumberedAcrossBothKinds) {
    StartWithWall(300);
    Sf("RoomAddReg", {Ints({0, 1, 0})});
    // All four places are NIL, so the door takes its default size of 120 by 221, centred along the
    // wall: (300 - 120) / 2 = 90. Its bottom lies at 1.
    EXPECT_EQ(Sf("RoomAddRegDoor", {I(0), kNil, kNil, kNil, kNil}).IntValue(), 0);
    // The four numbers act as left, height, width and bottom, so 10, 200, 80, 0 becomes x 10,
    // width 80 and height 200. The bottom of 0 comes out as 1, while the 7 of the next door is
    // kept.
    Sf("RoomAddArcDoor", {I(0), I(10), I(200), I(80), I(0), kTrue});
    // The answer is 2 because the arc door took number 1 from the same counter, although
    // RoomAddArcDoor itself returns NIL.
    EXPECT_EQ(Sf("RoomAddRegDoor", {I(0), I(5), I(100), I(50), I(7), I(0), V(1, 2, 3), I(90)})
                  .IntValue(),
              2);
    const auto& props = RoomBuild().m_walls[0]->m_ppProps;
    ASSERT_EQ(props.size(), 3u);
    EXPECT_EQ(PropRect(*props[0]), (std::vector<float>{90, 1, 120, 221}));
    EXPECT_EQ(PropRect(*props[1]), (std::vector<float>{10, 1, 80, 200}));
    EXPECT_EQ(PropRect(*props[2]), (std::vector<float>{5, 7, 50, 100}));
    std::vector<int32_t> numbers;
    for (const auto& p : props) numbers.push_back(p->GetDoorNumber());
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2}));
    const CRoomLink& first = static_cast<const CDoor&>(*props[0]).m_Link;
    EXPECT_EQ(first.m_nKind, kLinkPlace);
    // The first door was given no position or direction, and the link records their absence
    // explicitly, so a reader can tell it from a position at the origin.
    EXPECT_FALSE(first.HasPosition());
    EXPECT_FALSE(first.HasDirection());
    EXPECT_EQ(static_cast<const CDoor&>(*props[1]).m_Link.m_nKind, kLinkArcRoom);
    const CRoomLink& third = static_cast<const CDoor&>(*props[2]).m_Link;
    EXPECT_EQ(third.m_vPos.y, 2.0f);
    // Scripts give the direction in degrees and the link keeps radians: 90 becomes pi / 2.
    EXPECT_FLOAT_EQ(third.m_fDir, 1.5707964f);
}

TEST_F(RoomSysfuncs, OpeningsTooWideForTheirWallAreRefused) {
    StartWithWall(100);
    Sf("RoomAddReg", {Ints({0, 1, 0})});
    // The default door is 120 wide and the wall is 100 long, so even a door without any numbers is
    // refused.
    EXPECT_THROW(Sf("RoomAddRegDoor", {I(0), kNil, kNil, kNil, kNil}), CScriptException);
    m_texman.AddSlot("poster", 150, 80, 8);
    EXPECT_THROW(Sf("RoomAddPic", {I(0), S("poster")}), CScriptException);
    // A picture's size comes from its texture, so an unknown name is an error of its own and not a
    // picture of size zero.
    EXPECT_THROW(Sf("RoomAddPic", {I(0), S("unknown")}), CScriptException);
    EXPECT_EQ(m_dialogs.Problems(),
              (std::vector<std::string>{"RD API Error: Door/Pic too wide",
                                        "RD API Error: Door/Pic too wide",
                                        "RD API Error: RoomAddPic: Unknown or missing picture"}));
    EXPECT_TRUE(RoomBuild().m_walls[0]->m_ppProps.empty());
    // The counter is still 0: a refused door uses up no number, so the next one accepted would be
    // door 0.
    EXPECT_EQ(RoomBuild().m_nDoors, 0);
}

TEST_F(RoomSysfuncs, PicturesTakeTheirSizeFromTheTexture) {
    StartWithWall(300);
    m_texman.AddSlot("poster", 100, 50, 8);
    // The texture is 100 by 50. Along the wall (300 - 100) / 2 = 100 and upwards (250 - 50) / 2 =
    // 100, so left and bottom agree by chance of the numbers.
    Sf("RoomAddPic", {I(0), S("poster")});
    // Four explicit numbers replace both the placement and the texture's size. Here they are left,
    // bottom, width and height, a different order from that of the doors.
    Sf("RoomAddPic", {I(0), S("poster"), I(1), I(2), I(3), I(4)});
    Sf("RoomAddWindow", {I(0), R(10.6), I(20), I(30), I(40)});
    const auto& props = RoomBuild().m_walls[0]->m_ppProps;
    ASSERT_EQ(props.size(), 3u);
    // Centred along the wall and between the floor and the wall's top (y 250).
    EXPECT_EQ(PropRect(*props[0]), (std::vector<float>{100, 100, 100, 50}));
    EXPECT_EQ(PropRect(*props[1]), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(props[2]->m_nType, kPropWindow);
    EXPECT_EQ(PropRect(*props[2]), (std::vector<float>{11, 20, 30, 40}));
}

// ---- the rooms port ----

TEST_F(RoomSysfuncs, TheInitLetsPickedGroupsAndWallFeaturesBeSeen) {
    // The fixture's SetUp calls RD_SysCallLibInit, and that is what installs the port.
    ASSERT_TRUE(RoomsPortInstalled());
    CPRGroup group;
    group.m_Placement.m_vPosition = CVector{1, 2, 3};
    // Picking hands a group over as its CPolyGroup, as the group's menu does.
    std::shared_ptr<void> pGroup = group.MenuObject();
    CPicture picture;
    picture.m_vCentre = CVector{4, 5, 6};
    // The scene functions take a void pointer, which carries no type. The address is therefore
    // taken as a CProp pointer first, because a base class need not start at the same address as
    // the whole object.
    CProp* pFeature = &picture;
    struct Case {
        int32_t nKind;
        ESceneItemClass eClass;
    };
    // The same group object is asked three times with just its kind changed, so the class must be
    // worked out from m_nKind at the time of the call.
    for (auto [nKind, eClass] : std::initializer_list<Case>{{0, ESceneItemClass::Polygroup},
                                                            {5, ESceneItemClass::Furniture},
                                                            {104, ESceneItemClass::Thing}}) {
        SCOPED_TRACE(nKind);
        group.m_nKind = nKind;
        EXPECT_EQ(SceneItemClass(kSceneItemGroup, pGroup.get()), eClass);
    }
    auto positionOf = [](int nKind, void* pObject) {
        // The vector starts at -1 so that the zeros expected after the exit prove that a failed
        // query clears the position and does not leave the old one.
        CVector v{-1, -1, -1};
        int nResult = SceneItemPosition(v, nKind, pObject, 0);
        return std::vector<float>{float(nResult), v.x, v.y, v.z};
    };
    EXPECT_EQ(positionOf(kSceneItemGroup, pGroup.get()), (std::vector<float>{1, 1, 2, 3}));
    EXPECT_EQ(positionOf(kSceneItemWf, pFeature), (std::vector<float>{1, 4, 5, 6}));

    // After the exit they are plain groups again, with no position.
    RD_SysCallLibExit();
    EXPECT_FALSE(RoomsPortInstalled());
    // The group's kind is still 104 from the last case. It was a Thing a moment ago, and without
    // the port the answer falls back to Polygroup.
    EXPECT_EQ(SceneItemClass(kSceneItemGroup, pGroup.get()), ESceneItemClass::Polygroup);
    EXPECT_EQ(positionOf(kSceneItemGroup, pGroup.get()), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(positionOf(kSceneItemWf, pFeature), (std::vector<float>{0, 0, 0, 0}));
}

// ---- trigger areas, cameras, sounds, panorama ----

TEST_F(RoomSysfuncs, TriggerRoutineNamesAreLimitedTo32Characters) {
    Sf("RoomStart", {S("R")});
    // 32 characters is the longest name accepted and 33 the shortest refused.
    std::string str32(32, 'f'), str33(33, 'g');
    Sf("RoomAddTrig", {V(0, 0, 0), V(10, 0, 0), V(10, 0, 10), V(0, 0, 10),
                       CPoly::Symbol(Symbols.Add(str32.c_str()))});
    ASSERT_EQ(RoomBuild().m_triggers.size(), 1u);
    const CTriggerArea& area = *RoomBuild().m_triggers[0];
    // The text is read back as a terminated string, so the field has to hold the 32 characters and
    // the terminator.
    EXPECT_EQ(std::string(area.m_szOnFunc), str32);
    EXPECT_EQ(area.m_atomOnFunc, Symbols.Add(str32.c_str()));
    EXPECT_EQ(area.m_nPoints, 4);
    EXPECT_EQ(area.m_pPoints[2].z, 10.0);
    EXPECT_EQ(area.m_pLink, nullptr);

    sysfunctest::CRecordedBoxes boxes;
    // The long name is in the second routine's place this time and the first is NIL, so the limit
    // applies to both.
    EXPECT_THROW(Sf("RoomAddTrig", {V(0, 0, 0), V(1, 0, 0), V(1, 0, 1), V(0, 0, 1), kNil,
                                    CPoly::Symbol(Symbols.Add(str33.c_str()))}),
                 CScriptException);
    EXPECT_EQ(boxes.m_texts, std::vector<std::string>{"func name too long"});
    EXPECT_EQ(RoomBuild().m_triggers.size(), 1u);
}

TEST_F(RoomSysfuncs, CamerasLookFromTheirEyeWithTheirRegions) {
    Sf("RoomStart", {S("R")});
    // Ten regions make number 9 valid for the camera below. An empty vertex list is accepted for a
    // region.
    for (int i = 0; i < 10; ++i) Sf("RoomAddReg", {Ints({})});
    // Regions are kept as one bit each, eight to a byte. Region 1 is bit 1 of byte 0, and region 9
    // is bit 1 of byte 1, so both bytes read 0x02.
    EXPECT_EQ(Sf("RoomAddCamera", {V(0, 100, 0), V(0, 100, 500), Ints({1, 9})}).IntValue(), 0);
    // A single number may stand in for the array. 2.2 rounds to region 2, which is bit 2 or 0x04,
    // and the last argument replaces the default near distance of 10.
    EXPECT_EQ(Sf("RoomAddCamera", {V(0, 0, 0), V(1, 0, 0), R(2.2), I(25)}).IntValue(), 1);
    const SceneView& view = RoomBuild().m_cameras[0];
    EXPECT_EQ(view.m_abRegions[0], 0x02);
    EXPECT_EQ(view.m_abRegions[1], 0x02);
    EXPECT_EQ(view.m_dNear, 10.0);
    // The target moves to 6 units from the eye.
    EXPECT_FLOAT_EQ(view.m_vTarget.z, 6.0f);
    EXPECT_FLOAT_EQ(view.m_vEye.y, 100.0f);
    CMatrix expected;
    // The expected matrix is built from the target as stored, after it was moved towards the eye.
    // Comparing exact floats shows that the view's matrix was computed from those same values and
    // not from the script's target.
    LookAtMatrix(view.m_vTarget, view.m_vEye, view.m_vUp, expected);
    EXPECT_EQ(std::vector<float>(std::begin(view.m_afMatrix), std::end(view.m_afMatrix)),
              std::vector<float>(std::begin(expected.m), std::end(expected.m)));
    EXPECT_EQ(RoomBuild().m_cameras[1].m_abRegions[0], 0x04);
    EXPECT_EQ(RoomBuild().m_cameras[1].m_dNear, 25.0);
}

TEST_F(RoomSysfuncs, SoundSourcesPanoramaAndRoomValues) {
    Sf("RoomStart", {S("R")});
    // A source without a file name is refused and takes no number, so the next one gets 0.
    EXPECT_EQ(Sf("RoomAddSndSource", {S("")}).IntValue(), -1);
    EXPECT_EQ(Sf("RoomAddSndSource", {S("a.wav")}).IntValue(), 0);
    EXPECT_EQ(Sf("RoomAddSndSource", {S("b.wav"), V(1, 2, 3), R(0.25)}).IntValue(), 1);
    EXPECT_EQ(RoomBuild().m_sounds[0]->m_fVolume, 1.0f);
    EXPECT_EQ(RoomBuild().m_sounds[1]->m_vPos.z, 3.0f);
    EXPECT_EQ(RoomBuild().m_sounds[1]->m_fVolume, 0.25f);
    EXPECT_EQ(RoomBuild().m_sounds[1]->m_nRegion, -1);

    CRoom& room = RoomBuild().m_room;
    EXPECT_EQ(Sf("RoomSetPanorama", {S("sky"), I(300)}), kTrue);
    EXPECT_EQ((std::tuple{room.m_bPanorama, room.m_nPanColor, room.m_strPanTexture,
                          room.m_nPanHeight}),
              (std::tuple{1, -1, std::string("sky"), 300}));
    // The INT selects a palette colour. The texture name from the call before must be cleared, or
    // the room would carry both kinds of panorama.
    EXPECT_EQ(Sf("RoomSetPanorama", {I(17)}), kTrue);
    EXPECT_EQ((std::tuple{room.m_bPanorama, room.m_nPanColor, room.m_strPanTexture}),
              (std::tuple{1, 17, std::string()}));
    // A REAL is neither a name nor a colour. The call answers FALSE and also switches off the
    // panorama set just before, so a failed call does change the room.
    EXPECT_EQ(Sf("RoomSetPanorama", {R(3.0)}), kFalse);
    EXPECT_EQ((std::tuple{room.m_bPanorama, room.m_nPanColor}), (std::tuple{0, -1}));

    Sf("RoomSetStart", {V(5, 0, 6), I(180)});
    EXPECT_FLOAT_EQ(room.m_fStartDir, 3.1415927f);
    Sf("RoomSetAmbient", {R(1.75)});
    EXPECT_EQ(room.m_fAmbient, 1.75f);
    // The second argument is a string and not a symbol. It is accepted without an error but leaves
    // no exit routine, which the 0 below shows.
    Sf("RoomSetInitExitFunc", {CPoly::Symbol(Symbols.Add("OnIn")), S("OnOut")});
    EXPECT_EQ(room.m_atomInitFunc, Symbols.Add("OnIn"));
    EXPECT_EQ(room.m_atomExitFunc, 0u);
    EXPECT_TRUE(Sf("RoomSetFormula", {I(3)}).IsNil());
}

TEST_F(RoomSysfuncs, SceneFunctionsReachTheCurrentScene) {
    EXPECT_EQ(Sf("SceneSetPanorama", {S("clouds"), I(2)}), kTrue);
    EXPECT_EQ(m_scene.m_nBackgroundIndex, -1);
    EXPECT_EQ(Sf("SceneSetPanorama", {I(40)}), kTrue);
    EXPECT_EQ(m_scene.m_nBackgroundIndex, 40);
    // A Boolean is refused before the scene is reached, so the list of calls below has two entries
    // for three script calls.
    EXPECT_EQ(Sf("SceneSetPanorama", {kTrue}), kFalse);
    EXPECT_EQ(m_scene.Calls(), (std::vector<std::string>{"SetBackground clouds 2",
                                                               "SetBackground  0"}));

    // The answer is the state before the call: FALSE at first, then TRUE because the first call
    // had switched it on. Calling without an argument leaves the panorama fixed.
    EXPECT_EQ(Sf("SceneSetPanFix", {kTrue}), kFalse);
    EXPECT_EQ(Sf("SceneSetPanFix", {}), kTrue);
    EXPECT_TRUE(m_scene.m_bPanoramaFixed);
    // The scene keeps the switch that suppresses the back polygons.
    EXPECT_EQ(Sf("SceneBackPoly", {kFalse}), kTrue);
    EXPECT_TRUE(m_scene.m_bNoBackPolygons);
    // An INT does not count as a switch. The call answers the present state, FALSE, and the
    // scene's setting stays as it was.
    EXPECT_EQ(Sf("SceneBackPoly", {I(1)}), kFalse);
    EXPECT_TRUE(m_scene.m_bNoBackPolygons);

    CPoly n = Sf("SceneAddForePoly",
                 {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0), kTrue, kFalse, kTrue, I(12)});
    EXPECT_EQ(n.IntValue(), 0);
    const std::vector<CSceneEntry>& fore = m_scene.Buffer(ESceneBuffer::Fore);
    ASSERT_EQ(fore.size(), 1u);
    // The three switches were TRUE, FALSE, TRUE, so the foreshortening and texture flags are set
    // and no transparency flag is. Brightness and opacity are not arguments; they get the fixed
    // values below.
    EXPECT_EQ(fore[0].m_poly.m_nFlags, kPolyFShorten | kPolyTextured);
    EXPECT_EQ(fore[0].m_poly.m_nTexOrColor, 12);
    EXPECT_EQ(fore[0].m_poly.m_nBrightness, 31);
    EXPECT_EQ(fore[0].m_poly.m_nOpacity, 100);
    EXPECT_EQ(fore[0].m_poly.m_points[2].y, 1.0f);
}

// ---- the end of a build ----

TEST_F(RoomSysfuncs, RoomEndStoresTheBuildAndFreesIt) {
    m_agency.m_textures["__MAP_Hall"] = 1;
    size_t nWalls = 0, nVertices = 0, nBarriers = 0;
    CVector light;
    // The hook runs in the middle of RoomEnd, while the build is still complete. Whatever is
    // checked later has to be copied out here, because the lists and the room are emptied before
    // RoomEnd returns.
    m_agency.m_fnStoreRoom = [&](const std::string&, CRoom& room, const CRoomFileLists& lists) {
        nWalls = lists.pWalls->size();
        nVertices = room.m_pVertices.size();
        nBarriers = lists.pBarriers->size();
        // No light was added by this build, so the one seen here is the default that RoomEnd puts
        // in before storing.
        light = room.m_avLight[0];
        EXPECT_EQ(room.m_nLights, 1);
        EXPECT_EQ(room.m_afLux[0], 1.0f);
        return 1;
    };
    StartWithWall(300);
    Sf("RoomAddVertex", {V(300, 250, -300)});
    Sf("RoomAddVertex", {V(0, 250, -300)});
    Sf("RoomAddReg", {Ints({0, 1, 2, 3})});
    EXPECT_EQ(Sf("RoomEnd", {kTrue}), kTrue);
    EXPECT_EQ(nWalls, 1u);
    EXPECT_EQ(nVertices, 4u);
    EXPECT_EQ(nBarriers, 1u);  // the regionalised wall's
    EXPECT_EQ(light.y, 200.0f);
    // The room is stored first, and then its old map is looked up and removed. The type found, 1,
    // is passed on to the removal.
    EXPECT_EQ(m_agency.Calls(),
              (std::vector<std::string>{"StoreRoom Hall", "GetTextureType __MAP_Hall",
                                        "RemoveItem __MAP_Hall 1"}));
    EXPECT_EQ(RoomBuild().m_bBuilding, 0);
    EXPECT_TRUE(RoomBuild().m_walls.empty());
    EXPECT_TRUE(RoomBuild().m_vertices.empty());
    EXPECT_EQ(RoomBuild().m_room.m_pVertices.size(), 0u);
    // Vertex 0 was valid before RoomEnd. Scripts must read their vertices while the build is open.
    EXPECT_THROW(Sf("RoomGetVertex", {I(0)}), CScriptException);

    // A JPG map stays; a store that cannot create the item answers FALSE.
    m_agency.m_textures["__MAP_Hall"] = 10;
    m_agency.m_fnStoreRoom = nullptr;
    // The calls recorded so far are thrown away, so the next comparison covers the second build
    // alone.
    m_agency.TakeCalls();
    Sf("RoomStart", {S("Hall")});
    EXPECT_EQ(Sf("RoomEnd", {}), kTrue);
    EXPECT_EQ(m_agency.TakeCalls(),
              (std::vector<std::string>{"StoreRoom Hall", "GetTextureType __MAP_Hall"}));
    // The hook's 0 stands for an item that could not be created, and RoomEnd turns it into FALSE
    // for the script.
    m_agency.m_fnStoreRoom = [](const std::string&, CRoom&, const CRoomFileLists&) { return 0; };
    Sf("RoomStart", {S("Hall")});
    EXPECT_EQ(Sf("RoomEnd", {}), kFalse);
}

// ---- the room-description processor ----

TEST_F(RoomSysfuncs, ProcessRDEReachesOnlyFilesOfTheProgramFolder) {
    toolkittest::CShellHooksFake shell;
    std::string strInside = ProgramFolder() + "rooms\\hall.rde";
    m_folder.Write("rooms/hall.rde", "ROOM 1, Hall\n");
    // Left-out arguments reach the shell as no path, shadows recalculated (1) and no rebuild (0).
    // The second call sets all of them to show which position is which.
    EXPECT_EQ(Sf("ProcessRDE", {S(strInside.c_str())}), kTrue);
    EXPECT_EQ(Sf("ProcessRDE", {S(strInside.c_str()), S("home"), kFalse, kTrue}), kTrue);
    // The script names the file with backslashes under the program folder, while the shell must be
    // given the real path on the host.
    std::string strHost = (m_folder.Path() / "rooms" / "hall.rde").string();
    EXPECT_EQ(shell.TakeCalls(),
              (std::vector<std::string>{"ProcessRoomDescription " + strHost + " NIL 1 0",
                                        "ProcessRoomDescription " + strHost + " home 0 1"}));
    // Four ways out of the folder: a relative climb, an absolute path elsewhere, a climb hidden
    // behind the correct folder, and a bare name. The last shows that a name without its folder is
    // not completed but refused.
    for (std::string strPath : {std::string("..\\x"), std::string("/etc/hosts"),
                                ProgramFolder() + "..\\x.rde", std::string("hall.rde")}) {
        SCOPED_TRACE(strPath);
        EXPECT_THROW(Sf("ProcessRDE", {S(strPath.c_str())}), CScriptException);
    }
    EXPECT_TRUE(shell.TakeCalls().empty());
}

TEST_F(RoomSysfuncs, TheOwnProcessorStoresAndRegistersTheRoom) {
    // With false the shell fake leaves the description to the room module's own processor, so the
    // effects are seen in the agency, the shell's place list and the scene.
    toolkittest::CShellHooksFake shell(false);
    // The stores among the agency's calls.
    auto stores = [this] {
        // Taking the calls also empties the record, so each use of this helper covers what
        // happened since the one before. Other agency calls, such as looking up the map's type,
        // are filtered out.
        std::vector<std::string> out;
        for (const std::string& s : m_agency.TakeCalls())
            if (s.rfind("StoreRoom", 0) == 0) out.push_back(s);
        return out;
    };
    m_folder.Write("hall.rde", "ROOM 1, Hall\nVERTEX A, 0, 0, 0\n");
    std::string strFile = ProgramFolder() + "hall.rde";
    EXPECT_EQ(Sf("ProcessRDE", {S(strFile.c_str()), S("rooms\\hall"), kFalse, kTrue}), kTrue);
    EXPECT_EQ(stores(), std::vector<std::string>{"StoreRoom Hall"});
    // The second argument becomes the place's symbol, while the room's name comes from the
    // description itself. The two need not agree.
    uint32_t nPlace = Symbols.Add("rooms\\hall");
    EXPECT_EQ(shell.TakeCalls(),
              std::vector<std::string>{"RegisterPlace " + std::to_string(nPlace) + " Hall"});
    EXPECT_EQ(m_scene.TakeCalls(), std::vector<std::string>{"RebuildCurrentRoom Hall"});

    // Without the rebuild flag the scene is left alone.
    Sf("ProcessRDE", {S(strFile.c_str()), S("p"), kFalse});
    EXPECT_EQ(stores(), std::vector<std::string>{"StoreRoom Hall"});
    EXPECT_TRUE(m_scene.TakeCalls().empty());
    // Registering the place does not depend on the rebuild flag.
    EXPECT_EQ(shell.TakeCalls().size(), 1u);

    // A description that cannot be loaded stores nothing over the room already stored.
    sysfunctest::CRecordedBoxes boxes;
    std::string strMissing = ProgramFolder() + "missing.rde";
    // The answer is TRUE even though nothing was loaded, so it does not tell a script whether the
    // room was stored. The empty call lists below do.
    EXPECT_EQ(Sf("ProcessRDE", {S(strMissing.c_str()), S("p"), kFalse, kTrue}), kTrue);
    EXPECT_TRUE(stores().empty());
    EXPECT_TRUE(shell.TakeCalls().empty());
    EXPECT_TRUE(m_scene.TakeCalls().empty());
}

// The script leaves out every optional argument that has a default worth testing: the door's
// rectangle, the camera's near distance and the lights. Wall 1 passes TRUE as its third argument
// so that the two walls can be told apart after reading.
constexpr const char kHallSource[] =
    "FUNCTION Build\n"
    "RoomStart(\"Hall\")\n"
    "RoomAddVertex(Vector{0, 250, 0})\n"
    "RoomAddVertex(Vector{300, 250, 0})\n"
    "RoomAddVertex(Vector{300, 250, 300})\n"
    "RoomAddVertex(Vector{0, 250, 300})\n"
    "LOCAL m := RoomAddColMat(3)\n"
    "RoomAddWall({0, 1}, m)\n"
    "RoomAddWall({1, 2}, m, TRUE)\n"
    "RoomAddFloor({0, 1, 2, 3}, m)\n"
    "RoomAddCeiling({0, 1, 2, 3}, m)\n"
    "RoomAddReg({0, 1, 2, 3})\n"
    "RoomAddRegDoor(0, NIL, NIL, NIL, NIL, 0)\n"
    "RoomAddCamera(Vector{10, 100, 10}, Vector{200, 100, 200}, 0)\n"
    "RoomAddTrig(Vector{0, 0, 0}, Vector{50, 0, 0}, Vector{50, 0, 50}, Vector{0, 0, 50}, "
    "#OnEnter)\n"
    "RoomAddSndSource(\"birds.wav\", Vector{5, 6, 7}, 0.5)\n"
    "RETURN RoomEnd(TRUE)\n";

TEST_F(RoomSysfuncs, AScriptBuildsARoomThatReadsBack) {
    geometrytest::CArchiveFile file;
    std::string bytes;
    m_agency.m_textures["__MAP_Hall"] = 1;
    m_agency.m_fnStoreRoom = [&](const std::string&, CRoom& room, const CRoomFileLists& lists) {
        // The room is written from inside the store hook because RoomEnd frees the build
        // afterwards. The bytes live outside the lambda so that they survive it.
        bytes = file.Written([&](platform::File& f) { EXPECT_EQ(room.Write(f, lists), 1); });
        return 1;
    };
    Load(kHallSource);
    ASSERT_EQ(Call("Build"), "TRUE");
    // An empty report list matters as well as the TRUE: a wrong argument type is only reported and
    // would not stop the script.
    EXPECT_TRUE(m_reports.empty());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(m_agency.Calls().back(), "RemoveItem __MAP_Hall 1");

    CRoom back;
    // The bytes are read into a new room that shares nothing with the build, so the values below
    // must have gone through the file.
    ASSERT_EQ(file.Read(bytes, [&](platform::File& f) { return back.Read(f); }), 1);
    EXPECT_EQ(back.m_pVertices.size(), 4u);
    EXPECT_EQ(back.m_pVertices[2].z, 300.0f);
    ASSERT_EQ(back.m_pWalls.size(), 2u);
    EXPECT_EQ(back.m_pWalls[1]->m_bZBuf, 1);
    EXPECT_EQ(back.m_pFloors.size(), 1u);
    EXPECT_EQ(back.m_pCeilings.size(), 1u);
    ASSERT_EQ(back.m_pRegions.size(), 1u);
    EXPECT_EQ(back.m_pRegions[0].m_pnVertex, (std::vector<int32_t>{0, 1, 2, 3}));
    // Regionalised: every section lies in region 0; the two walls block.
    EXPECT_EQ(back.m_pFloors[0]->m_anRegion[0], 0);
    EXPECT_EQ(back.m_pWalls[0]->m_anRegion[0], 0);
    EXPECT_EQ(back.m_pBarriers.size(), 2u);
    ASSERT_EQ(back.m_pWalls[0]->m_ppProps.size(), 1u);
    // The rectangle was computed while building, (300 - 120) / 2 = 90, and comes back from the
    // file unchanged.
    EXPECT_EQ(PropRect(*back.m_pWalls[0]->m_ppProps[0]), (std::vector<float>{90, 1, 120, 221}));
    EXPECT_EQ(back.m_pWalls[0]->m_ppProps[0]->GetDoorNumber(), 0);
    ASSERT_EQ(back.m_pCameras.size(), 1u);
    // Region 0 is bit 0 of the first byte, hence 0x01.
    EXPECT_EQ(back.m_pCameras[0].m_abRegions[0], 0x01);
    EXPECT_EQ(back.m_pCameras[0].m_vEye.x, 10.0f);
    ASSERT_EQ(back.m_pTriggers.size(), 1u);
    EXPECT_EQ(std::string(back.m_pTriggers[0]->m_szOnFunc), "OnEnter");
    EXPECT_EQ(back.m_pTriggers[0]->m_nPoints, 4);
    ASSERT_EQ(back.m_pSounds.size(), 1u);
    EXPECT_EQ(back.m_pSounds[0]->m_pszFile, "birds.wav");
    EXPECT_EQ(back.m_pSounds[0]->m_fVolume, 0.5f);
    EXPECT_EQ(back.m_pSounds[0]->m_vPos.y, 6.0f);
    // A room without lights gets the default one.
    EXPECT_EQ(back.m_nLights, 1);
    EXPECT_EQ(back.m_avLight[0].y, 200.0f);
    EXPECT_EQ(back.m_afLux[0], 1.0f);
    // Both walls, the floor and the ceiling use the one material the script made, so the file must
    // not hold a copy for each section.
    EXPECT_EQ(back.m_Materials.size(), 1u);
}

}  // namespace
