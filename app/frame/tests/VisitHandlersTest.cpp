// The main frame's visit rows on the one start-up: the real porter, space manager, visitor
// sockets and puppet table, with visitors played by hand over loopback connections from
// addresses of their own. The name and path checks of received files as tables.
#include "app/frame/VisitHandlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "actors/world/InfoCard.h"
#include "actors/world/Owner.h"
#include "rooms/Room.h"
#include "spaces/Agency.h"
#include "actors/world/PuppetMaster.h"
#include "app/ClientStart.h"
#include "app/Startup.h"
#include "app/chat/AdmitVisitorDlg.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/FrameShellPort.h"
#include "app/frame/MainFrame.h"
#include "app/frame/tests/IdleFrameWindow.h"
#include "app/html/HtmlView.h"
#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerRecords.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/testing/WindowsPortFake.h"
#include "net/EntryBlocks.h"
#include "net/MGBuild.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/VisSock.h"
#include "net/testing/TestPorter.h"
#include "net/wire/PeerWire.h"
#include "platform/files/Path.h"
#include "platform/net/SocketNotices.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/HouseWnd.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/ModalDlg.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

namespace fs = std::filesystem;
using platformtest::kHostLoopback;
using platformtest::kPeerWaitMs;
using platformtest::kVisitorLoopback;
using platformtest::PumpUntil;
using spacestest::Guid;

const uint32_t kOtherLoopback = platform::MakeAddress(127, 0, 0, 4);

// ---- the visitor's side by hand ----

ActorDescRecord NewcomerRecord(const char* pszNick) {
    ActorDescRecord record;
    record.Clear();
    record.SetText(ActorDescRecord::kHouse, "Hut", 64);
    record.SetText(ActorDescRecord::kNickname, pszNick, 64);
    record.SetText(ActorDescRecord::kTemplate, "BOX", 64);
    return record;
}

struct CFrame {
    uint16_t nKind = 0;
    uint32_t dwSender = 0;
    std::vector<uint8_t> bytes;
};

// A visitor that speaks the entry and the visit frames itself.
class CHandVisitor {
public:
    CHandVisitor(uint32_t dwFrom, std::string strNick, const platform::GUID& guid = Guid(1))
        : m_dwFrom(dwFrom), m_strNick(std::move(strNick)), m_guid(guid) {}

