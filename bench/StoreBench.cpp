// The store container against plain files: opening a container of 1000 entries (4-64 KiB,
// every other one compressed) and extracting them all, against reading the same bytes from 1000
// files; committing the same entries, against writing them as 1000 files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/content/Store.h"
#include "platform/files/File.h"
#include "platform/files/TempFile.h"

namespace {

namespace fs = std::filesystem;
// Measures the store container against plain files holding the same 1000 entries, once for reading
// and once for writing. A shared fixture generates the entries, writes them as separate files and
// commits them to one container, and the benchmarks then work from that data. Failures abort the
// process, so a broken run yields no figures.
constexpr int kEntries = 1000;

struct CEntries {
    fs::path folder;
    std::vector<std::string> data;
    std::string strStore;
    CEntries() {
        folder = platform::CreatePrivateFolder(platform::TempFolder(), "tessarand-bench-");
        if (folder.empty()) abort();
        static const char* const kWords[] = {"room ", "actor ", "wall ", "texture ", "7 ", "{ "};
        // The fixed seed gives the same entries on each run. Sizes run from 4096 to 4096 + 61439 =
        // 65535 bytes, which is why the 64 KiB read buffers below can hold any entry.
        std::mt19937 random(11);
        for (int i = 0; i < kEntries; ++i) {
            size_t nSize = 4096 + random() % (60 * 1024);
            std::string s;
            while (s.size() < nSize) s += kWords[random() % std::size(kWords)];
            // The last word may overshoot the drawn size, so the text is cut back to it exactly.
            s.resize(nSize);
            data.push_back(std::move(s));
            // The text has been moved into the vector by now, so it is written from there and not
            // from s.
            WriteFile(PlainPath(i), data.back());
        }
        strStore = (folder / "bench.store").string();
        // Commit reads the data vector, so it has to wait until the loop has filled it.
        if (Commit(strStore) != kResultOk) abort();
    }
    ~CEntries() {
        // With an error code, a failed removal is reported there instead of being thrown out of
        // the destructor.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string PlainPath(int i) const { return (folder / ("e" + std::to_string(i))).string(); }
    static void WriteFile(const std::string& strPath, const std::string& strData) {
        platform::File out(strPath, platform::File::modeCreate | platform::File::modeWrite);
        out.Write(strData.data(), strData.size());
    }
    int32_t Commit(const std::string& strPath) const {
        CStoreCreator creator(strPath.c_str(), kStoreGeneral);
        // Entries are named by their index, and the even ones ask for compression: 0, 2, 4 and so
        // on, 500 of the 1000.
        for (int i = 0; i < kEntries; ++i)
            creator.AddBuffer(data[i].data(), uint32_t(data[i].size()), std::to_string(i).c_str(),
                              i % 2 ? 0 : kStoreCompressed);
        return creator.Commit();
    }
};

const CEntries& Entries() {
    static CEntries entries;
    return entries;
}

void BM_StoreExtractRoutine(benchmark::State& state) {
    const CEntries& e = Entries();
    std::vector<uint8_t> buffer(64 * 1024);
    for (auto _ : state) {
        // Opening the container is inside the loop and so part of the measured time, as opening
        // the files is in the reference.
        CStore store;
        if (store.Open(e.strStore.c_str()) != kResultOk) abort();
        for (const StoreEntry& entry : store.Entries())
            if (store.Read(&entry, buffer.data(), entry.nSize) != entry.nSize) abort();
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_StoreExtractRoutine)->Unit(benchmark::kMillisecond);

void BM_StoreExtractReference(benchmark::State& state) {
    const CEntries& e = Entries();
    std::vector<uint8_t> buffer(64 * 1024);
    for (auto _ : state) {
        for (int i = 0; i < kEntries; ++i) {
            platform::File in(e.PlainPath(i), platform::File::modeRead);
            // Asks for the full buffer, so a file longer than its entry fails the size check just
            // as a short one does.
            if (in.Read(buffer.data(), buffer.size()) != e.data[i].size()) abort();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_StoreExtractReference)->Unit(benchmark::kMillisecond);

void BM_StoreCommitRoutine(benchmark::State& state) {
    const CEntries& e = Entries();
    // A path of its own keeps the commits from replacing the container that the extract benchmark
    // reads.
    std::string strPath = (e.folder / "commit.store").string();
    for (auto _ : state)
        if (e.Commit(strPath) != kResultOk) abort();
}
BENCHMARK(BM_StoreCommitRoutine)->Unit(benchmark::kMillisecond);

void BM_StoreCommitReference(benchmark::State& state) {
    const CEntries& e = Entries();
    fs::create_directories(e.folder / "out");
    for (auto _ : state)
        for (int i = 0; i < kEntries; ++i)
            CEntries::WriteFile((e.folder / "out" / std::to_string(i)).string(), e.data[i]);
}
BENCHMARK(BM_StoreCommitReference)->Unit(benchmark::kMillisecond);

}  // namespace
