/*
 * Finds the runtime folder in which listeners keep their Unix sockets and sends one framed message
 * to the user's own sockets there. NotifyListeners encodes the message once, walks the folder and
 * hands the same bytes to SendTo, which opens a fresh connection per socket, checks who is at the
 * other end and closes it again. Nothing is kept between calls, and a target that fails only
 * lowers the count returned.
 */
#include "platform/desktop/ProcessNotice.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

// Shifting from the low byte up fixes the order whatever the host's own: 0x4B1 goes out as B1 04
// 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

class CSocket {
public:
    explicit CSocket(int fd) : m_fd(fd) {}
    ~CSocket() {
        if (m_fd >= 0) close(m_fd);
    }
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// Connecting to a listener never waits: a full backlog fails at once on a non-blocking socket.
bool SendTo(const std::filesystem::path& path, const std::vector<uint8_t>& frame) {
    sockaddr_un addr{};
    const std::string& strPath = path.native();
    // The terminator must fit too, so a path as long as sun_path is already refused; cutting it
    // would name another socket.
    if (strPath.size() >= sizeof(addr.sun_path)) return false;
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, strPath.c_str(), strPath.size() + 1);

    CSocket sock(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (sock.Fd() < 0) return false;
    if (connect(sock.Fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
        return false;
    // The kernel noted these credentials when the peer called listen, so they speak for the
    // listening process, which the owner of the socket file alone does not.
    ucred cred{};
    socklen_t nLen = sizeof(cred);
    if (getsockopt(sock.Fd(), SOL_SOCKET, SO_PEERCRED, &cred, &nLen) != 0) return false;
    if (cred.uid != getuid()) return false;
    // MSG_NOSIGNAL turns a peer that has hung up into an error instead of a SIGPIPE, which would
    // end this process by default.
    ssize_t nSent = send(sock.Fd(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return nSent == ssize_t(frame.size());
}

}  // namespace

std::vector<uint8_t> EncodeProcessMessage(const ProcessMessage& msg) {
    std::vector<uint8_t> frame;
    frame.reserve(12 + msg.strText.size());
    // The length leaves out its own four bytes: a text of 5 bytes gives 8 + 5 = 13 in a frame of
    // 17.
    Put32(frame, uint32_t(8 + msg.strText.size()));
    Put32(frame, msg.nMessage);
    Put32(frame, uint32_t(msg.nParam));
    frame.insert(frame.end(), msg.strText.begin(), msg.strText.end());
    return frame;
}

namespace {

const char* RuntimeVariable() {
    const char* pszRuntime = getenv("XDG_RUNTIME_DIR");
    return pszRuntime && *pszRuntime ? pszRuntime : nullptr;
}

}  // namespace

std::filesystem::path RuntimeParentFolder() {
    if (const char* pszRuntime = RuntimeVariable()) return pszRuntime;
    const char* pszTemp = getenv("TMPDIR");
    // A relative TMPDIR is passed over, since it would name a different folder in each working
    // directory.
    return pszTemp && *pszTemp == '/' ? pszTemp : "/tmp";
}

std::filesystem::path RuntimeNoticeFolder(const char* pszName) {
    if (RuntimeVariable()) return RuntimeParentFolder() / "tessarand" / pszName;
    // A shared folder: the user's own level, by the effective user that the endpoint's checks
    // compare with.
    return RuntimeParentFolder() / ("tessarand-" + std::to_string(geteuid())) / pszName;
}

int NotifyListeners(const std::filesystem::path& folder, const ProcessMessage& msg) {
    if (folder.empty()) return 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return 0;
    std::vector<uint8_t> frame = EncodeProcessMessage(msg);
    int nReached = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link is skipped even when it leads to a
        // socket.
        if (lstat(it->path().c_str(), &st) != 0) continue;
        if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) continue;
        if (SendTo(it->path(), frame)) ++nReached;
    }
    return nReached;
}

}  // namespace platform
