#include "app/frame/FrameEndpoint.h"
#include "app/frame/OtherPrograms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/desktop/ClientProbe.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using platform::CallEndpoint;
using platform::kProbeIdentifyingValue;
using platform::kProbeReplyValue;

class FrameEndpointTest : public ::testing::Test {
protected:
    // Runs f on another thread while this one runs the queue, as the main loop would.
    template <class F>
    void WhileRunning(F f) {
        std::atomic<bool> bDone{false};
        std::thread other([&] {
            f();
            bDone = true;
        });
        while (!bDone) {
            m_queue.RunPending();
            std::this_thread::sleep_for(1ms);
        }
        other.join();
    }

    testsupport::CTempFolder m_temp{"frame-endpoint"};
    platform::CTaskQueue m_queue;
    CFrameMessages m_messages{m_queue};
};

// A second program probes the running one: the right value gets the identity and the reply
// value, any other value 0. The second program is forked before this one starts any thread, so
// it holds no lock another thread took.
TEST_F(FrameEndpointTest, TheProbeRoundTripBetweenTwoProcesses) {
    const std::filesystem::path path = m_temp.Path() / "client" / "endpoint";
    testsupport::CForkedChild child([&] {
        std::optional<platform::EndpointAnswer> hwnd;
        for (int i = 0; i < 500 && !hwnd; ++i) {
            hwnd = CallEndpoint(path, {0x4A3, int32_t(kProbeIdentifyingValue), ""}, 5s);
            if (!hwnd) std::this_thread::sleep_for(10ms);
        }
        if (!hwnd || hwnd->nResult == 0 || hwnd->strText != path.string()) return 1;
        auto reply = CallEndpoint(path, {0x4A5, int32_t(kProbeIdentifyingValue), ""}, 5s);
        if (!reply || reply->nResult != int64_t(kProbeReplyValue)) return 2;
        auto wrongHwnd = CallEndpoint(path, {0x4A3, int32_t(kProbeIdentifyingValue + 1), ""}, 5s);
        if (!wrongHwnd || wrongHwnd->nResult != 0 || !wrongHwnd->strText.empty()) return 3;
        auto wrongReply = CallEndpoint(path, {0x4A5, int32_t(kProbeReplyValue), ""}, 5s);
        if (!wrongReply || wrongReply->nResult != 0) return 4;
        return 0;
    });
    CFrameEndpoint endpoint(m_messages, m_temp.Path() / "client", "endpoint");
    ASSERT_EQ(endpoint.State(), platform::CMessageEndpoint::EState::eListening);
    ASSERT_EQ(endpoint.Path(), path);
    std::optional<int> nCode;
    for (auto end = std::chrono::steady_clock::now() + 60s;
         !nCode && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(1ms)) {
        m_queue.RunPending();
        nCode = child.Ended();
    }
    EXPECT_EQ(nCode, 0);
}

TEST_F(FrameEndpointTest, ANonZeroLParamGetsNoIdentity) {
    RegisterProbeHandlers(m_messages, "identity");
    m_queue.RunPending();
    CFrameCall call;
    call.nMessage = 0x4A3;
    call.wParam = kProbeIdentifyingValue;
    call.lParam = 5;
    EXPECT_EQ(m_messages.Send(std::move(call)).nResult, 0);
    CFrameCall right;
    right.nMessage = 0x4A3;
    right.wParam = kProbeIdentifyingValue;
    CFrameAnswer answer = m_messages.Send(std::move(right));
    EXPECT_EQ(answer.nResult, 1);
    EXPECT_EQ(answer.strText, "identity");
}

// Rows that pass addresses exist only inside the program: the endpoint refuses them unheard.
TEST_F(FrameEndpointTest, RowsOfAddressesAreRefusedFromOutside) {
    CFrameEndpoint endpoint(m_messages, m_temp.Path() / "client", "endpoint");
    std::atomic<int> nCalls{0};
    for (EFrameMsg nMessage : {EFrameMsg::ThingPair, EFrameMsg::RemotePing, EFrameMsg::OERoCo,
                               EFrameMsg::StatusText, EFrameMsg::SelectCamera})
        m_messages.Register(nMessage, [&](CFrameCall& call) {
            ++nCalls;
            return call.wParam;
        });
    std::optional<platform::EndpointAnswer> thingPair, camera, unknown;
    WhileRunning([&] {
        thingPair = CallEndpoint(endpoint.Path(), {0x4C7, 5, "a"}, 5s);
        unknown = CallEndpoint(endpoint.Path(), {0x4A4, 5, ""}, 5s);
        camera = CallEndpoint(endpoint.Path(), {0x4B1, 3, ""}, 5s);
    });
    ASSERT_TRUE(thingPair && camera && unknown);
    EXPECT_EQ(thingPair->nResult, 0);
    EXPECT_EQ(unknown->nResult, 0);
    EXPECT_EQ(camera->nResult, 3) << "a served row reaches its handler";
    EXPECT_EQ(nCalls, 1);
    for (EFrameMsg nMessage : {EFrameMsg::OERoCo, EFrameMsg::StatusText})
        EXPECT_EQ(ServeEndpointRequest(m_messages, {uint32_t(nMessage), 1, ""}, 1s).nResult, 0);
    EXPECT_EQ(nCalls, 1);
}

// A path travels in the request's text.
TEST_F(FrameEndpointTest, APathTravelsInTheText) {
    std::string strSeen;
    m_messages.Register(EFrameMsg::NewSp, [&](CFrameCall& call) {
        strSeen = call.strText;
        return 0;
    });
    WhileRunning([&] { ServeEndpointRequest(m_messages, {0x48F, 0, "TROLM\\space.txt"}, 5s); });
    EXPECT_EQ(strSeen, "TROLM\\space.txt");
}

// The rows of other programs behind the endpoint: the room contact passes an address and is
// refused from outside; a refused remote-control text answers nothing; only a regular ".TMP"
// file is deleted, and without a space manager it is deleted unread.
TEST_F(FrameEndpointTest, OtherProgramsReachOnlyWhatIsTheirs) {
    RegisterOtherProgramHandlers(m_messages);
    platform::EndpointAnswer answer;
    WhileRunning([&] { answer = ServeEndpointRequest(m_messages, {0x50B, 0, "127.0.0.1|1"}, 5s); });
    EXPECT_EQ(answer.nResult, 0);
    WhileRunning([&] { answer = ServeEndpointRequest(m_messages, {0x4F1, 0, "X(1)(2)"}, 5s); });
    EXPECT_EQ(answer.nResult, 0);
    EXPECT_EQ(answer.strText, "");

    const std::filesystem::path other = m_temp.Write("notes.txt", "x\n");
    const std::filesystem::path target = m_temp.Write("target.txt", "x\n");
    const std::filesystem::path link = m_temp.Path() / "link.TMP";
    std::filesystem::create_symlink(target, link);
    const std::filesystem::path desc = m_temp.Write("space.tmp", "Room\nName\n\n\n");
    for (const std::filesystem::path& file : {other, link, desc})
        WhileRunning([&] { ServeEndpointRequest(m_messages, {0x48F, 0, file.string()}, 5s); });
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(desc));
    UnregisterOtherProgramHandlers(m_messages);
}

}  // namespace
