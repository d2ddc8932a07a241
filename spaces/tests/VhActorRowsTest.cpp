// The actor functions of the house-and-visitor module over the real script system, actors,
// puppet table, scene with a small room, texture manager and agency: live actors on posed
// templates with part meshes on scene chunks; the shell and the peers are faked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/world/Actor.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/testing/ActorRowsFixture.h"
#include "actors/world/testing/PartsFixture.h"
#include "base/testing/SpacesPortFake.h"
#include "base/image/Dib.h"
#include "base/world/SceneTools.h"
#include "geometry/Box.h"
#include "geometry/Matrix.h"
#include "geometry/TriMesh.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/runtime/KeywordAtoms.h"
#include "spaces/Agency.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/vhcall/VhActor.h"
#include "spaces/vhcall/VhCall.h"
#include "testsupport/TempFolder.h"

namespace {

using actorworldtest::CPartMesh;
using actorworldtest::GivePartMesh;
using actorworldtest::GivePartRecords;

constexpr uint32_t kAddrA = 0x0700000Au;
constexpr uint32_t kAddrB = 0x0B00000Au;

// Two regions side by side; the first sees only itself, the second both.
constexpr const char* kRoom =
    "ROOM 1, Box\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 200, 0, 0\nVERTEX C, 400, 0, 0\nVERTEX D, 400, 0, 400\n"
    "VERTEX E, 200, 0, 400\nVERTEX F, 0, 0, 400\n"
    "MATERIAL Wood PALIDX 9\n"
    "WALKAREA A, C, D, F\n"
    "REGION R1, A, B, E, F SEES R1\n"
    "REGION R2, B, C, D, E SEES R1, R2\n"
    "FLOOR A, C, D, F PAINT Wood NOSMAP\n";

// Each test gets a fresh script system, puppet table, agency, scene and room. Tests call script
// functions by name through Sysfunc, or the VhHeadArea function directly, and then read the
// actor's fields. The room has two regions with indexes 0 and 1, which the head area tests rely
// on.
class VhActorRowsTest : public actorworldtest::CActorRowsTest {
protected:
    // The order matters: the fakes must stand before the scene starts, and the room loader must be
    // replaced before BuildRoom asks for the room. The ASSERT lines end the setup at the first
    // failure, since the later steps build on the earlier ones.
    void SetUp() override {
        CActorRowsTest::SetUp();
        ASSERT_EQ(VhCallInit(), 1);
        ASSERT_EQ(PuppetMasterInit(), 1);
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_env.emplace();
        m_env->m_pShell->m_fnViewMode = [] { return kViewModeRoom; };
        // The scene's room loader, over the spaces' own.
        m_spaces.emplace();
        (*m_spaces)->m_fnLoadRoom =
            scenetest::RoomDescriptionLoader(m_base.Write("two.rd", kRoom).string());
        SceneInit();
        ASSERT_EQ(TheScene()->BuildRoom("Two"), 1) << m_env->m_trace.Text();
        SetMainTick(0);
    }
    // Undoes SetUp roughly in reverse. The wait limit comes first because the balloon test
    // shortens it and the value outlives the fixture. The fixture's shared references to puppets
    // are dropped before the puppet table closes, and the scene closes while the fakes it was
    // started with still exist.
    void TearDown() override {
        SetVhBalRootWaitLimit(kBalRootWaitMs);
        m_puppets.clear();
        PuppetMasterExit();
        SceneExit();
        m_spaces.reset();
        m_env.reset();
        spacestest::StopSpaces();
        VhCallExit();
        CActorRowsTest::TearDown();
    }

