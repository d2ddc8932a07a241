// Which requests the web-process extension gives the client's lines, and how the lines become
// header fields: the whole authority must be the community host, and no line can smuggle a
// second header.
#include "app/html/CommunityRequest.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

TEST(CommunityRequest, OnlyTheExactAuthorityAfterHttpMatches) {
    struct Case {
        const char* pszUri;
        const char* pszHost;
        bool bMatch;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"http://127.0.0.1:8080/page", "127.0.0.1:8080", true},
             {"HTTP://Server.Example:81?x", "server.example:81", true},
             {"http://host", "host", true},
             {"http://host#top", "host", true},
             {"http://host:8080/", "host", false},          // another port
             {"http://host.evil.net/", "host", false},      // a longer name
             {"http://host@evil.net/", "host", false},      // user info
             {"https://host/", "host", false},              // another scheme
             {"ftp://host/", "host", false},
             {"host/page", "host", false},                  // no scheme
             {"http://other/", "host", false},
             {"http://host/", "", false}}) {                // no server known yet
        SCOPED_TRACE(c.pszUri);
        EXPECT_EQ(IsCommunityRequest(c.pszUri, c.pszHost), c.bMatch);
    }
}

TEST(CommunityRequest, LinesBecomeFieldsAndBadLinesAreDropped) {
    const auto fields = HeaderFieldsOf(
        "velto-Client: ambrix\r\nvelto-Info:  sig=1 \r\nX Evil: 1\r\n: empty\r\nno colon\n"
        "Lf-Only: yes\nBad-Value: a\x01" "b\r\n");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], std::make_pair(std::string("velto-Client"), std::string("ambrix")));
    EXPECT_EQ(fields[1], std::make_pair(std::string("velto-Info"), std::string("sig=1")));
    EXPECT_EQ(fields[2], std::make_pair(std::string("Lf-Only"), std::string("yes")));
    EXPECT_TRUE(HeaderFieldsOf("").empty());
}

TEST(CommunityRequest, OwnHeadersAreThoseWithTheMarkInItsCase) {
    EXPECT_TRUE(IsCommunityHeaderName("velto-Client"));
    EXPECT_TRUE(IsCommunityHeaderName("velto-"));
    EXPECT_FALSE(IsCommunityHeaderName("Velto-Client"));
    EXPECT_FALSE(IsCommunityHeaderName("velto"));
    EXPECT_FALSE(IsCommunityHeaderName("x-velto-Client"));
}

}  // namespace
