// The group functions over the room functions' fixture, with the furniture, store and log-view
// fakes: group numbering during and outside a build, the descriptor's fields, surfaces on both
// paths, generated shelves and staircases, groups made into furniture at run time, and a script
// build whose groups come back from the room file.
#include "rooms/RoomGroupSysfuncs.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <map>
#include <optional>

#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "geometry/FurnitureGenerators.h"
#include "geometry/Matrix.h"
#include "geometry/TriMesh.h"
#include "geometry/testing/ArchiveFile.h"
#include "rooms/GeneratedFurniture.h"
#include "rooms/PRGroup.h"
#include "rooms/testing/FurniturePortsFake.h"
#include "rooms/testing/RoomFakes.h"
#include "rooms/tests/RoomSysfuncsFixture.h"
#include "script/sysfuncs/testing/ShellHooksFake.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"

namespace {

using namespace roomstest;
using Refs = std::array<int32_t, 4>;

// Goes through the same table as the lookups by name, so a group started with this symbol is found
// under the atom that Symbols.Add gives for the plain text.
CPoly Sym(const char* psz) { return CPoly::Symbol(Symbols.Add(psz)); }

// Compares with the few-ULP tolerance of EXPECT_FLOAT_EQ, because callers pass values that went
// through a degree conversion or a scaling, such as 1.5707964 for 90 degrees. A failure is
// reported at these lines, not at the caller's, so look at the printed values to tell which vector
// was meant.
void ExpectVector(const CVector& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// A mesh of the given vertices; each face lists four corners (a triangle repeats its third) and
// gets the coordinates (f, 0), (f, 1), (f, 2), (f, 3).
std::shared_ptr<CTriMesh> Mesh(std::vector<CVector> points, std::vector<Refs> faces) {
    auto pMesh = std::make_shared<CTriMesh>();
    // The mesh takes over the array, so the points are copied out of the by-value vector first. A
    // count of 0 still allocates a valid zero-length array, which the "empty" surface of a later
    // test depends on.
    auto pPoints = std::make_unique<CVector[]>(points.size());
    std::copy(points.begin(), points.end(), pPoints.get());
    pMesh->Adopt(std::move(pPoints), int32_t(points.size()));
    pMesh->EnsureTexChannels();
    for (size_t f = 0; f < faces.size(); ++f) {
        const Refs& r = faces[f];
        int32_t nFace = pMesh->AddFaceByIndex(r[0], r[1], r[2], r[3]);
        // The face number serves as u and the corner number as v, so a coordinate found in a
        // polygon tells where it came from: (1, 2) is corner 2 of face 1.
        float u = float(f);
        const CTexCoord t[4] = {{u, 0}, {u, 1}, {u, 2}, {u, 3}};
        pMesh->SetFaceTexCoords(nFace, t);
    }
    return pMesh;
}

// Adds to the room fixture a surface loader fed from m_surfaces, a furniture store and a log view.
// The functions under test keep their state in the global RoomBuild(), not in this object, so the
// static helpers read that state after a call to Sf and the tests check it there as well as in the
// answers.
class RoomGroupSysfuncs : public CRoomSysfuncsTest {
protected:
    void SetUp() override {
        CRoomSysfuncsTest::SetUp();
        // The spaces fake is held in an optional so that it is made after the base fixture is set
        // up and destroyed before the base is torn down. As a plain member it would exist outside
        // both.
        m_spaces.emplace();
        (*m_spaces)->m_fnLoadSurface = [this](const char* pszName) -> std::shared_ptr<CTriMesh> {
            // The name is noted before the lookup, so m_loaded also lists requests for surfaces
            // that do not exist. An empty m_loaded therefore proves that the loader was not asked
            // at all.
            m_loaded.push_back(pszName);
            auto it = m_surfaces.find(pszName);
            // The map holds factories, so each load gets a mesh of its own and a change to one
            // cannot show up in the next. An unregistered name gives null, which stands for a
            // surface that cannot be loaded.
            return it == m_surfaces.end() ? nullptr : it->second();
        };
    }
    void TearDown() override {
        (*m_spaces)->m_fnLoadSurface = nullptr;
        m_spaces.reset();
        // Groups left over from a test are destroyed here, while the base fixture is still set up,
        // and not later with the member itself.
        m_furn.m_groups.clear();
        CRoomSysfuncsTest::TearDown();
    }

    static CRoomBuild& Build() { return RoomBuild(); }
    // Dereferences without a check, so a group must have been started and must still exist; where
    // there may be none, compare Build().m_pGroupDesc with null instead. Take the reference again
    // after the next group starts, since it then stands for another descriptor.
    static CPRGroupDesc& Desc() { return *RoomBuild().m_pGroupDesc; }
    static const CPRPolygon& Poly(size_t i) { return RoomBuild().m_groupPolygons.at(i); }
    // A build with three room materials and four room vertices.
    void StartBuild() {
        // The counts set the limits for the refusal tests: materials 0 to 2 and vertices 0 to 3
        // are valid, so material 3 and vertex 4 are the first numbers refused.
        Sf("RoomStart", {S("Hall")});
        for (int32_t c : {1, 2, 3}) Sf("RoomAddColMat", {I(c)});
        for (float x : {0.0f, 100.0f, 100.0f, 0.0f})
            Sf("RoomAddVertex", {V(x, 0, x == 0 ? 0 : 50)});
    }
    // A group outside a build with three materials and four vertices of its own.
    void StartOwnGroup(const char* pszName = "Own") {
        // Needs that no build is running, or the group would be entered in the build and its
        // numbers would mean the room's lists. While the group is open, RoomAddColMat and
        // RoomAddVertex fill the group's own lists; the counts match those of StartBuild, so the
        // same bad numbers can be tried on both.
        Sf("RoomGroupStart", {S(pszName)});
        for (int32_t c : {1, 2, 3}) Sf("RoomAddColMat", {I(c)});
        for (float x : {0.0f, 10.0f, 10.0f, 0.0f}) Sf("RoomAddVertex", {V(x, 0, 0)});
    }
    // The room on screen, in the current space.
    void ShowRoom() {
        // With both the current room and the current space set, RoomGroupEnd turns a finished
        // group into furniture. Without a room it just completes the descriptor, and with a room
        // but no space it answers FALSE.
        m_room.m_Materials.push_back(std::make_unique<CMaterial>());
        m_room.m_Materials[0]->SetRGB(0x00FF00);
        g_pCurrentRoom = &m_room;
        m_agency.m_pCurrent = roomstest::FakeSpace();
    }
    // The result stays owned by the fake's map, so it dangles once the group is removed. Null
    // means that no furniture is kept under that name.
    CPRGroup* Furniture(const char* pszName) {
        auto it = m_furn.m_groups.find(Symbols.Add(pszName));
        return it == m_furn.m_groups.end() ? nullptr : it->second.get();
    }
    static std::vector<CPoly> ShelvesArgs(CPoly name, int32_t nBoards, CPoly mat) {
        // The value after nBoards ends up as the cabinet material and the -1 behind it as the
        // board material. Height is the 200, which the descriptor test reads back.
        return {name,       I(-1),  V(100, 0, 50), I(90), I(FSF_BACK | FSF_TOP),
                I(80),      I(200), I(30),         I(4),  I(4),
                I(nBoards), mat,    I(-1),         kNil};
    }
    static std::vector<CPoly> StairsArgs(CPoly name, CPoly height, std::vector<CPoly> mats) {
        // The materials follow in the order side, tread, riser. Index 4 holds the flags; the test
        // for curved steps overwrites it there, so a change in this order must be carried over to
        // it.
        std::vector<CPoly> args = {name,         I(-1),          height,
                                   I(30),        I(FST_LEFT),    V(0, 0, 0),
                                   V(100, 0, 0), V(0, 100, 200), V(100, 100, 200)};
        args.insert(args.end(), mats.begin(), mats.end());
        return args;
    }

    // g_pCurrentRoom points at this member after ShowRoom, so the pointer must not be used beyond
    // the life of the fixture.
    CRoom m_room;
    roomstest::CFurniturePortsFake m_furn;
    sysfunctest::CShellHooksFake m_log;
    std::map<std::string, std::function<std::shared_ptr<CTriMesh>()>> m_surfaces;
    std::vector<std::string> m_loaded;
    std::optional<basetest::CPortFake<basetest::CSpacesPortFake>> m_spaces;
};

// ---- polygons ----

TEST_F(RoomGroupSysfuncs, PolygonNumbersReferToTheRoomDuringABuildAndToTheGroupOutside) {
    StartBuild();
    EXPECT_EQ(Sf("RoomGroupStart", {S("Table")}), kTrue);
    EXPECT_EQ(Sf("RoomGroupAddPoly", {I(2), I(0), I(1), I(2)}).IntValue(), 0);
    EXPECT_EQ(Sf("RoomGroupAddPoly", {I(-1), I(0), I(1), I(2), I(3)}).IntValue(), 1);
    // During a build a room material is stored as 100000 plus its number and a room vertex as
    // 500000 plus its number, so material 2 becomes 100002. The offsets keep them apart from the
    // group's own numbers. A value of -1, for no material or a missing fourth corner, is stored
    // without an offset.
    EXPECT_EQ(Poly(0).m_nMaterial, 100002);
    EXPECT_EQ(Poly(0).m_nVertex, (Refs{500000, 500001, 500002, -1}));
    EXPECT_EQ(Poly(1).m_nMaterial, -1);
    EXPECT_EQ(Poly(1).m_nVertex, (Refs{500000, 500001, 500002, 500003}));
    ASSERT_EQ(Build().m_groupDescs.size(), 1u);
    EXPECT_EQ(Build().m_groupDescs[0].get(), &Desc());

    // Ending the build drops its groups, so the next polygon is number 0 again. Outside a build
    // the descriptor is held in m_pOwnGroupDesc and m_groupDescs stays empty; inside, the build's
    // list owns it and m_pGroupDesc merely points at the current entry.
    Sf("RoomEnd", {});
    StartOwnGroup();
    EXPECT_EQ(Sf("RoomGroupAddPoly", {I(2), I(0), I(1), I(2)}).IntValue(), 0);
    EXPECT_EQ(Poly(0).m_nMaterial, 2);
    EXPECT_EQ(Poly(0).m_nVertex, (Refs{0, 1, 2, -1}));
    EXPECT_TRUE(Build().m_groupDescs.empty());
    EXPECT_EQ(Build().m_pOwnGroupDesc.get(), &Desc());
}

TEST_F(RoomGroupSysfuncs, PolygonCullTransparencyAndTextureCoordinates) {
    StartOwnGroup();
    // Gives a list 1, 2, 3 and so on up to n, so pair k must come out as (2k + 1, 2k + 2), for
    // instance (3, 4) for pair 1.
    auto numbers = [this](int n) {
        std::vector<CPoly> v;
        for (int i = 0; i < n; ++i) v.push_back(I(i + 1));
        return A(v);
    };
    struct Case {
        const char* pszWhat;
        CPoly noCull, transp, texPos;
        int32_t nCull, bTransp;
        uint32_t crColor;
        // Four corners take at most four pairs, so eleven numbers fill 4 and the last three are
        // ignored. Three numbers fill 1 pair and the lone third is dropped.
        size_t nPairs;  // pairs filled from 1, 2, 3 ...
    };
    for (const Case& c : std::initializer_list<Case>{
             {"defaults", kNil, kNil, kNil, 1, 0, kPRDefaultColor, 0},
             {"fNoCull FALSE", kFalse, kNil, kNil, 1, 0, kPRDefaultColor, 0},
             {"fNoCull TRUE", kTrue, kNil, kNil, 0, 0, kPRDefaultColor, 0},
             {"a colour", kNil, CPoly::Color(0x123456), kNil, 1, 1, 0x123456, 0},
             {"an INT is no colour", kNil, I(0x123456), kNil, 1, 0, kPRDefaultColor, 0},
             {"six numbers", kNil, kNil, numbers(6), 1, 0, kPRDefaultColor, 3},
             {"eleven numbers", kNil, kNil, numbers(11), 1, 0, kPRDefaultColor, 4},
             {"an odd count", kNil, kNil, numbers(3), 1, 0, kPRDefaultColor, 1}}) {
        SCOPED_TRACE(c.pszWhat);
        // Polygons pile up in the one open group, so the answer is used as the index of the one
        // just added.
        int32_t n =
            Sf("RoomGroupAddPoly", {I(0), I(0), I(1), I(2), kNil, c.noCull, c.transp, c.texPos})
                .IntValue();
        const CPRPolygon& poly = Poly(size_t(n));
        // The argument is the opposite of the field: fNoCull TRUE stores 0, while FALSE or a
        // missing value stores 1.
        EXPECT_EQ(poly.m_nCull, c.nCull);
        EXPECT_EQ(poly.m_bTransparent, c.bTransp);
        EXPECT_EQ(poly.m_crColor, c.crColor);
        for (size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            // A corner without coordinates is marked by FLT_MAX in u, and that is how it differs
            // from a corner given the valid coordinate 0.
            if (k < c.nPairs)
                EXPECT_EQ(poly.m_uv[k], (CPRTexCoord{float(2 * k + 1), float(2 * k + 2)}));
            else
                EXPECT_EQ(poly.m_uv[k].u, FLT_MAX);
        }
    }
}

TEST_F(RoomGroupSysfuncs, PolygonNumbersOutsideTheirListsAreRefused) {
    struct Case {
        const char* pszWhat;
        std::vector<int32_t> args;
        const char* pszReport;
    };
    const std::initializer_list<Case> cases = {
        {"material past the list", {3, 0, 1, 2}, "RD API Error: Illegal material"},
        {"material below -1", {-2, 0, 1, 2}, "RD API Error: Illegal material"},
        {"vertex past the list", {0, 0, 1, 4}, "RD API Error: Bad vertex"},
        {"no first vertex", {0, -1, 1, 2}, "RD API Error: Bad vertex"},
        {"fourth past the list", {0, 0, 1, 2, 9}, "RD API Error: Bad vertex"}};
    // Both passes use lists of three materials and four vertices, so the same cases must fail
    // alike whether the numbers mean the room's lists or the group's.
    for (bool bBuilding : {true, false}) {
        SCOPED_TRACE(bBuilding ? "building" : "own group");
        if (bBuilding) {
            StartBuild();
            Sf("RoomGroupStart", {S("G")});
        } else {
            // Closes the build of the first pass; otherwise the new group would belong to it and
            // the second pass would test the building case again.
            Sf("RoomEnd", {});
            StartOwnGroup();
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.pszWhat);
            std::vector<CPoly> args;
            for (int32_t n : c.args) args.push_back(I(n));
            EXPECT_THROW(Sf("RoomGroupAddPoly", args), CScriptException);
            EXPECT_EQ(m_dialogs.Problems().back(), c.pszReport);
        }
        // The numbers are checked before the polygon is appended, so a refused call leaves no
        // half-filled entry behind.
        EXPECT_TRUE(Build().m_groupPolygons.empty());
    }
}

// ---- the group's state ----

TEST_F(RoomGroupSysfuncs, ContentFunctionsNeedAGroupButNotAnOpenOne) {
    struct Call {
        const char* pszName;
        std::vector<CPoly> args;
    };
    const std::vector<Call> calls = {{"RoomGroupAddPoly", {I(-1), I(0), I(1), I(2)}},
                                     {"RoomGroupAddSurface", {I(0), S("chair")}},
                                     {"RoomGroupAddSprite", {S("tree"), V(0, 0, 0)}},
                                     {"RoomGroupTpReg", {I(0)}}};
    {
        // The recorder lives in its own block and is gone before the rest of the test runs. Four
        // calls must leave exactly four texts, one for each refusal.
        sysfunctest::CRecordedBoxes boxes;
        for (const Call& c : calls) EXPECT_THROW(Sf(c.pszName, c.args), CScriptException);
        EXPECT_EQ(boxes.m_texts, std::vector<std::string>(4, "Not in Group"));
    }
    StartOwnGroup();
    EXPECT_EQ(Sf("RoomGroupEnd", {}), kTrue);
    // Ending a group clears this flag but keeps m_pGroupDesc. The content functions go by the
    // descriptor and so still work, while RoomAddColMat goes by the flag and answers -1.
    EXPECT_EQ(Build().m_bInGroup, 0);
    EXPECT_EQ(Sf("RoomGroupAddPoly", {I(-1), I(0), I(1), I(2)}).IntValue(), 0);
    EXPECT_EQ(Sf("RoomGroupAddSprite", {S("tree"), V(0, 0, 0)}), kTrue);
    // Closed, the group no longer takes materials and vertices.
    EXPECT_EQ(Sf("RoomAddColMat", {I(4)}).IntValue(), -1);
    EXPECT_EQ(Build().m_groupMaterials.size(), 3u);
    // The next group starts with empty lists.
    Sf("RoomGroupStart", {S("Next")});
    EXPECT_TRUE(Build().m_groupPolygons.empty());
    EXPECT_TRUE(Build().m_groupVertices.empty());
    EXPECT_TRUE(Build().m_groupSprites.empty());
    EXPECT_TRUE(Build().m_groupMaterials.empty());
}

TEST_F(RoomGroupSysfuncs, TheEndOfABuildTakesItsGroupsAlong) {
    // A group closed inside a build is owned by the build, so RoomEnd destroys it and the current
    // descriptor goes with it. This differs from a group of its own, which still takes content
    // after RoomGroupEnd.
    StartBuild();
    Sf("RoomGroupStart", {S("G")});
    Sf("RoomGroupEnd", {});
    Sf("RoomEnd", {});
    sysfunctest::CRecordedBoxes boxes;
    EXPECT_THROW(Sf("RoomGroupTpReg", {I(0)}), CScriptException);
    EXPECT_EQ(boxes.m_texts, std::vector<std::string>{"Not in Group"});
}

TEST_F(RoomGroupSysfuncs, GroupStartFillsTheDescriptor) {
    // With nothing but a name, the group gets the defaults: plain kind, no light, fixed, shadow
    // flag kFurnCast alone, and the identity matrix.
    Sf("RoomGroupStart", {S("Plain")});
    CPRGroupDesc& plain = Desc();
    EXPECT_EQ(plain.m_atomName, Symbols.Add("Plain"));
    EXPECT_EQ(plain.m_nKind, GT_PR);
    EXPECT_EQ(plain.m_nLight, -1);
    EXPECT_EQ(plain.m_bFixed, 1);  // no-drag
    EXPECT_EQ(plain.m_bNoClimb, 0);
    EXPECT_EQ(plain.m_nFlags, kFurnCast);
    EXPECT_EQ(Build().m_bInGroup, 1);
    CMatrix identity;
    identity.SetIdentity();
    EXPECT_EQ(std::vector<float>(std::begin(plain.m_Matrix.m), std::end(plain.m_Matrix.m)),
              std::vector<float>(std::begin(identity.m), std::end(identity.m)));

    Sf("RoomGroupStart", {S("Full"), I(2), V(10, 20, 30), I(0), I(90), R(45.0), kTrue, I(GT_CHAIR),
                          kFalse, kTrue, kTrue, kTrue, I(0x12345)});
    const CPRGroupDesc& full = Desc();
    EXPECT_EQ(full.m_nKind, GT_CHAIR);
    EXPECT_EQ(full.m_nLight, 2);
    // The seventh argument is TRUE here and the field is 0, so it is stored the other way round;
    // left out, it gives the 1 seen in the plain group.
    EXPECT_EQ(full.m_bFixed, 0);
    EXPECT_EQ(full.m_bNoClimb, 1);
    // Just the low 16 bits of the last argument survive: 0x12345 becomes 0x2345 and moves to the
    // upper half of the flags, leaving the lower half to the kFurn bits. kFurnCast is missing
    // because its argument is FALSE.
    EXPECT_EQ(full.m_nFlags, kFurnNoStack | kFurnHardware | (0x2345u << 16));
    EXPECT_EQ(Build().m_bHWOptimized, 1);
    CMatrix expected;
    CVector pos{10, 20, 30};
    // The factor is pi / 180 in double precision. The expected matrix is made from the same
    // products as the function's, which is why the floats can be compared exactly.
    expected.SetEulerRad(&pos, 0.0, 90 * 0.017453292519943295, 45 * 0.017453292519943295);
    EXPECT_EQ(std::vector<float>(std::begin(full.m_Matrix.m), std::end(full.m_Matrix.m)),
              std::vector<float>(std::begin(expected.m), std::end(expected.m)));
    ExpectVector(Build().m_vGroupPos, 10, 20, 30);
    ExpectVector(Build().m_vGroupRot, 0, 1.5707964f, 0.7853982f);

    // Only BOOL flags count, and the angles only all three together.
    Sf("RoomGroupStart",
       {S("Half"), kNil, V(1, 2, 3), I(10), I(20), kNil, kNil, R(3.0), kNil, I(1), I(1), I(1)});
    const CPRGroupDesc& half = Desc();
    // The kind was passed as the REAL 3.0, which does not count as a kind, so the group stays a
    // plain one.
    EXPECT_EQ(half.m_nKind, GT_PR);
    EXPECT_EQ(half.m_nFlags, kFurnCast);
    EXPECT_EQ(Build().m_bHWOptimized, 0);
    // Angles of 10 and 20 came without a third, so the rotation stays zero instead of being partly
    // applied. The position does not depend on them: element 10 of the matrix holds its y, 2.
    ExpectVector(Build().m_vGroupRot, 0, 0, 0);
    EXPECT_EQ(half.m_Matrix.m[0], 1.0f);
    EXPECT_EQ(half.m_Matrix.m[10], 2.0f);
}

TEST_F(RoomGroupSysfuncs, GroupEndCopiesTheListsAndMarksDynamicGroupsOnRequest) {
    StartOwnGroup();
    Sf("RoomGroupAddPoly", {I(1), I(0), I(1), I(2), I(3)});
    Sf("RoomGroupAddSprite", {S("tree"), V(5, 6, 7)});
    EXPECT_EQ(Sf("RoomGroupEnd", {}), kTrue);
    const CPRGroupDesc& desc = Desc();
    EXPECT_EQ(desc.MaterialCount(), 3);
    ASSERT_EQ(desc.m_pMaterials.size(), 3u);
    // Equal colours at different addresses show that the materials are cloned. The descriptor must
    // not share them, because the next RoomGroupStart empties the build's lists.
    EXPECT_EQ(desc.m_pMaterials[2]->m_crColor, Build().m_groupMaterials[2]->m_crColor);
    EXPECT_NE(desc.m_pMaterials[2].get(), Build().m_groupMaterials[2].get());
    EXPECT_EQ(desc.VertexCount(), 4);
    EXPECT_EQ(desc.m_pVertices[1].x, 10.0f);
    EXPECT_EQ(desc.PolygonCount(), 1);
    EXPECT_EQ(desc.m_pPolygons[0], Poly(0));
    EXPECT_EQ(desc.SpriteCount(), 1);
    EXPECT_EQ(desc.m_pSprites[0].m_vPos.y, 6.0f);
    EXPECT_EQ(desc.m_nFlags & kFurnDynamic, 0u);
    // Without a room on screen the flag comes only from the argument.
    EXPECT_EQ(Sf("RoomGroupEnd", {kTrue}), kTrue);
    EXPECT_EQ(Desc().m_nFlags & kFurnDynamic, kFurnDynamic);
    EXPECT_TRUE(m_furn.m_groups.empty());
}

TEST_F(RoomGroupSysfuncs, GroupEndWithoutAGroupAnswersFalse) {
    roomstest::CTraceLogCapture trace;
    // A missing group is answered with FALSE and a trace line here, whereas the content functions
    // raise a script error for it.
    EXPECT_EQ(Sf("RoomGroupEnd", {}), kFalse);
    EXPECT_TRUE(trace.Has("C RD_SysEndGroup\n"));
}

TEST_F(RoomGroupSysfuncs, TeleporterGroupsLeadToARegionOfTheirRoom) {
    StartBuild();
    Sf("RoomAddReg", {Ints({0, 1, 2})});
    Sf("RoomAddReg", {Ints({0, 2, 3})});
    Sf("RoomGroupStart", {S("Gate")});
    EXPECT_EQ(Sf("RoomGroupTpReg", {I(0)}), kTrue);
    // Replaces the link made by the call before it; a group has a single link. The direction is
    // given in degrees and stored in radians, so 180 becomes 3.1415927.
    EXPECT_EQ(Sf("RoomGroupTpReg", {I(1), V(1, 2, 3), I(180)}), kTrue);
    const CRoomLink& link = *Desc().m_pLink;
    EXPECT_EQ(link.m_nKind, kLinkPlace);
    EXPECT_EQ(link.m_nRegion, 1);
    ExpectVector(link.m_vPos, 1, 2, 3);
    EXPECT_FLOAT_EQ(link.m_fDir, 3.1415927f);
    EXPECT_THROW(Sf("RoomGroupTpReg", {I(2)}), CScriptException);
    EXPECT_EQ(m_dialogs.Problems().back(), "RD API Error: Illegal region");
    // The refused region 2 has left the earlier link untouched, so the number is checked before
    // anything is written.
    EXPECT_EQ(Desc().m_pLink->m_nRegion, 1);

    // At run time the regions are those of the room on screen.
    Sf("RoomEnd", {});
    ShowRoom();
    Sf("RoomGroupStart", {S("Gate")});
    // The room on screen has no region yet, so even number 0 is refused. The two regions added
    // during the build do not count any more.
    EXPECT_THROW(Sf("RoomGroupTpReg", {I(0)}), CScriptException);
    roomstest::AddRectRegion(m_room, -10, -10, 10, 10);
    EXPECT_EQ(Sf("RoomGroupTpReg", {I(0)}), kTrue);
    // Without the optional arguments the link names a region and nothing else, and both queries
    // must say so instead of giving a position or direction of zero.
    EXPECT_FALSE(Desc().m_pLink->HasPosition());
    EXPECT_FALSE(Desc().m_pLink->HasDirection());
}

TEST_F(RoomGroupSysfuncs, SpritesKeepSixteenPhasesAndANameOf64Characters) {
    StartOwnGroup();
    std::vector<CPoly> phases;
    // Twenty phases are offered for sixteen places. Phase 15, with the value 115, is the last one
    // kept, and 116 to 119 are dropped.
    for (int i = 0; i < 20; ++i) phases.push_back(I(100 + i));
    // Phases are stored in 16 bits. A symbol is reduced to the low half of its atom and the number
    // 0x12345 to 0x2345, so the checks below compare just those bits.
    phases[1] = Sym("walk");
    phases[2] = I(0x12345);
    std::string strLong(70, 'n');
    EXPECT_EQ(Sf("RoomGroupAddSprite",
                 {S(strLong.c_str()), V(1, 2, 3), R(50.0), I(90), A(phases), R(0.25)}),
              kTrue);
    EXPECT_EQ(Sf("RoomGroupAddSprite", {S("bush"), V(4, 5, 6), kNil, kNil, kNil, R(0.5)}), kTrue);
    EXPECT_EQ(Sf("RoomGroupAddSprite", {S(""), V(4, 5, 6)}), kFalse);
    ASSERT_EQ(Build().m_groupSprites.size(), 2u);
    const CPRSprite& full = Build().m_groupSprites[0];
    EXPECT_EQ(full.m_strName, std::string(64, 'n'));
    EXPECT_EQ(full.m_fSize, 50.0f);
    // Unlike the angles of a group or a link, which are turned into radians, the facing stays in
    // degrees.
    EXPECT_EQ(full.m_fFace, 90.0f);  // as given
    EXPECT_EQ(full.m_anPhase[0], 100);
    EXPECT_EQ(uint16_t(full.m_anPhase[1]), uint16_t(Symbols.Add("walk")));
    EXPECT_EQ(full.m_anPhase[2], 0x2345);
    EXPECT_EQ(full.m_anPhase[15], 115);
    EXPECT_EQ(full.m_fPhaseTime, 0.25f);
    // Without phases: all unused, time 0, size 100.
    const CPRSprite& plain = Build().m_groupSprites[1];
    EXPECT_EQ(plain.m_anPhase, CPRSprite::MakeNoPhases());
    // The call did pass a time of 0.5, but without phases it has no meaning and is stored as 0.
    EXPECT_EQ(plain.m_fPhaseTime, 0.0f);
    EXPECT_EQ(plain.m_fSize, 100.0f);
}

// ---- surfaces ----

TEST_F(RoomGroupSysfuncs, SurfacesBringTheirVerticesScaledAndMoved) {
    m_surfaces["chair"] = [] {
        return Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}, {0, 2, 3, 3}});
    };
    StartBuild();
    Sf("RoomGroupStart", {S("Chair")});
    EXPECT_EQ(Sf("RoomGroupAddSurface", {I(1), S("chair")}), kTrue);
    // Scaled, then moved by the group's vertex 1 (of the first surface) and the vector.
    EXPECT_EQ(
        Sf("RoomGroupAddSurface", {I(2), S("chair"), I(10), I(20), I(30), kTrue, I(1), V(0, 0, 5)}),
        kTrue);
    EXPECT_EQ(m_loaded, (std::vector<std::string>{"chair", "chair"}));
    const std::vector<CVector>& vertices = Build().m_groupVertices;
    ASSERT_EQ(vertices.size(), 8u);
    // Vertex 6 is corner 2 of the second copy, as the first copy takes numbers 0 to 3. Its point
    // (1, 1, 0) is scaled by (10, 20, 30) to (10, 20, 0), moved by vertex 1 at (1, 0, 0) and then
    // by (0, 0, 5), giving (11, 20, 5).
    ExpectVector(vertices[6], 11, 20, 5);
    ASSERT_EQ(Build().m_groupPolygons.size(), 4u);
    EXPECT_EQ(Poly(0).m_nMaterial, 100001);
    // The vertices a surface brings belong to the group, so they carry no 500000 even during a
    // build, whereas the material is the room's and does carry its 100000.
    EXPECT_EQ(Poly(0).m_nVertex, (Refs{0, 1, 2, 3}));
    EXPECT_EQ(Poly(0).m_bTransparent, 0);
    EXPECT_EQ(Poly(3).m_nMaterial, 100002);
    // The second copy's faces are shifted by the 4 vertices already there: {0, 2, 3, 3} becomes
    // {4, 6, 7, 7}. The repeated corner of the triangle is kept as it is and not replaced by -1.
    EXPECT_EQ(Poly(3).m_nVertex, (Refs{4, 6, 7, 7}));
    EXPECT_EQ(Poly(3).m_uv[2], (CPRTexCoord{1, 2}));
    // TRUE in place of a colour makes the surface transparent with the default colour.
    EXPECT_EQ(Poly(3).m_bTransparent, 1);
    EXPECT_EQ(Poly(3).m_crColor, kPRDefaultColor);
    EXPECT_EQ(Poly(3).m_nCull, 1);

    // An unknown surface, an empty one and a bad vertex number.
    m_surfaces["empty"] = [] { return Mesh({}, {}); };
    EXPECT_EQ(Sf("RoomGroupAddSurface", {I(1), S("nothing")}), kFalse);
    EXPECT_EQ(Sf("RoomGroupAddSurface", {I(1), S("empty")}), kFalse);
    // The number refers to the group's vertices, not the room's four: the group has 8, so 8 is the
    // first one out of range, while 1 was accepted above.
    EXPECT_THROW(Sf("RoomGroupAddSurface", {I(1), S("chair"), kNil, kNil, kNil, kNil, I(8)}),
                 CScriptException);
    EXPECT_EQ(m_dialogs.Problems().back(), "RD API Error: Bad vertex");
    EXPECT_THROW(Sf("RoomGroupAddSurface", {I(3), S("chair")}), CScriptException);
    EXPECT_EQ(m_dialogs.Problems().back(), "RD API Error: Illegal material");
    // The lists still have their sizes from before the four failed calls, so a failure adds
    // neither vertices nor polygons.
    EXPECT_EQ(Build().m_groupVertices.size(), 8u);
    EXPECT_EQ(Build().m_groupPolygons.size(), 4u);
}

