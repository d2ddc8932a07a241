// The job lists under many threads, the monitor's notices, the received-file folders and the
// follow-up of a received file with the main frame, the opener and the downloader queue faked.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "net/xfer/XferJob.h"
#include "net/xfer/XferMan.h"
#include "platform/files/Path.h"
#include "spaces/QfSpace.h"
#include "spaces/vhcall/VhHooks.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;
using basetest::CShellPortFake;

namespace {

// Eight threads add, collect and remove 10 000 jobs while the monitor collects on every notice:
// none is lost, none is freed while held, and the notices never wait for a list word.
TEST(XferJobs, ListsHoldUnderManyThreads) {
    // The sink runs while eight threads work at once, so both counters are atomic.
    std::atomic<int> nAdded{0}, nRemoved{0};
    // Collecting a list from inside the sink takes that list's lock again. If adding or removing a
    // job still held the lock while it gave the notice, this test would hang here.
    SetXferNoticeSink([&](uint32_t nMessage, const CXferNotice& notice) {
        std::vector<XferJob*> held;
        CollectXFClientJobs(held);
        // Each collected job comes with a reference of its own. Without this release the count of
        // live jobs could not fall to 0 at the end.
        for (XferJob* pJob : held) ReleaseXferJob(pJob);
        // The removal notice has to arrive while a reference is still held, or this would read a
        // freed job.
        EXPECT_GT(notice.pJob->m_nRefs.load(), 0);
        (nMessage == kMsgXferJobAdded ? nAdded : nRemoved).fetch_add(1);
    });
    constexpr int kThreads = 8, kPerThread = 1250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                XferJob* pJob = NewXferJob();
                pJob->m_nGet = i & 1;
                // Odd threads use the server list and even ones the client list, so four threads
                // compete for each. The sink's collecting adds more readers to the client list.
                const bool bServer = t & 1;
                bServer ? AddXFServerJob(pJob) : AddXFClientJob(pJob);
                // The snapshot is taken between the thread's own add and remove, so it holds at
                // least pJob, plus whatever other threads have listed at that moment.
                std::vector<XferJob*> held;
                bServer ? CollectXFServerJobs(held) : CollectXFClientJobs(held);
                bServer ? DelXFServerJob(pJob) : DelXFClientJob(pJob);
                // The collector's references keep even removed jobs readable.
                for (XferJob* pHeld : held) {
                    EXPECT_GT(pHeld->m_nRefs.load(), 0);
                    ReleaseXferJob(pHeld);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The sink refers to this test's counters, so it is taken out before they go, and after the
    // join so that no thread is still inside it.
    SetXferNoticeSink(nullptr);
    // Nothing is pumped between the join and this check, so each of the 8 * 1250 = 10000 notices
    // must have been delivered by the time its thread ended.
    EXPECT_EQ(nAdded, kThreads * kPerThread);
    EXPECT_EQ(nRemoved, kThreads * kPerThread);
    EXPECT_EQ(LiveXferJobs(), 0);
}

TEST(XferJobs, NoticesCarryTheKeyItemAndKind) {
    std::vector<std::tuple<uint32_t, std::string, std::string, int32_t>> notices;
    SetXferNoticeSink([&](uint32_t nMessage, const CXferNotice& notice) {
        notices.emplace_back(nMessage, notice.strKey, notice.strItem, notice.nKind);
    });
    // Names the visited host for client jobs that carry no peer name themselves; the first two
    // jobs below take their key from it.
    SetXferVisitedNickFn([] { return std::string("Hostel"); });
    // The job is filled before it is added because the notice of the add already carries its key,
    // item and kind. Each run gives two notices, one for the add and one for the removal, and the
    // removal frees the job.
    auto Run = [](void (*fnAdd)(XferJob*), void (*fnDel)(XferJob*), auto fnFill) {
        XferJob* pJob = NewXferJob();
        fnFill(*pJob);
        fnAdd(pJob);
        fnDel(pJob);
    };
    // A get by file name: m_nHandle stays unset, so the item is m_strFile.
    Run(AddXFClientJob, DelXFClientJob, [](XferJob& j) {
        j.m_nGet = 1;
        j.m_strFile = "a.txt";
    });
    Run(AddXFClientJob, DelXFClientJob, [](XferJob& j) { j.m_strFile = "/up.txt"; });
    // With a handle the item is m_strTarget instead of m_strFile, and the key is the job's own
    // peer name, not the visited host's.
    Run(AddXFClientJob, DelXFClientJob, [](XferJob& j) {
        j.m_nGet = 1;
        j.m_nHandle = 5;
        j.m_strPeerNick = "Ann";
        j.m_strTarget = "/t";
    });
    // For a server job m_nDirection 1 means that the file goes out, kind 5; the next job leaves it
    // 0 and comes in, kind 9.
    Run(AddXFServerJob, DelXFServerJob, [](XferJob& j) {
        j.m_nDirection = 1;
        j.m_strUser = "bob";
        j.m_strFile = "f";
    });
    Run(AddXFServerJob, DelXFServerJob, [](XferJob& j) {
        j.m_strUser = "bob";
        j.m_strFile = "g";
    });
    Run(AddXFHttpJob, DelXFHttpJob, [](XferJob& j) {
        j.m_strPeerNick = "shop";
        j.m_strFile = "obj";
    });
    SetXferNoticeSink(nullptr);
    SetXferVisitedNickFn(nullptr);
    using N = std::tuple<uint32_t, std::string, std::string, int32_t>;
    // Message 1125 tells of an add, 1126 of a removal. The kind is a set of bits: 1 user, 2 web
    // server, 4 out, 8 in, so a user's incoming job is 1 + 8 = 9 and a web download 2 + 8 = 10. A
    // removal keeps just the user or web bit: 9 and 5 become 1, 10 becomes 2.
    EXPECT_EQ(notices, (std::vector<N>{
                           {1125, "Hostel", "a.txt", 9},
                           {1126, "Hostel", "a.txt", 1},
                           {1125, "Hostel", "/up.txt", 5},
                           {1126, "Hostel", "/up.txt", 1},
                           {1125, "Ann", "/t", 9},
                           {1126, "Ann", "/t", 1},
                           {1125, "bob", "f", 5},
                           {1126, "bob", "f", 1},
                           {1125, "bob", "g", 9},
                           {1126, "bob", "g", 1},
                           {1125, "shop", "obj", 10},
                           {1126, "shop", "obj", 2},
                       }));
    EXPECT_EQ(LiveXferJobs(), 0);
}

// Runs the follow-up against a temporary base folder. The two seams stand for the opener and the
// downloader queue and only note the paths they are given, so a test can tell which way a file
// went.
class XferFollowUp : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBaseFolder(m_base.Path());
        SetXferFollowUpSeams([this](const fs::path& file) { m_opened.push_back(file.string()); },
                             [this](const std::string& strPath) {
                                 m_queued.push_back(strPath);
                                 return 1;
                             });
    }
    void TearDown() override {
        // Both seams hold this fixture's pointer, so they must be gone before the fixture is.
        SetXferFollowUpSeams(nullptr, nullptr);
        SetVhHookRoutine(EVhHook::OwnerReceived, 0);
        XferManExit();
        platform::SetBaseFolder({});
    }
    // The options are read again after both values are written, so that the follow-up sees the new
    // ones.
    void Options(bool bOpen, bool bQbx) {
        RegPutString("Settings", "OpenXferedFile", bOpen ? "1" : "0");
        RegPutString("Settings", "OpenXferedQBXFile", bQbx ? "1" : "0");
        ReadSpaceOptions();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"xferfollow"};
    basetest::CPortFake<CShellPortFake> m_shell;
    std::vector<std::string> m_opened, m_queued;
};

