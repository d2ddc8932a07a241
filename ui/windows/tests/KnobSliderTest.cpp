// The knob slider's arithmetic and mouse rules without a display, and the slider item on the
// real manager with the real script functions; the slider windows are the test's recorders.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "spaces/testing/VhCallFixture.h"
#include "spaces/vhcall/VhDialogs.h"
#include "ui/windows/roomdialog/KnobSlider.h"
#include "ui/windows/roomdialog/RoomDlgItems.h"
#include "ui/windows/roomdialog/RoomDlgManager.h"

namespace knobslidertest {

using basetest::CPortFake;
using basetest::CShellPortFake;

// The heights are fixed, which puts the knob at y = (21 - 13) / 2 = 4; the tests vary only the
// width, the knob's width and the range.
CKnobGeometry Geometry(int32_t nWidth, int32_t nKnob, int32_t nMin = 0, int32_t nMax = 10) {
    CKnobGeometry g;
    g.m_nWidth = nWidth;
    g.m_nHeight = 21;
    g.m_nKnobWidth = nKnob;
    g.m_nKnobHeight = 13;
    g.m_nMin = nMin;
    g.m_nMax = nMax;
    return g;
}

// The knob's left edge can travel 100 - 13 = 87 pixels, and both conversions drop the fraction.
// Value 5 gives 5 * 87 / 10 = 43.5, so 43. Back from there, 43 * 10 / 87 = 4.9 gives 4 and only x
// = 44 gives 5, so a place does not always lead back to its value. Values and places outside the
// range are held at its ends.
TEST(KnobSliderTest, KnobPlacesAndValuesFollowTheTrack) {
    const CKnobGeometry g = Geometry(100, 13);
    EXPECT_EQ(g.Track(), 87);
    struct {
        int32_t nValue, x;
    } knobs[] = {{5, 43}, {10, 87}, {12, 87}, {0, 0}, {-3, 0}, {1, 8}};
    for (const auto& c : knobs) EXPECT_EQ(g.KnobX(c.nValue), c.x) << c.nValue;
    EXPECT_EQ(g.KnobY(), 4);
    EXPECT_EQ(g.KnobRect(5), (std::array<int32_t, 4>{43, 4, 56, 17}));
    struct {
        int32_t x, nValue;
    } values[] = {{87, 10}, {0, 0}, {-5, 0}, {200, 10}, {44, 5}, {43, 4}};
    for (const auto& c : values) EXPECT_EQ(g.ValueAtX(c.x), c.nValue) << c.x;
    // The groove begins half a knob in, 13 / 2 = 6, and ends as far from the right edge, 100 - 6 =
    // 94.
    EXPECT_EQ(g.Groove(), (std::array<int32_t, 4>{6, 8, 94, 12}));
    // A range away from zero.
    const CKnobGeometry shifted = Geometry(100, 13, 100, 200);
    // The minimum is taken off before scaling: (150 - 100) * 87 / 100 = 43.5, so 43.
    EXPECT_EQ(shifted.KnobX(150), 43);
    EXPECT_EQ(shifted.ValueAtX(0), 100);
    EXPECT_EQ(shifted.ValueAtX(87), 200);
}

TEST(KnobSliderTest, EmptyRangeOrNoTrackLeavesTheSliderInert) {
    // The range 4 to 4 is empty, a knob of 13 in a width of 13 leaves a track of 0, and in a width
    // of 10 a track of -3. The scaling would have nothing to divide by or would run backwards, so
    // the answers are fixed: place 0 and the minimum.
    for (const CKnobGeometry& g : {Geometry(100, 13, 4, 4), Geometry(13, 13), Geometry(10, 13)}) {
        EXPECT_TRUE(g.Inert());
        EXPECT_EQ(g.KnobX(7), 0);
        EXPECT_EQ(g.ValueAtX(50), g.m_nMin);
        for (EKnobMouse what : {EKnobMouse::Down, EKnobMouse::Move, EKnobMouse::Up}) {
            const CKnobMouse m = KnobMouse(g, g.m_nMin, false, what, 50, 10);
            EXPECT_FALSE(m.m_bReport);
            EXPECT_FALSE(m.m_bDragging);
        }
    }
}

// KnobMouse keeps no state: the test passes the value and the drag flag of one answer into the
// next call, as a slider has to do.
TEST(KnobSliderTest, PressesJumpAndDragsReportOnlyOnRelease) {
    const CKnobGeometry g = Geometry(100, 13);
    // Left of the groove: the minimum; right of it: the maximum; both reported at once.
    CKnobMouse m = KnobMouse(g, 5, false, EKnobMouse::Down, 2, 10);
    EXPECT_EQ(m.m_nValue, 0);
    EXPECT_TRUE(m.m_bReport);
    m = KnobMouse(g, 5, false, EKnobMouse::Down, 98, 10);
    EXPECT_EQ(m.m_nValue, 10);
    EXPECT_TRUE(m.m_bReport);
    // A press in the knob starts a drag; moves redraw, the release reports.
    m = KnobMouse(g, 5, false, EKnobMouse::Down, 45, 10);
    EXPECT_TRUE(m.m_bDragging);
    EXPECT_FALSE(m.m_bReport);
    EXPECT_EQ(m.m_nValue, 5);
    // The mouse's x is converted as it is: 70 * 10 / 87 = 8.05 gives 8. Less the 2 pixels between
    // the knob's edge and the press, it would be 68 and give 7.
    m = KnobMouse(g, m.m_nValue, m.m_bDragging, EKnobMouse::Move, 70, 10);
    EXPECT_TRUE(m.m_bRedraw);
    EXPECT_FALSE(m.m_bReport);
    EXPECT_EQ(m.m_nValue, 8);
    // The release takes its own place, not that of the last move: 90 lies beyond the track of 87,
    // so the value is 10.
    m = KnobMouse(g, m.m_nValue, m.m_bDragging, EKnobMouse::Up, 90, 10);
    EXPECT_TRUE(m.m_bReport);
    EXPECT_FALSE(m.m_bDragging);
    EXPECT_EQ(m.m_nValue, 10);
    // Moves and releases without a drag do nothing; a lost capture ends the drag silently.
    m = KnobMouse(g, 3, false, EKnobMouse::Move, 70, 10);
    EXPECT_FALSE(m.m_bRedraw);
    EXPECT_EQ(m.m_nValue, 3);
    EXPECT_FALSE(KnobMouse(g, 3, false, EKnobMouse::Up, 70, 10).m_bReport);
    m = KnobMouse(g, 3, true, EKnobMouse::CaptureLost, 70, 10);
    EXPECT_FALSE(m.m_bDragging);
    EXPECT_FALSE(m.m_bReport);
}

TEST(KnobSliderTest, KnobChoiceKeepsTheSixPicturesAndTheDefault) {
    // Any negative choice means the default knob, and one above 5 counts as 5.
    EXPECT_EQ(KnobIndexOf(-1), kKnobDefault);
    EXPECT_EQ(KnobIndexOf(-7), kKnobDefault);
    EXPECT_EQ(KnobIndexOf(9), 5);
    EXPECT_EQ(KnobIndexOf(0), 0);
    EXPECT_EQ(KnobIndexOf(5), 5);
}

// Slide takes the box as x, y, width and height, then the range, the knob and the start value 3.
// The variable starts at 77, a value outside the range, so an unchanged result would be noticed.
// DlgRun returns only after the dialog's loop, so v then holds what the slider reported.
constexpr const char* kScript =
    "FUNCTION Slide(d)\nLOCAL v := 77\n"
    "DlgAddSlider(d, 10, 10, 110, 31, 0, 10, 0, 3, MakeRef(#v), #Seen)\n"
    "DlgRun(d)\nRETURN v\n"
    "FUNCTION Seen(n)\nGLOBAL gSeen\ngSeen := n\nRETURN NIL\n"
    "FUNCTION LastSeen\nGLOBAL gSeen\nRETURN gSeen\n";

class CLoopWindow : public IRoomDlgWindow {
public:
    std::array<int32_t, 4> ScreenRect() override { return {0, 0, 400, 400}; }
    std::array<int32_t, 2> ClientToScreen(int32_t x, int32_t y) override { return {x, y}; }
    void Redraw(bool) override {}
    void EnableWindow(bool) override {}
    // The test's function takes the place of the event loop. When it returns, the loop is over and
    // DlgRun goes on, so EndModalLoop has nothing to do.
    void RunModalLoop() override {
        if (m_fnLoop) m_fnLoop();
    }
    void EndModalLoop() override {}
    void ShowHelp(const std::string&, int32_t, int32_t) override {}
    void CloseHelp() override {}
    void DestroyWindow() override {}
    wxWindow* ControlParent() override { return nullptr; }
    std::function<void()> m_fnLoop;
};

// Records what the item asks of its window.
class CRecordingSlider : public IKnobSliderControl {
public:
    void SetRange(int32_t nMin, int32_t nMax, bool) override {
        m_nMin = nMin;
        m_nMax = nMax;
    }
    // Keeps the whole sequence of positions, so a test sees the start value and each later change
    // in order.
    void SetPosition(int32_t nValue) override { m_positions.push_back(nValue); }
    int32_t Position() override { return m_positions.empty() ? 0 : m_positions.back(); }
    int32_t m_nMin = 0, m_nMax = 0;
    std::vector<int32_t> m_positions;
};

// Joins the script functions to a real dialog manager and the real items; only the dialog window
// and the slider control are replaced.
class SliderItemTest : public spacestest::CVhRowsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CVhRowsTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(Load(kScript));
        // Every dialog gets the fixture's one window, so a test should have a single dialog open
        // at a time.
        m_prevWindows = SetRoomDlgWindowMaker(
            [this](CRoomDialog&, const CRoomDlgWindowSpec&) -> IRoomDlgWindow* { return &m_window; });
        m_prevItems = SetRoomDlgItemMaker(MakeRoomDlgItem);
        m_prevSliders = SetKnobSliderMaker([this](CRoomDialog&, const CKnobSliderSpec& spec) {
            m_specs.push_back(spec);
            auto p = std::make_unique<CRecordingSlider>();
            // The returned pointer owns the slider; this list only borrows it and may be followed
            // only while the dialog lives.
            m_sliders.push_back(p.get());
            return p;
        });
        // The script functions reach the dialogs through the shell port, so its three members lead
        // to this manager.
        m_shell->m_fnRoomDlgOpen = [this](const CRoomDlgOpen& open) { return m_manager.Open(open); };
        m_shell->m_fnRoomDlgRequest = [this](CRoomDlgRequest& r) { return m_manager.Request(r); };
        m_shell->m_fnRoomDlgAlive = [this](int32_t n) { return m_manager.Alive(n); };
    }
    void TearDown() override {
        // The dialogs go first, while the window and the makers they were built with are still in
        // place.
        m_manager.DestroyAll();
        SetRoomDlgWindowMaker(m_prevWindows);
        SetRoomDlgItemMaker(m_prevItems);
        SetKnobSliderMaker(m_prevSliders);
        CVhRowsTest::TearDown();
    }
    static CPoly I(int32_t n) { return CPoly::Int(n); }
    CPoly Open() {
        const char* psz = "d";
        return Sys("DlgOpen", {sim::NewStringCopy(CurrentRuntimeThread(), psz, 1), CPoly::Nil()});
    }
    // The handle must belong to an open dialog, as the result of Find is used unchecked.
    CRoomDialog& Dialog(const CPoly& handle) { return *m_manager.Find(VhDialogArg(handle)->Dialog()); }
    CPoly CallScript(const char* pszName, std::vector<CPoly> args) {
        CPoly result;
        SimCallFunction(Symbols.Add(pszName), result, uint32_t(args.size()), args.data(),
                        CurrentRuntimeThread());
        return result;
    }

    // Declared before m_window and so destroyed after it; DestroyAll in TearDown has by then
    // removed the dialogs that use that window.
    CRoomDlgManager m_manager;
    CPortFake<CShellPortFake> m_shell;
    CLoopWindow m_window;
    std::vector<CKnobSliderSpec> m_specs;
    std::vector<CRecordingSlider*> m_sliders;
    RoomDlgWindowMaker m_prevWindows;
    RoomDlgItemMaker m_prevItems;
    KnobSliderMaker m_prevSliders;
};