TEST_F(RoomGroupSysfuncs, SurfacesAboveTheSoftwareLimitAreRefusedAndLoggedOnRequest) {
    auto sized = [](int32_t n) {
        // The inner lambda copies n, because it is run by the loader long after the call to sized
        // has returned.
        return [n] {
            return Mesh(std::vector<CVector>(size_t(n), CVector{1, 2, 3}), {{0, 1, 2, 2}});
        };
    };
    m_surfaces["fits"] = sized(50000);
    m_surfaces["big"] = sized(50001);
    // Discards whatever was logged during the set-up, so that the later checks see the lines of
    // this test alone.
    m_log.Take();
    StartOwnGroup();
    EXPECT_EQ(Sf("RoomGroupAddSurface", {I(0), S("fits")}), kTrue);
    // The 50000 vertices of the surface come on top of the 4 from StartOwnGroup. The limit is on
    // the surface and not on the group, whose total is already above it.
    EXPECT_EQ(Build().m_groupVertices.size(), 50004u);
    EXPECT_EQ(Sf("RoomGroupAddSurface", {I(0), S("big")}), kFalse);
    EXPECT_TRUE(m_log.Take().empty());
    // Without this setting the refusal is silent to the log view; the answer is FALSE in both
    // cases.
    RegPutString("Settings", "ShowInternal", "1");
    EXPECT_EQ(Sf("RoomGroupAddSurface", {I(0), S("big")}), kFalse);
    EXPECT_EQ(m_log.Take(), std::vector<std::string>{"AddLines 4 SRF big has 50001 vertices!"});
    EXPECT_EQ(Build().m_groupVertices.size(), 50004u);
    EXPECT_EQ(Build().m_groupPolygons.size(), 1u);
}

