// DIBTo16 of a 1024 x 1024 24-bit picture against copying the same source bytes (the ratio is
// the cost of packing each pixel beyond reading and writing memory).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/image/Dib.h"
#include "base/image/DibTools.h"

namespace {

constexpr int kSide = 1024;

DIBHandle SourcePicture() {
    DIBHandle h = DIBCreate(kSide, kSide, 24);
    uint8_t* p = DIBBits(h.Lock());
    uint64_t nBytes = DIBRowBytes(kSide, 24) * kSide;
    for (uint64_t i = 0; i < nBytes; ++i) p[i] = uint8_t(i * 37 + i / 1531);
    return h;
}

void DIBTo16Routine(benchmark::State& state) {
    DIBHandle hSrc = SourcePicture();
    for (auto _ : state) {
        DIBHandle h16 = DIBTo16(hSrc);
        benchmark::DoNotOptimize(h16.Lock());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void DIBTo16Reference(benchmark::State& state) {
    DIBHandle hSrc = SourcePicture();
    size_t nBytes = hSrc.Size();
    for (auto _ : state) {
        std::vector<uint8_t> copy(nBytes);
        std::memcpy(copy.data(), hSrc.Lock(), nBytes);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

}  // namespace

BENCHMARK(DIBTo16Routine);
BENCHMARK(DIBTo16Reference);
