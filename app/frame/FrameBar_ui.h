#pragma once

// The main frame's bar at the bottom: the chat-pane button and the push-to-talk button at its
// left end, the stage button and the two camera sliders in room mode, the status text and the
// HTML view's progress bar in browser mode, and the hover tips of the camera controls. The rules
// are CFrameBarModel's (FrameBar.h); this side makes the windows and paints. Main thread only.
#include <type_traits>

#include <wx/weakref.h>
#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/frame/FrameBar.h"
#include "ui/toolkit/skin/SkinFrame_ui.h"
#include "ui/toolkit/tips/ToolTipWnd_ui.h"

// The picture button "Chat" that shows or hides the chat pane.
class CChatPaneButton : public wxWindow {
public:
    CChatPaneButton(wxWindow* pParent, wxWindowID id, const wxRect& rc);
    ~CChatPaneButton() override;
    bool Pressed() const { return m_state.m_bPressed; }
    int32_t PictureIndex() const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    CChatPaneButtonState m_state;
};

// The owner-drawn push-to-talk button of voice chat: pressing it talks.
class CVoiceButton : public wxWindow {
public:
    CVoiceButton(wxWindow* pParent, wxWindowID id);
    ~CVoiceButton() override;
    bool Pressed() const { return m_bPressed; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    std::string m_strText;
    bool m_bPressed = false;
};

class CFrameBar : public CveltoStatusBar, private IFrameBarWindows {
public:
    // The camera values are the running scene's unless a test hands in its own.
    explicit CFrameBar(std::unique_ptr<IFrameBarCamera> pCamera = nullptr);
    ~CFrameBar() override;
    // The window named "Statubar"; it becomes the bar the shell port's members reach.
    bool Create(wxWindow* pParent, wxWindowID id = wxID_ANY);

    // Called once by the main frame right after Create.
    void CreateControls();
    void SetMode(int32_t nMode) { m_model.SetMode(nMode); }
    void SyncCameraSliders() { m_model.SyncCameraSliders(); }
    void ShowVoiceButton(bool bShow) { m_model.ShowVoiceButton(bShow); }
    void ShowProgress(bool bShow) { m_model.ShowProgress(bShow); }
    void SetProgress(int32_t nPos, int32_t nRange) { m_model.SetProgress(nPos, nRange); }
    void StepProgress(int32_t nDelta) { m_model.StepProgress(nDelta); }
    // The HTML view's progress event.
    void ProgressEvent(int32_t nPos, int32_t nRange) { m_model.ProgressEvent(nPos, nRange); }
    int UpdateHoverTip() { return m_model.UpdateHoverTip(); }
    void CloseHoverTip() { m_model.CloseHoverTip(); }
    // After a new style: the base's brushes, then the sliders drawn again.
    void RefreshStyle();
    // The sprite panel's small animation, when it puts one into the bar.
    void SetSmallAnim(wxWindow* pAnim);

    CFrameBarModel& Model() { return m_model; }
    wxWindow* Control(int32_t nId) const;
    // The hover tip's clock (milliseconds); the program's tick count without one.
    std::function<uint32_t()> m_fnClock;
    int32_t PaintCount() const { return m_nPaints; }
    // The labels as the bar paints them.
    void PaintLabels(wxDC& dc);

protected:
    void PaintOver(wxDC& dc) override;

private:
    // IFrameBarWindows
    CSkinSize ClientSize() override;
    bool HasControl(int32_t nId) override;
    void MoveControl(int32_t nId, const CRectL& rc) override;
    void ShowControl(int32_t nId, bool bShow) override;
    void EnableControl(int32_t nId, bool bEnable) override;
    bool ControlEnabled(int32_t nId) override;
    void RedrawControl(int32_t nId) override;
    void SetRange(int32_t nId, int32_t nMin, int32_t nMax) override;
    void SetPos(int32_t nId, int32_t nPos) override;
    int32_t Pos(int32_t nId) override;
    void SetTextOffset(int32_t nOffset) override { CveltoStatusBar::SetTextOffset(nOffset); }
    void ShowStatusText(bool bShow) override { ShowText(bShow); }
    void SetText(const std::string& strText) override { CveltoStatusBar::SetStatusText(strText); }
    void Redraw() override;
    void FocusView() override;
    CSkinSize TextExtent(EStyleFont nFont, const std::string& strText) override;
    CSkinSize ButtonSize(const std::string& strText) override;
    std::string String(uint32_t nId) override;
    CPointL CursorPos() override;
    CRectL ScreenRect(int32_t nId) override;
    uint32_t Now() override;
    void OpenTip(const std::string& strText, CPointL pt) override;
    void CloseTip() override;

    void OnSize(wxSizeEvent& event);
    void OnSlider(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);

    std::unique_ptr<IFrameBarCamera> m_pCamera;
    CFrameBarModel m_model;
    std::map<int32_t, wxWindow*> m_controls;
    wxWeakRef<CToolTipWnd> m_pTip;
    int32_t m_nPaints = 0;
};
