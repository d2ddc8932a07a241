/*
 * Raises the program's exceptions, holds the state words that steer reports, and handles
 * floating-point resets and math error reports. Each raise function first fills a record with
 * source place, return address and stack codes, then shows it to the installed hook, and only then
 * throws the type that matches its code. The math handler is separate: it formats a text and
 * passes it to the message box.
 */
#include "base/errors/AppException.h"

#include <cfenv>

#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/errors/StackScan.h"

// These atomics are constant-initialised, so code that runs during another file's static
// initialisation already finds the values given here.
std::atomic<uint32_t> ExitSystem{0};
std::atomic<uint32_t> ZombieMode{0};
std::atomic<uint32_t> ShowInternal{0};
std::atomic<uint32_t> Debugger{0};
std::atomic<uint32_t> ErrorMode{1};
std::atomic<int32_t> ReportNesting{kReportNestingStart};

namespace {

constexpr char kMathModule[] = "OVSys";
constexpr int kMathLine = 399;
constexpr size_t kMathTextSize = 256;

std::atomic<RaiseHook> g_fnRaiseHook{nullptr};

// Fills the record at the raise point, while the raising frames are still on the stack.
// Always inlined into the raise functions, so that the return address is the raiser's site.
[[gnu::always_inline]] inline CExceptionRecord RaiseRecord(uint32_t nCode, const char* pszFile,
                                                           int nLine, void* pReturn, void* pFrame) {
    CExceptionRecord record;
    record.m_nCode = nCode;
    record.m_nParams = 2;
    record.m_aParams[0] = reinterpret_cast<uintptr_t>(pszFile);
    // Going through uint32_t keeps the upper half of a 64-bit parameter zero; Line() casts back to
    // int, so even -1 survives as 0xFFFFFFFF.
    record.m_aParams[1] = uintptr_t(uint32_t(nLine));
    record.m_nIp = reinterpret_cast<uintptr_t>(pReturn);
    record.m_nSp = reinterpret_cast<uintptr_t>(pFrame);
    // The scan starts from m_nSp, which must therefore be set before this call.
    CaptureStackCodes(record, record.m_nSp, false);
    // The pointer is loaded once, so a concurrent SetRaiseHook cannot turn it null between the
    // test and the call.
    if (RaiseHook fnHook = g_fnRaiseHook.load()) fnHook(record);
    return record;
}

}  // namespace

const char* CAppException::what() const noexcept { return ExceptionName(m_record); }

// Must stay out of line: inlined, return address 0 would be that of the caller's own caller and
// the record would name the wrong place.
__attribute__((noinline)) void RaiseAppCppException(const char* pszFile, int nLine) {
    throw CAppCppException(RaiseRecord(kAppCppException, pszFile, nLine,
                                       __builtin_return_address(0), __builtin_frame_address(0)));
}

__attribute__((noinline)) void RaiseAppException(const char* pszFile, int nLine) {
    throw CFatalAppException(RaiseRecord(kAppException, pszFile, nLine, __builtin_return_address(0),
                                         __builtin_frame_address(0)));
}

__attribute__((noinline)) void RaiseScriptException(const char* pszFile, int nLine) {
    throw CScriptException(RaiseRecord(kScriptException, pszFile, nLine,
                                       __builtin_return_address(0), __builtin_frame_address(0)));
}

__attribute__((noinline)) CExceptionRecord ScriptExceptionRecord(const char* pszFile, int nLine) {
    return RaiseRecord(kScriptException, pszFile, nLine, __builtin_return_address(0),
                       __builtin_frame_address(0));
}

// Gives back the previous hook, so that the caller can restore or chain it; null switches the hook
// off.
RaiseHook SetRaiseHook(RaiseHook fnHook) { return g_fnRaiseHook.exchange(fnHook); }

void ResetFPU() {
    // The default environment masks every exception and loads 0x037F and MXCSR 0x1F80.
    feclearexcept(FE_ALL_EXCEPT);
    // Besides the masks this restores the default rounding mode, so a rounding mode set earlier by
    // the calling thread is lost.
    fesetenv(FE_DFL_ENV);
    feclearexcept(FE_ALL_EXCEPT);
}

// A number outside 1 to 6, such as 0 or 7, gives "Unknown", so the result is never null and can go
// straight into a format.
const char* MathErrorName(int nType) {
    switch (nType) {
        case 1:
            return "Argument domain";
        case 2:
            return "Argument singularity.";
        case 3:
            return "Result too large";
        case 4:
            return "Result too small to be represented";
        case 5:
            return "Total loss of significance";
        case 6:
            return "Partial loss of significance";
        default:
            return "Unknown";
    }
}

int MathErrorHandler(const CMathError& error) {
    char text[kMathTextSize];
    BufPrintFL(text, sizeof text,
               "Math error '%s' in C function '%s'\nParameter(s): %g (, %g)\nResult: %g",
               MathErrorName(error.m_nType), error.m_pszFunction, error.m_dArg1, error.m_dArg2,
               error.m_dResult);
    // The box gets the fixed module and line above as its source place; if it raises, the return
    // below is not reached.
    AppMessageBox(text, kMathModule, kMathLine);
    return 0;
}
