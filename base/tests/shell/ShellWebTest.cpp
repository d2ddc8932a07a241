/*
 * Checks the helpers that tie the program to the web and the desktop: GUID texts, splitting and
 * matching of URLs, shortcut files, the opener, the main view and the background page request. The
 * text helpers run through case tables whose output starts with a known filler, so an untouched
 * result can be told from a written one. The request tests use a loopback server for the answers
 * and a fake that records each call of the routine. Most run htmlask_thread directly and can look
 * at once; the one that starts a worker has to wait for the call.
 */
#include "base/shell/ShellWeb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/program/AppHooks.h"
#include "base/testing/AppHooksFakes.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/testing/LoopbackHttpServer.h"
#include "testsupport/FakeProgram.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

using platform::GUID;

// All sixteen bytes differ, so a swapped field or byte order shows up in the text.
const GUID kSample{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
constexpr char kSampleText[] = "{12345678-9ABC-DEF0-0123-456789ABCDEF}";

// A GUID without a zero byte, so a parse that should zero its output cannot pass by leaving it
// alone.
GUID Filled() { return GUID{0xFFFFFFFF, 0xFFFF, 0xFFFF, {1, 1, 1, 1, 1, 1, 1, 1}}; }

TEST(GuidTextTest, RandomGuidsRoundTripInTheStandardForm) {
    for (int i = 0; i < 1000; ++i) {
        GUID guid = platform::NewGuid();
        char text[64];
        ASSERT_EQ(GUIDToString(guid, text), kResultOk);
        ASSERT_EQ(std::strlen(text), kGuidTextLength);
        // Hex digits must be written as capitals.
        for (char ch : std::string_view(text)) ASSERT_FALSE(ch >= 'a' && ch <= 'z') << text;
        GUID back = Filled();
        ASSERT_EQ(StringToGUID(text, back), kResultOk) << text;
        ASSERT_EQ(back, guid) << text;
    }
    char text[64];
    // This variant returns the caller's buffer instead of a result code.
    EXPECT_EQ(GUIDToString2(kSample, text), text);
    EXPECT_STREQ(text, kSampleText);
}

TEST(GuidTextTest, ParseIsLenientAboutHyphensCaseAndStrayCharacters) {
    struct Case {
        const char* pszText;
        GUID expect;
    };
    // Hyphens are skipped wherever they stand, and text after the closing brace is ignored. In the
    // last case "zz345678" reads as 0x00345678 and the closing "xx" as a last byte of 0x00.
    for (const Case& c : std::initializer_list<Case>{
             {"{123456789ABCDEF00123456789ABCDEF}", kSample},
             {"{-12-345678-9A-BCDEF0-0123--456789ABCDEF}", kSample},
             {"{12345678-9abc-def0-0123-456789abcdef}", kSample},
             {"{12345678-9ABC-DEF0-0123-456789ABCDEF}trailing", kSample},
             // Characters that are not hex digits count as 0.
             {"{zz345678-9ABC-DEF0-0123-456789ABCDxx}",
              GUID{0x00345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0x00}}},
         }) {
        SCOPED_TRACE(c.pszText);
        GUID guid = Filled();
        EXPECT_EQ(StringToGUID(c.pszText, guid), kResultOk);
        EXPECT_EQ(guid, c.expect);
    }
}

TEST(GuidTextTest, MisplacedBracesFailWithTheGuidZeroed) {
    // The closing brace must follow exactly 32 digits, so 31 and 33 digits both fail. Since other
    // characters count as 0, the brace's position is what tells a short text from a full one.
    for (const char* pszText : {"{12345678-9ABC-DEF0-0123-456789ABCDE}",  // 31 digits and "}"
                                "12345678-9ABC-DEF0-0123-456789ABCDEF}",  // no "{"
                                "{12345678-9ABC-DEF0-0123-456789ABCDEF", "{123456789ABCDEF00123456789ABCDEF0}",
                                "{", ""}) {
        SCOPED_TRACE(pszText);
        GUID guid = Filled();
        EXPECT_EQ(StringToGUID(pszText, guid), E_FAIL);
        EXPECT_EQ(guid, GUID{});
    }
}

