/*
 * Owns the open room dialogs and carries out the requests made of them. Dialogs live in a table of
 * slots, and a slot's index is the dialog's number, so closing one empties its slot without moving
 * the others. Open fills a slot through the installed window maker, and Request finds the dialog
 * by number, checks that the caller's record still belongs to it and acts on the request code. A
 * dialog whose modal loop is running can't be freed on the spot, so its object goes to the main
 * queue. RoomDialogInit must run before the manager is used, and RoomDialogExit takes it down.
 */
#include "ui/windows/roomdialog/RoomDlgManager.h"

#include <climits>
#include <utility>

#include "base/errors/LogFile.h"
#include "base/text/Format.h"
#include "platform/threads/TaskQueue.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/windows/roomdialog/RoomDlgItems.h"

namespace {

// A dialog opened with a client area below 1 pixel gets this one.
constexpr int32_t kDefaultWidth = 450;
constexpr int32_t kDefaultHeight = 300;
// The style's room-dialog item picture, whose size the selection lists' bullet takes.
constexpr int32_t kStyleItemBullet = 24;

// Null before RoomDialogInit and after RoomDialogExit, so callers of RoomDlgManager() must expect
// null.
std::unique_ptr<CRoomDlgManager> g_pManager;
// Function-local: the window library sets its maker during static initialisation.
RoomDlgWindowMaker& WindowMaker() {
    static RoomDlgWindowMaker fnMaker;
    return fnMaker;
}
RoomDlgItemMaker& ItemMaker() {
    static RoomDlgItemMaker fnMaker;
    return fnMaker;
}
int32_t g_nStyleListener = 0;

void TakeBulletFromStyle() {
    const CStyleSubPicture& bullet = StylePicture(kStyleItemBullet);
    SetRoomDlgBulletRect({0, 0, bullet.m_nWidth, bullet.m_nHeight});
}

}  // namespace

// Returns the maker that was in place, so a caller can put it back later.
RoomDlgWindowMaker SetRoomDlgWindowMaker(RoomDlgWindowMaker fnMaker) {
    return std::exchange(WindowMaker(), std::move(fnMaker));
}

RoomDlgItemMaker SetRoomDlgItemMaker(RoomDlgItemMaker fnMaker) {
    return std::exchange(ItemMaker(), std::move(fnMaker));
}

CRoomDlgManager::~CRoomDlgManager() { DestroyAll(); }

// Returns the new dialog's slot number, or nothing when there is no window maker or the window
// can't be made; a dialog half made is then freed on return. Any popup menu's capture is ended
// first.
std::optional<int32_t> CRoomDlgManager::Open(const CRoomDlgOpen& open) {
    if (CPopupMenuHost* pHost = PopupMenuHost()) pHost->EndCapture();
    const std::array<int32_t, 4>& r = open.m_rect;
    // Wide arithmetic: "no position" is the largest integer in left or top.
    int64_t nWidth = int64_t(r[2]) - r[0], nHeight = int64_t(r[3]) - r[1];
    const bool bPlaced = r[0] != INT_MAX && r[1] != INT_MAX;
    // A bad width or height replaces both. With left at INT_MAX and right at -10 the width is
    // -2147483657, which 32 bits couldn't hold; here it is simply below 1 and the default size
    // applies.
    if (nWidth < 1 || nHeight < 1 || nWidth > INT_MAX || nHeight > INT_MAX) {
        nWidth = kDefaultWidth;
        nHeight = kDefaultHeight;
    }
    CRoomDlgWindowSpec spec;
    if (bPlaced) spec.m_position = std::array<int32_t, 2>{r[0], r[1]};
    spec.m_nWidth = int32_t(nWidth);
    spec.m_nHeight = int32_t(nHeight);
    spec.m_strCaption = open.m_strCaption;
    if (!WindowMaker()) return std::nullopt;
    auto pDialog = std::make_unique<CRoomDialog>(*this, open.m_owner);
    IRoomDlgWindow* pWindow = WindowMaker()(*pDialog, spec);
    if (!pWindow || !pDialog->Create(pWindow, spec.m_nWidth, spec.m_nHeight)) return std::nullopt;
    // Takes the lowest free slot: with 0 and 2 in use, the new dialog gets 1. Numbers are
    // therefore reused, which is why Request also compares records.
    size_t nSlot = 0;
    while (nSlot < m_slots.size() && m_slots[nSlot]) ++nSlot;
    if (nSlot == m_slots.size()) m_slots.emplace_back();
    pDialog->SetIndex(int32_t(nSlot));
    m_slots[nSlot] = std::move(pDialog);
    return int32_t(nSlot);
}

