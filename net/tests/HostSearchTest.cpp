// The host search without windows: ResolveHostName's blocking way with the wait cursor, its
// dialog way through the installed dialog, and the dialog's logic over real background lookups:
// the first address, an error notice traced with its code, an entry that cannot be read,
// Cancel while a slow lookup runs, and notices after the end.
#include "net/HostSearch.h"

#include <cerrno>

#include <gtest/gtest.h>

#include <optional>

#include "base/tests/ReportTestUtil.h"
#include "net/NetInit.h"
#include "platform/testing/TestResolver.h"

namespace {

using platform::MakeAddress;
using platformtest::CLookupGate;
using platformtest::CScopedResolver;
using platformtest::HostAnswer;
using platformtest::HostFailure;

// Both addresses come from blocks reserved for documentation, so no real host is meant. They
// differ so that a test can tell which entry of an answer was taken.
const uint32_t kFirst = MakeAddress(192, 0, 2, 7);
const uint32_t kSecond = MakeAddress(198, 51, 100, 9);

// Notices go to the fixture's own m_queue and not to the main queue, so a test decides by calling
// Finish when a lookup's answer reaches the search. State can therefore be checked between Start
// and the answer without a race.
class HostSearchTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        // The fake toolkit port passes on each change of the wait cursor, so m_cursor holds the
        // whole on/off sequence and not just its last state.
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnShowBusyCursor,
                      [this](bool bBusy) { m_cursor.push_back(bBusy); });
    }
    void TearDown() override {
        // Lookups run in the background and post to m_queue, which is destroyed with the fixture
        // after TearDown. The wait lets them end first.
        platform::WaitForHostLookups(5000);
        ReportTest::TearDown();
    }

    // Starts the search; notices land in m_notices when the queue runs.
    void Start(CHostSearch& search) {
        // The callback does what the dialog does with a notice: it hands it to OnLookupDone and
        // keeps the answer whether the search has ended. It holds the search by reference, so it
        // must not run once the search is gone; two tests below check that through an empty
        // m_notices.
        search.Start([this, &search](uint32_t nParam, const platform::CHostEntry& entry) {
            m_notices.push_back(nParam);
            m_bEnded = search.OnLookupDone(nParam, entry);
        }, &m_queue);
    }
    void Finish() {
        // The wait has to come first: only a finished lookup has put its notice into the queue.
        // Run the other way round, RunPending could find nothing and the notice would stay
        // undelivered.
        ASSERT_TRUE(platform::WaitForHostLookups(5000));
        m_queue.RunPending();
    }

    platform::CTaskQueue m_queue;
    std::vector<bool> m_cursor;
    std::vector<uint32_t> m_notices;
    bool m_bEnded = false;
};

// The cases are an answer with two addresses, a failure, and a success with an empty list. The
// last one must give NoAddress as well, not read a first entry that isn't there.
TEST_F(HostSearchTest, WithoutTheDialogTheFirstAddressUnderTheWaitCursor) {
    struct {
        platform::CHostAnswer answer;
        uint32_t nResult;
    } const cases[] = {
        {HostAnswer({kFirst, kSecond}), kFirst},
        {HostFailure(platform::kHostNotFound), NoAddress},
        {HostAnswer({}), NoAddress},
    };
    for (const auto& c : cases) {
        CScopedResolver resolver([&](const std::string&) { return c.answer; });
        m_cursor.clear();
        EXPECT_EQ(ResolveHostName("h.example", 5000, false), c.nResult);
        // Exactly one switch on and one switch off, for the failed lookup too; a missing false
        // would leave the user with the busy cursor.
        EXPECT_EQ(m_cursor, (std::vector<bool>{true, false}));
    }
}

TEST_F(HostSearchTest, LocalhostThroughTheSystem) {
    // No CScopedResolver here, so the name goes to the system's own resolver.
    EXPECT_EQ(ResolveHostName("localhost", 0, false), MakeAddress(127, 0, 0, 1));
}

TEST_F(HostSearchTest, TheDialogWayRunsTheInstalledDialogElseBlocks) {
    CScopedResolver resolver([](const std::string&) { return HostAnswer({kSecond}); });
    std::vector<std::string> shown;
    // The installed dialog outlives a single test, so the previous one is kept and put back at the
    // end. The resolver answers kSecond and the dialog kFirst, which shows by the result alone
    // which way was taken.
    HostSearchDialogFn previous = SetHostSearchDialog([&](const std::string& strName) {
        shown.push_back(strName);
        return kFirst;
    });
    EXPECT_EQ(ResolveHostName("d.example", 0, true), kFirst);
    EXPECT_TRUE(m_cursor.empty());
    SetHostSearchDialog({});
    EXPECT_EQ(ResolveHostName("d.example", 0, true), kSecond);  // no windows: the blocking way
    SetHostSearchDialog(std::move(previous));
    // One entry for two calls: the second call did not go through the dialog.
    EXPECT_EQ(shown, std::vector<std::string>{"d.example"});
}

TEST_F(HostSearchTest, TheLookupEndsWithTheFirstAddress) {
    CScopedResolver resolver([](const std::string&) { return HostAnswer({kSecond, kFirst}); });
    CHostSearch search("two.example");
    Start(search);
    // Holds even if the background lookup has already answered, because its notice waits in
    // m_queue until Finish runs it.
    EXPECT_EQ(search.State(), CHostSearch::EState::LookingUp);
    Finish();
    EXPECT_TRUE(m_bEnded);
    EXPECT_EQ(m_notices, std::vector<uint32_t>{0});
    EXPECT_EQ(search.Result(), kSecond);
    EXPECT_EQ(search.State(), CHostSearch::EState::Resolved);
    EXPECT_EQ(Trace(), "");
}

