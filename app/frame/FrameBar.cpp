/*
 * Runs the frame bar's logic, reaching its controls through m_windows and the scene's camera
 * through m_camera. CreateControls must run first; until then m_bCreated holds back layout,
 * progress and slider work. Mode 0 shows the status text and, during a download, the progress bar;
 * another mode shows the stage button and the camera sliders. Slider and button events write to
 * the camera, and SyncCameraSliders carries its values back to the sliders. Free functions at the
 * end reach the current bar, if there is one.
 */
#include "app/frame/FrameBar.h"

#include <cmath>

#include "actors/world/Actor.h"
#include "actors/world/ActorGraphics.h"
#include "app/view/TessarandView.h"
#include "app/view/ViewMove.h"
#include "base/ports/ActorsPort.h"
#include "scene/Scene.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr int32_t kProgressWidth = 100;
constexpr int32_t kProgressHeight = 20;
constexpr int32_t kProgressRightGap = 110;
constexpr int32_t kTipMargin = 5;

int32_t Round(double d) { return int32_t(std::lround(d)); }

// Makes a rectangle from a corner and a size; right and bottom lie just outside it.
CRectL At(int32_t x, int32_t y, CSkinSize sz) { return {x, y, x + sz.cx, y + sz.cy}; }

// Left and top belong to the rectangle, right and bottom do not: from 0 to 10, 9 is inside and 10
// is outside.
bool Inside(const CRectL& rc, CPointL pt) {
    return pt.x >= rc.nLeft && pt.x < rc.nRight && pt.y >= rc.nTop && pt.y < rc.nBottom;
}

// Not owned: it must be set to null before the model it points to is destroyed, since the
// functions using it check for null and nothing else.
CFrameBarModel* g_pCurrent = nullptr;
int32_t g_nHeight = 0;

}  // namespace

// ---- the scene's camera values ----

bool CSceneFrameBarCamera::SceneExists() { return TheScene() != nullptr; }
bool CSceneFrameBarCamera::StageMode() {
    CScene* pScene = TheScene();
    return pScene && pScene->m_bRoomCamera;
}
// The camera keeps radians as float; the slider works in whole degrees, and the model converts
// between them.
double CSceneFrameBarCamera::StageAngle() { return FollowCamera().fAngle; }
void CSceneFrameBarCamera::SetStageAngle(double d) { FollowCamera().fAngle = float(d); }
double CSceneFrameBarCamera::StageDistance() { return FollowCamera().fDistance; }
void CSceneFrameBarCamera::SetStageDistance(double d) { FollowCamera().fDistance = float(d); }
double CSceneFrameBarCamera::FollowDistance() { return FollowSettings().fZoom; }
void CSceneFrameBarCamera::SetFollowDistance(double d) { FollowSettings().fZoom = float(d); }
double CSceneFrameBarCamera::FollowMinimum() { return FollowSettings().fLowerBound; }
double CSceneFrameBarCamera::FollowMaximum() { return kFollowElevationMax; }
void CSceneFrameBarCamera::ApplyFollowZoom() {
    if (CTessarandView* pView = CTessarandView::Get()) pView->ApplyFollowZoom();
}
void CSceneFrameBarCamera::PlaceFollowCamera() {
    if (CActor* pOwner = ActorsPort()->OwnerActor()) pOwner->PlaceFollowCamera(true);
}
int CSceneFrameBarCamera::SetOwnerStageMode(bool bOn, int32_t nType, bool bDirect,
                                            int32_t nCamera, bool bSave) {
    CScene* pScene = TheScene();
    // Without a scene there is nothing to switch, and 0 is returned.
    return pScene ? pScene->SetOwnerStageMode(bOn, nType, bDirect, nCamera, bSave) : 0;
}
bool CSceneFrameBarCamera::StudioOpen() { return ActorsPort()->StudioOpen(); }

