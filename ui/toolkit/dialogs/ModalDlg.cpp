/*
 * Connects the logic of a dialog to whatever shows it. DoModal hands the dialog to the runner
 * installed with SetModalRunner, and the runner calls back into the handlers, with OnCommand
 * sorting the button numbers among them. CDoneEvent carries a result to a waiting thread, and
 * CalcScrollPos is plain arithmetic without state.
 */
#include "ui/toolkit/dialogs/ModalDlg.h"

#include <algorithm>

namespace {

std::mutex g_runnerMutex;
std::shared_ptr<IModalRunner> g_pRunner;  // guarded by g_runnerMutex

}  // namespace

int CModalDlg::DoModal() {
    // The local pointer keeps the runner alive through the run, even if SetModalRunner replaces it
    // meanwhile.
    std::shared_ptr<IModalRunner> pRunner = ModalRunner();
    return pRunner ? pRunner->Run(*this) : kDlgCancel;
}

bool CModalDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    return true;
}

void CModalDlg::OnCommand(int nId, IDialogView& view) {
    if (nId == kIdOK)
        OnOK(view);
    else if (nId == kIdCancel)
        OnCancel(view);
    else
        OnButton(nId, view);
}

std::shared_ptr<IModalRunner> SetModalRunner(std::shared_ptr<IModalRunner> pRunner) {
    std::lock_guard lock(g_runnerMutex);
    // The replaced runner leaves through the return value, so it is not destroyed under the lock.
    std::swap(g_pRunner, pRunner);
    return pRunner;
}

std::shared_ptr<IModalRunner> ModalRunner() {
    std::lock_guard lock(g_runnerMutex);
    return g_pRunner;
}

void CDoneEvent::Signal(int nResult) {
    {
        std::lock_guard lock(m_mutex);
        if (m_bSignalled) return;
        m_bSignalled = true;
        m_nResult = nResult;
    }
    m_cv.notify_all();
}

int CDoneEvent::Wait() {
    std::unique_lock lock(m_mutex);
    // Testing the flag makes a signal given before the wait count, and keeps a spurious wake-up
    // from ending it.
    m_cv.wait(lock, [this] { return m_bSignalled; });
    return m_nResult;
}

bool CDoneEvent::IsSignalled() const {
    std::lock_guard lock(m_mutex);
    return m_bSignalled;
}

void CalcScrollPos(int nCode, int32_t nThumb, int32_t* pnPos, int32_t nMin, int32_t nMax,
                   int32_t nPage) {
    if (!pnPos) return;
    // 64 bits, so that a page added to a position near the limit cannot overflow.
    int64_t nPos = *pnPos;
    switch (nCode) {
        case kScrollLineUp:
            nPos = std::max<int64_t>(nPos - 1, nMin);
            break;
        case kScrollLineDown:
            nPos = std::min<int64_t>(nPos + 1, nMax);
            break;
        case kScrollPageUp:
            // With nMin 0 and a page of 5, position 10 goes to 4, while position 3 would reach -3
            // and stops at 0.
            nPos = std::max<int64_t>(nPos - nPage - 1, nMin);
            break;
        case kScrollPageDown:
            nPos = std::min<int64_t>(nPos + nPage + 1, nMax);
            break;
        case kScrollThumbPosition:
        case kScrollThumbTrack:
            nPos = nThumb;
            break;
        case kScrollTop:
            nPos = nMin;
            break;
        case kScrollBottom:
            nPos = nMax;
            break;
        default:
            return;
    }
    *pnPos = int32_t(nPos);
}
