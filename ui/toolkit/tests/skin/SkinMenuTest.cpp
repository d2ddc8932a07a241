// Drop-down menus of scripts (items, measurement, rows, the mouse rules of a tree of
// drop-downs and the handler call) and the owner-drawn popup's item sizes and colours.
#include "ui/toolkit/skin/SkinMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/testing/ScriptHostHooksFake.h"
#include "ui/toolkit/tests/ScriptValueTestUtil.h"

namespace {

using toolkittest::Arr;
using toolkittest::Str;
using toolkittest::CallText;
using toolkittest::CFixedMenuMeasurer;
using toolkittest::TextOf;

// The number after the last bar becomes the flags, and the bar goes with it. "a|b|8" gives "a|b"
// with flags 8, while "a|b" ends in no number and stays whole. A tab pads to the next multiple of
// 8: after "a" it adds 7 spaces, after the 8 characters of "abcdefgh" a full 8.
TEST(DropMenuLabel, TextAndFlags) {
    struct Case { const char* pszLabel; const char* pszText; uint32_t nFlags; };
    for (auto [pszLabel, pszText, nFlags] : std::initializer_list<Case>{
             {"Open|1", "Open", 1},
             {"Save|8", "Save", 8},
             {"Both|9", "Both", 9},
             {"Plain", "Plain", 0},
             {"a|b", "a|b", 0},          // no number after the bar: all text
             {"x|", "x|", 0},
             {"a|b|8", "a|b", 8},
             {"a\tb", "a       b", 0},   // tabs to the next stop of 8
             {"abcdefgh\tc|1", "abcdefgh        c", 1}}) {
        SCOPED_TRACE(pszLabel);
        CDropMenuItem item = ParseDropMenuLabel(pszLabel);
        EXPECT_EQ(item.m_strText, pszText);
        EXPECT_EQ(item.m_nFlags, nFlags);
    }
    // Bit 1 is what Disabled() reads and bit 8 what Checked() reads, so the 9 of "Both|9" carries
    // both.
    EXPECT_TRUE(ParseDropMenuLabel("Open|1").Disabled());
    EXPECT_TRUE(ParseDropMenuLabel("Save|8").Checked());
    EXPECT_FALSE(ParseDropMenuLabel("Save|8").Disabled());
}

class DropMenuValues : public toolkittest::CScriptValueTest {};

// The array is read two elements at a time, label then value. A label of integer 0 makes a
// separator whatever its value is, and a value that is itself an array marks a submenu. The seven
// elements here are three pairs and a label left over.
TEST_F(DropMenuValues, ItemArraysOfPairs) {
    CPoly items = Arr({Str("Open|1"), CPoly::Int(1), CPoly::Int(0), CPoly::Nil(), Str("More"),
                       Arr({Str("Sub"), CPoly::Int(2)}), Str("Lone")});
    std::vector<CDropMenuItem> parsed = ParseDropMenuItems(items);
    // An ASSERT, because the lines below index up to 2 and a shorter vector would be read past its
    // end.
    ASSERT_EQ(parsed.size(), 3u) << "the lone last label has no value";
    EXPECT_EQ(parsed[0], (CDropMenuItem{"Open", 1, false, false}));
    EXPECT_TRUE(parsed[1].m_bSeparator);
    EXPECT_EQ(parsed[2], (CDropMenuItem{"More", 0, false, true}));
    // A value that is no array yields an empty list, not an error.
    EXPECT_TRUE(ParseDropMenuItems(Str("Open")).empty());
}

// The expected sizes are row height, width and total height. One row height serves the whole menu,
// so the tallest label sets it; the 6 in the last figure is the frame around the rows.
TEST(DropMenuMeasure, Formula) {
    CFixedMenuMeasurer measurer;
    std::vector<CDropMenuItem> items{{"Open", 0}, {"", 0, true}, {"A rather long label", 0}};
    // Rows: the separator's "AAAAA" is 16 high: 16 + 4 + gap 3. Width: 190 + check 13 + 6 + 4.
    EXPECT_EQ(MeasureDropMenu(items, measurer, 13, 3), (CDropMenuSize{23, 213, 3 * 23 + 6}));
    // At least 75 wide.
    EXPECT_EQ(MeasureDropMenu({{"Hi", 0}}, measurer, 13, 3), (CDropMenuSize{19, 75 + 13 + 6 + 4, 19 + 6}));
    // With no items the row height is 0, but the minimum width still holds (75 + 13 + 6 + 4 = 98)
    // and the frame's 6 remains as height.
    EXPECT_EQ(MeasureDropMenu({}, measurer, 13, 3), (CDropMenuSize{0, 98, 6}));
}

// Rows start 4 below the window's top, so row 1 of height 20 spans 4 + 20 = 24 to 44. The hot
// rectangle is inset 4 on both sides (120 - 4 = 116), and the text starts a check mark further in,
// at 4 + 13 = 17.
TEST(DropMenuRows, RectanglesAndHits) {
    CDropMenuSize size{20, 120, 66};
    EXPECT_EQ(DropMenuRowRect(size, 1), (CRectL{0, 24, 120, 44}));
    EXPECT_EQ(DropMenuTextRect(size, 1, 13), (CRectL{17, 24, 116, 44}));
    EXPECT_EQ(DropMenuHotRect(size, 1, 13), (CRectL{4, 24, 116, 44}));
    std::vector<CDropMenuItem> items{{"Open", 0}, {"", 0, true}, {"Quit", 1}};
    struct Case { CPointL pt; int32_t nRow; };
    for (auto [pt, nRow] : std::initializer_list<Case>{
             {{10, 3}, -1},     // above the rows
             {{10, 4}, 0},
             {{10, 23}, 0},
             {{10, 30}, -1},    // the separator
             {{10, 50}, 2},     // disabled rows are still rows
             {{10, 64}, -1},    // below the last row
             {{-1, 10}, -1},
             {{120, 10}, -1}}) {
        SCOPED_TRACE(::testing::Message() << pt.x << "," << pt.y);
        // Edges are half-open: y 23 is still row 0, and y 64 = 4 + 3 * 20 is already past the last
        // row. The x range is the full window width, 0 to 119.
        EXPECT_EQ(DropMenuRowAt(items, size, pt), nRow);
    }
}

// ---- the tree of drop-downs ----

class CSkinMenuRecordingView : public IDropMenuView {
public:
    // The view keeps a reference to the log, which must outlive it because the destructor writes
    // there too.
    CSkinMenuRecordingView(std::vector<std::string>& log, int nId) : m_log(log), m_nId(nId) {}
    // Logging from the destructor puts the moment the view dies in order with the captures and
    // handler calls around it.
    ~CSkinMenuRecordingView() override { m_log.push_back("Destroy " + std::to_string(m_nId)); }
    void Repaint() override { m_log.push_back("Repaint " + std::to_string(m_nId)); }
    void SetCapture(bool bOn) override {
        m_log.push_back("Capture " + std::to_string(m_nId) + (bOn ? " on" : " off"));
    }

private:
    std::vector<std::string>& m_log;
    int m_nId;
};

// Rows 20 high, 100 wide; the check mark is 10 wide, the main frame's titles lie above y 100.
class DropMenuTree : public toolkittest::CScriptValueTest {
protected:
    // Installs a desk of fakes, so the menu code runs without real windows: views, measurement,
    // main frame titles and origin come from here, and whatever they do ends up in m_log.
    void SetUp() override {
        CScriptValueTest::SetUp();
        CDropMenuDesk desk;
        desk.m_fnCreateView = [this](CDropMenu&, const CRectL& rc) {
            // Ids keep counting through a test and Open() does not reset them, so a submenu
            // reopened after its first view was destroyed gets a new number.
            int nId = m_nViews++;
            // Logged as id, left, top, width, height; the rectangle's right and bottom are turned
            // into sizes.
            m_log.push_back("Create " + std::to_string(nId) + " " + std::to_string(rc.nLeft) +
                            " " + std::to_string(rc.nTop) + " " +
                            std::to_string(rc.nRight - rc.nLeft) + " " +
                            std::to_string(rc.nBottom - rc.nTop));
            return std::make_unique<CSkinMenuRecordingView>(m_log, nId);
        };
        // The labels play no part in the size, only their number: two items give 2 * 20 + 8 = 48.
        desk.m_fnMeasure = [](const std::vector<CDropMenuItem>& items) {
            return CDropMenuSize{20, 100, int32_t(items.size()) * 20 + 8};
        };
        desk.m_nCheckWidth = 10;
        // Titles are 50 wide, so x 120 is title 2 and x 160 title 3. At y 100 and below there is
        // no title, which is -1.
        desk.m_fnMainTitleAt = [](CPointL pt) { return pt.y < 100 ? pt.x / 50 : -1; };
        desk.m_fnMainOrigin = [] { return CPointL{1000, 2000}; };
        // The desk outlives a single test, so the previous one is kept here and put back in
        // TearDown.
        m_prevDesk = SetDropMenuDesk(std::move(desk));
        m_nHandler = Symbols.Add("OnChoice");
        // Stands in for the script's handler: it logs the call with its arguments and answers NIL.
        m_script.m_fnAnswer = [this](uint32_t nAtom, uint32_t nArgs, const CPoly* pArgs) {
            m_log.push_back("Call " + CallText(nAtom, nArgs, pArgs));
            return CPoly::Nil();
        };
    }
    // The order matters: an open menu is closed while the fake desk and the log still exist, then
    // the old desk returns, and the script base goes last.
    void TearDown() override {
        CloseDropMenuRoot();
        SetDropMenuDesk(std::move(m_prevDesk));
        CScriptValueTest::TearDown();
    }

