// The timed socket operations over real loopback connections: what arrives in parts, closes,
// never drains or never connects; the adaptation of the poll delays; the user's Esc and the
// message pump through the shell's recording fake.
#include "net/TimedSock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "base/ports/PeerPort.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "net/tests/PeerLinkFixture.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/TaskQueue.h"

namespace {

using platformtest::kHostLoopback;

// Byte i is i * 7 + 3 modulo 256, so the run starts 3, 10, 17. As 7 is odd, the values repeat only
// after 256 bytes, and a lost, doubled or shifted stretch shows when the buffers are compared.
std::vector<uint8_t> TimedSockPattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
    return v;
}

// Compares whole recorded lines, arguments included: "PumpOneMessage 0" does not count a call
// recorded with another argument.
size_t Count(const basetest::CCallRecorder& rec, const std::string& strCall) {
    std::vector<std::string> calls = rec.Calls();
    return size_t(std::count(calls.begin(), calls.end(), strCall));
}

// Whole milliseconds, rounded down, so a result of 200 means that at least 200 ms have passed. The
// steady clock is not moved by changes of the system time.
int ElapsedSince(std::chrono::steady_clock::time_point start) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count());
}

// Gives each test a fresh connected pair of stream sockets. Most tests call the timed functions on
// the host end and let the visitor end play the peer.
class TimedSock : public CPeerLinkTest {
protected:
    // A failed assertion here keeps the test body from running, so the tests use both ends without
    // checking them again.
    void SetUp() override {
        CPeerLinkTest::SetUp();
        m_pair = platformtest::MakeSocketPair();
        ASSERT_TRUE(m_pair.host.IsValid() && m_pair.visitor.IsValid());
    }
    // Both ends stay open unless a test closes one. A reception that finds no data therefore waits
    // for its time-out and does not see a close.
    platformtest::CSocketPair m_pair;
};

