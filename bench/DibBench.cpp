// The pixel-buffer copies of 1024 x 1024 pictures against memcpy of the same bytes; the ratio
// (routine time / reference time) is printed after the runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/Dib.h"

namespace {

constexpr int kSide = 1024;

std::vector<uint8_t> Picture(uint64_t nBytes) {
    std::vector<uint8_t> bytes(nBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31 + 7);
    return bytes;
}

void CopyReference(benchmark::State& state, uint64_t nBytes) {
    std::vector<uint8_t> src = Picture(nBytes), dst(nBytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), nBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(nBytes));
}

const uint64_t kBytes16 = DIBRowBytes(kSide, 16) * kSide;
const uint64_t kBytes24 = DIBRowBytes(kSide, 24) * kSide;
const uint64_t kBytesHalf24 = DIBRowBytes(kSide / 2, 24) * (kSide / 2);

void DIBCopyRect16PaddedRoutine(benchmark::State& state) {
    std::vector<uint8_t> src = Picture(kBytes16), dst(kBytes16);
    for (auto _ : state) {
        DIBCopyRect16Padded(dst.data(), kSide, kSide, 0, 0, src.data(), kSide, kSide, 0, 0, kSide,
                            kSide);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes16));
}

void DIBCopyRect16PaddedReference(benchmark::State& state) { CopyReference(state, kBytes16); }

void DIBCopyRect24Routine(benchmark::State& state) {
    std::vector<uint8_t> src = Picture(kBytes24), dst(kBytes24);
    constexpr int kPairs = kSide / 2;
    for (auto _ : state) {
        DIBCopyRect24(dst.data(), kPairs, kSide, 0, 0, src.data(), kPairs, kSide, 0, 0, kPairs,
                      kSide);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes24));
}

void DIBCopyRect24Reference(benchmark::State& state) { CopyReference(state, kBytes24); }

// Half size: the reference moves the bytes of the smaller picture.
void DIBScaleCopy24Routine(benchmark::State& state) {
    std::vector<uint8_t> src = Picture(kBytes24), dst(kBytesHalf24);
    const CDIBRect24 from{kSide, kSide, 0, 0, kSide, kSide};
    const CDIBRect24 to{kSide / 2, kSide / 2, 0, 0, kSide / 2, kSide / 2};
    for (auto _ : state) {
        DIBScaleCopy24(dst.data(), to, src.data(), from);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytesHalf24));
}

void DIBScaleCopy24Reference(benchmark::State& state) { CopyReference(state, kBytesHalf24); }

}  // namespace

BENCHMARK(DIBCopyRect16PaddedRoutine);
BENCHMARK(DIBCopyRect16PaddedReference);
BENCHMARK(DIBCopyRect24Routine);
BENCHMARK(DIBCopyRect24Reference);
BENCHMARK(DIBScaleCopy24Routine);
BENCHMARK(DIBScaleCopy24Reference);
