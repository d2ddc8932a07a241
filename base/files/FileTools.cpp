/*
 * Reads, names, lists, copies and removes files whose paths arrive as text with either separator.
 * HostPathOf turns such a path into the host's form and takes a null pointer as an empty path.
 * File listing, counting, bulk copying and bulk removal go through FindMatches, which gives one
 * meaning to patterns such as "*.*". The reading functions catch exceptions and answer 0 or an
 * empty result, so callers must test what they get. DatedFileName and ParseDatedFileName share one
 * name layout, which DelDatedFilesOlderThan relies on to tell a file's age.
 */
#include "base/files/FileTools.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/crypt/MD5.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ToolkitPort.h"
#include "base/ports/WaitCursor.h"
#include "base/program/AppHooks.h"
#include "base/shell/ShellWeb.h"
#include "base/text/Format.h"
#include "platform/crypto/Guid.h"
#include "platform/files/File.h"
#include "platform/files/FindData.h"
#include "platform/files/FolderList.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/files/TempFile.h"
#include "platform/process/LastError.h"
#include "platform/text/Text1252.h"

namespace fs = std::filesystem;
using platform::File;

namespace {

constexpr char kModule[] = "Misctool.cpp";
constexpr int kLineExtractWrite = 1473;
constexpr int kCopyReportRoom = 1024;
constexpr int kMaxNumbered = 999999;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr char kTempPrefix[] = "Q7";

const char* OrEmpty(const char* psz) { return psz ? psz : ""; }

// Opens for shared reading, as the tool library reads files others may hold.
bool OpenForReading(File& file, const char* pszPath) {
    return pszPath && file.Open(HostPathOf(pszPath).string(), File::modeRead | File::shareDenyNone);
}

// Copies text into a buffer of nSize bytes, cut to fit; answers the buffer.
char* CopyBounded(char* pszOut, size_t nSize, std::string_view text) {
    if (!pszOut || nSize == 0) return pszOut;
    // One byte is kept back for the terminator, so a buffer of 8 bytes takes at most 7 characters.
    size_t n = std::min(text.size(), nSize - 1);
    std::memcpy(pszOut, text.data(), n);
    pszOut[n] = '\0';
    return pszOut;
}

// Both separators count: content writes "\", the host's own paths "/".
size_t NameStart(std::string_view path) {
    size_t nSep = path.find_last_of("\\/");
    return nSep == std::string_view::npos ? 0 : nSep + 1;
}

std::string_view NameTitle(std::string_view path) {
    // The dot is sought in the name alone, so "C:\a.b\readme" gives "readme" and not a piece of
    // the folder. Only the last dot counts: "a.tar.gz" gives "a.tar".
    std::string_view name = path.substr(NameStart(path));
    size_t nDot = name.rfind('.');
    return nDot == std::string_view::npos ? name : name.substr(0, nDot);
}

// The leading decimal digits of the text as a number, as atoi reads a field.
int LeadingNumber(std::string_view text) {
    int nValue = 0;
    for (char ch : text) {
        // The limit is tested before the multiplication: from at most 99,999,999 one more digit
        // gives at most 999,999,999, which still fits an int. Further digits are ignored.
        if (ch < '0' || ch > '9' || nValue > 99'999'999) break;
        nValue = nValue * 10 + (ch - '0');
    }
    return nValue;
}

// The file names of a scan: no folders, no names beginning with ".".
bool IsListedFile(const platform::CFolderEntry& entry) {
    return !entry.m_bFolder && !entry.m_strName.starts_with('.');
}

// The entries of a scan. A pattern that ends in ".*" also takes names without an extension, as
// the platform's search did ("*.*" is every file; callers empty folders with it).
std::vector<platform::CFolderEntry> FindMatches(std::string_view pattern) {
    size_t nName = NameStart(pattern);
    std::string_view namePattern = pattern.substr(nName);
    if (!namePattern.ends_with(".*")) return platform::FindFiles(pattern);
    // For "data.*" the bare pattern is "data", so a file of just that name matches too. The search
    // is widened to "*" and then cut down to names that match either form.
    std::string_view bare = namePattern.substr(0, namePattern.size() - 2);
    std::vector<platform::CFolderEntry> entries =
        platform::FindFiles(std::string(pattern.substr(0, nName)) + "*");
    std::erase_if(entries, [&](const platform::CFolderEntry& entry) {
        return !platform::MatchFileName(namePattern, entry.m_strName) &&
               !platform::MatchFileName(bare, entry.m_strName);
    });
    return entries;
}

int RoughDayCount(const SYSTEMTIME& date) {
    // Months count as 30 days and years as 365, so differences are approximate: 31 December to 1
    // January comes out as 5. Use it only to compare ages, not to compute dates.
    return date.wYear * 365 + date.wMonth * 30 + date.wDay;
}

}  // namespace