    // At (100, 200): rows at screen y 204, 224, 244, ...
    CDropMenu* Open(const CPoly& items, uint32_t nFlags = 0, int32_t nIndex = 0) {
        EXPECT_EQ(ShowDropMenu(nIndex, Str("owner"), CPoly::Int(7), m_nHandler, items, 100, 200,
                               nFlags),
                  1);
        // Drops the lines of opening, so a test sees just what its own mouse events cause.
        m_log.clear();
        return DropMenuRoot();
    }
    // A point well inside a row, 5 below its top. Row(1) is (120, 229); for a submenu, pass its
    // own corner, as in Row(1, 198, 224) = (218, 253).
    static CPointL Row(int32_t nRow, int32_t xLeft = 100, int32_t yTop = 200) {
        return {xLeft + 20, yTop + 4 + 20 * nRow + 5};
    }

    toolkittest::CScriptHostHooksFake m_script;
    CDropMenuDesk m_prevDesk;
    std::vector<std::string> m_log;
    uint32_t m_nHandler = 0;
    int m_nViews = 0;
};

// The handler runs last, after the capture is released and the view destroyed, so it finds no menu
// open. It receives the item's value, then the owner, then the extra argument 7.
TEST_F(DropMenuTree, ChoosingAnItemCallsTheHandlerAfterTheWindowIsGone) {
    ASSERT_EQ(ShowDropMenu(0, Str("owner"), CPoly::Int(7), m_nHandler,
                           Arr({Str("Open"), Str("o"), Str("Quit"), Str("q")}), 100, 200, 0),
              1);
    EXPECT_EQ(m_log, (std::vector<std::string>{"Create 0 100 200 100 48", "Capture 0 on"}));
    CDropMenu* pRoot = DropMenuRoot();
    ASSERT_NE(pRoot, nullptr);
    m_log.clear();
    pRoot->OnMouseMove(Row(1));
    EXPECT_EQ(pRoot->HotItem(), 1);
    // From here pRoot is not used again, since the release takes the tree down; DropMenuRoot() is
    // asked instead.
    pRoot->OnLeftUp(Row(1));
    EXPECT_EQ(DropMenuRoot(), nullptr);
    EXPECT_EQ(m_log, (std::vector<std::string>{"Repaint 0", "Capture 0 off", "Destroy 0",
                                               "Call OnChoice q owner 7"}));
}

TEST_F(DropMenuTree, ReleasesThatChooseNothing) {
    struct Case { const char* pszWhat; int32_t nRow; };
    for (auto [pszWhat, nRow] : std::initializer_list<Case>{
             {"disabled item", 0}, {"separator", 1}, {"NIL value", 2}}) {
        SCOPED_TRACE(pszWhat);
        CDropMenu* pRoot = Open(Arr({Str("Off|1"), Str("a"), CPoly::Int(0), Str("b"), Str("Nil"),
                                     CPoly::Nil()}));
        ASSERT_NE(pRoot, nullptr);
        pRoot->OnMouseMove(Row(nRow));
        pRoot->OnLeftUp(Row(nRow));
        EXPECT_EQ(DropMenuRoot(), nullptr) << "closed in any case";
        // rfind with position 0 can match only at the start of the line, so this says that no line
        // begins with "Call".
        for (const std::string& strLine : m_log) EXPECT_NE(strLine.rfind("Call", 0), 0u) << strLine;
    }
}

// Items that are no array return 0, and the empty log shows that no view was created on the way.
TEST_F(DropMenuTree, NotAnArrayOpensNothing) {
    EXPECT_EQ(ShowDropMenu(0, CPoly::Nil(), CPoly::Nil(), m_nHandler, Str("x"), 0, 0, 0), 0);
    EXPECT_EQ(DropMenuRoot(), nullptr);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(DropMenuTree, SubmenuChoiceCallsTheRootsHandlerWithTheSubmenuValue) {
    CDropMenu* pRoot =
        Open(Arr({Str("Plain"), Str("p"), Str("More"), Arr({Str("Deep"), Str("deep"), Str("Deeper"), Str("deeper")})}));
    ASSERT_NE(pRoot, nullptr);
    // The hover alone opens the submenu; no click is needed.
    pRoot->OnMouseMove(Row(1));
    CDropMenu* pChild = pRoot->Child();
    ASSERT_NE(pChild, nullptr);
    // Beside the hot row: its right edge (100 + 100 - 4) + 2, its top.
    EXPECT_EQ(pChild->ScreenRect().nLeft, 198);
    EXPECT_EQ(pChild->ScreenRect().nTop, 224);
    EXPECT_EQ(pChild->Parent(), pRoot);
    // Hovering the same row again opens nothing new.
    pRoot->OnMouseMove(Row(1));
    EXPECT_EQ(pRoot->Child(), pChild);
    EXPECT_EQ(m_nViews, 2);
    // The pointer moves into the submenu: the capture passes.
    CPointL ptDeeper = Row(1, 198, 224);
    // Sent to the root although the point is over the child, because the root holds the capture
    // and would get the mouse messages.
    pRoot->OnMouseMove(ptDeeper);
    EXPECT_FALSE(pRoot->HasCapture());
    EXPECT_TRUE(pChild->HasCapture());
    // And back over the parent: it passes back.
    pChild->OnMouseMove(Row(0));
    EXPECT_TRUE(pRoot->HasCapture());
    // Two moves are needed: the first hands the capture to the child, the second lets the child
    // see the pointer over its own row.
    pRoot->OnMouseMove(ptDeeper);
    pChild->OnMouseMove(ptDeeper);
    m_log.clear();
    pChild->OnLeftUp(ptDeeper);
    EXPECT_EQ(DropMenuRoot(), nullptr);
    ASSERT_FALSE(m_log.empty());
    // The value comes from the submenu, while handler, owner and argument are those given for the
    // root.
    EXPECT_EQ(m_log.back(), "Call OnChoice deeper owner 7");
    // Both views must be gone, in either order.
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "Destroy 0") +
                  std::count(m_log.begin(), m_log.end(), "Destroy 1"),
              2);
}

