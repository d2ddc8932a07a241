#include "app/MainLoop_ui.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

#include "app/MainLoop.h"

// Lives on the main thread; the wake hook reaches it from any thread through the shared gate,
// which Close empties before the driver goes.
class CMainLoop::CDriver : public wxEvtHandler {
public:
    CDriver(platform::CTaskQueue& queue, platform::CTimerService& timers)
        : m_queue(queue), m_timers(timers), m_timer(this) {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            m_timers.RunDue();
            Rearm();
        });
        if (wxTheApp) wxTheApp->Bind(wxEVT_IDLE, &CDriver::OnIdle, this);
    }
    ~CDriver() override {
        if (wxTheApp) wxTheApp->Unbind(wxEVT_IDLE, &CDriver::OnIdle, this);
        m_timer.Stop();
    }

    // Any thread: one round is asked for until it has started.
    void Wake() {
        if (!m_bScheduled.exchange(true)) CallAfter([this] { RunRound(); });
    }

    void RunRound() {
        m_bScheduled = false;
        try {
            m_queue.RunPending();
        } catch (...) {
            // Without a failure hook the rest of the round waits for the next.
            Wake();
        }
        Rearm();
    }

private:
    void OnIdle(wxIdleEvent& event) {
        // A timer set by any handler is seen here.
        Rearm();
        event.Skip();
    }
    void Rearm() {
        std::optional<uint64_t> nDue = m_timers.NextDue();
        if (!nDue) {
            m_timer.Stop();
            return;
        }
        int nMs = int(std::clamp<uint64_t>(*nDue, 1, INT_MAX));
        wxLongLong nNow = wxGetLocalTimeMillis();
        if (m_timer.IsRunning() && m_nArmedUntil <= nNow + nMs) return;
        m_nArmedUntil = nNow + nMs;
        m_timer.StartOnce(nMs);
    }

    platform::CTaskQueue& m_queue;
    platform::CTimerService& m_timers;
    wxTimer m_timer;
    wxLongLong m_nArmedUntil = 0;
    std::atomic<bool> m_bScheduled{false};
};

namespace {
// The wake hook's way to the driver; emptied at Close.
struct CGate {
    std::mutex lock;
    void* pDriver = nullptr;
};
}  // namespace

CMainLoop::CMainLoop(platform::CTaskQueue& queue, platform::CTimerService& timers)
    : m_pDriver(std::make_shared<CDriver>(queue, timers)), m_queue(queue) {
    GuardTaskQueue(queue);
    auto pGate = std::make_shared<CGate>();
    pGate->pDriver = m_pDriver.get();
    m_pGate = pGate;
    queue.SetWakeHook([pGate] {
        std::lock_guard guard(pGate->lock);
        if (pGate->pDriver) static_cast<CDriver*>(pGate->pDriver)->Wake();
    });
    // Tasks posted before the loop existed.
    if (queue.PendingCount() > 0) m_pDriver->Wake();
}

CMainLoop::~CMainLoop() { Close(); }

void CMainLoop::Close() {
    if (!m_pDriver) return;
    m_queue.SetWakeHook({});
    if (auto pGate = std::static_pointer_cast<CGate>(m_pGate)) {
        std::lock_guard guard(pGate->lock);
        pGate->pDriver = nullptr;
    }
    m_queue.Close();
    m_pDriver.reset();
}
