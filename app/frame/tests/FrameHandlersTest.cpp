#include "app/frame/FrameHandlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppCommands.h"
#include "app/Startup.h"
#include "actors/world/Actor.h"
#include "actors/world/PuppetMaster.h"
#include "app/frame/FrameShellPort.h"
#include "app/frame/VisitHandlers.h"
#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerRecords.h"
#include "base/ports/SpacesPort.h"
#include "base/program/ProgramExit.h"
#include "base/settings/Registry.h"
#include "platform/crypto/Guid.h"
#include "platform/desktop/Launcher.h"
#include "platform/files/Path.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "spaces/HouseWnd.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "testsupport/FakeProgram.h"
#include "testsupport/TempFolder.h"
#include "testsupport/RegistryScope.h"

namespace {

// The handlers on the real modules of the one start-up, dispatched on a table of the test's.
class FrameHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nShow = ShowInternal.exchange(0);
        std::string strError;
        ASSERT_TRUE(AppInit({}, strError)) << strError;
        RegisterFrameHandlers(m_messages);
    }
    void TearDown() override {
        UnregisterFrameHandlers(m_messages);
        AppExit();
        ReleaseStartHooks();
        ShowInternal = m_nShow;
    }

    int64_t Run(EFrameMsg nMessage, int64_t wParam, CFrameRecord record = {},
                std::string strText = {}, int64_t lParam = 0) {
        CFrameCall call;
        call.nMessage = uint32_t(nMessage);
        call.wParam = wParam;
        call.lParam = lParam;
        call.strText = std::move(strText);
        call.record = std::move(record);
        EXPECT_TRUE(m_messages.HasHandler(nMessage)) << std::hex << call.nMessage;
        return m_messages.Dispatch(call).nResult;
    }

    testsupport::CRegistryScope m_registry;
    platform::CTaskQueue m_queue;
    CFrameMessages m_messages{m_queue};
    uint32_t m_nShow = 0;
};

// A room description that another program hands in is processed into a stored room, but only
// from a path the program may read.
TEST_F(FrameHandlersTest, ImportedContentBecomesAStoredRoom) {
    testsupport::CTempFolder base{"importcontent"};
    platform::SetBaseFolder(base.Path());
    const std::string strRoom =
        "ROOM 1, Imported\nVERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\n"
        "VERTEX D, 0, 0, 400\nMATERIAL Stone PALIDX 7\nWALKAREA A, B, C, D\n"
        "REGION R1, A, B, C, D SEES R1\nFLOOR A, B, C, D PAINT Stone NOSMAP\n";
    const std::filesystem::path file = base.Write("in/imported.rd", strRoom);
    testsupport::CTempFolder outside{"importoutside"};
    const std::filesystem::path away = outside.Write("away.rd", strRoom);
    EXPECT_EQ(Run(EFrameMsg::ImportContentAtom, 0, {}, away.string()), 0);
    // The processor registers the room it stored under the (empty) place.
    ClearPlaces();
    auto Stored = [] { return PlaceRoom(Symbols.Add("")) == "Imported"; };
    EXPECT_FALSE(Stored()) << "outside the program folder";
    EXPECT_EQ(Run(EFrameMsg::ImportContentAtom, 0, {}, ""), 0);
    EXPECT_EQ(Run(EFrameMsg::ImportContentAtom, 0, {}, ProgramFolder() + "in/imported.rd"), 0);
    EXPECT_TRUE(Stored());
    ClearPlaces();
    platform::SetBaseFolder({});
}

// A room camera is chosen only inside the loaded room's cameras; the entry beep answers
// whether a room is loaded.
TEST_F(FrameHandlersTest, CamerasAndTheEntryBeepFollowTheLoadedRoom) {
    EXPECT_EQ(Run(EFrameMsg::SelectCamera, 0), 0) << "no room";
    EXPECT_EQ(Run(EFrameMsg::EntryBeep, 0), 0);
    ASSERT_EQ(TheScene()->BuildStudioRoom(), 1);
    const int32_t nCameras = TheScene()->Room()->m_nCameras;
    ASSERT_GE(nCameras, 2);
    struct {
        int64_t wParam;
        int64_t nAnswer;
    } const kCases[] = {{-1, 0}, {0, 1}, {nCameras - 1, 1}, {nCameras, 0}};
    for (const auto& c : kCases) EXPECT_EQ(Run(EFrameMsg::SelectCamera, c.wParam), c.nAnswer) << c.wParam;
    EXPECT_EQ(Run(EFrameMsg::EntryBeep, 0), 1);
}