    // The first letter of the host's answer; the entry goes on to its end after a 'P'. Runs on
    // a thread of its own while the test pumps the main queue (the porter's thread waits for
    // it).
    char Enter() {
        m_sock = platformtest::ConnectFrom(m_dwFrom, kHostLoopback, PorterPort());
        if (!m_sock.IsValid()) return '!';
        const PorterRequest block = WriteEntryBlock({m_strNick, m_guid, kEntryProtocol});
        if (m_sock.Send(block.data(), block.size()) != int(block.size())) return '!';
        PorterReply reply{};
        if (!platformtest::ReceiveAll(m_sock, reply.data(), reply.size())) return '!';
        if (reply[0] == 'U') m_strRefusal = ReadPorterReply(reply).strText;
        if (reply[0] != 'P') return char(reply[0]);
        const std::vector<uint8_t> group = WriteDescriptionGroup(NewcomerRecord(m_strNick.c_str()), false, {});
        if (m_sock.Send(group.data(), group.size()) != int(group.size())) return '!';
        std::array<uint8_t, kSpaceDataSize> data{};
        if (!platformtest::ReceiveAll(m_sock, data.data(), data.size())) return '!';
        const std::optional<CEntrySpaceData> space = ReadSpaceData(data);
        if (!space) return '!';
        for (uint32_t i = 0; i < space->nUsers; ++i) {
            std::array<uint8_t, kActorDescRecordSize> bytes{};
            if (!platformtest::ReceiveAll(m_sock, bytes.data(), bytes.size())) return '!';
            const ActorDescRecord record = *ActorDescRecord::FromBytes(bytes);
            std::vector<uint8_t> blob(size_t(std::max(0, record.BlobLength())));
            if (!blob.empty() && !platformtest::ReceiveAll(m_sock, blob.data(), blob.size())) return '!';
        }
        if (!platformtest::ReceiveAll(m_sock, reply.data(), reply.size())) return '!';
        return char(reply[0]);
    }
    // Enter on a thread while the main queue runs here.
    char EnterPumping() {
        std::future<char> entered = std::async(std::launch::async, [this] { return Enter(); });
        PumpUntil([&] { return entered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return entered.get();
    }

    // The frames that came until nWanted of them are here (or the wait ran out).
    std::vector<CFrame> Frames(size_t nWanted) {
        PumpUntil([&] {
            uint8_t buf[4096];
            while (m_sock.WaitReadable(0) == 1) {
                const int r = m_sock.Receive(buf, sizeof buf);
                if (r <= 0) return true;
                m_bytes.insert(m_bytes.end(), buf, buf + r);
            }
            while (m_bytes.size() >= wire::kHeaderLength) {
                const size_t nLength = size_t(m_bytes[4]) | size_t(m_bytes[5]) << 8;
                if (nLength < wire::kHeaderLength || nLength > m_bytes.size()) break;
                CFrame frame;
                frame.nKind = uint16_t(m_bytes[8] | m_bytes[9] << 8);
                std::memcpy(&frame.dwSender, m_bytes.data() + 10, 4);
                frame.bytes.assign(m_bytes.begin(), m_bytes.begin() + long(nLength));
                m_frames.push_back(frame);
                m_bytes.erase(m_bytes.begin(), m_bytes.begin() + long(nLength));
            }
            return m_frames.size() >= nWanted;
        });
        return m_frames;
    }
    std::vector<uint16_t> Kinds(size_t nWanted) {
        std::vector<uint16_t> kinds;
        for (const CFrame& frame : Frames(nWanted)) kinds.push_back(frame.nKind);
        return kinds;
    }
    void Forget() { m_frames.clear(); }

    bool Send(uint16_t nKind, const CMgFields& fields) {
        std::array<uint8_t, 1024> buf{};
        const int nLength = CreateMGBuf(buf, nKind, fields);
        return nLength > 0 && m_sock.Send(buf.data(), size_t(nLength)) == nLength;
    }
    platform::CSocket& Socket() { return m_sock; }
    const std::string& Refusal() const { return m_strRefusal; }

private:
    uint32_t m_dwFrom;
    std::string m_strNick;
    platform::GUID m_guid;
    platform::CSocket m_sock;
    std::vector<uint8_t> m_bytes;
    std::vector<CFrame> m_frames;
    std::string m_strRefusal;
};

bool Has(const std::vector<uint16_t>& kinds, uint16_t nKind) {
    return std::find(kinds.begin(), kinds.end(), nKind) != kinds.end();
}

// A program log kept in a file of the test's for the test's life.
class CKeptLog {
public:
    CKeptLog(EProgramLog which, const fs::path& path) : m_which(which), m_path(path) {
        m_pPrev = SetProgramLog(which, std::make_shared<CLogFile>(path.c_str(), kLogNoStamp, true,
                                                                  kLogMaxAtOpen, kLogTrimAtOpen,
                                                                  kLogMaxRunning, kLogTrimRunning,
                                                                  false));
    }
    ~CKeptLog() { SetProgramLog(m_which, m_pPrev); }
    std::string Text() const {
        std::ifstream in(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool Holds(const std::string& strLine) const { return Text().find(strLine) != std::string::npos; }

private:
    EProgramLog m_which;
    fs::path m_path;
    std::shared_ptr<CLogFile> m_pPrev;
};

// ---- the fixture: the one start-up, this thread the main thread, the porter listening ----

class VisitHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nShow = ShowInternal.exchange(0);
        platform::SetMainThreadId(platform::CurrentThreadId());
        platform::SetBaseFolder(m_base.Path());
        std::string strError;
        // The client's start: the shipped templates make the puppets.
        ASSERT_TRUE(AppInit(ClientStartupOptions(), strError)) << strError;
        m_pNet = std::make_unique<CKeptLog>(EProgramLog::Net, m_logs.Path() / "net.log");
        m_pTrace = std::make_unique<CKeptLog>(EProgramLog::Error, m_logs.Path() / "trace.log");
        SetOwnAddress(kHostLoopback);
        RegPutString("Settings", "HostID", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
        if (!OwnerDesc()) OwnerMakeActorDesc(false, false);
        m_pPrevRunner = SetModalRunner(m_pRunner);
        ASSERT_EQ(nettest::StartTestPorter(), 1);
    }
    void TearDown() override {
        PorterExit();
        platform::StopSocketNotices();
        platform::MainQueue().RunPending();
        SceneLocation().pCurrentSpace = nullptr;
        if (m_pPrevOwner) OwnerExchangeActor(std::move(m_pPrevOwner));
        SetModalRunner(m_pPrevRunner);
        m_pTrace.reset();
        m_pNet.reset();
        SetOwnAddress(LoopbackAddress());
        SetClientOnline(false);
        SetPorterPort(0);
        AppExit();
        ReleaseStartHooks();
        platform::SetBaseFolder({});
        ShowInternal = m_nShow;
    }

    // The space of Guid(1) in the manager with the flags and the room "HALL".
    CSpaceRecord* OpenSpace(uint32_t nFlags) {
        CSpaceRecord* pSpace = spacestest::OpenTestSpace(platform::BaseFolder(), Guid(1), "hall");
        const std::string strKey = RegBasePath() + "\\SPID\\" + platform::GuidToText(Guid(1));
        RegPutDWordKey(strKey, "FLAGS", nFlags);
        RegPutStringKey(strKey, "BROM", "HALL");
        if (pSpace) pSpace->SetAccessFlags(nFlags);
        return pSpace;
    }
    // The owner's actor in the space on screen.
    void OwnerPresent(CSpaceRecord* pSpace) {
        pSpace->m_bOwnerPresent = true;
        SceneLocation().pCurrentSpace = pSpace;
        m_pPrevOwner = OwnerExchangeActor(NewActorObject());
    }
    static int32_t Visitors() { return TheSpaceMan()->VisitorTotal(); }
    static std::shared_ptr<CVisSockBase> VisitorAt(uint32_t dwAddress) {
        return TheSpaceMan()->FindVisitor(dwAddress);
    }
    // The porter's threads have ended and what they posted has run.
    static void Settle() {
        PumpUntil([] { return DispatchThreadCount() == 0; });
        PumpUntil([] { return platform::MainQueue().PendingCount() == 0; });
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"visitbase"};
    testsupport::CTempFolder m_logs{"visitlogs"};
    std::unique_ptr<CKeptLog> m_pNet, m_pTrace;
    std::shared_ptr<toolkittest::CScriptedDialogRunner> m_pRunner =
        std::make_shared<toolkittest::CScriptedDialogRunner>();
    std::shared_ptr<IModalRunner> m_pPrevRunner;
    std::shared_ptr<CActor> m_pPrevOwner;
    uint32_t m_nShow = 0;
};

// A visitor admitted while the owner is away: a host-side socket in the space without a puppet,
// the owner's absence and the space's lighting sent to it; its chat is read through the frame's
// read notices, and its leaving takes it out of the space.
TEST_F(VisitHandlersTest, AnAdmittedVisitorIsReadUntilItLeaves) {
    CSpaceRecord* pSpace = OpenSpace(0x1u | 8u << 16);
    ASSERT_NE(pSpace, nullptr);
    CHandVisitor visitor(kVisitorLoopback, "Newt");
    ASSERT_EQ(visitor.EnterPumping(), 'P') << m_pNet->Text() << m_pTrace->Text();
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 1; }));
    std::shared_ptr<CVisSockBase> pSock = VisitorAt(kVisitorLoopback);
    ASSERT_NE(pSock, nullptr);
    ASSERT_NE(pSock->AsVisSock(), nullptr);
    EXPECT_TRUE(pSock->AsVisSock()->HostSide());
    EXPECT_EQ(pSock->m_pSpace, pSpace);
    EXPECT_EQ(pSock->m_nPuppet, -1);
    EXPECT_EQ(FindPuppetActor(kVisitorLoopback), nullptr);
    const std::vector<uint16_t> kinds = visitor.Kinds(2);
    EXPECT_TRUE(Has(kinds, wire::MG_RACTORLEAVE)) << "the owner is not there";
    EXPECT_TRUE(Has(kinds, wire::MG_LIGHTING));
    pSock.reset();

