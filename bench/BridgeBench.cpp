// The native-call bridge against a direct C++ call of the same trivial INT handler. The routine
// runs a counting loop of threaded code that calls the handler through OpCallNativeInt in each
// round; the same loop without the call is timed too, so that the loop's own cost can be taken
// off. The reference calls the handler from a C++ loop through a pointer the compiler cannot see
// through. Counters: ns per round, and for the routine the ns the bridged call adds to a round.
// The cached method call is timed the same way: a method of one parameter called on one instance
// through one call site in each round, against a plain call of a FUNCTION with the same body.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/SimMethod.h"
#include "script/runtime/testing/Assembler.h"

namespace {

using testasm::CAssembler;

constexpr int32_t kRounds = 10000000;

// The trivial INT function: its argument plus one.
CPoly Increment(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return CPoly::Int(pArgs[0].IntValue() + 1);
}

// loop(n): i := 0; DO s := f(i) (or s := i without the call); i := i + 1 WHILE i < n; RETURN s.
std::unique_ptr<testasm::CTestRoutine> AssembleCallLoop(uint32_t nName, bool bCall) {
    CAssembler loop(nName, 1, 2);
    int again = loop.NewLabel();
    loop.Op(EOp::OpSetLocInt).Int(LocalOffset(1)).Int(0);
    loop.Bind(again);
    loop.Op(EOp::OpPushLoc).Int(LocalOffset(1));
    if (bCall) loop.Op(EOp::OpCallNativeInt).Handler(Increment).Int(1);
    loop.Op(EOp::OpPopLoc).Int(LocalOffset(2));
    loop.Op(EOp::OpPushLoc).Int(LocalOffset(1)).Op(EOp::OpPushInt).Int(1).Op(EOp::OpAdd);
    loop.Op(EOp::OpPopLoc).Int(LocalOffset(1));
    loop.Op(EOp::OpPushLoc).Int(LocalOffset(1)).Op(EOp::OpPushParam1);
    loop.Jump(EOp::OpBranchLt, again).Op(EOp::OpRetLoc2);
    return loop.Finish();
}

// inc(x) as a method (SELF is argument 1) or a FUNCTION: x + 1.
std::unique_ptr<testasm::CTestRoutine> AssembleIncrement(uint32_t nName, bool bMethod) {
    CAssembler inc(nName, 1, 0);
    inc.Op(bMethod ? EOp::OpPushParam2 : EOp::OpPushParam1).Op(EOp::OpPushInt).Int(1);
    inc.Op(EOp::OpAdd).Op(EOp::OpRetTop);
    return inc.Finish();
}

enum class ESend { None, Method, Function };

// sendloop(n, o): i := 0; DO s := o.inc(i) (or inc(i), or s := i); i := i + 1 WHILE i < n;
// RETURN s.
std::unique_ptr<testasm::CTestRoutine> AssembleSendLoop(uint32_t nName, ESend send,
                                                        uint32_t nMethod,
                                                        const testasm::CTestRoutine* pFunction) {
    CAssembler loop(nName, 2, 2);
    int again = loop.NewLabel();
    loop.Op(EOp::OpSetLocInt).Int(LocalOffset(1)).Int(0);
    loop.Bind(again);
    loop.Op(EOp::OpPushLoc).Int(LocalOffset(1));
    if (send == ESend::Method) {
        loop.Op(EOp::OpPushParam2).Op(EOp::OpCallMethod).Int(int64_t(sim::kMethodSiteUnresolved));
        loop.Int(nMethod).Int(ArgBytes(2));
    } else if (send == ESend::Function) {
        loop.Call(EOp::OpCall, *pFunction, 1);
    }
    loop.Op(EOp::OpPopLoc).Int(LocalOffset(2));
    loop.Op(EOp::OpPushLoc).Int(LocalOffset(1)).Op(EOp::OpPushInt).Int(1).Op(EOp::OpAdd);
    loop.Op(EOp::OpPopLoc).Int(LocalOffset(1));
    loop.Op(EOp::OpPushLoc).Int(LocalOffset(1)).Op(EOp::OpPushParam1);
    loop.Jump(EOp::OpBranchLt, again).Op(EOp::OpRetLoc2);
    return loop.Finish();
}

struct CMachine {
    std::unique_ptr<testasm::CTestRoutineTable> m_table;
    uint32_t m_nCallLoop = 0, m_nEmptyLoop = 0;
    uint32_t m_nMethodLoop = 0, m_nFunctionLoop = 0, m_nEmptySendLoop = 0;
    std::unique_ptr<testasm::CTestRoutine> m_method;
    CScriptClass* m_pClass = nullptr;

