// The frame size from the window, fixed-size mode and its scroll bars, and the projection.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/view/tests/ViewFakes.h"
#include "base/settings/Registry.h"
#include "testsupport/RegistryScope.h"

namespace {

using viewtest::CServicesFake;
using viewtest::CWindowFake;

// The view is built from the window and the services, so both are declared before it and outlive
// it. The registry scope comes first of all and is therefore the last to go.
class ViewFrameTest : public ::testing::Test {
protected:
    // The back buffer and the frame are reached through free functions and would outlast the
    // fixture, so without this a test would start with the size and buffer of the one before.
    ~ViewFrameTest() override { FreeBackBuffer(), ViewFrame() = {}; }
    // The fake's client rectangle must agree with the size handed to OnSize, because the place of
    // the presented frame depends on the client area.
    void Size(int32_t cx, int32_t cy) {
        m_window.client = {0, 0, cx, cy};
        m_view.OnSize(cx, cy);
    }
    testsupport::CRegistryScope m_registry;
    CWindowFake m_window;
    CServicesFake m_services;
    CTessarandView m_view{m_window, m_services};
};

// The width is the smaller of the client's width and 4/3 of its height, rounded down to a multiple
// of 4: 1000 x 600 gives 800 and 642 x 800 gives 640. Where the frame is taller than 4:3, the
// aspect factor is 0.75 over height / width, so 800 / 640 = 1.25 gives 0.6. A client of no width
// yields a 0 x 0 frame with factor 1.
TEST_F(ViewFrameTest, TheWindowGivesAFrameOfAtMostFourToThree) {
    struct Case {
        int32_t cx, cy, w, h;
        double dAspect;
    };
    for (auto [cx, cy, w, h, dAspect] : std::initializer_list<Case>{
             {1000, 600, 800, 600, 1.0},
             {642, 800, 640, 800, 0.6},
             {640, 480, 640, 480, 1.0},
             {643, 481, 640, 481, 481.0 / 640 > 0.75 ? 0.75 / (481.0 / 640) : 1.0},
             {0, 480, 0, 0, 1.0}}) {
        SCOPED_TRACE(std::to_string(cx) + " x " + std::to_string(cy));
        const CFrameSize size = FrameSizeFor(cx, cy);
        EXPECT_EQ(size.nWidth, w);
        EXPECT_EQ(size.nHeight, h);
        EXPECT_DOUBLE_EQ(size.dAspect, dAspect);
        // With a width divisible by 4, a 16-bit row is a multiple of 8 bytes and needs no padding
        // at its end.
        EXPECT_EQ(size.nWidth % 4, 0);
    }
}

TEST_F(ViewFrameTest, AResizeMakesTheBackBufferAndTheProjection) {
    Size(642, 800);
    const CViewFrame& frame = ViewFrame();
    EXPECT_EQ(frame.nWidth, 640);
    EXPECT_EQ(frame.nHeight, 800);
    EXPECT_EQ(frame.nHalfWidth, 320);
    EXPECT_EQ(frame.nHalfHeight, 400);
    // 640 pixels of two bytes make a row of 1280 bytes, and there are 800 rows.
    EXPECT_EQ(frame.nByteSize, size_t(1280 * 800));
    ASSERT_TRUE(frame.hBack);
    EXPECT_EQ(DIBWidth(frame.hBack.Lock()), 640);
    EXPECT_EQ(DIBHeight(frame.hBack.Lock()), 800);  // bottom-up
    EXPECT_EQ(DIBBitCount(frame.hBack.Lock()), 16);
    const uint8_t* p = DIBBits(frame.hBack.Lock());
    EXPECT_TRUE(std::all_of(p, p + frame.nByteSize, [](uint8_t b) { return b == 0; }));
    // 12.8 / 640 narrowed by the aspect factor 0.6; near and far from the scene.
    EXPECT_NEAR(frame.adFrustum[0], -0.012, 1e-12);
    EXPECT_NEAR(frame.adFrustum[3], 0.012, 1e-12);
    EXPECT_EQ(frame.adFrustum[4], 10.0);
    EXPECT_EQ(frame.adFrustum[5], 10000.0);
    // The services must be told the same aspect factor that narrowed the frustum, here 0.6.
    const std::vector<std::string> calls = m_services.Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Resized 0.600000"), calls.end());
}

TEST_F(ViewFrameTest, TheSameFrameSizeAgainRendersNothing) {
    Size(1000, 600);
    // Taking the calls empties the record, so the loop below sees only what the second resize
    // caused.
    m_services.Take();
    const int nApplied = m_services.nApplied;
    Size(1002, 600);  // still 800 x 600
    EXPECT_EQ(ViewFrame().nWidth, 800);
    EXPECT_EQ(m_services.nApplied, nApplied);
    for (const std::string& s : m_services.Take())
        EXPECT_EQ(s.rfind("Resized", 0), std::string::npos);
}

// The window's picture is made anew at each size, black: the frame is presented into it again at
// its new place, whether the frame kept its size or is the fixed mode's.
TEST_F(ViewFrameTest, EveryResizePresentsTheFrameAtItsNewPlace) {
    // Each use empties the window's record and keeps only its Present lines, so a result covers
    // just the steps since the last use.
    auto presents = [&] {
        std::vector<std::string> out;
        for (const std::string& s : m_window.Take())
            if (s.rfind("Present", 0) == 0) out.push_back(s);
        return out;
    };
    Size(1000, 600);
    // The frame is centred in the client: (1000 - 800) / 2 = 100 across and (600 - 600) / 2 = 0
    // down.
    EXPECT_EQ(presents(), std::vector<std::string>{"Present 0 0 800x600 at 100 0"});
    Size(1002, 600);  // still 800 x 600
    EXPECT_EQ(presents(), std::vector<std::string>{"Present 0 0 800x600 at 101 0"});
    // The client changes here without a resize, so SetFixedSize alone makes the 800 x 600 frame.
    // The later 1160 x 640 client then moves it to (1160 - 800) / 2 = 180 and (640 - 600) / 2 =
    // 20.
    m_window.client = {0, 0, 1100, 700};
    ASSERT_TRUE(m_view.SetFixedSize(800));
    m_window.Take();
    Size(1160, 640);
    EXPECT_EQ(presents(), std::vector<std::string>{"Present 0 0 800x600 at 180 20"});
    // No picture while painting is held off.
    m_view.SetNoPaint(true);
    Size(1000, 640);
    EXPECT_TRUE(presents().empty());
}

TEST_F(ViewFrameTest, ASixHundredFortyFrameAtNearTenIsTheRasterisersDefault) {
    Size(640, 480);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(std::abs(ViewFrame().adFrustum[size_t(i)]), 0.02, 1e-12);
    // Given frustums are scaled to the frame; the scene keeps the given values.
    Size(800, 600);
    // The values are meant for a frame 640 wide, so at 800 they shrink by 640 / 800 = 0.8: 0.02
    // becomes 0.016 and 0.01 becomes 0.008.
    m_view.SetProjectionFrustum({-0.02, 0.02, -0.01, 0.01, 5, 500}, true);
    EXPECT_NEAR(m_services.applied[1], 0.016, 1e-12);
    EXPECT_NEAR(m_services.applied[3], 0.008, 1e-12);
    EXPECT_EQ(m_services.scene[1], 0.02);
    const int nApplied = m_services.nApplied;
    // With false as the second argument the frustum reaches the scene but is not applied, which
    // the unchanged count shows.
    m_view.SetProjectionFrustum({-1, 1, -1, 1, 5, 500}, false);
    EXPECT_EQ(m_services.nApplied, nApplied);
    EXPECT_EQ(m_services.scene[0], -1);
}

TEST_F(ViewFrameTest, AFixedSizeOfAnotherWidthSwitchesTheModeOff) {
    EXPECT_FALSE(m_view.SetFixedSize(700));
    EXPECT_FALSE(m_view.FixedMode());
    EXPECT_EQ(RegGetString("Selections", "FixedMode", ""), "0");
    // These widths are accepted, each with a height of three quarters: 512 gives 384. From the
    // second on, each pass switches from one fixed size straight to another.
    for (int32_t w : {320, 512, 640, 800, 1024}) {
        SCOPED_TRACE(w);
        EXPECT_TRUE(m_view.SetFixedSize(w));
        EXPECT_TRUE(m_view.FixedMode());
        EXPECT_EQ(ViewFrame().nWidth, w);
        EXPECT_EQ(ViewFrame().nHeight, w * 3 / 4);
        EXPECT_EQ(RegGetString("Selections", "FixedWidth", ""), std::to_string(w));
        EXPECT_EQ(RegGetString("Selections", "FixedMode", ""), "1");
    }
}

TEST_F(ViewFrameTest, SwitchingOnWithoutAStoredSizeTakesTheScreensDefault) {
    struct Case {
        int32_t nScreen, w, h;
    };
    for (auto [nScreen, w, h] :
         std::initializer_list<Case>{{800, 640, 480}, {1024, 800, 600}, {640, 320, 240}}) {
        SCOPED_TRACE(nScreen);
        // A stored size would win over the screen's default, so both values go before each new
        // view is made.
        RegDeleteValue("Selections", "FixedWidth");
        RegDeleteValue("Selections", "FixedHeight");
        CTessarandView view(m_window, m_services);
        view.SetScreenWidth(nScreen);
        // The call answers false when it turns the mode on from off, and true below when it turns
        // it off from on.
        EXPECT_FALSE(view.SetFixedMode(true, true));
        EXPECT_TRUE(view.FixedMode());
        EXPECT_EQ(view.FixedWidth(), w);
        EXPECT_EQ(view.FixedHeight(), h);
        EXPECT_EQ(ViewFrame().nWidth, w);
        EXPECT_TRUE(view.SetFixedMode(false, true));
        EXPECT_EQ(RegGetString("Selections", "FixedMode", ""), "0");
    }
    // A stored size wins over the screen.
    RegPutString("Selections", "FixedWidth", "512");
    RegPutString("Selections", "FixedHeight", "384");
    CTessarandView view(m_window, m_services);
    view.SetFixedMode(true, false);
    EXPECT_EQ(ViewFrame().nWidth, 512);
}

// The range is the frame's extent less the client's, and a bar shows only where something is
// hidden: 800 - 500 = 300 across, but 600 - 700 = -100 down, which stays negative.
TEST_F(ViewFrameTest, FixedModeScrollsOverTheFrame) {
    m_window.client = {0, 0, 500, 700};
    ASSERT_TRUE(m_view.SetFixedSize(800));
    // 800 x 600 under a 500 x 700 client: only the horizontal bar, its page 300 / 400.
    EXPECT_EQ(m_view.ScrollAxis(true).nRange, 300);
    EXPECT_TRUE(m_view.ScrollAxis(true).bShown);
    EXPECT_EQ(m_view.ScrollAxis(true).nPage, 0);
    EXPECT_FALSE(m_view.ScrollAxis(false).bShown);
    EXPECT_EQ(m_view.ScrollAxis(false).nRange, -100);
    m_window.Take();
    struct Step {
        EScrollCode code;
        int32_t nPos;
    };
    // Each step starts from the position the last one left, so the order matters. A line moves by
    // 3, and the ends hold at 0 and 300.
    for (auto [code, nPos] : std::initializer_list<Step>{{EScrollCode::LineDown, 3},
                                                         {EScrollCode::LineDown, 6},
                                                         {EScrollCode::LineUp, 3},
                                                         {EScrollCode::Bottom, 300},
                                                         {EScrollCode::LineDown, 300},
                                                         {EScrollCode::Other, 300},
                                                         {EScrollCode::Top, 0},
                                                         {EScrollCode::LineUp, 0}}) {
        m_view.OnScroll(true, code);
        EXPECT_EQ(m_view.ScrollAxis(true).nPos, nPos);
    }
    EXPECT_EQ(m_window.Take().back(), "Redraw");
    // The pages of a smaller client: 1024 - 100 over 512.
    EXPECT_EQ(ScrollAxisFor(1024, 100, 0).nPage, 1);
    // A starting position of 2000 is cut to the range, 1024 - 100 = 924. With a page of 1, Page Up
    // gives 923 and Page Down stays at 924.
    CScrollAxis axis = ScrollAxisFor(1024, 100, 2000);
    EXPECT_EQ(axis.nPos, 924);
    EXPECT_EQ(ScrollPosition(axis, EScrollCode::PageUp), 923);
    EXPECT_EQ(ScrollPosition(axis, EScrollCode::PageDown), 924);
}

}  // namespace