// An in-process redraw request is marked done and asks for the next frame.
TEST_F(FrameHandlersTest, ARedrawRecordIsMarkedDone) {
    SceneState().bRedrawNeeded = false;
    CRedrawRecord record;
    EXPECT_EQ(Run(EFrameMsg::RedrawScene, 0, CFrameRecord::Borrowed(&record)), 0);
    EXPECT_EQ(record.nDone, 1);
    EXPECT_TRUE(SceneState().bRedrawNeeded);
}

// Mode < 0 takes the text over and drops it after the run; mode 0 leaves it the sender's.
TEST_F(FrameHandlersTest, ExecStringRunsTheTextAndDropsItOnlyForANegativeMode) {
    CFrameRecord owned = CFrameRecord::Owned(std::make_unique<std::string>("6*7"));
    EXPECT_EQ(Run(EFrameMsg::ExecString, -1, std::move(owned)), 42);
    std::string strLent = "2+3";
    EXPECT_EQ(Run(EFrameMsg::ExecString, 0, CFrameRecord::Borrowed(&strLent)), 5);
    EXPECT_EQ(strLent, "2+3");
    EXPECT_EQ(Run(EFrameMsg::ExecString, 0, {}, "x :="), 0) << "does not compile";
}

// Rows without work of their own answer their fixed result; owned records go with the call.
TEST_F(FrameHandlersTest, TheQuietRowsAnswerTheirFixedResults) {
    struct {
        EFrameMsg nMessage;
        int64_t nAnswer;
    } const kCases[] = {
        {EFrameMsg::Nothing497, 0}, {EFrameMsg::Nothing4AD, 0}, {EFrameMsg::Nothing4BF, 0},
        {EFrameMsg::Nothing4C1, 0}, {EFrameMsg::Nothing4D5, 0}, {EFrameMsg::Nothing4DD, 0},
        {EFrameMsg::Nothing4E1, 0}, {EFrameMsg::Nothing4E9, 1}, {EFrameMsg::Nothing4EB, 1},
        {EFrameMsg::HostLookupDone, 0}, {EFrameMsg::SceneNotice, 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(Run(c.nMessage, 0), c.nAnswer) << uint32_t(c.nMessage);
    CPingRecord ping{1234};
    EXPECT_EQ(Run(EFrameMsg::RemotePing, 0, CFrameRecord::Borrowed(&ping)), 0);
    EXPECT_EQ(ping.nTime, 1234u);
    EXPECT_EQ(Run(EFrameMsg::FreeTextRecord, 0,
                  CFrameRecord::Owned(std::make_unique<CTwoTextsRecord>(CTwoTextsRecord{"a", "b"}))),
              0);
    // Without an own actor nothing moves; the place still goes with the call.
    EXPECT_EQ(Run(EFrameMsg::OwnerTeleport, 0,
                  CFrameRecord::Owned(std::make_unique<COwnerPlaceRecord>())),
              0);
}

// The frame's one value: set with a non-zero wParam, answered always.
TEST_F(FrameHandlersTest, TheFrameValueIsKeptUntilSetAgain) {
    EXPECT_EQ(Run(EFrameMsg::FrameValue, 1, {}, {}, 77), 77);
    EXPECT_EQ(Run(EFrameMsg::FrameValue, 0, {}, {}, 5), 77);
    EXPECT_EQ(Run(EFrameMsg::FrameValue, 1, {}, {}, 0), 0);
}

// A visitor request without an actor does nothing; both forms of the reason are taken.
TEST_F(FrameHandlersTest, DismissalAnswersOneForANumberOrATextReason) {
    CDismissRequest none;
    EXPECT_EQ(Run(EFrameMsg::DismissVisitor, 0, CFrameRecord::Borrowed(&none)), 1);
    int nNotAnActor = 0;
    CDismissRequest number{reinterpret_cast<CActor*>(&nNotAnActor), int32_t(5)};
    EXPECT_EQ(Run(EFrameMsg::DismissVisitor, 0, CFrameRecord::Borrowed(&number)), 1);
    CDismissRequest text{reinterpret_cast<CActor*>(&nNotAnActor), std::string("Closing time")};
    EXPECT_EQ(Run(EFrameMsg::DismissVisitor, 0, CFrameRecord::Borrowed(&text)), 1);
}

// Names that fill their whole 84-byte field are read within it.
TEST_F(FrameHandlersTest, AThingPairReadsNamesWithinTheirFields) {
    CThingPairRecord pair;
    pair.nFirstKind = 101;
    pair.nSecondKind = 100;
    std::memset(pair.szFirst, 'a', sizeof(pair.szFirst));
    std::memset(pair.szSecond, 'b', sizeof(pair.szSecond));
    EXPECT_EQ(Run(EFrameMsg::ThingPair, 0, CFrameRecord::Borrowed(&pair)), 0) << "no such things";
    pair.nFirstKind = 100;
    EXPECT_EQ(Run(EFrameMsg::ThingPair, 0, CFrameRecord::Borrowed(&pair)), 0);
    EXPECT_EQ(Run(EFrameMsg::ThingPair, 0), 0) << "no record";
}

// Without an own actor, a visit or a hook routine these rows answer 0; the name of an address
// is a copy in the answer's text.
TEST_F(FrameHandlersTest, OwnerVisitAndHookRowsAnswerZeroWithoutTheirSubject) {
    EXPECT_EQ(Run(EFrameMsg::StoreOwnerSoul, 0), 0) << "no own actor";
    EXPECT_EQ(Run(EFrameMsg::RemoteThingPicture, 0, {}, {}, 3), 0) << "not visiting";
    EXPECT_EQ(Run(EFrameMsg::HookMsg, 4, {}, {}, 9), 0) << "no routine";
    EXPECT_EQ(Run(EFrameMsg::NameOfAddress, 0, {}, {}, 0x0400000A), 0) << "nobody there";
}

// The rooms window rebuilds all its entries (a new layout follows a rebuild only) while it exists.
TEST_F(FrameHandlersTest, TheRoomsWindowRebuildsItsEntriesWhenItExists) {
    int nLayouts = 0, nRedraws = 0;
    EXPECT_EQ(Run(EFrameMsg::RoomsChanged, 0), 0) << "no rooms window";
    SetRoomsFrameCalls(CRoomsFrameCalls{[&] { ++nRedraws; }, [&] { ++nLayouts; }, [] {}});
    EXPECT_EQ(Run(EFrameMsg::RoomsChanged, 0), 0);
    SetRoomsFrameCalls(std::nullopt);
    EXPECT_EQ(nLayouts, 1);
    EXPECT_EQ(nRedraws, 1);
}

// The puppet of an address answers its actor's handle, which goes stale with the actor.
TEST_F(FrameHandlersTest, APuppetsActorIsAnsweredAsAHandleThatGoesWithIt) {
    constexpr uint32_t kAddress = 0x0700000Au;
    EXPECT_EQ(Run(EFrameMsg::FindPuppetActor, 0, {}, {}, kAddress), 0) << "no puppet";
    std::shared_ptr<CActor> pActor = NewActorObject();
    CActor* pPuppet = pActor.get();
    const int32_t nSlot = AddPuppetByAddr(kAddress, std::move(pActor));
    ASSERT_GE(nSlot, 0);
    const int64_t nHandle = Run(EFrameMsg::FindPuppetActor, 0, {}, {}, kAddress);
    ASSERT_NE(nHandle, 0);
    EXPECT_EQ(platform::HandleTable().GetObject(uint32_t(nHandle), kAtomActor).get(),
              static_cast<void*>(pPuppet));
    EXPECT_EQ(Run(EFrameMsg::FindPuppetActor, 0, {}, {}, 0x0800000A), 0) << "another address";
    TakePuppetActor(nSlot).reset();
    EXPECT_EQ(platform::HandleTable().GetObject(uint32_t(nHandle), kAtomActor), nullptr);
    EXPECT_EQ(Run(EFrameMsg::FindPuppetActor, 0, {}, {}, kAddress), 0) << "the actor is gone";
}

// The posture and face editors' kinds reach the windowed start's runner with the name owned;
// without a runner the name is only dropped.
TEST_F(FrameHandlersTest, TheEditorKindsReachThePoseEditorRunner) {
    auto Name = [](const char* psz) {
        return CFrameRecord::Owned(std::make_unique<std::string>(psz));
    };
    EXPECT_EQ(Run(EFrameMsg::OpenEditor, 2, Name("lost.pose")), 0) << "no runner";
    std::vector<std::string> runs;
    SetPoseEditorRunner([&](int32_t nKind, std::unique_ptr<std::string> pName) {
        runs.push_back(std::to_string(nKind) + " " + (pName ? *pName : "<none>"));
    });
    EXPECT_EQ(Run(EFrameMsg::OpenEditor, 2, Name("smile.pose")), 0);
    EXPECT_EQ(Run(EFrameMsg::OpenEditor, 3, {}), 0);
    EXPECT_EQ(Run(EFrameMsg::OpenEditor, 4, Name("other")), 0);
    SetPoseEditorRunner(nullptr);
    EXPECT_EQ(runs, (std::vector<std::string>{"2 smile.pose", "3 <none>"}));
}

// While visiting, an announcement adds a remote thing and a refreshed one replaces the thing of
// its identity.
TEST_F(FrameHandlersTest, ARefreshedAnnouncementReplacesTheThingOfItsIdentity) {
    CSpaceRecord* pRemote = SpacesPort()->OpenRemoteSpace(platform::NewGuid());
    ASSERT_NE(pRemote, nullptr);
    SceneLocation().pCurrentSpace = pRemote;
    SceneLocation().bVisiting = true;
    RemoteThingRecord first;
    first.nId = 7;
    first.strName = "pic.jpg";
    RemoteThingRecord again = first;
    again.strName = "other.jpg";
    EXPECT_EQ(Run(EFrameMsg::RemoteThing, 0, CFrameRecord::Borrowed(&first)), 1);
    EXPECT_EQ(Run(EFrameMsg::RemoteThingQuiet, 0, CFrameRecord::Borrowed(&again)), 1);
    const int32_t nThings = TheSpaceMan()->GetNrThing(CSpaceArg::Remote());
    CThing* pThing = pRemote->FindThingById(7);
    const std::string strName = pThing ? pThing->GetName() : "<none>";
    SceneLocation() = CSceneLocation{};
    EXPECT_EQ(nThings, 1);
    EXPECT_EQ(strName, "other.jpg");
}

// A peer chooses only the icon and the buttons of its box.
TEST(PeerBoxStyle, KeepsOnlyTheIconAndButtonBits) {
    struct {
        uint32_t nStyle, nShown;
    } const kCases[] = {
        {0x1040, 0x40},             // system-modal information: information, not system-modal
        {0x4, 0x4},                 // yes/no keeps its buttons
        {0x2000 | 0x30 | 0x3, 0x33},  // task-modal dropped
        {0x200000 | 0x10000 | 0x4000 | 0x10, 0x10},  // service, foreground, help dropped
    };
    for (const auto& c : kCases) EXPECT_EQ(PeerBoxStyle(c.nStyle), c.nShown) << std::hex << c.nStyle;
}

// The text editor gets the file as one argument, whatever its name holds.
TEST_F(FrameHandlersTest, TheTextEditorGetsTheNameAsOneArgument) {
    testsupport::CFakeProgram editor({"fake-editor"});
    SetTextEditorProgram("fake-editor");
    const std::string strName = "my notes \"draft\"; rm -rf x.txt";
    EXPECT_EQ(Run(EFrameMsg::OpenEditor, kEditorText,
                  CFrameRecord::Owned(std::make_unique<std::string>(strName))),
              0);
    std::optional<std::vector<std::string>> args = editor.TakeArgs("fake-editor");
    SetTextEditorProgram(platform::kOpenHelper);
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, std::vector<std::string>{strName});
}

}  // namespace

