#pragma once

// The sprite panel's window: the control bar docked at the top of the main frame
// ("SpritePanel", 59392) with the address box, the scope, the large busy animation and the status
// text. Its logic (items, layout, paint plan, mouse) is CSpritePanelModel's (SpritePanel.h);
// this side makes the controls, paints the plan and hands the events over. Main thread only.
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <string>

#include "app/frame/MainFrame.h"
#include "app/frame/SpritePanel.h"
#include "ui/toolkit/tips/ToolTipWnd_ui.h"

class CAddressCombo;
class CBusyAnimation;
class CScopeWnd;

class CSpritePanel : public wxWindow, private ISpritePanelWindow, private IAddressBox {
public:
    CSpritePanel();
    ~CSpritePanel() override;
    // The window and its controls (creation steps 1 to 6); false when the bar or the address box
    // cannot be made.
    bool Create(wxWindow* pParent, wxWindowID id = wxID_ANY);

    // The program's main panel, null while there is none.
    static CSpritePanel* Get();

    CSpritePanelModel& Model() { return m_model; }
    // The model's operations, as the rest of the program calls them on the panel.
    int32_t AddItem(int32_t nId, int32_t nImage, const std::string& strCaption,
                    const std::string& strTip, int32_t nFlags, bool bUpdate) {
        return m_model.AddItem(nId, nImage, strCaption, strTip, nFlags, bUpdate);
    }
    void ClearItems() { m_model.ClearItems(); }
    PanelItem* HitTest(int32_t x, int32_t y) { return m_model.HitTest(x, y); }
    void ShowHint(const std::string* pText) { m_model.ShowHint(pText); }

    CAddressCombo* AddressEntry() const { return m_pAddress; }
    CScopeWnd* Scope() const { return m_pScope; }
    CBusyAnimation* Animation() const { return m_pAnim; }
    int32_t PaintCount() const { return m_nPaints; }
    // The layout of the current size (after creation, on each size change and move).
    void LayoutControls();
    // The face as a paint draws it: background, items, overflow mark, status text.
    void PaintPanel(wxDC& dc);

protected:
    // The bar's fixed size.
    wxSize DoGetBestSize() const override;

private:
    // IAddressBox: the frame reads the box's text and puts a chosen address first in its list.
    std::string Text() const override;
    void InsertFirst(const std::string& s) override;
    // Return in the box, and an entry chosen from its list, go to the frame as its commands.
    void OnAddressEnter(wxCommandEvent& event);
    void OnAddressChosen(wxCommandEvent& event);

    // ISpritePanelWindow
    void Redraw() override;
    void CaptureMouse() override;
    void ReleaseMouse() override;
    void TrackLeave() override {}
    void TrackHover() override;
    void CancelTracking() override;
    CPointL ClientToScreen(CPointL pt) override;
    void OpenTip(const std::string& strText, CPointL pt) override;
    void CloseTip() override;

    void OnPaint(wxPaintEvent& event);
    void OnSizeOrMove(wxEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnHoverTimer(wxTimerEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnDestroy(wxWindowDestroyEvent& event);

    CSpritePanelModel m_model;
    CPanelSettings m_settings;
    std::string m_strStatus;
    CAddressCombo* m_pAddress = nullptr;
    CScopeWnd* m_pScope = nullptr;
    CBusyAnimation* m_pAnim = nullptr;
    wxWeakRef<CToolTipWnd> m_pTip;
    wxTimer m_hover;
    int32_t m_nPaints = 0;
};
