/*
 * Uses the unread events of one inotify descriptor as the signal itself. Signalled polls the queue
 * without taking from it, so a change stays visible until Rearm empties it or Close drops the
 * descriptor.
 */
#include "platform/files/FolderNotice.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace platform {

namespace {

// IN_ONLYDIR makes the watch fail on a path that is not a folder.
constexpr uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

}  // namespace

uint32_t CFolderNotice::Open(const std::filesystem::path& folder) {
    Close();
    const int nFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (nFd < 0) return uint32_t(errno);
    if (::inotify_add_watch(nFd, folder.c_str(), kNameChanges) < 0) {
        // Saved first, because close may change errno.
        const int nError = errno;
        ::close(nFd);
        return uint32_t(nError);
    }
    m_nFd = nFd;
    return 0;
}

void CFolderNotice::Close() {
    if (m_nFd >= 0) ::close(m_nFd);
    m_nFd = -1;
}

bool CFolderNotice::Signalled() const {
    if (m_nFd < 0) return false;
    pollfd p{m_nFd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

void CFolderNotice::Rearm() {
    if (m_nFd < 0) return;
    // The descriptor does not block: reading until it is empty drains every queued event.
    std::array<char, 4096> buf;
    while (::read(m_nFd, buf.data(), buf.size()) > 0) {}
}

}  // namespace platform
