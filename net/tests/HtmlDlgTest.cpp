// The HTML dialog's functions and its soul over the real script system, with a recording window:
// creation and the soul's answers, the current dialog, closing and release, the window's
// changes, and the calls a page makes by name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/coop/CoopSysfuncs.h"
#include "net/coop/HtmlDlg.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

// Note appends its text and a semicolon to one global, so Trail gives the order of the soul's
// calls as a single string. Pane answers everything but its position, Placed only its position,
// address and closing, and Bare has no methods at all. Pane's OnClose returns 0 and Placed's
// returns 1, which gives both answers to a close.
constexpr const char* kScripts =
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n"
    "CLASS Pane\nEXPORTED\npDlg\n"
    "ON Pane Connect(p)\nSELF.pDlg := p\nNote(\"connect\")\nRETURN NIL\n"
    "ON Pane Initialize\nNote(\"init\")\nRETURN NIL\n"
    "ON Pane GetTitle\nRETURN \"Hello\"\n"
    "ON Pane GetURL\nRETURN \"page.htm\"\n"
    "ON Pane GetWidth\nRETURN 300\n"
    "ON Pane GetHeight\nRETURN 200\n"
    "ON Pane OnCreate\nNote(\"create\")\nRETURN NIL\n"
    "ON Pane OnClose\nNote(\"close\")\nRETURN 0\n"
    "ON Pane Ping\nNote(\"ping\")\nRETURN NIL\n"
    "ON Pane Shut\nNote(\"shut\")\nHtmlDlgClose(SELF.pDlg)\nRETURN NIL\n"
    "CLASS Placed\nEXPORTED\nx\n"
    "ON Placed Connect(p)\nRETURN NIL\n"
    "ON Placed GetLeft\nRETURN 40\n"
    "ON Placed GetTop\nRETURN 50\n"
    "ON Placed GetURL\nRETURN \"\"\n"
    "ON Placed OnClose\nRETURN 1\n"
    "CLASS Bare\nEXPORTED\nx\n"
    "FUNCTION Make(c)\nRETURN HtmlDlgCreate(c)\n"
    "FUNCTION MakeFlags(c)\nRETURN HtmlDlgCreate(c, 12)\n"
    "FUNCTION Close(d)\nRETURN HtmlDlgClose(d)\n"
    "FUNCTION CloseCurrent\nRETURN HtmlDlgClose()\n"
    "FUNCTION Rect(d)\nRETURN HtmlDlgPutInfo(d, ##HDI_RECT, {10, 20, 110, 220})\n"
    "FUNCTION Rect3(d)\nRETURN HtmlDlgPutInfo(d, ##HDI_RECT, {10, 20, 110})\n"
    "FUNCTION RectInt(d)\nRETURN HtmlDlgPutInfo(d, ##HDI_RECT, 5)\n"
    "FUNCTION Code7(d)\nRETURN HtmlDlgPutInfo(d, 7, \"x\")\n"
    "FUNCTION Title(d, s)\nRETURN HtmlDlgPutInfo(d, ##HDI_TITLE, s)\n"
    "FUNCTION Url(d)\nRETURN HtmlDlgPutInfo(d, ##HDI_URL, \"other.htm\")\n"
    "FUNCTION Consts\nRETURN ##HDI_TITLE * 100 + ##HDI_URL * 10 + ##HDI_RECT\n";

// A window that records what the dialog asks of it; it shares the dialog as the real one does.
class CRecordingWnd : public IHtmlDlgWnd {
public:
    // The window keeps a reference to the fixture's list that owns it, because DestroyNow has to
    // take it out of there. The list must outlive every window in it.
    CRecordingWnd(std::shared_ptr<CTROLMHtmlDlg> pDlg, CHtmlDlgWndSpec spec,
                  std::vector<std::unique_ptr<CRecordingWnd>>& windows)
        : m_pDlg(std::move(pDlg)), m_spec(std::move(spec)), m_windows(windows) {}

