// The main view in a test frame under Xvfb, on WebKitGTK with the program's web-process
// extension: the identification lines on every request to the community server (the loopback
// server standing in for it) and on no other, the visit history, the external object of local
// pages (and of no frame of another host inside them), the mode switch's sizes, snapshots, scripts
// and the missing context menu.
#include "app/html/MainView_ui.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/html/ExternalDispatch.h"
#include "app/html/HtmlView.h"
#include "app/view/TessarandView_ui.h"
#include "base/image/Jpeg.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/shell/HtmlExternal.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/testing/LoopbackHttpServer.h"
#include "spaces/VisitHistory.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "testsupport/UiLoop_ui.h"

namespace {

using platformtest::CLoopbackHttpServer;

constexpr char kHtmlHeaders[] = "Content-Type: text/html\r\nConnection: close\r\n";

CLoopbackHttpServer::CAnswer Html(const std::string& strBody) {
    return {200, strBody, 0,
            std::string(kHtmlHeaders) + "Content-Length: " + std::to_string(strBody.size()) +
                "\r\n"};
}

bool RunUntil(const std::function<bool()>& fnDone) { return testsupport::RunUiUntil(fnDone); }
void RunFor(int nMillis) { testsupport::RunUiFor(std::chrono::milliseconds(nMillis)); }

// The request among those the server got whose request line begins so.
std::string RequestOf(const CLoopbackHttpServer& server, const std::string& strLine) {
    for (const std::string& request : server.Requests())
        if (request.compare(0, strLine.size(), strLine) == 0) return request;
    return {};
}

class MainViewUi : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        platform::SetBaseFolder(m_base.Path());
        CExternalDispatch::Create();
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "main view");
        m_pView = new CMainViewWnd(m_pFrame);
        m_pFrame->SetClientSize(400, 300);
        m_pView->SetSize(m_pFrame->GetClientSize());
        m_pFrame->Show();
        ASSERT_NE(m_pView->HtmlView(), nullptr) << "no web engine";
        SetFirstPageSwitch(false);
        CaptureTrace();
    }
    void TearDown() override {
        if (m_pFrame) m_pFrame->Destroy();
        RunFor(50);
        SetFirstPageSwitch(true);
        SetCommunityHost("");
        VisitHistory().Clear();
        CExternalDispatch::Delete();
        platform::SetBaseFolder({});
        platform::UnloadResourcePack();
        ReportTest::TearDown();
    }

    wxWebView* Browser() const { return m_pView->HtmlView()->Window(); }
    // Loads the address in browser mode and waits for the document.
    bool Load(const std::string& strUrl) {
        if (m_pView->View().Mode() != kViewModeBrowser) m_pView->View().SetMode(kViewModeBrowser);
        m_bLoaded = false;
        Browser()->Bind(wxEVT_WEBVIEW_LOADED, &MainViewUi::OnLoaded, this);
        m_pView->HtmlView()->Navigate(strUrl);
        const bool bDone = RunUntil([this] { return m_bLoaded; });
        Browser()->Unbind(wxEVT_WEBVIEW_LOADED, &MainViewUi::OnLoaded, this);
        return bDone;
    }
    void OnLoaded(wxWebViewEvent& event) {
        event.Skip();
        // A view just made first ends its own "about:blank": not the document waited for.
        if (m_pView->HtmlView()->CreationLoading()) return;
        m_bLoaded = true;
    }
    std::string FileUrl(const std::string& strRelative) {
        return "file://" + (m_base.Path() / strRelative).string();
    }
    std::string Title() { return Browser()->GetCurrentTitle().utf8_string(); }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"main-view"};
    wxFrame* m_pFrame = nullptr;
    CMainViewWnd* m_pView = nullptr;
    bool m_bLoaded = false;
};

