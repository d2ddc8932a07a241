#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "actors/world/ActorGraphics.h"
#include "app/frame/FrameBar.h"
#include "app/view/ViewMove.h"
#include "app/view/ViewPort.h"
#include "base/ports/ShellPort.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/tests/SceneTestUtil.h"

namespace {

// The bar's windows as a table: where each control is, whether it is shown and enabled, and its
// range and position; the cursor, the clock and the tips are the test's.
class CBarWindows : public IFrameBarWindows {
public:
    // Shown and enabled start as true, so a control found hidden or disabled was made so by the
    // bar.
    struct Control {
        CRectL rc;
        bool bShown = true;
        bool bEnabled = true;
        int32_t nMin = 0, nMax = 0, nPos = 0;
    };
    CSkinSize ClientSize() override { return m_client; }
    // The bar must cope with one control that does not exist.
    bool HasControl(int32_t nId) override { return nId != kSmallAnimId; }
    // Indexing the map adds a missing control with its defaults, here and in the other members
    // that take an id. An empty map therefore proves that the bar touched no control.
    void MoveControl(int32_t nId, const CRectL& rc) override { m_controls[nId].rc = rc; }
    void ShowControl(int32_t nId, bool bShow) override { m_controls[nId].bShown = bShow; }
    void EnableControl(int32_t nId, bool bEnable) override { m_controls[nId].bEnabled = bEnable; }
    bool ControlEnabled(int32_t nId) override { return m_controls[nId].bEnabled; }
    void RedrawControl(int32_t) override {}
    void SetRange(int32_t nId, int32_t nMin, int32_t nMax) override {
        m_controls[nId].nMin = nMin;
        m_controls[nId].nMax = nMax;
    }
    void SetPos(int32_t nId, int32_t nPos) override { m_controls[nId].nPos = nPos; }
    int32_t Pos(int32_t nId) override { return m_controls[nId].nPos; }
    void SetTextOffset(int32_t n) override { m_nTextOffset = n; }
    void ShowStatusText(bool b) override { m_bStatusText = b; }
    void SetText(const std::string&) override {}
    void Redraw() override { ++m_nRedraws; }
    void FocusView() override { ++m_nFocus; }
    // Six pixels a character in the BUTTON font, so "s1199" is 30 wide. The other fonts look the
    // text up with at(), which throws for a label the table lacks, so a wrong string id fails the
    // test.
    CSkinSize TextExtent(EStyleFont nFont, const std::string& strText) override {
        if (nFont == SF_BUTTON) return {int32_t(strText.size()) * 6, 14};
        return m_labels.at(strText);
    }
    CSkinSize ButtonSize(const std::string& strText) override { return m_buttons.at(strText); }
    std::string String(uint32_t nId) override { return "s" + std::to_string(nId); }
    CPointL CursorPos() override { return m_cursor; }
    // The bar's client area sits at (1000, 500) on the screen. The offset makes a mix-up of client
    // and screen coordinates show up in the tip tests.
    CRectL ScreenRect(int32_t nId) override {
        CRectL rc = m_controls[nId].rc;
        return {rc.nLeft + 1000, rc.nTop + 500, rc.nRight + 1000, rc.nBottom + 500};
    }
    uint32_t Now() override { return m_nNow; }
    void OpenTip(const std::string& strText, CPointL pt) override {
        m_tips.push_back(strText);
        m_tipAt = pt;
        m_bTipOpen = true;
    }
    void CloseTip() override { m_bTipOpen = false; }

    // The cursor over the middle of a control, or beside the bar.
    void Over(int32_t nId) {
        CRectL rc = ScreenRect(nId);
        m_cursor = {(rc.nLeft + rc.nRight) / 2, (rc.nTop + rc.nBottom) / 2};
    }
    // Row 0 is above the bar, whose screen rectangle starts at row 500; the column stays.
    void Away() { m_cursor = {m_cursor.x, 0}; }

