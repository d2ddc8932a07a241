// The room-dialog item kinds without a display: the real script functions add them through the
// real manager, the drawer measures with fixed metrics and the controls are the test's. Runs on
// the main thread are driven from the window's modal loop; a script thread's run shows the
// stores made on the waiting thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "platform/testing/LoopbackPeer.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "spaces/testing/VhCallFixture.h"
#include "spaces/vhcall/VhDialogs.h"
#include "ui/windows/roomdialog/RoomDlgItems.h"
#include "ui/windows/roomdialog/RoomDlgManager.h"

namespace {

using basetest::CPortFake;
using basetest::CShellPortFake;

// The first three functions add an item tied to a local through MakeRef, run the dialog and return
// the local, which shows what was stored. The locals start at values a store would replace: 99 is
// no entry's index and 5 is no BOOL. Filter answers -1 for 'x' (120), 13 for 'y' (121) and the
// character itself otherwise.
constexpr const char* kScript =
    "FUNCTION ValSel(d, fExit)\nLOCAL v := 99\n"
    "DlgAddValSel(d, 10, 20, 200, 300, {\"a\", \"b\", \"c\"}, MakeRef(#v), fExit)\n"
    "DlgRun(d)\nRETURN v\n"
    "FUNCTION Check(d)\nLOCAL v := 5\nDlgAddCheckBox(d, 0, 0, 80, 20, \"tick\", FALSE, "
    "MakeRef(#v))\n"
    "DlgRun(d)\nRETURN v\n"
    "FUNCTION GetVar(d)\nLOCAL v := 0\nDlgAddGetToVar(d, 0, 0, 80, 20, \"\", MakeRef(#v))\n"
    "DlgRun(d)\nRETURN v\n"
    "FUNCTION AnswerNil(n)\nRETURN NIL\n"
    "FUNCTION AnswerZero(n)\nRETURN 0\n"
    "FUNCTION AnswerX\nRETURN \"x\"\n"
    "FUNCTION Echo(v)\nRETURN v\n"
    "FUNCTION Filter(d, i, c)\nIF c = 120\nRETURN -1\nENDIF\nIF c = 121\nRETURN 13\nENDIF\nRETURN "
    "c\n"
    "FUNCTION Picked(s, owner)\nDlgStop(owner, s)\nRETURN NIL\n";

// A window without a display. Its modal loop is whatever function the test puts in m_fnLoop, so
// user input is played from inside the run, at the point where real events would arrive.
class CLoopWindow : public IRoomDlgWindow {
public:
    std::array<int32_t, 4> ScreenRect() override { return {0, 0, 400, 400}; }
    std::array<int32_t, 2> ClientToScreen(int32_t x, int32_t y) override { return {x, y}; }
    void Redraw(bool) override { ++m_nRedraws; }
    void EnableWindow(bool) override {}
    // The flag is cleared first, so that after a run it tells about that run alone. The loop is
    // over when the function returns, whether or not EndModalLoop was called.
    void RunModalLoop() override {
        m_bEnded = false;
        if (m_fnLoop) m_fnLoop();
    }
    void EndModalLoop() override { m_bEnded = true; }
    void ShowHelp(const std::string&, int32_t, int32_t) override {}
    void CloseHelp() override {}
    void DestroyWindow() override {}
    wxWindow* ControlParent() override { return nullptr; }
    std::function<void()> m_fnLoop;
    bool m_bEnded = false;
    std::atomic<int> m_nRedraws = 0;
};

// Fixed metrics: 6 pixels a character, 10 a line; lines break at the column's width.
class CFixedDrawer : public IRoomDlgDrawer {
public:
    int32_t TextWidth(EStyleFont, std::string_view str) override { return int32_t(6 * str.size()); }
    // Rounds up to whole lines: 40 characters are 240 pixels, and in a column of 165 that is (240
    // + 164) / 165 = 2 lines, so 20. Empty text still takes one line, and the inner max keeps a
    // width of 0 from dividing by zero.
    int32_t TextHeight(EStyleFont, const std::string& str, int32_t nWidth) override {
        const int32_t nChars = int32_t(str.size()) * 6;
        return 10 * std::max(1, (nChars + nWidth - 1) / std::max(1, nWidth));
    }
    void PaintText(const CRoomDlgPicture&, const CTextItem&) override {}
    // Only hover paints are noted, each with the entries it was asked to draw. Full paints would
    // otherwise mix into the list.
    void PaintSel(const CRoomDlgPicture&, const CSelItem&, bool bHover,
                  const std::vector<int32_t>& entries) override {
        if (bHover) m_hovers.push_back(entries);
    }
    void PaintFigure(const CRoomDlgPicture&, const CFigureItem&) override {}
    std::vector<std::vector<int32_t>> m_hovers;
};

// Plays the user's side of a control: a test writes the text, selection or check state into the
// fields and then sends the notification that makes the item read them.
class CFakeControl : public IRoomDlgControl {
public:
    std::string Text() override { return m_strText; }
    bool HasSelection() override { return m_bSelected; }
    bool Checked() override { return m_bChecked; }
    void SetChecked(bool bOn) override { m_bChecked = bOn; }
    void Focus() override { ++m_nFocus; }
    void Refresh() override {}
    void SetText(const std::string& str) override { m_strText = str; }
    void AddEntry(const std::string& str) override { m_entries.push_back(str); }
    int32_t List(CRoomDlgRequest&) override { return 0; }
    std::array<int32_t, 2> Size() override { return {0, 0}; }
    std::string m_strText;
    bool m_bSelected = false;
    bool m_bChecked = false;
    int m_nFocus = 0;
    std::vector<std::string> m_entries;
};

// Script calls go through the faked shell port into the real manager, which builds real items
// through the makers set here. Only the window, the drawer and the controls are replaced.
class RoomDlgItemsTest : public spacestest::CVhRowsTest {
protected:
    // A fatal failure leaves only the function it happens in, so the wrapped calls are needed to
    // stop this SetUp as well.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CVhRowsTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(Load(kScript));
        // Every dialog gets the same window object, so the loop function, the ended flag and the
        // redraw count are shared by all dialogs of a test. The window is a member, and its
        // DestroyWindow accordingly frees nothing.
        m_prevWindows = SetRoomDlgWindowMaker(
            [this](CRoomDialog&, const CRoomDlgWindowSpec&) -> IRoomDlgWindow* {
                return &m_window;
            });
        m_prevItems = SetRoomDlgItemMaker(MakeRoomDlgItem);
        m_pPrevDrawer = SetRoomDlgDrawer(&m_drawer);
        // The new control is handed over to the caller, while m_controls keeps a plain pointer in
        // order of creation. Such a pointer is good only while the item holding the control lives;
        // back() is the control made last.
        m_prevControls = SetRoomDlgControlMaker(
            [this](CRoomDialog&, CRoomDlgItem&, const CRoomDlgControlSpec& spec) {
                m_specs.push_back(spec);
                auto p = std::make_unique<CFakeControl>();
                m_controls.push_back(p.get());
                return p;
            });
        m_shell->m_fnRoomDlgOpen = [this](const CRoomDlgOpen& open) {
            return m_manager.Open(open);
        };
        m_shell->m_fnRoomDlgRequest = [this](CRoomDlgRequest& r) { return m_manager.Request(r); };
        m_shell->m_fnRoomDlgAlive = [this](int32_t n) { return m_manager.Alive(n); };
    }
    void TearDown() override {
        // The dialogs go first, while the window and drawer they use still exist and the test's
        // makers are in place. The manager is declared before those members and so is destroyed
        // after them.
        m_manager.DestroyAll();
        SetRoomDlgWindowMaker(m_prevWindows);
        SetRoomDlgItemMaker(m_prevItems);
        SetRoomDlgDrawer(m_pPrevDrawer);
        SetRoomDlgControlMaker(m_prevControls);
        CVhRowsTest::TearDown();
    }
    // The string is made for the calling thread's runtime, so this helper belongs on the thread
    // that uses the value.
    static CPoly Str(const char* psz) {
        return sim::NewStringCopy(CurrentRuntimeThread(), psz, uint32_t(std::strlen(psz)));
    }
    static CPoly I(int32_t n) { return CPoly::Int(n); }
    static CPoly Sym(const char* psz) { return CPoly::Symbol(Symbols.Add(psz)); }
    CPoly Open(CPoly owner = CPoly::Nil()) { return Sys("DlgOpen", {Str("d"), owner}); }
    // Goes from the script's handle to its record and from there to the manager's slot. The handle
    // must name a dialog that is still open.
    CRoomDialog& Dialog(const CPoly& handle) {
        return *m_manager.Find(VhDialogArg(handle)->Dialog());
    }
    CPoly CallScript(const char* pszName, std::vector<CPoly> args) {
        CPoly result;
        SimCallFunction(Symbols.Add(pszName), result, uint32_t(args.size()), args.data(),
                        CurrentRuntimeThread());
        return result;
    }
    CPoly Run(const CPoly& dialog) { return Sys("DlgRun", {dialog}); }

