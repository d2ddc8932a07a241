/*
 * Builds error texts, writes them to the trace log and shows them as boxes. AppErrorBox and
 * StgErrorBox compose a text with a leading marker and pass it to AppMessageBox, which derives the
 * caption, logs, asks through ShowMessageBox and may raise the program exception. The smaller
 * reports such as ErrorCode and ErrorStr log first and go through FamilyBox straight to the
 * toolkit. ZombieMode suppresses the boxes on both routes, while BoxesForced, once set by a file
 * or storage error, overrides ShowInternal in AppMessageBox.
 */
#include "base/errors/ErrorReport.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "platform/process/LastError.h"
#include "platform/files/ResourcePack.h"

std::atomic<bool> BoxesForced{false};
std::atomic<bool> MainTimerAllowed{true};

namespace {

constexpr char kModule[] = "Ovutil";
// With kModule, the site named in the exception that AppMessageBox raises. It is the same for
// every report, so the reporting file and line are found in the caption and the log, not in the
// exception.
constexpr int kAbortLine = 1547;
constexpr size_t kCaptionSize = 384;
// The caption buffer without its terminator; it limits the caption and the call stack text
// together.
constexpr size_t kCaptionRoom = 383;
constexpr size_t kFamilySize = 520;
// The terminator counts, so the longest accepted name has 31 bytes.
constexpr size_t kMaxValidName = 32;
constexpr char kInvalidNameChars[] = "/\\:!";

constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr uint32_t kStgInvalidName = 0x800300FC;

struct SCodeText {
    uint32_t nCode;
    const char* pszText;
};

constexpr SCodeText kExceptionNames[] = {
#include "base/errors/ExceptionNames.inc"
};

constexpr SCodeText kStgErrorTexts[] = {
#include "base/errors/StgErrorTexts.inc"
};

// The first match wins and the table needs no sorting. Null means not listed, so that the caller
// can choose its own fallback text. It reads constants alone, which keeps ExceptionName usable in
// a signal handler.
const char* Lookup(const SCodeText* pTable, size_t nCount, uint32_t nCode) {
    for (size_t i = 0; i < nCount; ++i)
        if (pTable[i].nCode == nCode) return pTable[i].pszText;
    return nullptr;
}

const char* OrEmpty(const char* psz) { return psz ? psz : ""; }

// The name of a source file after its last separator.
const char* FileNamePart(const char* pszFile) {
    // Both kinds of separator count, so "src\base/a.cpp" gives "a.cpp"; a path without one is
    // returned whole. The result points into the argument, which must not be null and must outlive
    // it.
    const char* pszName = pszFile;
    for (const char* p = pszFile; *p; ++p)
        if (*p == '\\' || *p == '/') pszName = p + 1;
    return pszName;
}

// Keeps the frame timer stopped for a scope, so that every way out of it, an early return or an
// exception included, resumes the timer as it was.
class CTimerPause {
public:
    CTimerPause() : m_bWasRunning(SuspendMainTimer()) {}
    ~CTimerPause() { ResumeMainTimer(m_bWasRunning); }
    CTimerPause(const CTimerPause&) = delete;
    CTimerPause& operator=(const CTimerPause&) = delete;

private:
    bool m_bWasRunning;
};

// The system's text without the trailing spaces and line ends it may carry.
std::string TrimmedErrorText(uint32_t nCode) {
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would
    // compare as negative and be trimmed like spaces.
    std::string strText = platform::SystemErrorText(nCode);
    while (!strText.empty() && uint8_t(strText.back()) <= ' ') strText.pop_back();
    return strText;
}

std::optional<std::string> ResString(int nId) {
    // An id out of range is treated like a missing string, which sends the callers to their
    // fallback text.
    if (nId < 0 || uint32_t(nId) > platform::kMaxResourceId) return std::nullopt;
    return platform::ResourceString(uint32_t(nId));
}

// Whether a resource string may serve as the format of the given arguments: each conversion
// takes the next argument of the expected kind ('s' text, 'd' 32-bit integer), in order. A
// pack edited by hand must not make the formatter read arguments that are not there.
bool FormatFits(std::string_view fmt, std::string_view kinds) {
    // "%d of %s" fits the kinds "ds" but not "sd". A '*' width is refused, since it would take an
    // argument of its own.
    size_t nArg = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') continue;
        // A lone '%' at the end is refused; "%%" takes no argument and is passed over.
        if (++i == fmt.size()) return false;
        if (fmt[i] == '%') continue;
        while (i < fmt.size() && std::strchr("-+ #0", fmt[i]) && fmt[i]) ++i;
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') ++i;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') ++i;
        }
        // One 'h' is accepted, as in "%hs". An 'l' is not and fails as an unknown conversion,
        // because the numbers passed are 32-bit.
        if (i < fmt.size() && fmt[i] == 'h') ++i;
        if (i == fmt.size()) return false;
        char kind = 0;
        if (fmt[i] == 's')
            kind = 's';
        else if (std::strchr("diuxXoc", fmt[i]))
            kind = 'd';
        // Refuses an unknown conversion, one more than there are arguments, and one of the wrong
        // kind.
        if (!kind || nArg == kinds.size() || kinds[nArg] != kind) return false;
        ++nArg;
    }
    // Arguments left over are no obstacle: a string that names fewer of them still fits.
    return true;
}

