// The HTML window on WebKitGTK under Xvfb, with the real script system and a temporary base
// folder: pages of its "HTML" folder call the soul through window.external.SendMsg, a one-text
// call always reaches the current dialog, scripts run in the page, and file pages read no other
// file.
#include "net/HtmlDlgWnd_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include <chrono>
#include <functional>
#include <string>

#include "net/NetUI_ui.h"
#include "net/coop/CoopMessages.h"
#include "net/coop/CoopSysfuncs.h"
#include "net/coop/CoopWindow.h"
#include "net/coop/HtmlDlg.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/UiLoop_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// Second, Reader and Blank inherit from Pinger, and Keeper from Blank, so each of them answers
// Ping; only Second overrides it with a note of its own. That difference shows which dialog a
// page's call has reached. CloseAll repeats HtmlDlgClose() until it returns FALSE, which it does
// once no dialog is current.
constexpr const char* kScripts =
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n"
    "CLASS Pinger\nEXPORTED\nn\n"
    "ON Pinger Connect(p)\nRETURN NIL\n"
    "ON Pinger GetTitle\nRETURN \"Ping page\"\n"
    "ON Pinger GetURL\nRETURN \"ping.htm\"\n"
    "ON Pinger GetWidth\nRETURN 320\n"
    "ON Pinger GetHeight\nRETURN 240\n"
    "ON Pinger Ping\nNote(\"ping\")\nRETURN NIL\n"
    "CLASS Second\nPARENT Pinger\nm\n"
    "ON Second GetURL\nRETURN \"second.htm\"\n"
    "ON Second Ping\nNote(\"second ping\")\nRETURN NIL\n"
    "CLASS Reader\nPARENT Pinger\nm\n"
    "ON Reader GetURL\nRETURN \"reader.htm\"\n"
    "ON Reader Read\nNote(\"read\")\nRETURN NIL\n"
    "ON Reader Blocked\nNote(\"blocked\")\nRETURN NIL\n"
    "CLASS Blank\nPARENT Pinger\nm\n"
    "CLASS Keeper\nPARENT Blank\nk\n"
    "ON Keeper OnClose\nNote(\"asked\")\nRETURN 0\n"
    "ON Blank GetURL\nRETURN \"about:blank\"\n"
    "FUNCTION Make(c)\nRETURN HtmlDlgCreate(c)\n"
    "FUNCTION Rect(d)\nRETURN HtmlDlgPutInfo(d, ##HDI_RECT, {10, 20, 110, 220})\n"
    "FUNCTION CloseAll\nWHILE HtmlDlgClose()\nEND\nRETURN 0\n";

