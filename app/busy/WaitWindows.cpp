/*
 * Drives the busy window and the entry-wait dialog by sending messages over the link and keeping
 * the client's own record of what exists and what is shown. A start only posts the create message;
 * the first call that needs the window waits for the answer through ResolveBusy or ResolveEntry.
 * Show, text and hide calls then send and wait, changing the process's priority around them. Both
 * windows share one process, so it is closed only when neither window exists nor is starting.
 */
#include "app/busy/WaitWindows.h"

#include <algorithm>

#include "base/errors/LogFile.h"
#include "base/settings/UserSettings.h"

CWaitWindows::CWaitWindows(std::unique_ptr<IWaitLink> pLink) : m_pLink(std::move(pLink)) {
    // The sink holds this object's pointer, so the link must not call it once the object is gone.
    m_pLink->SetCancelSink([this](EEntryCancel action) { OnEntryCancel(action); });
}

// The link's reader goes first: it may still call in.
CWaitWindows::~CWaitWindows() { m_pLink.reset(); }

void CWaitWindows::OnEntryCancel(EEntryCancel) {
    // The flag is set before the poster runs, so whoever handles the Esc already finds
    // EntryCancelled true. Every kind of action counts alike.
    m_nEntryCancelled = 1;
    if (m_fnPostEsc) m_fnPostEsc();
}

std::optional<int32_t> CWaitWindows::Send(EWaitMsg nKind, int nWaitMs, int32_t nValue,
                                          std::string strText) {
    CWaitMsg msg;
    msg.nKind = nKind;
    msg.nValue = nValue;
    msg.strText = std::move(strText);
    return m_pLink->Send(msg, nWaitMs);
}

// Records a pending start only when the message really went out. The time limit runs from here,
// not from the later wait.
bool CWaitWindows::PostStart(EWaitMsg nCreate, CPendingStart& start) {
    if (!m_pLink->Launch()) return false;
    CWaitMsg msg;
    msg.nKind = nCreate;
    const uint32_t nSeq = m_pLink->Post(msg);
    if (!nSeq) return false;
    std::lock_guard lock(m_startMutex);
    start = {true, nSeq, std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitStartMs)};
    return true;
}

namespace {

// A timed wait on the process's answer, where the original polled the clock.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // With 8000 ms for a start, a window first needed after 3000 ms is waited for up to 5000 ms
    // more; after 9000 ms the result is 0, not negative.
    return int(std::max<int64_t>(0, left.count()));
}

}  // namespace

void CWaitWindows::ResolveBusy() {
    // Held during the wait, so a second caller blocks until the outcome is known instead of
    // reading an undecided m_bBusyExists.
    std::lock_guard lock(m_startMutex);
    if (!m_busyStart.bPending) return;
    // Cleared before CloseIfIdle can run, which would otherwise take this start as still under way
    // and keep the process.
    m_busyStart.bPending = false;
    // No answer compares unequal to 1, so a timeout counts as a failed start just like an answer
    // of 0.
    m_bBusyExists = m_pLink->Await(m_busyStart.nSeq, RemainingMs(m_busyStart.deadline)) == 1;
    if (!m_bBusyExists) {
        DebugLogText("No init CBusyWnd\n");
        CloseIfIdle();
        return;
    }
    m_pLink->SetPriority(kWaitLowest);
}

void CWaitWindows::ResolveEntry() {
    std::lock_guard lock(m_startMutex);
    if (!m_entryStart.bPending) return;
    m_entryStart.bPending = false;
    m_bEntryExists = m_pLink->Await(m_entryStart.nSeq, RemainingMs(m_entryStart.deadline)) == 1;
    if (!m_bEntryExists) {
        DebugLogText("Couldn't init CEntryWaitDlg!\n");
        CloseIfIdle();
    }
    m_pLink->SetPriority(kWaitLowest);
}

// Under m_startMutex.
void CWaitWindows::CloseIfIdle() {
    // A process without a window would only be left behind.
    if (!m_bBusyExists && !m_bEntryExists && !m_busyStart.bPending && !m_entryStart.bPending)
        m_pLink->Close(0);
}

// May block for what is left of the start limit on the first call after a start; later calls just
// read the flag.
bool CWaitWindows::BusyExists() {
    ResolveBusy();
    return m_bBusyExists;
}

bool CWaitWindows::EntryWaitExists() {
    ResolveEntry();
    return m_bEntryExists;
}

bool CWaitWindows::EndWindow(EWaitMsg nDestroy, bool bOtherExists) {
    m_pLink->SetPriority(kWaitAboveNormal);
    const bool bDestroyed = Send(nDestroy, kWaitDestroyMs).has_value();
    // The window's end is the process's end once the other window is gone too.
    if (bOtherExists) return bDestroyed;
    // Close comes first in the expression so that it runs even when the destroy went unanswered.
    // At worst the two waits add up to 3000 + 8000 = 11000 ms.
    return m_pLink->Close(kWaitExitMs) && bDestroyed;
}

// ---- the busy window ----

int CWaitWindows::StartBusy() {
    // A failed start still returns 1; callers learn of it from BusyExists.
    if (!PostStart(EWaitMsg::BusyCreate, m_busyStart)) {
        DebugLogText("No init CBusyWnd\n");
        std::lock_guard lock(m_startMutex);
        CloseIfIdle();
    }
    return 1;
}

