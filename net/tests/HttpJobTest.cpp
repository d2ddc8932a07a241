// HTTP jobs against a loopback web server, with their call back run by the real script system on
// this (the main) thread: the file, the code, the request the server saw, cancelling, failures,
// the monitor's label and the call text's escaping.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/HttpJob.h"
#include "platform/testing/LoopbackHttpServer.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "platform/web/HttpDownload.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace fs = std::filesystem;
using platformtest::CLoopbackHttpServer;

namespace {

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the monitor would see of a job: its totals at the end, through the progress window slot
// a dialog would set.
struct CSeen {
    std::mutex lock;
    int32_t nTotal = -2;
    int32_t nDone = 0;
    int32_t nState = -1;
    int nRefreshes = 0;
};

class HttpJobTest : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        platform::SetMainThreadId(platform::CurrentThreadId());
        CScriptSystemTest::SetUp();
        Load(
            "FUNCTION Fn(code, server, object)\nEXTERN calls, lastCode, lastServer, lastObject\n"
            "calls := calls + 1\nlastCode := code\nlastServer := server\nlastObject := object\n"
            "RETURN 0\n"
            "FUNCTION Calls\nEXTERN calls\nRETURN calls\n"
            "FUNCTION Code\nEXTERN lastCode\nRETURN lastCode\n"
            "FUNCTION Server\nEXTERN lastServer\nRETURN lastServer\n"
            "FUNCTION Object\nEXTERN lastObject\nRETURN lastObject\n"
            "FUNCTION Evil(x)\nEXTERN calls\ncalls := calls + 100\nRETURN 0\n"
            "FUNCTION Reset\nEXTERN calls\ncalls := 0\nRETURN 0\n");
        Call("Reset");
        m_nFn = Symbols.Add("Fn");
    }
    void TearDown() override {
        SetXferNoticeSink(nullptr);
        EXPECT_TRUE(Finish());
        HttpJobsExit();
        CScriptSystemTest::TearDown();
    }
    // Runs the main queue until every job has ended.
    bool Finish() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (RunningHttpJobs() != 0 && std::chrono::steady_clock::now() < end) {
            platform::MainQueue().RunPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        platform::MainQueue().RunPending();
        return RunningHttpJobs() == 0;
    }
    // Watches each job that enters the list as a progress window would; with bCancel the
    // window cancels at its first refresh.
    void Watch(bool bCancel = false) {
        SetXferNoticeSink([this, bCancel](uint32_t nMessage, const CXferNotice& notice) {
            if (nMessage != kMsgXferJobAdded) return;
            notice.pJob->SetProgressWindow([this, bCancel](XferJob& job) {
                std::lock_guard lock(m_seen.lock);
                ++m_seen.nRefreshes;
                m_seen.nTotal = job.m_nTotal;
                m_seen.nDone = job.m_nDone;
                m_seen.nState = job.m_nState;
                if (bCancel) job.m_nState = kXferCancelled;
            });
        });
    }
    int Start(const CLoopbackHttpServer& server, const std::string& strObject,
              const fs::path& target, const char* pszUser = nullptr,
              const char* pszPassword = nullptr) {
        return StartHttpJob("127.0.0.1", strObject.c_str(), target.string().c_str(), m_nFn,
                            pszUser, pszPassword, uint16_t(server.Port()));
    }

    uint32_t m_nFn = 0;
    CSeen m_seen;
};

