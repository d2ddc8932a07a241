// Compound files against plain files holding the same bytes. Each benchmark times our side
// and, in the same iteration, the plain-file side, and reports ours / plain as "ratio".
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"
#include "platform/testing/HostControl.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

// Runs three workloads, reading everything, replacing one stream and building the whole file, over
// texts that Text computes from an index and a generation number. WriteCompoundFile and
// WritePlainFile lay down the same texts, and the offsets returned by the second are the plain
// side's only index. Each loop reads the steady clock before our side, between the two sides and
// after the plain side. Only the first span becomes the iteration's time, while both are summed
// for the ratio. The files have different names per benchmark and share one temporary folder.
constexpr uint32_t kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kRO = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr int kStreams = 1000;

// A folder of its own under the system's temporary folder, removed at exit.
const std::filesystem::path& BenchFolder() {
    // Being a function-local static, the folder is made on the first call and removed by the
    // destructor when the program ends.
    static struct CFolder {
        std::filesystem::path path;
        CFolder() {
            std::string tmpl = (std::filesystem::temp_directory_path() / "tessarand-bench-XXXXXX").string();
            // mkdtemp overwrites the six X characters in place, so it needs the string's writable
            // buffer.
            if (!mkdtemp(tmpl.data())) abort();
            path = tmpl;
        }
        ~CFolder() {
            std::error_code ec;
            // The error_code overload reports failure through ec instead of throwing, which in a
            // destructor would end the program.
            std::filesystem::remove_all(path, ec);
        }
    } folder;
    return folder.path;
}

// Script texts: most under the mini-stream cut-off, some above; about 5 MB in all.
std::string Text(int i, int nGeneration = 0) {
    // Lengths run from 200 to 9999. Text(1) has 200 + 7919 = 8119 characters; Text(2) has 200 +
    // 15838 % 9800 = 6238. As 7919 and 9800 share no factor, the thousand texts of one generation
    // all differ in length.
    size_t n = 200 + size_t(i * 7919 + nGeneration * 131) % 9800;
    std::string s(n, ' ');
    for (size_t k = 0; k < n; ++k) s[k] = char('a' + (k * 31 + size_t(i) + size_t(nGeneration)) % 26);
    return s;
}

std::string Name(int i) { return "Func" + std::to_string(i); }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The create benchmark calls this again and again on one path, so STGM_CREATE has to cope with a
// file left by the previous round. The streams are not committed one by one; the single Commit on
// the root comes after all of them.
void WriteCompoundFile(const std::string& path) {
    std::unique_ptr<CStorage> pRoot, pStg;
    if (CompoundFile::Create(path, kRW | STGM_CREATE, &pRoot) != S_OK) abort();
    if (pRoot->CreateStorage("FUNCTIONS", kRW, &pStg) != S_OK) abort();
    for (int i = 0; i < kStreams; ++i) {
        std::unique_ptr<CStream> pStream;
        std::string text = Text(i);
        if (pStg->CreateStream(Name(i), kRW, &pStream) != S_OK) abort();
        if (pStream->Write(text.data(), uint32_t(text.size())) != S_OK) abort();
    }
    if (pRoot->Commit() != S_OK) abort();
}

// The same texts one after the other in one plain file; returns where each begins.
std::vector<size_t> WritePlainFile(const std::string& path, bool bSync) {
    platformtest::CPlainFile file(path, true);
    std::vector<size_t> offsets;
    size_t nAt = 0;
    for (int i = 0; i < kStreams; ++i) {
        std::string text = Text(i);
        offsets.push_back(nAt);
        if (file.WriteAt(text.data(), text.size(), nAt) != long(text.size())) abort();
        nAt += text.size();
    }
    // One extra entry marks the end of the last text, so the length of text i is offsets[i + 1] -
    // offsets[i] for the last one too.
    offsets.push_back(nAt);
    if (bSync) file.SyncData();
    return offsets;
}

