#pragma once

// Turning a host name into an address, with the wait cursor while the system's lookup blocks,
// or through the host search dialog that resolves it in the background and can be cancelled.
// CHostSearch is the dialog's logic without its window.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/HostLookup.h"
#include "platform/net/Socket.h"

// What a name that cannot be resolved gives.
inline constexpr uint32_t NoAddress = platform::kNoAddress;

// The dialog's template, its name field and the completion notice of its lookup.
inline constexpr uint32_t kHostSearchTemplate = 398;
inline constexpr int kHostSearchNameControl = 1179;
inline constexpr uint32_t kHostLookupDoneMessage = 1216;

// The second parameter of the completion notice: the error in the high 16 bits.
inline constexpr uint32_t HostLookupNoticeParam(uint32_t nError) { return nError << 16; }
inline constexpr uint32_t HostLookupNoticeError(uint32_t nParam) { return nParam >> 16; }

class CHostSearch {
public:
    enum class EState { Idle, LookingUp, Resolved, Failed, Cancelled };
    // The completion notice as the dialog receives it: the notice's second parameter and the
    // host entry received.
    using NoticeFn = std::function<void(uint32_t nParam, const platform::CHostEntry& entry)>;

    explicit CHostSearch(std::string strName);
    ~CHostSearch();
    CHostSearch(const CHostSearch&) = delete;
    CHostSearch& operator=(const CHostSearch&) = delete;

    const std::string& Name() const { return m_strName; }
    uint32_t Result() const { return m_nResult; }
    EState State() const { return m_state; }

    // Starts the background lookup; its answer comes as fnNotice on the queue's thread (the
    // main thread's unless given), with message 1216.
    void Start(NoticeFn fnNotice, platform::CTaskQueue* pQueue = nullptr);
    // The completion notice. True when the dialog ends now (with OK); a notice that comes
    // when no lookup is under way (the dialog ended) changes nothing and answers false.
    bool OnLookupDone(uint32_t nParam, const platform::CHostEntry& entry);
    // Cancel: the result is NoAddress at once and the lookup's answer is dropped.
    void Cancel();

private:
    std::string m_strName;
    uint32_t m_nResult = NoAddress;
    EState m_state = EState::Idle;
    std::shared_ptr<platform::CHostLookup> m_pLookup;
};

// The name's first address, or NoAddress. nTimeOut is not used by either way. With bDialog the
// host search dialog runs modally when the user interface has installed it; without one (no
// windows, as in trolm) the name is looked up as without the dialog.
uint32_t ResolveHostName(const std::string& strName, uint32_t nTimeOut, bool bDialog);

// The modal host search dialog; the windowed start installs it. Returns the one it replaced.
using HostSearchDialogFn = std::function<uint32_t(const std::string& strName)>;
HostSearchDialogFn SetHostSearchDialog(HostSearchDialogFn fnDialog);