    ASSERT_TRUE(visitor.Send(wire::MG_CHAT, CMgText{"hello host"}));
    EXPECT_TRUE(PumpUntil([&] { return m_pNet->Holds("VS r Newt: MG_CHAT"); })) << m_pNet->Text();
    ASSERT_TRUE(visitor.Send(wire::MG_RACTORLEAVE, CMgNoFields{}));
    EXPECT_TRUE(PumpUntil([] { return Visitors() == 0; }));
    EXPECT_EQ(VisitorAt(kVisitorLoopback), nullptr);
    Settle();
}

// An arriving visitor brings a minimised frame back unless "RestoreOnVisitor" is off; a frame
// that is not minimised is left as it is.
TEST_F(VisitHandlersTest, AnArrivingVisitorRestoresAMinimisedFrame) {
    class CMinimisedWindow : public CIdleFrameWindow {
    public:
        bool IsMinimized() override { return m_bMinimised; }
        void RestoreFrame() override {
            ++m_nRestored;
            m_bMinimised = false;
        }
        bool m_bMinimised = true;
        int m_nRestored = 0;
    };
    CSpaceRecord* pSpace = OpenSpace(0x1u | 8u << 16);
    ASSERT_NE(pSpace, nullptr);
    struct Case {
        const char* pszSetting;  // null: not set
        bool bMinimised;
        int nRestored;
    };
    uint8_t nLast = 3;
    for (const Case c : {Case{nullptr, true, 1}, Case{nullptr, false, 0}, Case{"1", true, 1},
                         Case{"0", true, 0}}) {
        SCOPED_TRACE(c.pszSetting ? c.pszSetting : "unset");
        if (c.pszSetting) RegPutString("Settings", "RestoreOnVisitor", c.pszSetting);
        CMinimisedWindow window;
        window.m_bMinimised = c.bMinimised;
        CMainFrame frame(window);
        const uint32_t dwFrom = platform::MakeAddress(127, 0, 0, ++nLast);
        CHandVisitor visitor(dwFrom, "Newt" + std::to_string(nLast));
        ASSERT_EQ(visitor.EnterPumping(), 'P') << m_pNet->Text();
        ASSERT_TRUE(PumpUntil([&] { return VisitorAt(dwFrom) != nullptr; }));
        EXPECT_EQ(window.m_nRestored, c.nRestored);
    }
    Settle();
}

// With the owner in the space the visitor's puppet is made from its description; a lost
// connection takes the puppet and the visitor away.
TEST_F(VisitHandlersTest, WithTheOwnerPresentTheVisitorGetsAPuppetUntilItIsLost) {
    CSpaceRecord* pSpace = OpenSpace(0x1u | 8u << 16);
    ASSERT_NE(pSpace, nullptr);
    OwnerPresent(pSpace);
    CHandVisitor visitor(kVisitorLoopback, "Newt");
    ASSERT_EQ(visitor.EnterPumping(), 'P');
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 1; }));
    std::shared_ptr<CVisSockBase> pSock = VisitorAt(kVisitorLoopback);
    ASSERT_NE(pSock, nullptr);
    EXPECT_GE(pSock->m_nPuppet, 0) << m_pTrace->Text();
    CActor* pPuppet = FindPuppetActor(kVisitorLoopback);
    ASSERT_NE(pPuppet, nullptr);
    EXPECT_EQ(pPuppet->m_dwIPAddr, kVisitorLoopback);
    const std::vector<uint16_t> kinds = visitor.Kinds(1);
    EXPECT_TRUE(Has(kinds, wire::MG_LIGHTING));
    EXPECT_FALSE(Has(kinds, wire::MG_RACTORLEAVE));
    pSock.reset();
    visitor.Forget();

    // The puppet's requests are asked on its card: an interaction confirmed goes back as
    // MG_CONFIRM, a refused file offer as MG_SENDFILE_RSP, a question shows its card.
    std::vector<std::string> cards;
    CActorWindowHooks hooks;
    hooks.m_fnVisitorConfirm = [&](CActor*, const std::string& strText) {
        cards.push_back(strText);
        return strText.find("wave") != std::string::npos ? 1 : 0;
    };
    hooks.m_fnShowQuestion = [&](const CCardQuestion& question) {
        cards.push_back((question.m_pAsker == pPuppet ? "asked " : "? ") + question.m_strQuestion);
        return 1;
    };
    const CActorWindowHooks previous = SetActorWindowHooks(hooks);
    RegPutProductString("InterActionQ7", "wave", "wave hello");
    ShellPort()->PostInteractionRequest(Symbols.Add("wave"), pPuppet);
    std::vector<CFrame> frames = visitor.Frames(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].nKind, wire::MG_CONFIRM);
    visitor.Forget();
    FileOfferRecord offer;
    offer.dwSender = kVisitorLoopback;
    offer.strName = "a.txt";
    offer.nHandle = 5;
    ShellPort()->PostPeerRecord(kMsgPeerFileOffer, offer);
    frames = visitor.Frames(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].nKind, wire::MG_SENDFILE_RSP);
    PeerQuestionRecord question;
    question.dwSender = kVisitorLoopback;
    question.strFirst = "Tea?";
    question.strSecond = "OnTea";
    ShellPort()->PostPeerRecord(kMsgPeerQuestion, question);
    PumpUntil([&] { return cards.size() >= 3; });
    SetActorWindowHooks(previous);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_NE(cards[0].find("wave hello"), std::string::npos) << cards[0];
    EXPECT_NE(cards[1].find("a.txt"), std::string::npos);
    EXPECT_EQ(cards[2], "asked Tea?");

    // As a failed send reports it.
    ShellPort()->PostUserMessage(kMsgPeerLost, double(kVisitorLoopback), 0, 0);
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 0; }));
    EXPECT_EQ(FindPuppetActor(kVisitorLoopback), nullptr);
    Settle();
}