    // A live actor with a part mesh on a chunk for each of its four parts, not being built.
    CActor& Actor(const char* pszName = "Bob") {
        CActor& actor = NewActor(4);
        actor.m_atomName = Symbols.Add(pszName);
        // Both flags are cleared so the actor counts as finished; a pending graphics flag would
        // make ActorSetBalRoot wait.
        actor.m_bBuilding = 0;
        actor.m_bGfxPending = 0;
        actor.m_bVisible = 1;
        GivePartRecords(actor);
        // Part n gets a flat quad at z = n, so part 2 lies at z 2. The surface test depends on
        // that depth.
        for (int32_t n = 0; n < 4; ++n)
            GivePartMesh(actor, n, actorworldtest::QuadMesh(float(n)), TheScene());
        return actor;
    }
    // Makes a visitor and enters it in the puppet table under its address. The returned reference
    // stays valid until TearDown because m_puppets keeps a shared reference to the object.
    CActor& PuppetAt(uint32_t dwAddr, const char* pszName, const char* pszHouse) {
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->m_atomName = Symbols.Add(pszName);
        pActor->m_atomHouse = Symbols.Add(pszHouse);
        pActor->m_dwIPAddr = dwAddr;
        EXPECT_GE(AddPuppetByAddr(dwAddr, pActor), 0);
        m_puppets.push_back(pActor);
        return *pActor;
    }
    std::string Text(const CPoly& v) const { return std::string(v.Chars(), v.Length()); }
    // A null actor is still a pointer value of class ACTOR, which is not the same as kNil. It
    // passes as an actor argument and is also what ActorGet returns when nothing matches.
    static CPoly Null() { return CPoly::Pointer(0, kAtomActor); }
    // The part must have a live chunk, as the result of the lookup is dereferenced unchecked.
    FPolyChunk& ChunkOf(const CActor& actor, int32_t nPart) {
        return *TheScene()->Chunk(const_cast<CActor&>(actor).PartGraphics()[size_t(nPart)].m_nChunk);
    }

