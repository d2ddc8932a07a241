#pragma once

#include <memory>

#include "platform/threads/TaskQueue.h"
#include "platform/threads/TimerService.h"

// The main thread's event loop drives the task queue and the window timers from wx: a post or a
// send asks the loop for one RunPending round (tasks run in post order), and one wx timer is
// re-armed to the timers' NextDue, so the timers of the view, the frame and the dialogs fire
// from the loop. A task that throws is reported (GuardTaskQueue) and the loop goes on.
class CMainLoop {
public:
    explicit CMainLoop(platform::CTaskQueue& queue = platform::MainQueue(),
                       platform::CTimerService& timers = platform::MainTimers());
    // Closes.
    ~CMainLoop();
    CMainLoop(const CMainLoop&) = delete;
    CMainLoop& operator=(const CMainLoop&) = delete;

    // At shut-down: the queue is closed, so that a worker waiting in a send gets CQueueClosed
    // instead of hanging, and the loop stops driving queue and timers.
    void Close();

private:
    class CDriver;
    std::shared_ptr<CDriver> m_pDriver;
    std::shared_ptr<void> m_pGate;  // the wake hook's way to the driver
    platform::CTaskQueue& m_queue;
};