class MisctoolTraceTest : public reporttest::ReportTest {};

TEST_F(MisctoolTraceTest, MissingBuffersAndTextsAreTracedFailures) {
    CaptureTrace();
    GUID guid = Filled();
    EXPECT_EQ(GUIDToString(kSample, nullptr), E_FAIL);
    EXPECT_EQ(GUIDToString2(kSample, nullptr), nullptr);
    EXPECT_EQ(StringToGUID(nullptr, guid), E_FAIL);
    EXPECT_EQ(guid, GUID{});
    // Each of the three failed calls leaves one trace line with its own name, in the order of the
    // calls.
    EXPECT_EQ(Trace(), "C GUIDToString\nC GUIDToString2\nC StringToGUID\n");
}

TEST(UrlTest, SplitUrlTakesOnlyHttpAndCutsToTheBuffers) {
    struct Case {
        const char* pszUrl;
        size_t nHost, nPath;
        int expect;
        const char* pszHost;
        const char* pszPath;
    };
    // Only the http scheme is taken, in any case, and a port stays with the host. The sizes
    // include the closing zero: 5 leaves "long", 4 leaves "/lo" and 1 leaves an empty text, yet
    // the split still counts as done. A refused URL leaves both buffers untouched, still holding
    // "-".
    for (const Case& c : std::initializer_list<Case>{
             {"http://Host", 64, 64, 1, "Host", ""},
             {"HTTP://h/p/q", 64, 64, 1, "h", "/p/q"},
             {"hTtP://h:81/p?q#f", 64, 64, 1, "h:81", "/p?q#f"},
             {"https://h/", 64, 64, 0, "-", "-"},
             {"ftp://h/", 64, 64, 0, "-", "-"},
             {"http:/h", 64, 64, 0, "-", "-"},
             {"http://longhostname/longpath", 5, 4, 1, "long", "/lo"},
             {"http://h/p", 1, 1, 1, "", ""},
         }) {
        SCOPED_TRACE(c.pszUrl);
        char host[64] = "-", path[64] = "-";
        EXPECT_EQ(SplitURL(c.pszUrl, host, c.nHost, path, c.nPath), c.expect);
        EXPECT_STREQ(host, c.pszHost);
        EXPECT_STREQ(path, c.pszPath);
    }
}

// The community host is shared by the whole program, so the earlier value is saved before the new
// one is set and put back at the end of the scope, even when a check leaves the test early.
class CommunityHostScope {
public:
    explicit CommunityHostScope(const char* pszHost) : m_strPrev(CommunityHost()) {
        SetCommunityHost(pszHost);
    }
    ~CommunityHostScope() { SetCommunityHost(m_strPrev); }

private:
    std::string m_strPrev;
};

TEST(UrlTest, LocalServerUrlMustNameTheCommunityHostExactly) {
    {
        CommunityHostScope none("");
        for (const char* pszUrl : {"", "http://", "http://community.example/", "x"})
            EXPECT_EQ(IsLocalServerURL(pszUrl), 0) << pszUrl;
    }
    struct Case {
        const char* pszHost;
        const char* pszUrl;
        int expect;
    };
    // The scheme may be missing and case does not matter, but after the host the URL must end or
    // go on with a slash, "?" or "#". Anything else, such as ".evil.net", "@" or one more letter,
    // makes it another host. A port belongs to the name: it must be in both the setting and the
    // URL, or in neither.
    for (const Case& c : std::initializer_list<Case>{
             {"community.example", "http://community.example.evil.net/", 0},
             {"community.example", "http://community.example@evil.net/", 0},
             {"community.example", "HTTP://COMMUNITY.example/x", 1},
             {"community.example", "community.example/x", 1},
             {"community.example", "http://community.example?q", 1},
             {"community.example", "http://community.example#f", 1},
             {"community.example", "http://community.example", 1},
             {"community.example", "community.examplex", 0},
             {"community.example", "http://community.example:8080/x", 0},
             {"community.example", "http://evil.net/community.example", 0},
             {"community.example:8080", "http://community.example:8080/x", 1},
             {"community.example:8080", "http://community.example/x", 0},
         }) {
        SCOPED_TRACE(std::string(c.pszHost) + " " + c.pszUrl);
        CommunityHostScope host(c.pszHost);
        EXPECT_EQ(IsLocalServerURL(c.pszUrl), c.expect);
    }
}

