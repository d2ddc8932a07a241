// The visitor's side of the cooperation layer: the window records a host asks for, the texts
// and closes it sends, the invitation posted to the main frame, the page's texts and closing
// sent back, and frames that are malformed or name no window.
#include "net/coop/tests/CoopFixture.h"

namespace {

using cooptest::CCoopTest;
using cooptest::CVisSockRecorder;

class CoopVisitorSide : public CCoopTest {
protected:
    // The visitor's own connection to the host: bound to no space.
    std::shared_ptr<CVisSockRecorder> m_pHost = std::make_shared<CVisSockRecorder>(7, 0x01020304u);

    uint32_t OpenWindow(int nSubCode, uint32_t hSession) {
        const size_t nBefore = CoopWindowListSize();
        CoopProcessMG(Frame(nSubCode, hSession, 0, {"Game", "http://h/c.htm", 20, 10}), m_pHost);
        EXPECT_EQ(CoopWindowListSize(), nBefore + 1);
        const std::string strEvent = m_views.Log().events.back();
        return uint32_t(std::stoul(strEvent.substr(5)));
    }
    std::vector<std::string> ShellCalls() { return m_shell->m_rec.Calls(); }
};

// Sub-messages 1 and 4 open client and manager windows; 2 runs a text in the window it names;
// 3 closes with the notice 1059, 5 without; 6 shows 1175.
TEST_F(CoopVisitorSide, TheHostOpensFeedsAndClosesWindows) {
    const uint32_t hClient = OpenWindow(kCoopOpenClient, 0x99);
    EXPECT_EQ(m_views.Log().events.back(),
              "open " + std::to_string(hClient) + " 0h Game|http://h/c.htm|20|10");
    const uint32_t hManager = OpenWindow(kCoopOpenManager, 0x98);
    EXPECT_EQ(CoopWindowOfHandle(hManager)->m_nKind, kCoopWindowManager);
    CoopProcessMG(Frame(kCoopText, 0x99, hClient, {"draw(1)"}), m_pHost);
    EXPECT_EQ(m_views.Log().ExecsOf(hClient), std::vector<std::string>{"draw(1)"});
    CoopProcessMG(Frame(kCoopCloseNotice, 0x99, hClient), m_pHost);
    EXPECT_EQ(CoopWindowOfHandle(hClient), nullptr);
    EXPECT_EQ(ShellCalls().back(), "SetViewMessage The manager has closed your cooperation window. 65");
    const size_t nCalls = ShellCalls().size();
    CoopProcessMG(Frame(kCoopCloseQuiet, 0x98, hManager), m_pHost);
    EXPECT_EQ(CoopWindowListSize(), 0u);
    EXPECT_EQ(ShellCalls().size(), nCalls);
    EXPECT_EQ(m_views.Log().nOpen, 0u);
    CoopProcessMG(Frame(kCoopLocked, 0x98, 0), m_pHost);
    EXPECT_EQ(ShellCalls().back(),
              "SetViewMessage The cooperation session is locked; nobody can join now. 65");
}

// Window handles the visitor does not know, or that belong to another connection, do nothing.
TEST_F(CoopVisitorSide, UnknownWindowsAreIgnored) {
    const uint32_t hClient = OpenWindow(kCoopOpenClient, 0x99);
    auto pOther = std::make_shared<CVisSockRecorder>(8, 0x05060708u);
    for (int nSub : {kCoopText, kCoopCloseNotice, kCoopCloseQuiet}) {
        CoopProcessMG(Frame(nSub, 0x99, hClient + 1, {nSub == kCoopText ? "x" : ""}), m_pHost);
        CoopProcessMG(Frame(nSub, 0x99, hClient, {nSub == kCoopText ? "x" : ""}), pOther);
    }
    EXPECT_EQ(CoopWindowListSize(), 1u);
    EXPECT_TRUE(m_views.Log().ExecsOf(hClient).empty());
    EXPECT_EQ(NewNet(), "");
}

// The invitation goes to the main frame with the title cut to 255 and the inviter's puppet
// when one bears that name.
TEST_F(CoopVisitorSide, AnInvitationIsPostedToTheMainFrame) {
    CoopProcessMG(Frame(kCoopInvite, 0x42, 0, {std::string(300, 't'), "Nobody"}), m_pHost);
    ASSERT_EQ(m_shell->m_coopInvitations.size(), 1u);
    const CCoopInvitation& invitation = m_shell->m_coopInvitations[0];
    EXPECT_EQ(invitation.strTitle, std::string(255, 't'));
    EXPECT_EQ(invitation.nSession, 0x42u);
    EXPECT_FALSE(invitation.inviter);
    // Without a visit nothing can answer it; without an inviter the answer is 0.
    EXPECT_FALSE(SendCoopAnswer(invitation, 1));
    SceneLocation().bVisiting = true;
    EXPECT_EQ(AnswerCoopInvitation(invitation), 0u);
}

// The page's texts go back to the host: "_R" (and longer words that begin with it) as the ready
// report 81 or 103 with the number 1, other texts as 82 or 104; closing asks first and then
// sends 83 or 102.
TEST_F(CoopVisitorSide, ThePagesTextsAndClosingGoToTheHost) {
    const uint32_t hClient = OpenWindow(kCoopOpenClient, 0x99);
    const uint32_t hManager = OpenWindow(kCoopOpenManager, 0x98);
    CoopWindowOnCommand(hClient, "_Ready");
    CoopWindowOnCommand(hClient, "move");
    CoopWindowOnCommand(hManager, "_R");
    CoopWindowOnCommand(hManager, "_IAnn");
    std::vector<CCoopFrame> frames = Frames(*m_pHost);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].nSubCode, kCoopClientReady);
    EXPECT_EQ(frames[0].nA, hClient);
    EXPECT_EQ(frames[0].nB, 0x99u);
    EXPECT_EQ(frames[0].payload.nFirst, 1u);
    EXPECT_EQ(frames[1].nSubCode, kCoopClientText);
    EXPECT_EQ(frames[1].payload.strFirst, "move");
    EXPECT_EQ(frames[2].nSubCode, kCoopManagerReady);
    EXPECT_EQ(frames[3].nSubCode, kCoopManagerText);
    EXPECT_EQ(frames[3].payload.strFirst, "_IAnn");
    EXPECT_TRUE(CoopWindowOfHandle(hClient)->m_bReadySent);
    // Declined: the window stays.
    EXPECT_FALSE(CoopWindowConfirmClose(hClient));
    EXPECT_EQ(CoopWindowListSize(), 2u);
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnQuestion, [](int32_t) { return true; });
    EXPECT_TRUE(CoopWindowConfirmClose(hClient));
    EXPECT_TRUE(CoopWindowConfirmClose(hManager));
    frames = Frames(*m_pHost);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[4].nSubCode, kCoopClientClosed);
    EXPECT_EQ(frames[5].nSubCode, kCoopManagerClosed);
    EXPECT_EQ(CoopWindowListSize(), 0u);
    // The windows closed by themselves: the layer destroyed none of them.
    for (const std::string& strEvent : m_views.Log().events)
        EXPECT_NE(strEvent.compare(0, 7, "destroy"), 0) << strEvent;
}

