/*
 * Turns program exceptions and hardware faults into trace log lines and, outside signal handlers,
 * message boxes, and decides how the program goes on. Program exceptions reach Report through
 * ReportException; faults arrive in OnFault, which builds the same kind of record from the signal.
 * Both share ReportNesting, which limits reports raised inside reports. Report's answer tells
 * OnFault whether to hand the signal to the earlier handler or to end the process.
 * InstallExceptionFilter prepares an alternate stack only for its calling thread, so other threads
 * need a CCrashThreadGuard.
 */
#include "base/CrashReport.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

#include "base/ErrorReport.h"
#include "base/LogFile.h"
#include "base/ModuleTable.h"
#include "base/StackScan.h"
#include "platform/ResourcePack.h"
#include "platform/Thread.h"

namespace {

constexpr size_t kLineSize = 256;  // a report line is cut to 255 characters
constexpr size_t kParamTextSize = 200;
constexpr uint32_t kNoticeId = 1038;
constexpr size_t kNoticeMax = 255;
constexpr char kNoticeFallback[] = "An exception occurred in the program.";
constexpr char kCaption[] = "Exception";
constexpr uint32_t kErrorBoxType = MB_ICONERROR | MB_SYSTEMMODAL | MB_SETFOREGROUND;
constexpr uint32_t kContinueBoxType =
    MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL | MB_SETFOREGROUND;
// The handler needs a stack of its own, because after a stack overflow the thread's normal one has
// no room left to run it.
constexpr size_t kAltStackSize = 256 * 1024;
// A fault this close to the low end of the thread's stack ran out of stack.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;

// The position in this list is also the index into g_previousActions.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// ---- lines, built without allocation or the C library's formatter ----

class CLine {
public:
    // A null pointer adds nothing; Place relies on this for an address without a module.
    CLine& Text(const char* psz) {
        while (psz && *psz) Put(*psz++);
        return *this;
    }
    // At least nMinDigits digits, more when the value needs them.
    CLine& Hex(uint64_t nValue, int nMinDigits, bool bUpper) {
        const char* pszDigits = bUpper ? "0123456789ABCDEF" : "0123456789abcdef";
        char digits[16];
        int n = 0;
        // The loop runs at least once, so 0 gives one digit. Digits come out lowest first and are
        // written in reverse: 0x1A with four digits becomes 001A.
        do {
            digits[n++] = pszDigits[nValue & 15];
            nValue >>= 4;
        } while (nValue);
        for (int i = n; i < nMinDigits; ++i) Put('0');
        while (n) Put(digits[--n]);
        return *this;
    }
    // As the program's formatter writes %p: lower case, no leading zeros.
    CLine& Pointer(uint64_t nValue) { return Hex(nValue, 1, false); }
    CLine& Unsigned(uint64_t nValue) {
        // The largest 64-bit value has 20 decimal digits.
        char digits[20];
        int n = 0;
        do {
            digits[n++] = char('0' + nValue % 10);
            nValue /= 10;
        } while (nValue);
        while (n) Put(digits[--n]);
        return *this;
    }
    CLine& Signed(int64_t nValue) {
        if (nValue < 0) {
            Put('-');
            // Negating as unsigned also works for the smallest int64_t, whose positive counterpart
            // does not fit the signed type.
            return Unsigned(0 - uint64_t(nValue));
        }
        return Unsigned(uint64_t(nValue));
    }
    // " %04X:%08X %s" of an address; one that no module holds keeps its value as the offset.
    CLine& Place(uintptr_t nAddress) {
        uint32_t nSection = 0, nOffset = 0;
        const char* pszPath = FindAddressModule(nAddress, nSection, nOffset);
        Hex(pszPath ? nSection : 0, 4, true).Put(':');
        Hex(pszPath ? nOffset : nAddress, 8, true).Put(' ');
        return Text(pszPath);
    }
    CLine& Put(char ch) {
        // One byte stays free for the terminator, which is rewritten after each character, so
        // Data() is a valid string at any moment.
        if (m_nLength < kLineSize - 1) {
            m_szText[m_nLength++] = ch;
            m_szText[m_nLength] = 0;
        }
        return *this;
    }
    const char* Data() const { return m_szText; }
    size_t Length() const { return m_nLength; }

private:
    char m_szText[kLineSize] = {};
    size_t m_nLength = 0;
};

// Where the lines go: the trace log through its writer, or from a signal handler straight to
// the descriptor kept open for it.
class CReportSink {
public:
    explicit CReportSink(bool bInSignal) : m_bInSignal(bInSignal) {}
    void Write(const CLine& line) {
        if (!m_bInSignal) {
            DebugLogText(line.Data());
            return;
        }
        // write() may be called in a signal handler, unlike the log's own writer. With no open
        // descriptor the line is lost.
        int fd = TraceLogDescriptor();
        if (fd < 0) return;
        const char* p = line.Data();
        size_t n = line.Length();
        while (n) {
            // A partial write goes on with the rest and an interrupted one is repeated; any other
            // failure gives up, as there is nowhere to report it.
            ssize_t nDone = write(fd, p, n);
            if (nDone < 0 && errno == EINTR) continue;
            if (nDone <= 0) return;
            p += nDone;
            n -= size_t(nDone);
        }
    }

private:
    bool m_bInSignal;
};

// The floating-point state a resumed or unwound context starts from.
void CleanContextFpu(ucontext_t* pContext) {
#if defined(__x86_64__)
    // Program exceptions come with a null context. The values are the usual x87 and SSE defaults
    // with the floating-point exceptions masked and the status flags clear.
    if (!pContext || !pContext->uc_mcontext.fpregs) return;
    pContext->uc_mcontext.fpregs->cwd = 0x037F;
    pContext->uc_mcontext.fpregs->swd = 0;
    pContext->uc_mcontext.fpregs->mxcsr = 0x1F80;
#else
    (void)pContext;
#endif
}

// The report itself, the same for a program exception and, from the signal handler, for a
// hardware fault (then without boxes: nothing that may lock or allocate).
int Report(const CExceptionRecord& record, bool bInSignal, ucontext_t* pContext) {
    CReportSink sink(bInSignal);
    uint32_t nExit = ExitSystem.load();
    if (nExit == 2) return kExceptionExecuteHandler;
    if (nExit != 0) {
        sink.Write(CLine().Text("Sys: raise(SIGABRT) (ExitSystem: ").Unsigned(nExit).Text(")\n"));
        // Set before the raise, so that an exception arriving during the abort leaves at the first
        // test above instead of aborting again.
        ExitSystem.store(2);
        raise(SIGABRT);
    }

    // fetch_sub gives the old value, so one more is taken off to get the new one. An old value of
    // 3 gives level 2, a normal report; 2 gives level 1, reported as nested; 1 gives 0, which
    // writes nothing. Every return after this line must add the 1 back.
    int32_t nLevel = ReportNesting.fetch_sub(1) - 1;
    if (nLevel <= 0) {
        ReportNesting.fetch_add(1);
        // Only a fault that is no program exception, under a debugger and outside zombie mode, is
        // passed on.
        bool bHandle = !Debugger.load() || record.IsProgramCode() || ZombieMode.load();
        return bHandle ? kExceptionExecuteHandler : kExceptionContinueSearch;
    }
    bool bNested = nLevel == 1;
    if (bNested) sink.Write(CLine().Text("Exception in TROLM Exception()!\n"));

    sink.Write(CLine()
                   .Text("TROLM Exception ")
                   .Pointer(record.m_nCode)
                   .Text(" at ")
                   .Pointer(record.m_nIp)
                   .Text(" (")
                   .Pointer(record.m_nFpuIp)
                   .Text(")\n"));
    // The second bound protects the array when a record claims more parameters than it can hold.
    for (uint32_t i = 0; i < record.m_nParams && i < kMaxExceptionParams; ++i) {
        // Each parameter is printed as hex, as a signed number and as the text found at that
        // address, since it may be a number or a pointer.
        uintptr_t nParam = record.m_aParams[i];
        char text[kParamTextSize];
        // The first parameter of a program exception is the static text of its source file.
        SafeReadText(nParam, text, sizeof text, record.IsProgramCode() && i == 0);
        sink.Write(CLine()
                       .Unsigned(i)
                       .Text(": ")
                       .Hex(nParam, 8, true)
                       .Put(' ')
                       .Signed(int64_t(nParam))
                       .Put(' ')
                       .Text(text)
                       .Put('\n'));
    }
    sink.Write(CLine().Put(' ').Place(record.m_nIp).Put('\n'));
    sink.Write(CLine().Put('(').Place(record.m_nFpuIp).Text(")\n"));
    for (uint32_t i = 0; i < record.m_nStackCodes && i < kMaxStackCodes; ++i) {
        uintptr_t nWord = record.m_aStackCodes[i];
        uint32_t nSection = 0, nOffset = 0;
        const char* pszPath = FindAddressModule(nWord, nSection, nOffset);
        // Words that point into no known module are left out; the rest are possible return
        // addresses, not a proven call chain.
        if (!pszPath) continue;
        sink.Write(CLine()
                       .Put('.')
                       .Hex(nSection, 4, true)
                       .Put(':')
                       .Hex(nOffset, 8, true)
                       .Put(' ')
                       .Hex(nWord, 8, true)
                       .Put(' ')
                       .Text(pszPath)
                       .Put('\n'));
    }

    // Built once and used for both the log line and the box, so that the two agree.
    CLine message;
    message.Text(ExceptionName(record));
    message.Text(platform::IsMainThread() ? " in MainThread" : " in Thread");
    if (bNested) message.Text(" in TROLM Exception()!");
    sink.Write(CLine().Text(message.Data()).Put('\n'));

    // A box would lock and allocate, which a signal handler must not do.
    if (ShowInternal.load() && !bInSignal) {
        if (record.Continuable()) {
            message.Text("\nContinue?");
            if (ShowMessageBox(message.Data(), kCaption, kContinueBoxType) == IDYES) {
                ReportNesting.fetch_add(1);
                return kExceptionContinueExecution;
            }
        } else {
            ShowMessageBox(message.Data(), kCaption, kErrorBoxType);
        }
    }

    ReportNesting.fetch_add(1);
    // Tested after the lines are written, so the log has the fault even when a debugger takes it
    // over.
    if (Debugger.load() && !record.IsProgramCode() && !ZombieMode.load())
        return kExceptionContinueSearch;
    ResetFPU();
    // Changes the saved registers, not the live ones: the interrupted code gets them back when a
    // signal handler returns.
    CleanContextFpu(pContext);
    ResetFPU();
    // Bit 0 of ErrorMode passes the exception on after the report. Bit 1 is tested in
    // InstallExceptionFilter and keeps the handlers from being installed.
    return (ErrorMode.load() & 1) ? kExceptionContinueSearch : kExceptionExecuteHandler;
}

// ---- hardware faults ----

std::mutex g_installMutex;
bool g_bFilterInstalled = false;  // guarded by g_installMutex
// Filled while installing; PassOn reads it from the handler without the lock, since a handler must
// not wait for a mutex.
struct sigaction g_previousActions[std::size(kFaultSignals)];
alignas(64) char g_mainAltStack[kAltStackSize];

// PassOn uses the result unchecked, which holds because OnFault is installed only for the signals
// in the list.
int SignalSlot(int nSignal) {
    for (size_t i = 0; i < std::size(kFaultSignals); ++i)
        if (kFaultSignals[i] == nSignal) return int(i);
    return -1;
}

uint32_t FloatCode(int nCode) {
    switch (nCode) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            // Also the answer for FPE_FLTINV and codes not listed above.
            return 0xC0000090;
    }
}

