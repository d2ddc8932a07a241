// The pixel-buffer copies of 1024 x 1024 pictures against memcpy of the same bytes; the ratio
// (routine time / reference time) is printed after the runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/image/Dib.h"

namespace {

constexpr int kSide = 1024;
const uint64_t kBytes16 = DIBRowBytes(kSide, 16) * kSide;
const uint64_t kBytes24 = DIBRowBytes(kSide, 24) * kSide;
const uint64_t kBytesHalf24 = DIBRowBytes(kSide / 2, 24) * (kSide / 2);

// Times copy(destination, source) over pictures of the given sizes; the bytes counted are
// those written.
template <class Copy>
void TimeCopy(benchmark::State& state, uint64_t nSrcBytes, uint64_t nDstBytes, Copy copy) {
    std::vector<uint8_t> src(nSrcBytes), dst(nDstBytes);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 31 + 7);
    for (auto _ : state) {
        copy(dst.data(), src.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(nDstBytes));
}

void Memcpy(benchmark::State& state, uint64_t nBytes) {
    TimeCopy(state, nBytes, nBytes,
             [nBytes](uint8_t* pDst, const uint8_t* pSrc) { std::memcpy(pDst, pSrc, nBytes); });
}

void DIBCopyRect16PaddedRoutine(benchmark::State& state) {
    TimeCopy(state, kBytes16, kBytes16, [](uint8_t* pDst, const uint8_t* pSrc) {
        DIBCopyRect16Padded(pDst, kSide, kSide, 0, 0, pSrc, kSide, kSide, 0, 0, kSide, kSide);
    });
}

void DIBCopyRect16PaddedReference(benchmark::State& state) { Memcpy(state, kBytes16); }

void DIBCopyRect24Routine(benchmark::State& state) {
    constexpr int kPairs = kSide / 2;
    TimeCopy(state, kBytes24, kBytes24, [](uint8_t* pDst, const uint8_t* pSrc) {
        DIBCopyRect24(pDst, kPairs, kSide, 0, 0, pSrc, kPairs, kSide, 0, 0, kPairs, kSide);
    });
}

void DIBCopyRect24Reference(benchmark::State& state) { Memcpy(state, kBytes24); }

// Half size: the reference moves the bytes of the smaller picture.
void DIBScaleCopy24Routine(benchmark::State& state) {
    TimeCopy(state, kBytes24, kBytesHalf24, [](uint8_t* pDst, const uint8_t* pSrc) {
        DIBScaleCopy24(pDst, {kSide / 2, kSide / 2, 0, 0, kSide / 2, kSide / 2}, pSrc,
                       {kSide, kSide, 0, 0, kSide, kSide});
    });
}

void DIBScaleCopy24Reference(benchmark::State& state) { Memcpy(state, kBytesHalf24); }

}  // namespace

BENCHMARK(DIBCopyRect16PaddedRoutine);
BENCHMARK(DIBCopyRect16PaddedReference);
BENCHMARK(DIBCopyRect24Routine);
BENCHMARK(DIBCopyRect24Reference);
BENCHMARK(DIBScaleCopy24Routine);
BENCHMARK(DIBScaleCopy24Reference);
