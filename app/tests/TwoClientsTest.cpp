// Two clients on one machine, each a process with the client's own start (its porter and
// transfer listener included), settings and a
// base folder of its own, an own address of its own ("Communication" "OwnAddress") and ports of
// its own: the visitor enters the host's house through 1289; the host makes the visitor's
// socket and puppet, the visitor gets the host's puppet and the space's lighting, a chat line
// goes each way, a webcam snapshot sent by the visitor's tick arrives whole in the host's
// picture map, the file the visitor offers is fetched whole by its handle from the visitor's
// own listener into the host's received files and the owner's script hook hears of it, a file
// dropped on the visitor's frame lands in the host's space folder and becomes a thing of its
// room, and the visitor's leaving takes it and its puppet out of the host's space. With a third
// client: the same address coming again replaces its visitor, a lost visitor is told to the
// others of its space only, a space the owner is not in gives its visitor no puppet, and a full
// space and a wrong password are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "app/ClientStart.h"
#include "app/InitInstance.h"
#include "app/Startup.h"
#include "app/frame/FrameDrop.h"
#include "app/view/MasterTick.h"
#include "base/errors/LogFile.h"
#include "base/image/Dib.h"
#include "base/image/Jpeg.h"
#include "base/ports/PeerPort.h"
#include "base/testing/PortFake.h"
#include "base/testing/WindowsPortFake.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "media/video/Video.h"
#include "media/video/VideoPicture.h"
#include "media/voice/VoiceChat.h"
#include "net/MGBuild.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/VisSock.h"
#include "net/wire/PeerWire.h"
#include "net/xfer/FileThing.h"
#include "rooms/PolyGroup.h"
#include "net/xfer/XferMan.h"
#include "platform/files/Path.h"
#include "platform/image/JpegCodec.h"
#include "platform/media/SoundInput.h"
#include "platform/media/SoundOutput.h"
#include "platform/net/Socket.h"
#include "platform/net/SocketNotices.h"
#include "platform/storage/RegistryStore.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "scene/Scene.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/SceneEnter.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/dialogs/ModalDlg.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/vhcall/VhHooks.h"
#include "spaces/testing/SpacesStart.h"
#include "platform/tests/WaveSamples.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const uint32_t kHostAddress = platform::MakeAddress(127, 0, 0, 2);
const uint32_t kVisitorAddress = platform::MakeAddress(127, 0, 0, 3);
constexpr int kWaitMs = 30000;
// The visitor's view of the host's room.
constexpr int kViewWidth = 320;
constexpr int kViewHeight = 240;

struct CPorts {
    uint16_t nPorter = 0;
    uint16_t nXfer = 0;
};

// Runs the main queue until fnDone holds or the time is up.
bool RunUntil(const std::function<bool()>& fnDone, int nMs = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > end) return false;
        platform::MainQueue().RunPending();
        platform::SleepMs(5);
    }
    return true;
}

