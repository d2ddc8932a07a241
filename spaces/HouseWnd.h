#pragma once

// The rooms window's display-free side: the program-wide entries (one card per space record of
// the user's "SPID" list, with the visitors now in that space), the grid they are laid out in,
// the card geometry and hit test, the hover tooltip's steps, the scroll layout, the visitor menu's
// commands and the question before a space is entered. The window (spaces_ui) paints and routes
// its mouse through these; it registers itself as the frame so that refreshes reach it.
// Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings/WndPlacement.h"
#include "platform/crypto/Guid.h"

class CSpaceRecord;
class ILogFrame;

// Cells of the grid.
inline constexpr int32_t kRoomCellWidth = 180;
inline constexpr int32_t kRoomCellHeight = 240;
// Texts keep at most this many characters.
inline constexpr size_t kRoomNameMax = 65;
inline constexpr size_t kRoomPasswordMax = 33;
inline constexpr size_t kRoomNickNameMax = 32;
// Visitor lines an entry keeps; more visitors are not shown.
inline constexpr size_t kRoomVisitorLines = 32;

// Hot-spot codes.
inline constexpr int32_t kRoomHotCard = 0;
inline constexpr int32_t kRoomHotName = 1;
inline constexpr int32_t kRoomHotSettings = 2;  // icon 2
inline constexpr int32_t kRoomHotLog = 3;       // icon 1
inline constexpr int32_t kRoomHotVisitor = 5;
inline constexpr int32_t kRoomHotBack = 7;
inline constexpr int32_t kRoomHotForward = 8;

// Entry modes from the access flags.
inline constexpr int32_t kRoomModeClosed = 1;
inline constexpr int32_t kRoomModePassword = 2;
inline constexpr int32_t kRoomModeAsk = 3;
inline constexpr int32_t kRoomModeOpen = 4;

// UpdateEntries flags.
inline constexpr int32_t kRoomsRebuild = -1;
inline constexpr int32_t kRoomsMarkCurrent = 1;
inline constexpr int32_t kRoomsVisitors = 2;
inline constexpr int32_t kRoomsReread = 4;
inline constexpr int32_t kRoomsSpaceOpened = 8;

// Resources.
inline constexpr uint32_t kStrDismissVisitor = 799;
inline constexpr uint32_t kStrRemoteLeave = 1037;
inline constexpr uint32_t kStrRoomsCaption = 1110;
inline constexpr uint32_t kStrHouseType = 1209;
inline constexpr uint32_t kRoomsVisitorMenu = 432;
inline constexpr uint32_t kRoomsVisitorSubMenu = 2;
inline constexpr uint32_t kCmdRoomsDismiss = 32960;
inline constexpr uint32_t kCmdRoomsWhisper = 32961;
inline constexpr uint32_t kCmdRoomsInfoPage = 32965;
inline constexpr uint32_t kRoomsAppError = 111;

// Style pictures of the cards.
inline constexpr int32_t kRoomPicCard = 0;
inline constexpr int32_t kRoomPicOpenStrip = 1;
inline constexpr int32_t kRoomPicClosedStrip = 2;
inline constexpr int32_t kRoomPicModeFirst = 2;  // + the mode: 3 closed, 4 password, 5 ask
inline constexpr int32_t kRoomPicIcon1 = 6;
inline constexpr int32_t kRoomPicIcon2 = 8;

struct RoomsWndVisitor {
    std::string m_strNickName;
    CRectL m_rc;  // as last painted; empty off the page
    // The visitor's connection is looked up again by this address when a command runs.
    uint32_t m_dwIPAddr = 0;
};

struct RoomsWndEntry {
    int32_t m_nRow = -1;
    int32_t m_nCol = -1;
    platform::GUID m_guid;
    std::string m_strName;
    CSpaceRecord* m_pSpace = nullptr;
    std::shared_ptr<ILogFrame> m_pLogFrame;
    bool m_bCurrent = false;
    int32_t m_nVisitors = 0;  // lines kept, at most kRoomVisitorLines
    std::array<RoomsWndVisitor, kRoomVisitorLines> m_visitors;
    int32_t m_nPage = 0;
    int32_t m_nLinesPerPage = 1;
    int32_t m_nPages = 1;
    uint32_t m_nFlags = 0;
    // Kept only for the space settings dialog: never drawn, logged or traced.
    std::string m_strPassword;
    std::string m_strComment;
    std::string m_strBackRoom;
    bool m_bPainted = false;
    // Name, icon 1, icon 2, page back, page forward.
    std::array<CRectL, 5> m_rcHot;
};

