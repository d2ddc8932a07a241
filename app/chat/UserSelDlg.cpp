/*
 * Runs the choice of a user: RunUserChoiceDlg gives the names to a dialog, DoModal runs it on the
 * installed runner or else the base class's, and OnOK leaves the selected name for the caller.
 */
#include "app/chat/UserSelDlg.h"

#include <mutex>

namespace {

std::mutex g_runnerMutex;
std::shared_ptr<IModalRunner> g_pWndRunner;  // guarded by g_runnerMutex

}  // namespace

int CUserSelDlg::DoModal() {
    std::shared_ptr<IModalRunner> pRunner;
    {
        // The lock covers only the copying, since Run lasts as long as the dialog. The copy keeps
        // the runner alive if another is installed meanwhile.
        std::lock_guard lock(g_runnerMutex);
        pRunner = g_pWndRunner;
    }
    return pRunner ? pRunner->Run(*this) : CModalDlg::DoModal();
}

bool CUserSelDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    // A template without the list shows an empty dialog: the view ignores a missing control.
    for (const std::string& strName : m_names) view.ListAdd(kUserSelListId, strName);
    return true;
}

void CUserSelDlg::OnOK(IDialogView& view) {
    const int32_t nSel = view.ListSelection(kUserSelListId);
    if (nSel != kListNone)
        m_strChosen = view.ListText(kUserSelListId, nSel).substr(0, kUserSelNameMax);
    view.End(kDlgOK);
}

void SetUserSelWndRunner(std::shared_ptr<IModalRunner> pRunner) {
    std::lock_guard lock(g_runnerMutex);
    g_pWndRunner = std::move(pRunner);
}

std::optional<std::string> RunUserChoiceDlg(const std::vector<std::string>& names) {
    CUserSelDlg dlg;
    dlg.m_names = names;
    if (dlg.DoModal() != kDlgOK) return std::nullopt;
    return dlg.m_strChosen;
}
