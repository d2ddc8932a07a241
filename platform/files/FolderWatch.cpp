#include "platform/files/FolderWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {

namespace {

constexpr uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

CFolderWatch::~CFolderWatch() { Stop(); }

CFolderWatch::EStart CFolderWatch::Start(const std::filesystem::path& folder,
                                         std::function<void()> fnChanged) {
    Stop();
    m_nStop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_nStop < 0) return EStart::eNoStopEvent;
    m_nNotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_nNotify < 0 || ::inotify_add_watch(m_nNotify, folder.c_str(), kNameChanges) < 0) {
        CloseFd(m_nNotify);
        CloseFd(m_nStop);
        return EStart::eNoNotification;
    }
    m_fnChanged = std::move(fnChanged);
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        CloseFd(m_nNotify);
        CloseFd(m_nStop);
        return EStart::eNoThread;
    }
    return EStart::eStarted;
}

void CFolderWatch::Stop() {
    if (m_thread.joinable()) {
        const uint64_t nOne = 1;
        // The event is a counter: a write cannot fail short of overflowing it.
        [[maybe_unused]] ssize_t n = ::write(m_nStop, &nOne, sizeof nOne);
        m_thread.join();
    }
    // The handles close only after the thread that waits on them has ended.
    CloseFd(m_nNotify);
    CloseFd(m_nStop);
    m_fnChanged = nullptr;
}

void CFolderWatch::Run() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{m_nNotify, POLLIN, 0}, {m_nStop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) {
            if (fds[0].revents) return;  // the notification broke
            continue;
        }
        bool bChanged = false;
        for (;;) {
            const ssize_t n = ::read(m_nNotify, buffer, sizeof buffer);
            if (n <= 0) break;
            // IN_IGNORED alone (the folder went) or an overflow still asks for a fresh look.
            bChanged = true;
        }
        if (bChanged && m_fnChanged) m_fnChanged();
    }
}

}  // namespace platform
