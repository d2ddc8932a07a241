#pragma once

// The window records of the cooperation layer, on the machine that shows the windows: a host
// keeps one per page of its own user, a visitor one per window a host asked it to open. Records
// and sessions cross the visit connection only as handles of the program's handle table, which
// only the issuing side interprets. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/coop/CoopWindowView.h"

class CCoopServer;
class CCoopUser;
class CVisSockBase;

inline constexpr int32_t kCoopWindowClient = 0;
inline constexpr int32_t kCoopWindowManager = 1;
// Question texts of ConfirmClose, and the notice of a window closed by the manager.
inline constexpr uint32_t kStrCoopCloseManager = 1057;
inline constexpr uint32_t kStrCoopCloseClient = 1058;
inline constexpr uint32_t kStrCoopDropped = 1059;
inline constexpr uint32_t kStrCoopLocked = 1175;
inline constexpr int32_t kCoopViewMessageStyle = 65;
// The longest page-map key.
inline constexpr size_t kCoopPageKeyMax = 32000;

class CCoopWindow : public std::enable_shared_from_this<CCoopWindow> {
public:
    // A new record in the handle table; its handle is its identity on the wire.
    static std::shared_ptr<CCoopWindow> Make(int32_t nKind);
    ~CCoopWindow();
    CCoopWindow(const CCoopWindow&) = delete;
    CCoopWindow& operator=(const CCoopWindow&) = delete;

    // Makes the view and shows the page. 1 (a record without a view stays without window).
    int Open(const std::string& strTitle, const std::string& strUrl, int32_t nWidth,
             int32_t nHeight);
    // Runs the text in the page; false without a window or when the page refused it.
    bool Exec(const std::string& strText);
    // A text from the page: on the host to the session, on a visitor to the host.
    void OnCommand(const std::string& strText);
    // Asks the user; true when the window may close (the record has left the window list).
    bool ConfirmClose();
    // Destroys the view (when there is one), frees the handle and drops the page-map entries.
    void Destroy();

    uint32_t Handle() const { return m_nHandle; }
    bool HasView() const { return m_pView != nullptr; }

    int32_t m_nKind = kCoopWindowClient;
    CCoopUser* m_pUser = nullptr;             // host: the participant
    uint32_t m_nSessionHandle = 0;            // visitor: the host's session
    std::weak_ptr<CVisSockBase> m_pSock;      // visitor: the connection to the host
    CCoopServer* m_pSession = nullptr;        // host: the session
    bool m_bReadySent = false;  // the page's "_R" went through OnCommand

private:
    explicit CCoopWindow(int32_t nKind) : m_nKind(nKind) {}
    uint32_t m_nHandle = 0;
    std::unique_ptr<CCoopWindowView> m_pView;
};

// The record of a live window handle; null for a stale or forged one.
std::shared_ptr<CCoopWindow> CoopWindowOfHandle(uint32_t hWindow);

// The window list, newest first; records are kept alive by the list while on it.
void CoopWindowListAdd(std::shared_ptr<CCoopWindow> pWindow);
// False when it was not on the list.
bool CoopWindowListRemove(const CCoopWindow* pWindow);
// The record named by the handle when it is on the list; null otherwise.
std::shared_ptr<CCoopWindow> CoopWindowListFind(uint32_t hWindow);
size_t CoopWindowListSize();

// The page map: the upper-cased file stem of a page address names the window showing it (the
// latest entry wins). Keys longer than kCoopPageKeyMax are refused.
bool CoopPageMapSet(const std::string& strKey, uint32_t hWindow);
// The live record of the key; null for none.
std::shared_ptr<CCoopWindow> CoopPageMapFind(const std::string& strKey);
size_t CoopPageMapSize();

// The view's calls, by handle: nothing for a handle that names no live record.
void CoopWindowOnCommand(uint32_t hWindow, const std::string& strText);
// True when the window may close; a stale handle may close.
bool CoopWindowConfirmClose(uint32_t hWindow);

// Empties the window list and the page map (the layer's start).
void CoopWindowsReset();
