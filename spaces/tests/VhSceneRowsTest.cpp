// The house-and-visitor module's rows for furniture groups, regions, servants, sprites, textures,
// lights, cameras and placement, over the real script system, scene, rooms, space manager and
// records, servant table, agency and texture manager: furniture of a space with recording
// visitors, a hand-built room with a five-corner region and two cameras, servants made from the
// BOX template. The peer link, the shell and the toolkit are faked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/Servant.h"
#include "actors/world/tests/ServantFixture.h"
#include "base/errors/AppException.h"
#include "base/image/Dib.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "net/wire/PeerWire.h"
#include "net/wire/ThingPayloads.h"
#include "net/wire/tests/GoldenFrames.h"
#include "platform/process/HandleTable.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "scene/SceneInit.h"
#include "scene/SpriteSet.h"
#include "scene/TexMan.h"
#include "scene/raster/SoftRenderer.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/VhCallFixture.h"
#include "spaces/testing/VisSockRecorder.h"
#include "spaces/vhcall/VhCall.h"

namespace {

using spacestest::CVisSockRecorder;

// The five corners of the room's one region, in outline order.
constexpr float kCorners[5][2] = {{0, 0}, {400, 0}, {500, 200}, {400, 400}, {0, 400}};

// Adds to the servant fixture's house two furniture groups in the current space, one loose object
// and a hand-built current room. The row tests call the script functions and then look at these
// objects directly.
class VhSceneRowsTest : public spacestest::CVhHouseOn<actorworldtest::CServantTest> {
protected:
    VhSceneRowsTest() : CVhHouseOn("vhscene") {}

    void SetUp() override {
        // The base must come first, since AddGroup needs the symbol table, the scene and the space
        // it sets up. The room becomes current last, when it is complete.
        ASSERT_NO_FATAL_FAILURE(CVhHouseOn::SetUp());
        LinkPeer();
        PuppetMasterInit();
        m_pPiano = AddGroup("piano");
        m_pTable = AddGroup("table");
        ASSERT_TRUE(m_pPiano && m_pTable);
        // The loose object is a group thing with a name. It is not added to the space, so the
        // lists and moves of furniture do not include it.
        m_thing.m_nKind = kGroupThing;
        m_thing.SetName("photo.jpg");
        BuildRoom();
        g_pCurrentRoom = &m_room;
    }
    void TearDown() override {
        // The global points into this fixture, so it is cleared before anything is torn down and
        // long before the room member is destroyed.
        g_pCurrentRoom = nullptr;
        PuppetMasterExit();
        // Selecting a camera may have made the own actor.
        OwnerModuleExit();
        CVhHouseOn::TearDown();
    }

    // Furniture made by a script, so that its moves are told to the visitors.
    // Furniture moves only with a chunk of faces in the scene: one square here.
    CPRGroup* AddGroup(const char* pszName) {
        auto pGroup = std::make_unique<CPRGroup>();
        pGroup->SetNameAtom(Symbols.Add(pszName));
        pGroup->m_nKind = GT_PR;
        pGroup->m_nFlags |= kFurnDynamic;
        const int32_t nChunk = TheScene()->CreateFPolyChunk(1, 2, pGroup.get(), 0);
        // Four corners as x, y, z triples: a 10 by 10 square standing in the plane z = 0.
        const float square[12] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
        TheScene()->SetFPolyChunkFace(nChunk, 0, 4, square, false, false, false, 5, nullptr, 31, 0,
                                      false, false);
        pGroup->m_nChunk = nChunk;
        // The raw pointer has to be taken before the move, which leaves pGroup empty. The space
        // owns the group from then on and callers only borrow it; a refused group comes back as
        // null.
        CPRGroup* p = pGroup.get();
        return m_pSpace->AddGroup(false, std::move(pGroup), false) ? p : nullptr;
    }
    // Builds one region and two cameras with values that the tests can work out by hand.
    void BuildRoom() {
        // The second number of a corner is z, since the region lies flat at height 0.
        for (const auto& corner : kCorners) m_room.m_pVertices.push_back({corner[0], 0, corner[1]});
        CRegion region;
        region.m_pnVertex = {0, 1, 2, 3, 4};
        // Prepare must run before the push_back, because the room receives a copy of the region
        // and would otherwise hold one without its computed values.
        ASSERT_EQ(region.Prepare(m_room.m_pVertices), 1);
        m_room.m_pRegions.push_back(region);
        m_room.m_nRegions = 1;
        for (int i = 0; i < 2; ++i) {
            SceneView camera;
            camera.Init();
            // The eyes stand at x = 100 and x = 200, so a test can tell from the eye which camera
            // it was given.
            camera.m_vEye = {100.0f * float(i + 1), 150, 50};
            camera.m_vTarget = {200, 100, 200};
            // The up value is a point one unit above the target, not a direction.
            camera.m_vUp = {200, 101, 200};
            m_room.m_pCameras.push_back(camera);
        }
        // Regions are bits: region n is bit n % 8 of byte n / 8. So 3 is bit 3 of byte 0, and 40
        // is bit 0 of byte 5, which lies beyond the first 32 regions.
        m_room.m_pCameras[1].m_abRegions[0] = 1 << 3;  // region 3
        m_room.m_pCameras[1].m_abRegions[5] = 1 << 0;  // region 40
        m_room.m_nCameras = 2;
        // A known starting brightness for light 2, which the light test expects back as the old
        // value.
        m_room.m_afLux[2] = 0.5f;
    }

    static CPoly Str(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }
    static CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }
    static CPoly Int(int32_t n) { return CPoly::Int(n); }
    static CPoly Real(double d) { return CPoly::Real(d); }
    // Allocates the vector on the current runtime thread. Functions that write their results into
    // a vector argument change this data in place, so a test can read it again after the call.
    CPoly Vec(float x, float y, float z) {
        return CPoly::Vector(sim::NewVector(CurrentRuntimeThread(), x, y, z));
    }
    // Reads three floats without looking at the tag, so the value must be a vector.
    static std::vector<float> Floats(const CPoly& v) {
        const float* p = v.VectorData();
        return {p[0], p[1], p[2]};
    }
    // Copies a script array of REAL values through its header; an empty array gives an empty
    // vector.
    static std::vector<double> Reals(const CPoly& array) {
        std::vector<double> values;
        for (uint32_t i = 0; i < array.Head()->m_nCount; ++i)
            values.push_back(array.Head()->m_pElements[i].RealValue());
        return values;
    }
    static std::vector<int32_t> Ints(const CPoly& array) {
        std::vector<int32_t> values;
        for (uint32_t i = 0; i < array.Head()->m_nCount; ++i)
            values.push_back(array.Head()->m_pElements[i].IntValue());
        return values;
    }
    // Filters the shell's record without emptying it, so a later query still sees the earlier
    // calls of the same test.
    std::vector<std::string> ShellCalls(const char* pszPrefix) {
        std::vector<std::string> calls;
        for (const std::string& call : m_env->m_pShell->m_rec.Calls())
            if (call.rfind(pszPrefix, 0) == 0) calls.push_back(call);
        return calls;
    }

