// The numeric routines against what the C library offers for the same work; the ratio
// (routine time / reference time) is printed after the runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/math/Numeric.h"

namespace {

// The values climb evenly from 0.001 to about 1515. The offset keeps the first one above zero,
// where the reciprocal root would be infinite.
std::vector<float> InvSqrtInputs() {
    std::vector<float> inputs(4096);
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = 0.001f + float(i) * 0.37f;
    return inputs;
}

void FastInvSqrtRoutine(benchmark::State& state) {
    std::vector<float> inputs = InvSqrtInputs();
    for (auto _ : state) {
        // Adding every result into one sum keeps all the calls alive with a single DoNotOptimize
        // per pass, instead of one per element that would weigh on the loop.
        float sum = 0;
        for (float x : inputs)
            sum += FastInvSqrt(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(inputs.size()));
}

// The loop, inputs and sum are those of the routine's benchmark, so only the expression inside
// differs. Change both together or the ratio loses its meaning.
void FastInvSqrtReference(benchmark::State& state) {
    std::vector<float> inputs = InvSqrtInputs();
    for (auto _ : state) {
        float sum = 0;
        for (float x : inputs)
            sum += 1.0f / std::sqrt(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(inputs.size()));
}

void MemZeroRoutine(benchmark::State& state) {
    // The spare byte makes room for the offset of one below. For 64 the buffer has 65 bytes and
    // bytes 1 to 64 are cleared, so the block starts at an odd address and the routine can't count
    // on alignment.
    std::vector<char> buffer(size_t(state.range(0)) + 1);
    for (auto _ : state) {
        MemZero(buffer.data() + 1, size_t(state.range(0)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The same offset and length as above, so memset meets the same misaligned start.
void MemZeroReference(benchmark::State& state) {
    std::vector<char> buffer(size_t(state.range(0)) + 1);
    for (auto _ : state) {
        std::memset(buffer.data() + 1, 0, size_t(state.range(0)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void MemCopyRoutine(benchmark::State& state) {
    // Only the target is shifted by one byte, so source and target are aligned differently. They
    // are separate buffers, as memcpy requires of its arguments.
    std::vector<char> source(size_t(state.range(0)), 'x');
    std::vector<char> dest(size_t(state.range(0)) + 1);
    for (auto _ : state) {
        MemCopy(dest.data() + 1, source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void MemCopyReference(benchmark::State& state) {
    std::vector<char> source(size_t(state.range(0)), 'x');
    std::vector<char> dest(size_t(state.range(0)) + 1);
    for (auto _ : state) {
        std::memcpy(dest.data() + 1, source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(FastInvSqrtRoutine);
BENCHMARK(FastInvSqrtReference);
// Both sides need the same sizes, since a ratio is only meaningful between runs of equal length:
// 64 bytes shows mostly the cost per call, 4096 mostly the throughput.
BENCHMARK(MemZeroRoutine)->Arg(64)->Arg(4096);
BENCHMARK(MemZeroReference)->Arg(64)->Arg(4096);
BENCHMARK(MemCopyRoutine)->Arg(64)->Arg(4096);
BENCHMARK(MemCopyReference)->Arg(64)->Arg(4096);

}  // namespace
