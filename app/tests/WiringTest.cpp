// The real start-up, without fakes: what it installs, and that the modules it starts work
// together as the client needs them.
#include "app/Startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/world/ActionLists.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/Servant.h"
#include "app/StartActions.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/MainFrame.h"
#include "app/frame/SpritePanel.h"
#include "app/frame/tests/IdleFrameWindow.h"
#include "app/tests/PortMemberTable.h"
#include "platform/threads/TaskQueue.h"
#include "app/StartValues.h"
#include "app/ShippedContent.h"
#include "app/frame/FrameSound.h"
#include "app/view/MasterTick.h"
#include "base/crypt/Scrambler.h"
#include "base/errors/CrashReport.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/files/AviFile.h"
#include "base/image/Dib.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/Ports.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ScriptPort.h"
#include "app/html/ExternalDispatch.h"
#include "app/html/MainCaption.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/program/AppHooks.h"
#include "base/sync/DisplayUpdated.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/WindowsPort.h"
#include "base/testing/WindowsPortFake.h"
#include "base/program/ProgramExit.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "media/SoundFX.h"
#include "media/voice/VoiceChat.h"
#include "media/testing/WaveFixtures.h"
#include "media/video/Video.h"
#include "media/video/VideoPicture.h"
#include "net/LocalDB.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/VisitState.h"
#include "net/InVisitXfer.h"
#include "net/coop/CoopSession.h"
#include "net/wire/PeerWire.h"
#include "net/wire/VisitPayloads.h"
#include "net/xfer/FileThing.h"
#include "net/xfer/XferMan.h"
#include "platform/crypto/Guid.h"
#include "platform/files/Path.h"
#include "platform/net/Socket.h"
#include "platform/storage/RegistryStore.h"
#include "platform/tests/WaveSamples.h"
#include "rooms/PRGroup.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "scene/raster/SoftRenderer.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/Poly.h"
#include "script/runtime/PtrDescriber.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "spaces/MeshImporter.h"
#include "spaces/QfSpace.h"
#include "spaces/SpaceFolderWatch.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/VisSockRecorder.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhHooks.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

class WiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nShow = ShowInternal.exchange(0);
        Start();
    }
    void TearDown() override {
        Stop();
        ShowInternal = m_nShow;
    }
    void Start() {
        std::string strError;
        ASSERT_TRUE(AppInit({}, strError)) << strError;
    }
    // As the client ends, without the program's exit steps (one test runs them).
    void Stop() {
        AppExit();
        ReleaseStartHooks();
    }
    // Opens a new store with the text's entities.
    void Load(const std::string& strText) {
        std::filesystem::path file = m_folder.Write("wiring.uni", strText);
        std::filesystem::path store = m_folder.Path() / "TARN2.AKA";
        {
            CAkasha creator;
            ASSERT_GT(creator.CreateNew(store, file), 0u);
            creator.Close();
        }
        std::string strError;
        ASSERT_TRUE(ScriptSystemOpenStore(store, "", strError)) << strError;
    }
    // A store with the BOX template and its soul, from which servants are made.
    void StoreBox() {
        Load("FUNCTION Nop\nRETURN 0\nCLASS SoulBOX\nx\nON SoulBOX Init\nRETURN NIL\n"
             "ON SoulBOX Connect(a)\nRETURN NIL\n");
        COwnerMutexGuard<RecordingOwnerSpinMutex> lock(SourceLock());
        const std::string strBox = kOwnerBoxTemplate;
        TheAkasha()->StoreSource(kSourceTemplate, "BOX", nullptr, strBox.c_str(),
                                 int32_t(strBox.size()));
    }
    std::string Call(const char* pszName) {
        CPoly result;
        if (!SimCallFunction(Symbols.Add(pszName), result, 0, nullptr, CurrentRuntimeThread()))
            return "<none>";
        return result.AsText();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_folder{"wiring"};
    uint32_t m_nShow = 0;
};

// Every port is installed by the start-up, every member answers as docs/ports.md's member table
// says, and the exit takes them all out again.
TEST_F(WiringTest, EveryPortMemberAnswersAsTheTableSays) {
    for (const CPortInfo& port : AllPorts())
        EXPECT_TRUE(port.fnInstalled()) << port.pszName << ", owner " << port.pszOwner;
    porttable::CheckMembersAgainstTable(false);
    AppExit();
    for (const CPortInfo& port : AllPorts()) EXPECT_FALSE(port.fnInstalled()) << port.pszName;
}

// The actors in the world start after the registry, and register the actor table themselves:
// a script reaches it, and the checked-table search finds its rows first.
TEST_F(WiringTest, ScriptsReachTheActorTable) {
    const SysfuncRecord* pRecord = SysfuncLookupName("ActorGetX");
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(SysfuncFindByHandlerInTables(pRecord->m_pHandler), pRecord);
    ASSERT_NE(SysfuncLookupName("ActorSoulGet"), nullptr);
    // Without an owner actor the row answers its neutral result.
    Load("FUNCTION X\nRETURN ActorGetX()\nFUNCTION Lie\nRETURN ##FURN_LIE\n");
    EXPECT_EQ(Call("X"), CPoly::Real(0.0).AsText());
    EXPECT_EQ(Call("Lie"), "1229741919");
}

// The actors' port names a live actor with its house, and answers nothing for a pointer that is
// no live actor any more.
TEST_F(WiringTest, TheActorsPortNamesOnlyALiveActor) {
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    std::shared_ptr<CActor> pActor = pActors->NewActor();
    ASSERT_NE(pActor, nullptr);
    pActor->m_atomName = Symbols.Add("Ann");
    pActor->m_atomHouse = Symbols.Add("Elm Street");
    EXPECT_EQ(pActors->ActorQualifiedName(pActor.get()), "") << "not entered as a live actor";
    RegisterLiveActor(pActor.get(), EActorHolder::Puppet, 3);
    const std::string strName = pActors->ActorQualifiedName(pActor.get());
    EXPECT_EQ(strName, pActor->GetQualifiedName());
    EXPECT_NE(strName.find("Elm Street"), std::string::npos) << strName;
    EXPECT_EQ(pActors->ActorSoulName(pActor.get()), "") << "no soul";
    CActor* pGone = pActor.get();
    UnregisterLiveActor(pGone);
    pActor.reset();
    EXPECT_EQ(pActors->ActorSoulName(pGone), "");
    EXPECT_EQ(pActors->ActorQualifiedName(pGone), "");
}

// The house-and-visitor functions start among the script system's tables: after the whole start
// every constant keeps its value (no later module's constant of the same name replaced it), a
// compiled script reaches the rows, and the spaces port answers the hook slots they fill.
TEST_F(WiringTest, TheHouseAndVisitorFunctionsResolveAfterTheStart) {
    for (const FixedSymbolRecord& constant : VhConstants()) {
        int32_t nValue = -1;
        EXPECT_TRUE(FixedSymbolValue(FixedSymbols.Find(constant.m_pszName), &nValue))
            << constant.m_pszName;
        EXPECT_EQ(nValue, constant.m_nValue) << constant.m_pszName;
    }
    for (auto family : {VhViewRows, VhOwnerRows, VhActorRows, VhGroupRows, VhHookRows,
                        VhServantRows, VhDialogRows, VhSpaceRows, VhCameraRows, VhFileThingRows,
                        VhActorPackageRows, VhHouseRows, VhVisitorRows})
        for (const SysfuncRecord& row : family())
            EXPECT_EQ(SysfuncLookupName(row.m_pszName), &row) << row.m_pszName;
    Load(
        "FUNCTION Help\nRETURN ##IDC_HELP\nFUNCTION Set\nRETURN DoorHook(\"Stop\")\n"
        "FUNCTION Clear\nRETURN DoorHook()\n");
    EXPECT_EQ(Call("Help"), "32651");
    Call("Set");
    EXPECT_EQ(SpacesPort()->DoorHookRoutine(), Symbols.Add("Stop"));
    EXPECT_EQ(Call("Clear"), "Stop");
    EXPECT_EQ(SpacesPort()->DoorHookRoutine(), 0u);
}

// The actor module starts with the client: the self actions set in the settings before the
// start are the ones the owner's menu offers.
TEST_F(WiringTest, TheStartUpReadsTheActionLists) {
    Stop();
    {
        platform::CRegKey key;
        ASSERT_EQ(key.Create(platform::ERegRoot::CurrentUser, RegBasePath() + "\\" + kSelfActionKey,
                             kRegKeyClass),
                  platform::ERROR_SUCCESS);
        ASSERT_EQ(key.SetValue("AS_Wave", platform::REG_SZ, ""), platform::ERROR_SUCCESS);
    }
    Start();
    EXPECT_EQ(GetSelfActionNames().size(), 1u);
    EXPECT_EQ(GetSelfActionAtoms(), std::vector<uint16_t>{uint16_t(Symbols.Add("AS_Wave"))});
}

