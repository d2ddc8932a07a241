#pragma once

// The transfer progress dialog's window: modeless, one per job of the transfer monitor.
#include <functional>
#include <memory>

#include <wx/weakref.h>

#include "base/ports/ShellPort.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

class wxGauge;

class CXferProgressDlg : public CveltoDialog {
public:
    CXferProgressDlg(int32_t nFlags, XferJob* pJob, wxWindow* pOwner,
                     std::function<void()> fnClosed);
    ~CXferProgressDlg() override;

    bool OnInitDialog() override;
    // 0x465: 1, or 0 without a job or for a job of neither kind.
    int Refresh();
    // 0x467: taken and ignored.
    int OnIgnored() { return 1; }
    // The job forgets the dialog, the dialog the job, and the monitor entry the dialog.
    void Detach();

    XferJob* Job() const { return m_pJob; }

private:
    void OnCancel(wxCommandEvent& event);
    void OnCloseBox(wxCloseEvent& event);
    void SetControlText(int nId, const std::string& strText);

    bool m_bInitDone = false;
    int32_t m_nFlags;
    XferJob* m_pJob;
    std::function<void()> m_fnClosed;
    // What the worker's refresh finds on the main queue: null once the window is gone.
    std::shared_ptr<CXferProgressDlg*> m_pSelf;
};

// Opens the dialog as the windows' port does (for tests: the dialog behind the handle).
std::shared_ptr<IXferProgressWindow> OpenXferProgressDlg(int32_t nFlags, XferJob* pJob,
                                                         void* pOwnerWindow,
                                                         std::function<void()> fnClosed);
CXferProgressDlg* XferProgressDlgOf(const std::shared_ptr<IXferProgressWindow>& pWindow);