    testsupport::CTempFolder m_base{"vhactor"};
    // Optional, so that SetUp and TearDown decide when the fakes begin and end, instead of the
    // fixture's constructor and destructor.
    std::optional<scenetest::CSceneEnv> m_env;
    std::optional<basetest::CPortFake<basetest::CSpacesPortFake>> m_spaces;
    std::vector<std::shared_ptr<CActor>> m_puppets;
};

TEST_F(VhActorRowsTest, ActorGetFindsAVisitorByAddressOrFullName) {
    CActor& ann = PuppetAt(kAddrA, "Ann", "Hall");
    CActor& bob = PuppetAt(kAddrB, "Bob", "Barn");
    // An integer argument is looked up as an address. The unsigned constant is cast to the
    // script's signed integer, and both addresses fit without turning negative.
    EXPECT_EQ(Sysfunc("ActorGet", {I(int32_t(kAddrB))}), bob.SelfValue());
    // Letter case is ignored in the nickname, the connection word and the house name alike.
    EXPECT_EQ(Sysfunc("ActorGet", {S("aNN of HALL")}), ann.SelfValue());
    EXPECT_EQ(Sysfunc("ActorGet", {Sym("Bob of Barn")}), bob.SelfValue());
    // The text of an address is a name, which no visitor has.
    EXPECT_EQ(Sysfunc("ActorGet", {S("10.0.0.7")}), Null());
    EXPECT_EQ(Sysfunc("ActorGet", {S("Ann")}), Null()) << "the full name only";
    EXPECT_EQ(Sysfunc("ActorGet", {I(12345)}), Null());
    // The owner is no visitor.
    CActor& owner = Actor("Me");
    // The owner is known to the module but was never added to the puppet table, so a search by
    // name misses it.
    SetOwnerActor(&owner);
    EXPECT_EQ(Sysfunc("ActorGet", {S("Me")}), Null());
}

TEST_F(VhActorRowsTest, FullNamesAreJoinedAndSplitAtTheConnectionWord) {
    EXPECT_EQ(ActorNameSeparator(), " of ");
    EXPECT_EQ(Text(Sysfunc("ActorNameToFull", {})), " of ");
    EXPECT_EQ(Text(Sysfunc("ActorNameToFull", {S("Ann")})), " of ") << "both or the word";
    EXPECT_EQ(Text(Sysfunc("ActorNameToFull", {S("Ann"), S("Hall")})), "Ann of Hall");
    // The joined name would be 300 + 4 + 1 = 305 characters. It is cut to 207, so here the
    // connection word and the house are lost entirely and only part of the nickname remains.
    const std::string strLong = Text(Sysfunc("ActorNameToFull", {S(std::string(300, 'n')), S("H")}));
    EXPECT_EQ(strLong, std::string(207, 'n'));
    struct Case {
        const char* pszFull;
        const char* pszNick;
        const char* pszHouse;
    };
    // The split is at the first connection word, in any letter case, so a house name may contain
    // the word itself. Without the word the whole text is the nickname and the house is empty. The
    // result has two elements in every case.
    for (const Case& c : {Case{"Ann", "Ann", ""}, Case{"Ann OF Hall", "Ann", "Hall"},
                          Case{"Ann of Hall of Fame", "Ann", "Hall of Fame"},
                          Case{" of Hall", "", "Hall"}, Case{"", "", ""}}) {
        const CPoly arr = Sysfunc("ActorNameFromFull", {S(c.pszFull)});
        ASSERT_EQ(arr.Head()->m_nCount, 2u);
        EXPECT_EQ(Text(arr.Head()->m_pElements[0]), c.pszNick) << c.pszFull;
        EXPECT_EQ(Text(arr.Head()->m_pElements[1]), c.pszHouse) << c.pszFull;
    }
    // An argument that is not text still gives an array, with an empty nickname, so a caller can
    // index it.
    const CPoly none = Sysfunc("ActorNameFromFull", {I(5)});
    EXPECT_EQ(Text(none.Head()->m_pElements[0]), "");
}

TEST_F(VhActorRowsTest, NamesAndOutfits) {
    CActor& ann = PuppetAt(kAddrA, "Ann", "Hall");
    EXPECT_EQ(Text(Sysfunc("ActorGetName", {ann.SelfValue()})), "Ann of Hall");
    EXPECT_EQ(Text(Sysfunc("ActorGetName", {Null()})), "");
    CActorDesc* pDesc = CActorDesc::New();
    pDesc->Init("Hall", "Ann", "T", "RedCoat", "");
    // The actor is given a plain pointer while the test keeps its own reference to the
    // description. That is why the pointer is cleared before Release below, so that the actor's
    // teardown finds no description.
    ann.m_pDesc = pDesc;
    EXPECT_EQ(Text(Sysfunc("ActorGetOutName", {ann.SelfValue()})), "RedCoat");
    // With the file-based flag set the outfit name reads as empty, although the description still
    // holds RedCoat.
    pDesc->m_dwFlags |= kActorDescFileBased;
    EXPECT_EQ(Text(Sysfunc("ActorGetOutName", {ann.SelfValue()})), "");
    ann.m_pDesc = nullptr;
    pDesc->Release();
}

TEST_F(VhActorRowsTest, SpeechMutingAndTheBalloon) {
    CActor& a = Actor();
    const CPoly self = a.SelfValue();
    Sysfunc("ActorSay", {self, S("hello"), kFalse});
    ASSERT_NE(a.m_pBalloon, nullptr);
    // The style tells the two ways of speaking apart: 1 after ActorSay, 2 after ActorShout.
    EXPECT_EQ(a.m_pBalloon->m_nStyle, 1);
    Sysfunc("ActorShout", {self, S("HEY"), kFalse});
    EXPECT_EQ(a.m_pBalloon->m_nStyle, 2);
    // Only the actor: the state, unchanged.
    EXPECT_EQ(Sysfunc("ActorMute", {self}), kFalse);
    EXPECT_EQ(a.m_bMuted, 0);
    ASSERT_NE(a.m_pBalloon, nullptr);
    // The return value is the state before the call, so muting an actor that could speak gives
    // false. The next query, without a second argument, then gives true.
    EXPECT_EQ(Sysfunc("ActorMute", {self, kTrue}), kFalse);
    EXPECT_EQ(a.m_bMuted, 1);
    EXPECT_EQ(a.m_pBalloon, nullptr) << "muting removes the balloon";
    EXPECT_EQ(Sysfunc("ActorMute", {self}), kTrue);
    EXPECT_EQ(Sysfunc("ActorMute", {Null(), kTrue}), kFalse);
    // Of class ACTOR only.
    const size_t nReports = m_reports.size() + m_boxes.size();
    // The value 3 points at no real object, so the call has to be turned down by its class tag. It
    // must also leave a trace, either as a report or as a message box, hence the sum of both
    // counts.
    EXPECT_EQ(Sysfunc("ActorMute", {CPoly::Pointer(3, kAtomFurniture)}), kFalse);
    EXPECT_GT(m_reports.size() + m_boxes.size(), nReports);
}

TEST_F(VhActorRowsTest, ChunkVisibilityLeavesTheActorsFlag) {
    CActor& a = Actor();
    const CPoly self = a.SelfValue();
    // Hiding the chunks succeeds, yet ActorGetVis still answers true because it reads the actor's
    // own flag. Only ActorSetVis, further down, changes that flag.
    EXPECT_EQ(Sysfunc("ActorSetChunkVis", {self, kFalse}), kTrue);
    EXPECT_EQ(Sysfunc("ActorGetVis", {self}), kTrue);
    EXPECT_EQ(Sysfunc("ActorSetChunkVis", {Null(), kFalse}), kFalse);
    EXPECT_EQ(Sysfunc("ActorSetVis", {self, kFalse, kFalse}), kTrue);
    EXPECT_EQ(Sysfunc("ActorGetVis", {self}), kFalse);
    EXPECT_EQ(Sysfunc("ActorGetVis", {Null()}), kFalse);
    EXPECT_EQ(Sysfunc("ActorSetOpa", {self, I(50), kFalse}), kTrue);
    EXPECT_EQ(Sysfunc("ActorSetOpa", {Null(), I(50)}), kFalse);
}

TEST_F(VhActorRowsTest, SelectingNullSelectsTheOwner) {
    EXPECT_EQ(Sysfunc("ActorSelect", {Null(), kTrue}), kFalse) << "no owner";
    CActor& owner = Actor("Me");
    SetOwnerActor(&owner);
    // The result is false even though the owner does become selected, so the return value alone
    // does not tell whether anything happened. It fits a return of the former state: the later
    // deselection gives true.
    EXPECT_EQ(Sysfunc("ActorSelect", {Null(), kTrue}), kFalse);
    EXPECT_EQ(owner.m_bSelected, 1);
    EXPECT_EQ(Sysfunc("ActorSelect", {owner.SelfValue(), kFalse}), kTrue);
    EXPECT_EQ(owner.m_bSelected, 0);
}

TEST_F(VhActorRowsTest, TheHeadAreaOfTheOwnerIsAThousandOrNothing) {
    CActor& owner = Actor("Me");
    SetOwnerActor(&owner);
    CActor& a = Actor();
    // For the owner no pixels are counted: the room camera flag alone decides between 0 and 1000.
    TheScene()->m_bRoomCamera = false;
    EXPECT_EQ(Sysfunc("ActorHeadArea", {owner.SelfValue()}), I(0));
    TheScene()->m_bRoomCamera = true;
    EXPECT_EQ(Sysfunc("ActorHeadArea", {owner.SelfValue()}), I(1000));
    EXPECT_EQ(Sysfunc("ActorHeadArea", {Null()}), I(0)) << "NULL while an owner exists";
    // Shown or not, and the regions the owner's sees.
    SceneState().nOwnerRegion = 0;
    a.m_nRegion = 1;
    EXPECT_EQ(VhHeadArea(&a), 0) << "region 0 does not see region 1";
    // Region 1 sees region 0, so the region no longer rules the actor out and the hidden flag is
    // what is tested next.
    SceneState().nOwnerRegion = 1;
    a.m_nRegion = 0;
    a.m_bVisible = 0;
    EXPECT_EQ(VhHeadArea(&a), 0) << "invisible";
    a.m_bVisible = 1;
    SceneState().bInArcRoom = true;
    EXPECT_EQ(VhHeadArea(&a), 0) << "the owner in the archive room";
    // The scene state is shared beyond this actor, so the flag is put back.
    SceneState().bInArcRoom = false;
}

TEST_F(VhActorRowsTest, TheHeadAreaIsThePixelsOfTheHeadsBoxInView) {
    CActor& owner = Actor("Me");
    SetOwnerActor(&owner);
    CActor& a = Actor();
    CBounds head;
    // Part 0 is the head. Its box gives the point the camera is aimed at.
    ASSERT_TRUE(a.GetPartBBox(head, 0));
    const CVector centre{(head.min.x + head.max.x) / 2, (head.min.y + head.max.y) / 2,
                         (head.min.z + head.max.z) / 2};
    DIBHandle hDIB = DIBCreate(160, 120, 16);
    CSoftRenderer& r = *TheSoftRenderer();
    // The renderer needs a target and a frustum for a size in pixels to have a meaning. The
    // frustum's 0.16 by 0.12 has the same 4:3 shape as the 160 by 120 bitmap.
    r.SetTarget(hDIB.Lock(), DIBBits(hDIB.Lock()), 16);
    r.SetFrustum(-0.08, 0.08, -0.06, 0.06, 10, 25000);
    // The eye stays 200 units from the head's centre along z, and only the point looked at changes
    // between calls.
    auto look = [&](const CVector& vTarget) {
        CVector vEye{centre.x, centre.y, centre.z + 200}, vAt = vTarget, vUp;
        CameraTargetAndUp(vEye, vAt, vUp, 6.0);
        CMatrix m;
        LookAtMatrix(vAt, vEye, vUp, m);
        r.SetViewMatrix(m.m);
    };
    SceneState().nOwnerRegion = 0;
    a.m_nRegion = 0;
    look(centre);
    const int32_t nArea = VhHeadArea(&a);
    EXPECT_GT(nArea, 0);
    EXPECT_EQ(Sysfunc("ActorHeadArea", {a.SelfValue()}), I(nArea));
    // A region the owner's sees counts as its own.
    SceneState().nOwnerRegion = 1;
    EXPECT_EQ(VhHeadArea(&a), nArea);
    // Looking away: nothing of it on screen.
    look(CVector{centre.x, centre.y, centre.z + 400});
    EXPECT_EQ(VhHeadArea(&a), 0);
    // The renderer holds pointers into the bitmap, so it is detached before the handle goes out of
    // scope.
    r.SetTarget(nullptr, nullptr, 16);
}

TEST_F(VhActorRowsTest, TheBalloonRootWaitsForABuildButNotForever) {
    CActor& a = Actor();
    const CPoly self = a.SelfValue();
    Sysfunc("ActorSetBalRoot", {self, Sym("P2")});
    EXPECT_EQ(a.m_nBalloonPart, 2);
    // An unknown part name leaves the earlier anchor in place.
    Sysfunc("ActorSetBalRoot", {self, S("NoSuchPart")});
    EXPECT_EQ(a.m_nBalloonPart, 2);
    // Still building when the wait ends: the anchor stays, a trace line says why.
    SetVhBalRootWaitLimit(20);
    // Nothing clears the flag during this call, so the wait has to run into the shortened limit.
    a.m_bGfxPending = 1;
    Sysfunc("ActorSetBalRoot", {self, Sym("P1")});
    EXPECT_EQ(a.m_nBalloonPart, 2);
    EXPECT_TRUE(m_env->m_trace.Has("ActorSetBalRoot")) << m_env->m_trace.Text();
    // A build that ends while it waits.
    SetVhBalRootWaitLimit(kBalRootWaitMs);
    // The flag is cleared from a second thread while the script call waits on the main one, hence
    // the atomic store. The full limit is restored first, because the 20 set above would run out
    // before the 30 milliseconds pass.
    std::thread builder([&a] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::atomic_ref<int32_t>(a.m_bGfxPending).store(0);
    });
    Sysfunc("ActorSetBalRoot", {self, Sym("P1")});
    // The thread must be joined before it is destroyed, and it refers to the local actor.
    builder.join();
    EXPECT_EQ(a.m_nBalloonPart, 1);
}

