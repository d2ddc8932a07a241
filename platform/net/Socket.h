#pragma once

// IPv4 sockets over the host's POSIX interface. Addresses stay 32-bit in network order, as the
// program stores and sends them; ports are in host order. Failures answer false, -1 or an
// invalid socket and leave the socket error number (the numbering peers' traces and scripts
// know) as the calling thread's last socket error.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The address that stands for none (and for "255.255.255.255", which is both).
inline constexpr uint32_t kNoAddress = 0xFFFFFFFF;
inline constexpr uint32_t kAnyAddress = 0;

// Socket error numbers.
inline constexpr uint32_t kSockInterrupted = 10004;
inline constexpr uint32_t kSockBadSocket = 10038;
inline constexpr uint32_t kSockInvalid = 10022;
inline constexpr uint32_t kSockWouldBlock = 10035;
// Not produced by the host: the timed operations mark a time-out with it.
inline constexpr uint32_t kSockTimedOutMarker = 10036;
inline constexpr uint32_t kSockMessageSize = 10040;
inline constexpr uint32_t kSockAddressInUse = 10048;
inline constexpr uint32_t kSockAddressNotAvailable = 10049;
inline constexpr uint32_t kSockNetUnreachable = 10051;
inline constexpr uint32_t kSockAborted = 10053;
inline constexpr uint32_t kSockReset = 10054;
inline constexpr uint32_t kSockNotConnected = 10057;
inline constexpr uint32_t kSockTimedOut = 10060;
inline constexpr uint32_t kSockRefused = 10061;
inline constexpr uint32_t kSockHostUnreachable = 10065;
inline constexpr uint32_t kHostNotFound = 11001;
inline constexpr uint32_t kHostTryAgain = 11002;
inline constexpr uint32_t kHostNoData = 11004;

// The socket error number of an errno value; one without a counterpart is kSockInvalid, and the
// errno goes to the network log.
uint32_t SocketErrorFromErrno(int nErrno);
// The socket error number of a getaddrinfo result (0 for success).
uint32_t SocketErrorFromLookup(int nResult);

// The calling thread's last socket error, as the failing call left it.
uint32_t LastSocketError();
void SetLastSocketError(uint32_t nError);

// Where lines for the network log go (errno values without a socket error number); none by
// default. Returns the sink it replaced.
using SocketLogSink = std::function<void(const std::string& strLine)>;
SocketLogSink SetSocketLogSink(SocketLogSink fnSink);

// A peer that resets a connection must never end the program: SIGPIPE is ignored from the first
// socket on, for the libraries that write to sockets without MSG_NOSIGNAL too.
void IgnoreBrokenPipe();

struct CSockAddr {
    uint32_t nAddress = kAnyAddress;  // network order
    uint16_t nPort = 0;               // host order
    bool operator==(const CSockAddr&) const = default;
};

enum class ESocketType { Stream, Datagram };
enum class EShutdown { Receive, Send, Both };

class CSocket {
public:
    CSocket() = default;
    // A new socket, never inherited by started programs; invalid on failure.
    explicit CSocket(ESocketType type);
    ~CSocket();
    CSocket(CSocket&& other) noexcept;
    CSocket& operator=(CSocket&& other) noexcept;
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }

    // bReuse sets SO_REUSEADDR first (listeners, so that a restart finds its port).
    bool Bind(uint32_t nAddress, uint16_t nPort, bool bReuse = false);
    bool Listen(int nBacklog);
    // An accepted connection (invalid on failure; 10035 when none is waiting on a non-blocking
    // listener); pPeer receives its address.
    CSocket Accept(CSockAddr* pPeer = nullptr);
    // On a non-blocking socket a connection under way answers false with 10035; the writable
    // test tells its outcome.
    bool Connect(uint32_t nAddress, uint16_t nPort);

    // Bytes sent or received, -1 on failure. A send never raises SIGPIPE; a receive answers 0
    // when the peer has closed.
    int Send(const void* pData, size_t nLength);
    int Receive(void* pBuffer, size_t nLength);
    int SendTo(const void* pData, size_t nLength, uint32_t nAddress, uint16_t nPort);
    int ReceiveFrom(void* pBuffer, size_t nLength, CSockAddr* pFrom = nullptr);

    bool Shutdown(EShutdown how);
    // Closes now (ending any readiness notice first); bAbortive sets SO_LINGER 0, so that the
    // peer sees a reset and no time-wait remains. Closing an invalid socket does nothing.
    void Close(bool bAbortive = false);

    bool SetNoDelay(bool bOn);
    bool SetNonBlocking(bool bOn);
    // Limits of a blocking receive and send in milliseconds; a call that runs out fails with
    // 10035 (0: no limit).
    bool SetTimeOuts(int nReceiveMs, int nSendMs);
    bool LocalAddress(CSockAddr& addr) const;
    bool PeerAddress(CSockAddr& addr) const;

    // Readiness tests with a wait in milliseconds (0: no wait, negative: no limit): 1 ready,
    // 0 not within the wait, -1 on failure. Readable covers a waiting connection and a closed
    // peer. A connection that failed is not writable: -1 with its error (10061 refused).
    int WaitReadable(int nWaitMs) const;
    int WaitWritable(int nWaitMs) const;
    // The pending error of the socket (SO_ERROR) as a socket error number, 0 for none.
    uint32_t PendingError() const;

private:
    explicit CSocket(int fd) : m_fd(fd) {}
    int m_fd = -1;
    int8_t m_nNonBlocking = -1;  // the mode SetNonBlocking last set; -1 not set yet
};

// Dotted text to address: four decimal numbers 0..255 separated by dots, without leading zeros
// (which the classic reading took for octal); anything else is kNoAddress ("255.255.255.255" gives the same value and is valid: ask
// ParseDottedAddress to tell them apart).
uint32_t DottedToAddress(std::string_view strText);
// False for text that is no dotted address.
bool ParseDottedAddress(std::string_view strText, uint32_t& nAddress);
std::string AddressToDotted(uint32_t nAddress);
// The address of four bytes in the order written ("127.0.0.1" is MakeAddress(127, 0, 0, 1)).
uint32_t MakeAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

}  // namespace platform