// A visitor who connects again before its old connection was noticed as lost replaces it: one
// visitor, the new connection, and the log's text of a return.
TEST_F(VisitHandlersTest, AReturningAddressReplacesItsEarlierConnection) {
    basetest::CPortFake<basetest::CWindowsPortFake> windows;
    windows.Set(&basetest::CWindowsPortFake::m_fnLogViewWindow, [] { return true; });
    CSpaceRecord* pSpace = OpenSpace(0x1u | 8u << 16);
    ASSERT_NE(pSpace, nullptr);
    CHandVisitor first(kVisitorLoopback, "Newt");
    ASSERT_EQ(first.EnterPumping(), 'P');
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 1; }));
    const int64_t nFirstSocket = VisitorAt(kVisitorLoopback)->m_nSocket;
    Settle();

    CHandVisitor again(kVisitorLoopback, "Newt");
    ASSERT_EQ(again.EnterPumping(), 'P');
    ASSERT_TRUE(PumpUntil([&] {
        std::shared_ptr<CVisSockBase> p = VisitorAt(kVisitorLoopback);
        return p && p->m_nSocket != nFirstSocket;
    }));
    Settle();
    EXPECT_EQ(Visitors(), 1);
    EXPECT_EQ(pSpace->VisitorSnapshot().size(), 1u);
    const std::vector<std::string> calls = windows->m_rec.Calls();
    const auto logged = [&](const std::string& strText, int nKind) {
        const std::string strEnd = " 0 " + std::to_string(nKind) + " 0";
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& s) {
            return s.starts_with("LogViewAddLines " + strText) && s.ends_with(strEnd);
        });
    };
    EXPECT_TRUE(logged("Newt has entered Hall hall.", 11));
    EXPECT_TRUE(logged("Newt has come back.", 11));
    // The first connection is closed: its far end reads the end.
    uint8_t b = 0;
    EXPECT_TRUE(PumpUntil([&] {
        return first.Socket().WaitReadable(0) == 1 && first.Socket().Receive(&b, 1) <= 0;
    }));
}

// Losing one of two visitors tells the other, with the lost one as the sender; losing the last
// one tells nobody and closes the space's visit state.
TEST_F(VisitHandlersTest, LosingOneOfTwoVisitorsTellsTheOther) {
    CSpaceRecord* pSpace = OpenSpace(0x1u | 8u << 16);
    ASSERT_NE(pSpace, nullptr);
    CHandVisitor one(kVisitorLoopback, "Newt");
    ASSERT_EQ(one.EnterPumping(), 'P');
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 1; }));
    Settle();
    CHandVisitor two(kOtherLoopback, "Otto");
    ASSERT_EQ(two.EnterPumping(), 'P');
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 2; }));
    Settle();
    two.Frames(2);
    two.Forget();

    ShellPort()->PostUserMessage(kMsgPeerLost, double(kVisitorLoopback), 0, 0);
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 1; }));
    const std::vector<CFrame> frames = two.Frames(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].nKind, wire::MG_RACTORLEAVE);
    EXPECT_EQ(frames[0].dwSender, kVisitorLoopback);

    ShellPort()->PostUserMessage(kMsgPeerLost, double(kOtherLoopback), 0, 0);
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 0; }));
    EXPECT_EQ(pSpace->VisitorSnapshot().size(), 0u);
    Settle();
}

// The owner's answer to an entry: through the real porter for a space that asks the owner, and
// from the space's record alone otherwise.
TEST_F(VisitHandlersTest, TheOwnerAdmitsOrRefusesAnEntry) {
    using toolkittest::CDlgStep;
    ASSERT_NE(OpenSpace(0x1u | 0x4u | 8u << 16), nullptr);
    struct Case {
        const char* pszName;
        std::vector<CDlgStep> steps;
        char cLetter;
        std::string strRefusal;
    };
    const Case cases[] = {
        {"admitted", {CDlgStep::Press(kIdOK)}, 'P', ""},
        {"refused with a text",
         {CDlgStep::Type(kAdmitRefuseTextId, "Not today"), CDlgStep::Press(kIdCancel)},
         'U',
         "Not today"},
        {"refused without a text",
         {CDlgStep::Type(kAdmitRefuseTextId, ""), CDlgStep::Press(kIdCancel)},
         'S',
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pRunner->AddScript(c.steps);
        CHandVisitor visitor(kVisitorLoopback, "Newt");
        EXPECT_EQ(visitor.EnterPumping(), c.cLetter);
        EXPECT_EQ(visitor.Refusal(), c.strRefusal);
        EXPECT_EQ(m_pRunner->LastRun().m_afterInit.Control(kAdmitVisitorNameId).m_strText, "Newt");
        visitor.Socket().Close();
        Settle();
        // An admitted one is taken out again for the next case.
        if (Visitors() > 0) ShellPort()->PostUserMessage(kMsgPeerLost, double(kVisitorLoopback), 0, 0);
        Settle();
    }

    // Without the owner's question the record decides: closed refuses, open admits, no record
    // refuses.
    const std::string strKey = RegBasePath() + "\\SPID\\" + platform::GuidToText(Guid(1));
    RegPutDWordKey(strKey, "FLAGS", 0x80000001u);
    EXPECT_EQ(ShellPort()->AskOwnerEntry("Newt", Guid(1)).nAnswer, 0);
    RegPutDWordKey(strKey, "FLAGS", 0x1u);
    EXPECT_EQ(ShellPort()->AskOwnerEntry("Newt", Guid(1)).nAnswer, 1);
    EXPECT_EQ(ShellPort()->AskOwnerEntry("Newt", Guid(7)).nAnswer, 0);
}

// The transfer server's questions: the rights word answers, the folder only with the asked
// right, and only for the visitor's own address.
TEST_F(VisitHandlersTest, TheTransferQuestionsAnswerTheVisitorsRights) {
    CSpaceRecord* pSpace = OpenSpace(0x1u | kXferReadRight | 8u << 16);
    ASSERT_NE(pSpace, nullptr);
    CHandVisitor visitor(kVisitorLoopback, "Newt");
    ASSERT_EQ(visitor.EnterPumping(), 'P');
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 1; }));
    // A second visitor that calls itself alike, from an address of its own.
    const uint32_t dwTwin = platform::MakeAddress(127, 0, 0, 5);
    CHandVisitor twin(dwTwin, "Newt");
    ASSERT_EQ(twin.EnterPumping(), 'P');
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 2; }));
    Settle();
    const std::string strFolder = pSpace->Name();
    struct Case {
        const char* pszName;
        bool bWrite;
        const char* pszUser;
        uint32_t dwPeer;
        bool bAnswered;
    };
    const Case cases[] = {
        {"read", false, "Newt", kVisitorLoopback, true},
        {"read, any case", false, "NEWT", kVisitorLoopback, true},
        {"write without the right", true, "Newt", kVisitorLoopback, false},
        {"from another address", false, "Newt", kOtherLoopback, false},
        {"the namesake from its own address", false, "Newt", dwTwin, true},
        {"an unknown user", false, "Nobody", kVisitorLoopback, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // From a transfer thread, as the server asks.
        std::future<std::optional<std::string>> answer = std::async(std::launch::async, [&] {
            return ShellPort()->XferMayAccess(c.bWrite, c.pszUser, c.dwPeer);
        });
        PumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        const std::optional<std::string> folder = answer.get();
        EXPECT_EQ(folder.has_value(), c.bAnswered);
        if (folder) {
            EXPECT_EQ(*folder, strFolder);
        }
    }
    // The rights word comes back even when the asked right is missing; the folder stays empty.
    CXferAccessQuestion question{"Newt", kVisitorLoopback, "stale"};
    CFrameCall call;
    call.nMessage = uint32_t(EFrameMsg::VisWrite);
    call.record = CFrameRecord::Borrowed(&question);
    EXPECT_EQ(uint32_t(FrameMessages().Dispatch(call).nResult) & kXferReadRight, kXferReadRight);
    EXPECT_EQ(question.strFolder, "");
}

