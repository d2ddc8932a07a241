#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

// The program's exceptions. Failures of the program are C++ exceptions that carry the code,
// the source file and the line of the place that raised them, together with the record the
// crash report prints; hardware faults reach the same report through the signal handler of
// CrashReport.h.

// Exception codes. The three program codes and the one of a plain C++ throw keep their numbers,
// since scripts catch them as INT and reports name them.
inline constexpr uint32_t kAppCppException = 0xE06D7360;  // ordinary failure of the program
inline constexpr uint32_t kAppException = 0xE06D7361;     // fatal failure of the program
inline constexpr uint32_t kScriptException = 0xE06D7362;  // script run-time error
inline constexpr uint32_t kCppException = 0xE06D7363;     // any other C++ exception

inline constexpr uint32_t kMaxExceptionParams = 15;
inline constexpr uint32_t kMaxStackCodes = 16;
// The raise flag of an exception that cannot be continued at the fault.
inline constexpr uint32_t kExceptionNonContinuable = 1;

// What the crash report prints of an exception, filled at the raise point of a program
// exception or by the signal handler from the machine context of a fault.
struct CExceptionRecord {
    uint32_t m_nCode = 0;
    uint32_t m_nFlags = 0;
    uint32_t m_nParams = 0;
    uintptr_t m_aParams[kMaxExceptionParams] = {};
    uintptr_t m_nIp = 0;     // the faulting instruction, or the return address of the raise
    uintptr_t m_nFpuIp = 0;  // the floating-point unit's last instruction; 0 without a context
    uintptr_t m_nSp = 0;
    // Code addresses found on the stack from m_nSp up, while the stack was still intact.
    uint32_t m_nStackCodes = 0;
    uintptr_t m_aStackCodes[kMaxStackCodes] = {};

    // Error-severity codes (both top bits set) cannot be continued.
    bool Continuable() const { return (m_nCode >> 30) != 3; }
    bool IsProgramCode() const { return m_nCode >= kAppCppException && m_nCode <= kCppException; }
};

class CAppException : public std::exception {
public:
    explicit CAppException(const CExceptionRecord& record) : m_record(record) {}
    uint32_t Code() const { return m_record.m_nCode; }
    const char* File() const { return reinterpret_cast<const char*>(m_record.m_aParams[0]); }
    int Line() const { return int(m_record.m_aParams[1]); }
    const CExceptionRecord& Record() const { return m_record; }
    const char* what() const noexcept override;

private:
    CExceptionRecord m_record;
};

// One type per program code, so that a catcher can take only the kind it handles.
class CAppCppException : public CAppException {
    using CAppException::CAppException;
};
class CFatalAppException : public CAppException {
    using CAppException::CAppException;
};
class CScriptException : public CAppException {
    using CAppException::CAppException;
};

// Each raise carries {file, line} as its two parameters; pszFile must be a static text.
[[noreturn]] void RaiseAppCppException(const char* pszFile, int nLine);
[[noreturn]] void RaiseAppException(const char* pszFile, int nLine);
[[noreturn]] void RaiseScriptException(const char* pszFile, int nLine);

// The record of the script exception {file, line} as its raise would fill it here, without
// raising it (the raise hook is called).
CExceptionRecord ScriptExceptionRecord(const char* pszFile, int nLine);

// Called at the raise point, before anything unwinds (the script runtime's report of the
// raising thread). Install at start-up.
using RaiseHook = void (*)(const CExceptionRecord& record);
RaiseHook SetRaiseHook(RaiseHook fnHook);

// Program-wide state that decides how reports behave. Plain words without a lock, read from
// the signal handler too.
// 0 running, 1 exiting, 2 a fatal exception was reported (every later report returns at once).
extern std::atomic<uint32_t> ExitSystem;
// Non-zero while the program runs without a user interface: no boxes.
extern std::atomic<uint32_t> ZombieMode;
// Settings\ShowInternal: error boxes and the crash report's question are shown.
extern std::atomic<uint32_t> ShowInternal;
// Settings\Debugger: hardware faults go on to the system's handling after the report.
extern std::atomic<uint32_t> Debugger;
// Settings\ErrorMode minus '0': bit 0, the report ends with the system's handling; bit 1, no
// exception filter is installed. 1 until the setting is read.
extern std::atomic<uint32_t> ErrorMode;
// Reports in progress count it down from 3; at 1 a report is nested, at 0 it is skipped.
inline constexpr int32_t kReportNestingStart = 3;
extern std::atomic<int32_t> ReportNesting;

// The floating-point environment every handler starts from: exceptions cleared and all of them
// masked, x87 control word 0x037F, MXCSR 0x1F80.
void ResetFPU();

// The math error report for the runtime's own math functions (the C library has no hook).
struct CMathError {
    int m_nType;  // 1 domain ... 6 partial loss of significance
    const char* m_pszFunction;
    double m_dArg1;
    double m_dArg2;
    double m_dResult;
};
const char* MathErrorName(int nType);
// Reports through AppMessageBox (which may raise) and answers 0: apply the default handling.
int MathErrorHandler(const CMathError& error);
