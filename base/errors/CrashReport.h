#pragma once

#include "base/errors/AppException.h"
#include "platform/process/FaultHandler.h"

// The crash report: what the program writes to the trace log when an exception reaches the
// program's filter, from a catch site of a program exception or from the signal handler of a
// hardware fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL).
//
// A hardware fault is reported by the handler itself, on an alternate signal stack, with
// async-signal-safe work only (no lock, no allocation, no stdio): it formats the lines itself and
// writes them to a descriptor of the trace log opened in advance. It shows no box, and it cannot
// continue at the fault: after the report it hands the fault on to the handling that was there
// before (the system's: the process dies of the signal) when the report says to continue the
// search, and ends the process with exit status 128 + the signal's number otherwise.

// What a filter answers.
inline constexpr int kExceptionContinueExecution = -1;  // continue at the fault
inline constexpr int kExceptionContinueSearch = 0;      // let the system (or a debugger) handle it
inline constexpr int kExceptionExecuteHandler = 1;      // run the handler (which ends the work)

// Writes the report and answers how to go on. While the program exits (ExitSystem 1) it first
// raises SIGABRT; after a fatal report (ExitSystem 2) it writes nothing.
int ReportException(const CExceptionRecord& record);
// The program's filter: a notice box (resource string 1038), then the report.
int ExceptionFilter(const CExceptionRecord& record);
// In a catch block: the record of the exception being handled. A program exception carries its
// own; any other C++ exception is 0xE06D7363, not continuable, without a site.
CExceptionRecord CurrentExceptionRecord();
// The report of the exception being handled, for the guarded blocks of start-up, shut-down and
// message handling.
int ReportCurrentException();

// The end of the program where it cannot go on (the main thread's value heap without memory):
// thrown once the crash report is written, so that every frame between unwinds, every native
// entry passes it on, and the program's top ends through its exit steps (settings written,
// temporary files removed) instead of an abort. No handler of the program's exceptions takes it.
struct CProgramEnd {};
// Writes the crash report of the script exception {file, line} through ExceptionFilter, sets
// ExitSystem to 2 (every later report returns at once) and throws CProgramEnd. While the program
// exits already (ExitSystem not 0) it raises that script exception instead, which the reports
// of an exiting program end as they do.
[[noreturn]] void RaiseProgramEnd(const char* pszFile, int nLine);

// Installs the fault handlers, builds the module table and gives the calling thread (the main
// thread) an alternate signal stack. Not when bit 1 of ErrorMode is set; only once. Answers
// whether the handlers are in place.
bool InstallExceptionFilter();
// Puts back the handlers that were there before.
void RemoveExceptionFilter();

// The terminate handler: writes "OVterminate()\n", reports an exception that nobody caught
// through ExceptionFilter, then calls the handler installed before it (or aborts).
[[noreturn]] void OVterminate();
// Only once; answers whether OVterminate is in place.
bool InstallTerminateHook();
void RemoveTerminateHook();

// For the life of the guard the calling thread has an alternate signal stack of its own (so that
// even a stack overflow is reported) and the stack walk knows its stack's bounds. Every thread
// the program starts takes one.
class CCrashThreadGuard {
public:
    CCrashThreadGuard();
    ~CCrashThreadGuard();
    CCrashThreadGuard(const CCrashThreadGuard&) = delete;
    CCrashThreadGuard& operator=(const CCrashThreadGuard&) = delete;

private:
    platform::CAltSignalStack m_altStack;
};
