/*
 * Runs a script-made dialog: it composes the background picture, owns the items and passes them
 * mouse and control input. A change marks the picture stale, and PictureForPaint rebuilds it from
 * colour, tile or texture with the items painted on top; until Create succeeds there is no picture
 * to paint. A run begins in RunFromThread, where another thread waits on an event, or in RunModal,
 * which stays in the window's modal loop; EndRun and OnWindowGone finish either kind. The
 * functions at the top write 16-bit pixels into bottom-up pictures.
 */
#include "ui/windows/roomdialog/RoomDialog.h"

#include <algorithm>
#include <cstring>

#include "app/view/TessarandView.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/image/ImageConv.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "platform/process/HandleTable.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"
#include "spaces/vhcall/VhCall.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/windows/roomdialog/RoomDlgManager.h"

namespace {

// The error codes of a picture or drawing context that cannot be made.
constexpr int kNoDrawContext = 105;
constexpr int kNoPicture = 109;
// The style's dialog tile.
constexpr int32_t kStyleDialogTile = 16;
// Scripts name a dialog's window by this class in the handle table.
constexpr uint32_t kRoomDialogWindowClass = 0x20000 | 1115;

std::array<int32_t, 4> g_bulletRect{};

// Rows lie bottom-up in memory: in a picture 100 high, row 0 from the top starts 99 strides into
// the bits.
uint8_t* RowOf(const CRoomDlgPicture& picture, int32_t yFromTop) {
    return picture.m_pBits + size_t(picture.m_nHeight - 1 - yFromTop) * size_t(picture.m_nStride);
}

const uint8_t* SourceRow(const CRoomDlgSource& source, int32_t yFromTop) {
    return source.m_pBits + size_t(source.m_nHeight - 1 - yFromTop) * size_t(source.m_nStride);
}

// nCount pixels of the source row from x0 (wrapping when bWrap) into dst.
void CopyRow(uint16_t* pDst, int32_t nCount, const CRoomDlgSource& source, const uint8_t* pRow,
             int32_t x0) {
    if (source.m_nBits == 16) {
        std::memcpy(pDst, pRow + size_t(x0) * 2, size_t(nCount) * 2);
        return;
    }
    for (int32_t i = 0; i < nCount; ++i) pDst[i] = RoomDlgPaletteColour(pRow[x0 + i]);
}

// A width of 0 would keep the tiling loop from advancing, so empty sources are sorted out here
// together with depths CopyRow cannot read.
bool ValidSource(const CRoomDlgSource& source) {
    return source.m_pBits && source.m_nWidth > 0 && source.m_nHeight > 0 &&
           (source.m_nBits == 16 || source.m_nBits == 8);
}

std::optional<CRoomDlgSource> SourceOfDIB(const uint8_t* pHeader) {
    if (!pHeader) return std::nullopt;
    CRoomDlgSource source;
    source.m_nWidth = DIBWidth(pHeader);
    source.m_nHeight = DIBHeight(pHeader);
    source.m_nBits = DIBBitCount(pHeader);
    source.m_nStride = int32_t(DIBRowBytes(source.m_nWidth, source.m_nBits));
    source.m_pBits = DIBBits(pHeader);
    if (!ValidSource(source)) return std::nullopt;
    return source;
}

}  // namespace

// Packs a palette entry stored as blue, green, red into 5-6-5 bits; red 255, green 128, blue 0
// gives 31, 32, 0 and so 0xFC00. An index outside the palette gives black.
uint16_t RoomDlgPaletteColour(int32_t nIndex) {
    if (nIndex < 0 || nIndex >= int32_t(ProgramPalette.size())) return 0;
    const CPaletteTriple& bgr = ProgramPalette[size_t(nIndex)];
    return uint16_t((bgr[2] / 8) << 11 | (bgr[1] / 4) << 5 | bgr[0] / 8);
}