TEST_F(HttpJobTest, ABodyIsWrittenToTheFileAndTheRoutineCalledWithCodeZero) {
    CLoopbackHttpServer server({{200, "the body of a.txt"}});
    Watch();
    const fs::path target = m_folder.Path() / "a.txt";
    EXPECT_EQ(Start(server, "/a.txt", target, "user", "pw"), 1);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(ReadAll(target), "the body of a.txt");
    EXPECT_EQ(Call("Calls"), "1");
    EXPECT_EQ(Call("Code"), "0");
    EXPECT_EQ(Call("Server"), "127.0.0.1");
    EXPECT_EQ(Call("Object"), "/a.txt");
    EXPECT_EQ(m_seen.nState, kHttpJobComplete);
    EXPECT_EQ(m_seen.nTotal, 17);
    EXPECT_EQ(m_seen.nDone, 17);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string strRequest = server.Requests()[0];
    EXPECT_EQ(strRequest.rfind("GET /a.txt HTTP/1.1\r\n", 0), 0u) << strRequest;
    EXPECT_NE(strRequest.find("\r\nUser-Agent: velto Client\r\n"), std::string::npos);
    EXPECT_NE(strRequest.find("\r\nAccept: */*\r\n"), std::string::npos);
    // "user:pw" in base64.
    EXPECT_NE(strRequest.find("\r\nAuthorization: Basic dXNlcjpwdw==\r\n"), std::string::npos);
    EXPECT_EQ(LiveXferJobs(), 0);
}

TEST_F(HttpJobTest, WithoutAUserOrPasswordNoAuthorisationIsSent) {
    CLoopbackHttpServer server({{200, "x"}, {200, "y"}});
    Start(server, "/x", m_folder.Path() / "x", nullptr, nullptr);
    Start(server, "/y", m_folder.Path() / "y", "user", nullptr);
    ASSERT_TRUE(Finish());
    ASSERT_EQ(server.Requests().size(), 2u);
    for (const std::string& strRequest : server.Requests())
        EXPECT_EQ(strRequest.find("Authorization"), std::string::npos) << strRequest;
    EXPECT_EQ(Call("Calls"), "2");
}

// A target that cannot be created ends the job before any connection.
TEST_F(HttpJobTest, ATargetThatCannotBeCreatedGives600AndNoRequest) {
    CLoopbackHttpServer server({{200, "never"}});
    Start(server, "/a.txt", m_folder.Path() / "missing" / "a.txt");
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Call("Code"), "600");
    EXPECT_EQ(Call("Object"), "/a.txt");
    EXPECT_EQ(server.WaitForConnections(1, 200), 0u);
}

TEST_F(HttpJobTest, AServerThatCannotBeReachedGives602) {
    // Nothing listens on port 1 of the loopback address.
    const fs::path target = m_folder.Path() / "a.txt";
    StartHttpJob("127.0.0.1", "/a.txt", target.string().c_str(), m_nFn, nullptr, nullptr, 1);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Call("Code"), "602");
}

TEST_F(HttpJobTest, AReplyWithoutLengthGivesTotalMinusOneAndIsReadToItsEnd) {
    CLoopbackHttpServer server(
        {{200, "no length here", 0, "Content-Type: text/plain\r\nConnection: close\r\n"}});
    Watch();
    const fs::path target = m_folder.Path() / "b.txt";
    Start(server, "/b.txt", target);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Call("Code"), "0");
    EXPECT_EQ(ReadAll(target), "no length here");
    EXPECT_EQ(m_seen.nTotal, -1);
    EXPECT_EQ(m_seen.nState, kHttpJobComplete);
}

// An error status counts as success: its body is the file.
TEST_F(HttpJobTest, AnErrorStatusKeepsItsBodyWithCodeZero) {
    CLoopbackHttpServer server({{404, "not here"}});
    const fs::path target = m_folder.Path() / "c.txt";
    Start(server, "/c.txt", target);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Call("Code"), "0");
    EXPECT_EQ(ReadAll(target), "not here");
}

TEST_F(HttpJobTest, CancellingDeletesTheFileAndStillCallsBackWithZero) {
    CLoopbackHttpServer server({{200, std::string(8000, 'z'), 600}});
    Watch(true);
    const fs::path target = m_folder.Path() / "d.bin";
    Start(server, "/d.bin", target);
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(Call("Calls"), "1");
    EXPECT_EQ(Call("Code"), "0");
    // One block was written before the window cancelled.
    EXPECT_EQ(m_seen.nDone, int32_t(platform::kHttpDownloadBlock));
    EXPECT_EQ(m_seen.nRefreshes, 1);
    EXPECT_EQ(LiveXferJobs(), 0);
}

