#pragma once

// A skinned push button that shows a tip while the pointer rests on it: a movement arms leave
// tracking and a one-shot hover timer; when it fires, the tooltip window opens at the pointer,
// and the next movement arms the timer again; leaving closes the tip. Control 1070 draws
// nothing (another control paints that place).
#include <wx/timer.h>
#include <wx/weakref.h>

#include <string>

#include "ui/toolkit/tips/HoverTrack.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/tips/ToolTipWnd_ui.h"

class CHoverTipWnd : public CSkinButton {
public:
    CHoverTipWnd() { Init(); }
    CHoverTipWnd(wxWindow* pParent, wxWindowID nId, const wxString& label,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long nStyle = 0, const wxString& name = "button") {
        Init();
        Create(pParent, nId, label, pos, size, nStyle, name);
    }
    ~CHoverTipWnd() override;

    void SetTipText(std::string strTip) { m_strTip = std::move(strTip); }
    const std::string& TipText() const { return m_strTip; }
    // The open tooltip, if any.
    CToolTipWnd* TipWindow() const { return m_pTip.get(); }
    const CHoverTrack& Track() const { return m_track; }
    wxTimer& HoverTimer() { return m_timer; }

    void Render(wxDC& dc) override;

private:
    void Init();
    void CloseTip();
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnHoverTimer(wxTimerEvent& event);
    void OnDestroy(wxWindowDestroyEvent& event);

    std::string m_strTip;
    wxWeakRef<CToolTipWnd> m_pTip;
    CHoverTrack m_track;
    wxTimer m_timer;

    wxDECLARE_DYNAMIC_CLASS(CHoverTipWnd);
    wxDECLARE_EVENT_TABLE();
};

inline constexpr int kSilentHoverControl = 1070;
