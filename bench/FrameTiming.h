#pragma once

// What the scene's frame benchmarks share: frames timed by the process's CPU clock (other
// processes' load does not count), and how closely two renderers' pixels agree.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchroom {

inline double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Runs one frame per iteration and reports its CPU time as the iteration's time.
template <typename Frame>
void TimeFrames(benchmark::State& state, Frame frame) {
    for (auto _ : state) {
        double t0 = CpuSeconds();
        frame();
        state.SetIterationTime(CpuSeconds() - t0);
    }
}

// A 5-6-5 pixel as 0x00RRGGBB.
inline uint32_t Rgb565ToRgb(uint16_t v) {
    return uint32_t(v >> 11 << 3) << 16 | uint32_t((v >> 5 & 63) << 2) << 8 | uint32_t((v & 31) << 3);
}

// "same as Mesa: N%": of the pixels either side drew (0x00RRGGBB, 0 = untouched), those whose
// red and blue differ by at most 8 and green by at most 4 (5-6-5 steps).
template <typename Ours, typename Theirs>
std::string AgreementLabel(int nWidth, int nHeight, Ours ours, Theirs theirs) {
    auto Near = [](uint32_t a, uint32_t b, int nShift, int nStep) {
        return std::abs(int(a >> nShift & 255) - int(b >> nShift & 255)) <= nStep;
    };
    long nDrawn = 0, nSame = 0;
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            uint32_t a = ours(x, y), b = theirs(x, y);
            if (a == 0 && b == 0) continue;
            ++nDrawn;
            nSame += Near(a, b, 16, 8) && Near(a, b, 8, 4) && Near(a, b, 0, 8);
        }
    char text[48];
    std::snprintf(text, sizeof text, "same as Mesa: %.2f%%", nDrawn ? 100.0 * nSame / nDrawn : 0.0);
    return text;
}

}  // namespace benchroom
