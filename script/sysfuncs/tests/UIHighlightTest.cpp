// The highlight window's decisions, its glide on a manual clock and the module's windows over a
// fake window factory.
#include <gtest/gtest.h>

#include "base/image/Dib.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TimerService.h"
#include "script/sysfuncs/shell/UIHighlight.h"
#include "script/sysfuncs/shell/UIHighlight.h"
#include "base/testing/ToolkitPortFake.h"
#include "script/sysfuncs/testing/UIFuncHooksFake.h"
#include "testsupport/TempFolder.h"

namespace {

using Lines = std::vector<std::string>;

// Tests the highlight in three layers: the pure functions that work out hot spots, mirroring and
// text lines, the glide that turns elapsed time into positions, and the module functions that set,
// show, move and destroy the windows. For the last layer a fixture installs a toolkit port whose
// factory makes windows that only record what is done to them. Glides run on a manual clock that
// moves on solely when the module dispatches events, so their length is repeatable. HighlightSet
// has to succeed before showing or moving has any effect, and the fixture destroys the windows
// before it takes the port away.
TEST(HighlightGeometry_, SymmetryHotSpotAndMirror) {
    struct Case { int32_t nWidth; std::optional<CUIPoint> offset; bool bAsym; int32_t nHotX, nHotY; };
    // The middle of a picture 100 wide is 50. A hot spot 5 away from it (45) still counts as
    // symmetric, one 6 away (44 or 56) does not. Without an offset the hot spot is the centre,
    // with halves cut off: 101 / 2 = 50 and 40 / 2 = 20.
    for (const Case& c : std::initializer_list<Case>{
             {100, CUIPoint{53, 7}, false, 53, 7}, {100, CUIPoint{56, 7}, true, 56, 7},
             {100, CUIPoint{45, 0}, false, 45, 0}, {100, CUIPoint{44, 0}, true, 44, 0},
             {101, std::nullopt, false, 50, 20}, {100, CUIPoint{0, 0}, true, 0, 0}}) {
        SCOPED_TRACE(c.offset ? c.offset->x : -1);
        CHighlightGeometry geo = HighlightGeometry(c.nWidth, 40, c.offset, {});
        EXPECT_EQ(geo.bAsymmetric, c.bAsym);
        EXPECT_EQ(geo.nHotX, c.nHotX);
        EXPECT_EQ(geo.nHotY, c.nHotY);
    }
    CHighlightGeometry geo = HighlightGeometry(100, 40, CUIPoint{80, 9}, {10, 5, 40, 30});
    // Mirroring replaces x by width - x, so the hot spot goes from 80 to 20. The text area's edges
    // also change places to keep left below right: 10 to 40 becomes 100 - 40 = 60 to 100 - 10 =
    // 90. Heights stay as they are.
    CHighlightGeometry m = MirrorHighlight(geo);
    EXPECT_EQ(m.nHotX, 20);
    EXPECT_EQ(m.nHotY, 9);
    EXPECT_EQ(m.textArea, (CHighlightRect{60, 5, 90, 30}));
    EXPECT_TRUE(HotSpotInRightHalf(geo));
    EXPECT_FALSE(HotSpotInRightHalf(m));
}

TEST(HighlightGeometry_, WindowByScreenHalfAndTextLines) {
    EXPECT_FALSE(UseRightHalfWindow(0, 1024));
    EXPECT_FALSE(UseRightHalfWindow(511, 1024));
    EXPECT_TRUE(UseRightHalfWindow(512, 1024));
    EXPECT_TRUE(UseRightHalfWindow(1023, 1024));
    // Both CR LF and a lone LF end a line, and a blank line is kept so that the text below it
    // holds its place. Empty text gives no lines at all, not one empty line.
    EXPECT_EQ(HighlightLines("one\r\ntwo\n\nfour"), (Lines{"one", "two", "", "four"}));
    EXPECT_EQ(HighlightLines(""), Lines{});
    // The first line starts 10 below the rectangle's top of 20, and the third is 30 lower, which
    // is 15 per line.
    EXPECT_EQ(HighlightLineTop({0, 20, 50, 90}, 12, 0), 30);
    EXPECT_EQ(HighlightLineTop({0, 20, 50, 90}, 12, 2), 60);
}

// Each step takes the time since the start, so with one millisecond per step (the first at 0)
// the remaining 5000 ms are used up after 101 steps; the position never passes the target, and
// the caller places the window exactly there afterwards.
TEST(HighlightGlide_, RunsOutEarlyAndMovesTowardsTheTarget) {
    CHighlightGlide glide({0, 100}, {1000, 100});
    int nSteps = 0;
    float t = 0;
    int32_t nLastX = 0;
    while (glide.Step(t)) {
        ++nSteps;
        t += 1;
        EXPECT_LE(glide.Position().x, 1000);
        nLastX = glide.Position().x;
        EXPECT_EQ(glide.Position().y, 100);
    }
    // The times 0 to 99 add up to 4950, so 50 ms remain and the step of 100 is still taken; it
    // brings the sum to 5050, and the next call returns false.
    EXPECT_EQ(nSteps, 101);
    EXPECT_GT(nLastX, 900);
    // Nothing moves once the time is used up.
    EXPECT_FALSE(glide.Step(1));
    EXPECT_EQ(glide.Position().x, nLastX);
}

TEST(HighlightGlide_, FirstStepAcceleratesByTheFormula) {
    // a = 1000 * 4 / 5000^2; one step of 100 ms: v = a * 100, x = 100 * v = 1.6.
    CHighlightGlide glide({0, 0}, {1000, -1000});
    ASSERT_TRUE(glide.Step(100));
    EXPECT_EQ(glide.Position().x, 1);
    EXPECT_EQ(glide.Position().y, -1);  // truncated towards zero
}

// Stands in for a real window. It logs each Show call, even one that changes nothing, and its own
// destruction, so tests can check the order across two windows; Place only stores the position.
// The log is held by reference and must outlive the window.
class CFakeWnd : public IHighlightWnd {
public:
    CFakeWnd(Lines& log, std::string strName) : m_log(log), m_strName(std::move(strName)) {}
    ~CFakeWnd() override { m_log.push_back(m_strName + " destroyed"); }
    void Place(int32_t x, int32_t y) override {
        m_nX = x;
        m_nY = y;
    }
    void Show(bool bShow) override {
        m_bShown = bShow;
        m_log.push_back(m_strName + (bShow ? " shown" : " hidden"));
    }
    bool IsShown() const override { return m_bShown; }