CFrameBarMetrics FrameBarMetricsFromStyle() {
    CFrameBarMetrics m;
    const CStyleSubPicture& chat = StylePicture(kChatButtonPicture);
    m.nChatWidth = chat.m_nWidth;
    m.nChatHeight = chat.m_nHeight;
    m.nButtonHeight = SkinButtonMetricsFromStyle().nStripHeight;
    return m;
}

// ---- the model ----

void CFrameBarModel::CreateControls(const CFrameBarMetrics& metrics) {
    m_metrics = metrics;
    const int32_t W = metrics.nChatWidth, H = metrics.nButtonHeight;
    // Centres the strip: in a bar 30 high a strip of 20 starts at 5.
    const int32_t y = (m_windows.ClientSize().cy - H) / 2;
    m_windows.MoveControl(kChatPaneButtonId, {0, y, W + 8, y + H});
    m_szVoice = m_windows.ButtonSize(m_windows.String(kVoiceButtonString));
    m_windows.MoveControl(kVoiceButtonId, At(W + 15, y, m_szVoice));
    m_windows.ShowControl(kVoiceButtonId, false);
    // A first place of the right size, 100 by 20. ProgressRect gives the real one when the bar is
    // resized or progress is shown.
    m_windows.MoveControl(kProgressBarId, {200, 0, 300, 20});
    m_windows.ShowControl(kProgressBarId, false);
    m_windows.SetRange(kProgressBarId, 0, 100);
    m_windows.SetPos(kProgressBarId, 0);
    m_szStage = m_windows.ButtonSize(m_windows.String(kStageButtonString));
    // Placed at the corner and hidden; LayoutControls finds its position once a mode with camera
    // controls is set.
    m_windows.MoveControl(kStageButtonId, At(0, 0, m_szStage));
    m_windows.ShowControl(kStageButtonId, false);
    m_windows.SetRange(kAngleSliderId, 0, 360);
    // One slider serves both the stage distance and the follow distance, and its range comes from
    // the follow bounds as they are now.
    m_windows.SetRange(kDistanceSliderId, Round(m_camera.FollowMinimum()),
                       Round(m_camera.FollowMaximum()));
    for (int32_t nId : {kAngleSliderId, kDistanceSliderId}) {
        m_windows.MoveControl(nId, At(0, 0, {kSliderWidth, kSliderHeight}));
        m_windows.ShowControl(nId, false);
    }
    // Measured once: a later style keeps the first sizes.
    m_szAngleLabel = m_windows.TextExtent(SF_DIALOG, m_windows.String(kAngleLabelString));
    m_szDistanceLabel = m_windows.TextExtent(SF_DIALOG, m_windows.String(kDistanceLabelString));
    m_rcAngleLabel = At(0, 0, m_szAngleLabel);
    m_rcDistanceLabel = At(0, 0, m_szDistanceLabel);
    m_windows.FocusView();
    // Set last, so that a size or slider event arriving during creation is ignored by the checks
    // on this flag.
    m_bCreated = true;
}

