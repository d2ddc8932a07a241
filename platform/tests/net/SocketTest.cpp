// Sockets on the loopback network: the error numbers of the host's failures, a refused
// non-blocking connect, sends to a peer that has gone (no SIGPIPE), datagrams, addresses, and
// the dotted address texts.
#include "platform/net/Socket.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <netdb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/LoopbackPeer.h"

namespace {

using namespace platform;
using platformtest::kHostLoopback;
using platformtest::kPeerWaitMs;
using platformtest::kVisitorLoopback;

// Checks CSocket and its error numbers against real loopback sockets. A failing call returns false
// or -1 and leaves its number in a per-thread last error, which the tests read before another call
// can change it. The first tests cover the mapping from errno and lookup codes to those numbers.
// The later ones cover connecting, sending, closing, socket modes and datagrams, and the last one
// converts dotted address texts both ways.
TEST(SocketErrors, EachErrnoHasItsNumber) {
    // The numbers are Winsock's. Several errno values share one: a connect in progress reads as
    // would-block, 10035, and a broken pipe as an aborted connection, 10053. Zero must stay zero.
    struct {
        int nErrno;
        uint32_t nError;
    } const cases[] = {
        {EWOULDBLOCK, 10035}, {EAGAIN, 10035},       {EINPROGRESS, 10035}, {EINTR, 10004},
        {EBADF, 10038},       {ENOTSOCK, 10038},     {EINVAL, 10022},      {EMSGSIZE, 10040},
        {EADDRINUSE, 10048},  {EADDRNOTAVAIL, 10049}, {ENETUNREACH, 10051}, {ECONNABORTED, 10053},
        {EPIPE, 10053},       {ECONNRESET, 10054},   {ENOTCONN, 10057},    {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065}, {0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SocketErrorFromErrno(c.nErrno), c.nError) << c.nErrno;
}

TEST(SocketErrors, OthersAreInvalidAndLogged) {
    std::vector<std::string> lines;
    SocketLogSink previous = SetSocketLogSink([&](const std::string& s) { lines.push_back(s); });
    EXPECT_EQ(SocketErrorFromErrno(ENOSPC), kSockInvalid);
    // Put back before the assertions, because ASSERT_EQ leaves the test on failure and the sink
    // holds a reference to the local lines.
    SetSocketLogSink(std::move(previous));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::to_string(ENOSPC)), std::string::npos) << lines[0];
    EXPECT_EQ(SocketErrorFromErrno(EINVAL), kSockInvalid);
    EXPECT_EQ(lines.size(), 1u);  // the known one is not logged
}

TEST(SocketErrors, LookupResults) {
    EXPECT_EQ(SocketErrorFromLookup(0), 0u);
    EXPECT_EQ(SocketErrorFromLookup(EAI_NONAME), kHostNotFound);
    EXPECT_EQ(SocketErrorFromLookup(EAI_AGAIN), kHostTryAgain);
    EXPECT_EQ(SocketErrorFromLookup(EAI_FAIL), kHostNoData);
}

TEST(SocketErrors, LastErrorBelongsToTheThread) {
    SetLastSocketError(10061);
    std::thread([] {
        // A new thread starts with no error, though the one that made it has 10061 set. Its own
        // 10054 must not show there after the join.
        EXPECT_EQ(LastSocketError(), 0u);
        SetLastSocketError(10054);
    }).join();
    EXPECT_EQ(LastSocketError(), 10061u);
}

TEST(Socket, NonBlockingConnectToAClosedPortIsRefusedByTheWritableTest) {
    uint16_t nPort = platformtest::FreePort(kHostLoopback);
    ASSERT_NE(nPort, 0);
    CSocket sock(ESocketType::Stream);
    ASSERT_TRUE(sock.SetNonBlocking(true));
    SetLastSocketError(0);
    if (sock.Connect(kHostLoopback, nPort)) GTEST_SKIP() << "something listens on the free port";
    EXPECT_EQ(LastSocketError(), kSockWouldBlock);
    // The refusal comes after Connect has returned, so the wait for writability reports it as -1
    // and sets the real error.
    EXPECT_EQ(sock.WaitWritable(kPeerWaitMs), -1);
    EXPECT_EQ(LastSocketError(), kSockRefused);
}