// The scene's port answers through the one texture manager: a texture load takes the first ten
// slots (the Null port has none), and a name the agency lacks gives -1 without asking forever
// for the placeholder.
TEST_F(WiringTest, TextureCallsReachTheTextureManager) {
    // The sign texts' start asked for "SignBk", which committed the first ten slots; the
    // agency is not built, so it stayed free.
    EXPECT_EQ(ScenePort()->TexSlotCount(), 10);
    CTexSlot slot;
    ASSERT_TRUE(ScenePort()->TexSlot(0, slot));
    EXPECT_FALSE(slot.m_bUsed);
    EXPECT_EQ(ScenePort()->AccessTex16("no such texture"), -1);
    EXPECT_EQ(ScenePort()->TexSlotCount(), 10);
    EXPECT_EQ(ScenePort()->FindTex("no such texture"), -1);
}

// A report runs the script FUNCTION LogAll on the reporting thread with the one argument FALSE.
// The rooms' builds append to the one scene's buffers.
TEST_F(WiringTest, PolygonsReachTheScenesBuffers) {
    CScenePolygon poly;
    poly.m_nVertices = 3;
    EXPECT_EQ(ScenePort()->EntryCount(ESceneBuffer::Back), 0);
    EXPECT_EQ(ScenePort()->AddPolygon(ESceneBuffer::Back, poly), 0);
    EXPECT_EQ(ScenePort()->AddPolygon(ESceneBuffer::Back, poly), 1);
    EXPECT_EQ(ScenePort()->EntryCount(ESceneBuffer::Back), 2);
    ScenePort()->SetOwnerRegion(4);
    EXPECT_EQ(ScenePort()->OwnerRegion(), 4);
}

// Without a renderer plug-in the start makes the software rasteriser: the rooms' default
// frustum, the view size and the balloons' projections come from it.
TEST_F(WiringTest, TheSoftwareRasteriserAnswersTheViewCalls) {
    CSoftRenderer* pRenderer = TheSoftRenderer();
    ASSERT_NE(pRenderer, nullptr);
    EXPECT_EQ(ScenePort()->DefaultFrustum(), g_adDefaultFrustum);
    DIBHandle h = DIBCreate(40, 30, 16);
    pRenderer->SetTarget(h.Lock(), DIBBits(h.Lock()), 16);
    CSceneViewSize size = ScenePort()->ViewSize();
    EXPECT_EQ(size.nWidth, 40);
    EXPECT_EQ(size.nHeight, 30);
    CProjectedPoint p = ScenePort()->ProjectPoint(false, {1, 0, -500, 1});
    EXPECT_NEAR(p.m_dX, 1.0, 1e-5);
    pRenderer->SetTarget(nullptr, nullptr, 16);
}

// The toolkit asks the agency for its style item: with the shipped default in the agency's
// style folder (in the base folder by default), the style loads.
TEST_F(WiringTest, TheToolkitFindsTheShippedStyleAsAnAgencyItem) {
    std::string strPath = SpacesPort()->MakeItemPath(0, "STANDARD", kItemStyle);
    EXPECT_EQ(strPath, "VELTO.ART\\STY\\STANDARD.style");
    std::filesystem::path target = platform::HostPath(strPath);
    ASSERT_TRUE(std::filesystem::is_directory(target.parent_path()));
    std::filesystem::copy_file(TESS_STYLE_DIR "/STANDARD.style", target,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(LoadUIStyle(nullptr), 1);
    std::filesystem::remove(target);
    // Its two busy animations are stored in the base folder and play.
    for (const std::string& strAvi : {StyleLargeAVIPath(), StyleSmallAVIPath()}) {
        CAviClip clip;
        std::string strError;
        EXPECT_TRUE(LoadAviClip(strAvi, clip, strError)) << strAvi << ": " << strError;
        EXPECT_GT(clip.m_frames.size(), 1u) << strAvi;
    }
}

TEST_F(WiringTest, AppMessageBoxRunsTheScriptFunctionLogAll) {
    Load(
        "FUNCTION LogAll(f)\n"
        "DictExternPut(#logall, AnyType(f) * 10 + PCount())\n"
        "DictExternPut(#truth, f)\n"
        "RETURN 0\n"
        "FUNCTION Seen\n"
        "RETURN DictExternGet(#logall)\n"
        "FUNCTION Truth\n"
        "RETURN DictExternGet(#truth)\n");
    ASSERT_EQ(Call("Seen"), "NIL");
    AppMessageBox(".a report", nullptr, 0);
    EXPECT_EQ(Call("Seen"), std::to_string(kPolyBool * 10 + 1));
    EXPECT_EQ(Call("Truth"), "FALSE");
}

// The daily log asks how many script threads run: a started one counts until it ends.
TEST_F(WiringTest, ScriptThreadCountCountsARunningScriptThread) {
    Load(
        "FUNCTION Spin\n"
        "DictExternPut(#running, 1)\n"
        "WHILE Empty(DictExternGet(#stop))\n"
        "  Sleep(5)\n"
        "END\n"
        "RETURN 0\n"
        "FUNCTION Running\n"
        "RETURN DictExternGet(#running)\n"
        "FUNCTION Stop\n"
        "DictExternPut(#stop, 1)\n"
        "RETURN 0\n");
    int nBefore = ScriptPort()->ScriptThreadCount();
    EXPECT_GE(nBefore, 1) << "the main thread's machine";
    ASSERT_GT(StartFunctionThread(Symbols.Add("Spin")), 0);
    while (Call("Running") != "1") std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(ScriptPort()->ScriptThreadCount(), nBefore + 1);
    Call("Stop");
    SimJoinThreads();
    EXPECT_EQ(ScriptPort()->ScriptThreadCount(), nBefore);
}

// The scrambler reads its key at the start: another stored key scrambles otherwise.
TEST_F(WiringTest, AChangedScramblerKeyChangesTheScrambledBytes) {
    auto Scrambled = [] {
        std::string strBytes = "the same text";
        ScrambleBytes(strBytes.data(), strBytes.size(), ScramblerKeyText());
        return strBytes;
    };
    std::string strBuiltIn = Scrambled();
    ASSERT_TRUE(RegPutProductString("Settings", "ScramblerKey", "other key"));
    Stop();
    Start();
    std::string strOther = Scrambled();
    EXPECT_NE(strOther, strBuiltIn);
    ASSERT_TRUE(RegPutProductString("Settings", "ScramblerKey", ""));
    Stop();
    Start();
    EXPECT_EQ(Scrambled(), strBuiltIn) << "an empty key is the built-in one";
}

// Puppets the peer layer adds are the scene's actors in slot order, after the owner and before
// the servants.
TEST_F(WiringTest, PuppetsAreTheScenesActorsInSlotOrder) {
    EXPECT_EQ(ActorsPort()->PuppetSlotCount(), 64);
    std::vector<std::shared_ptr<CActor>> made;
    for (int n = 0; n < 3; ++n) {
        made.push_back(ActorsPort()->NewActor());
        ASSERT_NE(made.back(), nullptr);
        ASSERT_EQ(AddPuppetByAddr(uint32_t(10 + n), made.back()), n);
    }
    ASSERT_EQ(PuppetLeave(10, true, false), 1);
    std::vector<CActor*> seen;
    for (const CSceneActor& actor : ActorsPort()->SceneActors())
        if (!actor.m_bOwner) seen.push_back(actor.m_pActor);
    EXPECT_EQ(seen, (std::vector<CActor*>{made[1].get(), made[2].get()}));
    ActorsPort()->DismissAllPuppets();
    EXPECT_LE(ActorsPort()->SceneActors().size(), 1u) << "at most the owner is left";
}

// The actors' port answers for the real actors: a peer's state blob keeps its two words and
// language through an actor, the own actor keeps its half depth from walls, it is alone only
// without puppets, and the bounding-box overlay gets each puppet's and servant's boxes.
TEST_F(WiringTest, TheActorsPortAnswersForTheActorsOfTheSpace) {
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    std::shared_ptr<CActor> pActor = pActors->NewActor();
    ASSERT_NE(pActor, nullptr);
    const uint8_t blob[8] = {5, 0, 0, 0, 7, 0, 0, 0x10};
    ActorApplyStateBlob(pActor.get(), blob, sizeof blob);
    EXPECT_EQ(pActors->ActorStateWords(pActor.get()), (std::array<uint32_t, 2>{5u, 7u}));
    std::array<uint8_t, kMaxStateBlob> out{};
    ASSERT_GE(ActorGetStateBlob(pActor.get(), out), 8u);
    EXPECT_TRUE(std::equal(blob, blob + 8, out.begin())) << "the words and the language come back";

    pActor->m_vExtent = {10.0f, 80.0f, 35.0f};
    std::shared_ptr<CActor> pBefore = OwnerExchangeActor(pActor);
    EXPECT_EQ(pActors->OwnerCollisionDistance(), 35.0f);
    OwnerExchangeActor(nullptr);
    EXPECT_EQ(pActors->OwnerCollisionDistance(), 0.0f) << "no own actor";

    EXPECT_TRUE(pActors->OwnerAlone());
    std::shared_ptr<CActor> pVisitor = pActors->NewActor();
    ASSERT_EQ(AddPuppetByAddr(31, pVisitor), 0);
    EXPECT_FALSE(pActors->OwnerAlone());
    StoreBox();
    CActor* pServant = CreateServant("Bot8", "BOX", "BOX", nullptr);
    ASSERT_NE(pServant, nullptr);
    ASSERT_FALSE(pServant->m_pCorners.empty());
    std::vector<CActorBoxes> boxes = pActors->ActorBoxes(true);
    ASSERT_EQ(boxes.size(), 2u) << "the puppet, then the servant";
    EXPECT_TRUE(boxes[0].m_parts.empty()) << "a puppet without parts";
    const CActorBoxes& box = boxes[1];
    ASSERT_EQ(box.m_parts.size(), pServant->m_pCorners.size());
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_LE(box.m_whole[k].y, box.m_whole[k + 4].y) << k;
        EXPECT_EQ(box.m_whole[k].x, box.m_whole[k + 4].x) << k;
    }
    std::vector<std::tuple<float, float, float>> made, given;
    for (const CVector& v : box.m_parts[0]) made.emplace_back(v.x, v.y, v.z);
    for (const CVector& v : pServant->m_pCorners[0]) given.emplace_back(v.x, v.y, v.z);
    std::sort(made.begin(), made.end());
    std::sort(given.begin(), given.end());
    EXPECT_EQ(made, given) << "the part's own eight corners";
    EXPECT_EQ(RemoveServant(pServant), 1);
    pActors->DismissAllPuppets();
    EXPECT_TRUE(pActors->OwnerAlone());
    EXPECT_TRUE(pActors->ActorBoxes(false).empty());
    OwnerExchangeActor(pBefore);
}

