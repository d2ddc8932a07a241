// Two clients on one machine, each a process with the client's own start (its porter and
// transfer listener included), settings and a
// base folder of its own, an own address of its own ("Communication" "OwnAddress") and ports of
// its own: the visitor enters the host's house through 1289; the host makes the visitor's
// socket and puppet, the visitor gets the host's puppet and the space's lighting, a chat line
// goes each way, a webcam snapshot sent by the visitor's tick arrives whole in the host's
// picture map, the file the visitor offers starts the host's fetch by its handle from the
// visitor's own listener, and the visitor's leaving takes it and its puppet out of the host's
// space.
#include <gtest/gtest.h>

#include <array>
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
#include "app/view/MasterTick.h"
#include "base/errors/LogFile.h"
#include "base/image/Dib.h"
#include "base/image/Jpeg.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "media/video/Video.h"
#include "media/video/VideoPicture.h"
#include "net/MGBuild.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/wire/PeerWire.h"
#include "net/xfer/FileThing.h"
#include "net/xfer/XferMan.h"
#include "platform/files/Path.h"
#include "platform/image/JpegCodec.h"
#include "platform/net/Socket.h"
#include "platform/net/SocketNotices.h"
#include "platform/storage/RegistryStore.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/SpacesStart.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const uint32_t kHostAddress = platform::MakeAddress(127, 0, 0, 2);
const uint32_t kVisitorAddress = platform::MakeAddress(127, 0, 0, 3);
constexpr int kWaitMs = 30000;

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
                 std::string& strError) {
    fs::create_directories(root / "config");
    fs::create_directories(root / "home");
    setenv("TESSARAND_CONFIG", (root / "config").c_str(), 1);
    platform::CloseRegistry();
    platform::SetBaseFolder(root / "home");
    RegPutProductString("Communication", "OwnAddress", platform::AddressToDotted(dwAddress));
    RegPutProductString("Communication", "Q7Port", std::to_string(ports.nPorter));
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
    SetProgramLog(EProgramLog::Net,
                  std::make_shared<CLogFile>((root / "net.log").c_str(), kLogNoStamp, true,
                                             kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                                             kLogTrimRunning, false));
    SetProgramLog(EProgramLog::Xfer,
                  std::make_shared<CLogFile>((root / "xfer.log").c_str(), kLogNoStamp, true,
                                             kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                                             kLogTrimRunning, false));
    if (!OwnerDesc()) OwnerMakeActorDesc(false, false);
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

// The visitor's process; its exit code says how far it came (0 all of it).
int Visitor(const fs::path& root, const CPorts& own, const CPorts& host) {
    std::string strError;
    if (!StartClient(root, kVisitorAddress, own, strError)) return 10;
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
    // The host's fetch names the handle on this client's listener.
    const std::string strFetch = "V\\\\" + std::to_string(nHandle);
    if (!RunUntil([&] { return ReadText(root / "xfer.log").find(strFetch) != std::string::npos; }))
        return 18;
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
    CSpaceRecord* pSpace = spacestest::OpenTestSpace(
        platform::BaseFolder(), platform::GuidFromText(kDefaultEntryGuidText).value(), "hall");
    ASSERT_NE(pSpace, nullptr);
    const std::string strKey = RegBasePath() + "\\SPID\\" + std::string(kDefaultEntryGuidText);
    RegPutDWordKey(strKey, "FLAGS", 0x1u | 8u << 16);
    RegPutStringKey(strKey, "BROM", "HALL");
    pSpace->SetAccessFlags(0x1u | 8u << 16);
    pSpace->m_bOwnerPresent = true;
    SceneLocation().pCurrentSpace = pSpace;
    std::shared_ptr<CActor> pPrevious = OwnerExchangeActor(NewActorObject());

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
    // The accepted offer starts the fetch from the visitor's own listener into the received
    // files of its sender.
    const std::string strFetch = "at 127.0.0.3:" + std::to_string(visitor.nXfer) + " to ";
    EXPECT_TRUE(RunUntil([&] {
        const std::string strLog = ReadText(root / "host" / "xfer.log");
        const size_t nAt = strLog.find(strFetch);
        return nAt != std::string::npos &&
               strLog.find("gift.txt", nAt) != std::string::npos;
    })) << ReadText(root / "host" / "xfer.log");
    EXPECT_TRUE(RunUntil([] { return TheSpaceMan()->VisitorTotal() == 0; }));
    EXPECT_TRUE(RunUntil([&] { return child.Ended().has_value(); }));
    EXPECT_EQ(child.Ended(), 0) << ReadText(root / "visitor" / "net.log");
    EXPECT_EQ(FindPuppetActor(kVisitorAddress), nullptr);

    SetActorWindowHooks(previousHooks);
    SceneLocation().pCurrentSpace = nullptr;
    OwnerExchangeActor(pPrevious);
    StopXferServer();
    EndClient();
    platform::SetBaseFolder({});
}

}  // namespace