// One row is filled and copied into the others: copies run at memory speed in every build.
void FillRoomDlgColour(const CRoomDlgPicture& picture, uint16_t nPixel) {
    if (picture.m_nHeight <= 0 || picture.m_nWidth <= 0) return;
    if (nPixel == 0) {
        std::memset(picture.m_pBits, 0, size_t(picture.m_nStride) * size_t(picture.m_nHeight));
        return;
    }
    auto* pFirst = reinterpret_cast<uint16_t*>(picture.m_pBits);
    std::fill_n(pFirst, picture.m_nWidth, nPixel);
    for (int32_t y = 1; y < picture.m_nHeight; ++y)
        std::memcpy(picture.m_pBits + size_t(y) * picture.m_nStride, pFirst,
                    size_t(picture.m_nWidth) * 2);
}

// Copies the shared top left part at its own size; pixels outside it keep what they had, which is
// why RebuildBackground fills with black first.
void CopyRoomDlgSource(const CRoomDlgPicture& picture, const CRoomDlgSource& source) {
    if (!ValidSource(source)) return;
    const int32_t nWidth = std::min(picture.m_nWidth, source.m_nWidth);
    const int32_t nHeight = std::min(picture.m_nHeight, source.m_nHeight);
    for (int32_t y = 0; y < nHeight; ++y)
        CopyRow(reinterpret_cast<uint16_t*>(RowOf(picture, y)), nWidth, source,
                SourceRow(source, y), 0);
}

// The first picture row of each tile row is composed, the rows below it copied from there.
void TileRoomDlgSource(const CRoomDlgPicture& picture, const CRoomDlgSource& source) {
    if (!ValidSource(source)) return;
    const size_t nRowBytes = size_t(picture.m_nWidth) * 2;
    for (int32_t y = 0; y < picture.m_nHeight; ++y) {
        auto* pDst = reinterpret_cast<uint16_t*>(RowOf(picture, y));
        if (y >= source.m_nHeight) {
            // From the second tile row on, the row one tile height above is already finished: with
            // a tile 64 high, row 70 is a copy of row 6.
            std::memcpy(pDst, RowOf(picture, y - source.m_nHeight), nRowBytes);
            continue;
        }
        const uint8_t* pSrc = SourceRow(source, y);
        for (int32_t x = 0; x < picture.m_nWidth; x += source.m_nWidth)
            CopyRow(pDst + x, std::min(source.m_nWidth, picture.m_nWidth - x), source, pSrc, 0);
    }
}

std::optional<CRoomDlgSource> RoomDlgTextureSource(int32_t nTexture) {
    CTexMan* pTexMan = TheTexMan();
    if (!pTexMan || !pTexMan->Valid(nTexture) || !pTexMan->Handle(nTexture)) return std::nullopt;
    return SourceOfDIB(pTexMan->Header(nTexture));
}

std::optional<CRoomDlgSource> RoomDlgStyleTile() {
    if (!StyleSwitch(SS_TILEDIALOGS)) return std::nullopt;
    const StyleDIB& pDIB = StylePicture(kStyleDialogTile).m_pDIB;
    if (!pDIB || !DIBHolds(*pDIB)) return std::nullopt;
    return SourceOfDIB(pDIB->Lock());
}

std::array<int32_t, 4> RoomDlgBulletRect() { return g_bulletRect; }
void SetRoomDlgBulletRect(const std::array<int32_t, 4>& rect) { g_bulletRect = rect; }

// ---- the dialog ----

CRoomDialog::CRoomDialog(CRoomDlgManager& manager, CRoomDlgValue owner)
    : m_manager(manager), m_owner(std::move(owner)) {}