fs::path HostPathOf(const char* pszPath) { return platform::HostPath(OrEmpty(pszPath)); }

std::string FileToString(const char* pszPath) {
    std::string strText;
    try {
        File file;
        if (!OpenForReading(file, pszPath)) return strText;
        // The extra byte stays in the result as a trailing zero, so size() is the file length plus
        // one. An empty file thus gives one zero byte, while a failure gives an empty string.
        strText.resize(size_t(file.GetLength()) + 1);
        size_t nRead = file.Read(strText.data(), strText.size() - 1);
        if (nRead != strText.size() - 1) strText.clear();
    } catch (...) {
        strText.clear();
    }
    return strText;
}

int ReadWholeFile(const char* pszPath, std::unique_ptr<char[]>& pBlock, size_t& nSize) {
    // The old block is released first, so after a failure the caller holds null and not stale
    // contents. nSize is written only on success.
    pBlock.reset();
    try {
        File file;
        if (!OpenForReading(file, pszPath)) return 0;
        uint64_t nLength = file.GetLength();
        // An empty file is answered as a failure, as is one above the limit, which is checked
        // before the memory is requested.
        if (nLength == 0 || nLength > kMaxWholeFile) return 0;
        auto pNew = std::make_unique<char[]>(size_t(nLength) + 1);
        if (file.Read(pNew.get(), size_t(nLength)) != nLength) return 0;
        pNew[nLength] = '\0';
        pBlock = std::move(pNew);
        nSize = size_t(nLength);
        return 1;
    } catch (...) {
        return 0;
    }
}

int ReadFileToBuffer(const char* pszPath, char* pBuf, size_t& nCapacity) {
    try {
        File file;
        if (!pBuf || !OpenForReading(file, pszPath)) return 0;
        uint64_t nLength = file.GetLength();
        // nCapacity is the buffer size on entry and the file length on success. The terminator
        // needs a byte of its own, so a file of 100 bytes needs a capacity of at least 101.
        if (nLength == 0 || nLength >= nCapacity) return 0;
        if (file.Read(pBuf, size_t(nLength)) != nLength) return 0;
        pBuf[nLength] = '\0';
        nCapacity = size_t(nLength);
        return 1;
    } catch (...) {
        return 0;
    }
}

size_t ReadFileBytes(const char* pszPath, void* pBuf, size_t nCount) {
    try {
        File file;
        if (!pBuf || !OpenForReading(file, pszPath)) return 0;
        // The count may be less than asked for in a short file, and no terminator is added. A
        // failure also answers 0, so it looks the same as an empty file.
        return file.Read(pBuf, nCount);
    } catch (...) {
        return 0;
    }
}

uint64_t GetFileSizeByName(const char* pszPath) {
    try {
        File file;
        // 0 stands both for an empty file and for one that cannot be opened.
        return OpenForReading(file, pszPath) ? file.GetLength() : 0;
    } catch (...) {
        return 0;
    }
}

int GetFileWriteTime(const char* pszPath, uint64_t& nFileTime) {
    try {
        File file;
        if (!OpenForReading(file, pszPath)) return 0;
        nFileTime = file.GetLastWriteTime();
        return 1;
    } catch (...) {
        return 0;
    }
}

