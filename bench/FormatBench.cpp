// The program's formatter against the C library's snprintf on a typical trace line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/text/Format.h"

namespace {

// Formats one line with the same arguments through BufPrintF and snprintf, covering strings,
// integers, padded hexadecimal, a float and a pointer.
constexpr char kLine[] = "E %s(%d): %s failed, code %08X after %5.2f ms at %p, %u left\n";

void FormatRoutine(benchmark::State& state) {
    // BufPrintF is passed no size, so the buffer is given the full kFormatLimit.
    std::vector<char> buf(kFormatLimit);
    for (auto _ : state) {
        int nLen = BufPrintF(buf.data(), kLine, "Ovutil", 1234, "CopyFile", 0x80070005u, 12.345,
                             static_cast<void*>(buf.data()), 77u);
        benchmark::DoNotOptimize(nLen);
        // Makes the compiler treat the buffer as read, so the stored characters are not optimised
        // away.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FormatRoutine);

void FormatReference(benchmark::State& state) {
    std::vector<char> buf(kFormatLimit);
    for (auto _ : state) {
        int nLen = snprintf(buf.data(), buf.size(), kLine, "Ovutil", 1234, "CopyFile", 0x80070005u,
                            12.345, static_cast<void*>(buf.data()), 77u);
        benchmark::DoNotOptimize(nLen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FormatReference);

}  // namespace