    CRoomDlgManager m_manager;
    CPortFake<CShellPortFake> m_shell;
    CLoopWindow m_window;
    CFixedDrawer m_drawer;
    std::vector<CRoomDlgControlSpec> m_specs;
    std::vector<CFakeControl*> m_controls;
    RoomDlgWindowMaker m_prevWindows;
    RoomDlgItemMaker m_prevItems;
    IRoomDlgDrawer* m_pPrevDrawer = nullptr;
    RoomDlgControlMaker m_prevControls;
};

TEST_F(RoomDlgItemsTest, SelectionListsLayOutHitAndAnswerPerKind) {
    // Column 40 .. 205: 165 pixels, 27 characters a line.
    const CPoly d = Open();
    // The middle entry is 40 characters long so that it wraps to two lines, which shows that the
    // entries below it move down.
    const CPoly list =
        Sys("DlgAddSel", {d, I(10), I(20), I(200), I(300),
                          Array({Str("one"), Str(std::string(40, 'w').c_str()), Str("three")})});
    ASSERT_EQ(list, I(0));
    CRoomDialog& dialog = Dialog(d);
    auto& sel = dynamic_cast<CSelItem&>(*dialog.Item(0));
    ASSERT_EQ(sel.m_entries.size(), 3u);
    // The first entry starts 7 below the list's top of 20. Each entry takes its text height plus
    // 7: 27 + 10 + 7 = 44 for the first, 44 + 20 + 7 = 71 for the second.
    EXPECT_EQ(sel.m_entries[0].m_nTop, 27);
    EXPECT_EQ(sel.m_entries[0].m_nBottom, 27 + 10 + 7);
    EXPECT_EQ(sel.m_entries[1].m_nTop, 44);
    EXPECT_EQ(sel.m_entries[1].m_nBottom, 44 + 20 + 7);
    EXPECT_EQ(sel.m_entries[2].m_nTop, 71);
    EXPECT_EQ(sel.EntryBand(1), (std::array<int32_t, 4>{40, 44, 205, 71}));
    // y = 30 falls in the first entry, 27 to 44. The last entry ends at 71 + 10 + 7 = 88, so 200
    // is below the list, and x = 5 is left of the column.
    EXPECT_EQ(sel.EntryAt(50, 30), 0);
    EXPECT_EQ(sel.EntryAt(50, 200), -1);
    EXPECT_EQ(sel.EntryAt(5, 30), -1);
    // A hover repaints only the entries that lost or gained the highlight.
    dialog.RebuildBackground();
    // The three moves go onto entry 0, on to entry 1, and within entry 1. The last changes no
    // highlight, so two paints are expected: {0}, then {0, 1} for the entry left and the one
    // entered.
    dialog.OnMouseMove(0, 50, 30);
    dialog.OnMouseMove(0, 50, 50);
    dialog.OnMouseMove(0, 60, 52);
    ASSERT_EQ(m_drawer.m_hovers.size(), 2u);
    EXPECT_EQ(m_drawer.m_hovers[0], std::vector<int32_t>{0});
    EXPECT_EQ(m_drawer.m_hovers[1], (std::vector<int32_t>{0, 1}));
    // Kind 1: a click below the entries ends the run with -1.
    m_window.m_fnLoop = [&] { dialog.OnLeftDown(1, 50, 200); };
    EXPECT_EQ(Run(d), I(-1));
    EXPECT_TRUE(m_window.m_bEnded);
    // y = 75 lies in the third entry, 71 to 88, and its index 2 becomes the result. Running the
    // same dialog again also shows that the earlier -1 does not linger.
    m_window.m_fnLoop = [&] { dialog.OnLeftDown(1, 50, 75); };
    EXPECT_EQ(Run(d), I(2));
}

