/*
 * Runs a helper process over two pipes and gives both sides the same read and write behaviour.
 * Start creates the pipes and spawns the program with one end of each at a fixed descriptor
 * number; CParentLink uses those numbers in the child. Reads and writes on both sides go through
 * ReadFd and WriteFd. Once started, the object keeps its process id for good, and m_bReaped guards
 * the calls that would act on an id the system may have reused.
 */
#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "platform/process/LastError.h"
#include "platform/threads/Thread.h"

extern char** environ;

namespace platform {

namespace {

// Since 0 means "nothing yet", the end of the stream, where read itself gives 0, becomes -1. An
// interrupted poll also gives 0, possibly before nWaitMs has passed, so callers loop. nMax must be
// above 0.
ptrdiff_t ReadFd(int nFd, uint8_t* pBuf, size_t nMax, int nWaitMs) {
    if (nFd < 0) return -1;
    pollfd pfd{nFd, POLLIN, 0};
    const int nReady = poll(&pfd, 1, nWaitMs);
    if (nReady == 0 || (nReady < 0 && errno == EINTR)) return 0;
    if (nReady < 0) return -1;
    ssize_t n = 0;
    do {
        n = read(nFd, pBuf, nMax);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? n : -1;
}

// A pipe may take only part: of 10 bytes with 4 taken, the loop goes on with the remaining 6. It
// blocks while the pipe is full.
bool WriteFd(int nFd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        if (nFd < 0) return false;
        const ssize_t n = write(nFd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(size_t(n));
    }
    return true;
}

// The reset to -1 makes a second close harmless; the old number may by then belong to another
// file.
void CloseFd(int& nFd) {
    if (nFd >= 0) close(nFd);
    nFd = -1;
}

// A write to a child that has gone must fail, not end the program.
void IgnoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace

// Signal 0 only checks and sends nothing. EPERM means the process exists but may not be signalled.
// Ids of 0 and below would address process groups.
bool ProcessExists(int32_t nPid) { return nPid > 0 && (kill(nPid, 0) == 0 || errno == EPERM); }

CChildProcess::~CChildProcess() {
    CloseInput();
    if (Started() && !WaitExit(0)) Kill();
    CloseFd(m_nFromChild);
}

uint32_t CChildProcess::Start(const std::filesystem::path& program,
                              const std::vector<std::string>& args) {
    // The id stays set after the child is reaped, so an object starts one child at most. EBUSY has
    // no code of its own and comes out as 31.
    if (Started()) return SystemErrorFromErrno(EBUSY);
    IgnoreBrokenPipes();
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    if (pipe2(toChild, O_CLOEXEC) != 0) return SystemErrorFromErrno(errno);
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        // Kept first, because close may overwrite errno.
        const int nError = errno;
        close(toChild[0]);
        close(toChild[1]);
        return SystemErrorFromErrno(nError);
    }
    std::vector<std::string> hostArgs{program.string()};
    hostArgs.insert(hostArgs.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into hostArgs, which must stay unchanged until the spawn is done.
    for (std::string& arg : hostArgs) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 clears close-on-exec on the copies; the originals close with the exec.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], kChildInFd);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], kChildOutFd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    // Ignored signals and the signal mask would pass to the child through the exec, among them the
    // SIGPIPE ignored above.
    sigfillset(&defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // The error is the return value here, not errno.
    const int nError = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must be closed here: while we held the writing end of its output, Read
    // would never see the end.
    close(toChild[0]);
    close(fromChild[1]);
    if (nError != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return SystemErrorFromErrno(nError);
    }
    m_pid = pid;
    m_bReaped = false;
    m_nToChild = toChild[1];
    m_nFromChild = fromChild[0];
    return 0;
}

bool CChildProcess::Write(std::span<const uint8_t> bytes) { return WriteFd(m_nToChild, bytes); }

ptrdiff_t CChildProcess::Read(uint8_t* pBuf, size_t nMax, int nWaitMs) {
    return ReadFd(m_nFromChild, pBuf, nMax, nWaitMs);
}

void CChildProcess::CloseInput() { CloseFd(m_nToChild); }

bool CChildProcess::WaitExit(int nWaitMs) {
    if (!Started()) return true;
    if (m_bReaped) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nWaitMs);
    // Checks at least once, even for a wait of 0. With 25 ms it looks at about 0, 10, 20 and 30
    // ms, then gives up. ECHILD means there is nothing left to reap, which counts as ended.
    while (true) {
        int nStatus = 0;
        const pid_t r = waitpid(m_pid, &nStatus, WNOHANG);
        if (r == m_pid || (r < 0 && errno == ECHILD)) {
            m_bReaped = true;
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CChildProcess::Kill() {
    // After reaping, the id may belong to a stranger's process, which must not be killed.
    if (!Started() || m_bReaped) return;
    kill(m_pid, SIGKILL);
    int nStatus = 0;
    while (waitpid(m_pid, &nStatus, 0) < 0 && errno == EINTR) {}
    m_bReaped = true;
}

bool CChildProcess::SetPriority(int32_t nLevel) {
    if (!Started() || m_bReaped) return false;
    // The child's main thread has the process's id.
    return SetThreadPriorityOf(uint32_t(m_pid), nLevel);
}

ptrdiff_t CParentLink::Read(uint8_t* pBuf, size_t nMax, int nWaitMs) {
    return ReadFd(kChildInFd, pBuf, nMax, nWaitMs);
}

bool CParentLink::Write(std::span<const uint8_t> bytes) {
    // Needed on this side too, since Start gives the child default signal handling.
    IgnoreBrokenPipes();
    return WriteFd(kChildOutFd, bytes);
}

}  // namespace platform
