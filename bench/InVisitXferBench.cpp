// A 10 MB picture moved by the in-visit transfer over a socket pair: the request, answer and
// go-ahead, then MGXferTick and OnMGFileSeg back to back (no pacing), each frame read whole from
// the socket before it is handled; against the same file copied through a socket pair by plain
// reads and writes (what cat into a socket and out again does). Bytes per second are printed;
// the transfer's own speed is its pacing, which the tests check.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "base/ports/PeerRecords.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "net/InVisitXfer.h"
#include "net/wire/PeerWire.h"
#include "platform/files/Path.h"
#include "platform/testing/LoopbackPeer.h"
#include "spaces/Agency.h"
#include "spaces/ItemTypes.h"
#include "spaces/VisSockBase.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileSize = 10u << 20;
fs::path g_made;

// The agency on a folder of its own, with the owner's picture in the paints folder.
const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() /
                     ("invisit-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(f);
        g_made = f;
        setenv("TESSARAND_CONFIG", f.c_str(), 1);
        platform::SetBaseFolder(f);
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        std::ofstream out(platform::HostPath(TheAgency()->PaintsFolder()) / "big.jpg",
                          std::ios::binary);
        std::vector<char> block(1 << 20, 'x');
        for (size_t n = 0; n < kFileSize; n += block.size())
            out.write(block.data(), std::streamsize(block.size()));
        return f;
    }();
    return folder;
}

// One end of the pair as a visit connection.
class CPairSock : public CVisSockBase {
public:
    CPairSock(platform::CSocket& sock, const char* pszPeer) : m_sock(sock) {
        m_strNickName = pszPeer;
    }
    bool SendMsg(const uint8_t* pMessage, size_t nLength) override {
        return platformtest::RawSendAll(m_sock.Descriptor(), pMessage, nLength);
    }
    bool CheckHealth() override { return true; }
    int32_t CreatePuppet() override { return -1; }
    uint32_t LocalAddress() const override { return 0; }
    int32_t SendTimeout() const override { return 0; }
    uint64_t LastReceiveTime() const override { return 0; }
    // Reads one whole frame and hands it to the transfer; false when none came.
    bool HandleOne(const std::shared_ptr<CVisSockBase>& pSelf) {
        uint8_t* p = m_frame.data();
        if (!platformtest::RawReceiveAll(m_sock.Descriptor(), p, wire::kHeaderLength)) return false;
        const size_t nLength = size_t(p[4]) | size_t(p[5]) << 8;
        if (nLength < wire::kHeaderLength || nLength > m_frame.size() ||
            !platformtest::RawReceiveAll(m_sock.Descriptor(), p + wire::kHeaderLength,
                                         nLength - wire::kHeaderLength))
            return false;
        return HandleInVisitXfer(pSelf, std::span<const uint8_t>(p, nLength));
    }

private:
    platform::CSocket& m_sock;
    std::array<uint8_t, 1024> m_frame{};
};

// The main frame sends what the transfer posts at once.
class CBenchShell : public CNullShellPort {
public:
    void PostInVisitXfer(std::shared_ptr<CVisSockBase> pSock,
                         const CInVisitXferPost& post) override {
        SendInVisitXferPost(*pSock, post);
    }
};

void BM_InVisitXferRoutine(benchmark::State& state) {
    Folder();
    std::shared_ptr<IShellPort> pPrev = InstallShellPort(std::make_shared<CBenchShell>());
    const fs::path target =
        platform::HostPath(TheAgency()->GetItemFolder(kAgencyUser, kAgencyJPG)) / "big.jpg";
    for (auto _ : state) {
        platformtest::CSocketPair pair = platformtest::MakeSocketPair();
        auto pVisitor = std::make_shared<CPairSock>(pair.visitor, "Host");
        auto pHost = std::make_shared<CPairSock>(pair.host, "Visitor");
        RequestPeerFile(pVisitor, kAgencyJPG, "big.jpg", 0, nullptr, kXferModeFile);
        // Request, answer, go-ahead.
        if (!pHost->HandleOne(pHost) || !pVisitor->HandleOne(pVisitor) ||
            !pHost->HandleOne(pHost)) {
            state.SkipWithError("no go-ahead");
            break;
        }
        while (PendingSendCount(true) > 0) {
            MGXferTick();
            if (RcvChainLength() > 0) pVisitor->HandleOne(pVisitor);
        }
        if (RcvChainLength() != 0 || fs::file_size(target) != kFileSize) {
            state.SkipWithError("transfer failed");
            break;
        }
        fs::remove(target);
    }
    InstallShellPort(pPrev);
    state.SetBytesProcessed(int64_t(state.iterations() * kFileSize));
}
BENCHMARK(BM_InVisitXferRoutine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InVisitXferReference(benchmark::State& state) {
    Folder();
    std::vector<char> in(64 << 10), out(64 << 10);
    for (auto _ : state) {
        platformtest::CSocketPair pair = platformtest::MakeSocketPair();
        std::thread sender([&] {
            std::ifstream file(platform::HostPath(TheAgency()->PaintsFolder()) / "big.jpg",
                               std::ios::binary);
            while (file.read(in.data(), std::streamsize(in.size())) || file.gcount() > 0)
                platformtest::RawSendAll(pair.host.Descriptor(), in.data(), size_t(file.gcount()));
            pair.host.Shutdown(platform::EShutdown::Send);
        });
        std::ofstream file(Folder() / "copy.bin", std::ios::binary | std::ios::trunc);
        for (int n; (n = pair.visitor.Receive(out.data(), out.size())) > 0;)
            file.write(out.data(), n);
        sender.join();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kFileSize));
}
BENCHMARK(BM_InVisitXferReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// The files go with the program.
struct CCleanup {
    ~CCleanup() {
        std::error_code ec;
        if (!g_made.empty()) fs::remove_all(g_made, ec);
    }
} g_cleanup;

}  // namespace
