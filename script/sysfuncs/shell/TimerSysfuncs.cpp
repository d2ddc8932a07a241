#include "script/sysfuncs/shell/TimerSysfuncs.h"

#include <memory>
#include <string>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "platform/threads/TimerService.h"
#include "script/compiler/Routine.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimExec.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/basic/RuntimeSysfuncs.h"
#include "script/sysfuncs/shell/ShellCalls.h"

namespace {

// The owner pseudo-handles of MessageBox.
constexpr int32_t HWND_MAIN = 0x10000;
constexpr int32_t HWND_LOG = 0x10001;
constexpr int32_t HWND_XFER = 0x10002;
constexpr int32_t HWND_EDIT = 0x10003;

// Open while no timer script runs; only the main thread touches it. A tick that finds it closed
// is lost, so a timer callback never nests inside another.
bool g_bTimerGate = true;

// Runs one timer script with the gate closed. Its result is discarded: it is not kept past the
// run, so no value of the heap outlives its collection here.
template <class Run>
void RunTimerScript(Run&& run) {
    RunThroughTimerGate([&] {
        CPoly result;
        run(result);
    });
}

// The interval of a timer call: INT or REAL (rounded), anything else none.
int32_t Interval(const CPoly& value) {
    if (value.m_nTag != kPolyInt && value.m_nTag != kPolyReal) return 0;
    return sysfuncs::RoundedIntArg(value);
}

int64_t CodeTimerId(const CCell* pCode) { return int64_t(reinterpret_cast<uintptr_t>(pCode)); }

CPoly SfSetTimerCode(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (ExitSystem.load()) return CPoly::Bool(0);
    const CPoly& handle = pArgs[0];
    if (handle.m_nTag != kPolyPointer) {
        SysfuncArgTypeError(SfSetTimerCode, pArgs, nArgs);
        return CPoly::Bool(0);
    }
    if (handle.PtrClass() != kAtomCodeHandle) {
        SysfuncPtrClassError(SfSetTimerCode, handle, kAtomCodeHandle);
        return CPoly::Bool(0);
    }
    if (handle.PtrValue() == 0) return CPoly::Bool(0);
    platform::CHandleTable& table = platform::HandleTable();
    std::shared_ptr<CCodeHandle> pHandle =
        table.Get<CCodeHandle>(handle.PtrValue(), kAtomCodeHandle);
    if (!pHandle) {
        // Freed before: reported with the class its number has now.
        SysfuncPtrClassError(SfSetTimerCode,
                             CPoly::Pointer(handle.PtrValue(), table.ClassOf(handle.PtrValue())),
                             kAtomCodeHandle);
        return CPoly::Bool(0);
    }
    if (!pHandle->m_pCode || ScriptTimersRefused()) return CPoly::Bool(0);
    platform::CTimerService& timers = platform::MainTimers();
    int64_t nId = CodeTimerId(pHandle->m_pCode);
    int32_t nMs = Interval(pArgs[1]);
    if (nMs < 1) return CPoly::Bool(timers.KillTimer(kMainFrameTimerKind, nId));
    // The timer shares the code's owner, as a thread on the code does: freeing the handle leaves
    // the code alive until the timer goes.
    auto callback = [pCode = pHandle->m_pCode, pOwner = pHandle->m_pOwner](uint32_t, int64_t) {
        RunTimerScript([&](CPoly& result) { SimRunCode(pCode, result, CurrentRuntimeThread()); });
    };
    return CPoly::Bool(timers.SetTimer(kMainFrameTimerKind, nId, uint32_t(nMs), callback));
}

// The atom of the FUNCTION a timer runs: a SYMBOL's own, a STRING's interned, or a routine's
// name by the routine resolver (ROUTINE_HANDLE); 0 for none.
uint32_t TimerFunctionAtom(SysfuncHandler pHandler, const CPoly& value) {
    switch (value.m_nTag) {
    case kPolyNil:
        return 0;
    case kPolySymbol:
        return value.Atom();
    case kPolyString:
        return Symbols.Add(std::string(value.Chars(), value.Length()).c_str());
    default: {
        const Routine* pRoutine = SysfuncRoutineInvalid(pHandler, value);
        return pRoutine ? pRoutine->m_nName : 0;
    }
    }
}

CPoly SfSetTimerFunction(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (ExitSystem.load()) return CPoly::Bool(0);
    uint32_t nAtom = TimerFunctionAtom(SfSetTimerFunction, pArgs[0]);
    if (!nAtom || ScriptTimersRefused()) return CPoly::Bool(0);
    platform::CTimerService& timers = platform::MainTimers();
    // Negated, so that it never meets a code timer's id.
    int64_t nId = -int64_t(nAtom);
    int32_t nMs = Interval(pArgs[1]);
    if (nMs <= 0) return CPoly::Bool(timers.KillTimer(kMainFrameTimerKind, nId));
    auto callback = [](uint32_t, int64_t nTimerId) {
        RunTimerScript([&](CPoly& result) { SimRunFunction(uint32_t(-nTimerId), result); });
    };
    return CPoly::Bool(timers.SetTimer(kMainFrameTimerKind, nId, uint32_t(nMs), callback));
}

CPoly SfProgressDlgStart(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (ZombieMode.load()) return CPoly::Bool(1);
    std::string strCaption = "Progress";
    if (!pArgs[0].IsNil()) {
        CStringSpan text = pArgs[0].AsStringSpan();
        strCaption.assign(text.m_pChars, text.m_nLength);
    }
    OpenProgressDlg(strCaption);
    return CPoly::Bool(1);
}

CPoly SfProgressDlgSet(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (ZombieMode.load()) return CPoly::Bool(1);
    return CPoly::Bool(SetProgressDlgPos(pArgs[0].AsInt()));
}

CPoly SfProgressDlgClose(RuntimeThread&, CPoly*, uint32_t) {
    if (!ZombieMode.load()) ProgressDlgClose();
    return {};
}

// The window that owns a box: NIL lets the shell choose; the pseudo-handles name the program's
// windows (none when the window does not exist); any other number must be a live handle of the
// handle table, 0 and unknown numbers meaning no owner. Main thread.
uint32_t BoxOwner(const CPoly& hWnd) {
    if (hWnd.IsNil()) {
        return ShellPort()->OwnerWindow();
    }
    CPoly value = hWnd;
    int32_t nWindow = value.AsInt();
    switch (nWindow) {
    case HWND_MAIN:
        return MainFrameWindow.load();
    case HWND_LOG:
        return ShellPort()->LogViewWindow();
    case HWND_XFER:
        return 0;
    case HWND_EDIT:
        return ToolkitPort()->ConsoleWindow();
    default:
        return nWindow > 0 && platform::HandleTable().ClassOf(uint32_t(nWindow)) ? uint32_t(nWindow)
                                                                                : 0;
    }
}

// The toolkit is single-threaded: a script thread's box is shown on the main thread while the
// script thread waits for the answer.
CPoly SfMessageBox(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::string strText = pArgs[0].AsText();
    bool bCaption = pArgs[1].m_nTag == kPolyString;
    std::string strCaption = bCaption ? std::string(pArgs[1].Chars(), pArgs[1].Length()) : "";
    uint32_t nType = pArgs[2].m_nTag == kPolyInt ? uint32_t(pArgs[2].IntValue()) : 0;
    if (ZombieMode.load()) return CPoly::Int(IDOK);
    CPoly hWnd = pArgs[3];
    int nAnswer = IDOK;
    RunOnMainThread(
        [&] {
            uint32_t nOwner = BoxOwner(hWnd);
            const char* pszCaption = bCaption ? strCaption.c_str() : nullptr;
            nAnswer =
                ShellPort()->MessageBox(strText, pszCaption, nType | MB_SETFOREGROUND, nOwner);
        },
        0);
    return CPoly::Int(nAnswer);
}

}  // namespace

