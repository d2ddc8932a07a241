/*
 * Checks what the port accessors answer when no subsystem is installed behind them, and that a
 * fake actor port takes over only for its own scope. A scope object installs nullptr for eight
 * ports, and the tests then call through the ordinary accessors, which stay callable in that
 * state. The first test compares returned values with a table, looks at output arguments, and then
 * runs the calls that return nothing. The second puts a fake over the empty set, reads from it,
 * and sees the empty answer return once the fake is gone. Ports are reached through free functions
 * and so are shared state, which is why each test creates the scope object first.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/ports/Port.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "geometry/Box.h"
#include "geometry/Matrix.h"
#include "rooms/testing/OwnActorPortFake.h"

namespace {

// Every set empty for the scope, as in a tool or test without the later subsystems.
class CNoSubsystems {
public:
    // Passes the installers for the three ports that have no initializer at their declaration. The
    // order of this list has no effect: members are built in declaration order, from m_media to
    // m_peer, and destroyed in reverse.
    CNoSubsystems()
        : m_actors(&InstallActorsPort, nullptr),
          m_scene(&InstallScenePort, nullptr),
          m_peer(&InstallPeerPort, nullptr) {}

private:
    // Each holder pairs an install function with nullptr, so the holder's lifetime decides how
    // long that port is empty. A port without a holder here would keep whatever was installed
    // before, so a new port needs its own line for the tests to run with nothing installed.
    CScopedPort<ISoundPort> m_media{&InstallSoundPort, nullptr};
    CScopedPort<IShellPort> m_shell{&InstallShellPort, nullptr};
    CScopedPort<IToolkitPort> m_menus{&InstallToolkitPort, nullptr};
    CScopedPort<ISpacesPort> m_spaces{&InstallSpacesPort, nullptr};
    CScopedPort<IScriptPort> m_script{&InstallScriptPort, nullptr};
    CScopedPort<IActorsPort> m_actors;
    CScopedPort<IScenePort> m_scene;
    CScopedPort<IPeerPort> m_peer;
};

// The expected answer depends on the kind of result. Calls that add to the scene, fetch a texture
// or look up a region answer -1, because 0 could be taken for a real index. Counts, sizes and
// yes/no questions answer 0.
TEST(RoomsHooksTest, WithNothingInstalledEveryCallAnswersNone) {
    CNoSubsystems none;
    CScenePolygon poly;
    CVector points[4] = {};
    CSceneEntry entry;
    // The start values differ from 0 and -1, so an empty port that cleared its output arguments
    // would show up in the checks after the loop.
    int32_t x = 3, y = 4, nType = -5;
    COwnerPlace place{1.0f, 2.0f, 3.0f};
    CRoom* pRoom = nullptr;
    CRoomLink* pLink = nullptr;
    // One row per call. Results are widened to int64_t so that bools, indices, enum values, sizes
    // and null checks fit one table and one comparison.
    struct Case {
        const char* pszCall;
        std::function<int64_t()> fnCall;
        // The answer expected from an empty port. For LoadRoom it is the enum value NotOpenable,
        // so callers see an empty port as a room that cannot be opened.
        int64_t nNone;
    };
    // The temporary list lives as long as the loop, and the lambdas run only inside it. Those that
    // capture by reference use the locals above, which are still alive then.
    for (const Case& c : std::initializer_list<Case>{
             {"PlaySlotSound", [] { return SoundPort()->PlaySlotSound(5, false, nullptr); }, 0},
             {"SoundFXCreateSound", [] { return int64_t(SoundPort()->SoundFXCreateSound("x", 1, 0, 1.0f)); }, 0},
             {"ShellViewExists", [] { return int64_t(ShellPort()->ViewExists()); }, 0},
             {"ShellHandleAltKey", [] { return int64_t(ShellPort()->HandleAltKey('A', 0)); }, 0},
             {"ShellClientToScreen", [&] { return int64_t(ShellPort()->ClientToScreen(x, y)); }, 0},
             {"PopupMenuEndCapture", [] { return int64_t(ToolkitPort()->PopupMenuEndCapture()); }, 0},
             {"PopupMenuBegin", [] { return int64_t(ToolkitPort()->PopupMenuBegin(nullptr, 3)); }, 0},
             {"PopupMenuTrack", [] { return int64_t(ToolkitPort()->PopupMenuTrack(1, 2)); }, 0},
             {"AgencyMakeItemPath",
              [] { return int64_t(SpacesPort()->MakeItemPath(0, "STANDARD", kItemStyle).size()); }, 0},
             {"AgencyGetTextureType", [&] { return int64_t(SpacesPort()->GetTextureType("a", nType)); }, 0},
             {"AgencyLoadRoom",
              [&] { return int64_t(SpacesPort()->LoadRoom(pRoom, "Hall", true)); },
              int64_t(ERoomLoad::NotOpenable)},
             {"AgencyStoreTextureDib",
              [] { return int64_t(SpacesPort()->StoreTextureDib("a", DIBHandle{}, false)); }, 0},
             {"CurrentSpace", [] { return int64_t(SpacesPort()->CurrentSpace() != nullptr); }, 0},
             {"VisitedSpace", [] { return int64_t(SpacesPort()->VisitedSpace() != nullptr); }, 0},
             {"IsValidSpace", [] { return int64_t(SpacesPort()->IsValidSpace(nullptr)); }, 0},
             {"SpaceManGetNrVisitor", [] { return int64_t(SpacesPort()->GetNrVisitor(nullptr)); }, 0},
             {"DoorHookRoutine", [] { return int64_t(SpacesPort()->DoorHookRoutine()); }, 0},
             {"SceneAddBPolygon", [&] { return int64_t(ScenePort()->AddPolygon(ESceneBuffer::Back, poly)); }, -1},
             {"SceneAddFPolygon", [&] { return int64_t(ScenePort()->AddPolygon(ESceneBuffer::Fore, poly)); }, -1},
             {"SceneAddTempPolygon", [&] { return int64_t(ScenePort()->AddPolygon(ESceneBuffer::Temp, poly)); }, -1},
             {"SceneAddPropMarker",
              [] { return int64_t(ScenePort()->AddPropMarker(ESceneBuffer::Fore, nullptr, true)); }, -1},
             {"SceneAddCustomPolygon",
              [&] { return int64_t(ScenePort()->AddCustomPolygon(ESceneBuffer::Back, nullptr, 4, points)); },
              -1},
             {"SceneAddSectionMarker",
              [] { return int64_t(ScenePort()->AddSectionMarker(ESceneBuffer::Back, nullptr, true)); }, -1},
             {"SceneAddCullMarker",
              [] { return int64_t(ScenePort()->AddCullMarker(ESceneBuffer::Fore, true)); }, -1},
             {"SceneBeginRegions",
              [] { return int64_t(ScenePort()->BeginRegions(ESceneBuffer::Back, {1, -1, -1, -1, -1})); },
              -1},
             {"SceneEndRegions", [] { return int64_t(ScenePort()->EndRegions(ESceneBuffer::Back)); }, -1},
             {"SceneBeginBound",
              [] { return int64_t(ScenePort()->BeginBound(ESceneBuffer::Back, {})); }, -1},
             {"SceneEndBound", [] { return int64_t(ScenePort()->EndBound(ESceneBuffer::Back)); }, -1},
             {"SceneEntryCount", [] { return int64_t(ScenePort()->EntryCount(ESceneBuffer::Back)); }, 0},
             {"SceneTempEntries", [] { return int64_t(ScenePort()->TempEntries().size()); }, 0},
             {"ScenePendingBuild", [] { return int64_t(ScenePort()->PendingBuild()); }, 0},
             {"SceneFollowLink", [&] { return int64_t(ScenePort()->FollowLink(pLink)); }, 0},
             {"SceneDefaultFrustum",
              [] {
                  // The frustum is a set of doubles, so it is folded into one number: 1 as soon as
                  // an element is not zero, 0 when all are zero.
                  for (double d : ScenePort()->DefaultFrustum())
                      if (d != 0.0) return 1;
                  return 0;
              },
              0},
             {"InArcRoom", [] { return int64_t(ScenePort()->InArcRoom()); }, 0},
             {"OwnerRegion", [] { return int64_t(ScenePort()->OwnerRegion()); }, -1},
             {"RendererBound", [] { return int64_t(ScenePort()->RendererBound()); }, 0},
             {"Visiting", [] { return int64_t(PeerPort()->Visiting()); }, 0},
             {"RequestPeerFile",
              [] { return int64_t(PeerPort()->RequestPeerFile(1, "a", kReceiveSurfacePaint, nullptr)); }, 0},
             {"OwnerPlace", [&] { return int64_t(ActorsPort()->OwnerPlace(place)); }, 0},
             {"OwnerFindRegion", [] { return int64_t(ActorsPort()->OwnerFindRegion(1)); }, -1},
             {"ActorValue",
              [] {
                  // The answer comes back through the second argument, so the row compares the tag
                  // found there with kPolyNil.
                  CPoly value;
                  ActorsPort()->ActorValue(nullptr, value);
                  return int64_t(value.m_nTag);
              },
              kPolyNil},
             {"CreateMGBuf", [] { return int64_t(PeerPort()->CreateMGBuf(32) != nullptr); }, 0},
             {"IsOwnActor", [] { return int64_t(ActorsPort()->IsOwnActor(nullptr)); }, 0},
             {"OfferItemToSoul",
              [] {
                  CPoly r;
                  return int64_t(ActorsPort()->OfferItem(nullptr, "a", r));
              },
              0},
             {"IsServantActor", [] { return int64_t(ActorsPort()->IsServant(nullptr)); }, 0},
             {"DragToServantRoutine", [] { return int64_t(ActorsPort()->DragToServantRoutine()); },
              0},
             {"SceneNewChunk", [] { return int64_t(ScenePort()->NewChunk()); }, -1},
             {"SceneChunkFaceCount", [] { return int64_t(ScenePort()->ChunkFaceCount(1)); }, 0},
             {"SceneChunkFace", [] { return int64_t(ScenePort()->ChunkFace(1, 0).size()); }, 0},
             {"SceneCalcChunkNormals", [] { return int64_t(ScenePort()->CalcChunkNormals(1).size()); }, 0},
             {"SceneGetFPolyChunkBBox",
              [] {
                  CBounds b;
                  return int64_t(ScenePort()->ChunkBBox(1, b));
              },
              0},
             {"SceneCreateBoxChunk",
              [] { return int64_t(ScenePort()->CreateBoxChunk(1, 3, 30, 30, 30, 2, nullptr, 0)); }, 0},
             {"ScenePickPoint", [] { return int64_t(ScenePort()->PickPoint(1, 2, nullptr).m_nKind); }, 0},
             {"SceneItemUnderCursor",
              [] { return int64_t(ScenePort()->ItemUnderCursor(1, 2, nullptr).m_nKind); }, 0},
             {"SceneFindActorUnderPoint",
              [] { return int64_t(ScenePort()->FindActorUnderPoint({}, nullptr).m_nKind); }, 0},
             {"SceneHitTestPolygonAt",
              [] {
                  // The polygon is a real triangle, so the answer 0 does not come from passing too
                  // few points.
                  CVector hit;
                  return int64_t(ScenePort()->HitTestPolygonAt(1, 2, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
                                                       hit));
              },
              0},
             {"AccessTex24", [] { return int64_t(ScenePort()->AccessTex24("a")); }, -1},
             {"AccessTex16", [] { return int64_t(ScenePort()->AccessTex16("a")); }, -1},
             {"AccessAgencyTex",
              [] { return int64_t(ScenePort()->AccessAgencyTex(1, "a", 0)); }, -1},
             {"AccessTintedTex", [] { return int64_t(ScenePort()->AccessTintedTex("a", 2)); }, -1},
             {"CreateTextTex", [] { return int64_t(ScenePort()->CreateTextTex("a", 16)); }, -1},
             {"GetLitTex", [] { return int64_t(ScenePort()->GetLitTex(3, 0.5)); }, -1},
             {"GetMissingTex", [] { return int64_t(ScenePort()->GetMissingTex(16)); }, -1},
             {"GetTex", [] { return int64_t(ScenePort()->GetTex("a", false)); }, -1},
             {"LoadPluginTex", [] { return int64_t(ScenePort()->LoadPluginTex("a")); }, -1},
             {"LoadPluginTexVariant",
              [] { return int64_t(ScenePort()->LoadPluginTexVariant("a", 1)); }, -1}}) {
        // All rows share one expectation line, so the trace is what names the failing call in the
        // output.
        SCOPED_TRACE(c.pszCall);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run shows
        // every call that differs.
        EXPECT_EQ(c.fnCall(), c.nNone);
    }
    // Outputs stay as they were.
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(nType, -5);
    // OwnerPlace answered 0 in the table, and the caller's place must still hold the 1.0 it
    // started with. Callers can therefore keep their previous place when the call fails.
    EXPECT_EQ(place.m_fX, 1.0f);

    // The actions do nothing, whatever they are given.
    SoundPort()->FreeSlotSound(5);
    SoundPort()->SoundFXDeleteSound(1);
    SoundPort()->WavPlay(1, nullptr, CVector{});
    ShellPort()->OnFunctionKey(1);
    ShellPort()->SetProjectionFrustum({}, 1);
    ShellPort()->FreePaneBackground();
    ShellPort()->BeforeStyleLoad();
    ShellPort()->AfterStyleLoad();
    ToolkitPort()->PopupMenuAddItemRes(838, 838, false, false);
    SpacesPort()->MarkReflections(nullptr);
    SpacesPort()->RemoveItem("a", true);
    ScenePort()->EmptyTemp();
    ScenePort()->SetPolygonRangeFlag(ESceneBuffer::Fore, 0, 10, true);
    // One real entry is passed with a count of 1, so pointer and count agree even though nothing
    // is replaced.
    ScenePort()->ReplacePolygonRange(ESceneBuffer::Back, 0, 5, &entry, 1, 0, 0);
    ScenePort()->SetFPolyChunkFace(0, 0, 4, points, CChunkFace{});
    ScenePort()->SetBackground("", 1.0);
    ScenePort()->SetBackgroundIndex(-1);
    ScenePort()->ClearSceneParts(1, 0);
    ScenePort()->RemoveClient(0);
    ScenePort()->Render(0);
    ScenePort()->SetDirty(true);
    ScenePort()->SetPendingBuild(true);
    ScenePort()->ReleaseAllSprites();
    ScenePort()->SetOwnerRegion(5);
    // The 5 set just before is dropped: an empty port keeps no state, so a setter followed by its
    // getter still gives the none value.
    EXPECT_EQ(ScenePort()->OwnerRegion(), -1);
    ScenePort()->RendererDelSide(0);
    ScenePort()->RendererAddPolyBuffer(ESceneBuffer::Back, 3);
    ScenePort()->FreeTexByName("a");
    ScenePort()->FreeUnusedTex();
    ScenePort()->AddTexRef(0);
    ScenePort()->ReleaseTexRef(0);
    // A real buffer with its true length of 4 is passed, so the call is exercised with data as
    // well as with null.
    uint8_t message[4] = {};
    SpacesPort()->SendToSpaceVisitors(message, sizeof message);
    SpacesPort()->InventoryItemAction(nullptr);
    ShellPort()->SetPendingHandOver(nullptr, nullptr);
    // The chunk calls from here use number 1 although NewChunk answered -1 above, so they address
    // a chunk that was never made.
    ScenePort()->DeleteChunk(1);
    ScenePort()->SetChunkFaceLook(1, 0, 5, 2);
    ScenePort()->MoveChunk(1, CVector{});
    CMatrix rotation;
    ScenePort()->RotateChunk(1, rotation, CVector{});
    ScenePort()->ShowChunk(1, false);
    ScenePort()->SetChunkAlpha(1, 50);
    ScenePort()->CalcChunkBright(1, CVector{}, 0.5f);
    ScenePort()->SetSelection(2, nullptr, 1, CVector{}, 5.0f);
    ScenePort()->ClearSelection();
    ScenePort()->MoveSelectionMark(CVector{});
}

// Shows that the accessors follow whichever port is installed at the moment of the call: the fake
// inside the block, the empty answer after it.
TEST(RoomsHooksTest, OwnActorIsReadFromTheFake) {
    // Emptied before the fake is created, so the answer after the inner block is the known -1 and
    // not that of a port left by other code.
    CNoSubsystems none;
    COwnerPlace place;
    {
        roomstest::COwnActorPortFake actors;
        // The fields are x, z and heading in that order, as the checks below show: -4.0 is read
        // back as m_fZ and 1.5 as m_fHeading.
        actors.m_place = {10.0f, -4.0f, 1.5f};
        actors.m_nRegion = 2;
        actors.m_actorValue = CPoly::Int(42);
        // ASSERT, because the comparisons of place mean nothing if the call did not fill it.
        ASSERT_TRUE(ActorsPort()->OwnerPlace(place));
        EXPECT_EQ(place.m_fZ, -4.0f);
        EXPECT_EQ(place.m_fHeading, 1.5f);
        // Asks with 1 and gets 2: the fake answers its m_nRegion whatever number is passed, and
        // the argument shows up only in its call log.
        EXPECT_EQ(ActorsPort()->OwnerFindRegion(1), 2);
        CPoly value;
        ActorsPort()->ActorValue(nullptr, value);
        EXPECT_EQ(value, CPoly::Int(42));
        // m_place is still set, yet the call now fails, so the flag alone decides whether there is
        // an owner to report.
        actors.m_bOwner = false;
        EXPECT_FALSE(ActorsPort()->OwnerPlace(place));
        // The log holds the region and value queries in call order. The two OwnerPlace calls are
        // not logged, so a test cannot count them this way.
        EXPECT_EQ(actors.Calls(), (std::vector<std::string>{"OwnerFindRegion 1", "ActorValue"}));
    }
    // The fake went out of scope with the block, so the same question that gave 2 now gives -1
    // again.
    EXPECT_EQ(ActorsPort()->OwnerFindRegion(1), -1);
}

}  // namespace
