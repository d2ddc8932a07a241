/*
 * Lets scripts compile text, hold the result as a code handle, run it on a thread, inspect it and
 * free it, and also store or import source. A handle is a number with a class; the CCodeHandle
 * entry behind it holds the code pointer and a share of the owning Routine. StringCompile makes
 * code that CodeFree may end, while GetCode shares a routine that the routine table can replace.
 * Lookups by name run under SourceLock and take their share before it is released, so the code
 * outlives the lock.
 */
#include "script/sysfuncs/machine/CodeHandleSysfuncs.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/sync/SpinLock.h"
#include "platform/process/HandleTable.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimExec.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "script/sysfuncs/shell/TimerSysfuncs.h"

namespace {

using CSourceLockGuard = COwnerMutexGuard<RecordingOwnerSpinMutex>;

// This mask admits a pointer value of whatever class. Code handles and thread handles both pass
// it, so the handlers below compare PtrClass themselves.
constexpr uint32_t P = kPolyPointer;
constexpr uint32_t S = kPolyString;
constexpr uint32_t B = kPolyBool;
constexpr uint32_t kRoutineArg = kPolyPointer | kPolyString | kPolySymbol;
constexpr size_t kCodeTextSize = 256;
// Counts the terminating zero: an error text of 700 characters is cut to 511.
constexpr size_t kStoreErrorSize = 512;

// The null handle keeps the code handle class, so it passes the class checks, and CodeFree takes
// it as nothing to free.
CPoly NullCode() { return CPoly::Pointer(0, kAtomCodeHandle); }
// Keeps the low 32 bits of the number; 0 gives the null thread handle.
CPoly ThreadHandle(int64_t nHandle) { return CPoly::Pointer(uint32_t(nHandle), kAtomThreadHandle); }

// The entry of a live handle. A stale or forged one is raised as the fault its use would be.
std::shared_ptr<CCodeHandle> LiveHandle(const CPoly& handle) {
    // This test comes first because it raises the fault. Another thread may still free the entry
    // before the lookup below, so callers must test the result for null too. The returned share
    // keeps the entry while they use it.
    if (!CodeHandleCode(handle)) return nullptr;
    return platform::HandleTable().Get<CCodeHandle>(handle.PtrValue(), kAtomCodeHandle);
}

// A handle of the routine's code that shares the routine; null when it has no code.
CPoly CodeHandleOf(const Routine* pRoutine) {
    if (!pRoutine || !pRoutine->m_pCode) return NullCode();
    const CCell* pCode = pRoutine->Code();
    // A raw routine pointer owns nothing, so the share is fetched through the code's address. The
    // caller must keep the routine from being replaced until then.
    return NewCodeHandle(pCode, RoutineOwner(pCode));
}

CPoly SfStringExecThread(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!SysfuncArgsFit(SfStringExecThread, pArgs, nArgs)) return SysfuncNeutralResult(thread, SfStringExecThread);
    // Compiles and starts in one step. The script gets a thread handle and no code handle, so it
    // has nothing to pass to CodeFree.
    return ThreadHandle(ExecStringOnThread(pArgs[0].Chars(), pArgs[0].Length()));
}

CPoly SfStringCompile(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!SysfuncArgsFit(SfStringCompile, pArgs, nArgs)) return SysfuncNeutralResult(thread, SfStringCompile);
    std::shared_ptr<Routine> pRoutine = CompileString(pArgs[0].Chars(), pArgs[0].Length());
    if (!pRoutine) return NullCode();
    // Marks the code as CodeFree's to free.
    pRoutine->m_nBusy = 1;
    // Read before the move: the order in which call arguments are evaluated is open, and pRoutine
    // might already be empty.
    const CCell* pCode = pRoutine->Code();
    return NewCodeHandle(pCode, std::move(pRoutine));
}

