/*
 * Turns an exception record into trace log lines and an answer on how to go on. Hardware faults
 * arrive at OnFault, which fills a record and hands it to Report in signal mode; other exceptions
 * arrive at ReportException, often through ExceptionFilter, which puts a notice box in front.
 * Report steers by process-wide atomics such as ExitSystem, ReportNesting and Debugger, so their
 * order of change matters. The module table has to exist before addresses are looked up:
 * InstallExceptionFilter builds it for the signal path, ReportException ensures it for the other.
 */
#include "base/errors/CrashReport.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/errors/StackScan.h"
#include "platform/process/ModuleTable.h"
#include "platform/files/ResourcePack.h"
#include "platform/process/StackMemory.h"
#include "platform/threads/Thread.h"

namespace {

constexpr size_t kLineSize = 256;  // a report line is cut to 255 characters
// Leaves room in a 255 character line for what stands before the text: up to 16 hex digits, up to
// 20 characters of signed decimal, the index and separators, then the line end.
constexpr size_t kParamTextSize = 200;
constexpr uint32_t kNoticeId = 1038;
constexpr size_t kNoticeMax = 255;
constexpr char kNoticeFallback[] = "An exception occurred in the program.";
constexpr char kCaption[] = "Exception";
constexpr uint32_t kErrorBoxType = MB_ICONERROR | MB_SYSTEMMODAL | MB_SETFOREGROUND;
constexpr uint32_t kContinueBoxType =
    MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL | MB_SETFOREGROUND;
// A fault this close to the low end of the thread's stack ran out of stack.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;

// ---- lines, built without allocation or the C library's formatter ----

class CLine {
public:
    // A null text adds nothing; Place relies on that for an address without a module.
    CLine& Text(const char* psz) {
        while (psz && *psz) Put(*psz++);
        return *this;
    }
    // At least nMinDigits digits, more when the value needs them.
    CLine& Hex(uint64_t nValue, int nMinDigits, bool bUpper) {
        const char* pszDigits = bUpper ? "0123456789ABCDEF" : "0123456789abcdef";
        char digits[16];
        int n = 0;
        // Digits come out lowest first and are written back in reverse. The loop runs at least
        // once, so zero gives "0". Hex(0x1A, 4, true) collects two digits, puts two zeros before
        // them and yields "001A".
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
        // The largest 64-bit value, 18446744073709551615, has exactly 20 digits.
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
            // The negation is done unsigned, so the smallest int64_t works too: its magnitude
            // 9223372036854775808 does not fit the signed type, and negating it there would be
            // undefined.
            return Unsigned(0 - uint64_t(nValue));
        }
        return Unsigned(uint64_t(nValue));
    }
    // " %04X:%08X %s" of an address; one that no module holds keeps its value as the offset.
    CLine& Place(uintptr_t nAddress) {
        uint32_t nSection = 0, nOffset = 0;
        const char* pszPath = platform::FindAddressModule(nAddress, nSection, nOffset);
        // The width is a minimum, so a 64-bit address that no module holds shows all its digits
        // after section 0000.
        Hex(pszPath ? nSection : 0, 4, true).Put(':');
        Hex(pszPath ? nOffset : nAddress, 8, true).Put(' ');
        return Text(pszPath);
    }
    // Characters beyond the limit are dropped, and the terminator is rewritten after each one
    // accepted, so Data() is a terminated string at every moment.
    CLine& Put(char ch) {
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
        platform::WriteFaultOutput(TraceLogDescriptor(), line.Data(), line.Length());
    }

private:
    bool m_bInSignal;
};