namespace {

// What reached a row: its wParam, lParam, text and whether the record had the expected type.
struct CArrival {
    int64_t wParam = 0, lParam = 0;
    std::string strText;
    bool bTyped = false;
};

class FrameShellPortTest : public ::testing::Test {
protected:
    FrameShellPortTest() { m_queue.RunPending(); }  // this thread runs the queue
    void SetUp() override { ASSERT_TRUE(SymbolsInit()); }
    void TearDown() override { SymbolsExit(); }

    // Records the row's calls, checking the record's type.
    template <class T>
    void Expect(EFrameMsg nMessage, int64_t nAnswer = 0) {
        m_messages.Register(nMessage, [this, nMessage, nAnswer](CFrameCall& call) {
            m_arrivals[nMessage].push_back(
                {call.wParam, call.lParam, call.strText, call.record.Get<T>() != nullptr});
            return nAnswer;
        });
    }
    CArrival Only(EFrameMsg nMessage) {
        m_queue.RunPending();
        const std::vector<CArrival>& arrivals = m_arrivals[nMessage];
        EXPECT_EQ(arrivals.size(), 1u) << std::hex << uint32_t(nMessage);
        return arrivals.empty() ? CArrival{} : arrivals.front();
    }

    platform::CTaskQueue m_queue;
    CFrameMessages m_messages{m_queue};
    CFrameShellPort m_port{m_messages};
    std::map<EFrameMsg, std::vector<CArrival>> m_arrivals;
};

// The HTML dialog is shown on the thread that runs the frame's queue while the asking thread
// waits; without the windowed start's call nothing is shown.
TEST_F(FrameShellPortTest, TheHtmlDialogIsShownOnTheQueuesThreadWhileTheAskerWaits) {
    m_port.ShowHTMLDialog("http://nowhere/", true);
    std::vector<std::string> shown;
    std::thread::id shownOn;
    SetHtmlDialogRunner([&](const std::string& strUrl, bool bOwned) {
        shown.push_back(strUrl + (bOwned ? " owned" : " free"));
        shownOn = std::this_thread::get_id();
        return true;
    });
    std::atomic<bool> bDone{false};
    std::thread porter([&] {
        m_port.ShowHTMLDialog("http://host/notice.htm", false);
        bDone = true;
    });
    while (!bDone) {
        m_queue.RunPending();
        std::this_thread::yield();
    }
    porter.join();
    m_port.ShowHTMLDialog("http://host/own.htm", true);
    SetHtmlDialogRunner(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"http://host/notice.htm free",
                                               "http://host/own.htm owned"}));
    EXPECT_EQ(shownOn, std::this_thread::get_id());
}