// The actor pick menus list the actors of the space on screen through the spaces port: the
// visitors' puppets in slot order, then the servants, each as the flags choose, by name; without
// a space on screen there is nothing to list.
TEST_F(WiringTest, TheSpacesPortListsTheActorsOfTheSpaceOnScreen) {
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    std::shared_ptr<CActor> pVisitor = ActorsPort()->NewActor();
    ASSERT_NE(pVisitor, nullptr);
    pVisitor->m_atomName = Symbols.Add("Ann");
    ASSERT_EQ(AddPuppetByAddr(21, pVisitor), 0);
    StoreBox();
    CActor* pServant = CreateServant("Bot7", "BOX", "BOX", nullptr);
    ASSERT_NE(pServant, nullptr);
    EXPECT_FALSE(pSpaces->SpaceActors(true, true)) << "no space on screen";

    CSpaceRecord* pRemote = pSpaces->OpenRemoteSpace(platform::NewGuid());
    ASSERT_NE(pRemote, nullptr);
    SceneLocation().pCurrentSpace = pRemote;
    SceneLocation().bVisiting = true;
    auto names = [&](bool bVisitors, bool bServants) {
        std::vector<std::string> listed;
        std::optional<std::vector<CUIActor>> actors = pSpaces->SpaceActors(bVisitors, bServants);
        if (!actors) return std::vector<std::string>{"<none>"};
        for (const CUIActor& actor : *actors) {
            EXPECT_NE(actor.m_pActor, nullptr);
            listed.push_back(actor.m_strName);
        }
        return listed;
    };
    EXPECT_EQ(names(true, true), (std::vector<std::string>{"Ann", "Bot7"}));
    EXPECT_EQ(names(true, false), (std::vector<std::string>{"Ann"}));
    EXPECT_EQ(names(false, true), (std::vector<std::string>{"Bot7"}));
    EXPECT_EQ(names(false, false), (std::vector<std::string>{}));
    std::optional<std::vector<CUIActor>> held = pSpaces->SpaceActors(true, true);
    ASSERT_TRUE(held && held->size() == 2);
    EXPECT_EQ((*held)[0].m_pActor.get(), static_cast<void*>(pVisitor.get()));
    EXPECT_EQ((*held)[1].m_pActor.get(), static_cast<void*>(pServant));
    EXPECT_EQ(RemoveServant(pServant), 1);
    ActorsPort()->DismissAllPuppets();
    EXPECT_EQ(names(true, true), (std::vector<std::string>{}));
    SceneLocation() = CSceneLocation{};
    pSpaces->ReleaseAllSpaces();
}

// The user-interface functions' space dialogs are the spaces' own: a GUID without a record
// proposes a new space, whose flag word the scene makes with the puppet table's size.
TEST_F(WiringTest, TheSpacesPortOpensTheSpaceDialogs) {
    toolkittest::CScriptedRunnerScope runner;
    runner->AddScript({toolkittest::CDlgStep::Press(kDlgOK)});
    std::optional<CRoomChoice> choice =
        SpacesPort()->RoomChoiceDlg(platform::GuidToText(platform::NewGuid()));
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(runner->LastRun().m_nTemplate, 511u);
    EXPECT_EQ(choice->m_nSpaceFlags, 0x80070000u) << "closed, at most 7 visitors";
    runner->AddScript({toolkittest::CDlgStep::Close()});
    SpacesPort()->AccessDlg();
    EXPECT_EQ(runner->LastRun().m_nTemplate, 441u);
    // A thing's two texts: the space manager's dialog, untouched on Cancel.
    std::string strTitle = "Cup", strLink = "http://cup/";
    runner->AddScript({toolkittest::CDlgStep::Type(176, "Mug"), toolkittest::CDlgStep::Close()});
    EXPECT_FALSE(SpacesPort()->ThingTextDlg(strTitle, strLink));
    EXPECT_EQ(runner->LastRun().m_nTemplate, 459u);
    EXPECT_EQ(strTitle, "Cup");
    runner->AddScript({toolkittest::CDlgStep::Type(176, "Mug"), toolkittest::CDlgStep::Press(1)});
    EXPECT_TRUE(SpacesPort()->ThingTextDlg(strTitle, strLink));
    EXPECT_EQ(strTitle, "Mug");
    EXPECT_EQ(strLink, "http://cup/");
}

// The program's exit steps run last registered slot first; the modules are down after the
// application's step.
TEST_F(WiringTest, TheExitStepsRunInTheirOrder) {
    constexpr std::array kNames = {"ComDispatch",  "DibBuffer",   "SelfUpdate", "AtomLists",
                                   "Room",         "ScriptClass", "Fonts",      "Symbols",
                                   "CompilerMaps", "Application"};
    static_assert(kNames.size() == size_t(EExitStep::Count));
    std::vector<std::string> ran;
    bool bPortsAfterApplication = true;
    for (size_t i = 0; i < kNames.size(); ++i) {
        std::function<void()> fnStep = RegisteredExitStep(EExitStep(i));
        if (!fnStep) continue;
        RegisterExitStep(EExitStep(i), [&, i, fnStep] {
            ran.push_back(kNames[i]);
            fnStep();
            if (EExitStep(i) == EExitStep::Application)
                bPortsAfterApplication = ScriptPortInstalled();
        });
    }
    ProgramExit();
    EXPECT_EQ(ran, (std::vector<std::string>{"Application", "Symbols", "Room", "AtomLists",
                                             "SelfUpdate", "DibBuffer", "ComDispatch"}));
    EXPECT_FALSE(bPortsAfterApplication);
    EXPECT_EQ(ErrorLogFile(), nullptr) << "the trace log ends with the last steps";
}

// The start's singletons: the one mesh importer and the known-visitor table's module with the
// peer port's member.
TEST_F(WiringTest, TheStartMakesTheMeshImporterAndTheVisitorTable) {
    CImportContext* pImporter = MeshImporter();
    ASSERT_NE(pImporter, nullptr);
    EXPECT_EQ(pImporter->m_sizes, (std::array<int32_t, 3>{100, 100, 100}));
    EXPECT_TRUE(PeerPortInstalled());
    EXPECT_EQ(LocalDBTable(), nullptr);  // until a profile is current
    AppExit();
    EXPECT_EQ(MeshImporter(), nullptr);
}

