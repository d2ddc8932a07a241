/*
 * Puts text on the clipboard, starts programs and opens documents or addresses, and reports
 * failures in the program's message boxes. Starting goes through the platform launcher, whose
 * answer is a system error code with 0 for success; the functions here turn that into true or
 * false. ShellExecFile picks one way to start by the kind of name it gets and leaves its failures
 * to ShellExecRefused, which decides what is shown.
 */
#include "base/shell/Programs.h"

#include <cerrno>
#include <cstring>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/ports/ToolkitPort.h"
#include "platform/process/LastError.h"
#include "platform/desktop/Launcher.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"

namespace fs = std::filesystem;

namespace {

constexpr char kModule[] = "Ovutil";
// Fixed numbers that go to the boxes together with kModule; they do not depend on where the calls
// stand.
constexpr int kLineClipboard = 2043;
constexpr int kLineProcess = 3455;
constexpr int kLineExecMemory = 3500;
constexpr int kLineExecFailed = 3505;

constexpr size_t kProcessReportRoom = 256;
constexpr size_t kExecReportRoom = 260;

// The system error of an exhausted system, which the shell answered with 0.
constexpr uint32_t kErrorNotEnoughMemory = 8;

// Indexed by the verb number, so the order must match kVerbDefault (0) to kVerbExplore (3).
constexpr platform::EDocumentVerb kDocumentVerbs[] = {
    platform::EDocumentVerb::Open,     // the default verb
    platform::EDocumentVerb::Open,     // "open"
    platform::EDocumentVerb::Print,    // "print"
    platform::EDocumentVerb::Explore,  // "explore"
};

}  // namespace

bool CopyToClipboard(const char* pszText, size_t nLength) {
    if (nLength == 0) nLength = pszText ? std::strlen(pszText) : 0;
    // The clipboard's text ends at its first NUL, as a C text does.
    std::string strText(pszText ? pszText : "", nLength);
    // A given length may span a NUL: five bytes "ab", NUL, "cd" are cut to "ab".
    strText.resize(std::strlen(strText.c_str()));
    if (ToolkitPort()->PutOnClipboard(strText)) return true;
    AppMessageBox("Failed to open clipboard", kModule, kLineClipboard);
    return false;
}

bool StartProcess(const char* pszCommandLine, const char* pszTitle) {
    std::string strCommand = pszCommandLine ? pszCommandLine : "";
    uint32_t nError =
        platform::StartProgram(platform::SplitCommandLine(strCommand), platform::BaseFolder());
    if (nError == 0) return true;
    char report[kProcessReportRoom];
    // The title goes into the report only and has no part in the start.
    if (pszTitle)
        BufPrintFL(report, sizeof report, "Process file: %s (Title: %s)", strCommand.c_str(),
                   pszTitle);
    else
        BufPrintFL(report, sizeof report, "Process file: %s", strCommand.c_str());
    platform::SetLastError(nError);
    AppErrorBox(report, kModule, kLineProcess, nError, true);
    return false;
}

bool ShellExecFile(const char* pszFile, const char* pszParams, int nVerb, bool bQuiet,
                   int /*nShowCommand*/) {
    std::string strFile = pszFile ? pszFile : "";
    fs::path file = platform::HostPath(strFile);
    // Any number outside 0 to 3 counts as open, negative ones included; the test for >= 0 must
    // come before the cast to size_t.
    platform::EDocumentVerb eVerb = nVerb >= 0 && size_t(nVerb) < std::size(kDocumentVerbs)
                                        ? kDocumentVerbs[nVerb]
                                        : platform::EDocumentVerb::Open;
    std::vector<std::string> params = platform::SplitCommandLine(pszParams ? pszParams : "");
    bool bOpen = eVerb == platform::EDocumentVerb::Open;
    bool bBareName = strFile.find_first_of("\\/") == std::string::npos;
    fs::path base = platform::BaseFolder();
    std::error_code ec;
    // Stays in force when no branch below applies, so a name that is neither address, program nor
    // file is reported as not found.
    uint32_t nError = platform::SystemErrorFromErrno(ENOENT);
    // The order of the branches matters. Addresses come first and ignore the verb; an executable
    // is run only for the open verb; a bare name is looked up in the PATH only when no such file
    // exists; any other existing file is handed over as a document, without the parameters.
    if (IsDesktopUrl(strFile)) {
        nError = platform::StartProgram({platform::kOpenHelper, strFile}, base);
    } else if (bOpen && platform::IsExecutableFile(file)) {
        nError = platform::StartProgramFile(file, params, base);
    } else if (bOpen && bBareName && !fs::exists(file, ec) && platform::FindProgram(strFile)) {
        // A program of the PATH, as the shell finds it.
        params.insert(params.begin(), strFile);
        nError = platform::StartProgram(params, base);
    } else if (fs::exists(file, ec)) {
        nError = platform::StartProgram(platform::DocumentCommand(file, eVerb), base);
    }
    if (nError == 0) return true;
    ShellExecRefused(strFile.c_str(), nError, bQuiet);
    return false;
}

void ShellExecRefused(const char* pszFile, uint32_t nError, bool bQuiet) {
    // Tested before bQuiet, so exhausted memory is shown even for a quiet request.
    if (nError == kErrorNotEnoughMemory) {
        char report[kExecReportRoom];
        BufPrintFL(report, sizeof report, ".ExecFile(%s):\n%s", pszFile,
                   "Out of memory or resources");
        AppMessageBox(report, kModule, kLineExecMemory);
    } else if (!bQuiet) {
        platform::SetLastError(nError);
        AppErrorBox(pszFile, kModule, kLineExecFailed, nError, true);
    }
}

bool IsDesktopUrl(std::string_view text) {
    for (std::string_view prefix : {"http://", "https://", "mailto:"})
        if (text.size() >= prefix.size() &&
            platform::AnsiCompareNoCase(text.substr(0, prefix.size()), prefix) == 0)
            return true;
    return false;
}

