// The inquiries to another user's porter over loopback: the own address answered at once,
// nothing listening, scripted porters answering each edition letter, this client's porter in
// another process, and the ping of the visited host.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "actors/world/Actor.h"
#include "base/program/Version.h"
#include "base/settings/UserSettings.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "net/Inquiry.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/testing/TestPorter.h"
#include "net/tests/PeerLinkFixture.h"
#include "net/wire/PeerWire.h"
#include "platform/net/SocketNotices.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "scene/SceneEnter.h"
#include "testsupport/Subprocess.h"

namespace {

using platformtest::kHostLoopback;
using platformtest::kPeerWaitMs;
using platformtest::kVisitorLoopback;
using platformtest::PumpUntil;

// Reads exactly nCount bytes, however the stream splits them: a 12-byte request arriving as 5 and
// 7 takes two passes. The wait of kPeerWaitMs starts afresh for each piece, so it bounds the
// silence between pieces and not the whole read. A time out, a closed connection or an error gives
// false and leaves the buffer partly filled; an nCount of 0 gives true without touching the
// socket.
bool InquiryReadAll(platform::CSocket& sock, void* pBuf, size_t nCount) {
    uint8_t* p = static_cast<uint8_t*>(pBuf);
    for (size_t nGot = 0; nGot < nCount;) {
        if (sock.WaitReadable(kPeerWaitMs) != 1) return false;
        const int n = sock.Receive(p + nGot, nCount - nGot);
        if (n <= 0) return false;
        nGot += size_t(n);
    }
    return true;
}

class InquiryTest : public CPeerLinkTest {
protected:
    void SetUp() override {
        CPeerLinkTest::SetUp();
        // With this as the own address, kHostLoopback counts as another user, so an inquiry to it
        // makes a real connection on the same machine.
        SetOwnAddress(kVisitorLoopback);
    }
    void TearDown() override {
        // The porter port outlives a test, so the one set for a test's listener is dropped here.
        SetPorterPort(0);
        CPeerLinkTest::TearDown();
    }
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
};

TEST_F(InquiryTest, TheOwnAddressAnswersAtOnceWithoutAConnection) {
    platformtest::CLoopbackListener listener(kHostLoopback);
    SetPorterPort(listener.Port());
    for (uint32_t dwAddress : {kVisitorLoopback, LoopbackAddress()}) {
        EXPECT_EQ(RPing(dwAddress, 1000, true, true), 1);
        // The old text shows that a rejected GetVI also empties the caller's string.
        std::string strText = "old";
        EXPECT_EQ(GetVI(dwAddress, strText, 1000, false), 0);
        EXPECT_EQ(strText, "");
    }
    EXPECT_FALSE(listener.Accept(100).IsValid()) << "no connection was made";
    // One search covers both rounds: the four lines must follow each other directly, with no other
    // trace between them.
    const std::string strNet = NewNet();
    EXPECT_NE(strNet.find("SelfPing!\nGetVI from local rejected\nSelfPing!\nGetVI from local "
                          "rejected\n"),
              std::string::npos)
        << strNet;
    EXPECT_EQ(strNet.find(" to "), std::string::npos) << "no contact traced";
    EXPECT_TRUE(m_shell.Calls().empty()) << "no busy display";
}

TEST_F(InquiryTest, NothingListeningAnswersZeroWithinTheTimeOut) {
    SetPorterPort(platformtest::FreePort(kHostLoopback));
    const uint64_t nStart = platform::TickCount64();
    EXPECT_EQ(RPing(kHostLoopback, 1000, true, false), 0);
    // The bound is three times the 1000 passed in, which leaves room for a slow machine but still
    // catches a call that hangs.
    EXPECT_LT(platform::TickCount64() - nStart, 3000u);
    const std::string strNet = NewNet();
    EXPECT_NE(strNet.find("RPing to 127.0.0.2: contacting\n"), std::string::npos) << strNet;
    EXPECT_NE(strNet.find("RPing to 127.0.0.2: failed\n"), std::string::npos) << strNet;
    EXPECT_EQ(strNet.find("connected"), std::string::npos) << strNet;
}

// A porter that answers with the letter: each edition's code; the busy display around it.
TEST_F(InquiryTest, EachEditionLetterGivesItsCode) {
    struct Case {
        uint8_t nLetter;
        int nCode;
    };
    const Case cases[] = {{'V', 1}, {'B', 3}, {'F', 5}, {'X', 2}, {'C', 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(char(c.nLetter));
        // Each case has its own listener and so its own port, which is why the porter port is set
        // again every round.
        platformtest::CLoopbackListener listener(kHostLoopback);
        SetPorterPort(listener.Port());
        PorterRequest seen{};
        // RPing blocks until the answer comes, so the scripted porter needs its own thread. If the
        // request doesn't arrive whole, the thread ends without answering and the code check
        // fails.
        std::thread porter([&] {
            platform::CSocket sock = listener.Accept(kPeerWaitMs);
            if (!InquiryReadAll(sock, seen.data(), seen.size())) return;
            HouseInfoReply reply{};
            // Only the first byte is set, so the code can come from nothing but the letter.
            reply[0] = c.nLetter;
            sock.Send(reply.data(), reply.size());
        });
        // Drops the calls of earlier rounds, so that the first call seen below belongs to this
        // RPing.
        m_shell->m_rec.TakeCalls();
        EXPECT_EQ(RPing(kHostLoopback, 3000, true, false), c.nCode);
        // The thread writes to seen; it may be read only after the join.
        porter.join();
        EXPECT_EQ(seen, PorterRequest{HMG_INQUIRE}) << "kind 1, all other bytes 0";
        const std::vector<std::string> calls = m_shell->m_rec.TakeCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_TRUE(calls.front().starts_with("BeginBusy"));
    }
    const std::string strNet = NewNet();
    size_t nAt = 0;
    for (const char* psz : {"RPing to 127.0.0.2: contacting\n", "RPing to 127.0.0.2: connected\n",
                            "RPing to 127.0.0.2: snd inq\n", "RPing to 127.0.0.2: rcv resp\n"}) {
        // Each search starts at the previous hit, so the lines must come in this order.
        nAt = strNet.find(psz, nAt);
        ASSERT_NE(nAt, std::string::npos) << psz << strNet;
    }
}

// This client's porter in another process answers 'C' (4), and its edition text is the letter,
// its version characters and its build date.
TEST_F(InquiryTest, ThisClientsPorterAnswersFour) {
    ASSERT_EQ(nettest::StartTestPorter(), 1);
    // The child does the blocking inquiries while this process, which runs the porter, keeps
    // pumping below. Exit codes: 1 for a wrong ping code, 2 for no edition text, 3 for a different
    // text.
    testsupport::CForkedChild child([] {
        if (RPing(kHostLoopback, 5000, false, true) != 4) return 1;
        std::string strText;
        if (GetVI(kHostLoopback, strText, 5000, false) != 1) return 2;
        return strText == std::string("C ?????? ") + BuildDate() ? 0 : 3;
    });
    EXPECT_TRUE(PumpUntil([&] { return child.Ended().has_value(); }));
    EXPECT_EQ(child.Ended(), 0);
    EXPECT_EQ(PorterExit(), 1);
    // Once the porter has ended, the notices stop first and the queue is drained after, so no
    // notice is left to run in a later test.
    platform::StopSocketNotices();
    platform::MainQueue().RunPending();
    SetClientOnline(false);
    SetUserSettings(CUserSettings{});
}

TEST_F(InquiryTest, PingHostAsksTheVisitedHost) {
    int32_t nMs = 0;
    EXPECT_EQ(PingHost(nMs), 0) << "not visiting";

    platformtest::CLoopbackListener listener(kHostLoopback);
    // The listener is already open when the host is forked, so the Connect below finds it even if
    // the child is slow to accept. Exit codes: 1 for no whole header, 2 for another message kind,
    // 3 for an incomplete send.
    testsupport::CForkedChild host([&] {
        platform::CSocket sock = listener.Accept(kPeerWaitMs);
        uint8_t header[wire::kHeaderLength];
        if (!InquiryReadAll(sock, header, sizeof header)) return 1;
        // The kind is at bytes 8 and 9, low byte first: 0x34 then 0x12 would read as 0x1234.
        if ((header[8] | header[9] << 8) != wire::MG_PING) return 2;
        std::array<uint8_t, kPingAckSize> ack{};
        ack[0] = 'P';
        return sock.Send(ack.data(), ack.size()) == int(ack.size()) ? 0 : 3;
    });
    CSceneLocation& loc = SceneLocation();
    loc.pVisSock = CVisSock::NewVisitorSide("Hosta", kHostLoopback, {}, listener.Port(), -1);
    ASSERT_EQ(loc.pVisSock->Connect(false), 1);
    // PingHost goes by the shared scene location, so the flag is set only once the socket is
    // connected.
    loc.bVisiting = true;
    EXPECT_EQ(PingHost(nMs), 1);
    EXPECT_GE(nMs, 0);
    EXPECT_TRUE(PumpUntil([&] { return host.Ended().has_value(); }));
    EXPECT_EQ(host.Ended(), 0);
    // The location is shared by the whole process: the flag is cleared before the socket goes, and
    // later tests find no visit.
    loc.bVisiting = false;
    loc.pVisSock.reset();
}

TEST_F(InquiryTest, TheHouseInquiriesAreEmpty) {
    // Every text starts filled, and is filled again before each call below, so an empty result
    // proves that this call cleared it.
    std::array<std::string, 5> texts = {"a", "b", "c", "d", "e"};
    EXPECT_EQ(QueryRemHouseInfo(texts), 0);
    EXPECT_EQ(texts, (std::array<std::string, 5>{}));
    std::string strText = "x";
    EXPECT_EQ(QueryRemHomepageInfo(strText), 0);
    EXPECT_EQ(strText, "");
    strText = "x";
    EXPECT_EQ(QueryRemEmailAddress(strText), 0);
    EXPECT_EQ(strText, "");
    strText = "x";
    EXPECT_EQ(QueryRemOwnerName(strText), 0);
    EXPECT_EQ(strText, "");
}

}  // namespace
