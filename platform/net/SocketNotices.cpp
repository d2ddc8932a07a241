#include "platform/net/SocketNotices.h"
#include "platform/process/ThreadGuard.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace platform {

namespace {

// Key 0 in the poller's events is its wake-up descriptor; registrations count from 1, so that a
// descriptor that is closed and reused never answers to an older registration's key.
constexpr uint64_t kWakeKey = 0;

struct CRegistration {
    uint64_t nKey = 0;
    uint32_t nMessage = 0;
    std::shared_ptr<const std::function<void()>> pNotice;
    CTaskQueue* pQueue = nullptr;
};

class CPoller {
public:
    ~CPoller() { Stop(); }

    bool Set(int fd, uint32_t nMessage, std::function<void()> fnNotice, CTaskQueue* pQueue) {
        std::lock_guard lock(m_lock);
        if (!StartLocked()) return false;
        CRegistration reg{m_nNextKey++, nMessage,
                          std::make_shared<const std::function<void()>>(std::move(fnNotice)),
                          pQueue};
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLONESHOT;
        ev.data.u64 = reg.nKey;
        bool bKnown = m_byFd.count(fd) != 0;
        int nResult = epoll_ctl(m_epoll, bKnown ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
        // A descriptor closed behind our back left the kernel's set; a new one of that number
        // is added afresh.
        if (nResult != 0 && bKnown && errno == ENOENT)
            nResult = epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
        if (nResult != 0) {
            SetLastSocketError(SocketErrorFromErrno(errno));
            if (bKnown) Erase(fd);
            return false;
        }
        if (bKnown) m_fdOfKey.erase(m_byFd[fd].nKey);
        m_fdOfKey[reg.nKey] = fd;
        m_byFd[fd] = std::move(reg);
        return true;
    }

    void Clear(int fd) {
        std::lock_guard lock(m_lock);
        auto it = m_byFd.find(fd);
        if (it == m_byFd.end()) return;
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        m_fdOfKey.erase(it->second.nKey);
        m_byFd.erase(it);
    }

    size_t Count() {
        std::lock_guard lock(m_lock);
        return m_byFd.size();
    }

    // The queued task of a notice: runs the callback when the registration that posted it is
    // still the socket's, then arms the notice again.
    void Deliver(int fd, uint64_t nKey) {
        std::shared_ptr<const std::function<void()>> pNotice;
        {
            std::lock_guard lock(m_lock);
            auto it = m_byFd.find(fd);
            if (it == m_byFd.end() || it->second.nKey != nKey) return;
            pNotice = it->second.pNotice;
        }
        if (*pNotice) (*pNotice)();
        std::lock_guard lock(m_lock);
        auto it = m_byFd.find(fd);
        if (it == m_byFd.end() || it->second.nKey != nKey) return;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLONESHOT;
        ev.data.u64 = nKey;
        if (epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev) != 0) Erase(fd);
    }

    void Stop() {
        std::thread thread;
        {
            std::lock_guard lock(m_lock);
            if (!m_thread.joinable()) return;
            m_bStopping = true;
            uint64_t nOne = 1;
            [[maybe_unused]] ssize_t n = write(m_wake, &nOne, sizeof nOne);
            thread = std::move(m_thread);
        }
        thread.join();
        std::lock_guard lock(m_lock);
        m_byFd.clear();
        m_fdOfKey.clear();
        close(std::exchange(m_epoll, -1));
        close(std::exchange(m_wake, -1));
        m_bStopping = false;
    }

private:
    bool StartLocked() {
        if (m_thread.joinable()) return true;
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeKey;
        if (m_epoll < 0 || m_wake < 0 || epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev) != 0) {
            SetLastSocketError(SocketErrorFromErrno(errno));
            if (m_epoll >= 0) close(std::exchange(m_epoll, -1));
            if (m_wake >= 0) close(std::exchange(m_wake, -1));
            return false;
        }
        m_thread = std::thread([this] {
            CThreadGuard guard;
            Run();
        });
        return true;
    }

    void Erase(int fd) {
        auto it = m_byFd.find(fd);
        if (it == m_byFd.end()) return;
        m_fdOfKey.erase(it->second.nKey);
        m_byFd.erase(it);
    }

    void Run() {
        epoll_event events[64];
        for (;;) {
            int n = epoll_wait(m_epoll, events, 64, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;
            // Posting happens under the lock, so that a registration cleared by its owner is
            // never posted to afterwards (its queue may be gone).
            std::lock_guard lock(m_lock);
            for (int i = 0; i < n; ++i) {
                uint64_t nKey = events[i].data.u64;
                if (nKey == kWakeKey) {
                    if (m_bStopping) return;
                    continue;
                }
                auto itFd = m_fdOfKey.find(nKey);
                if (itFd == m_fdOfKey.end()) continue;  // ended since
                int fd = itFd->second;
                const CRegistration& reg = m_byFd.at(fd);
                CTaskQueue& queue = reg.pQueue ? *reg.pQueue : MainQueue();
                queue.Post([this, fd, nKey] { Deliver(fd, nKey); }, reg.nMessage);
            }
        }
    }

    std::mutex m_lock;  // guards everything below
    int m_epoll = -1;
    int m_wake = -1;
    bool m_bStopping = false;
    std::thread m_thread;
    std::unordered_map<int, CRegistration> m_byFd;
    std::unordered_map<uint64_t, int> m_fdOfKey;
    uint64_t m_nNextKey = 1;
};

CPoller& Poller() {
    // The main queue is made first, so that it outlives the poller at the process's end.
    MainQueue();
    static CPoller poller;
    return poller;
}

}  // namespace

bool SetSocketNotice(const CSocket& sock, uint32_t nMessage, std::function<void()> fnNotice,
                     CTaskQueue* pQueue) {
    if (!sock.IsValid()) {
        SetLastSocketError(kSockBadSocket);
        return false;
    }
    return Poller().Set(sock.Descriptor(), nMessage, std::move(fnNotice), pQueue);
}

void ClearSocketNotice(const CSocket& sock) {
    if (sock.IsValid()) ClearSocketNoticeOf(sock.Descriptor());
}

void ClearSocketNoticeOf(int fd) { Poller().Clear(fd); }

size_t SocketNoticeCount() { return Poller().Count(); }

void StopSocketNotices() { Poller().Stop(); }

}  // namespace platform