    Lines& m_log;
    std::string m_strName;
    int32_t m_nX = 0, m_nY = 0;
    bool m_bShown = false;
};

class HighlightWindows : public ::testing::Test {
protected:
    void SetUp() override {
        DIBHandle hDIB = DIBCreate(100, 40, 24);
        ASSERT_TRUE(hDIB);
        // The fake hands out this file for whatever picture name is asked for, which is why a .JPG
        // name also leads to a bitmap.
        m_ui.m_picturePath = m_folder.Path() / "arrow.bmp";
        ASSERT_NE(DIBSave(hDIB, m_ui.m_picturePath.string().c_str()), 0);
        auto pToolkit = std::make_shared<basetest::CToolkitPortFake>();
        pToolkit->m_fnCreateHighlightWnd = [this](const CHighlightWndSpec& spec,
                                                  std::unique_ptr<IHighlightWnd>& pOut) {
            m_specs.push_back(spec);
            const std::string strName = spec.bMirrored ? "mirror" : "plain";
            // The module owns the window; the fixture keeps a plain pointer, good only until the
            // next HighlightSet or HighlightDestroy.
            auto pWnd = std::make_unique<CFakeWnd>(m_log, strName);
            (spec.bMirrored ? m_pMirror : m_pPlain) = pWnd.get();
            pOut = std::move(pWnd);
        };
        // Called between the steps of a glide. The clock must move on here, or the glide would see
        // no time pass and never use up its duration.
        pToolkit->m_fnDispatchHighlightEvents = [this] {
            ++m_nDispatched;
            m_clock.Advance(1);
            m_places.push_back(Current()->m_nX);
        };
        m_toolkit.emplace(&InstallToolkitPort, pToolkit);
    }
    void TearDown() override {
        // The module's windows are not members of the fixture, and their destructors write to
        // m_log, so they have to go while the fixture still exists.
        HighlightDestroy();
        m_toolkit.reset();
    }
    // The cast holds because the installed factory makes nothing but CFakeWnd objects.
    CFakeWnd* Current() { return static_cast<CFakeWnd*>(HighlightCurrentWnd()); }

