/*
 * Keeps the grid of space cards: entries are read from the registry under SPID, joined with live
 * visitor data, laid out in rows and columns, then painted, hit-tested and clicked. The entries
 * live in one global list, which loading and clearing replace and the rest of the code reads or
 * edits in place. For each paint, the plan picks the visible cells and the card layout stores
 * screen rectangles in the entries; hit testing reads those rectangles back, so a card must be
 * laid out before the mouse can find it. Clicks, the visitor menu and the spaces port then lead to
 * settings, logs, visitor commands or entering a space.
 */
#include "spaces/HouseWnd.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "actors/world/ActionLists.h"
#include "actors/world/WhisperDlg.h"
#include "base/crypt/UrlEncrypt.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/shell/ShellWeb.h"
#include "base/text/TextCut.h"
#include "base/text/TextEncode.h"
#include "base/text/TextTools.h"
#include "platform/storage/RegistryStore.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "spaces/SpacesPortImpl.h"
#include "spaces/User.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/dialogs/MessageText.h"

namespace {

constexpr char kSourceName[] = "HouseWnd.cpp";
// Serves both as the key checked for a silenced question and as the key handed to the dialog, so
// the two uses must stay the same text.
constexpr char kRemoteLeaveNoWarn[] = "ConfRemoteLeave";
constexpr uint32_t kTooltipDelayMs = 500;
// The user flag that lets the caption name the house type.
constexpr uint32_t kUserFlagHouseType = 0x40;
// The visitor list's height on the card, which lines per page divide.
constexpr int32_t kVisitorListHeight = 102;

CRoomsEntries g_rooms;
int32_t g_nVisitorFontHeight = 14;
// Has a value while a rooms frame is registered. Each callback inside may still be empty and is
// tested before use.
std::optional<CRoomsFrameCalls> g_frame;
SpaceSettingsRunner g_fnSpaceSettings;
RoomsUrlOpener g_fnOpenUrl;

std::string SpidPath() { return RegBasePath() + "\\SPID"; }

// Sizes the buffer for the worst case, where each byte becomes a three-character %XX escape, plus
// one spare byte: a 3-byte name gets 10 bytes. The length that URLEncodeBuf returns then trims the
// string.
std::string UrlEncoded(const std::string& strText) {
    std::string strOut(strText.size() * 3 + 1, '\0');
    strOut.resize(URLEncodeBuf(strOut.data(), strOut.size(), strText.data(), strText.size()));
    return strOut;
}

// Left and top edges belong to the rectangle, right and bottom do not. An all-zero rectangle
// therefore contains no point, which lets cleared hot spots and visitor lines drop out of hit
// testing without a separate flag.
bool Contains(const CRectL& rc, int32_t x, int32_t y) {
    return x >= rc.nLeft && x < rc.nRight && y >= rc.nTop && y < rc.nBottom;
}

CRectL Rect(int32_t x, int32_t y, int32_t cx, int32_t cy) { return {x, y, x + cx, y + cy}; }

void Redraw() {
    if (g_frame && g_frame->m_fnRedraw) g_frame->m_fnRedraw();
}
void RecalcLayout() {
    if (g_frame && g_frame->m_fnRecalcLayout) g_frame->m_fnRecalcLayout();
}

// Closes the window before dropping the reference. An entry without a log frame passes through
// unchanged.
void CloseLogFrame(RoomsWndEntry& entry) {
    if (entry.m_pLogFrame) entry.m_pLogFrame->Close();
    entry.m_pLogFrame.reset();
}

// OK and Cancel of the information dialog with a resource string.
bool AskOkCancel(uint32_t nString) {
    CInfoDlg dlg;
    dlg.m_strText = ComposeMessageText(int32_t(nString), nullptr, nullptr);
    return dlg.DoModal() == kDlgOK;
}

// The view switches to the room even when no settings runner is set. A cancelled dialog changes
// neither the caption nor the info page.
void ShowSpaceSettings(const platform::GUID& guid) {
    ShellPort()->SetViewMode(kViewModeRoom);
    if (!g_fnSpaceSettings) return;
    const CSpaceSettingsResult result = g_fnSpaceSettings(guid);
    if (!result.m_bOk) return;
    // The caption follows the space the scene is in, not the one whose settings were shown,
    // because a card can belong to another space. The name is read after the dialog so that a
    // rename shows at once.
    const std::string strName =
        CutText(SpacesPort()->GetSpaceNameByGuid(SceneLocation().current), kRoomNameMax);
    ShellPort()->SetSpaceCaption(strName);
    if (result.m_bChanged) SpacesPort()->HouseInfoPage();
}

// An open log is brought to the front instead of being opened twice. Otherwise a new frame
// replaces the stored one, with its WPOS registry path under the key of that space.
void OpenSpaceLog(int32_t nEntry) {
    RoomsWndEntry& entry = g_rooms.m_entries[size_t(nEntry)];
    const platform::GUID guid = entry.m_guid;
    if (entry.m_pLogFrame && entry.m_pLogFrame->IsOpen()) {
        entry.m_pLogFrame->Activate();
    } else {
        entry.m_pLogFrame = ShellPort()->OpenLogFrame(
            entry.m_strName, SpidPath() + "\\" + platform::GuidToText(guid) + "\\WPOS");
    }
    // The GUID must be passed: with null this flag reloads the whole list, and the reload would
    // close the log frame just opened.
    UpdateRoomsEntries(kRoomsSpaceOpened, &guid);
}

}  // namespace

