// The internet functions of scripts: request targets, GET, POST and HEAD against a loopback
// server reached under a server name, body limits, a self-signed HTTPS server, the option
// table, cookies, scrambled URL texts, compact GUID texts and code-page conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/crypt/Scrambler.h"
#include "base/crypt/UrlEncrypt.h"
#include "platform/web/HttpClient.h"
#include "platform/process/LastError.h"
#include "platform/testing/LoopbackHttpServer.h"
#include "script/sysfuncs/host/InternetSysfuncs.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"
#include "testsupport/TempFolder.h"

namespace {

using platformtest::CLoopbackHttpServer;
namespace fs = std::filesystem;

// Fills the place of an optional argument that is left out, so that a later one can be given by
// position, such as the POST data in fourth place.
const CPoly kNil = CPoly::Nil();
CPoly I(int32_t n) { return CPoly::Int(n); }

// Gives each test its own temporary folder and cookie file and a last error of 0. Routes, cookie
// file and settings reader are program-wide state, which is why TearDown resets all three.
class InternetSysfuncs : public sysfunctest::CStringSysfuncTest {
protected:
    void SetUp() override {
        CStringSysfuncTest::SetUp();
        // A proxy named in the environment of the test run could take the requests away from the
        // loopback server, so these variables are removed before the first request.
        for (const char* pszName : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                    "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(pszName);
        platform::SetHttpCookieFile(m_folder.Path() / "cookies.txt");
        // Starts from 0 so that an error number read later in a test comes from the call under
        // test.
        platform::SetLastError(0);
    }
    void TearDown() override {
        platform::SetHttpConnectTo({});
        platform::SetHttpCookieFile({});
        // Several tests install a reader and leave it in place, relying on this line to remove it
        // even when an ASSERT ended them early.
        SetSettingsReader(nullptr);
        CStringSysfuncTest::TearDown();
    }
    // Requests for testhost on port 80 (and 443) go to the loopback server.
    static void Route(int nPort, int nFrom = 80) {
        platform::SetHttpConnectTo({"testhost:" + std::to_string(nFrom) + ":127.0.0.1:" +
                                    std::to_string(nPort)});
    }
    std::string Get(std::initializer_list<CPoly> args) { return Text(CallByName("HTTPGet", args)); }

    testsupport::CTempFolder m_folder;
};

// Builds an answer whose header lines are exactly strHeaders. The caller decides whether there is
// a Content-Length, and has to end each line with CR LF.
CLoopbackHttpServer::CAnswer Raw(std::string strHeaders, std::string strBody, size_t nPiece = 0) {
    CLoopbackHttpServer::CAnswer answer;
    answer.m_strBody = std::move(strBody);
    answer.m_nPiece = nPiece;
    answer.m_strHeaders = std::move(strHeaders);
    return answer;
}

// The header lines of a recorded request, sorted.
std::vector<std::string> HeaderLines(const std::string& strRequest) {
    std::vector<std::string> lines;
    // Starts behind the request line. For \"GET / HTTP/1.1\" the first line end is at 14, so the
    // header lines begin at 16.
    for (size_t nAt = strRequest.find("\r\n") + 2; nAt < strRequest.size();) {
        size_t nEnd = strRequest.find("\r\n", nAt);
        // Two line ends in a row mark the end of the headers, so a POST body is not taken for
        // header lines. A request cut off within a line ends the loop too.
        if (nEnd == nAt || nEnd == std::string::npos) break;
        lines.push_back(strRequest.substr(nAt, nEnd - nAt));
        nAt = nEnd + 2;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The tests compare this as a complete header line, so a change to a single character of the agent
// text makes them fail.
const char kAgentLine[] =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0; velto application server)";

TEST(HttpTarget, SchemesAndSplitting) {
    struct {
        const char* pszUrl;
        const char* pszObject;  // null: not given
        bool bOk;
        const char* pszServer;
        const char* pszPath;
        bool bSecure;
    } cases[] = {
        {"http://testhost/doc", nullptr, true, "testhost", "/doc", false},
        {"HTTP://testhost", nullptr, true, "testhost", "/", false},
        {"hTTpS://testhost/a/b?c", nullptr, true, "testhost", "/a/b?c", true},
        {"testhost/x", nullptr, true, "testhost", "/x", false},
        {"testhost:8080/x", nullptr, true, "testhost:8080", "/x", false},
        {"http://testhost/ignored", "/obj", true, "testhost/ignored", "/obj", false},
        {"ftp://x", nullptr, false, "", "", false},
        {"file:///etc/passwd", nullptr, false, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszUrl);
        auto object = c.pszObject ? std::optional<std::string_view>(c.pszObject) : std::nullopt;
        auto target = sysfuncs::HttpTargetOf(c.pszUrl, object);
        ASSERT_EQ(target.has_value(), c.bOk);
        // A refused scheme has no target to look at, so the row is finished once has_value() has
        // been compared.
        if (!target) continue;
        EXPECT_EQ(target->m_strServer, c.pszServer);
        EXPECT_EQ(target->m_strObject, c.pszPath);
        EXPECT_EQ(target->m_bSecure, c.bSecure);
    }
    // The object would be the slash and 2000 letters, 2001 characters in all, and is cut to 1024.
    std::string strLong = "h/" + std::string(2000, 'p');
    auto target = sysfuncs::HttpTargetOf(strLong, std::nullopt);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->m_strObject.size(), 1024u);
}

TEST_F(InternetSysfuncs, GetSendsOnlyAgentAndAcceptAndReturnsTheBody) {
    // The answers are given out in the order the requests arrive, so they must be listed in the
    // order of the calls below.
    CLoopbackHttpServer server({{200, "the document"}, {200, "root"}});
    Route(server.Port());
    EXPECT_EQ(Get({Str("http://testhost/doc")}), "the document");
    // A bare server name is enough: the scheme defaults to HTTP and the path to a single slash, as
    // the second request line shows.
    EXPECT_EQ(Get({Str("testhost")}), "root");
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /doc HTTP/1.1");
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET / HTTP/1.1");
    // Exactly these header lines, in any order.
    std::vector<std::string> expected = {"Accept: */*", "Host: testhost", kAgentLine};
    // HeaderLines returns the lines sorted, so the expected ones have to be written in sorted
    // order as well: Accept, Host, User-Agent.
    EXPECT_EQ(HeaderLines(requests[0]), expected);
}

// No verb adds a header of its own: a POST carries only the length its body needs, no content
// type, and a HEAD the same lines as a GET.
TEST_F(InternetSysfuncs, EveryVerbSendsOnlyTheNamedHeaders) {
    CLoopbackHttpServer server({{200, "got"}, {200, "posted"}, {200, "12345"}});
    Route(server.Port());
    EXPECT_EQ(Get({Str("http://testhost/doc")}), "got");
    // Data in the fourth argument turns the GET into a POST. \"a=1&b=2\" is seven bytes long,
    // which is the Content-Length expected below.
    EXPECT_EQ(Get({Str("http://testhost/form"), kNil, kNil, Str("a=1&b=2")}), "posted");
    // Without a query number HTTPCheck returns the status of the answer, here 200, and sends HEAD
    // instead of GET.
    EXPECT_EQ(CallByName("HTTPCheck", {Str("http://testhost/doc")}).IntValue(), 200);
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    struct Case {
        const char* pszStart;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"GET /doc ", {"Accept: */*", "Host: testhost", kAgentLine}},
        {"POST /form ", {"Accept: */*", "Content-Length: 7", "Host: testhost", kAgentLine}},
        {"HEAD /doc ", {"Accept: */*", "Host: testhost", kAgentLine}},
    };
    // Request i is matched with case i, which relies on the size asserted above. The rfind with
    // position 0 tests whether the request begins with the given text.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pszStart);
        EXPECT_EQ(requests[i].rfind(cases[i].pszStart, 0), 0u) << requests[i];
        EXPECT_EQ(HeaderLines(requests[i]), cases[i].lines);
    }
}

