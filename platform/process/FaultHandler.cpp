/*
 * Catches hardware fault signals, describes each as an SFault and lets the installed handler
 * choose what follows. OnFault builds the description through FaultOf, calls the handler, then
 * either hands the signal to the handling saved at installation or ends the process. Signal
 * handlers belong to the whole process but an alternate stack to one thread, so a thread other
 * than the installing one needs its own CAltSignalStack. The output functions work on bare
 * descriptors, which keeps locks and allocation out of the handler.
 */
#include "platform/process/FaultHandler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace platform {

namespace {

constexpr size_t kAltStackSize = 256 * 1024;
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

std::atomic<FaultHandler> g_fnHandler{nullptr};
// Filled by InstallFaultHandler in the order of kFaultSignals; SignalSlot finds the entry for a
// signal.
struct sigaction g_previousActions[std::size(kFaultSignals)];
alignas(64) char g_mainAltStack[kAltStackSize];

int SignalSlot(int nSignal) {
    for (size_t i = 0; i < std::size(kFaultSignals); ++i)
        if (kFaultSignals[i] == nSignal) return int(i);
    return -1;
}

EFaultKind FloatKind(int nCode) {
    switch (nCode) {
        case FPE_INTDIV:
            return EFaultKind::IntDivide;
        case FPE_INTOVF:
            return EFaultKind::IntOverflow;
        case FPE_FLTDIV:
            return EFaultKind::FloatDivide;
        case FPE_FLTOVF:
            return EFaultKind::FloatOverflow;
        case FPE_FLTUND:
            return EFaultKind::FloatUnderflow;
        case FPE_FLTRES:
            return EFaultKind::FloatInexact;
        case FPE_FLTSUB:
            return EFaultKind::FloatSubscript;
        default:
            return EFaultKind::FloatInvalid;
    }
}

SFault FaultOf(int nSignal, const siginfo_t* pInfo, ucontext_t* pContext) {
    SFault fault;
    fault.m_pContext = pContext;
#if defined(__x86_64__)
    const mcontext_t& machine = pContext->uc_mcontext;
    fault.m_nIp = uintptr_t(machine.gregs[REG_RIP]);
    fault.m_nSp = uintptr_t(machine.gregs[REG_RSP]);
    // The kernel may leave fpregs null when it saved no floating-point state; the field then stays
    // 0.
    if (machine.fpregs) fault.m_nFpuIp = uintptr_t(machine.fpregs->rip);
    // Bit 1 of the page fault's error code: the access was a write.
    bool bWrite = (machine.gregs[REG_ERR] & 2) != 0;
#else
    bool bWrite = false;
#endif
    switch (nSignal) {
        case SIGSEGV:
            fault.m_kind = EFaultKind::Access;
            fault.m_nAddress = reinterpret_cast<uintptr_t>(pInfo->si_addr);
            fault.m_bWrite = bWrite;
            break;
        case SIGBUS:
            fault.m_kind = pInfo->si_code == BUS_ADRALN ? EFaultKind::Misaligned : EFaultKind::Bus;
            fault.m_nAddress = reinterpret_cast<uintptr_t>(pInfo->si_addr);
            break;
        case SIGILL:
            fault.m_kind = pInfo->si_code == ILL_PRVOPC || pInfo->si_code == ILL_PRVREG
                               ? EFaultKind::PrivilegedInstruction
                               : EFaultKind::IllegalInstruction;
            break;
        // Of the signals in kFaultSignals only SIGFPE is left here; a signal added there needs a
        // case of its own.
        default:
            fault.m_kind = FloatKind(pInfo->si_code);
            break;
    }
    return fault;
}

// Continuing the search: the handling that was there before ours, in the end the system's.
void PassOn(int nSignal, siginfo_t* pInfo, void* pContext) {
    const struct sigaction& previous = g_previousActions[SignalSlot(nSignal)];
    // The two handler fields may share storage, so the flag must say which one is valid before
    // either is read.
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) previous.sa_sigaction(nSignal, pInfo, pContext);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(nSignal);
    }
    // Reached even when the earlier handler returned or the signal was ignored: returning to the
    // faulting instruction would only raise the fault again. With the default action set, raise
    // ends the process at once, as SA_NODEFER leaves the signal unblocked.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(nSignal, &fallback, nullptr);
    raise(nSignal);
}

