#pragma once

// The display-updated event: script threads wait for the next frame on it, the master tick
// pulses it after each frame. A pulse releases the threads waiting at that moment and no later
// one; when the program ends, every waiter is released with a non-zero answer, so that a thread
// waiting while frames have stopped (shutdown, the browser view) never hangs.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CPulseEvent {
public:
    // 0 when a pulse released the thread, 1 when the event was closed.
    int32_t Wait();
    // Nothing when no thread waits.
    void Pulse();
    // Releases every waiter with 1; later waits answer 1 at once until Reopen.
    void Close();
    void Reopen();
    uint32_t Waiters() const { return m_nWaiters.load(std::memory_order_acquire); }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    uint64_t m_nGeneration = 0;  // counts pulses; a waiter leaves when it moves on
    bool m_bClosed = false;
    std::atomic<uint32_t> m_nWaiters{0};
};

CPulseEvent& DisplayUpdatedEvent();
// Pulses the display-updated event: the master tick after each frame and the script function.
void PulseEventDisplayUpdated();

// The program-wide flag that some sprite must be redrawn at the next frame.
bool SpritesAreFlagged();
void SetSpritesFlagged(bool bFlagged);
