// The entry handshake's blocks come from the other side of a connection. The first byte picks
// the side that reads the rest: 0 the host (the rest is the entry block and what the visitor
// sends after it), 1 the visitor (the rest is what the host sends after the entry block), 2 an
// inquiry (the rest is the porter's reply to RPing and GetVI). Each side runs over real
// loopback connections with the bytes waiting and the sender's end shut: nothing may crash or
// leak, the host never admits without its blocks in order, and the visitor never enters.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "net/Entry.h"
#include "net/EntryBlocks.h"
#include "net/Inquiry.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/VisitState.h"
#include "platform/files/Path.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/Room.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpacesInit.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

namespace {

const uint32_t kVisitor = platformtest::kVisitorLoopback;
const uint32_t kHost = platformtest::kHostLoopback;
// Another user's porter: neither the own address nor the loopback address.
const uint32_t kOther = platform::MakeAddress(127, 0, 0, 6);
// The space of the list; its GUID's first byte is 0x11, as the seeds give it. Password "pw",
// the owner asked, at most 10 visitors.
constexpr char kSpaceGuid[] = "{00000011-0000-0000-0000-000000000000}";
constexpr size_t kMaxInput = 32768;

// The main frame's side: arrivals kept (and their spaces closed), the owner answers by a
// counter, spaces closed at once.
class CFuzzShell : public CNullShellPort {
public:
    CEntryAnswer AskOwnerEntry(const std::string&, const platform::GUID&) override {
        ++m_nAsked;
        return {m_nAsked % 3 == 0 ? 2 : 1, std::string(300, 't')};
    }
    void PostCloseSpace(CSpaceRecord* pSpace) override {
        if (TheSpaceMan()->CloseSpace(pSpace, false) != 1) std::abort();
    }
    void PostVisitorArrival(CVisitorArrival arrival) override {
        ++m_nArrived;
        if (!arrival.pDesc || !arrival.sock.IsValid()) std::abort();
        TheSpaceMan()->SpUnRes(arrival.pSpace);
        TheSpaceMan()->CloseSpace(arrival.pSpace, false);
    }
    int m_nAsked = 0;
    int m_nArrived = 0;
};

// The password dialog answers "pw" and cancels in turn.
class CFuzzRunner : public IModalRunner {
public:
    int Run(CModalDlg& dlg) override {
        auto* pDlg = dynamic_cast<CEntryPasswordDlg*>(&dlg);
        if (!pDlg || (++m_nRuns % 2) == 0) return kDlgCancel;
        pDlg->m_strPassword = "pw";
        return kDlgOK;
    }
    int m_nRuns = 0;
};

struct CFuzzEntry {
    std::filesystem::path m_folder = std::filesystem::temp_directory_path() /
                                     ("entry-fuzz-" + std::to_string(std::random_device{}()));
    std::shared_ptr<CFuzzShell> m_pShell = std::make_shared<CFuzzShell>();
    CFuzzEntry() {
        std::filesystem::create_directories(m_folder / "hall");
        setenv("TESSARAND_CONFIG", m_folder.c_str(), 1);
        platform::SetMainThreadId(platform::CurrentThreadId());
        platform::SetBaseFolder(m_folder);
        SymbolsInit();
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        SpacesInit();
        const std::string strKey = RegBasePath() + "\\SPID\\" + kSpaceGuid;
        RegPutStringKey(strKey, "PATH", (m_folder / "hall").string() + "\\");
        RegPutStringKey(strKey, "NAME", "Hall");
        RegPutStringKey(strKey, "BROM", "HALL");
        RegPutStringKey(strKey, "PASSWORD", "pw");
        RegPutDWordKey(strKey, "FLAGS", 0x1u | 0x4u | 0x8u | 10u << 16);
        RegPutString("Settings", "HostID", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
        CRoom room;
        room.m_strName = "HALL";
        TheAgency()->StoreRoom(room.m_strName, room, CRoomFileLists{});
        InstallShellPort(m_pShell);
        SetModalRunner(std::make_shared<CFuzzRunner>());
        SpaceManInit();
        OwnerModuleInit();
        if (!OwnerMakeActorDesc(false, false)) std::abort();
        ReadSocketDelays();
        VisSockInit();
        SetOwnAddress(kHost);
        CUserSettings settings;
        settings.m_nTimeOut = 200;
        SetUserSettings(settings);
    }
    ~CFuzzEntry() {
        VisSockExit();
        FreeMGBuffer();
        OwnerModuleExit();
        SpaceManExit();
        SetModalRunner(nullptr);
        InstallShellPort(nullptr);
        SpacesExit();
        AgencyDelete();
        platform::SetBaseFolder({});
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
};

// The bytes waiting on the far end, which is shut for sending.
void Feed(platform::CSocket& sock, const uint8_t* p, size_t n) {
    if (n > 0 && sock.Send(p, n) != int(n)) std::abort();
    sock.Shutdown(platform::EShutdown::Send);
}

void FuzzHost(CFuzzEntry& entry, const uint8_t* p, size_t n) {
    PorterRequest request{};
    std::memcpy(request.data(), p, std::min(n, request.size()));
    request[0] = HMG_ENTER_GUID;
    const size_t nRest = n > request.size() ? n - request.size() : 0;
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    if (!pair.host.IsValid() || !pair.visitor.IsValid()) return;
    Feed(pair.visitor, p + std::min(n, request.size()), nRest);
    CPorterConnection conn(std::move(pair.host));
    const int nArrived = entry.m_pShell->m_nArrived;
    if (ServePorterRequest(conn, kVisitor, request) != 1) std::abort();
    platform::MainQueue().RunPending();
    // Admitted only with a whole description group after the greeting.
    if (entry.m_pShell->m_nArrived != nArrived && nRest < kActorDescRecordSize) std::abort();
    if (!TheSpaceMan()->Spaces().empty()) std::abort();
}

void FuzzVisitor(const uint8_t* p, size_t n) {
    platformtest::CLoopbackListener listener(kHost);
    std::shared_ptr<CVisSock> pSock = CVisSock::NewVisitorSide(
        "Hosta", kHost,
        platform::GUID::FromBytes(std::span<const uint8_t, 16>(
            reinterpret_cast<const uint8_t*>("\x11\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"), 16)),
        listener.Port(), -1);
    pSock->m_nTimeOut = 200;
    if (pSock->Connect(false) != 1) return;
    platform::CSocket far = listener.Accept();
    if (!far.IsValid()) return;
    Feed(far, p, n);
    // Without a scene no room is built, so no entry can succeed.
    if (pSock->EnterHouse(kEntryProtocol) == 1) std::abort();
    if (VisitEntering() || SceneLocation().bVisiting || VisitConnected()) std::abort();
}

void FuzzInquiry(const uint8_t* p, size_t n) {
    for (int nRound = 0; nRound < 2; ++nRound) {
        platformtest::CLoopbackListener listener(kOther);
        SetPorterPort(listener.Port());
        std::thread porter([&] {
            platform::CSocket sock = listener.Accept();
            if (!sock.IsValid()) return;
            PorterRequest request{};
            TimedReceiveThd(sock, request.data(), request.size(), 1000);
            if (n > 0) sock.Send(p, n);
        });
        if (nRound == 0) {
            const int nCode = RPing(kOther, 200, false, true);
            if (nCode < 0 || nCode > 5 || (nCode != 0 && n < kHouseInfoReplySize)) std::abort();
        } else {
            std::string strText;
            if (GetVI(kOther, strText, 200, false) == 1 &&
                (n < kHouseInfoReplySize || strText.size() > 1 + 1 + 6 + 1 + 11))
                std::abort();
        }
        porter.join();
    }
    SetPorterPort(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static CFuzzEntry entry;
    if (nSize == 0 || nSize > kMaxInput) return 0;
    switch (pData[0] % 3) {
        case 0:
            FuzzHost(entry, pData + 1, nSize - 1);
            break;
        case 1:
            FuzzVisitor(pData + 1, nSize - 1);
            break;
        default:
            FuzzInquiry(pData + 1, nSize - 1);
            break;
    }
    return 0;
}
