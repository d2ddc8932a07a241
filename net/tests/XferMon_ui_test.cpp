// The transfer monitor under Xvfb on the English pack and the default style: opened and closed
// through UIXferMon with two transfers of one peer, the peer's popup and the progress windows it
// opens, notices arriving through the main queue, the centred canvas, and the placement kept
// under "XferMonLayout". The main queue runs from the wx loop.
#include "net/XferMon_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

#include "base/settings/WndPlacement.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "net/HttpJob.h"
#include "net/NetUI_ui.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

using basetest::CShellPortFake;
using basetest::CToolkitPortFake;

void Settle() {
    for (int i = 0; i < 5; ++i) {
        wxYield();
        if (wxTheApp) wxTheApp->ProcessIdle();
    }
}

// A progress window that records what the monitor asks of it.
class CRecordedProgress : public IXferProgressWindow {
public:
    explicit CRecordedProgress(std::function<void()> fnClosed) : m_fnClosed(std::move(fnClosed)) {}
    void BringToFront() override { ++m_nFronts; }
    void Close() override {
        ++m_nCloses;
        if (auto fn = std::move(m_fnClosed)) fn();
    }
    std::function<void()> m_fnClosed;
    int m_nFronts = 0;
    int m_nCloses = 0;
};

class XferMonUi : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        platform::SetMainThreadId(platform::CurrentThreadId());
        StyleInit(false);
        std::string strError;
        ASSERT_TRUE(ScriptSystemInit({}, strError)) << strError;
        if (!PopupMenuHost()) PopupMenuHostInit();
        platform::MainQueue().SetWakeHook(
            [] { wxTheApp->CallAfter([] { platform::MainQueue().RunPending(); }); });
        // The shell passes its tool-window members for the monitor on to the monitor.
        m_shell.Set(&CShellPortFake::m_fnToolWndIsOpen,
                    [](EUIToolWnd wnd) { return wnd == EUIToolWnd::XferMon && XferMonToolWndIsOpen(); });
        m_shell.Set(&CShellPortFake::m_fnToolWndOpenClose, [](EUIToolWnd wnd, bool bOpen) {
            if (wnd == EUIToolWnd::XferMon) XferMonToolWndOpenClose(bOpen);
        });
        m_shell.Set(&CShellPortFake::m_fnOpenXferProgress,
                    [this](int32_t nKind, XferJob* pJob, void* pOwner, std::function<void()> fn) {
                        m_opened.push_back({nKind, pJob, pOwner});
                        auto pWindow = std::make_shared<CRecordedProgress>(std::move(fn));
                        m_windows.push_back(pWindow);
                        return pWindow;
                    });
        m_toolkit.Set(&CToolkitPortFake::m_fnPresentPopupMenu,
                      [this](const CPopupMenuModel& model, int32_t, int32_t, uint32_t)
                          -> std::optional<uint32_t> {
                          std::vector<std::string> labels;
                          for (const CPopupMenuItem& item : model.m_items)
                              labels.push_back(item.m_strText);
                          m_menus.push_back(labels);
                          return m_choice;
                      });
    }
    void TearDown() override {
        XferMonToolWndOpenClose(false);
        Settle();
        platform::MainQueue().SetWakeHook({});
        platform::MainQueue().RunPending();
        PopupMenuHostExit();
        ScriptSystemExit();
        StyleExit();
        platform::UnloadResourcePack();
        ReportTest::TearDown();
        EXPECT_EQ(LiveXferJobs(), 0);
    }

    void UIXferMon(bool bOpen) {
        const SysfuncRecord* pRecord = SysfuncLookupName("UIXferMon");
        ASSERT_NE(pRecord, nullptr);
        CPoly result;
        const CPoly on = CPoly::Bool(bOpen ? 1 : 0);
        SimCallSysfunc(*pRecord, result, 1, &on);
        Settle();
    }
    static XferJob* ServerJob(const char* pszUser, const char* pszFile, bool bSends) {
        XferJob* pJob = NewXferJob();
        pJob->m_strUser = pszUser;
        pJob->m_strFile = pszFile;
        pJob->m_nDirection = bSends ? 1 : 0;
        AddXFServerJob(pJob);
        return pJob;
    }
    // A left click on the node's name as last painted.
    static void ClickNode(CXferMonView& view, const XferMonNode& node) {
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetPosition(wxPoint((node.m_rcHit.nLeft + node.m_rcHit.nRight) / 2,
                               (node.m_rcHit.nTop + node.m_rcHit.nBottom) / 2));
        up.SetEventObject(&view);
        view.GetEventHandler()->ProcessEvent(up);
    }

    struct COpened {
        int32_t nKind;
        XferJob* pJob;
        void* pOwner;
    };
    testsupport::CRegistryScope m_registry;
    std::vector<COpened> m_opened;
    std::vector<std::shared_ptr<CRecordedProgress>> m_windows;
    std::vector<std::vector<std::string>> m_menus;
    std::optional<uint32_t> m_choice;
};