TEST(Socket, BlockingConnectToAClosedPortIsRefused) {
    CSocket sock(ESocketType::Stream);
    EXPECT_FALSE(sock.Connect(kHostLoopback, platformtest::FreePort(kHostLoopback)));
    EXPECT_EQ(LastSocketError(), kSockRefused);
}

TEST(Socket, NonBlockingConnectSucceedsWhenWritable) {
    platformtest::CLoopbackListener listener;
    CSocket sock(ESocketType::Stream);
    // Binding first fixes the visitor's address, which the accepted side is later checked against.
    ASSERT_TRUE(sock.Bind(kVisitorLoopback, 0));
    ASSERT_TRUE(sock.SetNonBlocking(true));
    // On loopback the connect may finish at once or still be in progress; both are fine, and only
    // another error fails.
    if (!sock.Connect(listener.Address(), listener.Port())) {
        EXPECT_EQ(LastSocketError(), kSockWouldBlock);
    }
    EXPECT_EQ(sock.WaitWritable(kPeerWaitMs), 1);
    EXPECT_EQ(sock.PendingError(), 0u);
    CSockAddr peer;
    CSocket accepted = listener.Accept(kPeerWaitMs, &peer);
    ASSERT_TRUE(accepted.IsValid());
    EXPECT_EQ(peer.nAddress, kVisitorLoopback);
    CSockAddr local, remote;
    ASSERT_TRUE(accepted.LocalAddress(local));
    ASSERT_TRUE(accepted.PeerAddress(remote));
    EXPECT_EQ(local, (CSockAddr{kHostLoopback, listener.Port()}));
    EXPECT_EQ(remote, peer);
}

// Sends until the host's error shows; a SIGPIPE would end the test program.
uint32_t SendUntilFailure(CSocket& sock) {
    const char data[512] = {};
    for (int i = 0; i < 200; ++i) {
        if (sock.Send(data, sizeof data) < 0) return LastSocketError();
        // The first send after the peer closes can still succeed, as the kernel learns of it only
        // from the reset that comes back. The wait of up to 5 ms gives that reset time to arrive.
        sock.WaitReadable(5);
    }
    // Zero says that no send failed in 200 rounds; the caller accepts only two error numbers, so
    // its check fails on it.
    return 0;
}

TEST(Socket, SendAfterThePeerWentFailsWithoutASignal) {
    // With the default action a SIGPIPE would kill the process: the sends must not raise one.
    auto previous = std::signal(SIGPIPE, SIG_DFL);
    for (bool bAbortive : {false, true}) {
        SCOPED_TRACE(bAbortive ? "reset" : "closed");
        platformtest::CSocketPair pair = platformtest::MakeSocketPair();
        ASSERT_TRUE(pair.host.IsValid());
        pair.host.Close(bAbortive);
        uint32_t nError = SendUntilFailure(pair.visitor);
        EXPECT_TRUE(nError == kSockAborted || nError == kSockReset) << nError;
    }
    std::signal(SIGPIPE, previous);
}

TEST(Socket, ReceiveSeesDataThenTheClose) {
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    ASSERT_TRUE(pair.host.IsValid());
    EXPECT_EQ(pair.visitor.Send("abc", 3), 3);
    EXPECT_EQ(pair.host.WaitReadable(kPeerWaitMs), 1);
    char buf[8];
    EXPECT_EQ(pair.host.Receive(buf, sizeof buf), 3);
    EXPECT_EQ(pair.host.WaitReadable(0), 0);
    ASSERT_TRUE(pair.visitor.Shutdown(EShutdown::Send));
    // The end of the stream counts as readable, and the receive then gives 0, which differs from
    // the -1 of an error.
    EXPECT_EQ(pair.host.WaitReadable(kPeerWaitMs), 1);
    EXPECT_EQ(pair.host.Receive(buf, sizeof buf), 0);
}