int FamilyBox(const char* pszText, const char* pszCaption) {
    // The callers have written their trace line already, so nothing is lost when the box is left
    // out; the answer is then 0, which is none of the button numbers.
    if (ZombieMode.load()) return 0;
    return ToolkitPort()->MessageBox(pszText, pszCaption, kErrorBox);
}

constexpr char kCaptionError[] = "Tessarand encountered an Error";
constexpr char kCaptionFatal[] = "Tessarand encountered a Fatal Error";
constexpr char kCaptionPlain[] = "Tessarand";

// The box text of FatalAppError and AppError.
std::string FileLineText(const char* pszFile, int nLine, int nId) {
    // The resource string is printed as an argument here, not used as the format, so it needs no
    // FormatFits check and its percent signs appear as they are.
    char buf[kFamilySize];
    if (std::optional<std::string> str = ResString(nId))
        BufPrintFL(buf, sizeof buf, "File %hs, Line %d\n%s", pszFile, nLine, str->c_str());
    else
        BufPrintFL(buf, sizeof buf, "File %hs, Line %d, Error code %d", pszFile, nLine, nId);
    return buf;
}

}  // namespace

// ---- boxes ----

bool SuspendMainTimer() {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // Read before the timer is stopped, or the answer would no longer tell how it was.
    bool bRunning = pShell->MainTickRunning();
    pShell->SetMainTick(0);
    MainTimerAllowed.store(false);
    return bRunning;
}

void ResumeMainTimer(bool bWasRunning) {
    // During exit the timer stays stopped and MainTimerAllowed stays cleared.
    if (ExitSystem.load()) return;
    MainTimerAllowed.store(true);
    ShellPort()->SetMainTick(bWasRunning ? 1 : 0);
}

int ShowMessageBox(const char* pszText, const char* pszCaption, uint32_t nType) {
    CTimerPause pause;
    std::shared_ptr<IToolkitPort> pToolkit = ToolkitPort();
    // An answer of 0 from the toolkit counts as no box shown, and the text goes to the trace log
    // instead.
    if (!ZombieMode.load() && MainViewWindow.load())
        if (int nAnswer = pToolkit->MessageBox(OrEmpty(pszText), OrEmpty(pszCaption), nType))
            return nAnswer;
    DebugLogF("MessageBox(): Caption: %s Text: %s\n", pszCaption, pszText);
    pToolkit->Beep();
    // A yes/no question that nobody could see is thus taken as agreed; the crash report's
    // "Continue?" gets the same answer.
    return IDYES;
}

int QuestionBox(const char* pszText) { return ShowMessageBox(pszText, "Question", kQuestionBox); }

int AppMessageBox(const char* pszText, const char* pszFile, int nLine) {
    // The markers are read in order. "?.Done" gets the caption "Information", leaves ".Done",
    // which asks for an OK box, and shows "Done".
    std::string_view text = OrEmpty(pszText);
    std::string strCaption;
    if (text.starts_with('?')) {
        strCaption = "Information";
        text.remove_prefix(1);
    } else if (text.starts_with(':')) {
        strCaption = "Warning";
        text.remove_prefix(1);
    } else if (pszFile) {
        char caption[kCaptionSize];
        BufPrintFL(caption, sizeof caption, "Error in %s(%d)", FileNamePart(pszFile), nLine);
        strCaption = caption;
    } else {
        strCaption = "Error";
    }
    std::string strText(text);
    // Caption and call stack share 383 bytes: "Error in a.cpp(12)" has 18 and leaves 365. The
    // substr holds that limit whatever length the port returns.
    size_t nRoom = strCaption.size() < kCaptionRoom ? kCaptionRoom - strCaption.size() : 0;
    strCaption += ScriptPort()->AnalyzeCallStack(strText.c_str(), nRoom).substr(0, nRoom);

    bool bOkOnly = text.starts_with('.');
    std::string strShown = bOkOnly ? strText.substr(1) : strText;
    DebugLogF("%s: %s\n", strCaption.c_str(), strShown.c_str());
    ScriptPort()->LogAll();

    bool bBoxes = ShowInternal.load() || BoxesForced.load();
    // Without a user interface the "box" is a line of the trace log: a tool still shows it.
    bool bShown = bBoxes && !ZombieMode.load() && MainViewWindow.load();
    // The hook gets the report when no box can be seen, be it that boxes are off, zombie mode is
    // on or the main view is missing.
    if (!bShown) CallAppReportHook(strCaption, strShown);
    if (bOkOnly)
        return bBoxes ? ShowMessageBox(strShown.c_str(), strCaption.c_str(), kAppOkBox) : IDABORT;
    if (bBoxes) {
        int nAnswer = ShowMessageBox(strText.c_str(), strCaption.c_str(), kAppAbortRetryIgnoreBox);
        // Retry and Ignore go back to the caller, as does the IDYES given when no box could be
        // shown. Abort, or boxes being off, leads to the exception below.
        if (nAnswer != IDABORT) return nAnswer;
    }
    RaiseAppException(kModule, kAbortLine);
}