// The order counts: the control map points into the items and goes first, and the items go while
// the window still stands, since they may hold child controls of it. Setting the event frees a
// thread waiting for the run.
CRoomDialog::~CRoomDialog() {
    m_controls.clear();
    m_items.clear();
    if (m_pRunEvent) m_pRunEvent->Set();
    m_pRunEvent.reset();
    ReleaseTexture();
    if (m_nWindowHandle) platform::HandleTable().Free(m_nWindowHandle);
    // m_pWindow is emptied before the call, so code reached from DestroyWindow finds no window to
    // use.
    if (IRoomDlgWindow* pWindow = std::exchange(m_pWindow, nullptr)) pWindow->DestroyWindow();
}

// Takes over the window at once and destroys it itself when the picture cannot be made, so the
// caller must not use it after false.
bool CRoomDialog::Create(IRoomDlgWindow* pWindow, int32_t nWidth, int32_t nHeight) {
    m_pWindow = pWindow;
    m_picture = DIBCreate(nWidth, nHeight, 16);
    if (!DIBHolds(m_picture)) {
        AppError(__FILE__, __LINE__, kNoPicture);
        if (IRoomDlgWindow* p = std::exchange(m_pWindow, nullptr)) p->DestroyWindow();
        return false;
    }
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // Scripts see the window by a handle that never outlives the dialog.
    m_nWindowHandle = platform::HandleTable().Add(kRoomDialogWindowClass,
                                                  std::shared_ptr<void>(this, [](void*) {}));
    return true;
}

CRoomDlgPicture CRoomDialog::Picture() const {
    CRoomDlgPicture picture;
    if (!DIBHolds(m_picture)) return picture;
    picture.m_pBits = DIBBits(m_picture.Lock());
    picture.m_nStride = int32_t(DIBRowBytes(m_nWidth, 16));
    picture.m_nWidth = m_nWidth;
    picture.m_nHeight = m_nHeight;
    return picture;
}

// The index equals the place in m_items, which Item and the mouse code rely on. The picture
// becomes stale, but no redraw is asked for here.
int32_t CRoomDialog::AddItem(std::unique_ptr<CRoomDlgItem> pItem) {
    pItem->Attach(*this);
    pItem->m_nIndex = int32_t(m_items.size());
    m_items.push_back(std::move(pItem));
    m_bStale = true;
    return int32_t(m_items.size()) - 1;
}

// The new item attaches while the old one is still in place, and control ids it takes are new
// ones. The old item's entries must leave m_controls before the assignment destroys it, or they
// would dangle.
int32_t CRoomDialog::ReplaceItem(int32_t nIndex, std::unique_ptr<CRoomDlgItem> pItem) {
    if (!Item(nIndex)) return 0;
    const int nResult = pItem->Attach(*this);
    for (auto it = m_controls.begin(); it != m_controls.end();)
        it = it->second == m_items[size_t(nIndex)].get() ? m_controls.erase(it) : std::next(it);
    if (m_nCaptured == nIndex) m_nCaptured = -1;
    pItem->m_nIndex = nIndex;
    m_items[size_t(nIndex)] = std::move(pItem);
    Invalidate();
    return nResult;
}

// Answers 1 for an existing item even when Change reports nothing to redraw; 0 means there is no
// such index.
int32_t CRoomDialog::ChangeItem(int32_t nIndex, const CRoomDlgRequest& request) {
    CRoomDlgItem* pItem = Item(nIndex);
    if (!pItem) return 0;
    if (pItem->Change(request)) Invalidate();
    return 1;
}

void CRoomDialog::ReleaseTexture() {
    if (m_nTexture >= 0) ScenePort()->ReleaseTexRef(m_nTexture);
    // -1 marks that no reference is held, so a second call releases nothing.
    m_nTexture = -1;
}

int CRoomDialog::SetBackgroundColour(int32_t nPalette) {
    ReleaseTexture();
    m_nPalette = nPalette;
    m_bStale = true;
    return 1;
}

int CRoomDialog::SetBackgroundTexture(int32_t nTexture) {
    if (nTexture < 0) return 0;
    m_nPalette = -1;
    // The new reference first: the same texture again must not be unloaded in between.
    ScenePort()->AddTexRef(nTexture);
    ReleaseTexture();
    m_nTexture = nTexture;
    m_bStale = true;
    return 1;
}

