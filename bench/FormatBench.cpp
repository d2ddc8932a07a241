// The program's formatter against the C library's snprintf on a typical trace line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/Format.h"

namespace {

constexpr char kLine[] = "E %s(%d): %s failed, code %08X after %5.2f ms at %p, %u left\n";

void BM_BufPrintF(benchmark::State& state) {
    std::vector<char> buf(kFormatLimit);
    for (auto _ : state) {
        int nLen = BufPrintF(buf.data(), kLine, "Ovutil", 1234, "CopyFile", 0x80070005u, 12.345,
                             static_cast<void*>(buf.data()), 77u);
        benchmark::DoNotOptimize(nLen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BufPrintF);

void BM_snprintf(benchmark::State& state) {
    std::vector<char> buf(kFormatLimit);
    for (auto _ : state) {
        int nLen = snprintf(buf.data(), buf.size(), kLine, "Ovutil", 1234, "CopyFile", 0x80070005u,
                            12.345, static_cast<void*>(buf.data()), 77u);
        benchmark::DoNotOptimize(nLen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_snprintf);

// Prints the time of the formatter relative to snprintf after the table.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto own = m_times.find("BM_BufPrintF"), reference = m_times.find("BM_snprintf");
        if (own != m_times.end() && reference != m_times.end() && reference->second > 0)
            printf("BufPrintF / snprintf: %.2f\n", own->second / reference->second);
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
