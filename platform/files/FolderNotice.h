#pragma once

// A change notice of one folder's entry names that nobody waits on: a file made, deleted or
// moved in or out of the folder itself (not its sub-folders) leaves the notice signalled until
// it is re-armed. The owner polls it from its own timer.
#include <cstdint>
#include <filesystem>

namespace platform {

class CFolderNotice {
public:
    CFolderNotice() = default;
    ~CFolderNotice() { Close(); }
    CFolderNotice(const CFolderNotice&) = delete;
    CFolderNotice& operator=(const CFolderNotice&) = delete;

    // Watches the folder (one open before is closed first): 0, or the system error code, and
    // then nothing is watched.
    uint32_t Open(const std::filesystem::path& folder);
    void Close();
    bool IsOpen() const { return m_nFd >= 0; }
    // A change arrived since the last re-arm; tested without waiting. False when not open.
    bool Signalled() const;
    // Takes the pending changes, so that only later ones signal again.
    void Rearm();

private:
    int m_nFd = -1;
};

}  // namespace platform
