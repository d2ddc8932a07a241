/*
 * Turns the registry of system functions into calls made from script code. SweepTargets walks the
 * registered records and yields one target per handler, and a CSweepCaller built from a target
 * generates a small script FUNCTION and compiles it once. Its Call then builds the argument
 * values, keeps them rooted and runs the routine; CallAll repeats that over positions and values.
 * CSweepClock has to be installed by the test before any call, since the skip list relies on the
 * wall clock staying unset.
 */
#include "app/tests/SysfuncSweep.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <deque>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/HandleTable.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Routine.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace {

// Functions that must not meet arbitrary arguments in a test, with the reason. Each is still
// reached by its own tests.
struct CSweepSkip {
    const char* pszName;
    // Returned by SweepSkipReason, where a non-null text is what marks the function as skipped, so
    // each entry needs one.
    const char* pszReason;
};
// Others that could reach beyond the test are called all the same, because the sweep's values
// make them refuse: a name such as "sweep" fails the path guards (the file, program and mail
// functions), and the wall clock is never set (CSweepClock).
constexpr CSweepSkip kSkips[] = {
    {"DynSizeReserved", "sets the heap reserve of every later thread: a small one starves the rest"},
    {"ExecSelfMethod", "only a method may call it: it runs with the caller's SELF"},
    {"ExecApp", "the numbers 1 to 7 start the user's programs (mail, file manager, loader)"},
    {"HTTPGet", "a text names a server: the resolver and the network are asked"},
    {"HTTPCheck", "a text names a server: the resolver and the network are asked"},
    {"inet_name", "a number is an address that the resolver is asked about"},
    {"GetHost", "a text names a host: the resolver is asked"},
    {"TessarandPing", "a number or text is an address that the inquiry connects to"},
    {"TessarandPingEx", "a number or text is an address that the inquiry connects to"},
    {"TessarandVer", "a number or text is an address that the inquiry connects to"},
    {"HTTPGetFile", "a text names a server: the resolver and the network are asked"},
    {"HTTPGetFileAsync", "a text names a server: the resolver and the network are asked"},
    {"AddVeldlTask", "a queued task starts the downloader program"},
    {"CreateLink", "a name the program folder may not hold becomes an entry of the user's desktop"},
};

// Indexed by ESweepValue, so the order must follow the enum. A name too many does not compile, but
// one too few leaves a null pointer at the end, so a new enum value needs its name here at the
// same position.
constexpr std::array<const char*, kSweepValueCount> kValueNames = {
    "NIL",    "INT",    "REAL",  "STRING",   "ARRAY",   "VECTOR",       "SYMBOL",
    "BOOL",   "COLOR",  "INSTANCE", "POINTER", "empty STRING", "huge STRING",
    "freed CODE_HANDLE", "freed FILE_HANDLE", "INT -1", "INT 0", "INT 2^31-1", "INT -2^31",
    "REAL -1e300", "REAL NaN", "STRING with a NUL", "STRING ../../x", "nested ARRAY"};

// A handle number that was given out for the class and freed again.
uint32_t FreedHandle(uint32_t nClass) {
    platform::CHandleTable& table = platform::HandleTable();
    uint32_t h = table.Add(nClass, std::make_shared<int>(0));
    table.Free(h);
    return h;
}

