#pragma once

// The editable address box: its items are its history, saved with the text of its edit part; its
// Return comes as a text-enter event.
// Given a history name it is the user's address box, which the activation loads and the log-out
// saves (HistoryEdit.h); going, it saves the history without emptying it.
#include <wx/combobox.h>

#include <string>
#include <string_view>

#include "app/frame/HistoryEdit.h"

class CAddressCombo : public wxComboBox, public IHistoryField {
public:
    CAddressCombo(wxWindow* pParent, wxWindowID nId, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
    ~CAddressCombo() override;

    // The items are not touched; 1.
    int SetHistoryFile(std::string_view strName);
    void AddItem(std::string_view text);
    // The list emptied first; see LoadAddressHistory.
    int LoadHistory() override;
    // See SaveAddressHistory; with nClear the list is emptied after a save. 0 without a user.
    int SaveHistory(int nClear) override;

    const std::string& HistoryName() const { return m_strName; }

private:
    void ClearList();

    std::string m_strName;
};