// What the space manager and the transfer server hand the frame for a visitor reaches it: the
// thing's address it asked for, the voice host's lookup of its space, and a written file made a
// thing of its space only when it lies inside the space's folder.
TEST_F(VisitHandlersTest, AVisitorsRequestsReachTheirModules) {
    CSpaceRecord* pSpace = OpenSpace(0x1u | 8u << 16);
    ASSERT_NE(pSpace, nullptr);
    CHandVisitor visitor(kVisitorLoopback, "Newt");
    ASSERT_EQ(visitor.EnterPumping(), 'P');
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 1; }));
    Settle();
    visitor.Frames(2);
    visitor.Forget();

    ShellPort()->PostPeerRecord(kMsgPeerThingUrl, ThingUrlRecord{kVisitorLoopback, "http://host/a"});
    const std::vector<CFrame> frames = visitor.Frames(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].nKind, wire::MG_URLOPEN);

    EXPECT_EQ(ShellPort()->VisitorSpaceByName("newt"), pSpace);
    EXPECT_EQ(ShellPort()->VisitorSpaceByName("Nobody"), nullptr);

    const fs::path folder = platform::HostPath(pSpace->Name());
    std::ofstream(folder / "gift.jpg") << "jpeg";
    std::ofstream(m_base.Path() / "outside.jpg") << "jpeg";
    const int32_t nBefore = TheSpaceMan()->GetNrThing(pSpace);
    ShellPort()->XferFileReceived("Newt", kVisitorLoopback, (m_base.Path() / "outside.jpg").string(),
                                  "0 0 0");
    EXPECT_EQ(TheSpaceMan()->GetNrThing(pSpace), nBefore) << "outside the space's folder";
    ShellPort()->XferFileReceived("Newt", kVisitorLoopback, (folder / "gift.jpg").string(), "");
    EXPECT_EQ(TheSpaceMan()->GetNrThing(pSpace), nBefore) << "no drop place";
    ShellPort()->XferFileReceived("Newt", kOtherLoopback, (folder / "gift.jpg").string(), "0 0 0");
    EXPECT_EQ(TheSpaceMan()->GetNrThing(pSpace), nBefore) << "from an address no Newt has";
    ShellPort()->XferFileReceived("Newt", kVisitorLoopback, (folder / "gift.jpg").string(), "0 0 0");
    EXPECT_EQ(TheSpaceMan()->GetNrThing(pSpace), nBefore + 1);
}

// Two visitors of one name in two spaces: each one's written file becomes a thing of its own
// space, told apart by the connection's address.
TEST_F(VisitHandlersTest, NamesakesInTwoSpacesEachGetTheirFile) {
    CSpaceRecord* pHall = OpenSpace(0x1u | 8u << 16);
    ASSERT_NE(pHall, nullptr);
    CSpaceRecord* pDen = spacestest::OpenTestSpace(platform::BaseFolder(), Guid(2), "den");
    ASSERT_NE(pDen, nullptr);
    const std::string strKey = RegBasePath() + "\\SPID\\" + platform::GuidToText(Guid(2));
    RegPutDWordKey(strKey, "FLAGS", 0x1u | 8u << 16);
    RegPutStringKey(strKey, "BROM", "HALL");
    pDen->SetAccessFlags(0x1u | 8u << 16);
    CHandVisitor inHall(kVisitorLoopback, "Newt");
    ASSERT_EQ(inHall.EnterPumping(), 'P');
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 1; }));
    Settle();
    CHandVisitor inDen(kOtherLoopback, "Newt", Guid(2));
    ASSERT_EQ(inDen.EnterPumping(), 'P');
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 2; }));
    Settle();
    ASSERT_EQ(VisitorAt(kOtherLoopback)->m_pSpace, pDen);

    const fs::path hall = platform::HostPath(pHall->Name());
    const fs::path den = platform::HostPath(pDen->Name());
    std::ofstream(hall / "a.jpg") << "jpeg";
    std::ofstream(den / "b.jpg") << "jpeg";
    const int32_t nHall = TheSpaceMan()->GetNrThing(pHall);
    const int32_t nDen = TheSpaceMan()->GetNrThing(pDen);
    ShellPort()->XferFileReceived("Newt", kOtherLoopback, (den / "b.jpg").string(), "0 0 0");
    EXPECT_EQ(TheSpaceMan()->GetNrThing(pDen), nDen + 1);
    EXPECT_EQ(TheSpaceMan()->GetNrThing(pHall), nHall);
    ShellPort()->XferFileReceived("Newt", kVisitorLoopback, (hall / "a.jpg").string(), "0 0 0");
    EXPECT_EQ(TheSpaceMan()->GetNrThing(pHall), nHall + 1);
    // The den's file named from the hall's visitor lies outside that visitor's space.
    ShellPort()->XferFileReceived("Newt", kVisitorLoopback, (den / "b.jpg").string(), "0 0 0");
    EXPECT_EQ(TheSpaceMan()->GetNrThing(pDen), nDen + 1);
    EXPECT_EQ(TheSpaceMan()->GetNrThing(pHall), nHall + 1);
}