TEST_F(VhActorRowsTest, ARefusedSubPartChangeLeavesThePartAsItWas) {
    CActor& a = Actor();
    const CPoly self = a.SelfValue();
    CTexMan& tm = *TheTexMan();
    const int32_t nTex = tm.CreateTextTex(16, "wood");
    ASSERT_GE(nTex, 0);
    ActorGD& gd = a.PartGraphics()[1];
    const int32_t nChunk = gd.m_nChunk;
    struct Case {
        CPoly atom;
        int32_t nTexture;
        const char* pszSurface;
    };
    // One bad argument per case: a part the actor lacks, a texture number not in use, a negative
    // texture number, and a surface the agency does not know. In the last case the texture is
    // valid, so the part must stay untouched until the surface has been found as well.
    for (const Case& c : {Case{Sym("P9"), nTex, nullptr}, Case{Sym("P1"), 4000, nullptr},
                          Case{Sym("P1"), -1, nullptr}, Case{Sym("P1"), nTex, "NoSurface"}}) {
        const CPoly surface = c.pszSurface ? S(c.pszSurface) : kNil;
        // A result of -1 does not prove a refusal, as a first successful change also returns it.
        // The chunk and texture are therefore compared too.
        EXPECT_EQ(Sysfunc("ActorSetSP", {self, c.atom, I(c.nTexture), surface, kFalse}), I(-1));
        EXPECT_EQ(gd.m_nChunk, nChunk);
        EXPECT_EQ(gd.m_anTex[0], -1);
    }
    EXPECT_EQ(Sysfunc("ActorSetSP", {Null(), Sym("P1"), I(nTex)}), I(-1));
}

