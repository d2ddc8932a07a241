// A showcase's first rescan and arrange of a folder of 2000 script files and 50 sub-folders
// (every entry read, kinded, sorted and placed), against a bare walk of the same folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "spaces/ShowcaseItems.h"

namespace fs = std::filesystem;

namespace {

struct CBenchFolder {
    fs::path m_folder =
        fs::temp_directory_path() / ("showcase-bench-" + std::to_string(std::random_device{}()));
    CBenchFolder() {
        fs::create_directories(m_folder);
        char sz[32];
        for (int i = 0; i < 2000; ++i) {
            std::snprintf(sz, sizeof sz, "Script %04d.uni", (i * 7919) % 2000);
            std::ofstream(m_folder / sz);
        }
        for (int i = 0; i < 50; ++i)
            fs::create_directory(m_folder / ("Folder " + std::to_string(i)));
    }
    ~CBenchFolder() {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
};

const fs::path& Folder() {
    static CBenchFolder folder;
    return folder.m_folder;
}

// The small interface font's widths stand at 7 pixels a character.
class CBenchMetrics : public IShowcaseMetrics {
public:
    std::pair<int32_t, int32_t> TextExtent(const std::string& s) override {
        return {int32_t(7 * s.size()), 13};
    }
    int32_t LabelHeight() override { return 13; }
    int32_t IconHeight() override { return 32; }
};

void BM_ShowcaseRescanRoutine(benchmark::State& state) {
    CBenchMetrics metrics;
    for (auto _ : state) {
        CShowcaseItems items;
        items.m_bShowFolders = true;
        items.Rescan(Folder());
        benchmark::DoNotOptimize(items.Arrange(metrics, 600));
        if (items.Count() != 2050) state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_ShowcaseRescanRoutine);

void BM_ShowcaseRescanReference(benchmark::State& state) {
    for (auto _ : state) {
        size_t n = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(Folder())) {
            benchmark::DoNotOptimize(entry.is_directory());
            ++n;
        }
        if (n != 2050) state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_ShowcaseRescanReference);

}  // namespace