    // Both groups are owned by the space; these are borrowed pointers.
    CPRGroup* m_pPiano = nullptr;
    CPRGroup* m_pTable = nullptr;
    CPolyGroup m_thing;
    CRoom m_room;
};

// ---- the rows ----

TEST_F(VhSceneRowsTest, EveryRowOfTheThreeFamiliesIsRegistered) {
    const size_t nRows = VhGroupRows().size() + VhServantRows().size() + VhCameraRows().size();
    // Pins the number of rows, so adding or removing one in any of the three families must be
    // matched here.
    EXPECT_EQ(nRows, 67u);
    for (auto family : {VhGroupRows, VhServantRows, VhCameraRows})
        for (const SysfuncRecord& row : family()) {
            SCOPED_TRACE(row.m_pszName);
            // Compares addresses: the lookup has to return this very row, so a second row of the
            // same name that hides it would fail.
            EXPECT_EQ(SysfuncLookupName(row.m_pszName), &row);
            EXPECT_NE(row.m_pHandler, nullptr);
            EXPECT_EQ(row.m_nClass, 0);
            // NIL may not be named in an argument mask, although calls below do pass NIL for
            // arguments they leave out.
            for (uint32_t mask : row.m_aArgMasks) EXPECT_EQ(mask & kPolyMaskNil, 0u);
        }
}

// ---- finding and reading groups ----

TEST_F(VhSceneRowsTest, GroupsAreFoundByNameAndListedInTheSpacesOrder) {
    const CPoly piano = Sys("GroupGet", {Str("piano")});
    ASSERT_EQ(piano.Tag(), kPolyPointer);
    EXPECT_EQ(piano.PtrClass(), uint32_t(kAtomFurniture));
    // The handle numbers are compared, which proves that the same object was found and not just
    // one of the same name.
    EXPECT_EQ(piano.PtrValue(), m_pPiano->ScriptValue().PtrValue());
    EXPECT_EQ(Sys("GroupGet", {CPoly::Symbol(Symbols.Add("table"))}).PtrValue(),
              m_pTable->ScriptValue().PtrValue());
    EXPECT_EQ(Sys("GroupGet", {Str("sofa")}).PtrValue(), 0u);

    const CPoly list = Sys("GroupGetList");
    ASSERT_EQ(list.Tag(), kPolyArray);
    std::vector<uint32_t> names;
    for (uint32_t i = 0; i < list.Head()->m_nCount; ++i)
        names.push_back(list.Head()->m_pElements[i].Word());
    std::vector<uint32_t> expected;
    // The expected order is read from the space itself; the count of 2 below keeps two empty lists
    // from passing as equal.
    for (CPRGroup* pGroup : m_pSpace->Groups()) expected.push_back(pGroup->m_atomName);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.size(), 2u);

    SceneLocation().pCurrentSpace = nullptr;
    // Without a current space the list is an empty array, not NIL, so a script can still loop over
    // it.
    EXPECT_EQ(Sys("GroupGetList").Head()->m_nCount, 0u);
    EXPECT_EQ(Sys("GroupGet", {Str("piano")}).PtrValue(), 0u);
}