TEST_F(InternetSysfuncs, RedirectsAreFollowed) {
    // Location has no server name, so the second request goes to testhost again and takes the same
    // route. The status is set afterwards because Raw has no parameter for it.
    CLoopbackHttpServer::CAnswer moved = Raw("Location: /new\r\nContent-Length: 0\r\n", "");
    moved.m_nStatus = 302;
    CLoopbackHttpServer server({moved, {200, "moved here"}});
    Route(server.Port());
    EXPECT_EQ(Get({Str("http://testhost/old")}), "moved here");
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].rfind("GET /new HTTP/1.1\r\n", 0), 0u) << requests[1];
}

TEST_F(InternetSysfuncs, PostSendsTheData) {
    CLoopbackHttpServer server({{200, "ok"}});
    Route(server.Port());
    // The explicit length 10 keeps the zero byte and the c behind it. Taken as a C string, the
    // data would end after \"name=a&b\".
    std::string strData("name=a&b\0c", 10);
    EXPECT_EQ(Get({Str("http://testhost/form"), kNil, kNil, Str(strData)}), "ok");
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("POST /form HTTP/1.1\r\n", 0), 0u) << requests[0];
    // The body begins four bytes after the start of the blank line. Comparing it with strData
    // shows that the zero byte was sent too.
    EXPECT_EQ(requests[0].substr(requests[0].find("\r\n\r\n") + 4), strData);
}