void CRoomDialog::Invalidate() {
    // The flag is set before the redraw, so a paint that follows at once already rebuilds.
    m_bStale = true;
    if (m_pWindow) m_pWindow->Redraw(false);
}

// Null for an index out of range lets callers pass -1 from ItemAt or a neighbour's index untested.
CRoomDlgItem* CRoomDialog::Item(int32_t nIndex) const {
    if (nIndex < 0 || size_t(nIndex) >= m_items.size()) return nullptr;
    return m_items[size_t(nIndex)].get();
}

int32_t CRoomDialog::ItemAt(int32_t x, int32_t y) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Contains(x, y)) return int32_t(i);
    return -1;
}

void CRoomDialog::FocusNext(int32_t nIndex) {
    if (CRoomDlgItem* pItem = Item(nIndex + 1)) pItem->TakeFocus();
}

void CRoomDialog::FocusPrevious(int32_t nIndex) {
    if (nIndex > 0)
        if (CRoomDlgItem* pItem = Item(nIndex - 1)) pItem->TakeFocus();
}

// The counter just goes up, so an id freed by ReplaceItem is not handed out again and late
// messages from an old control find no item.
int32_t CRoomDialog::TakeControlId(CRoomDlgItem& item) {
    const int32_t nId = m_nNextControlId++;
    m_controls[nId] = &item;
    item.m_nControlId = nId;
    return nId;
}

CRoomDlgItem* CRoomDialog::ItemOfControl(int32_t nId) const {
    auto it = m_controls.find(nId);
    return it == m_controls.end() ? nullptr : it->second;
}

void CRoomDialog::RebuildBackground() {
    // Cleared first, so that an Invalidate from an item's Paint is kept and a failure is not
    // repeated at each paint.
    m_bStale = false;
    const CRoomDlgPicture picture = Picture();
    if (!picture.m_pBits) {
        AppError(__FILE__, __LINE__, kNoDrawContext);
        return;
    }
    std::optional<CRoomDlgSource> texture;
    std::optional<CRoomDlgSource> tile;
    if (m_nPalette < 0 && m_nTexture >= 0) texture = RoomDlgTextureSource(m_nTexture);
    if (m_nPalette >= 0) tile = RoomDlgStyleTile();
    // With no palette colour the base is black, covered by the texture as far as it reaches. With
    // a colour, the style's tile takes its place if there is one.
    if (m_nPalette < 0) {
        FillRoomDlgColour(picture, 0);
        if (texture) CopyRoomDlgSource(picture, *texture);
    } else if (tile) {
        TileRoomDlgSource(picture, *tile);
    } else {
        FillRoomDlgColour(picture, RoomDlgPaletteColour(m_nPalette));
    }
    for (const auto& pItem : m_items) pItem->Paint(picture);
}

const DIBHandle* CRoomDialog::PictureForPaint() {
    if (m_nWidth == 0) return nullptr;
    if (m_bStale) {
        try {
            RebuildBackground();
        } catch (...) {
            // An exception leaves a partly composed picture, which is still returned and stays
            // until the next change.
            DebugLogText("C RDOP\n");
        }
    }
    return &m_picture;
}

void CRoomDialog::AfterPaint() {
    for (const auto& pItem : m_items) pItem->Refresh();
}

// ---- runs ----

// NIL counts as true, a BOOL as itself; any other type is a type error and counts as false.
bool CRoomDialog::CallInit(uint32_t nRoutine, uint32_t nHandle) {
    if (!nRoutine) return true;
    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot result(thread, CPoly::Nil());
    const CPoly arg = CPoly::Pointer(nHandle, kAtomRoomdialog);
    SimCallFunction(nRoutine, result.Value(), 1, &arg, thread);
    if (result->IsNil()) return true;
    if (result->Tag() == kPolyBool) return result->Word() != 0;
    // The report's abort ends nothing but this answer: the run still has to end.
    try {
        result.Value().TypeError(kPolyBool | kPolyMaskNil);
    } catch (...) {
    }
    return false;
}