// The fault as the exception the crash report knows: access violations with {0 read / 1 write,
// the address}, the others without parameters.
void FillFromSignal(CExceptionRecord& record, int nSignal, const siginfo_t* pInfo,
                    const ucontext_t* pContext) {
    // A fault is never offered for continuing, as the same instruction would fault again.
    record.m_nFlags = kExceptionNonContinuable;
    uintptr_t nAddress = reinterpret_cast<uintptr_t>(pInfo->si_addr);
#if defined(__x86_64__)
    const mcontext_t& machine = pContext->uc_mcontext;
    record.m_nIp = uintptr_t(machine.gregs[REG_RIP]);
    record.m_nSp = uintptr_t(machine.gregs[REG_RSP]);
    if (machine.fpregs) record.m_nFpuIp = uintptr_t(machine.fpregs->rip);
    // Bit 1 of the page fault's error code: the access was a write.
    bool bWrite = (machine.gregs[REG_ERR] & 2) != 0;
#else
    (void)pContext;
    bool bWrite = false;
#endif
    switch (nSignal) {
        case SIGSEGV: {
            CStackBounds stack = ThreadStack();
            // An overflow is assumed from 1 MiB below the stack's low end up to 64 KiB above it:
            // with a low end of 0x70000000, from 0x6FF00000 to 0x7000FFFF. The lower limit is
            // written as an addition so that it cannot wrap below zero. A high end of 0 means that
            // the bounds are unknown.
            if (stack.m_nHigh && nAddress < stack.m_nLow + kStackOverflowReach &&
                nAddress + kStackOverflowReach * 16 >= stack.m_nLow) {
                record.m_nCode = 0xC00000FD;
                return;
            }
            record.m_nCode = 0xC0000005;
            record.m_nParams = 2;
            record.m_aParams[0] = bWrite ? 1 : 0;
            record.m_aParams[1] = nAddress;
            return;
        }
        case SIGBUS:
            record.m_nCode = pInfo->si_code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
            record.m_nParams = 2;
            record.m_aParams[1] = nAddress;
            return;
        case SIGILL:
            record.m_nCode = pInfo->si_code == ILL_PRVOPC || pInfo->si_code == ILL_PRVREG
                                 ? 0xC0000096
                                 : 0xC000001D;
            return;
        default:
            record.m_nCode = FloatCode(pInfo->si_code);
            return;
    }
}

