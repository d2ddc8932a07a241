#pragma once

// The chat and log view's display-free side: the ring of composed lines with their kinds, the
// composition of a line (stamp, name part, text), the chat log file, the settings, the selection
// rules and the messages other threads hand to the main view. The window (ui_windows_ui) measures,
// paints and routes its mouse and keys through these. Main thread only; other threads go through
// PostLogText, PostLogAppend and PostLogRecord.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/math/CalendarTime.h"
#include "base/text/FontText.h"

namespace platform {
class File;
}
class wxWindow;

// Resource strings of the view.
inline constexpr uint32_t kStrLogCopy = 685;
inline constexpr uint32_t kStrLogWindowText = 768;
inline constexpr uint32_t kStrLogOwnName = 769;
inline constexpr uint32_t kStrLogOpenFailed = 776;
inline constexpr uint32_t kStrLogStampSeparator = 821;
inline constexpr uint32_t kStrLogSaveFilter = 875;
inline constexpr uint32_t kStrLogClearAsk = 878;
inline constexpr uint32_t kStrLogExpressionFormat = 892;  // 892..895
inline constexpr uint32_t kStrLogExpressionPlain = 896;   // 896..899
inline constexpr uint32_t kStrLogPorterName = 981;
inline constexpr uint32_t kStrLogOwnAddress = 1135;

// The messages other threads hand to the main view, kept as the tasks' numbers.
inline constexpr uint32_t kMsgLogText = 1085;
inline constexpr uint32_t kMsgLogAppend = 1086;
inline constexpr uint32_t kMsgLogRecord = 1087;

// Commands and resources of the window.
inline constexpr int32_t kCmdLogCopy = 32848;
inline constexpr int32_t kCmdLogDisplayOptions = 32866;
inline constexpr int32_t kCmdLogClearAll = 57633;
inline constexpr int32_t kCmdLogSaveAs = 32916;
inline constexpr int32_t kMenuLogContext = 432;
inline constexpr int32_t kDlgChatOptions = 378;

// A line is composed in 1280 characters; each of its parts is cut at 511.
inline constexpr size_t kLogLineMax = 1280;
inline constexpr size_t kLogPartMax = 511;
// Hit-testing and character edges cover this many characters and pixels of a line.
inline constexpr int32_t kLogEdgesMax = 1024;
// An expression line formatted with a name is cut at this many characters.
inline constexpr size_t kLogExpressionMax = 512;

// The colour the balloon schemes store for "palette index 10"; the view draws it black.
inline constexpr uint32_t kPaletteIndex10 = 0x0100000Au;

// One slot of the ring.
struct LogEntry {
    int32_t m_nAtom = 0;
    int32_t m_nColor = 0;
    int32_t m_nKind = 0;
    std::string m_strText;  // empty for an empty slot
    int32_t m_nLength = 0;
    int32_t m_nTop = -1;
};

enum class ELogFont { Normal, Underlined, Italic };

// How a kind is drawn: font and colours (0x00BBGGRR).
struct CLogStyle {
    ELogFont m_font = ELogFont::Normal;
    uint32_t m_nText = 0;
    uint32_t m_nBack = 0xFFFFFF;
};
// The kind's style; kinds 2 and 7 take the balloon scheme of nColor.
CLogStyle LogKindStyle(int32_t nKind, int32_t nColor);
// Whether the kind's texts are cut at line feeds and '|'.
bool LogKindSplits(int32_t nKind);

// A record of message 1087.
struct CLogRecord {
    std::string m_strText;
    int32_t m_nAtom = 0;
    int32_t m_nKind = 0;
    int32_t m_nColor = 0;
};