// A missing actor's notice: its log line unless silenced, and the dialog unless the warning is
// off, which answers 1.
TEST_F(VisitHandlersTest, AMissingActorIsLoggedAndShown) {
    basetest::CPortFake<basetest::CWindowsPortFake> windows;
    windows.Set(&basetest::CWindowsPortFake::m_fnLogViewWindow, [] { return true; });
    std::vector<std::string> shown;
    SetMissingActorRunner([&](const std::string& strTemplate, const std::string& strOutfit) {
        shown.push_back(strTemplate + "/" + strOutfit);
    });
    const auto send = [] {
        CFrameCall call;
        call.nMessage = uint32_t(EFrameMsg::MissingActor);
        call.wParam = Symbols.Add("Troll");
        call.lParam = Symbols.Add("Green");
        return FrameMessages().Dispatch(call).nResult;
    };
    EXPECT_EQ(send(), 0);
    EXPECT_EQ(shown, std::vector<std::string>{"Troll/Green"});
    const std::vector<std::string> calls = windows->m_rec.Calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& s) {
        return s == "LogViewAddLines No actor package was found for Troll (Green). 0 6 0";
    }));
    RegPutString("HelpFlags", "MissActNoWarn", "1");
    EXPECT_EQ(send(), 1);
    EXPECT_EQ(shown.size(), 1u);
    SetMissingActorRunner(nullptr);
}

// A read notice that comes while one is handled writes its line and empties the socket; the
// counter is back at 0 afterwards.
TEST_F(VisitHandlersTest, ANestedReadNoticeDrainsItsSocket) {
    platformtest::CLoopbackListener listener(kHostLoopback);
    std::shared_ptr<CVisSock> pSock =
        CVisSock::NewVisitorSide("Hosta", kHostLoopback, {}, int32_t(listener.Port()), -1);
    ASSERT_EQ(pSock->Connect(false), 1);
    platform::CSocket far = listener.Accept(kPeerWaitMs);
    ASSERT_TRUE(far.IsValid());
    SceneLocation().pVisSock = pSock;
    basetest::CPortFake<basetest::CSoundPortFake> sound;
    sound.Set(&basetest::CSoundPortFake::m_fnVoiceAvailable, [] { return true; });
    int nDepth = -1;
    sound.Set(&basetest::CSoundPortFake::m_fnVoiceConnectClient, [&](const std::string&) {
        nDepth = VisitorReadDepth();
        CFrameCall nested;
        nested.nMessage = uint32_t(EFrameMsg::VisSock);
        FrameMessages().Dispatch(nested);
    });
    std::array<uint8_t, 64> buf{};
    const int nLength = CreateMGBuf(buf, wire::MG_SETRIGHTS, wire::CSetRights{kSpaceVoice});
    ASSERT_GT(nLength, 0);
    ASSERT_EQ(far.Send(buf.data(), size_t(nLength)), nLength);
    const std::string strTail(300, 'x');
    ASSERT_EQ(far.Send(strTail.data(), strTail.size()), int(strTail.size()));
    ASSERT_EQ(pSock->Socket().WaitReadable(kPeerWaitMs), 1);
    platform::SleepMs(50);
    for (int i = 0; i < 8 && nDepth < 0; ++i) {
        CFrameCall call;
        call.nMessage = uint32_t(EFrameMsg::VisSock);
        FrameMessages().Dispatch(call);
    }
    EXPECT_EQ(nDepth, 1);
    EXPECT_EQ(VisitorReadDepth(), 0);
    EXPECT_TRUE(m_pNet->Holds("Re-Entered CMainFrame::OnVisSock\n"));
    EXPECT_NE(pSock->Socket().WaitReadable(0), 1) << "the tail was drained";
    SceneLocation().pVisSock.reset();
}

// The kinds of an entry into another house: 0 to 3 do nothing, 5 is the full space, 4 and
// above 5 enter (here a host that does not answer: back to the last location). While offline
// or during another entry, 0x509 starts nothing.
TEST_F(VisitHandlersTest, RoomGoActsByItsKind) {
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    const uint32_t dwNowhere = platform::MakeAddress(127, 0, 0, 9);
    const uint16_t nClosed = platformtest::FreePort(kHostLoopback);
    struct Case {
        int32_t nKind;
        bool bEnters;
        bool bFull;
    };
    for (const Case c : {Case{0, false, false}, Case{3, false, false}, Case{5, false, true},
                         Case{4, true, false}, Case{7, true, false}}) {
        SCOPED_TRACE(c.nKind);
        SetLastVisitedUser("");
        toolkit->m_rec.TakeCalls();
        RoomGo(dwNowhere, nullptr, c.nKind, "Hosta", nClosed, -1);
        EXPECT_EQ(LastVisitedUser(), c.bEnters ? "Hosta" : "");
        const std::vector<std::string> calls = toolkit->m_rec.TakeCalls();
        const bool bFull = std::any_of(calls.begin(), calls.end(), [](const std::string& s) {
            return s.starts_with("ProblemDlg 1009");
        });
        EXPECT_EQ(bFull, c.bFull);
        EXPECT_FALSE(SceneLocation().bVisiting);
    }

    CSpaceRequest request;
    request.m_dwAddress = dwNowhere;
    request.m_nPorterPort = nClosed;
    const auto post = [&] {
        CFrameCall call;
        call.nMessage = uint32_t(EFrameMsg::EnterRemoteGUID);
        call.wParam = 1;
        call.record = CFrameRecord::Owned(std::make_unique<CSpaceRequest>(request));
        return FrameMessages().Dispatch(call).nResult;
    };
    SetClientOnline(false);
    EXPECT_EQ(post(), 0) << "offline";
    SetClientOnline(true);
    SceneLocation().bRemoteEntry = true;
    EXPECT_NE(post(), 0);
    SceneLocation().bRemoteEntry = false;
    EXPECT_TRUE(m_pTrace->Holds("RE OnEnterRemoteGUID\n"));
}

