// A 100 MB body fetched by an HTTP job from the loopback server into a file (512-byte blocks,
// the cancel test and the progress figures per block, the job's own thread) against libcurl
// writing the same body straight into a file. Goal: at least 0.8 of the reference's speed (bytes
// per second are printed).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "net/HttpJob.h"
#include "platform/testing/BareCurl.h"
#include "platform/testing/LoopbackHttpServer.h"

namespace fs = std::filesystem;
using platformtest::CLoopbackHttpServer;

namespace {

constexpr size_t kBodySize = 100u << 20;

const std::string& Body() {
    static const std::string body(kBodySize, 'x');
    return body;
}

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() /
                     ("http-job-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

void BM_HttpJobRoutine(benchmark::State& state) {
    const std::string strTarget = (Folder() / "job.bin").string();
    for (auto _ : state) {
        state.PauseTiming();
        CLoopbackHttpServer server({{200, Body()}});
        state.ResumeTiming();
        StartHttpJob("127.0.0.1", "/big.bin", strTarget.c_str(), 0, nullptr, nullptr,
                     uint16_t(server.Port()));
        if (!WaitHttpJobs(120000) || fs::file_size(strTarget) != kBodySize)
            state.SkipWithError("the job failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBodySize));
}
BENCHMARK(BM_HttpJobRoutine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_HttpJobReference(benchmark::State& state) {
    const std::string strTarget = (Folder() / "curl.bin").string();
    for (auto _ : state) {
        state.PauseTiming();
        CLoopbackHttpServer server({{200, Body()}});
        state.ResumeTiming();
        if (!platform::testing::BareCurlFetchToFile(server.Url("/big.bin"), strTarget))
            state.SkipWithError("the fetch failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBodySize));
}
BENCHMARK(BM_HttpJobReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The files go with the program.
struct CCleanup {
    ~CCleanup() {
        std::error_code ec;
        fs::remove_all(Folder(), ec);
    }
} g_cleanup;

}  // namespace