// A page, its image and its form's post each carry the client line; another host on the same
// machine gets none.
TEST_F(MainViewUi, RequestsToTheCommunityServerCarryTheClientLine) {
    const std::string strPage =
        "<html><body><form method='post' action='/post'><input name='a' value='b'></form>"
        "<img src='/picture.png' onload='document.forms[0].submit()' "
        "onerror='document.forms[0].submit()'></body></html>";
    std::vector<CLoopbackHttpServer::CAnswer> answers{Html(strPage)};
    for (int i = 0; i < 5; ++i) answers.push_back(Html("<html><body>done</body></html>"));
    CLoopbackHttpServer community(answers);
    CLoopbackHttpServer other({Html("<html><body>other</body></html>")});
    SetCommunityHost("127.0.0.1:" + std::to_string(community.Port()));

    ASSERT_TRUE(Load(community.Url("/page")));
    ASSERT_TRUE(RunUntil([&] { return !RequestOf(community, "POST /post").empty(); }));
    for (const char* pszLine : {"GET /page ", "GET /picture.png ", "POST /post "}) {
        SCOPED_TRACE(pszLine);
        const std::string request = RequestOf(community, pszLine);
        ASSERT_FALSE(request.empty());
        EXPECT_NE(request.find("\r\nvelto-Client: ambrix\r\n"), std::string::npos) << request;
    }
    // The post's answer may still be loading and end the first wait: wait for the request itself.
    Load(other.Url("/page"));
    ASSERT_TRUE(RunUntil([&] { return !other.Requests().empty(); }));
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(other.Requests()[0].find("velto-"), std::string::npos) << other.Requests()[0];
    // The log-in's line reaches the web process and goes to the community server alone.
    EXPECT_EQ(Trace().find("velto-"), std::string::npos);
}

TEST_F(MainViewUi, ARequestWithItsOwnClientHeaderIsLeftAsItIs) {
    const std::string strPage =
        "<html><body><script>fetch('/own',{headers:{'velto-Test':'1'}})"
        ".then(function(){document.title='fetched';},function(){document.title='failed';});"
        "</script></body></html>";
    CLoopbackHttpServer community({Html(strPage), Html("x"), Html("x"), Html("x")});
    SetCommunityHost("127.0.0.1:" + std::to_string(community.Port()));
    ASSERT_TRUE(Load(community.Url("/page")));
    ASSERT_TRUE(RunUntil([&] { return !RequestOf(community, "GET /own").empty(); }));
    const std::string request = RequestOf(community, "GET /own");
    EXPECT_NE(request.find("velto-Test: 1"), std::string::npos) << request;
    EXPECT_EQ(request.find("velto-Client"), std::string::npos) << request;
}

// The view is made without waiting for the web process; the "about:blank" it is made with
// ends later and is no visit, no page and no progress of the program's.
TEST_F(MainViewUi, TheViewsOwnBlankPageIsNoVisit) {
    ASSERT_TRUE(RunUntil([this] { return !m_pView->HtmlView()->CreationLoading(); }));
    RunFor(100);
    EXPECT_TRUE(VisitHistory().Entries().empty());
    EXPECT_EQ(Trace().find("about:blank"), std::string::npos) << Trace();
}

// The program's first navigation does not wait for the web process: the view names the address
// at once, and the page goes out when the view's own blank page ended.
TEST_F(MainViewUi, TheFirstNavigationGoesOutAfterTheViewsOwnPageWithoutWaiting) {
    m_base.Write("HTML/a.htm", "<html><head><title>Page A</title></head><body>a</body></html>");
    CMHtmlViewWnd& view = *m_pView->HtmlView();
    ASSERT_TRUE(view.CreationLoading());
    view.Navigate(FileUrl("HTML/a.htm"));
    EXPECT_TRUE(view.CreationLoading());
    EXPECT_EQ(view.Url(), FileUrl("HTML/a.htm"));
    ASSERT_TRUE(RunUntil([&] { return Title() == "Page A"; }));
    EXPECT_EQ(view.Url(), FileUrl("HTML/a.htm"));
    ASSERT_EQ(VisitHistory().Entries().size(), 1u);
}

