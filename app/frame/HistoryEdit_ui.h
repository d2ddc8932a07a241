#pragma once

// The chat entry line: a one-line edit that recalls its earlier lines with Up and Down and lets
// the "__TextInsert" FUNCTION decide on F3 whether the clipboard is pasted. Its history follows
// the user (HistoryEdit.h); going, it saves the history without emptying it.
#include <wx/textctrl.h>

#include <string>
#include <string_view>

#include "app/frame/HistoryEdit.h"

class CHistoryEdit : public wxTextCtrl {
public:
    // A visible edit with a sunken edge that scrolls its text sideways; Enter is passed on as
    // wxEVT_TEXT_ENTER.
    CHistoryEdit(wxWindow* pParent, wxWindowID nId, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
    ~CHistoryEdit() override;

    int SetHistoryFile(std::string_view strName) { return m_history.SetHistoryFile(strName); }
    int AddLine(std::string_view text) { return m_history.AddLine(text); }
    int LoadHistory() { return m_history.LoadHistory(); }
    int SaveHistory(int nClear) { return m_history.SaveHistory(nClear); }
    CEditHistory& History() { return m_history; }

    // The text in the program's 8-bit characters.
    std::string Text() const;
    void SetText(std::string_view text);

    // The keys the field handles itself: Up, Down, F3. True when the key was one of them.
    bool HandleKey(int nKeyCode);

private:
    void OnKeyDown(wxKeyEvent& event);

    CEditHistory m_history;
};