// The peer link's start: the poll delays from the settings, the shared send buffer, the own
// address at loopback, and the peer port answering from them; the exit takes them out.
TEST_F(WiringTest, TheStartReadsTheSocketDelaysAndInstallsThePeerLink) {
    Stop();
    ASSERT_TRUE(RegPutString("Communication", "RcvDelay", "70"));
    Start();
    EXPECT_EQ(PeerPort()->CommDelay(0), 100);
    EXPECT_EQ(PeerPort()->CommDelay(1), 70);
    EXPECT_EQ(PeerPort()->CommDelay(2), 100);
    EXPECT_EQ(PeerPort()->OwnIPAddr(), 0x0100007Fu) << "127.0.0.1 until the log-in";
    EXPECT_NE(SharedMGBuffer(), nullptr);
    EXPECT_TRUE(PeerPort()->CrCI(0x0500000A, 3, 1));
    // Senders with buffers of their own get their header from the same port once logged in.
    SetOwnAddress(0x0500A8C0);
    uint8_t header[wire::kHeaderLength] = {};
    EXPECT_EQ(PeerPort()->WriteMGHeader(wire::MG_THINGENTER, header, sizeof header),
              wire::kHeaderLength);
    EXPECT_EQ(wire::GetU16(header, 8), wire::MG_THINGENTER);
    EXPECT_EQ(wire::GetAddress(header, 10), 0x0500A8C0u);
    AppExit();
    EXPECT_EQ(SharedMGBuffer(), nullptr);
    EXPECT_EQ(PeerPort()->CommDelay(1), -1);
    EXPECT_EQ(PeerPort()->WriteMGHeader(wire::MG_THINGENTER, header, sizeof header), 0u);
}

// The visitor sockets' start: their settings, the peer port's visit members making real sockets,
// and the script describer of VISSOCK values; the exit takes the members out again.
TEST_F(WiringTest, TheStartInstallsTheVisitorSockets) {
    Stop();
    ASSERT_TRUE(RegPutString("Communication", "VisSockClientTimeOut", "4321"));
    Start();
    EXPECT_EQ(VisSockSettings().nClientTimeOut, 4321);
    EXPECT_EQ(VisSockSettings().nHostTimeOut, 120000);
    EXPECT_FALSE(VisSockSettings().bSkipSlow);
    const uint32_t dwHost = platform::MakeAddress(127, 0, 0, 2);
    const platform::GUID house = platform::NewGuid();
    std::shared_ptr<CVisSock> pSock = PeerPort()->NewVisSock("Hosty", dwHost, house, -1, -1);
    ASSERT_NE(pSock, nullptr);
    // The remote entry's members: the house entered and the visit state, none yet.
    EXPECT_EQ(PeerPort()->VisSockHouseGuid(*pSock), house);
    EXPECT_FALSE(PeerPort()->VisSockEstablished(*pSock));
    EXPECT_FALSE(PeerPort()->Visiting());
    EXPECT_EQ(PeerPort()->HostAddress(), 0xFFFFFFFFu);
    EXPECT_EQ(PeerPort()->VisSockEnterHouse(*pSock, 4097, 0), 0) << "not connected";
    EXPECT_EQ(pSock->m_nPorterPort, 9793);
    EXPECT_EQ(pSock->m_nTimeOut, 4321);
    EXPECT_EQ(PeerPort()->VisSockAddress(*pSock), dwHost);
    EXPECT_TRUE(PeerPort()->VisSockSetReturnOnLoss(*pSock, false)) << "on from the creation";
    EXPECT_FALSE(pSock->m_bReturnHome);
    EXPECT_NE(FindPtrDescriber(kAtomVissock), nullptr);
    // The visited house as the current visit connection knows it; nothing without one.
    EXPECT_FALSE(PeerPort()->VisitedHouse());
    std::shared_ptr<CVisSock> pVisit = PeerPort()->NewVisSock("Hosty", dwHost, {}, 9000, -1);
    ASSERT_NE(pVisit, nullptr);
    pVisit->m_strHouseName = "Villa";
    SceneLocation().pVisSock = pVisit;
    std::optional<CVisitedHouse> visited = PeerPort()->VisitedHouse();
    ASSERT_TRUE(visited);
    EXPECT_EQ(visited->m_strName, "Villa");
    EXPECT_EQ(visited->m_nPorterPort, 9000);
    EXPECT_EQ(visited->m_nTransferPort, 9795);
    SceneLocation().pVisSock.reset();
    pVisit.reset();
    AppExit();
    EXPECT_EQ(PeerPort()->NewVisSock("Hosty", dwHost, {}, -1, -1), nullptr);
    EXPECT_FALSE(PeerPort()->VisitedHouse());
}

// The transfer manager's start: its port setting, the received folder, and the peer port's
// transfer members; the exit takes them out again.
TEST_F(WiringTest, TheStartInstallsTheTransferManager) {
    Stop();
    ASSERT_TRUE(RegPutString("Communication", "Q7XFerPort", "9811"));
    ASSERT_TRUE(RegPutString("Directories", "Received", (m_folder.Path() / "in").string()));
    Start();
    EXPECT_EQ(GetXferPort(), 9811);
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.Path() / "in"));
    EXPECT_FALSE(PeerPort()->StartRemoteGetFile("a.txt", (m_folder.Path() / "a").string(), 0))
        << "not visiting";
    const int32_t nHandle = CreateFileThingHandle(1, "x", "x");
    PeerPort()->DeleteFileThingHandle(nHandle);
    EXPECT_FALSE(IsFileThingHandle(nHandle));
    AppExit();
    const int32_t nKept = CreateFileThingHandle(1, "x", "x");
    PeerPort()->DeleteFileThingHandle(nKept);
    EXPECT_TRUE(IsFileThingHandle(nKept)) << "the Null port's answer";
    DeleteFileThingHandle(nKept);
}

// The space manager starts with the spaces port: the port's space-list and manager members reach
// the real manager and the settings store, and the exit deletes the manager.
TEST_F(WiringTest, TheSpacesPortReachesTheSpaceManager) {
    ASSERT_NE(TheSpaceMan(), nullptr);
    EXPECT_EQ(SpaceOptions().m_nMaxNumVisit, 20);
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    const platform::GUID guid = platform::NewGuid();
    ASSERT_TRUE(pSpaces->WriteSpaceKey(guid, "Wired", 0x80000001u, "AmbEntry"));
    EXPECT_TRUE(pSpaces->SpaceKeyExists(guid));
    std::optional<CSpaceKeyRecord> record = pSpaces->ReadSpaceKey(guid);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_strName, "Wired");
    EXPECT_TRUE(std::filesystem::is_directory(platform::HostPath(record->m_strPath)));
    EXPECT_EQ(pSpaces->SpaceGuidText(record->m_strPath), platform::GuidToText(guid));

    CSpaceRecord* pRemote = pSpaces->OpenRemoteSpace(guid);
    ASSERT_NE(pRemote, nullptr);
    EXPECT_TRUE(pSpaces->IsValidSpace(pRemote));
    EXPECT_EQ(pSpaces->VisitedSpace(), pRemote);
    EXPECT_EQ(pSpaces->SpaceAccessFlags(pRemote) & 0x80000000u, 0x80000000u);
    EXPECT_FALSE(pSpaces->IsSpaceLoaded(guid)) << "the remote space is never found";
    pSpaces->ReleaseAllSpaces();
    EXPECT_EQ(pSpaces->VisitedSpace(), nullptr);
    EXPECT_TRUE(pSpaces->RemoveSpace(guid));
    EXPECT_FALSE(pSpaces->SpaceKeyExists(guid));
    // The furniture creation routine is bound from the routine table when the manager starts.
    EXPECT_EQ(FurnCreateRoutine(), nullptr);
    Load("FUNCTION __FurnCreate(s, v)\nRETURN 1\n");
    SpaceManExit();
    SpaceManInit();
    ASSERT_NE(FurnCreateRoutine(), nullptr);
    AppExit();
    EXPECT_EQ(TheSpaceMan(), nullptr);
    EXPECT_EQ(FurnCreateRoutine(), nullptr);
}

// The spaces port's content members reach the records of the real manager: a group found and
// taken out by number, a paint added and killed in the space on screen.
TEST_F(WiringTest, TheSpacesPortReachesTheContentsOfASpace) {
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    CSpaceRecord* pRemote = pSpaces->OpenRemoteSpace(platform::NewGuid());
    ASSERT_NE(pRemote, nullptr);
    auto pGroup = std::make_unique<CPRGroup>();
    const uint32_t nNumber = Symbols.Add("WiredChair");
    pGroup->SetNameAtom(nNumber);
    CPRGroup* pChair = pGroup.get();
    ASSERT_EQ(pRemote->AddGroup(false, std::move(pGroup), false), 1);
    EXPECT_EQ(pSpaces->FindGroupByNr(pRemote, nNumber), pChair);
    EXPECT_EQ(pSpaces->RemoveGroupNr(pRemote, nNumber), 1);
    EXPECT_EQ(pSpaces->FindGroupByNr(pRemote, nNumber), nullptr);
    pSpaces->DeleteGroup(pRemote, pChair);
    EXPECT_FALSE(IsValidPRGroup(pChair));

    pSpaces->AddPaint(pRemote, 1, CSpaceItem("00000009 wood", 9, 0), false);
    ASSERT_EQ(pRemote->m_paints.size(), 1u);
    SceneLocation().pCurrentSpace = pRemote;
    SceneLocation().bVisiting = true;
    pSpaces->KillAllPaints(-1);
    EXPECT_TRUE(pRemote->m_paints.empty());
    SceneLocation() = CSceneLocation{};
}