CRoomsEntries& RoomsEntries() { return g_rooms; }

// Rows are the whole square root of the count, at least 1, and columns are the quotient plus the
// remainder, so rows times columns is never less than the count. Five entries give 2 rows and 2 +
// 1 = 3 columns; eleven give 3 rows and 3 + 2 = 5 columns. Zero entries give 1 row and 0 columns.
CRoomsGridSize RoomsGridSize(int32_t nCount) {
    CRoomsGridSize size;
    int32_t nRoot = 0;
    while ((nRoot + 1) * (nRoot + 1) <= nCount) ++nRoot;
    size.nRows = std::max(1, nRoot);
    size.nCols = nCount / size.nRows + nCount % size.nRows;
    return size;
}

// Fills the grid row by row in list order. With three columns, entry 4 lands in row 1, column 1.
// An empty list has zero columns, but the loop that divides by them does not run then.
void LayoutRoomsGrid(CRoomsEntries& rooms) {
    const CRoomsGridSize size = RoomsGridSize(int32_t(rooms.m_entries.size()));
    rooms.m_nRows = size.nRows;
    rooms.m_nCols = size.nCols;
    for (size_t i = 0; i < rooms.m_entries.size(); ++i) {
        rooms.m_entries[i].m_nRow = int32_t(i) / size.nCols;
        rooms.m_entries[i].m_nCol = int32_t(i) % size.nCols;
    }
}

// Painting and hit testing both find cards through this lookup. It returns null for cells past the
// last entry, and the pointer holds only until the list is reloaded or cleared.
RoomsWndEntry* RoomsEntryAt(int32_t nRow, int32_t nCol) {
    for (RoomsWndEntry& entry : g_rooms.m_entries)
        if (entry.m_nRow == nRow && entry.m_nCol == nCol) return &entry;
    return nullptr;
}

// Takes effect for an entry the next time FillRoomInfo runs on it; the page counts already stored
// are not recomputed here.
void SetRoomsVisitorFontHeight(int32_t nHeight) { g_nVisitorFontHeight = nHeight; }
int32_t RoomsVisitorFontHeight() { return g_nVisitorFontHeight; }

// A font taller than half the list would give no line, and paging would divide by zero.
int32_t RoomsLinesPerPage(int32_t nFontHeight) {
    if (nFontHeight <= 0) return 1;
    // One line is held back from the quotient: at the default height of 14, 102 / 14 is 7, which
    // leaves 6 lines per page.
    return std::max(1, kVisitorListHeight / nFontHeight - 1);
}

// Log frames are closed before their entries go. The grid returns to 1 row and 0 columns, the same
// size an empty list gets from RoomsGridSize.
void ClearRoomsEntries() {
    for (RoomsWndEntry& entry : g_rooms.m_entries) CloseLogFrame(entry);
    g_rooms.m_entries.clear();
    g_rooms.m_nRows = 1;
    g_rooms.m_nCols = 0;
}

