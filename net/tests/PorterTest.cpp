// The porter over real loopback connections: the listener on a free port of any address, peers
// connecting from addresses of their own, this thread as the main thread that runs the accept
// notices. The shell is a recording fake; the spaces, the owner and the settings are real.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorDescRecord.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "base/program/Version.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/tests/PeerLinkFixture.h"
#include "platform/net/SocketNotices.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Room.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using basetest::CPortFake;
using basetest::CShellPortFake;
using platformtest::kHostLoopback;
using platformtest::kPeerWaitMs;
using platformtest::PumpUntil;
using platformtest::kVisitorLoopback;

// The tests make this the community server's address, so a connection bound to it counts as the
// server's. The same requests from kVisitorLoopback show the user nothing.
const uint32_t kServer = platform::MakeAddress(127, 0, 0, 9);

// ---- the porter's side of a test ----

// The porter started on a free port with the time-out given, the user online.
void StartPorter(int nTimeOut) {
    platform::SetMainThreadId(platform::CurrentThreadId());
    CUserSettings settings;
    settings.m_nTimeOut = nTimeOut;
    SetUserSettings(settings);
    SetClientOnline(true);
    SetCommunityServerAddress(kServer);
    // The port has to be set before PorterInit, which keeps a port that is already set and reads
    // the product settings when it is 0.
    SetPorterPort(platformtest::FreePort(platform::kAnyAddress));
    // A failed ASSERT leaves only this function, but gtest then skips the test body and still runs
    // TearDown, so StopPorter also has to cope with a failed start.
    ASSERT_EQ(PorterInit(), 1);
}

// The order matters: the exit joins the dispatch threads first, then the notices stop, then what
// is left in the main queue runs, and only then are the globals reset that later tests in this
// process would inherit. ExitEndsTheWaitingDispatchThreads has already called PorterExit when this
// runs, so a second exit must return 1 as well.
void StopPorter() {
    EXPECT_EQ(PorterExit(), 1);
    EXPECT_EQ(DispatchThreadCount(), 0u) << "the exit waits for every dispatch thread";
    platform::StopSocketNotices();
    platform::MainQueue().RunPending();
    SetPorterPort(0);
    SetCommunityServerAddress(0);
    SetClientOnline(false);
    SetUserSettings(CUserSettings{});
}

// The porter tells peers apart by address, so the socket is bound to dwFrom. The expectation is
// not fatal: a failed connection is returned as an invalid socket.
platform::CSocket Connect(uint32_t dwFrom) {
    platform::CSocket sock = platformtest::ConnectFrom(dwFrom, kHostLoopback, PorterPort());
    EXPECT_TRUE(sock.IsValid());
    return sock;
}

// A partial send counts as a failure, because the porter would then wait for the rest of the
// request.
bool SendAll(platform::CSocket& sock, const void* p, size_t n) { return sock.Send(p, n) == int(n); }

// Everything the porter sends until it closes the connection, the main queue running meanwhile;
// bClosed tells whether the close came within the wait.
std::vector<uint8_t> ReadToClose(platform::CSocket& sock, bool* pClosed = nullptr) {
    std::vector<uint8_t> got;
    bool bClosed = false;
    PumpUntil([&] {
        // A wait of 0 only polls. Blocking here would keep PumpUntil from running the main queue,
        // and with it the accept notice that this very connection may be waiting for.
        if (sock.WaitReadable(0) != 1) return false;
        uint8_t buf[1024];
        const int n = sock.Receive(buf, sizeof buf);
        // Zero is an orderly close and a negative result an error; both end the reading as closed.
        // The assignment is intended: it sets the flag and returns true to PumpUntil.
        if (n <= 0) return bClosed = true;
        got.insert(got.end(), buf, buf + n);
        return false;
    });
    // Without pClosed a missing close fails the test here; with it the caller has to check the
    // flag.
    if (pClosed)
        *pClosed = bClosed;
    else
        EXPECT_TRUE(bClosed) << "the porter closes the connection";
    return got;
}

// Byte 0 is the kind, the text starts at nAt, and the rest stays zero. The text is cut at the
// record's 264 bytes: with nAt 1 at most 263 characters fit, and then no terminating zero follows.
// nAt must not exceed 264, or the unsigned difference wraps.
PorterRequest Request(uint8_t nKind, size_t nAt = 1, const std::string& strText = {}) {
    PorterRequest request{};
    request[0] = nKind;
    std::memcpy(request.data() + nAt, strText.data(), std::min(strText.size(), 264 - nAt));
    return request;
}

