/*
 * Checks a table of numbered messages and the object that carries them over a task queue to
 * registered handlers. The table is compared with a golden list, column by column. The fixture's
 * tests then pass calls in by Post, Send or SendWithin, and a handler runs when a thread runs the
 * queue, or at once if the sender is that thread. Its return value travels back as the answer of a
 * send. The last test does the same through the process-wide functions and the main queue, so it
 * must put back the global state it changes.
 */
#include "app/frame/FrameMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/MainLoop.h"
#include "platform/threads/Thread.h"

namespace {

using platform::CQueueClosed;
using platform::CTaskQueue;

// The main frame's messages: number, delivery (Post, Send, Either), outside (- no, O served by
// the endpoint, N outside but not served, I only in-process), A when an address is passed.
constexpr const char* kGolden =
    "425 SOA 46D SO- 481 P-- 483 SN- 485 S-A 48B S-- "
    "48C S-- 48E SO- 48F SO- 490 SO- 492 SO- 493 SO- "
    "497 SO- 49D P-A 49F P-- 4A1 P-- 4A3 SO- 4A5 SO- "
    "4A9 S-A 4AB P-A 4AC P-A 4AD SO- 4AF P-- 4B1 SO- "
    "4B7 S-A 4B8 S-A 4B9 P-- 4BA S-A 4BB S-A 4BD E-A "
    "4BF SO- 4C1 SO- 4C3 S-A 4C5 S-- 4C7 SIA 4C9 P-A "
    "4CB SIA 4CD SIA 4CF SIA 4D1 P-A 4D3 P-- 4D5 P-- "
    "4D7 P-- 4D9 P-A 4DB P-A 4DD P-- 4DE SIA 4DF S-- "
    "4E1 SO- 4E3 P-A 4E5 P-A 4E7 P-A 4E9 SO- 4EB SO- "
    "4ED S-- 4EF P-- 4F1 SO- 4F3 P-- 4F5 P-- 4F7 S-A "
    "4F8 S-A 4F9 SN- 4FA P-A 4FB P-- 4FC P-A 4FD P-- "
    "4FF P-A 501 P-A 503 SIA 505 P-A 507 P-A 509 P-A "
    "50B SIA 50D S-- 50F S-A 511 SOA 52D P-- 52F P-A "
    "531 P-A 533 S-A 534 S-A 535 S-A 53A P-A 53B E-- "
    "55E P-A 560 P-A ";

// Fills in the number alone; the argument and record keep their defaults, which is enough for the
// SendWithin tests.
CFrameCall CallOf(EFrameMsg nMessage) {
    CFrameCall call;
    call.nMessage = uint32_t(nMessage);
    return call;
}

// Uses the enum values as indexes into the letter strings, so reordering the enumerators changes
// the letters. A row with delivery 1, outside 1 and an address gives "SOA", as the golden list has
// for 425.
std::string Columns(const CFrameMessageRow& row) {
    std::string str;
    str += "PSE"[int(row.delivery)];
    str += "-ONI"[int(row.outside)];
    str += row.bAddress ? 'A' : '-';
    return str;
}

TEST(FrameMessageTable, EveryNumberOnceWithItsColumns) {
    std::istringstream golden(kGolden);
    std::string strNumber, strColumns;
    size_t nRows = 0;
    std::set<uint32_t> seen;
    // Reads the list in pairs, a hexadecimal number and its three letters, until the text runs
    // out.
    while (golden >> strNumber >> strColumns) {
        uint32_t nNumber = uint32_t(std::stoul(strNumber, nullptr, 16));
        SCOPED_TRACE(strNumber);
        // Stops the test before the next line could index past the table when the golden list is
        // longer. The opposite case, a table with extra rows, shows up in the count after the
        // loop.
        ASSERT_LT(nRows, kFrameMessageCount);
        const CFrameMessageRow& row = kFrameMessages[nRows++];
        EXPECT_EQ(row.nNumber, nNumber) << "in the order of the numbers";
        EXPECT_EQ(Columns(row), strColumns);
        EXPECT_TRUE(seen.insert(nNumber).second);
        // Compares addresses: the lookup must give the table's own row, not merely an equal one.
        EXPECT_EQ(FrameMessageRow(nNumber), &row);
    }
    EXPECT_EQ(nRows, kFrameMessageCount);
    EXPECT_EQ(nRows, 86u);
    EXPECT_EQ(uint32_t(EFrameMsg::ReqMainHwnd), 0x4A3u);
    EXPECT_EQ(uint32_t(EFrameMsg::InstanceProbe), 0x4A5u);
    // A number in the gap between two rows, here between 0x4A3 and 0x4A5, has no row and gives
    // null.
    EXPECT_EQ(FrameMessageRow(0x4A4), nullptr);
}

// What outside programs may reach: values only. Of the rows that pass addresses, 0x425 is served
// without its record and 0x511 with its texts by value.
TEST(FrameMessageTable, OnlyRowsOfValuesAreServed) {
    for (const CFrameMessageRow& row : kFrameMessages) {
        if (row.outside != EFrameOutside::Served || !row.bAddress) continue;
        EXPECT_TRUE(row.nNumber == 0x425 || row.nNumber == 0x511) << std::hex << row.nNumber;
    }
    for (uint32_t nNumber : {0x425u, 0x46Du, 0x48Eu, 0x48Fu, 0x490u, 0x492u, 0x493u, 0x4A3u, 0x4A5u,
                             0x4B1u, 0x4F1u, 0x511u})
        EXPECT_EQ(FrameMessageRow(nNumber)->outside, EFrameOutside::Served) << std::hex << nNumber;
}

class FrameMessagesTest : public ::testing::Test {
protected:
    FrameMessagesTest() {
        // The callback and Log() take the same lock, so lines may arrive from another thread while
        // a test reads them. The text is copied into a string, so the pointer is needed only
        // during the call.
        m_messages.SetLog([this](const char* pszLine) {
            std::lock_guard guard(m_logLock);
            m_log.push_back(pszLine);
        });
    }
    std::vector<std::string> Log() {
        std::lock_guard guard(m_logLock);
        return m_log;
    }
    CFrameAnswer SendNow(EFrameMsg nMessage, int64_t wParam = 0) {
        CFrameCall call;
        call.nMessage = uint32_t(nMessage);
        call.wParam = wParam;
        return m_messages.Send(std::move(call));
    }