// Starts from an empty list, so page positions and open log frames do not survive a reload. If the
// registry key cannot be opened, the error is reported and the list stays empty.
void LoadRoomsEntries() {
    ClearRoomsEntries();
    platform::CRegKey spid;
    if (spid.Create(platform::ERegRoot::CurrentUser, SpidPath(), kRegKeyClass) !=
        platform::ERROR_SUCCESS) {
        AppError(kSourceName, __LINE__, int(kRoomsAppError));
        return;
    }
    // Keys to delete are collected first, because deleting during the enumeration would shift the
    // indexes and skip keys.
    std::vector<std::string> emptyKeys;
    std::string strKey;
    for (uint32_t i = 0; spid.EnumKey(i, strKey) == platform::ERROR_SUCCESS; ++i) {
        std::string strUpper = strKey;
        for (char& c : strUpper) c = char(std::toupper(static_cast<unsigned char>(c)));
        RoomsWndEntry entry;
        // Subkeys whose names are not GUIDs are passed over and left in the registry.
        if (!platform::GuidFromText(strUpper)) continue;
        // False here costs the key its whole registry tree below, so any new failure return in
        // ReadRoomEntry would also delete data.
        if (!ReadRoomEntry(entry, strUpper)) {
            emptyKeys.push_back(strKey);
            continue;
        }
        g_rooms.m_entries.push_back(std::move(entry));
    }
    for (const std::string& strEmpty : emptyKeys) {
        spid.DeleteTree(strEmpty);
        DebugLogF("Del empty SPID %s\n", strEmpty.c_str());
    }
    LayoutRoomsGrid(g_rooms);
}

// Returns false before writing to the entry, so a failed reread keeps the old values. On success
// the log frame and page number are left for the refill to keep or clamp.
bool ReadRoomEntry(RoomsWndEntry& entry, const std::string& strGuidText) {
    const std::string strKey = SpidPath() + "\\" + strGuidText;
    // A key without a PATH counts as empty, whatever other values it holds.
    if (RegGetStringKey(strKey, "PATH").empty()) return false;
    const std::optional<platform::GUID> guid = platform::GuidFromText(strGuidText);
    if (!guid) return false;
    entry.m_strName = CutText(RegGetStringKey(strKey, "NAME"), kRoomNameMax);
    entry.m_strComment = CutText(RegGetStringKey(strKey, "COMMENT"), kRoomNameMax);
    entry.m_guid = *guid;
    entry.m_strPassword = CutText(RegGetStringKey(strKey, "PASSWORD"), kRoomPasswordMax);
    entry.m_strBackRoom = CutText(RegGetStringKey(strKey, "BROM"), kRoomNameMax);
    uint32_t nFlags = 0;
    RegGetValueKey(strKey, "FLAGS", nFlags);
    entry.m_nFlags = nFlags;
    FillRoomInfo(entry);
    return true;
}

// While visiting through the peer port, no local space counts as current, even if the scene
// location has a matching GUID.
bool IsCurrentRoomSpace(const platform::GUID& guid) {
    if (PeerPort()->Visiting()) return false;
    return SceneLocation().current == guid;
}

// Refreshes the live part of an entry: space pointer, current mark, visitor lines and paging. A
// GUID that the spaces port does not find leaves zero visitors.
void FillRoomInfo(RoomsWndEntry& entry) {
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    entry.m_pSpace = pSpaces->FindSpace(entry.m_guid);
    const int32_t nCount = entry.m_pSpace ? pSpaces->GetNrVisitorNM(entry.m_pSpace) : 0;
    entry.m_bCurrent = IsCurrentRoomSpace(entry.m_guid);
    entry.m_nVisitors = 0;
    // Old names are wiped before the copy, so if the lock is busy the card shows an empty list
    // rather than stale visitors.
    for (RoomsWndVisitor& line : entry.m_visitors) line = RoomsWndVisitor{};
    if (nCount > 0) {
        // Porter threads change the visitor lists: copy them under the space manager's lock.
        if (!pSpaces->TryLockBusy()) {
            DebugLogText("C FillRoomInfo\n");
        } else {
            try {
                const std::vector<CSpaceVisitor> visitors = pSpaces->SpaceVisitors(entry.m_pSpace);
                for (const CSpaceVisitor& visitor : visitors) {
                    // The line array has a fixed size; visitors beyond it are neither stored nor
                    // counted, which keeps m_nVisitors a valid bound for indexing.
                    if (size_t(entry.m_nVisitors) >= kRoomVisitorLines) break;
                    RoomsWndVisitor& line = entry.m_visitors[size_t(entry.m_nVisitors)];
                    line.m_strNickName =
                        CutText(visitor.m_strNickName.value_or(""), kRoomNickNameMax);
                    line.m_dwIPAddr = visitor.m_dwIPAddr;
                    ++entry.m_nVisitors;
                }
            } catch (const std::exception&) {
                // Catching the exception here lets control reach UnlockBusy. Lines copied before
                // the failure stay counted.
                DebugLogText("C FillRoomInfo\n");
            }
            pSpaces->UnlockBusy();
        }
    }
    entry.m_nLinesPerPage = RoomsLinesPerPage(g_nVisitorFontHeight);
    // Rounds up: 13 visitors at 6 lines per page give (13 + 5) / 6 = 3 pages, and none give 0.
    entry.m_nPages = (entry.m_nVisitors + entry.m_nLinesPerPage - 1) / entry.m_nLinesPerPage;
    // The page survives a refresh unless the list shrank below it. With no pages this step yields
    // -1, which the next line brings back to 0.
    if (entry.m_nPage >= entry.m_nPages) entry.m_nPage = entry.m_nPages - 1;
    if (entry.m_nPage < 0) entry.m_nPage = 0;
}