void CRoomDialog::RunFromThread(const CRoomDlgRequest& request) {
    if (CTessarandView* pView = CTessarandView::Get()) pView->Window().CloseTip();
    // Stored before CallInit, because an EndRun during the init routine has to find the event.
    m_pRunEvent = request.m_pEvent;
    if (request.m_nHandle) m_nScriptHandle = request.m_nHandle;
    if (m_pWindow) m_pWindow->Redraw(false);
    try {
        if (CRoomDlgItem* pFirst = Item(0)) pFirst->TakeFocus();
        if (!CallInit(request.m_nRoutine, request.m_nHandle)) EndRun();
    } catch (...) {
        // The waiting thread is released whatever the init routine did.
        EndRun();
        throw;
    }
}

void CRoomDialog::RunModal(const CRoomDlgRequest& request) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    bool bInLoop = false;
    if (request.m_nHandle) m_nScriptHandle = request.m_nHandle;
    try {
        if (CTessarandView* pView = CTessarandView::Get()) pView->Window().CloseTip();
        if (m_pWindow) m_pWindow->Redraw(true);
        if (CRoomDlgItem* pFirst = Item(0)) pFirst->TakeFocus();
        // The main frame is blocked for the length of the run, so each way out has to enable it
        // again: the refusal and the exception below do so themselves, while after the loop that
        // is left to EndRun or OnWindowGone.
        pShell->EnableMainFrame(false);
        if (m_pWindow) m_pWindow->EnableWindow(true);
        if (!CallInit(request.m_nRoutine, request.m_nHandle)) {
            pShell->EnableMainFrame(true);
            pShell->RaiseMainFrame();
            return;
        }
        const bool bFreeze = VhSwitches().m_nDlgActorFreeze.load() != 0;
        if (bFreeze) pShell->SetMainTick(0);
        bInLoop = true;
        // EndRun tests this flag, so it has to be set before the loop starts.
        m_bModalLoop = true;
        // A window that went during the init routine has no loop to run.
        if (m_pWindow) m_pWindow->RunModalLoop();
        m_bModalLoop = false;
        if (VhSwitches().m_nDlgActorFreeze.load() != 0) pShell->SetMainTick(1);
    } catch (...) {
        // The exception ends here and does not reach the caller; bInLoop just picks the log text.
        m_bModalLoop = false;
        pShell->EnableMainFrame(true);
        pShell->RaiseMainFrame();
        DebugLogText(bInLoop ? "C RDM\n" : "C RDM 0\n");
    }
}

void CRoomDialog::EndRun() {
    if (m_pRunEvent) {
        // Emptying the pointer along with the Set makes a second EndRun do nothing for a thread's
        // run.
        std::exchange(m_pRunEvent, nullptr)->Set();
        return;
    }
    if (!m_bModalLoop) return;
    std::shared_ptr<IShellPort> pShell = ShellPort();
    pShell->EnableMainFrame(true);
    pShell->RaiseMainFrame();
    if (m_pWindow) m_pWindow->EndModalLoop();
}

void CRoomDialog::OnCloseBox() {
    // The result is set before the run ends, since the waiting thread may go on as soon as the
    // event is set.
    if (m_pRecord) m_pRecord->SetResult(nullptr);
    EndRun();
}

// ---- input ----

void CRoomDialog::OnLeftDown(uint32_t nFlags, int32_t x, int32_t y) {
    m_nPressed = ItemAt(x, y);
    if (CRoomDlgItem* pItem = Item(m_nPressed)) pItem->OnButtonDown(nFlags, x, y);
}