int SetFileTimes(const char* pszPath, uint64_t nFileTime) {
    File file;
    fs::path host = HostPathOf(pszPath);
    // The exclusive open for writing comes first, so a file that is missing or cannot be opened
    // that way fails before its time is touched.
    if (!pszPath || !file.Open(host.string(), File::modeWrite | File::shareExclusive)) return 0;
    uint32_t nError = platform::SetFileTimes(host, nFileTime);
    if (nError) platform::SetLastError(nError);
    return nError == 0;
}

int IsDirectory(const char* pszPath) {
    // With the error code overload, a path that is missing or cannot be examined answers 0 and
    // does not throw.
    std::error_code ec;
    return pszPath && fs::is_directory(HostPathOf(pszPath), ec);
}

char* FileTimeText(const File& file, char* pszOut, size_t nSize) {
    // The buffer is emptied first, so an exception while the time is read leaves an empty text.
    CopyBounded(pszOut, nSize, "");
    try {
        SYSTEMTIME st = TimeValueToCalendar(file.GetLastWriteTime());
        // The order is weekday, day, month, year, hour, minute, second, without leading zeros:
        // Tuesday 5 March 2024, 14:07:09 becomes "2-5-3-2024-14-7-9". TextToFileTime reads the
        // fields back in this order.
        char text[80];
        std::snprintf(text, sizeof text, "%d-%d-%d-%d-%d-%d-%d", st.wDayOfWeek, st.wDay, st.wMonth,
                      st.wYear, st.wHour, st.wMinute, st.wSecond);
        CopyBounded(pszOut, nSize, text);
    } catch (...) {}
    return pszOut;
}

int TextToFileTime(const char* pszText, uint64_t& nFileTime) {
    if (!pszText) return 0;
    std::string_view text(pszText);
    uint16_t fields[7];
    for (uint16_t& nField : fields) {
        size_t nDigits = 0;
        while (nDigits < text.size() && text[nDigits] >= '0' && text[nDigits] <= '9') ++nDigits;
        // All seven fields must have a digit, so a text that ends early or has two dashes in a row
        // is refused. Anything after the seventh field is ignored.
        if (nDigits == 0) return 0;
        // A WORD field keeps the low 16 bits of what was written.
        nField = uint16_t(std::strtoul(std::string(text.substr(0, nDigits)).c_str(), nullptr, 10));
        text.remove_prefix(nDigits);
        if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    }
    SYSTEMTIME st;
    st.wDayOfWeek = fields[0];
    st.wDay = fields[1];
    st.wMonth = fields[2];
    st.wYear = fields[3];
    st.wHour = fields[4];
    st.wMinute = fields[5];
    st.wSecond = fields[6];
    if (!CalendarToTimeValue(st, nFileTime)) {
        platform::SetLastError(kErrorInvalidParameter);
        DebugLogF("ST2FT %d\n", int(kErrorInvalidParameter));
        return 0;
    }
    return 1;
}

char* AppendBackslash(char* pszFolder) {
    if (!pszFolder) return pszFolder;
    size_t n = std::strlen(pszFolder);
    // The buffer must hold kMaxPath bytes: the terminator moves to n + 1, which has to stay below
    // that. An empty folder stays empty, as a lone backslash would mean the root.
    if (n > 0 && pszFolder[n - 1] != '\\' && n + 1 < kMaxPath) {
        pszFolder[n] = '\\';
        pszFolder[n + 1] = '\0';
    }
    return pszFolder;
}

std::string& AppendBackslash(std::string& strFolder) {
    if (!strFolder.empty() && strFolder.back() != '\\') strFolder += '\\';
    return strFolder;
}

size_t RemoveStaleTempFiles() {
    // The prefix is the one MakeTempFileName gives its files, so the two must change together.
    return platform::RemoveStaleWriterFiles(platform::TempFolder(), kTempPrefix, ".TMP");
}