TEST_F(RoomGroupSysfuncs, HardwareGroupsHandTheSurfaceToTheRendererPlugIn) {
    m_surfaces["chair"] = [] { return Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2, 2}}); };
    // The plug-in path needs three things together: a bound renderer, the hardware flag of the
    // group and a material with a texture. The test takes away the texture first and the renderer
    // at the end, and in both cases polygons are built instead.
    m_scene.m_bRendererBound = true;
    Sf("RoomGroupStart",
       {S("Chair"), kNil, V(5, 6, 7), I(0), I(180), I(0), kNil, kNil, kNil, kNil, kNil, kTrue});
    Sf("RoomAddColMat", {I(3)});
    Sf("RoomAddTexMat", {S("wood")});
    // A colour material has no texture to hand over: the surface is built as polygons.
    EXPECT_EQ(Sf("RoomGroupAddSurface", {I(0), S("chair")}), kTrue);
    EXPECT_EQ(Build().m_groupPolygons.size(), 1u);
    EXPECT_THROW(Sf("RoomGroupAddSurface", {I(2), S("chair")}), CScriptException);
    EXPECT_EQ(m_dialogs.Problems().back(), "RD API Error: Illegal material");
    // The polygon path has just loaded the chair, so the list is cleared to show that the plug-in
    // path hands over the name without loading the mesh.
    m_loaded.clear();
    EXPECT_EQ(Sf("RoomGroupAddSurface", {I(1), S("chair"), R(2.5), I(3)}), kTrue);
    EXPECT_TRUE(m_loaded.empty());
    EXPECT_EQ(Sf("RoomGroupEnd", {}), kTrue);
    const CPRGroupDesc& desc = Desc();
    EXPECT_EQ(desc.m_strPluginTexture, "wood");
    EXPECT_EQ(desc.m_strPluginSurface, "chair");
    // The scale was given as 2.5 and 3 without a third value, which is stored as 0 and not
    // replaced by 1.
    ExpectVector(desc.m_vScale, 2.5f, 3, 0);
    ExpectVector(desc.m_vPluginRot, 0, 3.1415927f, 0);
    ExpectVector(desc.m_vPluginPos, 5, 6, 7);
    // The polygon built for the colour material is not in the finished descriptor: a group handed
    // to the plug-in carries names and placement but no geometry of its own.
    EXPECT_EQ(desc.PolygonCount(), 0);
    EXPECT_TRUE(desc.m_pPolygons.empty());

    // Without the plug-in the same group is built as polygons.
    m_scene.m_bRendererBound = false;
    Sf("RoomGroupStart",
       {S("Chair"), kNil, kNil, kNil, kNil, kNil, kNil, kNil, kNil, kNil, kNil, kTrue});
    Sf("RoomAddTexMat", {S("wood")});
    EXPECT_EQ(Sf("RoomGroupAddSurface", {I(0), S("chair")}), kTrue);
    Sf("RoomGroupEnd", {});
    EXPECT_TRUE(Desc().m_strPluginTexture.empty());
    EXPECT_EQ(Desc().PolygonCount(), 1);
}

