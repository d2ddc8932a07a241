/*
 * Turns a host name into its first address, either by a blocking lookup under the wait cursor or
 * by a background lookup whose answer comes back as a notice. CHostSearch goes from LookingUp to
 * Resolved, Failed or Cancelled and accepts a notice only while in LookingUp. ResolveHostName
 * chooses the way and falls back to the blocking lookup when no dialog function is installed.
 */
#include "net/HostSearch.h"

#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "base/errors/LogFile.h"
#include "base/ports/ToolkitPort.h"
#include "base/ports/WaitCursor.h"

namespace {

std::mutex g_dialogLock;
std::shared_ptr<const HostSearchDialogFn> g_pDialog;

HostSearchDialogFn CurrentDialog() {
    std::lock_guard lock(g_dialogLock);
    // The function is copied out under the lock, so a dialog that stays open for long runs without
    // holding it, and a replacement made meanwhile does not disturb that run.
    return g_pDialog ? *g_pDialog : HostSearchDialogFn{};
}

// The first address of a received entry; an entry without one cannot be read.
uint32_t FirstAddress(const platform::CHostEntry& entry) {
    if (entry.addresses.empty()) throw std::runtime_error("host entry without an address");
    return entry.addresses.front();
}

}  // namespace

CHostSearch::CHostSearch(std::string strName) : m_strName(std::move(strName)) {}

CHostSearch::~CHostSearch() {
    if (m_pLookup) m_pLookup->Cancel();
}

void CHostSearch::Start(NoticeFn fnNotice, platform::CTaskQueue* pQueue) {
    // A lookup still under way is cancelled first, so that only the newest one reports.
    if (m_pLookup) m_pLookup->Cancel();
    m_nResult = NoAddress;
    m_state = EState::LookingUp;
    m_pLookup = platform::CHostLookup::Start(
        m_strName,
        [fnNotice = std::move(fnNotice)](const platform::CHostAnswer& answer) {
            fnNotice(HostLookupNoticeParam(answer.nError), answer.entry);
        },
        kHostLookupDoneMessage, pQueue);
}

bool CHostSearch::OnLookupDone(uint32_t nParam, const platform::CHostEntry& entry) {
    if (m_state != EState::LookingUp) return false;
    // Whatever brought the notice, no second one comes.
    if (m_pLookup) m_pLookup->Cancel();
    m_pLookup.reset();
    // The error comes back out of the high half: 0x2AF90000 gives 0x2AF9. Zero means that the
    // entry holds the answer.
    if (uint32_t nError = HostLookupNoticeError(nParam)) {
        DebugLogF("socket error 0x%x in CHostSearchDlg\n", nError);
        m_nResult = NoAddress;
    } else {
        try {
            m_nResult = FirstAddress(entry);
        } catch (const std::exception&) {
            DebugLogText("C HOSTENT\n");
            m_nResult = NoAddress;
        }
    }
    // The state follows from the address alone, so a lookup error and an entry without an address
    // both end as Failed.
    m_state = m_nResult == NoAddress ? EState::Failed : EState::Resolved;
    return true;
}

void CHostSearch::Cancel() {
    m_nResult = NoAddress;
    if (m_pLookup) m_pLookup->Cancel();
    m_pLookup.reset();
    m_state = EState::Cancelled;
}

uint32_t ResolveHostName(const std::string& strName, uint32_t /*nTimeOut*/, bool bDialog) {
    if (bDialog) {
        if (HostSearchDialogFn fnDialog = CurrentDialog()) return fnDialog(strName);
    }
    platform::CHostAnswer answer;
    {
        CWaitCursor wait;
        answer = platform::HostByName(strName);
    }
    if (answer.nError != 0 || answer.entry.addresses.empty()) return NoAddress;
    return answer.entry.addresses.front();
}

HostSearchDialogFn SetHostSearchDialog(HostSearchDialogFn fnDialog) {
    auto pNew = std::make_shared<const HostSearchDialogFn>(std::move(fnDialog));
    std::lock_guard lock(g_dialogLock);
    std::shared_ptr<const HostSearchDialogFn> pOld = std::exchange(g_pDialog, std::move(pNew));
    return pOld ? *pOld : HostSearchDialogFn{};
}