RoomsWndEntry* FindRoomsEntry(const platform::GUID& guid) {
    for (RoomsWndEntry& entry : g_rooms.m_entries)
        if (entry.m_guid == guid) return &entry;
    return nullptr;
}

// Picks the smallest update for the flag. A rebuild, or a per-space flag without a GUID, reloads
// everything from the registry; marking touches only the current flags; a per-space flag with a
// GUID refreshes that entry alone. An unknown GUID changes no entry, but a redraw still follows in
// every case.
void UpdateRoomsEntries(int32_t nFlags, const platform::GUID* pGuid) {
    const bool bReload =
        nFlags == kRoomsRebuild ||
        ((nFlags == kRoomsVisitors || nFlags == kRoomsReread || nFlags == kRoomsSpaceOpened) &&
         !pGuid);
    if (bReload) {
        LoadRoomsEntries();
        RecalcLayout();
    } else if (nFlags == kRoomsMarkCurrent) {
        for (RoomsWndEntry& entry : g_rooms.m_entries)
            entry.m_bCurrent = IsCurrentRoomSpace(entry.m_guid);
    } else if (RoomsWndEntry* pEntry = pGuid ? FindRoomsEntry(*pGuid) : nullptr) {
        // A reread takes the stored settings again and refills the visitors through ReadRoomEntry;
        // the other two flags need only the live data.
        if (nFlags == kRoomsReread)
            ReadRoomEntry(*pEntry, platform::GuidToText(pEntry->m_guid));
        else if (nFlags == kRoomsVisitors || nFlags == kRoomsSpaceOpened)
            FillRoomInfo(*pEntry);
    }
    Redraw();
}

// The marks stay off only until the next kRoomsMarkCurrent update or refill computes them again.
void ClearRoomsCurrent() {
    for (RoomsWndEntry& entry : g_rooms.m_entries) entry.m_bCurrent = false;
    Redraw();
}

void SetRoomsFrameCalls(std::optional<CRoomsFrameCalls> calls) { g_frame = std::move(calls); }
bool RoomsFrameExists() { return g_frame.has_value(); }

// ---- the card ----

int32_t RoomEntryMode(uint32_t nFlags) {
    // Test order sets the priority: the top bit beats 0x4, and 0x4 beats 0x8. Flags of 0xC
    // therefore give the ask mode, not the password mode.
    if (nFlags & 0x80000000u) return kRoomModeClosed;
    if (nFlags & 0x4u) return kRoomModeAsk;
    if (nFlags & 0x8u) return kRoomModePassword;
    return kRoomModeOpen;
}