// The program-wide entries with the grid's size.
struct CRoomsEntries {
    std::vector<RoomsWndEntry> m_entries;
    int32_t m_nRows = 1;
    int32_t m_nCols = 0;
};
CRoomsEntries& RoomsEntries();

// rows = trunc(sqrt n), at least 1; columns = n / rows + n mod rows.
struct CRoomsGridSize {
    int32_t nRows = 1;
    int32_t nCols = 0;
};
CRoomsGridSize RoomsGridSize(int32_t nCount);
// Positions in array order, row by row.
void LayoutRoomsGrid(CRoomsEntries& rooms);
// The entry at the cell; null for none.
RoomsWndEntry* RoomsEntryAt(int32_t nRow, int32_t nCol);

// The visitor font's height, measured by the frame; lines per page follow it.
void SetRoomsVisitorFontHeight(int32_t nHeight);
int32_t RoomsVisitorFontHeight();
// 102 / height - 1, at least 1.
int32_t RoomsLinesPerPage(int32_t nFontHeight);

// Deletes all entries and reads the "SPID" list of the current root again.
void LoadRoomsEntries();
// The record "%s\SPID\<GUID text>" into the entry (its GUID set); false for an empty PATH.
bool ReadRoomEntry(RoomsWndEntry& entry, const std::string& strGuidText);
// The open space, the current flag, the visitors and the paging.
void FillRoomInfo(RoomsWndEntry& entry);
// Whether the GUID is the space the user is in (never while visiting).
bool IsCurrentRoomSpace(const platform::GUID& guid);
// Deletes the entries (closing their log frames).
void ClearRoomsEntries();

// The refresh entry point (CRoomsFrame::UpdateEntries): -1, 1, 2, 4, 8; then the frame is
// redrawn (and laid out again after a reload).
void UpdateRoomsEntries(int32_t nFlags, const platform::GUID* pGuid);
RoomsWndEntry* FindRoomsEntry(const platform::GUID& guid);
// No entry marked as the space the user is in (a failed entry into another house); redrawn.
void ClearRoomsCurrent();

// What the window gives the display-free side: a redraw, a new layout after a reload.
struct CRoomsFrameCalls {
    std::function<void()> m_fnRedraw;
    std::function<void()> m_fnRecalcLayout;
    std::function<void()> m_fnMinimize;
};
// Set while the frame exists; none otherwise.
void SetRoomsFrameCalls(std::optional<CRoomsFrameCalls> calls);
bool RoomsFrameExists();

// ---- the card ----
int32_t RoomEntryMode(uint32_t nFlags);

// Text widths in the card's fonts.
enum class ERoomFont { Name, Owner, Visitor, Legend };
using RoomTextWidth = std::function<int32_t(ERoomFont, std::string_view)>;

struct CRoomCardLayout {
    int32_t nMode = kRoomModeOpen;
    CRectL rcCard, rcStrip, rcModeIcon;  // rcModeIcon empty when open
    CRectL rcIcon1, rcIcon2, rcName;
    std::optional<CRectL> rcOwner;  // the current space only
    // The lines of the current page: the visitor's index and its rectangle.
    std::vector<std::pair<int32_t, CRectL>> lines;
    std::optional<CRectL> rcBack, rcForward;
};
// Marks the entry painted and records its hot rectangles and visitor lines at (x, y).
CRoomCardLayout LayoutRoomCard(RoomsWndEntry& entry, int32_t x, int32_t y, int32_t nLineHeight,
                               const RoomTextWidth& fnWidth);

// The legend card's pictures and texts.
struct CRoomLegendLayout {
    CRectL rcIcon1, rcText1, rcIcon2, rcText2;
};
CRoomLegendLayout LayoutRoomLegend(int32_t x, int32_t y);