int CWaitWindows::ExitBusy() {
    if (!BusyExists()) return 1;
    // EntryWaitExists settles a pending entry-wait start first, so the process is not closed while
    // that dialog is still coming up.
    const bool bEnded = EndWindow(EWaitMsg::BusyDestroy, EntryWaitExists());
    m_bBusyExists = false;
    m_bBusyShown = false;
    if (!bEnded) DebugLogText("F ExitBusy\n");
    return 1;
}

bool CWaitWindows::ShowBusy(const std::optional<std::string>& text, uint32_t nTextId,
                            uint32_t nFlags) {
    // The cheap tests come first, as BusyExists may wait. A second begin while shown is refused
    // and leaves the first one's text and flags alone.
    if (!UserSettings().m_bBusyWindow || m_bBusyShown || !BusyExists()) return false;
    m_bBusyShown = true;
    m_pLink->SetPriority(kWaitBelowNormal);
    // A given text wins over an id, and an id over the default title. Send waits for the answer,
    // so this is handled before the show below unless it times out.
    if (text)
        Send(EWaitMsg::BusyText, kWaitSendMs, 0, *text);
    else if (nTextId != 0)
        Send(EWaitMsg::BusyTextId, kWaitSendMs, int32_t(nTextId));
    else
        Send(EWaitMsg::BusyDefaultTitle, kWaitSendMs, 0);
    m_nFlags = nFlags;
    Send(EWaitMsg::BusyShow, kWaitSendMs, int32_t(nFlags));
    return true;
}

int CWaitWindows::BeginBusy(uint32_t nTextId, uint32_t nFlags) {
    return ShowBusy(std::nullopt, nTextId, nFlags) ? 1 : 0;
}

int CWaitWindows::BeginBusyText(const std::string& strText, uint32_t nFlags) {
    return ShowBusy(strText.empty() ? std::nullopt : std::optional(strText), 0, nFlags) ? 1 : 0;
}

int CWaitWindows::EndBusy(uint32_t* pnFlags) {
    // Filled in even when the window is not shown, with the flags of the last successful show, or
    // 0 if there was none.
    if (pnFlags && BusyExists()) *pnFlags = m_nFlags;
    if (!m_bBusyShown || !BusyExists()) return 0;
    m_bBusyShown = false;
    // Without an answer the earlier step count stays.
    if (std::optional<int32_t> nSteps = Send(EWaitMsg::BusyHide)) m_nLastSteps = *nSteps;
    m_pLink->SetPriority(kWaitLowest);
    return 1;
}

int CWaitWindows::SetBusyText(const std::string& strText) {
    if (!BusyExists()) return 1;
    m_pLink->SetPriority(kWaitNormal);
    const std::optional<int32_t> nAnswer = Send(EWaitMsg::BusyText, kWaitSendMs, 0, strText);
    m_pLink->SetPriority(kWaitLowest);
    // 1 comes back when there is no window, but 0 when the window exists and did not answer in
    // time.
    return nAnswer.value_or(0);
}

void CWaitWindows::CenterBusy(const std::array<int32_t, 4>& rect) {
    if (!BusyExists()) return;
    CWaitMsg msg;
    msg.nKind = EWaitMsg::BusyCenter;
    msg.rect = rect;
    // Goes to the link directly because the Send helper has no parameter for a rectangle.
    m_pLink->Send(msg, kWaitSendMs);
}

// ---- the entry-wait dialog ----

int CWaitWindows::StartEntryWait() {
    if (UserSettings().m_bTransitUI) return 1;
    if (!PostStart(EWaitMsg::EntryCreate, m_entryStart)) {
        DebugLogText("Couldn't init CEntryWaitDlg!\n");
        std::lock_guard lock(m_startMutex);
        CloseIfIdle();
    }
    m_bEntryShown = false;
    return 1;
}

int CWaitWindows::ExitentryWait() {
    if (UserSettings().m_bTransitUI || !EntryWaitExists()) return 1;
    const bool bEnded = EndWindow(EWaitMsg::EntryDestroy, BusyExists());
    m_bEntryExists = false;
    m_bEntryShown = false;
    if (!bEnded) DebugLogText("C ExitentryWait\n");
    return 1;
}

int CWaitWindows::ShowEntryWait(const std::string& strText) {
    if (UserSettings().m_bTransitUI || m_bEntryShown) return 0;
    m_nEntryCancelled = 0;
    // Set even when the dialog does not exist, so the matching HideEntryWait still returns 1.
    m_bEntryShown = true;
    // Without the dialog there is nobody to tell.
    if (EntryWaitExists()) {
        // The text goes ahead of the show, so the dialog does not appear with an earlier one.
        Send(EWaitMsg::EntryText, kWaitSendMs, 0, strText);
        Send(EWaitMsg::EntryShow);
    }
    return 1;
}

int CWaitWindows::HideEntryWait() {
    if (UserSettings().m_bTransitUI || !m_bEntryShown) return 0;
    // Existence is asked again because the dialog may never have started, and the shown flag does
    // not tell.
    if (EntryWaitExists()) Send(EWaitMsg::EntryHide);
    m_pLink->SetPriority(kWaitLowest);
    m_bEntryShown = false;
    return 1;
}
