// The machine core on hand-assembled code against Lua 5.4 running the same two programs:
// fib(27) (calls and returns) and a counting loop of INT additions (dispatch). The reference runs
// lua5.4 as a child process and takes its wall time less the time of an empty script, so that
// only the program is compared. The ratio (routine time / reference time) is printed after the
// runs; per-call and per-instruction times are counters of the routine benchmarks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/testing/Assembler.h"
#include "script/runtime/testing/Programs.h"

namespace {

using testasm::AssembleCountLoop;
using testasm::AssembleFib;
using testasm::CAssembler;

constexpr int32_t kFibN = 27;
constexpr double kFibCalls = 635621;  // 2 fib(28) - 1
// Leaves (n < 2) run 5 instructions, the others 14.
constexpr double kFibInstructions = 317811.0 * 5 + 317810.0 * 14;
constexpr int32_t kLoopRounds = 10000000;
constexpr double kLoopInstructions = 11.0 * kLoopRounds + 4;

// The machine with fib and the loop installed, made once.
struct CMachine {
    std::unique_ptr<testasm::CTestRoutineTable> m_table;
    uint32_t m_nFib = 0, m_nLoop = 0;

    CMachine() {
        SymbolsInit();
        SimInit();
        m_table = std::make_unique<testasm::CTestRoutineTable>();
        m_nFib = Symbols.Add("fib");
        m_nLoop = Symbols.Add("loop");
        m_table->Install(AssembleFib(m_nFib));
        m_table->Install(AssembleCountLoop(m_nLoop));
    }
};

double ElapsedNs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

CMachine& Machine() {
    static CMachine machine;
    return machine;
}

void Fib27Routine(benchmark::State& state) {
    CMachine& machine = Machine();
    CPoly arg = CPoly::Int(kFibN), result;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SimCallFunction(machine.m_nFib, result, 1, &arg, CurrentRuntimeThread());
        benchmark::DoNotOptimize(result);
    }
    if (result != CPoly::Int(196418)) state.SkipWithError("fib(27) is wrong");
    double dNs = ElapsedNs(start) / double(state.iterations());
    state.counters["ns_per_call"] = dNs / kFibCalls;
    state.counters["ns_per_instr"] = dNs / kFibInstructions;
}

void CountLoopRoutine(benchmark::State& state) {
    CMachine& machine = Machine();
    CPoly arg = CPoly::Int(kLoopRounds), result;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!SimCallFunction(machine.m_nLoop, result, 1, &arg, CurrentRuntimeThread())) {
            state.SkipWithError("the loop did not run");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    double dNs = ElapsedNs(start) / double(state.iterations());
    state.counters["ns_per_instr"] = dNs / kLoopInstructions;
    state.counters["ns_per_round"] = dNs / kLoopRounds;
}

// The counting loop with the local-slot forms: s += i; ++i; while i < n. Six instructions a
// round instead of eleven.
std::unique_ptr<testasm::CTestRoutine> AssembleSlotCountLoop(uint32_t nName) {
    CAssembler loop(nName, 1, 2);
    int again = loop.NewLabel();
    loop.Op(EOp::OpSetLocZero1).Op(EOp::OpSetLocZero2);
    loop.Bind(again);
    loop.Op(EOp::OpPushLoc1).Op(EOp::OpAddLoc).Int(LocalOffset(2)).Op(EOp::OpIncLoc1);
    loop.Op(EOp::OpPushLoc1).Op(EOp::OpPushParam1).Jump(EOp::OpBranchLt, again);
    loop.Op(EOp::OpRetLoc2);
    return loop.Finish();
}

void CountLoopSlotsRoutine(benchmark::State& state) {
    CMachine& machine = Machine();
    static const uint32_t nLoop = [&] {
        uint32_t nAtom = Symbols.Add("slotloop");
        machine.m_table->Install(AssembleSlotCountLoop(nAtom));
        return nAtom;
    }();
    CPoly arg = CPoly::Int(kLoopRounds), result;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!SimCallFunction(nLoop, result, 1, &arg, CurrentRuntimeThread())) {
            state.SkipWithError("the loop did not run");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    double dExpect = double(kLoopRounds) * (kLoopRounds - 1) / 2;
    if (result != CPoly::Real(dExpect)) state.SkipWithError("the sum is wrong");
    state.counters["ns_per_round"] = ElapsedNs(start) / double(state.iterations()) / kLoopRounds;
}

// A Lua script in the temporary folder, removed with its holder.
class CLuaScript {
public:
    CLuaScript(const char* pszName, const std::string& strText)
        : m_path(std::filesystem::temp_directory_path() /
                 (std::string(pszName) + "-" + std::to_string(platform::CurrentProcessId()) + ".lua")) {
        std::ofstream(m_path) << strText;
    }
    ~CLuaScript() {
        std::error_code error;
        std::filesystem::remove(m_path, error);
    }
    CLuaScript(const CLuaScript&) = delete;
    CLuaScript& operator=(const CLuaScript&) = delete;

    // Seconds of wall time for one run of lua5.4 on the script; negative when it failed.
    double Run() const {
        std::string strCommand = "lua5.4 '" + m_path.string() + "' >/dev/null 2>&1";
        auto start = std::chrono::steady_clock::now();
        int rc = std::system(strCommand.c_str());
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return rc == 0 ? elapsed.count() : -1;
    }

private:
    std::filesystem::path m_path;
};

// The start-up of lua5.4: the least of a few runs of an empty script.
double LuaStartup() {
    static const double dStartup = [] {
        CLuaScript empty("tess-empty", "");
        double dLeast = 1e9;
        for (int i = 0; i < 10; ++i) {
            double d = empty.Run();
            if (d >= 0 && d < dLeast) dLeast = d;
        }
        return dLeast;
    }();
    return dStartup;
}

void RunLua(benchmark::State& state, const char* pszName, const std::string& strText) {
    CLuaScript script(pszName, strText);
    double dStartup = LuaStartup();
    for (auto _ : state) {
        double d = script.Run();
        if (d < 0 || dStartup > 1e8) {
            state.SkipWithError("lua5.4 did not run (scripts/install-deps.sh installs it)");
            break;
        }
        state.SetIterationTime(d > dStartup ? d - dStartup : 0);
    }
}

void Fib27Reference(benchmark::State& state) {
    RunLua(state, "tess-fib",
           "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
           "assert(fib(27) == 196418)\n");
}

void CountLoopReference(benchmark::State& state) {
    RunLua(state, "tess-loop",
           "local s, i, n = 0, 0, " + std::to_string(kLoopRounds) +
               "\nwhile i < n do s = s + i; i = i + 1 end\n");
}

}  // namespace

BENCHMARK(Fib27Routine)->Unit(benchmark::kMillisecond);
BENCHMARK(Fib27Reference)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(CountLoopRoutine)->Unit(benchmark::kMillisecond);
BENCHMARK(CountLoopReference)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(CountLoopSlotsRoutine)->Unit(benchmark::kMillisecond);