// The loop that waits for the engine's answer may close the window (the session's end): the wait
// ends with no answer and nothing of the gone window is touched.
TEST_F(MainViewUi, AWindowClosedWhileItWaitsForTheEngineEndsTheWait) {
    CMHtmlViewWnd& view = *m_pView->HtmlView();
    // A script's answer is wanted at once: it waits for the view's own page first.
    ASSERT_TRUE(view.CreationLoading());
    g_idle_add(
        [](gpointer pFrame) {
            delete static_cast<wxFrame*>(pFrame);
            return gboolean(G_SOURCE_REMOVE);
        },
        m_pFrame);
    m_pFrame = nullptr;
    EXPECT_FALSE(view.RunScript("1 + 1").has_value());
}

TEST_F(MainViewUi, BeforeTheFirstPageRequestsGoPlainAndEachNavigationIsTraced) {
    SetFirstPageSwitch(true);
    CLoopbackHttpServer community({Html("<html><body>one</body></html>"),
                                   Html("<html><body>two</body></html>")});
    SetCommunityHost("127.0.0.1:" + std::to_string(community.Port()));
    ASSERT_TRUE(Load(community.Url("/one")));
    ASSERT_TRUE(Load(community.Url("/two")));
    ASSERT_EQ(community.Requests().size(), 2u);
    for (const std::string& request : community.Requests())
        EXPECT_EQ(request.find("velto-"), std::string::npos) << request;
    EXPECT_NE(Trace().find("Ref " + community.Url("/one") + "\n"), std::string::npos) << Trace();
    EXPECT_NE(Trace().find("Ref " + community.Url("/two") + "\n"), std::string::npos) << Trace();
    EXPECT_TRUE(VisitHistory().Entries().empty());
}

TEST_F(MainViewUi, TopLevelNavigationsEnterTheHistoryAndFramesDoNot) {
    m_base.Write("HTML/a.htm", "<html><head><title>Page A</title></head><body>a</body></html>");
    m_base.Write("HTML/b.htm", "<html><body>b</body></html>");
    m_base.Write("HTML/framed.htm",
                 "<html><body><iframe name='inner' src='a.htm'></iframe></body></html>");
    VisitHistory().Clear();
    const auto& entries = VisitHistory().Entries();
    ASSERT_TRUE(Load(FileUrl("HTML/a.htm")));
    // The document names its entry; the engine may tell the title after the load's end (a
    // fresh web process often does), and only the last entry takes it.
    EXPECT_TRUE(RunUntil([&] { return !entries.empty() && entries.back().m_strTitle == "Page A"; }))
        << (entries.empty() ? std::string("no entry") : entries.back().m_strTitle);
    for (const char* psz : {"HTML/b.htm", "HTML/framed.htm"}) ASSERT_TRUE(Load(FileUrl(psz)));
    RunFor(300);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.front().m_strLocation, FileUrl("HTML/a.htm"));
    EXPECT_EQ(entries.front().m_strTitle, "Page A");
    EXPECT_EQ(entries.back().m_strLocation, FileUrl("HTML/framed.htm"));
}

class ExternalObjectUi : public MainViewUi {
protected:
    void SetUp() override {
        MainViewUi::SetUp();
        m_saved = CExternalDispatch::Get()->SetTargets(
            {[this](const std::string& s) { m_calls.push_back("method " + s); },
             [this](const std::string& k, const std::string& t) {
                 m_calls.push_back("page " + k + " " + t);
             }});
    }
    void TearDown() override {
        CExternalDispatch::Get()->SetTargets(m_saved);
        MainViewUi::TearDown();
    }
    CExternalTargets m_saved;
    std::vector<std::string> m_calls;
};

constexpr char kCallingPage[] =
    "<html><body><script>"
    "var r=[];"
    "window.external.SendMsg('Ping');"
    "window.external.SENDMSG('Ping');"
    "window.external.Send('Ping');"
    "try{window.external.Foo('Ping');r.push('called');}catch(e){r.push('error');}"
    "window.external.SendMsg('a','b','c');"
    "window.external.SendMsg(1);"
    "window.external.SendMsg('http://x/d/page.htm','hello');"
    "document.title=r.join(',');"
    "</script></body></html>";