// ---- generated groups ----

TEST_F(RoomGroupSysfuncs, ShelvesAreGeneratedIntoTheirDescriptor) {
    StartBuild();
    EXPECT_EQ(Sf("RoomAddShelves", ShelvesArgs(S("Shelf"), 4, I(0))), kTrue);
    // Ten boards is the highest number accepted; the refusal test tries eleven. The name may be a
    // symbol as well as a string.
    EXPECT_EQ(Sf("RoomAddShelves", ShelvesArgs(Sym("Rack"), 10, I(-1))), kTrue);
    ASSERT_EQ(Build().m_groupDescs.size(), 2u);
    const CPRGroupDesc& desc = *Build().m_groupDescs[0];
    // The shelves need no RoomGroupStart or RoomGroupEnd. Each call appends a complete descriptor
    // to the build and makes it the current one.
    EXPECT_EQ(&Desc(), Build().m_groupDescs[1].get());
    EXPECT_EQ(desc.m_atomName, Symbols.Add("Shelf"));
    EXPECT_EQ(Build().m_groupDescs[1]->m_atomName, Symbols.Add("Rack"));
    EXPECT_EQ((std::tuple{desc.m_nKind, desc.m_bFixed, desc.m_bNoClimb, desc.m_nGenSize}),
              (std::tuple{GT_SHELVES, 1, 1, kShelvesDescBytes}));
    // The parameters are kept in the descriptor as bytes next to the generated polygons. Decoding
    // them checks that the settings can be recovered from the stored form.
    std::optional<CShelvesDesc> shelves = ShelvesDescOf(desc);
    ASSERT_TRUE(shelves);
    EXPECT_EQ(shelves->m_nFlags, FSF_BACK | FSF_TOP);
    EXPECT_EQ(shelves->m_fHeight, 200.0f);
    EXPECT_EQ(shelves->m_nBoards, 4);
    EXPECT_EQ(shelves->m_nCabinetMaterial, 100000);
    EXPECT_EQ(shelves->m_nBoardMaterial, -1);
    EXPECT_EQ(ShelvesDescOf(*Build().m_groupDescs[1])->m_nCabinetMaterial, -1);
    int32_t nVertices = 0;
    // The counting function also sets nVertices, so it has to run before the vertex check.
    // Comparing both counts with the lists ties the generator's output to its own forecast.
    int32_t nPolygons = CountShelvesPolys(*shelves, nVertices);
    EXPECT_EQ(desc.PolygonCount(), nPolygons);
    EXPECT_EQ(desc.VertexCount(), nVertices);
    // Placed at the position and turned by 90 degrees about y.
    CMatrix expected;
    CVector pos{100, 0, 50};
    expected.SetEulerRad(&pos, 0.0, 90 * 0.017453292519943295, 0.0);
    EXPECT_EQ(std::vector<float>(std::begin(desc.m_Matrix.m), std::end(desc.m_Matrix.m)),
              std::vector<float>(std::begin(expected.m), std::end(expected.m)));
    EXPECT_EQ(desc.m_nFlags & kFurnDynamic, 0u);
}

