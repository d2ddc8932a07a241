#pragma once

// The source editor's window: a modeless dialog without owner from template 156, with a styled
// text control as the source text (control 184). The editor's logic (script/compiler/SrcEdit.h)
// drives it through ISrcEditView; the window hands its commands, activation and closing back.
// Texts are 1252 outside and UTF-8 inside the control; the logic's offsets count characters,
// CR LF as two, which the control keeps as typed.
#include <memory>
#include <string>

#include <wx/dialog.h>

#include "script/compiler/SrcEdit.h"

class wxStyledTextCtrl;
class wxStyledTextEvent;

// The class of editor windows in the handle table, so that boxes may name them as owners.
inline constexpr uint32_t kSrcEditWindowClass = 0x20000 | 156;

class CSrcEditWnd : public wxDialog {
public:
    // Loads template 156 for the editor; false with a message when it cannot be loaded.
    bool Create(CSrcEditDlg* pEditor, std::string* pstrError = nullptr);
    ~CSrcEditWnd() override;

    wxStyledTextCtrl* Text() const { return m_pText; }
    // The logic has let the window go (closed or shut down): events no longer reach it.
    void Detach() { m_pEditor = nullptr; }
    CSrcEditDlg* Editor() const { return m_pEditor; }
    uint32_t Handle() const { return m_nHandle; }

    // The controls' places for a client area of w by h.
    void LayOut(int w, int h);

private:
    void OnCommand(int nControl);
    void OnClose(wxCloseEvent& event);
    void OnInsertCheck(wxStyledTextEvent& event);
    void OnCharHook(wxKeyEvent& event);

    CSrcEditDlg* m_pEditor = nullptr;
    wxStyledTextCtrl* m_pText = nullptr;
    uint32_t m_nHandle = 0;
};

// The view of the logic on a window; it owns nothing of the window but its destruction.
std::unique_ptr<ISrcEditView> MakeSrcEditView(CSrcEditWnd* pWnd);

// The window of a new editor and its view, shown; null (after a message) when the window's
// template cannot be loaded. The toolkit's windows port hands it to the editor's logic.
std::unique_ptr<ISrcEditView> NewSrcEditView(CSrcEditDlg& editor);

// Installs the editor's console and open requests at start-up.
void InstallSrcEditWindow();
