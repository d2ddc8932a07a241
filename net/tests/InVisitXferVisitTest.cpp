// The in-visit transfer over a real visit through the visit harness: this process hosts a space
// and owns a picture, a visitor in a child process asks for it on its own visitor socket. The
// host's socket hands the request to the transfer through the space manager, the harness sends
// the answer and the visitor's go-ahead comes back the same way; the test drives the steps, one
// segment each, and the visitor's file arrives whole with the owner's time.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <memory>
#include <string>

#include "base/ports/PeerRecords.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/SoundPortFake.h"
#include "net/InVisitXfer.h"
#include "net/MGBuild.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/testing/VisitHarness.h"
#include "net/wire/PeerWire.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/net/SocketNotices.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "scene/ResCache.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/Agency.h"
#include "spaces/ItemTypes.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platformtest::kHostLoopback;
using platformtest::kPeerWaitMs;
using platformtest::kVisitorLoopback;

constexpr uint64_t kInVisitXferVisitFileTime = 133000000000000000ull;
constexpr uint32_t kFileSize = 1300;

class InVisitXferVisitTest : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        platform::SetMainThreadId(platform::CurrentThreadId());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_actors.Set(&basetest::CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        ASSERT_EQ(SpaceManInit(), 1);
        ReadSocketDelays();
        VisSockInit();
        ASSERT_EQ(InitXferCache(), 1);
        SetOwnAddress(kVisitorLoopback);
    }
    void TearDown() override {
        platform::StopSocketNotices();
        platform::MainQueue().RunPending();
        ExitXferCache();
        VisSockExit();
        FreeMGBuffer();
        SetOwnAddress(LoopbackAddress());
        spacestest::StopSpaces();
        CScriptSystemTest::TearDown();
    }
    static fs::path Received() {
        return platform::HostPath(TheAgency()->GetItemFolder(kAgencyUser, kAgencyJPG, "pic.jpg")) /
               "pic.jpg";
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"invisitvisit"};
    basetest::CPortFake<basetest::CActorsPortFake> m_actors;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;
    nettest::CVisitHarness m_harness;
};

// The visitor in the child: its own socket (never destroyed: the child ends with _exit), the
// main frame's sends done at once, each frame read whole and handed to the transfer until the
// reception is complete. Exit codes tell where it stopped.
int VisitorChild(uint16_t nPort, basetest::CShellPortFake& shell) {
    shell.m_fnPostInVisitXfer = [](std::shared_ptr<CVisSockBase> pSock,
                                   const CInVisitXferPost& post) {
        SendInVisitXferPost(*pSock, post);
    };
    std::shared_ptr<CVisSock>& pSock = *new std::shared_ptr<CVisSock>(
        CVisSock::NewVisitorSide("Hosta", kHostLoopback, {}, int32_t(nPort), -1));
    if (pSock->Connect(false) != 1) return 10;
    if (RequestPeerFile(pSock, kAgencyJPG, "pic.jpg", 0, nullptr, kXferModeFile) != 1) return 11;
    if (RequestPeerFile(pSock, kAgencyJPG, "PIC.JPG", 0, nullptr, kXferModeFile) != 0) return 12;
    int nSegments = 0;
    std::array<uint8_t, 1024> frame{};
    while (RcvChainLength() > 0) {
        int32_t nLength = int32_t(wire::kHeaderLength);
        if (pSock->ReadStream(frame.data(), nLength, false) != 1) return 13;
        const size_t nFrame = size_t(frame[4]) | size_t(frame[5]) << 8;
        if (nFrame < wire::kHeaderLength || nFrame > frame.size()) return 14;
        nLength = int32_t(nFrame - wire::kHeaderLength);
        if (nLength > 0 && pSock->ReadStream(frame.data() + wire::kHeaderLength, nLength, false) != 1)
            return 15;
        nSegments += wire::GetU16(frame, 8) == wire::MG_FILESEG;
        HandleInVisitXfer(pSock, std::span<const uint8_t>(frame.data(), nFrame));
    }
    return nSegments == 3 ? 0 : 16;
}

TEST_F(InVisitXferVisitTest, AVisitorFetchesAPictureOneSegmentPerStep) {
    CSpaceRecord* pSpace = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(1), "hall");
    ASSERT_NE(pSpace, nullptr);
    const fs::path own = platform::HostPath(TheAgency()->PaintsFolder()) / "pic.jpg";
    std::vector<uint8_t> content(kFileSize);
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 13);
    {
        platform::File file(own.string(), platform::File::modeCreate | platform::File::modeWrite);
        file.Write(content.data(), content.size());
        file.SetTimes(std::nullopt, kInVisitXferVisitFileTime);
    }
    platformtest::CLoopbackListener listener;
    basetest::CShellPortFake& shell = *m_harness.m_shell;
    testsupport::CForkedChild child([&] { return VisitorChild(listener.Port(), shell); });
    platform::CSockAddr peer;
    platform::CSocket accepted = listener.Accept(kPeerWaitMs, &peer);
    ASSERT_TRUE(accepted.IsValid());
    std::shared_ptr<CVisSock> pSock =
        m_harness.Arrive(pSpace, std::move(accepted), peer.nAddress, "Vera");
    ASSERT_NE(pSock, nullptr);

    // The request, the answer and the go-ahead; the second request joined the first.
    ASSERT_TRUE(platformtest::PumpUntil([] { return PendingSendCount(true) == 1; }));
    EXPECT_EQ(PendingSendCount(false), 0u);
    int nSteps = 0;
    while (PendingSendCount(true) > 0 && nSteps < 10) {
        MGXferTick();
        ++nSteps;
        platform::MainQueue().RunPending();
    }
    EXPECT_EQ(nSteps, 4) << "three segments and the step that finds the send done";
    ASSERT_TRUE(platformtest::PumpUntil([&] { return child.Ended().has_value(); }));
    EXPECT_EQ(child.Ended(), 0);
    std::ifstream in(Received(), std::ios::binary);
    std::vector<uint8_t> got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(got, content);
    platform::File file(Received().string(), platform::File::modeRead);
    EXPECT_EQ(file.GetLastWriteTime(), kInVisitXferVisitFileTime);
    EXPECT_FALSE(fs::exists(Received().string() + ".inxfer"));
}

}  // namespace