TEST(ShortcutTest, InternetShortcutGivesTheUrlOfItsSecondLine) {
    testsupport::CTempFolder folder("shortcut");
    struct Case {
        const char* pszName;
        std::string text;
        size_t nSize;
        const char* pszExpect;  // null: no URL
    };
    for (const Case& c : std::initializer_list<Case>{
             {"crlf.URL", "[InternetShortcut]\r\nURL=http://a.example/x\r\n", 64,
              "http://a.example/x"},
             {"lf.URL", "[InternetShortcut]\nURL=http://b.example/\n", 64, "http://b.example/"},
             {"noend.URL", "[InternetShortcut]\r\nURL=http://c.example/", 64, "http://c.example/"},
             {"extra.URL", "[InternetShortcut] \r\nURL=x\r\nModified=1\r\n", 64, "x"},
             {"other.URL", "[Desktop Entry]\r\nURL=http://a.example/\r\n", 64, nullptr},
             {"late.URL", "\r\n[InternetShortcut]\r\nURL=http://a.example/\r\n", 64, nullptr},
             {"long.URL", "[InternetShortcut]\r\nURL=http://long.example/abcdefghijklmnop\r\n", 12,
              "http://long"},
             {"oneline.URL", "[InternetShortcut]\r\n", 64, ""},
         }) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::path file = folder.Write(c.pszName, c.text);
        char buf[64] = "-";
        char* p = ReadInternetShortcut(file.c_str(), buf, c.nSize);
        if (!c.pszExpect) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        EXPECT_EQ(p, buf);
        EXPECT_STREQ(buf, c.pszExpect);
    }
    char buf[8];
    EXPECT_EQ(ReadInternetShortcut((folder.Path() / "missing.URL").c_str(), buf, sizeof buf),
              nullptr);
}

TEST(ShortcutTest, CreateShortcutWritesALinkEntryADesktopReaderSees) {
    testsupport::CTempFolder folder("link");
    folder.Write("my file #1 caf\xC3\xA9.txt", "x");
    // The program's texts are 1252: the target and the description become UTF-8 in the entry.
    std::string strTarget = folder.Path().string() + "/my file #1 caf\xE9.txt";
    std::filesystem::path link = folder.Path() / "Link.desktop";
    ASSERT_EQ(CreateShortcut(strTarget.c_str(), link.c_str(), "My caf\xE9\nsecond line"),
              kResultOk);
    std::filesystem::path target = folder.Path() / "my file #1 caf\xC3\xA9.txt";
    // Python's parser reads the entry independently of the program. Interpolation is off because
    // the URL contains percent signs, and optionxform keeps the capitals of the keys.
    std::optional<std::string> out = testsupport::PythonOutput(
        "import configparser, sys\n"
        "p = configparser.RawConfigParser(interpolation=None)\n"
        "p.optionxform = str\n"
        "p.read(sys.argv[1], encoding='utf-8')\n"
        "e = p['Desktop Entry']\n"
        "sys.stdout.buffer.write('\\n'.join([e['Type'], e['Name'], e['URL'], '']).encode())\n",
        {link.string()});
    ASSERT_TRUE(out);
    // The line break in the description must be written as a backslash and an n, or the rest would
    // start a new line of the entry. In the URL the space becomes %20, "#" becomes %23 and the
    // accented letter the two escaped bytes of its UTF-8 form.
    EXPECT_EQ(*out, "Link\nMy caf\xC3\xA9\\nsecond line\nfile://" + folder.Path().string() +
                        "/my%20file%20%231%20caf%C3%A9.txt\n");
    // No temporary file may stay beside the finished link.
    EXPECT_FALSE(std::filesystem::exists(link.string() + ".tmp"));

    // An overlong link path fails, and so does one in a folder that does not exist, as missing
    // folders are not created.
    std::string strLong = (folder.Path() / std::string(261, 'a')).string();
    EXPECT_EQ(CreateShortcut(target.c_str(), strLong.c_str(), "x"), E_FAIL);
    EXPECT_EQ(CreateShortcut(target.c_str(), (folder.Path() / "no/such/folder/l.desktop").c_str(),
                             "x"),
              E_FAIL);
}