// The file is made by the host under a name nobody holds, in the extension's final form: no
// delete-and-reuse window and no change of the path's case.
char* MakeTempFileName(char* pszOut, const char* pszExt) {
    if (!pszOut) return nullptr;
    *pszOut = '\0';
    // At most four characters are used, the dot included, so ".html" becomes ".htm"; a null
    // pointer gives ".TMP".
    std::string_view ext = pszExt ? std::string_view(pszExt).substr(0, 4) : ".TMP";
    // A separator in the extension would put the file in some other folder.
    if (ext.find_first_of("\\/") != std::string_view::npos) return nullptr;
    fs::path file = platform::CreateWriterFile(platform::TempFolder(), kTempPrefix, ext);
    if (file.empty()) return nullptr;
    std::string strPath = platform::Utf8ToAnsi(file.string());
    // The file exists by now, so a path too long for the caller's kMaxPath buffer must not leave
    // it behind.
    if (strPath.size() >= kMaxPath) {
        std::error_code ec;
        fs::remove(file, ec);
        return nullptr;
    }
    return CopyBounded(pszOut, kMaxPath, strPath);
}

char* FileNameOfPath(const char* pszPath, char* pszOut, size_t nSize) {
    std::string_view path = OrEmpty(pszPath);
    return CopyBounded(pszOut, nSize, path.substr(NameStart(path)));
}

char* GetExtension(const char* pszPath, char* pszOut, size_t nSize) {
    std::string_view path = OrEmpty(pszPath);
    size_t nDot = path.rfind('.');
    // Null tells the caller there is no dot; the output buffer is then left as it was.
    if (nDot == std::string_view::npos) return nullptr;
    return CopyBounded(pszOut, nSize, path.substr(nDot));
}

char* FileTitleUpper(const char* pszPath, char* pszOut, size_t nSize) {
    if (!pszPath) return nullptr;
    CopyBounded(pszOut, nSize, NameTitle(pszPath));
    for (char* p = pszOut; p && *p; ++p) *p = char(platform::AnsiUpper(uint8_t(*p)));
    return pszOut;
}

namespace {
// Characters that make a name something other than one plain name in its folder.
bool IsNameBreaker(char ch) {
    // The casts to unsigned matter where char is signed: bytes from 0x80 up would otherwise be
    // negative and count as control characters. strchr also finds the terminating zero, but both
    // callers stop before it.
    return std::strchr("*\\/?|", ch) != nullptr || uint8_t(ch) < 0x20 || ch == 0x7f;
}
}  // namespace

int IsValidFileName(const char* pszName) {
    // A leading dot is refused as well, which also rules out "." and "..".
    if (!pszName || !*pszName || *pszName == '.') return 0;
    for (const char* p = pszName; *p; ++p)
        if (IsNameBreaker(*p)) return 0;
    return 1;
}

bool IsPlainFileName(const std::string& strName, size_t nMax) {
    if (strName.empty() || strName.size() > nMax) return false;
    // Two dots in a row are refused anywhere in the name, so "a..b" fails as well as "..".
    if (strName == "." || strName.find("..") != std::string::npos) return false;
    for (unsigned char c : strName)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
    return true;
}

void MakeValidFileName(char* pszName) {
    // Characters are replaced one for one, so the length stays the same and the buffer need not
    // grow.
    for (char* p = pszName; p && *p; ++p)
        if (IsNameBreaker(*p)) *p = '_';
}

char* DatedFileName(const SYSTEMTIME& date, const char* pszExt, char* pszOut, size_t nSize) {
    if (!pszOut || nSize == 0) return pszOut;
    // The zero padding keeps the title at ten characters for years up to 9999, as in
    // "2024-03-05.log". ParseDatedFileName needs that length, and names sort by date.
    std::snprintf(pszOut, nSize, "%04d-%02d-%02d.%s", date.wYear, date.wMonth, date.wDay,
                  OrEmpty(pszExt));
    return pszOut;
}