// The visitor's snapshot: bottom-up rows of a gradient, sent in a few parts.
constexpr int kSnapWidth = 160;
constexpr int kSnapHeight = 120;
std::vector<uint8_t> SnapshotRows() {
    const size_t nRow = platform::JpegRowBytes(kSnapWidth);
    std::vector<uint8_t> rows(nRow * kSnapHeight);
    for (int y = 0; y < kSnapHeight; ++y)
        for (int x = 0; x < kSnapWidth * 3; ++x) rows[size_t(y) * nRow + size_t(x)] = uint8_t(x + y);
    return rows;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One client's start in this process: its settings and base folder below root, its address
// and ports, the client's start-up, the network log in root, the owner's description, online.
bool StartClient(const fs::path& root, uint32_t dwAddress, const CPorts& ports,
                 std::string& strError, const std::string& strNick = {},
                 const std::string& strUser = {}) {
    fs::create_directories(root / "config");
    fs::create_directories(root / "home");
    setenv("TESSARAND_CONFIG", (root / "config").c_str(), 1);
    platform::CloseRegistry();
    platform::SetBaseFolder(root / "home");
    RegPutProductString("Communication", "OwnAddress", platform::AddressToDotted(dwAddress));
    RegPutProductString("Communication", "Q7Port", std::to_string(ports.nPorter));
    // A client started before in this process (a test's) leaves its port behind.
    SetPorterPort(0);
    RegPutString("Communication", "Q7XFerPort", std::to_string(ports.nXfer));
    RegPutString("Settings", "HostID", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    // An endpoint folder of its own: neither client takes the other for itself started twice.
    fs::create_directories(root / "runtime");
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    // The client's own start, with its porter and transfer listener; no windows.
    if (!InitInstance(CAppWindowSteps{}, ClientStartupOptions()) || !SocketsAvailable()) {
        strError = "start: " + InitInstanceError();
        return false;
    }
    // The owner's body, as a user's settings keep it: the activation makes the description
    // anew, named after the user.
    RegPutString("Owner", "OwnerTemplate", "MARK");
    RegPutString("Owner", "OwnerOutfit", "RED");
    if (!strUser.empty() &&
        !SpacesPort()->ActivateUser(0, strUser, "", dwAddress, "", 0, std::nullopt)) {
        strError = "user " + strUser;
        return false;
    }
    SetProgramLog(EProgramLog::Net,
                  std::make_shared<CLogFile>((root / "net.log").c_str(), kLogNoStamp, true,
                                             kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                                             kLogTrimRunning, false));
    SetProgramLog(EProgramLog::Xfer,
                  std::make_shared<CLogFile>((root / "xfer.log").c_str(), kLogNoStamp, true,
                                             kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                                             kLogTrimRunning, false));
    if (!OwnerDesc()) OwnerMakeActorDesc(false, false);
    // Peers know each client by a nickname of its own.
    if (!strNick.empty()) {
        if (!OwnerDesc()) return false;
        snprintf(OwnerDesc()->m_szNickname, sizeof(OwnerDesc()->m_szNickname), "%s", strNick.c_str());
    }
    CUserSettings settings;
    settings.m_nTimeOut = 5000;
    SetUserSettings(settings);
    SetClientOnline(true);
    // The space's room, as both clients have it.
    CRoom room;
    room.m_strName = "HALL";
    roomstest::AddRectRegion(room, -50.0f, -50.0f, 50.0f, 50.0f);
    return TheAgency() && TheAgency()->StoreRoom(room.m_strName, room, CRoomFileLists{});
}

void EndClient() {
    PorterExit();
    platform::StopSocketNotices();
    platform::MainQueue().RunPending();
    SetProgramLog(EProgramLog::Net, nullptr);
    SetProgramLog(EProgramLog::Xfer, nullptr);
    AppExit();
    ReleaseStartHooks();
}

// A script FUNCTION's answer as text.
std::string CallScript(const char* pszName) {
    CPoly result;
    if (!SimCallFunction(Symbols.Add(pszName), result, 0, nullptr, CurrentRuntimeThread()))
        return "<none>";
    return result.IsNil() ? std::string() : result.AsText();
}

// Answers every dialog with OK and keeps its text.
class COkDialogs : public IModalRunner {
public:
    int Run(CModalDlg& dlg) override {
        if (auto* pInfo = dynamic_cast<CInfoDlg*>(&dlg)) m_texts.push_back(pInfo->m_strText);
        return kDlgOK;
    }
    std::vector<std::string> m_texts;
};

// The visitor's process; its exit code says how far it came (0 all of it).
int Visitor(const fs::path& root, const CPorts& own, const CPorts& host) {
    std::string strError;
    if (!StartClient(root, kVisitorAddress, own, strError, {}, "Visita")) return 10;
    if (OwnAddress() != kVisitorAddress) return 11;
    CSpaceRequest request;
    request.m_strUserName = "Hosta";
    request.m_dwAddress = kHostAddress;
    request.m_guid = platform::GuidFromText(kDefaultEntryGuidText).value();
    request.m_nPorterPort = host.nPorter;
    request.m_nTransferPort = host.nXfer;
    // The host may not listen yet: the entry is asked again until it stands.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!SceneLocation().bVisiting && std::chrono::steady_clock::now() < end) {
        ShellPort()->EnterHostSpace(request, 0);
        RunUntil([] { return platform::MainQueue().PendingCount() == 0; }, 10000);
        if (!SceneLocation().bVisiting) platform::SleepMs(200);
    }
    if (!SceneLocation().bVisiting) return 12;
    if (!RunUntil([] { return FindPuppetActor(kHostAddress) != nullptr; })) return 13;
    if (!RunUntil([&] { return ReadText(root / "net.log").find("MG_LIGHTING") != std::string::npos; }))
        return 14;
    if (!RunUntil([&] { return ReadText(root / "net.log").find("VS r Hosta: MG_CHAT") != std::string::npos; }))
        return 16;
    ShellPort()->HandleChatLine("hello host");
    // A snapshot, sent part by part by the client's master tick.
    const std::vector<uint8_t> rows = SnapshotRows();
    if (SendSnap(rows.data(), rows.size(), kSnapWidth, kSnapHeight) != 1) return 19;
    if (SnapshotSendState().nParts < 2) return 20;
    const std::unique_ptr<IMasterTickServices> pTick = MakeMasterTickServices();
    while (SnapshotSendState().bSending) {
        pTick->SnapshotTick();
        RunUntil([] { return platform::MainQueue().PendingCount() == 0; }, 1000);
    }
    // A file offered to the host, which fetches it by its handle from this client's listener.
    const fs::path gift = root / "gift.txt";
    std::ofstream(gift) << "a gift";
    const int32_t nHandle = CreateFileThingHandle(kHostAddress, gift.string(), "gift.txt");
    std::array<uint8_t, 512> buf{};
    const int nLength = CreateMGBuf(buf, wire::MG_SENDFILE_VIS,
                                    wire::CSendFileVis{uint32_t(nHandle), kHostAddress, "gift.txt"});
    if (nLength <= 0) return 17;
    PeerPort()->VisSockSendMsg(buf.data(), size_t(nLength));
    // The host's fetch by the handle, under the name this client knows the host by, is served
    // from this client's listener.
    const std::string strFetch = "Cmd V Default " + gift.string();
    if (!RunUntil([&] { return ReadText(root / "xfer.log").find(strFetch) != std::string::npos; }))
        return 18;
    // A file dropped on the frame while visiting: asked once, then sent to the host.
    if (!(PeerPort()->HostRights() & kVisitRightDropFiles)) return 21;
    const fs::path dropped = root / "dropped.txt";
    std::ofstream(dropped) << "dropped on the host";
    // A view of the room as the owner sees it, so that the drop point names a place.
    DIBHandle hView = DIBCreate(kViewWidth, kViewHeight, 16);
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer) return 24;
    pRenderer->SetTarget(hView.Lock(), DIBBits(hView.Lock()), 16);
    pRenderer->SetFrustum(-0.08, 0.08, -0.06, 0.06, 10, 25000);
    TheScene()->Render(0);
    char szPlace[256] = {};
    TheScene()->DescribePointAt(kViewWidth / 2, kViewHeight - 20, szPlace, sizeof szPlace);
    if (szPlace[0] != '4') return 25;  // the floor
    auto pDialogs = std::make_shared<COkDialogs>();
    const std::shared_ptr<IModalRunner> pPreviousRunner = SetModalRunner(pDialogs);
    HandleDroppedFiles({dropped.string()}, kViewWidth / 2, kViewHeight - 20, *MakeFrameDropServices());
    SetModalRunner(pPreviousRunner);
    if (pDialogs->m_texts.size() != 1 ||
        pDialogs->m_texts[0].find(dropped.string()) == std::string::npos)
        return 22;
    // The visit stands until the host has answered the send.
    if (!RunUntil([&] {
            return ReadText(root.parent_path() / "host" / "xfer.log").find("S Visita dropped.txt") !=
                   std::string::npos;
        }))
        return 23;
    RunUntil([] { return false; }, 500);
    // Back home: the host hears of the leaving.
    TheScene()->EnterLastLocation(nullptr);
    if (SceneLocation().bVisiting) return 15;
    RunUntil([] { return false; }, 500);
    StopXferServer();
    EndClient();
    return 0;
}

