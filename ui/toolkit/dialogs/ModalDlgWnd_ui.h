#pragma once

// The window runner of the toolkit's template dialogs: shows a CModalDlg's dialog template and
// passes its buttons, edits, activation and close box to the dialog's logic.

#include <cstdint>
#include <string>

#include "ui/toolkit/dialogs/CveltoDialog_ui.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

// The dialog the template dialogs are shown on.
using CModalDlgBase = CveltoDialog;

class CModalDlgWnd : public CModalDlgBase, public IDialogView {
public:
    CModalDlgWnd(CModalDlg& dlg, wxWindow* pParent);
    ~CModalDlgWnd() override;

    // The dialog's result; Cancel when its template does not load (written to the trace log).
    int Run();

    // IDialogView. The skinned set-up runs as the window shows.
    void SkinnedSetUp() override {}
    void SetTitle(const std::string& strTitle) override;
    void SetSkinCaption(const std::string& strCaption) override;
    void SetText(int nId, const std::string& strText) override;
    std::string Text(int nId) const override;
    void SetChecked(int nId, bool bChecked) override;
    bool IsChecked(int nId) const override;
    void Show(int nId, bool bShow) override;
    void Enable(int nId, bool bEnable) override;
    void SetFocus(int nId) override;
    void BringToFront() override;
    void MakeTopmost() override;
    void SetSystemIcon(int nId, ESystemIcon icon) override;
    void SetIntegerRange(int nId, int32_t nMin, int32_t nMax) override;
    void ReportInvalidInteger(int nId, int32_t nMin, int32_t nMax) override;
    void StartMessagePicture(std::string_view strName) override;
    void StartPinPicture(std::string_view strName, int32_t x, int32_t y) override;
    void RedrawPicture() override;
    void ListReset(int nId) override;
    void ListAdd(int nId, const std::string& strText) override;
    int32_t ListCount(int nId) const override;
    std::string ListText(int nId, int32_t nIndex) const override;
    int32_t ListFind(int nId, const std::string& strText) const override;
    int32_t ListSelection(int nId) const override;
    void ListSelect(int nId, int32_t nIndex) override;
    CRectL ControlRect(int nId) const override;
    void MoveControl(int nId, const CRectL& rc) override;
    CRectL ClientRect() const override;
    void RedrawControl(int nId) override;
    void End(int nResult) override;
    bool Ended() const override { return m_nResult != 0; }

    // The control of a template number (1 and 2 are OK and Cancel); null when there is none.
    wxWindow* Control(int nId) const;

protected:
    // Once the template's controls exist, before the dialog's set-up: a dialog that draws a
    // control itself binds its painting here.
    virtual void OnCreated() {}
    CModalDlg& Dlg() { return m_dlg; }

private:
    void OnButton(wxCommandEvent& event);
    void OnListSelect(wxCommandEvent& event);
    void OnListDblClk(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnShowInit(wxInitDialogEvent& event);
    // Leaves the modal loop once a handler ended the dialog.
    void EndWhenDone();

    CModalDlg& m_dlg;
    int m_nResult = 0;
    int m_nFocus = 0;
};

// The runner every DoModal uses in the program; dialogs are parented to the dialog running
// above them, else to the application's top window.
class CWxModalRunner : public IModalRunner {
public:
    int Run(CModalDlg& dlg) override;
};

// Installs CWxModalRunner, the message dialogs behind ProblemDlg and the file functions, and
// the windowed toolkit port (its message box on wxMessageDialog). RemoveToolkitDialogs takes
// them out again and puts back the port that was installed before.
void InstallToolkitDialogs();
void RemoveToolkitDialogs();

// The wxMessageDialog style of a box type of base/errors/ErrorReport.h (buttons and icon), and the
// box's answer for what the dialog returned.
long MessageBoxWxStyle(uint32_t nType);
int MessageBoxAnswer(uint32_t nType, int nWxAnswer);
// Shows the box on the main thread (a caller elsewhere waits) and answers as base expects.
int ShowWxMessageBox(const std::string& strText, const std::string& strCaption, uint32_t nType);