TEST_F(RoomDlgItemsTest, StoringAndRoutineSelectionsEndAsTheirKindSays) {
    struct Case {
        bool bExit;
        bool bEnds;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        const CPoly d = Open();
        CRoomDialog* pDialog = nullptr;
        bool bEndedByClick = false;
        m_window.m_fnLoop = [&] {
            pDialog = &Dialog(d);
            // Single-line entries put the second one at 44 to 61, so y = 45 is just inside it.
            pDialog->OnLeftDown(1, 50, 45);  // entry 1
            // Read between the click and the close box, so that the flag tells what the click
            // alone did.
            bEndedByClick = m_window.m_bEnded;
            if (!bEndedByClick) pDialog->OnCloseBox();
        };
        // The variable holds the entry after the run; kind 3 leaves the result NIL.
        EXPECT_EQ(CallScript("ValSel", {d, CPoly::Bool(c.bExit)}), I(1)) << c.bExit;
        EXPECT_EQ(bEndedByClick, c.bEnds);
        Sys("DlgClose", {d});
    }
    // A routine answering NIL leaves the run going, whereas 0 is a proper answer: it ends the run
    // and becomes its result.
    struct Routine {
        const char* pszName;
        bool bEnds;
    } routines[] = {{"AnswerNil", false}, {"AnswerZero", true}};
    for (const Routine& r : routines) {
        const CPoly d = Open();
        Sys("DlgAddExecSel",
            {d, I(10), I(20), I(200), I(300), Array({Str("a"), Str("b")}), Sym(r.pszName)});
        bool bEnded = false;
        m_window.m_fnLoop = [&] {
            Dialog(d).OnLeftDown(1, 50, 30);
            bEnded = m_window.m_bEnded;
            if (!bEnded) Dialog(d).OnCloseBox();
        };
        const CPoly result = Run(d);
        EXPECT_EQ(bEnded, r.bEnds) << r.pszName;
        // When the routine left the run open, the close box ended it, and that result is not the
        // subject here.
        if (r.bEnds) {
            EXPECT_EQ(result, I(0));
        }
        Sys("DlgClose", {d});
    }
}

