/*
 * Fills the whisper dialog's prompt from its target and, on OK, sends the typed line to that
 * target before closing.
 */
#include "actors/world/WhisperDlg.h"

#include "actors/world/InfoCard.h"

bool CWhisperDlg::OnInitDialog(IDialogView& view) {
    CModalDlg::OnInitDialog(view);
    view.SetText(kWhisperPromptId, WhisperPrompt(m_pActor, m_pConnection));
    view.SetFocus(kWhisperTextId);
    return false;
}

void CWhisperDlg::OnOK(IDialogView& view) {
    const std::string strText = view.Text(kWhisperTextId);
    // The connection wins when both targets are set; with neither, the dialog closes without
    // sending.
    if (m_pConnection)
        WhisperToConnection(m_pConnection, strText);
    else if (m_pActor)
        WhisperToActor(m_pActor, strText);
    view.End(kDlgOK);
}

void RunWhisperDlg(CActor* pActor) {
    CWhisperDlg dlg;
    dlg.SetTarget(pActor);
    dlg.DoModal();
}
