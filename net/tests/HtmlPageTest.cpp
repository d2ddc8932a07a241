// The page-address rules of the HTML windows, the page-map keys, what a host may have a visitor's
// window load, and the reader of what a page's external object posts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/shell/HtmlExternal.h"
#include "net/coop/HtmlPage.h"
#include "platform/files/Path.h"
#include "testsupport/TempFolder.h"

namespace {

// Checks how page addresses become URLs, and which of them a host may make a visitor's window
// load. Each fixture test runs over a temporary base folder with two pages below HTML and one
// beside it, so the expected URL shows which folder an address was resolved against. The cases sit
// in tables whose rows are independent of each other. The page-key and message tests at the end
// work on text alone and need no folder.
class HtmlPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder.Write("HTML/page.htm", "<html></html>");
        m_folder.Write("HTML/sub/Inner.htm", "<html></html>");
        m_folder.Write("x/y.htm", "<html></html>");
        platform::SetBaseFolder(m_folder.Path());
        // Joined without escaping, so the expected URLs match only while the temporary path holds
        // no character that a file URL must escape.
        m_strBase = "file://" + m_folder.Path().string();
    }
    // The base folder outlives the fixture object, so it is reset before m_folder goes away.
    void TearDown() override { platform::SetBaseFolder({}); }

    testsupport::CTempFolder m_folder{"htmlpage"};
    std::string m_strBase;
};

TEST_F(HtmlPageTest, NavigateTakesWebPagesAsTheyArePagesFromTheHtmlFolderAndFilesAsPaths) {
    struct Case {
        const char* pszAddress;
        std::string expect;
    };
    // A drive prefix is dropped and the rest is taken below the base folder: C:\x\y.htm becomes
    // /x/y.htm there. Web schemes match in any case but keep their spelling.
    for (const Case& c : std::initializer_list<Case>{
             {"page.htm", m_strBase + "/HTML/page.htm"},
             {"PAGE.HTM", m_strBase + "/HTML/page.htm"},
             {"C:\\x\\y.htm", m_strBase + "/x/y.htm"},
             {"hTTp://a/b", "hTTp://a/b"},
             {"ABOUT:blank", "ABOUT:blank"},
             {"https://a/b", "https://a/b"},
             {"HTTPS://a/b", "HTTPS://a/b"},
             // Any other scheme is a file path: such a page never loads.
             {"ftp://a", m_strBase + "/ftp%3A/a"},
         }) {
        SCOPED_TRACE(c.pszAddress);
        std::string strUrl = "untouched";
        EXPECT_EQ(HtmlNavigateUrl(c.pszAddress, strUrl), 0);
        EXPECT_EQ(strUrl, c.expect);
    }
    // The marker text shows that a refused null address leaves the output as it was, rather than
    // clearing it.
    std::string strUrl = "untouched";
    EXPECT_EQ(HtmlNavigateUrl(nullptr, strUrl), kResultInvalidArg);
    EXPECT_EQ(strUrl, "untouched");
}

TEST_F(HtmlPageTest, FileUrlsEscapeWhatAUrlCannotHold) {
    // The byte E9 is escaped as it stands, not as UTF-8, and the percent sign becomes %25 so that
    // "%c" cannot be read as an escape.
    EXPECT_EQ(platform::FileUrlOf("/a b/%c#?\xE9.htm"), "file:///a%20b/%25c%23%3F%E9.htm");
}

TEST_F(HtmlPageTest, AHostGetsOnlyWebPagesAndPagesOfTheHtmlFolder) {
    OpenProgramLog(EProgramLog::Error);
    struct Case {
        const char* pszAddress;
        std::string expect;
    };
    // The climbing paths end at x/y.htm, which exists, so they are refused for leaving HTML and
    // not for a missing file.
    for (const Case& c : std::initializer_list<Case>{
             {"http://a/b", "http://a/b"},
             {"HTTPS://a/b", "HTTPS://a/b"},
             {"page.htm", m_strBase + "/HTML/page.htm"},
             {"sub\\inner.htm", m_strBase + "/HTML/sub/Inner.htm"},
             {"file:///etc/passwd", "about:blank"},
             {"..\\x\\y.htm", "about:blank"},
             {"sub\\..\\..\\x\\y.htm", "about:blank"},
             {"C:\\x\\y.htm", "about:blank"},
             {"/etc/passwd", "about:blank"},
             {"\\etc\\passwd", "about:blank"},
             {"ftp://a", "about:blank"},
             {"", "about:blank"},
         }) {
        SCOPED_TRACE(c.pszAddress);
        EXPECT_EQ(HostPageUrl(c.pszAddress), c.expect);
    }
    EXPECT_EQ(HostPageUrl(nullptr), "about:blank");
    CloseProgramLog(EProgramLog::Error);
}