int AppErrorBox(const char* pszName, const char* pszFile, int nLine, uint32_t nError,
                bool bOkOnly) {
    // The leading dot is AppMessageBox's marker for an OK box and is not part of the visible text.
    std::string strText = bOkOnly ? "." : "";
    if (pszName) strText += std::string(pszName) + ":\n";
    uint32_t nCode = nError ? nError : platform::GetLastError();
    // For the name "a.txt" and code 2 the text is "a.txt:", then "2:", then the system's text,
    // each on its own line.
    if (nCode)
        strText += std::to_string(nCode) + ":\n" + TrimmedErrorText(nCode);
    else
        strText += "File Error";
    // Set before AppMessageBox is called, so that this report is already shown with ShowInternal
    // off.
    BoxesForced.store(true);

    // The trace log's own failure must not be written into the trace log.
    std::shared_ptr<CLogFile> pTrace = ErrorLogFile();
    if (pszName && pTrace && pTrace->FileName() == pszName) {
        CTimerPause pause;
        // The plain box is an OK box already: the marker is no part of its text.
        std::string_view shown = strText;
        if (bOkOnly) shown.remove_prefix(1);
        if (!ZombieMode.load())
            if (int nAnswer = ToolkitPort()->MessageBox(std::string(shown), "Unable to DebugLog",
                                                        kAppOkBox))
                return nAnswer;
        // The precision is needed because a string_view carries no promise of a terminator.
        std::fprintf(stderr, "Unable to DebugLog: %.*s\n", int(shown.size()), shown.data());
        return IDOK;
    }
    return AppMessageBox(strText.c_str(), pszFile, nLine);
}

std::string StgErrorText(uint32_t nResult, const char* pszName) {
    if (nResult == kStgInvalidName) {
        if (!pszName) return "No name given";
        // The first character of the list found in the name is reported: "a!b:c" is said to
        // contain ':', which stands before '!' in the list. A name without such a character can
        // only be blamed on its length.
        for (const char* p = kInvalidNameChars; *p; ++p)
            if (std::strchr(pszName, *p))
                return std::string("Invalid name (contains '") + *p + "')";
        return "Invalid name (" + std::to_string(std::strlen(pszName)) + " is too long)";
    }
    if (const char* pszText = Lookup(kStgErrorTexts, std::size(kStgErrorTexts), nResult))
        return pszText;
    // The prefix has 16 characters and a 32-bit value at most 8 hex digits, so 32 bytes are
    // enough.
    char buf[32];
    BufPrintFL(buf, sizeof buf, "Unknown error 0x%x", nResult);
    return buf;
}

int StgErrorBox(uint32_t nResult, const char* pszName, const char* pszFile, int nLine,
                bool bButtons) {
    // The top bit marks failure: 0 and 1 are success codes, while 0x800300FC is negative as a
    // signed number.
    if (int32_t(nResult) >= 0) return 1;
    std::string strText = bButtons ? "" : ".";
    strText += pszName ? "Storage '" + std::string(pszName) + "':\n" : std::string("Storage:\n");
    strText += StgErrorText(nResult, pszName);
    BoxesForced.store(true);
    // The answer is dropped, so the caller cannot tell Retry from Ignore. With bButtons set, Abort
    // raises the exception and the return below is not reached.
    AppMessageBox(strText.c_str(), pszFile, nLine);
    return 0;
}

std::optional<std::string> ResourceFormat(int nId, std::string_view kinds) {
    std::optional<std::string> str = ResString(nId);
    if (!str || !FormatFits(*str, kinds)) return std::nullopt;
    return str;
}

bool IsValidNameText(const char* pszName) {
    if (!pszName || !*pszName) return false;
    // Uses the same character list as StgErrorText, so a name refused here for a character can be
    // explained there.
    if (std::strpbrk(pszName, kInvalidNameChars)) return false;
    return std::strlen(pszName) < kMaxValidName;
}