TEST_F(RoomGroupSysfuncs, StaircaseMaterialsLandWhereTheGeneratorReadsThem) {
    StartBuild();
    EXPECT_EQ(Sf("RoomAddStaircase", StairsArgs(S("Stairs"), I(20), {I(0), I(1), I(2)})), kTrue);
    const CPRGroupDesc& desc = Desc();
    EXPECT_EQ((std::tuple{desc.m_nKind, desc.m_bFixed, desc.m_bNoClimb, desc.m_nGenSize}),
              (std::tuple{GT_STAIRS, 1, 0, kStaircaseDescBytes}));
    // Puts the bytes together with the lowest first, so the check reads the stored layout itself
    // and does not depend on the byte order of the machine or on StaircaseDescOf.
    auto i32At = [&](size_t n) {
        return int32_t(uint32_t(desc.m_pGenDesc[n]) | uint32_t(desc.m_pGenDesc[n + 1]) << 8 |
                       uint32_t(desc.m_pGenDesc[n + 2]) << 16 |
                       uint32_t(desc.m_pGenDesc[n + 3]) << 24);
    };
    // Side, then vertical (risers), then horizontal (treads).
    EXPECT_EQ((std::vector<int32_t>{i32At(4), i32At(8), i32At(12)}),
              (std::vector<int32_t>{100000, 100002, 100001}));
    std::optional<CStaircaseDesc> stairs = StaircaseDescOf(desc);
    ASSERT_TRUE(stairs);
    ExpectVector(stairs->m_vRightTop, 100, 100, 200);
    EXPECT_EQ(stairs->m_fStepDepth, 30.0f);
    EXPECT_EQ(stairs->m_nFlags, FST_LEFT);
    int32_t nVertices = 0;
    EXPECT_EQ(desc.PolygonCount(), CountStaircasePolys(*stairs, nVertices));
    EXPECT_EQ(desc.VertexCount(), nVertices);
    EXPECT_GT(desc.PolygonCount(), 0);

    // A missing material counts as none, just like -1, so NIL in the middle must also come back as
    // -1 without the offset of 100000.
    Sf("RoomAddStaircase", StairsArgs(S("Plain"), I(20), {I(-1), kNil, I(-1)}));
    stairs = StaircaseDescOf(Desc());
    EXPECT_EQ(
        (std::tuple{stairs->m_nSideMaterial, stairs->m_nRiserMaterial, stairs->m_nTreadMaterial}),
        (std::tuple{-1, -1, -1}));
}