// The pause leaves the reception with 100 of its 264 bytes. The result 1 and the equal buffers
// show that it goes on after a partial read and appends the other 164 at the right place.
TEST_F(TimedSock, AMessageInTwoPartsArrivesWhole) {
    const std::vector<uint8_t> sent = TimedSockPattern(264);
    // The parts are sent from a second thread because TimedReceive holds this one until it has
    // everything. The thread uses the locals by reference and so must be joined before they go.
    std::thread peer([&] {
        m_pair.visitor.Send(sent.data(), 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        m_pair.visitor.Send(sent.data() + 100, 164);
    });
    std::vector<uint8_t> got(264);
    EXPECT_EQ(TimedReceive(m_pair.host, got.data(), got.size(), 5000, false), 1);
    peer.join();
    EXPECT_EQ(got, sent);
}

// Ten of the twenty bytes wanted do arrive, yet the result is 0: a partial message counts as a
// failure. The log line tells this end from a time-out, which also gives 0.
TEST_F(TimedSock, APeerThatClosesFirstEndsTheReceptionAtTheFirstEmptyRead) {
    const std::vector<uint8_t> sent = TimedSockPattern(10);
    m_pair.visitor.Send(sent.data(), sent.size());
    m_pair.visitor.Close();
    std::vector<uint8_t> got(20);
    EXPECT_EQ(TimedReceive(m_pair.host, got.data(), got.size(), 5000, false), 0);
    EXPECT_NE(NewNet().find("TimedReceive: sock closed!\n"), std::string::npos);
}

// The peer stays connected but silent, so both calls use up their 300 ms. Each variant writes its
// own name and the limit into the log, which is how the two are told apart here.
TEST_F(TimedSock, NothingArrivingTimesOutWithTheMarker) {
    std::vector<uint8_t> got(4);
    EXPECT_EQ(TimedReceive(m_pair.host, got.data(), got.size(), 300, false), 0);
    EXPECT_NE(NewNet().find("TimedReceive failed with 10036 (1) (300 msec over)\n"),
              std::string::npos);
    EXPECT_EQ(TimedReceiveThd(m_pair.host, got.data(), got.size(), 300), 0);
    EXPECT_NE(NewNet().find("TimedReceiveThd failed with 10036 (1) (300 msec over)\n"),
              std::string::npos);
}

// A send that cannot finish in time is a failure: the caller would take 1 for sent.
TEST_F(TimedSock, ASendToAPeerThatNeverReadsFailsWithTheTimeOutError) {
    // 32 << 20 is 33,554,432 bytes, meant to be far more than the socket buffers take while the
    // visitor does not read. The send then stalls partway and the 400 ms run out.
    const std::vector<uint8_t> big(32 << 20, 0x5A);
    uint32_t nError = 0;
    EXPECT_EQ(TimedSend(m_pair.host, big.data(), big.size(), 400, &nError), 0);
    EXPECT_EQ(nError, platform::kSockTimedOut);
    EXPECT_NE(NewNet().find("TimedSend: error 10060\n"), std::string::npos);
}

// The thread variant of the reception runs on a worker while this thread sends, so both directions
// of the timed functions meet on one connection.
TEST_F(TimedSock, ASendReachesAWorkerThatReceives) {
    const std::vector<uint8_t> sent = TimedSockPattern(321);
    std::vector<uint8_t> got(sent.size());
    // Starts at -1, which is neither of the results 0 and 1 expected from a reception, so a worker
    // that stored nothing would show.
    std::atomic<int> nResult{-1};
    std::thread worker(
        [&] { nResult = TimedReceiveThd(m_pair.visitor, got.data(), got.size(), 5000); });
    uint32_t nError = 0;
    EXPECT_EQ(TimedSend(m_pair.host, sent.data(), sent.size(), 5000, &nError), 1);
    // The buffer is written by the worker without a lock, so it may be compared only after the
    // join.
    worker.join();
    EXPECT_EQ(nResult, 1);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(nError, 0u);
}

// The peer's orderly close ends a document: the file holds exactly what was sent.
TEST_F(TimedSock, ADocumentUpToThePeersCloseLandsInTheFile) {
    // TimedReceiveFile is given no length. The 6000 and 4000 bytes must both land in the file
    // although a pause separates them, and only the close after them marks the end.
    const std::vector<uint8_t> sent = TimedSockPattern(10000);
    std::thread peer([&] {
        m_pair.visitor.Send(sent.data(), 6000);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_pair.visitor.Send(sent.data() + 6000, 4000);
        m_pair.visitor.Close();
    });
    const std::filesystem::path path = m_folder.Path() / "doc.bin";
    {
        // The inner scope destroys the File before the same path is opened for reading, so the
        // comparison sees the finished file.
        platform::File file(path.string(), platform::File::modeCreate | platform::File::modeWrite);
        EXPECT_EQ(TimedReceiveFile(m_pair.host, file, 5000), 1);
    }
    peer.join();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(got, sent);
}

// Three bytes come and the visitor stays open, so this is no end of a document but a time-out with
// result 0. The log line names TimedReceive although TimedReceiveFile was called.
TEST_F(TimedSock, ADocumentThatStopsComingTimesOut) {
    m_pair.visitor.Send("abc", 3);
    const std::filesystem::path path = m_folder.Path() / "cut.bin";
    platform::File file(path.string(), platform::File::modeCreate | platform::File::modeWrite);
    EXPECT_EQ(TimedReceiveFile(m_pair.host, file, 300), 0);
    EXPECT_NE(NewNet().find("TimedReceive failed with 10036 (1) (300 msec over)\n"),
              std::string::npos);
}

TEST_F(TimedSock, ConnectingReportsSuccessAndRefusal) {
    platformtest::CLoopbackListener listener;
    platform::CSocket sock(platform::ESocketType::Stream);
    EXPECT_EQ(TimedConnect(sock, {listener.Address(), listener.Port()}, 5000, false), 1);
    EXPECT_NE(NewNet().find("Conn successful (127.0.0.2:" + std::to_string(listener.Port()) + ")"),
              std::string::npos);

    // No listener of this test uses this port, so the connect is refused and need not wait for its
    // 5000 ms.
    const uint16_t nClosed = platformtest::FreePort(kHostLoopback);
    platform::CSocket refused(platform::ESocketType::Stream);
    EXPECT_EQ(TimedConnect(refused, {kHostLoopback, nClosed}, 5000, false), 0);
    EXPECT_NE(
        NewNet().find("TimedConnect/1: error 10061 (127.0.0.2:" + std::to_string(nClosed) + ") "),
        std::string::npos);
    // The thread variant gets a socket of its own. Its log line ends right after the closing
    // bracket, while the line of TimedConnect goes on after a space.
    platform::CSocket thd(platform::ESocketType::Stream);
    EXPECT_EQ(TimedConnectThd(thd, {kHostLoopback, nClosed}, 5000), 0);
    EXPECT_NE(NewNet().find("TimedConnectThd/1: error 10061 (127.0.0.2:" + std::to_string(nClosed) +
                            ")\n"),
              std::string::npos);
}

// With nobody connecting, the result is an invalid socket, and not before the 200 ms are over. The
// address pointer may be null when the caller does not want the peer.
TEST_F(TimedSock, AcceptingTakesAWaitingConnectionAndGivesUpAfterTheTimeOut) {
    platformtest::CLoopbackListener listener;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(TimedAccept(listener.Socket(), nullptr, 200).IsValid());
    EXPECT_GE(ElapsedSince(start), 200) << "gave up before the time-out";

    // The connection is made before TimedAccept is called and waits in the listener's queue, so no
    // second thread is needed.
    platform::CSocket visitor =
        platformtest::ConnectFrom(platformtest::kVisitorLoopback, kHostLoopback, listener.Port());
    ASSERT_TRUE(visitor.IsValid());
    platform::CSockAddr peer;
    platform::CSocket accepted = TimedAccept(listener.Socket(), &peer, 5000);
    EXPECT_TRUE(accepted.IsValid());
    EXPECT_EQ(peer.nAddress, platformtest::kVisitorLoopback);
}

// The result is the size of the datagram, here 300 although the buffer holds 1000, and not the 1
// of the stream functions. A time-out gives -1.
TEST_F(TimedSock, DatagramsGoAndComeWithTheirSender) {
    platform::CSocket receiver(platform::ESocketType::Datagram);
    const uint16_t nPort = platformtest::FreePort(kHostLoopback);
    ASSERT_TRUE(receiver.Bind(kHostLoopback, nPort));
    platform::CSocket sender(platform::ESocketType::Datagram);
    // Port 0 lets the system choose the port, while the fixed address is what the receiver must
    // report as the sender.
    ASSERT_TRUE(sender.Bind(platformtest::kVisitorLoopback, 0));
    const std::vector<uint8_t> sent = TimedSockPattern(300);
    uint32_t nError = 0;
    EXPECT_EQ(TimedSendTo(sender, sent.data(), sent.size(), {kHostLoopback, nPort}, 1000, &nError),
              1);
    std::vector<uint8_t> got(1000);
    platform::CSockAddr from;
    EXPECT_EQ(TimedReceiveFrom(receiver, got.data(), got.size(), &from, 1000), 300);
    got.resize(300);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(from.nAddress, platformtest::kVisitorLoopback);
    EXPECT_EQ(TimedReceiveFrom(receiver, got.data(), got.size(), &from, 100), -1);
}

// Delays go up by "DelayDelta" while the socket would block and down while data flows, within
// their bounds; the start reads them from the settings.
TEST_F(TimedSock, TheReceiveDelayAdaptsWithinItsBounds) {
    // The limits are settings texts. The two lists hold the delay expected after each blocked and
    // then after each successful reception.
    struct Case {
        const char* pszMin;
        const char* pszMax;
        std::vector<int32_t> afterBlocks;
        std::vector<int32_t> afterReads;
    };
    // The delay starts at 100 and moves by 10. In the second row 120 is cut to 115, and the reads
    // then count down from there: 105, 95, 85. In the third row the last step to 100 is raised to
    // 105, although the start value 100 itself is taken as read, below that minimum.
    for (const Case& c : std::initializer_list<Case>{
             {"10", "1000", {110, 120, 130}, {120, 110, 100}},
             {"10", "115", {110, 115, 115}, {105, 95, 85}},
             {"105", "1000", {110, 120, 130}, {120, 110, 105}},
         }) {
        SCOPED_TRACE(std::string(c.pszMin) + " " + c.pszMax);
        ReadDelays({{"DelayDelta", "10"},
                    {"RcvDelay", "100"},
                    {"MinRcvDelay", c.pszMin},
                    {"MaxRcvDelay", c.pszMax}});
        ASSERT_EQ(GetSocketDelay(1), 100);
        uint8_t b = 0;
        // A time-out of 0 ends each reception after one blocked try, so every call raises the
        // delay by one step.
        for (int32_t nExpect : c.afterBlocks) {
            EXPECT_EQ(TimedReceive(m_pair.host, &b, 1, 0, false), 0);
            EXPECT_EQ(GetSocketDelay(1), nExpect);
        }
        // Three bytes feed three receptions of one byte, each lowering the delay once. They also
        // leave the socket empty, as the next row needs it for its blocked tries.
        m_pair.visitor.Send("xyz", 3);
        for (int32_t nExpect : c.afterReads) {
            EXPECT_EQ(TimedReceive(m_pair.host, &b, 1, 1000, false), 1);
            EXPECT_EQ(GetSocketDelay(1), nExpect);
        }
    }
}

TEST_F(TimedSock, TheSelectorsReadTheDelaysAndASendLowersItsOwn) {
    // Three different delays, so a selector that read the wrong one would show. Selectors outside
    // 0 to 2 give -1.
    ReadDelays(
        {{"ConnectDelay", "30"}, {"SndDelay", "50"}, {"RcvDelay", "70"}, {"DelayDelta", "5"}});
    EXPECT_EQ(GetSocketDelay(0), 30);
    EXPECT_EQ(GetSocketDelay(1), 70);
    EXPECT_EQ(GetSocketDelay(2), 50);
    EXPECT_EQ(GetSocketDelay(3), -1);
    EXPECT_EQ(GetSocketDelay(-1), -1);
    uint32_t nError = 0;
    // One send that goes through takes one step of 5 off the send delay: 50 becomes 45.
    ASSERT_EQ(TimedSend(m_pair.host, "ab", 2, 1000, &nError), 1);
    EXPECT_EQ(GetSocketDelay(2), 45);
    EXPECT_EQ(PeerPort()->CommDelay(2), 45) << "the scene reads them through the peer port";
}

// The main thread's waits: the user's Esc through the shell, and the messages it pumps.
class TimedSockEsc : public TimedSock {
protected:
    void SetUp() override {
        TimedSock::SetUp();
        // An Esc at the front is removed as it is reported, while another key is reported and
        // stays. What is left in m_keys afterwards shows what a wait took out.
        m_shell->m_fnTakePendingEsc = [this] {
            if (m_keys.empty()) return EPendingKey::None;
            EPendingKey key = m_keys.front();
            if (key == EPendingKey::Esc) m_keys.pop_front();
            return key;
        };
    }
    // Declared before the shell fake, whose function uses it, so that it is destroyed after the
    // fake.
    std::deque<EPendingKey> m_keys;
    basetest::CPortFake<basetest::CShellPortFake> m_shell{
        &basetest::CShellPortFake::m_fnTakePendingEsc};
};

// Each wait would have 5000 ms, and the emptied key list shows that the Esc ended it. Every wait
// uses up its Esc, so the list is filled again before the next.
TEST_F(TimedSockEsc, AWaitingEscEndsAReceptionAndAConnectAndIsTakenOut) {
    m_keys = {EPendingKey::Esc};
    uint8_t b[4];
    EXPECT_EQ(TimedReceive(m_pair.host, b, 4, 5000, false), 0);
    EXPECT_TRUE(m_keys.empty());

    platformtest::CLoopbackListener listener;
    m_keys = {EPendingKey::Esc};
    platform::CSocket sock(platform::ESocketType::Stream);
    EXPECT_EQ(TimedConnect(sock, {listener.Address(), listener.Port()}, 5000, false), 0);
    EXPECT_TRUE(m_keys.empty());

    platform::CSocket datagrams(platform::ESocketType::Datagram);
    ASSERT_TRUE(datagrams.Bind(kHostLoopback, 0));
    m_keys = {EPendingKey::Esc};
    // For datagrams an Esc gives 0, which a caller can tell from the -1 of a time-out.
    EXPECT_EQ(TimedReceiveFrom(datagrams, b, sizeof b, nullptr, 5000), 0);
    EXPECT_TRUE(m_keys.empty());
}

// Esc held counts only while another key waits; with no key waiting the wait goes on.
TEST_F(TimedSockEsc, EscHeldEndsItWhileAnotherKeyWaits) {
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit(
        &basetest::CToolkitPortFake::m_fnKeyState);
    // Only the key 0x1B is reported as down. 0x8000 sets the top bit of the 16-bit state, the bit
    // that marks a held key.
    toolkit->m_fnKeyState = [](int32_t nKey) { return int16_t(nKey == 0x1B ? 0x8000 : 0); };
    m_keys = {EPendingKey::Other};
    uint8_t b[4];
    EXPECT_EQ(TimedReceive(m_pair.host, b, 4, 5000, false), 0);
    EXPECT_EQ(m_keys.size(), 1u) << "the other key stays waiting";

    // The toolkit still reports Esc as held, but with no key waiting the reception ignores it and
    // gets its four bytes.
    m_keys.clear();
    m_pair.visitor.Send("abcd", 4);
    EXPECT_EQ(TimedReceive(m_pair.host, b, 4, 5000, false), 1);
}

// The 300 ms pause makes the first reception wait, and so pump. The eight bytes sent then serve
// both receptions, four each.
TEST_F(TimedSockEsc, OnlyThePumpFlagPumpsWindowMessages) {
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_pair.visitor.Send("abcdefgh", 8);
    });
    uint8_t b[4];
    EXPECT_EQ(TimedReceive(m_pair.host, b, 4, 5000, true), 1);
    EXPECT_GT(Count(m_shell->m_rec, "PumpOneMessage 0"), 0u);
    // Empties the record, so the next count holds only the calls of the second reception.
    m_shell->m_rec.TakeCalls();
    EXPECT_EQ(TimedReceive(m_pair.host, b, 4, 5000, false), 1);
    EXPECT_EQ(Count(m_shell->m_rec, "PumpOneMessage 0"), 0u);
    peer.join();
}