TEST_F(RoomDlgItemsTest, FiguresAndPictures) {
    const CPoly d = Open();
    Sys("DlgAddFigure", {d, I(10), I(20), I(70), I(90), I(2), I(1), I(0xFF), I(0xFF00)});
    CRoomDialog& dialog = Dialog(d);
    auto& figure = dynamic_cast<CFigureItem&>(*dialog.Item(0));
    EXPECT_EQ(figure.m_rect, (std::array<int32_t, 4>{10, 20, 70, 90}));
    // A copy, not a reference, so that it still holds the old figure when the two are compared
    // after the call.
    const CRoomDlgFigure before = figure.m_figure;
    EXPECT_EQ(Sys("DlgChangeFigure", {d, I(0)}), CPoly::Bool(1));
    EXPECT_EQ(figure.m_figure, before);
    // Here the numbers are left, top, width and height, unlike the corners DlgAddFigure takes. NIL
    // keeps the top at 20, so 5 + 30 and 20 + 40 give the right and bottom edges 35 and 60.
    EXPECT_EQ(Sys("DlgChangeFigure", {d, I(0), I(5), CPoly::Nil(), I(30), I(40), I(0)}),
              CPoly::Bool(1));
    EXPECT_EQ(figure.m_rect, (std::array<int32_t, 4>{5, 20, 35, 60}));
    EXPECT_EQ(figure.m_figure.m_nThickness, 1);
    // A missing texture: the item is added all the same and draws nothing.
    EXPECT_EQ(Sys("DlgAddPicture", {d, I(0), I(0), I(0), I(0), Str("nosuch.bmp")}), I(1));
    // The item number still counts up to 1, so later items keep their numbers even when a picture
    // cannot be loaded; -1 marks the absent texture.
    EXPECT_EQ(dynamic_cast<CDlgPictureItem&>(*dialog.Item(1)).m_nTexture, -1);
    // Width and height 0 stretch over the whole picture; the key colour is left out.
    const int32_t nStride = 8;
    // Both rows hold 0x001F on the left and 0x07FF, the key colour, on the right, each pixel low
    // byte first.
    std::vector<uint8_t> src = {0x1F, 0x00, 0xFF, 0x07, 0x1F, 0x00, 0xFF, 0x07};  // 2 x 2
    CRoomDlgSource source{src.data(), 4, 2, 2, 16};
    // Filled with 0x11, so a pixel that was not drawn reads 0x1111 and can be told from both
    // source colours.
    std::vector<uint8_t> bits(size_t(nStride) * 4, 0x11);
    CRoomDlgPicture picture{bits.data(), nStride, 4, 4};
    // Twice the size in both directions: target columns 0 and 1 come from source column 0, columns
    // 2 and 3 from column 1. The last argument decides whether the key colour is left out.
    StretchRoomDlgSource(picture, {0, 0, 4, 4}, source, true);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = bits.data() + size_t(3 - y) * nStride + size_t(x) * 2;
        return uint16_t(p[0] | p[1] << 8);
    };
    EXPECT_EQ(pixel(0, 0), 0x001F);
    EXPECT_EQ(pixel(1, 3), 0x001F);
    EXPECT_EQ(pixel(2, 0), 0x1111);  // the key colour stayed out
    StretchRoomDlgSource(picture, {0, 0, 4, 4}, source, false);
    EXPECT_EQ(pixel(3, 3), kRoomDlgKey565);
}