TEST_F(XferMonUi, APeersPopupListsItsJobsAndOpensTheirProgressWindows) {
    XferJob* pFirst = ServerJob("bob", "first.txt", true);
    XferJob* pSecond = ServerJob("Bob", "second.txt", false);
    UIXferMon(true);
    CXferMonFrame* pFrame = XferMonitor();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetTitle().utf8_string(), "Transfers");
    EXPECT_EQ(pFrame->GetSize(), wxSize(400, 500));
    CXferMonView& view = *pFrame->View();
    ASSERT_EQ(view.Model().Nodes().size(), 1u);
    const XferMonNode& node = *view.Model().Nodes()[0];
    EXPECT_EQ(node.m_nKind, kXferKindUser | kXferKindOut | kXferKindIn);
    EXPECT_EQ(pFirst->m_nRefs, 2) << "the list's and the item's";

    // Painted: the name's hit area is known, and a click there shows the two jobs.
    view.Refresh();
    view.Update();
    Settle();
    ASSERT_LT(node.m_rcHit.nLeft, node.m_rcHit.nRight);
    m_choice = 2;
    ClickNode(view, node);
    ASSERT_EQ(m_menus.size(), 1u);
    // The list gives its newest job first.
    EXPECT_EQ(m_menus[0], (std::vector<std::string>{"second.txt", "first.txt"}));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0].pJob, pFirst);
    EXPECT_EQ(m_opened[0].nKind, kXferKindUser | kXferKindOut);
    EXPECT_EQ(m_opened[0].pOwner, static_cast<void*>(pFrame));
    // Chosen again: the open window comes to the front, no second one opens.
    ClickNode(view, node);
    EXPECT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_windows[0]->m_nFronts, 1);
    // Cancelled menus open nothing.
    m_choice.reset();
    ClickNode(view, node);
    EXPECT_EQ(m_opened.size(), 1u);

    // Closing the monitor closes the window and releases both items' references.
    UIXferMon(false);
    EXPECT_EQ(XferMonitor(), nullptr);
    EXPECT_EQ(m_windows[0]->m_nCloses, 1);
    EXPECT_EQ(pFirst->m_nRefs, 1);
    EXPECT_EQ(pSecond->m_nRefs, 1);
    DelXFServerJob(pFirst);
    DelXFServerJob(pSecond);
}

// Jobs that start and end while the monitor is open come as notices through the main queue; a
// job the fill found already is not shown twice.
TEST_F(XferMonUi, NoticesAddAndRemoveNodes) {
    XferMonToolWndOpenClose(true);
    Settle();
    CXferMonView& view = *XferMonitor()->View();
    EXPECT_TRUE(view.Model().Nodes().empty());
    // Wider than the canvas: the drawing is centred and no bar is shown.
    EXPECT_LT(view.Model().m_nScrollX, 0);
    // (The window system keeps a range of one position for a bar it hides.)
    EXPECT_LE(view.GetScrollRange(wxHORIZONTAL), 1);
    // Narrower than the canvas: the bar scrolls over the canvas's width.
    XferMonitor()->SetSize(200, 200);
    Settle();
    EXPECT_EQ(view.GetScrollRange(wxHORIZONTAL), kXferMonCanvas + 1);
    EXPECT_EQ(view.Model().m_nScrollX, 0);

    auto* pHttp = new HttpJob;
    pHttp->m_strLabel = pHttp->m_strPeerNick = "example";
    pHttp->m_strObject = pHttp->m_strFile = "/a.txt";
    AddHttpJob(pHttp);
    XferJob* pServer = ServerJob("example", "b.txt", true);
    Settle();
    ASSERT_EQ(view.Model().Nodes().size(), 2u) << "a web server and a user of one name";
    EXPECT_EQ(view.Model().Nodes()[0]->m_nKind, kXferKindHttp | kXferKindIn);
    EXPECT_EQ(view.Model().Nodes()[1]->m_nKind, kXferKindUser | kXferKindOut);

    // A notice for a job shown already changes nothing.
    CXferNotice again{"example", "/a.txt", pHttp, 10};
    pHttp->m_nRefs.fetch_add(1);
    view.JobAdded(again);
    EXPECT_EQ(view.Model().Nodes()[0]->m_items.size(), 1u);
    EXPECT_EQ(pHttp->m_nRefs, 2);

    DelHttpJob(pHttp);
    DelXFServerJob(pServer);
    Settle();
    EXPECT_TRUE(view.Model().Nodes().empty());
}

TEST_F(XferMonUi, ThePlacementIsKeptAndRestored) {
    XferMonToolWndOpenClose(true);
    Settle();
    XferMonitor()->SetSize(130, 140, 320, 360);
    Settle();
    const std::optional<CWndPlacement> saved = ReadWndPlacement(kXferMonPlacement);
    ASSERT_TRUE(saved);
    XferMonToolWndOpenClose(false);
    Settle();
    EXPECT_FALSE(XferMonToolWndIsOpen());
    XferMonToolWndOpenClose(true);
    Settle();
    EXPECT_EQ(XferMonitor()->GetSize(), wxSize(320, 360));
}

}  // namespace
