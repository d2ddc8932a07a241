// Transfers over real loopback connections: the listener served by raw peers whose bytes are
// checked against the wire table, the client against scripted servers, one client and one
// server in two processes, and the received-file follow-up, with the main frame faked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/world/Owner.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "net/VisitState.h"
#include "net/xfer/FileThing.h"
#include "net/xfer/XferConn.h"
#include "net/xfer/XferJob.h"
#include "net/xfer/XferMan.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/Clock.h"
#include "spaces/QfSpace.h"
#include "spaces/vhcall/VhHooks.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;
using basetest::CShellPortFake;
using platformtest::kHostLoopback;
using platformtest::kVisitorLoopback;

namespace {

// A loopback address other than kVisitorLoopback, so the access fake refuses bob when he connects
// from it.
const uint32_t kStranger = platform::MakeAddress(127, 0, 0, 4);
// Seven numbers: weekday, day, month, year, hour, minute, second, here Monday 1 June 2026 at
// 12:30:00. The weekday has to match the date, because tests set this time on a file and expect
// the same text back from DateOf.
constexpr char kDate[] = "1-1-6-2026-12-30-0";  // a Monday

// A file that can't be opened reads as an empty string, so comparing with "" would not show
// whether the file exists.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, const std::string& strContent) {
    // The temporary stream is flushed and closed at the end of this statement, so the listener or
    // client can read the whole file from the next line on.
    std::ofstream(path, std::ios::binary) << strContent;
}

// Everything the peer sends until it closes.
std::string ReceiveAll(platform::CSocket& sock) {
    std::string strAll;
    char buf[4096];
    // The time-outs keep a test from hanging when the other side holds the connection open. The
    // loop ends on a close, an error or a time-out alike and returns what has arrived so far.
    sock.SetTimeOuts(platformtest::kPeerWaitMs, platformtest::kPeerWaitMs);
    for (int n; (n = sock.Receive(buf, sizeof buf)) > 0;) strAll.append(buf, size_t(n));
    return strAll;
}

bool SendText(platform::CSocket& sock, const std::string& strText) {
    return platformtest::RawSendAll(sock.Descriptor(), strText.data(), strText.size());
}

// Gives the date in the form used on the wire, or an empty string if the file can't be opened.
// Checks against DateOf show agreement with FileTimeText; checks against kDate pin the text
// itself.
std::string DateOf(const fs::path& path) {
    platform::File file;
    if (!file.Open(path.string(), platform::File::modeRead)) return {};
    char szDate[64] = {};
    return FileTimeText(file, szDate, sizeof szDate);
}

// The whole recorded line must match, arguments included; a prefix is not enough.
bool Contains(const std::vector<std::string>& calls, const std::string& strCall) {
    return std::find(calls.begin(), calls.end(), strCall) != calls.end();
}

// Gives each test its own folders, registry values, port and main frame fake around an initialised
// transfer manager. The listener is not started here: tests that need it call StartXferServer
// themselves, after setting what it depends on.
class XferTransfer : public ::testing::Test {
protected:
    // The folders, the port and the access answer are in place before XferManInit, so no transfer
    // can start against half-made settings.
    void SetUp() override {
        platform::SetBaseFolder(m_base.Path());
        fs::create_directories(Space());
        fs::create_directories(Local());
        m_nPort = platformtest::FreePort(platform::kAnyAddress);
        ASSERT_TRUE(RegPutString("Communication", "Q7XFerPort", std::to_string(m_nPort)));
        // The least of the main frame's answers: bob may read and write in his space's folder
        // when he connects from his own address.
        m_shell.Set(&CShellPortFake::m_fnXferMayAccess,
                    [this](bool, const std::string& strUser,
                           uint32_t dwPeer) -> std::optional<std::string> {
                        // Both name and address count: bob from kStranger is refused, and so is
                        // eve from kVisitorLoopback. m_bAnyAddress lifts the address check but not
                        // the name check. An empty answer reaches the peer as 403.
                        if (strUser != "bob" || (dwPeer != kVisitorLoopback && !m_bAnyAddress))
                            return std::nullopt;
                        return Space().string();
                    });
        ASSERT_EQ(XferManInit(), 1);
    }
    void TearDown() override {
        // Transfers are ended first, while the folders and the fake they use still exist; the
        // members are destroyed after TearDown.
        XferManExit();
        // One test shortens this wait; putting it back keeps the change from reaching the next
        // test.
        SetXferMaxConnectWait(kXferSocketTimeOut);
        platform::SetBaseFolder({});
    }
    // The folder the listener serves to bob. Local() stands for the other side's disk, so a file
    // that turns up in the wrong one of the two shows at once.
    fs::path Space() const { return m_base.Path() / "space"; }
    fs::path Local() const { return m_base.Path() / "local"; }
    // The source address is chosen explicitly because the listener's answer depends on it, both
    // for named files and for handles.
    platform::CSocket Connect(uint32_t dwFrom = kVisitorLoopback) {
        return platformtest::ConnectFrom(dwFrom, kHostLoopback, m_nPort);
    }
    // One request to the listener and everything it answers.
    std::string Ask(const std::string& strRequest, uint32_t dwFrom = kVisitorLoopback) {
        // Fits requests after which the listener closes by itself, since ReceiveAll reads up to
        // the close. An upload needs a dialogue and is written out in its own tests.
        platform::CSocket sock = Connect(dwFrom);
        EXPECT_TRUE(sock.IsValid());
        EXPECT_TRUE(SendText(sock, strRequest));
        return ReceiveAll(sock);
    }
    // Waits until the fake recorded the call.
    bool WaitFor(const std::string& strCall) {
        return platformtest::PumpUntil([&] { return Contains(m_shell->m_rec.Calls(), strCall); });
    }