// The spaces port answers with the space on screen: its folder (what a thing's "Show in folder"
// opens), its GUID, and a thing made from a file of that folder; a file elsewhere makes none.
TEST_F(WiringTest, TheSpacesPortAnswersWithTheSpaceOnScreen) {
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    EXPECT_TRUE(pSpaces->SpaceFolder().empty());
    EXPECT_EQ(pSpaces->CurrentSpaceGuid(), "");
    const platform::GUID guid = platform::NewGuid();
    ASSERT_TRUE(pSpaces->WriteSpaceKey(guid, "Wired", 0x80000001u, "AmbEntry"));
    std::optional<CSpaceKeyRecord> record = pSpaces->ReadSpaceKey(guid);
    ASSERT_TRUE(record);
    CSpaceRecord* pSpace = pSpaces->OpenSpace(Symbols.Add(record->m_strPath.c_str()), 0);
    ASSERT_NE(pSpace, nullptr);
    SceneLocation().pCurrentSpace = pSpace;
    const std::filesystem::path folder = platform::HostPath(record->m_strPath);
    std::error_code error;
    EXPECT_TRUE(std::filesystem::equivalent(pSpaces->SpaceFolder(), folder, error))
        << pSpaces->SpaceFolder();
    EXPECT_EQ(pSpaces->CurrentSpaceGuid(), platform::GuidToText(guid));
    {
        std::ofstream note(folder / "NOTE.TXT");
        note << "a note";
    }
    CPolyGroup* pThing = pSpaces->AddThingFromFile((folder / "NOTE.TXT").string());
    ASSERT_NE(pThing, nullptr);
    EXPECT_EQ(pSpaces->FindThing("NOTE.TXT"), pThing);
    const std::filesystem::path outside = m_folder.Write("OTHER.TXT", "elsewhere");
    EXPECT_EQ(pSpaces->AddThingFromFile(outside.string()), nullptr);
    SceneLocation() = CSceneLocation{};
    EXPECT_TRUE(pSpaces->SpaceFolder().empty());
}

// A space chosen in the room choice dialog gets its record through the spaces port: the folder
// is made then, the room, password and comment the dialog stored stay; a second choice for the
// same space renames it in its folder. Entering switches to the room view, a text that is no
// GUID does nothing.
TEST_F(WiringTest, TheSpacesPortWritesAChosenSpaceAndEntersIt) {
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    const platform::GUID guid = platform::NewGuid();
    const std::string strGuid = platform::GuidToText(guid);
    CSpaceKeyValues dialog;
    dialog.m_strName = "Chosen";
    dialog.m_strRoom = "AmbEntry";
    dialog.m_strPassword = "secret";
    dialog.m_strComment = "a note";
    dialog.m_nFlags = 0x1;
    ASSERT_TRUE(pSpaces->WriteSpaceRecordValues(guid, dialog));
    EXPECT_FALSE(pSpaces->ReadSpaceKey(guid)) << "no folder yet";
    pSpaces->WriteSpaceRecord(strGuid, CRoomChoice{0x80000001u, "Chosen", false});
    std::optional<CSpaceKeyRecord> record = pSpaces->ReadSpaceKey(guid);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_strName, "Chosen");
    EXPECT_EQ(record->m_nFlags, 0x80000001u);
    EXPECT_EQ(record->m_strBrom, "AmbEntry");
    EXPECT_EQ(record->m_strPassword, "secret");
    EXPECT_EQ(record->m_strComment, "a note");
    EXPECT_TRUE(std::filesystem::is_directory(platform::HostPath(record->m_strPath)));
    pSpaces->WriteSpaceRecord(strGuid, CRoomChoice{0x1u, "Renamed", false});
    std::optional<CSpaceKeyRecord> renamed = pSpaces->ReadSpaceKey(guid);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->m_strName, "Renamed");
    EXPECT_EQ(renamed->m_nFlags, 0x1u);
    EXPECT_EQ(renamed->m_strPath, record->m_strPath);
    pSpaces->WriteSpaceRecord("no guid", CRoomChoice{0x1u, "Nowhere", false});

    std::shared_ptr<IShellPort> pShell = ShellPort();
    pShell->SetViewMode(kViewModeBrowser);
    pSpaces->EnterSpace("no guid");
    EXPECT_EQ(pShell->ViewMode(), kViewModeBrowser);
    pSpaces->EnterSpace(strGuid);
    EXPECT_EQ(pShell->ViewMode(), kViewModeRoom);
    EXPECT_TRUE(pSpaces->RemoveSpace(guid));
}

// The spaces port's visitor members reach the real manager's registered connections.
TEST_F(WiringTest, TheSpacesPortCountsAndSendsAwayTheVisitorsOfASpace) {
    CSpaceMan* pMan = TheSpaceMan();
    ASSERT_NE(pMan, nullptr);
    auto pRecord = std::make_unique<CSpaceRecord>(Symbols.Add("WiredVisits"), platform::NewGuid());
    pRecord->m_nRefCount = 2;
    CSpaceRecord* pSpace = pMan->AddSpace(std::move(pRecord));
    constexpr uint32_t kPeer = 0x0500000Au;
    auto pSock = std::make_shared<spacestest::CVisSockRecorder>(41, kPeer);
    pSock->m_pSpace = pSpace;
    ASSERT_EQ(pMan->AddVisitor(pSpace, pSock), 0);

    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    EXPECT_EQ(pSpaces->GetNrVisitor(pSpace), 1);
    EXPECT_EQ(pSpaces->GetNrVisitorNM(pSpace), 1);
    ASSERT_EQ(pSpaces->SpaceVisitors(pSpace).size(), 1u);
    EXPECT_EQ(pSpaces->SpaceVisitors(pSpace)[0].m_dwIPAddr, kPeer);
    void* pFound = pSpaces->FindVisitor(kPeer);
    EXPECT_EQ(pFound, pSock.get());
    pSpaces->DismissVisitor(pFound, 0);
    EXPECT_EQ(pSpaces->FindVisitor(kPeer), nullptr);
    EXPECT_EQ(pSpaces->GetNrVisitor(pSpace), 0);
    EXPECT_EQ(pSock->m_sent.size(), 1u) << "told it was sent away";
    EXPECT_EQ(pSpace->m_nRefCount, 1);
}

// The in-visit transfer answers the peer port: a texture request goes out on the visitor's
// connection as MG_REQFILE, and DAPRcv drops the reception again.
// The end of a visit forgets the visited house's name and key and keeps its address; without a
// visit connection a peer message is not sent.
TEST_F(WiringTest, ThePeerPortEndsAVisitAndSendsOnlyOnAConnection) {
    SetVisitHouse({0x0100007Fu, 9793, 9795, "Ann", "{guid}", "Ann 1 2"});
    PeerPort()->MarkVisitEnded();
    EXPECT_EQ(VisitHouse().strHouse, "");
    EXPECT_EQ(VisitHouse().strKey, "");
    EXPECT_EQ(VisitHouse().dwHost, 0x0100007Fu);
    SetVisitHouse({});
    EXPECT_EQ(PeerPort()->SendPeerMessage(wire::MG_ROOMSIG, "Show"), 0);
}

TEST_F(WiringTest, ThePeerPortRequestsFilesOverTheVisitConnection) {
    CSpaceMan* pMan = TheSpaceMan();
    ASSERT_NE(pMan, nullptr);
    auto pSock = std::make_shared<spacestest::CVisSockRecorder>(42, 0x0600000Au);
    ASSERT_TRUE(pMan->RegisterVisitor(pSock));
    EXPECT_TRUE(PeerPort()->RequestPeerFileOn(pSock.get(), 1, "wall.bmp", kReceiveSurfacePaint,
                                              nullptr));
    ASSERT_EQ(pSock->m_sent.size(), 1u);
    EXPECT_EQ(wire::GetU16(pSock->m_sent[0], 8), wire::MG_REQFILE);
    EXPECT_EQ(RcvChainLength(), 1u);
    PeerPort()->DAPRcv();
    EXPECT_EQ(RcvChainLength(), 0u);
    EXPECT_FALSE(PeerPort()->RequestPeerFile(1, "wall.bmp", kReceiveSurfacePaint, nullptr))
        << "no visit connection";
    pMan->UnregisterVisitor(42);
}