TEST_F(InternetSysfuncs, BodyLengthsAndLimits) {
    const std::string kTen = "0123456789";
    // With no Content-Length the end of the body is marked by the closing of the connection, which
    // this header line announces.
    const std::string kNoLength = "Connection: close\r\n";
    {
        // No Content-Length and no length: nothing, and the header-missing error.
        CLoopbackHttpServer server({Raw(kNoLength, kTen)});
        Route(server.Port());
        EXPECT_EQ(Get({Str("http://testhost/x")}), "");
        EXPECT_EQ(platform::GetLastError(), 12150u);
    }
    {
        // The server sends 20 bytes and the script asks for 10: the first ten come back, and the
        // missing length is no error once the script names one.
        CLoopbackHttpServer server({Raw(kNoLength, kTen + kTen)});
        Route(server.Port());
        EXPECT_EQ(Get({Str("http://testhost/x"), kNil, I(10)}), kTen);
    }
    {
        // A generous length on a short body without a header: the body, whole.
        CLoopbackHttpServer server({Raw(kNoLength, kTen)});
        Route(server.Port());
        EXPECT_EQ(Get({Str("http://testhost/x"), kNil, I(1000000000)}), kTen);
    }
    {
        // A body in five delayed pieces arrives whole.
        std::string strBody(500, 'q');
        CLoopbackHttpServer server({{200, strBody, 100}});
        Route(server.Port());
        EXPECT_EQ(Get({Str("http://testhost/x")}), strBody);
    }
    {
        // A server announcing 3 GB gets nothing allocated: refused at once.
        CLoopbackHttpServer server({Raw("Content-Length: 3000000000\r\n", kTen)});
        Route(server.Port());
        EXPECT_EQ(Get({Str("http://testhost/x")}), "");
        // This differs from the 12150 of a missing length: the length is present here, but too
        // large to accept.
        EXPECT_EQ(platform::GetLastError(), platform::kInetErrorConnectionAborted);
    }
    {
        // A body that passes the cap under a generous length is refused too.
        SetSettingsReader([](const char* pszSection, const char* pszName, const char* pszDef) {
            return std::string(pszSection) == "Internet" && std::string(pszName) == "MaxDocument"
                       ? std::string("15")
                       : std::string(pszDef);
        });
        // With a cap of 15 the 20-byte body is refused although the script allows 1000, while the
        // 10-byte body of the second answer passes under the same settings.
        CLoopbackHttpServer server({Raw(kNoLength, kTen + kTen), Raw(kNoLength, kTen)});
        Route(server.Port());
        EXPECT_EQ(Get({Str("http://testhost/x"), kNil, I(1000)}), "");
        EXPECT_EQ(Get({Str("http://testhost/x"), kNil, I(1000)}), kTen);
    }
}

