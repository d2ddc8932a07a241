/*
 * Shows the progress of one transfer job in a modeless window. OpenXferProgressDlg creates the
 * dialog and returns a handle that only refers to it weakly; OnInitDialog hooks the dialog to the
 * job, whose worker then triggers Refresh through the main queue. Closing by the box, by the
 * handle or by destruction goes through Detach, which unhooks the job and calls fnClosed once. The
 * job is not owned and must stay valid until then.
 */
#include "ui/windows/dialogs/XferProgressDlg_ui.h"

#include <wx/gauge.h>
#include <wx/stattext.h>

#include <algorithm>
#include <utility>

#include "base/errors/LogFile.h"
#include "net/xfer/XferJob.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"
#include "platform/threads/TaskQueue.h"
#include "ui/windows/dialogs/XferProgress.h"
#include "ui/windows/WindowsPortImpl.h"

namespace {

// The program's strings are in the ANSI code page, so they are converted to UTF-8 before wxWidgets
// takes them.
wxString ToWx(const std::string& strAnsi) {
    return wxString::FromUTF8(platform::AnsiToUtf8(strAnsi));
}

// Only these kinds have progress to follow; for others the dialog shows its heading but is not
// hooked to the job.
bool IsJobKind(int32_t nFlags) { return (nFlags & (kXferKindUser | kXferKindHttp)) != 0; }

class CXferProgressHandle : public IXferProgressWindow {
public:
    explicit CXferProgressHandle(CXferProgressDlg* pDlg) : m_pDlg(pDlg) {}
    void BringToFront() override {
        if (!m_pDlg) return;
        // A minimised window is restored first, because raising alone would leave it an icon.
        if (m_pDlg->IsIconized()) m_pDlg->Iconize(false);
        m_pDlg->Show();
        m_pDlg->Raise();
    }
    void Close() override {
        if (!m_pDlg) return;
        // Destroy may delete a top-level window only later, so the job is let go at once and not
        // when the destructor runs.
        m_pDlg->Detach();
        m_pDlg->Destroy();
    }
    CXferProgressDlg* Dlg() const { return m_pDlg.get(); }

private:
    // Turns null by itself when the window is deleted, so the handle may outlive the dialog.
    wxWeakRef<CXferProgressDlg> m_pDlg;
};

}  // namespace

CXferProgressDlg::CXferProgressDlg(int32_t nFlags, XferJob* pJob, wxWindow* pOwner,
                                   std::function<void()> fnClosed)
    : CveltoDialog(kXferProgressTemplate, pOwner),
      m_nFlags(nFlags),
      m_pJob(pJob),
      m_fnClosed(std::move(fnClosed)),
      m_pSelf(std::make_shared<CXferProgressDlg*>(this)) {}

CXferProgressDlg::~CXferProgressDlg() {
    *m_pSelf = nullptr;
    // Covers a window destroyed without a close, for instance with its owner. After an earlier
    // Detach this does nothing.
    Detach();
}

bool CXferProgressDlg::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    // Showing the window may ask again; the job is bound once.
    if (std::exchange(m_bInitDone, true)) return true;
    Skin().m_strCaption = platform::ResourceString(kStrXferProgressCaption).value_or("");
    Bind(wxEVT_BUTTON, &CXferProgressDlg::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &CXferProgressDlg::OnCloseBox, this);
    if (m_pJob && IsJobKind(m_nFlags)) {
        if (auto* pBar = dynamic_cast<wxGauge*>(FindWindow(kXferBarId))) {
            // The range is at least 1, even while the total is still 0. The value is clamped to
            // it: 2500 done of 2000 shows 2000, and 500 of 0 shows 1.
            pBar->SetRange(std::max(1, m_pJob->m_nTotal.load()));
            pBar->SetValue(std::clamp(m_pJob->m_nDone.load(), 0, pBar->GetRange()));
        }
        // The worker's refresh reaches the window through the main queue, and only while it
        // lives.
        std::weak_ptr<CXferProgressDlg*> self = m_pSelf;
        // Called by the worker, so it touches no control and only posts a task. It holds a weak
        // pointer, so neither the job nor a waiting task keeps the dialog's marker alive.
        m_pJob->SetProgressWindow([self](XferJob&) {
            platform::MainQueue().Post(
                [self] {
                    // Two tests are needed: lock fails once the dialog's members are gone, and *p
                    // is null as soon as its destructor has begun.
                    if (std::shared_ptr<CXferProgressDlg*> p = self.lock(); p && *p) (*p)->Refresh();
                },
                kMsgXferProgressRefresh);
        });
        SetControlText(kXferPeerId, XferPeerText(*m_pJob));
        SetControlText(kXferFileId, XferFileText(*m_pJob));
        SetControlText(kXferStatusId, XferJobStatusText(*m_pJob));
    }
    SetControlText(kXferHeadingId,
                   platform::ResourceString(XferHeadingString(m_nFlags)).value_or(""));
    return true;
}