// The spaces port watches the space folder once the space manager runs.
TEST_F(WiringTest, TheSpacesPortWatchesTheSpaceFolder) {
    SpacesPort()->WatchSpaceFolder(m_folder.Path().string() + "\\");
    EXPECT_TRUE(SpaceFolderWatched());
    SpacesPort()->WatchSpaceFolder("");
    EXPECT_FALSE(SpaceFolderWatched());
}

// The event routines are bound from the store's FUNCTION list: a stored "__FurnInit" keeps its
// atom, an event without a FUNCTION stays 0, and a non-event FUNCTION binds nothing.
TEST_F(WiringTest, EventAtomsAreBoundOnlyToStoredFunctions) {
    Load("FUNCTION __FurnInit\nRETURN 1\nFUNCTION __NotAnEvent\nRETURN 2\n");
    BindEventAtoms();
    EXPECT_EQ(EventRoutineAtom("__FurnInit"), Symbols.Add("__FurnInit"));
    EXPECT_NE(EventRoutineAtom("__FurnInit"), 0u);
    EXPECT_EQ(EventRoutineAtom("__FurnExit"), 0u);
    EXPECT_EQ(EventRoutineAtom("__NotAnEvent"), 0u);
    size_t nBound = 0;
    for (uint32_t nAtom : EventRoutineAtoms) nBound += nAtom != 0;
    EXPECT_EQ(nBound, 1u);
}

// The start-up action list runs through the real script system: a stored RegisterActions runs
// when the list is empty, the list's own texts otherwise.
TEST_F(WiringTest, TheInitActionsRunAsScriptText) {
    Load("FUNCTION RegisterActions\nRETURN RegistryPut(\"Settings\", \"default\", \"Ran\")\n"
         "FUNCTION MineA\nRETURN RegistryPut(\"Settings\", \"a\", \"Ran\")\n"
         "FUNCTION MineB\nRETURN RegistryPut(\"Settings\", \"b\", \"Ran\")\n");
    RunInitActions();
    EXPECT_EQ(RegGetString("Settings", "Ran"), "default");
    RegPutProductString("Settings", kInitActionsKey, "MineB();MineA()");
    RunInitActions();
    EXPECT_EQ(RegGetString("Settings", "Ran"), "a");
}

// A mesh importer that cannot be made ends the start with the fatal error 515. In a process of
// its own, forked before anything of the program runs.
TEST(WiringFatal, AMeshImporterThatCannotBeMadeIsFatal) {
    constexpr int kSeen = 51;
    testsupport::CRegistryScope registry;
    const int nCode = testsupport::InChild([] {
        SetMeshImporterFactory([]() -> std::unique_ptr<CImportContext> { return nullptr; });
        // The fatal box, before the toolkit's start installs its own port.
        basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
        toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                    [](const std::string& strText, const std::string& strCaption, uint32_t) {
                        if (strCaption.find("Fatal") != std::string::npos &&
                            strText.starts_with("File tessarand.cpp, Line ") &&
                            strText.find("515") != std::string::npos)
                            std::_Exit(kSeen);
                        return 0;
                    });
        std::string strError;
        AppInit({}, strError);
        return 0;
    });
    EXPECT_EQ(nCode, kSeen);
}

}  // namespace

// The cooperation layer starts with the network steps: the visitor sockets hand it their
// cooperation frames until the exit takes the handler out again.
TEST_F(WiringTest, TheCooperationLayerTakesTheCooperationFrames) {
    VisSockFrameHandler fnCoop = SetVisSockCoopHandler({});
    EXPECT_TRUE(fnCoop);
    SetVisSockCoopHandler(fnCoop);
    EXPECT_EQ(CoopSessionCount(), 0u);
    AppExit();
    EXPECT_FALSE(SetVisSockCoopHandler({}));
}

// The start installs the webcam's members of the sound port: a received snapshot part makes its
// sender's record, a leaving peer's picture goes, and the master tick's services send the armed
// snapshot part by part.
TEST_F(WiringTest, TheSoundPortTakesWebcamPictures) {
    EXPECT_NE(std::find(StartedSteps().begin(), StartedSteps().end(), "VideoInit"),
              StartedSteps().end());
    const uint32_t dwPeer = platform::MakeAddress(10, 0, 0, 5);
    std::array<uint8_t, 64> frame{};
    const int nLength =
        wire::Write(frame, dwPeer, wire::CSnapshotHeader{1, 16, 16, 500, 1});
    ASSERT_GT(nLength, 0);
    SoundPort()->ReceiveVideoPicture(std::span(frame.data(), size_t(nLength)), nullptr);
    ASSERT_NE(FindVideoPicture(dwPeer), nullptr);
    EXPECT_EQ(FindVideoPicture(dwPeer)->m_nCapacity, 16u * 16 * 3);
    SoundPort()->CloseWebcamPicture(dwPeer);
    EXPECT_EQ(FindVideoPicture(dwPeer), nullptr);

    ASSERT_EQ(SendSnapJpeg(std::vector<uint8_t>(1500, 1), 16, 16), 1);
    const std::unique_ptr<IMasterTickServices> pTick = MakeMasterTickServices();
    for (int i = 0; i < 3; ++i) pTick->SnapshotTick();
    EXPECT_EQ(SnapshotSendState().nPartsSent, 2u);
    pTick->SnapshotTick();
    EXPECT_FALSE(SnapshotSendState().bSending);
}

// The start installs the view's members of the shell's port: without a view they answer as the
// Null port does, the room is the view mode until a main frame keeps it, frames are drawn for an
// active user, and a tick without a view still releases the threads waiting for a frame.
TEST_F(WiringTest, TheStartInstallsTheViewsMembersOfTheShellPort) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    EXPECT_FALSE(pShell->ViewExists());
    EXPECT_FALSE(pShell->FixedView().has_value());
    EXPECT_EQ(pShell->ViewMode(), kViewModeRoom);
    EXPECT_TRUE(pShell->RoomMode());
    const bool bUser = UserProfileActive.exchange(true);
    EXPECT_TRUE(pShell->UserActive());
    UserProfileActive = false;
    EXPECT_FALSE(pShell->UserActive());
    UserProfileActive = bUser;
    std::atomic<int32_t> nWoken{-1};
    std::thread waiter([&] { nWoken = DisplayUpdatedEvent().Wait(); });
    while (DisplayUpdatedEvent().Waiters() == 0) std::this_thread::yield();
    pShell->ViewMasterTick();
    waiter.join();
    EXPECT_EQ(nWoken.load(), 0);

    // The bird's-eye view is the stage mode's tracking camera, the one the follow camera then
    // looks straight down from; the chase camera and the actor's own view are not.
    CScene* pScene = TheScene();
    ASSERT_NE(pScene, nullptr);
    for (auto [bStage, nKind, bBirdsEye] : {std::tuple{true, kStageTracking, true},
                                            {true, kStageChase, false},
                                            {true, kStageRoomCamera, false},
                                            {false, kStageTracking, false}}) {
        pScene->m_bRoomCamera = bStage;
        pScene->m_nCameraKind = nKind;
        EXPECT_EQ(pShell->BirdsEyeView(), bBirdsEye) << bStage << " " << nKind;
    }
    pScene->m_bRoomCamera = false;
    // Leaving the space ends the view's shooting, the scripts' game mode.
    VhSwitches().m_nGameMode = 1;
    ASSERT_TRUE(SpacesPort()->GameMode());
    pScene->LeaveSpace();
    EXPECT_FALSE(SpacesPort()->GameMode());
}

// The client links the windows' module, which registers its start with the one start-up: the
// start installs its port, the shell's log view members answer through it (no view before the
// main frame makes one), and the shut-down takes it out before anything else.
TEST_F(WiringTest, TheStartInstallsTheWindowsPortAndTheShellReachesIt) {
    EXPECT_TRUE(WindowsPortInstalled());
    EXPECT_NE(std::find(StartedSteps().begin(), StartedSteps().end(), "WindowsInit"),
              StartedSteps().end());
    std::shared_ptr<IShellPort> pShell = ShellPort();
    EXPECT_EQ(pShell->LogViewWindow(), 0u);
    EXPECT_FALSE(pShell->LogViewAddLines("no view yet", 0));
    ASSERT_TRUE(EndStartStep("WindowsInit"));
    EXPECT_FALSE(WindowsPortInstalled());
}

