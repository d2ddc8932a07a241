// Porter requests come from anyone who can connect. The first 264 bytes are the request (zeros
// fill a shorter input); a further byte's low bit makes the community server its sender. The
// porter serves it over a real loopback connection against one space of the list, the owner's
// default description and a shell that counts what it shows: nothing may crash or leak, every
// kind of the porter's own table is served and no other, each kind's reply has its length, and
// only the server's texts are shown (an entry's log lines are the visitor's).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorDescRecord.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "net/EntryBlocks.h"
#include "net/Porter.h"
#include "platform/crypto/Guid.h"
#include "platform/files/Path.h"
#include "platform/testing/LoopbackPeer.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceMan.h"

namespace {

const uint32_t kServer = platform::MakeAddress(127, 0, 0, 9);
const uint32_t kStranger = platform::MakeAddress(127, 0, 0, 3);
// The space of the list; its GUID's first byte is 0x11, as the seeds give it.
constexpr char kSpaceGuid[] = "{00000011-0000-0000-0000-000000000000}";
const std::vector<uint8_t> kBlob = {1, 2, 3, 4, 5, 6, 7};

// Counts what the porter shows; a space opened for a count is closed at once, as the main
// frame's handler does.
class CFuzzShell : public CNullShellPort {
public:
    void MessageBeep(uint32_t) override { ++m_nShown; }
    void ShowHTMLDialog(const std::string&, bool) override { ++m_nShown; }
    void LogViewSendEntry(const std::string& strText, uint32_t, int32_t, int32_t) override {
        ++m_nShown;
        if (strText.size() >= kPorterRequestSize) std::abort();
    }
    void ShowPeerNotice(const std::string&, int32_t) override { ++m_nShown; }
    void PostCloseSpace(CSpaceRecord* pSpace) override {
        if (TheSpaceMan()->CloseSpace(pSpace, false) != 1) std::abort();
    }
    int m_nShown = 0;
};

struct CFuzzPorter {
    std::filesystem::path m_folder = std::filesystem::temp_directory_path() /
                                     ("porter-fuzz-" + std::to_string(std::random_device{}()));
    std::shared_ptr<CFuzzShell> m_pShell = std::make_shared<CFuzzShell>();
    CFuzzPorter() {
        std::filesystem::create_directories(m_folder / "hall");
        // The spaces list and the settings are the run's own.
        setenv("TESSARAND_CONFIG", m_folder.c_str(), 1);
        platform::SetBaseFolder(m_folder);
        SymbolsInit();
        const std::string strKey = RegBasePath() + "\\SPID\\" + kSpaceGuid;
        RegPutStringKey(strKey, "PATH", (m_folder / "hall").string() + "\\");
        RegPutStringKey(strKey, "NAME", "Hall");
        RegPutDWordKey(strKey, "FLAGS", 0x1u | 10u << 16);
        InstallShellPort(m_pShell);
        SpaceManInit();
        OwnerModuleInit();
        if (!OwnerMakeActorDesc(false, false)) std::abort();
        OwnerDesc()->SetBlob(uint32_t(kBlob.size()), kBlob.data());
        SetClientOnline(true);
        SetCommunityServerAddress(kServer);
    }
    ~CFuzzPorter() {
        OwnerModuleExit();
        SpaceManExit();
        InstallShellPort(nullptr);
        platform::SetBaseFolder({});
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
};

size_t ReplySize(uint8_t nKind) {
    switch (nKind) {
        case HMG_INQUIRE:
            return kHouseInfoReplySize;
        case HMG_OWNER:
            return kActorDescRecordSize + kBlob.size();
        case HMG_PEEK:
            return kPeekReplySize;
        default:
            return 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static CFuzzPorter porter;
    PorterRequest request{};
    std::memcpy(request.data(), pData, std::min(nSize, request.size()));
    const bool bServer = nSize > request.size() && (pData[request.size()] & 1);
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    if (!pair.host.IsValid() || !pair.visitor.IsValid()) return 0;
    porter.m_pShell->m_nShown = 0;
    // Nothing follows the request: a kind that reads on (an entry) meets the end at once.
    pair.visitor.Shutdown(platform::EShutdown::Send);
    CPorterConnection conn(std::move(pair.host));
    const uint8_t nKind = request[0];
    static const std::vector<uint8_t> kinds = PorterRequestKinds();
    const bool bKnown = std::find(kinds.begin(), kinds.end(), nKind) != kinds.end();
    if (ServePorterRequest(conn, bServer ? kServer : kStranger, request) != int(bKnown))
        std::abort();
    // The porter closed its end: everything it sent is waiting.
    std::vector<uint8_t> reply;
    uint8_t buf[512];
    for (int n; (n = pair.visitor.Receive(buf, sizeof buf)) > 0;)
        reply.insert(reply.end(), buf, buf + n);
    // An entry answers in whole replies (a refusal, a greeting) and is logged as a visitor's.
    if (nKind == HMG_ENTER_GUID) {
        if (reply.size() % kPorterReplySize != 0) std::abort();
        return 0;
    }
    if (reply.size() != ReplySize(nKind)) std::abort();
    if (!bServer && porter.m_pShell->m_nShown != 0) std::abort();
    if (nKind == HMG_PEEK) {
        const bool bListed =
            platform::GuidToText(platform::GUID::FromBytes(
                std::span<const uint8_t, 16>(request.data() + 1, 16))) == kSpaceGuid;
        int32_t nMax = 0;
        std::memcpy(&nMax, reply.data() + 4, 4);
        if (nMax != (bListed ? 0 : -1)) std::abort();
        if (!TheSpaceMan()->Spaces().empty()) std::abort();
    }
    return 0;
}