    // Members are destroyed in reverse order: the fake goes first, then the temporary folder, and
    // the registry scope last.
    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"xfer"};
    basetest::CPortFake<CShellPortFake> m_shell;
    uint16_t m_nPort = 0;
    // Set it before StartXferServer: the fake reads it without a lock while the listener is
    // answering requests.
    bool m_bAnyAddress = false;
};

// A served file is the status line, date, size and a fourth number, each ended by CRLF, then the
// bare content. For "abc" the size line is 3 and the three bytes follow with no terminator.
TEST_F(XferTransfer, AGetByNameIsServedByteForByte) {
    WriteFile(Space() / "a.txt", "abc");
    ASSERT_EQ(StartXferServer(), 1);
    EXPECT_EQ(Ask("R\\bob\\a.txt\r\n"),
              "200\r\n" + DateOf(Space() / "a.txt") + "\r\n3\r\n0\r\nabc");
    // The read permission must have been asked for with the requested name and the address the
    // connection really came from.
    EXPECT_TRUE(
        Contains(m_shell->m_rec.Calls(), "XferMayRead bob " + std::to_string(kVisitorLoopback)));
    // An empty file still gets the complete head, with size 0, so the peer can tell it from a
    // refusal.
    WriteFile(Space() / "empty.txt", "");
    EXPECT_EQ(Ask("R\\bob\\empty.txt\r\n"),
              "200\r\n" + DateOf(Space() / "empty.txt") + "\r\n0\r\n0\r\n");
}

// A refusal is three digits with no CRLF and no head. 403 covers denied access, unacceptable names
// and another peer's handle; 404 an acceptable name without a file; 406 a malformed request,
// unknown command or unknown handle.
TEST_F(XferTransfer, RefusedRequestsGetTheirBareStatus) {
    WriteFile(Space() / "a.txt", "abc");
    WriteFile(m_base.Path() / "secret.txt", "s");
    ASSERT_EQ(StartXferServer(), 1);
    // The handle is real but bound to kStranger, so the last case, asked from kVisitorLoopback,
    // must give 403 and not the 406 of an unknown handle.
    const int32_t nOther = CreateFileThingHandle(kStranger, (Space() / "a.txt").string(), "a.txt");
    struct Case {
        const char* pszWhy;
        std::string strRequest;
        uint32_t dwFrom;
        const char* pszStatus;
    };
    // Names with path parts expect 403 although no such file exists in the space, which shows that
    // the name is judged before the file is looked for. The first case names an existing file, so
    // there only the address can be the reason.
    for (const Case& c : std::initializer_list<Case>{
             {"a visitor but not at this address", "R\\bob\\a.txt\r\n", kStranger, "403"},
             {"no such visitor", "R\\eve\\a.txt\r\n", kVisitorLoopback, "403"},
             {"dots", "R\\bob\\..\r\n", kVisitorLoopback, "403"},
             {"a folder step", "R\\bob\\a/b\r\n", kVisitorLoopback, "403"},
             {"a drive", "R\\bob\\C:x\r\n", kVisitorLoopback, "403"},
             {"climbing", "R\\bob\\..secret.txt\r\n", kVisitorLoopback, "403"},
             {"a control character", "R\\bob\\a\x01.txt\r\n", kVisitorLoopback, "403"},
             {"a sent name with dots", "S\\bob\\..\r\n", kVisitorLoopback, "403"},
             {"missing", "R\\bob\\none.txt\r\n", kVisitorLoopback, "404"},
             {"no name", "R\\bob\r\n", kVisitorLoopback, "406"},
             {"unknown handle", "V\\bob\\12345\r\n", kVisitorLoopback, "406"},
             {"another command", "X\\bob\\a.txt\r\n", kVisitorLoopback, "406"},
             {"another peer's handle", "V\\bob\\" + std::to_string(nOther) + "\r\n",
              kVisitorLoopback, "403"},
         }) {
        SCOPED_TRACE(c.pszWhy);
        EXPECT_EQ(Ask(c.strRequest, c.dwFrom), c.pszStatus);
    }
    // A handle is used up by being served, so a refused attempt from the wrong peer must not
    // consume it.
    EXPECT_TRUE(IsFileThingHandle(nOther)) << "stays for its own peer";
    EXPECT_TRUE(fs::exists(m_base.Path() / "secret.txt"));
    EXPECT_EQ(LiveXferJobs(), 0);
}