    void SetCaption(const std::string& strTitle) override {
        m_calls.push_back("caption " + strTitle);
    }
    int32_t Navigate(const char* pszAddress) override {
        m_calls.push_back(std::string("navigate ") + pszAddress);
        return 0;
    }
    // The calls are written down with position and size, not with the corners the script passes,
    // so the expected texts also check that conversion.
    void PlaceTopmost(int32_t x, int32_t y, int32_t cx, int32_t cy) override {
        m_calls.push_back("place " + std::to_string(x) + "," + std::to_string(y) + " " +
                          std::to_string(cx) + "x" + std::to_string(cy));
    }
    // WindowGone comes first, while m_pDlg still keeps the dialog alive. The erase then destroys
    // this very object, so nothing may follow it that touches a member.
    void DestroyNow() override {
        m_pDlg->WindowGone();
        std::erase_if(m_windows, [this](const auto& p) { return p.get() == this; });
    }

    std::shared_ptr<CTROLMHtmlDlg> m_pDlg;
    CHtmlDlgWndSpec m_spec;
    std::vector<std::string> m_calls;
    std::vector<std::unique_ptr<CRecordingWnd>>& m_windows;
};

class HtmlDlgTest : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        platform::SetMainThreadId(platform::CurrentThreadId());
        // The test scripts name HtmlDlgCreate, HtmlDlgClose, HtmlDlgPutInfo and the ##HDI_
        // constants, so these are registered before the scripts load.
        CoopSysfuncsRegister();
        Load(kScripts);
        Call("Reset");
        // The count before any dialog exists. TearDown compares with it, so each test also checks
        // that no dialog handle is left over.
        m_nHandles = platform::HandleTable().Count();
        // The maker does what is expected of a real one: it stores the window, tells the dialog
        // about it with SetWindow and returns it. The returned pointer does not own; m_windows
        // does. With m_bRefuse it returns null, as when no window can be made.
        SetHtmlDlgWndMaker([this](const std::shared_ptr<CTROLMHtmlDlg>& pDlg,
                                  const CHtmlDlgWndSpec& spec) -> IHtmlDlgWnd* {
            if (m_bRefuse) return nullptr;
            m_windows.push_back(std::make_unique<CRecordingWnd>(pDlg, spec, m_windows));
            pDlg->SetWindow(m_windows.back().get());
            return m_windows.back().get();
        });
    }
    void TearDown() override {
        // Dialogs a test left open are released here, which has to happen while m_windows still
        // exists, since their windows erase themselves from it. The two checks below then hold for
        // every test.
        HtmlDlgReleaseAll();
        SetHtmlDlgWndMaker({});
        EXPECT_TRUE(m_windows.empty());
        EXPECT_EQ(platform::HandleTable().Count(), m_nHandles);
        CScriptSystemTest::TearDown();
    }

    // Unlike Call, which gives the result as text, this returns the value itself, so that a dialog
    // can be handed back to later script calls.
    CPoly Value(const char* pszName, std::vector<CPoly> args = {}) {
        CPoly result;
        EXPECT_EQ(SimCallFunction(Symbols.Add(pszName), result, uint32_t(args.size()), args.data(),
                                  CurrentRuntimeThread()),
                  1);
        return result;
    }
    static CPoly Text(const char* psz) { return CPoly::String(psz, uint32_t(strlen(psz))); }
    // Goes from the script value to the dialog and compares it with the one each window shares. A
    // value whose dialog is released gives no dialog and so null, never the window of another one.
    CRecordingWnd* WindowOf(const CPoly& dialog) {
        std::shared_ptr<CTROLMHtmlDlg> pDlg = HtmlDlgOf(dialog);
        for (auto& pWnd : m_windows)
            if (pDlg && pWnd->m_pDlg == pDlg) return pWnd.get();
        return nullptr;
    }

    std::vector<std::unique_ptr<CRecordingWnd>> m_windows;
    bool m_bRefuse = false;
    size_t m_nHandles = 0;
};

