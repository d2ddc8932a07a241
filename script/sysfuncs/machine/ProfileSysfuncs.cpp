/*
 * Provides script functions for compiler switches, profiling, name lists and named constants, and
 * the two tables that register them. The switches change process-wide compiler options and then
 * rebuild all stored code, while profiling works on the state hanging off the calling thread. The
 * list functions share one path: collect plain 32-bit numbers into a vector, then turn them into a
 * script array of symbols or integers. The constant functions first reduce their argument to an
 * atom number or a text and then query or change the constants. A profile has to be open on the
 * thread before its lists can be read.
 */
#include "script/sysfuncs/machine/ProfileSysfuncs.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/sync/IndexMap.h"
#include "base/ports/ScriptPort.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Routine.h"
#include "script/compiler/SharedNames.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/Extern.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimProfile.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

namespace {

// A changed option takes effect only in code compiled again: everything is dropped and every
// stored source compiled anew.
void RecompileAll() {
    // Without a store there is nothing to rebuild, and the options alone have changed. The flush
    // comes first so that ProvideAll cannot keep code compiled under the old options.
    if (std::shared_ptr<CAkasha> pStore = TheAkasha()) {
        pStore->FlushCompiled();
        pStore->ProvideAll();
    }
}

// Trace counts as on only when both options are set. With just one of them set this gives false,
// and a switch to TRUE then sets both.
bool TraceOn() {
    return CompilerUserOptions[kOptTraceAssign] != 0 && CompilerUserOptions[kOptTraceResult] != 0;
}

// The result is the state before the call, so a script can restore it later. With trace off, TRUE
// sets both options, recompiles and returns FALSE; a second TRUE matches the current state and
// skips the costly recompilation.
CPoly SfTrace(RuntimeThread&, CPoly* pArgs, uint32_t) {
    bool bBefore = TraceOn();
    // Only a BOOL switches; an INT 1 is not taken for TRUE.
    if (pArgs[0].m_nTag == kPolyBool && (pArgs[0].IntValue() != 0) != bBefore) {
        CompilerUserOptions.Set(kOptTraceAssign, bBefore ? 0 : 1);
        CompilerUserOptions.Set(kOptTraceResult, bBefore ? 0 : 1);
        RecompileAll();
    }
    return CPoly::Bool(bBefore);
}

// Returns the previous level, whether or not it changes. Setting the level already in force, or
// passing something other than an INT, recompiles nothing.
CPoly SfWarning(RuntimeThread&, CPoly* pArgs, uint32_t) {
    int32_t nBefore = CompilerUserOptions[kOptWarning];
    if (pArgs[0].m_nTag == kPolyInt && pArgs[0].IntValue() != nBefore) {
        CompilerUserOptions.Set(kOptWarning, pArgs[0].IntValue());
        RecompileAll();
    }
    return CPoly::Int(nBefore);
}

CPoly SfProfileStart(RuntimeThread& thread, CPoly*, uint32_t) {
    SimProfileStart(thread);
    return {};
}

// A thread that does not profile leaves the count alone, so it cannot end another's profile.
CPoly SfProfileEnd(RuntimeThread& thread, CPoly*, uint32_t) {
    SimProfileEnd(thread);
    return {};
}

// Allocates the array at its final size and then writes each slot by index, so order is kept and
// an empty vector gives an empty array. The items 5 and 9 become a two-element array of make(5)
// and make(9).
template <class Make>
CPoly ArrayOf(RuntimeThread& thread, const std::vector<uint32_t>& items, Make make) {
    ArrayHead* pHead = DynAllocArray(thread, uint32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) pHead->m_pElements[i] = make(items[i]);
    return CPoly::Array(pHead);
}

CPoly SymbolArray(RuntimeThread& thread, const std::vector<uint32_t>& atoms) {
    return ArrayOf(thread, atoms, [](uint32_t nAtom) { return CPoly::Symbol(nAtom); });
}

// The cast keeps the 32-bit pattern, so a stored 4294967295 reaches the script as -1. This is how
// a tick entry can come out negative.
CPoly IntArray(RuntimeThread& thread, const std::vector<uint32_t>& numbers) {
    return ArrayOf(thread, numbers, [](uint32_t n) { return CPoly::Int(int32_t(n)); });
}

// The used slots of a profile map, ascending: their indexes or their counts.
std::vector<uint32_t> MapColumn(const CIndexMap& map, bool bCounts) {
    std::vector<uint32_t> column;
    // The loop below asks for a slot before it tests for the end, so an empty map has to leave
    // here.
    if (map.Used() == 0) return column;
    // The walk starts at -1, before the first slot, and Next moves the position on; a position of
    // 0 afterwards means the walk is over. The slot fetched in that last round is still added.
    int32_t nPos = -1;
    uint32_t nIndex = 0;
    do {
        void* p = map.Next(nPos, nIndex);
        // The map's pointers are not addresses here: the number itself is stored in the pointer,
        // and its low 32 bits are taken. A slot holding zero reads as null and is left out of
        // either column, so the index and count columns of the same unchanged map match position
        // by position.
        if (p) column.push_back(bCounts ? uint32_t(reinterpret_cast<uintptr_t>(p)) : nIndex);
    } while (nPos != 0);
    return column;
}

// The order matters: each value indexes the message table in SfProfileList, so a new entry needs
// its message at the same place.
enum class EProfileList { Entities, Counts, Ticks };

// One body serves the three list functions, with the list fixed at compile time. Entities and
// counts both come from m_calls, ticks from m_ticks.
template <EProfileList list>
CPoly SfProfileList(RuntimeThread& thread, CPoly*, uint32_t) {
    static constexpr const char* kNotOpen[] = {"ProfileEntityList(): No open ProfileStart()",
                                               "ProfileCountList(): No open ProfileStart()",
                                               "ProfileTickList(): No open ProfileStart()"};
    // With no open profile the error is reported and an empty array follows, so the result type
    // stays an array for a script that carries on.
    if (!thread.m_pProfile) {
        ScriptPort()->RunTimeError(kNotOpen[int(list)]);
        return CPoly::Array(DynAllocArray(thread, 0));
    }
    switch (list) {
        case EProfileList::Entities:
            return SymbolArray(thread, MapColumn(thread.m_pProfile->m_calls, false));
        case EProfileList::Counts:
            return IntArray(thread, MapColumn(thread.m_pProfile->m_calls, true));
        case EProfileList::Ticks:
            break;
    }
    return IntArray(thread, MapColumn(thread.m_pProfile->m_ticks, true));
}

// Works for any pair of functions that give a count and a name atom by index. The count is read
// once before the loop, so names added meanwhile do not lengthen the walk.
template <uint32_t (*Count)(), uint32_t (*Name)(uint32_t)>
CPoly SfNameList(RuntimeThread& thread, CPoly*, uint32_t) {
    std::vector<uint32_t> atoms;
    uint32_t nCount = Count();
    for (uint32_t i = 0; i < nCount; ++i) atoms.push_back(Name(i));
    return SymbolArray(thread, atoms);
}

// Unlike the lists above, the dictionary keys are asked for with the calling thread.
CPoly SfDictGlobalList(RuntimeThread& thread, CPoly*, uint32_t) {
    return SymbolArray(thread, DictGlobalKeys(thread));
}

CPoly SfDictExternList(RuntimeThread& thread, CPoly*, uint32_t) {
    return SymbolArray(thread, DictExternKeys(thread));
}

// ---- named constants ----

// An INT, or a REAL rounded; false for another type. Negative or huge numbers name no atom.
bool AtomNumber(const CPoly& value, uint32_t& nAtom) {
    if (value.m_nTag == kPolyInt) {
        nAtom = uint32_t(value.IntValue());
        return true;
    }
    if (value.m_nTag == kPolyReal) {
        // Rounds to the nearest whole number, halves away from zero: 41.5 gives 42 and -0.4 gives
        // 0.
        double d = std::round(value.RealValue());
        // The range is tested before the cast because converting a double outside the range of
        // uint32_t is undefined. NaN fails both comparisons and gives 0 as well.
        nAtom = d >= 0.0 && d <= 4294967295.0 ? uint32_t(d) : 0;
        return true;
    }
    return false;
}

// A STRING names the constant (looked up without adding it); an INT or REAL is its atom.
bool ConstantAtom(const CPoly& value, uint32_t& nAtom) {
    if (value.m_nTag == kPolyString) {
        // Find is called only for a text with at least one character; an empty one gives atom 0
        // directly. The function still returns true, since the argument type was right.
        nAtom = value.Length() ? FixedSymbols.Find(value.Chars(), value.Length()) : 0;
        return true;
    }
    return AtomNumber(value, nAtom);
}

// Copies the characters so that c_str() ends in a zero byte, as the functions taking a C string
// need. They see the text only up to the first zero byte inside it.
std::string TextArg(const CPoly& value) { return std::string(value.Chars(), value.Length()); }

CPoly SfFixedSymbolList(RuntimeThread& thread, CPoly*, uint32_t) {
    return IntArray(thread, FixedSymbolAtoms());
}

CPoly SfFixedSymbolName(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    uint32_t nAtom = 0;
    // FixedSymbolValue serves purely as an existence test here. A wrong type and an unknown number
    // both give the empty string, whereas the comment and value functions below treat a wrong type
    // as an argument error.
    if (!AtomNumber(pArgs[0], nAtom) || !FixedSymbolValue(nAtom))
        return sysfuncs::EmptyStringValue();
    uint32_t nLength = 0;
    const char* pName = FixedSymbols.TextAndLength(nAtom, nLength);
    return sysfuncs::NewStringValue(thread, std::string_view(pName, nLength));
}

CPoly SfFixedSymbolComment(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    uint32_t nAtom = 0;
    if (!ConstantAtom(pArgs[0], nAtom))
        return ArgErrorExit(thread, SfFixedSymbolComment, pArgs, nArgs);
    std::string strComment;
    // A well-typed argument that names no constant is not an error; it gives the empty string.
    if (!FixedSymbolComment(nAtom, &strComment)) return sysfuncs::EmptyStringValue();
    return sysfuncs::NewStringValue(thread, strComment);
}

CPoly SfFixedSymbolValue(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    uint32_t nAtom = 0;
    if (!ConstantAtom(pArgs[0], nAtom))
        return ArgErrorExit(thread, SfFixedSymbolValue, pArgs, nArgs);
    int32_t nValue = 0;
    // An unknown constant gives 0, the same as one whose value is 0. A script that must tell them
    // apart can ask IsFixedSymbol with the name.
    return CPoly::Int(FixedSymbolValue(nAtom, &nValue) ? nValue : 0);
}

CPoly SfCreateFixedSymbol(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString || pArgs[1].m_nTag != kPolyInt)
        return ArgErrorExit(thread, SfCreateFixedSymbol, pArgs, nArgs);
    // The atom goes back as a signed INT. One above 2147483647 turns negative, and AtomNumber's
    // cast restores it: 3000000000 becomes -1294967296 and back again.
    return CPoly::Int(int32_t(CreateFixedSymbol(TextArg(pArgs[0]).c_str(), pArgs[1].IntValue())));
}