TEST_F(InternetSysfuncs, CheckQueriesHeadersAndReportsFailures) {
    CLoopbackHttpServer server({{200, "12345"}, {200, "12345"}, {200, "12345"}});
    Route(server.Port());
    EXPECT_EQ(CallByName("HTTPCheck", {Str("http://testhost/doc")}).IntValue(), 200);
    // The third argument selects a header to query in place of the status. Query 5 returns the
    // content length, 5 for the body \"12345\".
    EXPECT_EQ(CallByName("HTTPCheck", {Str("http://testhost/doc"), kNil, I(5)}).IntValue(), 5);
    // A header the answer does not contain gives the negated error number. It is the same 12150
    // that a GET without a length leaves as the last error.
    EXPECT_EQ(CallByName("HTTPCheck", {Str("http://testhost/doc"), kNil, I(11)}).IntValue(),
              -12150);
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].rfind("HEAD /doc HTTP/1.1\r\n", 0), 0u);
}

TEST_F(InternetSysfuncs, RefusedConnectionAndOtherSchemes) {
    // The server lives just long enough to be given a free port. After the inner block nothing
    // listens there, so a connection to it is refused.
    int nClosedPort = 0;
    {
        CLoopbackHttpServer server({});
        nClosedPort = server.Port();
    }
    Route(nClosedPort);
    // The return value -1 says only that the request failed; the reason, 12029, is in the last
    // error.
    EXPECT_EQ(CallByName("HTTPCheck", {Str("http://testhost/")}).IntValue(), -1);
    EXPECT_EQ(platform::GetLastError(), 12029u);
    // Cleared so that the second 12029 has to come from HTTPGet and is not left over from
    // HTTPCheck.
    platform::SetLastError(0);
    EXPECT_EQ(Get({Str("http://testhost/")}), "");
    EXPECT_EQ(platform::GetLastError(), 12029u);

    // No network for another scheme: the server sees no request.
    CLoopbackHttpServer server({{200, "never"}});
    // Both the usual FTP port and port 80 of host x lead to the server, so an attempt on either
    // would appear in its list of requests.
    platform::SetHttpConnectTo({"x:21:127.0.0.1:" + std::to_string(server.Port()),
                                "x:80:127.0.0.1:" + std::to_string(server.Port())});
    EXPECT_EQ(Get({Str("ftp://x")}), "");
    // A refused scheme gives -2, which a script can tell from the -1 of a request that failed on
    // the way.
    EXPECT_EQ(CallByName("HTTPCheck", {Str("ftp://x")}).IntValue(), -2);
    EXPECT_TRUE(server.Requests().empty());
}

// A TLS server of python's ssl module with a certificate made for the test.
class CSelfSignedServer {
public:
    // Makes key and certificate, writes the server script, starts it and waits for its port. A
    // step that fails leaves m_bOk false, so a user of the class must check that before relying on
    // m_nPort.
    explicit CSelfSignedServer(const fs::path& folder) : m_folder(folder) {
        // The subject is testhost, the name the test asks for. With -nodes the key is stored
        // without a passphrase, so the server can load it unattended.
        std::string strCmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=testhost "
                             "-keyout '" + (folder / "key.pem").string() + "' -out '" +
                             (folder / "cert.pem").string() + "' >/dev/null 2>&1";
        m_bOk = std::system(strCmd.c_str()) == 0;
        // The temporary stream is closed at the end of the statement, so the script is complete
        // before it is started. The script writes its port to port.tmp and renames it, so a
        // waiting reader never sees half a number. It serves at most four connections, a failed
        // handshake included, and waits up to 20 seconds for each.
        std::ofstream(folder / "serve.py") << R"(import socket, ssl, sys
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1] + '/cert.pem', sys.argv[1] + '/key.pem')
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(4); s.settimeout(20)
open(sys.argv[1] + '/port.tmp', 'w').write(str(s.getsockname()[1]))
import os; os.rename(sys.argv[1] + '/port.tmp', sys.argv[1] + '/port')
for i in range(4):
    try:
        c, _ = s.accept()
        t = ctx.wrap_socket(c, server_side=True)
        t.recv(4096)
        t.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok')
        t.close()
    except Exception:
        pass
)";
        strCmd = "/usr/bin/python3 '" + (folder / "serve.py").string() + "' '" + folder.string() +
                 "' >/dev/null 2>&1 &";
        // The trailing & sends the server to the background. The result 0 therefore says that the
        // shell started it, not that python is running; the port file shows that.
        m_bOk = m_bOk && std::system(strCmd.c_str()) == 0;
        // Looks for the port file up to 200 times, 50 ms apart, about ten seconds in all. If a
        // step before has failed, it does not wait.
        for (int i = 0; m_bOk && i < 200 && !fs::exists(folder / "port"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(folder / "port");
        // If the file never appeared or holds no number, the extraction fails and m_bOk becomes
        // false.
        m_bOk = m_bOk && static_cast<bool>(in >> m_nPort);
    }
    bool m_bOk = false;
    // The script binds to port 0, so the system picks a free one. The value stays 0 until it has
    // been read from the port file.
    int m_nPort = 0;
    fs::path m_folder;
};