    // Declared before m_messages, which is built from a reference to it; members are initialised
    // in this order and destroyed in reverse, so the queue outlives its user.
    CTaskQueue m_queue;
    CFrameMessages m_messages{m_queue};
    std::mutex m_logLock;
    std::vector<std::string> m_log;
};

TEST_F(FrameMessagesTest, RowsWithoutHandlerAnswerTheirTableValueAndSayItOnce) {
    m_queue.RunPending();  // this thread runs the queue: sends run at once
    for (EFrameMsg nMessage : {EFrameMsg::SelectCamera, EFrameMsg::AdmissionQuestion,
                               EFrameMsg::Nothing497, EFrameMsg::OptimalCamera})
        EXPECT_EQ(SendNow(nMessage, 1).nResult, 0) << std::hex << uint32_t(nMessage);
    EXPECT_EQ(SendNow(EFrameMsg::Nothing4E9).nResult, 1);
    EXPECT_EQ(SendNow(EFrameMsg::Nothing4EB).nResult, 1);
    EXPECT_EQ(SendNow(EFrameMsg::Nothing4EB).nResult, 1);
    std::vector<std::string> log = Log();
    // Seven sends leave six lines, because the second Nothing4EB adds none.
    EXPECT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "NF FrameMsg 0x4b1\n");
    EXPECT_EQ(std::count(log.begin(), log.end(), "NF FrameMsg 0x4eb\n"), 1);

    m_messages.Register(EFrameMsg::SelectCamera, [](CFrameCall& call) { return call.wParam + 1; });
    EXPECT_EQ(SendNow(EFrameMsg::SelectCamera, 4).nResult, 5);
    // Registering an empty function takes the handler away, and the answer falls back from wParam
    // + 1 to the table's 0.
    m_messages.Register(EFrameMsg::SelectCamera, {});
    EXPECT_EQ(SendNow(EFrameMsg::SelectCamera, 4).nResult, 0);
}

TEST_F(FrameMessagesTest, EveryWorkerGetsItsOwnResult) {
    // The result depends on both the argument and the worker's own record, so mixed-up answers are
    // noticed. Worker 2 at i = 5 passes 2005 and expects 15 + 2005 = 2020.
    m_messages.Register(EFrameMsg::NameOfAddress,
                        [](CFrameCall& call) { return call.wParam * 3 + *call.record.Get<int>(); });
    constexpr int kWorkers = 8, kSends = 100;
    std::atomic<int> nWrong{0}, nDone{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < kSends; ++i) {
                int nArg = w * 1000 + i;
                CFrameCall call;
                call.nMessage = uint32_t(EFrameMsg::NameOfAddress);
                call.wParam = i;
                // Lending the address of a local is possible because Send returns only once the
                // handler has answered, while nArg is still in scope.
                call.record = CFrameRecord::Borrowed(&nArg);
                if (m_messages.Send(std::move(call)).nResult != i * 3 + nArg) ++nWrong;
            }
            ++nDone;
        });
    // The workers block in Send until this thread runs their calls. Joining them before this loop
    // would wait forever.
    while (nDone < kWorkers) {
        m_queue.RunPending();
        std::this_thread::yield();
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(nWrong, 0);
}

