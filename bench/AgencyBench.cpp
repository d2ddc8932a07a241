// FindItemFile of names in a type folder of 10,000 items, asked in another case than they are
// stored in: cold (the path helper has not matched the name yet) and warm (it has). The
// reference is one stat of the exact host path.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "base/settings/Registry.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "spaces/Agency.h"

namespace fs = std::filesystem;

namespace {

constexpr int kItems = 10000;

std::string StoredName(int i) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "item%05d", i);
    return sz;
}
std::string AskedName(int i) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "ITEM%05d", i);
    return sz;
}

struct CBenchAgency {
    fs::path m_folder = fs::temp_directory_path() /
                        ("agency-bench-" + std::to_string(std::random_device{}()));
    std::unique_ptr<CAgency> m_pAgency;
    CBenchAgency() {
        fs::create_directories(m_folder);
        setenv("TESSARAND_CONFIG", m_folder.c_str(), 1);
        platform::SetBaseFolder(m_folder);
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        m_pAgency = std::make_unique<CAgency>();
        fs::path rooms = platform::HostPath(m_pAgency->TypeFolder(kAgencyROM));
        for (int i = 0; i < kItems; ++i) std::ofstream(rooms / (StoredName(i) + ".rom"));
    }
    ~CBenchAgency() {
        m_pAgency.reset();
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    fs::path Exact(int i) const {
        return platform::HostPath(m_pAgency->TypeFolder(kAgencyROM)) / (StoredName(i) + ".rom");
    }
};

CBenchAgency& Bench() {
    static CBenchAgency bench;
    return bench;
}

// Each iteration asks a name not asked before: the helper scans the folder for it.
void BM_FindItemFileColdRoutine(benchmark::State& state) {
    CAgency& agency = *Bench().m_pAgency;
    static int s_nNext = 0;
    std::string strPath;
    for (auto _ : state) {
        if (!agency.FindItemFile(strPath, AskedName(s_nNext++ % kItems), kAgencyROM))
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_FindItemFileColdRoutine)->Iterations(500);

void BM_FindItemFileWarmRoutine(benchmark::State& state) {
    CAgency& agency = *Bench().m_pAgency;
    std::string strPath;
    for (int i = 0; i < 1000; ++i) agency.FindItemFile(strPath, AskedName(i), kAgencyROM);
    int n = 0;
    for (auto _ : state) {
        if (!agency.FindItemFile(strPath, AskedName(n++ % 1000), kAgencyROM))
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_FindItemFileWarmRoutine);

void StatExact(benchmark::State& state) {
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i) paths.push_back(Bench().Exact(i).string());
    int n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(platform::FileStatOf(paths[size_t(n++ % 1000)]));
}
void BM_FindItemFileColdReference(benchmark::State& state) { StatExact(state); }
void BM_FindItemFileWarmReference(benchmark::State& state) { StatExact(state); }
BENCHMARK(BM_FindItemFileColdReference)->Iterations(500);
BENCHMARK(BM_FindItemFileWarmReference);

}  // namespace
