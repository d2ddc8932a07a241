// Palette conversions of a 512 x 512 picture: the error diffusion against choosing each pixel's
// palette index alone (the ratio is the cost of spreading the error), and the ordered dither.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/image/Dib.h"
#include "base/image/ImageConv.h"

namespace {

constexpr int kSide = 512;

// Members are initialised in the order they are declared, so this order must stay: the handles,
// then the locked headers, then the pixel pointers derived from them.
struct CPictures {
    DIBHandle hSrc = DIBCreate(kSide, kSide, 24);
    DIBHandle hDst = DIBCreate(kSide, kSide, 8);
    uint8_t* pSrcHeader = hSrc.Lock();
    uint8_t* pDstHeader = hDst.Lock();
    uint8_t* pSrc = DIBBits(pSrcHeader);
    uint8_t* pDst = DIBBits(pDstHeader);
    CPictures() {
        uint64_t nBytes = DIBRowBytes(kSide, 24) * kSide;
        // A fixed pattern, so every benchmark converts the same picture. The second term rises
        // every 1531 bytes while a row has 1536, which keeps rows from repeating: byte 1531
        // becomes 71 + 1 = 72.
        for (uint64_t i = 0; i < nBytes; ++i) pSrc[i] = uint8_t(i * 37 + i / 1531);
    }
};

void Quantize24To8Routine(benchmark::State& state) {
    CPictures pictures;
    for (auto _ : state) {
        Quantize24To8(pictures.pSrcHeader, pictures.pSrc, pictures.pDstHeader, pictures.pDst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void Quantize24To8Reference(benchmark::State& state) {
    CPictures pictures;
    uint64_t nSrcRow = DIBRowBytes(kSide, 24), nDstRow = DIBRowBytes(kSide, 8);
    for (auto _ : state) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Pixels lie blue first, so the bytes are passed in reverse as red, green, blue.
                // Rows are reached by their stored length: pixel x = 2, y = 1 is read at 1536 + 6
                // = 1542 and written at 512 + 2 = 514.
                const uint8_t* p = pictures.pSrc + y * nSrcRow + 3 * x;
                pictures.pDst[y * nDstRow + x] = ColorToPaletteIndex(p[2], p[1], p[0]);
            }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void Dither24To8Routine(benchmark::State& state) {
    CPictures pictures;
    for (auto _ : state) {
        // Takes the pixels and sizes directly, without the headers.
        Dither24To8(pictures.pSrc, kSide, kSide, 0, 0, pictures.pDst, kSide, kSide);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

}  // namespace

BENCHMARK(Quantize24To8Routine);
BENCHMARK(Quantize24To8Reference);
BENCHMARK(Dither24To8Routine);