// One request from the address, and what came back before the close.
std::vector<uint8_t> Exchange(uint32_t dwFrom, const PorterRequest& request) {
    // The return means the connection is closed, not that the dispatch thread has ended. A caller
    // that connects again from the same address first waits for DispatchThreadCount to reach 0, or
    // the porter may refuse it as a second connection.
    platform::CSocket sock = Connect(dwFrom);
    EXPECT_TRUE(SendAll(sock, request.data(), request.size()));
    return ReadToClose(sock);
}

// Puts the bytes together low byte first, so FF FF FF FF gives -1. The bytes are widened to
// unsigned before the shift, which keeps a high byte from shifting into the sign of an int. The
// caller must have checked that n + 4 bytes exist.
int32_t I32At(const std::vector<uint8_t>& b, size_t n) {
    return int32_t(uint32_t(b[n]) | uint32_t(b[n + 1]) << 8 | uint32_t(b[n + 2]) << 16 |
                   uint32_t(b[n + 3]) << 24);
}

// The shell calls that show something to the user.
std::vector<std::string> ShownCalls(const std::vector<std::string>& calls) {
    // The fake also records GermanUI, which only asks for the language of the reply's mark. It is
    // filtered out so that an expected empty list means nothing was displayed.
    std::vector<std::string> shown;
    for (const std::string& s : calls)
        if (!s.starts_with("GermanUI")) shown.push_back(s);
    return shown;
}

// ---- connections, inquiries and telegrams ----

class PorterTest : public CPeerLinkTest {
protected:
    // The porter starts last and in TearDown stops first, so its threads run only while the base
    // fixture is set up.
    void SetUp() override {
        CPeerLinkTest::SetUp();
        StartPorter(2000);
    }
    void TearDown() override {
        StopPorter();
        CPeerLinkTest::TearDown();
    }
    // Copies the current settings, changes one value and sets them all again, so the other
    // settings survive. The tests call it before they connect, so that the new time-out is in
    // force when the dispatch thread waits.
    void SetTimeOut(int nTimeOut) {
        CUserSettings settings = UserSettings();
        settings.m_nTimeOut = nTimeOut;
        SetUserSettings(settings);
    }
    void SetTelegrams(bool bOn) {
        CUserSettings settings = UserSettings();
        settings.m_bTelegrams = bOn;
        SetUserSettings(settings);
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it outlasts the
    // dispatch threads that call the shell.
    CPortFake<CShellPortFake> m_shell;
};

// Fixes the layout byte by byte: 'C' at 0, the language mark at 1, six version bytes from 2, the
// 16-byte time from 8, the 38-character GUID text from 24, the build date right behind it at 62,
// and zeros to the end.
TEST(PorterReply, HouseInfoFieldByField) {
    SYSTEMTIME now;
    now.wYear = 2004;
    now.wMonth = 12;
    now.wDayOfWeek = 5;
    now.wDay = 10;
    now.wHour = 23;
    now.wMinute = 59;
    now.wSecond = 58;
    now.wMilliseconds = 999;
    struct Case {
        bool bGerman;
        const char* pszVersion;
        uint8_t nMark;
        std::array<uint8_t, 6> version;
    };
    // The version field holds exactly six bytes: "abc" is padded with zeros, while "1.2.3.4.5" is
    // cut to "1.2.3." without a terminator. The mark is the byte 1 for English but the character
    // '1' for German.
    const Case cases[] = {
        {false, "abc", 0x01, {'a', 'b', 'c', 0, 0, 0}},
        {true, "abc", '1', {'a', 'b', 'c', 0, 0, 0}},
        {false, "??????", 0x01, {'?', '?', '?', '?', '?', '?'}},
        {false, "1.2.3.4.5", 0x01, {'1', '.', '2', '.', '3', '.'}},
        {false, "", 0x01, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszVersion);
        const HouseInfoReply reply =
            MakeHouseInfoReply(c.bGerman, c.pszVersion, now, "Dec 10 2004");
        std::vector<uint8_t> expected(kHouseInfoReplySize, 0);
        expected[0] = 'C';
        expected[1] = c.nMark;
        std::copy(c.version.begin(), c.version.end(), expected.begin() + 2);
        // Eight 16-bit words, low byte first, in SYSTEMTIME's order with the day of the week
        // before the day: 2004 is 0x07D4, stored as D4 07, and 999 is 0x03E7, stored as E7 03.
        const uint8_t time[16] = {0xD4, 0x07, 12, 0, 5, 0, 10, 0, 23, 0, 59, 0, 58, 0, 0xE7, 0x03};
        std::copy(std::begin(time), std::end(time), expected.begin() + 8);
        const std::string strTail = "{00000000-0000-0000-0000-000000000000}Dec 10 2004";
        std::copy(strTail.begin(), strTail.end(), expected.begin() + 24);
        EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.end()), expected);
    }
}

