// A host script's commands to a visitor over real loopback sockets: this process hosts a space
// through the visit harness, the visitor's end of the connection is read here, and compiled
// scripts send it a web page and then away.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/VisSock.h"
#include "net/testing/SpaceVisitFixture.h"
#include "net/wire/PeerWire.h"
#include "net/wire/VisitPayloads.h"
#include "platform/testing/LoopbackPeer.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimConst.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/vhcall/VhCall.h"

namespace {

using platformtest::kPeerWaitMs;
using platformtest::kVisitorLoopback;
using platformtest::PumpUntil;

constexpr char kScripts[] =
    "FUNCTION Open(v, s)\nRETURN VisURLOpen(v, s)\n"
    "FUNCTION Away(v)\nRETURN VisDismiss(v)\n";

class VisitCommandsTest : public nettest::CSpaceVisitTest {
protected:
    VisitCommandsTest() : CSpaceVisitTest("visitcmd") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CSpaceVisitTest::SetUp());
        ASSERT_EQ(VhCallInit(), 1);
        Load(kScripts);
    }
    void TearDown() override {
        StopNotices();
        VhCallExit();
        EndVisits();
    }

    // The next whole frame the visitor's end receives; none when the connection ended or
    // nothing came in time.
    std::optional<std::vector<uint8_t>> NextFrame(platform::CSocket& sock) {
        while (true) {
            if (m_pending.size() >= 8) {
                const size_t nLength = size_t(m_pending[4]) | size_t(m_pending[5]) << 8;
                if (nLength >= 8 && m_pending.size() >= nLength) {
                    std::vector<uint8_t> frame(m_pending.begin(), m_pending.begin() + nLength);
                    m_pending.erase(m_pending.begin(), m_pending.begin() + nLength);
                    return frame;
                }
            }
            if (sock.WaitReadable(kPeerWaitMs) != 1) return std::nullopt;
            uint8_t buf[512];
            const int n = sock.Receive(buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            m_pending.insert(m_pending.end(), buf, buf + n);
        }
    }

    std::vector<uint8_t> m_pending;
};

TEST_F(VisitCommandsTest, AHostScriptOpensAPageForTheVisitorAndSendsItAway) {
    CSpaceRecord* pSpace = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(1), "hall");
    ASSERT_NE(pSpace, nullptr);
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    ASSERT_TRUE(pair.host.IsValid() && pair.visitor.IsValid());
    std::shared_ptr<CVisSock> pSock =
        m_harness.Arrive(pSpace, std::move(pair.host), kVisitorLoopback, "Vera");
    ASSERT_NE(pSock, nullptr);
    const CPoly visitor = CPoly::Pointer(pSock->Handle(), kAtomVissock);
    pSock.reset();

    const std::string strUrl = "http://tess.example/rooms?a=1&b=2";
    const CPoly url =
        sim::NewStringCopy(CurrentRuntimeThread(), strUrl.data(), uint32_t(strUrl.size()));
    EXPECT_EQ(Call("Open", {visitor, url}), "TRUE");
    std::optional<std::vector<uint8_t>> frame = NextFrame(pair.visitor);
    ASSERT_TRUE(frame.has_value());
    wire::CUrlOpen open;
    ASSERT_TRUE(wire::Read(*frame, open));
    EXPECT_EQ(open.strUrl, strUrl);
    // The address travels scrambled.
    const std::string strBytes(frame->begin(), frame->end());
    EXPECT_EQ(strBytes.find("tess.example"), std::string::npos);

    EXPECT_EQ(Call("Away", {visitor}), "TRUE");
    frame = NextFrame(pair.visitor);
    ASSERT_TRUE(frame.has_value());
    wire::CDismiss dismiss;
    ASSERT_TRUE(wire::Read(*frame, dismiss));
    EXPECT_EQ(dismiss.nCode, 0);
    EXPECT_EQ(dismiss.strText, "");
    EXPECT_EQ(dismiss.dwVisitor, kVisitorLoopback);
    // The host let the connection go: the visitor's end sees it close.
    EXPECT_FALSE(NextFrame(pair.visitor).has_value());
    EXPECT_EQ(TheSpaceMan()->VisitorTotal(), 0);
    // The handle names no visitor any more.
    EXPECT_EQ(Call("Away", {visitor}), "FALSE");
}

}  // namespace