    CSkinSize m_client{800, 20};
    std::map<int32_t, Control> m_controls;
    std::map<std::string, CSkinSize> m_labels{{"s146", {40, 13}}, {"s147", {50, 13}}};
    std::map<std::string, CSkinSize> m_buttons{{"s145", {60, 20}}, {"s1199", {70, 20}}};
    // No layout yields -1, so a real offset shows that the bar set it.
    int32_t m_nTextOffset = -1;
    bool m_bStatusText = true;
    int32_t m_nRedraws = 0;
    int32_t m_nFocus = 0;
    CPointL m_cursor;
    uint32_t m_nNow = 1000;
    std::vector<std::string> m_tips;
    CPointL m_tipAt;
    bool m_bTipOpen = false;
};

// The real scene and follow camera; the stage mode calls are noted on their way to the scene.
class CNotingCamera : public CSceneFrameBarCamera {
public:
    int SetOwnerStageMode(bool bOn, int32_t nType, bool bDirect, int32_t nCamera,
                          bool bSave) override {
        // Noted before the call is passed on, as "on,type,direct,camera,save"; to_string turns a
        // bool into 1 or 0.
        m_calls.push_back(std::to_string(bOn) + "," + std::to_string(nType) + "," +
                          std::to_string(bDirect) + "," + std::to_string(nCamera) + "," +
                          std::to_string(bSave));
        return CSceneFrameBarCamera::SetOwnerStageMode(bOn, nType, bDirect, nCamera, bSave);
    }
    // Counted and not passed on, unlike the placement below, so the base class's zoom does not run
    // in these tests.
    void ApplyFollowZoom() override { ++m_nZooms; }
    void PlaceFollowCamera() override {
        ++m_nPlacements;
        CSceneFrameBarCamera::PlaceFollowCamera();
    }
    std::vector<std::string> m_calls;
    int32_t m_nZooms = 0;
    int32_t m_nPlacements = 0;
};

class FrameBarTest : public ::testing::Test {
protected:
    // The follow camera and its settings are shared by the whole process, so they go back to their
    // defaults before the scene starts; otherwise an earlier test's angle or zoom would move the
    // sliders here.
    void SetUp() override {
        FollowCamera() = CFollowCamera{};
        FollowSettings() = CFollowSettings{};
        SceneInit();
        m_bar.CreateControls({40, 24, 20});
    }
    void TearDown() override {
        SceneExit();
        FollowCamera() = CFollowCamera{};
        FollowSettings() = CFollowSettings{};
    }
    CBarWindows::Control& Ctl(int32_t nId) { return m_windows.m_controls[nId]; }