CRoomDialog* CRoomDlgManager::Find(int32_t nDialog) const {
    if (nDialog < 0 || size_t(nDialog) >= m_slots.size()) return nullptr;
    return m_slots[size_t(nDialog)].get();
}

// A dialog can still hold its slot after its window has gone, so both are checked.
bool CRoomDlgManager::Alive(int32_t nDialog) const {
    const CRoomDialog* pDialog = Find(nDialog);
    return pDialog && pDialog->Window();
}

// Takes ownership. Outside a modal loop the dialog is simply destroyed on return, as the parameter
// goes out of scope.
void CRoomDlgManager::Dispose(std::unique_ptr<CRoomDialog> pDialog) {
    if (!pDialog || !pDialog->InModalLoop()) return;
    // Its run is still on the main thread's stack: the window goes now, the object after.
    pDialog->EndRun();
    if (IRoomDlgWindow* pWindow = pDialog->Window()) pWindow->EndModalLoop();
    // A shared pointer makes the lambda copyable, which a unique one wouldn't. The task's body is
    // empty: the dialog is freed when the last copy of the lambda goes.
    std::shared_ptr<CRoomDialog> pLater(std::move(pDialog));
    platform::MainQueue().Post([pLater] {});
}

void CRoomDlgManager::Close(int32_t nDialog) {
    if (!Find(nDialog)) return;
    Dispose(std::move(m_slots[size_t(nDialog)]));
}

// The slot is emptied at once, so the number no longer finds the dialog, but the object is freed
// later because the caller may still be running inside it.
void CRoomDlgManager::DialogWindowGone(CRoomDialog& dialog) {
    for (auto& pSlot : m_slots)
        if (pSlot.get() == &dialog) {
            std::shared_ptr<CRoomDialog> pLater(std::move(pSlot));
            platform::MainQueue().Post([pLater] {});
            return;
        }
}

void CRoomDlgManager::DestroyAll() {
    // The table is moved out before anything is destroyed, so a call that comes back here during
    // the teardown finds no slots instead of one being changed.
    std::vector<std::unique_ptr<CRoomDialog>> dialogs = std::move(m_slots);
    m_slots.clear();
    for (auto& pDialog : dialogs) Dispose(std::move(pDialog));
}

