// The URL notation of a query text against copying the same bytes with memcpy; both write into
// a buffer of the size URLs are built in.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/text/TextEncode.h"

namespace {

// Mostly kept characters with blanks and the odd escape, as names and chat lines are.
std::string QueryText() {
    std::string text;
    while (text.size() < 4000) text += "name=J\xf6rg M\xfcller&room=Main Hall 3&msg=hello, world! ";
    return text;
}

void URLEncodeBufRoutine(benchmark::State& state) {
    const std::string text = QueryText();
    std::vector<char> buf(3 * text.size() + 1);
    for (auto _ : state) {
        size_t n = URLEncodeBuf(buf.data(), buf.size(), text.data(), text.size());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(URLEncodeBufRoutine);

void URLEncodeBufReference(benchmark::State& state) {
    const std::string text = QueryText();
    std::vector<char> buf(3 * text.size() + 1);
    for (auto _ : state) {
        std::memcpy(buf.data(), text.data(), text.size());
        buf[text.size()] = '\0';
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(URLEncodeBufReference);

}  // namespace
