#pragma once

// The busy window and the entry-wait dialog as the main thread drives them. Both live in the
// waiting-window process (this executable started with kWaitWindowsSwitch), so that they keep
// moving while the main thread is blocked; the main thread reaches them only through messages
// that it sends over a link and waits for, and through the process's priority, which is raised
// around sends that want a quick answer and lowered again so that an idle window costs nothing.
#include <array>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/busy/WaitPipe.h"

// The executable's switch that makes it the waiting-window process.
inline constexpr char kWaitWindowsSwitch[] = "--waiting-windows";

// The strings the windows show.
inline constexpr uint32_t kBusyButtonString = 507;
inline constexpr uint32_t kBusyDefaultString = 672;
inline constexpr uint32_t kBusyHintString1 = 1061;
inline constexpr uint32_t kBusyHintString2 = 1062;

// Priority levels of the process (platform's thread levels).
inline constexpr int32_t kWaitLowest = -2;
inline constexpr int32_t kWaitBelowNormal = -1;
inline constexpr int32_t kWaitNormal = 0;
inline constexpr int32_t kWaitAboveNormal = 1;

// The limits: the start of a window, a destroy, any other send, and the end of the process.
inline constexpr int kWaitStartMs = 8000;
inline constexpr int kWaitDestroyMs = 3000;
inline constexpr int kWaitSendMs = 3000;
inline constexpr int kWaitExitMs = 8000;

// The process as the state machine sees it.
class IWaitLink {
public:
    virtual ~IWaitLink() = default;
    // Starts the process unless it runs; false when it cannot start.
    virtual bool Launch() = 0;
    // Sends without waiting: the message's sequence number, 0 when it could not be sent.
    virtual uint32_t Post(const CWaitMsg& msg) = 0;
    // Waits up to nWaitMs for the answer to that message; nothing when none came.
    virtual std::optional<int32_t> Await(uint32_t nSeq, int nWaitMs) = 0;
    std::optional<int32_t> Send(const CWaitMsg& msg, int nWaitMs) {
        return Await(Post(msg), nWaitMs);
    }
    // A failure to raise (no privilege) is skipped.
    virtual void SetPriority(int32_t nLevel) = 0;
    // No more messages: waits up to nWaitMs for the process to end, then ends it. True when it
    // ended by itself (or never ran).
    virtual bool Close(int nWaitMs) = 0;
    // The process's id while it runs, else 0.
    virtual int32_t ProcessId() { return 0; }
    // Where the process's cancels go (on the link's reader thread); set before the first launch.
    virtual void SetCancelSink(std::function<void(EEntryCancel)> fnSink) { (void)fnSink; }
};

class CWaitWindows {
public:
    explicit CWaitWindows(std::unique_ptr<IWaitLink> pLink);
    ~CWaitWindows();

    // A cancelling action of the entry-wait dialog (the link's reader calls it).
    void OnEntryCancel(EEntryCancel action);
    // What a cancel does besides setting the flag: the program posts Esc to the main frame.
    void SetCancelPoster(std::function<void()> fn) { m_fnPostEsc = std::move(fn); }

    int StartBusy();
    int ExitBusy();
    // nTextId 0 keeps the current text (the title goes back to the default).
    int BeginBusy(uint32_t nTextId, uint32_t nFlags);
    // The same with a text (empty: as an id of 0).
    int BeginBusyText(const std::string& strText, uint32_t nFlags);
    int EndBusy(uint32_t* pnFlags);
    int SetBusyText(const std::string& strText);
    // Centres the busy window on that screen rectangle (left, top, right, bottom).
    void CenterBusy(const std::array<int32_t, 4>& rect);

    int StartEntryWait();
    int ExitentryWait();
    int ShowEntryWait(const std::string& strText);
    int HideEntryWait();

    // A window whose start is still under way is waited for here first.
    bool BusyExists();
    bool BusyShown() const { return m_bBusyShown; }
    bool EntryWaitExists();
    bool EntryWaitShown() const { return m_bEntryShown; }
    bool EntryCancelled() const { return m_nEntryCancelled.load() != 0; }
    // The pin field's steps while the busy window was last shown, as the process counted them.
    int32_t LastBusySteps() const { return m_nLastSteps; }
    int32_t ProcessId() const { return m_pLink->ProcessId(); }

private:
    std::optional<int32_t> Send(EWaitMsg nKind, int nWaitMs = kWaitSendMs, int32_t nValue = 0,
                                std::string strText = {});
    // A window's start: the process launched and the start sent; its answer 1 within the limit
    // registers the window. The answer is awaited only when the window is first needed, so the
    // process starts while the client goes on with its own start.
    struct CPendingStart {
        bool bPending = false;
        uint32_t nSeq = 0;
        std::chrono::steady_clock::time_point deadline;
    };
    bool PostStart(EWaitMsg nCreate, CPendingStart& start);
    void ResolveBusy();
    void ResolveEntry();
    // Ends a process that has no window and no start under way.
    void CloseIfIdle();
    // Destroys a window: true when its end was seen within the limits.
    bool EndWindow(EWaitMsg nDestroy, bool bOtherExists);
    bool ShowBusy(const std::optional<std::string>& text, uint32_t nTextId, uint32_t nFlags);

    std::unique_ptr<IWaitLink> m_pLink;
    std::mutex m_startMutex;  // guards the two pending starts
    CPendingStart m_busyStart;
    CPendingStart m_entryStart;
    std::function<void()> m_fnPostEsc;
    std::atomic<bool> m_bBusyExists{false};
    std::atomic<bool> m_bBusyShown{false};
    std::atomic<bool> m_bEntryExists{false};
    std::atomic<bool> m_bEntryShown{false};
    std::atomic<int> m_nEntryCancelled{0};
    std::atomic<uint32_t> m_nFlags{0};
    std::atomic<int32_t> m_nLastSteps{0};
};

// ---- the program's waiting windows ----
// The program-wide object; the first start makes it over the real process link.
std::shared_ptr<CWaitWindows> WaitWindows();
// Puts another in place (tests: a recording link); null removes it.
void InstallWaitWindows(std::shared_ptr<CWaitWindows> pWindows);
// The real link: the program given here (the client names itself), started with
// kWaitWindowsSwitch, the base folder, the resource pack's language and the style file, and the
// extra arguments. Without a program no process starts.
std::unique_ptr<IWaitLink> MakeWaitProcessLink();
void SetWaitWindowsProgram(std::filesystem::path program, std::vector<std::string> extraArgs = {});
// The id of the running waiting-window process, 0 for none.
int32_t WaitWindowsProcessId();

int StartBusy();
int ExitBusy();
// The two starts as steps of the application's start, ended by the shut-down in its place:
// the busy thread after the style is loaded, the entry-wait thread with the main frame.
inline constexpr char kBusyThreadStep[] = "BusyThread";
inline constexpr char kEntryWaitThreadStep[] = "EntryWaitThread";
int RunBusyThreadStep();
int RunEntryWaitThreadStep();
int BeginBusy(uint32_t nTextId, uint32_t nFlags);
int BeginBusyText(const std::string& strText, uint32_t nFlags);
int EndBusy(uint32_t* pnFlags);
int SetBusyText(const std::string& strText);
int StartEntryWait();
int ExitentryWait();
int ShowEntryWait(const std::string& strText);
int HideEntryWait();
