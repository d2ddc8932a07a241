// The seven in-visit transfer kinds reach the transfer whatever a peer puts in them. The first
// byte chooses which requests of this side are open first (bit 1: a file, bit 2: a resource,
// with keys from the transfer's counter); the rest is a run of
// frames, each a kind selector byte, a 16-bit payload length and the payload, wrapped in a
// proper header so that the payload readers see them. Steps of the transfer run between the
// frames. Nothing faults, no frame sent passes the longest one built, no ".inxfer" file passes
// what can be announced, and dropping the receptions and the connection's sends leaves none.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "base/ports/PeerRecords.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "net/InVisitXfer.h"
#include "net/wire/PeerWire.h"
#include "platform/files/Path.h"
#include "scene/ResCache.h"
#include "spaces/Agency.h"
#include "spaces/ItemTypes.h"
#include "spaces/testing/VisSockRecorder.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kKinds[] = {wire::MG_REQVISUALS,    wire::MG_REQFILE,
                               wire::MG_REQFILEACK,    wire::MG_REQVISUALSACK,
                               wire::MG_STARTFILESEND, wire::MG_STARTVISUALS,
                               wire::MG_FILESEG};

// The main frame's least answer: posts are sent at once.
class CFuzzShell : public CNullShellPort {
public:
    void PostInVisitXfer(std::shared_ptr<CVisSockBase> pSock,
                         const CInVisitXferPost& post) override {
        SendInVisitXferPost(*pSock, post);
    }
};

struct CFuzzWorld {
    fs::path folder = fs::temp_directory_path() /
                      ("invisit-fuzz-" + std::to_string(std::random_device{}()));
    CFuzzWorld() {
        fs::create_directories(folder);
        setenv("TESSARAND_CONFIG", folder.c_str(), 1);
        platform::SetBaseFolder(folder);
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        InitResCache();
        InitXferCache();
        InstallShellPort(std::make_shared<CFuzzShell>());
        std::ofstream(platform::HostPath(TheAgency()->PaintsFolder()) / "pic.jpg",
                      std::ios::binary)
            << std::string(1300, 'p');
        std::vector<uint8_t> cached(700, 'c');
        AddBinToRemoteCache("Hair.vtg", kAgencyVTG, cached.data(), cached.size());
        std::atexit([] {
            ExitXferCache();
            ExitResCache();
        });
    }
    ~CFuzzWorld() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

CFuzzWorld& World() {
    static CFuzzWorld world;
    return world;
}

void Check(bool bHolds) {
    if (!bHolds) abort();
}

// No ".inxfer" file below the base folder holds more than its header and the largest size that
// can be announced.
void CheckSizes(const fs::path& folder) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".inxfer")
            Check(it->file_size(ec) <= 0x7FFFFFFFu + uint64_t(kInXferHeader));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzWorld& world = World();
    if (size == 0) return 0;
    auto pSock = std::make_shared<spacestest::CVisSockRecorder>(7, 0x0500000A);
    pSock->m_strNickName = "Peer";
    const uint8_t nMode = data[0];
    if (nMode & 2) RequestPeerFile(pSock, kAgencyJPG, "pic.jpg", 0, nullptr, kXferModeFile);
    if (nMode & 4) RequestPeerFile(pSock, kAgencyVTG, "Hair.vtg", 0, nullptr, kXferModeResource);
    size_t nAt = 1;
    std::array<uint8_t, 1100> frame{};
    while (nAt + 3 <= size) {
        const uint16_t nKind = kKinds[data[nAt] % std::size(kKinds)];
        size_t nPayload = size_t(data[nAt + 1]) | size_t(data[nAt + 2]) << 8;
        nAt += 3;
        nPayload = std::min({nPayload, size - nAt, frame.size() - wire::kHeaderLength});
        const size_t nLength = wire::kHeaderLength + nPayload;
        const uint8_t header[wire::kHeaderLength] = {
            0x4B, 0x54, 0x52, 0x57, uint8_t(nLength), uint8_t(nLength >> 8),
            uint8_t(~nLength), uint8_t(~nLength >> 8), uint8_t(nKind), uint8_t(nKind >> 8),
            0x0A, 0, 0, 0x05};
        std::copy(std::begin(header), std::end(header), frame.begin());
        std::copy(data + nAt, data + nAt + nPayload, frame.begin() + wire::kHeaderLength);
        nAt += nPayload;
        Check(HandleInVisitXfer(pSock, std::span<const uint8_t>(frame.data(), nLength)));
        for (int i = 0; i < 3; ++i) MGXferTick();
        for (const std::vector<uint8_t>& sent : pSock->m_sent)
            Check(sent.size() <= wire::kMaxBuiltLength);
        pSock->m_sent.clear();
    }
    CheckSizes(world.folder);
    DumpRcvChain();
    DAPSnd(pSock.get());
    DAPRcv();
    Check(RcvChainLength() == 0);
    Check(PendingSendCount(true) == 0);
    // The waiting sends of peers that never gave a go-ahead go with a new start.
    ExitXferCache();
    InitXferCache();
    return 0;
}
