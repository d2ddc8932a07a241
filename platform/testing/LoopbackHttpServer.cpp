/*
 * Plays a scripted HTTP/1.1 peer on a thread of its own. The constructor opens the listening
 * socket before it starts the thread, which takes one connection per answer, reads the request,
 * records it and then replies. The recorded requests are shared with the test's thread under
 * m_mutex, and m_received tells waiters of a new one. Each wait for input also watches the stop
 * pipe, through which the destructor ends the thread.
 */
#include "platform/testing/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace platformtest {
namespace {

// A test that never sends its request must not hold the run.
constexpr int kIdleMillis = 10000;

bool SendAll(int fd, const char* p, size_t n) {
    while (n) {
        // MSG_NOSIGNAL makes a client that hung up an ordinary error here; without it SIGPIPE
        // could end the whole test process.
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

// Waits for fd or the stop pipe; true when fd is ready.
bool WaitReadable(int fd, int nStop) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {nStop, POLLIN, 0}};
    int n = ::poll(fds, 2, kIdleMillis);
    // A timeout (0) and a poll error (-1) both give false, and a stop wins over data that is ready
    // too. The stop byte is never read out, so every later wait sees it as well.
    return n > 0 && (fds[0].revents & POLLIN) && !(fds[1].revents & POLLIN);
}

}  // namespace

CLoopbackHttpServer::CLoopbackHttpServer(std::vector<CAnswer> answers)
    : m_answers(std::move(answers)) {
    if (::pipe(m_nStopPipe) != 0) throw std::runtime_error("pipe");
    m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one; getsockname below reads the choice back into addr.
    addr.sin_port = 0;
    socklen_t nLen = sizeof addr;
    if (m_nListen < 0 || ::bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_nListen, 8) != 0 ||
        ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0)
        throw std::runtime_error("loopback listen");
    m_nPort = ntohs(addr.sin_port);
    // Started last, because Serve uses the listening socket and the pipe at once.
    m_thread = std::thread([this] { Serve(); });
}

CLoopbackHttpServer::~CLoopbackHttpServer() {
    char ch = 0;
    (void)!::write(m_nStopPipe[1], &ch, 1);
    // The join comes before the closes, so the thread never polls a descriptor that is already
    // closed.
    if (m_thread.joinable()) m_thread.join();
    ::close(m_nListen);
    ::close(m_nStopPipe[0]);
    ::close(m_nStopPipe[1]);
}

std::string CLoopbackHttpServer::Url(const std::string& strPath) const {
    return "http://127.0.0.1:" + std::to_string(m_nPort) + strPath;
}

std::vector<std::string> CLoopbackHttpServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t CLoopbackHttpServer::WaitForConnections(size_t nCount, int nWaitMs) const {
    std::unique_lock lock(m_mutex);
    // The predicate is checked under the lock before sleeping, so a request recorded earlier is
    // not missed.
    m_received.wait_for(lock, std::chrono::milliseconds(nWaitMs),
                        [&] { return m_requests.size() >= nCount; });
    return m_requests.size();
}

void CLoopbackHttpServer::Serve() {
    for (const CAnswer& answer : m_answers) {
        if (!WaitReadable(m_nListen, m_nStopPipe[0])) return;
        int fd = ::accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::string head;
        char buf[1024];
        // A read may end anywhere, so the blank line is searched for in all the text gathered so
        // far, which may already hold part of the body.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 &&
               WaitReadable(fd, m_nStopPipe[0])) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, size_t(n));
        }
        size_t nEnd = head.find("\r\n\r\n");
        size_t nLengthAt = head.find("Content-Length: ");
        if (nEnd != std::string::npos && nLengthAt != std::string::npos && nLengthAt < nEnd) {
            // 4 skips the blank line's CR LF CR LF and 16 the header's name, colon and space. With
            // nEnd 50 and a length of 10, reading goes on until head holds 64 bytes.
            size_t nWant = nEnd + 4 + std::stoul(head.substr(nLengthAt + 16));
            while (head.size() < nWant && WaitReadable(fd, m_nStopPipe[0])) {
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, size_t(n));
            }
        }
        {
            // Recorded before the reply goes out, so a client that has its answer finds its
            // request in Requests().
            std::lock_guard lock(m_mutex);
            m_requests.push_back(head);
        }
        m_received.notify_all();
        std::string strHeaders = answer.m_strHeaders
                                     ? *answer.m_strHeaders
                                     : "Content-Type: text/plain\r\nContent-Length: " +
                                           std::to_string(answer.m_strBody.size()) +
                                           "\r\nConnection: close\r\n";
        std::string reply =
            "HTTP/1.1 " + std::to_string(answer.m_nStatus) + " Test\r\n" + strHeaders + "\r\n";
        bool bOk = SendAll(fd, reply.data(), reply.size());
        // A body of 10 with pieces of 4 goes out as 4, 4 and 2. The step is 0 only for an empty
        // body, where the loop does not run.
        size_t nPiece = answer.m_nPiece ? answer.m_nPiece : answer.m_strBody.size();
        for (size_t i = 0; bOk && i < answer.m_strBody.size(); i += nPiece) {
            size_t n = std::min(nPiece, answer.m_strBody.size() - i);
            bOk = SendAll(fd, answer.m_strBody.data() + i, n);
            if (answer.m_nPiece) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(fd);
    }
}

}  // namespace platformtest