// With the entry-wait window up a connect pumps, and an Esc or a close among the messages ends
// it.
TEST_F(TimedSockEsc, AConnectThatPumpsEndsOnAnEscAmongTheMessages) {
    // The listener would take the connection, so the result 0 comes from the pump. Its first
    // false, which stands for an Esc or a close, ends the connect, hence exactly one recorded
    // call.
    m_shell->m_fnEntryWaitExists = [] { return true; };
    m_shell->m_fnPumpOneMessage = [](bool) { return false; };
    platformtest::CLoopbackListener listener;
    platform::CSocket sock(platform::ESocketType::Stream);
    EXPECT_EQ(TimedConnect(sock, {listener.Address(), listener.Port()}, 5000, true), 0);
    EXPECT_EQ(Count(m_shell->m_rec, "PumpOneMessage 0"), 1u);
    m_shell->m_fnEntryWaitExists = nullptr;
    m_shell->m_fnPumpOneMessage = nullptr;
}

// Without a shell there is no queue: nothing is pumped (the main queue's tasks stay waiting).
TEST_F(TimedSock, WithoutAShellNothingPumps) {
    // The test uses the plain fixture because TimedSockEsc installs a shell fake, which would
    // defeat its purpose.
    ASSERT_FALSE(ShellPortInstalled());
    bool bRan = false;
    // The task is the probe: had the reception pumped during its wait of 200 ms, bRan would be
    // true before the queue is run by hand.
    platform::MainQueue().Post([&] { bRan = true; });
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m_pair.visitor.Send("abcd", 4);
    });
    uint8_t b[4];
    EXPECT_EQ(TimedReceive(m_pair.host, b, 4, 5000, true), 1);
    peer.join();
    EXPECT_FALSE(bRan);
    // Shows that the task was really waiting, and takes it out of the shared queue before bRan,
    // which it refers to, goes out of scope.
    platform::MainQueue().RunPending();
    EXPECT_TRUE(bRan);
}

}  // namespace
