#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/sync/SpinLock.h"
#include "platform/files/File.h"

// Log files: text files appended to entry by entry, with a time stamp per entry, trimmed from
// the front when they grow too large and closed after each entry so that other programs can
// read them while the program runs. The trace log is reached through DebugLogText and DebugLogF.

// Time-stamp modes.
inline constexpr int kLogNoStamp = 0;
inline constexpr int kLogHeaderStamp = 1;  // "-- time:" line when 500 ms passed since the last
inline constexpr int kLogPrefixStamp = 2;  // "time " before each entry

class CLogFile {
public:
    // Opens (or, with bCreate, creates anew) name in the log folder, trims a file above
    // nMaxAtOpen from nTrimAtOpen, appends the start line and closes it again. A daily log puts
    // the date's eight digits before the extension. Failures are reported, never thrown.
    CLogFile(const char* pszName, int nMode, bool bCreate, uint32_t nMaxAtOpen,
             uint32_t nTrimAtOpen, uint32_t nMaxRunning, uint32_t nTrimRunning, bool bDaily);
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Appends one entry; the caller supplies the line end. An entry written from inside an
    // entry of the same log on the same thread is dropped; other threads wait for the lock.
    void Write(const char* pszText);
    // Formats into 448 bytes; a cut text ends with ">\n".
    void WriteF(const char* pszFormat, ...);
    // Stamps end here: writes the exit line and closes the file.
    void Close();
    // Copies today's file over target.
    bool CopyFile(const std::filesystem::path& target);

    // Today's file.
    std::string Path();
    // The file as named at open, for a daily log without the date. Needs no lock, so that a
    // failure report from inside an entry can tell which log failed.
    const std::string& FileName() const { return m_strFileName; }

private:
    void TodayName();
    bool OpenFile(bool bCreate, uint32_t& nError);
    bool OpenForWrite();
    void WriteLocked(const char* pszText);
    bool Append(const char* pszText, int nReportLine);
    bool Trim(uint64_t nStart);
    bool TrimFile(uint64_t nStart);
    void CloseFile(int nReportLine);
    bool StampWithDate() const;

    const std::string m_strFileName;
    SpinMutex m_lock;  // guards everything below
    std::string m_strPath;
    std::string m_strPrefix;  // a daily log's path before and after the date
    std::string m_strSuffix;
    bool m_bDaily;
    std::atomic<int> m_nMode;
    uint32_t m_nLastTick = 0;
    uint32_t m_nMaxRunning;
    uint32_t m_nTrimRunning;
    int m_nLastDay = 99;
    int m_nLastMinute = -1;
    platform::File m_file;  // open only within an entry
};

// The values every program log is opened with.
inline constexpr uint32_t kLogMaxAtOpen = 200000;
inline constexpr uint32_t kLogTrimAtOpen = 150000;
inline constexpr uint32_t kLogMaxRunning = 1400000;
inline constexpr uint32_t kLogTrimRunning = 500000;
// The sleep log as the script function LogFilesSwitch opens it.
inline constexpr uint32_t kSleepLogMaxAtOpenSwitched = 140000000;

// The program-wide logs; each is null while switched off.
enum class EProgramLog { Error, Net, Xfer, Sleep };
std::shared_ptr<CLogFile> ProgramLog(EProgramLog which);
std::shared_ptr<CLogFile> ErrorLogFile();
std::shared_ptr<CLogFile> NetLogFile();
std::shared_ptr<CLogFile> XferLogFile();
std::shared_ptr<CLogFile> SleepLogFile();
// Replaces a log (null switches it off) and returns the one it replaces, which is not closed.
std::shared_ptr<CLogFile> SetProgramLog(EProgramLog which, std::shared_ptr<CLogFile> pLog);
// Opens a log with its file name and the values above unless it is open already.
void OpenProgramLog(EProgramLog which, uint32_t nMaxAtOpen = kLogMaxAtOpen);
// Closes (exit line) and drops a log.
void CloseProgramLog(EProgramLog which);
// The trace log as the start-up opens it: when Settings\ErrorLog is "1" or Directories\DebugLog
// is not "-".
void OpenErrorLogBySettings();
// The network, transfer and sleep logs by Settings\NetLog, XferLog and SleepLog: "1" opens,
// anything else closes.
void SwitchLogFiles();

// Where the logs lie: Directories\DebugLog, the base folder when it is empty, the system's
// temporary folder when it is "-".
std::filesystem::path LogFolder();
// Keeps today's day of the month; stamps carry the date once a later day has begun.
void KeepLogStartDay();

// A descriptor of the trace log opened for appending as long as the trace log is on, for the
// crash report's signal handler; -1 while off.
int TraceLogDescriptor();

// Both write nothing while the trace log is off, and answer 0. DebugLogF formats into 1024
// bytes: a text longer than 1021 characters is cut and ends with ">\n".
int DebugLogText(const char* pszText);
int DebugLogF(const char* pszFormat, ...);

// Whether a lock wait on this thread may write into the sleep log, and the writing itself.
bool SleepLogWanted();
void WriteSleepLog(const std::string& strLine);
