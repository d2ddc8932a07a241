#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>

#include "platform/threads/TaskQueue.h"

// The main frame's user messages: how worker threads, other windows, the socket layer and other
// programs reach the user interface. A posted message runs later on the main thread; a sent one
// waits for its handler's answer. Handlers are registered by the modules that build them.

enum class EFrameMsg : uint32_t {
#define TESS_FRAME_MESSAGE(number, name, ...) name = number,
#include "app/frame/FrameMessages.inc"
#undef TESS_FRAME_MESSAGE
};

enum class EFrameDelivery { Post, Send, Either };
enum class EFrameOutside { No, Served, NotServed, InProcess };

struct CFrameMessageRow {
    uint32_t nNumber;
    const char* pszHandler;
    EFrameDelivery delivery;
    const char* pszFrom;
    EFrameOutside outside;
    bool bAddress;
    int64_t nAnswer;  // without a handler
};

inline constexpr CFrameMessageRow kFrameMessages[] = {
#define TESS_FRAME_MESSAGE(number, name, delivery, from, outside, address, answer) \
    {number, #name, EFrameDelivery::delivery, from, EFrameOutside::outside, address, answer},
#include "app/frame/FrameMessages.inc"
#undef TESS_FRAME_MESSAGE
};
inline constexpr size_t kFrameMessageCount = std::size(kFrameMessages);

// The row of a number, or null for a number the frame does not know.
const CFrameMessageRow* FrameMessageRow(uint32_t nNumber);

// The record or argument of a message, typed. A posted record belongs to the message from the
// post on and dies with it on every path (handled, refused, thrown, never run); a sent argument
// stays the sender's.
class CFrameRecord {
public:
    CFrameRecord() = default;
    template <class T>
    static CFrameRecord Owned(std::unique_ptr<T> pRecord) {
        CFrameRecord record;
        record.m_pType = &typeid(T);
        record.m_p = Holder(pRecord.release(), [](void* p) { delete static_cast<T*>(p); });
        record.m_bOwned = true;
        return record;
    }
    template <class T>
    static CFrameRecord Borrowed(T* pArgument) {
        CFrameRecord record;
        record.m_pType = &typeid(T);
        record.m_p = Holder(pArgument, [](void*) {});
        return record;
    }

    bool Empty() const { return !m_p; }
    // The record when it is a T; null otherwise.
    template <class T>
    T* Get() const {
        return m_p && *m_pType == typeid(T) ? static_cast<T*>(m_p.get()) : nullptr;
    }
    // Takes a posted T away from the message; null for another type or a sent argument.
    template <class T>
    std::unique_ptr<T> Take() {
        if (!m_bOwned || !Get<T>()) return nullptr;
        m_bOwned = false;
        m_pType = nullptr;
        return std::unique_ptr<T>(static_cast<T*>(m_p.release()));
    }

private:
    using Holder = std::unique_ptr<void, void (*)(void*)>;
    Holder m_p{nullptr, [](void*) {}};
    const std::type_info* m_pType = nullptr;
    bool m_bOwned = false;
};

// One message as the handler sees it. Texts that the original passed as global atoms (file
// paths) travel by value in strText.
struct CFrameCall {
    uint32_t nMessage = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
    std::string strText;
    CFrameRecord record;
    // A text that goes with the result back to an outside sender (the endpoint's identity).
    std::string strAnswerText;
};

// What a sent message answers: the handler's result and the text for an outside sender.
struct CFrameAnswer {
    int64_t nResult = 0;
    std::string strText;
};

// The frame's message dispatch on one task queue (the main queue for the program; tests give
// their own).
class CFrameMessages {
public:
    using Handler = std::function<int64_t(CFrameCall&)>;
    using Log = std::function<void(const char*)>;

    explicit CFrameMessages(platform::CTaskQueue& queue);
    CFrameMessages(const CFrameMessages&) = delete;
    CFrameMessages& operator=(const CFrameMessages&) = delete;

    // The handler of a row; an empty one takes it out again.
    void Register(EFrameMsg nMessage, Handler handler);
    bool HasHandler(EFrameMsg nMessage) const;
    // Where "NF" lines go (the trace log unless a test says otherwise).
    void SetLog(Log log);

    // Runs the row's handler on this thread (the queue's). A row without a handler answers its
    // table value and writes "NF FrameMsg 0x%x\n" once. Exceptions reach the caller.
    CFrameAnswer Dispatch(CFrameCall& call);

    // Queues the message; false (and the record freed) once the queue is closed.
    bool Post(CFrameCall call);
    // Runs the message on the queue's thread and returns its result: at once on that thread,
    // else waiting for it. Throws platform::CQueueClosed when the queue closed before it ran.
    CFrameAnswer Send(CFrameCall call);
    // Sends, but waits at most limit; nothing when it did not answer in time or the queue
    // closed. A handler that throws answers nothing, after its report.
    std::optional<CFrameAnswer> SendWithin(CFrameCall call, std::chrono::milliseconds limit);

    platform::CTaskQueue& Queue() { return m_queue; }

private:
    struct CRow {
        std::shared_ptr<const Handler> pHandler;
        std::atomic<bool> bReported{false};
    };
    CRow* RowOf(uint32_t nMessage);
    const CRow* RowOf(uint32_t nMessage) const;

    platform::CTaskQueue& m_queue;
    mutable std::mutex m_lock;  // guards the handlers and the log
    std::array<CRow, kFrameMessageCount> m_rows;
    Log m_log;
};

// The main frame's messages on the main thread's queue.
CFrameMessages& FrameMessages();

// Posts with an owned typed record (or none).
template <class T = int>
bool PostFrameMessage(EFrameMsg nMessage, int64_t wParam, std::unique_ptr<T> pRecord = nullptr,
                      std::string strText = {}) {
    CFrameCall call;
    call.nMessage = uint32_t(nMessage);
    call.wParam = wParam;
    call.strText = std::move(strText);
    if (pRecord) call.record = CFrameRecord::Owned(std::move(pRecord));
    return FrameMessages().Post(std::move(call));
}

// Sends with a typed argument that stays the caller's; the handler's result.
template <class T = int>
int64_t SendFrameMessage(EFrameMsg nMessage, int64_t wParam, T* pArgument = nullptr,
                         int64_t lParam = 0) {
    CFrameCall call;
    call.nMessage = uint32_t(nMessage);
    call.wParam = wParam;
    call.lParam = lParam;
    if (pArgument) call.record = CFrameRecord::Borrowed(pArgument);
    return FrameMessages().Send(std::move(call)).nResult;
}