TEST_F(HtmlDlgTest, TheSoulGivesTheWindowItsCaptionPageAndSize) {
    // Title * 100 + url * 10 + rect gives 12, so the three constants are 0, 1 and 2.
    EXPECT_EQ(Call("Consts"), "12");
    const CPoly dialog = Value("Make", {Text("Pane")});
    ASSERT_EQ(dialog.Tag(), kPolyPointer);
    EXPECT_EQ(dialog.PtrClass(), Symbols.Add("HtmlDlg"));
    CRecordingWnd* pWnd = WindowOf(dialog);
    ASSERT_NE(pWnd, nullptr);
    EXPECT_EQ(pWnd->m_spec.m_strTitle, "Hello");
    EXPECT_EQ(pWnd->m_spec.m_address, std::optional<std::string>("page.htm"));
    // Pane has neither GetLeft nor GetTop, so both stay at -1.
    EXPECT_EQ(pWnd->m_spec.m_nLeft, -1);
    EXPECT_EQ(pWnd->m_spec.m_nTop, -1);
    EXPECT_EQ(pWnd->m_spec.m_nWidth, 300);
    EXPECT_EQ(pWnd->m_spec.m_nHeight, 200);
    // Connect runs in the soul's FUNCTION, Initialize after it, OnCreate at the window's end.
    EXPECT_EQ(Call("Trail"), "connect;init;create;");
    EXPECT_EQ(HtmlDlgOf(dialog)->Window(), pWnd);
    EXPECT_EQ(CurrentHtmlDlg(), HtmlDlgOf(dialog));

    // The missing methods count as -1, an empty address as none; nFlags changes nothing.
    const CPoly placed = Value("MakeFlags", {Text("Placed")});
    CRecordingWnd* pPlaced = WindowOf(placed);
    ASSERT_NE(pPlaced, nullptr);
    EXPECT_EQ(pPlaced->m_spec.m_strTitle, "");
    EXPECT_EQ(pPlaced->m_spec.m_address, std::nullopt);
    EXPECT_EQ(pPlaced->m_spec.m_nLeft, 40);
    EXPECT_EQ(pPlaced->m_spec.m_nTop, 50);
    EXPECT_EQ(pPlaced->m_spec.m_nWidth, -1);
    // Making a second dialog does not change the current one as long as there is one.
    EXPECT_EQ(CurrentHtmlDlg(), HtmlDlgOf(dialog));
}

TEST_F(HtmlDlgTest, AWindowIsMadeWithoutASoulAndNoClassTextBecomesCode) {
    // The third text holds line breaks and statements. If the class name were pasted into script
    // source, Note would run and leave "evil;" in the trail, which is checked to be empty after
    // the loop.
    for (const char* pszClass : {"Bare", "Missing", "Pane{}\nNote(\"evil\")\nLOCAL o := Pane"}) {
        SCOPED_TRACE(pszClass);
        const CPoly dialog = Value("Make", {Text(pszClass)});
        CRecordingWnd* pWnd = WindowOf(dialog);
        ASSERT_NE(pWnd, nullptr);
        EXPECT_TRUE(HtmlDlgOf(dialog)->Soul().IsNil());
        EXPECT_EQ(pWnd->m_spec.m_strTitle, "");
        EXPECT_EQ(pWnd->m_spec.m_nWidth, -1);
        // With no soul to ask, nothing can refuse the close; otherwise such a window could not be
        // closed by its user.
        EXPECT_TRUE(HtmlDlgOf(dialog)->AllowsClose());
    }
    EXPECT_EQ(Call("Trail"), "");
    // Another type than a text is the value layer's report, which here ends the script call
    // before anything is made.
    const size_t nWindows = m_windows.size();
    EXPECT_EQ(Call("Make", {CPoly::Int(5)}), "<none>");
    EXPECT_EQ(m_windows.size(), nWindows);
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "HtmlDlgCreate"))
        << testing::PrintToString(m_reports);
}

TEST_F(HtmlDlgTest, WithoutAWindowTheDialogIsReleasedAndNil) {
    m_bRefuse = true;
    // The dialog object exists before its window is asked for, so a refusal has to undo it: the
    // script gets NIL, there is no current dialog, and the handle count is back at its start.
    EXPECT_TRUE(Value("Make", {Text("Pane")}).IsNil());
    EXPECT_EQ(CurrentHtmlDlg(), nullptr);
    EXPECT_EQ(platform::HandleTable().Count(), m_nHandles);
    EXPECT_EQ(Call("CloseCurrent"), "FALSE");
}