TEST_F(ExternalObjectUi, ALocalPageReachesTheDialogAndThePagesRecord) {
    m_base.Write("HTML/calls.htm", kCallingPage);
    ASSERT_TRUE(Load(FileUrl("HTML/calls.htm")));
    ASSERT_TRUE(RunUntil([this] { return m_calls.size() >= 4; }));
    RunFor(200);
    EXPECT_EQ(Title(), "error");
    EXPECT_EQ(m_calls, (std::vector<std::string>{"method Ping", "method Ping", "method Ping",
                                                  "page PAGE hello"}));
}

TEST_F(ExternalObjectUi, TheSamePageFromAnotherHostCallsNothing) {
    CLoopbackHttpServer other({Html(kCallingPage)});
    SetCommunityHost("127.0.0.1:1");
    ASSERT_TRUE(Load(other.Url("/calls.htm")));
    ASSERT_TRUE(RunUntil([this] { return Title() == "error"; }));
    RunFor(500);
    EXPECT_TRUE(m_calls.empty());
}

// A frame of another host inside a local page tries every way to the external object: the
// engine's script message handler, its own window.external and the top frame's. None reaches it;
// the page's own frame still does.
TEST_F(ExternalObjectUi, AFrameOfAnotherHostInALocalPageCallsNothing) {
    const std::string strFramed =
        "<html><body><script>var r=[];"
        "var m=window.webkit&&window.webkit.messageHandlers;"
        "for(var n of ['tessarandExternal','external']){"
        "try{m[n].postMessage('[\"Framed\"]');r.push('posted '+n);}catch(e){}}"
        "try{window.external.SendMsg('Framed');r.push('own external');}catch(e){}"
        "try{top.external.SendMsg('Framed');r.push('top external');}catch(e){}"
        "parent.postMessage('tried:'+r.join(','),'*');"
        "</script></body></html>";
    std::vector<CLoopbackHttpServer::CAnswer> answers;
    for (int i = 0; i < 4; ++i) answers.push_back(Html(strFramed));
    CLoopbackHttpServer other(answers);
    SetCommunityHost("127.0.0.1:1");
    m_base.Write("HTML/framed.htm",
                 "<html><body><script>"
                 "window.addEventListener('message',function(e){document.title=e.data;"
                 "window.external.SendMsg('Own');});"
                 "</script><iframe src='" + other.Url("/framed.htm") + "'></iframe></body></html>");
    ASSERT_TRUE(Load(FileUrl("HTML/framed.htm")));
    ASSERT_TRUE(RunUntil([this] { return Title().rfind("tried:", 0) == 0; })) << Title();
    ASSERT_TRUE(RunUntil([this] { return !m_calls.empty(); }));
    RunFor(500);
    EXPECT_EQ(Title(), "tried:");
    EXPECT_EQ(m_calls, std::vector<std::string>{"method Own"});
}

