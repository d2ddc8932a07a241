#pragma once

#include <cstddef>
#include <cstdint>

// The host side of the crash report: handlers for the hardware faults (invalid memory access,
// bus error, arithmetic fault, illegal instruction) that run on an alternate signal stack, and
// an output that a handler may write to. Everything a handler calls here is async-signal-safe.
namespace platform {

// What went wrong, in the host's terms.
enum class EFaultKind {
    Access,                 // memory that may not be read or written
    Misaligned,             // an access the bus refuses for its alignment
    Bus,                    // any other bus error (a mapped file cut short)
    PrivilegedInstruction,  // an opcode or register reserved to the kernel
    IllegalInstruction,
    IntDivide,
    IntOverflow,
    FloatDivide,
    FloatOverflow,
    FloatUnderflow,
    FloatInexact,
    FloatSubscript,
    FloatInvalid,  // and any arithmetic fault the host does not name
};

struct SFault {
    EFaultKind m_kind = EFaultKind::Access;
    uintptr_t m_nAddress = 0;  // the address the fault names (memory faults), else 0
    bool m_bWrite = false;     // a memory fault of a write
    uintptr_t m_nIp = 0;       // where the fault happened
    uintptr_t m_nSp = 0;
    uintptr_t m_nFpuIp = 0;    // the floating-point unit's last instruction
    void* m_pContext = nullptr;  // the interrupted context, for CleanFaultFpu
};

// How the handler wants to go on: the handling that was there before (in the end the system's:
// the process dies of the fault), or the end of the process with status 128 + the signal.
enum class EFaultAction { PassOn, End };

// Runs inside the signal handler: async-signal-safe work only. errno is kept for it.
using FaultHandler = EFaultAction (*)(const SFault& fault);

// Installs fn for the hardware faults and gives the calling thread (the main thread) an
// alternate signal stack of the program's. A fault inside the handler reaches it again.
// Not from a signal handler; pair with RemoveFaultHandler.
void InstallFaultHandler(FaultHandler fn);
// Puts back the handling that was there before.
void RemoveFaultHandler();

// The floating-point state the interrupted context resumes (or unwinds) with: every exception
// masked and no flags, so the code that goes on starts with a clean unit.
void CleanFaultFpu(const SFault& fault);

// For the life of the object the calling thread has an alternate signal stack of its own, so
// that even a stack overflow reaches the handler. Made and destroyed on the same thread.
class CAltSignalStack {
public:
    CAltSignalStack();
    ~CAltSignalStack();
    CAltSignalStack(const CAltSignalStack&) = delete;
    CAltSignalStack& operator=(const CAltSignalStack&) = delete;

private:
    void* m_pStack = nullptr;  // mapped by the object
    size_t m_nSize = 0;
    void* m_pPrevious = nullptr;  // the stack the thread had before
    size_t m_nPreviousSize = 0;
    int m_nPreviousFlags = 0;
};

// A file opened for appending, for writing from a fault handler (no lock, no allocation).
// Answers the output's number, or -1 when the file cannot be opened or is not a plain file.
int OpenFaultOutput(const char* pszPath);
// Writes all of it, or as much as the file takes. Async-signal-safe.
void WriteFaultOutput(int nOutput, const char* pData, size_t nSize);
void CloseFaultOutput(int nOutput);

}  // namespace platform
