#include "net/HostSearchDlg_ui.h"

#include <wx/app.h>

#include "platform/text/Text1252.h"

CHostSearchDlg::CHostSearchDlg(const std::string& strName, wxWindow* pParent,
                               platform::CTaskQueue* pQueue)
    : CveltoDialog(kHostSearchTemplate, pParent), m_search(strName), m_pQueue(pQueue) {
    Bind(wxEVT_BUTTON, &CHostSearchDlg::OnCancel, this, wxID_CANCEL);
}

bool CHostSearchDlg::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    if (wxWindow* pName = FindWindow(kHostSearchNameControl))
        pName->SetLabel(wxString::FromUTF8(platform::AnsiToUtf8(m_search.Name())));
    // The answer comes as a task of the main queue; the search drops it once the dialog has
    // ended, so the task never reaches a dialog that is gone.
    m_search.Start(
        [this](uint32_t nParam, const platform::CHostEntry& entry) { OnLookupDone(nParam, entry); },
        m_pQueue);
    return true;
}

void CHostSearchDlg::OnLookupDone(uint32_t nParam, const platform::CHostEntry& entry) {
    if (!m_search.OnLookupDone(nParam, entry)) return;
    if (IsModal()) EndModal(wxID_OK);
}

void CHostSearchDlg::OnCancel(wxCommandEvent&) {
    m_search.Cancel();
    if (IsModal()) EndModal(wxID_CANCEL);
}

uint32_t RunHostSearchDialog(const std::string& strName) {
    platform::CTaskQueue& main = platform::MainQueue();
    // Script threads ask too: the dialog runs on the main thread while they wait.
    if (!main.RunsOnThisThread()) {
        try {
            return main.Send([&strName] { return RunHostSearchDialog(strName); });
        } catch (const platform::CQueueClosed&) {
            return NoAddress;
        }
    }
    wxWindow* pParent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    CHostSearchDlg dlg(strName, pParent);
    dlg.ShowModal();
    return dlg.Result();
}