// Both options are on and .jpg is a kind that would be opened, so the empty m_opened shows that
// the hook comes first. The sender's address is posted in decimal: 0x0300007F as 50331775.
TEST_F(XferFollowUp, TheHookTakesTheFileAndNothingIsOpened) {
    Options(true, true);
    SetVhHookRoutine(EVhHook::OwnerReceived, 42);
    EXPECT_EQ(XferReceivedFollowUp(0x0300007F, "/r/a.jpg"), 1);
    EXPECT_EQ(
        m_shell->m_rec.Calls(),
        std::vector<std::string>{"PostOwnerReceived " + std::to_string(0x0300007F) + " /r/a.jpg"});
    EXPECT_TRUE(m_opened.empty());
}

// A .qbx file goes to the queue and not to the opener. Other extensions are matched without regard
// to case, and one that is not listed, or a missing one, does neither yet still returns 1.
TEST_F(XferFollowUp, PackagesQueueAndListedKindsOpen) {
    Options(true, true);
    struct Case {
        const char* pszPath;
        bool bOpened;
        bool bQueued;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"/r/actor.qbx", false, true},
             {"/r/a.JPE", true, false},
             {"/r/a.mp", true, false},
             {"/r/a.Jpg", true, false},
             {"/r/a.XYZ", false, false},
             {"/r/noext", false, false},
         }) {
        SCOPED_TRACE(c.pszPath);
        m_opened.clear();
        m_queued.clear();
        EXPECT_EQ(XferReceivedFollowUp(1, c.pszPath), 1);
        EXPECT_EQ(m_opened.size(), size_t(c.bOpened));
        EXPECT_EQ(m_queued.size(), size_t(c.bQueued));
    }
    // With its own option off, a package falls back to the listed kinds and is not found among
    // them.
    Options(true, false);
    m_opened.clear();
    XferReceivedFollowUp(1, "/r/actor.qbx");
    EXPECT_TRUE(m_opened.empty()) << "QBX is no listed kind";
    // The general option alone decides for ordinary files; the QBX option being on does not open a
    // .jpg.
    Options(false, true);
    XferReceivedFollowUp(1, "/r/a.jpg");
    EXPECT_TRUE(m_opened.empty());
    // No hook is set in this test, so none of the files above reached the shell.
    EXPECT_TRUE(m_shell->m_rec.Calls().empty());
}

