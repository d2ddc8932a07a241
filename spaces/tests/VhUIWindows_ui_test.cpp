// The windows of the user-interface functions under Xvfb: the file dialog through DlgFile, and
// the quick-help window on the page OpenQuickHelp writes.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "spaces/SpacesUIInit_ui.h"
#include "spaces/testing/VhCallFixture.h"
#include "spaces/ui/VhUIWindows_ui.h"
#include "testsupport/TempFolder.h"

namespace {

// Answers every file dialog with Cancel instead of showing it, noting what it offers.
class CCancelFileDialogs : public wxModalDialogHook {
public:
    CCancelFileDialogs() { Register(); }
    ~CCancelFileDialogs() override { Unregister(); }
    struct CShown {
        std::string strWildcard, strName, strFolder;
        bool bSave, bOverwritePrompt;
    };
    std::vector<CShown> m_shown;

protected:
    int Enter(wxDialog* pDialog) override {
        auto* p = dynamic_cast<wxFileDialog*>(pDialog);
        if (!p) return wxID_NONE;
        m_shown.push_back({p->GetWildcard().utf8_string(), p->GetFilename().utf8_string(),
                           p->GetDirectory().utf8_string(), p->HasFlag(wxFD_SAVE),
                           p->HasFlag(wxFD_OVERWRITE_PROMPT)});
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

template <class Fn>
bool RunUntil(Fn fnDone, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > end) return false;
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
        wxMilliSleep(10);
    }
    return true;
}

class VhUIWindowsUi : public spacestest::CVhRowsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CVhRowsTest::SetUp());
        platform::SetBaseFolder(m_base.Path());
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        SpacesUIInit();
    }
    void TearDown() override {
        SpacesUIExit();
        platform::UnloadResourcePack();
        platform::SetBaseFolder({});
        CVhRowsTest::TearDown();
    }
    static CPoly Str(const char* psz) { return CPoly::String(psz, uint32_t(strlen(psz))); }
    testsupport::CTempFolder m_base{"vhuiwnd"};
};

TEST_F(VhUIWindowsUi, DlgFileCancelledGivesAnEmptyText) {
    CCancelFileDialogs dialogs;
    EXPECT_EQ(Text(Sys("DlgFile", {CPoly::Int(1)})), "");
    EXPECT_EQ(Text(Sys("DlgFile", {CPoly::Int(0), Str("txt"), Str("a.txt"),
                                   Str(m_base.Path().c_str()), Str("Text|*.txt||")})),
              "");
    ASSERT_EQ(dialogs.m_shown.size(), 2u);
    EXPECT_FALSE(dialogs.m_shown[0].bSave);
    EXPECT_EQ(dialogs.m_shown[0].strWildcard, "(*.*) |*.*");
    EXPECT_TRUE(dialogs.m_shown[1].bSave);
    EXPECT_TRUE(dialogs.m_shown[1].bOverwritePrompt);
    EXPECT_EQ(dialogs.m_shown[1].strWildcard, "Text|*.txt");
    EXPECT_EQ(dialogs.m_shown[1].strName, "a.txt");
    EXPECT_EQ(dialogs.m_shown[1].strFolder, m_base.Path().string());
}

TEST_F(VhUIWindowsUi, TheQuickHelpWindowOpensOnTheWrittenPageAndCloses) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) GTEST_SKIP() << "no web view";
    Sys("OpenQuickHelp");
    wxFrame* pFrame = QuickHelpWindow();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_TRUE(pFrame->IsShown());
    // The page's title becomes the window's once the page is in.
    EXPECT_TRUE(RunUntil([pFrame] { return pFrame->GetTitle() == "Quick help"; }))
        << pFrame->GetTitle().utf8_string();
    // Opened again, the one window shows the page again.
    Sys("OpenQuickHelp");
    EXPECT_EQ(QuickHelpWindow(), pFrame);
    pFrame->Close(true);
    EXPECT_TRUE(RunUntil([] { return QuickHelpWindow() == nullptr; }));
}

}  // namespace