int ParseDatedFileName(const char* pszPath, SYSTEMTIME& date) {
    date = SYSTEMTIME{};
    std::string_view title = NameTitle(OrEmpty(pszPath));
    if (title.size() != 10) return 0;
    // The fields start at 0, 5 and 8, and LeadingNumber stops at the dash: "2024-03-05" gives
    // 2024, 3 and 5.
    date.wYear = uint16_t(LeadingNumber(title.substr(0)));
    date.wMonth = uint16_t(LeadingNumber(title.substr(5)));
    date.wDay = uint16_t(LeadingNumber(title.substr(8)));
    return 1;
}

int UniqueNumberedFileName(const char* pszFolder, const char* pszPrefix, const char* pszSuffix,
                           char* pszPath, size_t nPathSize, char* pszName, size_t nNameSize,
                           int nFirst) {
    if (!pszPath || !pszName) return 0;
    // The first number whose file cannot be opened is taken: with "shot1" and "shot2" there,
    // counting from 1 gives "shot3". No file is made, so asking again before creating it gives the
    // same number. The limit itself is not tried.
    for (int n = nFirst; n < kMaxNumbered; ++n) {
        std::string strName = OrEmpty(pszPrefix) + std::to_string(n);
        CopyBounded(pszPath, nPathSize, OrEmpty(pszFolder) + strName + OrEmpty(pszSuffix));
        File probe;
        if (OpenForReading(probe, pszPath)) continue;
        // The short name leaves out folder and suffix, while pszPath has both.
        CopyBounded(pszName, nNameSize, strName);
        return 1;
    }
    return 0;
}

int RenameToGUIDName(const char* pszPath) {
    if (!pszPath) return 0;
    uint8_t digest[16];
    // An MD5 digest has the 16 bytes a GUID needs, so the new name depends on the contents alone
    // and equal files get equal names.
    if (!MD5File(HostPathOf(pszPath).string().c_str(), digest)) return 0;
    char guidText[kGuidTextLength + 1];
    GUIDToString(platform::GUID::FromBytes(std::span<const uint8_t, 16>(digest)), guidText);
    std::string_view path(pszPath);
    std::string_view name = path.substr(NameStart(path));
    size_t nDot = name.rfind('.');
    std::string strTarget(path.substr(0, NameStart(path)));
    strTarget += guidText;
    if (nDot != std::string_view::npos) strTarget += name.substr(nDot);
    // A move never replaces a file that is there.
    fs::path from = HostPathOf(pszPath);
    fs::path to = platform::HostPath(strTarget);
    std::error_code ec;
    // fs::rename would replace an existing file on POSIX hosts. A file with the same contents
    // renamed earlier, or one that already has its own GUID name, therefore answers 0.
    if (fs::exists(to, ec)) return 0;
    fs::rename(from, to, ec);
    return !ec;
}

// The separator that ends a component is kept, so a host path ("/…") stays one.
int CreatePathFolders(const char* pszPath) {
    std::string strRest = OrEmpty(pszPath);
    if (strRest.empty()) return 0;
    if (strRest.back() != '\\' && strRest.back() != '/') strRest += '\\';
    // Usually every folder but perhaps the last exists: then making the last one answers as the
    // walk along the path would, as the folders before it exist already.
    if (size_t nEnd = strRest.find_last_not_of("\\/"); nEnd != std::string::npos) {
        std::string strFolder = strRest.substr(0, nEnd + 1);
        // A bare drive such as "C:" is not a folder that can be made, so it is left to the walk,
        // which skips it.
        if (strFolder.back() != ':') {
            std::error_code ec;
            bool bMade = fs::create_directory(platform::HostPath(strFolder), ec);
            // Without an error, false means the folder was there already, which answers 0. An
            // error, such as a missing parent, goes on to the walk.
            if (!ec) return bMade ? 1 : 0;
        }
    }
    std::string strPrefix;
    // Stays 1 when the path has no folder to make, as with "C:\".
    int nResult = 1;
    for (size_t nSep; (nSep = strRest.find_first_of("\\/")) != std::string::npos;) {
        strPrefix += strRest.substr(0, nSep);
        char chSep = strRest[nSep];
        strRest.erase(0, nSep + 1);
        // For "C:\a\b" the walk skips "C:" and then makes "C:\a" and "C:\a\b". The prefix is empty
        // at a leading separator, where there is nothing to make either.
        if (!strPrefix.empty() && strPrefix.back() != ':') {
            std::error_code ec;
            // Each step overwrites the result, so folders that exist on the way do no harm and the
            // last one decides the answer.
            nResult = fs::create_directory(platform::HostPath(strPrefix), ec) && !ec;
        }
        strPrefix += chSep;
    }
    return nResult;
}

