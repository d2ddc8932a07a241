/*
 * Shows the capture device names in a modal dialog and hands back one of them. RunCaptureDeviceDlg
 * creates and shows the dialog, OnInitDialog fills the list, and OK and a double click both end in
 * Take, whose choice is read through Chosen after the dialog closes.
 */
#include "media/video/CaptureDeviceDlg_ui.h"

#include <wx/app.h>
#include <wx/listbox.h>

#include "base/program/AppHooks.h"

CCaptureDeviceDlg::CCaptureDeviceDlg(wxWindow* pParent, std::vector<std::string> names)
    : CveltoDialog(kCaptureDeviceTemplate, pParent), m_names(std::move(names)) {
    Bind(wxEVT_BUTTON, &CCaptureDeviceDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_LISTBOX_DCLICK, &CCaptureDeviceDlg::OnDoubleClick, this, kCaptureDeviceList);
}

bool CCaptureDeviceDlg::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    if (auto* pList = dynamic_cast<wxListBox*>(FindWindow(kCaptureDeviceList))) {
        pList->Clear();
        // Take uses the list position as an index into m_names, so entries go in the same order.
        for (const std::string& strName : m_names) pList->Append(wxString::FromUTF8(strName));
    }
    return true;
}

void CCaptureDeviceDlg::Take() {
    const auto* pList = dynamic_cast<wxListBox*>(FindWindow(kCaptureDeviceList));
    const int nSel = pList ? pList->GetSelection() : wxNOT_FOUND;
    if (nSel != wxNOT_FOUND && size_t(nSel) < m_names.size())
        m_strChosen = m_names[size_t(nSel)];
    else if (!m_names.empty())
        m_strChosen = m_names.front();
    EndModal(wxID_OK);
}

void CCaptureDeviceDlg::OnOk(wxCommandEvent&) { Take(); }

void CCaptureDeviceDlg::OnDoubleClick(wxCommandEvent&) { Take(); }

bool RunCaptureDeviceDlg(const std::vector<std::string>& names, std::string& strName) {
    wxWindow* pParent = MainFrameWindow.load() && wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    CCaptureDeviceDlg dlg(pParent, names);
    // strName is written only after OK; a failed creation or a cancel leaves it as it was.
    if (!dlg.Create()) return false;
    if (dlg.ShowModal() != wxID_OK) return false;
    strName = dlg.Chosen();
    return true;
}
