/*
 * Compiles script text at run time and manages how long the resulting code lives. Every entry
 * point goes through the same Compile step and differs in options, routine name and ownership: the
 * caller holds the routine, it dies after one run, a thread shares it, or a locked map keeps it
 * until it is freed by its code address. A started flag, raised by RunTimeTextInit and lowered by
 * RunTimeTextExit, gates StringExecCompile and RunTimeTextExecLine only.
 */
#include "script/sysfuncs/machine/RunTimeText.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "script/compiler/Akasha.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Routine.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimExec.h"
#include "script/runtime/SimMachine.h"

namespace {

// The statement list or the expression made a FUNCTION that returns it.
struct CTextForm {
    uint32_t m_nKind;
    std::string m_strText;
};

// Needs at least one character, since it reads the first and subtracts 1 from the length; both
// callers turn empty text away first. A lone "." passes and gives an ACTION with empty text.
CTextForm FormOf(const char* pChars, uint32_t nLength) {
    if (pChars[0] == '.') return {kSourceAction, std::string(pChars + 1, nLength - 1)};
    return {kSourceFunction, "RETURN " + std::string(pChars, nLength)};
}

std::shared_ptr<Routine> Compile(const CompilerOptionBlock& options, uint32_t nName,
                                 const CTextForm& form) {
    auto pRoutine = std::make_shared<Routine>();
    CCompiler c(options);
    c.m_nName = nName;
    // Success needs both a clean compile and a code block, so callers that get a routine can use
    // Code() without a further test.
    if (!CompileRunTimeText(c, form.m_nKind, form.m_strText.c_str(), *pRoutine) ||
        !pRoutine->m_pCode)
        return nullptr;
    return pRoutine;
}

// StringExec's temporary routines, by code block, until the runtime frees them.
std::mutex g_tempLock;
// The map's share is what keeps the code alive, as StringExecCompile hands out only the bare
// address. That address is also the key for the free.
std::map<const CCell*, std::shared_ptr<Routine>> g_temporary;

std::atomic<bool> g_bStarted{false};

}  // namespace

std::shared_ptr<Routine> CompileString(const char* pChars, uint32_t nLength) {
    if (!pChars || nLength == 0) return nullptr;
    return Compile(CompilerStringOptions, kAtomStringCompile, FormOf(pChars, nLength));
}

bool ExecString(const char* pChars, uint32_t nLength, CPoly& result) {
    // Cleared before any early return, so a false result never leaves an old value behind.
    result = CPoly{};
    if (!pChars || nLength == 0) return false;
    std::shared_ptr<Routine> pRoutine =
        Compile(CompilerRunTimeOptions, kAtomStringExec, FormOf(pChars, nLength));
    if (!pRoutine) return false;
    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot value(thread, CPoly{});
    SimRunCode(pRoutine->Code(), value.Value(), thread);
    // A constant of the text lies in the routine, which goes now.
    sim::CopyStaticString(thread, value.Value());
    result = value.Value();
    return true;
}

int64_t ExecStringOnThread(const char* pChars, uint32_t nLength) {
    if (pChars && nLength && pChars[0] == '.') {
        ++pChars;
        --nLength;
    }
    // Tested after the "." is dropped, so a lone "." starts nothing and gives 0.
    if (!pChars || nLength == 0) return 0;
    std::shared_ptr<Routine> pRoutine = Compile(CompilerRunTimeOptions, kAtomStringExecThread,
                                                {kSourceAction, std::string(pChars, nLength)});
    if (!pRoutine) return 0;
    // Taken before pRoutine is moved into the call below, which may empty it.
    const CCell* pCode = pRoutine->Code();
    // The list keeps it until shut-down, and the thread holds its own share while it runs.
    AddOldRoutine(pRoutine);
    return StartCodeThread(pCode, std::move(pRoutine), "__StringExecThread");
}

const CCell* StringExecCompile(const char* pChars, uint32_t nLength) {
    if (!g_bStarted.load()) return nullptr;
    std::shared_ptr<Routine> pRoutine = CompileString(pChars, nLength);
    if (!pRoutine) return nullptr;
    const CCell* pCode = pRoutine->Code();
    std::lock_guard lock(g_tempLock);
    g_temporary.emplace(pCode, std::move(pRoutine));
    return pCode;
}

void StringExecFree(const CCell* pCode) {
    std::shared_ptr<Routine> pRoutine;
    {
        std::lock_guard lock(g_tempLock);
        auto it = g_temporary.find(pCode);
        if (it == g_temporary.end()) return;
        // Moving the share out lets the entry be erased under the lock without destroying the
        // routine there.
        pRoutine = std::move(it->second);
        g_temporary.erase(it);
    }
    // Released outside the lock: a routine may be destroyed on any thread.
    pRoutine.reset();
}

size_t StringExecLiveCount() {
    std::lock_guard lock(g_tempLock);
    return g_temporary.size();
}

void RunTimeTextExecLine(const std::string& strText) {
    if (!g_bStarted.load()) return;
    CPoly result;
    ExecString(strText.data(), uint32_t(strText.size()), result);
}

void RunTimeTextInit() { g_bStarted = true; }

void RunTimeTextExit() {
    // The exchange lets just one call do the clean-up; a repeated call, or one without a start,
    // returns here. The flag is down before the map is emptied.
    if (!g_bStarted.exchange(false)) return;
    // Text code left behind by a THROW past its return goes with the system.
    std::map<const CCell*, std::shared_ptr<Routine>> left;
    {
        std::lock_guard lock(g_tempLock);
        // The swap keeps the lock short: the routines are released when left goes out of scope,
        // after the lock is gone. A later StringExecFree for one of them finds no entry and does
        // nothing.
        left.swap(g_temporary);
    }
}