TEST_F(RoomDlgItemsTest, ButtonsCheckBoxesAndTextInputs) {
    const CPoly d = Open();
    // The width and height of 5 are deliberately useless, because the button is sized from its
    // caption.
    Sys("DlgAddExitButton", {d, I(5), I(5), I(5), I(5), Str("Close"), I(7)});
    Sys("DlgAddExecButton", {d, I(5), I(40), I(5), I(5), Str("Go"), Sym("Echo"), Str("val")});
    Sys("DlgAddExecButton", {d, I(5), I(80), I(5), I(5), Str("X"), Sym("AnswerX")});
    CRoomDialog& dialog = Dialog(d);
    // The button's own size, whatever the script gave.
    const CSkinSize size = CalcButtonSize("Close", SkinButtonMetricsFromStyle(), m_drawer);
    EXPECT_EQ(dialog.Item(0)->m_rect, (std::array<int32_t, 4>{5, 5, 5 + size.cx, 5 + size.cy}));
    EXPECT_EQ(m_specs.at(0).m_rect, dialog.Item(0)->m_rect);
    // The kind depends on whether the script gave a value for the routine: "val" makes it 5, and
    // without one it is 4.
    EXPECT_EQ(dynamic_cast<CButtonItem&>(*dialog.Item(1)).m_nKind, 5);
    EXPECT_EQ(dynamic_cast<CButtonItem&>(*dialog.Item(2)).m_nKind, 4);
    const struct {
        int32_t nItem;
        CPoly expected;
    } presses[] = {{0, I(7)}, {1, Str("val")}, {2, Str("x")}};
    for (const auto& p : presses) {
        m_window.m_fnLoop = [&] { dialog.OnControl(dialog.Item(p.nItem)->m_nControlId, 0); };
        // Compared as text, so that one loop serves the number 7 and the strings. Echo returns the
        // value it was given, while AnswerX is called without one.
        EXPECT_EQ(std::string(Run(d).AsText()), std::string(CPoly(p.expected).AsText())) << p.nItem;
        EXPECT_TRUE(m_window.m_bEnded);
    }
    Sys("DlgClose", {d});

    // A check box flips on every notification; its variable holds a BOOL.
    const CPoly c = Open();
    m_window.m_fnLoop = [&] {
        CRoomDialog& box = Dialog(c);
        const int32_t nId = box.Item(0)->m_nControlId;
        // Starting from FALSE, three notifications give TRUE, FALSE, TRUE. An odd count leaves the
        // box checked, so the stored value differs from the start.
        for (int i = 0; i < 3; ++i) box.OnControl(nId, 0);
        EXPECT_TRUE(m_controls.back()->Checked());
        box.OnCloseBox();
    };
    EXPECT_EQ(CallScript("Check", {c}), CPoly::Bool(1));
    Sys("DlgClose", {c});

    // A text input of kind 2 stores on every code; Enter moves on, Shift+Tab back.
    const CPoly g = Open();
    Sys("DlgAddExitButton", {g, I(5), I(50), I(5), I(5), Str("ok"), I(1)});
    m_window.m_fnLoop = [&] {
        CRoomDialog& dlg = Dialog(g);
        // The exit button took number 0, so the input added by the script function is item 1, and
        // its control is the one made last.
        auto& get = dynamic_cast<CGetItem&>(*dlg.Item(1));
        CFakeControl& edit = *m_controls.back();
        edit.m_strText = "typed";
        dlg.OnControl(get.m_nControlId, 0x300);
        // A false answer means that the character has been dealt with and must not reach the edit
        // control. Enter and Tab are used up moving between the inputs, while 'a' is let through.
        EXPECT_FALSE(get.OnChar(13, false));
        EXPECT_FALSE(get.OnChar('\t', true));
        EXPECT_TRUE(get.OnChar('a', false));
        dlg.OnCloseBox();
    };
    EXPECT_EQ(std::string(CallScript("GetVar", {g}).AsText()), "typed");
    Sys("DlgClose", {g});

    // The filter keeps out what it answers -1 for; 13 acts as Enter.
    const CPoly f = Open();
    Sys("DlgAddGetToVarFilter",
        {f, I(0), I(0), I(80), I(20), Str(""), CPoly::Nil(), Sym("Filter")});
    // No variable and no run are needed here: the filter routine is called straight from OnChar.
    auto& filtered = dynamic_cast<CGetItem&>(*Dialog(f).Item(0));
    EXPECT_FALSE(filtered.OnChar('x', false));
    EXPECT_FALSE(filtered.OnChar('y', false));
    EXPECT_TRUE(filtered.OnChar('z', false));
    // An exit input ends the run with its text on a change.
    Sys("DlgAddExitGet", {f, I(0), I(30), I(80), I(20), Str("")});
    m_window.m_fnLoop = [&] {
        // The text has to be in place before the notification, because the item reads the control
        // while handling it.
        m_controls.back()->m_strText = "said";
        Dialog(f).OnControl(Dialog(f).Item(1)->m_nControlId, 0x300);
    };
    EXPECT_EQ(std::string(Run(f).AsText()), "said");
}

