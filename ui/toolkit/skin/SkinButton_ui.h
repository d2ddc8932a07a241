#pragma once

// The skinned push button: our own control, drawn from the style's push-button strip by
// DrawSkinButton in its pressed, disabled, hot or normal state. It takes the focus, is clicked
// by the mouse, the space bar or Enter, and sends wxEVT_BUTTON with its id as a platform
// button does. Its best size is CalcButtonSize's; the drawing does not follow the window's
// width.
#include <wx/dc.h>

#include <string>

#include "ui/toolkit/skin/SkinButtonInput.h"
#include "ui/toolkit/skin/SkinControl_ui.h"
#include "ui/toolkit/skin/SkinControls.h"

// Measures in the style's fonts (the window's font where the style gives none), with the
// mnemonic markers taken out as the drawing shows the text.
class CWxSkinTextMeasurer : public ISkinTextMeasurer {
public:
    explicit CWxSkinTextMeasurer(const wxFont& fallback) : m_fallback(fallback) {}
    int32_t TextWidth(EStyleFont nFont, std::string_view strText) override;

private:
    wxFont m_fallback;
};

// The style's font n, else the fallback.
const wxFont& StyleFontOr(EStyleFont n, const wxFont& fallback);
// The program's 8-bit text and the toolkit's text.
wxString SkinWxText(std::string_view strText);
std::string SkinText(const wxString& text);

// Draws a push button with that text and state into rc of dc (the button's client area):
// the background (the tile from rc's corner when pWindow has a parent, "DIALOGBK" when the
// style does not tile), then the strip's pieces or, for "->", one frame of the arrow picture.
void DrawSkinButton(wxDC& dc, const wxRect& rc, const wxString& text, uint32_t nState,
                    const wxWindow* pWindow);

class CSkinButton : public CSkinControl {
public:
    CSkinButton() = default;
    CSkinButton(wxWindow* pParent, wxWindowID nId, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long nStyle = 0, const wxString& name = "button") {
        Create(pParent, nId, label, pos, size, nStyle, name);
    }
    using CSkinControl::Create;

    bool AcceptsFocus() const override { return IsShown() && IsEnabled(); }
    bool Enable(bool bEnable = true) override;
    // The state the drawing shows now (kButPressed, kButDisabled, kButHot).
    uint32_t DrawState() const { return m_input.State(IsEnabled()); }
    // Sends wxEVT_BUTTON with the button's id, as a click does.
    void Click();
    void Render(wxDC& dc) override;

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    CSkinButtonInput m_input;

    wxDECLARE_DYNAMIC_CLASS(CSkinButton);
    wxDECLARE_EVENT_TABLE();
};