// The step "RoomDialogInit" of the windows' module makes the room-dialog manager: the describer of
// ROOMDIALOG values is bound, the shell port's room-dialog members answer through the windows
// port, and the exit ends the manager before the port goes.
TEST_F(WiringTest, TheStartMakesTheRoomDialogManagerThatTheShellReaches) {
    EXPECT_NE(std::find(StartedSteps().begin(), StartedSteps().end(), "RoomDialogInit"),
              StartedSteps().end());
    PtrDescribeFn fnDescribe = FindPtrDescriber(kAtomRoomdialog);
    ASSERT_NE(fnDescribe, nullptr);
    char text[256];
    fnDescribe(CPoly::Pointer(0, kAtomRoomdialog), kAtomRoomdialog, text, sizeof text);
    EXPECT_STREQ(text, "RoomDialog");
    auto pFake = std::make_shared<basetest::CWindowsPortFake>();
    pFake->m_fnRoomDlgAlive = [](int32_t n) { return n == 3; };
    pFake->m_fnRoomDlgOpen = [](const CRoomDlgOpen&) { return std::optional<int32_t>(3); };
    std::shared_ptr<IWindowsPort> pPrevious = InstallWindowsPort(pFake);
    std::shared_ptr<IShellPort> pShell = ShellPort();
    EXPECT_EQ(pShell->RoomDlgOpen({}), std::optional<int32_t>(3));
    EXPECT_TRUE(pShell->RoomDlgAlive(3));
    CRoomDlgRequest request;
    request.m_nCode = kRdRedraw;
    EXPECT_EQ(pShell->RoomDlgRequest(request), 0);
    EXPECT_EQ(pFake->m_rec.TakeCalls(),
              (std::vector<std::string>{"RoomDlgOpen ", "RoomDlgAlive 3", "RoomDlgRequest 21"}));
    InstallWindowsPort(pPrevious);
    ASSERT_TRUE(EndStartStep("RoomDialogInit"));
    EXPECT_FALSE(pShell->RoomDlgAlive(0));
}

// The texture picker's row runs at step 12 beside the room dialogs' start; without the window
// library (as here) it answers 1, and its exit is the one the program's end runs.
TEST_F(WiringTest, TheTexturePickersRowRunsAtStepTwelve) {
    const std::vector<CStartStep> steps = StartSteps();
    auto it = std::find_if(steps.begin(), steps.end(), [](const CStartStep& step) {
        return std::string_view(step.pszName) == "TexPickerInit";
    });
    ASSERT_NE(it, steps.end());
    EXPECT_EQ(it->nStep, 12);
    EXPECT_NE(std::find(StartedSteps().begin(), StartedSteps().end(), "TexPickerInit"),
              StartedSteps().end());
    EXPECT_TRUE(EndStartStep("TexPickerInit"));
}

// The graphic-resources row of the window library runs at step 27 and answers 1; its exit is
// one of the window library's, which the program's end runs first.
TEST_F(WiringTest, TheGraphicResourcesRowRunsAtStepTwentySeven) {
    const std::vector<CStartStep> steps = StartSteps();
    auto it = std::find_if(steps.begin(), steps.end(), [](const CStartStep& step) {
        return std::string_view(step.pszName) == "GraResInit";
    });
    ASSERT_NE(it, steps.end());
    EXPECT_EQ(it->nStep, 27);
    EXPECT_EQ(it->nFatal, 9201);
    EXPECT_NE(std::find(StartedSteps().begin(), StartedSteps().end(), "GraResInit"),
              StartedSteps().end());
    EXPECT_TRUE(EndStartStep("GraResInit"));
}

// The start installs the shell port's chat line and user choice: a script's line reaches the
// text-input hook as typed, and the user choice runs its dialog through the modal runner.
TEST_F(WiringTest, TheShellPortSaysTheChatLineAndAsksForAUser) {
    Load("FUNCTION In(s)\nDictGlobalPut(#heard, s)\nRETURN FALSE\n"
         "FUNCTION Heard\nRETURN DictGlobalGet(#heard)\n");
    SetVhHookRoutine(EVhHook::TextInput, Symbols.Add("In"));
    ShellPort()->HandleChatLine("hello|there");
    SetVhHookRoutine(EVhHook::TextInput, 0);
    EXPECT_EQ(Call("Heard"), "hello|there");

    auto pRunner = std::make_shared<toolkittest::CScriptedDialogRunner>();
    std::shared_ptr<IModalRunner> pPrevious = SetModalRunner(pRunner);
    pRunner->AddScript({toolkittest::CDlgStep::Select(114, "_ann"),
                        toolkittest::CDlgStep::Press(kIdOK)});
    EXPECT_EQ(ShellPort()->UserChoiceDlg({"bob", "_ann"}), std::optional<std::string>("_ann"));
    SetModalRunner(pPrevious);
}

// The main view's members of the same port: the caption goes to the frame's sink (the plain one,
// with the border, while no room is loaded), the HTML view's members answer nothing without a
// view, and a modal dialog's page calls reach the external object's targets.
TEST_F(WiringTest, TheStartInstallsTheMainViewsMembersOfTheShellPort) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    std::vector<bool> borders;
    SetMainCaptionSink({[&](const std::string&, bool bBorder) { borders.push_back(bBorder); }, {}});
    pShell->UpdateMainCaption();
    SetMainCaptionSink({});
    EXPECT_EQ(borders, std::vector<bool>{true});
    EXPECT_FALSE(pShell->HtmlViewExecScript("1+1", "JScript").has_value());
    CExternalDispatch::Create();
    std::vector<std::string> calls;
    CExternalDispatch::Get()->SetTargets(
        {[&](const std::string& s) { calls.push_back(s); }, {}});
    pShell->HtmlExternalCall({"Ping"});
    CExternalDispatch::Delete();
    EXPECT_EQ(calls, std::vector<std::string>{"Ping"});
}

// The start installs the main frame's members of the shell's port: before a frame exists they
// answer as the Null port does, and the update level is the one the start read.
TEST_F(WiringTest, TheStartInstallsTheMainFramesMembersOfTheShellPort) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    EXPECT_FALSE(pShell->RaiseMainFrame());
    EXPECT_FALSE(pShell->MainFrameRect().has_value());
    EXPECT_FALSE(pShell->SetMainRect(0, 0, 100, 100));
    EXPECT_FALSE(pShell->MainMenuShown());
    EXPECT_FALSE(pShell->ProgramExiting());
    EXPECT_EQ(pShell->UpdateLevel(), UpdateLevel());
    pShell->SetViewMode(kViewModeBrowser);
    EXPECT_FALSE(pShell->RoomMode());
    pShell->SetRoomMode();
    EXPECT_EQ(pShell->ViewMode(), kViewModeRoom);
    // Without a frame the pump runs the main queue all the same.
    bool bRan = false;
    platform::MainQueue().Post([&] { bRan = true; });
    pShell->PumpMessages();
    EXPECT_TRUE(bRan);
}

// The main frame's script commands run the store's routines: the room control's text (the
// setting, else "RoomControl()") and "__FurnitureAddButton", which the room's variant runs in
// room mode, enabled only for an active user; without the routine nothing runs.
TEST_F(WiringTest, TheFramesScriptCommandsRunTheStoresRoutines) {
    CIdleFrameWindow window;
    CMainFrame frame(window);
    EXPECT_TRUE(ShellPort()->ExecCommand(kCmdFurnitureButton)) << "no store: nothing runs";
    Load("FUNCTION RoomControl\nDictGlobalPut(#rc, \"default\")\nRETURN 0\n"
         "FUNCTION Mine\nDictGlobalPut(#rc, \"mine\")\nRETURN 0\n"
         "FUNCTION __FurnitureAddButton\nDictGlobalPut(#fab, DictGlobalGet(#fab) + \"x\")\nRETURN 0\n"
         "FUNCTION Rc\nRETURN DictGlobalGet(#rc)\n"
         "FUNCTION Fab0\nDictGlobalPut(#fab, \"\")\nRETURN 0\n"
         "FUNCTION Fab\nRETURN DictGlobalGet(#fab)\n");
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdRoomControl));
    EXPECT_EQ(Call("Rc"), "default");
    RegPutString("Settings", "RoomControl", "Mine()");
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdRoomControl));
    EXPECT_EQ(Call("Rc"), "mine");

    ShellPort()->SetViewMode(kViewModeBrowser);
    Call("Fab0");
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdRoomFurnitureButton));
    EXPECT_EQ(ShellPort()->ViewMode(), kViewModeRoom);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdFurnitureButton));
    EXPECT_EQ(Call("Fab"), "xx");
    CCmdUIProbe probe;
    ShellPort()->UpdateCommand(kCmdRoomFurnitureButton, probe);
    EXPECT_EQ(probe.Flags(), 0x1u) << "no user";
}

