// A log frame's line to another space over real loopback connections: two visitors in the space,
// each admitted as the main frame admits them, each receiving the chat message on its own end.
#include "ui/windows/LogFrame.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/frame/HistoryEdit.h"
#include "base/settings/Registry.h"
#include "net/testing/SpaceVisitFixture.h"
#include "net/wire/VisitPayloads.h"
#include "platform/testing/LoopbackPeer.h"
#include "spaces/HouseWnd.h"
#include "spaces/testing/TestGuids.h"
#include "ui/windows/LogView.h"

namespace {

// Stands in for the frame's window. It reports itself open and drops what AddLines gets, so the
// lines the tests check can only come from m_pView, which they pass to LogFrameSendLine
// themselves.
class CLogFrameVisitFrameStub : public ILogFrame {
public:
    bool IsOpen() override { return true; }
    void Activate() override {}
    void Close() override {}
    void AddLines(std::string_view, uint32_t, int32_t) override {}
};

class LogFrameVisitTest : public nettest::CSpaceVisitTest {
protected:
    LogFrameVisitTest() : CSpaceVisitTest("logframevisit") {}
    void SetUp() override {
        CSpaceVisitTest::SetUp();
        m_pSpace = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(7), "hall");
        ASSERT_NE(m_pSpace, nullptr);
        for (uint8_t n : {3, 4}) {
            platformtest::CSocketPair pair = platformtest::MakeSocketPair();
            ASSERT_TRUE(pair.host.IsValid() && pair.visitor.IsValid());
            const uint32_t dwPeer = platform::MakeAddress(127, 0, 0, n);
            std::shared_ptr<CVisSock> pSock = m_harness.Arrive(
                m_pSpace, std::move(pair.host), dwPeer, "Visitor" + std::to_string(n));
            ASSERT_NE(pSock, nullptr);
            m_hostSocks.push_back(pSock);
            m_peers.push_back(dwPeer);
            m_visitors.push_back(std::move(pair.visitor));
        }
        // Both settings must be stored before LogViewInit and ReadSettings. With ChatShowName at 0
        // the shown line is the bare text, without a name in front.
        RegPutString("Settings", "LogWindowLines", "50");
        RegPutString("Settings", "ChatShowName", "0");
        LogViewInit();
        m_pView = std::make_unique<CLogView>(false);
        m_pView->ReadSettings(false, true);
        RoomsWndEntry entry;
        entry.m_guid = m_pSpace->m_guid;
        entry.m_pSpace = m_pSpace;
        // The entry links the frame handle to the space. The tests hand LogFrameSendLine only the
        // frame, so this is where the space can be found from it.
        entry.m_pLogFrame = m_pFrame;
        RoomsEntries().m_entries.push_back(entry);
    }
    void TearDown() override {
        m_hostSocks.clear();
        RoomsEntries().m_entries.clear();
        m_pView.reset();
        LogViewExit();
        // m_peers holds only visitors that were admitted, so a SetUp that stopped halfway removes
        // just those.
        for (uint32_t dwPeer : m_peers) TheSpaceMan()->RemoveVisitor(m_pSpace, dwPeer, -1);
        CSpaceVisitTest::TearDown();
    }

    CSpaceRecord* m_pSpace = nullptr;
    std::vector<uint32_t> m_peers;
    std::vector<std::shared_ptr<CVisSock>> m_hostSocks;
    std::vector<platform::CSocket> m_visitors;
    std::shared_ptr<ILogFrame> m_pFrame = std::make_shared<CLogFrameVisitFrameStub>();
    std::unique_ptr<CLogView> m_pView;
    CEditHistory m_history;
};

TEST_F(LogFrameVisitTest, BothVisitorsReceiveTheChatMessageAndTheFrameShowsTheOwnLine) {
    std::string strEdit = "over the wire";
    ASSERT_EQ(LogFrameSendLine(m_pFrame.get(), strEdit, m_history, *m_pView), 1);
    EXPECT_EQ(strEdit, "");
    for (platform::CSocket& visitor : m_visitors) {
        // Without a time limit a message that never arrives would block the test instead of
        // failing it.
        ASSERT_TRUE(visitor.SetTimeOuts(platformtest::kPeerWaitMs, platformtest::kPeerWaitMs));
        std::array<uint8_t, 2048> buf{};
        const int n = visitor.Receive(buf.data(), buf.size());
        ASSERT_GT(n, 0);
        wire::CChat chat;
        ASSERT_TRUE(wire::Read(std::span<const uint8_t>(buf.data(), size_t(n)), chat));
        EXPECT_EQ(chat.strText, "over the wire");
    }
    ASSERT_EQ(m_pView->ShownSlots().size(), 1u);
    // ShownSlots holds indexes into the ring, not entries. A single slot for two visitors means
    // the own line is shown once, not once per connection.
    const LogEntry& line = m_pView->Ring()[size_t(m_pView->ShownSlots()[0])];
    EXPECT_EQ(line.m_strText, "over the wire");
    EXPECT_EQ(line.m_nKind, kLogFrameOwnKind);
}

// A connection that can no longer send ends the command with 0; the line stays in the edit and
// is not shown.
TEST_F(LogFrameVisitTest, AConnectionThatCannotSendKeepsTheLine) {
    // Only the sending side of the host's ends is shut, so the next send fails although the
    // visitors' ends are still open.
    for (std::shared_ptr<CVisSock>& pSock : m_hostSocks)
        ASSERT_TRUE(pSock->Socket().Shutdown(platform::EShutdown::Send));
    std::string strEdit = "stuck";
    EXPECT_EQ(LogFrameSendLine(m_pFrame.get(), strEdit, m_history, *m_pView), 0);
    EXPECT_EQ(strEdit, "stuck");
    // The history takes the line even when sending fails, unlike the view.
    EXPECT_EQ(m_history.Lines().back(), "stuck");
    EXPECT_TRUE(m_pView->ShownSlots().empty());
}

}  // namespace