// The report itself, the same for a program exception and, from the signal handler, for a
// hardware fault (then without boxes: nothing that may lock or allocate).
int Report(const CExceptionRecord& record, bool bInSignal, const platform::SFault* pFault) {
    CReportSink sink(bInSignal);
    uint32_t nExit = ExitSystem.load();
    if (nExit == 2) return kExceptionExecuteHandler;
    if (nExit != 0) {
        sink.Write(CLine().Text("Sys: raise(SIGABRT) (ExitSystem: ").Unsigned(nExit).Text(")\n"));
        // Stored before the raise, so that a report begun while the signal is being handled
        // returns at the check for 2 above. If the raise comes back, this report goes on below.
        ExitSystem.store(2);
        std::raise(SIGABRT);
    }

    // The counter runs downwards and nLevel is its new value. With the counter at 3, a first
    // report gets 2 and is normal, one raised inside it gets 1 and is marked as nested, and a
    // third gets 0 and writes nothing. Each return below gives the step back; a path that forgot
    // it would use up the levels for later reports.
    int32_t nLevel = ReportNesting.fetch_sub(1) - 1;
    if (nLevel <= 0) {
        ReportNesting.fetch_add(1);
        // Handing on is chosen just for an exception that is not the program's own, with a
        // debugger present and zombie mode off. The end of the report applies the same rule.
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
    // The count comes from the record, so the array's size bounds the loop as well.
    for (uint32_t i = 0; i < record.m_nParams && i < kMaxExceptionParams; ++i) {
        uintptr_t nParam = record.m_aParams[i];
        char text[kParamTextSize];
        // The first parameter of a program exception is the static text of its source file.
        platform::SafeReadText(nParam, text, sizeof text, record.IsProgramCode() && i == 0);
        // A second parameter of 16 gives "1: 00000010 16 " followed by the text read at that
        // address.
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
        const char* pszPath = platform::FindAddressModule(nWord, nSection, nOffset);
        // The captured words are raw stack content; one that lies in no module cannot be placed,
        // so it gets no line.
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

    CLine message;
    // Called without a buffer, ExceptionName just picks a constant string, which a signal handler
    // may do; with one it would go through the formatter.
    message.Text(ExceptionName(record));
    message.Text(platform::IsMainThread() ? " in MainThread" : " in Thread");
    if (bNested) message.Text(" in TROLM Exception()!");
    sink.Write(CLine().Text(message.Data()).Put('\n'));

    // The nesting step is still held while a box is up, so an exception raised by showing it is
    // reported as nested. The question is appended after the message was logged and therefore
    // stays out of the trace log.
    if (ShowInternal.load() && !bInSignal) {
        if (record.Continuable()) {
            message.Text("\nContinue?");
            // ShowMessageBox also answers IDYES when it cannot show a box, so a continuable
            // exception then continues unasked.
            if (ShowMessageBox(message.Data(), kCaption, kContinueBoxType) == IDYES) {
                ReportNesting.fetch_add(1);
                return kExceptionContinueExecution;
            }
        } else {
            ShowMessageBox(message.Data(), kCaption, kErrorBoxType);
        }
    }

    ReportNesting.fetch_add(1);
    if (Debugger.load() && !record.IsProgramCode() && !ZombieMode.load())
        return kExceptionContinueSearch;
    ResetFPU();
    // pFault is null outside the signal handler, where there is no fault state to clean.
    if (pFault) platform::CleanFaultFpu(*pFault);
    ResetFPU();
    // Bit 0 of ErrorMode turns the answer into handing on, after the full report has been written.
    return (ErrorMode.load() & 1) ? kExceptionContinueSearch : kExceptionExecuteHandler;
}

// ---- hardware faults ----

std::mutex g_installMutex;
bool g_bFilterInstalled = false;  // guarded by g_installMutex

// The codes the crash report gives the host's faults.
uint32_t FaultCode(platform::EFaultKind kind) {
    using platform::EFaultKind;
    // The values are the Windows exception codes; 0xC0000005 is the one ExceptionName treats as an
    // access violation. FloatInvalid leaves the switch and shares the final return, so a kind
    // outside the list still gets a code.
    switch (kind) {
        case EFaultKind::Access:
            return 0xC0000005;
        case EFaultKind::Misaligned:
            return 0x80000002;
        case EFaultKind::Bus:
            return 0xC0000006;
        case EFaultKind::PrivilegedInstruction:
            return 0xC0000096;
        case EFaultKind::IllegalInstruction:
            return 0xC000001D;
        case EFaultKind::IntDivide:
            return 0xC0000094;
        case EFaultKind::IntOverflow:
            return 0xC0000095;
        case EFaultKind::FloatDivide:
            return 0xC000008E;
        case EFaultKind::FloatOverflow:
            return 0xC0000091;
        case EFaultKind::FloatUnderflow:
            return 0xC0000093;
        case EFaultKind::FloatInexact:
            return 0xC000008F;
        case EFaultKind::FloatSubscript:
            return 0xC000008C;
        case EFaultKind::FloatInvalid:
            break;
    }
    return 0xC0000090;
}

// The fault as the exception the crash report knows: access violations with {0 read / 1 write,
// the address}, bus errors with the address, the others without parameters.
void FillFromFault(CExceptionRecord& record, const platform::SFault& fault) {
    record.m_nFlags = kExceptionNonContinuable;
    record.m_nIp = fault.m_nIp;
    record.m_nSp = fault.m_nSp;
    record.m_nFpuIp = fault.m_nFpuIp;
    record.m_nCode = FaultCode(fault.m_kind);
    if (fault.m_kind == platform::EFaultKind::Access) {
        platform::CStackBounds stack = platform::ThreadStack();
        uintptr_t nAddress = fault.m_nAddress;
        // Counts as stack overflow from 1 MiB below the stack's low end up to 64 KiB above it.
        // With a low end of 0x7f0000100000 that is 0x7f0000000000 up to, but not including,
        // 0x7f0000110000. Adding to the address instead of subtracting from the low end avoids
        // wrapping below zero. A high end of 0 means the bounds are not known, and the fault stays
        // a plain access violation.
        if (stack.m_nHigh && nAddress < stack.m_nLow + kStackOverflowReach &&
            nAddress + kStackOverflowReach * 16 >= stack.m_nLow) {
            // The early return leaves out the parameters, so the report prints no parameter lines
            // for it.
            record.m_nCode = 0xC00000FD;
            return;
        }
        record.m_nParams = 2;
        record.m_aParams[0] = fault.m_bWrite ? 1 : 0;
        record.m_aParams[1] = nAddress;
    } else if (fault.m_kind == platform::EFaultKind::Misaligned ||
               fault.m_kind == platform::EFaultKind::Bus) {
        record.m_nParams = 2;
        // The address takes index 1, the same place as for an access violation; index 0 is left as
        // the new record has it.
        record.m_aParams[1] = fault.m_nAddress;
    }
}

// Runs in the signal handler: a report cannot continue at a hardware fault, so it either hands
// the fault on or ends the process.
platform::EFaultAction OnFault(const platform::SFault& fault) {
    CExceptionRecord record;
    FillFromFault(record, fault);
    // The walk starts from the stack pointer at the fault, which FillFromFault must have stored
    // already. The handler's own frames lie on the alternate stack and would say nothing about the
    // fault.
    CaptureStackCodes(record, record.m_nSp, true);
    int nResult = Report(record, true, &fault);
    return nResult == kExceptionContinueSearch ? platform::EFaultAction::PassOn
                                               : platform::EFaultAction::End;
}

// ---- the terminate hook ----

std::mutex g_terminateMutex;
bool g_bTerminateInstalled = false;  // guarded by g_terminateMutex
// Atomic because OVterminate reads it without taking g_terminateMutex.
std::atomic<std::terminate_handler> g_fnPreviousTerminate{nullptr};

}  // namespace

int ReportException(const CExceptionRecord& record) {
    // Must precede Report, which looks up modules. OnFault cannot do this inside a signal handler
    // and depends on the table built at installation.
    platform::EnsureModuleTable();
    return Report(record, false, nullptr);
}

int ExceptionFilter(const CExceptionRecord& record) {
    std::optional<std::string> strNotice = platform::ResourceString(kNoticeId);
    // The notice is cut to 255 bytes; the built-in text stands in when the pack has no such
    // string.
    std::string strText = strNotice ? strNotice->substr(0, kNoticeMax) : kNoticeFallback;
    ShowMessageBox(strText.c_str(), kCaption, kErrorBoxType);
    return ReportException(record);
}

CExceptionRecord CurrentExceptionRecord() {
    CExceptionRecord record;
    std::exception_ptr pCurrent = std::current_exception();
    // Outside a catch block there is nothing to describe, and the caller gets a record as
    // constructed.
    if (!pCurrent) return record;
    // Rethrowing is how the type behind an exception_ptr is found; both handlers are right here,
    // so the exception does not leave the function.
    try {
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

void RaiseProgramEnd(const char* pszFile, int nLine) {
    if (ExitSystem.load() != 0) RaiseScriptException(pszFile, nLine);
    // Whatever the filter answers, the program does not go on: it ends through its exit steps.
    (void)ExceptionFilter(ScriptExceptionRecord(pszFile, nLine));
    // Has to follow the filter: with ExitSystem already at 2, Report would return before writing a
    // line. From here on, later reports during the unwinding stay silent.
    ExitSystem.store(2);
    throw CProgramEnd{};
}

bool InstallExceptionFilter() {
    if (ErrorMode.load() & 2) return false;
    std::lock_guard lock(g_installMutex);
    if (g_bFilterInstalled) return true;
    // The table and the stack bounds come before the handler, because a fault may arrive as soon
    // as it is installed and OnFault uses both.
    platform::BuildModuleTable();
    platform::RecordThreadStack();
    platform::InstallFaultHandler(OnFault);
    g_bFilterInstalled = true;
    return true;
}

void RemoveExceptionFilter() {
    std::lock_guard lock(g_installMutex);
    // Removing without an installation does nothing. The module table and the recorded stack are
    // not undone here.
    if (!g_bFilterInstalled) return;
    platform::RemoveFaultHandler();
    g_bFilterInstalled = false;
}

void OVterminate() {
    DebugLogText("OVterminate()\n");
    // Nothing caught it: this is where the program's filter sees it.
    if (std::current_exception()) ExceptionFilter(CurrentExceptionRecord());
    // Terminate can also be entered without an exception, and then no report is made. The abort
    // covers both a missing previous handler and one that returns.
    if (std::terminate_handler fnPrevious = g_fnPreviousTerminate.load()) fnPrevious();
    std::abort();
}

bool InstallTerminateHook() {
    std::lock_guard lock(g_terminateMutex);
    // A second installation would store OVterminate as its own predecessor, and it would then call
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

// The alternate stack member is built before this body runs and released after the destructor's
// body. The guard must be created on the thread it serves, since the recorded bounds are what lets
// FillFromFault tell an overflow from another bad access.
CCrashThreadGuard::CCrashThreadGuard() { platform::RecordThreadStack(); }

CCrashThreadGuard::~CCrashThreadGuard() { platform::ForgetThreadStack(); }