TEST_F(RoomGroupSysfuncs, GeneratorsRefuseWhatTheyCannotBuild) {
    StartBuild();
    struct Case {
        const char* pszWhat;
        const char* pszFunction;
        std::vector<CPoly> args;
        const char* pszReport;
    };
    const char* kShelves = "RD API Error: RD_SysAddShelves: arg err";
    const char* kStairs = "RD API Error: RD_SysAddStaircase: arg err";
    for (const Case& c : std::initializer_list<Case>{
             {"eleven boards", "RoomAddShelves", ShelvesArgs(S("S"), 11, I(0)), kShelves},
             {"no boards", "RoomAddShelves", ShelvesArgs(S("S"), 0, I(0)), kShelves},
             {"a name that is no text", "RoomAddShelves", ShelvesArgs(I(5), 4, I(0)), kShelves},
             {"a material the room lacks", "RoomAddShelves", ShelvesArgs(S("S"), 4, I(3)),
              kShelves},
             {"step height 0", "RoomAddStaircase", StairsArgs(S("T"), I(0), {I(0), I(0), I(0)}),
              kStairs},
             {"negative step height", "RoomAddStaircase",
              StairsArgs(S("T"), I(-5), {I(0), I(0), I(0)}), kStairs},
             {"too many curved steps", "RoomAddStaircase",
              [] {
                  // The stairs rise from y 0 to y 100, so steps of 0.5 would come to about 200,
                  // too many for the curved form. Index 4 is the flags argument.
                  auto args = StairsArgs(S("T"), R(0.5), {I(0), I(0), I(0)});
                  args[4] = I(FST_CURVED);
                  return args;
              }(),
              kStairs},
             {"a name that is no text", "RoomAddStaircase",
              StairsArgs(kNil, I(20), {I(0), I(0), I(0)}), kStairs}}) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_THROW(Sf(c.pszFunction, c.args), CScriptException);
        EXPECT_EQ(m_dialogs.Problems().back(), c.pszReport);
        // Checked after each case: a refusal leaves neither an entry in the build nor a current
        // group, so the cases cannot influence one another.
        EXPECT_TRUE(Build().m_groupDescs.empty());
        EXPECT_EQ(Build().m_pGroupDesc, nullptr);
    }
}