// The handle itself is the permission: the fake would refuse the name "anyone", and the file lies
// outside the space folder. After one delivery the same request is answered like an unknown
// handle, with 406.
TEST_F(XferTransfer, AHandleIsServedOnceToItsPeer) {
    WriteFile(Local() / "offer.bin", "xyz");
    ASSERT_EQ(StartXferServer(), 1);
    const int32_t nHandle =
        CreateFileThingHandle(kVisitorLoopback, (Local() / "offer.bin").string(), "offer.bin");
    const std::string strRequest = "V\\anyone\\" + std::to_string(nHandle) + "\r\n";
    EXPECT_EQ(Ask(strRequest), "200\r\n" + DateOf(Local() / "offer.bin") + "\r\n3\r\n0\r\nxyz");
    EXPECT_EQ(Ask(strRequest), "406");
    EXPECT_FALSE(IsFileThingHandle(nHandle));
}

TEST_F(XferTransfer, ASentFileArrivesWithItsTimeAndAlias) {
    ASSERT_EQ(StartXferServer(), 1);
    // The alias is an optional fourth part of the request. Without it the follow-up receives an
    // empty alias, so its recorded line ends in a space.
    for (auto [pszRequest, pszAlias] :
         {std::pair{"S\\bob\\up.txt\r\n", ""}, std::pair{"S\\bob\\up2.txt\\1 2 3\r\n", "1 2 3"}}) {
        SCOPED_TRACE(pszRequest);
        platform::CSocket sock = Connect();
        ASSERT_TRUE(SendText(sock, pszRequest));
        char status[5] = {};
        // The listener agrees before any content is sent. Exactly five bytes are read, the length
        // of "200" with its CRLF, so that anything sent beyond them would show up in ReceiveAll
        // below.
        ASSERT_TRUE(platformtest::RawReceiveAll(sock.Descriptor(), status, 5));
        EXPECT_EQ(std::string(status, 5), "200\r\n");
        // The size is 4 for "wxyz". The 99 in the fourth place must make no difference to the
        // stored file.
        ASSERT_TRUE(SendText(sock, std::string(kDate) + "\r\n4\r\n99\r\nwxyz"));
        // Closing only the sending half marks the end of the content and leaves the socket
        // readable, so the test can check that the listener closes without a second reply.
        sock.Shutdown(platform::EShutdown::Send);
        EXPECT_EQ(ReceiveAll(sock), "");
        // Skips the six characters of the "S\bob\" prefix and stops at the next backslash or CR.
        // For up2.txt the stop is at index 13, and 13 - 6 gives the seven characters of the name.
        const std::string strName =
            std::string(pszRequest).substr(6, std::string(pszRequest).find_first_of("\\\r", 6) - 6);
        ASSERT_TRUE(
            WaitFor("XferFileReceived bob " + std::to_string(kVisitorLoopback) + " " +
                    (Space() / strName).string() + " " + pszAlias));
        EXPECT_EQ(ReadFile(Space() / strName), "wxyz");
        // The stored file carries the sender's time from the head, not the time of its arrival.
        EXPECT_EQ(DateOf(Space() / strName), kDate);
    }
}

TEST_F(XferTransfer, AShortContentLeavesNoFileOnTheServer) {
    ASSERT_EQ(StartXferServer(), 1);
    WriteFile(Space() / "keep.txt", "old");
    // The first head announces four bytes but three follow. The second has matching content but a
    // date of six numbers where seven are needed.
    for (const std::string& strHead : {std::string(kDate) + "\r\n4\r\n0\r\nabc",
                                       std::string("1-6-2026-12-30-0\r\n3\r\n0\r\nabc")}) {
        SCOPED_TRACE(strHead);
        platform::CSocket sock = Connect();
        ASSERT_TRUE(SendText(sock, "S\\bob\\keep.txt\r\n"));
        char status[5] = {};
        ASSERT_TRUE(platformtest::RawReceiveAll(sock.Descriptor(), status, 5));
        ASSERT_TRUE(SendText(sock, strHead));
        sock.Shutdown(platform::EShutdown::Send);
        ReceiveAll(sock);
        ASSERT_TRUE(WaitFor("ShowXferText " +
                            XferText(kIdsXferGetFailed, (Space() / "keep.txt").string())));
        // Emptied for the next pass, whose WaitFor would otherwise find this pass's message at
        // once and prove nothing.
        m_shell->m_rec.TakeCalls();
        // The file that was there is not lost, and no part of the new one is left.
        EXPECT_EQ(ReadFile(Space() / "keep.txt"), "old");
        // One entry means keep.txt alone, so no partial file under another name stays behind
        // either.
        EXPECT_EQ(std::distance(fs::directory_iterator(Space()), fs::directory_iterator()), 1);
    }
}