// Frees only what StringCompile made. A null handle is accepted silently, a pointer of another
// class or a handle freed before ends in a class error, and other code stays as it is after a
// message box.
CPoly SfCodeFree(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& handle = pArgs[0];
    if (handle.PtrClass() != kAtomCodeHandle)
        return PtrClassErrorExit(thread, SfCodeFree, handle, 1, kAtomCodeHandle);
    if (handle.PtrValue() == 0) return {};
    // The table is asked directly and not through LiveHandle, which would raise a fault for a
    // number freed before.
    platform::CHandleTable& table = platform::HandleTable();
    std::shared_ptr<CCodeHandle> pHandle =
        table.Get<CCodeHandle>(handle.PtrValue(), kAtomCodeHandle);
    if (!pHandle) {
        // Freed before: reported with the class its number has now, and nothing is freed twice.
        CPoly dead = CPoly::Pointer(handle.PtrValue(), table.ClassOf(handle.PtrValue()));
        return PtrClassErrorExit(thread, SfCodeFree, dead, 1, kAtomCodeHandle);
    }
    // The entry's share keeps the routine while it is read.
    const Routine* pRoutine = RoutineOfCode(pHandle->m_pCode);
    // Both marks are needed: m_nBusy is also set while CompileStoreFunction compiles, and the name
    // tells a compiled string from a named function.
    if (pRoutine && pRoutine->m_nBusy && pRoutine->m_nName == kAtomStringCompile) {
        // Only the handle's share goes: a thread still running the code holds its own. Code
        // that frees itself is still on this thread's stack: it stays until shut-down.
        if (CodeRunsOnThread(thread, pHandle->m_pCode))
            AddOldRoutine(RoutineOwner(pHandle->m_pCode));
        // Its timer goes too; the timer's share of the code goes with it.
        KillCodeTimer(pHandle->m_pCode);
        // Comes after the steps that use the code. pHandle still holds the entry, so this share
        // ends only when the function returns; code running on this thread needs the extra share
        // taken above to survive that.
        table.Free(handle.PtrValue());
        return {};
    }
    // Reached by code from GetCode, for example. The handle stays valid and the script goes on
    // with NIL.
    char text[kCodeTextSize];
    BufPrintFN(text, sizeof text, ".%s\nNot allocated by StringCompile()", handle.AsText());
    AppMessageBox(text, "Syscall.Cpp", __LINE__);
    return {};
}

CPoly SfCodeFlags(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& handle = pArgs[0];
    if (handle.PtrClass() != kAtomCodeHandle)
        return PtrClassErrorExit(thread, SfCodeFlags, handle, 1, kAtomCodeHandle);
    std::shared_ptr<CCodeHandle> pHandle = LiveHandle(handle);
    const Routine* pRoutine = pHandle ? RoutineOfCode(pHandle->m_pCode) : nullptr;
    // The -1 stands for a handle with no routine behind it.
    return CPoly::Int(pRoutine ? int32_t(pRoutine->m_nFlags) : -1);
}

CPoly SfGetCode(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The table may replace the FUNCTION on another thread: its share is taken under the lock.
    CSourceLockGuard lock(SourceLock());
    // The new handle is complete before the lock goes. Until it has its share, the routine found
    // here could be destroyed by a replacement.
    return CodeHandleOf(SysfuncRoutineInvalid(SfGetCode, pArgs[0]));
}

// Gives 0 for an empty string and for a value that is neither symbol nor string; the caller treats
// 0 as no name.
uint32_t AtomOfName(const CPoly& name) {
    if (name.m_nTag == kPolySymbol) return name.Atom();
    if (name.m_nTag == kPolyString && name.Length())
        return Symbols.Add(name.Chars(), name.Length());
    return 0;
}

// With NIL as second argument the first names a function; otherwise the first names a method and
// the second its class, and both names must be usable.
CPoly SfGetStrings(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    std::shared_ptr<Routine> pRoutine;
    {
        CSourceLockGuard lock(SourceLock());
        const CCell* pCode = nullptr;
        if (pArgs[1].m_nTag == kPolyNil) {
            if (Routine* pFound = SysfuncRoutineInvalid(SfGetStrings, pArgs[0]))
                pCode = pFound->Code();
        } else if (uint32_t nMethod = AtomOfName(pArgs[0]), nClass = AtomOfName(pArgs[1]);
                   nMethod && nClass) {
            pCode = ClassTable.LoadMethod(nMethod, nClass);
        }
        // With this share the strings can be read after the lock is released.
        if (pCode) pRoutine = RoutineOwner(pCode);
    }
    std::vector<CPoly> strings;
    // Empty slots are skipped, so positions in the result may differ from those in the routine:
    // the slots "a", null, "b" give an array of two.
    if (pRoutine)
        for (uint32_t i = 0; i < pRoutine->m_nStringCount; ++i)
            if (const char* pChars = pRoutine->m_ppStrings[i].get())
                // Constants are static: never freed while the routine lives, never collected.
                strings.push_back(CPoly::String(pChars, uint32_t(std::strlen(pChars))));
    // When no routine was found, the array is built from zero elements.
    return ArrayBuildFrom(thread, strings.data(), uint32_t(strings.size()));
}

