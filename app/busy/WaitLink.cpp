// The link to the waiting-window process: its start, the sends that wait for their answers, and
// the reader thread that takes the answers and the entry-wait dialog's cancels.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

#include "app/Startup.h"
#include "app/busy/WaitWindows.h"
#include "app/frame/FrameKeys.h"
#include "base/errors/LogFile.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ThreadGuard.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

std::mutex g_programMutex;
std::filesystem::path g_program;  // guarded by g_programMutex; empty: none
// Guarded by g_programMutex as well, so a launch takes the program and its arguments as a pair.
std::vector<std::string> g_extraArgs;

// Answers kept for senders that have not come for them yet.
constexpr size_t kKeptAnswers = 64;

std::mutex g_windowsMutex;
std::shared_ptr<CWaitWindows> g_pWindows;  // guarded by g_windowsMutex

// Before the first start: no process, no answers.
class CNoWaitLink : public IWaitLink {
public:
    // Post answers 0 and Await returns at once, so nothing waits on a process that was not
    // started.
    bool Launch() override { return false; }
    uint32_t Post(const CWaitMsg&) override { return 0; }
    std::optional<int32_t> Await(uint32_t, int) override { return std::nullopt; }
    void SetPriority(int32_t) override {}
    bool Close(int) override { return true; }
};

// Senders write numbered messages under m_sendMutex; the reader thread files the answers by number
// under m_mutex, and Await picks up its own. Keeping the two locks apart lets answers arrive while
// a write or a launch is under way.
class CProcessWaitLink : public IWaitLink {
public:
    // The reader uses this object's members, and destroying a std::thread that is still joinable
    // ends the program, so the link closes first.
    ~CProcessWaitLink() override { Close(0); }

    // Answers true at once when a process is running. One whose reader has ended counts as gone
    // and is replaced by a new process.
    bool Launch() override {
        std::lock_guard send(m_sendMutex);
        if (m_pProcess && !Gone()) return true;
        // Clears away a process that is gone and joins its reader; assigning to m_reader below
        // while it is still joinable would end the program.
        CloseLocked(0);
        std::filesystem::path program;
        std::vector<std::string> args{kWaitWindowsSwitch, platform::BaseFolder().string(),
                                      platform::ResourcePackLanguage(), LoadedStylePath()};
        {
            std::lock_guard lock(g_programMutex);
            program = g_program;
            // The extra arguments follow the four fixed ones, whose places do not change.
            args.insert(args.end(), g_extraArgs.begin(), g_extraArgs.end());
        }
        // Only the client names its program: a test program started again would run its tests.
        if (program.empty()) {
            DebugLogText("F waiting windows: no program\n");
            return false;
        }
        auto pProcess = std::make_unique<platform::CChildProcess>();
        // A nonzero result is the error. m_pProcess is set only after a good start, so after a
        // failure Post answers 0 and a later Launch tries again.
        if (uint32_t nError = pProcess->Start(program, args)) {
            DebugLogF("F waiting windows %s: %u\n", program.string().c_str(), nError);
            return false;
        }
        m_pProcess = std::move(pProcess);
        m_nPid = int32_t(m_pProcess->Pid());
        {
            std::lock_guard lock(m_mutex);
            // Reset before the reader starts, or a reader that ended quickly could have its mark
            // wiped out. m_nSeq runs on across restarts, so a number from the old process does not
            // match an answer from the new one.
            m_bGone = false;
            m_answers.clear();
        }
        // CloseLocked leaves the flag set; the new reader would leave its loop at once.
        m_bStop = false;
        m_reader = std::thread([this] { Read(); });
        return true;
    }

    // Answers the message's number for Await, or 0 when nothing was sent. Numbers start at 1
    // because the counter is raised before use.
    uint32_t Post(const CWaitMsg& msg) override {
        std::lock_guard send(m_sendMutex);
        if (!m_pProcess) return 0;
        CWaitMsg out = msg;
        {
            std::lock_guard lock(m_mutex);
            if (m_bGone) return 0;
            out.nSeq = ++m_nSeq;
        }
        // Written outside m_mutex, so a slow write does not hold up the reader; m_sendMutex keeps
        // messages whole and in the order of their numbers.
        return m_pProcess->Write(EncodeWaitMsg(out)) ? out.nSeq : 0;
    }