TEST_F(DropMenuTree, HoveringAPlainRowClosesTheOpenSubmenu) {
    CDropMenu* pRoot = Open(Arr({Str("Plain"), Str("p"), Str("More"), Arr({Str("Deep"), Str("d")})}));
    ASSERT_NE(pRoot, nullptr);
    pRoot->OnMouseMove(Row(1));
    ASSERT_NE(pRoot->Child(), nullptr);
    pRoot->OnMouseMove(Row(0));
    EXPECT_EQ(pRoot->Child(), nullptr);
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "Destroy 1"), m_log.end());
    // A release on the submenu's own row closes without a choice.
    pRoot->OnMouseMove(Row(1));
    pRoot->OnLeftUp(Row(1));
    EXPECT_EQ(DropMenuRoot(), nullptr);
    for (const std::string& strLine : m_log) EXPECT_NE(strLine.rfind("Call", 0), 0u) << strLine;
}

TEST_F(DropMenuTree, ClickOutsideClosesAllAndCallsNothing) {
    CDropMenu* pRoot = Open(Arr({Str("Plain"), Str("p"), Str("More"), Arr({Str("Deep"), Str("d")})}));
    ASSERT_NE(pRoot, nullptr);
    pRoot->OnMouseMove(Row(1));
    CDropMenu* pChild = pRoot->Child();
    ASSERT_NE(pChild, nullptr);
    pRoot->OnMouseMove(Row(0, 198, 224));   // capture to the submenu
    // The click reaches the child, which has the capture, yet the point is outside both windows,
    // so the root closes as well.
    pChild->OnLeftDown({600, 600});
    EXPECT_EQ(DropMenuRoot(), nullptr);
    for (const std::string& strLine : m_log) EXPECT_NE(strLine.rfind("Call", 0), 0u) << strLine;

    pRoot = Open(Arr({Str("Plain"), Str("p")}));
    pRoot->OnLeftDown({600, 600});
    EXPECT_EQ(DropMenuRoot(), nullptr);
}