TEST_F(RoomDlgItemsTest, ListsHandTheWholeTextAndTheOwnerToTheRoutine) {
    const CPoly d = Open();
    // The owner is the dialog's first value: the routine stops the dialog it names.
    const CPoly owner = Open();
    const CPoly e = Open(owner);
    // At 300 characters a cut to some shorter fixed length would show in the result.
    const std::string strLong(300, 'e');
    Sys("DlgAddComboBox", {e, I(0), I(0), I(80), I(20), Array({Str(strLong.c_str())}), Str(""),
                           CPoly::Nil(), Sym("Picked")});
    Sys("DlgAddListBox", {e, I(0), I(30), I(80), I(60), Array({Str("a")}), Str(""), Sym("Picked")});
    CRoomDialog& dialog = Dialog(e);
    // Item numbers and control indexes agree because these two items are the first to have
    // controls made for them in this test.
    for (int32_t nItem : {0, 1}) {
        CFakeControl& control = *m_controls.at(size_t(nItem));
        // The two texts differ, so the result left by the first pass cannot satisfy the second.
        control.m_strText = nItem == 0 ? strLong : "list " + strLong;
        control.m_bSelected = true;
        dialog.OnControl(dialog.Item(nItem)->m_nControlId, 1);
        // Picked stops the dialog it is given as owner, so the text arrives in the owner's record
        // and not in that of the dialog holding the lists.
        const CRoomDlgValue result = VhDialogArg(owner)->Result();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(CPoly(*result).AsText(), control.m_strText);
    }
    (void)d;
}

