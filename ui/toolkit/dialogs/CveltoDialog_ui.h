#pragma once

// The skinned dialog: caption, borders and background from the current style, controls in the
// style's colours and fonts, an optional animated pin picture, and Alt shortcuts and function
// keys passed on to the 3-D view. The dialog is an undecorated window whose skin (CSkinNcArea)
// surrounds the template's controls, which live in the content panel (Client()).
#include <wx/brush.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ui/toolkit/dialogs/PinField.h"
#include "ui/toolkit/skin/SkinNc.h"

class CSkinNcArea;

class CveltoDialog : public wxDialog {
    wxDECLARE_ABSTRACT_CLASS(CveltoDialog);

public:
    static constexpr int kPictureTimer = 1234;
    static constexpr int32_t kNoPicture = INT32_MAX;
    static constexpr uint32_t kCaptionString = 1061;
    static constexpr const char* kTemplateStyle = "wxBORDER_NONE|wxTAB_TRAVERSAL";

    // The window is made by Create (ShowModal makes it when needed).
    CveltoDialog(uint32_t nTemplate, wxWindow* pParent);
    ~CveltoDialog() override;

    // Loads the template into this dialog and wraps its controls in the skin; false with the
    // loader's message when the template does not load.
    bool Create(std::string* pstrError = nullptr);
    int ShowModal() override;

    // The dialog initialisation: caption text, fixed size, the window sized to the template's
    // client size plus the skin, icon 128, to the front. Runs once per showing.
    virtual bool OnInitDialog();
    using wxDialog::OnInitDialog;

    // Set-text through the skin: a text equal to the caption changes and repaints nothing.
    void SetTitle(const wxString& title) override;
    wxString GetTitle() const override;

    // The picture's protocol: the named pin picture at (x, y), optionally centred, laid out,
    // stepped once and animated on timer 1234. 1 for the style's picture, 0 when the style has
    // none of that name and the built-in wandering picture shows.
    int StartPicture(std::string_view strName, int32_t x, int32_t y, bool bCentre);
    // Centres the picture rectangle horizontally in the client area, keeping its width.
    void CenterPicture();
    void BeginModalState() { Disable(); }
    void EndModalState() { Enable(); }

    // The style's colours, fonts and transparency on every control (done at creation and after
    // each style load).
    void ApplyStyleToControls();

    NcSkinState& Skin() { return m_skin; }
    wxWindow* Client() const;
    CSkinNcArea& NcArea() { return *m_pNc; }
    const wxRect& PictureRect() const { return m_rcPicture; }
    const CPinField& Picture() const { return m_picture; }
    int PictureTimer() const { return m_nPictureTimer; }
    uint32_t TemplateNumber() const { return m_nTemplate; }
    // The client size the template gives, which the content takes once the dialog shows.
    const wxSize& TemplateClientSize() const { return m_sizeTemplate; }

protected:
    CPinField m_picture;
    wxRect m_rcPicture{kNoPicture, 0, 0, 0};
    int m_nPictureTimer = 0;

private:
    void OnInit(wxInitDialogEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnClientPaint(wxPaintEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnShown(wxShowEvent& event);
    // Raises the shown dialog over its owner and, unless one of its controls has it already,
    // gives the keyboard to its first control that takes it.
    void Present();
    void DrawPicture(wxDC& dc);
    void BindEditFocus(wxWindow* pParent);

    uint32_t m_nTemplate;
    wxWindow* m_pParentWnd;
    wxBrush m_editBrush;
    wxBrush m_backBrush;
    NcSkinState m_skin;
    std::unique_ptr<CSkinNcArea> m_pNc;
    wxTimer m_timer;
    wxSize m_sizeTemplate;
    int32_t m_nStyleListener = 0;
};

// The first shown, enabled control below pParent, in creation order, that takes the keyboard.
wxWindow* FirstFocusable(wxWindow* pParent);
// Raises every running modal dialog (outermost first) over the windows they disable: a window
// that raises itself while one runs must not cover it.
void RaiseModalDialogs();

// Fills the control's rectangle with black and draws a one-pixel frame just outside it with the
// style's pens: raised, the top and left lines "DIALOGHIGHLIGHT" and the right and bottom lines
// "DIALOGSHADOW"; sunken, swapped. dc paints the control's parent; nothing without the control.
void DrawDlgItemFrame(wxDC& dc, wxWindow* pDialog, int nId, bool bRaised);
