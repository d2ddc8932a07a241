/*
 * Wraps an IPv4 socket descriptor in a movable owner and turns the host's error reports into the
 * program's own numbers. A failing system call usually goes through Fail, which maps errno and
 * stores the number per thread, so callers see false, -1 or an invalid socket and then ask
 * LastSocketError. Calls that transfer data restart after a signal, and the wait functions rest on
 * one poll loop. The log sink is shared by all threads under a lock. Text and address conversions
 * at the end keep network byte order throughout.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/net/SocketNotices.h"

namespace platform {

namespace {

// Written on failure only: a successful call leaves the earlier number standing, so it means
// something only right after a call that failed.
thread_local uint32_t t_nLastSocketError = 0;

std::mutex g_logLock;
std::shared_ptr<const SocketLogSink> g_pLogSink;

// The sink is called after the lock is released, on a shared copy. It may therefore call
// SetSocketLogSink itself without deadlock, and a sink replaced meanwhile lives until this call
// ends.
void LogLine(const std::string& strLine) {
    std::shared_ptr<const SocketLogSink> pSink;
    {
        std::lock_guard lock(g_logLock);
        pSink = g_pLogSink;
    }
    if (pSink && *pSink) (*pSink)(strLine);
}

// Sets the last error from errno and answers the failure value.
template <class T>
T Fail(T failure) {
    // errno has to be read before anything else makes a system call, so Fail belongs directly
    // behind the call that failed.
    SetLastSocketError(SocketErrorFromErrno(errno));
    return failure;
}

// Only the port is swapped; the address is in network order already. Port 80 (0x0050) is stored as
// the bytes 00 50.
sockaddr_in ToSockaddr(uint32_t nAddress, uint16_t nPort) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = nAddress;
    sa.sin_port = htons(nPort);
    return sa;
}

CSockAddr FromSockaddr(const sockaddr_in& sa) { return {sa.sin_addr.s_addr, ntohs(sa.sin_port)}; }

// 1 when the descriptor shows one of the events, 0 when the wait ran out, -1 on failure.
int WaitFor(int fd, short nEvents, int nWaitMs, short& nRevents) {
    pollfd pfd{fd, nEvents, 0};
    for (;;) {
        int n = poll(&pfd, 1, nWaitMs < 0 ? -1 : nWaitMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(-1);
        nRevents = pfd.revents;
        // poll reports a descriptor that is not open as an event, not as a failure of its own, so
        // without this test it would pass for ready.
        if (pfd.revents & POLLNVAL) {
            SetLastSocketError(kSockBadSocket);
            return -1;
        }
        return n > 0 ? 1 : 0;
    }
}

}  // namespace

uint32_t SocketErrorFromErrno(int nErrno) {
    switch (nErrno) {
        case 0: return 0;
        // Where both names have the same value, a second case label would not compile, hence the
        // condition around EAGAIN. A connection just started (EINPROGRESS) gets the same number,
        // which TimedConnect takes as the sign to go on waiting.
        case EWOULDBLOCK:
#if EAGAIN != EWOULDBLOCK
        case EAGAIN:
#endif
        case EINPROGRESS:
        case EALREADY: return kSockWouldBlock;
        case EINTR: return kSockInterrupted;
        case EBADF:
        case ENOTSOCK: return kSockBadSocket;
        case EINVAL: return kSockInvalid;
        case EMSGSIZE: return kSockMessageSize;
        case EADDRINUSE: return kSockAddressInUse;
        case EADDRNOTAVAIL: return kSockAddressNotAvailable;
        case ENETUNREACH: return kSockNetUnreachable;
        case ECONNABORTED:
        case EPIPE: return kSockAborted;
        case ECONNRESET: return kSockReset;
        case ENOTCONN: return kSockNotConnected;
        case ETIMEDOUT: return kSockTimedOut;
        case ECONNREFUSED: return kSockRefused;
        case EHOSTUNREACH: return kSockHostUnreachable;
        default:
            LogLine("socket errno " + std::to_string(nErrno) + " reported as " +
                    std::to_string(kSockInvalid) + "\n");
            return kSockInvalid;
    }
}

uint32_t SocketErrorFromLookup(int nResult) {
    switch (nResult) {
        case 0: return 0;
        case EAI_NONAME:
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
#endif
            return kHostNotFound;
        case EAI_AGAIN: return kHostTryAgain;
        // Here the cause is in errno, so this must run before another call on the thread
        // overwrites it.
        case EAI_SYSTEM: return SocketErrorFromErrno(errno);
        default: return kHostNoData;
    }
}

uint32_t LastSocketError() { return t_nLastSocketError; }
void SetLastSocketError(uint32_t nError) { t_nLastSocketError = nError; }

SocketLogSink SetSocketLogSink(SocketLogSink fnSink) {
    // An empty function is stored as a non-null pointer to it, which is why LogLine tests both the
    // pointer and the function.
    auto pNew = std::make_shared<const SocketLogSink>(std::move(fnSink));
    std::lock_guard lock(g_logLock);
    std::shared_ptr<const SocketLogSink> pOld = std::exchange(g_pLogSink, std::move(pNew));
    return pOld ? *pOld : SocketLogSink{};
}

void IgnoreBrokenPipe() {
    static std::once_flag once;
    // Done once only, so that a SIGPIPE handler the program installs later is not overwritten by
    // the next socket.
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

CSocket::CSocket(ESocketType type) {
    IgnoreBrokenPipe();
    int nType = type == ESocketType::Stream ? SOCK_STREAM : SOCK_DGRAM;
    // The close-on-exec flag is set in the creating call itself, leaving no moment in which
    // another thread could start a program that inherits the descriptor.
    m_fd = socket(AF_INET, nType | SOCK_CLOEXEC, 0);
    if (m_fd < 0) Fail(0);
}

CSocket::~CSocket() { Close(); }

// The source is left with -1, so its destructor closes nothing. The remembered mode moves along
// because it describes the descriptor, not the object.
CSocket::CSocket(CSocket&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_nNonBlocking(std::exchange(other.m_nNonBlocking, -1)) {}

CSocket& CSocket::operator=(CSocket&& other) noexcept {
    // Without this test, assigning a socket to itself would close it.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_nNonBlocking = std::exchange(other.m_nNonBlocking, -1);
    }
    return *this;
}

bool CSocket::Bind(uint32_t nAddress, uint16_t nPort, bool bReuse) {
    if (bReuse) {
        int nOn = 1;
        // The option has to be set before bind, which is where the address conflict is decided.
        if (setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn) != 0) return Fail(false);
    }
    sockaddr_in sa = ToSockaddr(nAddress, nPort);
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return Fail(false);
    return true;
}

bool CSocket::Listen(int nBacklog) { return listen(m_fd, nBacklog) == 0 || Fail(false); }

CSocket CSocket::Accept(CSockAddr* pPeer) {
    sockaddr_in sa{};
    socklen_t nLen = sizeof sa;
    int fd;
    do {
        fd = accept4(m_fd, reinterpret_cast<sockaddr*>(&sa), &nLen, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // The peer's address is written on success only; on failure pPeer keeps what it held.
    if (fd < 0) return Fail(CSocket());
    if (pPeer) *pPeer = FromSockaddr(sa);
    // The new object starts with its mode unknown (-1), so its first SetNonBlocking asks the
    // system and takes nothing over from the listener.
    return CSocket(fd);
}

bool CSocket::Connect(uint32_t nAddress, uint16_t nPort) {
    sockaddr_in sa = ToSockaddr(nAddress, nPort);
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return true;
    // An interrupted connect goes on in the background, as a non-blocking one does.
    return Fail(false);
}

// May send less than nLength; the caller goes on from the count returned. Repeating after EINTR
// duplicates nothing, since that error means no byte was taken.
int CSocket::Send(const void* pData, size_t nLength) {
    ssize_t n;
    do {
        n = send(m_fd, pData, nLength, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? Fail(-1) : int(n);
}

int CSocket::Receive(void* pBuffer, size_t nLength) {
    ssize_t n;
    do {
        n = recv(m_fd, pBuffer, nLength, 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? Fail(-1) : int(n);
}

int CSocket::SendTo(const void* pData, size_t nLength, uint32_t nAddress, uint16_t nPort) {
    sockaddr_in sa = ToSockaddr(nAddress, nPort);
    ssize_t n;
    do {
        n = sendto(m_fd, pData, nLength, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa),
                   sizeof sa);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? Fail(-1) : int(n);
}

// For a datagram socket 0 can be an empty datagram, and one longer than the buffer loses its tail.
// pFrom is written on success only.
int CSocket::ReceiveFrom(void* pBuffer, size_t nLength, CSockAddr* pFrom) {
    sockaddr_in sa{};
    socklen_t nLen = sizeof sa;
    ssize_t n;
    do {
        n = recvfrom(m_fd, pBuffer, nLength, 0, reinterpret_cast<sockaddr*>(&sa), &nLen);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail(-1);
    if (pFrom) *pFrom = FromSockaddr(sa);
    return int(n);
}

bool CSocket::Shutdown(EShutdown how) {
    int nHow = how == EShutdown::Receive ? SHUT_RD : how == EShutdown::Send ? SHUT_WR : SHUT_RDWR;
    return shutdown(m_fd, nHow) == 0 || Fail(false);
}

void CSocket::Close(bool bAbortive) {
    if (m_fd < 0) return;
    // Must come before close: the number can be given to a new socket at once, and clearing it
    // then would end that one's notice.
    ClearSocketNoticeOf(m_fd);
    if (bAbortive) {
        // Linger switched on with zero seconds: close drops unsent data and resets the connection.
        linger lg{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    close(std::exchange(m_fd, -1));
    m_nNonBlocking = -1;
}

bool CSocket::SetNoDelay(bool bOn) {
    int nOn = bOn ? 1 : 0;
    return setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn) == 0 || Fail(false);
}

bool CSocket::SetTimeOuts(int nReceiveMs, int nSendMs) {
    auto Set = [this](int nOption, int nMs) {
        // Splits into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
        timeval limit{nMs / 1000, (nMs % 1000) * 1000};
        return setsockopt(m_fd, SOL_SOCKET, nOption, &limit, sizeof limit) == 0;
    };
    return (Set(SO_RCVTIMEO, nReceiveMs) && Set(SO_SNDTIMEO, nSendMs)) || Fail(false);
}

// The timed operations set the mode before every call: the mode last set is remembered, so that
// only a change costs the two system calls.
bool CSocket::SetNonBlocking(bool bOn) {
    // The initial -1 equals neither 0 nor 1, so the first call always reaches the system. An
    // invalid socket is not answered from memory either: it fails in fcntl with 10038.
    if (m_fd >= 0 && m_nNonBlocking == int8_t(bOn)) return true;
    int nFlags = fcntl(m_fd, F_GETFL);
    if (nFlags < 0) return Fail(false);
    nFlags = bOn ? nFlags | O_NONBLOCK : nFlags & ~O_NONBLOCK;
    if (fcntl(m_fd, F_SETFL, nFlags) != 0) return Fail(false);
    // Remembered only after the system accepted it, so a failed change is tried again next time.
    m_nNonBlocking = int8_t(bOn);
    return true;
}

bool CSocket::LocalAddress(CSockAddr& addr) const {
    sockaddr_in sa{};
    socklen_t nLen = sizeof sa;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &nLen) != 0) return Fail(false);
    addr = FromSockaddr(sa);
    return true;
}

bool CSocket::PeerAddress(CSockAddr& addr) const {
    sockaddr_in sa{};
    socklen_t nLen = sizeof sa;
    if (getpeername(m_fd, reinterpret_cast<sockaddr*>(&sa), &nLen) != 0) return Fail(false);
    addr = FromSockaddr(sa);
    return true;
}

int CSocket::WaitReadable(int nWaitMs) const {
    // A reset or closed peer counts as readable: the read tells what happened.
    short nRevents = 0;
    return WaitFor(m_fd, POLLIN, nWaitMs, nRevents);
}

int CSocket::WaitWritable(int nWaitMs) const {
    short nRevents = 0;
    int n = WaitFor(m_fd, POLLOUT, nWaitMs, nRevents);
    if (n <= 0) return n;
    // poll reports errors and hang-ups unasked, and a refused connection can show writable as
    // well, so the error is tested first. Reading the pending error also clears it in the socket;
    // from here on it exists only as the last socket error.
    if (nRevents & POLLERR) {
        uint32_t nError = PendingError();
        SetLastSocketError(nError ? nError : kSockInvalid);
        return -1;
    }
    if (!(nRevents & POLLOUT)) {
        // Hung up without error: nothing can be written.
        SetLastSocketError(kSockNotConnected);
        return -1;
    }
    return 1;
}

// A failure of the query itself is answered as a number too, and the last socket error stays
// untouched.
uint32_t CSocket::PendingError() const {
    int nError = 0;
    socklen_t nLen = sizeof nError;
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &nError, &nLen) != 0) return SocketErrorFromErrno(errno);
    return SocketErrorFromErrno(nError);
}

bool ParseDottedAddress(std::string_view strText, uint32_t& nAddress) {
    uint8_t bytes[4];
    size_t nPos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (nPos >= strText.size() || strText[nPos] != '.') return false;
            ++nPos;
        }
        unsigned nValue = 0;
        size_t nDigits = 0;
        size_t nStart = nPos;
        while (nPos < strText.size() && strText[nPos] >= '0' && strText[nPos] <= '9') {
            // Three digits at most keep the value below 1000, so long digit runs cannot overflow
            // it.
            if (++nDigits > 3) return false;
            nValue = nValue * 10 + unsigned(strText[nPos++] - '0');
        }
        if (nDigits == 0 || nValue > 255) return false;
        // A leading zero made the number octal in the classic reading: refused, not guessed.
        if (nDigits > 1 && strText[nStart] == '0') return false;
        bytes[i] = uint8_t(nValue);
    }
    if (nPos != strText.size()) return false;
    nAddress = MakeAddress(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

uint32_t DottedToAddress(std::string_view strText) {
    uint32_t nAddress = kNoAddress;
    return ParseDottedAddress(strText, nAddress) ? nAddress : kNoAddress;
}

// Reads the bytes in memory order, which is network order, so the result is the same on hosts of
// either byte order.
std::string AddressToDotted(uint32_t nAddress) {
    const auto* p = reinterpret_cast<const uint8_t*>(&nAddress);
    return std::to_string(p[0]) + '.' + std::to_string(p[1]) + '.' + std::to_string(p[2]) + '.' +
           std::to_string(p[3]);
}

uint32_t MakeAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    uint32_t nAddress;
    const uint8_t bytes[4] = {a, b, c, d};
    static_assert(sizeof nAddress == sizeof bytes);
    std::memcpy(&nAddress, bytes, sizeof bytes);
    return nAddress;
}

}  // namespace platform
