#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// What tests ask of the host beyond the program's own services: special files, file times,
// limits and identities of a child process, threads with a stack of a chosen size.
namespace platformtest {

// Makes a named pipe (mode 0600); false when it cannot.
bool MakeFifo(const std::filesystem::path& path);

// A file time in seconds since 1970 (negative before) and nanoseconds.
struct SFileTime {
    int64_t m_nSeconds = 0;
    long m_nNanos = 0;
};
// Sets a file's last write time and, when given, its last access time. False when the file
// cannot be changed or the file system does not keep the write time's seconds as given.
bool SetFileTimes(const std::filesystem::path& file, SFileTime write,
                  std::optional<SFileTime> access = std::nullopt);

// Limits the address space of this process (for a child that is to run out of memory).
bool LimitAddressSpace(uint64_t nBytes);
// A crash of this process leaves no core file.
void DisableCoreDumps();
// Whether permissions bind this process (the superuser writes anywhere).
bool IsSuperUser();
// The superuser becomes the unprivileged user "nobody" (65534); false when that fails.
bool BecomeNobody();
// Reading the processor's time-stamp counter faults from now on; false where the host cannot
// switch it.
bool MakeTimeStampCounterFault();
// From now on every request of this process to put a file's data on the device (fsync,
// fdatasync) fails with EIO, so a child can show that a writer waits for it. False where the
// host cannot filter system calls.
bool MakeFileSyncsFail();
// From now on every socket this process asks for is refused (EACCES), as on a host without a
// network stack, so that a child can show what a start without sockets does. False where the
// host cannot filter system calls.
bool MakeSocketsFail();
// From now on every request of this process (and of programs it runs) to make nBytes or more of
// memory writable at once fails as when the system has no memory left, so that a child can show
// what a refused commit does. False where the host cannot filter system calls.
bool MakeLargeCommitsFail(uint32_t nBytes);
// The handler installed for invalid memory accesses, to tell whether it changed.
uintptr_t AccessFaultHandler();

// Runs fn on a new thread with a stack of nStackSize bytes and waits for it.
void RunOnThreadWithStack(size_t nStackSize, const std::function<void()>& fn);

// A file read and written at given offsets with one system call each and no lock: the bare
// reference that benchmarks compare the program's files with. Aborts when it cannot open.
class CPlainFile {
public:
    // bCreate: made anew (emptied when it exists); else opened for reading and writing.
    CPlainFile(const std::string& strPath, bool bCreate);
    ~CPlainFile();
    CPlainFile(const CPlainFile&) = delete;
    CPlainFile& operator=(const CPlainFile&) = delete;

    // The bytes read or written, or -1.
    long ReadAt(void* pBuf, size_t nCount, uint64_t nOffset);
    long WriteAt(const void* pBuf, size_t nCount, uint64_t nOffset);
    // Writes the data (not every attribute) through to the disk.
    void SyncData();

private:
    int m_fd = -1;
};

// A file in memory with a name in /proc, for fuzz inputs that the code under test opens by path.
class CMemoryFile {
public:
    explicit CMemoryFile(const char* pszName);
    ~CMemoryFile();
    CMemoryFile(const CMemoryFile&) = delete;
    CMemoryFile& operator=(const CMemoryFile&) = delete;

    // Replaces the content; aborts when the host refuses (a fuzz run cannot go on then).
    void Fill(const uint8_t* pData, size_t nSize);
    const std::string& Path() const { return m_strPath; }

private:
    int m_fd = -1;
    std::string m_strPath;
};

}  // namespace platformtest
