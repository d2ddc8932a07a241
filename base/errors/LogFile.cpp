#include "base/errors/LogFile.h"

#include <time.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/program/Version.h"
#include "base/ports/ScriptPort.h"
#include "platform/threads/Clock.h"
#include "platform/process/FaultHandler.h"
#include "platform/process/LastError.h"
#include "platform/files/Path.h"

namespace {

namespace fs = std::filesystem;

constexpr char kModule[] = "Ovutil";
constexpr uint32_t kHeaderPauseMs = 500;
constexpr int kOpenTries = 1000;
constexpr uint32_t kOpenRetryMs = 10;
constexpr size_t kTrimBlock = 2047;
// The kept tail moves in blocks this large: the result is the same as in small steps.
constexpr size_t kCopyBlock = 1 << 16;
// ") started " lies this far into a start line ("Tessarand Q7 (Mmm dd yyyy").
constexpr int64_t kStartedOffset = 25;
constexpr int kDailyKeepOpenThreads = 10;
constexpr size_t kWriteFSize = 448;
constexpr size_t kDebugLogSize = 1024;
constexpr size_t kStampSize = 64;

constexpr std::string_view kStartMark = "\nTessarand Q7 ";
constexpr std::string_view kStartedMark = ") started ";

// The day of the month at start: 0 until kept, -1 once a later day has begun.
std::atomic<int> g_nStartDay{0};

// ---- per-thread re-entry guard ----

// The logs this thread is writing an entry of. An entry of the same log from inside one (a
// trace line written while writing a trace line) is dropped; other threads wait for the lock.
constexpr int kMaxNested = 8;
thread_local std::array<const CLogFile*, kMaxNested> t_apWriting{};
thread_local int t_nWriting = 0;

bool WritingOnThisThread(const CLogFile* pLog) {
    for (int i = 0; i < t_nWriting; ++i)
        if (t_apWriting[i] == pLog) return true;
    return false;
}

class CWritingMark {
public:
    explicit CWritingMark(const CLogFile* pLog) {
        if (!pLog || WritingOnThisThread(pLog) || t_nWriting == kMaxNested) return;
        t_apWriting[t_nWriting++] = pLog;
        m_bSet = true;
    }
    ~CWritingMark() {
        if (m_bSet) --t_nWriting;
    }
    bool Set() const { return m_bSet; }
    CWritingMark(const CWritingMark&) = delete;
    CWritingMark& operator=(const CWritingMark&) = delete;

private:
    bool m_bSet = false;
};

// ---- program logs ----

struct SLogSpec {
    const char* pszName;
    int nMode;
    bool bCreate;
    const char* pszSwitch;  // the setting in section Settings
};

constexpr SLogSpec kLogSpecs[] = {
    {"Q7Error.Log", kLogHeaderStamp, false, "ErrorLog"},
    {"Q7Net.LOG", kLogPrefixStamp, true, "NetLog"},
    {"Q7Xfer.LOG", kLogPrefixStamp, true, "XferLog"},
    {"Q7Sleep.LOG", kLogPrefixStamp, true, "SleepLog"},
};

std::atomic<std::shared_ptr<CLogFile>> g_logs[4];
// Serialises opening and closing, so that two switches never open one log twice or close a log
// that another is opening. Writers take no lock: each holds its own share of the log it writes.
// Recursive, since a failure report while opening may reach a log switch on the same thread.
std::recursive_mutex g_switchMutex;
std::atomic<int> g_nTraceFd{-1};

std::atomic<std::shared_ptr<CLogFile>>& Slot(EProgramLog which) {
    return g_logs[static_cast<int>(which)];
}

// ---- time texts ----

tm LocalNow() {
    time_t now = platform::WallClock::to_time_t(platform::WallTime());
    tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string TimeText(const tm& local, const char* pszFormat) {
    char text[kStampSize];
    size_t nLen = strftime(text, sizeof text, pszFormat, &local);
    return std::string(text, nLen);
}

std::string DateText(const tm& local) { return TimeText(local, "%m/%d/%y"); }
std::string ClockText(const tm& local) { return TimeText(local, "%H:%M:%S"); }

std::string StartLine() {
    tm local = LocalNow();
    char line[256];
    BufPrintFL(line, sizeof line, "\nTessarand Q7 (%s) started %s, %s\n", BuildDate(),
               DateText(local).c_str(), ClockText(local).c_str());
    return line;
}

std::string ExitLine() {
    tm local = LocalNow();
    return "Exit " + DateText(local) + " at " + ClockText(local) + "\n";
}

// Read and write, not shared: a second writer of the same file waits. The create flag empties
// an existing file, once the lock is ours.
constexpr uint32_t kOpenFlags = platform::File::modeReadWrite | platform::File::shareExclusive |
                                platform::File::modeCreate;

// Sharing errors pass when the other writer closes the file; every other error stays.
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kLockViolation = 33;
constexpr uint32_t kAccessDenied = 5;

// The logs report a missing folder as a missing file (2), where the file object says that the
// path was not found (3); a part of the path that is no folder stays 3.
uint32_t OpenErrorCode(const platform::FileException& error) {
    if (error.OsError() != 3) return error.OsError();
    std::error_code ec;
    (void)fs::status(fs::path(error.Path()).parent_path(), ec);
    return ec == std::errc::no_such_file_or_directory ? 2 : 3;
}

// The handler of a hardware fault cannot take the log's lock: it appends through an output
// opened in advance.
void OpenTraceDescriptor(const std::shared_ptr<CLogFile>& pLog) {
    int nOutput = pLog ? platform::OpenFaultOutput(pLog->Path().c_str()) : -1;
    platform::CloseFaultOutput(g_nTraceFd.exchange(nOutput));
}

}  // namespace

// ---- CLogFile ----

CLogFile::CLogFile(const char* pszName, int nMode, bool bCreate, uint32_t nMaxAtOpen,
                   uint32_t nTrimAtOpen, uint32_t nMaxRunning, uint32_t nTrimRunning, bool bDaily)
    : m_strFileName((LogFolder() / (pszName ? pszName : "")).string()),
      m_bDaily(bDaily),
      m_nMode(nMode),
      m_nMaxRunning(nMaxRunning),
      m_nTrimRunning(nTrimRunning) {
    const std::string& strPath = m_strFileName;
    if (m_bDaily) {
        // The date goes before the extension, or at the end of a name without one.
        size_t nSlash = strPath.rfind('/');
        size_t nDot = strPath.rfind('.');
        if (nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash))
            nDot = strPath.size();
        m_strPrefix = strPath.substr(0, nDot);
        m_strSuffix = strPath.substr(nDot);
        m_strPath = m_strPrefix + "00000000" + m_strSuffix;
    } else {
        m_strPath = strPath;
    }
    CMutexGuard guard(m_lock);
    TodayName();
    uint32_t nError = 0;
    if (!OpenFile(bCreate, nError)) {
        AppErrorBox(m_strPath.c_str(), kModule, 3625, nError, true);
        return;
    }
    bool bAtEnd = true;
    try {
        if (!bCreate && m_file.GetLength() > nMaxAtOpen) Trim(nTrimAtOpen);
        m_file.SeekToEnd();
    } catch (const platform::FileException&) {
        bAtEnd = false;
    }
    if (bAtEnd) Append(StartLine().c_str(), 3725);
    CloseFile(3728);
    m_nLastTick = platform::TickCount();
}