// ---- groups at run time ----

TEST_F(RoomGroupSysfuncs, RunTimeGroupsBecomeFurnitureOfTheRoomOnScreen) {
    ShowRoom();
    StartOwnGroup("Desk");
    Sf("RoomGroupAddPoly", {I(0), I(0), I(1), I(2)});
    EXPECT_EQ(Sf("RoomGroupEnd", {}), kTrue);
    CPRGroup* pDesk = Furniture("Desk");
    ASSERT_NE(pDesk, nullptr);
    EXPECT_EQ(pDesk->m_szPosName, "NIL");
    ASSERT_NE(pDesk->m_pDesc, nullptr);
    // RoomGroupEnd was called without arguments, yet the dynamic flag is set: with a room on
    // screen it comes by itself.
    EXPECT_EQ(pDesk->m_pDesc->m_nFlags, kFurnCast | kFurnDynamic);
    EXPECT_EQ(pDesk->m_pDesc->PolygonCount(), 1);
    // The furniture has a descriptor separate from the current one. That is why the polygon and
    // the link added below change the scratch group and leave the desk with one polygon and no
    // link.
    EXPECT_NE(pDesk->m_pDesc, &Desc());
    // Content after the end goes to the scratch lists, not into the furniture.
    EXPECT_EQ(Sf("RoomGroupAddPoly", {I(0), I(0), I(1), I(3)}).IntValue(), 1);
    roomstest::AddRectRegion(m_room, -100, -100, 100, 100);
    EXPECT_EQ(Sf("RoomGroupTpReg", {I(0)}), kTrue);
    EXPECT_EQ(pDesk->m_pDesc->PolygonCount(), 1);
    EXPECT_EQ(pDesk->m_pDesc->m_pLink, nullptr);

    StartOwnGroup("Lamp");
    // The second argument names the position of the furniture; when it is left out, as for the
    // desk, the name is the text "NIL".
    EXPECT_EQ(Sf("RoomGroupEnd", {kFalse, S("__DElamp")}), kTrue);
    ASSERT_NE(Furniture("Lamp"), nullptr);
    EXPECT_EQ(Furniture("Lamp")->m_szPosName, "__DElamp");

    // At run time the shelves go straight into the furniture with the dynamic flag set, though no
    // RoomGroupEnd follows.
    EXPECT_EQ(Sf("RoomAddShelves", ShelvesArgs(S("Shelf"), 3, I(0))), kTrue);
    ASSERT_NE(Furniture("Shelf"), nullptr);
    EXPECT_EQ(Furniture("Shelf")->m_pDesc->m_nFlags & kFurnDynamic, kFurnDynamic);
    EXPECT_EQ(Furniture("Shelf")->m_pDesc->m_nKind, GT_SHELVES);

    // Without a space the group is not kept.
    m_agency.m_pCurrent = nullptr;
    StartOwnGroup("Ghost");
    EXPECT_EQ(Sf("RoomGroupEnd", {}), kFalse);
    EXPECT_EQ(Furniture("Ghost"), nullptr);
}

TEST_F(RoomGroupSysfuncs, GroupsAreRemovedFromTheRoomOnScreenOnly) {
    ShowRoom();
    StartOwnGroup("Desk");
    Sf("RoomGroupEnd", {});
    ASSERT_NE(Furniture("Desk"), nullptr);
    EXPECT_EQ(Sf("RoomGroupRemove", {S("Nothing")}), kFalse);
    // Starts a build while the desk stands in the room on screen. As long as the build runs,
    // removal answers FALSE and leaves the desk where it is.
    Sf("RoomStart", {S("Hall")});
    EXPECT_EQ(Sf("RoomGroupRemove", {S("Desk")}), kFalse);
    // Clears the flag directly instead of calling RoomEnd, so nothing but the building state
    // changes between the refused and the accepted call.
    RoomBuild().m_bBuilding = 0;
    EXPECT_EQ(Sf("RoomGroupRemove", {Sym("Desk")}), kTrue);
    EXPECT_EQ(Furniture("Desk"), nullptr);
    g_pCurrentRoom = nullptr;
    EXPECT_EQ(Sf("RoomGroupRemove", {S("Desk")}), kFalse);
}

TEST_F(RoomGroupSysfuncs, GroupFunctionsRefuseOtherThreads) {
    ShowRoom();
    StartOwnGroup("Desk");
    Sf("RoomGroupEnd", {});
    for (const char* psz : {"RoomGroupStart", "RoomGroupEnd", "RoomGroupTpReg", "RoomGroupAddPoly",
                            "RoomGroupAddSurface", "RoomGroupAddSprite", "RoomGroupRemove",
                            "RoomAddShelves", "RoomAddStaircase"}) {
        SCOPED_TRACE(psz);
        // A recorder for each function makes sure that every one of them gives exactly one
        // message.
        sysfunctest::CRecordedBoxes boxes;
        const SysfuncRecord* p = SysfuncLookupName(psz);
        ASSERT_NE(p, nullptr);
        // A single argument is enough for all nine, even for those that need many: the thread is
        // checked before the arguments, so the message is "Wrong Thread" and not an argument
        // error.
        EXPECT_TRUE(RaisesOnAnotherThread(*p, {Sym("Desk")}));
        EXPECT_EQ(boxes.m_texts, std::vector<std::string>{"Wrong Thread"});
    }
    // The desk has survived the refused RoomGroupRemove, so the thread check comes before any
    // change to the state.
    EXPECT_NE(Furniture("Desk"), nullptr);
    EXPECT_EQ(Build().m_groupPolygons.size(), 0u);
}

// ---- a script ----

constexpr const char kGroupsSource[] =
    "FUNCTION Build\n"
    "RoomStart(\"Hall\")\n"
    "RoomAddVertex(Vector{0, 0, 0})\n"
    "RoomAddVertex(Vector{300, 0, 0})\n"
    "RoomAddVertex(Vector{300, 0, 300})\n"
    "RoomAddVertex(Vector{0, 0, 300})\n"
    "LOCAL m := RoomAddColMat(3)\n"
    "LOCAL w := RoomAddColMat(5)\n"
    "RoomAddFloor({0, 1, 2, 3}, m)\n"
    "RoomAddReg({0, 1, 2, 3})\n"
    "RoomGroupStart(\"Table\", 0, Vector{50, 0, 50}, 0, 90, 0, TRUE, ##GT_TABLE)\n"
    "RoomGroupAddPoly(w, 0, 1, 2, 3, TRUE, NIL, {0, 0, 1, 0, 1, 1, 0, 1})\n"
    "RoomGroupAddSprite(\"tree\", Vector{1, 2, 3}, 50, 10, {#leaf, 7}, 0.5)\n"
    "RoomGroupTpReg(0, Vector{10, 0, 10}, 90)\n"
    "RoomGroupEnd()\n"
    "RoomGroupStart(\"Chair\")\n"
    "RoomGroupAddSurface(m, \"chair\", 2, 2, 2)\n"
    "RoomGroupEnd(TRUE)\n"
    "RoomAddShelves(\"Shelf\", -1, Vector{100, 0, 100}, 90, ##FSF_BACK + ##FSF_TOP, 80, 200, 30, "
    "4, "
    "4, 4, m, w, -1, \"__DEshelf\")\n"
    "RoomAddStaircase(\"Stairs\", -1, 20, 30, ##FST_LEFT, Vector{0, 0, 0}, Vector{100, 0, 0}, "
    "Vector{0, 100, 200}, Vector{100, 100, 200}, m, w, m)\n"
    "RETURN RoomEnd(TRUE)\n"
    "FUNCTION Furnish\n"
    "RoomGroupStart(\"Crate\", NIL, Vector{20, 0, 20})\n"
    "RoomAddVertex(Vector{0, 0, 0})\n"
    "RoomAddVertex(Vector{10, 0, 0})\n"
    "RoomAddVertex(Vector{10, 10, 0})\n"
    "RoomGroupAddPoly(RoomAddColMat(4), 0, 1, 2)\n"
    "RETURN RoomGroupEnd()\n";