// Continuing the search: the handling that was there before ours, in the end the system's.
void PassOn(int nSignal, siginfo_t* pInfo, void* pContext) {
    int nSlot = SignalSlot(nSignal);
    const struct sigaction& previous = g_previousActions[nSlot];
    // The flag tells which of the two handler members is valid, as they may share storage.
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) previous.sa_sigaction(nSignal, pInfo, pContext);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(nSignal);
    }
    struct sigaction fallback {};
    // If the earlier handler returns, or there was none, the default action is restored and the
    // signal raised again, so the system ends the process with the true signal. SA_NODEFER keeps
    // the signal unblocked, so the raise works at once.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(nSignal, &fallback, nullptr);
    raise(nSignal);
}

void OnFault(int nSignal, siginfo_t* pInfo, void* pVoidContext) {
    // Writing the report can change errno, which an earlier handler called from PassOn should find
    // as it was.
    int nSavedErrno = errno;
    auto* pContext = static_cast<ucontext_t*>(pVoidContext);
    CExceptionRecord record;
    FillFromSignal(record, nSignal, pInfo, pContext);
    // The scan starts at the stack pointer of the faulting code, since the handler itself runs on
    // another stack.
    CaptureStackCodes(record, record.m_nSp, true);
    int nResult = Report(record, true, pContext);
    errno = nSavedErrno;
    // Any other answer ends in _exit, which skips destructors and exit handlers that may not run
    // in a signal handler. The exit code follows the shell's habit: signal 11 gives 139.
    if (nResult == kExceptionContinueSearch) {
        PassOn(nSignal, pInfo, pVoidContext);
        return;
    }
    // Execution cannot continue at a hardware fault: the report ends the process.
    _exit(128 + nSignal);
}

