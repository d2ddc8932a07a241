/*
 * Releases waiting threads by moving a generation number on under the mutex: each waiter compares
 * it with the number it read on entry, so a pulse cannot release one that arrives later. The
 * program-wide event and the sprite flag, which is independent of it, live here too.
 */
#include "base/sync/DisplayUpdated.h"

int32_t CPulseEvent::Wait() {
    std::unique_lock lock(m_mutex);
    if (m_bClosed) return 1;
    // Counted under the mutex: a pulse that sees the count sees this waiter's generation too.
    m_nWaiters.fetch_add(1, std::memory_order_acq_rel);
    const uint64_t nGeneration = m_nGeneration;
    m_cv.wait(lock, [&] { return m_bClosed || m_nGeneration != nGeneration; });
    m_nWaiters.fetch_sub(1, std::memory_order_acq_rel);
    // The generation decides, not the closed flag: a waiter that was pulsed just before the close
    // still answers 0.
    return m_nGeneration != nGeneration ? 0 : 1;
}

void CPulseEvent::Pulse() {
    if (m_nWaiters.load(std::memory_order_acquire) == 0) return;
    {
        std::lock_guard lock(m_mutex);
        ++m_nGeneration;
    }
    m_cv.notify_all();
}

void CPulseEvent::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_bClosed = true;
    }
    m_cv.notify_all();
}

void CPulseEvent::Reopen() {
    std::lock_guard lock(m_mutex);
    m_bClosed = false;
}

CPulseEvent& DisplayUpdatedEvent() {
    static CPulseEvent event;
    return event;
}

void PulseEventDisplayUpdated() { DisplayUpdatedEvent().Pulse(); }

namespace {
std::atomic<bool> g_bSpritesFlagged{false};
}  // namespace

bool SpritesAreFlagged() { return g_bSpritesFlagged.load(std::memory_order_acquire); }
void SetSpritesFlagged(bool bFlagged) {
    g_bSpritesFlagged.store(bFlagged, std::memory_order_release);
}
