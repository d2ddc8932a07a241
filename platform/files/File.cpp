/*
 * Wraps a host file descriptor in an object and translates POSIX results into the system error
 * codes and causes that callers work with. Open turns the flags into a descriptor, a whole-file
 * lock and only then an emptied file; the other members work on the descriptor it stored. Failing
 * members throw FileException, while the range locks and the path functions at the end answer with
 * a code or an empty optional. The path functions need no File object and take no lock.
 */
#include "platform/files/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <utility>

#include "platform/files/FindData.h"
#include "platform/process/LastError.h"

namespace platform {

namespace {

// The codes this code chooses itself; the others come from SystemErrorFromErrno. Those without a
// row in kCauses, such as 17 and 87, get the cause Generic.
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kInvalidHandle = 6;
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kLockViolation = 33;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kDiskFull = 112;
constexpr uint32_t kNegativeSeek = 131;
constexpr uint32_t kBadPathName = 161;
constexpr uint32_t kNotSameDevice = 17;
constexpr uint32_t kAlreadyExists = 183;

struct SCauseOfError {
    uint32_t nOsError;
    EFileCause cause;
};

// The class library's own mapping; codes it does not name are generic.
constexpr SCauseOfError kCauses[] = {
    {2, EFileCause::FileNotFound},      {3, EFileCause::BadPath},
    {4, EFileCause::TooManyOpenFiles},  {5, EFileCause::AccessDenied},
    {6, EFileCause::InvalidFile},       {15, EFileCause::BadPath},
    {16, EFileCause::RemoveCurrentDir}, {18, EFileCause::DirectoryFull},
    {19, EFileCause::AccessDenied},     {21, EFileCause::HardIO},
    {23, EFileCause::HardIO},           {25, EFileCause::BadSeek},
    {29, EFileCause::HardIO},           {30, EFileCause::HardIO},
    {31, EFileCause::HardIO},           {32, EFileCause::SharingViolation},
    {33, EFileCause::LockViolation},    {36, EFileCause::SharingViolation},
    {38, EFileCause::EndOfFile},        {39, EFileCause::DiskFull},
    {80, EFileCause::AccessDenied},     {82, EFileCause::DirectoryFull},
    {112, EFileCause::DiskFull},        {131, EFileCause::BadSeek},
    {132, EFileCause::BadSeek},         {161, EFileCause::BadPath},
    {183, EFileCause::AccessDenied},    {206, EFileCause::BadPath},
    {1117, EFileCause::HardIO},
};

// A code for which the system has no text still shows its number, as in "System error 1234.", so
// the message never lacks a reason.
std::string ExceptionText(EFileCause cause, uint32_t nOsError, const std::string& strPath) {
    std::string strText = SystemErrorText(nOsError);
    if (strText.empty()) strText = "System error " + std::to_string(nOsError) + ".";
    return "'" + strPath + "': " + strText + " (cause " + std::to_string(int(cause)) + ")";
}

// A missing file in a missing folder is a bad path, as on the original platform.
uint32_t OpenError(int nErrno, const std::string& strPath) {
    // Opening a folder for writing fails with EISDIR. For reading it succeeds, and Open then turns
    // it away by its type with the same code.
    if (nErrno == EISDIR) return kAccessDenied;
    if (nErrno != ENOENT) return SystemErrorFromErrno(nErrno);
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(strPath).parent_path();
    // With "x/y.txt", a missing x gives 3 and an existing x gives 2. A bare "y.txt" has no parent
    // to test and gives 2.
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) return kPathNotFound;
    return kFileNotFound;
}

// flock has one shared and one exclusive state. Opens that deny reading, and writers that deny
// writing, lock alone; readers that deny writing, and opens that deny nothing, share. So an
// exclusive open is refused while anyone has the file, and two readers that deny writing get
// along. What flock cannot tell apart: a writer that denies nothing is not refused by readers
// that deny writing, and a reader that denies nothing is refused by a writer that denies writing.
int LockFor(uint32_t nAccess, uint32_t nShare) {
    if (nShare == File::shareDenyNone) return LOCK_SH;
    if (nShare == File::shareDenyWrite && nAccess == File::modeRead) return LOCK_SH;
    // shareCompat ends here as well, which makes it as exclusive as shareExclusive.
    return LOCK_EX;
}

// modeRead is 0 and is therefore what remains after the two tests. Both bits set would land there
// too, but Open refuses that value first.
int AccessFlags(uint32_t nAccess) {
    if (nAccess == File::modeWrite) return O_WRONLY;
    if (nAccess == File::modeReadWrite) return O_RDWR;
    return O_RDONLY;
}

}  // namespace