TEST_F(XferTransfer, TheTwentyFirstConnectionGets501WhenItSpeaks) {
    // Shortens the wait for the silent connection at the end of the test; TearDown restores the
    // usual value.
    SetXferMaxConnectWait(300);
    ASSERT_EQ(StartXferServer(), 1);
    std::vector<platform::CSocket> idle;
    // The sockets are kept in the vector because destroying one would close it and free its place
    // under the limit.
    for (int i = 0; i < kXferMaxConnections; ++i) idle.push_back(Connect());
    // The accept thread counts them as it takes them.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // a.txt does not exist here, so 404 would mean the request had been handled normally. 501
    // shows that the limit is applied before the file is looked for.
    EXPECT_EQ(Ask("R\\bob\\a.txt\r\n"), "501");
    // The 501 is an answer to a request; a surplus connection that sends nothing is just closed.
    platform::CSocket silent = Connect();
    EXPECT_EQ(ReceiveAll(silent), "") << "closed without a reply";
    idle.clear();
}

TEST_F(XferTransfer, TheExitEndsTransfersUnderWay) {
    ASSERT_EQ(StartXferServer(), 1);
    platform::CSocket sock = Connect();
    ASSERT_TRUE(SendText(sock, "S\\bob\\slow.txt\r\n"));
    char status[5] = {};
    ASSERT_TRUE(platformtest::RawReceiveAll(sock.Descriptor(), status, 5));
    // Announces 100 bytes but sends two and keeps the socket open, so the job is left waiting for
    // the rest when the exit comes.
    ASSERT_TRUE(SendText(sock, std::string(kDate) + "\r\n100\r\n0\r\nab"));
    const uint64_t nStart = platform::TickCount64();
    XferManExit();
    EXPECT_LT(platform::TickCount64() - nStart, 5000u) << "not the 30 s receive time-out";
    EXPECT_FALSE(fs::exists(Space() / "slow.txt"));
    EXPECT_EQ(LiveXferJobs(), 0);
    // TearDown calls XferManExit again, so the manager is initialised once more to give that call
    // something to end.
    ASSERT_EQ(XferManInit(), 1);
}

// A server that reads the request and answers with the script.
class CScriptedServer {
public:
    explicit CScriptedServer(std::string strReply) : m_strReply(std::move(strReply)) {
        // Started in the constructor body, when the members are already built: the listener exists
        // before the thread accepts, and Port() can be used right away.
        m_thread = std::thread([this] {
            platform::CSocket sock = m_listener.Accept();
            if (!sock.IsValid()) return;
            sock.SetTimeOuts(platformtest::kPeerWaitMs, platformtest::kPeerWaitMs);
            char c;
            // Read one byte at a time to stop exactly after the CRLF. A larger read could swallow
            // the start of an upload, which belongs in m_strRest.
            while (m_strRequest.find("\r\n") == std::string::npos && sock.Receive(&c, 1) == 1)
                m_strRequest += c;
            SendText(sock, m_strReply);
            // A script of the bare status line stands for an upload, so the content is collected.
            // After other scripts the socket closes at once, which is how the client sees a short
            // reply end.
            if (m_strReply == "200\r\n") m_strRest = ReceiveAll(sock);
        });
    }
    // Destroying a joinable std::thread terminates the program, so the thread is joined here even
    // if a test leaves early. Join may be called twice; the second call does nothing.
    ~CScriptedServer() { Join(); }
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }
    uint16_t Port() const { return m_listener.Port(); }
    std::string m_strRequest, m_strRest;

private:
    platformtest::CLoopbackListener m_listener;
    std::string m_strReply;
    std::thread m_thread;
};

// The caller holds the one reference and gives it back with ReleaseXferJob. For a get, strFile is
// the name on the server and strTarget the local path; for a send, strFile is the local path and
// strTarget the alias.
XferJob* ClientJob(const std::string& strFile, const std::string& strTarget) {
    XferJob* pJob = NewXferJob();
    pJob->m_nRefs = 1;
    pJob->m_nClient = 1;
    pJob->m_dwPeerAddr = kHostLoopback;
    pJob->m_strFile = strFile;
    pJob->m_strTarget = strTarget;
    return pJob;
}