TEST(TwoClients, OneVisitsTheOther) {
    const testsupport::CTempFolder folder("twoclients");
    const fs::path root = folder.Path();
    const CPorts host{platformtest::FreePort(kHostAddress), platformtest::FreePort(kHostAddress)};
    const CPorts visitor{platformtest::FreePort(kVisitorAddress),
                         platformtest::FreePort(kVisitorAddress)};
    // Forked before this process starts anything: the child starts a client of its own.
    testsupport::CForkedChild child([&] { return Visitor(root / "visitor", visitor, host); });

    std::string strError;
    ASSERT_TRUE(StartClient(root / "host", kHostAddress, host, strError)) << strError;
    EXPECT_EQ(OwnAddress(), kHostAddress);
    // The owner's hook of received files, a compiled FUNCTION that keeps what it was given.
    const fs::path hookFile = root / "host" / "hooks.uni";
    std::ofstream(hookFile) << "FUNCTION Received(a, p)\n"
                            "DictExternPut(#received, p)\n"
                            "DictExternPut(#sender, ActorName(a))\n"
                            "RETURN TRUE\n"
                            "FUNCTION Arm\nRETURN OwnerReceivedHook(\"Received\")\n"
                            "FUNCTION Got\nRETURN DictExternGet(#received)\n"
                            "FUNCTION Sender\nRETURN DictExternGet(#sender)\n";
    ASSERT_GT(TheAkasha()->ImportSourceFile(hookFile, false, false, false), 0u);
    CallScript("Arm");
    ASSERT_EQ(VhHookRoutine(EVhHook::OwnerReceived), Symbols.Add("Received"));
    // The owner enters the space the visitor comes to; visitors may drop files into it.
    const platform::GUID guid = platform::GuidFromText(kDefaultEntryGuidText).value();
    const fs::path spaceFolder = platform::BaseFolder() / "hall";
    fs::create_directories(spaceFolder);
    const std::string strKey = RegBasePath() + "\\SPID\\" + std::string(kDefaultEntryGuidText);
    const uint32_t nFlags = 0x1u | kVisitRightDropFiles | 8u << 16;
    RegPutStringKey(strKey, "PATH", spaceFolder.string() + "\\");
    RegPutStringKey(strKey, "NAME", "Hall");
    RegPutDWordKey(strKey, "FLAGS", nFlags);
    RegPutStringKey(strKey, "BROM", "HALL");
    std::shared_ptr<CActor> pPrevious = OwnerExchangeActor(NewActorObject());
    ASSERT_NE(TheScene()->EnterSpaceGUID(guid, nullptr), 0);
    CSpaceRecord* pSpace = SceneLocation().pCurrentSpace;
    ASSERT_NE(pSpace, nullptr);
    EXPECT_TRUE(pSpace->m_bOwnerPresent);

    EXPECT_TRUE(RunUntil([] { return TheSpaceMan()->VisitorTotal() == 1; }));
    EXPECT_TRUE(RunUntil([] { return FindPuppetActor(kVisitorAddress) != nullptr; }));
    // The owner accepts what the visitor offers.
    CActorWindowHooks hooks;
    hooks.m_fnVisitorConfirm = [](CActor*, const std::string&) { return 1; };
    const CActorWindowHooks previousHooks = SetActorWindowHooks(hooks);
    ShellPort()->HandleChatLine("hello visitor");
    EXPECT_TRUE(RunUntil([&] {
        return ReadText(root / "host" / "net.log").find("MG_CHAT [127.0.0.3") != std::string::npos;
    })) << ReadText(root / "host" / "net.log");
    // The visitor's snapshot arrives whole and is decoded into its record.
    EXPECT_TRUE(RunUntil([] {
        const VideoPicture* p = FindVideoPicture(kVisitorAddress);
        return p && p->m_nTotalSize > 0 && p->m_nReceived == p->m_nTotalSize;
    })) << ReadText(root / "host" / "xfer.log");
    if (const VideoPicture* p = FindVideoPicture(kVisitorAddress)) {
        EXPECT_EQ(p->m_nWidth, kSnapWidth);
        EXPECT_EQ(p->m_nHeight, kSnapHeight);
        DIBHandle hAgain;
        ASSERT_TRUE(JpegToDIB16(std::span<const uint8_t>(p->m_jpeg.data(), p->m_nReceived), hAgain));
        ASSERT_TRUE(p->m_hDIB);
        const size_t nBytes = DIBRowBytes(kSnapWidth, 16) * kSnapHeight;
        EXPECT_EQ(std::memcmp(DIBBits(hAgain.Lock()), DIBBits(p->m_hDIB.Lock()), nBytes), 0);
    }
    // The accepted offer is fetched by its handle from the visitor's own listener, whole, into
    // the received files of its sender; the owner's hook is called with the sender's puppet and
    // the file.
    const fs::path gift = platform::BaseFolder() / "Received Files" / "Visita" / "gift.txt";
    EXPECT_TRUE(RunUntil([&] { return ReadText(gift) == "a gift"; }))
        << ReadText(root / "host" / "xfer.log");
    EXPECT_TRUE(RunUntil([&] { return CallScript("Got") == gift.string(); })) << CallScript("Got");
    EXPECT_EQ(CallScript("Sender"), "Visita");
    // The visitor's dropped file is sent under the name the host knows it by: written into the
    // space's folder and placed in the room as a thing.
    EXPECT_TRUE(RunUntil([&] { return ReadText(spaceFolder / "dropped.txt") == "dropped on the host"; }))
        << ReadText(root / "host" / "xfer.log");
    EXPECT_TRUE(RunUntil([] { return SpacesPort()->FindThing("dropped.txt") != nullptr; }));
    // It stands where the visitor dropped it, with a shape the view can draw and pick.
    if (CPolyGroup* pDropped = SpacesPort()->FindThing("dropped.txt")) {
        const CVector at = pDropped->m_Placement.m_vPosition;
        EXPECT_NE(std::abs(at.x) + std::abs(at.z), 0.0) << "the thing stayed at the origin";
        EXPECT_GE(pDropped->m_nChunk, 0);
    }
    EXPECT_TRUE(RunUntil([] { return TheSpaceMan()->VisitorTotal() == 0; }));
    EXPECT_TRUE(RunUntil([&] { return child.Ended().has_value(); }));
    EXPECT_EQ(child.Ended(), 0) << ReadText(root / "visitor" / "net.log");
    EXPECT_EQ(FindPuppetActor(kVisitorAddress), nullptr);

    SetActorWindowHooks(previousHooks);
    SetVhHookRoutine(EVhHook::OwnerReceived, 0);
    TheScene()->LeaveSpace();
    SceneLocation() = CSceneLocation{};
    OwnerExchangeActor(pPrevious);
    StopXferServer();
    EndClient();
    platform::SetBaseFolder({});
}

