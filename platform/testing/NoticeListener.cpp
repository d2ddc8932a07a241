/*
 * Listens on a Unix socket in a folder and decodes a single notice per connection. The constructor
 * leaves m_fd at -1 when any socket step fails, and Receive then gives nothing.
 */
#include "platform/testing/NoticeListener.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace platformtest {

CNoticeListener::CNoticeListener(const std::filesystem::path& folder, const char* pszName) {
    std::filesystem::create_directories(folder);
    std::string strPath = (folder / pszName).string();
    sockaddr_un addr{};
    // sun_path must also hold the ending NUL, so a path that just fills it is refused.
    if (strPath.size() >= sizeof(addr.sun_path)) return;
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, strPath.c_str(), strPath.size() + 1);
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(m_fd, 4) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

CNoticeListener::~CNoticeListener() { Die(); }

void CNoticeListener::Die() {
    if (m_fd >= 0) close(m_fd);
    // The reset lets the destructor call Die again without closing a descriptor number that may
    // since belong to something else.
    m_fd = -1;
}

std::optional<platform::ProcessMessage> CNoticeListener::Receive() {
    if (m_fd < 0) return std::nullopt;
    int fd = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> bytes(4096);
    ssize_t n = recv(fd, bytes.data(), bytes.size(), 0);
    close(fd);
    if (n < 12) return std::nullopt;
    auto get32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    uint32_t nLength = get32(0);
    // The length field does not count its own 4 bytes, but does count the 8 of message and
    // parameter. Text "abc" gives nLength 11 and n 15. A frame over 4096 bytes fails this test,
    // since only one read is made.
    if (nLength < 8 || size_t(n) != 4 + size_t(nLength)) return std::nullopt;
    platform::ProcessMessage msg;
    msg.nMessage = get32(4);
    msg.nParam = int32_t(get32(8));
    msg.strText.assign(reinterpret_cast<const char*>(bytes.data() + 12), nLength - 8);
    return msg;
}

}  // namespace platformtest
