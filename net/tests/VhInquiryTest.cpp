// Peer inquiries, HTTP and transfers as scripts reach them: the porter of this process asked from
// a script thread, documents fetched from Python's http.server over loopback, the ".EXE" rule,
// the URL parser, the authorisation text and the transfer rows' answers.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actors/world/Actor.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "net/HttpJob.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/VisSock.h"
#include "net/tests/VhNetFixture.h"
#include "net/wire/PeerWire.h"
#include "platform/testing/BareCrypto.h"
#include "platform/testing/LoopbackPeer.h"
#include "scene/SceneEnter.h"
#include "script/runtime/SimArray.h"
#include "testsupport/Subprocess.h"

namespace {

using platformtest::kHostLoopback;
using platformtest::kPeerWaitMs;
using platformtest::kVisitorLoopback;
using platformtest::PumpUntil;

std::string VhInquiryReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VhInquiryTest : public nettest::CVhNetTest {
protected:
    // Fetched joins its three arguments with blanks into the extern "fetched", and LastFetch reads
    // it back. Until the callback has run, LastFetch gives NIL, which is what the asynchronous
    // test waits on.
    const char* Scripts() const override {
        return "FUNCTION Fetched(code, server, object)\nEXTERN fetched\n"
               "fetched := Str(code) + \" \" + server + \" \" + object\nRETURN 0\n"
               "FUNCTION LastFetch\nEXTERN fetched\nRETURN fetched\n";
    }
    // Jobs are ended before the base class takes the script system down, since the end of a job
    // calls a script routine.
    void TearDown() override {
        HttpJobsExit();
        SetVhHttpPort(0);
        SetOwnAddress(LoopbackAddress());
        nettest::CVhNetTest::TearDown();
    }
    // Python's http.server serving the folder on a free port of 127.0.0.2, once it answers.
    std::unique_ptr<testsupport::CChildProcess> StartServer(const std::filesystem::path& folder,
                                                            uint16_t& nPort) {
        // The port is picked before the child starts, because its command line needs the number;
        // the caller gets it back through nPort for SetVhHttpPort.
        nPort = platformtest::FreePort(kHostLoopback);
        auto pServer = std::make_unique<testsupport::CChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.2",
                                     std::to_string(nPort), "--directory", folder.string()});
        EXPECT_TRUE(pServer->Started());
        const auto start = std::chrono::steady_clock::now();
        // Each probe is a real connection, dropped at once as a temporary. A started process does
        // not listen yet, so only a successful connect shows that a fetch can follow.
        while (!platformtest::ConnectFrom(kVisitorLoopback, kHostLoopback, nPort).IsValid()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
                // Not a fatal assertion: those return without a value, which gtest allows only in
                // void functions. The child is still handed back, so the caller can kill it.
                ADD_FAILURE() << "the server did not start";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return pServer;
    }
    // HTTPParseURL writes its two results into an array the caller passes; this builds one, with
    // element 0 for the server and element 1 for the object.
    CPoly Pair(CPoly a, CPoly b) {
        const CPoly values[] = {a, b};
        return ArrayBuildFrom(CurrentRuntimeThread(), values, 2);
    }
};

TEST_F(VhInquiryTest, PingOfTheOwnAddressAnswersWithoutTraffic) {
    SetOwnAddress(kVisitorLoopback);
    platformtest::CLoopbackListener listener(kVisitorLoopback);
    // Any inquiry that did go out would use the porter port, so pointing it at the listener makes
    // such a connection visible.
    SetPorterPort(listener.Port());
    MarkLogs();
    EXPECT_EQ(SysText("TessarandPing", {Int(kVisitorLoopback)}), "TRUE");
    EXPECT_EQ(SysText("TessarandPing", {Str("127.0.0.3")}), "TRUE") << "a dotted text";
    // The extended ping tells the cases apart by number: 1 for the own address here, 4 for a
    // porter that answers in the next test.
    EXPECT_EQ(SysText("TessarandPingEx", {Int(kVisitorLoopback)}), "1");
    // The version inquiry refuses the own address.
    EXPECT_EQ(Bytes(Sys("TessarandVer", {Int(kVisitorLoopback)})), "");
    // One check after the calls covers them all, as a connection made earlier would still be
    // waiting in the listener's backlog.
    EXPECT_FALSE(listener.Accept(100).IsValid()) << "no connection was made";
    EXPECT_NE(NewNet().find("SelfPing!"), std::string::npos);
    SetPorterPort(0);
}

