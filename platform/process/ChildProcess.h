#pragma once

// A helper process of our own that we talk to over two pipes: what we write arrives on its
// descriptor kChildInFd, what it writes on kChildOutFd arrives here. Unlike the launcher's
// programs it stays ours: in our session, ended and reaped by its owner, never left behind.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Whether a process of that id exists (a zombie still counts; a reaped one does not).
bool ProcessExists(int32_t nPid);

inline constexpr int kChildInFd = 3;
inline constexpr int kChildOutFd = 4;

class CChildProcess {
public:
    CChildProcess() = default;
    // Ends a child still running (killed) and closes both pipes.
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts the program file with the arguments after its name (host texts). 0, or the system
    // error code of the failure.
    uint32_t Start(const std::filesystem::path& program, const std::vector<std::string>& args);
    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // All bytes to the child; false once its end is gone (never a SIGPIPE).
    bool Write(std::span<const uint8_t> bytes);
    // Waits up to nWaitMs for what the child wrote: the bytes read (at most nMax), 0 when nothing
    // came in time, -1 once the child's end is closed.
    ptrdiff_t Read(uint8_t* pBuf, size_t nMax, int nWaitMs);
    // No more writes: the child reads the end of its input.
    void CloseInput();
    // True once the child has ended (reaped), waiting up to nWaitMs for it.
    bool WaitExit(int nWaitMs);
    // SIGKILL and reaped.
    void Kill();
    // The child's main thread at a priority level of SetThreadPriority (Thread.h); false when
    // the kernel refused (raising needs a privilege) or there is no child.
    bool SetPriority(int32_t nLevel);

private:
    pid_t m_pid = -1;
    bool m_bReaped = false;
    int m_nToChild = -1;
    int m_nFromChild = -1;
};

// The child's side: its parent's pipes on kChildInFd and kChildOutFd.
class CParentLink {
public:
    // Waits up to nWaitMs: the bytes read, 0 when nothing came in time, -1 once the parent's end
    // is closed.
    ptrdiff_t Read(uint8_t* pBuf, size_t nMax, int nWaitMs);
    // All bytes to the parent; false once its end is gone.
    bool Write(std::span<const uint8_t> bytes);
};

}  // namespace platform