// The selection: the selected slot (-1 none), start and end characters (end -1 while unset).
struct CLogSelection {
    int32_t m_nSlot = -1;
    int32_t m_nTop = 0;
    int32_t m_nStartX = 0;
    int32_t m_nStart = 0;
    int32_t m_nEnd = -1;
    bool m_bDragging = false;
    int32_t m_nAnchorX = 0;
    int32_t m_nAnchor = 0;
    int32_t m_nScrollY = 0;
    std::array<int32_t, kLogEdgesMax> m_anEdges{};
    int32_t m_nEdges = 0;  // how many of the edges are measured

    bool HasRange() const { return m_nSlot >= 0 && m_nEnd >= 0 && m_nStart < m_nEnd; }
};

class CLogView {
public:
    explicit CLogView(bool bMain);
    virtual ~CLogView();
    CLogView(const CLogView&) = delete;
    CLogView& operator=(const CLogView&) = delete;

    // The usual entry point: '~' first is ignored (1); kind 2 without an atom is refused (0);
    // kinds 1, 2, 7 and 8 are cut at line feeds and '|' until the first empty piece.
    int AddLines(std::string_view text, int32_t nAtom, int32_t nKind, int32_t nColor);
    // Composes one line and appends it; 1, or 0 after a failure. From another thread the line
    // is traced and handed to the main thread.
    int AddEntry(std::string_view text, int32_t nAtom, int32_t nKind, int32_t nColor);
    // The line of a facial expression 2 to 9: the format text with the atom's name, or the plain
    // text for atom 0. Below 2 nothing (1).
    int AddAtomEntry(int32_t nExpression, int32_t nAtom, int32_t nKind, int32_t nColor);
    // Message 1086: the text goes onto the newest line (a new kind-4 line when next is 0).
    void AppendToNewest(std::string_view text);

    // Settings, ring, fonts and (main view) the log file; always 1.
    int ReadSettings(bool bReopenLog, bool bNewRing);
    // "LogWndFont" again (default "Arial,12").
    void RefreshFonts(bool bRedraw);
    // Closes the log file; a file left empty is deleted. 1.
    int CloseLogFile();
    // Empties the ring and truncates the log file to 0.
    void ClearAll();
    // Continues the log in strPath: the open file (unless empty) is copied there first. False,
    // after the problem dialog, when it cannot be opened.
    bool SaveLogAs(const std::string& strPath);
    // Writes the display flags to "Settings".
    void StoreDisplayFlags();

    void FreeSlot(int32_t nSlot);

    // Lines drawn: LogWindowLines of the ring once first has moved, else next.
    int32_t LineCount() const;
    // The slots in display order (oldest first), empty ones left out.
    std::vector<int32_t> ShownSlots() const;

    // The slot whose line holds the view y: top < y <= top + line height; -1 when none.
    int32_t HitSlot(int32_t nViewY) const;
    // The first character whose right edge is at or right of x; -1 when none.
    int32_t CharAt(int32_t nX) const;
    // Selection steps over the measured edges of the selected line (m_sel.m_anEdges).
    bool BeginSelection(int32_t nSlot, int32_t nX, int32_t nScrollY);
    void DragSelection(int32_t nX);
    // Forgets the selected range; the measured edges stay for the next press.
    void ClearSelection() {
        m_sel.m_nSlot = -1;
        m_sel.m_nEnd = -1;
        m_sel.m_bDragging = false;
    }
    // The selected characters; empty without a range.
    std::string SelectedText() const;

    const std::vector<LogEntry>& Ring() const { return m_ring; }
    std::vector<LogEntry>& Ring() { return m_ring; }
    int32_t First() const { return m_nFirst; }
    int32_t Next() const { return m_nNext; }
    int32_t LongestSlot() const { return m_nLongest; }
    int32_t LongestLength() const { return m_nLongestLength; }
    bool IsMain() const { return m_bMain; }
    bool Writes() const { return m_bWrite && m_pFile; }
    const std::string& LogPath() const { return m_strLogPath; }
    const std::string& FontFace() const { return m_strFontFace; }
    int32_t FontPoints() const { return m_nFontPoints; }

