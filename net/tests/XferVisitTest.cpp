// The transfer server of a host with a real space and a visitor that arrived through the visit
// harness: the harness answers the read and write questions by the visitor registry, and a peer
// in a child process asks over loopback as that visitor, from its address and from another.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/settings/Registry.h"
#include "net/VisSock.h"
#include "net/testing/SpaceVisitFixture.h"
#include "net/xfer/XferMan.h"
#include "platform/testing/LoopbackPeer.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "testsupport/Subprocess.h"

namespace fs = std::filesystem;
using platformtest::kHostLoopback;
using platformtest::kVisitorLoopback;

namespace {

const uint32_t kOther = platform::MakeAddress(127, 0, 0, 4);

class XferVisitTest : public nettest::CSpaceVisitTest {
protected:
    XferVisitTest() : CSpaceVisitTest("xfervisit") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CSpaceVisitTest::SetUp());
        m_nPort = platformtest::FreePort(platform::kAnyAddress);
        RegPutString("Communication", "Q7XFerPort", std::to_string(m_nPort));
        XferManInit();
        ASSERT_EQ(StartXferServer(), 1);
    }
    void TearDown() override {
        XferManExit();
        CSpaceVisitTest::TearDown();
    }

    uint16_t m_nPort = 0;
};

// What the listener answers a request sent from the address.
std::string Ask(uint32_t dwFrom, uint16_t nPort, const std::string& strRequest) {
    platform::CSocket sock = platformtest::ConnectFrom(dwFrom, kHostLoopback, nPort);
    if (!sock.IsValid() ||
        !platformtest::RawSendAll(sock.Descriptor(), strRequest.data(), strRequest.size()))
        return "<no connection>";
    sock.SetTimeOuts(platformtest::kPeerWaitMs, platformtest::kPeerWaitMs);
    std::string strReply;
    char buf[512];
    for (int n; (n = sock.Receive(buf, sizeof buf)) > 0;) strReply.append(buf, size_t(n));
    return strReply;
}

TEST_F(XferVisitTest, OnlyTheVisitorAtItsAddressReadsItsSpace) {
    CSpaceRecord* pSpace = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(1), "hall");
    ASSERT_NE(pSpace, nullptr);
    pSpace->m_nRights = 0x20;  // reading only
    std::ofstream(m_base.Path() / "hall" / "a.txt", std::ios::binary) << "abc";
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    ASSERT_NE(m_harness.Arrive(pSpace, std::move(pair.host), kVisitorLoopback, "Bob"), nullptr);
    const uint16_t nPort = m_nPort;
    testsupport::CForkedChild child([nPort] {
        const std::string strGot = Ask(kVisitorLoopback, nPort, "R\\bob\\a.txt\r\n");
        if (!strGot.starts_with("200\r\n") || !strGot.ends_with("\r\n3\r\n0\r\nabc")) return 1;
        if (Ask(kOther, nPort, "R\\bob\\a.txt\r\n") != "403") return 2;
        if (Ask(kVisitorLoopback, nPort, "R\\ann\\a.txt\r\n") != "403") return 3;
        if (Ask(kVisitorLoopback, nPort, "S\\bob\\b.txt\r\n") != "403") return 4;
        return 0;
    });
    ASSERT_TRUE(platformtest::PumpUntil([&] { return child.Ended().has_value(); }));
    EXPECT_EQ(child.Ended(), 0);
    EXPECT_FALSE(fs::exists(m_base.Path() / "hall" / "b.txt"));
}

}  // namespace