void CFrameBarModel::LayoutControls() {
    if (!m_bCreated) return;
    if (m_nMode) {
        const CSkinSize client = m_windows.ClientSize();
        // The width of the whole row. The steps below add the same gaps of 4, 4, 7 and 4; changing
        // one here without the other puts the row off centre.
        const int32_t nTotal = m_szStage.cx + 4 + m_szAngleLabel.cx + 4 + kSliderWidth + 7 +
                               m_szDistanceLabel.cx + 4 + kSliderWidth;
        int32_t x0 = m_metrics.nChatWidth + 22;
        if (m_bVoiceShown) x0 += m_szVoice.cx;
        // Centres the row in the space right of the chat and voice buttons: with a client width of
        // 800, x0 at 122 and a row of 478, x is 122 + 200 / 2 = 222.
        int32_t x = x0 + (client.cx - x0 - nTotal) / 2;
        m_windows.MoveControl(kStageButtonId,
                              At(x, (client.cy - m_metrics.nButtonHeight) / 2, m_szStage));
        x += m_szStage.cx + 4;
        m_rcAngleLabel = At(x, (client.cy - m_szAngleLabel.cy) / 2, m_szAngleLabel);
        x += m_szAngleLabel.cx + 4;
        m_windows.MoveControl(kAngleSliderId, At(x, (client.cy - kSliderHeight) / 2,
                                                 {kSliderWidth, kSliderHeight}));
        x += kSliderWidth + 7;
        m_rcDistanceLabel = At(x, (client.cy - m_szDistanceLabel.cy) / 2, m_szDistanceLabel);
        x += m_szDistanceLabel.cx + 4;
        m_windows.MoveControl(kDistanceSliderId, At(x, (client.cy - kSliderHeight) / 2,
                                                    {kSliderWidth, kSliderHeight}));
    }
    // Done in mode 0 as well. Without a scene the slider keeps the state it had.
    if (m_camera.SceneExists()) m_windows.EnableControl(kAngleSliderId, m_camera.StageMode());
}

void CFrameBarModel::SetMode(int32_t nMode) {
    if (!m_bCreated) return;
    // Stored before the layout, which reads it: set later, the first change to the camera controls
    // would leave them at the corner.
    m_nMode = nMode;
    const bool bRoom = nMode != 0;
    if (bRoom) {
        LayoutControls();
        m_windows.ShowControl(kProgressBarId, false);
        m_windows.ShowStatusText(false);
        m_windows.ShowControl(kStageButtonId, true);
        m_windows.EnableControl(kStageButtonId, !m_camera.StudioOpen());
        m_windows.ShowControl(kAngleSliderId, true);
        m_windows.ShowControl(kDistanceSliderId, true);
        // The camera may have changed while the sliders were hidden, so they take its values now.
        SyncCameraSliders();
    } else {
        // Only a download under way shows the progress bar.
        m_windows.ShowControl(kProgressBarId, m_bProgressVisible);
        m_windows.ShowStatusText(true);
        for (int32_t nId : {kStageButtonId, kAngleSliderId, kDistanceSliderId})
            m_windows.ShowControl(nId, false);
    }
    m_windows.Redraw();
}

CRectL CFrameBarModel::ProgressRect() {
    const CSkinSize client = m_windows.ClientSize();
    // The gap counts from the bar's right edge to the progress bar's left one: at a width of 800
    // it runs from 690 to 790, leaving 10 free.
    return At(client.cx - kProgressRightGap, (client.cy - kProgressHeight) / 2,
              {kProgressWidth, kProgressHeight});
}

void CFrameBarModel::OnSize() {
    if (!m_bCreated) return;
    const CSkinSize client = m_windows.ClientSize();
    const int32_t W = m_metrics.nChatWidth;
    // With the voice button this comes to W + its width + 22, the offset ShowVoiceButton sets; the
    // two must agree or the text jumps on a resize.
    m_windows.SetTextOffset(W + 8 + (m_bVoiceShown ? m_szVoice.cx + 14 : 0));
    m_windows.MoveControl(kChatPaneButtonId, At(4, (client.cy - m_metrics.nChatHeight) / 2,
                                                {W, m_metrics.nChatHeight}));
    m_windows.MoveControl(kVoiceButtonId, At(W + 15, (client.cy - m_szVoice.cy) / 2, m_szVoice));
    const CRectL rcProgress = ProgressRect();
    m_windows.MoveControl(kProgressBarId, rcProgress);
    // The small animation shares the progress bar's place, one pixel inside it on each side.
    m_windows.MoveControl(kSmallAnimId, {rcProgress.nLeft + 1, rcProgress.nTop + 1,
                                         rcProgress.nRight - 1, rcProgress.nBottom - 1});
    m_windows.RedrawControl(kChatPaneButtonId);
    // Both conditions are needed: a resize must not bring the bar up over the camera controls.
    m_windows.ShowControl(kProgressBarId, m_bProgressVisible && m_nMode == 0);
    LayoutControls();
}

