// The main-menu bar: titles from the script, layout with fixed metrics, hit-test, the rules of
// presses and moves, the master tick, and the script calls of a press.
#include "ui/toolkit/skin/SkinFrame.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "script/sysfuncs/shell/UISysfuncs.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "ui/toolkit/skin/SkinMenu.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"
#include "ui/toolkit/tests/ScriptValueTestUtil.h"

namespace {

using toolkittest::Arr;
using toolkittest::Str;
using toolkittest::CallText;
using toolkittest::CFixedMenuMeasurer;

// Builds a bar without asking the script. The count is kept apart from the vector, so both are set
// here. Neither a hot nor an open title is chosen, and no rectangles exist until LayoutMenuBar
// runs or a test fills them in.
CMenuBarState Bar(std::initializer_list<const char*> titles) {
    CMenuBarState bar;
    for (const char* psz : titles) bar.m_titles.emplace_back(psz);
    bar.m_nTitles = int32_t(bar.m_titles.size());
    return bar;
}

class MenuBarTitles : public toolkittest::CScriptValueTest {};

// Twenty integers go in and sixteen titles come out, each number turned into its text, so the last
// one kept is "15" from index 15.
TEST_F(MenuBarTitles, FirstSixteenOfAnArrayOthersLeaveNoTitles) {
    std::vector<CPoly> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(CPoly::Int(i));
    ArrayHead* pHead = DynAllocArray(CurrentRuntimeThread(), 20);
    for (int i = 0; i < 20; ++i) pHead->m_pElements[i] = twenty[size_t(i)];
    CMenuBarState bar;
    ASSERT_TRUE(SetMenuTitles(bar, CPoly::Array(pHead)));
    EXPECT_EQ(bar.m_nTitles, 16);
    ASSERT_EQ(bar.m_titles.size(), 16u);
    EXPECT_EQ(bar.m_titles[0], "0");
    EXPECT_EQ(bar.m_titles[15], "15");

    CMenuBarState none;
    // A plain string or nil is not an array: the call answers false and the title count stays 0.
    EXPECT_FALSE(SetMenuTitles(none, Str("File")));
    EXPECT_FALSE(SetMenuTitles(none, CPoly::Nil()));
    EXPECT_EQ(none.m_nTitles, 0);

    CMenuBarState texts;
    ASSERT_TRUE(SetMenuTitles(texts, Arr({Str("File"), Str("Edit")})));
    EXPECT_EQ(texts.m_titles, (std::vector<std::string>{"File", "Edit"}));
}

TEST(MenuBarLayout, RectanglesFramesAndDropDownTop) {
    CFixedMenuMeasurer measurer;
    CMenuBarState bar = Bar({"File", "Edit", "Go"});
    // Hot and open are different titles here, so a single layout has to yield both kinds of frame.
    bar.m_nHotTitle = 1;
    bar.m_nOpenTitle = 2;
    // Layout does more than return what to paint. It writes the title rectangles, the bar
    // rectangle and the drop-down top back into the bar, and records the hot state in
    // MenuBarHot(), which the tick reads later.
    CMenuBarPaint paint = LayoutMenuBar(bar, {100, 4, 300, 24}, measurer);
    // Text width + 2, 4 apart, the bar's height.
    EXPECT_EQ(bar.m_rcTitles[0], (CRectL{100, 4, 142, 24}));
    // The fixed measurer gives 10 per character: "File" is 40 + 2 wide and ends at 142, "Edit"
    // starts 4 later at 146 and ends at 188, and "Go" runs from 192 to 192 + 20 + 2 = 214.
    EXPECT_EQ(bar.m_rcTitles[1], (CRectL{146, 4, 188, 24}));
    EXPECT_EQ(bar.m_rcTitles[2], (CRectL{192, 4, 214, 24}));
    ASSERT_EQ(paint.m_texts.size(), 3u);
    EXPECT_EQ(paint.m_texts[1], (CMenuBarText{"Edit", {146, 4, 188, 24}}));
    // The hot title raised from 2 around it to 2 below its text; the open one sunken.
    ASSERT_EQ(paint.m_frames.size(), 2u);
    // Title 1 spans 146 to 188, and the frame reaches 2 further on each side, giving 144 to 190.
    // Its top is 4 - 2 = 2.
    EXPECT_EQ(paint.m_frames[0], (CMenuBarFrame{{144, 2, 190, 18}, true}));
    EXPECT_EQ(paint.m_frames[1], (CMenuBarFrame{{190, 2, 216, 18}, false}));
    EXPECT_EQ(bar.m_nDropDownTop, 22);
    EXPECT_EQ(bar.m_rcMenuBar, (CRectL{100, 4, 300, 24}));
    EXPECT_TRUE(MenuBarHot().m_bHotDrawn);
    EXPECT_EQ(MenuBarHot().m_rcMenuBar, (CRectL{100, 4, 300, 24}));

    // Without a hot title the drawn flag is cleared, but the drop-down top keeps its 22. A menu's
    // position therefore depends on a hot title having been drawn at some earlier time.
    bar.m_nHotTitle = -1;
    LayoutMenuBar(bar, {100, 4, 300, 24}, measurer);
    EXPECT_FALSE(MenuBarHot().m_bHotDrawn);
    EXPECT_EQ(bar.m_nDropDownTop, 22) << "kept from the last hot drawing";
}

TEST(MenuBarLayout, TitleBeyondTheBarHasNoRectangleAndIsNotFound) {
    CFixedMenuMeasurer measurer;
    CMenuBarState bar = Bar({"File", "Edit", "Go"});
    LayoutMenuBar(bar, {100, 4, 300, 24}, measurer);
    // With the full width, x 200 lies inside "Go" (192 to 214). The same point is asked again
    // after the bar has shrunk.
    EXPECT_EQ(MenuBarTitleAt(bar, {200, 10}), 2);
    // Narrower: Edit is cut at the edge, Go starts beyond it.
    CMenuBarPaint paint = LayoutMenuBar(bar, {100, 4, 150, 24}, measurer);
    EXPECT_EQ(paint.m_texts.size(), 2u);
    EXPECT_EQ(bar.m_rcTitles[1], (CRectL{146, 4, 150, 24}));
    // The rectangle is emptied rather than left alone. Hit-testing reads only the stored
    // rectangles, so a leftover one would still answer for x 200.
    EXPECT_EQ(bar.m_rcTitles[2], CRectL{});
    EXPECT_EQ(MenuBarTitleAt(bar, {200, 10}), -1) << "the wider bar's rectangle is gone";
    // x 155 was inside "Edit" while it reached 188. Cut at 150, the title no longer answers there,
    // though 147 still finds it.
    EXPECT_EQ(MenuBarTitleAt(bar, {155, 10}), -1);
    EXPECT_EQ(MenuBarTitleAt(bar, {147, 10}), 1);
}

TEST(MenuBarLayout, NoTitlesDrawNothing) {
    CFixedMenuMeasurer measurer;
    // MenuBarHot() is shared by all bars and outlives a test, so the flag is raised by hand to
    // prove that a layout without titles still lowers it.
    MenuBarHot().m_bHotDrawn = true;
    CMenuBarState bar;
    CMenuBarPaint paint = LayoutMenuBar(bar, {0, 0, 100, 20}, measurer);
    EXPECT_TRUE(paint.m_texts.empty());
    EXPECT_FALSE(MenuBarHot().m_bHotDrawn);
}

TEST(MenuBarMouseRules, PressesAndMoves) {
    CFixedMenuMeasurer measurer;
    CMenuBarState bar = Bar({"File", "Edit"});
    // The hot title has to be set before the layout, since only drawing a hot title records the
    // drop-down top that the press below uses.
    bar.m_nHotTitle = 1;
    LayoutMenuBar(bar, {100, 4, 300, 24}, measurer);   // drop-down top 22
    const CPointL ptOrigin{1000, 500};

    // A press outside every title only clears the hot title and repaints.
    CMenuBarAction action = MenuBarMouse(bar, {1000 + 250, 510}, ptOrigin, true, false);
    EXPECT_TRUE(action.m_bRepaint);
    EXPECT_EQ(action.m_nOpen, -1);
    EXPECT_EQ(bar.m_nHotTitle, -1);
    EXPECT_EQ(bar.m_nOpenTitle, -1);

    action = MenuBarMouse(bar, {1000 + 150, 510}, ptOrigin, true, false);
    EXPECT_EQ(action.m_nOpen, 1);
    EXPECT_EQ(bar.m_nOpenTitle, 1);
    // The menu opens 2 left of the title and 6 above the recorded top, back in screen coordinates:
    // x 146 + 1000 - 2 = 1144, y 22 + 500 - 6 = 516.
    EXPECT_EQ(action.m_ptDropDown, (CPointL{146 + 1000 - 2, 22 + 500 - 6}));

    // Moves: a new hot title repaints, the same one does not; the open title goes.
    action = MenuBarMouse(bar, {1000 + 110, 510}, ptOrigin, false, false);
    EXPECT_TRUE(action.m_bRepaint);
    EXPECT_EQ(bar.m_nHotTitle, 0);
    EXPECT_EQ(bar.m_nOpenTitle, -1);
    action = MenuBarMouse(bar, {1000 + 111, 511}, ptOrigin, false, false);
    EXPECT_FALSE(action.m_bRepaint);
    action = MenuBarMouse(bar, {1000 + 250, 511}, ptOrigin, false, false);
    EXPECT_TRUE(action.m_bRepaint);
    EXPECT_EQ(bar.m_nHotTitle, -1);

    // Inactive: the warning and nothing else.
    bar.m_nHotTitle = 0;
    // The point is over title 1 while title 0 is hot. An inactive bar must not even move the hot
    // title, so it stays 0 and no repaint is asked for.
    action = MenuBarMouse(bar, {1000 + 150, 510}, ptOrigin, true, true);
    EXPECT_TRUE(action.m_bWarn);
    EXPECT_FALSE(action.m_bRepaint);
    EXPECT_EQ(action.m_nOpen, -1);
    EXPECT_EQ(bar.m_nHotTitle, 0);
}

TEST(MenuBarTickRule, ClearsOnlyWhileHotAndOffTheBar) {
    // The bar's x range is 100 to 300 with the right edge still counted as on the bar: 300 keeps
    // the title hot, 301 clears it. Vertically only y above 0, inside the client, counts as having
    // left.
    CMenuBarHot hot{true, {100, 4, 300, 24}};
    struct Case { CPointL pt; bool bClears; };
    for (auto [pt, bClears] : std::initializer_list<Case>{
             {{150, -10}, false},   // over the bar, above the client
             {{150, 0}, false},     // on the client's top edge
             {{150, 1}, true},      // below it
             {{99, -10}, true},     // left of the bar
             {{301, -10}, true},    // right of it
             {{300, -10}, false}}) {
        SCOPED_TRACE(::testing::Message() << pt.x << "," << pt.y);
        EXPECT_EQ(MenuBarTickClearsHot(hot, pt), bClears);
    }
    // The point is well below the bar, yet with no hot title drawn there is nothing to clear.
    EXPECT_FALSE(MenuBarTickClearsHot({false, {100, 4, 300, 24}}, {150, 50}));

    CMenuBarState bar = Bar({"File"});
    bar.m_nHotTitle = 0;
    // MenuBarTick takes its rectangle and flag from the shared state, not from the bar passed in,
    // so the test has to fill that state itself.
    MenuBarHot() = hot;
    EXPECT_TRUE(MenuBarTick(bar, {150, 40}));
    EXPECT_EQ(bar.m_nHotTitle, -1);
}

// ---- the script side of presses ----

// The drop-downs are recorded instead of shown.
class CRecordingView : public IDropMenuView {
public:
    // Keeps a reference to the fixture's log, so the view must be gone before the fixture is.
    // TearDown closes the root menu for that reason.
    explicit CRecordingView(std::vector<std::string>& log) : m_log(log) {}
    // Logging the destruction lets a test check whether the menu closed before or after the
    // handler was called.
    ~CRecordingView() override { m_log.push_back("Destroy"); }
    void Repaint() override {}
    void SetCapture(bool) override {}

private:
    std::vector<std::string>& m_log;
};

class MenuBarScript : public toolkittest::CScriptValueTest {
protected:
    void SetUp() override {
        CScriptValueTest::SetUp();
        CDropMenuDesk desk;
        desk.m_fnCreateView = [this](CDropMenu&, const CRectL& rc) {
            m_log.push_back("Create " + std::to_string(rc.nLeft) + " " + std::to_string(rc.nTop));
            return std::make_unique<CRecordingView>(m_log);
        };
        // Sizes are fixed so that clicks can be computed: 20 per row plus 4, so two items give a
        // height of 44.
        desk.m_fnMeasure = [](const std::vector<CDropMenuItem>& items) {
            return CDropMenuSize{20, 100, int32_t(items.size()) * 20 + 4};
        };
        m_prevDesk = SetDropMenuDesk(std::move(desk));
        m_nGetMainMenu = Symbols.Add("__GetMainMenu");
        m_nHandler = Symbols.Add("__MainMenuHandler");
        m_nWarn = Symbols.Add("WarnInactive");
        m_script.m_sources = {m_nGetMainMenu};
        // Every call is logged before it is answered. Without arguments the routine gives the
        // bar's titles; with a title index it gives a flat list of text and value pairs, so "Quit"
        // is the second row and "quit" is what the handler receives.
        m_script.m_fnAnswer = [this](uint32_t nAtom, uint32_t nArgs, const CPoly* pArgs) {
            m_log.push_back(CallText(nAtom, nArgs, pArgs));
            if (nAtom != m_nGetMainMenu) return CPoly::Nil();
            if (nArgs == 0) return Arr({Str("File"), Str("Edit")});
            return Arr({Str("Open"), Str("opened"), Str("Quit"), Str("quit")});
        };
    }
    // The menu is closed while the recording desk and the log still exist, and only then is the
    // earlier desk put back. The inactive switch lives outside the fixture, so it is reset for the
    // next test.
    void TearDown() override {
        CloseDropMenuRoot();
        SetDropMenuDesk(std::move(m_prevDesk));
        SetInactive(false, 0);
        CScriptValueTest::TearDown();
    }
    // "UIPutInfo" with UII_MENU_INACTIVE and UII_INACTIVE_WARN_FUNC, as scripts set them.
    static void SetInactive(bool bOn, uint32_t nWarn) {
        // The handler is found by name in the function table and called directly, with no script
        // running. A null name is replaced by an empty one because a string_view cannot be built
        // from a null pointer.
        for (SysfuncRecord& record : UISysfuncTable()) {
            if (std::string_view(record.m_pszName ? record.m_pszName : "") != "UIPutInfo") continue;
            CPoly menu[2] = {CPoly::Int(8), CPoly::Bool(bOn ? 1 : 0)};
            record.m_pHandler(CurrentRuntimeThread(), menu, 2);
            CPoly warn[2] = {CPoly::Int(14), CPoly::Symbol(nWarn)};
            record.m_pHandler(CurrentRuntimeThread(), warn, 2);
            return;
        }
        FAIL() << "no UIPutInfo";
    }

