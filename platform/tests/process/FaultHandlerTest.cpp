#include "platform/process/FaultHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process/StackMemory.h"
#include "platform/process/ThreadGuard.h"
#include "platform/testing/HostControl.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace platform {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int* volatile g_pNull = nullptr;
volatile int g_nZero = 0;
int g_nOutput = -1;

__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteNull() { *g_pNull = 1; }
__attribute__((noinline, no_sanitize("address", "undefined"))) void ReadNull() {
    g_nZero = *g_pNull;
}
__attribute__((noinline, no_sanitize("undefined"))) void DivideByZero() {
    g_nZero = 7 / g_nZero;
}
__attribute__((noinline)) void Trap() { __builtin_trap(); }
__attribute__((noinline, no_sanitize("address", "undefined"))) int Recurse(int nDepth) {
    volatile char pad[512];
    pad[0] = char(nDepth);
    if (g_nZero) return 0;
    return Recurse(nDepth + 1) + pad[0];
}
// A thread of a small stack that runs out of it, with an alternate stack for the handler.
void OverflowWithAltStack() {
    platformtest::RunOnThreadWithStack(256 * 1024, [] {
        CAltSignalStack altStack;
        Recurse(0);
    });
}

// Writes "kind write address-is-null" and ends the process: nothing that may lock or allocate.
EFaultAction RecordFault(const SFault& fault) {
    char line[] = {char('a' + int(fault.m_kind)), fault.m_bWrite ? 'w' : 'r',
                   fault.m_nAddress == 0 ? '0' : 'x', '\n'};
    WriteFaultOutput(g_nOutput, line, sizeof line);
    return EFaultAction::End;
}

std::string Line(EFaultKind kind, const char* pszRest) {
    return std::string(1, char('a' + int(kind))) + pszRest + "\n";
}

// Each fault reaches the handler with its kind (and, for memory, the access and the address),
// and End ends the process with 128 + the signal.
TEST(FaultHandler, EachFaultReachesTheHandlerWhichEndsTheProcess) {
    struct Case { const char* name; void (*fn)(); int nSignal; std::string expect; };
    for (const Case& c : std::initializer_list<Case>{
             {"write", WriteNull, SIGSEGV, Line(EFaultKind::Access, "w0")},
             {"read", ReadNull, SIGSEGV, Line(EFaultKind::Access, "r0")},
             {"divide", DivideByZero, SIGFPE, Line(EFaultKind::IntDivide, "r0")},
             {"trap", Trap, SIGILL, Line(EFaultKind::IllegalInstruction, "r0")},
             // Without the thread's alternate stack the handler could not run at all.
             {"overflow", OverflowWithAltStack, SIGSEGV, Line(EFaultKind::Access, "wx")}}) {
        SCOPED_TRACE(c.name);
        testsupport::CTempFolder folder("fault");
        std::filesystem::path out = folder.Write("out.txt", "");
        int nExit = testsupport::InChild([&] {
            g_nOutput = OpenFaultOutput(out.c_str());
            InstallFaultHandler(RecordFault);
            c.fn();
            return 0;
        });
        EXPECT_EQ(nExit, 128 + c.nSignal);
        EXPECT_EQ(ReadAll(out), c.expect);
    }
}

// The output appends at the file's end, also after other writers made it longer.
TEST(FaultHandler, FaultOutputAppendsBehindOtherWriters) {
    testsupport::CTempFolder folder("fault");
    std::filesystem::path file = folder.Write("log.txt", "start\n");
    int nOutput = OpenFaultOutput(file.c_str());
    ASSERT_GE(nOutput, 0);
    std::ofstream(file, std::ios::app) << "middle\n";
    WriteFaultOutput(nOutput, "end\n", 4);
    CloseFaultOutput(nOutput);
    EXPECT_EQ(ReadAll(file), "start\nmiddle\nend\n");

    EXPECT_EQ(OpenFaultOutput((folder.Path() / "missing" / "x").c_str()), -1);
    EXPECT_EQ(OpenFaultOutput(nullptr), -1);
    WriteFaultOutput(-1, "lost\n", 5);  // nothing happens
}

}  // namespace
}  // namespace platform

namespace {

struct CGuardView {
    void* m_pAltStack = nullptr;  // the alternate signal stack, null when none
    bool m_bOwnStackKnown = false;
};

CGuardView ViewOfThisThread() {
    CGuardView view;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        view.m_pAltStack = current.ss_sp;
    int nLocal = 0;
    auto nAddress = reinterpret_cast<uintptr_t>(&nLocal);
    platform::CStackBounds bounds = platform::ThreadStack();
    view.m_bOwnStackKnown = bounds.m_nLow < nAddress && nAddress < bounds.m_nHigh;
    return view;
}

}  // namespace

// A thread of the host layer holds, for its life, what the crash report needs of it.
TEST(ThreadGuard, GivesTheThreadAnAltStackAndItsBounds) {
    CGuardView before, within, after;
    std::thread([&] {
        before = ViewOfThisThread();
        {
            platform::CThreadGuard guard;
            within = ViewOfThisThread();
        }
        after = ViewOfThisThread();
    }).join();
    // A sanitizer may give every thread an alternate stack already: the guard's is its own.
    EXPECT_FALSE(before.m_bOwnStackKnown);
    EXPECT_NE(within.m_pAltStack, nullptr);
    EXPECT_NE(within.m_pAltStack, before.m_pAltStack);
    EXPECT_TRUE(within.m_bOwnStackKnown);
    EXPECT_EQ(after.m_pAltStack, before.m_pAltStack);
    EXPECT_FALSE(after.m_bOwnStackKnown);
}

// The output for the fault handler is a plain file or nothing: a named pipe would wait for a
// reader.
TEST(FaultHandler, OutputIsRefusedForANamedPipe) {
    testsupport::CTempFolder folder("fault");
    ASSERT_TRUE(platformtest::MakeFifo(folder.Path() / "pipe"));
    EXPECT_EQ(platform::OpenFaultOutput((folder.Path() / "pipe").c_str()), -1);
    std::filesystem::path plain = folder.Write("plain.log", "");
    int nOutput = platform::OpenFaultOutput(plain.c_str());
    EXPECT_GE(nOutput, 0);
    platform::CloseFaultOutput(nOutput);
}
