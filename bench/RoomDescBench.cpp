// The full parse of a 10 MB room description (VERTEX, MATERIAL, LIGHT and REGION lines) in
// MB/s, against strtod over the same numbers, so that a run shows what the scanner, the labels
// and the tables cost beyond reading the numbers. The labels are numbers: hundreds of thousands
// of names would fill the program's symbol table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/program/AppHooks.h"
#include "rooms/Room.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr size_t kTextBytes = 10u << 20;

struct CDescription {
    std::string strText;
    std::string strNumbers;  // every number of the text, blank-separated
};

const CDescription& Description() {
    static const CDescription desc = [] {
        CDescription d;
        char line[160];
        auto number = [&](double v) {
            char sz[32];
            std::snprintf(sz, sizeof sz, "%.3f ", v);
            d.strNumbers += sz;
        };
        for (int i = 0; i < 8; ++i) {
            std::snprintf(line, sizeof line, "LIGHT %d.5, 200.25, %d.75 LUX 0.5\n", i, i);
            d.strText += line;
            number(i + 0.5), number(200.25), number(i + 0.75), number(0.5);
        }
        for (int i = 0; d.strText.size() < kTextBytes; ++i) {
            double x = (i % 1000) * 1.25, y = (i % 7) * 10.5, z = (i / 1000) * 2.5;
            std::snprintf(line, sizeof line, "VERTEX %d, %.3f, %.3f, %.3f\n", i, x, y, z);
            d.strText += line;
            number(x), number(y), number(z);
            if (i % 4 == 3) {
                std::snprintf(line, sizeof line, "REGION %d, %d, %d, %d, %d\n", i, i - 3, i - 2,
                              i - 1, i);
                d.strText += line;
            }
            if (i % 8 == 0) {
                std::snprintf(line, sizeof line, "MATERIAL %d TEXTURE wood%d SCALE W %.3f H 2\n", i,
                              i % 50, x + 1);
                d.strText += line;
                number(x + 1), number(2);
            }
        }
        return d;
    }();
    return desc;
}

void Setup() {
    static bool bDone = [] {
        SymbolsInit();
        unsetenv("XDG_RUNTIME_DIR");
        MainViewWindow = 0;  // a report goes to the log, never to a box
        return true;
    }();
    (void)bDone;
}

void BM_RoomDescParseRoutine(benchmark::State& state) {
    Setup();
    const CDescription& d = Description();
    for (auto _ : state) {
        CRoom room;
        if (!room.ParseDescription(d.strText.c_str())) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(room.VertexCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.strText.size()));
}
BENCHMARK(BM_RoomDescParseRoutine)->Unit(benchmark::kMillisecond);

void BM_RoomDescParseReference(benchmark::State& state) {
    const CDescription& d = Description();
    for (auto _ : state) {
        double dSum = 0.0;
        const char* p = d.strNumbers.c_str();
        for (char* pEnd = nullptr;; p = pEnd) {
            double v = std::strtod(p, &pEnd);
            if (pEnd == p) break;
            dSum += v;
        }
        benchmark::DoNotOptimize(dSum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.strText.size()));
}
BENCHMARK(BM_RoomDescParseReference)->Unit(benchmark::kMillisecond);

}  // namespace