TEST_F(InternetSysfuncs, SelfSignedCertificateIsRefusedWhateverTheOptions) {
    CSelfSignedServer server(m_folder.Path());
    ASSERT_TRUE(server.m_bOk);
    // The URL names no port and https implies 443, so the route has to start from there instead of
    // the default 80.
    Route(server.m_nPort, 443);
    EXPECT_EQ(Get({Str("https://testhost/doc")}), "");
    EXPECT_EQ(platform::GetLastError(), 12175u);
    // Security flags asking to ignore unknown authorities and names change nothing.
    std::string strFlags("\x80\x33\x00\x00", 4);
    // Setting the option succeeds and returns 1, yet the request after it ends with the same error
    // as the one before.
    EXPECT_EQ(CallByName("InternetSetOption", {I(31), Str(strFlags)}).Word(), 1u);
    // Without this reset the 12175 of the first request would satisfy the last check by itself.
    platform::SetLastError(0);
    EXPECT_EQ(CallByName("HTTPCheck", {Str("https://testhost/doc")}).IntValue(), -1);
    EXPECT_EQ(platform::GetLastError(), 12175u);
}

TEST_F(InternetSysfuncs, OptionsHoldTheirBytesAndTimeoutsApply) {
    // A time-out reads back as the four bytes of its milliseconds.
    std::string strDefault = Text(Call("InternetQueryOption", I(2)));
    // The lowest byte comes first: 60 EA 00 00 is 0xEA60, a default of 60000 ms. The bytes 10 27
    // 00 00 set further down are 0x2710, or 10000 ms.
    EXPECT_EQ(strDefault, std::string("\x60\xEA\x00\x00", 4));
    EXPECT_EQ(CallByName("InternetSetOption", {I(1234), Str("abc")}).Word(), 1u);
    // The text \"abc\" reads back as four bytes because its closing zero is stored with it. An
    // option that was never set reads as an empty text.
    EXPECT_EQ(Text(Call("InternetQueryOption", I(1234))), std::string("abc\0", 4));
    EXPECT_EQ(Text(Call("InternetQueryOption", I(4321))), "");
    EXPECT_EQ(CallByName("InternetSetOption", {I(2), Str(std::string("\x10\x27\x00\x00", 4))}).Word(),
              1u);
    EXPECT_EQ(Text(Call("InternetQueryOption", I(2))), std::string("\x10\x27\x00\x00", 4));
    // An empty text is no valid time-out: the call returns 0, and the next line shows that the
    // 10000 ms set before are still in force.
    EXPECT_EQ(CallByName("InternetSetOption", {I(2), Str("")}).Word(), 0u);
    EXPECT_EQ(platform::InternetOption(2), std::string("\x10\x27\x00\x00", 4));
    // The options outlive the fixture and TearDown does not touch them, so the default time-out is
    // put back for the tests that follow.
    EXPECT_TRUE(platform::SetInternetOption(2, strDefault));
}