// ---- the terminate hook ----

std::mutex g_terminateMutex;
bool g_bTerminateInstalled = false;  // guarded by g_terminateMutex
std::atomic<std::terminate_handler> g_fnPreviousTerminate{nullptr};

}  // namespace

int ReportException(const CExceptionRecord& record) {
    // Addresses can be named only once the table exists. The fault path does not build it, as
    // InstallExceptionFilter has done so beforehand.
    EnsureModuleTable();
    return Report(record, false, nullptr);
}

int ExceptionFilter(const CExceptionRecord& record) {
    std::optional<std::string> strNotice = platform::ResourceString(kNoticeId);
    std::string strText = strNotice ? strNotice->substr(0, kNoticeMax) : kNoticeFallback;
    // The user sees the notice before any report line is written.
    ShowMessageBox(strText.c_str(), kCaption, kErrorBoxType);
    return ReportException(record);
}

CExceptionRecord CurrentExceptionRecord() {
    CExceptionRecord record;
    std::exception_ptr pCurrent = std::current_exception();
    // Outside a catch block, with nothing in flight, the record keeps its initial values.
    if (!pCurrent) return record;
    try {
        // Throwing it again is the way to learn its type: a CAppException brings its own record,
        // anything else becomes kCppException without the chance to continue.
        std::rethrow_exception(pCurrent);
    } catch (const CAppException& e) {
        return e.Record();
    } catch (...) {
        record.m_nCode = kCppException;
        record.m_nFlags = kExceptionNonContinuable;
    }
    return record;
}