class HtmlDlgWndUi : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        platform::SetMainThreadId(platform::CurrentThreadId());
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        StyleInit(false);
        CoopSysfuncsRegister();
        Load(kScripts);
        // The pages call SendMsg while they load, so a test needs no click to get a call; it only
        // waits for the trail.
        m_base.Write("HTML/ping.htm",
                     "<html><body><script>window.external.SendMsg('Ping');</script></body></html>");
        m_base.Write("HTML/second.htm",
                     "<html><body><script>window.external.SendMsg('Ping');</script></body></html>");
        m_base.Write("HTML/secret.txt", "secret");
        // Sends a two-text call and then a one-text call. The first is meant for the window's
        // record, the second would be a call by name to a dialog of this program.
        m_base.Write("HTML/coop.htm",
                     "<html><body><script>window.external.SendMsg('coop.htm','hello');"
                     "window.external.SendMsg('Ping');</script></body></html>");
        // The backslash is escaped twice, once for C++ and once for JavaScript: four in the source
        // are two in the page and one in the text that is sent, sub\coop.htm.
        m_base.Write("HTML/sub/coop.htm",
                     "<html><body><script>window.external.SendMsg('sub\\\\coop.htm','later');"
                     "</script></body></html>");
        // The page asks for secret.txt from its own folder and reports in every outcome: "Read" if
        // the text came, "Blocked" if it did not or if the request threw. The test therefore
        // doesn't have to tell a refusal from a page that never ran.
        m_base.Write("HTML/reader.htm",
                     "<html><body><script>"
                     "var x=new XMLHttpRequest();"
                     "try{x.open('GET','secret.txt',false);x.send();"
                     "window.external.SendMsg(x.responseText=='secret'?'Read':'Blocked');}"
                     "catch(e){window.external.SendMsg('Blocked');}"
                     "</script></body></html>");
        platform::SetBaseFolder(m_base.Path());
        // No window maker is set by this fixture; with NetUIInit the dialogs get real windows,
        // which is why WindowOf can cast to CHtmlDlgWnd.
        NetUIInit();
        Call("Reset");
    }
    void TearDown() override {
        // The windows go first, and Settle gives wx the chance to delete them, while the style and
        // the resource pack are still loaded.
        CoopWindowsReset();
        NetUIExit();
        Settle();
        platform::SetBaseFolder({});
        StyleExit();
        platform::UnloadResourcePack();
        CScriptSystemTest::TearDown();
    }
    // wx deletes closed top-level windows during idle processing, not in the call that closes
    // them, and handling one event may queue another. A few rounds of both let such chains run
    // out.
    static void Settle() {
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
            wxYield();
        }
    }
    // Runs wx until the condition holds or 20 s have passed.
    static bool RunUntil(const std::function<bool()>& fnDone) {
        return testsupport::RunUiUntil(fnDone);
    }
    // Goes through the script function, so the dialog is created just as a script would create it.
    CPoly Make(const char* pszClass) {
        CPoly result;
        CPoly arg = CPoly::String(pszClass, uint32_t(strlen(pszClass)));
        SimCallFunction(Symbols.Add("Make"), result, 1, &arg, CurrentRuntimeThread());
        return result;
    }
    // Null both for a dialog that has been released and for one whose window is gone, so a test
    // must check it before use.
    static CHtmlDlgWnd* WindowOf(const CPoly& dialog) {
        std::shared_ptr<CTROLMHtmlDlg> pDlg = HtmlDlgOf(dialog);
        return pDlg ? dynamic_cast<CHtmlDlgWnd*>(pDlg->Window()) : nullptr;
    }

    // A visitor's window record of a host's session, opened as sub-message 1 opens it.
    std::shared_ptr<CCoopWindow> OpenCoop(const std::shared_ptr<CVisSockBase>& pSock,
                                          const std::string& strUrl) {
        // The record has its connection and is in the list before Open runs, because the page may
        // send its first message as soon as it loads.
        std::shared_ptr<CCoopWindow> pRecord = CCoopWindow::Make(kCoopWindowClient);
        pRecord->m_nSessionHandle = 0x55;
        pRecord->m_pSock = pSock;
        CoopWindowListAdd(pRecord);
        pRecord->Open("Game", strUrl, 300, 200);
        return pRecord;
    }
    // The sub-codes and texts a connection got.
    static std::vector<std::string> Sent(const spacestest::CVisSockRecorder& sock) {
        // Each readable frame becomes its sub-code, a blank and its first text, so an empty text
        // leaves the blank at the end, as in "81 ". Frames that ReadCoopMG cannot read are left
        // out.
        std::vector<std::string> out;
        for (const std::vector<uint8_t>& frame : sock.m_sent)
            if (std::optional<CCoopFrame> msg = ReadCoopMG(frame))
                out.push_back(std::to_string(msg->nSubCode) + " " + msg->payload.strFirst);
        return out;
    }
    // A cooperation window belongs to a record and not to a script dialog, so HtmlDlgOf cannot
    // find it; it is looked up among the top-level windows by the record's handle.
    static CHtmlDlgWnd* CoopWindowOf(const CCoopWindow& record) {
        for (wxWindow* pWnd : wxTopLevelWindows)
            if (auto* p = dynamic_cast<CHtmlDlgWnd*>(pWnd); p && p->CoopWindow() == record.Handle())
                return p;
        return nullptr;
    }

    testsupport::CRegistryScope m_registry;
    // As a member of the fixture, the folder lasts until after TearDown, when the windows showing
    // its pages are closed.
    testsupport::CTempFolder m_base{"htmlbase"};
};