// The result is not rooted here. The caller must put it into a CPolyRoot before anything else
// allocates, as Call does. Only the plain INT, REAL and STRING and the length of the huge STRING
// come from input; the other values are fixed.
CPoly MakeValue(RuntimeThread& thread, ESweepValue value, const CSweepInput& input) {
    switch (value) {
        case ESweepValue::Nil: return {};
        case ESweepValue::Int: return CPoly::Int(input.m_nInt);
        case ESweepValue::Real: return CPoly::Real(input.m_dReal);
        case ESweepValue::String:
            return sim::NewStringCopy(thread, input.m_text.data(), uint32_t(input.m_text.size()));
        case ESweepValue::Array: {
            const CPoly values[] = {CPoly::Int(1), CPoly::Int(2)};
            return ArrayBuildFrom(thread, values, 2);
        }
        case ESweepValue::Vector: return CPoly::Vector(sim::NewVector(thread, 1, 2, 3));
        // Adding the name yields an atom that exists in the table, so the SYMBOL is a real one.
        case ESweepValue::Symbol: return CPoly::Symbol(Symbols.Add("sweep"));
        case ESweepValue::Bool: return CPoly::Bool(1);
        case ESweepValue::Color: return CPoly::Color(0x00336699);
        case ESweepValue::Instance: return PlaceholderInstance();
        case ESweepValue::Pointer: return CPoly::Pointer(0x4711, Symbols.Add("SWEEP"));
        case ESweepValue::EmptyString: return sim::NewStringCopy(thread, "", 0);
        case ESweepValue::HugeString: {
            std::string strHuge(input.m_nHugeLength, 'x');
            return sim::NewStringCopy(thread, strHuge.data(), input.m_nHugeLength);
        }
        case ESweepValue::FreedCodeHandle:
            // The pointer carries the same class the handle was registered under, so a handler
            // comparing classes finds a match and is left with a number that is no longer in use.
            return CPoly::Pointer(FreedHandle(kAtomCodeHandle), kAtomCodeHandle);
        case ESweepValue::FreedFileHandle:
            return CPoly::Pointer(FreedHandle(kAtomFileHandle), kAtomFileHandle);
        case ESweepValue::IntMinusOne: return CPoly::Int(-1);
        case ESweepValue::IntZero: return CPoly::Int(0);
        case ESweepValue::IntMax: return CPoly::Int(std::numeric_limits<int32_t>::max());
        case ESweepValue::IntMin: return CPoly::Int(std::numeric_limits<int32_t>::min());
        case ESweepValue::RealHuge: return CPoly::Real(-1e300);
        case ESweepValue::RealNaN: return CPoly::Real(std::numeric_limits<double>::quiet_NaN());
        // The length is passed explicitly because the text holds a NUL: s, w, NUL, e, e, p make 6
        // characters, where a length search would stop at 2.
        case ESweepValue::NulString: return sim::NewStringCopy(thread, "sw\0eep", 6);
        case ESweepValue::ClimbingString: return sim::NewStringCopy(thread, "../../x", 7);
        case ESweepValue::NestedArray: {
            // Three deep, each level kept from the collector while the next is built.
            CPolyRoot inner(thread, CPoly{});
            const CPoly leaf[] = {CPoly::Int(1)};
            inner = ArrayBuildFrom(thread, leaf, 1);
            // Each pass wraps the previous array: {1} becomes {{1}, 2} and then {{{1}, 2}, 2}.
            for (int nLevel = 0; nLevel < 2; ++nLevel) {
                const CPoly values[] = {*inner, CPoly::Int(2)};
                inner = ArrayBuildFrom(thread, values, 2);
            }
            return *inner;
        }
        // Count is no value of its own; it falls through to the NIL below.
        case ESweepValue::Count: break;
    }
    return {};
}

// A value of the first tag the mask accepts; NIL for a mask that takes anything.
ESweepValue MatchingValue(uint32_t nMask) {
    // The order decides when a mask accepts several tags: one that takes both STRING and INT gets
    // the STRING. A mask with none of these bits, such as 0, ends in NIL.
    constexpr std::pair<uint32_t, ESweepValue> kByTag[] = {
        {kPolyString, ESweepValue::String}, {kPolyInt, ESweepValue::Int},
        {kPolyReal, ESweepValue::Real},     {kPolyBool, ESweepValue::Bool},
        {kPolySymbol, ESweepValue::Symbol}, {kPolyArray, ESweepValue::Array},
        {kPolyVector, ESweepValue::Vector}, {kPolyColor, ESweepValue::Color},
        {kPolyInstance, ESweepValue::Instance}, {kPolyPointer, ESweepValue::Pointer}};
    for (auto [nTag, value] : kByTag)
        if (nMask & nTag) return value;
    return ESweepValue::Nil;
}