// ---- three clients ----

const uint32_t kThirdAddress = platform::MakeAddress(127, 0, 0, 4);
// A second space of the host's house, which the owner is not in.
constexpr char kDenGuidText[] = "{5D1E0C42-7A1B-4C3D-9E8F-0123456789AB}";

platform::GUID EntryGuid() { return platform::GuidFromText(kDefaultEntryGuidText).value(); }
platform::GUID DenGuid() { return platform::GuidFromText(kDenGuidText).value(); }

// The host's space asked for until the host listens; true once visiting.
bool EnterHost(const CPorts& host, const platform::GUID& guid) {
    CSpaceRequest request;
    request.m_strUserName = "Hosta";
    request.m_dwAddress = kHostAddress;
    request.m_guid = guid;
    request.m_nPorterPort = host.nPorter;
    request.m_nTransferPort = host.nXfer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!SceneLocation().bVisiting && std::chrono::steady_clock::now() < end) {
        ShellPort()->EnterHostSpace(request, 0);
        RunUntil([] { return platform::MainQueue().PendingCount() == 0; }, 10000);
        if (!SceneLocation().bVisiting) platform::SleepMs(200);
    }
    return SceneLocation().bVisiting;
}

// One entry asked for, without asking again; true when it stands.
bool TryEnter(const CPorts& host, const platform::GUID& guid) {
    CSpaceRequest request;
    request.m_strUserName = "Hosta";
    request.m_dwAddress = kHostAddress;
    request.m_guid = guid;
    request.m_nPorterPort = host.nPorter;
    request.m_nTransferPort = host.nXfer;
    ShellPort()->EnterHostSpace(request, 0);
    RunUntil([] { return platform::MainQueue().PendingCount() == 0; }, 10000);
    return SceneLocation().bVisiting;
}

// Answers the entry's password questions in turn and every other dialog with OK.
class CPasswordAnswers : public IModalRunner {
public:
    explicit CPasswordAnswers(std::vector<std::string> answers) : m_answers(std::move(answers)) {}
    int Run(CModalDlg& dlg) override {
        if (auto* pPassword = dynamic_cast<CEntryPasswordDlg*>(&dlg)) {
            if (m_nAsked >= m_answers.size()) return kDlgCancel;
            pPassword->m_strPassword = m_answers[m_nAsked++];
        }
        return kDlgOK;
    }
    std::vector<std::string> m_answers;
    size_t m_nAsked = 0;
};

// The processes step in turn by marks: empty files in the test's folder.
void Mark(const fs::path& root, const char* pszName) { std::ofstream(root / pszName).flush(); }
bool WaitMark(const fs::path& root, const char* pszName) {
    return RunUntil([&] { return fs::exists(root / pszName); });
}

size_t CountOf(const std::string& strText, const std::string& strPart) {
    size_t nCount = 0;
    for (size_t nAt = strText.find(strPart); nAt != std::string::npos;
         nAt = strText.find(strPart, nAt + strPart.size()))
        ++nCount;
    return nCount;
}

int PuppetCount() {
    int nCount = 0;
    for (int32_t nSlot = 0; nSlot < PuppetTableSize(); ++nSlot)
        if (const PuppetEntry* pEntry = PuppetEntryAt(nSlot); pEntry && pEntry->actor) ++nCount;
    return nCount;
}

// A closed connection is noticed by a send that fails: the visitor says something until its
// client has gone home.
bool SpeakUntilHome() {
    return RunUntil([] {
        if (SceneLocation().bVisiting) ShellPort()->HandleChatLine("still there?");
        return !SceneLocation().bVisiting;
    });
}

// The visitor's connection broken under it, as a network that fails does: no leave message.
bool BreakVisit() {
    const std::shared_ptr<CVisSock> pSock = SceneLocation().pVisSock;
    if (!pSock || !pSock->Socket().Shutdown(platform::EShutdown::Both)) return false;
    return SpeakUntilHome();
}

// The host notices a lost visitor when a send to it fails: it speaks until the test holds.
bool HostSpeaksUntil(const std::function<bool()>& fnDone) {
    return RunUntil([&] {
        if (fnDone()) return true;
        ShellPort()->HandleChatLine("anyone there?");
        RunUntil([] { return false; }, 100);
        return fnDone();
    });
}

