// SPrintF of script values against the C library's snprintf of the same line with plain
// arguments.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace {

// Times the script handler for SPrintF and the C library's snprintf on the same two format
// strings, one with mixed value types and one with texts alone. The handler is looked up once and
// then called directly, so the name lookup stays out of the timed loops. Each Routine benchmark is
// paired with a Reference that formats the same values.
constexpr char kLine[] = "%s %5.1f %d %x";
constexpr char kTexts[] = "%s: %s (%s)";

struct CSystem {
    // The lookup has to follow the init calls: its record is dereferenced at once, so the name
    // must be registered by then.
    CSystem() {
        SymbolsInit();
        SimInit();
        SyscallInit();
        m_pHandler = SysfuncLookupName("SPrintF")->m_pHandler;
    }
    SysfuncHandler m_pHandler = nullptr;
};

CSystem& System() {
    static CSystem system;
    return system;
}

CPoly Text(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }

template <size_t N>
void RunSPrintF(benchmark::State& state, const std::array<CPoly, N>& values) {
    SysfuncHandler pHandler = System().m_pHandler;
    RuntimeThread& thread = CurrentRuntimeThread();
    for (auto _ : state) {
        // The handler gets a writable pointer, so a new copy keeps one pass from changing the next
        // one's arguments; the copying is timed too.
        std::array<CPoly, N> args = values;
        CPoly result = pHandler(thread, args.data(), uint32_t(N));
        benchmark::DoNotOptimize(result);
    }
}

void SPrintFLineRoutine(benchmark::State& state) {
    RunSPrintF<5>(state, {Text(kLine), Text("Position"), CPoly::Real(12.345), CPoly::Int(1234),
                          CPoly::Int(0xBEEF)});
}
BENCHMARK(SPrintFLineRoutine);

void SPrintFLineReference(benchmark::State& state) {
    char buf[8000];
    for (auto _ : state) {
        // Gives "Position  12.3 1234 beef", so n is 24: %5.1f pads 12.3 to five characters.
        int n = std::snprintf(buf, sizeof buf, kLine, "Position", 12.345, 1234, 0xBEEFu);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SPrintFLineReference);

void SPrintFTextsRoutine(benchmark::State& state) {
    RunSPrintF<4>(state, {Text(kTexts), Text("Room"), Text("entered by a visitor"),
                          Text("lobby")});
}
BENCHMARK(SPrintFTextsRoutine);

void SPrintFTextsReference(benchmark::State& state) {
    char buf[8000];
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, kTexts, "Room", "entered by a visitor", "lobby");
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SPrintFTextsReference);

}  // namespace