CPoly SfDeleteFixedSymbol(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    // Only a name is accepted here, not the atom number that the lookup functions also take.
    if (pArgs[0].m_nTag != kPolyString)
        return ArgErrorExit(thread, SfDeleteFixedSymbol, pArgs, nArgs);
    return CPoly::Bool(DeleteFixedSymbol(TextArg(pArgs[0]).c_str()));
}

CPoly SfIsFixedSymbol(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) return ArgErrorExit(thread, SfIsFixedSymbol, pArgs, nArgs);
    return CPoly::Bool(IsFixedSymbol(TextArg(pArgs[0]).c_str()));
}

// Takes the argument count from the mask list, so the two cannot disagree, and adds the class that
// SysfuncFixedRecord has no parameter for.
SysfuncRecord Row(const char* pszName, SysfuncHandler pHandler, uint8_t nClass,
                  std::initializer_list<uint32_t> masks, uint32_t nResult, const char* pszHelp) {
    SysfuncRecord record =
        SysfuncFixedRecord(pszName, pHandler, uint8_t(masks.size()), masks, nResult, pszHelp);
    record.m_nClass = nClass;
    return record;
}

// A record whose one argument may be left out.
SysfuncRecord OptionalRow(const char* pszName, SysfuncHandler pHandler, uint32_t nMask,
                          uint32_t nResult, const char* pszHelp) {
    SysfuncRecord record = Row(pszName, pHandler, 0, {nMask}, nResult, pszHelp);
    // Only the minimum drops to 0; the maximum and the mask stay, so an argument that is given is
    // still described by nMask.
    record.m_nMinArgs = 0;
    return record;
}