TEST_F(VhActorRowsTest, ATextureOrASurfaceReplacesThePartsLook) {
    CActor& a = Actor();
    const CPoly self = a.SelfValue();
    CTexMan& tm = *TheTexMan();
    const int32_t nTex = tm.CreateTextTex(16, "wood");
    ASSERT_GE(nTex, 0);
    // The result is the part's former texture, and -1 means it had none. Repeating the call
    // returns nTex, the texture set by the first one.
    EXPECT_EQ(Sysfunc("ActorSetSP", {self, Sym("P1"), I(nTex), kNil, kFalse}), I(-1));
    EXPECT_EQ(a.PartGraphics()[1].m_anTex[0], nTex);
    EXPECT_EQ(Sysfunc("ActorSetSP", {self, S("P1"), I(nTex), kNil, kFalse}), I(nTex));

    // Two triangles and two quads.
    CTriMesh mesh;
    const CVector p[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 10}, {10, 0, 10}};
    mesh.AddFace(p[0], p[1], p[2], nullptr);
    mesh.AddFace(p[0], p[2], p[3], nullptr);
    // The optional fourth corner makes the face a quad; the faces above pass null and stay
    // triangles.
    mesh.AddFace(p[0], p[1], p[5], &p[4]);
    mesh.AddFace(p[1], p[2], p[5], &p[4]);
    ASSERT_EQ(mesh.FaceCount(), 4);
    ASSERT_TRUE(TheAgency()->StoreSurface("Quad4", mesh));
    // Noted before the call, since replacing the surface gives the part a new chunk.
    const int32_t nOldChunk = a.PartGraphics()[2].m_nChunk;
    EXPECT_EQ(Sysfunc("ActorSetSP", {self, Sym("P2"), I(nTex), S("Quad4")}), I(-1));
    const ActorGD& gd = a.PartGraphics()[2];
    EXPECT_NE(gd.m_nChunk, -1);
    // The new chunk may reuse the old number, and looking that number up would then find the new
    // chunk. In that case -1 is looked up instead, which gives null, so the check passes either
    // way.
    EXPECT_EQ(TheScene()->Chunk(nOldChunk == gd.m_nChunk ? -1 : nOldChunk), nullptr)
        << "the old chunk is freed";
    EXPECT_EQ(gd.m_anTex[0], nTex);
    EXPECT_EQ(gd.m_nPolys, 4);
    FPolyChunk& chunk = ChunkOf(a, 2);
    ASSERT_EQ(chunk.FaceCount(), 4);
    std::vector<int32_t> corners;
    for (int32_t f = 0; f < 4; ++f) corners.push_back(chunk.Face(f).nVertices);
    // The faces keep their order and their corner counts; the quads are not split into triangles.
    EXPECT_EQ(corners, (std::vector<int32_t>{3, 3, 4, 4}));
    // Fitted to the part's box: the quad part of z 2 has no depth.
    for (int32_t v = 0; v < gd.m_nVerts; ++v) EXPECT_NEAR(gd.m_pVerts[size_t(v)].z, 2.0f, 1e-3);
}