// This client's porter answers "C": 4, asked from a script thread while the main thread runs
// the porter's notices.
TEST_F(VhInquiryTest, PingExOfARunningPorterIsFour) {
    CUserSettings settings;
    settings.m_nTimeOut = 5000;
    SetUserSettings(settings);
    SetClientOnline(true);
    SetOwnAddress(kVisitorLoopback);
    SetPorterPort(platformtest::FreePort(platform::kAnyAddress));
    ASSERT_EQ(PorterInit(), 1);
    const SysfuncRecord* pRecord = SysfuncLookupName("TessarandPingEx");
    ASSERT_NE(pRecord, nullptr);
    // The runtime thread is fetched here and handed over by reference, because the handler runs on
    // another thread. Sys would call CurrentRuntimeThread on whichever thread it runs.
    RuntimeThread& thread = CurrentRuntimeThread();
    // -1 means no answer yet. It is atomic because the script thread writes it while the main
    // thread polls it between tasks.
    std::atomic<int> nResult{-1};
    std::thread script([&] {
        CPoly args[3] = {CPoly::Int(int32_t(kHostLoopback)), CPoly::Int(3000), CPoly::Nil()};
        nResult = pRecord->m_pHandler(thread, args, 3).IntValue();
    });
    EXPECT_TRUE(PumpUntil([&] { return nResult != -1; }));
    script.join();
    EXPECT_EQ(nResult, 4);
    EXPECT_EQ(PorterExit(), 1);
    // With the porter ended, the notices are stopped first and the queue drained after, so no
    // porter task is left to run once the settings below are reset.
    platform::StopSocketNotices();
    platform::MainQueue().RunPending();
    SetPorterPort(0);
    SetClientOnline(false);
    SetUserSettings(CUserSettings{});
}

TEST_F(VhInquiryTest, ParseUrlSplitsHttpAddressesOnly) {
    struct CCase {
        const char* pszUrl;
        const char* pszResult;
        const char* pszServer;
        const char* pszObject;
    };
    const CCase kCases[] = {
        {"http://srv", "TRUE", "srv", "/"},
        {"HTTP://Srv.example:81/a/b?c=1", "TRUE", "Srv.example:81", "/a/b?c=1"},
        {"hTtP://x/", "TRUE", "x", "/"},
        {"ftp://x", "FALSE", "", ""},
        {"http:/x", "FALSE", "", ""},
        {"srv/http://", "FALSE", "", ""},
    };
    for (const CCase& c : kCases) {
        // A fresh array for each case, so the empty strings expected after a refusal cannot be
        // confused with results of the case before.
        CPolyRoot arr(CurrentRuntimeThread(), Pair(Str(""), Str("")));
        EXPECT_EQ(SysText("HTTPParseURL", {Str(c.pszUrl), arr.Value()}), c.pszResult) << c.pszUrl;
        EXPECT_EQ(Bytes(arr->Head()->m_pElements[0]), c.pszServer) << c.pszUrl;
        EXPECT_EQ(Bytes(arr->Head()->m_pElements[1]), c.pszObject) << c.pszUrl;
    }
    // An array of one element has no room for the object, so even a good address gives FALSE.
    const CPoly one[] = {Str("")};
    CPolyRoot small(CurrentRuntimeThread(), ArrayBuildFrom(CurrentRuntimeThread(), one, 1));
    EXPECT_EQ(SysText("HTTPParseURL", {Str("http://srv/"), small.Value()}), "FALSE");
    EXPECT_EQ(SysText("HTTPParseURL", {Int(5), Pair(Str(""), Str(""))}), "FALSE");
    // Each part is cut at 1024 characters.
    CPolyRoot arr(CurrentRuntimeThread(), Pair(Str(""), Str("")));
    // The server part is 2000 characters long and the object 2001 with its slash; both come back
    // as 1024, and the answer is still TRUE.
    const std::string strLong(2000, 'a');
    EXPECT_EQ(SysText("HTTPParseURL", {Str("http://" + strLong + "/" + strLong), arr.Value()}),
              "TRUE");
    EXPECT_EQ(Bytes(arr->Head()->m_pElements[0]).size(), 1024u);
    EXPECT_EQ(Bytes(arr->Head()->m_pElements[1]).size(), 1024u);
}

