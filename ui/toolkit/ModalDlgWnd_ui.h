#pragma once

// The window runner of the toolkit's template dialogs: shows a CModalDlg's dialog template and
// passes its buttons, edits, activation and close box to the dialog's logic.
#include <wx/dialog.h>
#include <wx/timer.h>

#include <cstdint>
#include <string>

#include "ui/toolkit/ModalDlg.h"

// A plain dialog that loads a template, made as the skinned dialog is: constructed with its
// template and parent, created by Create.
class CPlainTemplateDialog : public wxDialog {
public:
    CPlainTemplateDialog(uint32_t nTemplate, wxWindow* pParent)
        : m_nTemplate(nTemplate), m_pParentWnd(pParent) {}
    bool Create(std::string* pstrError = nullptr);

private:
    uint32_t m_nTemplate;
    wxWindow* m_pParentWnd;
};

// The dialog the template dialogs are shown on.
using CModalDlgBase = CPlainTemplateDialog;

class CModalDlgWnd : public CModalDlgBase, public IDialogView, public IMessagePictureHost {
public:
    CModalDlgWnd(CModalDlg& dlg, wxWindow* pParent);
    ~CModalDlgWnd() override;

    // The dialog's result; Cancel when its template does not load (written to the trace log).
    int Run();

    // IDialogView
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
    IMessagePictureHost* PictureHost() override { return this; }
    void RedrawPicture() override;
    void End(int nResult) override;
    bool Ended() const override { return m_nResult != 0; }

    // IMessagePictureHost
    CPinField& PicturePinField() override { return m_picture; }
    void SetPictureRect(int32_t x, int32_t y, int32_t cx, int32_t cy) override;
    void CenterPicture() override;
    void StartTimer(uint32_t nId, int32_t nInterval) override;

    // The control of a template number (1 and 2 are OK and Cancel); null when there is none.
    wxWindow* Control(int nId) const;

private:
    void OnButton(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnShowInit(wxInitDialogEvent& event);
    // Leaves the modal loop once a handler ended the dialog.
    void EndWhenDone();

    CModalDlg& m_dlg;
    int m_nResult = 0;
    int m_nFocus = 0;
    CPinField m_picture;
    wxRect m_rcPicture;
    wxTimer m_timer;
};

// The runner every DoModal uses in the program; dialogs are parented to the dialog running
// above them, else to the application's top window.
class CWxModalRunner : public IModalRunner {
public:
    int Run(CModalDlg& dlg) override;
};

// Installs CWxModalRunner, the message dialogs behind ProblemDlg and the file functions, and
// base's message box on wxMessageDialog. RemoveToolkitDialogs takes them out again.
void InstallToolkitDialogs();
void RemoveToolkitDialogs();

// The wxMessageDialog style of a box type of base/ErrorReport.h (buttons and icon), and the
// box's answer for what the dialog returned.
long MessageBoxWxStyle(uint32_t nType);
int MessageBoxAnswer(uint32_t nType, int nWxAnswer);
// Shows the box on the main thread (a caller elsewhere waits) and answers as base expects.
int ShowWxMessageBox(const std::string& strText, const std::string& strCaption, uint32_t nType);