    toolkittest::CScriptHostHooksFake m_script;
    CDropMenuDesk m_prevDesk;
    std::vector<std::string> m_log;
    uint32_t m_nGetMainMenu = 0, m_nHandler = 0, m_nWarn = 0;
};

TEST_F(MenuBarScript, PressOnATitleOpensItsMenuAndAChoiceCallsTheHandler) {
    CFixedMenuMeasurer measurer;
    CMenuBarState bar;
    LoadMenuTitles(bar);
    ASSERT_EQ(bar.m_titles, (std::vector<std::string>{"File", "Edit"}));
    bar.m_nHotTitle = 1;
    LayoutMenuBar(bar, {100, 4, 300, 24}, measurer);
    m_log.clear();
    int nRepaints = 0;
    // With the origin at 0,0 screen and bar coordinates agree. The items are fetched for index 1
    // before the window is created at 146 - 2 = 144 and 22 - 6 = 16.
    MenuBarMouseEvent(bar, {150, 10}, {0, 0}, true, [&] { ++nRepaints; });
    EXPECT_EQ(nRepaints, 1);
    EXPECT_EQ(m_log, (std::vector<std::string>{"__GetMainMenu 1", "Create 144 16"}));
    CDropMenu* pRoot = DropMenuRoot();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->Index(), 1);
    m_log.clear();
    pRoot->OnMouseMove({160, 16 + 4 + 25});   // second row
    // y 45 is 29 below the window's top at 16, past the first 20-high row. The move picks the row
    // and the release chooses it.
    pRoot->OnLeftUp({160, 16 + 4 + 25});
    EXPECT_EQ(DropMenuRoot(), nullptr);
    // The window is destroyed before the handler runs, so a handler finds no menu open.
    EXPECT_EQ(m_log, (std::vector<std::string>{"Destroy", "__MainMenuHandler quit NIL 1"}));
}