// The host's hall with the owner in it, open to visitors (eight at most).
class CHostHall {
public:
    CHostHall() {
        const fs::path folder = platform::BaseFolder() / "hall";
        fs::create_directories(folder);
        const std::string strKey = RegBasePath() + "\\SPID\\" + std::string(kDefaultEntryGuidText);
        RegPutStringKey(strKey, "PATH", folder.string() + "\\");
        RegPutStringKey(strKey, "NAME", "Hall");
        RegPutDWordKey(strKey, "FLAGS", 0x1u | 8u << 16);
        RegPutStringKey(strKey, "BROM", "HALL");
        m_pPrevious = OwnerExchangeActor(NewActorObject());
        if (TheScene()->EnterSpaceGUID(EntryGuid(), nullptr) != 0) m_pSpace = SceneLocation().pCurrentSpace;
    }
    ~CHostHall() {
        TheScene()->LeaveSpace();
        SceneLocation() = CSceneLocation{};
        OwnerExchangeActor(m_pPrevious);
    }
    CSpaceRecord* Space() const { return m_pSpace; }

private:
    std::shared_ptr<CActor> m_pPrevious;
    CSpaceRecord* m_pSpace = nullptr;
};

// The host's client ends when the test does, also after a failed assertion.
struct CHostEnds {
    CHostEnds() = default;
    CHostEnds(const CHostEnds&) = delete;
    CHostEnds& operator=(const CHostEnds&) = delete;
    ~CHostEnds() {
        StopXferServer();
        EndClient();
        platform::SetBaseFolder({});
    }
};

// The first visitor from 127.0.0.3: in the hall until the host drops it for the next one from
// its address; then back home.
int FirstFromTheAddress(const fs::path& root, const CPorts& own, const CPorts& host) {
    std::string strError;
    if (!StartClient(root / "first", kVisitorAddress, own, strError, {}, "Visita")) return 10;
    if (!EnterHost(host, EntryGuid())) return 11;
    if (!RunUntil([] { return FindPuppetActor(kHostAddress) != nullptr; })) return 12;
    if (!WaitMark(root, "first-replaced")) return 13;
    if (!SpeakUntilHome()) return 14;
    StopXferServer();
    EndClient();
    return 0;
}

// The second client on 127.0.0.3: comes to the hall once the first is in, leaves when told.
int SecondFromTheAddress(const fs::path& root, const CPorts& own, const CPorts& host) {
    std::string strError;
    if (!StartClient(root / "second", kVisitorAddress, own, strError, {}, "Visitb")) return 20;
    if (!WaitMark(root, "second-go")) return 21;
    if (!EnterHost(host, EntryGuid())) return 22;
    if (!RunUntil([] { return FindPuppetActor(kHostAddress) != nullptr; })) return 23;
    if (!WaitMark(root, "second-leave")) return 24;
    TheScene()->EnterLastLocation(nullptr);
    if (SceneLocation().bVisiting) return 25;
    RunUntil([] { return false; }, 300);
    StopXferServer();
    EndClient();
    return 0;
}

// A visitor who comes again from the same address while its old connection still stands
// replaces it: the old puppet goes, the log says the visitor came back, one visitor remains,
// and the old connection is closed.
TEST(ThreeClients, TheSameAddressAgainReplacesItsVisitor) {
    const testsupport::CTempFolder folder("threesame");
    const fs::path root = folder.Path();
    const CPorts host{platformtest::FreePort(kHostAddress), platformtest::FreePort(kHostAddress)};
    const CPorts first{platformtest::FreePort(kVisitorAddress), platformtest::FreePort(kVisitorAddress)};
    const CPorts second{platformtest::FreePort(kVisitorAddress), platformtest::FreePort(kVisitorAddress)};
    testsupport::CForkedChild firstSide([&] { return FirstFromTheAddress(root, first, host); });
    testsupport::CForkedChild secondSide([&] { return SecondFromTheAddress(root, second, host); });

    std::string strError;
    ASSERT_TRUE(StartClient(root / "host", kHostAddress, host, strError)) << strError;
    const CHostEnds ends;
    basetest::CPortFake<basetest::CWindowsPortFake> windows;
    windows.Set(&basetest::CWindowsPortFake::m_fnLogViewWindow, [] { return true; });
    const CHostHall hall;
    ASSERT_NE(hall.Space(), nullptr);

    EXPECT_TRUE(RunUntil([] { return FindPuppetActorByName("Visita") != nullptr; }));
    Mark(root, "second-go");
    EXPECT_TRUE(RunUntil([] { return FindPuppetActorByName("Visitb") != nullptr; }))
        << ReadText(root / "host" / "net.log");
    EXPECT_EQ(FindPuppetActorByName("Visita"), nullptr) << "the old puppet stays";
    EXPECT_EQ(PuppetCount(), 1);
    EXPECT_EQ(TheSpaceMan()->VisitorTotal(), 1);
    EXPECT_EQ(hall.Space()->VisitorSnapshot().size(), 1u);
    const std::vector<std::string> calls = windows->m_rec.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "LogViewAddLines Visita has entered Hall. 0 11 0"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "LogViewAddLines Visitb has come back. 0 11 0"), 1);
    // The old connection was closed: its client goes home at its next word.
    Mark(root, "first-replaced");
    EXPECT_TRUE(RunUntil([&] { return firstSide.Ended().has_value(); }));
    EXPECT_EQ(firstSide.Ended(), 0) << ReadText(root / "first" / "net.log");

    Mark(root, "second-leave");
    EXPECT_TRUE(RunUntil([] { return TheSpaceMan()->VisitorTotal() == 0; }));
    EXPECT_TRUE(RunUntil([&] { return secondSide.Ended().has_value(); }));
    EXPECT_EQ(secondSide.Ended(), 0) << ReadText(root / "second" / "net.log");
    EXPECT_EQ(PuppetCount(), 0);
}