    CMachine() {
        SymbolsInit();
        SimInit();
        m_table = std::make_unique<testasm::CTestRoutineTable>();
        m_nCallLoop = Symbols.Add("callloop");
        m_nEmptyLoop = Symbols.Add("emptyloop");
        m_table->Install(AssembleCallLoop(m_nCallLoop, true));
        m_table->Install(AssembleCallLoop(m_nEmptyLoop, false));

        ClassTableInit();
        auto record = std::make_unique<CScriptClass>();
        record->m_nAtom = Symbols.Add("Counter");
        m_pClass = ClassTable.Add(std::move(record));
        uint32_t nInc = Symbols.Add("inc");
        m_method = AssembleIncrement(nInc, true);
        m_pClass->SetMethod(nInc, {m_method->Code(), nullptr});
        const testasm::CTestRoutine& function =
            m_table->Install(AssembleIncrement(Symbols.Add("incf"), false));
        m_nMethodLoop = Symbols.Add("methodloop");
        m_nFunctionLoop = Symbols.Add("functionloop");
        m_nEmptySendLoop = Symbols.Add("emptysendloop");
        m_table->Install(AssembleSendLoop(m_nMethodLoop, ESend::Method, nInc, nullptr));
        m_table->Install(AssembleSendLoop(m_nFunctionLoop, ESend::Function, 0, &function));
        m_table->Install(AssembleSendLoop(m_nEmptySendLoop, ESend::None, 0, nullptr));
    }
};

CMachine& Machine() {
    static CMachine machine;
    return machine;
}

// Nanoseconds per round of one run of the loop.
double RunLoop(uint32_t nAtom, CPoly& result) {
    CPoly arg = CPoly::Int(kRounds);
    auto start = std::chrono::steady_clock::now();
    int rc = SimCallFunction(nAtom, result, 1, &arg, CurrentRuntimeThread());
    std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return rc ? elapsed.count() / kRounds : -1;
}

void NativeIntCallRoutine(benchmark::State& state) {
    CMachine& machine = Machine();
    CPoly result;
    double dCall = 0, dEmpty = 0;
    for (auto _ : state) {
        dCall += RunLoop(machine.m_nCallLoop, result);
        benchmark::DoNotOptimize(result);
    }
    if (result != CPoly::Int(kRounds)) state.SkipWithError("the loop gave the wrong value");
    // The loop alone, as often, outside the timed part.
    for (int64_t i = 0; i < state.iterations(); ++i)
        dEmpty += RunLoop(machine.m_nEmptyLoop, result);
    double n = double(state.iterations());
    state.counters["ns_per_round"] = dCall / n;
    state.counters["ns_per_bridged_call"] = (dCall - dEmpty) / n;
}

// Nanoseconds per round of one run of a send loop on the instance.
double RunSendLoop(uint32_t nAtom, const CPoly& instance, CPoly& result) {
    CPoly args[2] = {CPoly::Int(kRounds), instance};
    auto start = std::chrono::steady_clock::now();
    int rc = SimCallFunction(nAtom, result, 2, args, CurrentRuntimeThread());
    std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return rc ? elapsed.count() / kRounds : -1;
}

// One timed loop of sends against the empty loop: ns per round and per call.
void SendLoop(benchmark::State& state, uint32_t nLoop, const char* pszPerCall) {
    CMachine& machine = Machine();
    CPolyRoot instance(NewInstance(CurrentRuntimeThread(), *machine.m_pClass));
    CPoly result;
    double dCall = 0, dEmpty = 0;
    for (auto _ : state) {
        dCall += RunSendLoop(nLoop, *instance, result);
        benchmark::DoNotOptimize(result);
    }
    if (result != CPoly::Int(kRounds)) state.SkipWithError("the loop gave the wrong value");
    for (int64_t i = 0; i < state.iterations(); ++i)
        dEmpty += RunSendLoop(machine.m_nEmptySendLoop, *instance, result);
    double n = double(state.iterations());
    state.counters["ns_per_round"] = dCall / n;
    state.counters[pszPerCall] = (dCall - dEmpty) / n;
}

void CachedMethodCallRoutine(benchmark::State& state) {
    SendLoop(state, Machine().m_nMethodLoop, "ns_per_method_call");
}

void PlainFunctionCallRoutine(benchmark::State& state) {
    SendLoop(state, Machine().m_nFunctionLoop, "ns_per_function_call");
}

void NativeIntCallReference(benchmark::State& state) {
    Machine();
    SysfuncHandler volatile pHandler = Increment;
    RuntimeThread& thread = CurrentRuntimeThread();
    CPoly arg, result;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int32_t i = 0; i < kRounds; ++i) {
            arg = CPoly::Int(i);
            benchmark::DoNotOptimize(arg);
            result = pHandler(thread, &arg, 1);
            benchmark::DoNotOptimize(result);
        }
    }
    if (result != CPoly::Int(kRounds)) state.SkipWithError("the loop gave the wrong value");
    state.counters["ns_per_round"] =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        double(state.iterations()) / kRounds;
}

}  // namespace

BENCHMARK(NativeIntCallRoutine)->Unit(benchmark::kMillisecond);
BENCHMARK(NativeIntCallReference)->Unit(benchmark::kMillisecond);
BENCHMARK(CachedMethodCallRoutine)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainFunctionCallRoutine)->Unit(benchmark::kMillisecond);
