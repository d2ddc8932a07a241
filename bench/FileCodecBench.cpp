// The file digest and the file compressor against libcrypto's MD5 and zlib's one-call
// compress2/uncompress of the same 16 MB in memory: what reading and writing files in 1024- and
// 4096-byte steps costs over the bare algorithm.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/crypt/MD5.h"
#include "base/files/ZipFile.h"
#include "platform/crypto/Md5Digest.h"

namespace {

// Pairs each file routine with a library call that does the same work on memory. CFiles prepares
// the shared input once: the text in memory, the same text on disk, and its packed form both on
// disk and in memory. The Routine benchmarks take the paths and the Reference ones take the
// strings. Both codec routines overwrite the same output file, and throughput is counted in
// unpacked bytes throughout, so the figures of a pair compare directly.
constexpr size_t kSize = 16 << 20;
constexpr int kLevel = 6;

// Text-like bytes: words of a small vocabulary, so that deflate has work of the usual kind.
std::string Data() {
    static const char* const kWords[] = {"room ", "actor ", "wall ",  "script ", "texture ",
                                         "door ", "light ", "sound ", "7 ",      "42 ",
                                         "\r\n",  "{ ",     "} "};
    // A fixed seed, used with a plain modulo rather than a library distribution, gives the same
    // text on every run.
    std::mt19937 random(7);
    std::string s;
    // The last word may overshoot kSize by up to 7 bytes ("texture " has 8), so the spare room
    // avoids a reallocation before resize cuts the excess.
    s.reserve(kSize + 16);
    while (s.size() < kSize) s += kWords[random() % std::size(kWords)];
    s.resize(kSize);
    return s;
}

struct CFiles {
    std::filesystem::path folder;
    std::string strData, strPlain, strPacked, strOut, strPackedBytes;
    CFiles() : strData(Data()) {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "tessarand-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        folder = tmpl;
        strPlain = (folder / "plain").string();
        strPacked = (folder / "packed").string();
        strOut = (folder / "out").string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Compress reads it.
        std::ofstream(strPlain, std::ios::binary) << strData;
        CZipFile zip;
        if (zip.Compress(strPlain.c_str(), strPacked.c_str(), kLevel) != 1) abort();
        std::ifstream in(strPacked, std::ios::binary);
        // The reference passes these bytes to uncompress, which expects a zlib stream, so it
        // relies on Compress writing that format from the first byte of the file.
        strPackedBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~CFiles() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Built by the first benchmark that asks for it, before its timed loop, so the preparation is not
// measured.
const CFiles& Files() {
    static CFiles files;
    return files;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_MD5FileRoutine(benchmark::State& state) {
    const CFiles& f = Files();
    uint8_t digest[16];
    for (auto _ : state) {
        if (!MD5File(f.strPlain.c_str(), digest)) abort();
        benchmark::DoNotOptimize(digest);
    }
    SetBytes(state);
}
BENCHMARK(BM_MD5FileRoutine)->Unit(benchmark::kMillisecond);

void BM_MD5FileReference(benchmark::State& state) {
    const CFiles& f = Files();
    for (auto _ : state) {
        platform::Md5Bytes digest = platform::CMd5Digest::Of(f.strData.data(), f.strData.size());
        benchmark::DoNotOptimize(digest);
    }
    SetBytes(state);
}
BENCHMARK(BM_MD5FileReference)->Unit(benchmark::kMillisecond);

void BM_CompressRoutine(benchmark::State& state) {
    const CFiles& f = Files();
    CZipFile zip;
    for (auto _ : state)
        if (zip.Compress(f.strPlain.c_str(), f.strOut.c_str(), kLevel) != 1) abort();
    SetBytes(state);
}
BENCHMARK(BM_CompressRoutine)->Unit(benchmark::kMillisecond);

void BM_CompressReference(benchmark::State& state) {
    const CFiles& f = Files();
    // compressBound gives the worst-case packed size, so compress2 cannot run out of room.
    std::vector<Bytef> out(compressBound(uLong(kSize)));
    for (auto _ : state) {
        // nOut is capacity on entry and packed length on return, so it must be set afresh in each
        // iteration; otherwise the next call would see only the last packed length as its room.
        uLongf nOut = uLongf(out.size());
        if (compress2(out.data(), &nOut, reinterpret_cast<const Bytef*>(f.strData.data()),
                      uLong(f.strData.size()), kLevel) != Z_OK)
            abort();
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_CompressReference)->Unit(benchmark::kMillisecond);

void BM_DecompressRoutine(benchmark::State& state) {
    const CFiles& f = Files();
    CZipFile zip;
    for (auto _ : state)
        if (zip.Decompress(f.strPacked.c_str(), f.strOut.c_str()) != 1) abort();
    SetBytes(state);
}
BENCHMARK(BM_DecompressRoutine)->Unit(benchmark::kMillisecond);

void BM_DecompressReference(benchmark::State& state) {
    const CFiles& f = Files();
    // Exactly the unpacked size; data that unpacked to more would make uncompress fail and abort
    // the run.
    std::vector<Bytef> out(kSize);
    for (auto _ : state) {
        uLongf nOut = uLongf(out.size());
        if (uncompress(out.data(), &nOut, reinterpret_cast<const Bytef*>(f.strPackedBytes.data()),
                       uLong(f.strPackedBytes.size())) != Z_OK)
            abort();
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_DecompressReference)->Unit(benchmark::kMillisecond);

}  // namespace
