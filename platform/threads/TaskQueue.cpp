#include "platform/threads/TaskQueue.h"

#include "platform/threads/Thread.h"

namespace platform {

namespace {
thread_local uint32_t t_nCurrentMessage = 0;
}  // namespace

uint32_t CurrentMessage() { return t_nCurrentMessage; }

uint32_t CTaskQueue::SwapCurrentMessage(uint32_t nMessage) {
    return std::exchange(t_nCurrentMessage, nMessage);
}

CTaskQueue::CTaskQueue(ERunner runner) : m_runner(runner) {}

CTaskQueue::~CTaskQueue() { Close(); }

bool CTaskQueue::RunsOnThisThread() const {
    if (m_runner == ERunner::eMainThread) return IsMainThread();
    return m_nRunnerThread.load(std::memory_order_acquire) == CurrentThreadId();
}

bool CTaskQueue::Enqueue(CTask task) {
    std::shared_ptr<const std::function<void()>> pHook;
    {
        std::lock_guard guard(m_lock);
        if (IsClosed()) return false;  // task dies here, after the lock is released
        m_tasks.push_back(std::move(task));
        pHook = m_pWakeHook;
    }
    if (pHook && *pHook) (*pHook)();
    return true;
}

bool CTaskQueue::Post(std::function<void()> task, uint32_t nMessage) {
    if (!task) return false;
    return Enqueue(CTask{std::move(task), nMessage});
}

size_t CTaskQueue::RunPending() {
    m_nRunnerThread.store(CurrentThreadId(), std::memory_order_release);
    std::deque<CTask> round;
    {
        std::lock_guard guard(m_lock);
        round.swap(m_tasks);
    }
    size_t nRan = 0;
    while (!round.empty() && !IsClosed()) {
        CTask task = std::move(round.front());
        round.pop_front();
        try {
            RunAs(task.nMessage, task.fn);
        } catch (...) {
            std::shared_ptr<const std::function<void()>> pFailure;
            {
                std::lock_guard guard(m_lock);
                pFailure = m_pFailureHook;
            }
            if (pFailure && *pFailure) {
                try {
                    RunAs(task.nMessage, *pFailure);
                } catch (...) {
                    // A report that fails itself must not stop the loop either.
                }
                ++nRan;
                continue;
            }
            // Put the rest of the round back in front of what was posted meanwhile.
            std::lock_guard guard(m_lock);
            if (!IsClosed()) {
                while (!round.empty()) {
                    m_tasks.push_front(std::move(round.back()));
                    round.pop_back();
                }
            }
            throw;
        }
        ++nRan;
    }
    // Left over only when the queue was closed meanwhile; dropping them answers their senders.
    return nRan;
}

void CTaskQueue::SetWakeHook(std::function<void()> hook) {
    auto pHook = std::make_shared<const std::function<void()>>(std::move(hook));
    std::lock_guard guard(m_lock);
    m_pWakeHook = std::move(pHook);
}

void CTaskQueue::SetFailureHook(std::function<void()> hook) {
    auto pHook = std::make_shared<const std::function<void()>>(std::move(hook));
    std::lock_guard guard(m_lock);
    m_pFailureHook = std::move(pHook);
}

void CTaskQueue::Close() {
    std::deque<CTask> dropped;
    {
        std::lock_guard guard(m_lock);
        m_bClosed.store(true, std::memory_order_release);
        dropped.swap(m_tasks);
    }
    // Dropped outside the lock: a task's captures may post again, and every dropped Send wakes
    // its sender with CQueueClosed.
}

size_t CTaskQueue::PendingCount() const {
    std::lock_guard guard(m_lock);
    return m_tasks.size();
}

CTaskQueue& MainQueue() {
    static CTaskQueue s_queue(CTaskQueue::ERunner::eMainThread);
    return s_queue;
}

}  // namespace platform
