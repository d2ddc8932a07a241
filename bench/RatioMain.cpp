// The main of every benchmark program. Besides the usual table it prints, for each benchmark
// named "<X>Routine" that has a "<X>Reference" (another implementation) or a "<X>Floor" (the
// memory traffic the work cannot avoid) beside it, the ratio of their times, so that a run
// shows at once how the program's routine compares. Of repeated runs the best time counts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                auto [it, bNew] = m_times.emplace(run.benchmark_name(), run.GetAdjustedRealTime());
                if (!bNew && run.GetAdjustedRealTime() < it->second)
                    it->second = run.GetAdjustedRealTime();
            }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        static constexpr std::string_view kOwn = "Routine";
        for (const auto& [name, time] : m_times) {
            size_t at = name.find(kOwn);
            if (at == std::string::npos) continue;
            for (std::string_view kOther : {"Reference", "Floor"}) {
                std::string other = name;
                other.replace(at, kOwn.size(), kOther);
                auto found = m_times.find(other);
                // A reference timed by hand (a child process) carries the manual-time suffix.
                if (found == m_times.end()) found = m_times.find(other + "/manual_time");
                if (found == m_times.end() || found->second <= 0) continue;
                std::string label = name + (kOther == "Floor" ? " / floor" : "");
                std::printf("ratio %-36s %.2f\n", label.c_str(), time / found->second);
            }
        }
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
