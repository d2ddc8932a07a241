/*
 * Fills the exit dialog after the base class's initialisation; a missing question string leaves
 * the text empty.
 */
#include "app/EndAppDlg.h"

#include "base/text/TextTools.h"

bool CEndAppDlg::OnInitDialog(IDialogView& view) {
    bool bResult = CModalDlg::OnInitDialog(view);
    view.SetText(kEndAppTextControl, LoadResourceString(kEndAppString).value_or(""));
    view.StartPinPicture("ENDAPP", 20, 20);
    return bResult;
}
