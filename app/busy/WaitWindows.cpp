#include "app/busy/WaitWindows.h"

#include "base/errors/LogFile.h"
#include "base/settings/UserSettings.h"

CWaitWindows::CWaitWindows(std::unique_ptr<IWaitLink> pLink) : m_pLink(std::move(pLink)) {
    m_pLink->SetCancelSink([this](EEntryCancel action) { OnEntryCancel(action); });
}

// The link's reader goes first: it may still call in.
CWaitWindows::~CWaitWindows() { m_pLink.reset(); }

void CWaitWindows::OnEntryCancel(EEntryCancel) {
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

bool CWaitWindows::StartWindow(EWaitMsg nCreate) {
    if (!m_pLink->Launch()) return false;
    // A timed wait on the process's answer, where the original polled the clock.
    return Send(nCreate, kWaitStartMs) == 1;
}

bool CWaitWindows::EndWindow(EWaitMsg nDestroy, bool bOtherExists) {
    m_pLink->SetPriority(kWaitAboveNormal);
    const bool bDestroyed = Send(nDestroy, kWaitDestroyMs).has_value();
    // The window's end is the process's end once the other window is gone too.
    if (bOtherExists) return bDestroyed;
    return m_pLink->Close(kWaitExitMs) && bDestroyed;
}

// ---- the busy window ----

int CWaitWindows::StartBusy() {
    m_bBusyExists = StartWindow(EWaitMsg::BusyCreate);
    if (!m_bBusyExists) {
        DebugLogText("No init CBusyWnd\n");
        // A process without a window would only be left behind.
        if (!m_bEntryExists) m_pLink->Close(0);
        return 1;
    }
    m_pLink->SetPriority(kWaitLowest);
    return 1;
}

int CWaitWindows::ExitBusy() {
    if (!m_bBusyExists) return 1;
    const bool bEnded = EndWindow(EWaitMsg::BusyDestroy, m_bEntryExists);
    m_bBusyExists = false;
    m_bBusyShown = false;
    if (!bEnded) DebugLogText("F ExitBusy\n");
    return 1;
}

bool CWaitWindows::ShowBusy(const std::optional<std::string>& text, uint32_t nTextId,
                            uint32_t nFlags) {
    if (!UserSettings().m_bBusyWindow || m_bBusyShown || !m_bBusyExists) return false;
    m_bBusyShown = true;
    m_pLink->SetPriority(kWaitBelowNormal);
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
    if (pnFlags && m_bBusyExists) *pnFlags = m_nFlags;
    if (!m_bBusyShown || !m_bBusyExists) return 0;
    m_bBusyShown = false;
    if (std::optional<int32_t> nSteps = Send(EWaitMsg::BusyHide)) m_nLastSteps = *nSteps;
    m_pLink->SetPriority(kWaitLowest);
    return 1;
}

int CWaitWindows::SetBusyText(const std::string& strText) {
    if (!m_bBusyExists) return 1;
    m_pLink->SetPriority(kWaitNormal);
    const std::optional<int32_t> nAnswer = Send(EWaitMsg::BusyText, kWaitSendMs, 0, strText);
    m_pLink->SetPriority(kWaitLowest);
    return nAnswer.value_or(0);
}

void CWaitWindows::CenterBusy(const std::array<int32_t, 4>& rect) {
    if (!m_bBusyExists) return;
    CWaitMsg msg;
    msg.nKind = EWaitMsg::BusyCenter;
    msg.rect = rect;
    m_pLink->Send(msg, kWaitSendMs);
}

// ---- the entry-wait dialog ----

int CWaitWindows::StartEntryWait() {
    if (UserSettings().m_bTransitUI) return 1;
    m_bEntryExists = StartWindow(EWaitMsg::EntryCreate);
    if (!m_bEntryExists) {
        DebugLogText("Couldn't init CEntryWaitDlg!\n");
        if (!m_bBusyExists) m_pLink->Close(0);
    }
    m_pLink->SetPriority(kWaitLowest);
    m_bEntryShown = false;
    return 1;
}

int CWaitWindows::ExitentryWait() {
    if (UserSettings().m_bTransitUI || !m_bEntryExists) return 1;
    const bool bEnded = EndWindow(EWaitMsg::EntryDestroy, m_bBusyExists);
    m_bEntryExists = false;
    m_bEntryShown = false;
    if (!bEnded) DebugLogText("C ExitentryWait\n");
    return 1;
}

int CWaitWindows::ShowEntryWait(const std::string& strText) {
    if (UserSettings().m_bTransitUI || m_bEntryShown) return 0;
    m_nEntryCancelled = 0;
    m_bEntryShown = true;
    // Without the dialog there is nobody to tell.
    if (m_bEntryExists) {
        Send(EWaitMsg::EntryText, kWaitSendMs, 0, strText);
        Send(EWaitMsg::EntryShow);
    }
    return 1;
}

int CWaitWindows::HideEntryWait() {
    if (UserSettings().m_bTransitUI || !m_bEntryShown) return 0;
    if (m_bEntryExists) Send(EWaitMsg::EntryHide);
    m_pLink->SetPriority(kWaitLowest);
    m_bEntryShown = false;
    return 1;
}
