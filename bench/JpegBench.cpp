// The JPEG conversions of a 1024 × 768 picture against the JPEG library called bare on the same
// picture: decoding into a 16-bit DIB against decoding into 24-bit rows, and encoding a 16-bit
// picture against encoding its 24-bit rows. The ratios show what the program's packing and
// buffers add to the codec. The webcam's snapshot (320 × 240 bottom-up rows encoded into a
// buffer at qualities 35 and 90, decoded into the receiver's 16-bit picture) likewise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/image/Dib.h"
#include "base/image/ImageConv.h"
#include "base/image/Jpeg.h"
#include "platform/testing/BareJpeg.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kQuality = 75;

// A photograph-like picture as 5-6-5 pixels (rows padded to 4 bytes), its 24-bit work rows
// and its JPEG.
struct CPicture {
    std::vector<uint8_t> pixels16;
    std::vector<uint8_t> rows24;
    std::vector<uint8_t> jpeg;
};

const CPicture& Picture() {
    static const CPicture picture = [] {
        CPicture p;
        uint64_t nRow = DIBRowBytes(kWidth, 24);
        std::vector<uint8_t> rows(nRow * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                Put24(rows.data() + nRow * y + 3 * x, uint8_t(x * 255 / kWidth),
                      uint8_t(128 + 100 * std::sin(x * 0.02 + y * 0.03)), uint8_t((x ^ y) & 0xFF));
        p.pixels16.resize(DIBRowBytes(kWidth, 16) * kHeight);
        DIB24To16Rows(rows.data(), kWidth, kHeight, p.pixels16.data(), kWidth, kHeight);
        p.rows24 =
            JpegWorkRows16(p.pixels16.data(), ptrdiff_t(DIBRowBytes(kWidth, 16)), kWidth, kHeight);
        p.jpeg.resize(4 << 20);
        size_t nSize = p.jpeg.size();
        JpegEncode16ToBuffer(p.pixels16.data(), ptrdiff_t(DIBRowBytes(kWidth, 16)), kWidth, kHeight,
                             p.jpeg.data(), nSize, kQuality);
        p.jpeg.resize(nSize);
        return p;
    }();
    return picture;
}

void JpegDecodeRoutine(benchmark::State& state) {
    const CPicture& picture = Picture();
    for (auto _ : state) {
        DIBHandle h;
        if (!JpegToDIB16(picture.jpeg, h)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(h.Lock());
    }
}

void JpegDecodeReference(benchmark::State& state) {
    const CPicture& picture = Picture();
    std::vector<uint8_t> rows;
    for (auto _ : state) {
        if (!platform::testing::BareJpegDecode(picture.jpeg, rows))
            state.SkipWithError("decode failed");
        benchmark::ClobberMemory();
    }
}

void JpegEncodeRoutine(benchmark::State& state) {
    const CPicture& picture = Picture();
    std::vector<uint8_t> out(4 << 20);
    for (auto _ : state) {
        size_t nSize = out.size();
        if (!JpegEncode16ToBuffer(picture.pixels16.data(), ptrdiff_t(DIBRowBytes(kWidth, 16)),
                                  kWidth, kHeight, out.data(), nSize, kQuality))
            state.SkipWithError("encode failed");
        benchmark::ClobberMemory();
    }
}

void JpegEncodeReference(benchmark::State& state) {
    const CPicture& picture = Picture();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!platform::testing::BareJpegEncode(picture.rows24.data(), kWidth, kHeight, kQuality,
                                               out))
            state.SkipWithError("encode failed");
        benchmark::ClobberMemory();
    }
}

constexpr int kSnapWidth = 320, kSnapHeight = 240;

// A camera frame's bottom-up rows of blue, green, red.
const std::vector<uint8_t>& SnapRows() {
    static const std::vector<uint8_t> rows = [] {
        const uint64_t nRow = DIBRowBytes(kSnapWidth, 24);
        std::vector<uint8_t> r(nRow * kSnapHeight);
        for (int y = 0; y < kSnapHeight; ++y)
            for (int x = 0; x < kSnapWidth; ++x)
                Put24(r.data() + nRow * y + 3 * x, uint8_t(x * 255 / kSnapWidth),
                      uint8_t(128 + 100 * std::sin(x * 0.05 + y * 0.07)), uint8_t((x ^ y) & 0xFF));
        return r;
    }();
    return rows;
}

std::vector<uint8_t> SnapJpeg(int nQuality) {
    std::vector<uint8_t> out(JpegEncode24Bound(kSnapWidth, kSnapHeight));
    size_t nSize = out.size();
    JpegEncode24ToBuffer(SnapRows().data(), kSnapWidth, kSnapHeight, out.data(), nSize, nQuality);
    out.resize(nSize);
    return out;
}

// As the snapshot's sending encodes: into a buffer of the codec's worst case.
void SnapEncodeRoutine(benchmark::State& state) {
    std::vector<uint8_t> out(JpegEncode24Bound(kSnapWidth, kSnapHeight));
    for (auto _ : state) {
        size_t nSize = out.size();
        if (!JpegEncode24ToBuffer(SnapRows().data(), kSnapWidth, kSnapHeight, out.data(), nSize,
                                  int(state.range(0))))
            state.SkipWithError("encode failed");
        benchmark::ClobberMemory();
    }
}

void SnapEncodeReference(benchmark::State& state) {
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!platform::testing::BareJpegEncode(SnapRows().data(), kSnapWidth, kSnapHeight,
                                               int(state.range(0)), out))
            state.SkipWithError("encode failed");
        benchmark::ClobberMemory();
    }
}

// As a receiver decodes: into its existing 16-bit picture of the announced size.
void SnapDecodeRoutine(benchmark::State& state) {
    const std::vector<uint8_t> jpeg = SnapJpeg(int(state.range(0)));
    DIBHandle h = DIBCreate(kSnapWidth, kSnapHeight, 16);
    for (auto _ : state) {
        if (!JpegToDIB16(jpeg, h)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(h.Lock());
    }
}

void SnapDecodeReference(benchmark::State& state) {
    const std::vector<uint8_t> jpeg = SnapJpeg(int(state.range(0)));
    std::vector<uint8_t> rows;
    for (auto _ : state) {
        if (!platform::testing::BareJpegDecode(jpeg, rows)) state.SkipWithError("decode failed");
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(SnapEncodeRoutine)->Arg(35)->Arg(90)->Unit(benchmark::kMicrosecond);
BENCHMARK(SnapEncodeReference)->Arg(35)->Arg(90)->Unit(benchmark::kMicrosecond);
BENCHMARK(SnapDecodeRoutine)->Arg(35)->Arg(90)->Unit(benchmark::kMicrosecond);
BENCHMARK(SnapDecodeReference)->Arg(35)->Arg(90)->Unit(benchmark::kMicrosecond);
BENCHMARK(JpegDecodeRoutine)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecodeReference)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncodeRoutine)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncodeReference)->Unit(benchmark::kMillisecond);