// Compares what the room file must preserve. The function returns void because ASSERT_ needs that;
// a failed ASSERT_ leaves just this helper, and the caller goes on with its next descriptor.
void ExpectSameDesc(const CPRGroupDesc& a, const CPRGroupDesc& b) {
    EXPECT_EQ(a.m_atomName, b.m_atomName);
    EXPECT_EQ((std::tuple{a.m_nKind, a.m_nLight, a.m_nFlags, a.m_bNoClimb, a.m_bFixed}),
              (std::tuple{b.m_nKind, b.m_nLight, b.m_nFlags, b.m_bNoClimb, b.m_bFixed}));
    EXPECT_EQ(std::vector<float>(std::begin(a.m_Matrix.m), std::end(a.m_Matrix.m)),
              std::vector<float>(std::begin(b.m_Matrix.m), std::end(b.m_Matrix.m)));
    EXPECT_EQ(a.m_pPolygons, b.m_pPolygons);
    // The sizes must agree before the loop, which indexes both lists by the length of the first.
    ASSERT_EQ(a.m_pVertices.size(), b.m_pVertices.size());
    for (size_t i = 0; i < a.m_pVertices.size(); ++i)
        ExpectVector(a.m_pVertices[i], b.m_pVertices[i].x, b.m_pVertices[i].y, b.m_pVertices[i].z);
    // Materials are compared by number alone, not by colour or texture.
    EXPECT_EQ(a.m_pMaterials.size(), b.m_pMaterials.size());
    ASSERT_EQ(a.m_pSprites.size(), b.m_pSprites.size());
    for (size_t i = 0; i < a.m_pSprites.size(); ++i) {
        EXPECT_EQ(a.m_pSprites[i].m_strName, b.m_pSprites[i].m_strName);
        EXPECT_EQ(a.m_pSprites[i].m_anPhase, b.m_pSprites[i].m_anPhase);
        EXPECT_EQ(a.m_pSprites[i].m_fPhaseTime, b.m_pSprites[i].m_fPhaseTime);
        EXPECT_EQ(a.m_pSprites[i].m_fFace, b.m_pSprites[i].m_fFace);
    }
    EXPECT_EQ(a.m_pGenDesc, b.m_pGenDesc);
    // Stops when one side has a link and the other has none; past this point a test of one pointer
    // is enough for both.
    ASSERT_EQ(a.m_pLink == nullptr, b.m_pLink == nullptr);
    if (a.m_pLink) {
        EXPECT_EQ(a.m_pLink->m_nKind, b.m_pLink->m_nKind);
        EXPECT_EQ(a.m_pLink->m_nRegion, b.m_pLink->m_nRegion);
        EXPECT_EQ(a.m_pLink->m_fDir, b.m_pLink->m_fDir);
        ExpectVector(a.m_pLink->m_vPos, b.m_pLink->m_vPos.x, b.m_pLink->m_vPos.y,
                     b.m_pLink->m_vPos.z);
    }
}

TEST_F(RoomGroupSysfuncs, AScriptBuildsGroupsThatComeBackFromTheRoomFile) {
    m_surfaces["chair"] = [] {
        return Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    };
    geometrytest::CArchiveFile file;
    std::string bytes;
    std::vector<std::unique_ptr<CPRGroupDesc>> built;
    // Stands in for the storage and runs inside RoomEnd, while the build still holds its groups.
    // The room must be written before the loop below, because that moves the descriptors out and
    // leaves null pointers in the list.
    m_agency.m_fnStoreRoom = [&](const std::string&, CRoom& room, const CRoomFileLists& lists) {
        bytes = file.Written([&](platform::File& f) { EXPECT_EQ(room.Write(f, lists), 1); });
        // The build's descriptors, kept past RoomEnd for the comparison.
        for (auto& pDesc : Build().m_groupDescs) built.push_back(std::move(pDesc));
        // Reports that the room was stored, so that RoomEnd and with it the script can answer
        // TRUE.
        return 1;
    };
    Load(kGroupsSource);
    ASSERT_EQ(Call("Build"), "TRUE") << (m_reports.empty() ? "" : m_reports.front()) << Trace();
    // The script's groups in the order they were made: Table, Chair, Shelf and Stairs. The indexes
    // below rely on it.
    ASSERT_EQ(built.size(), 4u);
    // The chair is dynamic because its RoomGroupEnd was given TRUE, not because of a room on
    // screen.
    EXPECT_EQ(built[1]->m_nFlags & kFurnDynamic, kFurnDynamic);
    EXPECT_EQ(built[0]->m_nKind, GT_TABLE);
    EXPECT_EQ(built[0]->m_pPolygons[0].m_nVertex, (Refs{500000, 500001, 500002, 500003}));
    EXPECT_EQ(built[0]->m_pPolygons[0].m_nCull, 0);
    // The chair uses the script's m, the first material of the room, so its number 0 is stored as
    // 100000.
    EXPECT_EQ(built[1]->m_pPolygons[0].m_nMaterial, 100000);
    EXPECT_EQ(built[1]->VertexCount(), 4);

    CRoom back;
    ASSERT_EQ(file.Read(bytes, [&](platform::File& f) { return back.Read(f); }), 1);
    ASSERT_EQ(back.m_GroupDescs.size(), 4u);
    for (const auto& pBuilt : built) {
        SCOPED_TRACE(Symbols.Text(pBuilt->m_atomName));
        // A room read back keys its groups by the low 16 bits of the name's atom, so the full atom
        // has to be masked for the lookup.
        auto it = back.m_GroupDescs.find(int32_t(pBuilt->m_atomName & 0xFFFF));
        ASSERT_NE(it, back.m_GroupDescs.end());
        ExpectSameDesc(*it->second, *pBuilt);
    }

    // The same functions at run time furnish the room on screen.
    ShowRoom();
    // Empties the fake's record of calls, so it starts afresh for the run-time part.
    m_furn.TakeCalls();
    ASSERT_EQ(Call("Furnish"), "TRUE") << (m_reports.empty() ? "" : m_reports.front());
    CPRGroup* pCrate = Furniture("Crate");
    ASSERT_NE(pCrate, nullptr);
    EXPECT_EQ(pCrate->m_pDesc->m_nFlags & kFurnDynamic, kFurnDynamic);
    EXPECT_EQ(pCrate->m_pDesc->VertexCount(), 3);
    // Furnish runs outside a build, so the crate's vertices are its own and carry no offset. The
    // polygon was given three corners, hence the -1.
    EXPECT_EQ(pCrate->m_pDesc->m_pPolygons[0].m_nVertex, (Refs{0, 1, 2, -1}));
    EXPECT_EQ(pCrate->m_szPosName, "NIL");
}

}  // namespace
