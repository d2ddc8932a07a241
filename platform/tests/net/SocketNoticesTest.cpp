// Readiness notices over real loopback sockets, delivered through a queue that the test runs by
// hand: one task per burst, armed again after the callback, nothing for a registration that
// ended (cleared, closed, or a reused descriptor), many sockets at once, and the poller's stop.
#include "platform/net/SocketNotices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/testing/LoopbackPeer.h"

namespace {

using namespace platform;
using platformtest::CSocketPair;
using platformtest::MakeSocketPair;

// Registers a callback for a socket and checks when readiness turns into a task on the queue. The
// path is: the peer writes, the poller posts one task, the test runs the queue, the callback
// reads, and the socket is armed again. Tests therefore wait with WaitPending before they call
// RunPending, and use StaysAt to show that nothing more arrives. Registrations live outside the
// fixture, so each test ends with StopSocketNotices.
constexpr uint32_t kReadMessage = 1185;

class SocketNotices : public ::testing::Test {
protected:
    // Runs before m_queue is destroyed, so the poller has stopped posting by the time the queue
    // goes.
    void TearDown() override { StopSocketNotices(); }

    // Waits (bounded) until the queue holds n tasks.
    bool WaitPending(size_t n) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Also true with more than n tasks; a test that needs the exact number follows up with
        // StaysAt.
        while (m_queue.PendingCount() < n) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // No further task comes within a short look (a notice would be posted at once).
    bool StaysAt(size_t n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return m_queue.PendingCount() == n;
    }
    // Drains the socket without blocking, since each receive follows a zero-wait check. A closed
    // peer also makes the socket readable, and the receive of 0 then ends the loop.
    static int ReadAll(CSocket& sock) {
        char buf[256];
        int nTotal = 0;
        while (sock.WaitReadable(0) == 1) {
            int n = sock.Receive(buf, sizeof buf);
            if (n <= 0) break;
            nTotal += n;
        }
        return nTotal;
    }

