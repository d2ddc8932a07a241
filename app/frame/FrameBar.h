#pragma once

// The frame bar without its windows: where its controls go, what the camera sliders and the
// stage button do to the camera, the progress bar's visibility, the hover tips and the two small
// buttons' rules. The window side (FrameBar_ui.h) makes the controls and lends them to the model
// through IFrameBarWindows; the camera values are the scene's, reached through IFrameBarCamera.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "base/settings/WndPlacement.h"
#include "ui/toolkit/skin/SkinControls.h"
#include "ui/toolkit/style/UIStyle.h"

// Child ids of the bar.
inline constexpr int32_t kChatPaneButtonId = 100;
inline constexpr int32_t kProgressBarId = 101;
inline constexpr int32_t kVoiceButtonId = 102;
inline constexpr int32_t kStageButtonId = 1234;
inline constexpr int32_t kAngleSliderId = 1235;
inline constexpr int32_t kDistanceSliderId = 1236;
inline constexpr int32_t kSmallAnimId = 0xE803;

// Resource strings: the stage button, the two labels, the three tips, the push-to-talk button.
inline constexpr uint32_t kStageButtonString = 145;
inline constexpr uint32_t kAngleLabelString = 146;
inline constexpr uint32_t kDistanceLabelString = 147;
inline constexpr uint32_t kStageTip = 148;
inline constexpr uint32_t kAngleTip = 149;
inline constexpr uint32_t kDistanceTip = 150;
inline constexpr uint32_t kVoiceButtonString = 1199;

inline constexpr int32_t kSliderWidth = 100;
inline constexpr int32_t kSliderHeight = 17;
inline constexpr uint32_t kTipDwellMs = 500;
// The three chat-button pictures of the style follow one another: normal, pressed, pane shown.
inline constexpr int32_t kChatButtonPicture = 10;
// The style's split-bar picture.
inline constexpr int32_t kSplitBarPicture = 56;

// The camera values the bar shows and sets: the owner's stage mode, the stage camera's angle
// (radians) and distance, and the follow distance with its bounds.
class IFrameBarCamera {
public:
    virtual ~IFrameBarCamera() = default;
    virtual bool SceneExists() = 0;
    virtual bool StageMode() = 0;
    virtual double StageAngle() = 0;
    virtual void SetStageAngle(double dAngle) = 0;
    virtual double StageDistance() = 0;
    virtual void SetStageDistance(double dDistance) = 0;
    virtual double FollowDistance() = 0;
    virtual void SetFollowDistance(double dDistance) = 0;
    virtual double FollowMinimum() = 0;
    virtual double FollowMaximum() = 0;
    // The 3D view's zoom from the follow distance.
    virtual void ApplyFollowZoom() = 0;
    // The owner's actor places its follow camera again.
    virtual void PlaceFollowCamera() = 0;
    virtual int SetOwnerStageMode(bool bOn, int32_t nType, bool bDirect, int32_t nCamera,
                                  bool bSave) = 0;
    virtual bool StudioOpen() = 0;
};
// The running program's: the scene's flag, the follow camera's values, the owner's actor.
class CSceneFrameBarCamera : public IFrameBarCamera {
public:
    bool SceneExists() override;
    bool StageMode() override;
    double StageAngle() override;
    void SetStageAngle(double dAngle) override;
    double StageDistance() override;
    void SetStageDistance(double dDistance) override;
    double FollowDistance() override;
    void SetFollowDistance(double dDistance) override;
    double FollowMinimum() override;
    double FollowMaximum() override;
    void ApplyFollowZoom() override;
    void PlaceFollowCamera() override;
    int SetOwnerStageMode(bool bOn, int32_t nType, bool bDirect, int32_t nCamera,
                          bool bSave) override;
    bool StudioOpen() override;
};

// What the model asks of the bar's windows. Rectangles are client coordinates of the bar unless
// said otherwise; an id whose window does not exist is skipped.
class IFrameBarWindows {
public:
    virtual ~IFrameBarWindows() = default;
    virtual CSkinSize ClientSize() = 0;
    virtual bool HasControl(int32_t nId) = 0;
    virtual void MoveControl(int32_t nId, const CRectL& rc) = 0;
    virtual void ShowControl(int32_t nId, bool bShow) = 0;
    virtual void EnableControl(int32_t nId, bool bEnable) = 0;
    virtual bool ControlEnabled(int32_t nId) = 0;
    virtual void RedrawControl(int32_t nId) = 0;
    // Sliders and the progress bar share these.
    virtual void SetRange(int32_t nId, int32_t nMin, int32_t nMax) = 0;
    virtual void SetPos(int32_t nId, int32_t nPos) = 0;
    virtual int32_t Pos(int32_t nId) = 0;
    // The base status bar's text offset and its switch.
    virtual void SetTextOffset(int32_t nOffset) = 0;
    virtual void ShowStatusText(bool bShow) = 0;
    // The base status bar's one text, painted at once.
    virtual void SetText(const std::string& strText) = 0;
    virtual void Redraw() = 0;
    virtual void FocusView() = 0;
    virtual CSkinSize TextExtent(EStyleFont nFont, const std::string& strText) = 0;
    virtual CSkinSize ButtonSize(const std::string& strText) = 0;
    // A resource string of the bar's texts.
    virtual std::string String(uint32_t nId) = 0;
    // The hover tip: the cursor and the controls' window rectangles on the screen, the clock,
    // and the tip window.
    virtual CPointL CursorPos() = 0;
    virtual CRectL ScreenRect(int32_t nId) = 0;
    virtual uint32_t Now() = 0;
    virtual void OpenTip(const std::string& strText, CPointL pt) = 0;
    virtual void CloseTip() = 0;
};