TEST(PorterReply, RequestTextsEndAtTheirZeroOrTheRecord) {
    PorterRequest request = Request(HMG_TELEGRAM, 1, "hello");
    EXPECT_EQ(PorterRequestText(request, 1), "hello");
    // With no zero anywhere, the text has to stop at the end of the record: 264 - 1 = 263
    // characters from offset 1, 261 from offset 3, and an empty text from offset 264 instead of a
    // read past the end.
    request.fill('x');
    EXPECT_EQ(PorterRequestText(request, 1), std::string(263, 'x'));
    EXPECT_EQ(PorterRequestText(request, 3), std::string(261, 'x'));
    EXPECT_EQ(PorterRequestText(request, 264), "");
}

TEST_F(PorterTest, InquiryIsAnsweredWithTheHouseInformation) {
    struct Case {
        bool bGerman;
        const char* pszVersion;  // null: never set
        uint8_t nMark;
        std::string strVersion;
    };
    // The case without a version has to stay first, because the registry value written by a later
    // case remains for those after it. Without a value the reply carries six question marks;
    // "abcdefgh" is cut to "abcdef".
    const Case cases[] = {
        {false, nullptr, 0x01, "??????"},
        {false, "abc", 0x01, std::string("abc\0\0\0", 6)},
        {true, "abcdefgh", '1', "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strVersion);
        m_shell.Set(&CShellPortFake::m_fnGermanUI, [b = c.bGerman] { return b; });
        if (c.pszVersion) RegPutString("Settings", "VersionQF", c.pszVersion);
        const std::vector<uint8_t> got = Exchange(kVisitorLoopback, Request(HMG_INQUIRE));
        ASSERT_EQ(got.size(), kHouseInfoReplySize);
        EXPECT_EQ(got[0], 'C');
        EXPECT_EQ(got[1], c.nMark);
        EXPECT_EQ(std::string(got.begin() + 2, got.begin() + 8), c.strVersion);
        EXPECT_GE(got[8] | got[9] << 8, 2024) << "the year of the local time";
        // 38 characters of GUID text and 11 of build date, such as "Dec 10 2004", fill the bytes
        // 24 to 72; everything from 73 on must be zero.
        EXPECT_EQ(std::string(got.begin() + 24, got.begin() + 73),
                  "{00000000-0000-0000-0000-000000000000}" + std::string(BuildDate()));
        EXPECT_TRUE(std::all_of(got.begin() + 73, got.end(), [](uint8_t b) { return b == 0; }));
        // The peer's thread is gone before the next one comes from the same address.
        EXPECT_TRUE(PumpUntil([] { return DispatchThreadCount() == 0; }));
    }
    EXPECT_NE(NewNet().find("HMG_INQUIRE from 127.0.0.3\nPorter: snd house info to 127.0.0.3\n"),
              std::string::npos);
}

TEST_F(PorterTest, InquiryFromAnyOtherAddressShowsNothing) {
    // Pairs of the flag at byte 1 and the sound at byte 2. Several of them, such as {0, 0x30} and
    // {0, 254}, do show something when the server sends them, so here the sender's address alone
    // makes the difference. The house information is sent all the same.
    const uint8_t bytes[][2] = {{0, 0}, {0, 0x30}, {0, 254}, {0, 255}, {1, 0}, {7, 0x30}};
    for (const auto& b : bytes) {
        PorterRequest request = Request(HMG_INQUIRE, 3, "notice");
        request[1] = b[0];
        request[2] = b[1];
        EXPECT_EQ(Exchange(kVisitorLoopback, request).size(), kHouseInfoReplySize);
        EXPECT_TRUE(PumpUntil([] { return DispatchThreadCount() == 0; }));
    }
    EXPECT_EQ(ShownCalls(m_shell->m_rec.Calls()), std::vector<std::string>{});
}

TEST_F(PorterTest, NoticeFromTheServerIsShownBeforeTheReply) {
    struct Case {
        uint8_t nFlag, nSound;
        std::vector<std::string> shown;
    };
    // Flag 0 shows the text and flag 1 suppresses it. Sound 0 is silent; 0x30 and 253 beep with
    // their own value, hence "MessageBeep 48". 254 and 255 open the HTML dialog instead of the log
    // entry and the notice, and differ in its last argument.
    const Case cases[] = {
        {0, 0, {"LogViewSendEntry news 0 9 0", "ShowPeerNotice news 0"}},
        {0, 0x30, {"MessageBeep 48", "LogViewSendEntry news 0 9 0", "ShowPeerNotice news 0"}},
        {0, 253, {"MessageBeep 253", "LogViewSendEntry news 0 9 0", "ShowPeerNotice news 0"}},
        {0, 254, {"ShowHTMLDialog news 1"}},
        {0, 255, {"ShowHTMLDialog news 0"}},
        {1, 0x30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.nSound));
        // Empties the record, so the comparison below sees the calls of this case alone.
        m_shell->m_rec.TakeCalls();
        PorterRequest request = Request(HMG_INQUIRE, 3, "news");
        request[1] = c.nFlag;
        request[2] = c.nSound;
        EXPECT_EQ(Exchange(kServer, request).size(), kHouseInfoReplySize);
        // Compared before the wait for the thread's end: once the connection is closed, the calls
        // must already be recorded, because the notice comes before the reply.
        EXPECT_EQ(ShownCalls(m_shell->m_rec.Calls()), c.shown);
        EXPECT_TRUE(PumpUntil([] { return DispatchThreadCount() == 0; }));
    }
}