// A script thread's run: the check box's store is made on the waiting thread, into its local;
// a store after the run ended and one through a forged reference are dropped.
TEST_F(RoomDlgItemsTest, StoresReachAScriptThreadOnlyWhileItWaitsInTheRun) {
    const CPoly d = Open();
    // The count starts again at zero, because its rise is the sign that the worker's script has
    // brought the dialog up.
    m_window.m_nRedraws = 0;
    std::atomic<bool> bDone = false;
    CPoly result;
    std::atomic<uint32_t> nWorker = 0;
    // The worker has a runtime thread of its own, and the local v of Check belongs to it. bDone is
    // set last, after the runtime thread has ended, and the result is read only after the join.
    std::thread worker([&] {
        RuntimeThread& thread = NewRuntimeThread();
        nWorker = thread.m_nSerial;
        CPoly args[1] = {d};
        SimCallFunction(Symbols.Add("Check"), result, 1, args, thread);
        SimThreadEnd(thread);
        bDone = true;
    });
    // Stopping on bDone too avoids a pointless wait if the script returns early; the next
    // assertion then reports it.
    ASSERT_TRUE(platformtest::PumpUntil([&] { return m_window.m_nRedraws.load() > 0 || bDone; }));
    ASSERT_FALSE(bDone.load());
    CRoomDialog& dialog = Dialog(d);
    const int32_t nId = dialog.Item(0)->m_nControlId;
    dialog.OnControl(nId, 0);
    dialog.OnCloseBox();
    EXPECT_TRUE(platformtest::PumpUntil([&] { return bDone.load(); }));
    worker.join();
    // One flip from FALSE gives TRUE. Had the store not reached the worker's local, the script
    // would have returned its starting value 5.
    EXPECT_EQ(result, CPoly::Bool(1));
    // Nobody waits now: the store is dropped, the box still flips.
    dialog.OnControl(nId, 0);
    // The second flip takes the box from checked back to unchecked, so its state does not depend
    // on the store succeeding.
    EXPECT_FALSE(dynamic_cast<CControlItem&>(*dialog.Item(0)).Control()->Checked());
    CPoly forged = CPoly::Pointer(0, kAtomRef);
    // Packed by hand: eighteen one bits from bit 16, the thread's serial from bit 34 and the value
    // 2 in the top two bits. The casts to 64 bits keep the shifts from losing bits.
    forged.m_nWord1 = uint64_t(0x3FFFF) << 16 | uint64_t(nWorker.load()) << 34 | uint64_t(2) << 62;
    // Tells whether the function that makes the value was called. A refused store must be refused
    // before that, not merely fail to write afterwards.
    bool bMade = false;
    // The worker named by the serial has ended its run, so there is no waiting thread to make the
    // store on.
    EXPECT_FALSE(StoreRoomDlgValue(dialog, std::make_shared<CPoly>(forged), nWorker.load(),
                                   [&](RuntimeThread&) {
                                       bMade = true;
                                       return CPoly::Int(1);
                                   }));
    // A forged reference of the main thread is refused by the runtime's check.
    forged.m_nWord1 = uint64_t(0x3FFFF) << 16 | uint64_t(CurrentRuntimeThread().m_nSerial) << 34 |
                      uint64_t(2) << 62;
    EXPECT_FALSE(StoreRoomDlgValue(dialog, std::make_shared<CPoly>(forged),
                                   CurrentRuntimeThread().m_nSerial, [&](RuntimeThread&) {
                                       bMade = true;
                                       return CPoly::Int(1);
                                   }));
    EXPECT_FALSE(bMade);
    // No reference at all stores nothing.
    EXPECT_FALSE(StoreRoomDlgValue(dialog, nullptr, 0, [&](RuntimeThread&) {
        bMade = true;
        return CPoly::Nil();
    }));
    EXPECT_FALSE(bMade);
}

}  // namespace
