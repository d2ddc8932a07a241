/*
 * Fills the admit question from the stored refusal text and the caller's two names, and reads the
 * controls back at either end. Only refusing stores the text.
 */
#include "app/chat/AdmitVisitorDlg.h"

#include "base/settings/Registry.h"

bool CAdmitVisitorDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    m_strRefuseText = RegGetString(kAdmitSection, kAdmitRefuseKey, "");
    view.SetText(kAdmitRefuseTextId, m_strRefuseText.substr(0, kAdmitRefuseTextMax));
    view.SetText(kAdmitSpaceNameId, m_strSpaceName);
    view.SetText(kAdmitVisitorNameId, m_strVisitorName);
    view.StartMessagePicture(kAdmitPicture);
    // The focus stays where the skinned set-up left it.
    return false;
}

void CAdmitVisitorDlg::ReadControls(IDialogView& view) {
    m_strRefuseText = view.Text(kAdmitRefuseTextId).substr(0, kAdmitRefuseTextMax);
    m_strSpaceName = view.Text(kAdmitSpaceNameId);
    m_strVisitorName = view.Text(kAdmitVisitorNameId);
}

void CAdmitVisitorDlg::OnOK(IDialogView& view) {
    ReadControls(view);
    view.End(kDlgOK);
}

void CAdmitVisitorDlg::OnCancel(IDialogView& view) {
    // The controls are read first, because this refreshes m_strRefuseText; otherwise the text from
    // the opening would be stored again.
    ReadControls(view);
    RegPutString(kAdmitSection, kAdmitRefuseKey, m_strRefuseText);
    view.End(kDlgCancel);
}