// B from 127.0.0.3: in the hall with C until its connection breaks. Back home, the hall (now for
// one) is full, and the den refuses three wrong passwords; with the right one B enters the den,
// where the owner is not: told so, without the host's puppet; C's loss later tells it nothing.
int LostThenInTheDen(const fs::path& root, const CPorts& own, const CPorts& host) {
    std::string strError;
    if (!StartClient(root / "b", kVisitorAddress, own, strError, {}, "Visita")) return 30;
    if (!EnterHost(host, EntryGuid())) return 31;
    if (!WaitMark(root, "b-break")) return 32;
    if (!BreakVisit()) return 33;
    if (!WaitMark(root, "b-den")) return 34;
    const fs::path log = root / "b" / "net.log";
    if (TryEnter(host, EntryGuid())) return 40;
    if (ReadText(log).find("rcv PW ack 86") == std::string::npos) return 41;  // 'V'
    auto pAnswers = std::make_shared<CPasswordAnswers>(
        std::vector<std::string>{"guess", "guess", "guess", "guess", "sesame"});
    const std::shared_ptr<IModalRunner> pPreviousRunner = SetModalRunner(pAnswers);
    if (TryEnter(host, DenGuid())) return 42;
    // After the third wrong one the visitor is asked once more, which the host does not read:
    // its 'S' comes next.
    if (pAnswers->m_nAsked != 4 || ReadText(log).find("rcv PW ack 83") == std::string::npos)
        return 43;
    const bool bEntered = EnterHost(host, DenGuid());
    SetModalRunner(pPreviousRunner);
    if (!bEntered || pAnswers->m_nAsked != 5) return 35;
    if (!RunUntil([&] { return ReadText(log).find("MG_RACTORLEAVE") != std::string::npos; })) return 36;
    if (FindPuppetActor(kHostAddress)) return 37;
    const size_t nLeaves = CountOf(ReadText(log), "MG_RACTORLEAVE");
    Mark(root, "b-in-den");
    if (!WaitMark(root, "c-lost")) return 38;
    RunUntil([] { return false; }, 300);
    if (CountOf(ReadText(log), "MG_RACTORLEAVE") != nLeaves) return 39;
    TheScene()->EnterLastLocation(nullptr);
    RunUntil([] { return false; }, 300);
    StopXferServer();
    EndClient();
    return 0;
}

// C from 127.0.0.4: joins B in the hall, hears of B's loss with B's address, then loses its own
// connection.
int HearsOfTheLoss(const fs::path& root, const CPorts& own, const CPorts& host) {
    std::string strError;
    if (!StartClient(root / "c", kThirdAddress, own, strError, {}, "Visitc")) return 50;
    if (!WaitMark(root, "c-go")) return 51;
    if (!EnterHost(host, EntryGuid())) return 52;
    if (!RunUntil([] { return FindPuppetActor(kHostAddress) && FindPuppetActor(kVisitorAddress); }))
        return 53;
    Mark(root, "c-in");
    if (!RunUntil([] { return FindPuppetActor(kVisitorAddress) == nullptr; })) return 54;
    if (ReadText(root / "c" / "net.log").find("MG_RACTORLEAVE [127.0.0.3") == std::string::npos)
        return 55;
    if (!FindPuppetActor(kHostAddress)) return 56;
    Mark(root, "c-heard");
    if (!WaitMark(root, "c-break")) return 57;
    if (!BreakVisit()) return 58;
    StopXferServer();
    EndClient();
    return 0;
}