TEST_F(HostSearchTest, AFailedLookupIsTracedWithItsCode) {
    CScopedResolver resolver([](const std::string&) { return HostFailure(11001); });
    CHostSearch search("none.example");
    Start(search);
    Finish();
    // The error code travels in the upper 16 bits of the notice: 11001 is 0x2af9, so nParam is
    // 0x2af90000. The trace below prints the code shifted back down.
    EXPECT_EQ(m_notices, std::vector<uint32_t>{11001u << 16});
    EXPECT_TRUE(m_bEnded);
    EXPECT_EQ(search.Result(), NoAddress);
    EXPECT_EQ(search.State(), CHostSearch::EState::Failed);
    EXPECT_EQ(Trace(), "socket error 0x2af9 in CHostSearchDlg\n");
}

TEST_F(HostSearchTest, NoticesAsTheDialogReceivesThem) {
    struct {
        uint32_t nParam;
        std::vector<uint32_t> addresses;
        uint32_t nResult;
        const char* pszTrace;
    } const cases[] = {
        {0, {kFirst, kSecond}, kFirst, ""},
        {HostLookupNoticeParam(11004) | 1024, {kFirst}, NoAddress,
         "socket error 0x2afc in CHostSearchDlg\n"},
        {0, {}, NoAddress, "C HOSTENT\n"},  // an entry that cannot be read
    };
    for (const auto& c : cases) {
        CLookupGate gate;  // never answers before the notice is handed in
        CScopedResolver resolver(gate.Resolver(HostAnswer({kSecond})));
        // Each case is compared with its own trace text only, so the capture is set up again on
        // every turn.
        CaptureTrace();
        CHostSearch search("n");
        Start(search);
        // The second case carries an address along with its error, and 1024 in the low bits. The
        // error wins: the result is NoAddress, and the trace shows only 11004, which is 0x2afc.
        EXPECT_TRUE(search.OnLookupDone(c.nParam, {"n", c.addresses}));
        EXPECT_EQ(search.Result(), c.nResult);
        EXPECT_EQ(Trace(), c.pszTrace);
        // The lookup's own answer comes later and changes nothing.
        gate.Open();
        Finish();
        // The search had ended by the handed-in notice, so the lookup's kSecond is dropped before
        // the callback is even called.
        EXPECT_TRUE(m_notices.empty());
        EXPECT_EQ(search.Result(), c.nResult);
    }
}

TEST_F(HostSearchTest, CancelDuringASlowLookupGivesNoAddressAtOnce) {
    CLookupGate gate;
    CScopedResolver resolver(gate.Resolver(HostAnswer({kFirst})));
    // An optional lets the test destroy the search halfway, while the gate still holds its lookup
    // back.
    std::optional<CHostSearch> search(std::in_place, "slow.example");
    Start(*search);
    // Without this wait, Cancel could come before the resolver was entered, and the case of a
    // lookup already running would not be tested.
    ASSERT_TRUE(gate.WaitEntered(1));
    search->Cancel();
    EXPECT_EQ(search->Result(), NoAddress);
    EXPECT_EQ(search->State(), CHostSearch::EState::Cancelled);
    // A notice after the end is ignored...
    EXPECT_FALSE(search->OnLookupDone(0, {"slow.example", {kFirst}}));
    EXPECT_EQ(search->Result(), NoAddress);
    // ...and the late completion reaches nothing, even with the search gone.
    search.reset();
    gate.Open();
    ASSERT_TRUE(gate.WaitAnswered(1));
    Finish();
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(Trace(), "");
}

TEST_F(HostSearchTest, ASearchThatGoesWhileLookingUpDropsTheAnswer) {
    CLookupGate gate;
    CScopedResolver resolver(gate.Resolver(HostAnswer({kFirst})));
    {
        CHostSearch search("gone.example");
        Start(search);
        // Unlike the test above, nobody calls Cancel: leaving the block destroys the search, and
        // that alone must detach the running lookup.
        ASSERT_TRUE(gate.WaitEntered(1));
    }
    gate.Open();
    Finish();
    EXPECT_TRUE(m_notices.empty());
}

using NetLogTest = reporttest::ReportTest;

TEST_F(NetLogTest, SocketErrorsWithoutANumberGoToTheNetworkLog) {
    SetProgramLog(EProgramLog::Net,
                  std::make_shared<CLogFile>("net.log", kLogNoStamp, true, kLogMaxAtOpen,
                                             kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning,
                                             false));
    const std::filesystem::path log = m_logs.Path() / "net.log";
    // The log file may hold text already, so only what is appended after this point is compared.
    const size_t nStart = reporttest::ReadFile(log).size();
    NetInit();
    // ENOSPC has no socket number of its own and falls back to kSockInvalid, 10022. ECONNRESET has
    // one and is not logged. After NetExit the fallback value stays the same but no line is
    // written, so of the three calls just the first leaves one.
    EXPECT_EQ(platform::SocketErrorFromErrno(ENOSPC), platform::kSockInvalid);
    EXPECT_EQ(platform::SocketErrorFromErrno(ECONNRESET), platform::kSockReset);
    NetExit();
    EXPECT_EQ(platform::SocketErrorFromErrno(ENOSPC), platform::kSockInvalid);
    EXPECT_EQ(reporttest::ReadFile(log).substr(nStart),
              "socket errno " + std::to_string(ENOSPC) + " reported as 10022\n");
}

}  // namespace