// An object can come from a dropped internet shortcut: whatever it holds, the call text stays
// one call of the routine with the object as its text.
TEST_F(HttpJobTest, AQuoteInTheObjectCannotEndItsLiteral) {
    CLoopbackHttpServer server({{200, "x"}});
    const std::string strObject = "/a\",Evil(\"x\\";
    Start(server, strObject, m_folder.Path() / "e.txt");
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Call("Calls"), "1");
    EXPECT_EQ(Call("Object"), strObject);
}

// The exit joins the jobs on the main thread: a job waiting there for its call back is let go,
// and the call back never runs.
TEST_F(HttpJobTest, TheExitLetsGoAJobThatWaitsForTheMainThread) {
    CLoopbackHttpServer server({{200, "x"}});
    Start(server, "/x", m_folder.Path() / "x");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::MainQueue().PendingCount() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    HttpJobsExit();
    EXPECT_EQ(RunningHttpJobs(), 0u);
    platform::MainQueue().RunPending();
    EXPECT_EQ(Call("Calls"), "0");
    EXPECT_EQ(LiveXferJobs(), 0);
}

TEST(HttpJobLabel, TakesTheNameAfterTheFirstDotCutAtTheLast) {
    struct Case {
        const char* pszServer;
        const char* pszLabel;
    };
    for (const Case& c : {Case{"www.a.b", "a"}, Case{"a.b", "b"}, Case{"host", "host"},
                          Case{"w.x.y.z", "x.y"}, Case{"", ""}, Case{"a.", ""}}) {
        EXPECT_EQ(HttpJobLabel(c.pszServer), c.pszLabel) << c.pszServer;
    }
    // At most 64 characters are kept, and then cut at their last dot.
    const std::string strLong = "w." + std::string(60, 'x') + ".yyyyyyyy.com";
    EXPECT_EQ(HttpJobLabel(strLong), std::string(60, 'x'));
    EXPECT_EQ(HttpJobLabel("w." + std::string(70, 'x')), std::string(64, 'x'));
}

TEST_F(HttpJobTest, TheCallTextRightAlignsTheCodeAndEscapesItsTexts) {
    struct Case {
        int32_t nCode;
        const char* pszServer;
        const char* pszObject;
        const char* pszText;
    };
    for (const Case& c : {
             Case{0, "127.0.0.1", "/a.txt", R"(Fn(  0,"127.0.0.1","/a.txt"))"},
             Case{603, "h", "/o", R"(Fn(603,"h","/o"))"},
             Case{0, "h", R"(/a",Evil("x)", R"(Fn(  0,"h","/a\",Evil(\"x"))"},
             Case{0, R"(h\)", "/\n", R"(Fn(  0,"h\\","/\x0A"))"},
         }) {
        EXPECT_EQ(HttpJobCallText(m_nFn, c.nCode, c.pszServer, c.pszObject), c.pszText);
    }
    EXPECT_EQ(HttpJobCallText(Symbols.Count() + 5, 602, "h", "/o"), R"(#(602,"h","/o"))");
}

TEST_F(HttpJobTest, ScriptTextRunsOnTheMainThreadAndItsSenderWaits) {
    EXPECT_TRUE(RunScriptTextOnMain("Fn(1,\"s\",\"o\")"));
    EXPECT_EQ(Call("Code"), "1");
    bool bRan = false;
    std::thread sender([&] { bRan = RunScriptTextOnMain("Fn(2,\"s\",\"o\")"); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Call("Code") != "2" && std::chrono::steady_clock::now() < end) {
        platform::MainQueue().RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sender.join();
    EXPECT_TRUE(bRan);
    EXPECT_FALSE(RunScriptTextOnMain("Fn(("));
}

}  // namespace