// Computes the rectangles for one card and also stores the clickable ones in the entry. The x and
// y are client coordinates with the scroll already subtracted, as RoomsPaintPlan supplies them,
// and hit testing relies on that.
CRoomCardLayout LayoutRoomCard(RoomsWndEntry& entry, int32_t x, int32_t y, int32_t nLineHeight,
                               const RoomTextWidth& fnWidth) {
    CRoomCardLayout card;
    entry.m_bPainted = true;
    // Clearing first removes paging arrows left from an earlier layout, which would otherwise
    // still take clicks.
    entry.m_rcHot = {};
    card.rcCard = Rect(x, y, kRoomCellWidth, 188);
    card.rcStrip = Rect(x, y + 188, kRoomCellWidth, 52);
    card.nMode = RoomEntryMode(entry.m_nFlags);
    if (card.nMode != kRoomModeOpen)
        card.rcModeIcon = Rect(x + 70, y + kRoomCellHeight - 30, 30, 30);
    // The index in m_rcHot decides the action: RoomsHitTest maps 0 to the name, 1 to the log, 2 to
    // the settings, 3 to back and 4 to forward.
    card.rcIcon1 = entry.m_rcHot[1] = Rect(x + 24, y + 60, 18, 18);
    card.rcIcon2 = entry.m_rcHot[2] = Rect(x + 124, y + 60, 18, 18);
    // The hot area is as wide as the measured name, up to 170, so empty space beside a short name
    // does not react.
    const int32_t nNameWidth = std::min(fnWidth(ERoomFont::Name, entry.m_strName), 170);
    card.rcName = entry.m_rcHot[0] = {x + 16, y + 28, x + 16 + nNameWidth, y + 53};
    if (entry.m_bCurrent) card.rcOwner = CRectL{x + 45, y + 62, x + 124, y + 87};

    // Lines on other pages keep empty rectangles, so only visitors on the shown page can be hit.
    for (RoomsWndVisitor& line : entry.m_visitors) line.m_rc = {};
    if (entry.m_nVisitors <= 0) return card;
    // With 6 lines per page, page 1 starts at visitor 6. Its third line, k = 2, with a line height
    // of 14 sits at y + 78 + 2 * 16 = y + 110.
    const int32_t nFirst = entry.m_nPage * entry.m_nLinesPerPage;
    for (int32_t k = 0; k < entry.m_nLinesPerPage; ++k) {
        const int32_t nIndex = nFirst + k;
        if (nIndex >= entry.m_nVisitors) break;
        RoomsWndVisitor& line = entry.m_visitors[size_t(nIndex)];
        const int32_t nWidth = std::min(fnWidth(ERoomFont::Visitor, line.m_strNickName), 120);
        line.m_rc = Rect(x + 26, y + 78 + k * (nLineHeight + 2), nWidth, nLineHeight);
        card.lines.emplace_back(nIndex, line.m_rc);
    }
    if (entry.m_nPage > 0) {
        card.rcBack = entry.m_rcHot[3] =
            Rect(x + 28, y + 180, fnWidth(ERoomFont::Visitor, "<<"), nLineHeight);
    }
    if (entry.m_nPage < entry.m_nPages - 1) {
        const int32_t nWidth = fnWidth(ERoomFont::Visitor, ">>");
        card.rcForward = entry.m_rcHot[4] = Rect(x + 144 - nWidth, y + 180, nWidth, nLineHeight);
    }
    return card;
}

CRoomLegendLayout LayoutRoomLegend(int32_t x, int32_t y) {
    return {Rect(x + 10, y + 60, 18, 18),
            {x + 31, y + 60, x + 196, y + 110},
            Rect(x + 10, y + 120, 18, 18),
            {x + 31, y + 120, x + 196, y + 170}};
}

// Starts each paint by clearing the painted marks; LayoutRoomCard sets them again for the cards it
// lays out. In the result, an index of -1 stands for the legend and other indexes refer to the
// entry list.
std::vector<CRoomPaintCell> RoomsPaintPlan(int32_t nScrollX, int32_t nScrollY, int32_t nVisCols,
                                           int32_t nVisRows) {
    for (RoomsWndEntry& entry : g_rooms.m_entries) entry.m_bPainted = false;
    std::vector<CRoomPaintCell> cells;
    const int32_t nFirstCol = nScrollX / kRoomCellWidth;
    const int32_t nFirstRow = nScrollY / kRoomCellHeight;
    int32_t nMaxCol = -1, nMaxRow = -1;
    bool bLegend = false;
    // Columns must be the outer loop: the legend test needs the last row to be known from an
    // earlier column when it reaches a gap.
    for (int32_t nCol = nFirstCol; nCol < nFirstCol + nVisCols; ++nCol) {
        for (int32_t nRow = nFirstRow; nRow < nFirstRow + nVisRows; ++nRow) {
            const int32_t x = nCol * kRoomCellWidth - nScrollX;
            const int32_t y = nRow * kRoomCellHeight - nScrollY;
            if (RoomsWndEntry* pEntry = RoomsEntryAt(nRow, nCol)) {
                cells.push_back({int32_t(pEntry - g_rooms.m_entries.data()), x, y});
                nMaxCol = std::max(nMaxCol, nCol);
                nMaxRow = std::max(nMaxRow, nRow);
            } else if (!bLegend && nRow == nMaxRow && nCol == nMaxCol) {
                // The legend takes the first free cell beside the cards in the last row. With five
                // entries in 2 rows and 3 columns, column 0 sets the last row to 1, row 0 of
                // column 2 sets the last column to 2, and the empty cell at row 1, column 2 gets
                // it. A full grid leaves no such cell and shows no legend.
                bLegend = true;
                cells.push_back({-1, x, y});
            }
        }
    }
    return cells;
}