TEST_F(DropMenuTree, SubmenuClickInsideItsParentClosesOnlyTheSubmenu) {
    CDropMenu* pRoot = Open(Arr({Str("Plain"), Str("p"), Str("More"), Arr({Str("Deep"), Str("d")})}));
    pRoot->OnMouseMove(Row(1));
    CDropMenu* pChild = pRoot->Child();
    pRoot->OnMouseMove(Row(0, 198, 224));
    ASSERT_TRUE(pChild->HasCapture());
    // (120, 209) is outside the child but inside the root. pChild is not used after this, since
    // the click closes it.
    pChild->OnLeftDown(Row(0));
    EXPECT_EQ(DropMenuRoot(), pRoot);
    EXPECT_EQ(pRoot->Child(), nullptr);
    EXPECT_TRUE(pRoot->HasCapture()) << "the parent takes the mouse back";
}

TEST_F(DropMenuTree, MainMenuModeClosesWhenThePointerReachesAnotherTitle) {
    // The menu of title 2 (x 100 ... 149 on the main frame).
    CDropMenu* pRoot = Open(Arr({Str("Plain"), Str("p")}), kDropMainMenu, 2);
    ASSERT_NE(pRoot, nullptr);
    pRoot->OnMouseMove({120, 50});   // over its own title
    EXPECT_EQ(DropMenuRoot(), pRoot);
    pRoot->OnMouseMove({160, 50});   // over title 3
    EXPECT_EQ(DropMenuRoot(), nullptr);
    for (const std::string& strLine : m_log) EXPECT_NE(strLine.rfind("Call", 0), 0u) << strLine;

    // Without main-menu mode the same move closes nothing.
    pRoot = Open(Arr({Str("Plain"), Str("p")}), 0, 2);
    // The flags are 0 here, so the title under the pointer is not considered. TearDown closes the
    // menu left open.
    pRoot->OnMouseMove({160, 50});
    EXPECT_EQ(DropMenuRoot(), pRoot);
}