// These are the types ConstantAtom can turn into an atom; the mask and that function have to
// change together.
constexpr uint32_t kAtomArg = kPolyNumber | kPolyString;

}  // namespace

std::span<SysfuncRecord> ProfileSysfuncTable() {
    static SysfuncRecord table[] = {
        OptionalRow("Trace", SfTrace, kPolyBool, kPolyBool, "([bSet])"),
        OptionalRow("Warning", SfWarning, kPolyInt, kPolyInt, "([nSet])"),
        Row("ProfileStart", SfProfileStart, 0, {}, kPolyNil, "() start Profiler"),
        Row("ProfileEnd", SfProfileEnd, 0, {}, kPolyNil, "() ends Profiler"),
        Row("ProfileEntityList", SfProfileList<EProfileList::Entities>, 0, {}, kPolyArray,
            "() array of all profiled entity name symbols"),
        Row("ProfileCountList", SfProfileList<EProfileList::Counts>, 0, {}, kPolyArray,
            "() array of all profiled entity call counts"),
        Row("ProfileTickList", SfProfileList<EProfileList::Ticks>, 0, {}, kPolyArray,
            "() array of all profiled entity Milliseconds\nnegative for entities with unhandled "
            "exceptions"),
        Row("GlobalList", SfNameList<GlobalNameCount, GlobalName>, 0, {}, kPolyArray,
            "() array of GLOBAL names"),
        Row("ExternList", SfNameList<ExternNameCount, ExternName>, 0, {}, kPolyArray,
            "() array of EXTERN names"),
        Row("DictGlobalList", SfDictGlobalList, 0, {}, kPolyArray,
            "() name array of global dictionary"),
        Row("DictExternList", SfDictExternList, 0, {}, kPolyArray,
            "() name array of extern dictionary"),
    };
    return table;
}