    // Takes only m_mutex, so other threads can post while this one waits. An answer that came
    // before the call is found in the map at once: after Post gave 7, answer 7 may arrive before
    // Await(7).
    std::optional<int32_t> Await(uint32_t nSeq, int nWaitMs) override {
        if (!nSeq) return std::nullopt;
        std::unique_lock lock(m_mutex);
        m_answered.wait_for(lock, std::chrono::milliseconds(nWaitMs),
                            [&] { return m_answers.count(nSeq) != 0 || m_bGone; });
        auto it = m_answers.find(nSeq);
        // Reached without an answer on a timeout or when the reader has ended; an answer that came
        // before that end is still handed out.
        if (it == m_answers.end()) return std::nullopt;
        const int32_t nAnswer = it->second;
        m_answers.erase(it);
        return nAnswer;
    }

    void SetPriority(int32_t nLevel) override {
        std::lock_guard send(m_sendMutex);
        if (m_pProcess) m_pProcess->SetPriority(nLevel);
    }

    // Holds m_sendMutex for the whole wait, so Launch, Post and SetPriority block for up to
    // nWaitMs. False means the process had to be killed.
    bool Close(int nWaitMs) override {
        std::lock_guard send(m_sendMutex);
        return CloseLocked(nWaitMs);
    }

    // Reads the atomic without a lock, so it does not wait behind a Close; 0 without a process.
    int32_t ProcessId() override { return m_nPid; }
    void SetCancelSink(std::function<void(EEntryCancel)> fnSink) override {
        m_fnCancel = std::move(fnSink);
    }

private:
    bool Gone() {
        std::lock_guard lock(m_mutex);
        return m_bGone;
    }

    // Under m_sendMutex.
    bool CloseLocked(int nWaitMs) {
        if (!m_pProcess) return true;
        // The process sees the end of its input and gets nWaitMs to leave by itself before it is
        // killed.
        m_pProcess->CloseInput();
        const bool bEnded = m_pProcess->WaitExit(nWaitMs);
        if (!bEnded) m_pProcess->Kill();
        m_bStop = true;
        // The reader calls m_pProcess->Read, so it must be joined before the process object is let
        // go.
        if (m_reader.joinable()) m_reader.join();
        m_pProcess.reset();
        m_nPid = 0;
        return bEnded;
    }

    // The reader thread's body. It ends on the stop flag, a failed read or a broken stream; a read
    // of 0 bytes only goes round to check the flag again.
    void Read() {
        platform::CThreadGuard guard;
        CWaitMsgStream stream;
        uint8_t buf[4096];
        while (!m_bStop) {
            const ptrdiff_t n = m_pProcess->Read(buf, sizeof(buf), 100);
            if (n < 0) break;
            stream.Feed(std::span<const uint8_t>(buf, size_t(n)));
            while (std::optional<CWaitMsg> msg = stream.Next()) Take(*msg);
            if (stream.Broken()) break;
        }
        std::lock_guard lock(m_mutex);
        // Set on every way out of the loop, so that waiting senders wake without their timeout and
        // the next Launch starts a new process.
        m_bGone = true;
        m_answered.notify_all();
    }

    void Take(const CWaitMsg& msg) {
        if (msg.nKind == EWaitMsg::EntryCancel) {
            // Runs on the reader thread with no lock of the link held. The sink must not close the
            // link, since that would join the reader from itself.
            if (m_fnCancel) m_fnCancel(EEntryCancel(msg.nValue));
            return;
        }
        if (msg.nKind != EWaitMsg::Answer) {
            DebugLogF("E wait pipe: kind %u from the process dropped\n", unsigned(msg.nKind));
            return;
        }
        std::lock_guard lock(m_mutex);
        // Answers are kept by their message; those nobody waits for any more do not pile up.
        m_answers[msg.nSeq] = msg.nValue;
        while (m_answers.size() > kKeptAnswers) m_answers.erase(m_answers.begin());
        // Wakes all waiters, as each waits for its own number and only one of them can use this
        // answer.
        m_answered.notify_all();
    }