TEST_F(VhInquiryTest, AProgramFileIsNeverFetchedFromAnOrdinaryServer) {
    platformtest::CLoopbackListener listener(kHostLoopback);
    SetVhHttpPort(listener.Port());
    // The names differ only in case and all three are refused, so the ending is compared without
    // regard to case. The refusal is an empty text, not a script exception.
    for (const char* pszName : {"x.exe", "X.EXE", "y.Exe"}) {
        EXPECT_EQ(Bytes(Sys("HTTPGetFile",
                            {Str("127.0.0.2"), Str("/x.exe"), ProgramPath(pszName), Int(2000)})),
                  "")
            << pszName;
    }
    // The setting names the one server; another one is refused still.
    RegPutString("Communication", "ExeDownloadServer", "127.0.0.9");
    EXPECT_EQ(Bytes(Sys("HTTPGetFile",
                        {Str("127.0.0.2"), Str("/x.exe"), ProgramPath("x.exe"), Int(2000)})),
              "");
    EXPECT_FALSE(listener.Accept(100).IsValid()) << "no connection was made";
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "x.exe"));
    // A target outside the program folder is the guard's error before anything else.
    EXPECT_TRUE(Refused("HTTPGetFile", {Str("127.0.0.2"), Str("/"), Str("/tmp/elsewhere.txt")}));
}

// Python's http.server answers the simple request with the bare file, and closes: the file holds
// exactly the served bytes, in the target given or in a new temporary file.
TEST_F(VhInquiryTest, AFileFetchedFromARealServerHoldsTheServedBytes) {
    const std::filesystem::path served = m_folder.Path() / "served";
    std::filesystem::create_directories(served);
    std::string strBody;
    // As 7 is odd, i * 7 % 256 runs through all 256 byte values before repeating: 0, 7, 14 and so
    // on up to 252 at i = 36, then 3. Zero bytes and line ends are therefore among the 30000, and
    // text handling anywhere on the way would show.
    for (int i = 0; i < 30000; ++i) strBody += char(i * 7 % 256);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server can be asked for it.
    std::ofstream(served / "doc.bin", std::ios::binary) << strBody;
    uint16_t nPort = 0;
    std::unique_ptr<testsupport::CChildProcess> pServer = StartServer(served, nPort);
    SetVhHttpPort(nPort);

    const std::string strTarget = ProgramFolder() + "got.bin";
    // On success the row answers the path of the file it wrote, here the target just as it was
    // passed in.
    EXPECT_EQ(
        Bytes(Sys("HTTPGetFile", {Str("127.0.0.2"), Str("/doc.bin"), Str(strTarget), Int(5000)})),
        strTarget);
    EXPECT_EQ(VhInquiryReadFile(m_folder.Path() / "got.bin"), strBody);

    // NIL as the target makes the row choose a file itself, and its answer is the only way to
    // learn the name. The test removes that file.
    const std::string strTemp =
        Bytes(Sys("HTTPGetFile", {Str("127.0.0.2"), Str("/doc.bin"), CPoly::Nil(), Int(5000)}));
    ASSERT_NE(strTemp, "");
    EXPECT_TRUE(std::filesystem::path(strTemp).filename().string().starts_with("TS"));
    EXPECT_EQ(VhInquiryReadFile(strTemp), strBody);
    std::filesystem::remove(strTemp);
    pServer->Kill();
    pServer->Wait();
}

