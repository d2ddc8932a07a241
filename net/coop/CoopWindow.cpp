/*
 * Keeps the window records through which cooperation pages talk to a session. A record has a
 * handle in the process handle table and, once opened, a view made by the installed factory. Text
 * from a page enters by handle and goes straight to the session when the record has one, otherwise
 * as a sub-message over its connection. Closing by the user asks first and tells the session or
 * the other side, while Destroy tears the record down silently. A handle of 0 marks a destroyed
 * record, and the list and the page map share one lock.
 */
#include "net/coop/CoopWindow.h"

#include <cassert>
#include <list>
#include <map>
#include <mutex>
#include <utility>

#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/sync/SpinLock.h"
#include "net/coop/CoopMessages.h"
#include "net/coop/CoopSession.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "spaces/VisSockBase.h"

namespace {

std::mutex g_factoryLock;
// Open copies it under the lock and calls the copy after releasing it, so a factory may itself
// call SetCoopWindowViewFactory.
CoopWindowViewFactory g_fnFactory;  // guarded by g_factoryLock

OwnerSpinMutex g_windowLock;  // the window list and the page map
std::list<std::shared_ptr<CCoopWindow>> g_windows;
std::map<std::string, uint32_t> g_pageMap;

uint32_t WindowClass() {
    static const uint32_t nClass = Symbols.Add("CoopWindow");
    return nClass;
}

void AssertMainThread() { assert(platform::IsMainThread()); }

// Several keys may name one window, so the whole map is scanned; erase returns the next valid
// iterator.
void DropPageEntries(uint32_t hWindow) {
    COwnerMutexGuard lock(g_windowLock);
    for (auto it = g_pageMap.begin(); it != g_pageMap.end();)
        it = it->second == hWindow ? g_pageMap.erase(it) : std::next(it);
}

}  // namespace

// Returns the factory that was installed before, so a caller can put it back. An empty one makes
// Open create no view.
CoopWindowViewFactory SetCoopWindowViewFactory(CoopWindowViewFactory fnFactory) {
    std::lock_guard lock(g_factoryLock);
    std::swap(g_fnFactory, fnFactory);
    return fnFactory;
}

std::shared_ptr<CCoopWindow> CCoopWindow::Make(int32_t nKind) {
    std::shared_ptr<CCoopWindow> pWindow(new CCoopWindow(nKind));
    pWindow->m_nHandle = platform::HandleTable().Add(WindowClass(), pWindow);
    return pWindow;
}

CCoopWindow::~CCoopWindow() {
    if (m_pView) m_pView->Destroy();
}

// The result is 1 even when no view came up; then m_pView stays null and Exec returns false.
int CCoopWindow::Open(const std::string& strTitle, const std::string& strUrl, int32_t nWidth,
                      int32_t nHeight) {
    AssertMainThread();
    CoopWindowViewFactory fnFactory;
    {
        std::lock_guard lock(g_factoryLock);
        fnFactory = g_fnFactory;
    }
    // The old view goes before the factory is checked, so reopening without a factory leaves the
    // record with no view.
    if (m_pView) {
        m_pView->Destroy();
        m_pView.reset();
    }
    if (!fnFactory) return 1;
    std::unique_ptr<CCoopWindowView> pView =
        fnFactory({m_nHandle, m_nKind, m_pSession == nullptr});
    if (pView && pView->Open(strTitle, strUrl, nWidth, nHeight)) m_pView = std::move(pView);
    return 1;
}

bool CCoopWindow::Exec(const std::string& strText) {
    AssertMainThread();
    return m_pView && m_pView->Exec(strText);
}

void CCoopWindow::OnCommand(const std::string& strText) {
    AssertMainThread();
    if (!m_nHandle) return;  // destroyed: its participant and session may be gone
    // Only the first two characters count, so "_R" and "_R1" both mean ready; an empty text does
    // not.
    const bool bReady = strText.compare(0, 2, "_R") == 0;
    if (bReady) m_bReadySent = true;
    if (m_pSession) {
        // Kept alive across the session's handling, which may end this record.
        std::shared_ptr<CCoopWindow> pSelf = shared_from_this();
        if (m_nKind == kCoopWindowManager)
            m_pSession->ManagerCommand(&strText);
        else
            m_pSession->ClientCommandOf(m_pUser, &strText);
        return;
    }
    // The record does not keep the connection alive; once it is gone the text is dropped.
    std::shared_ptr<CVisSockBase> pSock = m_pSock.lock();
    if (!pSock) return;
    const bool bManager = m_nKind == kCoopWindowManager;
    if (bReady) {
        CCoopPayload payload;
        payload.nFirst = 1;
        SendCoopMG(pSock.get(), bManager ? kCoopManagerReady : kCoopClientReady, m_nHandle,
                   m_nSessionHandle, payload);
    } else {
        CCoopPayload payload;
        payload.strFirst = strText;
        SendCoopMG(pSock.get(), bManager ? kCoopManagerText : kCoopClientText, m_nHandle,
                   m_nSessionHandle, payload);
    }
}