// Each posting member reaches its row with a record of its own type.
TEST_F(FrameShellPortTest, EachMemberReachesItsRowWithItsRecord) {
    Expect<COwnerPlaceRecord>(EFrameMsg::OwnerTeleport);
    m_port.PostUserMessage(kMsgOwnerPutDown, 1.5, 2.5, 0.25);
    EXPECT_TRUE(Only(EFrameMsg::OwnerTeleport).bTyped);

    Expect<int>(EFrameMsg::Nothing4D5);
    m_port.PostDBCommand(5, 7);
    CArrival command = Only(EFrameMsg::Nothing4D5);
    EXPECT_EQ(command.wParam, 5);
    EXPECT_EQ(command.lParam, 7);

    Expect<CUserMessageValues>(EFrameMsg::UnknownVisitor);
    m_port.PostUserMessage(uint32_t(EFrameMsg::UnknownVisitor), double(0x0100007Fu), 0, 0);
    CArrival unknown = Only(EFrameMsg::UnknownVisitor);
    EXPECT_TRUE(unknown.bTyped);
    EXPECT_EQ(unknown.wParam, 0x0100007F);

    Expect<PeerRecord>(EFrameMsg::PeerMessageBox);
    m_port.PostPeerRecord(kMsgPeerMessageBox, PeerMessageBoxRecord{"text", "caption", 0x40});
    EXPECT_TRUE(Only(EFrameMsg::PeerMessageBox).bTyped);

    Expect<PeerRecord>(EFrameMsg::PeerCreationInfo);
    m_port.PostPeerRecord(1157, CreationFileRecord{});
    EXPECT_TRUE(Only(EFrameMsg::PeerCreationInfo).bTyped);

    Expect<RemoteThingRecord>(EFrameMsg::RemoteThingQuiet, 1);
    m_port.SendRemoteThing(kMsgPeerRemoteThingRefresh, RemoteThingRecord{});
    EXPECT_TRUE(Only(EFrameMsg::RemoteThingQuiet).bTyped);

    Expect<int>(EFrameMsg::SystemText);
    m_port.ShowPeerNotice("Knock knock", 1);
    CArrival notice = Only(EFrameMsg::SystemText);
    EXPECT_EQ(notice.strText, "Knock knock");
    EXPECT_EQ(notice.wParam, 1);

    Expect<std::string>(EFrameMsg::OpenEditor);
    m_port.PostEditor(int32_t(kEditorPosture), std::make_unique<std::string>("wave.pos"));
    CArrival editor = Only(EFrameMsg::OpenEditor);
    EXPECT_TRUE(editor.bTyped);
    EXPECT_EQ(editor.wParam, kEditorPosture);

    Expect<CLinkedSpaceRecord>(EFrameMsg::EnterSpaceGUID);
    m_port.EnterLinkedSpace(platform::GUID{}, nullptr);
    EXPECT_TRUE(Only(EFrameMsg::EnterSpaceGUID).bTyped);

    Expect<CSpaceEntryRecord>(EFrameMsg::EnterSpacePath);
    m_port.EnterSpaceAt(Symbols.Add("C:\\Spaces\\Hall"), CSpaceEntryRecord{});
    CArrival path = Only(EFrameMsg::EnterSpacePath);
    EXPECT_TRUE(path.bTyped);
    EXPECT_EQ(path.strText, "C:\\Spaces\\Hall");

    Expect<CSpaceRequest>(EFrameMsg::EnterRemoteGUID);
    m_port.EnterHostSpace(CSpaceRequest{}, 7);
    EXPECT_EQ(Only(EFrameMsg::EnterRemoteGUID).lParam, 7);

    Expect<CVisitFeedback>(EFrameMsg::VisitFeedback);
    m_port.VisitFeedback(CVisitFeedback{});
    EXPECT_TRUE(Only(EFrameMsg::VisitFeedback).bTyped);

    Expect<std::vector<uint8_t>>(EFrameMsg::RemoteThingPicture);
    m_port.PostThingVisuals(12, {1, 2, 3});
    CArrival visuals = Only(EFrameMsg::RemoteThingPicture);
    EXPECT_TRUE(visuals.bTyped);
    EXPECT_EQ(visuals.lParam, 12);

    Expect<CInVisitXferRecord>(EFrameMsg::SendStartVisuals);
    CInVisitXferPost go;
    go.nMessage = uint32_t(EFrameMsg::SendStartVisuals);
    m_port.PostInVisitXfer(nullptr, go);
    EXPECT_TRUE(Only(EFrameMsg::SendStartVisuals).bTyped);

    Expect<int>(EFrameMsg::VisSock);
    m_port.VisSockNotice(uint32_t(EFrameMsg::VisSock), 33);
    EXPECT_EQ(Only(EFrameMsg::VisSock).wParam, 33);

    Expect<CVisitorArrival>(EFrameMsg::VisArrived);
    m_port.PostVisitorArrival(CVisitorArrival{});
    EXPECT_TRUE(Only(EFrameMsg::VisArrived).bTyped);

    Expect<CCloseSpaceRecord>(EFrameMsg::CloseSpace);
    m_port.PostCloseSpace(nullptr);
    EXPECT_TRUE(Only(EFrameMsg::CloseSpace).bTyped);

    Expect<CCoopInvitation>(EFrameMsg::CoopNotice);
    m_port.PostCoopInvitation(CCoopInvitation{"Puzzle", 5, std::nullopt});
    EXPECT_TRUE(Only(EFrameMsg::CoopNotice).bTyped);

    Expect<COwnerReceivedRecord>(EFrameMsg::FileReceived);
    m_port.PostOwnerReceived(0x0300007F, "C:\\Received\\a.jpg");
    EXPECT_TRUE(Only(EFrameMsg::FileReceived).bTyped);

    Expect<int>(EFrameMsg::StatusText);
    m_port.ShowXferText("Sent a.jpg");
    EXPECT_EQ(Only(EFrameMsg::StatusText).strText, "Sent a.jpg");

    // A furniture group's spoken line is no row of the frame.
    m_port.PostPeerRecord(kMsgPeerGroupSayLog, GroupSayLogRecord{"Tick", 0, 8, 0});
    m_queue.RunPending();
    for (const auto& [nMessage, arrivals] : m_arrivals)
        EXPECT_EQ(arrivals.size(), 1u) << std::hex << uint32_t(nMessage);
}

