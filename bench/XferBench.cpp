// A 100 MB file fetched with an R request from the transfer server on one thread by the transfer
// client on another, over loopback, against the same file copied through a socket pair by plain
// reads and writes (what cat into a socket and out again does). Goal: at least half the
// reference's speed (bytes per second are printed).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "base/ports/ShellPort.h"
#include "net/xfer/XferConn.h"
#include "net/xfer/XferJob.h"
#include "platform/testing/LoopbackPeer.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileSize = 100u << 20;
fs::path g_made;  // the folder once made; outlives the function's own copy

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path f =
            fs::temp_directory_path() / ("xfer-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(f);
        g_made = f;
        std::ofstream out(f / "big.bin", std::ios::binary);
        std::vector<char> block(1 << 20, 'x');
        for (size_t n = 0; n < kFileSize; n += block.size())
            out.write(block.data(), std::streamsize(block.size()));
        return f;
    }();
    return folder;
}

// The main frame's least answer: every user may read the folder.
class CBenchShell : public CNullShellPort {
public:
    std::optional<std::string> XferMayAccess(bool, const std::string&, uint32_t) override {
        return Folder().string();
    }
};

void BM_XferGetRoutine(benchmark::State& state) {
    std::shared_ptr<IShellPort> pPrev = InstallShellPort(std::make_shared<CBenchShell>());
    for (auto _ : state) {
        platformtest::CLoopbackListener listener;
        std::thread server([&] {
            platform::CSockAddr peer;
            platform::CSocket sock = listener.Accept(platformtest::kPeerWaitMs, &peer);
            OnXferConnect(std::move(sock), peer.nAddress);
        });
        XferJob* pJob = NewXferJob();
        pJob->m_nRefs = 1;
        pJob->m_nGet = 1;
        pJob->m_dwPeerAddr = listener.Address();
        pJob->m_strFile = "big.bin";
        pJob->m_strTarget = (Folder() / "got.bin").string();
        if (!XferGetFile(*pJob, "bench", listener.Port())) state.SkipWithError("transfer failed");
        server.join();
        ReleaseXferJob(pJob);
    }
    InstallShellPort(pPrev);
    state.SetBytesProcessed(int64_t(state.iterations() * kFileSize));
}
BENCHMARK(BM_XferGetRoutine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XferGetReference(benchmark::State& state) {
    std::vector<char> in(64 << 10), out(64 << 10);
    for (auto _ : state) {
        platformtest::CSocketPair pair = platformtest::MakeSocketPair();
        std::thread sender([&] {
            std::ifstream file(Folder() / "big.bin", std::ios::binary);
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
BENCHMARK(BM_XferGetReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// The files go with the program.
struct CCleanup {
    ~CCleanup() {
        std::error_code ec;
        if (!g_made.empty()) fs::remove_all(g_made, ec);
    }
} g_cleanup;

}  // namespace