CPoly SfCodeExecThread(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& handle = pArgs[0];
    if (handle.PtrClass() != kAtomCodeHandle)
        return PtrClassErrorExit(thread, SfCodeExecThread, handle, 1, kAtomCodeHandle);
    std::shared_ptr<CCodeHandle> pHandle = LiveHandle(handle);
    // Covers an entry that went away on another thread: no thread is started.
    if (!pHandle) return ThreadHandle(0);
    // The thread shares the code's owner, so a CodeFree meanwhile leaves its code alone.
    return ThreadHandle(StartCodeThread(pHandle->m_pCode, pHandle->m_pOwner, "CodeExecThread"));
}

// Compiles first, without the source lock, and touches the store and the routine table only after
// success. The result is the error text, or an empty string when the function was stored.
CPoly SfCompileStoreFunction(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!SysfuncArgsFit(SfCompileStoreFunction, pArgs, nArgs)) return SysfuncNeutralResult(thread, SfCompileStoreFunction);
    // CompileFunction takes a zero-terminated text, hence the copy; the same copy is stored later.
    std::string strText(pArgs[0].Chars(), pArgs[0].Length());
    std::string strError;
    auto pRoutine = std::make_shared<Routine>();
    {
        CCompiler c(CompilerUserOptions);
        c.m_aOptions[kOptRefresh] = kRefreshStoreCompiled;
        c.m_aOptions[kOptQuiet] = 1;
        // Collects the messages for the result. The string is declared outside the block so that
        // it outlives the compiler.
        c.SetErrorText(&strError);
        pRoutine->m_nBusy = 1;
        // Success needs all three: a true result, an error count of 0 and code in the routine.
        // Otherwise the function returns here, and the earlier version stays in use.
        if (!CompileFunction(c, strText.c_str(), *pRoutine, nullptr) || c.m_nErrors ||
            !pRoutine->m_pCode) {
            pRoutine.reset();
            if (strError.size() >= kStoreErrorSize) strError.resize(kStoreErrorSize - 1);
            // strError ends with this call, so the script gets a copy made for its thread.
            return sim::NewStringCopy(thread, strError.data(), uint32_t(strError.size()));
        }
    }
    // The mark is cleared before the table makes the routine visible to other threads.
    pRoutine->m_nBusy = 0;
    // The name comes from the compiled routine, not from an argument, and serves as key for both
    // the stored source and the table.
    const uint32_t nName = pRoutine->m_nName;
    std::shared_ptr<Routine> pOld;
    {
        CSourceLockGuard lock(SourceLock());
        // Storing drops the FUNCTION compiled from the old text; the new routine takes its place.
        if (std::shared_ptr<CAkasha> pStore = TheAkasha())
            pStore->StoreSource(kSourceFunction, GetAtomText(nName), nullptr, strText.data(),
                                int32_t(strText.size()));
        // In the opposite order, storing the source would drop the new routine. Both steps share
        // one lock, so other holders of the lock see the old pair or the new one.
        if (CRoutineTable* pTable = RoutineTable()) pOld = pTable->Replace(nName, pRoutine);
        // The replaced routine is handed on rather than destroyed here, as a thread may still be
        // running its code.
        if (pOld) AddOldRoutine(std::move(pOld));
    }
    return CPoly::String(EmptyString(), 0);
}

CPoly SfImportSource(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!SysfuncArgsFit(SfImportSource, pArgs, nArgs)) return SysfuncNeutralResult(thread, SfImportSource);
    // The path goes through the access check before the store is asked to read the file.
    std::filesystem::path host = CheckPathAccess(pArgs[0].Chars());
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    // Without a store nothing is imported, which counts as 0.
    if (!pStore) return CPoly::Int(0);
    // NIL counts as false, so a call may give just the file name. With the arguments (file, NIL,
    // TRUE) refresh is off and preserve is on.
    auto flag = [](const CPoly& v) { return v.m_nTag != kPolyNil && v.m_nWord1 != 0; };
    uint64_t nRead = pStore->ImportSourceFile(host, flag(pArgs[1]), true, flag(pArgs[2]));
    return CPoly::Int(int32_t(nRead));
}

}  // namespace