bool RunThroughTimerGate(const std::function<void()>& fn) {
    if (!g_bTimerGate) return false;
    g_bTimerGate = false;
    struct CReopen {
        ~CReopen() { g_bTimerGate = true; }
    } reopen;
    fn();
    return true;
}

bool ScriptTimersRefused() { return ExitSystem.load() != 0 || MainFrameWindow.load() == 0; }

void KillCodeTimer(const CCell* pCode) {
    int64_t nId = CodeTimerId(pCode);
    if (platform::IsMainThread()) {
        platform::MainTimers().KillTimer(kMainFrameTimerKind, nId);
        return;
    }
    if (!platform::MainTimers().HasTimer(kMainFrameTimerKind, nId)) return;
    platform::MainQueue().Post([nId] { platform::MainTimers().KillTimer(kMainFrameTimerKind, nId); });
}

void ScriptTimersExit() { platform::MainTimers().KillAll(kMainFrameTimerKind); }

std::span<SysfuncRecord> TimerSysfuncTable() {
    static SysfuncRecord table[] = {
        SysfuncMake(
            {.name = "SetTimerCode",
             .handler = SfSetTimerCode,
             .args = {kPolyPointer, kPolyNumber},
             .result = kPolyBool,
             .cls = CAP_EXEC,
             .min = 1,
             .help =
                 "(CodeHandle, [nMs]) is Timer cleared /\nset to <nMs> Milliseconds for execution "
                 "of "
                 "<CodeHandle>\nsee SetTimerFunction(), CodeExec(), StringCompile(), GetCode(),\n"
                 "CodeExecThread(), Thread(), AEval(), AEvalA(), ActorSetTimer(), "
                 "GroupSetTimer(),\n"
                 "CodeFlags()"}),
        SysfuncMake(
            {.name = "SetTimerFunction",
             .handler = SfSetTimerFunction,
             .args = {kPolySymbol | kPolyString | kPolyPointer, kPolyNumber},
             .result = kPolyBool,
             .cls = CAP_EXEC,
             .min = 1,
             .help =
                 "(symFunction, [nMs]) is Timer cleared /\nset to <nMs> Milliseconds for execution "
                 "of "
                 "<symFunction>\nsee SetTimerCode(), FunctionExec(), ActorSetTimer(), Routine(), "
                 "GroupSetTimer()"}),
        SysfuncMake({.name = "ProgressDlgStart",
                     .handler = SfProgressDlgStart,
                     .args = {0},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([sCaption])\nsee ProgressDlgSet(), ProgressDlgClose()"}),
        SysfuncMake({.name = "ProgressDlgSet",
                     .handler = SfProgressDlgSet,
                     .args = {kPolyInt},
                     .result = kPolyBool,
                     .help = "(nPercent)\nsee ProgressDlgStart(), ProgressDlgClose()"}),
        SysfuncMake({.name = "ProgressDlgClose",
                     .handler = SfProgressDlgClose,
                     .result = SYSFUNC_NOVALUE,
                     .help = "()\nsee ProgressDlgStart(), ProgressDlgSet()"}),
        SysfuncMake(
            {.name = "MessageBox",
             .handler = SfMessageBox,
             .args = {0, kPolyString, kPolyInt, kPolyInt},
             .result = kPolyInt,
             .min = 1,
             .help =
                 "(xText, [sCaption], [nType], [hWnd])\ndefault for <nType> is ##MB_OK\nOwner "
                 "window "
                 "may be given by <hWnd>, f.i. 0 ('no' owner, i.e. the application),\n##HWND_MAIN, "
                 "##HWND_LOG, ##HWND_XFER, ##HWND_EDIT\nResult represents the pressed button:\n"
                 "##IDABORT: Abort\n##IDCANCEL: Cancel\n##IDIGNORE: Ignore\n##IDNO: No button\n"
                 "##IDOK: OK\n##IDRETRY: Retry\n##IDYES: Yes\nsee SendMessage(), PostMessage(), "
                 "WIN SDK"}),
    };
    return table;
}
