#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform {

// A Send that can no longer be answered because its queue was closed (shut-down).
class CQueueClosed : public std::runtime_error {
public:
    CQueueClosed() : std::runtime_error("the task queue is closed") {}
};

// The number of the task this thread is running from a task queue (0 when none). It replaces the
// user-message number of the original, so that traces keep naming the message.
uint32_t CurrentMessage();

// Work that other threads hand to one thread (the main thread, for MainQueue), in place of
// posting and sending window messages. The owner runs RunPending from its event loop; tests run
// it by hand.
class CTaskQueue {
public:
    enum class ERunner {
        eRunningThread,  // whichever thread last called RunPending
        eMainThread,     // always the main thread of platform/threads/Thread.h
    };

    explicit CTaskQueue(ERunner runner = ERunner::eRunningThread);
    // Closes the queue, so that no Send outlives it waiting.
    ~CTaskQueue();
    CTaskQueue(const CTaskQueue&) = delete;
    CTaskQueue& operator=(const CTaskQueue&) = delete;

    // Queues a task; tasks run in the order they were posted. Returns false (and drops the task)
    // once the queue is closed.
    bool Post(std::function<void()> task, uint32_t nMessage = 0);

    // Runs f on the queue's thread and returns its result; an exception thrown by f is rethrown
    // here. Called on the queue's own thread it runs f at once, since waiting would deadlock.
    // Throws CQueueClosed when the queue is or gets closed before f ran.
    template <class F>
    auto Send(F&& f, uint32_t nMessage = 0) -> std::invoke_result_t<std::decay_t<F>&>;

    // Runs the tasks queued now, in order; tasks posted meanwhile wait for the next round.
    // Returns how many ran. When a task throws, the rest of the round is put back at the front
    // of the queue and the exception leaves RunPending, so nothing is lost.
    size_t RunPending();

    // Called (on the posting thread, without locks held) after each Post or waiting Send, so
    // that an event loop can schedule a RunPending.
    void SetWakeHook(std::function<void()> hook);

    // Called inside the catch block of a task that threw, with the task's message still current,
    // so that an event loop can report it and go on: with a hook the failed task counts as run
    // and the round continues instead of the exception leaving RunPending.
    void SetFailureHook(std::function<void()> hook);

    // Drops pending and later tasks; every waiting and later Send throws CQueueClosed.
    // A task that is running finishes.
    void Close();
    bool IsClosed() const { return m_bClosed.load(std::memory_order_acquire); }

    size_t PendingCount() const;

    // True on the thread that runs this queue.
    bool RunsOnThisThread() const;

private:
    struct CTask {
        std::function<void()> fn;
        uint32_t nMessage = 0;
    };

    // The state of one waiting Send. If the task is dropped before it ran, the sender learns
    // that the queue closed instead of waiting for ever.
    template <class R, class F>
    struct CSendState {
        explicit CSendState(F&& f) : fn(std::forward<F>(f)) {}
        ~CSendState() {
            if (!bAnswered) promise.set_exception(std::make_exception_ptr(CQueueClosed()));
        }
        void Run() {
            bAnswered = true;
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    promise.set_value();
                } else {
                    promise.set_value(fn());
                }
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        }
        std::decay_t<F> fn;
        std::promise<R> promise;
        bool bAnswered = false;
    };

    // Runs fn with nMessage as this thread's current message.
    template <class F>
    static decltype(auto) RunAs(uint32_t nMessage, F& fn);
    static uint32_t SwapCurrentMessage(uint32_t nMessage);

    bool Enqueue(CTask task);

    const ERunner m_runner;
    std::atomic<uint32_t> m_nRunnerThread{0};
    std::atomic<bool> m_bClosed{false};
    mutable std::mutex m_lock;  // guards m_tasks, m_pWakeHook and m_pFailureHook
    std::deque<CTask> m_tasks;
    std::shared_ptr<const std::function<void()>> m_pWakeHook;
    std::shared_ptr<const std::function<void()>> m_pFailureHook;
};

template <class F>
decltype(auto) CTaskQueue::RunAs(uint32_t nMessage, F& fn) {
    struct CRestore {
        uint32_t nPrevious;
        ~CRestore() { SwapCurrentMessage(nPrevious); }
    } restore{SwapCurrentMessage(nMessage)};
    return fn();
}

template <class F>
auto CTaskQueue::Send(F&& f, uint32_t nMessage) -> std::invoke_result_t<std::decay_t<F>&> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    if (IsClosed()) throw CQueueClosed();
    if (RunsOnThisThread()) return RunAs(nMessage, f);

    auto pState = std::make_shared<CSendState<R, F>>(std::forward<F>(f));
    std::future<R> result = pState->promise.get_future();
    // The state is moved into the task so that dropping the task answers the sender at once.
    Enqueue(CTask{[pState = std::move(pState)] { pState->Run(); }, nMessage});
    return result.get();
}

// The main thread's queue; the main frame runs it from the event loop.
CTaskQueue& MainQueue();

}  // namespace platform