bool IsRoomHotCode(int32_t nCode) {
    switch (nCode) {
        case kRoomHotName:
        case kRoomHotSettings:
        case kRoomHotLog:
        case kRoomHotVisitor:
        case kRoomHotBack:
        case kRoomHotForward:
            return true;
        default:
            return false;
    }
}

// The scroll is added only to find the cell; the stored rectangles are in client coordinates and
// are compared with the plain point. A point on a card but off its hot spots still returns the
// entry index.
CRoomHit RoomsHitTest(int32_t x, int32_t y, int32_t nScrollX, int32_t nScrollY) {
    CRoomHit hit;
    // Integer division rounds toward zero, so without this test a point just left of or above the
    // grid would land in the first column or row.
    if (x + nScrollX < 0 || y + nScrollY < 0) return hit;
    RoomsWndEntry* pEntry =
        RoomsEntryAt((y + nScrollY) / kRoomCellHeight, (x + nScrollX) / kRoomCellWidth);
    if (!pEntry || !pEntry->m_bPainted) return hit;
    hit.nEntry = int32_t(pEntry - g_rooms.m_entries.data());
    // The order must match the m_rcHot indexes that LayoutRoomCard fills.
    static constexpr int32_t kCodes[5] = {kRoomHotName, kRoomHotLog, kRoomHotSettings, kRoomHotBack,
                                          kRoomHotForward};
    for (size_t i = 0; i < 5; ++i) {
        if (Contains(pEntry->m_rcHot[i], x, y)) {
            hit.nCode = kCodes[i];
            return hit;
        }
    }
    for (int32_t k = 0; k < pEntry->m_nVisitors; ++k) {
        if (Contains(pEntry->m_visitors[size_t(k)].m_rc, x, y)) {
            hit.nCode = kRoomHotVisitor;
            hit.nLine = k;
            return hit;
        }
    }
    return hit;
}

// Derives the scroll state from the grid size and the client area. It changes no globals; the
// caller has to apply the result.
CRoomsScroll RoomsRecalcLayout(int32_t nClientWidth, int32_t nClientHeight, int32_t nScrollX,
                               int32_t nScrollY) {
    CRoomsScroll s;
    s.nTotalWidth = g_rooms.m_nCols * kRoomCellWidth;
    s.nTotalHeight = g_rooms.m_nRows * kRoomCellHeight;
    s.nScrollX = std::clamp(nScrollX, 0, s.nTotalWidth);
    s.nScrollY = std::clamp(nScrollY, 0, s.nTotalHeight);
    // A bar also stays while its position is not zero, so a window that has grown large enough can
    // still be scrolled back to the start.
    s.bHorzBar = nClientWidth < s.nTotalWidth || s.nScrollX != 0;
    s.bVertBar = nClientHeight < s.nTotalHeight || s.nScrollY != 0;
    s.nRangeX = std::max(0, s.nTotalWidth - kRoomCellWidth);
    s.nRangeY = std::max(0, s.nTotalHeight - kRoomCellHeight);
    // The extra cell covers a partly visible column: a client area narrower than one cell still
    // gets one.
    s.nVisCols = std::max(0, nClientWidth) / kRoomCellWidth + 1;
    s.nVisRows = std::max(0, nClientHeight) / kRoomCellHeight + 1;
    return s;
}

// ---- the hover tooltip ----

uint32_t RoomHotTooltip(int32_t nCode) {
    switch (nCode) {
        case kRoomHotName:
            return 1111;
        case kRoomHotSettings:
            return 1112;
        case kRoomHotLog:
            return 1113;
        case kRoomHotVisitor:
            return 1114;
        case kRoomHotBack:
            return 1171;
        case kRoomHotForward:
            return 1172;
        default:
            return 0;
    }
}

// Advances the hover state by one mouse sample and tells the caller whether to open or close the
// tooltip. The first hot sample only starts the clock, so opening needs a later call.
CRoomsHover::CStep CRoomsHover::Step(const CRoomHit& hit, uint32_t nNow) {
    CStep step;
    const bool bHot = hit.nEntry >= 0 && IsRoomHotCode(hit.nCode);
    // Leaving the hot spots, or reaching a different code while the tooltip is open, resets
    // everything; the new spot starts its own delay on the next call. Before opening, a move
    // between hot spots keeps the running clock.
    if (!bHot || (m_bOpen && hit.nCode != m_nCode)) {
        step.bClose = m_bOpen;
        Closed();
        return step;
    }
    if (m_bOpen) return step;
    // An optional marks the stopped clock, since 0 is a possible tick value.
    if (!m_start) {
        m_start = nNow;
        return step;
    }
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFF00 to 0x100 gives 512,
    // which is over the 500 limit. Exactly 500 does not open yet.
    if (nNow - *m_start > kTooltipDelayMs) {
        m_bOpen = true;
        m_nCode = hit.nCode;
        step.openText = RoomHotTooltip(hit.nCode);
    }
    return step;
}

