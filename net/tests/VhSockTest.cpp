// Script sockets over real loopback connections: the rows as scripts reach them, their failure
// values for numbers that name no socket, SockRecv's ends, datagrams, the accept notice reaching
// "__SockAccept", and the address conversions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/tests/VhNetFixture.h"
#include "net/vhcall/VhCallNet.h"
#include "platform/net/Socket.h"
#include "platform/net/SocketNotices.h"
#include "platform/process/HandleTable.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "platform/web/WebRequest.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/vhcall/VhCall.h"

namespace {

using platformtest::kHostLoopback;
using platformtest::kPeerWaitMs;
using platformtest::kVisitorLoopback;

// Exercises sockets that scripts know only as numbers, with a native socket of the test as the
// other end. ConnectedSocket gives the stream tests a connected pair; the datagram and accept
// tests create, bind and close their sockets through the rows. Receiving rows block the calling
// thread, so data meant to arrive during a wait is sent from a helper thread. An accepted
// connection instead arrives through the main queue, where "__SockAccept" stores its number in
// "accepted" and sends "hello" if its first argument is true.
constexpr char kScripts[] =
    "FUNCTION __SockAccept(f, n)\nEXTERN accepted\naccepted := n\nIF f\n"
    "SockSend(n, \"hello\")\nENDIF\nRETURN 0\n"
    "FUNCTION Accepted\nEXTERN accepted\nRETURN accepted\n";

class VhSockTest : public nettest::CVhNetTest {
protected:
    const char* Scripts() const override { return kScripts; }

