/*
 * Reads and stores folder settings, fills the clipboard, starts programs and documents, and lists
 * files by age. The launch functions get an error number from the platform layer, where 0 means
 * success, and turn any other into false, with a report that ShellExecRefused can leave out when
 * asked to be quiet. TimeFlaggedDirToStrArray puts an age of fixed width before each name, so that
 * StrArraySort with one of the two comparers orders files by age. Nothing is kept here between
 * calls.
 */
#include "base/shell/Programs.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/math/Numeric.h"
#include "base/settings/Registry.h"
#include "base/ports/ToolkitPort.h"
#include "platform/threads/Clock.h"
#include "platform/files/FolderList.h"
#include "platform/process/LastError.h"
#include "platform/desktop/Launcher.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"

namespace fs = std::filesystem;

namespace {

constexpr char kModule[] = "Ovutil";
constexpr int kLineInvalidDirectory = 2008;
constexpr int kLineClipboard = 2043;
constexpr int kLineProcess = 3455;
constexpr int kLineExecMemory = 3500;
constexpr int kLineExecFailed = 3505;

constexpr size_t kInvalidDirectoryRoom = 128;
constexpr size_t kProcessReportRoom = 256;
constexpr size_t kExecReportRoom = 260;
constexpr size_t kMaxDrive = 2;
constexpr size_t kMaxFolder = 256;

// The system error of an exhausted system, which the shell answered with 0.
constexpr uint32_t kErrorNotEnoughMemory = 8;

constexpr platform::EDocumentVerb kDocumentVerbs[] = {
    platform::EDocumentVerb::Open,     // the default verb
    platform::EDocumentVerb::Open,     // "open"
    platform::EDocumentVerb::Print,    // "print"
    platform::EDocumentVerb::Explore,  // "explore"
};

// The base folder as a folder text of the program.
std::string BaseFolderText() {
    std::string strFolder = platform::Utf8ToAnsi(platform::BaseFolder().string());
    if (!strFolder.ends_with('/')) strFolder += '/';
    return strFolder;
}

uint64_t FileTimeNow() {
    auto since1970 = platform::WallTime().time_since_epoch();
    // File times count units of 100 nanoseconds, so one second after 1970 adds 10,000,000 to the
    // base.
    auto n100ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100;
    return kFileTimeOf1970 + uint64_t(n100ns);
}

}  // namespace

// An empty setting falls back to pszDefault, or straight to the base folder when that is null.
// Only a folder that fails the directory test raises the box, and only then does bEmptyOnError
// matter.
std::string GetDirSetting(const char* pszName, const char* pszDefault, bool bEmptyOnError) {
    std::string strFolder = RegGetString("Directories", pszName);
    if (strFolder.empty()) {
        if (!pszDefault) return BaseFolderText();
        strFolder = pszDefault;
    }
    std::error_code ec;
    // With the error code passed in, a folder that cannot be examined counts as no directory
    // instead of throwing.
    if (fs::is_directory(platform::HostPath(strFolder), ec)) {
        if (!strFolder.ends_with('\\') && !strFolder.ends_with('/'))
            strFolder += strFolder.starts_with('/') ? '/' : '\\';
        return strFolder;
    }
    char report[kInvalidDirectoryRoom];
    BufPrintFL(report, sizeof report, ".Invalid directory '%s' for '%s'", strFolder.c_str(),
               pszName);
    AppMessageBox(report, kModule, kLineInvalidDirectory);
    return bEmptyOnError ? std::string() : BaseFolderText();
}

// Stores only the folder part of a path, with its last separator. "C:\Data\a.txt" splits into "C:"
// and "\Data\a.txt"; the last separator is at 5, so six characters stay and "C:\Data\" is stored.
// Without a separator only the drive remains, or an empty text.
bool PutDirSettingOfPath(const char* pszName, const char* pszPath) {
    std::string_view path = pszPath ? pszPath : "";
    std::string strDrive;
    if (path.size() >= 2 && path[1] == ':') {
        strDrive = path.substr(0, kMaxDrive);
        path.remove_prefix(2);
    }
    size_t nEnd = path.find_last_of("\\/");
    std::string strFolder(nEnd == std::string_view::npos ? std::string_view()
                                                         : path.substr(0, nEnd + 1));
    // The drive is already cut off and does not count towards this limit, so the stored text can
    // reach 258 characters.
    if (strFolder.size() > kMaxFolder) strFolder.resize(kMaxFolder);
    return RegPutString("Directories", pszName, strDrive + strFolder);
}