TEST(Socket, NonBlockingReceiveWithoutDataWouldBlock) {
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    ASSERT_TRUE(pair.host.SetNonBlocking(true));
    char c;
    EXPECT_EQ(pair.host.Receive(&c, 1), -1);
    EXPECT_EQ(LastSocketError(), kSockWouldBlock);
    platformtest::CLoopbackListener listener;
    ASSERT_TRUE(listener.Socket().SetNonBlocking(true));
    EXPECT_FALSE(listener.Socket().Accept().IsValid());
    EXPECT_EQ(LastSocketError(), kSockWouldBlock);
}

// The mode is remembered to spare system calls: each switch still reaches the descriptor, a
// moved socket keeps what it knew, and a socket made anew starts unknown.
// A blocking receive with a limit gives up after it with 10035, and data still ends it at once.
TEST(Socket, ABlockingReceiveEndsAtItsTimeOut) {
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    ASSERT_TRUE(pair.visitor.SetTimeOuts(150, 150));
    char c = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pair.visitor.Receive(&c, 1), -1);
    EXPECT_EQ(platform::LastSocketError(), platform::kSockWouldBlock);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound sits under the 150 ms limit to allow for timer slack; the upper one is wide
    // enough for a busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    ASSERT_EQ(pair.host.Send("x", 1), 1);
    EXPECT_EQ(pair.visitor.Receive(&c, 1), 1);
    EXPECT_FALSE(platform::CSocket().SetTimeOuts(1, 1));
}

TEST(Socket, TheNonBlockingModeFollowsEverySwitch) {
    // Asks the kernel for the flag, so a wrong remembered mode can't hide behind the class's own
    // state.
    auto NonBlocking = [](const CSocket& sock) {
        return (fcntl(sock.Descriptor(), F_GETFL) & O_NONBLOCK) != 0;
    };
    CSocket sock(ESocketType::Stream);
    // The repeated values try the case where the system call may be skipped; the descriptor must
    // still show the requested mode.
    for (bool bOn : {true, true, false, false, true}) {
        ASSERT_TRUE(sock.SetNonBlocking(bOn));
        EXPECT_EQ(NonBlocking(sock), bOn);
    }
    CSocket moved(std::move(sock));
    ASSERT_TRUE(moved.SetNonBlocking(false));
    EXPECT_FALSE(NonBlocking(moved));
    moved = CSocket(ESocketType::Stream);
    // Sets the flag behind the class's back. The old socket was last known as blocking, so if that
    // memory survived the assignment, the next SetNonBlocking(false) could skip its call and leave
    // the flag on.
    fcntl(moved.Descriptor(), F_SETFL, fcntl(moved.Descriptor(), F_GETFL) | O_NONBLOCK);
    ASSERT_TRUE(moved.SetNonBlocking(false));
    EXPECT_FALSE(NonBlocking(moved)) << "the old socket's mode went with it";
}

TEST(Socket, ListenersReuseTheirAddressAndRefuseATakenOne) {
    platformtest::CLoopbackListener first;
    CSocket second(ESocketType::Stream);
    // Asking for address reuse doesn't help while another socket is listening on the same address
    // and port.
    EXPECT_FALSE(second.Bind(first.Address(), first.Port(), true));
    EXPECT_EQ(LastSocketError(), kSockAddressInUse);
    CSocket wrong(ESocketType::Stream);
    EXPECT_FALSE(wrong.Bind(MakeAddress(192, 0, 2, 1), 0));  // not an address of this machine
    EXPECT_EQ(LastSocketError(), kSockAddressNotAvailable);
}

TEST(Socket, DescriptorsAreNotInherited) {
    CSocket sock(ESocketType::Datagram);
    ASSERT_TRUE(sock.IsValid());
    // Without close-on-exec a program started by this process could keep the socket open after its
    // owner closed it.
    EXPECT_TRUE(fcntl(sock.Descriptor(), F_GETFD) & FD_CLOEXEC);
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    EXPECT_TRUE(fcntl(pair.host.Descriptor(), F_GETFD) & FD_CLOEXEC);
}