TEST_F(SliderItemTest, ReportedPositionIsStoredAsIntAndHandedToTheRoutine) {
    const CPoly d = Open();
    // The checks run inside DlgRun, because the dialog and its slider exist there. The close box
    // comes last.
    m_window.m_fnLoop = [&] {
        CRoomDialog& dialog = Dialog(d);
        ASSERT_EQ(m_sliders.size(), 1u);
        const CKnobSliderSpec& spec = m_specs[0];
        EXPECT_EQ(spec.m_nStyle, 0x10u);
        EXPECT_TRUE(spec.m_bDialogBackground);
        EXPECT_EQ(spec.m_nKnob, 0);
        // The script's width and height have become edges: 10 + 110 = 120 and 10 + 31 = 41.
        EXPECT_EQ(spec.m_rect, (std::array<int32_t, 4>{10, 10, 120, 41}));
        EXPECT_EQ(m_sliders[0]->m_nMin, 0);
        EXPECT_EQ(m_sliders[0]->m_nMax, 10);
        EXPECT_EQ(m_sliders[0]->m_positions, std::vector<int32_t>{3});
        // The window's thumb-track report reaches the item by its control id.
        EXPECT_TRUE(dialog.OnControl(spec.m_nId, 10));
        dialog.OnCloseBox();
    };
    EXPECT_EQ(CallScript("Slide", {d}), I(10));
    EXPECT_EQ(CallScript("LastSeen", {}), I(10));
}