void CFrameBarModel::ShowProgress(bool bShow) {
    if (!m_bCreated) return;
    // Noted even while the camera controls are up, so that SetMode(0) can show the bar of a
    // download still running.
    m_bProgressVisible = bShow;
    if (m_nMode != 0 || !m_windows.HasControl(kProgressBarId)) return;
    m_windows.MoveControl(kProgressBarId, ProgressRect());
    m_windows.ShowControl(kProgressBarId, bShow);
}

void CFrameBarModel::SetProgress(int32_t nPos, int32_t nRange) {
    if (!m_bCreated) return;
    // Kept even when there is no control, because StepProgress adds to it.
    m_nProgressPos = nPos;
    if (!m_windows.HasControl(kProgressBarId)) return;
    // Nothing done and all done both hide the bar: of 100, position 40 shows it while 0 and 100 do
    // not.
    m_bProgressVisible = nPos != nRange && nPos != 0;
    m_windows.ShowControl(kProgressBarId, m_bProgressVisible && m_nMode == 0);
    // A negative range means the earlier one stays in force.
    if (nRange >= 0) m_windows.SetRange(kProgressBarId, 0, nRange);
    m_windows.SetPos(kProgressBarId, nPos);
}

void CFrameBarModel::StepProgress(int32_t nDelta) {
    if (!m_bCreated) return;
    // Moves the position without deciding anew whether the bar is shown; reaching the end by steps
    // leaves it visible.
    m_nProgressPos += nDelta;
    if (m_windows.HasControl(kProgressBarId)) m_windows.SetPos(kProgressBarId, m_nProgressPos);
}

void CFrameBarModel::ProgressEvent(int32_t nPos, int32_t nRange) {
    if (nPos < 0) return ShowProgress(false);
    // Places the bar first. SetProgress then has the last word and hides it again for position 0
    // or a full range.
    ShowProgress(true);
    SetProgress(nPos, nRange);
}

void CFrameBarModel::RedrawVoiceButton() {
    if (m_bCreated && m_bVoiceShown) m_windows.RedrawControl(kVoiceButtonId);
}

void CFrameBarModel::ShowVoiceButton(bool bShow) {
    if (!m_bCreated) return;
    m_bVoiceShown = bShow;
    const int32_t W = m_metrics.nChatWidth;
    if (bShow) {
        const CSkinSize ext = m_windows.TextExtent(SF_BUTTON, m_windows.String(kVoiceButtonString));
        // Measured again from the current style with 16 and 4 added: a text of 40 by 14 gives a
        // button of 56 by 18. OnSize and LayoutControls use this size afterwards.
        m_szVoice = {ext.cx + 16, ext.cy + 4};
        m_windows.SetTextOffset(W + m_szVoice.cx + 22);
        m_windows.MoveControl(kVoiceButtonId,
                              At(W + 13, (m_windows.ClientSize().cy - m_szVoice.cy) / 2, m_szVoice));
        m_windows.ShowControl(kVoiceButtonId, true);
    } else {
        m_windows.SetTextOffset(W + 8);
        m_windows.ShowControl(kVoiceButtonId, false);
    }
    m_windows.Redraw();
}

// True means the slider was one of the bar's and has been dealt with, even when the camera did not
// change.
bool CFrameBarModel::OnSlider(int32_t nId) {
    if (!m_bCreated) return false;
    if (nId != kAngleSliderId && nId != kDistanceSliderId) return false;
    CloseHoverTip();
    m_windows.FocusView();
    const int32_t p = m_windows.Pos(nId);
    const bool bStage = m_camera.StageMode();
    if (nId == kAngleSliderId) {
        // Without the stage mode the view's turn by p - 180 leaves the camera as it is.
        if (!bStage) return true;
        // Degrees to radians: 90 on the slider is about 1.5708 for the camera.
        m_camera.SetStageAngle(p * kDegToRad);
    } else if (!bStage) {
        // Outside the stage mode the distance is the follow zoom, which the view applies itself.
        // Returning here leaves out PlaceFollowCamera, which is for the stage camera's values.
        m_camera.SetFollowDistance(p);
        m_camera.ApplyFollowZoom();
        return true;
    } else {
        m_camera.SetStageDistance(p);
    }
    m_camera.PlaceFollowCamera();
    return true;
}