// An entry whose start throws is reported, the remote state goes and the scene is not left
// held.
TEST_F(VisitHandlersTest, AThrowingEntryGoesBackToTheLastLocation) {
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    basetest::CPortFake<basetest::CShellPortFake> shell;
    shell.Set(&basetest::CShellPortFake::m_fnShowEntryWait,
              [](const std::string&) -> bool { throw std::runtime_error("no window"); });
    RoomsEntries().m_entries.resize(1);
    RoomsEntries().m_entries[0].m_bCurrent = true;
    SceneLocation().bRemoteEntry = true;
    const int32_t nGuard = SceneState().nRenderGuard;
    const platform::GUID guid = Guid(3);
    RoomGo(platform::MakeAddress(127, 0, 0, 9), &guid, kRoomGoEnter, "Hosta", 9, 9);
    EXPECT_EQ(SceneState().nRenderGuard, nGuard) << "the scene is not left held";
    EXPECT_TRUE(m_pTrace->Holds("C RoomGo 127.0.0.9 " + platform::GuidToText(Guid(3)) + " 4\n"))
        << m_pTrace->Text();
    EXPECT_FALSE(SceneLocation().bRemoteEntry);
    EXPECT_FALSE(SceneLocation().bVisiting);
    EXPECT_EQ(SceneLocation().pVisSock, nullptr);
    const std::vector<std::string> calls = toolkit->m_rec.Calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& s) {
        return s.starts_with("ProblemDlg 1015");
    }));
    const std::vector<std::string> shellCalls = shell->m_rec.Calls();
    EXPECT_NE(std::find(shellCalls.begin(), shellCalls.end(), "EnableRoomMenus 1"), shellCalls.end());
    EXPECT_FALSE(RoomsEntries().m_entries[0].m_bCurrent) << "the rooms window marks no space";
    ClearRoomsEntries();
}

// Every row of the table has its handler on the real start-up, but the rows whose modules are
// not built yet.
TEST_F(VisitHandlersTest, EveryRowButTheUnbuiltOnesHasAHandler) {
    const std::set<uint32_t> kUnbuilt = {
        0x4A3, 0x4A5,  // the probes: the endpoint's, which the application object opens
    };
    std::set<uint32_t> without;
    for (const CFrameMessageRow& row : kFrameMessages)
        if (!FrameMessages().HasHandler(EFrameMsg(row.nNumber))) without.insert(row.nNumber);
    EXPECT_EQ(without, kUnbuilt);
}

// A visitor's entry that finds the owner outside every region of the host's room goes back to
// the last location from inside the camera's choice; the region lookup that asked for the
// camera must not use the room that went.
TEST_F(VisitHandlersTest, TheOwnerOutsideTheRoomsRegionsGoesBackWithoutUsingTheOldRoom) {
    CRoom room;
    room.m_strName = "BARE";
    ASSERT_TRUE(TheAgency()->StoreRoom(room.m_strName, room, CRoomFileLists{}));
    ASSERT_EQ(TheScene()->BuildRoom("BARE"), 1);
    m_pPrevOwner = OwnerExchangeActor(NewActorObject());
    TheScene()->m_bRoomCamera = true;
    const CRoom* pBare = TheScene()->Room();
    OwnerFindRegion(true, nullptr, false);
    EXPECT_NE(TheScene()->Room(), pBare) << "the last location was entered";
}

// ---- received files ----

TEST(ReceivedFiles, AnOfferedNameKeepsItsLastComponentOnly) {
    struct Case {
        const char* pszOffered;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"..\\x", "x"},
        {"/etc/passwd", "passwd"},
        {"a\\b/c.txt", "c.txt"},
        {"a:b", std::nullopt},
        {"a\x01" "b", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"dir\\", std::nullopt},
        {"dir\\..", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszOffered);
        EXPECT_EQ(ReceivedFileName(c.pszOffered), c.name);
    }
}

TEST(ReceivedFiles, ANameTakenAlreadyGetsANumber) {
    testsupport::CTempFolder folder("received");
    EXPECT_EQ(UniqueReceivedPath(folder.Path(), "a.jpg"), folder.Path() / "a.jpg");
    folder.Write("a.jpg", "1");
    EXPECT_EQ(UniqueReceivedPath(folder.Path(), "a.jpg"), folder.Path() / "a (2).jpg");
    folder.Write("a (2).jpg", "2");
    EXPECT_EQ(UniqueReceivedPath(folder.Path(), "a.jpg"), folder.Path() / "a (3).jpg");
    folder.Write("README", "1");
    EXPECT_EQ(UniqueReceivedPath(folder.Path(), "README"), folder.Path() / "README (2)");
}

