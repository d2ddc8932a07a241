#include <gtest/gtest.h>

#include <functional>

#include "geometry/ChunkHooks.h"
#include "geometry/PeerHooks.h"
#include "geometry/SceneHooks.h"
#include "rooms/OwnActorHooks.h"
#include "rooms/testing/OwnActorHooksFake.h"
#include "script/sysfuncs/TexManHooks.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"

namespace {

// Every set empty for the scope, as in a tool or test without the later subsystems.
class CNoSubsystems {
public:
    CNoSubsystems()
        : m_scene(SetSceneHooks({})), m_peer(SetPeerHooks({})),
          m_actors(SetOwnActorHooks({})), m_textures(SetTexManHooks({})),
          m_chunks(SetChunkHooks({})) {}
    ~CNoSubsystems() {
        SetSceneHooks(m_scene);
        SetPeerHooks(m_peer);
        SetOwnActorHooks(m_actors);
        SetTexManHooks(m_textures);
        SetChunkHooks(m_chunks);
    }

private:
    CScopedPort<ISoundPort> m_media{&InstallSoundPort, nullptr};
    CScopedPort<IShellPort> m_shell{&InstallShellPort, nullptr};
    CScopedPort<IToolkitPort> m_menus{&InstallToolkitPort, nullptr};
    CScopedPort<ISpacesPort> m_spaces{&InstallSpacesPort, nullptr};
    CScopedPort<IScriptPort> m_script{&InstallScriptPort, nullptr};
    CSceneHooks m_scene;
    CPeerHooks m_peer;
    COwnActorHooks m_actors;
    CTexManHooks m_textures;
    CChunkHooks m_chunks;
};

TEST(RoomsHooksTest, WithNothingInstalledEveryCallAnswersNone) {
    CNoSubsystems none;
    CScenePolygon poly;
    CVector points[4] = {};
    CSceneEntry entry;
    int32_t x = 3, y = 4, nType = -5;
    COwnerPlace place{1.0f, 2.0f, 3.0f};
    CRoom* pRoom = nullptr;
    CRoomLink* pLink = nullptr;
    struct Case {
        const char* pszCall;
        std::function<int64_t()> fnCall;
        int64_t nNone;
    };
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
             {"SceneAddBPolygon", [&] { return int64_t(SceneAddBPolygon(poly)); }, -1},
             {"SceneAddFPolygon", [&] { return int64_t(SceneAddFPolygon(poly)); }, -1},
             {"SceneAddTempPolygon", [&] { return int64_t(SceneAddTempPolygon(poly)); }, -1},
             {"SceneAddPropMarker",
              [] { return int64_t(SceneAddPropMarker(ESceneBuffer::Fore, nullptr, true)); }, -1},
             {"SceneAddCustomPolygon",
              [&] { return int64_t(SceneAddCustomPolygon(ESceneBuffer::Back, nullptr, 4, points)); },
              -1},
             {"SceneAddSectionMarker",
              [] { return int64_t(SceneAddSectionMarker(ESceneBuffer::Back, nullptr, true)); }, -1},
             {"SceneAddCullMarker",
              [] { return int64_t(SceneAddCullMarker(ESceneBuffer::Fore, true)); }, -1},
             {"SceneBeginRegions",
              [] { return int64_t(SceneBeginRegions(ESceneBuffer::Back, {1, -1, -1, -1, -1})); },
              -1},
             {"SceneEndRegions", [] { return int64_t(SceneEndRegions(ESceneBuffer::Back)); }, -1},
             {"SceneBeginBound",
              [] { return int64_t(SceneBeginBound(ESceneBuffer::Back, {})); }, -1},
             {"SceneEndBound", [] { return int64_t(SceneEndBound(ESceneBuffer::Back)); }, -1},
             {"SceneEntryCount", [] { return int64_t(SceneEntryCount(ESceneBuffer::Back)); }, 0},
             {"SceneTempEntries", [] { return int64_t(SceneTempEntries().size()); }, 0},
             {"ScenePendingBuild", [] { return int64_t(ScenePendingBuild()); }, 0},
             {"SceneFollowLink", [&] { return int64_t(SceneFollowLink(pLink)); }, 0},
             {"SceneDefaultFrustum",
              [] {
                  for (double d : SceneDefaultFrustum())
                      if (d != 0.0) return 1;
                  return 0;
              },
              0},
             {"InArcRoom", [] { return int64_t(InArcRoom()); }, 0},
             {"OwnerRegion", [] { return int64_t(OwnerRegion()); }, -1},
             {"RendererBound", [] { return int64_t(RendererBound()); }, 0},
             {"Visiting", [] { return int64_t(Visiting()); }, 0},
             {"RequestPeerFile",
              [] { return int64_t(RequestPeerFile(1, "a", kReceiveSurfacePaint, nullptr)); }, 0},
             {"OwnerPlace", [&] { return int64_t(OwnerPlace(place)); }, 0},
             {"OwnerFindRegion", [] { return int64_t(OwnerFindRegion(1)); }, -1},
             {"ActorValue", [] { return int64_t(ActorValue(nullptr).m_nTag); }, kPolyNil},
             {"CreateMGBuf", [] { return int64_t(CreateMGBuf(32) != nullptr); }, 0},
             {"IsOwnActor", [] { return int64_t(IsOwnActor(nullptr)); }, 0},
             {"OfferItemToSoul", [] { CPoly r; return int64_t(OfferItemToSoul(nullptr, "a", r)); },
              0},
             {"IsServantActor", [] { return int64_t(IsServantActor(nullptr)); }, 0},
             {"DragToServantRoutine", [] { return int64_t(DragToServantRoutine()); }, 0},
             {"SceneNewChunk", [] { return int64_t(SceneNewChunk()); }, -1},
             {"SceneChunkFaceCount", [] { return int64_t(SceneChunkFaceCount(1)); }, 0},
             {"SceneChunkFace", [] { return int64_t(SceneChunkFace(1, 0).size()); }, 0},
             {"SceneCalcChunkNormals", [] { return int64_t(SceneCalcChunkNormals(1).size()); }, 0},
             {"SceneGetFPolyChunkBBox",
              [] { CBounds b; return int64_t(SceneGetFPolyChunkBBox(1, b)); }, 0},
             {"SceneCreateBoxChunk",
              [] { return int64_t(SceneCreateBoxChunk(1, 3, 30, 30, 30, 2, nullptr, 0)); }, 0},
             {"ScenePickPoint", [] { return int64_t(ScenePickPoint(1, 2, nullptr).m_nKind); }, 0},
             {"SceneItemUnderCursor",
              [] { return int64_t(SceneItemUnderCursor(1, 2, nullptr).m_nKind); }, 0},
             {"SceneFindActorUnderPoint",
              [] { return int64_t(SceneFindActorUnderPoint({}, nullptr).m_nKind); }, 0},
             {"SceneHitTestPolygonAt",
              [] {
                  CVector hit;
                  return int64_t(SceneHitTestPolygonAt(1, 2, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
                                                       hit));
              },
              0},
             {"TexManAccessTex24", [] { return int64_t(TexManAccessTex24("a")); }, -1},
             {"TexManAccessTex16", [] { return int64_t(TexManAccessTex16("a")); }, -1},
             {"TexManAccessAgencyTex", [] { return int64_t(TexManAccessAgencyTex(1, "a", 0)); }, -1},
             {"TexManAccessTintedTex", [] { return int64_t(TexManAccessTintedTex("a", 2)); }, -1},
             {"TexManCreateTextTex", [] { return int64_t(TexManCreateTextTex("a", 16)); }, -1},
             {"TexManGetLitTex", [] { return int64_t(TexManGetLitTex(3, 0.5)); }, -1},
             {"TexManGetMissingTex", [] { return int64_t(TexManGetMissingTex(16)); }, -1},
             {"TexManGetTex", [] { return int64_t(TexManGetTex("a", false)); }, -1},
             {"TexManLoadPluginTex", [] { return int64_t(TexManLoadPluginTex("a")); }, -1},
             {"TexManLoadPluginTexVariant",
              [] { return int64_t(TexManLoadPluginTexVariant("a", 1)); }, -1}}) {
        SCOPED_TRACE(c.pszCall);
        EXPECT_EQ(c.fnCall(), c.nNone);
    }
    // Outputs stay as they were.
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(nType, -5);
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
    SceneEmptyTemp();
    SceneSetPolygonRangeFlag(ESceneBuffer::Fore, 0, 10, true);
    SceneReplacePolygonRange(ESceneBuffer::Back, 0, 5, &entry, 1, 0, 0);
    SceneSetFPolyChunkFace(0, 0, 4, points, CChunkFace{});
    SceneSetBackground("", 1.0);
    SceneSetBackgroundIndex(-1);
    SceneClearSceneParts(1, 0);
    SceneRemoveClient(0);
    SceneRender(0);
    SceneSetDirty(true);
    SceneSetPendingBuild(true);
    SceneReleaseAllSprites();
    SetOwnerRegion(5);
    EXPECT_EQ(OwnerRegion(), -1);
    RendererDelSide(0);
    RendererAddPolyBuffer(ESceneBuffer::Back, 3);
    TexManFreeTexByName("a");
    TexManFreeUnusedTex();
    TexManAddRef(0);
    TexManReleaseRef(0);
    uint8_t message[4] = {};
    SpacesPort()->SendToSpaceVisitors(message, sizeof message);
    SpacesPort()->InventoryItemAction(nullptr);
    ShellPort()->SetPendingHandOver(nullptr, nullptr);
    SceneDeleteChunk(1);
    SceneSetChunkFaceLook(1, 0, 5, 2);
    SceneMoveFPolyChunk(1, CVector{});
    CMatrix rotation;
    SceneRotateFPolyChunk(1, rotation, CVector{});
    SceneShowFPolyChunk(1, false);
    SceneSetFPolyChunkAlpha(1, 50);
    SceneCalcBrightFPolyChunk(1, CVector{}, 0.5f);
    SceneSetSelection(2, nullptr, 1, CVector{}, 5.0f);
    SceneClearSelection();
    SceneMoveSelectionMark(CVector{});
}

TEST(RoomsHooksTest, OwnActorIsReadFromTheFake) {
    CNoSubsystems none;
    COwnerPlace place;
    {
        roomstest::COwnActorHooksFake actors;
        actors.m_place = {10.0f, -4.0f, 1.5f};
        actors.m_nRegion = 2;
        actors.m_actorValue = CPoly::Int(42);
        ASSERT_TRUE(OwnerPlace(place));
        EXPECT_EQ(place.m_fZ, -4.0f);
        EXPECT_EQ(place.m_fHeading, 1.5f);
        EXPECT_EQ(OwnerFindRegion(1), 2);
        EXPECT_EQ(ActorValue(nullptr), CPoly::Int(42));
        actors.m_bOwner = false;
        EXPECT_FALSE(OwnerPlace(place));
        EXPECT_EQ(actors.Calls(), (std::vector<std::string>{"OwnerFindRegion 1", "ActorValue"}));
    }
    EXPECT_EQ(OwnerFindRegion(1), -1);
}

}  // namespace