TEST_F(PorterTest, TelegramsFromTheServerAreShownUnlessSwitchedOff) {
    EXPECT_TRUE(Exchange(kServer, Request(HMG_TELEGRAM, 1, "hi there")).empty())
        << "nothing is sent back";
    EXPECT_TRUE(PumpUntil([] { return DispatchThreadCount() == 0; }));
    // A text that fills all 263 bytes behind the kind leaves no room for a zero, so the porter
    // must not look for one beyond the record.
    PorterRequest full = Request(HMG_TELEGRAM);
    std::fill(full.begin() + 1, full.end(), uint8_t('z'));
    EXPECT_TRUE(Exchange(kServer, full).empty());
    EXPECT_TRUE(PumpUntil([] { return DispatchThreadCount() == 0; }));
    const std::string strFull(263, 'z');
    // TakeCalls also clears the record, which the final expectation of no calls at all relies on.
    EXPECT_EQ(ShownCalls(m_shell->m_rec.TakeCalls()),
              (std::vector<std::string>{
                  "LogViewSendEntry hi there 0 9 0", "ShowPeerNotice hi there 0",
                  "LogViewSendEntry " + strFull + " 0 9 0", "ShowPeerNotice " + strFull + " 0"}))
        << "a text without its zero ends at the request's end";

    // A telegram from another address is traced but not shown, and its sender gets no sign of it:
    // the connection closes without a reply, just as for the server.
    EXPECT_TRUE(Exchange(kVisitorLoopback, Request(HMG_TELEGRAM, 1, "spoof")).empty());
    EXPECT_TRUE(PumpUntil([] { return DispatchThreadCount() == 0; }));
    // The switch covers the notice inside an inquiry as well as the telegram itself.
    SetTelegrams(false);
    EXPECT_TRUE(Exchange(kServer, Request(HMG_TELEGRAM, 1, "dropped")).empty());
    EXPECT_TRUE(PumpUntil([] { return DispatchThreadCount() == 0; }));
    EXPECT_EQ(Exchange(kServer, Request(HMG_INQUIRE, 3, "dropped")).size(), kHouseInfoReplySize)
        << "the inquiry is still answered";
    EXPECT_EQ(ShownCalls(m_shell->m_rec.Calls()), std::vector<std::string>{});
    EXPECT_NE(NewNet().find("HMG_TELEGRAM from 127.0.0.3\n"), std::string::npos);
}

TEST_F(PorterTest, UnknownKindIsTracedAndClosed) {
    EXPECT_TRUE(Exchange(kVisitorLoopback, Request(3)).empty());
    EXPECT_TRUE(PumpUntil([] { return DispatchThreadCount() == 0; }));
    EXPECT_NE(NewNet().find("Unknown porter msg 0x3 from 127.0.0.3\n"), std::string::npos);
}

// ---- admission ----

TEST_F(PorterTest, OfflineConnectionsAreClosedAtAccept) {
    SetClientOnline(false);
    // The listener stays open while the client is offline, so connecting succeeds. The refusal
    // shows as a close before any request is sent, without a dispatch thread.
    platform::CSocket sock = Connect(kVisitorLoopback);
    EXPECT_TRUE(ReadToClose(sock).empty());
    EXPECT_EQ(DispatchThreadCount(), 0u);
    EXPECT_NE(NewNet().find("Porter: Accepted connection from 127.0.0.3\n"
                            "Porter: Reject con: not in community\n"),
              std::string::npos);
}

TEST_F(PorterTest, SecondConnectionOfAnAddressIsClosedUntilTheFirstEnded) {
    platform::CSocket first = Connect(kVisitorLoopback);
    // The first connection sends nothing, so its thread stays waiting for a request. Its address
    // must be registered before the second one connects, or either could be taken for the first.
    ASSERT_TRUE(PumpUntil([] { return PorterServesAddress(kVisitorLoopback); }));
    platform::CSocket second = Connect(kVisitorLoopback);
    // A complete request is sent, so that the missing reply can only come from the refusal and not
    // from a request still being awaited.
    ASSERT_TRUE(SendAll(second, Request(HMG_INQUIRE).data(), kPorterRequestSize));
    EXPECT_TRUE(ReadToClose(second).empty()) << "closed without a reply";
    EXPECT_NE(NewTrace().find("127.0.0.3 trying multicon!\n"), std::string::npos);
    // The refused thread traces its end after the close.
    std::string strNet;
    // The trace is collected over several polls, because the awaited line may arrive only in a
    // later piece.
    EXPECT_TRUE(PumpUntil([&] {
        strNet += NewNet();
        return strNet.find("for 127.0.0.3 ends\n") != std::string::npos;
    }));
    // The end of the refused thread must not remove the address, which still belongs to the first
    // connection.
    EXPECT_TRUE(PorterServesAddress(kVisitorLoopback)) << "the first still waits";

    // Closing the peer's end wakes the waiting thread before its time-out and frees the address
    // for the next connection.
    first.Close();
    ASSERT_TRUE(PumpUntil([] { return !PorterServesAddress(kVisitorLoopback); }));
    EXPECT_EQ(Exchange(kVisitorLoopback, Request(HMG_INQUIRE)).size(), kHouseInfoReplySize);
}

TEST_F(PorterTest, IncompleteRequestIsClosedAfterTheTimeOut) {
    SetTimeOut(300);
    platform::CSocket sock = Connect(kVisitorLoopback);
    // 100 of the 264 bytes, starting with a valid kind: the porter must not act on the kind until
    // the whole request is there.
    const std::vector<uint8_t> part(100, HMG_INQUIRE);
    ASSERT_TRUE(SendAll(sock, part.data(), part.size()));
    bool bClosed = false;
    EXPECT_TRUE(ReadToClose(sock, &bClosed).empty()) << "nothing answered";
    EXPECT_TRUE(bClosed);
    EXPECT_TRUE(PumpUntil([] { return !PorterServesAddress(kVisitorLoopback); }));
}

TEST_F(PorterTest, AtMostSixtyFourDispatchThreadsRun) {
    // Long enough that no waiting thread times out and frees its place while the others are still
    // connecting.
    SetTimeOut(60000);
    std::vector<platform::CSocket> waiting;
    // One at a time: the listener's backlog is short.
    for (size_t i = 0; i < kMaxDispatchThreads; ++i) {
        waiting.push_back(Connect(platform::MakeAddress(127, 0, 1, uint8_t(10 + i))));
        ASSERT_TRUE(PumpUntil([i] { return DispatchThreadCount() == i + 1; }));
    }
    const uint32_t dwLast = platform::MakeAddress(127, 0, 2, 1);
    platform::CSocket refused = Connect(dwLast);
    ASSERT_TRUE(SendAll(refused, Request(HMG_INQUIRE).data(), kPorterRequestSize));
    EXPECT_TRUE(ReadToClose(refused).empty());
    // A refused connection must not leave its address registered, or the last exchange from the
    // same address would be turned away as a second connection.
    EXPECT_FALSE(PorterServesAddress(dwLast));
    EXPECT_NE(NewNet().find("Porter: Reject con from 127.0.2.1: 64 dispatch threads run\n"),
              std::string::npos);

    // One thread ends: the next connection is served again.
    waiting.front().Close();
    ASSERT_TRUE(PumpUntil([] { return DispatchThreadCount() < kMaxDispatchThreads; }));
    EXPECT_EQ(Exchange(dwLast, Request(HMG_INQUIRE)).size(), kHouseInfoReplySize);
}

// Threads that wait for their request do not outlive the exit, whatever the time-out.
TEST_F(PorterTest, ExitEndsTheWaitingDispatchThreads) {
    // Far longer than the test waits, so the threads can end only because the exit ends them.
    SetTimeOut(600000);
    platform::CSocket a = Connect(kVisitorLoopback);
    platform::CSocket b = Connect(platform::MakeAddress(127, 0, 0, 4));
    ASSERT_TRUE(PumpUntil([] { return DispatchThreadCount() == 2; }));
    EXPECT_EQ(PorterExit(), 1);
    EXPECT_EQ(DispatchThreadCount(), 0u);
    EXPECT_TRUE(ReadToClose(a).empty());
    EXPECT_TRUE(ReadToClose(b).empty());
    // PorterPort still returns the old port after the exit, so a failed connection shows that
    // nobody listens there.
    EXPECT_EQ(platformtest::ConnectFrom(kVisitorLoopback, kHostLoopback, PorterPort()).IsValid(),
              false)
        << "the listener is closed";
}

// ---- the start ----

class PorterStartTest : public CPeerLinkTest {
protected:
    // The result of the exit is not checked, because this also runs after a start that failed. The
    // port goes back to 0 so that a later test starts with it unset.
    void TearDown() override {
        PorterExit();
        platform::StopSocketNotices();
        platform::MainQueue().RunPending();
        SetPorterPort(0);
        SetClientOnline(false);
        CPeerLinkTest::TearDown();
    }
};

