// The host search dialog on the shipped resource packs and the default style under Xvfb: the
// template of both packs, Cancel while a slow lookup runs, an error notice that ends with OK,
// and an answer that ends with its first address. The main queue runs from the wx loop.
#include "net/HostSearchDlg_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <thread>

#include "base/tests/ReportTestUtil.h"
#include "net/NetUI_ui.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "platform/testing/TestResolver.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"

namespace {

using platform::MakeAddress;
using platformtest::CLookupGate;
using platformtest::CScopedResolver;
using platformtest::HostAnswer;
using platformtest::HostFailure;

const uint32_t kFirst = MakeAddress(192, 0, 2, 7);

class HostSearchDlgUi : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        StyleInit(false);
        platform::SetMainThreadId(platform::CurrentThreadId());
        platform::MainQueue().SetWakeHook(
            [] { wxTheApp->CallAfter([] { platform::MainQueue().RunPending(); }); });
        toolkittest::ArmModalGuard(m_guard, "the dialog");
    }
    void TearDown() override {
        m_guard.Stop();
        platform::WaitForHostLookups(5000);
        platform::MainQueue().SetWakeHook({});
        platform::MainQueue().RunPending();
        StyleExit();
        platform::UnloadResourcePack();
        ReportTest::TearDown();
    }

    static CHostSearchDlg* Shown() {
        for (wxWindow* pWnd : wxTopLevelWindows)
            if (auto* pDlg = dynamic_cast<CHostSearchDlg*>(pWnd); pDlg && pDlg->IsModal())
                return pDlg;
        return nullptr;
    }
    // Once the dialog runs, act does what the user would on it.
    static void WhenShown(std::function<void(CHostSearchDlg&)> act) {
        wxTheApp->CallAfter([act = std::move(act)] {
            CHostSearchDlg* pDlg = Shown();
            if (!pDlg) {
                ADD_FAILURE() << "no dialog is shown";
                return;
            }
            act(*pDlg);
        });
    }
    static void Click(wxWindow& dlg, int nId) {
        wxWindow* pButton = dlg.FindWindow(nId);
        ASSERT_NE(pButton, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, pButton->GetId());
        click.SetEventObject(pButton);
        pButton->GetEventHandler()->ProcessEvent(click);
    }

    wxTimer m_guard;
};

TEST_F(HostSearchDlgUi, TheTemplateOfBothPacksShowsTheName) {
    CLookupGate gate;
    CScopedResolver resolver(gate.Resolver(HostFailure(platform::kHostNotFound)));
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        std::string strLabel;
        bool bHasCancel = false;
        WhenShown([&](CHostSearchDlg& dlg) {
            if (wxWindow* pName = dlg.FindWindow(kHostSearchNameControl))
                strLabel = pName->GetLabel().utf8_string();
            bHasCancel = dlg.FindWindow(wxID_CANCEL) != nullptr;
            Click(dlg, wxID_CANCEL);
        });
        CHostSearchDlg dlg("m\xFCller.example", nullptr);
        EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(strLabel, "m\xC3\xBCller.example");
        EXPECT_TRUE(bHasCancel);
    }
    gate.Open();
}

TEST_F(HostSearchDlgUi, CancelWhileTheSlowLookupRunsEndsWithNoAddress) {
    CLookupGate gate;
    CScopedResolver resolver(gate.Resolver(HostAnswer({kFirst})));
    WhenShown([&](CHostSearchDlg& dlg) {
        EXPECT_TRUE(gate.WaitEntered(1));
        Click(dlg, wxID_CANCEL);
    });
    {
        CHostSearchDlg dlg("slow.example", nullptr);
        EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(dlg.Result(), NoAddress);
        EXPECT_EQ(dlg.Search().State(), CHostSearch::EState::Cancelled);
    }
    // The late answer comes after the dialog is gone and reaches nothing.
    gate.Open();
    ASSERT_TRUE(gate.WaitAnswered(1));
    ASSERT_TRUE(platform::WaitForHostLookups(5000));
    platform::MainQueue().RunPending();
    EXPECT_EQ(Trace(), "");
}

TEST_F(HostSearchDlgUi, AnErrorNoticeIsTracedAndEndsWithOk) {
    CScopedResolver resolver([](const std::string&) { return HostFailure(11001); });
    CHostSearchDlg dlg("none.example", nullptr);
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_EQ(dlg.Result(), NoAddress);
    EXPECT_EQ(Trace(), "socket error 0x2af9 in CHostSearchDlg\n");
}

TEST_F(HostSearchDlgUi, ResolveHostNameRunsTheDialogOnceInstalled) {
    CScopedResolver resolver([](const std::string&) {
        return HostAnswer({kFirst, MakeAddress(198, 51, 100, 9)});
    });
    NetUIInit();
    bool bShown = false;
    // The answer ends the dialog by itself; the check runs while it is shown.
    WhenShown([&](CHostSearchDlg&) { bShown = true; });
    EXPECT_EQ(ResolveHostName("two.example", 0, true), kFirst);
    NetUIExit();
    EXPECT_TRUE(bShown);
}

TEST_F(HostSearchDlgUi, AScriptThreadsDialogRunsOnTheMainThread) {
    CScopedResolver resolver([](const std::string&) { return HostAnswer({kFirst}); });
    NetUIInit();
    std::atomic<bool> bDone{false};
    std::atomic<uint32_t> nResult{0};
    std::thread worker([&] {
        nResult = ResolveHostName("thread.example", 0, true);
        bDone = true;
    });
    // The main thread keeps its loop running, as the client's does, until the worker has its answer.
    for (int i = 0; i < 500 && !bDone; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(10);
    }
    worker.join();
    NetUIExit();
    EXPECT_EQ(nResult.load(), kFirst);
}

}  // namespace