    testsupport::CTempFolder m_folder{"highlight"};
    sysfunctest::CUIFuncHooksFake m_ui;
    platform::CManualClock m_clock{1000};
    // Declared after m_clock, so it is destroyed first and the clock outlives its installation.
    platform::CScopedClock m_scoped{m_clock};
    std::optional<CScopedPort<IToolkitPort>> m_toolkit;
    std::vector<CHighlightWndSpec> m_specs;
    Lines m_log;
    CFakeWnd* m_pPlain = nullptr;
    CFakeWnd* m_pMirror = nullptr;
    int m_nDispatched = 0;
    std::vector<int32_t> m_places;
};

TEST_F(HighlightWindows, SymmetricPictureGetsOneWindow) {
    ASSERT_TRUE(HighlightSet("arrow.bmp", CUIPoint{53, 10}, {1, 2, 3, 4}, "Hello\nthere"));
    EXPECT_EQ(m_ui.TakeCalls(), Lines{"PicturePath arrow.bmp 0 0"});
    ASSERT_EQ(HighlightWndCount(), 1u);
    ASSERT_EQ(m_specs.size(), 1u);
    EXPECT_EQ(m_specs[0].lines, (Lines{"Hello", "there"}));
    EXPECT_EQ(m_specs[0].geometry.nWidth, 100);
    EXPECT_EQ(m_specs[0].geometry.nHeight, 40);
    EXPECT_FALSE(Current()->IsShown());
    EXPECT_TRUE(HighlightMove(900, 300, 0));
    // Placing puts the hot spot, not the window's corner, on the given point: 900 - 53 = 847.
    EXPECT_EQ(Current()->m_nX, 900 - 53);
    EXPECT_EQ(Current()->m_nY, 300 - 10);
}

TEST_F(HighlightWindows, AsymmetricPictureSwitchesWindowsByScreenHalf) {
    // The JPEG reader refuses the bitmap file: nothing is made.
    EXPECT_FALSE(HighlightSet("__ARROW.JPG", CUIPoint{56, 10}, {0, 0, 30, 20}, ""));
    EXPECT_EQ(HighlightWndCount(), 0u);
    EXPECT_FALSE(HighlightShow(true));
    EXPECT_EQ(m_ui.TakeCalls(), Lines{"PicturePath __ARROW.JPG 1 1"});

    ASSERT_TRUE(HighlightSet("arrow.bmp", CUIPoint{80, 10}, {0, 0, 30, 20}, ""));
    ASSERT_EQ(HighlightWndCount(), 2u);
    ASSERT_EQ(m_specs.size(), 2u);
    EXPECT_EQ(m_specs[1].geometry.nHotX, 20);
    EXPECT_EQ(m_specs[1].geometry.textArea, (CHighlightRect{70, 0, 100, 20}));
    // The hot spot at 80 lies in the right half: the mirrored window is the left-half one.
    EXPECT_EQ(Current(), m_pMirror);
    EXPECT_TRUE(HighlightShow(true));
    // In each half of the screen the window is used whose picture reaches towards the centre. At x
    // = 100 the mirrored one starts at 80 and extends to the right; at 900 the plain one starts at
    // 820 and lies mostly to the left.
    EXPECT_TRUE(HighlightMove(100, 50, 0));
    EXPECT_EQ(Current(), m_pMirror);
    EXPECT_EQ(Current()->m_nX, 100 - 20);
    EXPECT_TRUE(HighlightMove(900, 50, 0));
    EXPECT_EQ(Current(), m_pPlain);
    EXPECT_EQ(Current()->m_nX, 900 - 80);
    EXPECT_TRUE(m_pPlain->IsShown());
    EXPECT_FALSE(m_pMirror->IsShown());
    // The move to x = 100 adds no entry, since the window stays the same. The switch hides the old
    // window before it shows the new one.
    EXPECT_EQ(m_log, (Lines{"mirror shown", "mirror hidden", "plain shown"}));
    m_log.clear();
    // A new picture destroys both windows first; none leaves only that.
    EXPECT_TRUE(HighlightSet(std::nullopt, std::nullopt, {}, ""));
    EXPECT_EQ(m_log, (Lines{"mirror destroyed", "plain destroyed"}));
    EXPECT_FALSE(HighlightShow(true));
    EXPECT_FALSE(HighlightMove(1, 1, 0));
}

TEST_F(HighlightWindows, ShownHighlightHidesAfterTenSeconds) {
    ASSERT_TRUE(HighlightSet("arrow.bmp", std::nullopt, {}, ""));
    EXPECT_TRUE(HighlightShow(true));
    // The limit is exact: at 9999 ms the window still shows, and one more millisecond hides it.
    // Due timers run only when RunDue is called.
    m_clock.Advance(9999);
    platform::MainTimers().RunDue();
    EXPECT_TRUE(Current()->IsShown());
    m_clock.Advance(1);
    platform::MainTimers().RunDue();
    EXPECT_FALSE(Current()->IsShown());
    // One-shot: showing again starts a new timer, and nothing else fires meanwhile.
    EXPECT_FALSE(platform::MainTimers().HasTimer(kHighlightTimerKind, 0));
    EXPECT_TRUE(HighlightShow(true));
    EXPECT_TRUE(HighlightShow(false));
    HighlightDestroy();
    EXPECT_FALSE(platform::MainTimers().HasTimer(kHighlightTimerKind, 0));
}

TEST_F(HighlightWindows, GlideEndsExactlyAtTheTarget) {
    ASSERT_TRUE(HighlightSet("arrow.bmp", std::nullopt, {}, ""));
    ASSERT_TRUE(HighlightMove(100, 100, 0));
    ASSERT_TRUE(HighlightMove(600, 100, 1));
    // One millisecond passes per dispatch, so the glide should take about the 101 steps worked out
    // for CHighlightGlide; the bounds leave room on both sides.
    EXPECT_GT(m_nDispatched, 50);
    EXPECT_LT(m_nDispatched, 200);
    EXPECT_EQ(Current()->m_nX, 600 - 50);
    EXPECT_EQ(Current()->m_nY, 100 - 20);
    for (int32_t x : m_places) {
        EXPECT_GE(x, 100 - 50);
        EXPECT_LE(x, 600 - 50);
    }
    EXPECT_GT(m_places[m_places.size() / 2], 100);
}

TEST_F(HighlightWindows, EmphasisSwingsTowardsTheCentre) {
    ASSERT_TRUE(HighlightSet("arrow.bmp", std::nullopt, {}, ""));
    ASSERT_TRUE(HighlightMove(900, 100, 0));
    // Drops positions recorded before the swing, so that the extremes below come from it alone.
    m_places.clear();
    ASSERT_TRUE(HighlightMove(900, 100, 2));
    // On the right half the swings go left of the point and never right of it.
    const auto [pMin, pMax] = std::minmax_element(m_places.begin(), m_places.end());
    // The window rests at 900 - 50 = 850 and must swing more than 25 to the left of that, below
    // 825.
    EXPECT_LT(*pMin, 900 - 50 - 25);
    EXPECT_LE(*pMax, 900 - 50);
    EXPECT_EQ(Current()->m_nX, 900 - 50);
}

}  // namespace
