// A visit end to end through the visit harness: this process hosts a real space, a visitor in a
// child process connects with its own visitor socket, chats (the frame split over three writes),
// pings and leaves; the host's socket routes each frame through the space manager, answers the
// ping, and the visitor's leaving ends in its loss, its removal and the space's close.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/MGBuild.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/testing/SpaceVisitFixture.h"
#include "net/wire/PeerWire.h"
#include "platform/net/SocketNotices.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "testsupport/Subprocess.h"

namespace {

using platformtest::kHostLoopback;
using platformtest::kPeerWaitMs;
using platformtest::PumpUntil;
using platformtest::kVisitorLoopback;

class VisitTest : public nettest::CSpaceVisitTest {
protected:
    VisitTest() : CSpaceVisitTest("visit") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CSpaceVisitTest::SetUp());
        KeepNetLog();
        SetOwnAddress(kVisitorLoopback);
    }
};

// The visitor's side in the child: its own socket, never destroyed (the child ends with _exit;
// a close takes the notices' lock, which a thread of the parent may have held at the fork).
int VisitorChild(uint16_t nPort) {
    std::shared_ptr<CVisSock>& pSock = *new std::shared_ptr<CVisSock>(
        CVisSock::NewVisitorSide("Hosta", kHostLoopback, {}, int32_t(nPort), -1));
    if (pSock->Connect(false) != 1) return 10;
    std::array<uint8_t, 256> buf{};
    const int nChat = CreateMGBuf(buf, wire::MG_CHAT, CMgText{"hello host"});
    if (nChat <= 0) return 11;
    // The chat in three writes: magic, length, body.
    for (auto [nFrom, nTo] : {std::pair{0, 4}, std::pair{4, 8}, std::pair{8, nChat}}) {
        if (pSock->SendRaw(buf.data() + nFrom, size_t(nTo - nFrom)) != 1) return 12;
        platform::SleepMs(50);
    }
    const int nPing = CreateMGBuf(buf, wire::MG_PING, CMgNoFields{});
    if (nPing <= 0 || !pSock->SendMsg(buf.data(), size_t(nPing))) return 13;
    std::array<uint8_t, kPingAckSize> ack{};
    int32_t nLength = int32_t(ack.size());
    if (pSock->ReadStream(ack.data(), nLength, false) != 1 || ack[0] != 'P') return 14;
    const int nLeave = CreateMGBuf(buf, wire::MG_RACTORLEAVE, CMgNoFields{});
    if (nLeave <= 0 || !pSock->SendMsg(buf.data(), size_t(nLeave))) return 15;
    // Until the host lets go.
    uint8_t b = 0;
    while (pSock->Socket().WaitReadable(kPeerWaitMs) == 1 && pSock->Socket().Receive(&b, 1) > 0) {
    }
    return 0;
}

TEST_F(VisitTest, AVisitorChatsPingsAndLeaves) {
    CSpaceRecord* pSpace = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(1), "hall");
    ASSERT_NE(pSpace, nullptr);
    platformtest::CLoopbackListener listener;
    testsupport::CForkedChild child([&] { return VisitorChild(listener.Port()); });
    platform::CSockAddr peer;
    platform::CSocket accepted = listener.Accept(kPeerWaitMs, &peer);
    ASSERT_TRUE(accepted.IsValid());
    std::shared_ptr<CVisSock> pSock =
        m_harness.Arrive(pSpace, std::move(accepted), peer.nAddress, "Vera");
    ASSERT_NE(pSock, nullptr);
    EXPECT_EQ(TheSpaceMan()->VisitorTotal(), 1);
    EXPECT_EQ(pSock->m_pSpace, pSpace);
    EXPECT_EQ(pSock->m_guid, spacestest::Guid(1));
    pSock.reset();

    ASSERT_TRUE(PumpUntil([&] { return !m_harness.m_lost.empty(); }));
    EXPECT_EQ(m_harness.m_lost, std::vector<uint32_t>{peer.nAddress});
    EXPECT_EQ(TheSpaceMan()->VisitorTotal(), 0);
    EXPECT_TRUE(TheSpaceMan()->Spaces().empty()) << "the space closed with its last visitor";
    // The host's socket went with its removal; the child sees the close and ends.
    ASSERT_TRUE(PumpUntil([&] { return child.Ended().has_value(); }));
    EXPECT_EQ(child.Ended(), 0);
    const std::string strNet = NetLog();
    EXPECT_NE(strNet.find("VS r Vera: MG_CHAT"), std::string::npos) << strNet;
    EXPECT_EQ(strNet.find("desynch"), std::string::npos) << "the split chat is one frame";
    EXPECT_NE(strNet.find("VS s Vera: ACK0 to PING\n"), std::string::npos);
    EXPECT_NE(strNet.find("VS r Vera: MG_RACTORLEAVE"), std::string::npos);
    EXPECT_TRUE(m_harness.m_deleted.empty());
}

}  // namespace