// The panel functions register with the user-interface functions at the start, before any
// window; a script reaches the main panel through them once the frame has made it (the panel's
// logic without its window here), and gets its clicks.
TEST_F(WiringTest, ScriptsFillTheMainPanelAndGetItsClicks) {
    ASSERT_NE(SysfuncLookupName("PanelAddItem"), nullptr);
    class CIdlePanelWindow : public ISpritePanelWindow {
    public:
        void Redraw() override { ++m_nRedraws; }
        void CaptureMouse() override {}
        void ReleaseMouse() override {}
        void TrackLeave() override {}
        void TrackHover() override {}
        void CancelTracking() override {}
        CPointL ClientToScreen(CPointL pt) override { return {pt.x + 100, pt.y + 10}; }
        void OpenTip(const std::string&, CPointL) override {}
        void CloseTip() override {}
        int m_nRedraws = 0;
    } window;
    Load("FUNCTION NoPanel\nRETURN PanelAddItem(PanelGet(), 7)\n"
         "FUNCTION Add\nRETURN PanelAddItem(PanelGet(), 7)\n"
         "FUNCTION AddQuiet\nRETURN PanelAddItem(PanelGet(), 8, 1, \"Go\", \"Tip\", 0, FALSE)\n"
         "FUNCTION StateNone\nRETURN PanelItemState(PanelGet(), -1)\n"
         "FUNCTION Latch\nRETURN PanelItemState(PanelGet(), 0, 3)\n"
         "FUNCTION State\nRETURN PanelItemState(PanelGet(), 0)\n"
         "FUNCTION Left\nRETURN PanelGetInfo(PanelGet(), ##PNI_ITEM_RECT_LEFT, 0)\n"
         "FUNCTION Bottom\nRETURN PanelGetInfo(PanelGet(), ##PNI_ITEM_RECT_BOTTOM, 0)\n"
         "FUNCTION Code9\nRETURN PanelGetInfo(PanelGet(), 9, 0)\n"
         "FUNCTION Hook\nRETURN PanelSetHandler(PanelGet(), #OnItem)\n"
         "FUNCTION OnItem(n)\nDictGlobalPut(#clicked, n)\nRETURN n * 2\n"
         "FUNCTION Exec\nRETURN PanelGetInfo(PanelGet(), ##PNI_ITEM_EXEC, 1)\n"
         "FUNCTION Clicked\nRETURN DictGlobalGet(#clicked)\n"
         "FUNCTION Clear\nRETURN PanelClear(PanelGet())\n"
         "FUNCTION __InitializeMainPanel\nRETURN PanelAddItem(PanelGet(), 99, -1)\n");
    EXPECT_EQ(Call("NoPanel"), "-1") << "no panel yet";
    CSpritePanelModel panel(window);
    CSpritePanelModel::SetMain(&panel);
    // The panel's creation runs the store's initialisation FUNCTION: here a gap first.
    CallInitializeMainPanel();
    ASSERT_EQ(panel.Items().size(), 1u);
    EXPECT_EQ(panel.Item(0)->m_nId, 99);
    panel.ClearItems();
    window.m_nRedraws = 0;
    EXPECT_EQ(Call("Add"), "0");
    EXPECT_EQ(window.m_nRedraws, 1) << "the update flag is TRUE when left out";
    EXPECT_EQ(panel.Item(0)->m_strCaption, "NIL");
    EXPECT_EQ(panel.Item(0)->m_strTip, "NIL");
    EXPECT_EQ(Call("AddQuiet"), "1");
    EXPECT_EQ(window.m_nRedraws, 1);
    EXPECT_EQ(Call("StateNone"), "2147483647");
    EXPECT_EQ(Call("Latch"), "0");
    EXPECT_EQ(Call("State"), "3");
    EXPECT_EQ(Call("Left"), "2147483647") << "not painted yet";
    panel.Layout(true, {800, 79});
    panel.PlanPaint({4, 32}, {800, 79});
    EXPECT_EQ(Call("Left"), std::to_string(panel.Item(0)->m_rcButton.nLeft));
    EXPECT_EQ(Call("Bottom"), std::to_string(panel.Item(0)->m_rcButton.nBottom));
    EXPECT_EQ(Call("Code9"), "NIL");
    EXPECT_EQ(Call("Hook"), "#") << "no handler before";
    EXPECT_EQ(Call("Hook"), "OnItem") << "the previous one";
    EXPECT_EQ(Call("Exec"), "16") << "the handler's result";
    // The shell port's members answer the placed item's centre on the screen.
    const std::optional<CUIPoint> centre = ShellPort()->PanelItemCenter(0);
    ASSERT_TRUE(centre.has_value());
    EXPECT_EQ(centre->x, 100 + 40);
    // A click on the latched item runs the handler on the main thread.
    panel.OnMouseMove(40, 10);
    panel.OnLeftDown(40, 10);
    panel.OnLeftUp();
    EXPECT_EQ(Call("Clicked"), "7");
    EXPECT_EQ(Call("Clear"), "TRUE");
    EXPECT_EQ(panel.Items().size(), 0u);
    CSpritePanelModel::SetMain(nullptr);
}

namespace {

// The start installs the sound port over the sound effects, which the frame's step starts:
// scripts' slot sounds and WAVE files reach OpenAL Soft's wave-file writer, and interface sounds
// wait for their switch. OpenAL reads its settings once per process: the case runs in a fresh
// child.
TEST_F(WiringTest, ScriptSoundsReachTheSoundOutput) {
    EXPECT_TRUE(SoundPortInstalled());
    const std::filesystem::path wave = m_folder.Path() / "out.wav";
    const std::filesystem::path conf =
        m_folder.Write("alsoft.conf", platformtest::WaveOutputConfig(wave));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "wave", 1);
            setenv("ALSOFT_CONF", conf.c_str(), 1);
            const std::filesystem::path sounds = platform::BaseFolder() / "SOUNDS";
            std::filesystem::copy(ShippedDataFolder() / "SOUNDS", sounds,
                                  std::filesystem::copy_options::recursive);
            mediatest::WriteToneWave(sounds / "HUM.WAV", {.nFrames = 22050 / 2});
            if (FrameStartSound() != 1) std::exit(2);
            Load(
                "FUNCTION Bell\nRETURN SoundPlay(3)\n"
                "FUNCTION Hum\nRETURN WAVPlayFile(\"HUM\")\n"
                "FUNCTION Buffer\nLOCAL b := WAVAlloc(\"HUM\")\nWAVPlaySync(b)\n"
                "RETURN WAVGetMilliseconds(b)\n");
            if (Call("Bell") != "TRUE") std::exit(3);
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            const uint32_t nRead = SoundFXFilesLoaded();
            if (Call("Hum") != "TRUE") std::exit(4);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (Call("Buffer") != "500") std::exit(5);
            InterfaceSoundsAllowed = false;
            SoundPort()->PlayUISound("HUM");
            InterfaceSoundsAllowed = true;
            // The play once and the buffer read the file; the interface sound did not.
            if (SoundFXFilesLoaded() != nRead + 2) std::exit(6);
            AppExit();
            const std::vector<int16_t> samples = platformtest::WaveSamples(wave);
            const std::vector<mediatest::CStretch> stretches =
                mediatest::LoudStretches(samples, 300, mediatest::kOutputRate / 10);
            if (stretches.size() != 3) std::exit(10 + int(std::min<size_t>(stretches.size(), 9)));
            for (size_t i = 1; i < 3; ++i) {
                const double dHz = mediatest::StretchFrequency(samples, stretches[i], 300);
                if (dHz < 425 || dHz > 455) std::exit(20 + int(i));
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The sound port's voice members reach the voice module: the activation's check starts the
// host on "VoiceServerPort", a client reaches it, and push-to-talk sends its talk messages (the
// owner in no space joins no group, so the host keeps it silent).
TEST_F(WiringTest, VoiceMembersReachTheVoiceModule) {
    platform::CSocket probe(platform::ESocketType::Datagram);
    ASSERT_TRUE(probe.Bind(platform::MakeAddress(127, 0, 0, 1), 0));
    platform::CSockAddr addr;
    probe.LocalAddress(addr);
    probe.Close();
    RegPutString("Communication", "Voice", "1");
    RegPutString("Communication", "VoicePrompt", "0");
    RegPutString("Communication", "VoiceServerPort", std::to_string(addr.nPort));
    EXPECT_FALSE(SoundPort()->VoiceAvailable());
    SoundPort()->VoiceCheckAvailable(false);
    ASSERT_TRUE(SoundPort()->VoiceAvailable());
    ASSERT_NE(VoiceHostForTest(), nullptr);
    EXPECT_EQ(VoiceHostForTest()->Port(), addr.nPort);
    ASSERT_EQ(VoiceConnectClient(platform::MakeAddress(127, 0, 0, 1)), 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end &&
           VoiceClientForTest()->State() != CVoiceClient::EState::Connected)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(VoiceClientForTest()->State(), CVoiceClient::EState::Connected);
    SoundPort()->VoiceSendTalk(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(VoiceHostForTest()->Players().size(), 1u);
    EXPECT_EQ(VoiceHostForTest()->Players()[0].nGroup, -1);
    EXPECT_FALSE(SoundPort()->VoiceTalking());
    SoundPort()->VoiceRelease();
    EXPECT_FALSE(SoundPort()->VoiceAvailable());
    EXPECT_EQ(VoiceHostForTest(), nullptr);
}

}  // namespace