    bool m_bShowName = true;
    bool m_bShowDate = false;
    bool m_bShowTime = false;
    bool m_bAutoScroll = true;
    bool m_bFlush = false;
    int32_t m_nLineHeight = -1;
    CLogSelection m_sel;
    // The style cache of a paint: the kind and colour index of the last style selected.
    int32_t m_nCacheKind = 0;
    int32_t m_nCacheColor = -1;

    // The file operations of the port: flush on every line, and flush now.
    void FlushFile();

    // The window's handle in the handle table; 0 without a window.
    virtual uint32_t WindowHandle() const { return 0; }
    // Hides and destroys the window (the shut-down's first step); the view goes with it.
    virtual void DestroyWindow() {}

protected:
    // The window's side: whether it exists, and the work after the ring changed (scroll sizes,
    // auto-scroll, redraw) and after the fonts changed.
    virtual bool WindowExists() const { return false; }
    virtual void LinesChanged() {}
    virtual void FontsChanged(bool /*bRedraw*/) {}
    virtual void Redraw() {}
    virtual void SetTitle(const std::string& /*strText*/) {}

private:
    std::string Compose(std::string_view text, int32_t nAtom, int32_t nKind) const;
    std::string NamePart(int32_t nAtom, int32_t nKind) const;
    void Append(std::string strLine, int32_t nAtom, int32_t nKind, int32_t nColor);
    void NewRing();
    void ReadFont(const char* pszDefault);
    void OpenLogFile();
    void WriteLine(const std::string& strLine);

    bool m_bMain;
    bool m_bWrite = false;
    std::unique_ptr<platform::File> m_pFile;
    std::string m_strLogPath;
    std::vector<LogEntry> m_ring;
    int32_t m_nFirst = 0;
    int32_t m_nNext = 0;
    int32_t m_nLongest = -1;
    int32_t m_nLongestLength = 0;
    std::string m_strFontFace = "Arial";
    int32_t m_nFontPoints = 8;
    std::array<std::string, 8> m_astrExprFormat;
    std::array<std::string, 8> m_astrExprPlain;
};

// The program-wide slot count last read from "LogWindowLines".
int32_t LogWindowLines();

// What makes the main view's window (registered by the window's library): the window, made a
// child of pParent, with its settings read; MakeMainLogViewWindow answers null without a maker.
using LogViewWindowMaker = wxWindow* (*)(wxWindow* pParent);
void SetLogViewWindowMaker(LogViewWindowMaker fnMaker);
wxWindow* MakeMainLogViewWindow(wxWindow* pParent);

// The main view; null while it has no window. Every caller checks it.
CLogView* MainLogView();
void SetMainLogView(CLogView* pView);

// The clock the stamps read; tests fix it. Null: the local time.
void SetLogViewClock(SYSTEMTIME (*pfnNow)());

// The record of one of the view's three fonts: the face at the points, the character height
// -(points × dpi / 72) as MulDiv rounds, normal weight; underlined or italic as asked.
CLogFont LogViewFontRecord(const std::string& strFace, int32_t nPoints, ELogFont which, int nDpi);
// "LogWndFont" as the font dialog writes it: "face,points", the face cut at 31 characters.
std::string LogViewFontText(std::string_view strFace, int32_t nPoints);

// The face and size of a font text "face,points": a size below 1 is 10; without a comma the whole
// text is the face.
void ParseLogFont(std::string_view text, std::string& strFace, int32_t& nPoints);

// Hands a line to the main view from any thread (messages 1085, 1086, 1087). The record is owned
// by the task.
void PostLogText(std::string strText);
void PostLogAppend(std::string strText);
void PostLogRecord(CLogRecord record);

// The four program-wide texts of the views. Both 1.
int LogViewInit();
int LogViewExit();
// ReadSettings(1, 1) on the main view: 1, or 0 without one.
int RefreshLogSettings();