TEST_F(HtmlDlgWndUi, APageOfTheHtmlFolderCallsItsSoulByName) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) GTEST_SKIP() << "no web view";
    const CPoly dialog = Make("Pinger");
    CHtmlDlgWnd* pWnd = WindowOf(dialog);
    ASSERT_NE(pWnd, nullptr);
    ASSERT_NE(pWnd->Browser(), nullptr);
    EXPECT_EQ(pWnd->Browser()->GetId(), kHtmlDlgBrowser);
    EXPECT_EQ(pWnd->GetTitle(), "Ping page");
    EXPECT_TRUE(pWnd->HasFlag(wxSTAY_ON_TOP));
    // The size comes from the soul's GetWidth and GetHeight, 320 and 240, and counts for the whole
    // window with its frame.
    EXPECT_EQ(pWnd->GetSize(), wxSize(320, 240));
    CPoly result;
    CPoly arg = dialog;
    SimCallFunction(Symbols.Add("Rect"), result, 1, &arg, CurrentRuntimeThread());
    EXPECT_EQ(result, CPoly::Bool(1));
    Settle();
    // The rectangle {10, 20, 110, 220} holds corners, so the window is 100 wide and 200 high at
    // 10, 20.
    EXPECT_EQ(pWnd->GetSize(), wxSize(100, 200));
    EXPECT_EQ(pWnd->GetPosition(), wxPoint(10, 20));
    // The browser covers the client area at every size.
    EXPECT_EQ(pWnd->Browser()->GetSize(), pWnd->Client()->GetClientSize());
    // The page loads in the background, so its call can come at any time after Make; a direct
    // check here would depend on timing.
    EXPECT_TRUE(RunUntil([this] { return Call("Trail") == "ping;"; })) << Call("Trail");

    // A text run in the page, read back.
    EXPECT_EQ(pWnd->ExecScript("document.title='t'"), 1);
    // ExecScript returns just a success code, so the title is read back through the browser itself
    // to prove that the text ran in the page.
    wxString title;
    EXPECT_TRUE(pWnd->Browser()->RunScript("document.title", &title));
    EXPECT_EQ(title, "t");

    EXPECT_EQ(Call("CloseAll"), "0");
    Settle();
    EXPECT_EQ(HtmlDlgOf(dialog), nullptr);
    EXPECT_EQ(CurrentHtmlDlg(), nullptr);
}

TEST_F(HtmlDlgWndUi, WithTwoDialogsTheSecondPagesCallReachesTheFirst) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) GTEST_SKIP() << "no web view";
    // Made first, Blank becomes the current dialog and stays it. Its own page is empty, so the
    // only call comes from the second page; it lands in the Ping that Blank inherits and notes
    // "ping;". Had it gone to the page's own soul, the trail would read "second ping;".
    const CPoly first = Make("Blank");
    const CPoly second = Make("Second");
    ASSERT_NE(WindowOf(first), nullptr);
    ASSERT_NE(WindowOf(second), nullptr);
    EXPECT_TRUE(RunUntil([this] { return Call("Trail") == "ping;"; })) << Call("Trail");
}

TEST_F(HtmlDlgWndUi, AFilePageReadsNoOtherFile) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) GTEST_SKIP() << "no web view";
    const CPoly dialog = Make("Reader");
    ASSERT_NE(WindowOf(dialog), nullptr);
    // Waits for either word and not for "blocked;" alone, so a page that could read the file fails
    // at once on the next line, without running into the time limit.
    EXPECT_TRUE(RunUntil([this] { return !Call("Trail").empty(); }));
    EXPECT_EQ(Call("Trail"), "blocked;");
}

TEST_F(HtmlDlgWndUi, TheUsersCloseAsksTheSoulAndTheDialogGoesWithItsWindow) {
    const CPoly dialog = Make("Blank");
    CHtmlDlgWnd* pWnd = WindowOf(dialog);
    ASSERT_NE(pWnd, nullptr);
    // Close takes the way of the user's close button, which may be refused, unlike HtmlDlgClose
    // from a script.
    pWnd->Close();
    Settle();
    // Without OnClose the window closes.
    EXPECT_EQ(HtmlDlgOf(dialog), nullptr);
    EXPECT_EQ(CurrentHtmlDlg(), nullptr);

    // OnClose refuses: the window stays until the script closes it without asking.
    const CPoly kept = Make("Keeper");
    CHtmlDlgWnd* pKept = WindowOf(kept);
    ASSERT_NE(pKept, nullptr);
    pKept->Close();
    Settle();
    EXPECT_EQ(Call("Trail"), "asked;");
    // The same pointer as before: the refused close has neither replaced nor destroyed the window.
    ASSERT_EQ(WindowOf(kept), pKept);
    EXPECT_TRUE(pKept->IsShown());
    EXPECT_EQ(Call("CloseAll"), "0");
    Settle();
    // Still a single "asked;", so closing from the script did not run OnClose again.
    EXPECT_EQ(Call("Trail"), "asked;");
    EXPECT_EQ(HtmlDlgOf(kept), nullptr);
}