TEST_F(XferFollowUp, ReceivedFoldersAreNamedAfterTheSender) {
    ASSERT_EQ(XferManInit(), 1);
    const fs::path received = m_base.Path() / "Received Files";
    EXPECT_EQ(ReceivedFolder(), received.string());
    EXPECT_TRUE(fs::is_directory(received)) << "the base folder and text 884";
    // The star, underscore, space and hyphen are dropped from the name, leaving BobX. Passing true
    // also creates the folder and ends the path with a backslash; the calls with false give the
    // bare path.
    EXPECT_EQ(GetReceivedFilePath("*Bob_ -X", true), received.string() + "\\BobX\\");
    EXPECT_TRUE(fs::is_directory(received / "BobX"));
    EXPECT_EQ(GetReceivedFilePath(std::nullopt, false), received.string() + "\\Unknown");
    // A folder name is cut at 31 characters, here from 40.
    EXPECT_EQ(GetReceivedFilePath(std::string(40, 'n'), false),
              received.string() + "\\" + std::string(31, 'n'));
    // The shell knows a name for peer 7 only, so peer 8 ends in the same folder as a sender
    // without a name.
    m_shell.Set(&CShellPortFake::m_fnXferPeerNickName,
                [](uint32_t dwPeer) -> std::optional<std::string> {
                    if (dwPeer == 7) return "Ann";
                    return std::nullopt;
                });
    EXPECT_EQ(GetReceivedFilePathForAddr(7, false), received.string() + "\\Ann");
    EXPECT_EQ(GetReceivedFilePathForAddr(8, false), received.string() + "\\Unknown");
}

TEST_F(XferFollowUp, StartsWithoutAVisitMakeNoJob) {
    ASSERT_EQ(XferManInit(), 1);
    // Without a visited space there is no one to ask, so both starts return 0 and must leave no
    // half-made job behind.
    EXPECT_EQ(StartRemoteGetFile("a.txt", "/tmp/x", 0), 0);
    EXPECT_EQ(StartRemoteSendFile("/tmp/x", ""), 0);
    EXPECT_EQ(LiveXferJobs(), 0);
    EXPECT_EQ(GetXferPort(), 9795);
    // With nothing running the counts are 0, while the health check and the question before
    // leaving both answer 1.
    EXPECT_EQ(XferGetNrJobsImpl(true), 0);
    EXPECT_EQ(XferCheckHealthImpl(), 1);
    EXPECT_EQ(XferTransfersRunning(), 0);
    EXPECT_EQ(XferBeforeLeave(), 1);
}

}  // namespace