void OnFault(int nSignal, siginfo_t* pInfo, void* pVoidContext) {
    // The handler's own system calls may change errno, which the interrupted code or the earlier
    // handling may still read.
    int nSavedErrno = errno;
    FaultHandler fn = g_fnHandler.load();
    EFaultAction action = EFaultAction::PassOn;
    if (fn) action = fn(FaultOf(nSignal, pInfo, static_cast<ucontext_t*>(pVoidContext)));
    errno = nSavedErrno;
    // For End the status tells the signal: SIGSEGV, 11 on Linux, gives 139. _exit runs no exit
    // handlers or destructors, which could touch the broken state.
    if (action == EFaultAction::PassOn) {
        PassOn(nSignal, pInfo, pVoidContext);
        return;
    }
    // Execution cannot continue at a hardware fault: the handler ends the process.
    _exit(128 + nSignal);
}

}  // namespace

void InstallFaultHandler(FaultHandler fn) {
    // Stored before the signals are hooked, so that a fault arriving in between finds the handler.
    // Installing twice without a removal would save OnFault as its own predecessor.
    g_fnHandler.store(fn);
    stack_t altStack{};
    altStack.ss_sp = g_mainAltStack;
    altStack.ss_size = sizeof g_mainAltStack;
    sigaltstack(&altStack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    // SA_NODEFER lets a fault inside the handler reach it again (a nested report).
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kFaultSignals); ++i)
        sigaction(kFaultSignals[i], &action, &g_previousActions[i]);
}

// Only the signal actions go back; the thread keeps its alternate stack.
void RemoveFaultHandler() {
    for (size_t i = 0; i < std::size(kFaultSignals); ++i)
        sigaction(kFaultSignals[i], &g_previousActions[i], nullptr);
}

void CleanFaultFpu(const SFault& fault) {
#if defined(__x86_64__)
    auto* pContext = static_cast<ucontext_t*>(fault.m_pContext);
    if (!pContext || !pContext->uc_mcontext.fpregs) return;
    // This changes the saved registers, not the live ones, so it takes effect when the context is
    // resumed. The low six bits of 0x037F mask the x87 exceptions; bits 7 to 12 of 0x1F80 do so
    // for SSE, with its flag bits clear.
    pContext->uc_mcontext.fpregs->cwd = 0x037F;
    pContext->uc_mcontext.fpregs->swd = 0;
    pContext->uc_mcontext.fpregs->mxcsr = 0x1F80;
#else
    (void)fault;
#endif
}

CAltSignalStack::CAltSignalStack() {
    void* pStack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    // On failure m_pStack stays null, the thread keeps the stack it had, and the destructor does
    // nothing.
    if (pStack == MAP_FAILED) return;
    stack_t altStack{};
    altStack.ss_sp = pStack;
    altStack.ss_size = kAltStackSize;
    stack_t previous{};
    if (sigaltstack(&altStack, &previous) != 0) {
        munmap(pStack, kAltStackSize);
        return;
    }
    m_pStack = pStack;
    m_nSize = kAltStackSize;
    m_pPrevious = previous.ss_sp;
    m_nPreviousSize = previous.ss_size;
    m_nPreviousFlags = previous.ss_flags;
}

CAltSignalStack::~CAltSignalStack() {
    if (!m_pStack) return;
    // The stack the thread had before, or none (the saved state says SS_DISABLE then).
    stack_t previous{};
    previous.ss_sp = m_pPrevious;
    previous.ss_size = m_nPreviousSize;
    // Only SS_DISABLE is carried over, since the saved flags may also hold state that is not a
    // setting.
    previous.ss_flags = m_nPreviousFlags & SS_DISABLE;
    // Must come before the unmapping, or a signal in between would run on memory that is gone.
    sigaltstack(&previous, nullptr);
    munmap(m_pStack, m_nSize);
}

int OpenFaultOutput(const char* pszPath) {
    if (!pszPath) return -1;
    // Not waiting for a reader: a named pipe at the path is refused, like every file that is
    // not a plain one.
    int fd = open(pszPath, O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    // Non-blocking mode served only the open; it is taken off again so that later writes behave
    // normally.
    int nFlags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || nFlags < 0 ||
        fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void WriteFaultOutput(int nOutput, const char* pData, size_t nSize) {
    if (nOutput < 0) return;
    while (nSize) {
        ssize_t nDone = write(nOutput, pData, nSize);
        if (nDone < 0 && errno == EINTR) continue;
        // Gives up without a report, as a fault handler has nobody to tell; the file then holds
        // the part written so far.
        if (nDone <= 0) return;
        pData += nDone;
        nSize -= size_t(nDone);
    }
}

void CloseFaultOutput(int nOutput) {
    if (nOutput >= 0) close(nOutput);
}

}  // namespace platform
