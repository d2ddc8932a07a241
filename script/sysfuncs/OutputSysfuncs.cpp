/*
 * Turns the arguments of Out and OutAdd into one line and hands it to the installed hook or,
 * without one, to standard output. Both functions share the same joining code and differ only in
 * the separator. One mutex guards the hook and also keeps lines from different threads whole.
 */
#include "script/sysfuncs/OutputSysfuncs.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace {

std::mutex g_outputLock;
ScriptOutputHook g_fnOutput;

void Deliver(const std::string& strLine) {
    // Held while the hook runs, so a replaced hook is no longer running when SetScriptOutputHook
    // returns. The hook must not call Deliver or SetScriptOutputHook itself, as the mutex is not
    // recursive.
    std::lock_guard guard(g_outputLock);
    if (g_fnOutput) {
        g_fnOutput(strLine);
        return;
    }
    std::fwrite(strLine.data(), 1, strLine.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

CPoly Output(CPoly* pArgs, uint32_t nArgs, const char* pszSeparator) {
    std::string strLine;
    for (uint32_t i = 0; i < nArgs; ++i) {
        // No separator before the first text: arguments a and b give "a b" with Out and "ab" with
        // OutAdd, and no arguments give an empty line.
        if (i) strLine += pszSeparator;
        CStringSpan text = pArgs[i].AsStringSpan();
        strLine.append(text.m_pChars, text.m_nLength);
    }
    Deliver(strLine);
    return CPoly{};
}

CPoly SfOut(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) { return Output(pArgs, nArgs, " "); }
CPoly SfOutAdd(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) { return Output(pArgs, nArgs, ""); }

constexpr const char kOutHelp[] =
    "(...) write all parameters as string to the console\nall strings are separated by one "
    "blank\nstart with begin of next line\nsee OutAdd(), OwnerOut(), AsString(), Str()";
constexpr const char kOutAddHelp[] =
    "(...) write all parameters as string to the console\nwithout separation\nstart with begin "
    "of next line\nsee Out(), OwnerOut(), AsString(), Str()";

SysfuncRecord Variadic(SysfuncHandler pHandler) {
    SysfuncRecord record{};
    record.m_pHandler = pHandler;
    record.m_nMinArgs = 0;
    record.m_nMaxArgs = kSysfuncVariadic;
    record.m_nResult = SYSFUNC_NOVALUE;
    return record;
}

SysfuncRecord One(SysfuncHandler pHandler) {
    SysfuncRecord record{};
    record.m_pHandler = pHandler;
    record.m_nMinArgs = 1;
    record.m_nMaxArgs = 1;
    record.m_nResult = SYSFUNC_NOVALUE;
    return record;
}

}  // namespace

ScriptOutputHook SetScriptOutputHook(ScriptOutputHook fnHook) {
    std::lock_guard guard(g_outputLock);
    return std::exchange(g_fnOutput, std::move(fnHook));
}

std::span<SysfuncRecord> OutputSysfuncTable() {
    static SysfuncRecord outMany = Variadic(SfOut);
    static SysfuncRecord outOne = One(SfOut);
    static SysfuncRecord addMany = Variadic(SfOutAdd);
    static SysfuncRecord addOne = One(SfOutAdd);
    static SysfuncRecord table[] = {
        SysfuncFixedRecord("Out", SfOut, 0, {}, SYSFUNC_NOVALUE, kOutHelp),
        SysfuncFixedRecord("OutAdd", SfOutAdd, 0, {}, SYSFUNC_NOVALUE, kOutAddHelp),
    };
    // Each chain runs from the head for no arguments to the one-argument record and then to the
    // variadic one; later calls set the same links again.
    outOne.m_pNext = &outMany;
    addOne.m_pNext = &addMany;
    table[0].m_pNext = &outOne;
    table[1].m_pNext = &addOne;
    return table;
}