// Variadic functions get a few arguments beyond their minimum, enough to reach the later ones.
constexpr uint32_t kVariadicArgs = 3;

// Accepts letters, digits and underscores with no digit in front, so that the name can be pasted
// into the generated source as a call. The casts to unsigned char are needed because isdigit and
// isalnum are undefined for negative char values.
bool IsCallableName(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return false;
    return true;
}

// For a target F with two arguments the text is FUNCTION SysfuncSweepCaller(a1, a2), then LOCAL l1
// := a1 and LOCAL l2 := a2, then RETURN F(l1, l2). Passing LOCALs rather than literals keeps the
// argument types out of the compiler's sight.
std::string CallerText(const CSweepTarget& target) {
    std::string strText = "FUNCTION SysfuncSweepCaller(";
    std::string strLocals, strArgs;
    for (uint32_t i = 0; i < target.m_nArgs; ++i) {
        std::string n = std::to_string(i + 1);
        strText += (i ? ", a" : "a") + n;
        strLocals += "LOCAL l" + n + " := a" + n + "\n";
        strArgs += (i ? ", l" : "l") + n;
    }
    strText += ")\n" + strLocals;
    // Only the low 16 bits are compared with SYSFUNC_NOVALUE. A function without a value is called
    // as a statement of its own, and the caller returns NIL instead.
    const uint32_t nResult = target.m_pRecord->m_nResult & 0xFFFF;
    if (nResult == SYSFUNC_NOVALUE)
        strText += target.m_strName + "(" + strArgs + ")\nRETURN NIL\n";
    else
        strText += "RETURN " + target.m_strName + "(" + strArgs + ")\n";
    return strText;
}

}  // namespace

// Uses the steady clock, which never runs backwards, so differences between two readings hold even
// if the system time is changed.
uint64_t CSweepClock::Ticks() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

platform::WallClock::time_point CSweepClock::Wall() { return platform::WallClock::now(); }

void CSweepClock::Sleep(uint32_t nMs) {
    // A request for 5000 ms sleeps 10, one for 3 ms sleeps 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(nMs, kMaxSleepMs)));
}

// The requested time is dropped, and false tells the caller that the clock was not set.
bool CSweepClock::SetWall(platform::WallClock::time_point) { return false; }

const char* SweepValueName(ESweepValue value) {
    return value < ESweepValue::Count ? kValueNames[size_t(value)] : "?";
}

const char* SweepSkipReason(std::string_view name) {
    // The comparison is exact, including case, so an entry must be spelled as the function is
    // registered.
    for (const CSweepSkip& skip : kSkips)
        if (name == skip.pszName) return skip.pszReason;
    return nullptr;
}

std::vector<std::string_view> SweepSkipNames() {
    std::vector<std::string_view> names;
    // The views point at string literals, so they stay valid after the vector is gone.
    for (const CSweepSkip& skip : kSkips) names.push_back(skip.pszName);
    return names;
}

std::vector<CSweepTarget> SweepTargets() {
    std::vector<CSweepTarget> targets;
    // Returning from the lambda skips one head together with its whole chain, then the walk goes
    // on with the next.
    SysfuncForEach([&](uint32_t, const SysfuncRecord& head) {
        if (!head.m_pszName || SweepSkipReason(head.m_pszName)) return;
        // Operators ("[]") and the compiler's own records ("Left(,1)") are not called by name.
        if (!IsCallableName(head.m_pszName)) return;
        // Variants are reached through m_pNext and all take the head's name, since that is the
        // name a script calls; the argument count tells them apart.
        for (const SysfuncRecord* p = &head; p; p = p->m_pNext) {
            if (!p->m_pHandler) continue;
            // A variadic record with a minimum of 1 is called with 3 arguments, one with a minimum
            // of 5 with 5. Other records get their maximum, so that each argument place is
            // covered.
            uint32_t nArgs = p->m_nMaxArgs == kSysfuncVariadic
                                 ? std::max<uint32_t>(p->m_nMinArgs, kVariadicArgs)
                                 : p->m_nMaxArgs;
            // The target keeps a pointer to the registry's record, not a copy, so it must not be
            // used after the registry is gone.
            targets.push_back({head.m_pszName, p, nArgs});
        }
    });
    return targets;
}

