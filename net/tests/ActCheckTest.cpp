// The downloader queue and the acquisition of missing actors over the client's real modules:
// downloaders counted by the probe over real endpoints, started as a fake program that records
// its arguments, the shop played by a loopback HTTP server, the frame's notice recorded by the
// shell's fake.
#include "net/download/ActCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/world/Owner.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "net/download/PackageCheck.h"
#include "platform/desktop/DownloaderProbe.h"
#include "platform/desktop/MessageEndpoint.h"
#include "platform/files/Path.h"
#include "platform/testing/LoopbackHttpServer.h"
#include "platform/testing/NoticeListener.h"
#include "platform/threads/Clock.h"
#include "platform/threads/Thread.h"
#include "platform/threads/TaskQueue.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/FakeProgram.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A listener in the downloader folder that answers the probe with the value given.
std::unique_ptr<platform::CMessageEndpoint> Downloader(const std::string& strName, int64_t nReply) {
    return std::make_unique<platform::CMessageEndpoint>(
        platform::DownloaderEndpointFolder(), strName,
        [nReply](const platform::ProcessMessage& msg) {
            platform::EndpointAnswer answer;
            if (msg.nMessage == platform::kDownloaderProbeMessage &&
                uint32_t(msg.nParam) == platform::kProbeIdentifyingValue)
                answer.nResult = nReply;
            return answer;
        });
}

class ActCheck : public ::testing::Test {
protected:
    void SetUp() override {
        m_prevBase = platform::BaseFolder();
        platform::SetBaseFolder(m_base.Path());
        std::string strError;
        m_pPrevLog = SetProgramLog(
            EProgramLog::Error,
            std::make_shared<CLogFile>((m_logs.Path() / "trace.log").c_str(), kLogNoStamp, true,
                                       kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                                       kLogTrimRunning, false));
        platform::SetMainThreadId(platform::CurrentThreadId());
        ASSERT_TRUE(
            platform::MakePrivateRuntimeFolder(platform::DownloaderEndpointFolder(), strError))
            << strError;
        m_prevProgram = SetDownloaderProgram(m_program.Folder() / platform::kDownloaderProgramName);
    }
    void TearDown() override {
        WaitForAcquisitions();
        SetDownloaderProgram(m_prevProgram);
        SetShopPort(80);
        DownloaderExit();
        SetProgramLog(EProgramLog::Error, m_pPrevLog);
        platform::SetBaseFolder(m_prevBase);
    }
    // The settings given, then the queue's start.
    void Init(const std::vector<std::pair<const char*, const char*>>& settings) {
        for (const auto& [pszName, pszValue] : settings)
            RegPutString("Settings", pszName, pszValue);
        DownloaderExit();
        DownloaderInit();
    }
    std::string Trace() const { return ReadAll(m_logs.Path() / "trace.log"); }
    std::optional<Lines> Started() { return m_program.TakeArgs(platform::kDownloaderProgramName); }

    CActorDescRef Desc(const char* pszNick, const char* pszTemplate, const char* pszOutfit,
                       const char* pszSoul = nullptr) {
        CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
        desc->Init("House", pszNick, pszTemplate, pszOutfit, pszSoul);
        return desc;
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"base"};
    testsupport::CTempFolder m_logs{"logs"};
    testsupport::CFakeProgram m_program{{platform::kDownloaderProgramName}};
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    fs::path m_prevBase, m_prevProgram;
    std::shared_ptr<CLogFile> m_pPrevLog;
};

TEST_F(ActCheck, ATaskIsQueuedOnce) {
    Init({{"MaxConcVeldl", "0"}});
    EXPECT_EQ(AMT("http://shop/a.QBX"), 1);
    EXPECT_EQ(AMT("http://shop/a.QBX"), 1);
    EXPECT_EQ(AMT("http://shop/A.QBX"), 1);  // compared exactly
    EXPECT_EQ(DownloadQueue(), (Lines{"http://shop/a.QBX", "http://shop/A.QBX"}));
    EXPECT_NE(Trace().find("F AMT http://shop/a.QBX\n"), std::string::npos);
}

