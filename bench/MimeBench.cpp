// The MIME converter over 50 MB, file to file, against libcrypto's base64 blocks over the same
// bytes in memory: encoding with EVP_EncodeBlock, decoding with EVP_DecodeBlock.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "net/mime/MimeFile.h"
#include "platform/files/TempFile.h"
#include "platform/testing/BareCrypto.h"

namespace {

namespace fs = std::filesystem;

// 50 MiB is 52,428,800 bytes, which leaves 2 over when divided by 3, so the base64 text ends in
// one padding character.
constexpr size_t kBytes = 50u << 20;

struct CMimeFiles {
    CMimeFiles() : m_folder(platform::CreatePrivateFolder(platform::TempFolder(), "MimeBench")) {
        // The fixed seed gives the same bytes on every run, so timings of different runs compare.
        std::mt19937 rng(5);
        m_data.resize(kBytes);
        for (uint8_t& b : m_data) b = uint8_t(rng());
        // The stream is a temporary that dies at the end of this statement. That flushes and
        // closes data.bin before the encoder opens it.
        std::ofstream(Path("data.bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(m_data.data()), std::streamsize(m_data.size()));
        EncodeFileToMime(Path("data.bin"), Path("data.mime"));
        // Four characters per started group of three bytes: 17,476,267 groups make 69,905,068
        // characters. The extra one is for the NUL that EVP_EncodeBlock writes; the second resize
        // cuts the string to the returned length.
        m_text.resize(4 * ((kBytes + 2) / 3) + 1);
        m_text.resize(
            platform::testing::BareBase64Encode(m_data.data(), m_data.size(), m_text.data()));
    }
    ~CMimeFiles() {
        // With an error_code remove_all reports failure without throwing, which would end the
        // program from a destructor.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    std::string Path(const char* pszName) const { return (m_folder / pszName).string(); }

    fs::path m_folder;
    std::vector<uint8_t> m_data;
    std::string m_text;
};

// The files are built on the first call, which each benchmark makes before its timed loop. They
// are then shared until the program ends.
CMimeFiles& Files() {
    static CMimeFiles files;
    return files;
}

void MimeEncodeRoutine(benchmark::State& state) {
    CMimeFiles& f = Files();
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeFileToMime(f.Path("data.bin"), f.Path("out.mime")));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(MimeEncodeRoutine)->Unit(benchmark::kMillisecond)->Repetitions(3);

void MimeEncodeReference(benchmark::State& state) {
    CMimeFiles& f = Files();
    std::string strOut(4 * ((kBytes + 2) / 3) + 1, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            platform::testing::BareBase64Encode(f.m_data.data(), f.m_data.size(), strOut.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(MimeEncodeReference)->Unit(benchmark::kMillisecond)->Repetitions(3);

void MimeDecodeRoutine(benchmark::State& state) {
    CMimeFiles& f = Files();
    // The input is the fixture's own data.mime, not the encode benchmark's out.mime, so this runs
    // alone under a filter.
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeFileFromMime(f.Path("data.mime"), f.Path("back.bin")));
    // Decoding is also counted in binary bytes, not in characters read, so its rate compares with
    // the encoding rate.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(MimeDecodeRoutine)->Unit(benchmark::kMillisecond)->Repetitions(3);

void MimeDecodeReference(benchmark::State& state) {
    CMimeFiles& f = Files();
    // EVP_DecodeBlock writes three bytes for every four characters, padding included: 52,428,801
    // here, one more than the data. The last 3 are spare room.
    std::vector<uint8_t> out(f.m_text.size() / 4 * 3 + 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            platform::testing::BareBase64Decode(f.m_text.data(), f.m_text.size(), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(MimeDecodeReference)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace
