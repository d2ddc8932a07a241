// The community log-in on a registry of the test's own: the log-in URL, the command text that
// makes the client online, the address text, and the probe against a listener on 127.0.0.1.
// The user, the shell and the toolkit are recording fakes; the clock is a manual one.
#include "actors/world/CommunityLogIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "actors/world/Actor.h"
#include "base/errors/AppException.h"
#include "base/program/AppConstants.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/net/Socket.h"
#include "platform/testing/LoopbackHttpServer.h"
#include "platform/threads/Clock.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/RegistryScope.h"

namespace {

using Lines = std::vector<std::string>;

// The host has capitals on purpose: the tests look for it in just this spelling.
constexpr char kServer[] = "http://Community.Example/base";

// The host's zone for the life of the object.
class CZoneScope {
public:
    // The old value is copied into a string, because the pointer from getenv need not survive the
    // setenv that follows. The C library takes over the new zone at tzset.
    explicit CZoneScope(const char* pszZone) {
        const char* p = getenv("TZ");
        m_saved = p ? std::optional<std::string>(p) : std::nullopt;
        setenv("TZ", pszZone, 1);
        tzset();
    }
    // A variable that was not set before is removed again and not left as an empty one, since an
    // empty TZ has a meaning of its own.
    ~CZoneScope() {
        if (m_saved)
            setenv("TZ", m_saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_saved;
};

// Connects the fakes to members of the fixture, so a test sets the user, the ticket or the result
// of the activation by plain assignment, even after SetUp. SetUp and TearDown both put back the
// program-wide state that the log-in touches: online flag, host, route, address text and owner.
class CommunityLogIn : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryInit();
        RegPutProductString("Communication", "ServerURL1", kServer);
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnUserName, [this] { return m_strUser; });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnLoginTicket, [this] { return m_strTicket; });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnUserFlags, [this] { return m_dwFlags; });
        // Notes the request headers at the moment of the call. That lets a test prove that they
        // were in place before the user was activated, and not just afterwards.
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnActivateUser,
                     [this](uint32_t, const std::string&, const std::string&, uint32_t,
                            const std::string&, uint32_t, const std::optional<std::string>&) {
                         m_strHeadersAtActivation = CommunityRequestHeaders();
                         return m_nActivate;
                     });
        m_shell.Set(&basetest::CShellPortFake::m_fnGermanUI, [this] { return m_bGerman; });
        m_shell.Set(&basetest::CShellPortFake::m_fnViewMode, [] { return kViewModeBrowser; });
        m_shell.Set(&basetest::CShellPortFake::m_nFixedViewWidth, 640);
        // Each entry is the kind, a blank and the text, so tests check the kind as a prefix such
        // as "3 ".
        m_shell.Set(&basetest::CShellPortFake::m_fnLogViewAddLines,
                    [this](std::string_view text, int32_t nKind) {
                        m_log.push_back(std::to_string(nKind) + " " + std::string(text));
                        return true;
                    });
        ASSERT_TRUE(SymbolsInit());
        // The last argument turns the probe off, so only tests that set a route of their own make
        // connections.
        SetHttpRoute("", kProbeDefaultPort, false);
        SetCommunityHost("");
        // A cached address from another test would add an "in" parameter to the URLs.
        ClearLocalAddrText();
        SetClientOnline(false);
    }
    void TearDown() override {
        // The owner pointer is cleared before the actor is released, so it never points to a
        // destroyed object.
        SetOwnerActor(nullptr);
        m_pOwner.reset();
        CommunityLogInExit();
        InitHttpRoute();
        SetClientOnline(false);
        SetCommunityHost("");
        ZombieMode = 0;
        SymbolsExit();
        RegistryExit();
    }
    // The URL up to its time-zone parameter, which the zone cases look at on their own.
    std::string LogInURL() {
        // Fixes the two parts of the URL that depend on the surroundings: the clock value 255
        // gives r=ff, and the zone UTC0 gives tz=0.
        platform::CManualClock clock(255);
        platform::CScopedClock scoped(clock);
        CZoneScope zone("UTC0");
        return BuildLogInURL();
    }
    // The fixture keeps the actor alive, since SetOwnerActor is given a bare pointer only.
    void MakeOwner() {
        m_pOwner = NewActorObject();
        SetOwnerActor(m_pOwner.get());
    }

    testsupport::CRegistryScope m_registry;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    std::string m_strUser;
    std::string m_strTicket;
    uint32_t m_dwFlags = 0;
    int m_nActivate = 1;
    bool m_bGerman = false;
    std::string m_strHeadersAtActivation;
    Lines m_log;
    std::shared_ptr<CActor> m_pOwner;
};

TEST_F(CommunityLogIn, URLGoldens) {
    const std::string strBase = std::string(kServer) + "/as.dll?eclg2";
    struct Case {
        const char* pszWhat;
        const char* pszUser;
        const char* pszTicket;
        uint32_t dwFlags;
        bool bGerman;
        // Null stands for the default port here and in the next field; the loop writes it out.
        const char* pszPorter;
        const char* pszTransfer;
        std::string strExpect;
    };
    // User, ticket and cl=2 appear only when both a name and a ticket exist; a name alone gives
    // the same URL as no user. The bit 0x40 adds a=1, and 0xBF has the other seven low bits set to
    // show that none of them does. The ports appear only when they differ from 9793 and 9795.
    for (const Case& c : std::initializer_list<Case>{
             {"no user", "", "", 0, false, nullptr, nullptr, "&cl=0&ln=01&v=0&cg=0&tz=0&r=ff"},
             {"user without ticket", "Test User", "", 0x40, false, nullptr, nullptr,
              "&cl=0&ln=01&v=0&cg=0&tz=0&r=ff"},
             {"user", "Test User", "T1", 0x40, false, nullptr, nullptr,
              "&un=Test+User&is=T1&a=1&cl=2&ln=01&v=0&cg=0&tz=0&r=ff"},
             {"no auto flag", "Anna Lee", "T1", 0xBF, false, nullptr, nullptr,
              "&un=Anna+Lee&is=T1&cl=2&ln=01&v=0&cg=0&tz=0&r=ff"},
             {"ticket that would end its parameter", "a/b", "a&b c#", 0, false, nullptr, nullptr,
              "&un=a%2Fb&is=a%26b+c%23&cl=2&ln=01&v=0&cg=0&tz=0&r=ff"},
             {"german", "", "", 0, true, nullptr, nullptr, "&cl=0&ln=49&v=0&cg=0&tz=0&r=ff"},
             {"default ports", "", "", 0, false, "9793", "9795", "&cl=0&ln=01&v=0&cg=0&tz=0&r=ff"},
             {"other ports", "", "", 0, false, "9800", "9801",
              "&cl=0&ln=01&v=0&pp=9800&px=9801&cg=0&tz=0&r=ff"},
         }) {
        SCOPED_TRACE(c.pszWhat);
        m_strUser = c.pszUser;
        m_strTicket = c.pszTicket;
        m_dwFlags = c.dwFlags;
        m_bGerman = c.bGerman;
        // Written for every case, because the registry keeps its values from one round of the loop
        // to the next.
        RegPutProductString("Communication", "Q7Port", c.pszPorter ? c.pszPorter : "9793");
        RegPutProductString("Communication", "Q7XFerPort", c.pszTransfer ? c.pszTransfer : "9795");
        EXPECT_EQ(LogInURL(), strBase + c.strExpect);
    }
}

TEST_F(CommunityLogIn, SettingsAndUpdateLevelGoIntoTheURL) {
    // This setting replaces the path and the first parameter of the default, "/as.dll?eclg2"; the
    // other parameters are appended as usual.
    RegPutString("Communication", "ASLogin2", "/login?x=1");
    RegPutString("Settings", "CommunityGroup", "7");
    m_shell->m_nUpdateLevel = 12;
    EXPECT_EQ(LogInURL(), std::string(kServer) + "/login?x=1&cl=0&ln=01&v=12&cg=7&tz=0&r=ff");
    m_shell->m_nUpdateLevel = 0;
}

TEST_F(CommunityLogIn, TimeZoneInWholeHoursTowardZero) {
    struct Case {
        const char* pszZone;
        const char* pszExpect;
    };
    // POSIX zones count westward, so XXX-5:30 lies five and a half hours east and gives 5.
    // XXX+3:30 is -3.5 hours and must give -3; rounding down would make it -4.
    for (auto [pszZone, pszExpect] : std::initializer_list<Case>{{"XXX-5:30", "&tz=5&"},
                                                                 {"XXX+3:30", "&tz=-3&"},
                                                                 {"XXX+10", "&tz=-10&"},
                                                                 {"UTC0", "&tz=0&"}}) {
        SCOPED_TRACE(pszZone);
        CZoneScope zone(pszZone);
        // Calls BuildLogInURL directly, since the helper LogInURL would set its own zone over the
        // one under test.
        EXPECT_NE(BuildLogInURL().find(pszExpect), std::string::npos);
    }
}

TEST_F(CommunityLogIn, RecordsTheCommunityHostOfTheServerURL) {
    struct Case {
        const char* pszUrl;
        const char* pszHost;
    };
    // The scheme is matched without regard to case, while the host keeps its spelling and its
    // port. The last two URLs must also clear the host that the case before them recorded.
    for (auto [pszUrl, pszHost] :
         std::initializer_list<Case>{{"HTTP://Host.Example/x", "Host.Example"},
                                     {"http://h:8080", "h:8080"},
                                     {"ftp://h/", ""},
                                     {"http:/", ""}}) {
        SCOPED_TRACE(pszUrl);
        RegPutProductString("Communication", "ServerURL1", pszUrl);
        // Called for its side effect: building the URL records the host.
        BuildLogInURL();
        EXPECT_EQ(CommunityHost(), pszHost);
    }
    // A host of 600 characters is cut to the limit and not refused.
    EXPECT_EQ(CommunityHostOf("http://" + std::string(600, 'h') + "/").size(), kCommunityHostMax);
}

// The log window hears that the log-in starts; the URL itself, which carries the ticket, never
// reaches a log.
TEST_F(CommunityLogIn, LogsTheStartWithoutTheTicket) {
    m_strUser = "Bob";
    m_strTicket = "SECRET";
    OwnerLogIn();
    ASSERT_EQ(m_log.size(), 1u);
    // A position of 0 means that the line begins with this text, so the kind is 3.
    EXPECT_EQ(m_log[0].rfind("3 ", 0), 0u);
    EXPECT_NE(m_log[0].find("Community.Example"), std::string::npos);
    EXPECT_EQ(m_log[0].find("SECRET"), std::string::npos);
    const Lines calls = m_shell->m_rec.TakeCalls();
    bool bNavigated = false;
    for (const std::string& strCall : calls) {
        if (strCall.rfind("MainFrameNavigate ", 0) == 0) {
            bNavigated = true;
            // The ticket does have to reach the navigation itself; the log alone leaves it out.
            EXPECT_NE(strCall.find("&is=SECRET"), std::string::npos);
            EXPECT_EQ(strCall.substr(strCall.size() - 2), " 1");  // browser mode
        }
    }
    // Without this the checks in the loop would pass when no navigation took place.
    EXPECT_TRUE(bNavigated);
}

TEST(LocalAddrText, RadixThirtyTwoOfTheLittleEndianWord) {
    struct Case {
        const char* pszDotted;
        const char* pszExpect;
    };
    for (auto [pszDotted, pszExpect] :
         std::initializer_list<Case>{{"192.168.1.5", "2g3a60"},
                                     {"10.0.0.1", "g000a"},
                                     {"127.0.0.1", "g003v"},
                                     {"0.0.0.0", "0"},
                                     {"255.255.255.255", "3vvvvvv"}}) {
        SCOPED_TRACE(pszDotted);
        EXPECT_EQ(LocalAddrTextOf(platform::DottedToAddress(pszDotted)), pszExpect);
    }
}

TEST(LogInCommand, FieldsByPosition) {
    struct Case {
        const char* pszText;
        bool bRead;
        const char* pszNick;
        uint32_t dwFlags;
        const char* pszInfo;  // null: none
    };
    const std::string strLong(40, 'n');
    // Must outlive the loop, because the case table holds only the c_str() pointer.
    const std::string strLongText = "1.2.3.4|" + strLong + "|House|01|5.6.7.8|T";
    // Bars at the start and the end are skipped, but an empty field among the first six refuses
    // the text. After the ticket the rules are looser: empty flags count as 0 and the info is
    // still read, while an empty field in place of the info means there is none, so the x behind
    // it is ignored. A nickname of 40 characters is cut.
    for (const Case& c : std::initializer_list<Case>{
             {"1.2.3.4|Nick|House|01|5.6.7.8|T", true, "Nick", 0, nullptr},
             {"||1.2.3.4|Nick|House|01|5.6.7.8|T|||", true, "Nick", 0, nullptr},
             {"1.2.3.4|Nick|House|01|5.6.7.8|T|64|info text", true, "Nick", 64, "info text"},
             {"1.2.3.4|Nick|House|01|5.6.7.8|T||info", true, "Nick", 0, "info"},
             {"1.2.3.4|Nick|House|01|5.6.7.8|T|3||x", true, "Nick", 3, nullptr},
             {strLongText.c_str(), true, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 0, nullptr},
             {"1.2.3.4|Nick|House|01|5.6.7.8", false, "", 0, nullptr},
             {"1.2.3.4||Nick|House|01|5.6.7.8|T", false, "", 0, nullptr},
             {"1.2.3.4|Nick|House||5.6.7.8|T|1", false, "", 0, nullptr},
             {"|||", false, "", 0, nullptr},
             {"", false, "", 0, nullptr},
         }) {
        SCOPED_TRACE(c.pszText);
        std::optional<CLogInCommand> command = ParseLogInCommand(c.pszText);
        ASSERT_EQ(command.has_value(), c.bRead);
        // The refused cases end here; the ASSERT above has already checked that refusal was
        // expected.
        if (!command) continue;
        EXPECT_EQ(command->m_dwAddress, platform::MakeAddress(1, 2, 3, 4));
        EXPECT_EQ(command->m_strNickName, c.pszNick);
        EXPECT_EQ(command->m_strHouse, "House");
        EXPECT_EQ(command->m_strLanguage, "01");
        EXPECT_EQ(command->m_dwAddress2, platform::MakeAddress(5, 6, 7, 8));
        EXPECT_EQ(command->m_strTicket, "T");
        EXPECT_EQ(command->m_dwFlags, c.dwFlags);
        // No info and an info text are told apart by the optional, which decides whether a header
        // line is sent.
        EXPECT_EQ(command->m_info.has_value(), c.pszInfo != nullptr);
        if (c.pszInfo && command->m_info) {
            EXPECT_EQ(*command->m_info, c.pszInfo);
        }
    }
}

TEST(LogInCommand, CutsLongFieldsAndTheText) {
    std::optional<CLogInCommand> command = ParseLogInCommand(
        "1.2.3.4|N|" + std::string(70, 'h') + "|deu|5.6.7.8|T|1|" + std::string(3000, 'i'));
    ASSERT_TRUE(command);
    // House is cut from 70 to 64 characters, and the language below from three letters to two.
    EXPECT_EQ(command->m_strHouse, std::string(64, 'h'));
    EXPECT_EQ(command->m_strLanguage, "de");
    ASSERT_TRUE(command->m_info);
    // The text counts for 2047 characters only.
    EXPECT_EQ(command->m_info->size(), kLogInCommandMax - (8 + 2 + 70 + 1 + 4 + 8 + 2 + 2));
}

TEST_F(CommunityLogIn, SignedCommandMakesTheClientOnline) {
    MakeOwner();
    EXPECT_EQ(OwnerProcessLogIn("10.0.0.1|Nick|Nest|49|10.0.0.2|TK|64|sig=1"), 1);
    EXPECT_TRUE(ClientOnline());
    EXPECT_EQ(CommunityRequestHeaders(),
              std::string(kClientRequestHeader) + "velto-Info: sig=1\r\n");
    // The headers seen by ActivateUser equal the final ones, so they must be set before the
    // activation and stay unchanged after it.
    EXPECT_EQ(m_strHeadersAtActivation, CommunityRequestHeaders());
    const Lines spaces = m_spaces->m_rec.TakeCalls();
    ASSERT_FALSE(spaces.empty());
    // Checks the order of the arguments, where the flags come first although they are seventh in
    // the command. The activation must also be the last call of the log-in to this port.
    EXPECT_EQ(spaces.back(), "ActivateUser 64 Nick Nest " +
                                 std::to_string(platform::MakeAddress(10, 0, 0, 1)) + " 49 " +
                                 std::to_string(platform::MakeAddress(10, 0, 0, 2)) + " TK");
    // Keeps only the calls of interest, in their order; other shell calls are allowed. The width
    // of 640 is the fixed view width from SetUp.
    Lines shell;
    for (const std::string& strCall : m_shell->m_rec.TakeCalls())
        if (strCall.rfind("SizeMainView", 0) == 0 || strCall == "RedrawProgressBar")
            shell.push_back(strCall);
    EXPECT_EQ(shell, (Lines{"SizeMainView 640 480", "RedrawProgressBar"}));
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0].rfind("0 ", 0), 0u);

    // Six fields only: the client line alone.
    EXPECT_EQ(OwnerProcessLogIn("10.0.0.1|Nick|Nest|49|10.0.0.2|TK"), 1);
    EXPECT_EQ(CommunityRequestHeaders(), kClientRequestHeader);
}

TEST_F(CommunityLogIn, RefusedTextsChangeNothing) {
    MakeOwner();
    // A good log-in comes first, so that the refused texts have headers and an online state they
    // could spoil.
    ASSERT_EQ(OwnerProcessLogIn("1.1.1.1|N|H|01|2.2.2.2|T|0|kept"), 1);
    const std::string strHeaders = CommunityRequestHeaders();
    for (const char* pszText : {"1.1.1.1|N|H|01|2.2.2.2", "a||b|c|d|e|f", "||||||"}) {
        SCOPED_TRACE(pszText);
        // Empties the record, which in the first round still holds the ActivateUser of the
        // accepted log-in.
        m_spaces->m_rec.TakeCalls();
        EXPECT_EQ(OwnerProcessLogIn(pszText), 0);
        EXPECT_EQ(CommunityRequestHeaders(), strHeaders);
        EXPECT_TRUE(ClientOnline());
        for (const std::string& strCall : m_spaces->m_rec.TakeCalls())
            EXPECT_NE(strCall.rfind("ActivateUser", 0), 0u);
    }
}

TEST_F(CommunityLogIn, FailedActivationLeavesTheClientOfflineWithNewHeaders) {
    MakeOwner();
    // Online beforehand, so the check shows that the failed activation itself switches it off.
    SetClientOnline(true);
    m_nActivate = 0;
    EXPECT_EQ(OwnerProcessLogIn("1.1.1.1|N|H|01|2.2.2.2|T|0|new"), 0);
    EXPECT_FALSE(ClientOnline());
    // The headers are replaced before the activation and are not put back when it fails.
    EXPECT_EQ(CommunityRequestHeaders(), std::string(kClientRequestHeader) + "velto-Info: new\r\n");
    EXPECT_TRUE(m_log.empty());
}

TEST_F(CommunityLogIn, WithoutOwnerNothingHappens) {
    // No owner was made here. The command is well formed, yet it is refused before the headers are
    // touched, unlike a failed activation.
    EXPECT_EQ(OwnerProcessLogIn("1.1.1.1|N|H|01|2.2.2.2|T|0|x"), 0);
    EXPECT_EQ(CommunityRequestHeaders(), kClientRequestHeader);
    for (const std::string& strCall : m_spaces->m_rec.TakeCalls())
        EXPECT_NE(strCall.rfind("ActivateUser", 0), 0u);
}

TEST_F(CommunityLogIn, ZombieModeLogsNothingAndRoomModeKeepsTheView) {
    MakeOwner();
    ZombieMode = 1;
    // Takes the place of the browser mode from SetUp, in which the log-in would resize the main
    // view.
    m_shell.Set(&basetest::CShellPortFake::m_fnViewMode, [] { return kViewModeRoom; });
    EXPECT_EQ(OwnerProcessLogIn("1.1.1.1|N|H|01|2.2.2.2|T"), 1);
    EXPECT_TRUE(m_log.empty());
    for (const std::string& strCall : m_shell->m_rec.TakeCalls())
        EXPECT_NE(strCall.rfind("SizeMainView", 0), 0u);
}

TEST_F(CommunityLogIn, ActivationThatThrowsIsTracedAndOffline) {
    MakeOwner();
    SetClientOnline(true);
    // The exception must not leave OwnerProcessLogIn: it counts as a failed activation, so the
    // answer is 0 and the client goes offline.
    m_spaces.Set(
        &basetest::CSpacesPortFake::m_fnActivateUser,
        [](uint32_t, const std::string&, const std::string&, uint32_t, const std::string&, uint32_t,
           const std::optional<std::string>&) -> int { throw std::runtime_error("activation"); });
    EXPECT_EQ(OwnerProcessLogIn("1.1.1.1|N|H|01|2.2.2.2|T"), 0);
    EXPECT_FALSE(ClientOnline());
}

TEST_F(CommunityLogIn, InfoLineBreaksCannotAddHeaders) {
    MakeOwner();
    // Carriage return and line feed are dropped from the info and the text around them is joined,
    // so the result is still one header line.
    ASSERT_EQ(OwnerProcessLogIn("1.1.1.1|N|H|01|2.2.2.2|T|0|a\r\nX-Evil: 1"), 1);
    EXPECT_EQ(CommunityRequestHeaders(),
              std::string(kClientRequestHeader) + "velto-Info: aX-Evil: 1\r\n");
}

TEST_F(CommunityLogIn, BrowserHeadersUnlessTheCallerBringsItsOwn) {
    EXPECT_EQ(CommunityHeadersFor(""), kClientRequestHeader);
    // The caller's own headers come first and the client line is appended.
    EXPECT_EQ(CommunityHeadersFor("Accept: x\r\n"),
              std::string("Accept: x\r\n") + kClientRequestHeader);
    // A header with the velto- prefix from the caller keeps the client line from being added.
    EXPECT_EQ(CommunityHeadersFor("velto-Mine: 1\r\n"), "velto-Mine: 1\r\n");
}

TEST_F(CommunityLogIn, ProbeFindsTheLoopbackAddressOnceAndCachesIt) {
    // Two answers are prepared, one for the first probe and one for the probe after the cache is
    // cleared.
    platformtest::CLoopbackHttpServer server(
        std::vector<platformtest::CLoopbackHttpServer::CAnswer>(2));
    SetHttpRoute("127.0.0.1", uint16_t(server.Port()), true);
    std::string strText;
    ASSERT_TRUE(GetLocalAddrText(strText));
    EXPECT_EQ(strText, "g003v");
    std::string strAgain;
    EXPECT_TRUE(GetLocalAddrText(strAgain));
    EXPECT_EQ(strAgain, "g003v");
    // Asks for two connections but must see one: the second call was answered from the cache. The
    // limit is short because the wait is expected to run out.
    EXPECT_EQ(server.WaitForConnections(2, 200), 1u);
    // The wait cursor, the status text and the progress indicator come and go once.
    const Lines toolkit = m_toolkit->m_rec.TakeCalls();
    EXPECT_EQ(std::count(toolkit.begin(), toolkit.end(), "ShowBusyCursor 1"), 1);
    EXPECT_EQ(std::count(toolkit.begin(), toolkit.end(), "ShowBusyCursor 0"), 1);
    Lines shell;
    for (const std::string& strCall : m_shell->m_rec.TakeCalls())
        if (strCall.rfind("SetStatusText", 0) == 0 || strCall.rfind("ShowProgress", 0) == 0)
            shell.push_back(strCall);
    // Two status texts and two progress calls; the first text names the host that is tried.
    ASSERT_EQ(shell.size(), 4u);
    EXPECT_NE(shell[0].find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(shell[1], "ShowProgressIndicator 1");
    EXPECT_EQ(shell[3], "ShowProgressIndicator 0");

    // The log-in URL carries it; the view's idle work makes the next call probe again.
    EXPECT_NE(LogInURL().find("&in=g003v&tz="), std::string::npos);
    ClearLocalAddrText();
    EXPECT_TRUE(GetLocalAddrText(strText));
    // The second connection must come this time, so the limit is generous.
    EXPECT_EQ(server.WaitForConnections(2, 5000), 2u);
}

TEST_F(CommunityLogIn, ProbeFailuresLeaveTheCacheEmpty) {
    uint16_t nClosed = 0;
    {
        // The server lives only for this block. It supplies a port number that was free a moment
        // ago and that nobody listens on once the block ends.
        platformtest::CLoopbackHttpServer server(
            std::vector<platformtest::CLoopbackHttpServer::CAnswer>{});
        nClosed = uint16_t(server.Port());
    }
    struct Case {
        const char* pszHost;
        uint16_t nPort;
    };
    // No community host yet: the look-up of the empty name fails.
    for (auto [pszHost, nPort] :
         std::initializer_list<Case>{{"", 80}, {"127.0.0.1", nClosed}, {"host.invalid", 80}}) {
        SCOPED_TRACE(pszHost);
        // The three routes fail in different ways: an empty name, a refused connection, and a name
        // under the reserved domain "invalid", which never resolves.
        SetHttpRoute(pszHost, nPort, true);
        std::string strText = "unchanged";
        EXPECT_FALSE(GetLocalAddrText(strText));
        // On failure the caller's string is left as it was, so only the return value tells whether
        // it holds an address.
        EXPECT_EQ(strText, "unchanged");
        // Building the URL goes on without the address: the parameter is left out and not sent
        // empty.
        EXPECT_EQ(LogInURL().find("&in="), std::string::npos);
    }
}

TEST_F(CommunityLogIn, DisabledProbeNeverConnects) {
    platformtest::CLoopbackHttpServer server(
        std::vector<platformtest::CLoopbackHttpServer::CAnswer>(1));
    // Host and port are valid and a server listens there, so the false flag is the only thing that
    // keeps the probe from connecting.
    SetHttpRoute("127.0.0.1", uint16_t(server.Port()), false);
    std::string strText;
    EXPECT_FALSE(GetLocalAddrText(strText));
    EXPECT_EQ(LogInURL().find("&in="), std::string::npos);
    EXPECT_EQ(server.WaitForConnections(1, 100), 0u);
    // The busy cursor is not shown either, so the flag is tested before any of the visible work
    // starts.
    EXPECT_TRUE(m_toolkit->m_rec.TakeCalls().empty());
}

}  // namespace