// Only listeners that answer as downloaders count: not a hung one, a dead one, or another
// program of ours in the folder.
TEST_F(ActCheck, RunningDownloadersHoldTheQueue) {
    Init({{"MaxConcVeldl", "2"}});
    auto pFirst = Downloader("a", platform::kDownloaderReplyValue);
    auto pSecond = Downloader("b", platform::kDownloaderReplyValue);
    auto pOther = Downloader("c", int64_t(platform::kProbeReplyValue));
    {
        platformtest::CNoticeListener hung(platform::DownloaderEndpointFolder(), "d-hung");
        platformtest::CNoticeListener dead(platform::DownloaderEndpointFolder(), "e-dead");
        dead.Die();
        EXPECT_EQ(AMT("http://shop/a.QBX"), 1);
        EXPECT_EQ(DownloadQueue(), Lines{"http://shop/a.QBX"});
    }
    fs::remove(platform::DownloaderEndpointFolder() / "d-hung");
    fs::remove(platform::DownloaderEndpointFolder() / "e-dead");

    // One of the two gone: the first task starts, as one argument however it reads.
    pSecond.reset();
    const std::string strOdd = "http://shop/a b\";rm -rf x;'.QBX";
    EXPECT_EQ(AMT(strOdd), 1);
    EXPECT_EQ(Started(), Lines{"http://shop/a.QBX"});
    EXPECT_EQ(DownloadQueue(), Lines{strOdd});
    EXPECT_EQ(m_program.LastWorkFolder(platform::kDownloaderProgramName),
              m_program.Folder().string());
    EXPECT_EQ(VelTck(), 1);
    EXPECT_EQ(Started(), Lines{strOdd});
    EXPECT_TRUE(DownloadQueue().empty());
}

TEST_F(ActCheck, ATaskWhoseDownloaderCannotStartIsGone) {
    Init({{"MaxConcVeldl", "1"}});
    auto pRunning = Downloader("a", platform::kDownloaderReplyValue);
    AMT("http://shop/a.QBX");
    ASSERT_EQ(DownloadQueue(), Lines{"http://shop/a.QBX"});
    pRunning.reset();
    SetDownloaderProgram(m_base.Path() / "missing" / platform::kDownloaderProgramName);
    EXPECT_EQ(VelTck(), 0);
    EXPECT_TRUE(DownloadQueue().empty());
    EXPECT_NE(Trace().find("E VelTck 2 "), std::string::npos);
    // An empty queue starts nothing and answers 1.
    EXPECT_EQ(VelTck(), 1);
}

TEST_F(ActCheck, TheTickCountsDownFirstFromTheTimerThenFromTheInterval) {
    Init({{"MaxConcVeldl", "1"}, {"VeldlTimer", "5000"}, {"VeldlIntv", "3000"}});
    auto pRunning = Downloader("a", platform::kDownloaderReplyValue);
    for (const char* psz : {"t1", "t2", "t3"}) AMT(psz);
    pRunning.reset();
    struct Step {
        uint32_t nInterval;
        const char* pszStarted;  // null: none
    };
    for (const Step& s : std::vector<Step>{{4960, nullptr},
                                           {40, "t1"},
                                           {2999, nullptr},
                                           {1, "t2"},
                                           {200, nullptr},
                                           {2799, nullptr},
                                           {1, "t3"}}) {
        SCOPED_TRACE(s.nInterval);
        const size_t nBefore = DownloadQueue().size();
        DownloaderTick(s.nInterval);
        EXPECT_EQ(DownloadQueue().size(), s.pszStarted ? nBefore - 1 : nBefore);
        // Each start is awaited before the next, so that the program's record is its own.
        if (s.pszStarted) {
            EXPECT_EQ(Started(), Lines{s.pszStarted});
        }
    }
}

// The object path of the shop: plain names as they are, anything else percent-encoded.
TEST_F(ActCheck, TheShopPathEncodesItsNames) {
    struct Case {
        const char* pszTemplate;
        const char* pszOutfit;
        const char* pszExpect;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"BOB", "RED", "/qbx/actors/BOB_RED.QBX"},
             {"a b", "x?y", "/qbx/actors/a%20b_x%3Fy.QBX"},
             {"../..", "a/b\r\nHost: x", "/qbx/actors/..%2F.._a%2Fb%0D%0AHost%3A%20x.QBX"},
         }) {
        SCOPED_TRACE(c.pszExpect);
        EXPECT_EQ(ShopObjectPath(c.pszTemplate, c.pszOutfit), c.pszExpect);
    }
    RegPutString("Settings", "ShopActorPath", "/shop/");
    EXPECT_EQ(ShopObjectPath("BOB", "RED"), "/shop/BOB_RED.QBX");
}