int DirToStrArray(const char* pszPattern, std::vector<std::string>& array, bool bAppend) {
    if (!bAppend) array.clear();
    try {
        for (const platform::CFolderEntry& entry : FindMatches(OrEmpty(pszPattern)))
            if (IsListedFile(entry)) array.push_back(entry.m_strName);
    } catch (...) {
        DebugLogText("C DirToStrArray\n");
    }
    // The answer is the size of the whole array, which with bAppend includes the names it held
    // before.
    return int(array.size());
}

int DirCount(const char* pszPattern, bool bStopAtFirst) {
    int nCount = 0;
    try {
        for (const platform::CFolderEntry& entry : FindMatches(OrEmpty(pszPattern))) {
            if (!IsListedFile(entry)) continue;
            ++nCount;
            // With bStopAtFirst the answer is 0 or 1, a test whether there is any match.
            if (bStopAtFirst) break;
        }
    } catch (...) {
        DebugLogText("C DirCount\n");
    }
    return nCount;
}

int SubDirsToStrArray(const char* pszFolder, std::vector<std::string>& array) {
    array.clear();
    CWaitCursor wait;
    try {
        for (const platform::CFolderEntry& entry :
             platform::FindFiles(std::string(OrEmpty(pszFolder)) + "*"))
            if (entry.m_bFolder && !entry.m_strName.starts_with('.'))
                array.push_back(entry.m_strName);
    } catch (...) {
        DebugLogText("C CSD\n");
        return 0;
    }
    return int(array.size());
}

int _DelDir(const char* pszFolder, const char* pszSuffix) {
    try {
        std::string strFolder = OrEmpty(pszFolder);
        AppendBackslash(strFolder);
        // Only files of this one folder go, not its subfolders. The suffix follows a "*", so ".*"
        // also takes names without an extension.
        for (const platform::CFolderEntry& entry :
             FindMatches(strFolder + "*" + OrEmpty(pszSuffix))) {
            if (entry.m_bFolder) continue;
            std::error_code ec;
            // A file that cannot be removed is passed over, and the answer is still 1.
            fs::remove(platform::HostPath(strFolder + entry.m_strName), ec);
        }
    } catch (...) {
        DebugLogText("C _DelDir\n");
        return 0;
    }
    return 1;
}

int DelDatedFilesOlderThan(const char* pszFolder, const char* pszPattern, const SYSTEMTIME& today,
                           int nDays) {
    try {
        std::string strFolder = OrEmpty(pszFolder);
        int nToday = RoughDayCount(today);
        // Folder and pattern are joined as they stand, so one of them has to bring the separator.
        for (const platform::CFolderEntry& entry : FindMatches(strFolder + OrEmpty(pszPattern))) {
            SYSTEMTIME date;
            if (!IsListedFile(entry) || !ParseDatedFileName(entry.m_strName.c_str(), date))
                continue;
            // A file exactly nDays old stays: on 20 March with 10 days, the file of 10 March is
            // kept and that of 9 March is removed.
            if (nToday - RoughDayCount(date) <= nDays) continue;
            std::error_code ec;
            fs::remove(platform::HostPath(strFolder + "\\" + entry.m_strName), ec);
        }
    } catch (...) {
        DebugLogText("C _DelDir\n");
    }
    return 1;
}

