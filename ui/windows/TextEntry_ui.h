#pragma once

// The chat entry bar: a panel from template 418 at the bottom of the main frame or of a log
// frame, with the history edit 101 beside the send button (TextEntry.h holds its rules). Keys of
// its accelerator table 128 are tried before the bar's children see them; Enter and the send
// button give the bar's OK, which the owner handles. Main thread only.
#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/windows/TextEntry.h"

// Loads the dialog template nTemplate, a panel named by its number, into pPanel as a child of
// pParent and numbers its controls; the template is loaded for this panel and forgotten again.
// false with the reason in pstrError.
bool LoadPanelTemplate(wxPanel* pPanel, wxWindow* pParent, uint32_t nTemplate,
                       std::string* pstrError);

class CHistoryEdit;
class CLogView;
class wxKeyEvent;

class CTextEntry : public wxPanel {
public:
    CTextEntry() = default;
    ~CTextEntry() override;

    // Loads template 418 as a child of pParent with the id and makes the history edit; false
    // (nothing made) when the template is missing.
    bool Create(wxWindow* pParent, int nId = kTextEntryBarId, std::string* pstrError = nullptr);

    // The log view the bar belongs to (a log frame's; none for the main frame's bar): its bar
    // hides the send button.
    void SetLogView(CLogView* pView);
    CLogView* LogView() const { return m_pLogView; }
    CHistoryEdit* Edit() const { return m_pEdit; }
    // The owner's handling of OK; without it OK is posted to the parent as the OK button's
    // wxEVT_BUTTON.
    std::function<void()> m_fnOk;

    // Places the edit and the button for the client width (TextEntry.h); nothing without the
    // template's three controls.
    void LayoutControls();
    // The style's colours and fonts on the children.
    void ApplyStyle();
    // The accelerator table 128 on a key: true when it gave a command.
    bool TryAccelerator(const wxKeyEvent& event);
    // The commands of the table: copy, cut, paste, undo on the edit; 32943 to the main frame.
    void RunCommand(int32_t nCommand);

private:
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnOk();

    CHistoryEdit* m_pEdit = nullptr;
    CLogView* m_pLogView = nullptr;
    std::vector<CAccelEntry> m_accel;
};

// The main frame's bar while it lives, and the windows port's calls that reach it.
CTextEntry* MainTextEntry();
CEntryWindowCalls MainBarCalls();
