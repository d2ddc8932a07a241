#pragma once

// Calls registered system functions from script code with arguments of every tag, the way a
// script holding any value in a LOCAL reaches them. Shared by the sweep test and its fuzz target:
// each must find the same functions and call them the same way.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/threads/Clock.h"

struct Routine;
struct RuntimeThread;
struct SysfuncRecord;

// The argument values a call is made with, one of each tag and the values beside them that
// handlers get wrong most: the ends of INT, a huge and a NaN REAL, an empty, a huge (a megabyte),
// a NUL-holding and a path-climbing STRING, nested ARRAYs, handles freed before the call.
enum class ESweepValue : uint8_t {
    Nil,
    Int,
    Real,
    String,
    Array,
    Vector,
    Symbol,
    Bool,
    Color,
    Instance,
    Pointer,
    EmptyString,
    HugeString,
    FreedCodeHandle,
    FreedFileHandle,
    IntMinusOne,
    IntZero,
    IntMax,
    IntMin,
    RealHuge,
    RealNaN,
    NulString,
    ClimbingString,
    NestedArray,
    Count
};
inline constexpr size_t kSweepValueCount = size_t(ESweepValue::Count);
const char* SweepValueName(ESweepValue value);

// The host's clocks, except that the wall clock is never set (the sweep may run with the
// privilege to set it) and that no sleep takes longer than kMaxSleepMs (a number is a duration
// to some functions).
class CSweepClock : public platform::CClockSource {
public:
    static constexpr uint32_t kMaxSleepMs = 10;
    uint64_t Ticks() override;
    platform::WallClock::time_point Wall() override;
    void Sleep(uint32_t nMs) override;
    bool SetWall(platform::WallClock::time_point wall) override;
};

// What the plain values hold: the test's fixed ones, or a fuzzer's.
struct CSweepInput {
    std::string_view m_text = "sweep";
    int32_t m_nInt = 7;
    double m_dReal = 1.5;
    uint32_t m_nHugeLength = 1u << 20;
};

// One record of a chain with the number of arguments that reaches it.
struct CSweepTarget {
    std::string m_strName;
    const SysfuncRecord* m_pRecord = nullptr;
    uint32_t m_nArgs = 0;
};

// Every registered record that has a handler, variants included, in ascending atom order; those
// that must not run in a test are left out (SweepSkipReason).
std::vector<CSweepTarget> SweepTargets();
// Why a function must not be called with arbitrary arguments in a test, or null when it may.
const char* SweepSkipReason(std::string_view name);
// The names SweepSkipReason knows, so that a test can see each is still registered.
std::vector<std::string_view> SweepSkipNames();

// The caller of one target: a FUNCTION that copies its parameters into LOCALs and passes them
// on, compiled once.
class CSweepCaller {
public:
    explicit CSweepCaller(const CSweepTarget& target);
    ~CSweepCaller();
    CSweepCaller(const CSweepCaller&) = delete;
    CSweepCaller& operator=(const CSweepCaller&) = delete;

    // False when the call does not compile (a function only a literal may be given to).
    bool Compiled() const { return m_pRoutine != nullptr; }
    const std::string& CompileError() const { return m_strError; }
    // Argument nPos (from 0) gets value; every other argument gets NIL, or, with bMatching, a
    // value of the first tag its mask accepts. True when the call returned, false when it ended
    // with a script error.
    bool Call(RuntimeThread& thread, uint32_t nPos, ESweepValue value, bool bMatching,
              const CSweepInput& input = {});
    // Every position with every value, with NIL and (where another place has a type) with
    // matching values around it.
    void CallAll(RuntimeThread& thread);

private:
    CSweepTarget m_target;
    std::shared_ptr<Routine> m_pRoutine;
    std::string m_strError;
};