CLogFile::~CLogFile() = default;

std::string CLogFile::Path() {
    CMutexGuard guard(m_lock);
    return m_strPath;
}

void CLogFile::TodayName() {
    if (!m_bDaily) return;
    tm local = LocalNow();
    if (local.tm_mday == m_nLastDay) return;
    m_nLastDay = local.tm_mday;
    char digits[16];
    BufPrintFL(digits, sizeof digits, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
               local.tm_mday);
    m_strPath = m_strPrefix + digits + m_strSuffix;
    // The next entry opens the new day's file.
    if (m_file.IsOpen()) CloseFile(3963);
}

bool CLogFile::StampWithDate() const {
    if (m_bDaily) return false;
    int nStart = g_nStartDay.load();
    if (nStart < 0) return true;
    int nToday = LocalNow().tm_mday;
    if (nStart == 0) {
        // Not kept by the start-up: the first stamp keeps it.
        g_nStartDay.compare_exchange_strong(nStart, nToday);
        return false;
    }
    if (nToday == nStart) return false;
    g_nStartDay.store(-1);
    return true;
}

// Only a plain file is a log: a named pipe or a device at its name would block or swallow the
// entries, and cannot be trimmed.
bool CLogFile::OpenFile(bool bCreate, uint32_t& nError) {
    platform::FileException error;
    if (!m_file.Open(m_strPath, kOpenFlags | (bCreate ? 0 : platform::File::modeNoTruncate),
                     &error)) {
        nError = OpenErrorCode(error);
        return false;
    }
    try {
        if (m_file.Stat().m_kind == platform::EFileKind::Plain) return true;
    } catch (const platform::FileException&) {
    }
    m_file = platform::File();
    nError = kAccessDenied;
    return false;
}