// The shop has the package: the head request, the queued address, and a second visitor in the
// same outfit waits for the same acquisition.
TEST_F(ActCheck, AnActorTheShopHasIsQueuedOnce) {
    platformtest::CLoopbackHttpServer shop({{200, ""}});
    Init({{"MaxConcVeldl", "0"}, {"ShopServer", "127.0.0.1"}});
    SetShopPort(shop.Port());
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);

    EXPECT_EQ(AutoAcquireActor(Desc("Ann", "BOB", "RED").get()), 1);
    EXPECT_EQ(AutoAcquireActor(Desc("Ben", "bob", "red").get()), 1);
    WaitForAcquisitions();
    ASSERT_EQ(shop.Requests().size(), 1u);
    EXPECT_EQ(shop.Requests()[0].rfind("HEAD /qbx/actors/BOB_RED.QBX HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(DownloadQueue(),
              Lines{"http://127.0.0.1:" + std::to_string(shop.Port()) + "/qbx/actors/BOB_RED.QBX"});
    EXPECT_EQ(PendingActors().size(), 2u);
    EXPECT_EQ(toolkit->m_rec.TakeCalls(), (Lines{"InfoDlg 1206 Ann null NoWarnAutoAcquire null",
                                                 "InfoDlg 1206 Ben null NoWarnAutoAcquire null"}));
    const Lines calls = m_shell->m_rec.TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "EndBusy"), 2);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& s) { return s.starts_with("MissingActor"); }),
              0);
    // The peer port hands the actor-description check's call to the same acquisition.
    ASSERT_TRUE(PeerPortInstalled());
    PeerPort()->AutoAcquireActor(Desc("Cid", "BOB", "RED").get());
    EXPECT_EQ(PendingActors().size(), 3u);
}

TEST_F(ActCheck, APackageTheShopLacksIsReportedAndNotTriedAgain) {
    platformtest::CLoopbackHttpServer shop({{404, "no"}});
    Init({{"MaxConcVeldl", "0"}, {"ShopServer", "127.0.0.1"}});
    RegPutString("HelpFlags", "NoWarnAutoAcquire", "1");
    SetShopPort(shop.Port());
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);

    EXPECT_EQ(AutoAcquireActor(Desc("Ann", "BOB", "RED").get()), 1);
    WaitForAcquisitions();
    EXPECT_EQ(AutoAcquireActor(Desc("Ben", "BOB", "RED").get()), 1);
    WaitForAcquisitions();
    EXPECT_EQ(shop.Requests().size(), 1u);
    EXPECT_TRUE(DownloadQueue().empty());
    EXPECT_TRUE(toolkit->m_rec.Calls().empty()) << "the notice is switched off";
    const std::string strMissing = "MissingActor " + std::to_string(Symbols.Add("BOB")) + " " +
                                   std::to_string(Symbols.Add("RED"));
    const Lines calls = m_shell->m_rec.TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), strMissing), 1);
    EXPECT_EQ(PendingActors().size(), 2u) << "the records stay";
}

TEST_F(ActCheck, AcquisitionsThatDoNotApplyStartNothing) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    Init({{"MaxConcVeldl", "0"}});
    // An empty outfit or template, no description, and a switched-off acquisition.
    EXPECT_EQ(AutoAcquireActor(Desc("Ann", "BOB", "").get()), 0);
    EXPECT_EQ(AutoAcquireActor(Desc("Ann", "", "RED").get()), 0);
    EXPECT_EQ(AutoAcquireActor(nullptr), 0);
    RegPutString("Settings", "ActorAutoAcquire", "0");
    EXPECT_EQ(AutoAcquireActor(Desc("Ann", "BOB", "RED").get()), 0);
    EXPECT_TRUE(toolkit->m_rec.Calls().empty());
    EXPECT_TRUE(m_shell->m_rec.Calls().empty());
    EXPECT_TRUE(PendingActors().empty());

    // No shop known (the default): the failure without a connection.
    RegPutString("Settings", "ActorAutoAcquire", "1");
    EXPECT_EQ(AutoAcquireActor(Desc("Ann", "BOB", "RED").get()), 1);
    WaitForAcquisitions();
    EXPECT_EQ(m_shell->m_rec.Calls().back(), "MissingActor " + std::to_string(Symbols.Add("BOB")) +
                                                 " " + std::to_string(Symbols.Add("RED")));
    EXPECT_NE(Trace().find("F acq InternetOpen "), std::string::npos);
}