TEST_F(XferTransfer, TheClientGetsAFileAndKeepsItsTime) {
    CScriptedServer server("200\r\n" + std::string(kDate) + "\r\n3\r\n5\r\nabc");
    XferJob* pJob = ClientJob("a.txt", (Local() / "a.txt").string());
    pJob->m_nGet = 1;
    // The transfer runs on the test's own thread, so its result, file and message can be checked
    // as soon as the call returns. The 5 in the fourth place of the head has no effect.
    EXPECT_EQ(XferGetFile(*pJob, "bob", server.Port()), 1);
    server.Join();
    EXPECT_EQ(server.m_strRequest, "R\\bob\\a.txt\r\n");
    EXPECT_EQ(ReadFile(Local() / "a.txt"), "abc");
    EXPECT_EQ(DateOf(Local() / "a.txt"), kDate);
    EXPECT_TRUE(
        Contains(m_shell->m_rec.Calls(),
                 "ShowXferText " + XferText(kIdsXferReceived, (Local() / "a.txt").string())));
    ReleaseXferJob(pJob);
}

TEST_F(XferTransfer, TheClientDeletesAFailedTarget) {
    struct Case {
        const char* pszWhy;
        std::string strReply;
    };
    // Too many bytes fail just like too few: with size 2, the three bytes "abc" are not cut to
    // fit.
    for (const Case& c : std::initializer_list<Case>{
             {"short by one byte", "200\r\n" + std::string(kDate) + "\r\n4\r\n0\r\nabc"},
             {"longer", "200\r\n" + std::string(kDate) + "\r\n2\r\n0\r\nabc"},
             {"six numbers", "200\r\n1-6-2026-12-30-0\r\n3\r\n0\r\nabc"},
             {"refused", "403"},
             {"no reply", ""},
         }) {
        SCOPED_TRACE(c.pszWhy);
        CScriptedServer server(c.strReply);
        XferJob* pJob = ClientJob("a.txt", (Local() / "t.txt").string());
        pJob->m_nGet = 1;
        // A handle other than 0 switches the request to the V form, which carries the number in
        // place of the file name.
        pJob->m_nHandle = 77;
        EXPECT_EQ(XferGetFile(*pJob, "bob", server.Port()), 0);
        server.Join();
        EXPECT_EQ(server.m_strRequest, "V\\bob\\77\r\n");
        EXPECT_TRUE(fs::is_empty(Local()));
        EXPECT_TRUE(
            Contains(m_shell->m_rec.TakeCalls(),
                     "ShowXferText " + XferText(kIdsXferGetFailed, (Local() / "t.txt").string())));
        ReleaseXferJob(pJob);
    }
}

// The request carries just the file name, not the local path, and the alias comes from the job's
// target. The head and content go out after the server's 200.
TEST_F(XferTransfer, TheClientSendsBothForms) {
    WriteFile(Local() / "up.txt", "hello");
    for (auto [pszAlias, pszRequest] :
         {std::pair{"", "S\\bob\\up.txt\r\n"}, std::pair{"4 5 6", "S\\bob\\up.txt\\4 5 6\r\n"}}) {
        CScriptedServer server("200\r\n");
        XferJob* pJob = ClientJob((Local() / "up.txt").string(), pszAlias);
        EXPECT_EQ(XferSendFile(*pJob, "bob", server.Port()), 1);
        server.Join();
        EXPECT_EQ(server.m_strRequest, pszRequest);
        EXPECT_EQ(server.m_strRest, DateOf(Local() / "up.txt") + "\r\n5\r\n0\r\nhello");
        ReleaseXferJob(pJob);
    }
}

TEST_F(XferTransfer, ACancelledSendStopsWithinOnePiece) {
    WriteFile(Local() / "big.bin", std::string(5 * kXferChunk, 'b'));
    CScriptedServer server("200\r\n");
    XferJob* pJob = ClientJob((Local() / "big.bin").string(), "");
    // Cancelled before the start, yet the request still goes out. The job must stop after one
    // piece of the five at the latest; the 64 extra bytes leave room for the head.
    pJob->m_nState = kXferCancelled;
    EXPECT_EQ(XferSendFile(*pJob, "bob", server.Port()), 0);
    server.Join();
    EXPECT_LE(server.m_strRest.size(), kXferChunk + 64);
    EXPECT_TRUE(
        Contains(m_shell->m_rec.Calls(),
                 "ShowXferText " + XferText(kIdsXferSendFailed, (Local() / "big.bin").string())));
    ReleaseXferJob(pJob);
}

