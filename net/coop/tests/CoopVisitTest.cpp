// A cooperation session over a real visit: this process hosts the space and the session, a
// visitor in a child process with its own visitor socket gets the invitation, answers it, opens
// its client window, reports its page loaded and exchanges texts with the host's soul.
#include <array>
#include <string>

#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/coop/tests/CoopFixture.h"
#include "net/testing/VisitHarness.h"
#include "platform/net/SocketNotices.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/TaskQueue.h"
#include "testsupport/Subprocess.h"

namespace {

const std::string kDrop = "_DVera";
using platformtest::kHostLoopback;
using platformtest::kPeerWaitMs;
using platformtest::kVisitorLoopback;
using platformtest::PumpUntil;

class CoopVisitTest : public cooptest::CCoopTest {
protected:
    void SetUp() override {
        CCoopTest::SetUp();
        ReadSocketDelays();
        VisSockInit();
        SetOwnAddress(kVisitorLoopback);
    }
    void TearDown() override {
        platform::StopSocketNotices();
        platform::MainQueue().RunPending();
        CoopSessionsReset();
        VisSockExit();
        FreeMGBuffer();
        SetOwnAddress(LoopbackAddress());
        CCoopTest::TearDown();
    }
    nettest::CVisitHarness m_harness;
};

// The visitor's side in the child: every frame from the host goes through the socket's receiver
// to the cooperation layer; the invitation is accepted as the main frame would, the client
// window's page reports "_R" and sends a text, and the child ends once the host's text ran in
// that window. The socket is never destroyed (the child ends with _exit).
int VisitorChild(uint16_t nPort, basetest::CShellPortFake& shell, nettest::CCoopViewLog& views) {
    std::shared_ptr<CVisSock>& pSock = *new std::shared_ptr<CVisSock>(
        CVisSock::NewVisitorSide("Hosta", kHostLoopback, {}, int32_t(nPort), -1));
    if (pSock->Connect(false) != 1) return 10;
    SceneLocation().bVisiting = true;
    SceneLocation().pVisSock = pSock;
    auto receiveUntil = [&](auto fnDone) {
        for (int i = 0; i < 200 && !fnDone(); ++i)
            if (pSock->Socket().WaitReadable(50) == 1) pSock->OnReceive();
        return fnDone();
    };
    if (!receiveUntil([&] { return !shell.m_coopInvitations.empty(); })) return 11;
    const CCoopInvitation invitation = shell.m_coopInvitations.front();
    if (invitation.strTitle != "Game") return 12;
    if (!SendCoopAnswer(invitation, 1)) return 13;
    if (!receiveUntil([&] { return views.nOpen == 1; })) return 14;
    const uint32_t hWindow = uint32_t(std::stoul(views.events.back().substr(5)));
    if (views.events.back() !=
        "open " + std::to_string(hWindow) + " 0h Game|http://h/client.htm|200|100")
        return 15;
    CoopWindowOnCommand(hWindow, "_R");
    CoopWindowOnCommand(hWindow, "hello host");
    if (!receiveUntil([&] { return !views.ExecsOf(hWindow).empty(); })) return 16;
    if (views.ExecsOf(hWindow).front() != "fromHost()") return 17;
    // Until the host lets go.
    uint8_t b = 0;
    while (pSock->Socket().WaitReadable(kPeerWaitMs) == 1 && pSock->Socket().Receive(&b, 1) > 0) {
    }
    return 0;
}

TEST_F(CoopVisitTest, AVisitorIsInvitedJoinsAndTalksWithTheSoul) {
    platformtest::CLoopbackListener listener;
    testsupport::CForkedChild child(
        [&] { return VisitorChild(listener.Port(), *m_harness.m_shell, m_views.Log()); });
    platform::CSockAddr peer;
    platform::CSocket accepted = listener.Accept(kPeerWaitMs, &peer);
    ASSERT_TRUE(accepted.IsValid());
    std::shared_ptr<CVisSock> pVisitor =
        m_harness.Arrive(m_pSpace, std::move(accepted), peer.nAddress, "Vera");
    ASSERT_NE(pVisitor, nullptr);

    CCoopServer* pSession = LocalSession();
    ASSERT_NE(pSession, nullptr);
    CoopWindowOnCommand(pSession->m_pManager->m_nHandle, "_R");
    ASSERT_EQ(pSession->m_candidates.count("Vera"), 1u);
    ASSERT_TRUE(pSession->Invite("Vera"));

    // The answer 80 opens the client window there (1); its ready report (81) joins it here.
    ASSERT_TRUE(PumpUntil([&] { return pSession->m_joinedByName.count("Vera") == 1; }))
        << (child.Ended() ? "child ended " + std::to_string(*child.Ended()) : "child runs");
    EXPECT_EQ(ManagerTexts(*pSession).back(), "SetUserState('Vera', 4)");
    const uint32_t hRemote = pSession->m_joinedByName.at("Vera")->m_nHandle;
    EXPECT_NE(hRemote, 0u);
    EXPECT_EQ(pSession->FindJoined(hRemote), pSession->m_joinedByName.at("Vera").get());
    ASSERT_TRUE(PumpUntil([&] { return Trail().find("ClientMessage") != std::string::npos; }));
    EXPECT_EQ(Trail(), "Connect;Initialize;ClientJoined(Vera,FALSE);ClientMessage(Vera,hello host);");
    // A text for its page (2) ends the child.
    EXPECT_TRUE(pSession->SendToClient("Vera", "fromHost()"));
    // The visitor leaves: its socket goes while the session still names it; later texts are
    // skipped with a line in the network log.
    std::weak_ptr<CVisSock> pWatch = pVisitor;
    pVisitor.reset();
    ASSERT_EQ(TheSpaceMan()->RemoveVisitor(m_pSpace, peer.nAddress, -1), 1);
    EXPECT_TRUE(pWatch.expired());
    ASSERT_TRUE(PumpUntil([&] { return child.Ended().has_value(); }));
    EXPECT_EQ(child.Ended(), 0);
    MarkLogs();
    pSession->SendToClient("Vera", "again()");
    pSession->ManagerCommand(&kDrop);
    EXPECT_NE(NewNet().find("F Coop Vera gone"), std::string::npos);
}

}  // namespace