// The job runs on a thread of its own; its end calls the routine on the main thread.
TEST_F(VhInquiryTest, AnAsynchronousFetchCallsTheRoutineWhenTheFileIsThere) {
    const std::filesystem::path served = m_folder.Path() / "served";
    std::filesystem::create_directories(served);
    std::ofstream(served / "page.txt", std::ios::binary) << "the page";
    uint16_t nPort = 0;
    std::unique_ptr<testsupport::CChildProcess> pServer = StartServer(served, nPort);
    SetVhHttpPort(nPort);
    // TRUE only says that the job was taken on; how the fetch went arrives later as the first
    // argument of the routine.
    EXPECT_EQ(SysText("HTTPGetFileAsync", {Str("127.0.0.2"), Str("/page.txt"),
                                           ProgramPath("page.txt"), Str("Fetched")}),
              "TRUE");
    EXPECT_TRUE(PumpUntil([&] { return Call("LastFetch") != "NIL"; }));
    // The routine gets the result code, the server and the object in that order, 0 being the code
    // of this successful fetch. The file is already complete when it runs.
    EXPECT_EQ(Call("LastFetch"), "0 127.0.0.2 /page.txt");
    EXPECT_EQ(VhInquiryReadFile(m_folder.Path() / "page.txt"), "the page");
    // The program-file rule and the guards hold here too.
    EXPECT_EQ(SysText("HTTPGetFileAsync", {Str("127.0.0.2"), Str("/x"), ProgramPath("x.exe")}),
              "FALSE");
    EXPECT_TRUE(Refused("HTTPGetFileAsync", {Str("127.0.0.2"), Str("/x"), Str("/tmp/x.txt")}));
    EXPECT_EQ(SysText("HTTPGetFileAsync", {Int(1), Str("/x"), ProgramPath("y.txt")}), "FALSE");
    // No job may still be running when the server is killed below.
    EXPECT_TRUE(WaitHttpJobs(kPeerWaitMs));
    pServer->Kill();
    pServer->Wait();
}

TEST_F(VhInquiryTest, NoServerGivesEmpty) {
    // A free port with nothing listening on it: the connection fails and the row answers empty
    // instead of raising.
    SetVhHttpPort(platformtest::FreePort(kHostLoopback));
    EXPECT_EQ(
        Bytes(Sys("HTTPGetFile", {Str("127.0.0.2"), Str("/"), ProgramPath("n.txt"), Int(1000)})),
        "");
    EXPECT_EQ(Bytes(Sys("HTTPGetFile", {Int(3), Str("/")})), "") << "a server that is no text";
}

TEST_F(VhInquiryTest, AuthorizationEncodesTheWholeText) {
    // "user:pass" is 9 bytes and so encodes to 12 characters without padding. The row returns the
    // bare encoding, with no scheme word in front.
    EXPECT_EQ(Bytes(Sys("HTTPCreateAuthorization", {Str("user"), Str("pass")})), "dXNlcjpwYXNz");
    const std::string strUser(30, 'u'), strPassword(29, 'p');
    const std::string strJoined = strUser + ":" + strPassword;
    ASSERT_EQ(strJoined.size(), 60u);
    // 60 bytes make 20 groups of three, hence 80 characters; the buffer has one more, and resize
    // cuts it to the length the encoder reports.
    std::string strExpected(4 * ((strJoined.size() + 2) / 3) + 1, '\0');
    strExpected.resize(platform::testing::BareBase64Encode(
        reinterpret_cast<const uint8_t*>(strJoined.data()), strJoined.size(), strExpected.data()));
    EXPECT_EQ(Bytes(Sys("HTTPCreateAuthorization", {Str(strUser), Str(strPassword)})), strExpected);
}