// Frames that are cut short or whose texts lack their NUL are dropped with one line of the
// network log and change nothing; codes of the other side are ignored without trace.
TEST_F(CoopVisitorSide, MalformedFramesAreDroppedWithOneLine) {
    std::vector<uint8_t> frame = Frame(kCoopOpenClient, 0x99, 0, {"Game", "u", 1, 1});
    frame.resize(frame.size() - 4);
    frame[4] = uint8_t(frame.size());
    frame[6] = uint8_t(~frame.size());
    CoopProcessMG(frame, m_pHost);
    std::vector<uint8_t> text = Frame(kCoopText, 0x99, 1, {"abc"});
    text.back() = 'x';
    CoopProcessMG(text, m_pHost);
    EXPECT_EQ(CoopWindowListSize(), 0u);
    EXPECT_EQ(NewNet(), "F CoopProcessMG bad frame x1 len 34\nF CoopProcessMG bad frame x2 len 27\n");
    CoopProcessMG(Frame(kCoopClientText, 1, 2, {"x"}), m_pHost);
    // A host-side connection takes no visitor codes.
    CoopProcessMG(Frame(kCoopOpenClient, 1, 0, {"T", "u", 1, 1}), Visit("Ann", cooptest::kAddrAnn));
    EXPECT_EQ(CoopWindowListSize(), 0u);
    EXPECT_EQ(NewNet(), "");
}

}  // namespace