// A host's page reports "_R" once after its first load, and its two-text calls reach the record
// of the page map; its one-text call never reaches this program's dialogs.
TEST_F(HtmlDlgWndUi, ACooperationPageReportsReadyOnceAndTalksThroughThePageMap) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) GTEST_SKIP() << "no web view";
    // This dialog is here as a trap: it is the current one and answers Ping. If the host page's
    // one-text call got through to it, the trail would hold "ping;"; the test expects it to stay
    // empty.
    ASSERT_FALSE(Make("Blank").IsNil());
    auto pSock = std::make_shared<spacestest::CVisSockRecorder>(100, 0x0A00000Au);
    std::shared_ptr<CCoopWindow> pRecord = OpenCoop(pSock, "coop.htm");
    CHtmlDlgWnd* pWnd = CoopWindowOf(*pRecord);
    ASSERT_NE(pWnd, nullptr);
    EXPECT_TRUE(pWnd->HostRequested());
    EXPECT_TRUE(RunUntil([&] { return Sent(*pSock).size() >= 2; }));
    // The page's own script runs while it loads, so its message comes before the report that
    // follows the finished load.
    EXPECT_EQ(Sent(*pSock), (std::vector<std::string>{"82 hello", "81 "}));
    pWnd->Browser()->Reload();
    EXPECT_TRUE(RunUntil([&] { return Sent(*pSock).size() >= 3; }));
    Settle();
    // The reload runs the page's script again and adds a second "82 hello", but no second "81 ":
    // the report belongs to the window's first load, not to every load.
    EXPECT_EQ(Sent(*pSock), (std::vector<std::string>{"82 hello", "81 ", "82 hello"}));
    EXPECT_EQ(Call("Trail"), "");

    EXPECT_TRUE(pRecord->Exec("document.title='t'"));
    wxString title;
    EXPECT_TRUE(pWnd->Browser()->RunScript("document.title", &title));
    EXPECT_EQ(title, "t");

    // A later window of the same file stem takes the page's calls.
    auto pLater = std::make_shared<spacestest::CVisSockRecorder>(101, 0x0B00000Au);
    // This page lies in a subfolder but shares the stem "coop" with the first one, so both windows
    // compete for the same place in the page map.
    std::shared_ptr<CCoopWindow> pSecond = OpenCoop(pLater, "sub\\coop.htm");
    EXPECT_TRUE(RunUntil([&] { return Sent(*pLater).size() >= 2; }));
    Settle();
    EXPECT_EQ(Sent(*pLater), (std::vector<std::string>{"82 later", "81 "}));
    // The first connection still has its three messages, so none of the second page's calls went
    // to the older window.
    EXPECT_EQ(Sent(*pSock).size(), 3u);
}

// What a host names that is no web page and no page of the HTML folder loads as a blank page.
TEST_F(HtmlDlgWndUi, AHostsFilePathOpensABlankPage) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) GTEST_SKIP() << "no web view";
    // One address is a file URL outside the HTML folder, the other climbs out of the folder with
    // two dots.
    for (const char* pszAddress : {"file:///etc/passwd", "..\\x.htm"}) {
        SCOPED_TRACE(pszAddress);
        auto pSock = std::make_shared<spacestest::CVisSockRecorder>(100, 0x0A00000Au);
        std::shared_ptr<CCoopWindow> pRecord = OpenCoop(pSock, pszAddress);
        CHtmlDlgWnd* pWnd = CoopWindowOf(*pRecord);
        ASSERT_NE(pWnd, nullptr);
        // The address is read only after loading has ended, since before that the browser may not
        // yet report the page it ends up on.
        EXPECT_TRUE(RunUntil([&] { return !pWnd->Browser()->IsBusy(); }));
        Settle();
        EXPECT_EQ(pWnd->Browser()->GetCurrentURL(), "about:blank");
        // Destroy closes the window and the removal takes the record out of the list, so the next
        // address starts without a window left from this one.
        pRecord->Destroy();
        CoopWindowListRemove(pRecord.get());
        Settle();
    }
}

}  // namespace