// The view takes a post only with the address of an allowed frame, as the extension sends it.
TEST_F(ExternalObjectUi, AMessageWithoutAnAllowedFrameAddressCallsNothing) {
    m_base.Write("HTML/page.htm", "<html><body>page</body></html>");
    ASSERT_TRUE(Load(FileUrl("HTML/page.htm")));
    RunFor(200);
    m_calls.clear();
    auto* pNative = static_cast<WebKitWebView*>(Browser()->GetNativeBackend());
    const struct {
        const char* pszCase;
        GVariant* pParams;
        bool bCalled;
    } cases[] = {
        {"no address", g_variant_new("(s)", "[\"Ping\"]"), false},
        {"no parameters", nullptr, false},
        {"another host", g_variant_new("(ss)", "http://127.0.0.1:9/page.htm", "[\"Ping\"]"), false},
        {"outside the base folder", g_variant_new("(ss)", "file:///etc/page.htm", "[\"Ping\"]"),
         false},
        {"the page's own frame",
         g_variant_new("(ss)", FileUrl("HTML/page.htm").c_str(), "[\"Ping\"]"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_calls.clear();
        WebKitUserMessage* pMessage = webkit_user_message_new(kExternalMessage, c.pParams);
        g_object_ref_sink(pMessage);
        gboolean bHandled = FALSE;
        g_signal_emit_by_name(pNative, "user-message-received", pMessage, &bHandled);
        g_object_unref(pMessage);
        EXPECT_EQ(m_calls, c.bCalled ? std::vector<std::string>{"method Ping"}
                                     : std::vector<std::string>{});
    }
}

TEST_F(MainViewUi, TheSwitchSizesTheRoomViewToTheScopeAndKeepsTheSetting) {
    RegPutString("Selections", "FixedMode", "0");
    m_pView->View().SetMode(kViewModeBrowser);
    RunFor(50);
    EXPECT_EQ(m_pView->RoomView()->GetSize(), wxSize(50, 37));
    EXPECT_FALSE(m_pView->RoomView()->IsShown());
    EXPECT_TRUE(Browser()->IsShown());
    EXPECT_EQ(Browser()->GetSize(), wxSize(400, 300));
    m_pView->View().SetMode(kViewModeRoom);
    RunFor(50);
    EXPECT_TRUE(m_pView->RoomView()->IsShown());
    EXPECT_FALSE(Browser()->IsShown());
    EXPECT_EQ(m_pView->RoomView()->GetRect(), wxRect(-2, -2, 404, 304));
    EXPECT_FALSE(m_pView->RoomView()->View().FixedMode());
    EXPECT_EQ(RegGetString("Selections", "FixedMode", ""), "0");
}

TEST_F(MainViewUi, SnapshotsAndScriptsOfTheShownPage) {
    CMHtmlView& html = m_pView->HtmlView()->View();
    m_base.Write("HTML/red.htm", "<html><body style='background:#f00'></body></html>");
    ASSERT_TRUE(Load(FileUrl("HTML/red.htm")));
    RunFor(200);
    const std::string strJpeg = (m_base.Path() / "shot.jpg").string();
    ASSERT_NE(html.DocToJpgFile(strJpeg), 0);
    DIBHandle hDIB = JpegToDIB24(strJpeg.c_str());
    ASSERT_TRUE(hDIB);
    EXPECT_EQ(DIBWidth(hDIB.Lock()), Browser()->GetClientSize().x);
    EXPECT_EQ(DIBHeight(hDIB.Lock()), Browser()->GetClientSize().y);
    const uint8_t* pMiddle = DIBBits(hDIB.Lock()) + (size_t(DIBWidth(hDIB.Lock())) * 3 + 3) / 4 * 4 * 10 + 30;
    EXPECT_GT(pMiddle[2], 200);  // red
    EXPECT_LT(pMiddle[1], 60);
    EXPECT_EQ(html.ExecScript("1+1", "VBScript"), std::optional<CHtmlScriptValue>(2.0));
    EXPECT_EQ(html.ExecScript("document.body.style.background", "JScript"),
              std::optional<CHtmlScriptValue>(std::string("rgb(255, 0, 0)")));
}

// The page sees the right click; the engine is never asked for its menu.
gboolean NoteMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                  gpointer pData) {
    ++*static_cast<int*>(pData);
    return TRUE;
}

TEST_F(MainViewUi, ARightClickInAPageOpensNoMenu) {
    m_base.Write("HTML/click.htm",
                 "<html><body style='margin:0'><div style='width:400px;height:300px' "
                 "oncontextmenu=\"document.title='right click'\"></div></body></html>");
    ASSERT_TRUE(Load(FileUrl("HTML/click.htm")));
    int nMenus = 0;
    auto* pNative = static_cast<WebKitWebView*>(Browser()->GetNativeBackend());
    g_signal_connect(pNative, "context-menu", G_CALLBACK(NoteMenu), &nMenus);
    wxUIActionSimulator sim;
    const wxPoint centre = Browser()->ClientToScreen(wxPoint(200, 150));
    sim.MouseMove(centre);
    RunFor(100);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(RunUntil([this] { return Title() == "right click"; }));
    RunFor(200);
    g_signal_handlers_disconnect_by_data(pNative, &nMenus);
    EXPECT_EQ(nMenus, 0);
}

}  // namespace