// The CAP_ bits follow what a function does: making, handing out, starting or freeing code carries
// CAP_EXEC, storing source carries both CAP_READ and CAP_WRITE. Where min is 1, the arguments
// after the first may be left out.
std::span<SysfuncRecord> CodeHandleSysfuncTable() {
    static SysfuncRecord table[] = {
        SysfuncMake(
            {.name = "StringExecThread",
             .handler = SfStringExecThread,
             .args = {S},
             .result = P,
             .cls = CAP_EXEC,
             .help =
                 "(s) handle of Thread, which starts executing <s> after compiling\nsee "
                 "StringExec(), StringCompile(), FunctionExec(), CodeExec(),\nCodeExecThread(), "
                 "Thread(), ThreadCount(), ThreadExitHook()"}),
        SysfuncMake(
            {.name = "StringCompile",
             .handler = SfStringCompile,
             .args = {S},
             .result = P,
             .cls = CAP_EXEC,
             .help = "(s) CodeHandle of compiled <s>\nif <s> starts with '.', it is treated as a "
                     "statement instead of an expression\nsee CodeFree(), GetCode(), CodeExec(), "
                     "CodeExecThread(), Thread(),\nAEval(), AEvalA(), SetTimerCode(), CodeFlags(), "
                     "CompileStoreFunction()"}),
        SysfuncMake(
            {.name = "CodeFree",
             .handler = SfCodeFree,
             .args = {P},
             .result = kPolyNil,
             .cls = CAP_EXEC,
             .help = "(CodeHandle) free <CodeHandle>, which was allocated by StringCompile()\nsee "
                     "StringCompile(), CodeFlags()"}),
        SysfuncMake(
            {.name = "CodeFlags",
             .handler = SfCodeFlags,
             .args = {P},
             .result = SYSFUNC_MINUS1 | kPolyInt,
             .cls = CAP_QUERY,
             .help = "(CodeHandle) security flags of <CodeHandle>\nsee StringCompile(), GetCode(), "
                     "CodeExec(), CodeExecThread(),\nSysFunctionTypeString()"}),
        SysfuncMake(
            {.name = "GetCode",
             .handler = SfGetCode,
             .args = {kRoutineArg},
             .result = P,
             .cls = CAP_EXEC,
             .help = "(s/symFunction) CodeHandle of Function <s/symFunction>\nsee StringCompile(), "
                     "GetStrings(), CodeExec(), CodeExecThread(), Thread(), AEval(), AEvalA(),\n"
                     "SetTimerCode(), Routine(), CodeFlags()"}),
        SysfuncMake({.name = "GetStrings",
                     .handler = SfGetStrings,
                     .args = {kRoutineArg, kPolySymbolString},
                     .result = kPolyArray,
                     .cls = CAP_READ,
                     .min = 1,
                     .help = "(s/symFunction) string constants of Function <s/symFunction>\nsee "
                             "StringCompile(), GetCode(), Routine(), CodeFlags()"}),
        SysfuncMake({.name = "CodeExecThread",
                     .handler = SfCodeExecThread,
                     .args = {P},
                     .result = P,
                     .cls = CAP_EXEC,
                     .help =
                         "(CodeHandle) handle of Thread, which starts executing <CodeHandle>\nsee "
                         "CodeExec(), StringCompile(), GetCode(), Thread(), ThreadCount(),\n"
                         "SetTimerCode(), CodeFlags(), ThreadExitHook()"}),
        SysfuncMake(
            {.name = "CompileStoreFunction",
             .handler = SfCompileStoreFunction,
             .args = {S},
             .result = S,
             .cls = CAP_READ | CAP_WRITE,
             .help = "(sSource) compiles function <sSource>\nif successful, source is stored, else "
                     "returns error string\nsee ImportSource(), StringCompile(), "
                     "ProvideAllFunctions()"}),
        SysfuncMake(
            {.name = "ImportSource",
             .handler = SfImportSource,
             .args = {S, B, B},
             .result = kPolyInt,
             .cls = CAP_READ | CAP_WRITE,
             .min = 1,
             .help =
                 "(sFile, [bRefresh], [bPreserve]) is contents of <sFile> stored as source\n"
                 "<sFile> may contain any number of any entities\nIf <bRefresh>, only existing "
                 "entities are refreshed\nIf <bPreserve>, existing entities are not overwritten\n"
                 "see RetrieveSource(), CopySource(), IsSource(), CompileStoreFunction(), "
                 "DeleteSource()"}),
    };
    return table;
}