// Success is tested apart because the table has no row for 0 and would make it Generic.
EFileCause FileCauseFromSystemError(uint32_t nOsError) {
    if (nOsError == 0) return EFileCause::None;
    for (const SCauseOfError& entry : kCauses)
        if (entry.nOsError == nOsError) return entry.cause;
    return EFileCause::Generic;
}

// The base class is initialized first, so the text is built from strPath before the last
// initializer moves it away.
FileException::FileException(EFileCause cause, uint32_t nOsError, std::string strPath)
    : std::runtime_error(ExceptionText(cause, nOsError, strPath)),
      m_cause(cause),
      m_nOsError(nOsError),
      m_strPath(std::move(strPath)) {}

File::File(const std::string& strPath, uint32_t nFlags) {
    FileException error;
    if (!Open(strPath, nFlags, &error)) throw error;
}

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
File::File(File&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_nFlags(other.m_nFlags),
      m_strPath(std::move(other.m_strPath)) {}

File& File::operator=(File&& other) noexcept {
    // Without this test, assigning an object to itself would close the descriptor and then store
    // the closed number again.
    if (this == &other) return *this;
    if (m_fd >= 0) close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
    m_nFlags = other.m_nFlags;
    m_strPath = std::move(other.m_strPath);
    return *this;
}

File::~File() {
    if (m_fd >= 0) close(m_fd);
}

// The old file is closed first, even if the new open then fails. The members are set only after
// the last step that can fail, so a failed Open leaves the object closed.
bool File::Open(const std::string& strPath, uint32_t nFlags, FileException* pError) {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
        m_strPath.clear();
    }
    // Closes a descriptor that no object owns yet. Callers translate errno in the argument, before
    // close can overwrite it.
    auto fail = [&](uint32_t nOsError, int fd = -1) {
        if (fd >= 0) close(fd);
        if (pError) *pError = FileException(FileCauseFromSystemError(nOsError), nOsError, strPath);
        return false;
    };
    uint32_t nAccess = nFlags & kAccessMask;
    uint32_t nShare = nFlags & kShareMask;
    // Both access bits together (3) and sharing values above 0x40, such as 0x50, name no mode.
    if (nAccess == kAccessMask || nShare > shareDenyNone) return fail(kInvalidParameter);
    // The host would stop at a NUL and open another file.
    if (strPath.find('\0') != std::string::npos) return fail(kBadPathName);

    // Non-blocking only while opening, so that a named pipe cannot hang the open.
    int nOpen = AccessFlags(nAccess) | O_CLOEXEC | O_NONBLOCK;
    if (nFlags & modeCreate) nOpen |= O_CREAT;
    // modeCreateNew without modeCreate has no effect, as O_EXCL is only defined together with
    // O_CREAT.
    if ((nFlags & modeCreate) && (nFlags & modeCreateNew)) nOpen |= O_EXCL;
    int fd;
    do {
        // The umask is taken off these permissions: with 022 a new file gets 0644.
        fd = open(strPath.c_str(), nOpen, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(OpenError(errno, strPath));

    struct stat st;
    if (fstat(fd, &st) != 0) return fail(SystemErrorFromErrno(errno), fd);
    if (S_ISDIR(st.st_mode)) return fail(kAccessDenied, fd);
    int nStatus = fcntl(fd, F_GETFL);
    // Left non-blocking, a read from an empty pipe would fail with EAGAIN instead of waiting for
    // data.
    if (nStatus < 0 || fcntl(fd, F_SETFL, nStatus & ~O_NONBLOCK) != 0)
        return fail(SystemErrorFromErrno(errno), fd);

    // LOCK_NB answers at once when another open holds a conflicting lock, and that becomes 32.
    // There is no unlock call: the lock goes when the descriptor is closed. Programs that do not
    // use flock are not held back by it.
    while (flock(fd, LockFor(nAccess, nShare) | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return fail(errno == EWOULDBLOCK ? kSharingViolation : SystemErrorFromErrno(errno), fd);
    }
    // Emptied only once the lock is ours, so a refused open never loses another's content.
    if ((nFlags & modeCreate) && !(nFlags & modeNoTruncate) && S_ISREG(st.st_mode) &&
        ftruncate(fd, 0) != 0)
        return fail(SystemErrorFromErrno(errno), fd);

    m_fd = fd;
    m_nFlags = nFlags;
    m_strPath = strPath;
    return true;
}

// The members are reset before the descriptor is closed, so the object counts as closed even when
// this throws, and a second call does nothing. The path is kept in a local for the exception.
void File::Close() {
    if (m_fd < 0) return;
    int fd = std::exchange(m_fd, -1);
    std::string strPath = std::move(m_strPath);
    m_strPath.clear();
    // After EINTR the descriptor is gone all the same on this host.
    if (close(fd) != 0 && errno != EINTR) {
        uint32_t nOsError = SystemErrorFromErrno(errno);
        throw FileException(FileCauseFromSystemError(nOsError), nOsError, strPath);
    }
}

// One read may bring less than was asked, so it repeats until the buffer is full or a read gives
// 0. With 60 bytes left and 100 wanted it gets 60, then 0, and answers 60. An error after a part
// throws, although the position has already moved past that part.
size_t File::Read(void* pBuf, size_t nCount) {
    CheckOpen();
    auto* p = static_cast<uint8_t*>(pBuf);
    size_t nDone = 0;
    while (nDone < nCount) {
        ssize_t n = read(m_fd, p + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno);
        }
        if (n == 0) break;
        nDone += size_t(n);
    }
    return nDone;
}

// Gives the partial count and the reason separately, so that its two callers can judge the same
// stop differently: when 60 of 100 bytes fit, Write throws and WritePart answers 60.
size_t File::WriteUntilStopped(const void* pBuf, size_t nCount, int& nErrno) {
    CheckOpen();
    const auto* p = static_cast<const uint8_t*>(pBuf);
    size_t nDone = 0;
    nErrno = 0;
    while (nDone < nCount) {
        ssize_t n = write(m_fd, p + nDone, nCount - nDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            nErrno = n < 0 ? errno : 0;
            break;
        }
        nDone += size_t(n);
    }
    return nDone;
}

// A write that took nothing but named no error is reported as a full disk, code 112.
void File::ThrowWriteStop(int nErrno) const {
    if (nErrno != 0) ThrowErrno(nErrno);
    throw FileException(EFileCause::DiskFull, kDiskFull, m_strPath);
}

// Nothing is rolled back on a throw: the bytes written before the stop stay in the file, and the
// position stands after them.
void File::Write(const void* pBuf, size_t nCount) {
    int nErrno = 0;
    if (WriteUntilStopped(pBuf, nCount, nErrno) < nCount) ThrowWriteStop(nErrno);
}

size_t File::WritePart(const void* pBuf, size_t nCount) {
    int nErrno = 0;
    size_t nDone = WriteUntilStopped(pBuf, nCount, nErrno);
    // After a part the reason is dropped; a call for the rest meets the same condition, if it
    // lasts, and throws then. Writing 0 bytes is no failure.
    if (nDone == 0 && nCount > 0) ThrowWriteStop(nErrno);
    return nDone;
}

void File::Flush() {
    CheckOpen();
    while (fsync(m_fd) != 0)
        if (errno != EINTR) ThrowErrno(errno);
}

uint64_t File::Seek(int64_t nOffset, int nFrom) {
    CheckOpen();
    // Rules out a bad origin beforehand; the reading of EINVAL further down depends on it.
    if (nFrom != begin && nFrom != current && nFrom != end)
        throw FileException(EFileCause::BadSeek, kInvalidParameter, m_strPath);
    int nWhence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : SEEK_END;
    // A position past the end is allowed and does not lengthen a plain file until something is
    // written there.
    off_t nPos = lseek(m_fd, off_t(nOffset), nWhence);
    if (nPos < 0) {
        // The only EINVAL left is a position before the start.
        if (errno == EINVAL) throw FileException(EFileCause::BadSeek, kNegativeSeek, m_strPath);
        ThrowErrno(errno);
    }
    return uint64_t(nPos);
}

// A step of 0 from the current position reads the offset without moving it. It goes to the host
// directly, so a derived class that overrides Seek does not change this answer.
uint64_t File::GetPosition() const {
    CheckOpen();
    off_t nPos = lseek(m_fd, 0, SEEK_CUR);
    if (nPos < 0) ThrowErrno(errno);
    return uint64_t(nPos);
}

// Asking fstat instead of seeking to the end leaves the position alone.
uint64_t File::GetLength() const {
    CheckOpen();
    struct stat st;
    if (fstat(m_fd, &st) != 0) ThrowErrno(errno);
    return uint64_t(st.st_size);
}

uint64_t File::GetLastWriteTime() const {
    CheckOpen();
    struct stat st;
    if (fstat(m_fd, &st) != 0) ThrowErrno(errno);
    return UnixToFileTime(st.st_mtim.tv_sec, uint32_t(st.st_mtim.tv_nsec));
}

void File::SetLength(uint64_t nLength) {
    CheckOpen();
    // off_t is signed, so a larger value would turn negative in the cast.
    if (nLength > uint64_t(std::numeric_limits<off_t>::max()))
        throw FileException(EFileCause::DiskFull, kDiskFull, m_strPath);
    while (ftruncate(m_fd, off_t(nLength)) != 0)
        if (errno != EINTR) ThrowErrno(errno);
}

namespace {

uint64_t FileTimeOf(const statx_timestamp& ts) { return UnixToFileTime(ts.tv_sec, ts.tv_nsec); }

CFileStat StatOf(const struct statx& st) {
    CFileStat stat;
    switch (st.stx_mode & S_IFMT) {
        case S_IFREG: stat.m_kind = EFileKind::Plain; break;
        case S_IFCHR: stat.m_kind = EFileKind::CharDevice; break;
        case S_IFIFO:
        case S_IFSOCK: stat.m_kind = EFileKind::PipeOrSocket; break;
        case S_IFDIR: stat.m_kind = EFileKind::Directory; break;
        // Other types, such as block devices, keep the default kind Other.
        default: break;
    }
    stat.m_bOwnerWrite = (st.stx_mode & S_IWUSR) != 0;
    // The kernel sets this bit only when it filled in the birth time; without the test an unfilled
    // field would pass for a real date.
    stat.m_nCreation = FileTimeOf((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime);
    stat.m_nLastAccess = FileTimeOf(st.stx_atime);
    stat.m_nLastWrite = FileTimeOf(st.stx_mtime);
    return stat;
}

// Whatever StatOf reads has to be requested here, so a new field there needs its bit added.
constexpr unsigned kStatMask = STATX_TYPE | STATX_MODE | STATX_ATIME | STATX_MTIME |
                               STATX_CTIME | STATX_BTIME;

timespec TimeSpecOf(std::optional<uint64_t> nFileTime) {
    timespec ts{};
    if (!nFileTime) {
        // UTIME_OMIT tells futimens to leave this one time as it is, which keeps "not given" apart
        // from a time of 0.
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    constexpr uint64_t kTicksPerSecond = 10000000;
    ts.tv_sec = time_t(FileTimeToUnix(*nFileTime));
    // A tick is 100 ns: 15000000 ticks leave 5000000, which is 500000000 ns. The distance from
    // 1601 to 1970 is a whole number of seconds, so it does not disturb the remainder.
    ts.tv_nsec = long(*nFileTime % kTicksPerSecond) * 100;
    return ts;
}

}  // namespace

CFileStat File::Stat() const {
    CheckOpen();
    struct statx st {};
    // AT_EMPTY_PATH makes statx describe the descriptor itself, so the answer fits the open file
    // even after it was renamed or deleted.
    if (statx(m_fd, "", AT_EMPTY_PATH, kStatMask, &st) != 0) ThrowErrno(errno);
    return StatOf(st);
}

void File::SetTimes(std::optional<uint64_t> nLastAccess, std::optional<uint64_t> nLastWrite) {
    CheckOpen();
    // futimens expects the access time first and the write time second.
    timespec times[2] = {TimeSpecOf(nLastAccess), TimeSpecOf(nLastWrite)};
    if (futimens(m_fd, times) != 0) ThrowErrno(errno);
}

uint32_t File::LockRange(uint64_t nOffset, uint64_t nLength) {
    return SetRangeLock(nOffset, nLength, F_WRLCK);
}

uint32_t File::UnlockRange(uint64_t nOffset, uint64_t nLength) {
    return SetRangeLock(nOffset, nLength, F_UNLCK);
}

// Locks of the open file description, not of the process: two opens in this process exclude
// each other as two programs do. A length of 0 would mean "to the end and beyond" to the host.
uint32_t File::SetRangeLock(uint64_t nOffset, uint64_t nLength, short nType) {
    // Range locks report through their result, so a closed file gives 6 here instead of the
    // exception from CheckOpen.
    if (m_fd < 0) return kInvalidHandle;
    if (nLength == 0) return 0;
    constexpr uint64_t kMax = uint64_t(std::numeric_limits<off_t>::max());
    // Subtracting avoids the overflow that nOffset + nLength could have, and the first test keeps
    // the subtraction from wrapping. At kMax - 10 a length of 10 passes and 11 is refused.
    if (nOffset > kMax || nLength > kMax - nOffset) return kInvalidParameter;
    // The braces zero l_pid, which the host demands for locks of this kind.
    struct flock range {};
    range.l_type = nType;
    range.l_whence = SEEK_SET;
    range.l_start = off_t(nOffset);
    range.l_len = off_t(nLength);
    while (fcntl(m_fd, F_OFD_SETLK, &range) != 0) {
        if (errno == EINTR) continue;
        // POSIX allows either value for a range that someone else has locked.
        if (errno == EAGAIN || errno == EACCES) return kLockViolation;
        return SystemErrorFromErrno(errno);
    }
    return 0;
}

std::optional<CFileStat> FileStatOf(const std::string& strPath, uint32_t* pnError) {
    struct statx st {};
    if (strPath.find('\0') != std::string::npos) {
        if (pnError) *pnError = kBadPathName;
        return std::nullopt;
    }
    if (statx(AT_FDCWD, strPath.c_str(), 0, kStatMask, &st) != 0) {
        if (pnError) *pnError = SystemErrorFromErrno(errno);
        return std::nullopt;
    }
    return StatOf(st);
}

std::optional<uint64_t> FileBirthTime(const std::string& strPath) {
    struct statx st {};
    if (strPath.find('\0') != std::string::npos) return std::nullopt;
    if (statx(AT_FDCWD, strPath.c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0)
        return std::nullopt;
    // Falls back to the last write time, whereas StatOf falls back to the change time, so the two
    // can differ for one file where no birth time is kept.
    return FileTimeOf((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime);
}

uint32_t SetFileWritable(const std::string& strPath, bool bWritable) {
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) return SystemErrorFromErrno(errno);
    mode_t nMode = st.st_mode & 07777;
    // Taking and giving back are not symmetrical: 0666 becomes 0444 and then 0644, as only the
    // owner's bit returns.
    nMode = bWritable ? (nMode | S_IWUSR) : (nMode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
    if (chmod(strPath.c_str(), nMode) != 0) return SystemErrorFromErrno(errno);
    return 0;
}

uint32_t RenameFile(const std::string& strFrom, const std::string& strTo, bool bReplace) {
    // With RENAME_NOREPLACE the kernel tests and renames in one step, so a target that appears in
    // between is not overwritten.
    int nResult = bReplace ? ::rename(strFrom.c_str(), strTo.c_str())
                           : renameat2(AT_FDCWD, strFrom.c_str(), AT_FDCWD, strTo.c_str(),
                                       RENAME_NOREPLACE);
    // A file system without the no-replace form: the check and the rename are two steps there.
    if (nResult != 0 && errno == EINVAL && !bReplace) {
        struct stat st {};
        // lstat also finds a symbolic link that leads nowhere, which counts as an existing target.
        if (::lstat(strTo.c_str(), &st) == 0) return kAlreadyExists;
        nResult = ::rename(strFrom.c_str(), strTo.c_str());
    }
    if (nResult == 0) return 0;
    if (errno == EXDEV) return kNotSameDevice;
    // The same errno is reported as 80 when Open meets it with modeCreateNew; a rename has to give
    // 183.
    if (errno == EEXIST) return kAlreadyExists;
    return SystemErrorFromErrno(errno);
}

void File::ThrowErrno(int nErrno) const {
    uint32_t nOsError = SystemErrorFromErrno(nErrno);
    throw FileException(FileCauseFromSystemError(nOsError), nOsError, m_strPath);
}

void File::CheckOpen() const {
    if (m_fd < 0) throw FileException(EFileCause::InvalidFile, kInvalidHandle, m_strPath);
}

// stat follows links, so a link to a plain file gives the size of its target.
std::optional<uint64_t> PlainFileSize(const std::string& strPath) {
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return uint64_t(st.st_size);
}

// st_blocks counts 512-byte units whatever the file system's block size. Whole blocks make an
// ordinary file look bigger than it is, so only storage below the plain size counts.
std::optional<uint64_t> PlainFileAllocatedSize(const std::string& strPath) {
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // A file of 1000 bytes in one 4096-byte block has 8 units and gives min(4096, 1000) = 1000. A
    // sparse file of 1048576 bytes with the same 8 units gives 4096.
    return std::min(uint64_t(st.st_blocks) * 512, uint64_t(st.st_size));
}

}  // namespace platform