int CopyFolderFiles(const char* pszSource, const char* pszTarget, const char* pszPattern) {
    CWaitCursor wait;
    try {
        std::string strSource = OrEmpty(pszSource);
        std::string strTarget = OrEmpty(pszTarget);
        AppendBackslash(strSource);
        AppendBackslash(strTarget);
        for (const platform::CFolderEntry& entry :
             FindMatches(strSource + (pszPattern ? pszPattern : "*.*"))) {
            if (entry.m_bFolder) continue;
            std::error_code ec;
            // Files of the same name in the target are overwritten. A copy that fails is skipped
            // without notice, and the rest still follow.
            fs::copy_file(platform::HostPath(strSource + entry.m_strName),
                          platform::HostPath(strTarget + entry.m_strName),
                          fs::copy_options::overwrite_existing, ec);
        }
    } catch (...) {
        DebugLogText("C CAF\n");
        return 0;
    }
    return 1;
}

int CopyFileWithCursor(const char* pszSource, const char* pszTarget, intptr_t nValue) {
    // The question comes before any copying; a refusal answers 0 without a report.
    if (!AskOverwriteFile(pszSource, pszTarget, nValue)) return 0;
    std::error_code ec;
    {
        // The block ends the wait cursor before the problem dialog can appear.
        CWaitCursor wait;
        fs::copy_file(HostPathOf(pszSource), HostPathOf(pszTarget),
                      fs::copy_options::overwrite_existing, ec);
    }
    if (!ec) return 1;
    uint32_t nError = platform::SystemErrorFromErrno(ec.value());
    platform::SetLastError(nError);
    std::string strSystem = platform::SystemErrorText(nError);
    // Without a system text the report shows the number in hexadecimal, so error 32 reads
    // "LastError 0x20".
    if (strSystem.empty()) {
        char code[32];
        std::snprintf(code, sizeof code, "LastError 0x%x", nError);
        strSystem = code;
    }
    std::string strFormat = ResourceFormat(911, "sss").value_or("Could not copy %s to %s: %s");
    char report[kCopyReportRoom];
    BufPrintFL(report, sizeof report, strFormat.c_str(), OrEmpty(pszSource), OrEmpty(pszTarget),
               strSystem.c_str());
    ShowProblemDlg(report);
    return 0;
}

int ExtractResourceToFile(const char* pszTarget, const char* pszName, const char* pszType,
                          const char* pszModule) {
    // The resource is fetched before the target is opened, so a missing one leaves the target path
    // untouched.
    std::optional<std::string> data = platform::ResourceData(OrEmpty(pszType), OrEmpty(pszName));
    if (!data || !pszTarget) return 0;
    fs::path target = HostPathOf(pszTarget);
    File file;
    if (!file.Open(target.string(), File::modeCreate | File::modeWrite | File::shareExclusive))
        return 0;
    try {
        file.Write(data->data(), data->size());
        // Closing inside the try makes an error at that point count as a failed write too.
        file.Close();
        return 1;
    } catch (const platform::FileException& e) {
        // The file object is replaced to let go of the file before the incomplete target is
        // removed.
        file = File();
        std::error_code ec;
        fs::remove(target, ec);
        AppErrorBox(pszTarget, pszModule ? pszModule : kModule, kLineExtractWrite, e.OsError(),
                    true);
        return 0;
    }
}

int ArchiveClose(std::unique_ptr<platform::File>& pFile, int& bDeleted) {
    bDeleted = 0;
    if (!pFile) return 0;
    // The path is read while the object still exists; the size check and the removal below need it
    // after the reset.
    std::string strPath = pFile->GetFilePath();
    try {
        pFile->Close();
    } catch (const platform::FileException&) {
        DebugLogText("C ArchiveClose\n");
    }
    pFile.reset();
    if (strPath.empty()) return 1;
    std::error_code ec;
    uintmax_t nLength = fs::file_size(strPath, ec);
    // An archive that ended up empty, or whose size cannot be read, is removed and reported
    // through bDeleted. The answer is 1 in either case, as it only tells that there was a file to
    // close.
    if (ec || nLength == 0) {
        fs::remove(strPath, ec);
        bDeleted = 1;
    }
    return 1;
}