TEST_F(FrameMessagesTest, AHandlerMayPostDuringASendAndTheSendAnswers) {
    std::vector<int> ran;
    m_messages.Register(EFrameMsg::StatusText, [&](CFrameCall& call) {
        ran.push_back(1);
        CFrameCall posted;
        posted.nMessage = uint32_t(EFrameMsg::UnknownVisitor);
        EXPECT_TRUE(m_messages.Post(std::move(posted)));
        return call.wParam;
    });
    m_messages.Register(EFrameMsg::UnknownVisitor, [&](CFrameCall&) {
        ran.push_back(2);
        return 0;
    });
    int64_t nResult = 0;
    std::thread sender([&] { nResult = SendNow(EFrameMsg::StatusText, 1194).nResult; });
    while (m_queue.PendingCount() == 0) std::this_thread::yield();
    // One task runs, the send itself. The message its handler posted stays queued for the next
    // RunPending, so ran holds only 1 until then.
    EXPECT_EQ(m_queue.RunPending(), 1u);
    sender.join();
    EXPECT_EQ(nResult, 1194);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_EQ(m_queue.RunPending(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(FrameMessagesTest, ASendOnTheQueuesThreadRunsAtOnce) {
    // Running the empty queue makes this thread the one that runs it, which the direct send below
    // relies on.
    m_queue.RunPending();
    m_messages.Register(EFrameMsg::FrameValue, [](CFrameCall& call) {
        // While a handler runs, CurrentMessage gives the number of the message being handled;
        // FrameValue is 0x53B.
        EXPECT_EQ(platform::CurrentMessage(), 0x53Bu);
        return call.wParam;
    });
    EXPECT_EQ(SendNow(EFrameMsg::FrameValue, 7).nResult, 7);
    EXPECT_EQ(m_queue.PendingCount(), 0u);
}

TEST_F(FrameMessagesTest, ASendAfterTheQueueClosedThrowsAndAWaitingOneWakes) {
    std::atomic<bool> bThrew{false};
    std::thread waiting([&] {
        try {
            SendNow(EFrameMsg::EntryBeep);
        } catch (const CQueueClosed&) {
            bThrew = true;
        }
    });
    while (m_queue.PendingCount() == 0) std::this_thread::yield();
    // Closing only after the count has risen means the send is already queued, so this covers
    // waking a waiting sender; the later thread covers a send to a queue closed beforehand.
    m_queue.Close();
    waiting.join();
    EXPECT_TRUE(bThrew);
    std::thread later([&] { EXPECT_THROW(SendNow(EFrameMsg::EntryBeep), CQueueClosed); });
    later.join();
    // Where Send throws on a closed queue, SendWithin returns an empty optional.
    EXPECT_FALSE(m_messages.SendWithin(CallOf(EFrameMsg::EntryBeep), std::chrono::seconds(5)));
}

// A record that counts its live instances.
struct CCounted {
    static inline std::atomic<int> s_nAlive{0};
    // The count rises only here, so instances must be handed on by pointer: a copy would lower it
    // on destruction without having raised it.
    explicit CCounted(int n) : nValue(n) { ++s_nAlive; }
    ~CCounted() { --s_nAlive; }
    int nValue;
};

TEST_F(FrameMessagesTest, PostedRecordsAreFreedOnEveryPath) {
    std::vector<std::string> trace;
    // An exception from a handler ends up as one trace line naming the message, and the queue goes
    // on with the next task.
    GuardTaskQueue(m_queue, [&](const char* pszLine) { trace.push_back(pszLine); });
    int nHandled = 0;
    m_messages.Register(EFrameMsg::FileReceived, [&](CFrameCall& call) {
        // Half the records are taken over by the handler, half left to the message.
        if (call.wParam % 2 == 0) {
            // Take moves ownership out of the record, so the object dies at the end of this block.
            // Get, in the other branch, leaves it with the message.
            std::unique_ptr<CCounted> p = call.record.Take<CCounted>();
            EXPECT_TRUE(p);
        } else {
            EXPECT_TRUE(call.record.Get<CCounted>());
            EXPECT_FALSE(call.record.Get<int>()) << "another type is refused";
        }
        ++nHandled;
        return 1;
    });
    m_messages.Register(EFrameMsg::Question,
                        [](CFrameCall&) -> int64_t { throw std::runtime_error("handler failed"); });
    int nThrown = 0;
    for (int i = 0; i < 1000; ++i) {
        // Remainder 0 goes to the handler, 1 to a message without one, 2 to the one that throws.
        // Of 0 to 999, 334 numbers have remainder 0 and 333 each of the others.
        EFrameMsg nMessage = i % 3 == 0   ? EFrameMsg::FileReceived
                             : i % 3 == 1 ? EFrameMsg::Answer  // no handler
                                          : EFrameMsg::Question;
        if (nMessage == EFrameMsg::Question) ++nThrown;
        CFrameCall call;
        call.nMessage = uint32_t(nMessage);
        call.wParam = i;
        call.record = CFrameRecord::Owned(std::make_unique<CCounted>(i));
        ASSERT_TRUE(m_messages.Post(std::move(call)));
    }
    // Nothing has run yet, so all the records are still alive in the queue.
    EXPECT_EQ(CCounted::s_nAlive, 1000);
    while (m_queue.RunPending() > 0) {}
    EXPECT_EQ(CCounted::s_nAlive, 0);
    EXPECT_EQ(nHandled, 334);
    EXPECT_EQ(int(trace.size()), nThrown);
    EXPECT_EQ(trace.front(), "C MainQueue 0x4e5\n");

    // Posts that the closed queue drops are freed too.
    m_queue.Close();
    CFrameCall late;
    late.nMessage = uint32_t(EFrameMsg::FileReceived);
    late.record = CFrameRecord::Owned(std::make_unique<CCounted>(1));
    EXPECT_FALSE(m_messages.Post(std::move(late)));
    // The variable late is still in scope, so a count of 0 shows that the refused Post did not
    // leave the record in it.
    EXPECT_EQ(CCounted::s_nAlive, 0);
}

TEST_F(FrameMessagesTest, SendWithinGivesUpOnAStalledHandler) {
    std::atomic<bool> bRelease{false};
    m_messages.Register(EFrameMsg::FurnitureChanged, [&](CFrameCall&) {
        while (!bRelease) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    });
    m_messages.Register(EFrameMsg::RoomsChanged, [](CFrameCall& call) {
        call.strAnswerText = "answer";
        return 2;
    });
    std::optional<CFrameAnswer> stalled, next;
    std::atomic<bool> bDone{false};
    std::thread sender([&] {
        // The first handler holds up the queue's thread until bRelease is set, and that happens
        // only after this call gives up. Without the time limit both threads would wait for each
        // other.
        stalled = m_messages.SendWithin(CallOf(EFrameMsg::FurnitureChanged),
                                        std::chrono::milliseconds(50));
        bRelease = true;
        // A second send after the stall shows that the queue still serves calls, and that
        // strAnswerText comes back as the answer's strText.
        next = m_messages.SendWithin(CallOf(EFrameMsg::RoomsChanged), std::chrono::seconds(10));
        bDone = true;
    });
    while (!bDone) {
        m_queue.RunPending();
        std::this_thread::yield();
    }
    sender.join();
    EXPECT_FALSE(stalled);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->nResult, 2);
    EXPECT_EQ(next->strText, "answer");
}

// The program's own functions reach the main queue.
TEST(FrameMessagesMain, PostAndSendFrameMessageUseTheMainQueue) {
    uint32_t nPrevious = platform::MainThreadId();
    // Makes the test's thread the main one, so that it may run the main queue; the previous id is
    // restored at the end for other tests.
    platform::SetMainThreadId(platform::CurrentThreadId());
    int nSeen = 0;
    FrameMessages().Register(EFrameMsg::OpenEditor, [&](CFrameCall& call) {
        std::unique_ptr<std::string> pName = call.record.Take<std::string>();
        // With its record the handler gives 2 + 3 = 5; a lost record would give 102 instead.
        nSeen = int(call.wParam) + int(pName ? pName->size() : 100);
        return 0;
    });
    FrameMessages().Register(EFrameMsg::SetViewMode, [](CFrameCall& call) {
        return call.wParam + *call.record.Get<int64_t>();
    });
    EXPECT_TRUE(PostFrameMessage(EFrameMsg::OpenEditor, 2, std::make_unique<std::string>("abc")));
    // Post returned without running the handler; that waits for RunPending.
    EXPECT_EQ(nSeen, 0);
    platform::MainQueue().RunPending();
    EXPECT_EQ(nSeen, 5);
    int64_t nArg = 40;
    // No other thread runs the main queue here, so the send has to run its handler directly to
    // answer 2 + 40 = 42.
    EXPECT_EQ(SendFrameMessage(EFrameMsg::SetViewMode, 2, &nArg), 42);
    // The handlers sit in a process-wide object and this one refers to the local nSeen, so it must
    // be removed before the test returns.
    FrameMessages().Register(EFrameMsg::OpenEditor, {});
    FrameMessages().Register(EFrameMsg::SetViewMode, {});
    platform::SetMainThreadId(nPrevious);
}

}  // namespace