// Must also run when the tooltip goes away by other means, or Step would go on treating it as
// open.
void CRoomsHover::Closed() {
    m_bOpen = false;
    m_nCode = -1;
    m_start.reset();
}

// ---- the mouse ----

bool RoomsPage(RoomsWndEntry& entry, int32_t nCode) {
    // Returns true only if the page moved, and does not redraw; RoomsClick does that.
    if (nCode == kRoomHotBack && entry.m_nPage >= 1) {
        --entry.m_nPage;
        return true;
    }
    // With no pages the bound is -1, so an empty list cannot move forward.
    if (nCode == kRoomHotForward && entry.m_nPage < entry.m_nPages - 1) {
        ++entry.m_nPage;
        return true;
    }
    return false;
}

void RoomsClick(const CRoomHit& hit) {
    if (hit.nEntry < 0 || size_t(hit.nEntry) >= g_rooms.m_entries.size()) return;
    // The GUID is copied because the callbacks and dialogs below can lead to a reload, which would
    // leave a reference into the list dangling.
    const platform::GUID guid = g_rooms.m_entries[size_t(hit.nEntry)].m_guid;
    switch (hit.nCode) {
        case kRoomHotName:
            // The frame is minimized before the question and the entry, and it stays so if the
            // user declines to leave.
            if (g_frame && g_frame->m_fnMinimize) g_frame->m_fnMinimize();
            ConfirmRemoteLeave(guid);
            break;
        case kRoomHotSettings:
            ShowSpaceSettings(guid);
            break;
        case kRoomHotLog:
            OpenSpaceLog(hit.nEntry);
            break;
        case kRoomHotBack:
        case kRoomHotForward:
            RoomsPage(g_rooms.m_entries[size_t(hit.nEntry)], hit.nCode);
            Redraw();
            break;
        default:
            break;
    }
}

// ---- the visitor menu ----

void RoomsVisitorMenu(int32_t nEntry, int32_t nLine, int32_t xScreen, int32_t yScreen) {
    if (nEntry < 0 || size_t(nEntry) >= g_rooms.m_entries.size()) return;
    const RoomsWndEntry& entry = g_rooms.m_entries[size_t(nEntry)];
    if (nLine < 0 || nLine >= entry.m_nVisitors) return;
    const RoomsWndVisitor& line = entry.m_visitors[size_t(nLine)];
    CPopupMenuHost* pHost = PopupMenuHost();
    if (!pHost) return;
    // The command arrives after the menu: it keeps the visitor's address, not its connection.
    const uint32_t dwIPAddr = line.m_dwIPAddr;
    // The handler captures copies, so it does not depend on the entry, which may be reloaded
    // before the command comes.
    const std::string strNickName = line.m_strNickName;
    if (!pHost->Begin(kMenuSinkFunction, nullptr, [dwIPAddr, strNickName](uint32_t nCommand) {
            return RoomsVisitorCommand(nCommand, dwIPAddr, strNickName) ? 1 : 0;
        }))
        return;
    for (uint32_t nCommand : {kCmdRoomsDismiss, kCmdRoomsWhisper, kCmdRoomsInfoPage})
        pHost->AddItemRes(nCommand, nCommand, false, false);
    pHost->Track(TPM_RIGHTBUTTON, xScreen, yScreen);
}

// Returns false for foreign commands before touching the view. For its own commands it returns
// true even if the user cancels or the visitor is gone, since true means handled, not done.
bool RoomsVisitorCommand(uint32_t nCommand, uint32_t dwIPAddr, const std::string& strNickName) {
    if (nCommand != kCmdRoomsDismiss && nCommand != kCmdRoomsWhisper &&
        nCommand != kCmdRoomsInfoPage)
        return false;
    ShellPort()->SetViewMode(kViewModeRoom);
    switch (nCommand) {
        case kCmdRoomsDismiss: {
            if (!AskOkCancel(kStrDismissVisitor)) break;
            // Looked up after the question: the visitor may have left meanwhile.
            std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
            if (void* pVisitor = pSpaces->FindVisitor(dwIPAddr))
                pSpaces->DismissVisitor(pVisitor, 0);
            break;
        }
        case kCmdRoomsWhisper: {
            // The address is looked up again here too; if nobody is found, no dialog opens.
            void* pVisitor = SpacesPort()->FindVisitor(dwIPAddr);
            if (!pVisitor) break;
            CWhisperDlg dlg;
            dlg.SetTarget(pVisitor);
            dlg.DoModal();
            break;
        }
        case kCmdRoomsInfoPage: {
            const std::string strUrl = VisitorInfoURL(strNickName);
            // An opener that was set takes the address; otherwise the system shell opens it.
            if (g_fnOpenUrl)
                g_fnOpenUrl(strUrl);
            else
                ShellOpen(strUrl.c_str());
            break;
        }
    }
    return true;
}

