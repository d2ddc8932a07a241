// Number texts of Str against the standard library: one million one-argument conversions of
// REALs and of INTs against std::to_chars, and the width-and-decimals form against snprintf.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/text/FixedFormat.h"
#include "script/sysfuncs/strings/NumberStrSysfuncs.h"
#include "script/sysfuncs/strings/NumberStrSysfuncs.h"

namespace {

// Turns a million reals and a million integers into text, with NumberText set against to_chars and
// FormatRealFixed against snprintf. The numbers are generated once from fixed seeds and kept in
// function-local statics, so a routine and its reference convert the same values in the same
// order. One iteration is a pass over the whole million, so 50 ms means 50 ns a conversion.
constexpr size_t kCount = 1000000;

const std::vector<double>& Reals() {
    static const std::vector<double> values = [] {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> dist(-1e6, 1e6);
        std::vector<double> v(kCount);
        for (double& d : v) d = dist(rng);
        return v;
    }();
    return values;
}

const std::vector<int32_t>& Ints() {
    static const std::vector<int32_t> values = [] {
        std::mt19937 rng(7);
        std::vector<int32_t> v(kCount);
        // The cast spreads the generator's 32 bits over the whole int32_t range, so about half the
        // values are negative: 4294967295 becomes -1.
        for (int32_t& n : v) n = int32_t(rng());
        return v;
    }();
    return values;
}

void StrRealRoutine(benchmark::State& state) {
    for (auto _ : state)
        for (double d : Reals()) benchmark::DoNotOptimize(NumberText(CPoly::Real(d)));
}
BENCHMARK(StrRealRoutine)->Unit(benchmark::kMillisecond);

void StrRealReference(benchmark::State& state) {
    char buf[64];
    for (auto _ : state)
        for (double d : Reals()) {
            auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 19);
            // to_chars writes no terminating null, so the end of the text comes from res.ptr.
            benchmark::DoNotOptimize(std::string(buf, res.ptr));
        }
}
BENCHMARK(StrRealReference)->Unit(benchmark::kMillisecond);

void StrIntRoutine(benchmark::State& state) {
    for (auto _ : state)
        for (int32_t n : Ints()) benchmark::DoNotOptimize(NumberText(CPoly::Int(n)));
}
BENCHMARK(StrIntRoutine)->Unit(benchmark::kMillisecond);

void StrIntReference(benchmark::State& state) {
    // The longest value, -2147483648, takes 11 characters.
    char buf[16];
    for (auto _ : state)
        for (int32_t n : Ints()) {
            auto res = std::to_chars(buf, buf + sizeof buf, n);
            benchmark::DoNotOptimize(std::string(buf, res.ptr));
        }
}
BENCHMARK(StrIntReference)->Unit(benchmark::kMillisecond);

void StrFixedRoutine(benchmark::State& state) {
    // The widest text these reals can give is -1000000.000, which fills the width of 12 exactly.
    char buf[16];
    for (auto _ : state)
        for (double d : Reals()) {
            FormatRealFixed(buf, d, 12, 3);
            benchmark::DoNotOptimize(buf);
            benchmark::ClobberMemory();
        }
}
BENCHMARK(StrFixedRoutine)->Unit(benchmark::kMillisecond);

void StrFixedReference(benchmark::State& state) {
    char buf[32];
    for (auto _ : state)
        for (double d : Reals()) {
            // The stars take width 12 and 3 decimals from the arguments, so 1234.5 becomes four
            // blanks and 1234.500.
            benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%*.*f", 12, 3, d));
            benchmark::ClobberMemory();
        }
}
BENCHMARK(StrFixedReference)->Unit(benchmark::kMillisecond);

}  // namespace