TEST_F(VhSceneRowsTest, PositionsNamesAndFlagsAreReadFromTheGroup) {
    m_pPiano->m_Placement.m_vPosition = {10, 20, 30};
    CPRGroupDesc desc;
    desc.SetPosition({1, 2, 3});
    desc.m_atomName = Symbols.Add("piano_desc");
    // The group now points at a local variable. The last line of the test clears the pointer,
    // since the group outlives the description.
    m_pPiano->m_pDesc = &desc;
    m_pPiano->m_szPosName = "piano by the window";
    const CPoly piano = m_pPiano->ScriptValue();

    EXPECT_EQ(Floats(Sys("GroupGetPos", {piano})), (std::vector<float>{10, 20, 30}));
    // The true flag asks for the position in the description, {1, 2, 3}, instead of the current
    // placement.
    EXPECT_EQ(Floats(Sys("GroupGetPos", {piano, Bool(true)})), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(Sys("GroupGetY", {piano}).RealValue(), 20.0);
    EXPECT_EQ(Sys("GroupGetZ", {piano}).RealValue(), 30.0);
    EXPECT_STREQ(Sys("GroupGetName", {piano}).AsText(), "piano by the window");
    // Gives the atom of the description, "piano_desc", not the group's own name atom "piano" nor
    // the text that GroupGetName returns.
    EXPECT_EQ(Sys("GroupName", {piano}).Word(), desc.m_atomName);
    EXPECT_STREQ(Sys("GroupGetName", {m_thing.ScriptValue()}).AsText(), "photo.jpg");

    // The null group gives every reader its failure value.
    const CPoly null = CPoly::Pointer(0, kAtomFurniture);
    EXPECT_EQ(Floats(Sys("GroupGetPos", {null})), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(Sys("GroupGetX", {null}).RealValue(), 0.0);
    EXPECT_STREQ(Sys("GroupGetName", {null}).AsText(), "");
    EXPECT_EQ(Sys("GroupName", {null}).Word(), 0u);
    m_pPiano->m_pDesc = nullptr;
}

TEST_F(VhSceneRowsTest, OnlyAHungThingIsOnTheWallAndStateIsKept) {
    // Both objects carry the wall flag, so the different answers can come only from what kind of
    // object each one is.
    m_pPiano->m_Placement.m_bOnWall = 1;
    m_thing.m_Placement.m_bOnWall = 1;
    EXPECT_TRUE(IsBool(Sys("GroupIsOnWall", {m_pPiano->ScriptValue()}), false));
    EXPECT_TRUE(IsBool(Sys("GroupIsOnWall", {m_thing.ScriptValue()}), true));

    const CPoly table = m_pTable->ScriptValue();
    // Setting returns the state from before, here the initial 0, and the calls without a value
    // then read 7.
    EXPECT_EQ(Sys("GroupState", {table, Int(7)}).IntValue(), 0);
    EXPECT_EQ(Sys("GroupState", {table}).IntValue(), 7);
    EXPECT_EQ(Sys("GroupState", {table}).IntValue(), 7) << "reading leaves it";

    EXPECT_TRUE(IsBool(Sys("GroupIsFree", {table}), true));
    // The link has two sides, the child entry in the table and the support pointer in the piano,
    // and both are set and undone by hand. While it exists neither end is free: one carries, the
    // other is carried.
    m_pTable->AttachChild(m_pPiano, 0);
    m_pPiano->m_pSupport = m_pTable;
    EXPECT_TRUE(IsBool(Sys("GroupIsFree", {table}), false));
    EXPECT_TRUE(IsBool(Sys("GroupIsFree", {m_pPiano->ScriptValue()}), false));
    m_pTable->DetachChild(m_pPiano);
    m_pPiano->m_pSupport = nullptr;
    EXPECT_TRUE(IsBool(Sys("GroupIsFree", {table}), true)) << "a cleared entry carries nothing";

    m_pTable->m_bNoHeight = 1;
    EXPECT_TRUE(IsBool(Sys("GroupIsClimb", {table}), false));
    m_pTable->m_bNoHeight = 0;
    EXPECT_TRUE(IsBool(Sys("GroupIsClimb", {table}), true));
}

TEST_F(VhSceneRowsTest, TheClipBoxNeedsTwoVectors) {
    m_pPiano->m_vMin = {1, 2, 3};
    m_pPiano->m_vMax = {4, 5, 6};
    // Starts both vectors at 9 so that a write by the refused call would show; that call passes a
    // number where the second vector belongs.
    const CPoly lo = Vec(9, 9, 9), hi = Vec(9, 9, 9);
    EXPECT_TRUE(IsBool(Sys("GroupGetClipBox", {m_pPiano->ScriptValue(), lo, Int(1)}), false));
    EXPECT_EQ(Floats(lo), (std::vector<float>{9, 9, 9}));
    EXPECT_TRUE(IsBool(Sys("GroupGetClipBox", {m_pPiano->ScriptValue(), lo, hi}), true));
    // Without a chunk the recomputed box is the group's own.
    EXPECT_EQ(Floats(lo),
              (std::vector<float>{m_pPiano->m_vMin.x, m_pPiano->m_vMin.y, m_pPiano->m_vMin.z}));
    // The result is compared with the group's box as it stands after the call, not with the 1 to 6
    // set above, since the call may recompute it.
    EXPECT_EQ(Floats(hi),
              (std::vector<float>{m_pPiano->m_vMax.x, m_pPiano->m_vMax.y, m_pPiano->m_vMax.z}));
}

// ---- moving furniture ----

// The positions of the furniture moves a visitor got, in order.
std::vector<std::vector<float>> SentMoves(const CVisSockRecorder& visitor) {
    // Decodes every frame as a furniture move, so a frame of another kind among them fails the
    // test as well.
    std::vector<std::vector<float>> moves;
    for (const std::vector<uint8_t>& frame : visitor.m_sent) {
        wire::CPRGroupMove move;
        EXPECT_TRUE(wire::Read(frame, move));
        moves.push_back({move.vPosition.x, move.vPosition.y, move.vPosition.z});
    }
    return moves;
}

TEST_F(VhSceneRowsTest, SetPosMovesAndTellsTheVisitorsUnlessAskedNotTo) {
    auto pVisitor = Visit(0x0700000Au);
    const CPoly piano = m_pPiano->ScriptValue();
    // The vector form without flags both moves the group and sends one message to the visitor.
    Sys("GroupSetPos", {piano, Vec(50, 0, 60)});
    EXPECT_EQ(Floats(Sys("GroupGetPos", {piano})), (std::vector<float>{50, 0, 60}));
    EXPECT_EQ(m_kinds, std::vector<int32_t>{wire::MG_PRGROUPMOVE});
    EXPECT_EQ(SentMoves(*pVisitor), (std::vector<std::vector<float>>{{50, 0, 60}}));

    // The coordinate form: NIL counts as 0; fNoXMit keeps the move home.
    Sys("GroupSetPos", {piano, Int(70), CPoly::Nil(), Real(80.5), Bool(true), Bool(true)});
    EXPECT_EQ(Floats(Sys("GroupGetPos", {piano})), (std::vector<float>{70, 0, 80.5f}));
    EXPECT_EQ(pVisitor->m_sent.size(), 1u) << "fNoXMit sends nothing";
}

TEST_F(VhSceneRowsTest, MoveGoesInEqualStepsEachOfThemSent) {
    auto pVisitor = Visit(0x0700000Au);
    const CPoly table = m_pTable->ScriptValue();
    // A single step goes straight to the target. It also fixes the starting point for the next
    // move at (10, 0, 20).
    Sys("GroupMove", {table, Int(10), Int(0), Int(20), Int(1)});
    EXPECT_EQ(SentMoves(*pVisitor), (std::vector<std::vector<float>>{{10, 0, 20}}));

    pVisitor->m_sent.clear();
    // From (10, 0, 20) to (50, 4, -20) in 4 steps gives a step of (10, 1, -10), so the visitor
    // gets four messages and the last one is the target itself.
    Sys("GroupMove", {table, Int(50), Real(4.0), Int(-20), Int(4)});
    EXPECT_EQ(SentMoves(*pVisitor), (std::vector<std::vector<float>>{
                                        {20, 1, 10}, {30, 2, 0}, {40, 3, -10}, {50, 4, -20}}));

    pVisitor->m_sent.clear();
    // Zero and negative step counts must neither divide nor jump to the target: nothing is sent
    // and the table stays where it was.
    for (int32_t nSteps : {0, -2}) Sys("GroupMove", {table, Int(0), Int(0), Int(0), Int(nSteps)});
    EXPECT_TRUE(pVisitor->m_sent.empty());
    EXPECT_EQ(Floats(Sys("GroupGetPos", {table})), (std::vector<float>{50, 4, -20}));
}

TEST_F(VhSceneRowsTest, AStaleOrForeignGroupPointerIsRefusedUntouched) {
    auto pVisitor = Visit(0x0700000Au);
    CPoly stale;
    {
        // The handle is taken while the group lives and the group dies at the end of the block,
        // which leaves a stale handle behind.
        auto pGone = std::make_unique<CPRGroup>();
        pGone->m_nKind = GT_PR;
        stale = pGone->ScriptValue();
    }
    // An actor's handle claimed as furniture.
    std::shared_ptr<CActor> pActor = NewActorObject();
    // The handle number is a live one, but it belongs to an actor; claiming the furniture class
    // must not be enough to have it treated as a group.
    const CPoly foreign = CPoly::Pointer(pActor->SelfValue().PtrValue(), kAtomFurniture);
    // A handle of another class holds whatever its owner put there.
    const uint32_t hOther = platform::HandleTable().Add(kAtomThing, std::make_shared<int>(7));
    const CPoly other = CPoly::Pointer(hOther, kAtomThing);
    for (const CPoly& bad : {stale, foreign, other, CPoly::Pointer(0, kAtomFurniture)}) {
        Sys("GroupSetPos", {bad, Vec(1, 2, 3)});
        Sys("GroupMove", {bad, Int(1), Int(2), Int(3), Int(2)});
        EXPECT_TRUE(IsBool(Sys("GroupSetOpa", {bad, Int(50)}), false));
        EXPECT_TRUE(IsBool(Sys("GroupSfx", {bad, Int(0)}), false));
        Sys("GroupSay", {bad, Str("boo"), CPoly::Nil(), Int(0)});
    }
    // The handle table is shared, so the entry made here is freed again.
    platform::HandleTable().Free(hOther);
    EXPECT_TRUE(pVisitor->m_sent.empty());
    EXPECT_TRUE(m_kinds.empty());
    // A thing is placeable, but it is no furniture.
    EXPECT_TRUE(IsBool(Sys("GroupSetOpa", {m_thing.ScriptValue(), Int(50)}), false));
}

TEST_F(VhSceneRowsTest, OnlyTheExplosionIsPlayedAndOnlyWithAChunk) {
    const CPoly piano = m_pPiano->ScriptValue();
    const int32_t nChunk = m_pPiano->m_nChunk;
    ASSERT_GE(nChunk, 0);
    // The chunk index is put back right after this call, because the later effects need the real
    // faces.
    m_pPiano->m_nChunk = -1;
    EXPECT_TRUE(IsBool(Sys("GroupSfx", {piano, Int(0)}), false)) << "no chunk";
    m_pPiano->m_nChunk = nChunk;
    CVector lo, hi;
    // The corners of the faces are noted before the refused effect and compared afterwards, which
    // shows that it left the geometry alone.
    TheScene()->GetFPolyChunkBBox(nChunk, lo, hi);

    EXPECT_TRUE(IsBool(Sys("GroupSfx", {piano, Int(1)}), false)) << "GSFX_FLATTEN";
    CVector lo2, hi2;
    TheScene()->GetFPolyChunkBBox(nChunk, lo2, hi2);
    EXPECT_EQ(std::vector<float>({lo.x, lo.y, hi.x, hi.y}),
              std::vector<float>({lo2.x, lo2.y, hi2.x, hi2.y}));

    EXPECT_TRUE(IsBool(Sys("GroupSfx", {piano, Int(0), Int(5), Int(2), Int(1)}), true));
}

TEST_F(VhSceneRowsTest, ShowingFadingTurningAndColouringReachTheFurniture) {
    const CPoly piano = m_pPiano->ScriptValue();
    EXPECT_TRUE(IsBool(Sys("GroupSetVis", {piano, Bool(false)}), true));
    EXPECT_EQ(m_pPiano->m_Placement.m_bVisible, 0);
    // The loose thing is in no space, and still its visibility can be set.
    EXPECT_TRUE(IsBool(Sys("GroupSetVis", {m_thing.ScriptValue(), Bool(true), Bool(false)}), true))
        << "any placeable object";
    EXPECT_EQ(m_thing.m_Placement.m_bVisible, 1);
    EXPECT_TRUE(IsBool(Sys("GroupSetVis", {CPoly::Pointer(0, kAtomFurniture), Bool(true)}), false));

    EXPECT_TRUE(IsBool(Sys("GroupSetOpa", {piano, Int(40)}), true));
    EXPECT_EQ(m_pPiano->m_Placement.m_nOpacity, 40);

    // A copy, not a reference, or the comparison after the turn would compare the matrix with
    // itself.
    const CMatrix before = m_pPiano->m_Placement.m_mOrientation;
    Sys("GroupRotate", {piano, Int(0), Int(90), Int(0)});
    EXPECT_NE(std::memcmp(before.m, m_pPiano->m_Placement.m_mOrientation.m, sizeof before.m), 0);

    // The colour is kept in the group, and the balloon that a later GroupSay makes takes it from
    // there.
    Sys("GroupSetTalkColor", {piano, Int(3)});
    EXPECT_EQ(m_pPiano->m_nBalloonColor, 3);
    Sys("GroupSay", {piano, Str("hm")});
    ASSERT_TRUE(m_pPiano->m_pBalloon);
    EXPECT_EQ(m_pPiano->m_pBalloon->m_nColor, 3);
}

// ---- speaking ----

TEST_F(VhSceneRowsTest, SayShowsTheBalloonLogsItAndSendsItToTheSpaceNamed) {
    auto pVisitor = Visit(0x0700000Au);
    // Makes the log view count as open; without a window nothing would be logged even with a name
    // given.
    m_env->m_pShell->m_fnLogViewWindow = [] { return 1u; };
    const CPoly piano = m_pPiano->ScriptValue();

    Sys("GroupSay", {piano, Str("la la")});
    ASSERT_TRUE(m_pPiano->m_pBalloon);
    EXPECT_EQ(m_pPiano->m_pBalloon->m_strText, "la la");
    EXPECT_TRUE(pVisitor->m_sent.empty()) << "no space named";
    EXPECT_TRUE(ShellCalls("LogViewSendEntry").empty()) << "no log name";

    // The third argument names the speaker in the log and the fourth names the space to send to.
    // The call above gave neither, and so neither logged nor sent.
    Sys("GroupSay", {piano, Str("la la"), Str("Pianist"), Int(0)});
    ASSERT_EQ(pVisitor->m_sent.size(), 1u);
    // The whole frame is compared with a stored one, so a change in the layout of the message
    // shows even if reader and writer change together.
    EXPECT_EQ(pVisitor->m_sent[0], wiretest::GoldenFrame(kVisitGolden, "GroupSay"));
    const std::string strAtom = std::to_string(Symbols.Find("Pianist"));
    EXPECT_EQ(ShellCalls("LogViewSendEntry"),
              std::vector<std::string>{"LogViewSendEntry la la " + strAtom + " 8 0"});

    Sys("GroupSay", {piano, Str("")});
    EXPECT_FALSE(m_pPiano->m_pBalloon) << "an empty text takes the balloon away";
}

TEST_F(VhSceneRowsTest, EachLoggedLineIsItsOwnRecordCutAt400Characters) {
    m_env->m_pShell->m_fnLogViewWindow = [] { return 1u; };
    const CPoly piano = m_pPiano->ScriptValue();
    // 50 characters over the limit of 400, so the cut has to be visible in the second record.
    const std::string strLong(450, 'x');
    Sys("GroupSay", {piano, Str("first"), Str("A")});
    Sys("GroupSay", {piano, Str(strLong.c_str()), Str("A")});
    const std::vector<std::string> calls = ShellCalls("LogViewSendEntry");
    ASSERT_EQ(calls.size(), 2u);
    // Both records are read after the second call. If the lines shared one buffer, the first would
    // now hold the long text.
    EXPECT_EQ(calls[0].rfind("LogViewSendEntry first ", 0), 0u) << "not overwritten";
    // The two checks together fix the length at exactly 400: a run of 400 is followed by the blank
    // before the next value, and no run of 401 exists.
    EXPECT_NE(calls[1].find(std::string(400, 'x') + " "), std::string::npos);
    EXPECT_EQ(calls[1].find(std::string(401, 'x')), std::string::npos);
}

TEST_F(VhSceneRowsTest, WithoutALogWindowNothingIsLogged) {
    // The same call with a log name as above; what differs is that this test provides no log
    // window.
    Sys("GroupSay", {m_pPiano->ScriptValue(), Str("hi"), Str("A")});
    EXPECT_TRUE(ShellCalls("LogViewSendEntry").empty());
}

// ---- regions ----

TEST_F(VhSceneRowsTest, RegionsGiveTheirCentreAndOutline) {
    const CPoly centre = Sys("RegionCenter", {Int(0)});
    const CRegion& region = m_room.m_pRegions[0];
    EXPECT_EQ(Floats(centre), (std::vector<float>{region.m_fCenterX, 0, region.m_fCenterZ}));

    const std::vector<double> outline = Reals(Sys("RegionBoundary", {Int(0)}));
    // Five corners with x and z each make 10 numbers, in the order in which the region lists its
    // vertices.
    ASSERT_EQ(outline.size(), 10u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(outline[2 * i], kCorners[i][0]);
        EXPECT_EQ(outline[2 * i + 1], kCorners[i][1]);
    }
    // With the flag the result is the bounding box as smallest x, smallest z, largest x, largest
    // z; the 500 comes from the corner (500, 200).
    EXPECT_EQ(Reals(Sys("RegionBoundary", {Int(0), Bool(true)})),
              (std::vector<double>{0, 0, 500, 400}));

    // The room has one region, so 1 is the first index outside. A bad index gives a zero vector
    // here and an empty array from RegionBoundary.
    EXPECT_EQ(Floats(Sys("RegionCenter", {Int(1)})), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(Sys("RegionBoundary", {Int(-1)}).Head()->m_nCount, 0u);
    g_pCurrentRoom = nullptr;
    EXPECT_EQ(Sys("RegionBoundary", {Int(0)}).Head()->m_nCount, 0u);
}

// ---- servants ----

TEST_F(VhSceneRowsTest, ARenamedServantIsFoundUnderTheNewNameOnly) {
    const CPoly servant = Sys("ServantAdd", {Str("Bot0"), Str("BOX"), Str("BOX")});
    ASSERT_EQ(servant.Tag(), kPolyPointer);
    ASSERT_NE(servant.PtrValue(), 0u);
    EXPECT_EQ(Sys("ServantGet", {Str("Bot0")}).PtrValue(), servant.PtrValue());

    Sys("ServantSetName", {servant, Str("Butler")});
    EXPECT_EQ(Sys("ServantGet", {Str("Butler")}).PtrValue(), servant.PtrValue());
    // The old name must stop finding the servant, so renaming has to change the lookup and not add
    // a second entry.
    EXPECT_EQ(Sys("ServantGet", {Str("Bot0")}).PtrValue(), 0u);

    EXPECT_TRUE(IsBool(Sys("ServantRemove", {servant}), true));
    EXPECT_EQ(Sys("ServantGet", {Str("Butler")}).PtrValue(), 0u);
    EXPECT_TRUE(IsBool(Sys("ServantRemove", {servant}), false)) << "the handle is stale now";
}

TEST_F(VhSceneRowsTest, APlacedServantStopsAndStandsOnTheGround) {
    const CPoly servant = Sys("ServantAdd", {Str("Bot0"), Str("BOX"), Str("BOX")});
    CActor* pActor = FindServantByAtom(Symbols.Find("Bot0"));
    ASSERT_NE(pActor, nullptr);
    // Gives the servant a walk in progress, so that the test can see PutAtPos cancel it; otherwise
    // it would go on walking from its new place.
    pActor->m_vTarget = {300, 0, 300};
    Sys("ServantPutAtPos", {servant, Int(40), Real(60.0), Int(0), Int(90)});
    EXPECT_EQ(pActor->m_vTarget.x, kNoTarget) << "the walk ended";
    EXPECT_FLOAT_EQ(pActor->m_vPos.x, 40.0f);
    EXPECT_FLOAT_EQ(pActor->m_vPos.z, 60.0f);
    // 90 degrees arrive as pi / 2, compared with a small tolerance for the conversion.
    EXPECT_NEAR(pActor->m_fRotY, 1.5707963f, 1e-5);
    Sys("ServantRemove", {servant});
}

TEST_F(VhSceneRowsTest, SayWritesTheLogDirectlyAndShoutPostsItsOwnRecord) {
    m_env->m_pShell->m_fnLogViewWindow = [] { return 1u; };
    const CPoly servant = Sys("ServantAdd", {Str("Bot0"), Str("BOX"), Str("BOX")});
    CActor* pActor = FindServantByAtom(Symbols.Find("Bot0"));
    ASSERT_NE(pActor, nullptr);
    // Set to 5 while the shouts below are expected with 7, so the colour in the log record is not
    // simply the talk colour.
    pActor->m_nTalkColor = 5;
    const std::string strAtom = std::to_string(pActor->m_atomName);

    Sys("ServantSay", {servant, Str("welcome")});
    EXPECT_TRUE(ShellCalls("LogViewSendEntry").empty()) << "the main thread writes directly";
    EXPECT_EQ(ShellCalls("LogViewAddSpeakerLines").size(), 1u);

    // Two shouts in a row, so that a buffer shared by the posted records would show "now" twice.
    Sys("ServantShout", {servant, Str("dinner")});
    Sys("ServantShout", {servant, Str("now")});
    EXPECT_EQ(ShellCalls("LogViewSendEntry"),
              (std::vector<std::string>{"LogViewSendEntry dinner " + strAtom + " 7 0",
                                        "LogViewSendEntry now " + strAtom + " 7 0"}));
    Sys("ServantRemove", {servant});
}

// ---- sprites ----

std::unique_ptr<CSpriteSet> OneFrameSet() {
    auto pSet = std::make_unique<CSpriteSet>();
    // 2 pixels of 2 bytes in 2 rows make 8 bytes. The value is not 0, because SpritePixels counts
    // the pixels that differ from the cleared target.
    std::vector<uint8_t> pixels(4 * 2, 0x11);  // 2 x 2, 16-bit
    pSet->AddFrame(0, 0, pixels.data(), 2, 2, uint32_t(pixels.size()), 0, 0);
    return pSet;
}

// The pixels a sprite pass draws into a cleared 32 x 24 target.
int32_t SpritePixels() {
    DIBHandle hDIB = DIBCreate(32, 24, 16);
    CSoftRenderer* pRenderer = TheSoftRenderer();
    pRenderer->SetTarget(hDIB.Lock(), DIBBits(hDIB.Lock()), 16);
    // 32 x 24 pixels of 2 bytes each; whatever is not 0 after the pass was drawn by a sprite.
    std::memset(DIBBits(hDIB.Lock()), 0, 32 * 24 * 2);
    pRenderer->ClearDepthRect({0, 0, 32, 24});
    // Tells the scene that the depth buffer is ready for this pass; the flag is taken back right
    // after, as it is global state.
    SceneState().bDepthCleared = true;
    TheScene()->RenderSprites(nullptr, true);
    SceneState().bDepthCleared = false;
    const uint16_t* p = reinterpret_cast<const uint16_t*>(DIBBits(hDIB.Lock()));
    const int32_t n = int32_t(std::count_if(p, p + 32 * 24, [](uint16_t v) { return v != 0; }));
    // The renderer holds raw pointers into the bitmap, so it has to let go of them before hDIB
    // leaves scope.
    pRenderer->SetTarget(nullptr, nullptr, 16);
    return n;
}

TEST_F(VhSceneRowsTest, AMissingSpriteSetIsReportedAndAnEmptySpriteStaysHiddenTillShown) {
    // This set is the fallback: when the named one is missing, the sprite is made from it and a
    // valid index is still returned. The next test leaves it out and gets -1.
    ASSERT_TRUE(TheAgency()->StoreSprite("__Empty", *OneFrameSet()));
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    const int32_t n = Sys("SpriteAdd", {Str("bird"), Str("nosuch"), Bool(true)}).IntValue();
    ASSERT_GE(n, 0);
    std::vector<std::string> problems;
    for (const std::string& call : toolkit->m_rec.Calls())
        if (call.rfind("ProblemDlg", 0) == 0) problems.push_back(call);
    EXPECT_EQ(problems, std::vector<std::string>{"ProblemDlg 522 nosuch null null null"});
    EXPECT_EQ(Sys("SpriteGet", {Str("bird")}).IntValue(), n);
    CSceneSprite* pSprite = TheScene()->Sprite(n);
    ASSERT_NE(pSprite, nullptr);
    EXPECT_EQ(pSprite->m_fHeight, 100.0f);
    // The true third argument of SpriteAdd becomes this flag.
    EXPECT_EQ(pSprite->m_nFlags, kSpriteFixed);

    Sys("SpriteSetPos", {Int(n), Int(10), Int(10), Int(0)});
    EXPECT_EQ(SpritePixels(), 0) << "hidden";
    // Returns the visibility from before the call, so false here means that it was hidden, not
    // that the call failed.
    EXPECT_TRUE(IsBool(Sys("SpriteSetVis", {Int(n), Bool(true)}), false));
    EXPECT_TRUE(TheScene()->m_bSpritesChanged);
    // The frame of 2 x 2 pixels is drawn at its own size, which makes 4.
    EXPECT_EQ(SpritePixels(), 4);

    EXPECT_TRUE(IsBool(Sys("SpriteRemove", {Str("bird")}), true));
    EXPECT_EQ(Sys("SpriteGet", {Str("bird")}).IntValue(), -1);
    EXPECT_TRUE(IsBool(Sys("SpriteRemove", {Str("bird")}), false));
}

TEST_F(VhSceneRowsTest, WithoutEvenTheEmptySetNoSpriteIsAdded) {
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    EXPECT_EQ(Sys("SpriteAdd", {Str("bird"), Str("nosuch")}).IntValue(), -1);
    EXPECT_EQ(Sys("SpriteGet", {Str("bird")}).IntValue(), -1);
}

TEST_F(VhSceneRowsTest, FacingAndHeightShareOneValueAndIndicesOutsideTheTableAreRefused) {
    ASSERT_TRUE(TheAgency()->StoreSprite("tree", *OneFrameSet()));
    const int32_t n = Sys("SpriteAdd", {Str("oak"), Str("tree")}).IntValue();
    ASSERT_GE(n, 0);
    // A new sprite has the height 100, and setting the facing returns that 100. Setting the height
    // next returns the 45 just given as facing, so the two calls overwrite each other.
    EXPECT_EQ(Sys("SpriteSetFacing", {Int(n), Int(45)}).RealValue(), 100.0);
    EXPECT_EQ(Sys("SpriteSetHeight", {Int(n), Real(80)}).RealValue(), 45.0);
    EXPECT_EQ(Sys("SpriteSetPhase", {Int(n), Int(3)}).IntValue(), 0);
    EXPECT_EQ(Sys("SpriteSetPhase", {Int(n), Int(4)}).IntValue(), 3);
    Sys("SpriteSetPos", {Int(n), Vec(1, 2, 3)});
    EXPECT_EQ(Sys("SpriteGetY", {Int(n)}).RealValue(), 2.0);
    Sys("SpriteSetRgn", {Int(n), Int(0)});
    EXPECT_EQ(TheScene()->Sprite(n)->m_nRegion, 0);

    const int32_t nCount = TheScene()->SpriteCount();
    // One below the table, the first index past its end, and one further out. The failure value
    // depends on the function: -1 for height, facing and phase, false for visibility and 0 for a
    // coordinate.
    for (int32_t nBad : {-1, nCount, nCount + 5}) {
        SCOPED_TRACE(nBad);
        EXPECT_EQ(Sys("SpriteSetHeight", {Int(nBad), Int(1)}).RealValue(), -1.0);
        EXPECT_EQ(Sys("SpriteSetFacing", {Int(nBad), Int(1)}).RealValue(), -1.0);
        EXPECT_EQ(Sys("SpriteSetPhase", {Int(nBad), Int(1)}).IntValue(), -1);
        EXPECT_TRUE(IsBool(Sys("SpriteSetVis", {Int(nBad), Bool(true)}), false));
        EXPECT_EQ(Sys("SpriteGetX", {Int(nBad)}).RealValue(), 0.0);
        Sys("SpriteSetPos", {Int(nBad), Int(9), Int(9), Int(9)});
        Sys("SpriteSetRgn", {Int(nBad), Int(9)});
    }
    // The refused calls tried to write 9, so the old position and region show that none of them
    // reached this sprite.
    EXPECT_EQ(Sys("SpriteGetX", {Int(n)}).RealValue(), 1.0);
    EXPECT_EQ(TheScene()->Sprite(n)->m_nRegion, 0);
    EXPECT_TRUE(IsBool(Sys("SpriteRemove", {Int(-1)}), false));
    EXPECT_TRUE(IsBool(Sys("SpriteRemove", {Int(n)}), true));
}

// ---- textures and lights ----

TEST_F(VhSceneRowsTest, TexturesAreCountedAndAMissingOneChangesNothing) {
    CTexMan* pTexMan = TheTexMan();
    ASSERT_NE(pTexMan, nullptr);
    // Switched back at the end of the test, because the texture manager is shared.
    pTexMan->SetQuiet(true);
    const int32_t nSlots = pTexMan->Count();
    EXPECT_EQ(Sys("TexGet", {Str("nosuchtexture")}).IntValue(), -1);
    // A failed TexGet must not leave a reference on any slot. The table itself may have grown,
    // which is why the next check allows a larger count.
    for (int32_t n = 0; n < pTexMan->Count(); ++n) EXPECT_EQ(pTexMan->RefCount(n), 0) << n;
    EXPECT_LE(nSlots, pTexMan->Count());

    const int32_t n = pTexMan->CreateBlankTex(4, 4, "blank");
    ASSERT_GE(n, 0);
    EXPECT_EQ(pTexMan->RefCount(n), 0);
    Sys("TexRelease", {Int(n)});
    EXPECT_EQ(pTexMan->RefCount(n), 0) << "never below 0";
    // Two references, one release: the count falls to 1 and the slot stays in use. The failed
    // replacement below must not touch that count.
    pTexMan->AddRefTex(n);
    pTexMan->AddRefTex(n);
    Sys("TexRelease", {Int(n)});
    EXPECT_EQ(pTexMan->RefCount(n), 1);
    EXPECT_TRUE(IsBool(Sys("TexReplace", {Int(n), Str("nosuchtexture")}), false));
    // Drops the last reference and purges in the same call, so the slot is already empty when the
    // call returns.
    Sys("TexRelease", {Int(n), Bool(true)});
    EXPECT_EQ(pTexMan->RefCount(n), 0);
    EXPECT_FALSE(pTexMan->Occupied(n)) << "the purge unloaded the unused slot";
    pTexMan->SetQuiet(false);
}

TEST_F(VhSceneRowsTest, AStoredTextureIsBorrowedAndCountedOnEachGet) {
    CTexMan* pTexMan = TheTexMan();
    const int32_t nBlank = pTexMan->CreateBlankTex(4, 4, "plank");
    ASSERT_GE(nBlank, 0);
    EXPECT_TRUE(IsBool(Sys("TexPut", {Int(nBlank)}), true));
    EXPECT_TRUE(IsBool(Sys("TexPut", {Int(-1)}), false));
    // Empties the slot, so the TexGet below has to fetch the texture from where TexPut stored it
    // and cannot find it still loaded.
    pTexMan->FreeSlot(nBlank);

    const int32_t n = Sys("TexGet", {Str("plank")}).IntValue();
    ASSERT_GE(n, 0);
    EXPECT_EQ(pTexMan->RefCount(n), 1);
    // A second request for the same name shares the slot and raises the count from 1 to 2, so each
    // TexGet needs its own release.
    EXPECT_EQ(Sys("TexGet", {Str("plank")}).IntValue(), n);
    EXPECT_EQ(pTexMan->RefCount(n), 2);
    EXPECT_EQ(pTexMan->BitCount(n), 16);
    EXPECT_TRUE(IsBool(Sys("TexReplace", {Int(n), Str("plank")}), true));
    EXPECT_EQ(Sys("TexGet", {Str("plank")}).IntValue(), n) << "the index is kept";
}

TEST_F(VhSceneRowsTest, LightsOutsideTheRangeOrWithoutARoomAreLeftAlone) {
    const uint32_t nFrames = SceneState().nFrameCounter;
    EXPECT_EQ(Sys("LightSetLux", {Int(8), Real(1.0)}).RealValue(), 0.0);
    EXPECT_EQ(Sys("LightSetLux", {Int(-1), Real(1.0)}).RealValue(), 0.0);
    // A refused change must not advance the frame counter, so the calls with 8 and -1 leave it as
    // it was.
    EXPECT_EQ(SceneState().nFrameCounter, nFrames);
    // Returns the old brightness, the 0.5 from BuildRoom. A refused call returns 0.0, which a
    // script cannot tell from a light that was dark.
    EXPECT_EQ(Sys("LightSetLux", {Int(2), Real(0.75)}).RealValue(), 0.5);
    EXPECT_FLOAT_EQ(m_room.m_afLux[2], 0.75f);
    Sys("LightSetPos", {Int(2), Int(1), Int(2), Int(3)});
    EXPECT_EQ(m_room.m_avLight[2].y, 2.0f);
    Sys("LightSetPos", {Int(8), Int(1), Int(2), Int(3)});
    g_pCurrentRoom = nullptr;
    EXPECT_EQ(Sys("LightSetLux", {Int(2), Real(1.0)}).RealValue(), 0.0);
    // The room object still exists although it is no longer current, so its light must have kept
    // the 0.75.
    EXPECT_FLOAT_EQ(m_room.m_afLux[2], 0.75f);
}

// ---- cameras ----

TEST_F(VhSceneRowsTest, CamerasAreCountedAndReadWithTheirFirst32Regions) {
    EXPECT_EQ(Sys("CamGetAmount").IntValue(), 2);
    const CPoly eye = Vec(0, 0, 0), target = Vec(0, 0, 0), up = Vec(0, 0, 0);
    // Camera 1 has the regions 3 and 40, but 40 is past the first 32 and so is missing from the
    // list.
    EXPECT_EQ(Ints(Sys("CamGetInfo", {Int(1), eye, target, up})), std::vector<int32_t>{3});
    EXPECT_EQ(Floats(eye), (std::vector<float>{200, 150, 50}));
    EXPECT_EQ(Floats(target), (std::vector<float>{200, 100, 200}));

    const CPoly untouched = Vec(7, 7, 7);
    // 2 is the number of cameras and so the first bad index. The next call has a good index but a
    // number in place of the target vector, and it must not write the eye either.
    EXPECT_EQ(Sys("CamGetInfo", {Int(2), untouched, target, up}).Head()->m_nCount, 0u);
    EXPECT_EQ(Sys("CamGetInfo", {Int(0), untouched, Int(1), up}).Head()->m_nCount, 0u);
    EXPECT_EQ(Floats(untouched), (std::vector<float>{7, 7, 7}));

    g_pCurrentRoom = nullptr;
    // -1 means that there is no room, which keeps it apart from a room with 0 cameras.
    EXPECT_EQ(Sys("CamGetAmount").IntValue(), -1);
}

TEST_F(VhSceneRowsTest, ChangingACameraRebuildsItAndRefusesTheCount) {
    // A full copy, compared byte by byte after the refused call, so a change to any member would
    // show.
    const SceneView before = m_room.m_pCameras[1];
    EXPECT_TRUE(
        IsBool(Sys("CamChange", {Int(2), Vec(1, 2, 3), Vec(4, 5, 6), CPoly::Nil()}), false));
    EXPECT_EQ(std::memcmp(&before, &m_room.m_pCameras[1], sizeof before), 0);
    EXPECT_EQ(m_room.m_bCamerasChanged, 0);

    // 3 is kept, 300 and -1 lie outside 0 to 255, 40.4 is rounded to 40, and the string is
    // skipped. That leaves the regions 3 and 40.
    CPoly values[] = {Int(3), Int(300), Real(40.4), Int(-1), Str("x")};
    const CPoly array = ArrayBuildFrom(CurrentRuntimeThread(), values, 5);
    EXPECT_TRUE(IsBool(
        Sys("CamChange", {Int(1), Vec(0, 100, 0), Vec(0, 100, 50), array, Real(12.5)}), true));
    const SceneView& camera = m_room.m_pCameras[1];
    EXPECT_EQ(m_room.m_bCamerasChanged, 1);
    EXPECT_EQ(camera.m_vEye.z, 0.0f);
    // The view runs from z = 0 towards z = 50. The stored target keeps that direction but is
    // placed 6 units from the eye, hence z = 6 and not 50.
    EXPECT_NEAR(camera.m_vTarget.z, 6.0f, 1e-4) << "the target 6 units along the view";
    EXPECT_EQ(camera.m_dNear, 12.5);
    std::vector<int32_t> bits;
    for (int32_t n = 0; n < 256; ++n)
        if (camera.m_abRegions[n / 8] & (1u << (n % 8))) bits.push_back(n);
    EXPECT_EQ(bits, (std::vector<int32_t>{3, 40})) << "0..255 only, REAL rounded";
}

TEST_F(VhSceneRowsTest, SelectingARoomCameraFollowsTheStageModeSetting) {
    // With this setting even a valid camera is refused. It is then set to 0, so that the later
    // failures come from the index and from the missing room.
    RegPutString("Owner", "OwnerStageModeType", "2");
    EXPECT_TRUE(IsBool(Sys("CamSelect", {Int(0)}), false));
    RegPutString("Owner", "OwnerStageModeType", "0");
    EXPECT_TRUE(IsBool(Sys("CamSelect", {Int(2)}), false)) << "no such camera";
    EXPECT_TRUE(IsBool(Sys("CamSelect", {Int(0)}), true));
    g_pCurrentRoom = nullptr;
    EXPECT_TRUE(IsBool(Sys("CamSelect", {Int(0)}), false));
}

TEST_F(VhSceneRowsTest, TheCameraRowsOfTheMainThreadRefuseOtherThreads) {
    // The function to call and the source line its exception is expected to report; a change to
    // the reported line must be followed here.
    struct Case {
        const char* pszName;
        int nLine;
    };
    // The other thread is handed the main thread's runtime object, so the call differs from a
    // valid one only in the system thread it runs on.
    RuntimeThread& thread = CurrentRuntimeThread();
    for (const Case& c :
         {Case{"CamGetCur", 8438}, Case{"CamSelect", 8542}, Case{"CamChange", 8607}}) {
        SCOPED_TRACE(c.pszName);
        sysfunctest::CRecordedBoxes boxes;
        const SysfuncRecord* pRecord = SysfuncLookupName(c.pszName);
        ASSERT_NE(pRecord, nullptr);
        int nLine = 0;
        std::thread other([&] {
            CPoly args[6] = {Int(0)};
            // The exception must be caught inside the thread function, as one that leaves it would
            // end the whole program.
            try {
                pRecord->m_pHandler(thread, args, pRecord->m_nMaxArgs);
            } catch (const CScriptException& e) {
                nLine = e.Line();
            }
        });
        // The join comes before nLine is read, so the two threads do not touch it at the same
        // time.
        other.join();
        EXPECT_EQ(nLine, c.nLine);
        EXPECT_EQ(boxes.m_texts, std::vector<std::string>{"Wrong Thread"});
        EXPECT_EQ(m_room.m_bCamerasChanged, 0);
    }
}

TEST_F(VhSceneRowsTest, TheViewSwitchesAndValues) {
    EXPECT_EQ(Sys("CamSpeed").RealValue(), 2.5);
    EXPECT_EQ(Sys("CamSpeed").RealValue(), 2.5) << "asking changes nothing";
    // Returns the old speed 2.5 while storing 4, as the next query shows.
    EXPECT_EQ(Sys("CamSpeed", {Int(4)}).RealValue(), 2.5);
    EXPECT_EQ(Sys("CamSpeed").RealValue(), 4.0);

    EXPECT_TRUE(IsBool(Sys("CamSetView", {CPoly::Nil(), Real(55.0)}), true));
    // NIL was given for the rotation, which then reads pi, while the zoom takes the given 55.
    EXPECT_FLOAT_EQ(VhSwitches().m_fStdCamRotation.load(), 3.14159274f);
    EXPECT_FLOAT_EQ(VhSwitches().m_fStdCamZoom.load(), 55.0f);

    // A plain number is not a colour and gives -1; the call with a colour value finds a palette
    // entry.
    EXPECT_EQ(Sys("GetPalIdx", {Int(5)}).IntValue(), -1);
    EXPECT_GE(Sys("GetPalIdx", {CPoly::Color(0x0000FF)}).IntValue(), 0);
    // With no render target set, the size is reported as 640 x 480. The block below sets a 32 x 24
    // bitmap and gets its size instead.
    EXPECT_EQ(Sys("GetRenderInfo", {Int(0)}).IntValue(), 640);
    EXPECT_EQ(Sys("GetRenderInfo", {Int(1)}).IntValue(), 480);
    EXPECT_EQ(Sys("GetRenderInfo", {Int(2)}).IntValue(), -1);
    {
        DIBHandle hDIB = DIBCreate(32, 24, 16);
        TheSoftRenderer()->SetTarget(hDIB.Lock(), DIBBits(hDIB.Lock()), 16);
        EXPECT_EQ(Sys("GetRenderInfo", {Int(0)}).IntValue(), 32);
        EXPECT_EQ(Sys("GetRenderInfo", {Int(1)}).IntValue(), 24);
        // Detached inside the block, before the bitmap that the renderer points into goes away.
        TheSoftRenderer()->SetTarget(nullptr, nullptr, 16);
    }

    // Kept because the calls below change this switch on the shared scene; the last line puts it
    // back.
    const bool bAuto = TheScene()->m_bAutoCamera;
    EXPECT_TRUE(IsBool(Sys("SetOptiCam", {Int(1)}), bAuto));
    EXPECT_FALSE(TheScene()->m_bAutoCamera) << "a non-BOOL turns it off";
    // Returns the switch from before the call: false now, then true for the query, after which it
    // is turned off again for later tests.
    EXPECT_TRUE(IsBool(Sys("ChunkPolyHide", {Bool(true)}), false));
    EXPECT_TRUE(IsBool(Sys("ChunkPolyHide"), true));
    EXPECT_EQ(TheScene()->m_nHideNewFaces, 1);
    Sys("ChunkPolyHide", {Bool(false)});
    TheScene()->m_bAutoCamera = bAuto;
}

TEST_F(VhSceneRowsTest, FindPutPlaceWritesTheScriptsVector) {
    const CPoly vec = Vec(5, 6, 7);
    // 0 means success. The place found is written into the vector that was passed, so the 5, 6, 7
    // given become 0, 0, 0.
    EXPECT_EQ(Sys("FindPutPlace", {vec}).IntValue(), 0);
    EXPECT_EQ(Floats(vec), (std::vector<float>{0, 0, 0})) << "changed in place";
    EXPECT_EQ(Sys("FindPutPlace", {vec, Int(2 | 4)}).IntValue(), -1);  // FP_OWNER_VIS, FP_NO_STACK
    // A number instead of a vector leaves nowhere to write the place, so the call fails just as it
    // does without a room.
    EXPECT_EQ(Sys("FindPutPlace", {Int(3)}).IntValue(), -1);
    g_pCurrentRoom = nullptr;
    EXPECT_EQ(Sys("FindPutPlace", {vec}).IntValue(), -1);
}

TEST_F(VhSceneRowsTest, SnapshotGuardsItsPathAndAlwaysFails) {
    EXPECT_TRUE(IsBool(Sys("Snapshot"), false));
    // A path inside the program folder gets past the check and the result is still false; the path
    // outside it below throws instead.
    EXPECT_TRUE(IsBool(Sys("Snapshot", {Str((ProgramFolder() + "shot.bmp").c_str())}), false));
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    const SysfuncRecord* pRecord = SysfuncLookupName("Snapshot");
    ASSERT_NE(pRecord, nullptr);
    CPoly args[5] = {Str("/etc/x.bmp")};
    EXPECT_THROW(pRecord->m_pHandler(CurrentRuntimeThread(), args, 5), CScriptException);
}

TEST_F(VhSceneRowsTest, GameModeOnShowsTheActorsView) {
    EXPECT_TRUE(IsBool(Sys("GameMode"), false));
    // Switched on first, so that the test can see game mode turn the room camera off.
    TheScene()->m_bRoomCamera = true;
    EXPECT_TRUE(IsBool(Sys("GameMode", {Bool(true)}), false));
    EXPECT_TRUE(IsBool(Sys("GameMode"), true));
    EXPECT_FALSE(TheScene()->m_bRoomCamera);
    // With the actor's view showing there is no current room camera, and the result is -1.
    EXPECT_EQ(Sys("CamGetCur").IntValue(), -1);
    Sys("GameMode", {Bool(false)});
}

}  // namespace
