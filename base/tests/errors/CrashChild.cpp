// The child program of crash_test: sets up the trace log and the exception filter as the
// start-up does, then faults as its first argument says.
//   crash_child CASE LOG_FOLDER ERROR_MODE
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/CrashReport.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "platform/threads/Thread.h"
#include "platform/testing/HostControl.h"

namespace {

// Volatile makes the program load the pointer and the zero below at run time, so the compiler
// can't work out the fault in advance and drop or change it.
int* volatile g_pNull = nullptr;
volatile int g_nZero = 0;

// Kept out of line so that the fault has a frame of its own for the stack walk, and free of
// sanitizer checks, which would otherwise report the null write before the signal comes.
__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteNull() {
    *g_pNull = 1;
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int ReadNull() {
    return *g_pNull;
}

__attribute__((noinline, no_sanitize("undefined"))) int DivideByZero() {
    return 7 / g_nZero;
}

// The volatile pad makes each frame larger than 512 bytes, so 256 KB are used up in fewer than 512
// calls. Adding pad[0] after the call keeps it from becoming a jump that reuses the frame.
__attribute__((noinline, no_sanitize("address", "undefined"))) int Recurse(int nDepth) {
    volatile char pad[512];
    pad[0] = char(nDepth);
    if (g_nZero) return 0;
    return Recurse(nDepth + 1) + pad[0];
}

// A thread with a small stack of its own, guarded as every thread of the program is.
void InSmallThread(void (*fn)()) {
    platformtest::RunOnThreadWithStack(256 * 1024, [fn] {
        CCrashThreadGuard guard;
        fn();
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    platformtest::DisableCoreDumps();
    std::string strCase = argv[1];
    std::string strFolder = argv[2];
    // Other settings keep their defaults. Set before the log is opened, so that the log goes to
    // the folder given.
    SetSettingsReader([strFolder](const char*, const char* pszName, const char* pszDef) {
        return std::string(pszName) == "DebugLog" ? strFolder : std::string(pszDef);
    });
    platform::SetMainThreadId(platform::CurrentThreadId());
    ErrorMode = uint32_t(argv[3][0] - '0');
    OpenProgramLog(EProgramLog::Error);
    if (!InstallExceptionFilter()) return 3;
    InstallTerminateHook();
    // A process that dies of a signal doesn't write out its stdio buffers, so they are emptied
    // before the fault.
    std::fflush(nullptr);

    if (strCase == "write-null") WriteNull();
    if (strCase == "read-null") return ReadNull();
    if (strCase == "divide-by-zero") return DivideByZero();
    if (strCase == "illegal") __builtin_trap();
    if (strCase == "thread-write-null") InSmallThread(WriteNull);
    if (strCase == "stack-overflow") InSmallThread([] { Recurse(0); });
    if (strCase == "debugger") {
        Debugger = 1;
        WriteNull();
    }
    if (strCase == "exit-system-1") {
        ExitSystem = 1;
        WriteNull();
    }
    if (strCase == "exit-system-2") {
        ExitSystem = 2;
        WriteNull();
    }
    if (strCase == "uncaught") RaiseAppCppException("Ovtest", 33);
    if (strCase == "fatal-app-error") FatalAppError("OVSys", 9, 4999);
    return 4;
}