    // Lock order: m_sendMutex, then m_mutex.
    std::mutex m_sendMutex;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::function<void(EEntryCancel)> m_fnCancel;
    std::unique_ptr<platform::CChildProcess> m_pProcess;
    std::thread m_reader;
    std::atomic<bool> m_bStop{false};
    std::atomic<int32_t> m_nPid{0};
    bool m_bGone = false;                 // guarded by m_mutex
    uint32_t m_nSeq = 0;                  // guarded by m_mutex
    std::map<uint32_t, int32_t> m_answers;  // guarded by m_mutex
};

std::shared_ptr<CWaitWindows> MakeProgramWaitWindows() {
    auto pWindows = std::make_shared<CWaitWindows>(MakeWaitProcessLink());
    // The waits of the remote entry on the main thread find the Esc among the frame's keys.
    pWindows->SetCancelPoster([] { PostFrameKeyDown(kFrameKeyEscape); });
    return pWindows;
}

// The program's object, made at the first start.
std::shared_ptr<CWaitWindows> StartedWaitWindows() {
    std::lock_guard lock(g_windowsMutex);
    if (!g_pWindows) g_pWindows = MakeProgramWaitWindows();
    return g_pWindows;
}

// The program's object once started; a stand-in without a process before.
std::shared_ptr<CWaitWindows> CurrentWaitWindows() {
    if (std::shared_ptr<CWaitWindows> p = WaitWindows()) return p;
    // Made once and shared by all calls that come before a start.
    static const auto pNone = std::make_shared<CWaitWindows>(std::make_unique<CNoWaitLink>());
    return pNone;
}

}  // namespace

std::unique_ptr<IWaitLink> MakeWaitProcessLink() { return std::make_unique<CProcessWaitLink>(); }

// Takes effect at the next launch that starts a process; one already running is left alone.
void SetWaitWindowsProgram(std::filesystem::path program, std::vector<std::string> extraArgs) {
    std::lock_guard lock(g_programMutex);
    g_program = std::move(program);
    g_extraArgs = std::move(extraArgs);
}

std::shared_ptr<CWaitWindows> WaitWindows() {
    // The copy handed out keeps the object alive through the caller's use, even when
    // InstallWaitWindows replaces it meanwhile.
    std::lock_guard lock(g_windowsMutex);
    return g_pWindows;
}

void InstallWaitWindows(std::shared_ptr<CWaitWindows> pWindows) {
    {
        std::lock_guard lock(g_windowsMutex);
        g_pWindows.swap(pWindows);
    }
    // The previous one goes outside the lock: its link joins its reader.
}

int32_t WaitWindowsProcessId() {
    std::shared_ptr<CWaitWindows> p = WaitWindows();
    return p ? p->ProcessId() : 0;
}

int RunBusyThreadStep() {
    // The exit is registered with the start's steps, so EndStartStep or AppExit ends the thread in
    // its place in the order.
    return RunLateStartStep(kBusyThreadStep, [] { return StartBusy(); }, [] { ExitBusy(); });
}

int RunEntryWaitThreadStep() {
    return RunLateStartStep(kEntryWaitThreadStep, [] { return StartEntryWait(); },
                            [] { ExitentryWait(); });
}

int StartBusy() { return StartedWaitWindows()->StartBusy(); }
int StartEntryWait() { return StartedWaitWindows()->StartEntryWait(); }
int ExitBusy() { return CurrentWaitWindows()->ExitBusy(); }
int ExitentryWait() { return CurrentWaitWindows()->ExitentryWait(); }
int BeginBusy(uint32_t nTextId, uint32_t nFlags) {
    return CurrentWaitWindows()->BeginBusy(nTextId, nFlags);
}
int BeginBusyText(const std::string& strText, uint32_t nFlags) {
    return CurrentWaitWindows()->BeginBusyText(strText, nFlags);
}
int EndBusy(uint32_t* pnFlags) { return CurrentWaitWindows()->EndBusy(pnFlags); }
int SetBusyText(const std::string& strText) { return CurrentWaitWindows()->SetBusyText(strText); }
int ShowEntryWait(const std::string& strText) {
    return CurrentWaitWindows()->ShowEntryWait(strText);
}
int HideEntryWait() { return CurrentWaitWindows()->HideEntryWait(); }
