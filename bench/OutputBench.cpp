// Out of three values into a log view that takes the line, against the C library's snprintf of
// the same line: the line is built in a fixed buffer, so both allocate nothing per line.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/ports/ShellPort.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace {

// A log view that counts the characters it is given.
class CCountingLogView : public CNullShellPort {
public:
    explicit CCountingLogView(size_t& nChars) : m_nChars(nChars) {}
    uint32_t LogViewWindow() override { return 1; }
    bool LogViewAddLines(std::string_view text, int32_t) override {
        m_nChars += text.size();
        return true;
    }

private:
    size_t& m_nChars;
};

struct CSystem {
    CSystem() {
        SymbolsInit();
        SimInit();
        SyscallInit();
        // The variadic variant of Out.
        m_pHandler = SysfuncLookupName("Out")->m_pNext->m_pNext->m_pHandler;
        InstallShellPort(std::make_shared<CCountingLogView>(m_nChars));
    }
    SysfuncHandler m_pHandler = nullptr;
    size_t m_nChars = 0;
};

CSystem& System() {
    static CSystem system;
    return system;
}

CPoly Text(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }

void OutLineRoutine(benchmark::State& state) {
    CSystem& system = System();
    RuntimeThread& thread = CurrentRuntimeThread();
    const std::array<CPoly, 3> values = {Text("Position"), CPoly::Int(1234), CPoly::Int(-7)};
    for (auto _ : state) {
        std::array<CPoly, 3> args = values;
        CPoly result = system.m_pHandler(thread, args.data(), uint32_t(args.size()));
        benchmark::DoNotOptimize(result);
    }
    benchmark::DoNotOptimize(system.m_nChars);
}
BENCHMARK(OutLineRoutine);

void OutLineReference(benchmark::State& state) {
    char buf[445];
    size_t nChars = 0;
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "%s %d %d", "Position", 1234, -7);
        nChars += std::string_view(buf, size_t(n)).size();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(nChars);
}
BENCHMARK(OutLineReference);

}  // namespace