bool CLogFile::OpenForWrite() {
    uint32_t nError = 0;
    for (int nTry = 0; nTry < kOpenTries; ++nTry) {
        if (OpenFile(false, nError)) return true;
        // Only another writer's hold passes by waiting: a missing folder, a refused permission
        // or a name too long would be waited for on every entry.
        if (nError != kSharingViolation && nError != kLockViolation) break;
        bool bRunning = SuspendMainTimer();
        platform::SleepMs(kOpenRetryMs);
        ResumeMainTimer(bRunning);
    }
    AppErrorBox(m_strPath.c_str(), kModule, 3833, nError, true);
    return false;
}

bool CLogFile::Append(const char* pszText, int nReportLine) {
    try {
        m_file.Write(pszText, strlen(pszText));
        return true;
    } catch (const platform::FileException& e) {
        AppErrorBox(m_strPath.c_str(), kModule, nReportLine, e.OsError(), true);
        return false;
    }
}

void CLogFile::CloseFile(int nReportLine) {
    try {
        m_file.Close();
    } catch (const platform::FileException& e) {
        AppErrorBox(m_strPath.c_str(), kModule, nReportLine, e.OsError(), true);
    }
}

// The kept tail begins at the first start line found from nStart on, searched block by block
// (a line cut by a block's end is found by its ") started " part); without one it begins at
// the running trim offset. A failure leaves the file as far as it got.
bool CLogFile::Trim(uint64_t nStart) {
    try {
        return TrimFile(nStart);
    } catch (const platform::FileException&) {
        return false;
    }
}

bool CLogFile::TrimFile(uint64_t nStart) {
    // A tail longer than the running maximum would be trimmed again at every entry, and finding
    // it in a log grown huge meant reading all of it: the search begins no earlier than that
    // maximum before the end, and without a start line the tail is what lies from there.
    uint64_t nLength = m_file.GetLength();
    uint64_t nFallback = m_nTrimRunning;
    if (nLength > m_nMaxRunning && nLength - m_nMaxRunning > nStart) {
        nStart = nLength - m_nMaxRunning;
        nFallback = nStart;
    }
    std::array<char, kTrimBlock> block;
    uint64_t nPos = nStart;
    int64_t nBegin = -1;
    for (;;) {
        m_file.Seek(int64_t(nPos), platform::File::begin);
        size_t nRead = m_file.Read(block.data(), block.size());
        std::string_view text(block.data(), nRead);
        if (size_t k = text.find(kStartMark); k != std::string_view::npos) {
            nBegin = int64_t(nPos + k + 1);
        } else if (size_t k = text.find(kStartedMark); k != std::string_view::npos) {
            nBegin = std::max<int64_t>(0, int64_t(nPos + k) - kStartedOffset);
        } else if (nRead < kTrimBlock) {
            nBegin = int64_t(nFallback);
        }
        if (nBegin >= 0) break;
        nPos += kTrimBlock;
    }
    std::vector<char> copy(kCopyBlock);
    uint64_t nFrom = uint64_t(nBegin);
    uint64_t nTo = 0;
    for (;;) {
        m_file.Seek(int64_t(nFrom), platform::File::begin);
        size_t nRead = m_file.Read(copy.data(), copy.size());
        m_file.Seek(int64_t(nTo), platform::File::begin);
        m_file.Write(copy.data(), nRead);
        nFrom += nRead;
        nTo += nRead;
        if (nRead < kCopyBlock) break;
    }
    m_file.SetLength(nTo);
    return true;
}

