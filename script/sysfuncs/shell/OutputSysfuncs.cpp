#include "script/sysfuncs/shell/OutputSysfuncs.h"

#include <cstring>

#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "script/sysfuncs/shell/ShellCalls.h"

namespace {

// One output line in a fixed buffer: the line, room for a line end and the terminator, so that
// writing a line allocates nothing.
struct COutputLine {
    char m_text[kOutputLineMax + 2];
    size_t m_nLength = 0;

    COutputLine() { m_text[0] = '\0'; }
    // Appends a text that fits; a text that does not is cut at the limit, whose last character
    // becomes ">". False once the line is full.
    bool Append(const char* pChars, size_t n, size_t nRoom) {
        if (m_nLength >= kOutputLineMax) return false;
        if (m_nLength + n > nRoom) {
            size_t nTake = kOutputLineMax - m_nLength;
            std::memcpy(m_text + m_nLength, pChars, nTake);
            m_nLength = kOutputLineMax;
            m_text[kOutputLineMax - 1] = '>';
            m_text[m_nLength] = '\0';
            return false;
        }
        if (n) std::memcpy(m_text + m_nLength, pChars, n);
        m_nLength += n;
        m_text[m_nLength] = '\0';
        return true;
    }
    bool AppendValue(const CPoly& value, size_t nRoom) {
        CStringSpan text = value.AsStringSpan();
        return Append(text.m_pChars, text.m_nLength, nRoom);
    }
};

// The view may take lines on any thread; a window of the toolkit only on the main thread, where
// a line from another thread is sent and waited for, so that it stays valid until taken.
template <class Fn>
void OnMainThread(bool bAnyThread, Fn&& fn) {
    if (bAnyThread)
        fn();
    else
        RunOnMainThread(fn, kLogViewMessage);
}

// The line to the log view as an entry of the kind, or to the trace log with a line end;
// bMarkFull: a full line goes to the trace log marked as cut even when it fitted.
void DeliverToLog(COutputLine& line, int32_t nKind, bool bMarkFull = false) {
    auto view = ShellPort();
    if (view->LogViewWindow()) {
        OnMainThread(view->LogViewAnyThread(), [&] {
            view->LogViewAddLines(std::string_view(line.m_text, line.m_nLength), nKind);
        });
        return;
    }
    if (bMarkFull && line.m_nLength == kOutputLineMax) line.m_text[kOutputLineMax - 1] = '>';
    line.m_text[line.m_nLength] = '\n';
    line.m_text[line.m_nLength + 1] = '\0';
    DebugLogText(line.m_text);
    line.m_text[line.m_nLength] = '\0';
}

void DeliverToConsole(const COutputLine& line) {
    auto console = ToolkitPort();
    if (!console->ConsoleWindow()) return;
    OnMainThread(false,
                 [&] { console->SetConsoleText(std::string_view(line.m_text, line.m_nLength)); });
}

void Deliver(COutputLine& line) {
    DeliverToLog(line, kOutEntryKind);
    DeliverToConsole(line);
}

// Each text followed by a blank must leave room for it; the last may fill the line.
COutputLine JoinByBlanks(const CPoly* pArgs, uint32_t nArgs) {
    COutputLine line;
    for (uint32_t i = 0; i < nArgs; ++i) {
        bool bLast = i + 1 == nArgs;
        if (!line.AppendValue(pArgs[i], bLast ? kOutputLineMax : kOutputLineMax - 1)) break;
        if (!bLast) line.Append(" ", 1, kOutputLineMax);
    }
    return line;
}

// The forms without argument: an empty entry, or a line end in the trace log. Each head has a
// handler of its own, so that a handler names its function.
template <int nHead>
CPoly SfOutNone(RuntimeThread&, CPoly*, uint32_t) {
    COutputLine line;
    DeliverToLog(line, kOutEntryKind);
    return {};
}

// Out, QOut and OutAdd of one argument.
CPoly SfOutOne(RuntimeThread&, CPoly* pArgs, uint32_t) {
    OutValue(pArgs[0]);
    return {};
}

CPoly SfOut(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    COutputLine line = JoinByBlanks(pArgs, nArgs);
    Deliver(line);
    return {};
}

CPoly SfOutAdd(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    COutputLine line;
    for (uint32_t i = 0; i < nArgs; ++i)
        if (!line.AppendValue(pArgs[i], kOutputLineMax - 1)) break;
    Deliver(line);
    return {};
}

// Never to the console.
CPoly SfOwnerOut(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    COutputLine line = JoinByBlanks(pArgs, nArgs);
    DeliverToLog(line, kOwnerOutEntryKind, true);
    return {};
}

constexpr const char kOutHelp[] =
    "(...) write all parameters as string to the console\nall strings are separated by one "
    "blank\nstart with begin of next line\nsee OutAdd(), OwnerOut(), AsString(), Str()";
constexpr const char kOutAddHelp[] =
    "(...) write all parameters as string to the console\nwithout separation\nstart with begin "
    "of next line\nsee Out(), OwnerOut(), AsString(), Str()";
constexpr const char kOwnerOutHelp[] =
    "(...) write all parameters as string to the console\nall strings are separated by one "
    "blank\nstart with begin of next line\nsee Out()";

}  // namespace

std::span<SysfuncRecord> OutputSysfuncTable() {
    // Out and QOut share both variants; one handler serves the one-argument forms of all three.
    // The shared variants are named Out, so that QOut calls read as Out calls in listings.
    static SysfuncRecord outMany = SysfuncMake({.name = "Out",
                                                .handler = SfOut,
                                                .result = SYSFUNC_NOVALUE,
                                                .min = 0,
                                                .max = kSysfuncVariadic,
                                                .help = kOutHelp});
    static SysfuncRecord addMany = SysfuncMake(
        {.handler = SfOutAdd, .result = SYSFUNC_NOVALUE, .min = 0, .max = kSysfuncVariadic});
    static SysfuncRecord outOne = SysfuncMake({.name = "Out",
                                               .handler = SfOutOne,
                                               .result = SYSFUNC_NOVALUE,
                                               .max = 1,
                                               .help = kOutHelp});
    static SysfuncRecord addOne =
        SysfuncMake({.handler = SfOutOne, .result = SYSFUNC_NOVALUE, .max = 1});
    static SysfuncRecord table[] = {
        SysfuncMake(
            {.name = "Out", .handler = SfOutNone<0>, .result = SYSFUNC_NOVALUE, .help = kOutHelp}),
        SysfuncMake({.name = "QOut",
                     .handler = SfOutNone<1>,
                     .result = SYSFUNC_NOVALUE,
                     .help = "see Out()"}),
        SysfuncMake({.name = "OutAdd",
                     .handler = SfOutNone<2>,
                     .result = SYSFUNC_NOVALUE,
                     .help = kOutAddHelp}),
        SysfuncMake({.name = "OwnerOut",
                     .handler = SfOwnerOut,
                     .result = SYSFUNC_NOVALUE,
                     .min = 0,
                     .max = kSysfuncVariadic,
                     .help = kOwnerOutHelp}),
    };
    outOne.m_pNext = &outMany;
    addOne.m_pNext = &addMany;
    table[0].m_pNext = &outOne;
    table[1].m_pNext = &outOne;
    table[2].m_pNext = &addOne;
    // OwnerOut answers NIL, not "no value": a call of it may stand where a value is wanted.
    table[3].m_nResult = SYSFUNC_VARARGS;
    return table;
}

void OutValue(const CPoly& value) {
    COutputLine line;
    line.AppendValue(value, kOutputLineMax);
    Deliver(line);
}