// The real client in a child process fetches from and sends to the real listener here.
TEST_F(XferTransfer, TwoProcessesTransferBothWays) {
    WriteFile(Space() / "a.txt", "abc");
    // At 64 KiB a piece, 200000 bytes take four pieces, the last one partly filled, so the upload
    // covers more than a single write.
    WriteFile(Local() / "up.txt", std::string(200000, 'u'));
    // The child's connections leave from whichever loopback address the host picks.
    m_bAnyAddress = true;
    ASSERT_EQ(StartXferServer(), 1);
    const uint16_t nPort = m_nPort;
    const fs::path target = Local() / "got.txt";
    const fs::path source = Local() / "up.txt";
    // Forked after the listener has started. Only the forking thread lives on in the child, so the
    // parent alone serves, and calls recorded by the child's copy of the fake do not appear in
    // m_shell here.
    testsupport::CForkedChild child([nPort, target, source] {
        auto Job = [](std::string strFile, std::string strTarget) {
            XferJob* pJob = NewXferJob();
            pJob->m_nRefs = 1;
            pJob->m_dwPeerAddr = kHostLoopback;
            pJob->m_strFile = std::move(strFile);
            pJob->m_strTarget = std::move(strTarget);
            return pJob;
        };
        XferJob* pGet = Job("a.txt", target.string());
        XferJob* pSend = Job(source.string(), "7 8 9");
        const int nGot = XferGetFile(*pGet, "bob", nPort);
        const int nSent = XferSendFile(*pSend, "bob", nPort);
        // The exit code is the only result the child hands back: 0 if both transfers succeeded.
        return nGot == 1 && nSent == 1 ? 0 : 1;
    });
    (void)child;
    ASSERT_TRUE(platformtest::PumpUntil([&] { return child.Ended().has_value(); }));
    EXPECT_EQ(child.Ended(), 0);
    EXPECT_EQ(ReadFile(target), "abc");
    EXPECT_EQ(DateOf(target), DateOf(Space() / "a.txt"));
    // Under the address the write was granted to.
    const std::vector<std::string> calls = m_shell->m_rec.Calls();
    const auto granted = std::find_if(calls.begin(), calls.end(), [](const std::string& s) {
        return s.starts_with("XferMayWrite bob ");
    });
    ASSERT_NE(granted, calls.end());
    // "XferMayWrite bob " is 17 characters long, so substr(17) leaves the address as text. The
    // follow-up must name that same address, whichever one the host picked.
    ASSERT_TRUE(WaitFor("XferFileReceived bob " + granted->substr(17) + " " +
                        (Space() / "up.txt").string() + " 7 8 9"));
    EXPECT_EQ(ReadFile(Space() / "up.txt"), std::string(200000, 'u'));
}

}  // namespace