// The style's sizes the bar is laid out by: the chat picture (W and its height) and the button
// height H.
struct CFrameBarMetrics {
    int32_t nChatWidth = 0;
    int32_t nChatHeight = 0;
    int32_t nButtonHeight = 0;
};
CFrameBarMetrics FrameBarMetricsFromStyle();

class CFrameBarModel {
public:
    CFrameBarModel(IFrameBarWindows& windows, IFrameBarCamera& camera)
        : m_windows(windows), m_camera(camera) {}

    // After the window side has made the controls: their places, sizes, ranges and the label
    // extents; the focus back to the 3D view.
    void CreateControls(const CFrameBarMetrics& metrics);
    bool ControlsCreated() const { return m_bCreated; }

    void LayoutControls();
    void SetMode(int32_t nMode);
    int32_t Mode() const { return m_nMode; }
    // The bar's size changed.
    void OnSize();

    void ShowProgress(bool bShow);
    void SetProgress(int32_t nPos, int32_t nRange);
    void StepProgress(int32_t nDelta);
    // The HTML view's progress event: a negative position hides the bar.
    void ProgressEvent(int32_t nPos, int32_t nRange);
    bool ProgressVisible() const { return m_bProgressVisible; }
    CRectL ProgressRect();

    // The status text that browser mode shows; empty clears it.
    void SetStatusText(const std::string& strText) { m_windows.SetText(strText); }

    void ShowVoiceButton(bool bShow);
    // The talking indicator changed.
    void RedrawVoiceButton();
    bool VoiceButtonShown() const { return m_bVoiceShown; }

    // A slider moved; false for a scroll bar that is not one of the sliders.
    bool OnSlider(int32_t nId);
    // A command; true when it was the stage button's.
    bool OnCommand(int32_t nId);
    void SyncCameraSliders();
    // The studio's camera control: the stage button.
    void EnableCameraControl(bool bEnable);

    // Every idle pass; 0 before the controls exist.
    int UpdateHoverTip();
    void CloseHoverTip();
    int32_t TipOnScreen() const { return m_nTipId; }
    bool TipShown() const { return m_bTipShown; }

    // Painting: where the labels go and whether the angle label is grey.
    const CRectL& AngleLabelRect() const { return m_rcAngleLabel; }
    const CRectL& DistanceLabelRect() const { return m_rcDistanceLabel; }
    bool AngleLabelGrey();
    const CFrameBarMetrics& Metrics() const { return m_metrics; }

private:
    IFrameBarWindows& m_windows;
    IFrameBarCamera& m_camera;
    CFrameBarMetrics m_metrics;
    int32_t m_nMode = 0;
    bool m_bCreated = false;
    CSkinSize m_szStage, m_szVoice, m_szAngleLabel, m_szDistanceLabel;
    CRectL m_rcAngleLabel, m_rcDistanceLabel;
    bool m_bVoiceShown = false;
    int32_t m_nProgressPos = 0;
    bool m_bProgressVisible = false;
    bool m_bTipShown = false;
    uint32_t m_nDwellStart = 0;
    int32_t m_nTipId = -1;
};

// ---- the chat-pane button ----

// Picture 1 while pressed, else 2 while the chat pane is shown, else 0 (from kChatButtonPicture).
int32_t ChatButtonPicture(bool bPressed, bool bPaneShown);

enum class EChatRelease { None, Warn, Released, Toggle };
struct CChatPaneButtonState {
    bool m_bPressed = false;
    // False when the press is ignored (the script made the button inactive); true: pressed,
    // the mouse captured.
    bool Press(bool bInactive);
    // Warn: the script's warning routine is called. Released: the capture is let go. Toggle: as
    // Released, and the release inside the button shows or hides the chat pane.
    EChatRelease Release(bool bInactive, bool bInside);
};

// ---- the push-to-talk button ----

// Colours 0x00BBGGRR; the frame's edges are swapped while the button is pressed.
struct CVoiceButtonColours {
    uint32_t crFill = 0;
    uint32_t crTopLeft = 0;
    uint32_t crBottomRight = 0;
    bool operator==(const CVoiceButtonColours&) const = default;
};
CVoiceButtonColours VoiceButtonColours(bool bTalking, bool bPressed);

// ---- the bar the running program shows ----

// The frame's bar registers its model while its window lives; the shell port's frame-bar members
// reach it here and do nothing without one.
void SetCurrentFrameBar(CFrameBarModel* pModel);
CFrameBarModel* CurrentFrameBar();
void FrameBarSyncCameraSliders(bool bRefresh);
void FrameBarEnableCamera(bool bEnable);
int32_t FrameBarHeight();
// The window side tells its height here (the model has no window).
void SetFrameBarHeight(int32_t nHeight);
