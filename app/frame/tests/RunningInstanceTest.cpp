// The single-instance probe against the frame's endpoint and against listeners that are not a
// running client.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/AppInstance.h"
#include "app/frame/FrameEndpoint.h"
#include "platform/desktop/ClientProbe.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace std::chrono_literals;

class RunningInstanceTest : public ::testing::Test {
protected:
    // The probe on another thread while this one runs the queue, as the main loop would.
    std::optional<std::string> Probe(const std::filesystem::path& path) {
        std::optional<std::string> found;
        std::atomic<bool> bDone{false};
        std::thread other([&] {
            found = FindRunningInstance(path, 2s);
            bDone = true;
        });
        while (!bDone) {
            m_queue.RunPending();
            std::this_thread::sleep_for(1ms);
        }
        other.join();
        return found;
    }

    testsupport::CTempFolder m_temp{"instance"};
    platform::CTaskQueue m_queue;
    CFrameMessages m_messages{m_queue};
};

TEST_F(RunningInstanceTest, TheRunningClientsEndpointIsFoundByItsIdentity) {
    const std::filesystem::path path = m_temp.Path() / "client" / "endpoint";
    EXPECT_EQ(Probe(path), std::nullopt) << "nobody listens";
    CFrameEndpoint endpoint(m_messages, m_temp.Path() / "client", "endpoint");
    ASSERT_EQ(endpoint.State(), platform::CMessageEndpoint::EState::eListening);
    EXPECT_EQ(Probe(path), path.string());
}

// A listener that answers the first probe but not the reply value is no client of ours.
TEST_F(RunningInstanceTest, AListenerWithoutTheReplyValueIsNoRunningClient) {
    struct Case {
        int64_t nFirst;
        const char* pszIdentity;
        int64_t nReply;
        bool bFound;
    };
    for (const Case& c : std::initializer_list<Case>{
             {1, "me", int64_t(platform::kProbeReplyValue), true},
             {1, "me", 0, false},
             {0, "me", int64_t(platform::kProbeReplyValue), false},
             {1, "", int64_t(platform::kProbeReplyValue), false}}) {
        SCOPED_TRACE(testing::Message() << c.nFirst << c.pszIdentity << c.nReply);
        platform::CMessageEndpoint other(
            m_temp.Path() / "other", "endpoint", [&](const platform::ProcessMessage& msg) {
                if (msg.nMessage == 0x4A3) return platform::EndpointAnswer{c.nFirst, c.pszIdentity};
                return platform::EndpointAnswer{c.nReply, {}};
            });
        ASSERT_EQ(other.State(), platform::CMessageEndpoint::EState::eListening);
        EXPECT_EQ(FindRunningInstance(other.Path(), 2s).has_value(), c.bFound);
    }
}

}  // namespace