TEST(ShellTest, ShellOpenHandsTheTextToTheOpenerAsOneArgument) {
    testsupport::CFakeProgram fake({"xdg-open"});
    EXPECT_EQ(ShellOpen("http://a.example/x y;z"), 1);
    EXPECT_EQ(fake.TakeArgs("xdg-open"), (std::vector<std::string>{"http://a.example/x y;z"}));
}

TEST(ShellTest, NavigateMainViewReachesTheFrameWhenThereIsOne) {
    // This call has to come before the shell fake is set up, since it covers the state without a
    // frame.
    EXPECT_EQ(NavigateMainView("http://a.example/", 0), 1);  // no frame: nothing, still 1
    std::vector<std::pair<std::string, bool>> calls;
    basetest::CPortFake<basetest::CShellPortFake> shell;
    shell.Set(
        &basetest::CShellPortFake::m_fnMainFrameNavigate,
        [&](const std::string& strUrl, bool bBrowser) { calls.emplace_back(strUrl, bBrowser); });
    EXPECT_EQ(NavigateMainView("http://a.example/", 0), 1);
    EXPECT_EQ(NavigateMainViewBrowser("http://b.example/"), 1);
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, bool>>{{"http://a.example/", false},
                                                                {"http://b.example/", true}}));
}

std::string Pattern(size_t n) {
    std::string s;
    // Runs through A to Z and then a to z, repeating every 52 characters, so lost or misplaced
    // pieces of a body usually show up in a comparison.
    for (size_t i = 0; i < n; ++i) s += char('A' + i % 26 + (i / 26 % 2) * 32);
    return s;
}

TEST(HtmlAskTest, StatusOrBodyPrefixReachesTheRoutineWithItsValue) {
    std::string strBody = Pattern(10000);
    // The answers are given in order: the first request gets the 404, the second the long body.
    platformtest::CLoopbackHttpServer server({{404, "not here", 0}, {200, strBody, 100}});
    basetest::CHtmlAskCallFake fake;
    // Called directly, the thread routine runs on the test's thread, so its call is recorded by
    // the time it returns. It takes over the record through the unique_ptr.
    EXPECT_EQ(htmlask_thread(std::make_unique<CHtmlAskRecord>(
                  CHtmlAskRecord{server.Url("/missing"), 77, -5})),
              0);
    EXPECT_EQ(htmlask_thread(std::make_unique<CHtmlAskRecord>(
                  CHtmlAskRecord{server.Url("/page?x=1"), 78, 9})),
              0);
    std::vector<basetest::CHtmlAskCallFake::CCall> calls = fake.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].m_nRoutine, 77u);
    // For an error answer the routine gets the status as a number and not the server's text "not
    // here".
    EXPECT_FALSE(calls[0].m_value.m_bText);
    EXPECT_EQ(calls[0].m_value.m_nStatus, 404);
    // The caller's own value is passed through unchanged, negative ones included.
    EXPECT_EQ(calls[0].m_nValue, -5);
    EXPECT_EQ(calls[1].m_nRoutine, 78u);
    EXPECT_TRUE(calls[1].m_value.m_bText);
    // The routine gets at most the first kHtmlAskMaxBody bytes of the body.
    EXPECT_EQ(calls[1].m_value.m_strText, strBody.substr(0, kHtmlAskMaxBody));
    EXPECT_EQ(calls[1].m_nValue, 9);

    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].starts_with("GET /page?x=1 HTTP/1.1\r\n")) << requests[1];
    EXPECT_NE(requests[1].find("\r\nAccept: text/*\r\n"), std::string::npos) << requests[1];
    EXPECT_NE(requests[1].find("\r\nUser-Agent: velto Browser\r\n"), std::string::npos)
        << requests[1];
    EXPECT_EQ(requests[1].find("*/*"), std::string::npos) << requests[1];
}