TEST_F(InternetSysfuncs, CookieOfTheActiveServer) {
    // The result is what follows m= up to the end of the cookie text, later cookies included:
    // \"a=1; m=xyz; b=2\" gives \"xyz; b=2\". Without a cookie m it is empty.
    struct {
        const char* pszCookies;
        const char* pszExpected;
    } cases[] = {{"", ""}, {"a=1; b=2", ""}, {"a=1; m=xyz; b=2", "xyz; b=2"}, {"m=", ""}};
    for (const auto& c : cases) EXPECT_EQ(sysfuncs::CookieAfterM(c.pszCookies), c.pszExpected);

    // Section and name are joined with a backslash for the comparison. ActiveServer 2 makes
    // ServerURL2 the address whose cookies are asked for.
    SetSettingsReader([](const char* pszSection, const char* pszName, const char* pszDef) {
        std::string s = std::string(pszSection) + "\\" + pszName;
        if (s == "Communication\\ActiveServer") return std::string("2");
        if (s == "Communication\\ServerURL2") return std::string("http://community.test/app/");
        return std::string(pszDef);
    });
    // The cookie file does not exist yet at this point, which must give an empty text.
    EXPECT_EQ(Text(CallByName("Cookie", {})), "");
    std::ofstream(m_folder.Path() / "cookies.txt")
        << "# Netscape HTTP Cookie File\n"
        << "community.test\tFALSE\t/\tFALSE\t0\ta\t1\n"
        << "community.test\tFALSE\t/\tFALSE\t0\tm\txyz\n"
        << "other.test\tFALSE\t/\tFALSE\t0\tm\tnot-this\n"
        << "community.test\tFALSE\t/\tTRUE\t0\tsecure\tno\n"
        << "community.test\tFALSE\t/\tFALSE\t0\tb\t2\n";
    // The cookies of community.test form \"a=1; m=xyz; b=2\", from which the part after m= is
    // taken. The row of other.test belongs to another server, and the row marked TRUE in its
    // fourth field is for HTTPS only, while the address is plain HTTP.
    EXPECT_EQ(Text(CallByName("Cookie", {})), "xyz; b=2");
}

TEST_F(InternetSysfuncs, ServerUrlFollowsTheActiveServer) {
    char buf[256];
    // No reader has been set in this test yet, so the built-in address comes back.
    GetServerURL(buf, sizeof buf);
    EXPECT_STREQ(buf, kBuiltInServerURL);
    SetSettingsReader([](const char* pszSection, const char* pszName, const char* pszDef) {
        std::string s = std::string(pszSection) + "\\" + pszName;
        if (s == "Communication\\ServerURL1") return std::string("http://one/");
        return std::string(pszDef);
    });
    // A buffer of 5 holds four characters and the closing zero. The return value is the number of
    // characters copied, 4, and not the full length of the address, 11.
    EXPECT_EQ(GetServerURL(buf, 5), 4u);
    EXPECT_STREQ(buf, "http");
}

TEST_F(InternetSysfuncs, UrlEncrypt) {
    EXPECT_EQ(CallText("URLEncrypt", ""), "");
    // "Hello, world" scrambled with the built-in key, in URL notation.
    EXPECT_EQ(CallText("URLEncrypt", "Hello, world"), "lV+%D5%60%15%5C%7B2%26%12%CC");
    std::string strKeyed = Text(CallByName("URLEncrypt", {Str("Hello, world"), Str("k")}));
    // A key given by the script must change the result; the next line then ties it to the
    // program's own function with the same key.
    EXPECT_NE(strKeyed, "lV+%D5%60%15%5C%7B2%26%12%CC");
    EXPECT_EQ(strKeyed, URLEncryptString("Hello, world", "k"));
    // The program's own call works within its three-times buffer.
    std::string buf(3 * 12, '#');
    // A byte becomes at most three characters, %XX, so 36 are enough for 12 bytes. Here four bytes
    // stay single and eight are escaped: 4 + 24 = 28, the count in n.
    size_t n = URLEncryptText(buf.data(), "Hello, world", 0, ScramblerKeyText());
    EXPECT_EQ(buf.substr(0, n), "lV+%D5%60%15%5C%7B2%26%12%CC");
    // Earlier calls may have left errors, so the count is taken first and exactly one more is
    // expected for an argument that is not a STRING.
    size_t nErrors = Errors().size();
    EXPECT_EQ(Text(Call("URLEncrypt", I(5))), "");
    EXPECT_EQ(Errors().size(), nErrors + 1);
}