// Losing one of two visitors of a space tells the other, naming the lost one; losing the only
// one tells nobody, not even a visitor of another space; a visitor of a space the owner is not
// in is told so and gets no puppet. The real porter and the real visitor refuse a full space and
// a wrong password on both sides: the visitor stays home, the host logs why and keeps no place.
TEST(ThreeClients, ALostVisitorIsToldToTheOthersOfItsSpace) {
    const testsupport::CTempFolder folder("threelost");
    const fs::path root = folder.Path();
    const CPorts host{platformtest::FreePort(kHostAddress), platformtest::FreePort(kHostAddress)};
    const CPorts b{platformtest::FreePort(kVisitorAddress), platformtest::FreePort(kVisitorAddress)};
    const CPorts c{platformtest::FreePort(kThirdAddress), platformtest::FreePort(kThirdAddress)};
    testsupport::CForkedChild bSide([&] { return LostThenInTheDen(root, b, host); });
    testsupport::CForkedChild cSide([&] { return HearsOfTheLoss(root, c, host); });

    std::string strError;
    ASSERT_TRUE(StartClient(root / "host", kHostAddress, host, strError)) << strError;
    const CHostEnds ends;
    basetest::CPortFake<basetest::CWindowsPortFake> windows;
    const CHostHall hall;
    ASSERT_NE(hall.Space(), nullptr);
    CSpaceRecord* pDen = spacestest::OpenTestSpace(platform::BaseFolder(), DenGuid(), "den");
    ASSERT_NE(pDen, nullptr);
    const std::string strDenKey = RegBasePath() + "\\SPID\\" + std::string(kDenGuidText);
    RegPutDWordKey(strDenKey, "FLAGS", 0x1u | kSpacePassword | 8u << 16);
    RegPutStringKey(strDenKey, "PASSWORD", "sesame");
    RegPutStringKey(strDenKey, "BROM", "HALL");
    const auto failed = [&] {
        return "B " + std::to_string(bSide.Ended().value_or(-2)) + ", C " +
               std::to_string(cSide.Ended().value_or(-2)) + "\n" + ReadText(root / "host" / "net.log");
    };

    ASSERT_TRUE(RunUntil([] { return FindPuppetActor(kVisitorAddress) != nullptr; })) << failed();
    Mark(root, "c-go");
    ASSERT_TRUE(RunUntil([&] {
        return FindPuppetActor(kThirdAddress) && fs::exists(root / "c-in");
    })) << failed();
    EXPECT_EQ(TheSpaceMan()->VisitorTotal(), 2);
    // B's connection breaks: its puppet goes, and C hears of it with B's address.
    Mark(root, "b-break");
    EXPECT_TRUE(HostSpeaksUntil([] {
        return TheSpaceMan()->VisitorTotal() == 1 && !FindPuppetActor(kVisitorAddress);
    })) << failed();
    ASSERT_TRUE(WaitMark(root, "c-heard")) << failed() << ReadText(root / "c" / "net.log");

    // B comes back: the hall, now for one, is full with C; the den refuses wrong passwords. The
    // host's log tells of both, and neither entry holds a place.
    RegPutDWordKey(RegBasePath() + "\\SPID\\" + std::string(kDefaultEntryGuidText), "FLAGS",
                   0x1u | 1u << 16);
    Mark(root, "b-den");
    ASSERT_TRUE(WaitMark(root, "b-in-den")) << failed() << ReadText(root / "b" / "net.log");
    const std::vector<std::string> calls = windows->m_rec.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         "LogViewPostRecord Visita could not enter: the space is full. 0 4 0"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         "LogViewPostRecord Visita gave a wrong password too often and was not "
                         "admitted. 0 4 0"), 1);
    for (CSpaceRecord* pSpace : {hall.Space(), pDen}) {
        bool bOwner = false;
        int32_t nReservations = -1;
        TheSpaceMan()->GetNrVisitorNM(pSpace, bOwner, nReservations);
        EXPECT_EQ(nReservations, 0);
    }
    // In the den: no puppet without the owner there.
    std::shared_ptr<CVisSockBase> pB = TheSpaceMan()->FindVisitor(kVisitorAddress);
    ASSERT_NE(pB, nullptr);
    EXPECT_EQ(pB->m_pSpace, pDen);
    EXPECT_EQ(pB->m_nPuppet, -1);
    EXPECT_EQ(FindPuppetActor(kVisitorAddress), nullptr);
    pB.reset();

    // C, the hall's only visitor, is lost: B in the den hears nothing of it.
    Mark(root, "c-break");
    EXPECT_TRUE(HostSpeaksUntil([] { return TheSpaceMan()->VisitorTotal() == 1; })) << failed();
    EXPECT_TRUE(RunUntil([&] { return cSide.Ended().has_value(); }));
    EXPECT_EQ(cSide.Ended(), 0) << ReadText(root / "c" / "net.log");
    Mark(root, "c-lost");
    EXPECT_TRUE(RunUntil([&] { return bSide.Ended().has_value(); }));
    EXPECT_EQ(bSide.Ended(), 0) << ReadText(root / "b" / "net.log");
    EXPECT_TRUE(RunUntil([] { return TheSpaceMan()->VisitorTotal() == 0; }));
    EXPECT_EQ(PuppetCount(), 0);
}

// ---- voice ----