    // A script stream socket connected to a listener of the test; the accepted end in peer.
    int32_t ConnectedSocket(platform::CSocket& peer) {
        // The listener lives only for this call. The accepted connection does not depend on it and
        // stays open in peer, which the caller has to keep for as long as it needs the other end.
        platformtest::CLoopbackListener listener;
        const int32_t nSock = Sys("SockCreate", {Int(1)}).IntValue();
        EXPECT_GT(nSock, 0);
        // Connecting before accepting works on one thread, because the system completes the
        // connection into the listener's backlog.
        EXPECT_EQ(SysText("SockConnect", {Int(nSock), Int(kHostLoopback), Int(listener.Port())}),
                  "TRUE");
        peer = listener.Accept();
        EXPECT_TRUE(peer.IsValid());
        return nSock;
    }
};

TEST_F(VhSockTest, NoSocketAndForgedNumbersFailWithoutASystemCall) {
    // A number given out for another class, and one freed again.
    platform::CHandleTable& table = platform::HandleTable();
    // A live number of the same table but of another class: the rows must check the class, not
    // just that the entry exists.
    const uint32_t nOther = table.Add(kScriptLibraryClass, std::make_shared<int>(1));
    const int32_t nClosed = Sys("SockCreate", {Int(2)}).IntValue();
    ASSERT_GT(nClosed, 0);
    EXPECT_EQ(SysText("SockClose", {Int(nClosed)}), "TRUE");
    struct CRow {
        const char* pszName;
        int nExtra;  // arguments after the socket
        const char* pszFailure;
    };
    // Each row receives the first nExtra values of the list below, so SockSendTo gets the address,
    // port 9 and "x". The failure is compared as text: "FALSE", an empty string or "0", depending
    // on the row.
    const CRow kRows[] = {
        {"SockBind", 1, "FALSE"}, {"SockClose", 1, "FALSE"},   {"SockConnect", 3, "FALSE"},
        {"SockSend", 1, "FALSE"}, {"SockRecv", 3, ""},         {"SockSendTo", 3, "FALSE"},
        {"SockRecvFrom", 4, ""},  {"SockListen", 1, "FALSE"},  {"SockAccept", 0, "0"},
        {"SockGetAddr", 0, "0"},  {"SockGetPeerAddr", 0, "0"}, {"SockGetPort", 0, "0"},
    };
    // Zero, a number not handed out here, one of another class and one already closed, against 12
    // rows: 48 calls.
    for (int32_t nSock : {0, 12345, int32_t(nOther), nClosed}) {
        for (const CRow& row : kRows) {
            std::vector<CPoly> args = {Int(nSock)};
            // Arguments that would reach the network if the socket were taken.
            const CPoly extra[] = {Int(kHostLoopback), Int(9), Str("x"), Int(10)};
            for (int i = 0; i < row.nExtra; ++i) args.push_back(extra[i]);
            // A marker set anew before each call. If a row tried the system with a bad socket, the
            // error left behind would replace 4242.
            platform::SetLastSocketError(4242);
            EXPECT_EQ(SysText(row.pszName, args), row.pszFailure) << row.pszName << " " << nSock;
            EXPECT_EQ(platform::LastSocketError(), 4242u) << row.pszName << " " << nSock;
        }
    }
    // The refused SockAccept calls must not have registered any of these numbers as the accept
    // socket.
    EXPECT_EQ(VhScriptAcceptSocket(), 0u);
    table.Free(nOther);
}

TEST_F(VhSockTest, AStreamCarriesDataBothWaysAndAClosedPeerGivesEmpty) {
    platform::CSocket peer;
    const int32_t nSock = ConnectedSocket(peer);
    EXPECT_NE(NewNet().find("VH_SysConnectSocket: Conn to 127.0.0.2, port"), std::string::npos);
    CPoly addr = Sys("SockGetPeerAddr", {Int(nSock)});
    // Script integers are signed 32-bit, so addresses are cast back to unsigned before they are
    // compared.
    EXPECT_EQ(uint32_t(addr.IntValue()), kHostLoopback);
    EXPECT_GT(Sys("SockGetPort", {Int(nSock)}).IntValue(), 0);

    // The length is given explicitly because of the zero in the middle: all three bytes have to
    // cross, not just the "a" before it.
    EXPECT_EQ(SysText("SockSend", {Int(nSock), Str(std::string("a\0b", 3))}), "TRUE");
    char buf[8] = {};
    ASSERT_EQ(TimedReceive(peer, buf, 3, kPeerWaitMs, false), 1);
    EXPECT_EQ(std::string(buf, 3), std::string("a\0b", 3));

    ASSERT_EQ(peer.Send("reply", 5), 5);
    EXPECT_EQ(Bytes(Sys("SockRecv", {Int(nSock)})), "reply");
    // A buffer smaller than what waits takes its share.
    ASSERT_EQ(peer.Send("123456", 6), 6);
    EXPECT_EQ(Bytes(Sys("SockRecv", {Int(nSock), Int(4)})), "1234");
    // The two bytes that did not fit into the buffer of 4 were left in the socket, not thrown
    // away.
    EXPECT_EQ(Bytes(Sys("SockRecv", {Int(nSock)})), "56");

    peer.Close();
    // The end of the stream is an empty text, unlike silence on an open connection, which raises
    // an error in the next test.
    EXPECT_EQ(Bytes(Sys("SockRecv", {Int(nSock)})), "");
    EXPECT_EQ(SysText("SockClose", {Int(nSock), CPoly::Bool(1)}), "TRUE");
}

TEST_F(VhSockTest, NoDataWithinTheTimeOutRaisesTheWaitError) {
    platform::CSocket peer;
    const int32_t nSock = ConnectedSocket(peer);
    MarkLogs();
    const auto start = std::chrono::steady_clock::now();
    // The arguments after the socket are buffer size, time-out and delay: NIL for the default
    // size, 200 ms in all, 50 ms for the delay. RaisedLine gives 0 if the row returns normally, so
    // 7507 also proves that it raised.
    EXPECT_EQ(RaisedLine("SockRecv", {Int(nSock), CPoly::Nil(), Int(200), Int(50)}), 7507);
    const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    // The wait counts whole milliseconds of the program's tick, which may stand up to one behind
    // the steady clock here.
    EXPECT_GE(nMs, 198);
    EXPECT_LT(nMs, 2000);
    EXPECT_NE(NewNet().find("VH_SysRecvSocket failed with 10036 (1) (200 msec over)"),
              std::string::npos);
    // The data that comes later is still there for the next call.
    ASSERT_EQ(peer.Send("late", 4), 4);
    EXPECT_EQ(Bytes(Sys("SockRecv", {Int(nSock)})), "late");
}

TEST_F(VhSockTest, DelayZeroPollsAndDataEndsTheWait) {
    platform::CSocket peer;
    const int32_t nSock = ConnectedSocket(peer);
    // The 100 ms pause lets SockRecv start on an empty socket, so that the data has to be found by
    // polling.
    std::thread sender([&peer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peer.Send("polled", 6);
    });
    EXPECT_EQ(Bytes(Sys("SockRecv", {Int(nSock), Int(64), Int(3000), Int(0)})), "polled");
    sender.join();
    // A long delay does not hold back data that is there: the wait ends with it.
    std::thread late([&peer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        peer.Send("soon", 4);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Bytes(Sys("SockRecv", {Int(nSock), Int(64), Int(20000), Int(10000)})), "soon");
    late.join();
    // The data comes after about 50 ms. Sitting out the delay would take 10 seconds, so a limit of
    // 5 separates the two behaviours with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(VhSockTest, ADatagramArrivesWholeAndNothingGivesEmpty) {
    const int32_t nRecv = Sys("SockCreate", {Int(2)}).IntValue();
    const int32_t nSend = Sys("SockCreate", {Int(2)}).IntValue();
    ASSERT_GT(nRecv, 0);
    ASSERT_GT(nSend, 0);
    // No port is given, so the system assigns one, and SockGetPort is how the test learns where to
    // send.
    ASSERT_EQ(SysText("SockBind", {Int(nRecv)}), "TRUE");
    const int32_t nPort = Sys("SockGetPort", {Int(nRecv)}).IntValue();
    ASSERT_GT(nPort, 0);
    EXPECT_EQ(
        SysText("SockSendTo", {Int(nSend), Int(kHostLoopback), Int(nPort), Str("0123456789")}),
        "TRUE");
    // The address and port given do not filter what comes.
    EXPECT_EQ(Bytes(Sys("SockRecvFrom", {Int(nRecv), Int(0), Int(1)})), "0123456789");
    // The one datagram was taken by the call before. With nothing waiting, the row answers empty
    // after its 100 ms, where SockRecv would raise.
    EXPECT_EQ(Bytes(Sys("SockRecvFrom", {Int(nRecv), Int(0), Int(1), CPoly::Nil(), Int(100)})), "");
    Sys("SockClose", {Int(nRecv)});
    Sys("SockClose", {Int(nSend)});
}

TEST_F(VhSockTest, AConnectionToTheAcceptSocketReachesTheScriptOnTheMainThread) {
    const int32_t nListen = Sys("SockCreate", {Int(1)}).IntValue();
    ASSERT_GT(nListen, 0);
    ASSERT_EQ(SysText("SockBind", {Int(nListen)}), "TRUE");
    ASSERT_EQ(SysText("SockListen", {Int(nListen), Int(5)}), "TRUE");
    const int32_t nPort = Sys("SockGetPort", {Int(nListen)}).IntValue();
    // SockAccept does not wait or return a connection: it answers 1 and registers the listening
    // socket, whose number VhScriptAcceptSocket then reports.
    EXPECT_EQ(SysText("SockAccept", {Int(nListen)}), "1");
    EXPECT_EQ(VhScriptAcceptSocket(), uint32_t(nListen));
    MarkLogs();

    platform::CSocket client =
        platformtest::ConnectFrom(kVisitorLoopback, kHostLoopback, uint16_t(nPort));
    ASSERT_TRUE(client.IsValid());
    // The notice runs as a task of the main thread, so this thread has to pump; "accepted" stays
    // NIL until the script function has been called.
    ASSERT_TRUE(platformtest::PumpUntil([&] { return Call("Accepted") != "NIL"; }));
    const int32_t nAccepted = std::stoi(Call("Accepted"));
    EXPECT_GT(nAccepted, 0);
    EXPECT_NE(nAccepted, nListen);
    EXPECT_EQ(uint32_t(Sys("SockGetPeerAddr", {Int(nAccepted)}).IntValue()), kVisitorLoopback);
    EXPECT_NE(NewNet().find("OnTrolmAccept from 127.0.0.3"), std::string::npos);
    // The script answered on the new socket.
    char buf[5] = {};
    // The "hello" shows that "__SockAccept" got a true first argument and that the number it was
    // given can already be used for sending.
    ASSERT_EQ(TimedReceive(client, buf, 5, kPeerWaitMs, false), 1);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(SysText("SockClose", {Int(nAccepted)}), "TRUE");
    EXPECT_EQ(SysText("SockClose", {Int(nListen)}), "TRUE");
}

TEST_F(VhSockTest, AddressConversions) {
    const uint32_t n10001 = platform::MakeAddress(10, 0, 0, 1);
    // The port is written low byte first: 0x1234 gives 0x34 = 52 and then 0x12 = 18.
    EXPECT_EQ(Bytes(Sys("AddrPortAsString", {Int(n10001), Int(0x1234)})), "10,0,0,1,52,18");
    EXPECT_EQ(Bytes(Sys("inet_ntoa", {Int(n10001)})), "10.0.0.1");
    EXPECT_EQ(uint32_t(Sys("inet_addr", {Str("10.0.0.1")}).IntValue()), n10001);
    // A text with five parts is no address and gives -1, all bits set, while NIL gives 0; callers
    // have to tell the two apart.
    EXPECT_EQ(Sys("inet_addr", {Str("1.2.3.4.5")}).IntValue(), -1);
    EXPECT_EQ(Sys("inet_addr", {CPoly::Nil()}).IntValue(), 0);
    EXPECT_EQ(uint32_t(Sys("GetHost", {Str("127.0.0.3")}).IntValue()), kVisitorLoopback);
    EXPECT_EQ(Bytes(Sys("GetHostName")), platform::HostName().substr(0, 260));

    const uint32_t nOwn = OwnAddress();
    // Zero is refused and leaves the own address as it was. The address is process-wide, so the
    // value saved above is put back after the successful change.
    EXPECT_EQ(SysText("SetTessarandAddr", {Int(0)}), "FALSE");
    EXPECT_EQ(OwnAddress(), nOwn);
    EXPECT_EQ(SysText("SetTessarandAddr", {Int(n10001)}), "TRUE");
    EXPECT_EQ(uint32_t(Sys("GetTessarandAddr").IntValue()), n10001);
    SetOwnAddress(nOwn);

    platform::SetLastSocketError(10061);
    EXPECT_EQ(Sys("WSAGetLastError").IntValue(), 10061);
}

}  // namespace