// The menu state and the name of an address are the frame's answers.
TEST_F(FrameShellPortTest, SentMembersAnswerWhatTheFrameAnswers) {
    m_messages.Register(EFrameMsg::FrameValue, [](CFrameCall& call) {
        return call.wParam == 0 ? int64_t(0x15) : int64_t(-1);
    });
    EXPECT_EQ(m_port.MenuState(), 0x15u);
    m_messages.Register(EFrameMsg::NameOfAddress, [](CFrameCall& call) -> int64_t {
        if (call.lParam != 0x0200000A) return 0;
        call.strAnswerText = "Ann";
        return 1;
    });
    EXPECT_EQ(m_port.XferPeerNickName(0x0200000A), std::optional<std::string>("Ann"));
    EXPECT_EQ(m_port.XferPeerNickName(0x0300000A), std::nullopt);
}

// The owner's answer and the transfer server's questions come back as the rows answer them.
TEST_F(FrameShellPortTest, TheVisitQuestionsAnswerWhatTheRowsAnswer) {
    m_messages.Register(EFrameMsg::AdmissionQuestion, [](CFrameCall& call) -> int64_t {
        const CAdmissionQuestion* pQuestion = call.record.Get<CAdmissionQuestion>();
        if (!pQuestion || pQuestion->strNickName == "Ann") return 1;
        if (pQuestion->strNickName == "Bob") return 0;
        call.strAnswerText = "Not now";
        return kAdmitRefusedWithText;
    });
    EXPECT_EQ(m_port.AskOwnerEntry("Ann", {}).nAnswer, 1);
    EXPECT_EQ(m_port.AskOwnerEntry("Bob", {}).nAnswer, 0);
    const CEntryAnswer text = m_port.AskOwnerEntry("Cid", {});
    EXPECT_EQ(text.nAnswer, 2);
    EXPECT_EQ(text.strText, "Not now");

    const auto rights = [](CFrameCall& call) -> int64_t {
        CXferAccessQuestion* pQuestion = call.record.Get<CXferAccessQuestion>();
        if (!pQuestion || pQuestion->dwPeer != 7) return 0;
        pQuestion->strFolder = "C:\\Space";
        return kXferReadRight;
    };
    m_messages.Register(EFrameMsg::VisRead, rights);
    m_messages.Register(EFrameMsg::VisWrite, rights);
    EXPECT_EQ(m_port.XferMayAccess(false, "Ann", 7), std::optional<std::string>("C:\\Space"));
    EXPECT_EQ(m_port.XferMayAccess(true, "Ann", 7), std::nullopt) << "no right to write";
    EXPECT_EQ(m_port.XferMayAccess(false, "Ann", 8), std::nullopt);
}

}  // namespace