// False keeps the window open. A local manager's window ends the whole session, a local client's
// only that client's part.
bool CCoopWindow::ConfirmClose() {
    AssertMainThread();
    if (!m_nHandle) return true;
    const bool bManager = m_nKind == kCoopWindowManager;
    if (!ToolkitPort()->Question(int32_t(bManager ? kStrCoopCloseManager : kStrCoopCloseClient)))
        return false;
    std::shared_ptr<CCoopWindow> pSelf = shared_from_this();
    // The window closes by itself now: nothing below may destroy it a second time.
    std::unique_ptr<CCoopWindowView> pView = std::move(m_pView);
    if (m_pSession) {
        if (bManager)
            m_pSession->Close();
        else
            m_pSession->ClientLeaveOf(m_pUser);
    } else if (std::shared_ptr<CVisSockBase> pSock = m_pSock.lock()) {
        SendCoopMG(pSock.get(), bManager ? kCoopManagerClosed : kCoopClientClosed, m_nHandle,
                   m_nSessionHandle);
    }
    // The session's handling above may already have destroyed this record; both calls are harmless
    // a second time. They come after the message, which still needs the handle.
    CoopWindowListRemove(this);
    Destroy();
    return true;
}

// May be called repeatedly. The view and the handle are each taken out of the record before being
// released, so a call that comes back in finds them gone.
void CCoopWindow::Destroy() {
    if (m_pView) {
        std::unique_ptr<CCoopWindowView> pView = std::move(m_pView);
        pView->Destroy();
    }
    m_pUser = nullptr;
    m_pSession = nullptr;
    if (m_nHandle) {
        const uint32_t hWindow = std::exchange(m_nHandle, 0);
        DropPageEntries(hWindow);
        platform::HandleTable().Free(hWindow);
    }
}

std::shared_ptr<CCoopWindow> CoopWindowOfHandle(uint32_t hWindow) {
    if (!hWindow) return nullptr;
    return platform::HandleTable().Get<CCoopWindow>(hWindow, WindowClass());
}

void CoopWindowListAdd(std::shared_ptr<CCoopWindow> pWindow) {
    if (!pWindow) return;
    COwnerMutexGuard lock(g_windowLock);
    g_windows.push_front(std::move(pWindow));
}

bool CoopWindowListRemove(const CCoopWindow* pWindow) {
    // Declared before the guard, so it is destroyed after it: a last reference then runs the
    // window's destructor without the lock held.
    std::shared_ptr<CCoopWindow> pTaken;  // released outside the lock
    COwnerMutexGuard lock(g_windowLock);
    for (auto it = g_windows.begin(); it != g_windows.end(); ++it)
        if (it->get() == pWindow) {
            pTaken = std::move(*it);
            g_windows.erase(it);
            return true;
        }
    return false;
}

std::shared_ptr<CCoopWindow> CoopWindowListFind(uint32_t hWindow) {
    if (!hWindow) return nullptr;
    COwnerMutexGuard lock(g_windowLock);
    for (const std::shared_ptr<CCoopWindow>& pWindow : g_windows)
        if (pWindow->Handle() == hWindow) return pWindow;
    return nullptr;
}

size_t CoopWindowListSize() {
    COwnerMutexGuard lock(g_windowLock);
    return g_windows.size();
}

// An existing key is pointed at the new window. An overlong key or a handle with no live window is
// refused.
bool CoopPageMapSet(const std::string& strKey, uint32_t hWindow) {
    if (strKey.size() > kCoopPageKeyMax || !CoopWindowOfHandle(hWindow)) return false;
    COwnerMutexGuard lock(g_windowLock);
    g_pageMap[strKey] = hWindow;
    return true;
}

std::shared_ptr<CCoopWindow> CoopPageMapFind(const std::string& strKey) {
    uint32_t hWindow = 0;
    {
        COwnerMutexGuard lock(g_windowLock);
        auto it = g_pageMap.find(strKey);
        if (it == g_pageMap.end()) return nullptr;
        hWindow = it->second;
    }
    // Resolved after the lock is released; a handle freed meanwhile gives null.
    return CoopWindowOfHandle(hWindow);
}

size_t CoopPageMapSize() {
    COwnerMutexGuard lock(g_windowLock);
    return g_pageMap.size();
}

void CoopWindowOnCommand(uint32_t hWindow, const std::string& strText) {
    if (std::shared_ptr<CCoopWindow> pWindow = CoopWindowOfHandle(hWindow))
        pWindow->OnCommand(strText);
}

bool CoopWindowConfirmClose(uint32_t hWindow) {
    std::shared_ptr<CCoopWindow> pWindow = CoopWindowOfHandle(hWindow);
    // An unknown handle lets the window close, since there is no record left to ask for.
    return !pWindow || pWindow->ConfirmClose();
}

void CoopWindowsReset() {
    std::list<std::shared_ptr<CCoopWindow>> windows;
    {
        COwnerMutexGuard lock(g_windowLock);
        // The list is emptied first because Destroy takes the same lock in DropPageEntries.
        windows.swap(g_windows);
    }
    for (const std::shared_ptr<CCoopWindow>& pWindow : windows) pWindow->Destroy();
    COwnerMutexGuard lock(g_windowLock);
    // Also removes entries of windows that were never in the list; those records themselves are
    // not destroyed here.
    g_pageMap.clear();
}