TEST(Socket, DatagramsCarryTheirSender) {
    CSocket host(ESocketType::Datagram), visitor(ESocketType::Datagram);
    ASSERT_TRUE(host.Bind(kHostLoopback, 0));
    ASSERT_TRUE(visitor.Bind(kVisitorLoopback, 0));
    CSockAddr hostAddr, visitorAddr;
    // Port 0 lets the system choose, so the real ports have to be asked for.
    ASSERT_TRUE(host.LocalAddress(hostAddr));
    ASSERT_TRUE(visitor.LocalAddress(visitorAddr));
    EXPECT_EQ(visitor.SendTo("ping", 4, hostAddr.nAddress, hostAddr.nPort), 4);
    ASSERT_EQ(host.WaitReadable(kPeerWaitMs), 1);
    char buf[16];
    CSockAddr from;
    EXPECT_EQ(host.ReceiveFrom(buf, sizeof buf, &from), 4);
    EXPECT_EQ(from, visitorAddr);
    // An IPv4 datagram holds at most 65535 - 20 - 8 = 65507 bytes of data, so 70000 can't be sent,
    // and the call must fail as a whole.
    std::vector<char> huge(70000);
    EXPECT_EQ(visitor.SendTo(huge.data(), huge.size(), hostAddr.nAddress, hostAddr.nPort), -1);
    EXPECT_EQ(LastSocketError(), kSockMessageSize);
}

TEST(Socket, ClosedOrInvalidSocketsFailCleanly) {
    CSocket sock;
    EXPECT_FALSE(sock.IsValid());
    EXPECT_EQ(sock.Send("x", 1), -1);
    EXPECT_EQ(LastSocketError(), kSockBadSocket);
    sock.Close();
    CSocket moved(ESocketType::Stream);
    CSocket target = std::move(moved);
    // The move takes the descriptor away from the source, so that only one of the two owns it.
    EXPECT_FALSE(moved.IsValid());
    EXPECT_TRUE(target.IsValid());
    EXPECT_TRUE(target.SetNoDelay(true));
}

TEST(DottedAddress, Texts) {
    // Leading zeros are refused, as in 01, 00 and 0004, while a single 0 is valid. The text with
    // four times 255 is valid too but has the value of kNoAddress, so only the result of
    // ParseDottedAddress tells it from a bad text.
    struct {
        const char* pszText;
        bool bValid;
        uint32_t nAddress;
    } const cases[] = {
        {"1.2.3.4", true, MakeAddress(1, 2, 3, 4)},
        {"255.255.255.255", true, kNoAddress},
        {"0.0.0.0", true, 0},
        {"127.0.0.1", true, MakeAddress(127, 0, 0, 1)},
        {"1.2.3", false, kNoAddress},
        {"1.2.3.4.5", false, kNoAddress},
        {"256.1.1.1", false, kNoAddress},
        {"", false, kNoAddress},
        {"1..2.3", false, kNoAddress},
        {"1.2.3.4 ", false, kNoAddress},
        {"a.b.c.d", false, kNoAddress},
        {"1.2.3.0004", false, kNoAddress},
        {"01.2.3.4", false, kNoAddress},
        {"1.2.3.00", false, kNoAddress},
        {"10.0.0.100", true, MakeAddress(10, 0, 0, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszText);
        uint32_t nAddress = 12345;
        EXPECT_EQ(ParseDottedAddress(c.pszText, nAddress), c.bValid);
        EXPECT_EQ(DottedToAddress(c.pszText), c.nAddress);
        // A valid text must come back unchanged, which works because leading zeros are refused and
        // each address has one accepted spelling.
        if (c.bValid) {
            EXPECT_EQ(AddressToDotted(c.nAddress), c.pszText);
        }
    }
    // Network order: the first number is the first byte.
    const uint32_t n = MakeAddress(10, 20, 30, 40);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&n)[0], 10);
}

}  // namespace