// Carries out one request and returns its result, whose meaning depends on the code. Problem
// reports come first because they need no dialog. For the rest, a missing dialog or a stale record
// gives 0.
int32_t CRoomDlgManager::Request(CRoomDlgRequest& request) {
    if (request.m_nCode == kRdProblem || request.m_nCode == kRdProblemThread) {
        // Modal on the main thread; its OK lets a waiting script thread go.
        ProblemDlgText(request.m_strText);
        if (request.m_pEvent) request.m_pEvent->Set();
        return 0;
    }
    CRoomDialog* pDialog = request.m_pDialog ? Find(request.m_pDialog->Dialog()) : nullptr;
    if (!pDialog) {
        // The event is set even though nothing was done, or a script thread waiting on it would
        // stay blocked.
        if (request.m_pEvent) request.m_pEvent->Set();
        return 0;
    }
    CRoomDialog& dialog = *pDialog;
    // The first record that reaches a dialog is the one its script holds; another record for
    // the same slot is stale (its dialog went and the slot was reused) and reaches nothing.
    if (!dialog.Record()) dialog.SetRecord(request.m_pDialog);
    if (dialog.Record() != request.m_pDialog) {
        if (request.m_pEvent) request.m_pEvent->Set();
        return 0;
    }
    // For most codes this is an item number, but for the background codes it is the colour or
    // texture. The lookup below may thus find nothing, and the cases that use pItem directly test
    // it first.
    const int32_t nItem = request.m_nParam;
    CRoomDlgItem* pItem = dialog.Item(nItem);
    switch (request.m_nCode) {
        case kRdClose:
            // Close may destroy the dialog at once, so neither dialog nor pItem may be used after
            // it.
            Close(request.m_pDialog->Dialog());
            return 1;
        case kRdAddItem: {
            // With no item description or no maker the result is null, and the request answers 0.
            std::unique_ptr<CRoomDlgItem> pNew =
                request.m_pItem && ItemMaker() ? ItemMaker()(*request.m_pItem) : nullptr;
            return pNew ? dialog.AddItem(std::move(pNew)) : 0;
        }
        case kRdRunThread:
            dialog.RunFromThread(request);
            return 0;
        case kRdRunModal:
            dialog.RunModal(request);
            return 0;
        case kRdSetBkPalette:
            dialog.SetBackgroundColour(nItem);
            return 0;
        case kRdSetBkTexture:
            dialog.SetBackgroundTexture(nItem);
            return 0;
        case kRdSetHelp:
            if (pItem) pItem->m_strHelp = request.m_strText;
            return 0;
        case kRdSetConfirm:
            if (pItem) pItem->m_strConfirm = request.m_strText;
            return 0;
        case kRdSay:
            if (pItem) pItem->Say(request.m_strText);
            return 0;
        case kRdReplaceItem: {
            if (!pItem || !request.m_pItem || !ItemMaker()) return 0;
            std::unique_ptr<CRoomDlgItem> pNew = ItemMaker()(*request.m_pItem);
            return pNew ? dialog.ReplaceItem(nItem, std::move(pNew)) : 0;
        }
        case kRdSelectItem:
            if (pItem) pItem->TakeFocus();
            return 1;
        case kRdWindow:
            // The rectangle is filled in only while the window exists; otherwise the request keeps
            // what it held.
            if (dialog.Window()) request.m_windowRect = dialog.Window()->ScreenRect();
            return int32_t(dialog.WindowHandle());
        case kRdStop:
            dialog.EndRun();
            return 0;
        case kRdChangeItem:
            return dialog.ChangeItem(nItem, request);
        case kRdListBox:
            // The answer here is -1 rather than 0, because 0 is a valid list index.
            if (!pItem || !pItem->GetControl()) return -1;
            return pItem->ListControl(request);
        case kRdRedraw:
            dialog.Invalidate();
            return 0;
        case kRdAddEntry:
            if (pItem) pItem->AddEntry(request.m_strText);
            return 0;
        default:  // 4 and 14 change nothing
            return 0;
    }
}

CRoomDlgManager* RoomDlgManager() { return g_pManager.get(); }

int RoomDialogDescribe(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    const uint32_t nHandle = value.PtrValue();
    if (nHandle == 0)
        BufPrintFN(pszBuf, nSize, "RoomDialog");
    else
        BufPrintFN(pszBuf, nSize, "RoomDialog '%p'", reinterpret_cast<void*>(uintptr_t(nHandle)));
    return 1;
}

// Creates the manager, registers the text form of dialog pointers and sets the bullet size. The
// listener number guards against registering twice if this runs again.
int RoomDialogInit() {
    g_pManager = std::make_unique<CRoomDlgManager>();
    // Every kind's item, unless a test put its own maker first.
    if (!ItemMaker()) ItemMaker() = MakeRoomDlgItem;
    RegisterPtrDescriber({RoomDialogDescribe, uint16_t(kAtomRoomdialog)});
    TakeBulletFromStyle();
    // The style loads after the start: the bullet follows every load.
    if (!g_nStyleListener) g_nStyleListener = AddStyleLoadListener(TakeBulletFromStyle);
    return 1;
}

// May be called again without harm: the listener number is cleared as it is used, and a null
// manager ends the function.
void RoomDialogExit() {
    if (g_nStyleListener) RemoveStyleLoadListener(std::exchange(g_nStyleListener, 0));
    if (!g_pManager) return;
    // The dialogs go while g_pManager still points to the manager. reset() clears the pointer
    // before it deletes, so code run from a closing dialog would otherwise get null from
    // RoomDlgManager().
    g_pManager->DestroyAll();
    g_pManager.reset();
}