TEST_F(DropMenuTree, RelativeToTheMainFrameAndContextMenuRunner) {
    // The main frame's origin is added to the position: 1000 + 10 and 2000 + 20. The height is 20
    // + 8 for one item.
    ASSERT_EQ(ShowDropMenu(0, CPoly::Nil(), CPoly::Nil(), m_nHandler, Arr({Str("A"), Str("a")}),
                           10, 20, kDropMainRelative),
              1);
    EXPECT_EQ(m_log.front(), "Create 0 1010 2020 100 28");
    m_log.clear();
    // The runner takes handler, items and position from args[2] to args[5].
    CPoly args[6] = {CPoly::Nil(), CPoly::Int(3), CPoly::Symbol(m_nHandler),
                     Arr({Str("A"), Str("a")}), CPoly::Int(5), CPoly::Int(6)};
    EXPECT_TRUE(RunContextDropMenu(args, 0));
    // The older root went without a choice.
    EXPECT_EQ(m_log, (std::vector<std::string>{"Capture 0 off", "Destroy 0", "Create 1 5 6 100 28",
                                               "Capture 1 on"}));
    args[3] = CPoly::Int(1);
    m_log.clear();
    EXPECT_FALSE(RunContextDropMenu(args, 0));
    // An empty log also shows that the menu opened before was left alone: the bad items are turned
    // down before the old root would be closed.
    EXPECT_TRUE(m_log.empty());
}

TEST_F(DropMenuTree, LosingTheCaptureClosesTheTree) {
    CDropMenu* pRoot = Open(Arr({Str("Plain"), Str("p")}));
    pRoot->OnCaptureLost();
    EXPECT_EQ(DropMenuRoot(), nullptr);
}