TEST_F(HtmlDlgTest, PutInfoPlacesRenamesAndNavigatesTheWindow) {
    const CPoly dialog = Value("Make", {Text("Pane")});
    CRecordingWnd* pWnd = WindowOf(dialog);
    ASSERT_NE(pWnd, nullptr);
    EXPECT_EQ(Call("Rect", {dialog}), "TRUE");
    // A list of three numbers, a number in place of the list and an unknown code are all turned
    // down with FALSE. None of them may leave an entry in m_calls, which is compared as a whole at
    // the end.
    EXPECT_EQ(Call("Rect3", {dialog}), "FALSE");
    EXPECT_EQ(Call("RectInt", {dialog}), "FALSE");
    EXPECT_EQ(Call("Code7", {dialog}), "FALSE");
    EXPECT_EQ(Call("Title", {dialog, Text("New")}), "TRUE");
    EXPECT_EQ(Call("Url", {dialog}), "TRUE");
    // NIL names the current dialog.
    EXPECT_EQ(Call("Title", {CPoly::Nil(), CPoly::Int(7)}), "TRUE");
    // The script gives left, top, right and bottom: {10, 20, 110, 220} becomes width 110 - 10 =
    // 100 and height 220 - 20 = 200. The number 7 given as a title arrives as the text "7".
    EXPECT_EQ(pWnd->m_calls, (std::vector<std::string>{"place 10,20 100x200", "caption New",
                                                       "navigate other.htm", "caption 7"}));
}

TEST_F(HtmlDlgTest, ClosingGoesToTheCurrentDialogAndTheNextOneMadeBecomesCurrent) {
    const CPoly first = Value("Make", {Text("Pane")});
    const CPoly second = Value("Make", {Text("Pane")});
    ASSERT_EQ(m_windows.size(), 2u);
    // The first dialog is still the current one, although the second was made later, so this
    // closes the first.
    EXPECT_EQ(Call("CloseCurrent"), "TRUE");
    // The window went at once, without OnClose, and the dialog with it.
    ASSERT_EQ(m_windows.size(), 1u);
    EXPECT_EQ(WindowOf(second), m_windows[0].get());
    EXPECT_EQ(HtmlDlgOf(first), nullptr);
    // The second dialog is still open, but it does not move up: there is no current dialog until a
    // new one is made.
    EXPECT_EQ(CurrentHtmlDlg(), nullptr);
    EXPECT_EQ(Call("Trail").find("close"), std::string::npos);
    // A dialog that names none and no current one: nothing to close or change.
    EXPECT_EQ(Call("Close", {first}), "FALSE");
    EXPECT_EQ(Call("Rect", {first}), "FALSE");

    const CPoly third = Value("Make", {Text("Pane")});
    EXPECT_EQ(CurrentHtmlDlg(), HtmlDlgOf(third));
    // A stale dialog falls back on the current one.
    EXPECT_EQ(Call("Rect", {first}), "TRUE");
    EXPECT_EQ(WindowOf(third)->m_calls, (std::vector<std::string>{"place 10,20 100x200"}));
    // A dialog that is named and alive is closed itself, current or not, and the current one
    // stays.
    EXPECT_EQ(Call("Close", {second}), "TRUE");
    EXPECT_EQ(HtmlDlgOf(second), nullptr);
    EXPECT_EQ(CurrentHtmlDlg(), HtmlDlgOf(third));
}

TEST_F(HtmlDlgTest, APageCallsTheSoulByNameAndItsCloseAsksOnClose) {
    const CPoly dialog = Value("Make", {Text("Pane")});
    // This shared pointer keeps the object alive for the test, even after the dialog has been
    // released further down.
    std::shared_ptr<CTROLMHtmlDlg> pDlg = HtmlDlgOf(dialog);
    // Clears the "connect;init;create;" that making the dialog has left.
    Call("Reset");
    pDlg->CallByName("Ping");
    // A name the soul has no method for and an empty name both do nothing, so the trail shows only
    // "ping;".
    pDlg->CallByName("NoSuchMethod");
    pDlg->CallByName("");
    EXPECT_EQ(Call("Trail"), "ping;");
    EXPECT_FALSE(pDlg->AllowsClose());
    EXPECT_EQ(Call("Trail"), "ping;close;");
    EXPECT_TRUE(HtmlDlgOf(Value("Make", {Text("Placed")}))->AllowsClose());
    // A method that closes its own dialog: the dialog lasts until the call returns.
    pDlg->CallByName("Shut");
    // Shut closes the dialog from the script, and no second "close;" appears: OnClose is asked
    // only through AllowsClose, not by HtmlDlgClose.
    EXPECT_EQ(Call("Trail"), "ping;close;shut;");
    EXPECT_EQ(HtmlDlgOf(dialog), nullptr);
    EXPECT_EQ(WindowOf(dialog), nullptr);
}

}  // namespace
