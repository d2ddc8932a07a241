#pragma once

// The host search dialog (template 398): shows the host name, resolves it in the background
// and ends with OK when the answer came, or with Cancel, which drops the answer.
#include <cstdint>
#include <string>

#include "net/HostSearch.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

class CHostSearchDlg : public CveltoDialog {
public:
    CHostSearchDlg(const std::string& strName, wxWindow* pParent,
                   platform::CTaskQueue* pQueue = nullptr);

    // The address found, NoAddress until then and after an error or Cancel.
    uint32_t Result() const { return m_search.Result(); }
    const CHostSearch& Search() const { return m_search; }

    // Shows the name in control 1179 and starts the lookup.
    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;
    // Message 1216, the completion of the lookup; ignored once the dialog has ended.
    void OnLookupDone(uint32_t nParam, const platform::CHostEntry& entry);

private:
    void OnCancel(wxCommandEvent& event);

    CHostSearch m_search;
    platform::CTaskQueue* m_pQueue;
};

// Runs the dialog modally over the application's top window and answers its result; called on
// another thread, it runs the dialog on the main thread and waits (NoAddress when the main queue
// has closed).
uint32_t RunHostSearchDialog(const std::string& strName);
