/*
 * Routes numbered frame messages to registered handlers, on the task queue's thread when they come
 * through Post, Send or SendWithin. These three end in Dispatch, which looks the number up in the
 * constant table and falls back to the row's answer when no handler is set. The table and m_rows
 * share one index. Register and SetLog change what a later Dispatch uses, while a running one
 * keeps the copies it took under the lock.
 */
#include "app/frame/FrameMessages.h"

#include <cstdio>
#include <future>

#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"

const CFrameMessageRow* FrameMessageRow(uint32_t nNumber) {
    for (const CFrameMessageRow& row : kFrameMessages)
        if (row.nNumber == nNumber) return &row;
    return nullptr;
}

CFrameMessages::CFrameMessages(platform::CTaskQueue& queue)
    : m_queue(queue), m_log([](const char* pszLine) { DebugLogText(pszLine); }) {}

CFrameMessages::CRow* CFrameMessages::RowOf(uint32_t nMessage) {
    const CFrameMessageRow* pRow = FrameMessageRow(nMessage);
    // The offset of the found row in the table is its index in m_rows: the third table row gives
    // 2.
    return pRow ? &m_rows[size_t(pRow - kFrameMessages)] : nullptr;
}

const CFrameMessages::CRow* CFrameMessages::RowOf(uint32_t nMessage) const {
    const CFrameMessageRow* pRow = FrameMessageRow(nMessage);
    return pRow ? &m_rows[size_t(pRow - kFrameMessages)] : nullptr;
}

void CFrameMessages::Register(EFrameMsg nMessage, Handler handler) {
    CRow* pRow = RowOf(uint32_t(nMessage));
    if (!pRow) return;
    std::shared_ptr<const Handler> pHandler;
    // An empty std::function is stored as a null pointer, so HasHandler and Dispatch need to test
    // only the pointer.
    if (handler) pHandler = std::make_shared<const Handler>(std::move(handler));
    std::lock_guard guard(m_lock);
    pRow->pHandler = std::move(pHandler);
}

bool CFrameMessages::HasHandler(EFrameMsg nMessage) const {
    const CRow* pRow = RowOf(uint32_t(nMessage));
    std::lock_guard guard(m_lock);
    return pRow && pRow->pHandler;
}

void CFrameMessages::SetLog(Log log) {
    std::lock_guard guard(m_lock);
    m_log = std::move(log);
}

CFrameAnswer CFrameMessages::Dispatch(CFrameCall& call) {
    CRow* pRow = RowOf(call.nMessage);
    std::shared_ptr<const Handler> pHandler;
    Log log;
    {
        // Only the copies are made under the lock. The handler runs outside it, so it may call
        // Register or send another message without deadlock; the shared pointer keeps it alive if
        // it is replaced meanwhile.
        std::lock_guard guard(m_lock);
        if (pRow) pHandler = pRow->pHandler;
        log = m_log;
    }
    if (pHandler) {
        int64_t nResult = (*pHandler)(call);
        return {nResult, std::move(call.strAnswerText)};
    }
    // Once per row, so that a busy sender does not flood the trace.
    if (!pRow || !pRow->bReported.exchange(true)) {
        // An unknown number has no row to hold the flag, so it is logged each time.
        char szLine[40];
        snprintf(szLine, sizeof(szLine), "NF FrameMsg 0x%x\n", call.nMessage);
        if (log) log(szLine);
    }
    const CFrameMessageRow* pTable = FrameMessageRow(call.nMessage);
    return {pTable ? pTable->nAnswer : 0, {}};
}

bool CFrameMessages::Post(CFrameCall call) {
    uint32_t nMessage = call.nMessage;
    // The call (and its record) lives in the task: a task the queue drops frees it too.
    auto pCall = std::make_shared<CFrameCall>(std::move(call));
    return m_queue.Post([this, pCall] { Dispatch(*pCall); }, nMessage);
}

CFrameAnswer CFrameMessages::Send(CFrameCall call) {
    uint32_t nMessage = call.nMessage;
    // Capturing the local call by reference relies on the queue's Send returning only after the
    // task has run or been dropped.
    return m_queue.Send([this, &call] { return Dispatch(call); }, nMessage);
}

std::optional<CFrameAnswer> CFrameMessages::SendWithin(CFrameCall call,
                                                       std::chrono::milliseconds limit) {
    uint32_t nMessage = call.nMessage;
    if (m_queue.RunsOnThisThread()) {
        try {
            return Dispatch(call);
        } catch (...) {
            // Reported as the loop reports a task that throws.
            ReportCurrentException();
            char szLine[40];
            snprintf(szLine, sizeof(szLine), "C MainQueue 0x%x\n", nMessage);
            DebugLogText(szLine);
            return std::nullopt;
        }
    }
    // The task may outlive this wait: it owns the call and the promise.
    struct CState {
        CFrameCall call;
        std::promise<std::optional<CFrameAnswer>> answer;
    };
    auto pState = std::make_shared<CState>();
    pState->call = std::move(call);
    std::future<std::optional<CFrameAnswer>> answer = pState->answer.get_future();
    bool bQueued = m_queue.Post(
        [this, pState] {
            try {
                pState->answer.set_value(Dispatch(pState->call));
            } catch (...) {
                // The waiter gets its empty answer before the exception goes on to the queue.
                pState->answer.set_value(std::nullopt);
                throw;  // the queue's failure hook reports it
            }
        },
        nMessage);
    if (!bQueued) return std::nullopt;
    pState.reset();  // a dropped task breaks the promise: the wait ends at once
    // On a timeout the task stays queued and its handler may still run later; only the answer is
    // lost.
    if (answer.wait_for(limit) != std::future_status::ready) return std::nullopt;
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

CFrameMessages& FrameMessages() {
    static CFrameMessages s_messages(platform::MainQueue());
    return s_messages;
}