std::span<SysfuncRecord> FixedSymbolSysfuncTable() {
    // Kept apart from the profiling table so that each can be registered on its own. The class is
    // chosen per row: the functions that only read constants carry CAP_QUERY, and deletion carries
    // CAP_SYSTEM.
    static SysfuncRecord table[] = {
        Row("FixedSymbolList", SfFixedSymbolList, CAP_QUERY, {}, kPolyArray,
            "() array of all ##symbols as numbers"),
        Row("FixedSymbolName", SfFixedSymbolName, CAP_QUERY, {kPolyInt}, kPolyString,
            "(n) name for <n> as given from FixedSymbolList() array"),
        Row("FixedSymbolComment", SfFixedSymbolComment, CAP_QUERY, {kAtomArg}, kPolyString,
            "(x) comment string for <x>"),
        Row("FixedSymbolValue", SfFixedSymbolValue, CAP_QUERY, {kAtomArg}, kPolyInt,
            "(x) value number for <x>"),
        Row("CreateFixedSymbol", SfCreateFixedSymbol, 0, {kPolyString, kPolyInt}, kPolyInt,
            "(sSymbol, nValue) created FixedSymbol as number"),
        Row("DeleteFixedSymbol", SfDeleteFixedSymbol, CAP_SYSTEM, {kPolyString}, kPolyBool,
            "(sSymbol) is FixedSymbol <sSymbol> deleted"),
        Row("IsFixedSymbol", SfIsFixedSymbol, CAP_QUERY, {kPolyString}, kPolyBool,
            "(sSymbol) is FixedSymbol <sSymbol> defined"),
    };
    return table;
}
