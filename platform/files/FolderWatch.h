#pragma once

// A watcher of one folder's entry names: a file or folder made, deleted or moved in or out of
// the folder itself (not its sub-folders). One thread waits on the kernel's notifications and
// on a stop event, and calls the change hook once for every batch of changes it reads.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>

namespace platform {

class CFolderWatch {
public:
    // What could not be set up; the watch then does not run.
    enum class EStart { eStarted, eNoStopEvent, eNoNotification, eNoThread };

    CFolderWatch() = default;
    // Stops and joins the thread.
    ~CFolderWatch();
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // Starts watching; the hook runs on the watcher's thread and must not block for long. A
    // watch that runs already is stopped first.
    EStart Start(const std::filesystem::path& folder, std::function<void()> fnChanged);
    // Wakes the thread through its stop event and joins it: once this returns the hook is never
    // called again. Nothing happens when the watch does not run.
    void Stop();
    bool Running() const { return m_thread.joinable(); }

private:
    void Run();

    int m_nNotify = -1;
    int m_nStop = -1;
    std::function<void()> m_fnChanged;
    std::thread m_thread;
};

}  // namespace platform