// A failed compile does not throw: m_pRoutine stays null, which Compiled reports, and m_strError
// receives the compiler's text.
CSweepCaller::CSweepCaller(const CSweepTarget& target) : m_target(target) {
    std::string strText = CallerText(target);
    auto pRoutine = std::make_shared<Routine>();
    CCompiler c(CompilerUserOptions);
    c.m_aOptions[kOptQuiet] = 1;
    c.m_aOptions[kOptWarning] = 0;
    c.SetErrorText(&m_strError);
    // The routine is kept only if the compile succeeded, no error was counted and code was
    // produced, so a non-null m_pRoutine can be run.
    if (CompileFunction(c, strText.c_str(), *pRoutine, nullptr) && !c.m_nErrors &&
        pRoutine->m_pCode)
        m_pRoutine = std::move(pRoutine);
}

CSweepCaller::~CSweepCaller() = default;

// Needs a compiled routine, because m_pRoutine is dereferenced unchecked. For a target without
// arguments nPos and value have no effect, as the loop does not run.
bool CSweepCaller::Call(RuntimeThread& thread, uint32_t nPos, ESweepValue value, bool bMatching,
                        const CSweepInput& input) {
    // Each value lives in a root until the call has put it on the value stack.
    std::deque<CPolyRoot> roots;
    for (uint32_t i = 0; i < m_target.m_nArgs; ++i) {
        ESweepValue v = ESweepValue::Nil;
        if (i == nPos)
            v = value;
        else if (bMatching && i < kSysfuncArgMasks)
            v = MatchingValue(m_target.m_pRecord->m_aArgMasks[i] & ~kPolyMaskNil);
        // The root exists before its value is made, and a deque grows at the end without moving
        // the roots already in it.
        roots.emplace_back(thread, CPoly{});
        roots.back() = MakeValue(thread, v, input);
    }
    std::vector<CPoly> args;
    // The plain copies are taken only after the last value is built, so none is held while
    // MakeValue allocates.
    for (CPolyRoot& root : roots) args.push_back(root.Value());
    CPoly result;
    return SimCallRoutine(m_pRoutine->Code(), result, uint32_t(args.size()), args.data(),
                          thread) != 0;
}

void CSweepCaller::CallAll(RuntimeThread& thread) {
    if (!m_pRoutine) return;
    // A target without arguments gets no call from this loop; such targets go through Call
    // directly.
    for (uint32_t nPos = 0; nPos < m_target.m_nArgs; ++nPos) {
        // With matching values around it only where some other place has a type to match.
        bool bOthersTyped = false;
        for (uint32_t i = 0; i < m_target.m_nArgs && i < kSysfuncArgMasks; ++i)
            if (i != nPos && MatchingValue(m_target.m_pRecord->m_aArgMasks[i] & ~kPolyMaskNil) !=
                                 ESweepValue::Nil)
                bOthersTyped = true;
        for (bool bMatching : {false, true}) {
            // With no typed neighbour the matching round would repeat the NIL round exactly. A
            // function with two typed arguments gets 2 * 2 * 24 = 96 calls, one with a single
            // argument 24.
            if (bMatching && !bOthersTyped) break;
            // The result of Call is ignored on purpose: a script error is as good an answer as a
            // return.
            for (size_t v = 0; v < kSweepValueCount; ++v)
                Call(thread, nPos, ESweepValue(v), bMatching);
        }
    }
}