TEST_F(InternetSysfuncs, GuidTexts) {
    const std::string kBraces = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
    std::string strCompact = CallText("GUIDEncode", kBraces);
    EXPECT_EQ(strCompact.size(), 26u);
    // Braces and letter case make no difference to the compact text. Decoding gives the form with
    // braces and upper-case letters back.
    EXPECT_EQ(CallText("GUIDEncode", "6b29fc40-ca47-1067-b31d-00dd010662da"), strCompact);
    EXPECT_EQ(CallText("GUIDDecode", strCompact), kBraces);
    // The second text has one digit too few in its last group. A malformed text encodes to an
    // empty one.
    for (const char* pszBad : {"", "{6B29FC40-CA47-1067-B31D-00DD010662D}", "abc"})
        EXPECT_EQ(CallText("GUIDEncode", pszBad), "") << pszBad;
    EXPECT_EQ(CallText("GUIDDecode", "!!!!!!!!!!!!!!!!!!!!!!!!!!"), "");
    // One character more than the 26 of the compact form is refused as well, not cut off. The line
    // before has the right length but the wrong characters.
    EXPECT_EQ(CallText("GUIDDecode", strCompact + "A"), "");
    EXPECT_EQ(Text(Call("GUIDEncode", I(1))), "");
    // Lenient: other characters count as 0, hyphens are optional.
    platform::GUID guid = sysfuncs::ParseGuidLenient("6B29FC40CA471067B31D00DD010662DAzzzz");
    // All 32 digits stand before the zzzz, so the value is complete by then and the rest has no
    // effect.
    EXPECT_EQ(platform::GuidToText(guid), kBraces);
    guid = sysfuncs::ParseGuidLenient("xx29FC40-CA47-1067-B31D-00DD010662DA");
    EXPECT_EQ(guid.Data1, 0x0029FC40u);
}

TEST_F(InternetSysfuncs, WideCharToMultiByte) {
    using namespace std::string_literals;
    // The input is UTF-16 with the low byte first, and ends at the first zero character or at the
    // end of the text. An odd last byte is dropped, so A, zero, B gives \"A\". The bytes 3D D8 00
    // DE are a surrogate pair and become four UTF-8 bytes, which just fit the four of the input.
    // The unknown code page 12345 gives an empty text.
    struct {
        std::string strIn;
        CPoly codePage;
        std::string strExpected;
    } cases[] = {
        {"A\0B\0\0\0C\0"s, kNil, "AB"},
        {"A\0B"s, kNil, "A"},
        {"\xE4\0"s, I(65001), "\xC3\xA4"},
        {"\xE4\0"s, I(1252), "\xE4"},
        {"\xE4\0"s, I(850), "\x84"},
        {"\xAC\x20"s, I(0), "\x80"},
        {"\x3A\x04"s, I(1252), "?"},
        {"\x3D\xD8\x00\xDE"s, I(65001), "\xF0\x9F\x98\x80"},
        {"\x00\x08"s, I(65001), ""},  // three bytes do not fit where two stood
        {"A\0"s, I(12345), ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.strExpected);
        EXPECT_EQ(Text(CallByName("WideCharToMultiByte", {Str(c.strIn), c.codePage})),
                  c.strExpected);
    }
    // The fourth argument replaces the question mark used for a character the code page lacks,
    // here U+043A in 1252.
    EXPECT_EQ(Text(CallByName("WideCharToMultiByte", {Str("\x3A\x04"s), I(1252), kNil, Str("#")})),
              "#");
}

TEST_F(InternetSysfuncs, InetNameOfLoopback) {
    // The address is in network order, so the lowest byte of the number comes first: 7F 00 00 01
    // is 127.0.0.1. The name depends on the machine resolving that address to localhost.
    EXPECT_EQ(Text(Call("inet_name", I(0x0100007F))), "localhost");
}

}  // namespace