// A client's voice settings: on, push-to-talk, no questions, the host's port; its sound goes to
// OpenAL Soft's wave-file writer (read once per process: each side is a process of its own).
void VoiceSettings(const fs::path& root, uint16_t nVoicePort) {
    fs::create_directories(root);
    std::ofstream(root / "alsoft.conf") << platformtest::WaveOutputConfig(root / "out.wav");
    setenv("ALSOFT_CONF", (root / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    RegPutString("Communication", "Voice", "1");
    RegPutString("Communication", "VoicePushToTalk", "1");
    RegPutString("Communication", "VoicePrompt", "0");
    RegPutString("Communication", "VoiceServerPort", std::to_string(nVoicePort));
}

// The host's process: voice in its space with bit 4; its own client listens into out.wav.
int VoiceHostSide(const fs::path& root, const CPorts& own, uint16_t nVoicePort) {
    std::string strError;
    if (!StartClient(root, kHostAddress, own, strError, "Hosta")) return 10;
    VoiceSettings(root, nVoicePort);
    CSpaceRecord* pSpace = spacestest::OpenTestSpace(
        platform::BaseFolder(), platform::GuidFromText(kDefaultEntryGuidText).value(), "hall");
    if (!pSpace) return 12;
    const uint32_t nFlags = 0x1u | kSpaceRightVoice | 8u << 16;
    const std::string strKey = RegBasePath() + "\\SPID\\" + std::string(kDefaultEntryGuidText);
    RegPutDWordKey(strKey, "FLAGS", nFlags);
    RegPutStringKey(strKey, "BROM", "HALL");
    pSpace->SetAccessFlags(nFlags);
    SceneLocation().pCurrentSpace = pSpace;
    pSpace->m_bOwnerPresent = true;
    std::shared_ptr<CActor> pPrevious = OwnerExchangeActor(NewActorObject());
    // The activation's check starts the host: the space gets its group, the owner's client
    // connects to its own host and joins it.
    SoundPort()->VoiceCheckAvailable(false);
    if (!SoundPort()->VoiceAvailable() || !VoiceHostForTest()) return 13;
    const int32_t nGroup = pSpace->m_nVoiceGroup;
    if (nGroup < 0) return 14;
    auto player = [](uint32_t dwAddress) -> std::optional<CVoiceHost::CPlayerView> {
        for (const CVoiceHost::CPlayerView& view : VoiceHostForTest()->Players())
            if (view.addr.nAddress == dwAddress) return view;
        return std::nullopt;
    };
    if (!RunUntil([&] { auto p = player(kHostAddress); return p && p->nGroup == nGroup; })) return 15;
    if (!RunUntil([&] { auto p = player(kVisitorAddress); return p && p->nGroup == nGroup; })) return 16;
    const std::string strVisitor = player(kVisitorAddress)->strName;
    // A third peer naming the visitor from another address joins no group.
    platform::CSocket stranger(platform::ESocketType::Datagram);
    if (!stranger.Bind(platform::MakeAddress(127, 0, 0, 4), 0)) return 17;
    CVoiceDatagram hello;
    hello.type = EVoiceDatagram::Control;
    hello.nSeq = 1;
    hello.control = EVoiceControl::Hello;
    hello.guid = VoiceApplicationGuid();
    hello.strName = strVisitor;
    const std::vector<uint8_t> bytes = VoiceWrite(hello);
    stranger.SendTo(bytes.data(), bytes.size(), kHostAddress, nVoicePort);
    if (!RunUntil([&] { auto p = player(platform::MakeAddress(127, 0, 0, 4)); return p.has_value(); }))
        return 18;
    RunUntil([] { return false; }, 300);
    if (player(platform::MakeAddress(127, 0, 0, 4))->nGroup != -1) return 19;
    // The visitor talks while it holds the button, then stops, then leaves.
    if (!RunUntil([&] { auto p = player(kVisitorAddress); return p && p->bTalking; })) return 20;
    if (!RunUntil([&] { auto p = player(kVisitorAddress); return p && !p->bTalking; })) return 21;
    if (!RunUntil([&] { return !player(kVisitorAddress).has_value(); })) return 22;
    // Stopping the host keeps the space marked for voice; starting it again gives it a group.
    SoundPort()->VoiceStop(0);
    if (VoiceHostForTest() || pSpace->m_nVoiceGroup != -1) return 25;
    if (!(pSpace->AccessFlags() & kSpaceRightVoice)) return 26;
    SoundPort()->VoiceStart(0);
    if (!VoiceHostForTest() || pSpace->m_nVoiceGroup < 0) return 27;
    SoundPort()->VoiceRelease();
    SceneLocation().pCurrentSpace = nullptr;
    OwnerExchangeActor(pPrevious);
    EndClient();
    platform::ReleaseSoundOutput();
    // The visitor's tone reached the host's own client only while it talked (about 1.5 s).
    const std::vector<int16_t> samples = platformtest::WaveSamples(root / "out.wav");
    const size_t nFrame = 882;  // 20 ms at 44.1 kHz
    int nLoud = 0;
    for (size_t i = 0; i + nFrame <= samples.size(); i += nFrame) {
        double dSum = 0;
        for (size_t j = i; j < i + nFrame; ++j) dSum += double(samples[j]) * samples[j];
        if (std::sqrt(dSum / double(nFrame)) > 300) ++nLoud;
    }
    if (nLoud < 25) return 23;
    if (nLoud > 1500 / 20 + 40) return 24;
    return 0;
}

// The visitor's process: voice on, enters the host's house, talks for 1.5 s by the button.
int VoiceVisitorSide(const fs::path& root, const CPorts& own, const CPorts& host, uint16_t nVoicePort) {
    platform::SetSoundInputSource(platform::MakeToneSource(44100, 1, 440, 12000));
    std::string strError;
    if (!StartClient(root, kVisitorAddress, own, strError, "Visi")) return 30;
    VoiceSettings(root, nVoicePort);
    SoundPort()->VoiceCheckAvailable(false);
    if (!SoundPort()->VoiceAvailable()) return 32;
    CSpaceRequest request;
    request.m_strUserName = "Hosta";
    request.m_dwAddress = kHostAddress;
    request.m_guid = platform::GuidFromText(kDefaultEntryGuidText).value();
    request.m_nPorterPort = host.nPorter;
    request.m_nTransferPort = host.nXfer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!SceneLocation().bVisiting && std::chrono::steady_clock::now() < end) {
        ShellPort()->EnterHostSpace(request, 0);
        RunUntil([] { return platform::MainQueue().PendingCount() == 0; }, 10000);
        if (!SceneLocation().bVisiting) platform::SleepMs(200);
    }
    if (!SceneLocation().bVisiting) return 33;
    // The entry connected the voice client to the visited host; push-to-talk starts silent.
    if (!RunUntil([] {
            return VoiceClientForTest() && VoiceClientForTest()->State() == CVoiceClient::EState::Connected;
        }))
        return 34;
    RunUntil([] { return false; }, 500);
    if (SoundPort()->VoiceTalking()) return 35;
    SoundPort()->VoiceSendTalk(1);
    if (!RunUntil([] { return SoundPort()->VoiceTalking(); })) return 36;
    RunUntil([] { return false; }, 1500);
    SoundPort()->VoiceSendTalk(0);
    if (!RunUntil([] { return !SoundPort()->VoiceTalking(); })) return 37;
    RunUntil([] { return false; }, 1500);
    TheScene()->EnterLastLocation(nullptr);
    RunUntil([] { return false; }, 500);
    StopXferServer();
    SoundPort()->VoiceRelease();
    EndClient();
    return 0;
}

// Two clients talk through the host's voice port: both join the space's group, the visitor's
// voice reaches the host only while it holds the push-to-talk button, and a third peer naming
// the visitor from another address joins no group.
TEST(TwoClients, TalkThroughTheHostsVoicePort) {
    const testsupport::CTempFolder folder("twovoices");
    const fs::path root = folder.Path();
    const CPorts host{platformtest::FreePort(kHostAddress), platformtest::FreePort(kHostAddress)};
    const CPorts visitor{platformtest::FreePort(kVisitorAddress),
                         platformtest::FreePort(kVisitorAddress)};
    const uint16_t nVoicePort = platformtest::FreePort(kHostAddress);
    testsupport::CForkedChild hostSide([&] { return VoiceHostSide(root / "host", host, nVoicePort); });
    testsupport::CForkedChild visitorSide(
        [&] { return VoiceVisitorSide(root / "visitor", visitor, host, nVoicePort); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while ((!hostSide.Ended() || !visitorSide.Ended()) && std::chrono::steady_clock::now() < end)
        platform::SleepMs(50);
    EXPECT_EQ(hostSide.Ended(), 0) << ReadText(root / "host" / "net.log");
    EXPECT_EQ(visitorSide.Ended(), 0) << ReadText(root / "visitor" / "net.log");
}

}  // namespace