    CTaskQueue m_queue;
};

TEST_F(SocketNotices, ABurstGivesOneTaskAndTheNextWriteANewOne) {
    CSocketPair pair = MakeSocketPair();
    ASSERT_TRUE(pair.host.IsValid());
    std::vector<uint32_t> messages;
    int nRead = 0;
    ASSERT_TRUE(SetSocketNotice(pair.host, kReadMessage, [&] {
        messages.push_back(CurrentMessage());
        nRead += ReadAll(pair.host);
    }, &m_queue));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(pair.visitor.Send("abc", 3), 3);
    ASSERT_TRUE(WaitPending(1));
    // Nine bytes came in three writes, but the registration isn't armed again until its callback
    // has run, so one task stands for the burst.
    EXPECT_TRUE(StaysAt(1));
    EXPECT_EQ(m_queue.RunPending(), 1u);
    EXPECT_EQ(messages, std::vector<uint32_t>{kReadMessage});
    EXPECT_EQ(nRead, 9);
    EXPECT_TRUE(StaysAt(0));

    ASSERT_EQ(pair.visitor.Send("d", 1), 1);
    ASSERT_TRUE(WaitPending(1));
    m_queue.RunPending();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(nRead, 10);
}

TEST_F(SocketNotices, DataLeftUnreadNotifiesAgain) {
    CSocketPair pair = MakeSocketPair();
    int nCalls = 0;
    ASSERT_TRUE(SetSocketNotice(pair.host, kReadMessage, [&] {
        ++nCalls;
        char c;
        // The first run leaves y unread, so arming again finds the socket still readable and posts
        // the second task; that one empties it.
        pair.host.Receive(&c, 1);  // one byte at a time
    }, &m_queue));
    ASSERT_EQ(pair.visitor.Send("xy", 2), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(WaitPending(1));
        m_queue.RunPending();
    }
    EXPECT_EQ(nCalls, 2);
    EXPECT_TRUE(StaysAt(0));
}

TEST_F(SocketNotices, AnEndedRegistrationsQueuedTaskDoesNothing) {
    for (bool bClose : {false, true}) {
        SCOPED_TRACE(bClose ? "closed" : "cleared");
        CSocketPair pair = MakeSocketPair();
        int nCalls = 0;
        ASSERT_TRUE(SetSocketNotice(pair.host, kReadMessage, [&] { ++nCalls; }, &m_queue));
        ASSERT_EQ(pair.visitor.Send("x", 1), 1);
        // The task has to be in the queue before the registration ends, or there would be no stale
        // one to test.
        ASSERT_TRUE(WaitPending(1));
        if (bClose)
            pair.host.Close();
        else
            ClearSocketNotice(pair.host);
        EXPECT_EQ(SocketNoticeCount(), 0u);
        // The stale task may still run, but it must find its registration gone and leave the
        // callback alone.
        m_queue.RunPending();
        EXPECT_EQ(nCalls, 0);
    }
}

TEST_F(SocketNotices, AReusedDescriptorGetsNoOldNotice) {
    CSocketPair first = MakeSocketPair();
    int nOld = 0, nNew = 0;
    ASSERT_TRUE(SetSocketNotice(first.host, kReadMessage, [&] { ++nOld; }, &m_queue));
    ASSERT_EQ(first.visitor.Send("x", 1), 1);
    ASSERT_TRUE(WaitPending(1));
    const int fd = first.host.Descriptor();
    first.host.Close();
    // The lowest free descriptor is the one just closed; a bound datagram socket without data
    // has nothing to tell of its own (an unconnected stream socket would report its hang-up).
    CSocket reused(ESocketType::Datagram);
    ASSERT_EQ(reused.Descriptor(), fd);
    ASSERT_TRUE(reused.Bind(platformtest::kHostLoopback, 0));
    ASSERT_TRUE(SetSocketNotice(reused, kReadMessage, [&] { ++nNew; }, &m_queue));
    // The one task left is the first registration's. Both registrations have the same descriptor
    // number, so the number alone can't decide whether a task is still valid.
    EXPECT_TRUE(StaysAt(1));
    m_queue.RunPending();
    EXPECT_EQ(nOld, 0);
    EXPECT_EQ(nNew, 0);
}

TEST_F(SocketNotices, ReplacingARegistrationDropsTheOldTask) {
    CSocketPair pair = MakeSocketPair();
    int nOld = 0, nNew = 0;
    ASSERT_TRUE(SetSocketNotice(pair.host, kReadMessage, [&] { ++nOld; }, &m_queue));
    ASSERT_EQ(pair.visitor.Send("x", 1), 1);
    ASSERT_TRUE(WaitPending(1));
    ASSERT_TRUE(SetSocketNotice(pair.host, 1275, [&] {
        ++nNew;
        EXPECT_EQ(CurrentMessage(), 1275u);
        ReadAll(pair.host);
    }, &m_queue));
    ASSERT_TRUE(WaitPending(2));  // the new registration sees the waiting byte
    m_queue.RunPending();
    EXPECT_EQ(nOld, 0);
    EXPECT_EQ(nNew, 1);
}

TEST_F(SocketNotices, AWaitingConnectionNotifiesTheListener) {
    platformtest::CLoopbackListener listener;
    int nAccepted = 0;
    ASSERT_TRUE(SetSocketNotice(listener.Socket(), 1183, [&] {
        // The zero-wait check keeps Accept from blocking once no connection is waiting.
        while (listener.Socket().WaitReadable(0) == 1 && listener.Socket().Accept().IsValid())
            ++nAccepted;
    }, &m_queue));
    CSocket visitor =
        platformtest::ConnectFrom(platformtest::kVisitorLoopback, listener.Address(), listener.Port());
    ASSERT_TRUE(visitor.IsValid());
    ASSERT_TRUE(WaitPending(1));
    m_queue.RunPending();
    EXPECT_EQ(nAccepted, 1);
}

TEST_F(SocketNotices, TwoHundredSocketsEachOncePerBurst) {
    constexpr int kCount = 200;
    std::vector<CSocketPair> pairs(kCount);
    std::vector<int> calls(kCount, 0);
    for (int i = 0; i < kCount; ++i) {
        pairs[i] = MakeSocketPair();
        ASSERT_TRUE(pairs[i].host.IsValid()) << i;
        // i is captured by value because the loop variable changes and is gone when the task runs.
        // pairs and calls keep their size, so references into them stay valid.
        ASSERT_TRUE(SetSocketNotice(pairs[i].host, kReadMessage, [&, i] {
            ++calls[i];
            ReadAll(pairs[i].host);
        }, &m_queue));
    }
    for (int nBurst = 1; nBurst <= 2; ++nBurst) {
        for (auto& pair : pairs) {
            ASSERT_EQ(pair.visitor.Send("ab", 2), 2);
            ASSERT_EQ(pair.visitor.Send("c", 1), 1);
        }
        ASSERT_TRUE(WaitPending(kCount));
        EXPECT_TRUE(StaysAt(kCount));
        m_queue.RunPending();
        for (int i = 0; i < kCount; ++i) ASSERT_EQ(calls[i], nBurst) << i;
    }
}

TEST_F(SocketNotices, StopEndsEveryRegistrationAndALaterOneStartsAgain) {
    CSocketPair pair = MakeSocketPair();
    int nCalls = 0;
    ASSERT_TRUE(SetSocketNotice(pair.host, kReadMessage, [&] { ++nCalls; }, &m_queue));
    StopSocketNotices();
    EXPECT_EQ(SocketNoticeCount(), 0u);
    ASSERT_EQ(pair.visitor.Send("x", 1), 1);
    EXPECT_TRUE(StaysAt(0));
    // The byte sent while nothing was registered is still unread, so the new registration reports
    // it without another write.
    ASSERT_TRUE(SetSocketNotice(pair.host, kReadMessage, [&] { ++nCalls; }, &m_queue));
    ASSERT_TRUE(WaitPending(1));
    m_queue.RunPending();
    EXPECT_EQ(nCalls, 1);
    // A socket without a descriptor is refused at registration, with the last error set, instead
    // of waiting for a notice that can't come.
    EXPECT_FALSE(SetSocketNotice(CSocket(), kReadMessage, [] {}, &m_queue));
    EXPECT_EQ(LastSocketError(), kSockBadSocket);
}

}  // namespace
