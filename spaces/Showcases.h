#pragma once

// The open showcase windows, kept display-free: the program-wide list (newest first), opening
// and bringing back, the saved list of the user, the folder watch that asks for rescans on the
// main thread, applying an item to the user, and the item and view menus with their commands.
// The windows themselves come from a factory that the windowed start installs.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FolderWatch.h"
#include "spaces/ShowcaseItems.h"

namespace platform {
class CTaskQueue;
}

// The rescan request of a showcase's watcher, user message 0x401.
inline constexpr uint32_t kMsgShowcaseRescan = 0x401;

// Commands and texts of the menus, and the other strings.
inline constexpr uint32_t kStrActorsShowcase = 126;
inline constexpr uint32_t kCmdShowcaseNewPosture = 585;
inline constexpr uint32_t kCmdShowcaseEdit = 1090;
inline constexpr uint32_t kCmdShowcaseRename = 1091;
inline constexpr uint32_t kCmdShowcaseCopy = 1092;
inline constexpr uint32_t kCmdShowcaseDelete = 1093;
inline constexpr uint32_t kCmdShowcaseNewFolder = 1094;
inline constexpr uint32_t kStrShowcaseDeleteQuestion = 1095;
inline constexpr uint32_t kStrShowcaseNameTaken = 1096;
inline constexpr uint32_t kStrShowcaseRenamePrompt = 1097;
inline constexpr uint32_t kStrShowcaseCopyPrompt = 1098;
inline constexpr uint32_t kStrShowcaseFolderPrompt = 1100;
inline constexpr uint32_t kStrShowcaseReplaceQuestion = 1101;
inline constexpr uint32_t kCmdShowcaseNewExpression = 1105;

class CShowcase;

// The frame window of a showcase as its logic sees it.
class IShowcaseWindow {
public:
    virtual ~IShowcaseWindow() = default;
    // Shown normally unless maximised, and made the active window.
    virtual void BringBack() = 0;
    virtual void ShowShowcase(bool bShow) = 0;
    // Destroys the window; its end calls ShowcaseWindowGone.
    virtual void DestroyShowcase() = 0;
    // Arranges the items again for the client width and draws them.
    virtual void RedrawItems() = 0;
};

// Makes the frame window of a new showcase (its client area, placement restored); null when it
// cannot be made.
using ShowcaseWindowFactory = std::function<IShowcaseWindow*(CShowcase&)>;
void SetShowcaseWindowFactory(ShowcaseWindowFactory fnFactory);

// One open showcase.
class CShowcase : public std::enable_shared_from_this<CShowcase> {
public:
    explicit CShowcase(CShowcaseIdentity id) : m_id(std::move(id)) {}
    ~CShowcase();

    const CShowcaseIdentity& Identity() const { return m_id; }
    // The type's folder (root flag and type), ending in a separator; empty for an unknown type.
    const std::string& TypeFolder() const { return m_strTypeFolder; }
    // The folder shown: the type's folder or its sub-folder.
    const std::filesystem::path& Folder() const { return m_folder; }
    IShowcaseWindow* Window() const { return m_pWindow; }
    CShowcaseItems& Items() { return m_items; }
    bool Rescanning() const { return m_bRescanning.load(); }

    // Reads the folder again and redraws, under the wait cursor.
    void Rescan();
    // From the watcher's thread: one rescan request on the queue, none while one is pending;
    // a change during a rescan asks for one more after it.
    void FolderChanged();
    size_t RescanCount() const { return m_nRescans; }

    // Pressing an item without a drag: a sub-folder opens, anything else is applied.
    void ActivateItem(const CShowcaseItem& item);
    // The dragged item released outside this view: moved into the newest other showcase of
    // the same type.
    void MoveItemToOtherShowcase(const CShowcaseItem& item);
    // The menus at the view point; the command is run when one is chosen.
    void ItemMenu(const CShowcaseItem& item, int32_t x, int32_t y);
    void ViewMenu(int32_t x, int32_t y);
    // A menu command on the item of that file name (null for the view's commands).
    void RunCommand(uint32_t nCommand, const std::string* pFile);

private:
    friend std::shared_ptr<void> OpenShowcase(const std::string&, bool, int32_t,
                                              const std::optional<std::string>&);
    friend void ShowcaseWindowGone(CShowcase&);
    void StartWatch();
    void RenameOrCopy(const CShowcaseItem& item, bool bRename);
    void Delete(const CShowcaseItem& item);
    void NewFolder();
    int32_t EditorKind(int nKind) const;

    CShowcaseIdentity m_id;
    std::string m_strTypeFolder;
    std::filesystem::path m_folder;
    CShowcaseItems m_items;
    IShowcaseWindow* m_pWindow = nullptr;
    platform::CFolderWatch m_watch;
    platform::CTaskQueue* m_pQueue = nullptr;
    std::atomic<bool> m_bRescanning{false};
    std::mutex m_requestLock;  // guards the two flags below
    bool m_bPending = false;
    bool m_bAgain = false;
    size_t m_nRescans = 0;
};

// The queue the watchers post their rescans to: the main queue unless a test names another.
void SetShowcaseQueue(platform::CTaskQueue* pQueue);

// Opens a showcase or brings back the open one of the same identity; an empty title is the
// actors showcase. Null when no window can be made.
std::shared_ptr<void> OpenShowcase(const std::string& strTitle, bool bRoot, int32_t nType,
                                   const std::optional<std::string>& sub);
// The window's end: out of the list, its watcher stopped.
void ShowcaseWindowGone(CShowcase& showcase);
// The open showcases, newest first.
std::vector<std::shared_ptr<CShowcase>> OpenShowcases();
// Opens the showcases of a saved list in its order (the activation's step).
void ReopenShowcases(std::string_view text);
int ShowcaseFrameInit();
int SaveAndCloseShowcases();
void ShowAllShowcases(bool bHide);
void RefreshShowcaseItem(const std::string& strPath, int32_t nType);
int ApplyFileByKind(const std::string& strPath, int nKind);
int ShowcaseInit();
int ShowcaseExit();