TEST(ReceivedFiles, AWrittenFileMustLieInsideTheSpacesFolder) {
    testsupport::CTempFolder base("vwok");
    fs::create_directories(base.Path() / "Space" / "sub");
    fs::create_directories(base.Path() / "SpaceEvil");
    fs::create_directories(base.Path() / "other");
    fs::create_directory_symlink(base.Path() / "other", base.Path() / "Space" / "link");
    const std::string strBase = base.Path().string();
    const std::string strFolder = strBase + "/Space\\";
    struct Case {
        std::string strPath;
        bool bInside;
    };
    const Case cases[] = {
        {strBase + "/Space/a.jpg", true},
        {strBase + "/Space/sub/a.jpg", true},
        {strBase + "/space/A.JPG", true},
        {strBase + "/Space/../../x", false},
        {strBase + "/Space/../SpaceEvil/x", false},
        {strBase + "/SpaceEvil/x", false},
        {strBase + "/Space", false},
        {strBase + "/Space/link/x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath);
        EXPECT_EQ(PathInsideFolder(c.strPath, strFolder), c.bInside);
    }
}

// ---- the frame's page commands on the real space manager ----

class CPageBrowser : public IHtmlBrowser {
public:
    bool HasDocument() override { return true; }
    bool Snapshot(std::vector<uint8_t>& rows, int32_t& nWidth, int32_t& nHeight) override {
        nWidth = 8;
        nHeight = 4;
        rows.assign(8 * 4 * 3, 0x80);
        return true;
    }
    std::optional<CHtmlScriptValue> RunScript(const std::string&) override { return {}; }
    void SetTextZoom(double) override {}
    bool SaveAs() override { return false; }
    bool Print() override { return false; }
    std::string Title() override { return m_strTitle; }
    void GoBack() override {}
    void GoForward() override {}
    void Navigate(const std::string&) override {}
    void Stop() override {}
    void Reload() override {}
    std::string Url() override { return m_strUrl; }
    void RefreshHeaders() override {}
    std::string m_strUrl, m_strTitle;
};

class CPageServices : public IHtmlViewServices {
public:
    void Trace(const std::string&) override {}
    void SetAddressBox(const std::string&) override {}
    void AddVisit(const std::string&) override {}
    void ChgLastVisitTitle(const std::string&, const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    bool HasFrameBar() override { return false; }
    void ShowProgress(bool) override {}
    void SetProgress(int32_t, int32_t) override {}
    void ShowBusyAnimation(bool) override {}
    void UpdateMainCaption() override {}
};

// The page address goes to the space's visitors over their connection, its parameters after the
// first cut ("URLParamStrip"), only while the space lets visitors open addresses.
TEST_F(VisitHandlersTest, ThePageAddressReachesTheVisitors) {
    CSpaceRecord* pSpace = OpenSpace(0x1u | 8u << 16);
    ASSERT_NE(pSpace, nullptr);
    OwnerPresent(pSpace);
    CHandVisitor visitor(kVisitorLoopback, "Newt");
    ASSERT_EQ(visitor.EnterPumping(), 'P');
    ASSERT_TRUE(PumpUntil([] { return Visitors() == 1; }));
    Settle();
    CIdleFrameWindow window;
    CMainFrame frame(window);
    CPageBrowser browser;
    CPageServices services;
    CMHtmlView view(browser, services);
    // Not while the space keeps addresses from its visitors.
    browser.m_strUrl = "http://refused/";
    ASSERT_TRUE(frame.OnCommand(kCmdSendPageAddress));

    pSpace->SetAccessFlags(pSpace->AccessFlags() | kVisitRightUrlBroadcast);
    browser.m_strUrl = "http://a/b?x=1&y=2";
    ASSERT_TRUE(frame.OnCommand(kCmdSendPageAddress));
    std::vector<std::string> urls;
    PumpUntil([&] {
        urls.clear();
        for (const CFrame& f : visitor.Frames(0)) {
            wire::CUrlOpen url;
            if (f.nKind == wire::MG_URLOPEN && wire::Read(f.bytes, url)) urls.push_back(url.strUrl);
        }
        return !urls.empty();
    });
    EXPECT_EQ(urls, std::vector<std::string>{"http://a/b?x=1"});
}

// A local picture shown in the page is copied into the house folder under its own name and
// becomes a thing; a web page becomes a picture thing that keeps the page's address and title;
// anything else, and the log-in page, is not put.
TEST_F(VisitHandlersTest, ThePageGoesIntoTheRoom) {
    CSpaceRecord* pSpace = OpenSpace(0x1u | 8u << 16);
    ASSERT_NE(pSpace, nullptr);
    OwnerPresent(pSpace);
    CIdleFrameWindow window;
    CMainFrame frame(window);
    CPageBrowser browser;
    CPageServices services;
    CMHtmlView view(browser, services);
    const fs::path folder = platform::HostPath(pSpace->Name());
    const int32_t nBefore = TheSpaceMan()->GetNrThing(pSpace);

    const fs::path source = m_logs.Path() / "sub dir" / "pic.jpg";
    fs::create_directories(source.parent_path());
    std::ofstream(source) << "jpeg";
    browser.m_strUrl = platform::FileUrlOf(source);
    ASSERT_TRUE(frame.OnCommand(kCmdFileToRoom));
    EXPECT_TRUE(fs::exists(folder / "pic.jpg")) << "only the file's name";
    EXPECT_EQ(TheSpaceMan()->GetNrThing(pSpace), nBefore + 1);
    EXPECT_NE(TheSpaceMan()->FindThing(pSpace, std::string("pic.jpg")), nullptr);

    browser.m_strUrl = "http://h/page?x";
    browser.m_strTitle = "A Page!";
    ASSERT_TRUE(frame.OnCommand(kCmdFileToRoom));
    EXPECT_TRUE(fs::exists(folder / "APage.JPG"));
    ASSERT_EQ(TheSpaceMan()->GetNrThing(pSpace), nBefore + 2);
    CThing* pThing = TheSpaceMan()->FindThing(pSpace, std::string("APage.JPG"));
    ASSERT_NE(pThing, nullptr);
    EXPECT_EQ(pThing->m_strLink, "http://h/page?x");
    EXPECT_EQ(pThing->m_strTitle, "A Page!");

    for (const char* pszUrl : {"http://h/as.dll?eclg2&t=secret", "file:///nowhere/page.png"}) {
        browser.m_strUrl = pszUrl;
        ASSERT_TRUE(frame.OnCommand(kCmdFileToRoom));
        EXPECT_EQ(TheSpaceMan()->GetNrThing(pSpace), nBefore + 2) << pszUrl;
    }
}

}  // namespace