// One card to paint: an entry (its index) or the legend (-1) at its cell origin.
struct CRoomPaintCell {
    int32_t nEntry = -1;
    int32_t x = 0;
    int32_t y = 0;
};
// Clears the painted flags and gives the visible cells to paint, in painting order; each card
// painted is marked by LayoutRoomCard.
std::vector<CRoomPaintCell> RoomsPaintPlan(int32_t nScrollX, int32_t nScrollY, int32_t nVisCols,
                                           int32_t nVisRows);

struct CRoomHit {
    int32_t nEntry = -1;  // -1: no hit
    int32_t nCode = kRoomHotCard;
    int32_t nLine = -1;  // the visitor line for code 5
};
CRoomHit RoomsHitTest(int32_t x, int32_t y, int32_t nScrollX, int32_t nScrollY);
bool IsRoomHotCode(int32_t nCode);

// ---- the scroll layout (CRoomsWnd::RecalcLayout) ----
struct CRoomsScroll {
    int32_t nScrollX = 0, nScrollY = 0;
    int32_t nTotalWidth = 0, nTotalHeight = 0;
    bool bHorzBar = false, bVertBar = false;
    int32_t nRangeX = 0, nRangeY = 0;  // 0 .. range
    int32_t nVisCols = 1, nVisRows = 1;
};
CRoomsScroll RoomsRecalcLayout(int32_t nClientWidth, int32_t nClientHeight, int32_t nScrollX,
                               int32_t nScrollY);

// ---- the hover tooltip ----
class CRoomsHover {
public:
    struct CStep {
        bool bClose = false;
        std::optional<uint32_t> openText;  // the string resource to show
    };
    // One idle pass with the cursor's hit at nNow milliseconds.
    CStep Step(const CRoomHit& hit, uint32_t nNow);
    // The tooltip went (closed by the window): the hover clock starts again.
    void Closed();
    bool TipOpen() const { return m_bOpen; }

private:
    std::optional<uint32_t> m_start;
    bool m_bOpen = false;
    int32_t m_nCode = -1;
};
uint32_t RoomHotTooltip(int32_t nCode);

// ---- the mouse ----
// Left or right button up on a hot spot (not 5, which opens the menu; not 0).
void RoomsClick(const CRoomHit& hit);
// Paging: false when nothing changed.
bool RoomsPage(RoomsWndEntry& entry, int32_t nCode);

// ---- the visitor menu ----
// The menu of the visitor line, through the popup-menu host; the command runs later.
void RoomsVisitorMenu(int32_t nEntry, int32_t nLine, int32_t xScreen, int32_t yScreen);
// Runs a menu command for the visitor of that address; unknown commands give false.
bool RoomsVisitorCommand(uint32_t nCommand, uint32_t dwIPAddr, const std::string& strNickName);
// The visitor's community information page.
std::string VisitorInfoURL(const std::string& strNickName);
// The opener of that page: base's ShellOpen unless a test puts in its own.
using RoomsUrlOpener = std::function<int(const std::string&)>;
RoomsUrlOpener SetRoomsUrlOpener(RoomsUrlOpener fnOpen);

// The space settings dialog for the GUID (installed by that dialog's module): whether it ended
// with OK and whether it changed something. Unset, nothing happens.
struct CSpaceSettingsResult {
    bool m_bOk = false;
    bool m_bChanged = false;
};
using SpaceSettingsRunner = std::function<CSpaceSettingsResult(const platform::GUID&)>;
void SetSpaceSettingsRunner(SpaceSettingsRunner fnRun);

// ---- entering a space ----
// While visiting: information dialog 1037 (OK, Cancel; "HelpFlags" "ConfRemoteLeave" silences
// it); true to go on.
bool RemoteLeaveQuestion();
// The question, then the room view and the entry of the space. 0.
int ConfirmRemoteLeave(const platform::GUID& guid);

// The caption of the frame: 1110, with " " and 1209 when "ShowHouseType" begins with "1" and
// the user flags have 0x40.
std::string RoomsCaption();

// Module init (1, nothing) and exit (the entries deleted).
int HouseWndInit();
void HouseWndExit();
