// The web engine opened at its first use under Xvfb: nothing of it is mapped before, and the views
// it makes deliver the engine's events under the types taken from its library.
#include "platform/web/WebEngine_ui.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <string>

#include "testsupport/UiLoop_ui.h"

namespace {

using testsupport::RunUiUntil;

class WebEngineUi : public testing::Test {
protected:
    void TearDown() override {
        if (m_pFrame) m_pFrame->Destroy();
        RunUiUntil([] { return true; });
    }
    wxFrame* Frame() {
        if (!m_pFrame) {
            m_pFrame = new wxFrame(nullptr, wxID_ANY, "web engine");
            m_pFrame->SetClientSize(300, 200);
            m_pFrame->Show();
        }
        return m_pFrame;
    }
    wxFrame* m_pFrame = nullptr;
};

// The first case of the program: the engine opens with the first question about it.
TEST_F(WebEngineUi, TheEngineOpensAtItsFirstUse) {
    EXPECT_FALSE(platform::WebEngineLoaded());
    ASSERT_TRUE(platform::WebEngineAvailable());
    EXPECT_TRUE(platform::WebEngineLoaded());
    EXPECT_NE(platform::WebKit(), nullptr);
}

TEST_F(WebEngineUi, AViewDeliversTheEnginesEventsUnderItsTypes) {
    wxWebView* pView = platform::NewWebView(Frame(), wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->GetCurrentURL(), platform::kWebViewBlankUrl);
    using platform::EWebViewEvent;
    std::string strTitle;
    int nLoaded = 0;
    pView->Bind(platform::WebViewEventType(EWebViewEvent::TitleChanged),
                [&](wxWebViewEvent& event) { strTitle = event.GetString().utf8_string(); });
    pView->Bind(platform::WebViewEventType(EWebViewEvent::Loaded),
                [&](wxWebViewEvent&) { ++nLoaded; });
    pView->SetPage("<html><head><title>Engine</title></head><body>x</body></html>",
                   "file:///nowhere/");
    ASSERT_TRUE(RunUiUntil([&] { return strTitle == "Engine" && nLoaded > 0; })) << strTitle;
    // The engine's own functions work on the view's native object.
    auto* pNative = static_cast<WebKitWebView*>(pView->GetNativeBackend());
    EXPECT_NE(platform::WebKit()->web_view_get_main_resource(pNative), nullptr);
    EXPECT_DOUBLE_EQ(platform::WebKit()->web_view_get_estimated_load_progress(pNative), 1.0);
}

TEST_F(WebEngineUi, AScriptMessageSentPastTheViewReachesItsHandlers) {
    wxWebView* pView = platform::NewWebView(Frame(), wxID_ANY);
    ASSERT_NE(pView, nullptr);
    std::string strMessage;
    wxObject* pFrom = nullptr;
    pView->Bind(platform::WebViewEventType(platform::EWebViewEvent::ScriptMessage),
                [&](wxWebViewEvent& event) {
                    strMessage = event.GetString().utf8_string();
                    pFrom = event.GetEventObject();
                });
    platform::SendWebViewScriptMessage(*pView, wxString::FromUTF8("[\"Ping\",\"\xc3\xa9\"]"));
    EXPECT_EQ(strMessage, "[\"Ping\",\"\xc3\xa9\"]");
    EXPECT_EQ(pFrom, pView);
}

}  // namespace
