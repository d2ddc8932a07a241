// The 3-D view's presentation: the 16-bit 5-6-5 frame to the 32-bit image the window shows, at
// 640 × 480, 800 × 600 and 1024 × 768, whole and as 20 dirty 64 × 64 rectangles, against memcpy
// of the same bytes (the floor) and pixman's r5g6b5 to x8r8g8b8 composite (the reference); and
// 100,000 master ticks with services that do nothing and no frame.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/view/FramePresent.h"
#include "app/view/MasterTick.h"

namespace {

// A packed 5-6-5 source frame at 2 bytes a pixel and a 32-bit target at 4, so the strides used
// throughout are 2 * w and 4 * w with no padding.
struct CFrames {
    int32_t w, h;
    std::vector<uint8_t> frame, image;
    // The vector sizes read w and h, so those two must stay declared ahead of the vectors: members
    // are initialised in declaration order.
    CFrames(int32_t nWidth, int32_t nHeight)
        : w(nWidth), h(nHeight), frame(size_t(2 * w * h)), image(size_t(4 * w * h)) {
        // The bytes run 7, 138, 13 and so on; since 131 is odd, 256 different values pass before
        // the pattern repeats.
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 131 + 7);
    }
};

// The dirty rectangles: 20 of 64 × 64 spread over the frame.
template <class Fn>
void ForRects(int32_t w, int32_t h, Fn fn) {
    for (int i = 0; i < 20; ++i) {
        // The remainders keep each rectangle wholly inside the frame, which requires w and h above
        // 64. At 640 × 480 the last one, i = 19, lands at x = 1843 % 576 = 115 and y = 1007 % 416
        // = 175.
        const int32_t x = (i * 97) % (w - 64), y = (i * 53) % (h - 64);
        fn(x, y);
    }
}

void PresentRoutine(benchmark::State& state, int32_t w, int32_t h, bool bRects) {
    CFrames f(w, h);
    for (auto _ : state) {
        if (bRects)
            ForRects(w, h, [&](int32_t x, int32_t y) {
                // The last two arguments are the right and bottom edges, whereas the pixman call
                // below takes a width and height.
                PresentFrameRect(f.frame.data(), 2 * w, h, f.image.data(), 4 * w, x, y, x + 64,
                                 y + 64);
            });
        else
            PresentFrameRect(f.frame.data(), 2 * w, h, f.image.data(), 4 * w, 0, 0, w, h);
        // Makes the compiler assume the image is read here, so the writes cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
}

// The same bytes written: the 32-bit image's.
void PresentFloor(benchmark::State& state, int32_t w, int32_t h, bool bRects) {
    CFrames f(w, h);
    std::vector<uint8_t> src(f.image.size(), 1);
    for (auto _ : state) {
        if (bRects)
            ForRects(w, h, [&](int32_t x, int32_t y) {
                // One copy per row, as a rectangle's rows are not adjacent in the image; 256 bytes
                // are 64 pixels of 4 bytes.
                for (int32_t r = y; r < y + 64; ++r)
                    std::memcpy(&f.image[size_t(4 * (r * w + x))], &src[size_t(4 * (r * w + x))],
                                256);
            });
        else
            std::memcpy(f.image.data(), src.data(), f.image.size());
        benchmark::ClobberMemory();
    }
}

void PresentReference(benchmark::State& state, int32_t w, int32_t h, bool bRects) {
    CFrames f(w, h);
    // Pixman works directly on the vectors' memory and takes strides in bytes, which must be
    // multiples of 4; 2 * w is one for even widths.
    pixman_image_t* pSrc = pixman_image_create_bits(
        PIXMAN_r5g6b5, w, h, reinterpret_cast<uint32_t*>(f.frame.data()), 2 * w);
    pixman_image_t* pDst = pixman_image_create_bits(
        PIXMAN_x8r8g8b8, w, h, reinterpret_cast<uint32_t*>(f.image.data()), 4 * w);
    for (auto _ : state) {
        if (bRects)
            ForRects(w, h, [&](int32_t x, int32_t y) {
                pixman_image_composite32(PIXMAN_OP_SRC, pSrc, nullptr, pDst, x, y, 0, 0, x, y, 64,
                                         64);
            });
        else
            pixman_image_composite32(PIXMAN_OP_SRC, pSrc, nullptr, pDst, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    // Drops only the pixman image objects; the pixels still belong to f, which outlives them.
    pixman_image_unref(pSrc);
    pixman_image_unref(pDst);
}

class CIdleServices : public IMasterTickServices {
public:
    bool FailedEntry() override { return false; }
    bool UserActive() override { return true; }
    bool RoomShown() override { return true; }
    void ShowBrowser() override {}
    // The clock moves by one per call, independent of real time, so runs are repeatable.
    uint32_t Now() override { return ++m_nNow; }
    void AnimateSprites(uint32_t) override {}
    void DownloaderTick(uint32_t) override {}
    uint32_t UserOptions() override { return 0; }
    void CoopTick() override {}
    bool SpaceSendsEnabled() override { return true; }
    void ITSTick() override { ++m_nRuns; }
    void XferTick() override { ++m_nRuns; }
    void SnapshotTick() override { ++m_nRuns; }
    void CallRoomTimer(uint32_t) override { ++m_nRuns; }
    void PollSpaceFolderWatch() override { ++m_nRuns; }
    void FrameStep(bool) override {}
    uint32_t FrameWaiters() override { return 0; }
    void PulseFrame() override {}
    bool OwnerWalking() override { return false; }
    void OwnerResendWalk() override {}
    void ResetCaptionHotButton() override {}
    uint32_t m_nNow = 0;
    uint64_t m_nRuns = 0;
};

// The services and the tick object live across iterations, so the clock and timer state carry on
// from one batch of 100,000 to the next.
void MasterTicks(benchmark::State& state) {
    CIdleServices services;
    CMasterTick tick;
    tick.SetRoomTimer(5, 100);
    tick.SetFolderWatch(true);
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) tick.Tick(services, 40);
        benchmark::DoNotOptimize(services.m_nRuns);
    }
    // Rate and invert together give elapsed seconds per tick: a batch taking 2 ms yields 2e-8,
    // that is 20 ns.
    state.counters["ns_per_tick"] =
        benchmark::Counter(double(state.iterations()) * 100000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// Pasting W, x and H forms the case name, such as 640x480; the arguments after it go to the
// function behind state. The final line has no semicolon because each use supplies it.
#define TESS_PRESENT(W, H)                                          \
    BENCHMARK_CAPTURE(PresentRoutine, W##x##H, W, H, false);        \
    BENCHMARK_CAPTURE(PresentFloor, W##x##H, W, H, false);          \
    BENCHMARK_CAPTURE(PresentReference, W##x##H, W, H, false);      \
    BENCHMARK_CAPTURE(PresentRoutine, W##x##H##_rects, W, H, true); \
    BENCHMARK_CAPTURE(PresentFloor, W##x##H##_rects, W, H, true);   \
    BENCHMARK_CAPTURE(PresentReference, W##x##H##_rects, W, H, true)

TESS_PRESENT(640, 480);
TESS_PRESENT(800, 600);
TESS_PRESENT(1024, 768);
BENCHMARK(MasterTicks)->Unit(benchmark::kMillisecond);