namespace {

// The transfer log's lines, with the objects' addresses as "@".
class CXferLogCapture {
public:
    explicit CXferLogCapture(const fs::path& folder) : m_path(folder / "xfer.log") {
        m_pPrev = SetProgramLog(
            EProgramLog::Xfer,
            std::make_shared<CLogFile>(m_path.c_str(), kLogNoStamp, true, kLogMaxAtOpen,
                                       kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning, false));
    }
    ~CXferLogCapture() { SetProgramLog(EProgramLog::Xfer, m_pPrev); }
    std::string Text() const {
        std::string strText = ReadFile(m_path);
        // npos is the largest size_t, so min picks the nearer of the two tags and gives npos only
        // when neither is left.
        for (size_t i = 0;
             (i = std::min(strText.find("XC ", i), strText.find("XS ", i))) != std::string::npos;) {
            // Stepping past the tag makes every round advance, even when nothing is replaced.
            i += 3;
            size_t j = i;
            while (j < strText.size() && std::isxdigit(static_cast<unsigned char>(strText[j]))) ++j;
            // Only a run of hex digits followed by a space is replaced. "XC 55d0c8 NO CON" becomes
            // "XC @ NO CON", while "XS StartAccept" stays as it is because S is not a hex digit.
            if (j > i && j < strText.size() && strText[j] == ' ') strText.replace(i, j - i, "@");
        }
        return strText;
    }

private:
    fs::path m_path;
    std::shared_ptr<CLogFile> m_pPrev;
};

TEST_F(XferTransfer, WithoutAListenerTheGetShows917AndTheSendNothing) {
    CXferLogCapture log(m_base.Path());
    const uint16_t nPort = platformtest::FreePort(kHostLoopback);
    WriteFile(Local() / "t.txt", "kept");
    XferJob* pGet = ClientJob("a.txt", (Local() / "t.txt").string());
    pGet->m_nGet = 1;
    EXPECT_EQ(XferGetFile(*pGet, "bob", nPort), 0);
    // Without a connection the get must leave a file already at the target path alone.
    EXPECT_EQ(ReadFile(Local() / "t.txt"), "kept") << "untouched";
    XferJob* pSend = ClientJob((Local() / "t.txt").string(), "");
    EXPECT_EQ(XferSendFile(*pSend, "bob", nPort), 0);
    // Comparing the whole list proves the silence of the send: the get's message is the only call
    // recorded.
    EXPECT_EQ(m_shell->m_rec.Calls(),
              std::vector<std::string>{"ShowXferText " +
                                       XferText(kIdsXferGetFailed, (Local() / "t.txt").string())});
    const std::string strLog = log.Text();
    // The two spaces after "from" are an empty field: ClientJob gives the job no name for the
    // host.
    EXPECT_NE(strLog.find("XC @ R bob a.txt from  at 127.0.0.2:" + std::to_string(nPort)),
              std::string::npos)
        << strLog;
    EXPECT_NE(strLog.find("XC @ NO CON\n"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("XC @ S bob " + (Local() / "t.txt").string()), std::string::npos)
        << strLog;
    ReleaseXferJob(pGet);
    ReleaseXferJob(pSend);
}

TEST_F(XferTransfer, TheServerLogsItsRefusals) {
    CXferLogCapture log(m_base.Path());
    ASSERT_EQ(StartXferServer(), 1);
    Ask("R\\bob\\..\r\n");
    Ask("R\\bob\r\n");
    Ask("X\\bob\\a\r\n");
    Ask("R\\bob\\none.txt\r\n");
    const std::string strLog = log.Text();
    // The strings ending in a newline must match up to the end of their line. The NF entry stops
    // earlier, so whatever follows it in the log is left open.
    for (const char* pszLine : {"XS StartAccept\n", "XS @ Cmd R bob ..\n", "XS @ access denied\n",
                                "XS @ bad cmd R\\bob\n", "XS unknown cmd X\n", "XS @ NF "})
        EXPECT_NE(strLog.find(pszLine), std::string::npos) << pszLine << "\n" << strLog;
}

// A get job started while visiting runs on its own thread against the visited host's listener
// and enters and leaves the client list; a handle job with port -1 uses our own port.
TEST_F(XferTransfer, StartedJobsRunOnTheirThreads) {
    WriteFile(Space() / "a.txt", "abc");
    WriteFile(Local() / "offer.txt", "off");
    m_bAnyAddress = true;
    ASSERT_EQ(StartXferServer(), 1);
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    spaces.Set(&basetest::CSpacesPortFake::m_fnUserName, [] { return std::string("bob"); });
    std::vector<std::pair<uint32_t, std::string>> notices;
    std::mutex lock;
    // Notices can come from several job threads at once, hence the lock. Server-side jobs of this
    // same process report here too and are filtered out by m_nClient.
    SetXferNoticeSink([&](uint32_t nMessage, const CXferNotice& notice) {
        std::lock_guard guard(lock);
        if (notice.pJob->m_nClient) notices.emplace_back(nMessage, notice.strKey);
    });
    SetVisitConnected(true);
    SetXferVisitedHost(CXferVisitedHost{kHostLoopback, int32_t(m_nPort), "Hostel"});
    EXPECT_EQ(StartRemoteGetFile("a.txt", (Local() / "a.txt").string(), 7), 1);
    const int32_t nHandle = CreateFileThingHandle(platform::MakeAddress(127, 0, 0, 1),
                                                  (Local() / "offer.txt").string(), "offer.txt");
    EXPECT_EQ(StartHandleGetFile("Ann", kHostLoopback, nHandle, (Local() / "got.txt").string(), -1),
              1);
    EXPECT_TRUE(platformtest::PumpUntil([&] {
        std::lock_guard guard(lock);
        // Two client jobs with two notices each, one on entering the list and one on leaving it.
        return notices.size() == 4;
    }));
    SetVisitConnected(false);
    SetXferVisitedHost(std::nullopt);
    // The sink refers to the local vector and mutex, so it is removed before they go out of scope.
    // After that the vector is read without the lock.
    SetXferNoticeSink(nullptr);
    EXPECT_EQ(ReadFile(Local() / "a.txt"), "abc");
    EXPECT_EQ(ReadFile(Local() / "got.txt"), "off");
    // The key is the visited host's name for the remote get and the given person's name for the
    // handle get.
    EXPECT_EQ(std::count(notices.begin(), notices.end(),
                         std::pair<uint32_t, std::string>{1125, "Hostel"}),
              1);
    EXPECT_EQ(
        std::count(notices.begin(), notices.end(), std::pair<uint32_t, std::string>{1125, "Ann"}),
        1);
}

// Without an active user a job's request carries the nickname of the owner's description, the
// name the peer knows this client by; an active user's name goes before it.
TEST_F(XferTransfer, AJobWithoutAUserSendsTheOwnersNickname) {
    m_bAnyAddress = true;
    CXferLogCapture log(m_base.Path());
    ASSERT_EQ(StartXferServer(), 1);
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    std::string strUser;
    // Captured by reference, so the loop below changes the active user without setting the fake
    // again.
    spaces.Set(&basetest::CSpacesPortFake::m_fnUserName, [&] { return strUser; });
    CActorDesc* pDesc = OwnerMakeActorDesc(false, false);
    ASSERT_NE(pDesc, nullptr);
    snprintf(pDesc->m_szNickname, sizeof pDesc->m_szNickname, "%s", "Nicky");
    SetVisitConnected(true);
    SetXferVisitedHost(CXferVisitedHost{kHostLoopback, int32_t(m_nPort), "Hostel"});
    // Neither transfer can succeed: the fake refuses Nicky, and bob's space has no a.txt. The
    // listener logs the command it received, and that line is all the test needs.
    for (const auto& [pszUser, pszSent] :
         {std::pair{"", "Cmd R Nicky a.txt"}, std::pair{"bob", "Cmd R bob a.txt"}}) {
        strUser = pszUser;
        EXPECT_EQ(StartRemoteGetFile("a.txt", (Local() / "a.txt").string(), 0), 1);
        EXPECT_TRUE(platformtest::PumpUntil(
            [&] { return log.Text().find(pszSent) != std::string::npos; }))
            << log.Text();
    }
    SetVisitConnected(false);
    SetXferVisitedHost(std::nullopt);
    OwnerReleaseDesc();
}

}  // namespace

namespace {

// The progress window is redrawn at most every 100 ms and once at the end, with the job's counts
// and pace filled in.
TEST_F(XferTransfer, TheProgressWindowIsRedrawnSparingly) {
    // 8 MiB is 128 pieces of 64 KiB, enough to tell a redraw for each piece from one held back by
    // time.
    constexpr int32_t kSize = 8 << 20;
    CScriptedServer server("200\r\n" + std::string(kDate) + "\r\n" + std::to_string(kSize) +
                           "\r\n0\r\n" + std::string(size_t(kSize), 'p'));
    XferJob* pJob = ClientJob("p.bin", (Local() / "p.bin").string());
    pJob->m_nGet = 1;
    int nRedraws = 0;
    int32_t nLastDone = -1;
    pJob->SetProgressWindow([&](XferJob& job) {
        ++nRedraws;
        nLastDone = job.m_nDone;
    });
    const uint64_t nStart = platform::TickCount64();
    EXPECT_EQ(XferGetFile(*pJob, "bob", server.Port()), 1);
    const uint64_t nElapsed = platform::TickCount64() - nStart;
    server.Join();
    EXPECT_GE(nRedraws, 1);
    // One redraw per full 100 ms, plus two for the edges: a transfer of 250 ms may redraw at most
    // four times.
    EXPECT_LE(uint64_t(nRedraws), nElapsed / 100 + 2) << "not one per 64 KiB piece";
    // The last redraw must show the full count, even if it falls within 100 ms of the one before.
    EXPECT_EQ(nLastDone, kSize);
    EXPECT_EQ(pJob->m_nTotal, kSize);
    EXPECT_EQ(pJob->m_nSecondsLeft, 0);
    // The callback refers to this test's locals, so it is detached before the job is released.
    pJob->SetProgressWindow(nullptr);
    ReleaseXferJob(pJob);
}

// A get job whose host never answers ends with the exit, not with the 30 s time-out.
TEST_F(XferTransfer, TheExitEndsAClientJobThatWaits) {
    platformtest::CLoopbackListener mute;
    SetVisitConnected(true);
    SetXferVisitedHost(CXferVisitedHost{mute.Address(), int32_t(mute.Port()), "Mute"});
    ASSERT_EQ(StartRemoteGetFile("a.txt", (Local() / "a.txt").string(), 0), 1);
    // Accepting here proves that the job has connected before the exit is called. The socket stays
    // open, since closing it would end the job without the exit's help.
    platform::CSocket accepted = mute.Accept();
    ASSERT_TRUE(accepted.IsValid());
    const uint64_t nStart = platform::TickCount64();
    XferManExit();
    EXPECT_LT(platform::TickCount64() - nStart, 5000u);
    SetVisitConnected(false);
    SetXferVisitedHost(std::nullopt);
    EXPECT_TRUE(fs::is_empty(Local()));
    EXPECT_EQ(LiveXferJobs(), 0);
    ASSERT_EQ(XferManInit(), 1);
}

}  // namespace