TEST_F(PorterStartTest, PortComesFromTheProductSettingsOnlyWhileUnset) {
    const uint16_t nPort = platformtest::FreePort(platform::kAnyAddress);
    ASSERT_TRUE(RegPutProductString("Communication", "Q7Port", std::to_string(nPort)));
    RegPutString("Communication", "EntryBeep", "1");
    // 0 means unset, so this start has to take the port written to the product settings above.
    SetPorterPort(0);
    ASSERT_EQ(PorterInit(), 1);
    EXPECT_EQ(PorterPort(), nPort);
    EXPECT_TRUE(PorterEntryBeep());
    SetClientOnline(true);
    EXPECT_EQ(Exchange(kVisitorLoopback, Request(HMG_INQUIRE)).size(), kHouseInfoReplySize);
    EXPECT_TRUE(PumpUntil([] { return DispatchThreadCount() == 0; }));
    PorterExit();

    const uint16_t nSet = platformtest::FreePort(platform::kAnyAddress);
    SetPorterPort(nSet);
    // The product settings still hold the first port, so the second start shows that a port set by
    // hand wins. The entry beep, in contrast, is read again at each start.
    RegPutString("Communication", "EntryBeep", "0");
    ASSERT_EQ(PorterInit(), 1);
    EXPECT_EQ(PorterPort(), nSet) << "a port set before is kept";
    EXPECT_FALSE(PorterEntryBeep());
}

TEST_F(PorterStartTest, NoPorterWhenThePortIsTaken) {
    // The porter listens on any address, which includes loopback, so this listener on the same
    // port is enough to make the start fail.
    platformtest::CLoopbackListener taken(kHostLoopback, 1);
    SetPorterPort(taken.Port());
    EXPECT_EQ(PorterInit(), 0);
    EXPECT_EQ(platform::SocketNoticeCount(), 0u) << "no notice registered";
}

// ---- the owner's description ----

class PorterOwnerTest : public PorterTest {
protected:
    // The symbols and the owner's description must exist before the porter starts, since a
    // dispatch thread answers HMG_OWNER from them. TearDown therefore stops the porter before it
    // removes the owner.
    void SetUp() override {
        ASSERT_TRUE(SymbolsInit());
        OwnerModuleInit();
        ASSERT_NE(OwnerMakeActorDesc(false, false), nullptr);
        PorterTest::SetUp();
    }
    void TearDown() override {
        PorterTest::TearDown();
        OwnerModuleExit();
        SymbolsExit();
    }
    CPortFake<basetest::CSpacesPortFake> m_spaces;
};

TEST_F(PorterOwnerTest, RecordThenTemplateInformation) {
    const std::vector<uint8_t> blob = {9, 8, 7, 6, 5};
    OwnerDesc()->SetBlob(uint32_t(blob.size()), blob.data());
    OwnerDesc()->SetPose({{1.0f, 2.0f, 3.0f}, 0.5f, 0.25f});
    const uint32_t dwOwn = platform::MakeAddress(10, 1, 2, 3);
    SetOwnAddress(dwOwn);
    const std::vector<uint8_t> got = Exchange(kVisitorLoopback, Request(HMG_OWNER));
    // The template information follows the fixed-size record directly. The record's own length
    // field, 5 here, tells the peer how many bytes to expect behind it.
    ASSERT_EQ(got.size(), kActorDescRecordSize + blob.size());
    std::optional<ActorDescRecord> record =
        ActorDescRecord::FromBytes(std::span<const uint8_t>(got.data(), kActorDescRecordSize));
    ASSERT_TRUE(record);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&got[ActorDescRecord::kNickname])),
              "Default");
    EXPECT_EQ(record->Word(ActorDescRecord::kIPAddr), dwOwn) << "the own address, not the desc's";
    EXPECT_EQ(record->BlobLength(), int32_t(blob.size()));
    // The position is three 4-byte floats, so the third, 3.0, lies 8 bytes after the first.
    EXPECT_EQ(record->Float(ActorDescRecord::kPosX + 8), 3.0f);
    EXPECT_EQ(record->Float(ActorDescRecord::kRotY), 0.25f);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + kActorDescRecordSize, got.end()), blob);
    EXPECT_NE(NewNet().find("HMG_OWNER from 127.0.0.3\nPorter: snd owner desc\n"
                            "Porter: snd owner tpl info\n"),
              std::string::npos);

    OwnerDesc()->SetBlob(0, nullptr);
    EXPECT_TRUE(PumpUntil([] { return DispatchThreadCount() == 0; }));
    EXPECT_EQ(Exchange(kVisitorLoopback, Request(HMG_OWNER)).size(), kActorDescRecordSize)
        << "no template information without its length";
}