void BM_OpenAndReadEveryStream(benchmark::State& state) {
    const std::string cf = (BenchFolder() / "read.cfb").string();
    const std::string plain = (BenchFolder() / "read.txt").string();
    WriteCompoundFile(cf);
    std::vector<size_t> offsets = WritePlainFile(plain, false);
    // Larger than the longest text of 9999 bytes, so one Read call can take a whole stream.
    std::vector<char> buf(16384);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::unique_ptr<CStorage> pRoot, pStg;
        if (CompoundFile::Open(cf, kRO, &pRoot) != S_OK) abort();
        if (pRoot->OpenStorage("FUNCTIONS", kRO, &pStg) != S_OK) abort();
        std::vector<CStatStg> elements;
        pStg->EnumElements(&elements);
        size_t nBytes = 0;
        for (const CStatStg& st : elements) {
            std::unique_ptr<CStream> pStream;
            if (pStg->OpenStream(st.strName, kRO, &pStream) != S_OK) abort();
            uint32_t n = 0;
            pStream->Read(buf.data(), uint32_t(buf.size()), &n);
            nBytes += n;
        }
        // Both storages are released before the clock is read, the inner one first, so that
        // closing counts as part of our time. The plain file's inner block does the same for its
        // side.
        pStg.reset();
        pRoot.reset();
        auto t1 = Clock::now();
        size_t nPlain = 0;
        {
            platformtest::CPlainFile file(plain, false);
            for (int i = 0; i < kStreams; ++i)
                nPlain += size_t(file.ReadAt(buf.data(), offsets[i + 1] - offsets[i], offsets[i]));
        }
        auto t2 = Clock::now();
        // Guards the comparison: both sides must have delivered the same number of bytes. The
        // contents are not compared.
        if (nBytes != nPlain) abort();
        benchmark::DoNotOptimize(buf.data());
        ours += Seconds(t1 - t0);
        theirs += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    // A ratio of the summed times, so long iterations weigh more than they would in a mean of
    // ratios.
    state.counters["ratio"] = ours / theirs;
    state.SetLabel("ours / plain pread of the same bytes");
}
// UseManualTime makes the framework take the time given to SetIterationTime; otherwise the plain
// side's work would be counted as well.
BENCHMARK(BM_OpenAndReadEveryStream)->UseManualTime()->Unit(benchmark::kMillisecond);

// The source store's pattern: one changed text, committed on its own, in a 5 MB file.
void BM_StoreOneStreamAndCommit(benchmark::State& state) {
    const std::string cf = (BenchFolder() / "commit.cfb").string();
    const std::string plain = (BenchFolder() / "commit.txt").string();
    WriteCompoundFile(cf);
    // Synced here so that the first timed SyncData does not have to flush the whole file written
    // during setup.
    std::vector<size_t> offsets = WritePlainFile(plain, true);
    std::unique_ptr<CStorage> pRoot, pStg;
    if (CompoundFile::Open(cf, kRW, &pRoot) != S_OK) abort();
    if (pRoot->OpenStorage("FUNCTIONS", kRW, &pStg) != S_OK) abort();
    platformtest::CPlainFile file(plain, false);
    double ours = 0, theirs = 0;
    int nGeneration = 0;
    for (auto _ : state) {
        // 37 and 1000 share no factor, so a thousand iterations touch each stream once: 0, 37, 74
        // and so on.
        int i = (nGeneration * 37) % kStreams;
        // Built before the clock starts. The generation is raised first, so the first replacement
        // is already generation 1 and differs from the stored text.
        std::string text = Text(i, ++nGeneration);
        auto t0 = Clock::now();
        std::unique_ptr<CStream> pStream;
        if (pStg->OpenStream(Name(i), kRW, &pStream) != S_OK) abort();
        // The new text may be shorter than the old one; setting the size first keeps no old tail
        // behind it.
        pStream->SetSize(text.size());
        pStream->Write(text.data(), uint32_t(text.size()));
        if (pStream->Commit(STGC_ONLYIFCURRENT) != S_OK) abort();
        pStream.reset();
        auto t1 = Clock::now();
        // The plain side writes in place and must not run into the next text. In the second
        // iteration stream 37 gets 9265 bytes but its slot holds 9003, so 9003 are written.
        size_t n = std::min(text.size(), offsets[i + 1] - offsets[i]);
        if (file.WriteAt(text.data(), n, offsets[i]) != long(n)) abort();
        file.SyncData();
        auto t2 = Clock::now();
        ours += Seconds(t1 - t0);
        theirs += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    state.counters["ratio"] = ours / theirs;
    state.SetLabel("ours / plain pwrite + fdatasync of the text");
}
BENCHMARK(BM_StoreOneStreamAndCommit)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both timed spans include generating the thousand texts, since the two writers call Text
// themselves; that shared cost draws the ratio towards 1.
void BM_CreateAndCommitWholeFile(benchmark::State& state) {
    const std::string cf = (BenchFolder() / "create.cfb").string();
    const std::string plain = (BenchFolder() / "create.txt").string();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        WriteCompoundFile(cf);
        auto t1 = Clock::now();
        WritePlainFile(plain, true);
        auto t2 = Clock::now();
        ours += Seconds(t1 - t0);
        theirs += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    state.counters["ratio"] = ours / theirs;
    state.SetLabel("ours / plain writes + fdatasync of the same bytes");
}
BENCHMARK(BM_CreateAndCommitWholeFile)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