int ReportCurrentException() { return ReportException(CurrentExceptionRecord()); }

bool InstallExceptionFilter() {
    if (ErrorMode.load() & 2) return false;
    std::lock_guard lock(g_installMutex);
    if (g_bFilterInstalled) return true;
    // The module table and the stack bounds are made before the handlers are installed, because a
    // fault may need them at once and the handler cannot build them.
    BuildModuleTable();
    RecordThreadStack();
    stack_t altStack{};
    altStack.ss_sp = g_mainAltStack;
    altStack.ss_size = sizeof g_mainAltStack;
    // Applies to the calling thread only.
    sigaltstack(&altStack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    // SA_NODEFER lets a fault inside the report reach the report again, as a nested one.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kFaultSignals); ++i)
        sigaction(kFaultSignals[i], &action, &g_previousActions[i]);
    g_bFilterInstalled = true;
    return true;
}

void RemoveExceptionFilter() {
    std::lock_guard lock(g_installMutex);
    // Without this test a second call would put back actions that someone may have replaced since.
    if (!g_bFilterInstalled) return;
    for (size_t i = 0; i < std::size(kFaultSignals); ++i)
        sigaction(kFaultSignals[i], &g_previousActions[i], nullptr);
    g_bFilterInstalled = false;
}

void OVterminate() {
    DebugLogText("OVterminate()\n");
    // Nothing caught it: this is where the program's filter sees it.
    if (std::current_exception()) ExceptionFilter(CurrentExceptionRecord());
    // An earlier handler is not supposed to return; abort() ends the process if it does or if
    // there is none.
    if (std::terminate_handler fnPrevious = g_fnPreviousTerminate.load()) fnPrevious();
    std::abort();
}

bool InstallTerminateHook() {
    std::lock_guard lock(g_terminateMutex);
    // A second install would save OVterminate as its own predecessor, and it would then call
    // itself without end.
    if (!g_bTerminateInstalled) {
        g_fnPreviousTerminate.store(std::set_terminate(OVterminate));
        g_bTerminateInstalled = true;
    }
    return true;
}

void RemoveTerminateHook() {
    std::lock_guard lock(g_terminateMutex);
    if (!g_bTerminateInstalled) return;
    std::set_terminate(g_fnPreviousTerminate.exchange(nullptr));
    g_bTerminateInstalled = false;
}

// Must be created and destroyed on the thread it serves, since the recorded bounds and the
// alternate stack belong to that thread.
CCrashThreadGuard::CCrashThreadGuard() {
    RecordThreadStack();
    void* pStack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    // Without memory the thread goes on with the signal stack it had; m_pStack stays unset, which
    // tells the destructor to restore nothing.
    if (pStack == MAP_FAILED) return;
    stack_t altStack{};
    altStack.ss_sp = pStack;
    altStack.ss_size = kAltStackSize;
    if (sigaltstack(&altStack, &m_previous) != 0) {
        munmap(pStack, kAltStackSize);
        return;
    }
    m_pStack = pStack;
    m_nSize = kAltStackSize;
}

CCrashThreadGuard::~CCrashThreadGuard() {
    ForgetThreadStack();
    if (!m_pStack) return;
    // The stack the thread had before, or none (the saved state says SS_DISABLE then).
    m_previous.ss_flags &= SS_DISABLE;
    // The old stack is put back before the memory is unmapped, or a signal in between would run on
    // a stack that is gone.
    sigaltstack(&m_previous, nullptr);
    munmap(m_pStack, m_nSize);
}