void CLogFile::Write(const char* pszText) {
    if (!pszText) return;
    CWritingMark mark(this);
    if (!mark.Set()) return;
    // A lock wait inside this entry must not write into the sleep log from here.
    std::shared_ptr<CLogFile> pSleep = SleepLogFile();
    CWritingMark sleepMark(pSleep.get());
    LockMutex(m_lock, kModule, 3792);
    uint32_t nLastError = platform::GetLastError();
    int nErrno = errno;
    try {
        WriteLocked(pszText);
    } catch (...) {
        m_file = platform::File();  // closed without a report
        UnlockMutex(m_lock);
        platform::SetLastError(nLastError);
        errno = nErrno;
        // The log takes entries again as soon as this report is done: its file is closed.
        AppMessageBox("caught in CLogFile::Write()", kModule, 3977);
        return;
    }
    platform::SetLastError(nLastError);
    errno = nErrno;
    UnlockMutex(m_lock);
}

void CLogFile::WriteLocked(const char* pszText) {
    TodayName();
    if (!m_file.IsOpen()) {
        if (!OpenForWrite()) return;
        if (m_file.SeekToEnd() > m_nMaxRunning) {
            Trim(m_nTrimRunning);
            m_file.SeekToEnd();
        }
    }
    uint32_t nNow = platform::TickCount();
    int nMode = m_nMode.load();
    if (nMode == kLogHeaderStamp || nMode == kLogPrefixStamp) {
        tm local = LocalNow();
        bool bDate = StampWithDate();
        std::string strStamp;
        if (nMode == kLogHeaderStamp) {
            if (nNow - m_nLastTick > kHeaderPauseMs)
                strStamp = bDate ? "-- " + DateText(local) + " at " + ClockText(local) + ":\n"
                                 : "-- " + ClockText(local) + ":\n";
        } else {
            strStamp =
                bDate ? DateText(local) + " at " + ClockText(local) + " " : ClockText(local) + " ";
        }
        if (!strStamp.empty()) Append(strStamp.c_str(), nMode == kLogHeaderStamp ? 3928 : 3953);
    }
    m_nLastTick = nNow;
    Append(pszText, 3959);

    // Another thread trying to take the lock finds the file open.
    bool bKeepOpen = m_lock.m_nCount.load() != 0;
    if (!bKeepOpen && m_bDaily) {
        int nMinute = LocalNow().tm_min;
        int nThreads = ScriptPort()->ScriptThreadCount();
        if (nThreads > 1 && (nThreads > kDailyKeepOpenThreads || nMinute == m_nLastMinute))
            bKeepOpen = true;
        else
            m_nLastMinute = nMinute;
    }
    if (!bKeepOpen) CloseFile(3963);
}

void CLogFile::WriteF(const char* pszFormat, ...) {
    if (!pszFormat) {
        DebugLogText("caught in CLogFile::WriteF() (bad pszFormat)\n");
        return;
    }
    char buf[kWriteFSize];
    va_list args;
    va_start(args, pszFormat);
    VFormatN(buf, sizeof buf, pszFormat, args);
    va_end(args);
    try {
        Write(buf);
    } catch (...) {
        std::string strPath = Path();
        std::string strError = std::to_string(platform::GetLastError());
        DebugLogText("caught in CLogFile::WriteF(). File,pszFormat,LastError:\n");
        for (const std::string& part : {strPath, std::string(pszFormat), strError}) {
            DebugLogText(part.c_str());
            DebugLogText("\n");
        }
        DebugLogText("(in Write())\n");
    }
}

void CLogFile::Close() {
    m_nMode.store(kLogNoStamp);
    Write(ExitLine().c_str());
    CMutexGuard guard(m_lock);
    CloseFile(3963);
}

