/*
 * Puts the calling process under kernel limits, identities and system call filters, and wraps
 * threads and files for tests. The process-wide switches keep no state here: the kernel holds it,
 * and the filters cannot be taken off again, so they belong in a child process that ends after its
 * test. The three filters share one shape: check the architecture, then the call number, and
 * answer either an error code or "allow". The file classes each own one descriptor, closed by the
 * destructor.
 */
#include "platform/testing/HostControl.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iterator>

namespace platformtest {

namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

bool MakeFifo(const std::filesystem::path& path) { return mkfifo(path.c_str(), 0600) == 0; }

bool SetFileTimes(const std::filesystem::path& file, SFileTime write,
                  std::optional<SFileTime> access) {
    // The kernel takes the access time first, then the write time; UTIME_OMIT leaves the access
    // time as it is.
    timespec times[2] = {{0, UTIME_OMIT}, {time_t(write.m_nSeconds), write.m_nNanos}};
    if (access) times[0] = {time_t(access->m_nSeconds), access->m_nNanos};
    struct stat st {};
    // Read back because a file system may accept a time and store another; only seconds are
    // compared, as the nanoseconds may be kept more coarsely.
    return utimensat(AT_FDCWD, file.c_str(), times, 0) == 0 && stat(file.c_str(), &st) == 0 &&
           st.st_mtim.tv_sec == time_t(write.m_nSeconds);
}

bool LimitAddressSpace(uint64_t nBytes) {
    rlimit limit{};
    // The hard limit drops too, so an unprivileged process cannot raise it again.
    limit.rlim_cur = limit.rlim_max = rlim_t(nBytes);
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

void DisableCoreDumps() {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

bool IsSuperUser() { return geteuid() == 0; }

// The group must change first: once the user is no longer root, setgid would be refused.
bool BecomeNobody() { return setgid(kNobody) == 0 && setuid(kNobody) == 0; }

bool MakeTimeStampCounterFault() {
#if defined(PR_SET_TSC)
    return prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0) == 0;
#else
    return false;
#endif
}

bool MakeFileSyncsFail() {
#if defined(__x86_64__)
    // Other architectures, and x32 calls, are let through: the filter only has to hold for
    // the calls this program makes.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsync, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fdatasync, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // Without no-new-privileges an unprivileged process may not install a filter. The filter binds
    // the calling thread and whatever it starts later, so call this before starting other threads.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
}

bool MakeSocketsFail() {
#if defined(__x86_64__)
    // Jump numbers count the instructions to skip: a foreign architecture skips 3 and lands on the
    // final "allow". Only socket itself is refused; socketpair passes.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
}

bool MakeLargeCommitsFail(uint32_t nBytes) {
#if defined(__x86_64__)
    // A filter loads 32 bits at a time while arguments have 64, so the length is read in two
    // halves; the protection flags fit in the low one.
    constexpr uint32_t kLength = offsetof(seccomp_data, args[1]);
    constexpr uint32_t kProtection = offsetof(seccomp_data, args[2]);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 9),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mprotect, 0, 7),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kProtection),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, PROT_WRITE, 0, 5),
        // The length's high word (little-endian), then its low word.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kLength + 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kLength),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, nBytes, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOMEM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // With nBytes 0x100000, a writable mprotect of 0x100000 bytes fails and one of 0xFF000 passes.
    // A length of 4 GiB has a non-zero high word and fails without its low word being looked at.
    // Calls other than mprotect pass.
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    (void)nBytes;
    return false;
#endif
}

uintptr_t AccessFaultHandler() {
    struct sigaction current {};
    // With a null new action the call only reads the current one.
    sigaction(SIGSEGV, nullptr, &current);
    return reinterpret_cast<uintptr_t>(current.sa_sigaction);
}

void RunOnThreadWithStack(size_t nStackSize, const std::function<void()>& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, nStackSize);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    // The thread gets only fn's address, which stays valid because the join waits before
    // returning. The const cast away here is put back inside the thread.
    if (pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&fn)) == 0)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

CPlainFile::CPlainFile(const std::string& strPath, bool bCreate)
    : m_fd(open(strPath.c_str(), O_RDWR | O_CLOEXEC | (bCreate ? O_CREAT | O_TRUNC : 0), 0644)) {
    if (m_fd < 0) abort();
}

CPlainFile::~CPlainFile() { close(m_fd); }

// pread leaves the descriptor's file position alone, so calls at different offsets do not disturb
// each other. Fewer bytes than asked may come back, as at the end of the file.
long CPlainFile::ReadAt(void* pBuf, size_t nCount, uint64_t nOffset) {
    return long(pread(m_fd, pBuf, nCount, off_t(nOffset)));
}

long CPlainFile::WriteAt(const void* pBuf, size_t nCount, uint64_t nOffset) {
    return long(pwrite(m_fd, pBuf, nCount, off_t(nOffset)));
}

void CPlainFile::SyncData() { fdatasync(m_fd); }

CMemoryFile::CMemoryFile(const char* pszName) : m_fd(memfd_create(pszName, MFD_CLOEXEC)) {
    if (m_fd < 0) abort();
    // The path names a descriptor of the process that opens it, so it works only within this
    // process and while this object lives.
    m_strPath = "/proc/self/fd/" + std::to_string(m_fd);
}

CMemoryFile::~CMemoryFile() { close(m_fd); }

void CMemoryFile::Fill(const uint8_t* pData, size_t nSize) {
    // Emptying first keeps the tail of a longer earlier input from staying behind a shorter one.
    if (ftruncate(m_fd, 0) != 0) abort();
    for (size_t n = 0; n < nSize;) {
        ssize_t w = pwrite(m_fd, pData + n, nSize - n, off_t(n));
        if (w <= 0) abort();
        // A write may take only part of the data; the loop goes on from there, and a write of
        // nothing aborts above instead of looping forever.
        n += size_t(w);
    }
}

}  // namespace platformtest