bool CFrameBarModel::OnCommand(int32_t nId) {
    if (nId != kStageButtonId || !m_bCreated) {
        // Commands of other controls, and those before creation, still hand the focus to the view;
        // false leaves them to the caller.
        m_windows.FocusView();
        return false;
    }
    CloseHoverTip();
    // The follow distance is reset before a switch in either direction, so the zoom does not
    // depend on where the slider last stood.
    m_camera.SetFollowDistance((m_camera.FollowMaximum() - m_camera.FollowMinimum()) * 0.5);
    m_camera.ApplyFollowZoom();
    if (m_camera.StageMode())
        m_camera.SetOwnerStageMode(false, 0, false, -1, false);
    else
        m_camera.SetOwnerStageMode(true, 2, false, -1, true);
    // The result of the switch is not looked at; the sliders follow the mode the camera reports
    // afterwards.
    SyncCameraSliders();
    m_windows.FocusView();
    return true;
}

void CFrameBarModel::SyncCameraSliders() {
    if (!m_bCreated) return;
    // Read before the slider is enabled or disabled below, or the comparison at the end could not
    // notice a change.
    const bool bWasEnabled = m_windows.ControlEnabled(kAngleSliderId);
    const bool bStage = m_camera.StageMode();
    if (bStage) {
        m_windows.EnableControl(kAngleSliderId, true);
        m_windows.SetPos(kAngleSliderId, Round(m_camera.StageAngle() * kRadToDeg));
        m_windows.SetPos(kDistanceSliderId, Round(m_camera.StageDistance()));
    } else {
        m_windows.SetPos(kDistanceSliderId, Round(m_camera.FollowDistance()));
        // The middle of 0 to 360, a neutral place for a slider that has no effect outside the
        // stage mode.
        m_windows.SetPos(kAngleSliderId, 180);
        m_windows.EnableControl(kAngleSliderId, false);
    }
    // The angle label changes colour with the slider's state.
    if (bWasEnabled != bStage) m_windows.Redraw();
}

void CFrameBarModel::EnableCameraControl(bool bEnable) {
    if (m_bCreated) m_windows.EnableControl(kStageButtonId, bEnable);
}

// Meant to be called repeatedly, as one call takes a single step: start the dwell time over a
// control, open the tip once the time has passed, or close it when the cursor has moved to another
// control. It returns 0 before the controls exist, otherwise 1.
int CFrameBarModel::UpdateHoverTip() {
    if (!m_bCreated) return 0;
    const CPointL pt = m_windows.CursorPos();
    const CRectL rcStage = m_windows.ScreenRect(kStageButtonId);
    // -1 stands for no control under the cursor. The angle slider counts in the stage mode alone,
    // as it is disabled otherwise.
    int32_t nTip = -1;
    // One band for all three controls, taken from the stage button: a button from 100 to 120 lets
    // through 95 to 124, and outside that no control is tested.
    if (pt.y >= rcStage.nTop - kTipMargin && pt.y < rcStage.nBottom + kTipMargin) {
        if (Inside(rcStage, pt))
            nTip = int32_t(kStageTip);
        else if (m_camera.StageMode() && Inside(m_windows.ScreenRect(kAngleSliderId), pt))
            nTip = int32_t(kAngleTip);
        else if (Inside(m_windows.ScreenRect(kDistanceSliderId), pt))
            nTip = int32_t(kDistanceTip);
    }
    if (nTip < 0) {
        CloseHoverTip();
    } else if (m_nTipId == -1) {
        const uint32_t nNow = m_windows.Now();
        // 0 means that no dwell has begun. The later subtraction is unsigned and so survives the
        // clock's wrap: from 0xFFFFFF00 to 0x100 are 512 ms.
        if (m_nDwellStart == 0) {
            m_nDwellStart = nNow;
        } else if (nNow - m_nDwellStart > kTipDwellMs) {
            m_nDwellStart = 0;
            m_bTipShown = true;
            m_nTipId = nTip;
            // A tip opened by something else may still be up, so it is closed before this one
            // opens.
            m_windows.CloseTip();
            m_windows.OpenTip(m_windows.String(uint32_t(nTip)), pt);
        }
    } else if (nTip != m_nTipId) {
        // Without clearing the id the new control's dwell could not begin; it starts with the next
        // call.
        m_nTipId = -1;
        CloseHoverTip();
    }
    return 1;
}