// The set-up swaps the template's statics for skinned ones: any control takes its text.
void CXferProgressDlg::SetControlText(int nId, const std::string& strText) {
    wxWindow* pWnd = FindWindow(nId);
    if (auto* pControl = dynamic_cast<wxControl*>(pWnd))
        pControl->SetLabelText(ToWx(strText));
    else if (pWnd)
        pWnd->SetLabel(ToWx(strText));
}

// Returns 1 when the controls were updated, 0 when no job is attached. The range is set again each
// time because the total may have changed since the last call.
int CXferProgressDlg::Refresh() {
    if (!m_pJob || !IsJobKind(m_nFlags)) return 0;
    if (auto* pBar = dynamic_cast<wxGauge*>(FindWindow(kXferBarId))) {
        pBar->SetRange(std::max(1, m_pJob->m_nTotal.load()));
        pBar->SetValue(std::clamp(m_pJob->m_nDone.load(), 0, pBar->GetRange()));
    }
    SetControlText(kXferStatusId, XferJobStatusText(*m_pJob));
    if (wxWindow* pStatus = FindWindow(kXferStatusId)) {
        pStatus->Refresh();
        // Update paints at once instead of waiting for the next paint event.
        pStatus->Update();
    }
    return 1;
}

// Cancel asks the job's worker to stop; the dialog stays to show how it ends.
void CXferProgressDlg::OnCancel(wxCommandEvent&) {
    // Only sets the state; the worker has to notice it. The job stays attached, so its later
    // refreshes still arrive.
    if (m_pJob) m_pJob->m_nState = kXferCancelled;
}

void CXferProgressDlg::OnCloseBox(wxCloseEvent&) {
    Detach();
    Destroy();
}

void CXferProgressDlg::Detach() {
    // The hook is removed while the pointer is still held; after this the dialog no longer reads
    // the job, and a late Refresh returns 0.
    if (m_pJob) m_pJob->SetProgressWindow(nullptr);
    m_pJob = nullptr;
    // The callback is moved to a local and the member cleared before the call, so a Detach from
    // inside fnClosed finds nothing to call again. The explicit clearing matters because a
    // moved-from std::function has no specified content.
    if (std::function<void()> fnClosed = std::move(m_fnClosed)) {
        m_fnClosed = nullptr;
        fnClosed();
    }
}

std::shared_ptr<IXferProgressWindow> OpenXferProgressDlg(int32_t nFlags, XferJob* pJob,
                                                         void* pOwnerWindow,
                                                         std::function<void()> fnClosed) {
    auto* pDlg =
        new CXferProgressDlg(nFlags, pJob, static_cast<wxWindow*>(pOwnerWindow), std::move(fnClosed));
    std::string strError;
    if (!pDlg->Create(&strError)) {
        DebugLogF("E %s\n", strError.c_str());
        // The destructor still runs Detach, so fnClosed is called in this case too, although the
        // caller gets nullptr.
        pDlg->Destroy();
        return nullptr;
    }
    // Called before Show so that the texts and the bar are set when the window appears; a repeated
    // call returns early.
    pDlg->OnInitDialog();
    pDlg->Show();
    return std::make_shared<CXferProgressHandle>(pDlg);
}

// Gives nullptr for a null window, for another implementation of the interface and for a dialog
// already deleted.
CXferProgressDlg* XferProgressDlgOf(const std::shared_ptr<IXferProgressWindow>& pWindow) {
    auto* pHandle = dynamic_cast<CXferProgressHandle*>(pWindow.get());
    return pHandle ? pHandle->Dlg() : nullptr;
}

namespace {

// Runs during static initialisation, so the maker is known before main begins if this object is
// linked in.
[[maybe_unused]] const bool g_bRegistered = (SetXferProgressMaker(&OpenXferProgressDlg), true);

}  // namespace