// ---- visitor counts of spaces ----

constexpr const char* kRoomScripts =
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n"
    "FUNCTION RoomInit(h)\nNote(SPrintF(\"init %d\", h))\nRETURN 0\n"
    "FUNCTION RoomExit(h)\nNote(SPrintF(\"exit %d\", h))\nRETURN 0\n";

using spacestest::Guid;

// The GUID travels as its 16 raw bytes behind the kind, in bytes 1 to 16, not as text.
PorterRequest PeekRequest(const platform::GUID& guid) {
    PorterRequest request = Request(HMG_PEEK);
    const std::array<uint8_t, 16> bytes = guid.ToBytes();
    std::copy(bytes.begin(), bytes.end(), request.begin() + 1);
    return request;
}

class PorterPeekTest : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        Load(kRoomScripts);
        spacestest::StartAgencyAndSpaces(m_base.Path());
        // The size of the puppet table, which caps the maximum a peek reports however many
        // visitors a space allows.
        m_actors.Set(&basetest::CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        ASSERT_EQ(SpaceManInit(), 1);
        Call("Reset");
        // The fake only notes the space and closes nothing. The reference the peek opened stays
        // until the test calls CloseSpace itself.
        m_shell.Set(&CShellPortFake::m_fnPostCloseSpace,
                    [this](CSpaceRecord* pSpace) { m_pPosted = pSpace; });
        StartPorter(5000);
    }
    // The porter stops first, so no dispatch thread can still be opening a space while the spaces
    // are torn down.
    void TearDown() override {
        StopPorter();
        spacestest::StopSpaces();
        CScriptSystemTest::TearDown();
    }

    // A space of the list with the maximum of visitors in its flags, whose room names the init
    // and exit functions.
    uint32_t MakeSpace(const platform::GUID& guid, const std::string& strFolder,
                       uint32_t nMaximum) {
        fs::create_directories(m_base.Path() / strFolder);
        const std::string strPath = m_base.Path().string() + "/" + strFolder + "\\";
        const std::string strKey = RegBasePath() + "\\SPID\\" + platform::GuidToText(guid);
        RegPutStringKey(strKey, "PATH", strPath);
        RegPutStringKey(strKey, "NAME", "Hall " + strFolder);
        RegPutStringKey(strKey, "FROM", "Room" + strFolder);
        RegPutStringKey(strKey, "BROM", "Room" + strFolder);
        // The maximum sits in the upper 16 bits: 10 gives 0x000A0001.
        RegPutDWordKey(strKey, "FLAGS", 0x1u | nMaximum << 16);
        CRoom room;
        room.m_strName = "Room" + strFolder;
        room.m_atomInitFunc = Symbols.Add("RoomInit");
        room.m_atomExitFunc = Symbols.Add("RoomExit");
        EXPECT_TRUE(TheAgency()->StoreRoom(room.m_strName, room, CRoomFileLists{}));
        // The space's number is the atom of exactly the path stored under PATH, including the
        // trailing backslash; OpenSpace is called with it.
        return Symbols.Add(strPath.c_str());
    }
    // The two words of the reply; the posted space waited for when one was opened.
    std::vector<int32_t> Peek(const platform::GUID& guid) {
        const std::vector<uint8_t> got = Exchange(kVisitorLoopback, PeekRequest(guid));
        EXPECT_EQ(got.size(), kPeekReplySize);
        EXPECT_TRUE(PumpUntil([] { return DispatchThreadCount() == 0; }));
        // A reply of the wrong size gives an empty result, so the caller's comparison fails
        // instead of I32At reading past the end. The wait above covers the dispatch thread only;
        // tests that need the posted space pump until m_pPosted is set.
        if (got.size() != kPeekReplySize) return {};
        return {I32At(got, 0), I32At(got, 4)};
    }
    CSpaceMan& Man() { return *TheSpaceMan(); }
    std::string Trail() { return Call("Trail"); }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"porterpeek"};
    CPortFake<basetest::CActorsPortFake> m_actors;
    CPortFake<basetest::CSoundPortFake> m_sound;
    CPortFake<basetest::CPeerPortFake> m_peer;
    CPortFake<CShellPortFake> m_shell;
    // Set by the shell fake's handler and polled by the test, which may be on different threads,
    // hence atomic.
    std::atomic<CSpaceRecord*> m_pPosted{nullptr};
};