bool CLogFile::CopyFile(const fs::path& target) {
    LockMutex(m_lock, kModule, 3745);
    try {
        if (m_file.IsOpen()) CloseFile(3963);
        TodayName();
        std::error_code ec;
        bool bCopied = fs::copy_file(m_strPath, target, fs::copy_options::overwrite_existing, ec);
        UnlockMutex(m_lock);
        return bCopied && !ec;
    } catch (...) {
        m_file = platform::File();
        UnlockMutex(m_lock);
        AppMessageBox("caught in CLogFile::CopyFile()", kModule, 3759);
        return false;
    }
}

// ---- program logs ----

std::shared_ptr<CLogFile> ProgramLog(EProgramLog which) { return Slot(which).load(); }
std::shared_ptr<CLogFile> ErrorLogFile() { return ProgramLog(EProgramLog::Error); }
std::shared_ptr<CLogFile> NetLogFile() { return ProgramLog(EProgramLog::Net); }
std::shared_ptr<CLogFile> XferLogFile() { return ProgramLog(EProgramLog::Xfer); }
std::shared_ptr<CLogFile> SleepLogFile() { return ProgramLog(EProgramLog::Sleep); }

std::shared_ptr<CLogFile> SetProgramLog(EProgramLog which, std::shared_ptr<CLogFile> pLog) {
    if (which == EProgramLog::Error) OpenTraceDescriptor(pLog);
    return Slot(which).exchange(std::move(pLog));
}

void OpenProgramLog(EProgramLog which, uint32_t nMaxAtOpen) {
    std::lock_guard lock(g_switchMutex);
    if (ProgramLog(which)) return;
    const SLogSpec& spec = kLogSpecs[static_cast<int>(which)];
    SetProgramLog(
        which, std::make_shared<CLogFile>(spec.pszName, spec.nMode, spec.bCreate, nMaxAtOpen,
                                          kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning, false));
}

void CloseProgramLog(EProgramLog which) {
    std::lock_guard lock(g_switchMutex);
    std::shared_ptr<CLogFile> pLog = SetProgramLog(which, nullptr);
    if (pLog) pLog->Close();
}

void OpenErrorLogBySettings() {
    std::string strErrorLog = SettingsRead("Settings", "ErrorLog", "0");
    std::string strFolder = SettingsRead("Directories", "DebugLog", "");
    if (strErrorLog.starts_with('1') || strFolder != "-") OpenProgramLog(EProgramLog::Error);
}

void SwitchLogFiles() {
    for (EProgramLog which : {EProgramLog::Net, EProgramLog::Xfer, EProgramLog::Sleep}) {
        const SLogSpec& spec = kLogSpecs[static_cast<int>(which)];
        if (SettingsRead("Settings", spec.pszSwitch, "0") == "1")
            OpenProgramLog(which);
        else
            CloseProgramLog(which);
    }
}

fs::path LogFolder() {
    std::string strFolder = SettingsRead("Directories", "DebugLog", "");
    if (strFolder == "-") {
        std::error_code ec;
        fs::path temp = fs::temp_directory_path(ec);
        return ec ? fs::path("/tmp") : temp;
    }
    if (strFolder.empty()) return platform::BaseFolder();
    return platform::HostPath(strFolder);
}

void KeepLogStartDay() { g_nStartDay.store(LocalNow().tm_mday); }

int TraceLogDescriptor() { return g_nTraceFd.load(); }

int DebugLogText(const char* pszText) {
    if (std::shared_ptr<CLogFile> pLog = ErrorLogFile()) pLog->Write(pszText);
    return 0;
}

int DebugLogF(const char* pszFormat, ...) {
    std::shared_ptr<CLogFile> pLog = ErrorLogFile();
    if (!pLog) return 0;
    if (!pszFormat) {
        pLog->Write("caught in DebugLogF()\n");
        return 0;
    }
    char buf[kDebugLogSize];
    va_list args;
    va_start(args, pszFormat);
    VFormatN(buf, sizeof buf, pszFormat, args);
    va_end(args);
    pLog->Write(buf);
    return 0;
}

bool SleepLogWanted() {
    std::shared_ptr<CLogFile> pLog = SleepLogFile();
    return pLog && !WritingOnThisThread(pLog.get());
}

void WriteSleepLog(const std::string& strLine) {
    if (std::shared_ptr<CLogFile> pLog = SleepLogFile()) pLog->Write(strLine.c_str());
}