TEST_F(VhActorRowsTest, TheSmallReadersAndTheRowsWithoutEffect) {
    CActor& a = Actor();
    const CPoly self = a.SelfValue();
    a.m_nClickedSubPart = 3;
    a.m_nRegion = 1;
    EXPECT_EQ(Sysfunc("GetClickedSP", {self}), I(3));
    // For a null actor the clicked part and the region are -1, since 0 is a valid index, while the
    // expression reads as 0.
    EXPECT_EQ(Sysfunc("GetClickedSP", {Null()}), I(-1));
    EXPECT_EQ(Sysfunc("ActorRegion", {self}), I(1));
    EXPECT_EQ(Sysfunc("ActorRegion", {Null()}), I(-1));
    EXPECT_EQ(Sysfunc("ActorGetExpr", {self}), I(1));
    EXPECT_EQ(Sysfunc("ActorGetExpr", {Null()}), I(0));
    EXPECT_EQ(Sysfunc("ActorSetExpr", {Null(), I(2)}), kFalse);
    Sysfunc("ActorSetTalkColor", {self, I(21), kFalse});
    EXPECT_EQ(a.m_nTalkColor, 21);
    // These two calls are checked only for returning nil.
    EXPECT_TRUE(Sysfunc("ActorSetDir", {self, R(1.5), kTrue}).IsNil());
    EXPECT_TRUE(Sysfunc("ActorSetPhase", {self, I(1), S("x")}).IsNil());
}

}  // namespace