// The failure's notice is sent to the main thread, as the frame does: the end of the downloader
// on the main thread answers it while it waits for the acquisition, instead of both waiting.
TEST_F(ActCheck, TheEndOnTheMainThreadAnswersAnAcquisitionsNotice) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    Init({{"MaxConcVeldl", "0"}});
    std::atomic<int> nAnswered{0};
    m_shell->m_fnMissingActor = [&](uint32_t, uint32_t) {
        platform::MainQueue().Send([&] { ++nAnswered; });
    };
    EXPECT_EQ(AutoAcquireActor(Desc("Ann", "BOB", "RED").get()), 1);
    DownloaderExit();
    EXPECT_EQ(nAnswered.load(), 1);
    m_shell->m_fnMissingActor = nullptr;
}

// An arrival nobody waits for only ticks the queue.
TEST_F(ActCheck, AnArrivalNobodyWaitsForTicksTheQueue) {
    Init({{"MaxConcVeldl", "1"}});
    auto pRunning = Downloader("a", platform::kDownloaderReplyValue);
    AMT("http://shop/a.QBX");
    pRunning.reset();
    EXPECT_EQ(OnFileArrived("BOB", "RED"), 1);
    EXPECT_EQ(Started(), Lines{"http://shop/a.QBX"});
}

// Two puppets wait for one package: each is taken out of its slot, rebuilt from a description
// of the record and put back into the same slot; the records are gone.
TEST_F(ActCheck, WaitingPuppetsAreRebuiltInTheirSlots) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    Init({{"MaxConcVeldl", "0"}});
    for (const char* psz : {"Ann", "Ben", "Cid"})
        AutoAcquireActor(Desc(psz, psz == std::string("Cid") ? "EVE" : "BOB", "RED", "Soul").get());
    WaitForAcquisitions();
    Lines taken, put;
    CPuppetSlots slots;
    slots.m_fnTakeOut = [&](const std::string& strNick, std::shared_ptr<CActor>& pActor) {
        taken.push_back(strNick);
        pActor.reset();
        return strNick == "Ann" ? 3 : strNick == "Ben" ? 5 : -1;
    };
    slots.m_fnPutBack = [&](int nSlot, std::shared_ptr<CActor>) {
        put.push_back(std::to_string(nSlot));
    };
    CPuppetSlots prev = SetPuppetSlots(slots);
    EXPECT_EQ(OnFileArrived("bob", "red"), 1);
    SetPuppetSlots(prev);
    EXPECT_EQ(taken, (Lines{"Ann", "Ben"}));
    EXPECT_EQ(put, (Lines{"3", "5"}));
    ASSERT_EQ(PendingActors().size(), 1u);
    EXPECT_EQ(PendingActors()[0].m_strNickname, "Cid");
    // The store lacks BOB even now: the rebuilt actors take the default look instead of asking
    // for the same package again.
    EXPECT_NE(Trace().find("F acq BOB RED: the package did not bring it\n"), std::string::npos);
    WaitForAcquisitions();
    EXPECT_EQ(PendingActors().size(), 1u);
}

// The user's own actor waited: it is made anew from the record, which the owner's settings show.
TEST_F(ActCheck, TheOwnActorIsRecreatedOnArrival) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    Init({{"MaxConcVeldl", "0"}});
    // Without a user profile the owner is "Default".
    ASSERT_TRUE(OwnerMakeActorDesc(false, true));
    AutoAcquireActor(Desc("default", "BOB", "RED", "Soul").get());
    WaitForAcquisitions();
    ASSERT_EQ(PendingActors().size(), 1u);
    EXPECT_EQ(OnFileArrived("BOB", "RED"), 1);
    EXPECT_TRUE(PendingActors().empty());
    EXPECT_EQ(RegGetString("Owner", "OwnerTemplate"), "BOB");
    EXPECT_EQ(RegGetString("Owner", "OwnerOutfit"), "RED");
    EXPECT_EQ(RegGetString("Owner", "OwnerSoul"), "Soul");
    OwnerReleaseDesc();
}

// The names an arrival builds paths from stay plain.
TEST(PackageNames, PlainNamesOnly) {
    struct Case {
        std::string strName;
        bool bPlain;
    };
    for (const Case& c : std::vector<Case>{{"Dummy@Red", true},
                                           {"a.b c", true},
                                           {std::string(255, 'x'), true},
                                           {std::string(256, 'x'), false},
                                           {"", false},
                                           {"..", false},
                                           {"a..b", false},
                                           {"..\\x", false},
                                           {"/etc/x", false},
                                           {"C:x", false},
                                           {"a\tb", false},
                                           {std::string("a\0b", 3), false},
                                           {"a\x7f", false}}) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(IsPlainPackageName(c.strName), c.bPlain);
    }
}

}  // namespace