TEST_F(PorterPeekTest, UnknownSpaceGivesMinusOneTwice) {
    EXPECT_EQ(Peek(Guid(77)), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(m_pPosted.load(), nullptr) << "nothing opened, nothing posted";
    EXPECT_TRUE(Man().Spaces().empty());
}

TEST_F(PorterPeekTest, MaximumIsTheSmallerOfTheSpacesAndTheTables) {
    struct Case {
        uint32_t nMaximum;
        int32_t nExpected;
    };
    // The reply gives min(maximum, 64): 10 stays 10 and 200 becomes 64. A maximum of 0 is reported
    // as 0 and does not mean unlimited.
    const Case cases[] = {{10, 10}, {0, 0}, {200, 64}};
    uint32_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nMaximum);
        MakeSpace(Guid(n), "max" + std::to_string(n), c.nMaximum);
        m_pPosted = nullptr;
        // The increment belongs here, after MakeSpace has used the same n for the GUID and the
        // folder; the next case then gets a new space.
        EXPECT_EQ(Peek(Guid(n++)), (std::vector<int32_t>{0, c.nExpected}));
        ASSERT_TRUE(PumpUntil([this] { return m_pPosted.load() != nullptr; }));
        // Gives back the reference the peek took. It is the last one, so the space leaves the
        // list, as the check after the loop confirms.
        EXPECT_EQ(Man().CloseSpace(m_pPosted.load(), false), 1);
    }
    EXPECT_TRUE(Man().Spaces().empty());
}

TEST_F(PorterPeekTest, OpenSpaceCountsVisitorsAndReservations) {
    const uint32_t nNumber = MakeSpace(Guid(5), "busy", 10);
    CSpaceRecord* pSpace = Man().OpenSpace(nNumber, true);
    ASSERT_NE(pSpace, nullptr);
    auto pVisitor =
        std::make_shared<spacestest::CVisSockRecorder>(41, platform::MakeAddress(10, 0, 0, 7));
    pVisitor->m_pSpace = pSpace;
    ASSERT_GE(Man().AddVisitor(pSpace, pVisitor), 0);
    // Stands in for a visitor still entering: one visitor in the space and one reservation make
    // the 2 in the reply.
    ++pSpace->m_nEntryReservations;
    EXPECT_EQ(Peek(Guid(5)), (std::vector<int32_t>{2, 10}));
    EXPECT_EQ(pSpace->m_nEntryReservations.load(), 1) << "the count reserves nothing";
    ASSERT_TRUE(PumpUntil([this] { return m_pPosted.load() != nullptr; }));
    EXPECT_EQ(m_pPosted.load(), pSpace);
    // One reference from the owner's opening above and one from the peek. The close below drops
    // the peek's, so the space stays open and its exit routine does not run.
    EXPECT_EQ(pSpace->m_nRefCount, 2);
    EXPECT_EQ(Man().CloseSpace(pSpace, false), 1);
    EXPECT_EQ(Trail(), "") << "the owner's open space stays; no routine runs";
    Man().RemoveVisitor(pSpace, pVisitor->m_dwIPAddr, -1);
}

TEST_F(PorterPeekTest, ClosedSpaceIsOpenedForAVisitorAndPostedAfterTheReply) {
    MakeSpace(Guid(6), "quiet", 10);
    std::atomic<bool> bReplyFirst{false};
    platform::CSocket sock = Connect(kVisitorLoopback);
    // Exchange cannot be used here, because the handler has to look at the peer's socket at the
    // moment of the post. If the socket is readable then, the reply has already arrived.
    m_shell.Set(&CShellPortFake::m_fnPostCloseSpace, [&](CSpaceRecord* pSpace) {
        bReplyFirst = sock.WaitReadable(0) == 1;
        // Stored last: once the test sees the pointer, bReplyFirst already holds its result.
        m_pPosted = pSpace;
    });
    const PorterRequest request = PeekRequest(Guid(6));
    ASSERT_TRUE(SendAll(sock, request.data(), request.size()));
    ASSERT_TRUE(PumpUntil([this] { return m_pPosted.load() != nullptr; }));
    const std::vector<uint8_t> got = ReadToClose(sock);
    ASSERT_EQ(got.size(), kPeekReplySize);
    EXPECT_EQ(I32At(got, 0), 0);
    EXPECT_TRUE(bReplyFirst) << "the reply is sent before the post";
    CSpaceRecord* pSpace = m_pPosted.load();
    ASSERT_EQ(Man().Spaces(), std::vector<CSpaceRecord*>{pSpace});
    const std::string strHandle = std::to_string(pSpace->Handle());
    // The peek opens a closed space as a visitor would, so the room's init function runs, with the
    // space's handle. The owner's opening in the test before left the trail empty.
    EXPECT_EQ(Trail(), "init " + strHandle + ";") << "opened for a visitor, once";
    EXPECT_EQ(Man().CloseSpace(pSpace, false), 1);
    // The peek held the only reference, so this close runs the exit function and empties the list.
    EXPECT_EQ(Trail(), "init " + strHandle + ";exit " + strHandle + ";");
    EXPECT_TRUE(Man().Spaces().empty());
}

}  // namespace