std::string VisitorInfoURL(const std::string& strNickName) {
    char szServer[512];
    GetServerURL(szServer, sizeof szServer);
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    std::string strUrl = szServer;
    // The default path already begins the query, so the later parts join with &. A configured
    // ASInfo value has to do the same.
    strUrl += SettingsRead("Communication", "ASInfo", "/as.dll?ecinfo");
    strUrl += "&ln=" + pSpaces->LanguageCode();
    strUrl += "&un=" + UrlEncoded(pSpaces->UserName());
    strUrl += "&ud=" + UrlEncoded(strNickName);
    // The local address is optional and is left out when it cannot be read or is empty.
    if (std::string strLocal; ActorsPort()->LocalAddrText(strLocal) && !strLocal.empty())
        strUrl += "&in=" + strLocal;
    return strUrl + MakeCacheBuster();
}

// Hands back the previous opener so that a caller can restore it later.
RoomsUrlOpener SetRoomsUrlOpener(RoomsUrlOpener fnOpen) {
    return std::exchange(g_fnOpenUrl, std::move(fnOpen));
}

void SetSpaceSettingsRunner(SpaceSettingsRunner fnRun) { g_fnSpaceSettings = std::move(fnRun); }

// ---- entering a space ----

bool RemoteLeaveQuestion() {
    // True means the caller may go on. The dialog appears only during a visit and only if the user
    // has not silenced it.
    if (!PeerPort()->Visiting()) return true;
    if (IsMessageSilenced(kRemoteLeaveNoWarn)) return true;
    CInfoDlg dlg;
    dlg.m_strText = ComposeMessageText(int32_t(kStrRemoteLeave), nullptr, nullptr);
    dlg.m_strNoWarnKey = kRemoteLeaveNoWarn;
    return dlg.DoModal() == kDlgOK;
}

namespace {
// Without a scene nothing happens, and the view mode stays as it was.
void EnterSpaceInRoomView(const platform::GUID& guid) {
    if (CScene* pScene = TheScene()) {
        ShellPort()->SetViewMode(kViewModeRoom);
        pScene->EnterSpaceGUID(guid, nullptr);
    }
}
}  // namespace

// Returns 0 whether the space was entered or the user declined, so the result does not tell the
// two apart.
int ConfirmRemoteLeave(const platform::GUID& guid) {
    if (!RemoteLeaveQuestion()) return 0;
    EnterSpaceInRoomView(guid);
    return 0;
}

// The house type is added only if the setting starts with "1" and the active user carries the
// flag. A missing string resource counts as empty text.
std::string RoomsCaption() {
    std::string strCaption = LoadResourceString(kStrRoomsCaption).value_or("");
    if (RegGetString("Settings", "ShowHouseType", "0").starts_with("1") &&
        (ActiveUser().m_nFlags & kUserFlagHouseType))
        strCaption += " " + LoadResourceString(kStrHouseType).value_or("");
    return strCaption;
}

int HouseWndInit() { return 1; }

void HouseWndExit() { ClearRoomsEntries(); }

// ---- the spaces port ----

void CSpacesPortImpl::UpdateRoomsWnd() {
    // Only the current marks are recomputed, without reading the registry, and nothing is done
    // while no frame is registered.
    if (RoomsFrameExists()) UpdateRoomsEntries(kRoomsMarkCurrent, nullptr);
}

// The leading :: selects the free function; without it the method would call itself without end.
bool CSpacesPortImpl::RemoteLeaveQuestion() { return ::RemoteLeaveQuestion(); }

// Enters without asking the leave question, so a caller that needs it must call
// RemoteLeaveQuestion first. Text that is not a GUID is ignored.
void CSpacesPortImpl::EnterSpace(const std::string& strGuid) {
    if (std::optional<platform::GUID> guid = platform::GuidFromText(strGuid))
        EnterSpaceInRoomView(*guid);
}