TEST_F(HtmlPageTest, AHostPageMayGoOnOnlyToWebPagesAndHtmlFolderFiles) {
    struct Case {
        std::string url;
        bool bAllowed;
    };
    // Both climbing URLs start with the HTML folder's own prefix, so comparing prefixes is not
    // enough: %2E%2E must be decoded and ".." resolved first.
    for (const Case& c : std::initializer_list<Case>{
             {"http://a/b", true},
             {"about:blank", true},
             {m_strBase + "/HTML/page.htm", true},
             {m_strBase + "/HTML/sub/Inner.htm#top", true},
             {m_strBase + "/HTML/../x/y.htm", false},
             {m_strBase + "/HTML/%2E%2E/x/y.htm", false},
             {m_strBase + "/HTML", false},
             {m_strBase + "/x/y.htm", false},
             {"file:///etc/passwd", false},
             {"data:text/html,x", false},
             {"javascript:1", false},
         }) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsHostPageUrlAllowed(c.url), c.bAllowed);
    }
}

TEST(PageStemKeyTest, TheFileStemUpperCased) {
    struct Case {
        const char* pszAddress;
        const char* pszKey;
    };
    // The stem runs from the last slash or backslash to the last dot after it: a\b.c.d gives B.C,
    // and the dot in host.example cuts nothing.
    for (const Case& c : std::initializer_list<Case>{
             {"http://a/b/Page.Html", "PAGE"},
             {"a\\b.c.d", "B.C"},
             {"plain", "PLAIN"},
             {"http://host.example/page", "PAGE"},
             {"dir/", ""},
             {"", ""},
         }) {
        SCOPED_TRACE(c.pszAddress);
        EXPECT_EQ(PageStemKey(c.pszAddress), c.pszKey);
    }
    // An overlong stem is cut to the limit, not refused.
    EXPECT_EQ(PageStemKey(std::string(40000, 'a')).size(), kPageKeyMax);
}

TEST(ExternalMessageTest, ReadsAnArrayOfTextsAndRefusesAnythingElse) {
    using Texts = std::vector<std::string>;
    struct Case {
        std::string message;
        // An empty list is a valid message without texts; nullopt means the message was refused.
        std::optional<Texts> expect;
    };
    // Raw strings hand the escapes to the reader undecoded. The row with a real line break inside
    // its text is refused, while the escape \n is accepted.
    for (const Case& c : std::initializer_list<Case>{
             {R"(["Ping"])", Texts{"Ping"}},
             {R"( [ "page.htm" , "go" ] )", Texts{"page.htm", "go"}},
             {R"([])", Texts{}},
             {R"(["a\"b\\c\/d\n\u00e9"])", Texts{"a\"b\\c/d\n\xE9"}},
             // A character the 8-bit text lacks becomes "?"; a lone surrogate too.
             {R"(["\ud83d\ude00", "\udc00x"])", Texts{"?", "?x"}},
             {R"(["cut\u0000here"])", Texts{"cut"}},
             {R"(["a",])", std::nullopt},
             {R"(["a")", std::nullopt},
             {R"(["a"] x)", std::nullopt},
             {R"([1])", std::nullopt},
             {R"("a")", std::nullopt},
             {R"(["\x"])", std::nullopt},
             {R"(["\u12"])", std::nullopt},
             {"[\"a\nb\"]", std::nullopt},
             {R"(["1","2","3","4","5","6","7","8","9"])", std::nullopt},
             {"", std::nullopt},
         }) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ReadExternalMessage(c.message), c.expect);
    }
    // The brackets and quotes put this message four bytes over the limit.
    EXPECT_FALSE(ReadExternalMessage("[\"" + std::string(kExternalMaxBytes, 'a') + "\"]"));
}

}  // namespace