void CRoomDialog::OnLeftUp(uint32_t nFlags, int32_t x, int32_t y) {
    const int32_t nUnder = ItemAt(x, y);
    // A click needs press and release on the same item; a release elsewhere reaches no item.
    if (nUnder >= 0 && nUnder == m_nPressed)
        if (CRoomDlgItem* pItem = Item(nUnder)) pItem->OnButtonUp(nFlags, x, y);
    m_nPressed = -1;
    m_nCaptured = -1;
}

void CRoomDialog::OnMouseMove(uint32_t nFlags, int32_t x, int32_t y) {
    m_bLeaveTracking = true;
    m_bHoverTracking = true;
    for (size_t i = 0; i < m_items.size(); ++i) m_items[i]->OnMouseMove(nFlags, x, y);
    if (m_nCaptured >= 0 && ItemAt(x, y) != m_nCaptured) {
        // The captured item sees its release as soon as the pointer leaves it.
        const int32_t nCaptured = std::exchange(m_nCaptured, -1);
        // The capture is given up before this call, so a move arriving during OnButtonUp sends no
        // second release.
        if (CRoomDlgItem* pItem = Item(nCaptured)) pItem->OnButtonUp(nFlags, x, y);
    }
}

void CRoomDialog::OnMouseLeave() {
    m_bLeaveTracking = false;
    m_bHoverTracking = false;
    if (m_pWindow) m_pWindow->CloseHelp();
    for (size_t i = 0; i < m_items.size(); ++i) m_items[i]->OnMouseLeave(0, 0);
}

void CRoomDialog::OnMouseHover(int32_t x, int32_t y) {
    try {
        m_bHoverTracking = false;
        if (m_pWindow) m_pWindow->CloseHelp();
        CRoomDlgItem* pItem = Item(ItemAt(x, y));
        if (!pItem) return;
        if (m_pWindow && !pItem->m_strHelp.empty()) {
            const std::array<int32_t, 2> at = m_pWindow->ClientToScreen(pItem->m_rect[0],
                                                                      pItem->m_rect[1]);
            // Help stands 7 right of and 20 below the item's top left corner: for a corner at 100,
            // 50 on the screen, that is 107, 70.
            m_pWindow->ShowHelp(pItem->m_strHelp, at[0] + 7, at[1] + 20);
        }
        // The position is packed into one number, x in the low 16 bits and y above: 300, 200
        // becomes 0x00C8012C.
        pItem->OnMouseHover(0, intptr_t(uint32_t(x) | uint32_t(y) << 16));
    } catch (...) {
        DebugLogText("C RDMH\n");
    }
}

bool CRoomDialog::OnKey(EKey kind, uint32_t nKey, uint32_t nRepeat, uint32_t nFlags) {
    if (!m_bForwardKeys) return false;
    std::shared_ptr<IShellPort> pShell = ShellPort();
    switch (kind) {
        case EKey::Down:
            pShell->ViewKeyDown(nKey, nRepeat, nFlags);
            break;
        case EKey::Up:
            pShell->ViewKeyUp(nKey, nRepeat, nFlags);
            break;
        case EKey::Char:
            pShell->ViewChar(nKey, nRepeat, nFlags);
            break;
    }
    return true;
}

bool CRoomDialog::OnControl(int32_t nId, intptr_t nCode) {
    CRoomDlgItem* pItem = ItemOfControl(nId);
    if (!pItem) return false;
    pItem->OnControl(nCode);
    return true;
}

void CRoomDialog::OnWindowGone() {
    // The pointer goes first, so neither the steps below nor the destructor touch a window that is
    // gone.
    m_pWindow = nullptr;
    if (m_pRunEvent) std::exchange(m_pRunEvent, nullptr)->Set();
    if (m_bModalLoop) {
        // The loop belonged to the window; the frame comes back all the same.
        m_bModalLoop = false;
        ShellPort()->EnableMainFrame(true);
    }
    // The manager hears of it last, when window, event and loop are settled.
    m_manager.DialogWindowGone(*this);
}
