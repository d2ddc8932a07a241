/*
 * Moves the address box's items between the list and a history stored under a name. Giving a name
 * also makes this box the program's address entry field, and taking the name away or destroying
 * the box undoes that if the field is still this one.
 */
#include "app/frame/AddressCombo_ui.h"

#include <vector>

#include "ui/toolkit/skin/SkinButton_ui.h"

CAddressCombo::CAddressCombo(wxWindow* pParent, wxWindowID nId, const wxPoint& pos,
                             const wxSize& size)
    : wxComboBox(pParent, nId, wxEmptyString, pos, size, 0, nullptr,
                 wxCB_DROPDOWN | wxTE_PROCESS_ENTER) {}

CAddressCombo::~CAddressCombo() {
    // Has to happen here, while the list and the edit part still exist to be read.
    SaveHistory(0);
    if (AddressEntryField() == this) SetAddressEntryField(nullptr);
}

int CAddressCombo::SetHistoryFile(std::string_view strName) {
    m_strName = std::string(strName);
    // The box with a history is the user's address box; one without keeps none.
    if (!m_strName.empty())
        SetAddressEntryField(this);
    else if (AddressEntryField() == this)
        SetAddressEntryField(nullptr);
    return 1;
}

void CAddressCombo::AddItem(std::string_view text) { Append(SkinWxText(text)); }

int CAddressCombo::LoadHistory() {
    ClearList();
    std::vector<std::string> items;
    const int nResult = LoadAddressHistory(m_strName, items);
    for (const std::string& strItem : items) AddItem(strItem);
    return nResult;
}

int CAddressCombo::SaveHistory(int nClear) {
    std::vector<std::string> items;
    for (unsigned int i = 0; i < GetCount(); ++i) items.push_back(SkinText(GetString(i)));
    // When nothing was saved the list stays, even if emptying was asked for.
    if (!SaveAddressHistory(m_strName, items, SkinText(GetValue()))) return 0;
    if (nClear) ClearList();
    return 1;
}

void CAddressCombo::ClearList() {
    // Only the list: the edit part keeps what it shows.
    const wxString value = GetValue();
    // Clear would empty the edit part too; ChangeValue puts the text back without sending a text
    // event.
    Clear();
    ChangeValue(value);
}
