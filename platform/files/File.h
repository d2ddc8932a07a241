#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// The file object: the one class through which the program reads and writes plain files
// (encrypting files, script file handles and storage copies build on it). Open modes and seek
// origins keep the class library's numbers, since scripts pass them as numbers. Failures throw
// FileException, which carries the class library's cause code, the system error code and the
// path, so reports can show all three.
namespace platform {

// The class library's file-exception causes, with their numbers (reports print them).
enum class EFileCause : int {
    None = 0,
    Generic = 1,
    FileNotFound = 2,
    BadPath = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidFile = 6,
    RemoveCurrentDir = 7,
    DirectoryFull = 8,
    BadSeek = 9,
    HardIO = 10,
    SharingViolation = 11,
    LockViolation = 12,
    DiskFull = 13,
    EndOfFile = 14,
};

// The cause the class library gives a system error code (LastError.h numbering).
EFileCause FileCauseFromSystemError(uint32_t nOsError);

class FileException : public std::runtime_error {
public:
    FileException() : FileException(EFileCause::None, 0, {}) {}
    FileException(EFileCause cause, uint32_t nOsError, std::string strPath);

    EFileCause Cause() const { return m_cause; }
    uint32_t OsError() const { return m_nOsError; }
    const std::string& Path() const { return m_strPath; }

private:
    EFileCause m_cause;
    uint32_t m_nOsError;
    std::string m_strPath;
};

enum class EFileKind { Other, Plain, CharDevice, PipeOrSocket, Directory };

struct CFileStat {
    EFileKind m_kind = EFileKind::Other;
    bool m_bOwnerWrite = false;
    // File times, UTC. Creation is the birth time where the file system keeps one, else the
    // change time.
    uint64_t m_nCreation = 0;
    uint64_t m_nLastAccess = 0;
    uint64_t m_nLastWrite = 0;
};

class File {
public:
    // Access (one of).
    static constexpr uint32_t modeRead = 0x0000;
    static constexpr uint32_t modeWrite = 0x0001;
    static constexpr uint32_t modeReadWrite = 0x0002;
    // Sharing (one of); compat is exclusive, as in the class library.
    static constexpr uint32_t shareCompat = 0x0000;
    static constexpr uint32_t shareExclusive = 0x0010;
    static constexpr uint32_t shareDenyWrite = 0x0020;
    static constexpr uint32_t shareDenyRead = 0x0030;
    static constexpr uint32_t shareDenyNone = 0x0040;
    // Accepted and without effect: descriptors are never handed to started programs.
    static constexpr uint32_t modeNoInherit = 0x0080;
    // Creates the file, emptying an existing one unless modeNoTruncate is given too.
    static constexpr uint32_t modeCreate = 0x1000;
    static constexpr uint32_t modeNoTruncate = 0x2000;
    // Not the class library's: with modeCreate, only a new file; an existing one fails with 80.
    static constexpr uint32_t modeCreateNew = 0x10000;

    static constexpr uint32_t kAccessMask = 0x0003;
    static constexpr uint32_t kShareMask = 0x0070;

    // Seek origins.
    static constexpr int begin = 0;
    static constexpr int current = 1;
    static constexpr int end = 2;

    File() = default;
    // Opens at once; throws FileException when it cannot.
    File(const std::string& strPath, uint32_t nFlags);
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Closes without reporting: call Close to learn of a failed close.
    virtual ~File();

    // strPath is a host path (UTF-8). Answers false when the file cannot be opened, and then
    // fills *pError when given; an object that is open already is closed first.
    bool Open(const std::string& strPath, uint32_t nFlags, FileException* pError = nullptr);
    // Closes the file; nothing happens when it is not open.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Reads up to nCount bytes; fewer only at the end of the file.
    virtual size_t Read(void* pBuf, size_t nCount);
    // Writes all nCount bytes, or throws (a full disk gives DiskFull).
    virtual void Write(const void* pBuf, size_t nCount);
    // Writes up to nCount bytes and answers how many were written: fewer when the host stops
    // after a part (a full disk). Throws only when not a byte could be written.
    virtual size_t WritePart(const void* pBuf, size_t nCount);
    // Hands the written data to the device (fsync).
    void Flush();
    // Moves the position and answers the new one; before the start gives BadSeek.
    virtual uint64_t Seek(int64_t nOffset, int nFrom);
    void SeekToBegin() { Seek(0, begin); }
    uint64_t SeekToEnd() { return Seek(0, end); }
    uint64_t GetPosition() const;
    uint64_t GetLength() const;
    // The last write time as a file time (100 ns since 1601, UTC).
    uint64_t GetLastWriteTime() const;
    // Cuts the file to nLength bytes, or makes it that long with zeros; the position stays.
    void SetLength(uint64_t nLength);
    // The path the file was opened with; empty when it is not open.
    const std::string& GetFilePath() const { return m_strPath; }
    // The flags it was opened with (access, sharing, creation).
    uint32_t GetOpenFlags() const { return m_nFlags; }
    // Kind, owner's write permission and times of the open file; throws when the host cannot
    // tell.
    CFileStat Stat() const;
    // Sets the last access and last write times (file times, UTC) that are given.
    void SetTimes(std::optional<uint64_t> nLastAccess, std::optional<uint64_t> nLastWrite);
    // Byte-range locks without waiting, held by this open: another open of the file, in this
    // process or another, cannot lock an overlapping range (33) until this one unlocks it or
    // closes. This open may lock its own ranges again, and unlocking a range it does not hold
    // succeeds. The locks bind only those who lock. A range of 0 bytes locks nothing. 0, or the
    // system error code.
    uint32_t LockRange(uint64_t nOffset, uint64_t nLength);
    uint32_t UnlockRange(uint64_t nOffset, uint64_t nLength);

private:
    [[noreturn]] void ThrowErrno(int nErrno) const;
    // Writes until all is written or the host stops (nErrno 0 when it took nothing).
    size_t WriteUntilStopped(const void* pBuf, size_t nCount, int& nErrno);
    [[noreturn]] void ThrowWriteStop(int nErrno) const;
    void CheckOpen() const;
    uint32_t SetRangeLock(uint64_t nOffset, uint64_t nLength, short nType);

    int m_fd = -1;
    uint32_t m_nFlags = 0;
    std::string m_strPath;
};

// The record of the file at a host path, links followed; nothing with *pnError set (system error
// code) when it cannot be read.
std::optional<CFileStat> FileStatOf(const std::string& strPath, uint32_t* pnError = nullptr);
// The birth time of the file at a host path (file time, UTC), links followed; its last write
// time on a file system that keeps no birth time; nothing when the file cannot be read.
std::optional<uint64_t> FileBirthTime(const std::string& strPath);
// Gives the owner write permission (the umask decides the others'), or takes it from everyone.
// 0, or the system error code.
uint32_t SetFileWritable(const std::string& strPath, bool bWritable);
// Renames a file or folder; without bReplace an existing target fails with 183. Another file
// system is 17. 0, or the system error code.
uint32_t RenameFile(const std::string& strFrom, const std::string& strTo, bool bReplace);

// The size of the plain file at a host path, and the bytes it occupies on its volume: the plain
// size for an ordinary file, less for a sparse or compressed one; nothing for a missing file or
// one that is no plain file.
std::optional<uint64_t> PlainFileSize(const std::string& strPath);
std::optional<uint64_t> PlainFileAllocatedSize(const std::string& strPath);

}  // namespace platform