TEST_F(VhInquiryTest, TheRemoteAndTransferRowsGiveTheirFixedAnswers) {
    CPolyRoot info(CurrentRuntimeThread(), Sys("GetRemHouseInfo", {Int(kHostLoopback)}));
    // Fatal checks, because the loop below indexes five elements of the array and must not run on
    // another value.
    ASSERT_EQ(info->Tag(), kPolyArray);
    ASSERT_EQ(info->Head()->m_nCount, 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(Bytes(info->Head()->m_pElements[i]), "");
    for (const char* pszName : {"GetRemHomepageInfo", "GetRemEmailAddress", "GetRemOwnerName"})
        EXPECT_EQ(Bytes(Sys(pszName, {Int(kHostLoopback)})), "") << pszName;
    // At home there is no visited host to fetch from; both names pass their guards first.
    EXPECT_EQ(SysText("RemoteGetFile", {ProgramPath("a.txt"), ProgramPath("b.txt")}), "FALSE");
    // An ".exe" target raises the guard's error here even inside the program folder, whereas
    // HTTPGetFile answers such a target with an empty text.
    EXPECT_TRUE(Refused("RemoteGetFile", {ProgramPath("a.txt"), ProgramPath("run.exe")}));
    EXPECT_TRUE(Refused("RemoteGetFile", {Str("/etc/passwd"), ProgramPath("b.txt")}));
    EXPECT_EQ(SysText("RemoteSendFile", {Int(kHostLoopback), ProgramPath("a.txt")}), "FALSE");
    EXPECT_EQ(SysText("XferCheckHealth"), "TRUE");
    EXPECT_EQ(SysText("XferGetNrJobs", {CPoly::Bool(1)}), "0");
    EXPECT_EQ(SysText("XFerVis"), "FALSE");
    // Not visiting and no space open: nothing fails.
    MarkLogs();
    EXPECT_EQ(SysText("CheckHealth"), "TRUE");
    EXPECT_EQ(NewNet().find("Remote resp time"), std::string::npos);
}

// While visiting, the visited host is pinged first: its answer time or its silence goes to the
// log window, and a host that does not answer 'P' fails the check.
TEST_F(VhInquiryTest, CheckHealthWhileVisitingPingsTheHost) {
    basetest::CPortFake<basetest::CShellPortFake> shell;
    SetOwnAddress(kVisitorLoopback);
    for (const uint8_t nAnswer : {uint8_t('P'), uint8_t('Q')}) {
        SCOPED_TRACE(char(nAnswer));
        platformtest::CLoopbackListener listener(kHostLoopback);
        // The host needs its own thread, since CheckHealth blocks this one until the answer comes.
        std::thread host([&] {
            platform::CSocket sock = listener.Accept(kPeerWaitMs);
            uint8_t header[wire::kHeaderLength];
            if (TimedReceiveThd(sock, header, sizeof header, kPeerWaitMs) != 1) return;
            std::array<uint8_t, kPingAckSize> ack{};
            // Only the first byte of the acknowledgement differs between the rounds; the rest
            // stays zero. 'Q' is thus an answer of full length that still counts as no connection.
            ack[0] = nAnswer;
            sock.Send(ack.data(), ack.size());
            char rest[64];
            // Holds the host's end open after the answer; the wait ends when the visitor sends
            // more, when it closes, or when the time is up.
            sock.WaitReadable(kPeerWaitMs);
            sock.Receive(rest, sizeof rest);
        });
        CSceneLocation& loc = SceneLocation();
        loc.pVisSock = CVisSock::NewVisitorSide("Hosta", kHostLoopback, {}, listener.Port(), -1);
        ASSERT_EQ(loc.pVisSock->Connect(false), 1);
        loc.bVisiting = true;
        // Drops what connecting recorded, so that the calls taken after the check are its own.
        shell->m_rec.TakeCalls();
        EXPECT_EQ(SysText("CheckHealth", {Int(1000)}), nAnswer == 'P' ? "TRUE" : "FALSE");
        const std::vector<std::string> calls = shell->m_rec.TakeCalls();
        // One line of kind 6: the answer time, or no connection.
        std::vector<std::string> lines;
        // 18 is the length of "LogViewAddLines 6 ", which leaves just the logged text.
        for (const std::string& strCall : calls)
            if (strCall.starts_with("LogViewAddLines 6 ")) lines.push_back(strCall.substr(18));
        ASSERT_EQ(lines.size(), 1u);
        const bool bLogged = nAnswer == 'P' ? lines[0].starts_with("Remote resp time = ") &&
                                                  lines[0].ends_with(" msec")
                                            : lines[0] == "No connection to the remote";
        EXPECT_TRUE(bLogged);
        // The scene lets go of the socket before the join, because the host thread may still be
        // waiting on that connection. The join must come before the round ends, as the thread uses
        // the round's listener and nAnswer by reference.
        loc.bVisiting = false;
        loc.pVisSock.reset();
        host.join();
    }
}

}  // namespace