const char* ExceptionName(const CExceptionRecord& record, char* pszBuf, size_t nSize) {
    bool bAccess = record.m_nCode == kAccessViolation;
    const char* pszName = nullptr;
    // Parameter 0 not zero means a write, as FillFromFault stores it; a record without parameters
    // is named as a read.
    if (bAccess)
        pszName = record.m_nParams > 0 && record.m_aParams[0] ? "ACCESS VIOLATION ON WRITE TO"
                                                              : "ACCESS VIOLATION ON READ FROM";
    else
        pszName = Lookup(kExceptionNames, std::size(kExceptionNames), record.m_nCode);
    // The host has no message texts for other codes.
    if (!pszName) pszName = "UNKNOWN Exception";
    // The return value stays the bare name; the details go to the buffer alone. A write to 0x10
    // gives "ACCESS VIOLATION ON WRITE TO 0x10 (0xc0000005)" there.
    if (pszBuf && nSize) {
        void* pCode = reinterpret_cast<void*>(uintptr_t(record.m_nCode));
        if (bAccess) {
            void* pAddress =
                reinterpret_cast<void*>(record.m_nParams > 1 ? record.m_aParams[1] : 0);
            BufPrintFL(pszBuf, nSize, "%s 0x%p (0x%p)", pszName, pAddress, pCode);
        } else {
            BufPrintFL(pszBuf, nSize, "%s (0x%p)", pszName, pCode);
        }
    }
    return pszName;
}

// ---- the error family ----

int FatalAppError(const char* pszFile, int nLine, int nId) {
    DebugLogF("FatalAppError %s %d %d\n", pszFile, nLine, nId);
    int nAnswer = FamilyBox(FileLineText(pszFile, nLine, nId).c_str(), kCaptionFatal);
    // Raised after the box, so that the user can read it first. The return is reached only if a
    // handler of SIGABRT comes back or the signal is ignored.
    std::raise(SIGABRT);
    return nAnswer;
}

int AppError(const char* pszFile, int nLine, int nId) {
    DebugLogF("AppError %s %d %d\n", pszFile, nLine, nId);
    return FamilyBox(FileLineText(pszFile, nLine, nId).c_str(), kCaptionError);
}

int AppErrorStr(const char* pszFile, int nLine, const char* pszText) {
    DebugLogF("AppError %s %d %s\n", pszFile, nLine, pszText);
    char buf[kFamilySize];
    // The caller's text is an argument, not the format, and may hold percent signs.
    BufPrintFL(buf, sizeof buf, "File %hs, Line %d\n%s", pszFile, nLine, pszText);
    FamilyBox(buf, kCaptionError);
    return 0;
}

int ErrorCode(int nId) {
    DebugLogF("ErrorCode %d\n", nId);
    char buf[kFamilySize];
    if (std::optional<std::string> str = ResString(nId))
        BufPrintFL(buf, sizeof buf, "%s", str->c_str());
    else
        BufPrintFL(buf, sizeof buf, "Error code %d", nId);
    return FamilyBox(buf, kCaptionPlain);
}

int ErrorStr(const char* pszText, int nId) {
    DebugLogF("ErrorStr %s %d\n", pszText, nId);
    char buf[kFamilySize];
    std::optional<std::string> str = ResString(nId);
    // The pack's string becomes the format, so it is checked first. "Cannot open %s" is used with
    // the text; "Cannot open %d" is refused and gives "Error code 12 with a.txt" for id 12.
    if (str && FormatFits(*str, "s"))
        BufPrintFL(buf, sizeof buf, str->c_str(), pszText);
    else
        BufPrintFL(buf, sizeof buf, "Error code %d with %s", nId, pszText);
    return FamilyBox(buf, kCaptionPlain);
}

int ErrorStr2(const char* pszText1, const char* pszText2, int nId) {
    DebugLogF("ErrorStr2 %s %s %d\n", pszText1, pszText2, nId);
    char buf[kFamilySize];
    std::optional<std::string> str = ResString(nId);
    // The texts are taken in the order given. A string with a single %s also passes and shows just
    // the first.
    if (str && FormatFits(*str, "ss"))
        BufPrintFL(buf, sizeof buf, str->c_str(), pszText1, pszText2);
    else
        BufPrintFL(buf, sizeof buf, "Error code %d with %s %s", nId, pszText1, pszText2);
    FamilyBox(buf, kCaptionPlain);
    return 0;
}

int ErrorNum(int nNumber, int nId) {
    DebugLogF("ErrorNum %d %d\n", nNumber, nId);
    char buf[kFamilySize];
    std::optional<std::string> str = ResString(nId);
    // The kind 'd' covers the other integer conversions too, so a string with %x shows 255 as
    // "ff".
    if (str && FormatFits(*str, "d"))
        BufPrintFL(buf, sizeof buf, str->c_str(), nNumber);
    else
        BufPrintFL(buf, sizeof buf, "Error code %d with %d", nId, nNumber);
    return FamilyBox(buf, kCaptionPlain);
}