TEST_F(SliderItemTest, SetSliderMovesTheKnobAndTallSlidersTakeTheirStyle) {
    const CPoly d = Open();
    // The returned 0 is the item's index, which DlgSetSlider and Item use below. The box is 20
    // wide and 90 high, which makes it a tall slider.
    ASSERT_EQ(Sys("DlgAddSlider", {d, I(0), I(0), I(20), I(90), I(0), I(10), I(9), I(2),
                                   CPoly::Nil(), CPoly::Nil()}),
              I(0));
    m_window.m_fnLoop = [&] {
        ASSERT_EQ(m_sliders.size(), 1u);
        EXPECT_EQ(m_specs[0].m_nStyle, 0x12u);
        // The item hands the knob choice on unchanged; holding 9 to 5 is left to the slider.
        EXPECT_EQ(m_specs[0].m_nKnob, 9);
        Sys("DlgSetSlider", {d, I(0), I(7)});
        EXPECT_EQ(m_sliders[0]->m_positions, (std::vector<int32_t>{2, 7}));
        CRoomDlgRequest set;
        set.m_value = 8;
        // Goes to the item directly, past the script function, and has to end in the same call to
        // the control.
        EXPECT_EQ(Dialog(d).Item(0)->Change(set), 1);
        EXPECT_EQ(m_sliders[0]->m_positions, (std::vector<int32_t>{2, 7, 8}));
        // Without a variable or routine a report changes nothing and hurts nothing.
        EXPECT_TRUE(Dialog(d).OnControl(m_specs[0].m_nId, 4));
        Dialog(d).OnCloseBox();
    };
    Sys("DlgRun", {d});
    // Checked after the run too, because an ASSERT in the loop only leaves the lambda. Only the
    // count is read, as the slider itself may be gone.
    EXPECT_EQ(m_sliders.size(), 1u);
}

}  // namespace knobslidertest