TEST_F(MenuBarScript, WithoutTheRoutineThereAreNoTitlesAndNothingOpens) {
    m_script.m_sources.clear();
    CMenuBarState bar;
    LoadMenuTitles(bar);
    EXPECT_EQ(bar.m_nTitles, 0);
    bar = Bar({"File"});
    // No layout runs in this test, so the title gets its rectangle by hand; otherwise the press
    // would hit nothing.
    bar.m_rcTitles[0] = {0, 0, 50, 20};
    MenuBarMouseEvent(bar, {10, 10}, {0, 0}, true, {});
    // The press rules mark title 0 open before the script is asked for items, so the mark stays
    // even though no menu appears.
    EXPECT_EQ(bar.m_nOpenTitle, 0);
    EXPECT_EQ(DropMenuRoot(), nullptr);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(MenuBarScript, InactiveMenuRunsTheWarningAndOpensNothing) {
    SetInactive(true, m_nWarn);
    CMenuBarState bar = Bar({"File"});
    bar.m_rcTitles[0] = {0, 0, 50, 20};
    int nRepaints = 0;
    MenuBarMouseEvent(bar, {10, 10}, {0, 0}, true, [&] { ++nRepaints; });
    // The warning function is called without arguments and is the only call: the items are never
    // requested.
    EXPECT_EQ(m_log, (std::vector<std::string>{"WarnInactive"}));
    EXPECT_EQ(nRepaints, 0);
    EXPECT_EQ(DropMenuRoot(), nullptr);
    EXPECT_EQ(bar.m_nOpenTitle, -1);
}

}  // namespace