    scenetest::CSceneEnv m_env;
    CBarWindows m_windows;
    CNotingCamera m_camera;
    // Declared last because it is built from the windows and the camera: it is constructed after
    // them and destroyed before them.
    CFrameBarModel m_bar{m_windows, m_camera};
};

TEST_F(FrameBarTest, CreatingTheControlsSetsRangesAndSizesAndHidesThem) {
    EXPECT_TRUE(m_bar.ControlsCreated());
    // The width is W + 8, that is 40 + 8 = 48. The voice and stage buttons take the 70 and 60
    // pixels that ButtonSize gives for their texts.
    EXPECT_EQ(Ctl(kChatPaneButtonId).rc, (CRectL{0, 0, 48, 20}));
    EXPECT_EQ(Ctl(kVoiceButtonId).rc, (CRectL{55, 0, 125, 20}));
    EXPECT_EQ(Ctl(kStageButtonId).rc, (CRectL{0, 0, 60, 20}));
    EXPECT_EQ(Ctl(kAngleSliderId).nMax, 360);
    EXPECT_EQ(Ctl(kDistanceSliderId).nMin, 0);
    EXPECT_EQ(Ctl(kDistanceSliderId).nMax, 110);
    EXPECT_EQ(Ctl(kProgressBarId).nMax, 100);
    for (int32_t nId : {kVoiceButtonId, kProgressBarId, kStageButtonId, kAngleSliderId,
                        kDistanceSliderId})
        EXPECT_FALSE(Ctl(nId).bShown) << nId;
    EXPECT_EQ(m_windows.m_nFocus, 1);
}

// A second bar whose CreateControls is never called. Each call must return without asking for a
// control, since even a read would add an entry to the map.
TEST_F(FrameBarTest, BeforeTheControlsExistNothingHappens) {
    CBarWindows windows;
    CFrameBarModel bar(windows, m_camera);
    bar.SetMode(1);
    bar.SetProgress(50, 100);
    bar.ShowVoiceButton(true);
    bar.SyncCameraSliders();
    EXPECT_EQ(bar.UpdateHoverTip(), 0);
    EXPECT_FALSE(bar.OnSlider(kAngleSliderId));
    EXPECT_TRUE(windows.m_controls.empty());
    EXPECT_EQ(windows.m_nRedraws, 0);
}

// W 40, H 20, stage button 60, labels 40 and 50, client 800: the row of 369 pixels is centred
// right of x0 = W + 22 (+ the push-to-talk width when shown).
TEST_F(FrameBarTest, RoomModeCentresTheCameraRow) {
    struct Case {
        bool bVoice;
        int32_t nStage, nAngleLabel, nAngle, nDistanceLabel, nDistance;
    };
    // The row is 60 + 4 + 40 + 4 + 100 + 7 + 50 + 4 + 100 = 369 pixels. Without the voice button
    // x0 is 62, and (800 - 62 - 369) / 2 = 184 puts the stage button at 246. With it x0 is 108,
    // and 323 / 2 rounds down to 161, giving 269. The labels are 13 high in a bar of 20, so they
    // start at row 3.
    for (auto c : std::initializer_list<Case>{
             {false, 246, 310, 354, 461, 515},
             {true, 269, 333, 377, 484, 538},  // x0 = 62 + 46 (BUTTON text 30 + 16)
         }) {
        SCOPED_TRACE(c.bVoice);
        m_bar.ShowVoiceButton(c.bVoice);
        m_bar.SetMode(1);
        EXPECT_EQ(Ctl(kStageButtonId).rc, (CRectL{c.nStage, 0, c.nStage + 60, 20}));
        EXPECT_EQ(m_bar.AngleLabelRect(), (CRectL{c.nAngleLabel, 3, c.nAngleLabel + 40, 16}));
        EXPECT_EQ(Ctl(kAngleSliderId).rc, (CRectL{c.nAngle, 1, c.nAngle + 100, 18}));
        EXPECT_EQ(m_bar.DistanceLabelRect(),
                  (CRectL{c.nDistanceLabel, 3, c.nDistanceLabel + 50, 16}));
        EXPECT_EQ(Ctl(kDistanceSliderId).rc, (CRectL{c.nDistance, 1, c.nDistance + 100, 18}));
    }
}

TEST_F(FrameBarTest, ModesSwapTheCameraRowAndTheStatusText) {
    m_bar.SetMode(1);
    EXPECT_FALSE(m_windows.m_bStatusText);
    for (int32_t nId : {kStageButtonId, kAngleSliderId, kDistanceSliderId})
        EXPECT_TRUE(Ctl(nId).bShown) << nId;
    EXPECT_FALSE(Ctl(kProgressBarId).bShown);
    m_bar.SetMode(0);
    EXPECT_TRUE(m_windows.m_bStatusText);
    for (int32_t nId : {kStageButtonId, kAngleSliderId, kDistanceSliderId})
        EXPECT_FALSE(Ctl(nId).bShown) << nId;
}

TEST_F(FrameBarTest, TheStageButtonIsDisabledWhileTheStudioIsOpen) {
    // The bar asks this while it sets the mode, so SetMode has to run again before a changed
    // answer reaches the button.
    m_env.m_pActors->m_fnStudioOpen = [] { return true; };
    m_bar.SetMode(1);
    EXPECT_FALSE(Ctl(kStageButtonId).bEnabled);
    m_env.m_pActors->m_fnStudioOpen = [] { return false; };
    m_bar.SetMode(1);
    EXPECT_TRUE(Ctl(kStageButtonId).bEnabled);
    m_bar.EnableCameraControl(false);
    EXPECT_FALSE(Ctl(kStageButtonId).bEnabled);
}

TEST_F(FrameBarTest, ProgressShowsOnlyWhileADownloadIsUnderWay) {
    struct Case {
        int32_t nPos, nRange;
        bool bShown;
    };
    for (auto [nPos, nRange, bShown] : std::initializer_list<Case>{
             {50, 100, true}, {0, 100, false}, {100, 100, false}, {30, -1, true},
             {-1, 100, false}}) {
        SCOPED_TRACE(testing::Message() << nPos << "/" << nRange);
        // Each case starts from a visible bar, so a hidden one afterwards is the work of the
        // case's own event. Position 0, the full range and a negative position hide it; a negative
        // range alone does not.
        m_bar.ProgressEvent(50, 100);
        ASSERT_TRUE(Ctl(kProgressBarId).bShown);
        m_bar.ProgressEvent(nPos, nRange);
        EXPECT_EQ(Ctl(kProgressBarId).bShown, bShown);
        EXPECT_EQ(m_bar.ProgressVisible(), bShown);
    }
    EXPECT_EQ(Ctl(kProgressBarId).nMax, 100) << "a negative range leaves the range";
    // 100 pixels wide and ending 10 short of the client's right edge at 800.
    EXPECT_EQ(Ctl(kProgressBarId).rc, (CRectL{690, 0, 790, 20}));

    // In room mode the bar stays hidden whatever the events say.
    m_bar.SetMode(1);
    m_bar.ProgressEvent(50, 100);
    EXPECT_FALSE(Ctl(kProgressBarId).bShown);
    // No new event is needed: the one that came in room mode was kept, and the return to mode 0
    // shows the bar from it.
    m_bar.SetMode(0);
    EXPECT_TRUE(Ctl(kProgressBarId).bShown);
    // A step adds to the position: 50 + 7 = 57.
    m_bar.StepProgress(7);
    EXPECT_EQ(Ctl(kProgressBarId).nPos, 57);
}

TEST_F(FrameBarTest, ThePushToTalkButtonMovesTheStatusText) {
    m_bar.OnSize();
    EXPECT_EQ(m_windows.m_nTextOffset, 48);
    m_bar.ShowVoiceButton(true);
    // "s1199" in the BUTTON font is 30 × 14: the button 46 × 18 at W + 13.
    EXPECT_EQ(m_windows.m_nTextOffset, 40 + 46 + 22);
    // The width is the text's 30 + 16 = 46 and the left edge 40 + 13 = 53. The height of 18 is
    // centred in the bar's 20, which leaves one row above and below.
    EXPECT_EQ(Ctl(kVoiceButtonId).rc, (CRectL{53, 1, 99, 19}));
    EXPECT_TRUE(Ctl(kVoiceButtonId).bShown);
    m_bar.OnSize();
    // The same 108 as above: a new layout must keep the offset that showing the button set.
    EXPECT_EQ(m_windows.m_nTextOffset, 40 + 8 + 46 + 14);
    m_bar.ShowVoiceButton(false);
    EXPECT_EQ(m_windows.m_nTextOffset, 48);
    EXPECT_FALSE(Ctl(kVoiceButtonId).bShown);
}

TEST_F(FrameBarTest, SlidersFollowTheStageModeAndTheAngleLabelGreys) {
    m_bar.SetMode(1);
    EXPECT_FALSE(TheScene()->m_bRoomCamera);
    // With the stage mode off the angle slider rests in the middle of its 0 to 360 range and is
    // disabled, while the distance slider shows the zoom setting instead of the camera's distance.
    EXPECT_EQ(Ctl(kAngleSliderId).nPos, 180);
    EXPECT_FALSE(Ctl(kAngleSliderId).bEnabled);
    EXPECT_EQ(Ctl(kDistanceSliderId).nPos, 70);
    EXPECT_TRUE(m_bar.AngleLabelGrey());

    // Set directly on the scene, past the bar, so the sliders change only when the sync below
    // runs.
    TheScene()->m_bRoomCamera = true;
    FollowCamera().fAngle = 1.0f;
    FollowCamera().fDistance = 42.6f;
    const int32_t nRedraws = m_windows.m_nRedraws;
    m_bar.SyncCameraSliders();
    // The camera keeps radians and the slider degrees: 1.0 is about 57.3, shown as 57. The
    // distance is rounded, not cut off: 42.6 becomes 43.
    EXPECT_EQ(Ctl(kAngleSliderId).nPos, 57);
    EXPECT_EQ(Ctl(kDistanceSliderId).nPos, 43);
    EXPECT_TRUE(Ctl(kAngleSliderId).bEnabled);
    EXPECT_FALSE(m_bar.AngleLabelGrey());
    EXPECT_EQ(m_windows.m_nRedraws, nRedraws + 1) << "the label changes colour";
    m_bar.SyncCameraSliders();
    EXPECT_EQ(m_windows.m_nRedraws, nRedraws + 1) << "nothing changed";
    TheScene()->m_bRoomCamera = false;
}

TEST_F(FrameBarTest, SlidersSetTheCameraValues) {
    // Planting nPos and then calling OnSlider stands for a drag, as the bar reads the position
    // back from the control.
    m_bar.SetMode(1);
    // Stage mode off: the angle slider changes nothing, the distance slider the zoom.
    Ctl(kAngleSliderId).nPos = 90;
    EXPECT_TRUE(m_bar.OnSlider(kAngleSliderId));
    EXPECT_EQ(FollowCamera().fAngle, 0.0f);
    Ctl(kDistanceSliderId).nPos = 30;
    m_bar.OnSlider(kDistanceSliderId);
    EXPECT_EQ(FollowSettings().fZoom, 30.0f);
    EXPECT_EQ(FollowCamera().fDistance, 70.0f);
    EXPECT_EQ(m_camera.m_nZooms, 1);
    EXPECT_EQ(m_camera.m_nPlacements, 0);

    TheScene()->m_bRoomCamera = true;
    m_bar.OnSlider(kAngleSliderId);
    // The planted 90 degrees are still in the table and become about 1.5708 radians.
    EXPECT_FLOAT_EQ(FollowCamera().fAngle, float(90 * 0.017453292519943295));
    m_bar.OnSlider(kDistanceSliderId);
    // In stage mode the distance slider writes the camera's distance and places the camera. The
    // zoom setting keeps its earlier 30 and ApplyFollowZoom is not called again, so there are two
    // placements, one per slider.
    EXPECT_EQ(FollowCamera().fDistance, 30.0f);
    EXPECT_EQ(FollowSettings().fZoom, 30.0f);
    EXPECT_EQ(m_camera.m_nPlacements, 2);
    EXPECT_EQ(m_camera.m_nZooms, 1);
    EXPECT_FALSE(m_bar.OnSlider(4711)) << "another scroll bar goes to the base";
    TheScene()->m_bRoomCamera = false;
}

TEST_F(FrameBarTest, TheStageButtonResetsTheZoomAndSwitchesTheStageMode) {
    m_bar.SetMode(1);
    // Any value other than 55 would do; it shows that the press resets the zoom.
    FollowSettings().fZoom = 20.0f;
    EXPECT_TRUE(m_bar.OnCommand(kStageButtonId));
    EXPECT_EQ(FollowSettings().fZoom, 55.0f);
    EXPECT_EQ(m_camera.m_nZooms, 1);
    // On, type 2, not direct, camera -1, saved. The second press turns the mode off with type 0
    // and without saving.
    ASSERT_EQ(m_camera.m_calls, std::vector<std::string>{"1,2,0,-1,1"});
    EXPECT_TRUE(TheScene()->m_bRoomCamera) << m_env.m_trace.Text();
    EXPECT_TRUE(Ctl(kAngleSliderId).bEnabled) << "the sliders follow";

    EXPECT_TRUE(m_bar.OnCommand(kStageButtonId));
    EXPECT_EQ(m_camera.m_calls.back(), "0,0,0,-1,0");
    EXPECT_FALSE(TheScene()->m_bRoomCamera);
    EXPECT_FALSE(Ctl(kAngleSliderId).bEnabled);

    const int32_t nFocus = m_windows.m_nFocus;
    EXPECT_FALSE(m_bar.OnCommand(kStageButtonId + 1));
    EXPECT_EQ(m_camera.m_calls.size(), 2u);
    EXPECT_EQ(m_windows.m_nFocus, nFocus + 1) << "the focus returns to the view";
}

TEST_F(FrameBarTest, TipsAppearAfterTheDwellAndNotTwiceForOneControl) {
    m_bar.SetMode(1);
    // One pass of the regular tip check at the given time; it returns 1 once the controls exist,
    // even when no tip opens.
    auto Pass = [&](uint32_t nNow) {
        m_windows.m_nNow = nNow;
        EXPECT_EQ(m_bar.UpdateHoverTip(), 1);
    };
    m_windows.Over(kStageButtonId);
    Pass(1000);
    Pass(1499);
    EXPECT_TRUE(m_windows.m_tips.empty()) << "499 ms";
    Pass(1501);
    ASSERT_EQ(m_windows.m_tips, std::vector<std::string>{"s148"});
    EXPECT_TRUE(m_windows.m_bTipOpen);
    EXPECT_EQ(m_windows.m_tipAt, m_windows.m_cursor);
    Pass(3000);
    EXPECT_EQ(m_windows.m_tips.size(), 1u);

    m_windows.Away();
    Pass(3100);
    EXPECT_FALSE(m_windows.m_bTipOpen);
    EXPECT_EQ(m_bar.TipOnScreen(), int32_t(kStageTip)) << "kept after closing";

    m_windows.Over(kStageButtonId);
    // The bar remembers the control whose tip was last shown, even after the tip closes, so no
    // length of dwell opens it again until another control has shown its own.
    for (uint32_t t : {4000u, 5000u, 6000u}) Pass(t);
    EXPECT_EQ(m_windows.m_tips.size(), 1u) << "not again for the same control";

    // Without the stage mode the angle slider has no tip: it is no tip control.
    m_windows.Over(kAngleSliderId);
    for (uint32_t t : {7000u, 8000u, 9000u}) Pass(t);
    EXPECT_EQ(m_windows.m_tips.size(), 1u);

    m_windows.Over(kDistanceSliderId);
    // Three passes: the first two bring the cursor onto the control and the third comes 599 ms
    // after the second, past the dwell whichever of them starts the count.
    for (uint32_t t : {10000u, 10001u, 10600u}) Pass(t);
    EXPECT_EQ(m_windows.m_tips.back(), "s150");
    m_windows.Over(kStageButtonId);
    for (uint32_t t : {11000u, 11001u, 11600u}) Pass(t);
    EXPECT_EQ(m_windows.m_tips.back(), "s148") << "after another control";

    TheScene()->m_bRoomCamera = true;
    m_windows.Over(kAngleSliderId);
    for (uint32_t t : {12000u, 12001u, 12600u}) Pass(t);
    EXPECT_EQ(m_windows.m_tips.back(), "s149");
    TheScene()->m_bRoomCamera = false;

    // Using a control closes the tip.
    ASSERT_TRUE(m_windows.m_bTipOpen);
    m_bar.OnSlider(kDistanceSliderId);
    EXPECT_FALSE(m_windows.m_bTipOpen);
}

// Just above and below the stage button's rectangle, widened by 5 pixels, the sliders still count.
TEST_F(FrameBarTest, TheTipBandIsTheStageButtonsHeightWidenedByFive) {
    m_windows.m_client = {800, 40};
    m_bar.SetMode(1);
    const CRectL rcStage = m_windows.ScreenRect(kStageButtonId);
    const CRectL rcDistance = m_windows.ScreenRect(kDistanceSliderId);
    ASSERT_LT(rcStage.nTop, rcDistance.nTop);
    struct Case {
        int32_t y;
        bool bTip;
    };
    // Widened by 5, the band ends just before bottom + 5: bottom + 4 is the last row inside and
    // bottom + 5 the first outside.
    for (auto [y, bTip] : std::initializer_list<Case>{{rcStage.nTop + 1, true},
                                                       {rcStage.nBottom + 4, true},
                                                       {rcStage.nBottom + 5, false}}) {
        SCOPED_TRACE(y);
        CBarWindows& w = m_windows;
        // A tall slider reaching the whole band, so that only the band decides.
        w.m_controls[kDistanceSliderId].rc = {rcDistance.nLeft - 1000, 0, rcDistance.nRight - 1000,
                                              40};
        w.m_cursor = {(rcDistance.nLeft + rcDistance.nRight) / 2, y};
        // Closing the tip and emptying the list keep an earlier case's tips out of this one's
        // result.
        m_bar.CloseHoverTip();
        w.m_tips.clear();
        for (uint32_t t : {20000u, 20001u, 20600u}) {
            w.m_nNow = t;
            m_bar.UpdateHoverTip();
        }
        EXPECT_EQ(!w.m_tips.empty(), bTip);
        m_windows.Away();
        m_bar.UpdateHoverTip();
        m_windows.Over(kStageButtonId);  // another control, so the next case may show again
        for (uint32_t t : {30000u, 30001u, 30600u}) {
            w.m_nNow = t;
            m_bar.UpdateHoverTip();
        }
    }
}

// The shell port that the start installs reaches the bar the frame registered: the follow
// camera's placement and the actor studio move its controls.
TEST_F(FrameBarTest, TheShellPortsFrameBarMembersReachTheCurrentBar) {
    ViewInit();
    EXPECT_EQ(ShellPort()->FrameBarHeight(), 0);
    ShellPort()->EnableFrameBarCamera(false);  // no bar: nothing happens
    SetCurrentFrameBar(&m_bar);
    // The height is kept apart from the bar, so it has to be set here and put back to 0 at the
    // end.
    SetFrameBarHeight(26);
    m_bar.SetMode(1);
    EXPECT_EQ(ShellPort()->FrameBarHeight(), 26);
    ShellPort()->EnableFrameBarCamera(false);
    EXPECT_FALSE(Ctl(kStageButtonId).bEnabled);
    ShellPort()->EnableFrameBarCamera(true);
    EXPECT_TRUE(Ctl(kStageButtonId).bEnabled);
    FollowSettings().fZoom = 33.0f;
    // The stage mode is off, so both port calls must carry the new zoom to the distance slider; 33
    // and 44 differ so that each call is proved by itself.
    ShellPort()->SyncCameraSliders(true);
    EXPECT_EQ(Ctl(kDistanceSliderId).nPos, 33);
    FollowSettings().fZoom = 44.0f;
    ShellPort()->FrameBarCameraChanged();
    EXPECT_EQ(Ctl(kDistanceSliderId).nPos, 44);
    // The bar is registered by address and belongs to the fixture, so it is taken out before the
    // fixture is destroyed; otherwise the port would call a dead object.
    SetCurrentFrameBar(nullptr);
    SetFrameBarHeight(0);
    ViewExit();
}

TEST(ChatPaneButtonTest, PressAndReleaseFollowTheInactiveSwitch) {
    CChatPaneButtonState button;
    EXPECT_FALSE(button.Press(true));
    EXPECT_FALSE(button.m_bPressed);
    // While the button is inactive a release warns even though the press was refused. Once active,
    // a release with no press before it does nothing.
    EXPECT_EQ(button.Release(true, true), EChatRelease::Warn);
    EXPECT_EQ(button.Release(false, true), EChatRelease::None) << "never pressed";

    EXPECT_TRUE(button.Press(false));
    // Pressed wins over the second flag: the picture is the base + 1, where the same flag gives +
    // 2 on a button that is not pressed.
    EXPECT_EQ(ChatButtonPicture(button.m_bPressed, true), kChatButtonPicture + 1);
    // The second argument decides what a release after a press does: false only lets the button
    // up, true toggles as well.
    EXPECT_EQ(button.Release(false, false), EChatRelease::Released);
    EXPECT_FALSE(button.m_bPressed);
    button.Press(false);
    EXPECT_EQ(button.Release(false, true), EChatRelease::Toggle);
    EXPECT_EQ(ChatButtonPicture(false, true), kChatButtonPicture + 2);
    EXPECT_EQ(ChatButtonPicture(false, false), kChatButtonPicture);
}

TEST(VoiceButtonTest, ColoursByTalkingAndTheFrameSwappedWhilePressed) {
    EXPECT_EQ(VoiceButtonColours(true, false), (CVoiceButtonColours{0x3CB400, 0x9CFF6C, 0x288200}));
    EXPECT_EQ(VoiceButtonColours(false, false), (CVoiceButtonColours{0x0528DC, 0x738CFA, 0x031E96}));
    // Pressing leaves the first colour alone and exchanges the other two.
    EXPECT_EQ(VoiceButtonColours(false, true), (CVoiceButtonColours{0x0528DC, 0x031E96, 0x738CFA}));
}

}  // namespace