// The menu holds script values for as long as it is open, so the collector must know them and
// update them when they move. Both an item's value and the extra argument, here an array, are
// checked afterwards.
TEST_F(DropMenuTree, ValuesSurviveACollectionWhileOpen) {
    CPoly items = Arr({Str("Keep"), Str("kept")});
    CPoly arg = Arr({Str("one"), Str("two")});
    ASSERT_EQ(ShowDropMenu(0, CPoly::Nil(), arg, m_nHandler, items, 100, 200, 0), 1);
    CDropMenu* pRoot = DropMenuRoot();
    // Garbage made after the menu, then a collection that moves everything.
    for (int i = 0; i < 50; ++i) Str("garbage that the collector drops");
    Collect();
    Collect();
    ASSERT_EQ(pRoot->Items().size(), 1u);
    EXPECT_EQ(TextOf(pRoot->ItemValue(0)), "kept");
    m_log.clear();
    pRoot->OnMouseMove(Row(0));
    pRoot->OnLeftUp(Row(0));
    ASSERT_FALSE(m_log.empty());
    // The owner was NIL this time, so NIL stands between the value and the argument.
    EXPECT_EQ(m_log.back(), "Call OnChoice kept NIL {one,two}");
}

// ---- the owner-drawn popup's items ----

TEST(OwnerDrawMenuItems, MeasureValues) {
    // The first 2 is added to widths and heights alike, 32 and 24 are the picture's width and
    // height, and 13 is the check mark's width.
    COwnerDrawMetrics m{2, 32, 24, 13};
    EXPECT_EQ(OwnerDrawTitleSize({60, 14}, m), (CSkinSize{60 + 2 + 13 + 8, 14 + 2}));
    EXPECT_EQ(OwnerDrawItemSize({40, 12}, false, m), (CSkinSize{40 + 2 + 13 + 8, 12 + 8 + 2}));
    // A picture adds its full width and height: 63 + 32 = 95 wide and 22 + 24 = 46 high.
    EXPECT_EQ(OwnerDrawItemSize({40, 12}, true, m), (CSkinSize{40 + 2 + 13 + 8 + 32, 12 + 8 + 2 + 24}));
    // Text starts after the check mark and a gap of 8, 13 + 8 = 21; a picture moves it by 32 to
    // 53.
    EXPECT_EQ(OwnerDrawTextLeft(false, m), 21);
    EXPECT_EQ(OwnerDrawTextLeft(true, m), 53);
}

// bSet chooses between the menu and the popup colours. Selection decides the background in either
// set, and grey beats selection for the text, so a selected grey item has the selected background
// with grey text.
TEST(OwnerDrawMenuItems, ColourChoice) {
    struct Case { bool bSet, bSel, bGrey; EStyleColor nBack, nText; };
    for (auto c : std::initializer_list<Case>{
             {false, false, false, SC_POPUPMENUBK, SC_POPUPMENUTEXT},
             {false, true, false, SC_POPUPMENUSELBK, SC_POPUPMENUSELTEXT},
             {false, false, true, SC_POPUPMENUBK, SC_POPUPMENUGRAYTEXT},
             {false, true, true, SC_POPUPMENUSELBK, SC_POPUPMENUGRAYTEXT},
             {true, false, false, SC_MENUBK, SC_MENUTEXT},
             {true, true, false, SC_MENUSELBK, SC_MENUSELTEXT},
             {true, false, true, SC_MENUBK, SC_MENUGRAYTEXT},
             {true, true, true, SC_MENUSELBK, SC_MENUGRAYTEXT}}) {
        SCOPED_TRACE(::testing::Message() << c.bSet << c.bSel << c.bGrey);
        EXPECT_EQ(OwnerDrawColours(c.bSet, c.bSel, c.bGrey), (COwnerDrawColours{c.nBack, c.nText}));
    }
}

// Arguments are picture index, picture width and number of pictures in the sheet. Index 3 of 4
// starts at 3 * 32 = 96, index 4 is one too many and falls back to 0, and an empty sheet gives 0
// as well.
TEST(OwnerDrawMenuItems, PictureBeyondTheSheetDrawsFromZero) {
    EXPECT_EQ(OwnerDrawPictureX(0, 32, 4), 0);
    EXPECT_EQ(OwnerDrawPictureX(3, 32, 4), 96);
    EXPECT_EQ(OwnerDrawPictureX(4, 32, 4), 0);
    EXPECT_EQ(OwnerDrawPictureX(9, 32, 0), 0);
}

}  // namespace