TEST(HtmlAskTest, NonHttpUrlsAndMissingArgumentsCallNothing) {
    // The return value is 0 after a finished request too, so the empty call list is the real
    // check. A request that was tried and failed would still have called the routine, with status
    // 0.
    basetest::CHtmlAskCallFake fake;
    for (const char* pszUrl : {"ftp://127.0.0.1/x", "https://127.0.0.1:1/", "file:///etc/passwd",
                               "http://", "not a url"})
        EXPECT_EQ(htmlask_thread(std::make_unique<CHtmlAskRecord>(CHtmlAskRecord{pszUrl, 5, 1})), 0)
            << pszUrl;
    EXPECT_EQ(StartHtmlAsk(nullptr, 5, 1), 0);
    EXPECT_EQ(StartHtmlAsk("", 5, 1), 0);
    // A routine number of 0 means that there is nothing to call, so no request is started even for
    // a valid URL.
    EXPECT_EQ(StartHtmlAsk("http://127.0.0.1/", 0, 1), 0);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST(HtmlAskTest, StartedRequestCallsTheRoutineOnAWorkerThread) {
    platformtest::CLoopbackHttpServer server({{200, "hello", 0}});
    basetest::CHtmlAskCallFake fake;
    ASSERT_EQ(StartHtmlAsk(server.Url("/").c_str(), 3, 42), 1);
    // StartHtmlAsk only reports that the request was started, so the test waits for the call
    // before it reads the first entry.
    ASSERT_TRUE(fake.WaitFor(1));
    std::vector<basetest::CHtmlAskCallFake::CCall> calls = fake.Calls();
    EXPECT_EQ(calls[0].m_value.m_strText, "hello");
    EXPECT_EQ(calls[0].m_nValue, 42);
    // A fault of the worker is reported like one of any other thread of the program.
    EXPECT_TRUE(calls[0].m_bGuarded);
}

TEST(HtmlAskTest, NoAnswerGivesStatusZero) {
    int nPort;
    {
        // The server lives just long enough to hand out a port; once it is gone, nothing listens
        // there and the connection fails.
        platformtest::CLoopbackHttpServer closed({});
        nPort = closed.Port();
    }
    basetest::CHtmlAskCallFake fake;
    htmlask_thread(std::make_unique<CHtmlAskRecord>(
        CHtmlAskRecord{"http://127.0.0.1:" + std::to_string(nPort) + "/", 1, 2}));
    std::vector<basetest::CHtmlAskCallFake::CCall> calls = fake.Calls();
    // The routine is called exactly once even without an answer, so whoever waits for it still
    // hears back.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].m_value.m_bText);
    EXPECT_EQ(calls[0].m_value.m_nStatus, 0);
}

TEST(ComputerNameTest, HostNameIsTheComputerName) {
    char name[256] = {};
    // The array starts zeroed and its last byte is kept out of reach, so the name is terminated
    // even if it is cut.
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(GetComputerNameSetting(), name);
}

}  // namespace