void CFrameBarModel::CloseHoverTip() {
    if (m_bTipShown) {
        m_bTipShown = false;
        m_windows.CloseTip();
    }
    // The id on screen stays: the same control's tip comes again only after another one's.
    m_nDwellStart = 0;
}

bool CFrameBarModel::AngleLabelGrey() {
    // Without a scene the label is not grey, although there is no stage mode either.
    return m_camera.SceneExists() && !m_camera.StageMode();
}

// ---- the small buttons ----

int32_t ChatButtonPicture(bool bPressed, bool bPaneShown) {
    // The pressed picture wins over the one for a shown pane.
    return kChatButtonPicture + (bPressed ? 1 : bPaneShown ? 2 : 0);
}

bool CChatPaneButtonState::Press(bool bInactive) {
    if (bInactive) return false;
    m_bPressed = true;
    return true;
}

EChatRelease CChatPaneButtonState::Release(bool bInactive, bool bInside) {
    // The press is left as it was; an inactive release just asks for the warning.
    if (bInactive) return EChatRelease::Warn;
    // A release whose press began elsewhere must not toggle the pane.
    if (!m_bPressed) return EChatRelease::None;
    m_bPressed = false;
    // Letting go outside the button takes the press back without toggling.
    return bInside ? EChatRelease::Toggle : EChatRelease::Released;
}

CVoiceButtonColours VoiceButtonColours(bool bTalking, bool bPressed) {
    // Red goes in the lowest byte: 220, 40, 5 becomes 0x0528DC.
    auto Rgb = [](uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); };
    CVoiceButtonColours c = bTalking
        ? CVoiceButtonColours{Rgb(0, 180, 60), Rgb(108, 255, 156), Rgb(0, 130, 40)}
        : CVoiceButtonColours{Rgb(220, 40, 5), Rgb(250, 140, 115), Rgb(150, 30, 3)};
    // Light and dark edges change places, which makes the button look pushed in.
    if (bPressed) std::swap(c.crTopLeft, c.crBottomRight);
    return c;
}

// ---- the running program's bar ----

void SetCurrentFrameBar(CFrameBarModel* pModel) { g_pCurrent = pModel; }
CFrameBarModel* CurrentFrameBar() { return g_pCurrent; }

void FrameBarSyncCameraSliders(bool bRefresh) {
    CFrameBarModel* pBar = g_pCurrent;
    // Callers need not know whether a bar exists yet; before its controls do, the request is
    // dropped.
    if (!pBar || !pBar->ControlsCreated()) return;
    pBar->SyncCameraSliders();
    (void)bRefresh;  // the sliders redraw themselves when their positions change
}

void FrameBarEnableCamera(bool bEnable) {
    if (g_pCurrent) g_pCurrent->EnableCameraControl(bEnable);
}

// The height is kept apart from the model and reads as 0 while no bar is current, even if one was
// set before.
int32_t FrameBarHeight() { return g_pCurrent ? g_nHeight : 0; }
void SetFrameBarHeight(int32_t nHeight) { g_nHeight = nHeight; }