bool CopyToClipboard(const char* pszText, size_t nLength) {
    // Length 0 asks for the text to be measured. With a given length the source needs no
    // terminator, because strText supplies one for the strlen below.
    if (nLength == 0) nLength = pszText ? std::strlen(pszText) : 0;
    // The clipboard's text ends at its first NUL, as a C text does.
    std::string strText(pszText ? pszText : "", nLength);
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
    if (pszTitle)
        BufPrintFL(report, sizeof report, "Process file: %s (Title: %s)", strCommand.c_str(),
                   pszTitle);
    else
        BufPrintFL(report, sizeof report, "Process file: %s", strCommand.c_str());
    platform::SetLastError(nError);
    AppErrorBox(report, kModule, kLineProcess, nError, true);
    return false;
}

// Tries in turn a URL, an executable file, a program of the PATH and a document. The parameters
// reach programs only; a URL or a document is started without them.
bool ShellExecFile(const char* pszFile, const char* pszParams, int nVerb, bool bQuiet,
                   int /*nShowCommand*/) {
    std::string strFile = pszFile ? pszFile : "";
    fs::path file = platform::HostPath(strFile);
    // The sign is tested before the cast, and a verb outside the table counts as Open.
    platform::EDocumentVerb eVerb = nVerb >= 0 && size_t(nVerb) < std::size(kDocumentVerbs)
                                        ? kDocumentVerbs[nVerb]
                                        : platform::EDocumentVerb::Open;
    std::vector<std::string> params = platform::SplitCommandLine(pszParams ? pszParams : "");
    bool bOpen = eVerb == platform::EDocumentVerb::Open;
    bool bBareName = strFile.find_first_of("\\/") == std::string::npos;
    fs::path base = platform::BaseFolder();
    std::error_code ec;
    // This answer stands when none of the branches below applies, so a missing file is reported as
    // not found.
    uint32_t nError = platform::SystemErrorFromErrno(ENOENT);
    // URLs come first because they name no file here and would otherwise end as not found.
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

// bQuiet silences the ordinary errors only; running out of memory is shown in either case.
void ShellExecRefused(const char* pszFile, uint32_t nError, bool bQuiet) {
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

// Ages count from now in the files' own time base (UTC), so that a file is never younger than 0
// and the order holds in every time zone.
int TimeFlaggedDirToStrArray(const char* pszPattern, std::vector<std::string>& array,
                             bool bAppend) {
    if (!bAppend) array.clear();
    try {
        // Taken once before the loop, so that all ages are measured from the same moment and stay
        // comparable.
        uint64_t nNow = FileTimeNow();
        for (const platform::CFolderEntry& entry :
             platform::FindFiles(pszPattern ? pszPattern : "")) {
            if (entry.m_bFolder || entry.m_strName.starts_with('.')) continue;
            // A file stamped later than now gets age 0, because the unsigned difference would wrap
            // to an enormous age.
            uint64_t nAge = nNow > entry.m_nLastWrite ? nNow - entry.m_nLastWrite : 0;
            char flag[20];
            // Both halves are padded with blanks to 8 digits, which makes a prefix of 16
            // characters. Blanks sort before digits and digits before the letters a to f, so text
            // order equals age order. An age of one second is 10,000,000 units, or 989680 in
            // hexadecimal: a high half of 0 and a low half of "  989680". Ascending order
            // therefore puts the newest file first.
            std::snprintf(flag, sizeof flag, "%8x%8x", unsigned(nAge >> 32), unsigned(nAge));
            array.push_back(flag + entry.m_strName);
        }
    } catch (...) {
        // Entries added before the failure stay in the array and are counted.
        DebugLogText("C TimeFlaggedDirToStrArray\n");
    }
    // With bAppend this includes the strings that were there before the call.
    return int(array.size());
}

int CompareStringsAsc(const std::string& a, const std::string& b) {
    // std::string compares as unsigned bytes through char_traits<char>.
    return a.compare(b);
}

// Swapping the arguments reverses the order without negating the result.
int CompareStringsDesc(const std::string& a, const std::string& b) { return b.compare(a); }

// fnCompare has to order consistently and return a negative number only when a comes before b,
// since std::sort relies on a strict weak ordering. Equal strings may end up in any order.
void StrArraySort(std::vector<std::string>& array, StringCompare fnCompare) {
    std::sort(array.begin(), array.end(), [fnCompare](const std::string& a, const std::string& b) {
        return fnCompare(a, b) < 0;
    });
}
