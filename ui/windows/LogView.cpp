/*
 * Turns chat and log text into stamped, named lines, keeps the newest ones in a ring of slots and,
 * for the main view, also writes them to a log file. Text enters through AddLines or AddAtomEntry
 * and passes AddEntry, which sends work from other threads to the main view; Compose then builds
 * the line, and Append stores it, writes it out and tells the window. Views share the slot count,
 * the clock and the texts of LogViewInit, which must run before a line needs those texts. The
 * selection methods work on character edges that must be measured beforehand.
 */
#include "ui/windows/LogView.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>

#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "spaces/User.h"

namespace {

// Shared by the views, but a ring takes its size from it only in NewRing, so a new value leaves
// existing rings as they are.
int32_t g_nLogWindowLines = 200;
// Queued tasks read this when they run instead of holding a view, so a view destroyed in the
// meantime is simply not found.
CLogView* g_pMainLogView = nullptr;
SYSTEMTIME (*g_pfnNow)() = nullptr;
LogViewWindowMaker g_pfnMaker = nullptr;

// The program-wide texts of LogViewInit.
struct CLogTexts {
    std::string m_strOwnName;
    std::string m_strSeparator;
    std::string m_strPorter;
    std::string m_strOwnAddress;
};
CLogTexts g_texts;

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
// The lowest byte is red, so 0x000080 is a half-bright red and not a blue.
constexpr uint32_t kDarkRed = 0x000080;

const char* const kStampDateTime = "%d %b %y, %I:%M %p ";
const char* const kStampDate = "%d %b %y ";
const char* const kStampTime = "%I:%M %p ";

// A clock set by SetLogViewClock governs the stamps and the name of the daily log file alike.
SYSTEMTIME Now() {
    if (g_pfnNow) return g_pfnNow();
    return TimeValueToCalendar(LocalTimeNow());
}

// SYSTEMTIME counts years from 0 and months from 1, tm counts years from 1900 and months from 0:
// March 2024 becomes 124 and 2. A result too long for the buffer makes strftime return 0, which
// gives an empty stamp.
std::string FormatStamp(const char* pszFormat) {
    SYSTEMTIME st = Now();
    std::tm tm{};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    tm.tm_wday = st.wDayOfWeek;
    char buf[128];
    size_t n = std::strftime(buf, sizeof buf, pszFormat, &tm);
    return std::string(buf, n);
}

// Appends at most kLogPartMax characters of the part, within the line's limit.
void AppendPart(std::string& strLine, std::string_view part) {
    part = part.substr(0, kLogPartMax);
    // One character of the limit stays unused, so a line ends at 1279. With 1000 characters
    // present, a 511-character part has room for 279; on a full line the room is 0 and nothing is
    // added.
    size_t nRoom = kLogLineMax - 1 - std::min(strLine.size(), kLogLineMax - 1);
    strLine.append(part.substr(0, nRoom));
}

// Only the first character counts: "1" and "10" are true, while "0", "true" and an empty value are
// false.
bool Flag(std::string_view strSection, std::string_view strName, std::string_view strDef) {
    std::string s = RegGetString(strSection, strName, strDef);
    return !s.empty() && s[0] == '1';
}

// Text without leading digits gives 0, so callers must cope with 0 and with negative numbers.
int32_t Number(std::string_view strSection, std::string_view strName, std::string_view strDef) {
    std::string s = RegGetString(strSection, strName, strDef);
    return int32_t(std::strtol(s.c_str(), nullptr, 10));
}

std::string ResText(uint32_t nId) { return LoadResourceString(nId).value_or(""); }

std::string AtomName(int32_t nAtom) {
    if (nAtom == 0) return {};
    const char* psz = GetAtomText(uint32_t(nAtom));
    return psz ? psz : "";
}

// The format text with its first "%s" replaced by the name and "%%" by '%'. The texts come from
// the resource packs, so nothing in them may reach a printf format.
std::string FormatWithName(const std::string& strFormat, const std::string& strName) {
    std::string strOut;
    bool bNamed = false;
    // "%s waves 100%%" with the name Ann becomes "Ann waves 100%". A '%' at the very end is copied
    // as it is.
    for (size_t i = 0; i < strFormat.size(); ++i) {
        if (strFormat[i] != '%' || i + 1 >= strFormat.size()) {
            strOut += strFormat[i];
            continue;
        }
        char ch = strFormat[i + 1];
        if (ch == 's' && !bNamed) {
            strOut += strName;
            bNamed = true;
            ++i;
        } else if (ch == '%') {
            strOut += '%';
            ++i;
        } else {
            // Only the '%' is taken here; the character after it is copied on the next turn. A
            // second "%s" therefore stays in the text as written.
            strOut += '%';
        }
    }
    return strOut;
}

}  // namespace

CLogStyle LogKindStyle(int32_t nKind, int32_t nColor) {
    switch (nKind) {
    case 2:
    case 7: {
        uint32_t nText = BalloonTextColor(nColor);
        // The stored value marks a palette entry and is no 0x00BBGGRR colour, so it must be
        // replaced before it reaches the style.
        if (nText == kPaletteIndex10) nText = kBlack;
        return {ELogFont::Normal, nText, BalloonBoxColor(nColor)};
    }
    case 3:
    case 5: return {ELogFont::Italic, kBlack, kWhite};
    case 4: return {ELogFont::Normal, kWhite, kBlack};
    case 6:
    case 9:
    case 10: return {ELogFont::Underlined, kBlack, kWhite};
    case 11: return {ELogFont::Underlined, kWhite, kDarkRed};
    default: return {ELogFont::Normal, kBlack, kWhite};
    }
}

bool LogKindSplits(int32_t nKind) { return nKind == 1 || nKind == 2 || nKind == 7 || nKind == 8; }

namespace {
bool HasNamePart(int32_t nKind) { return LogKindSplits(nKind) || nKind == 9 || nKind == 10; }
// These kinds get date and time even when both stamp flags are off; Compose handles them in its
// first branch.
bool AlwaysStamped(int32_t nKind) { return nKind == 6 || nKind == 11; }
}  // namespace

CLogView::CLogView(bool bMain) : m_bMain(bMain) {
    for (size_t i = 0; i < 8; ++i) {
        // Index i belongs to expression i + 2. Expressions 2 to 5 take their texts from the
        // resources, 6 to 9 from the literals, which hold no "%s" and so show no name.
        bool bResource = i < 4;
        static const char* const kLiterals[4] = {"4", "5", "6", "6"};
        m_astrExprFormat[i] =
            bResource ? ResText(kStrLogExpressionFormat + uint32_t(i)) : kLiterals[i - 4];
        m_astrExprPlain[i] =
            bResource ? ResText(kStrLogExpressionPlain + uint32_t(i)) : kLiterals[i - 4];
    }
}

CLogView::~CLogView() {
    // Must happen before the view is gone, because tasks still in the queue ask MainLogView for
    // it.
    if (g_pMainLogView == this) g_pMainLogView = nullptr;
    CloseLogFile();
}

std::string CLogView::NamePart(int32_t nAtom, int32_t nKind) const {
    switch (nKind) {
    case 1: {
        if (ActiveUser().m_bProfile) {
            // With a profile, the actor's current name is used; without an own actor it falls
            // through to the fixed text from LogViewInit.
            CUIActor own = ActorsPort()->OwnActor();
            if (own.m_pActor) return own.m_strName;
        }
        return g_texts.m_strOwnName;
    }
    case 9: return g_texts.m_strPorter;
    case 10: return AtomName(nAtom) + g_texts.m_strOwnAddress;
    default: return AtomName(nAtom);
    }
}

// Without stamp or name the line is the bare text. Otherwise it is stamp, name, ": " and text,
// such as "05 Mar 24, 03:07 PM Ann: hello". Each piece goes through AppendPart, so an overlong
// line loses its end, not its stamp.
std::string CLogView::Compose(std::string_view text, int32_t nAtom, int32_t nKind) const {
    std::string strLine;
    // The name flag alone does not make a line named: a kind 4 line with only that flag on still
    // takes the bare branch below.
    bool bNamed = m_bShowName && HasNamePart(nKind);
    if (!m_bShowDate && !m_bShowTime && !bNamed) {
        if (!AlwaysStamped(nKind)) {
            AppendPart(strLine, text);
            return strLine;
        }
        AppendPart(strLine, FormatStamp(kStampDateTime));
        AppendPart(strLine, g_texts.m_strSeparator);
        AppendPart(strLine, text);
        return strLine;
    }
    if (m_bShowDate && m_bShowTime) AppendPart(strLine, FormatStamp(kStampDateTime));
    else if (m_bShowDate) AppendPart(strLine, FormatStamp(kStampDate));
    else if (m_bShowTime) AppendPart(strLine, FormatStamp(kStampTime));
    if (bNamed) AppendPart(strLine, NamePart(nAtom, nKind));
    // Added for unnamed kinds too once a stamp is shown, which gives "03:07 PM : text".
    AppendPart(strLine, ": ");
    AppendPart(strLine, text);
    return strLine;
}

int CLogView::AddLines(std::string_view text, int32_t nAtom, int32_t nKind, int32_t nColor) {
    if (!text.empty() && text[0] == '~') return 1;
    if (nKind == 2 && nAtom == 0) return 0;
    if (!LogKindSplits(nKind)) return AddEntry(text, nAtom, nKind, nColor);
    int nResult = 1;
    while (true) {
        size_t nCut = text.find_first_of("\n|");
        std::string_view piece = text.substr(0, nCut);
        // "a|b||c" adds a and b, then stops at the empty piece, so c is dropped. A closing line
        // feed adds no blank line, and an empty text adds nothing yet answers 1.
        if (piece.empty()) break;
        // A failed piece does not stop the later ones; it only turns the final result into 0.
        if (!AddEntry(piece, nAtom, nKind, nColor)) nResult = 0;
        if (nCut == std::string_view::npos) break;
        text.remove_prefix(nCut + 1);
    }
    return nResult;
}

int CLogView::AddEntry(std::string_view text, int32_t nAtom, int32_t nKind, int32_t nColor) {
    if (!platform::IsMainThread()) {
        // The view belongs to the main thread: the line goes there instead of into the window.
        DebugLogF("TP AddEntry '%s'\n", std::string(text).c_str());
        // The text is copied because the caller's buffer may be gone when the task runs.
        CLogRecord record{std::string(text), nAtom, nKind, nColor};
        platform::MainQueue().Post(
            [record = std::move(record)] {
                // The line goes to the main view, whichever view was called, and is composed there
                // with that view's flags and the time at which the task runs. AddEntry is used
                // instead of AddLines so that the text isn't cut a second time.
                if (CLogView* pView = MainLogView())
                    pView->AddEntry(record.m_strText, record.m_nAtom, record.m_nKind,
                                    record.m_nColor);
            },
            kMsgLogRecord);
        // Means handed over, not added: the line is dropped if there is no main view by then.
        return 1;
    }
    try {
        Append(Compose(text, nAtom, nKind), nAtom, nKind, nColor);
        return 1;
    } catch (const std::exception&) {
        DebugLogText("C CLogView::AddEntry\n");
        return 0;
    }
}

// Writes into the free slot at next, then frees the oldest slot if the ring is full, so one slot
// stays empty as the mark between newest and oldest. A full ring of 200 slots therefore holds 199
// lines.
void CLogView::Append(std::string strLine, int32_t nAtom, int32_t nKind, int32_t nColor) {
    // Lets a view take lines before ReadSettings has run.
    if (m_ring.empty()) NewRing();
    int32_t nSize = int32_t(m_ring.size());
    LogEntry& slot = m_ring[size_t(m_nNext)];
    slot.m_nAtom = nAtom;
    slot.m_nColor = nColor;
    slot.m_nKind = nKind;
    slot.m_nLength = int32_t(strLine.size());
    slot.m_strText = std::move(strLine);
    if (slot.m_nLength > m_nLongestLength) {
        m_nLongestLength = slot.m_nLength;
        m_nLongest = m_nNext;
    }
    WriteLine(slot.m_strText);
    ++m_nNext;
    // With 3 slots, the third line moves next to 3: slot 0 is freed, next becomes 0 and first 1.
    // The fourth line goes into slot 0 and next meets first at 1, so slot 1 is freed and first
    // becomes 2.
    if (m_nNext >= nSize || m_nNext == m_nFirst) {
        FreeSlot(m_nFirst);
        m_nNext = m_nFirst;
        if (++m_nFirst >= nSize) m_nFirst = 0;
    }
    // Comes last because the window's side may read first, next and the longest line, which must
    // be settled by then.
    LinesChanged();
}

void CLogView::WriteLine(const std::string& strLine) {
    // Other views share no file with the main one; their lines live only in their rings.
    if (!m_bMain || !Writes()) return;
    // Plain line feeds: nothing reads the file back, and Linux tools expect them.
    std::string strOut = strLine + "\n";
    m_pFile->Write(strOut.data(), strOut.size());
    if (m_bFlush) m_pFile->Flush();
}

void CLogView::FlushFile() {
    if (Writes()) m_pFile->Flush();
}

// The finished line goes straight to AddEntry, so it is not cut at '|' or line feeds and a leading
// '~' does not suppress it.
int CLogView::AddAtomEntry(int32_t nExpression, int32_t nAtom, int32_t nKind, int32_t nColor) {
    if (nExpression < 2) return 1;
    if (nKind == 2 && nAtom == 0) return 0;
    if (nExpression > 9) return 1;  // outside the tables
    size_t i = size_t(nExpression - 2);
    std::string strLine;
    if (nAtom != 0) {
        strLine = FormatWithName(m_astrExprFormat[i], AtomName(nAtom));
        if (strLine.size() > kLogExpressionMax - 1) strLine.resize(kLogExpressionMax - 1);
    } else {
        strLine = m_astrExprPlain[i];
    }
    return AddEntry(strLine, nAtom, nKind, nColor);
}

void CLogView::AppendToNewest(std::string_view text) {
    if (text.empty()) return;
    // Next is 0 both in an empty ring and just after the ring has wrapped; there is no slot before
    // it to index, so a new line is started.
    if (m_nNext == 0) {
        AddLines(text, 0, 4, 0);
        return;
    }
    LogEntry& slot = m_ring[size_t(m_nNext - 1)];
    slot.m_strText.append(text);
    slot.m_nLength = int32_t(slot.m_strText.size());
    LinesChanged();
}

// Empties the slot but does not move first or next; that is left to Append and ClearAll.
void CLogView::FreeSlot(int32_t nSlot) {
    if (nSlot < 0 || nSlot >= int32_t(m_ring.size())) return;
    LogEntry& slot = m_ring[size_t(nSlot)];
    slot.m_strText.clear();
    slot.m_strText.shrink_to_fit();
    slot.m_nLength = 0;
    // The whole ring is searched again only when the longest line itself goes. Of equally long
    // lines the lowest slot wins.
    if (nSlot != m_nLongest) return;
    m_nLongestLength = 0;
    m_nLongest = -1;
    for (int32_t i = 0; i < int32_t(m_ring.size()); ++i) {
        if (m_ring[size_t(i)].m_nLength > m_nLongestLength) {
            m_nLongestLength = m_ring[size_t(i)].m_nLength;
            m_nLongest = i;
        }
    }
}

int32_t CLogView::LineCount() const {
    // The ring's own size, not the shared count: another view may have read a different one.
    return m_nFirst != 0 ? int32_t(m_ring.size()) : m_nNext;
}

// Walks from first around the ring up to next. For first 2 and next 1 in a ring of 3 the result is
// slots 2, 0.
std::vector<int32_t> CLogView::ShownSlots() const {
    std::vector<int32_t> slots;
    int32_t nSize = int32_t(m_ring.size());
    for (int32_t n = 0, i = m_nFirst; n < nSize && nSize > 0; ++n, i = (i + 1) % nSize) {
        // First equals next in an empty ring, so the test is skipped on the first step; the empty
        // slots are then left out one by one.
        if (i == m_nNext && n > 0) break;
        if (m_ring[size_t(i)].m_nLength > 0 || !m_ring[size_t(i)].m_strText.empty())
            slots.push_back(i);
    }
    return slots;
}

void CLogView::NewRing() {
    // At least two slots are needed: with one, Append would free the very line it had just stored.
    // A setting of 0 or less ends up here as 2.
    m_ring.assign(size_t(std::max(g_nLogWindowLines, 2)), LogEntry{});
    m_nFirst = 0;
    m_nNext = 0;
    m_nLongestLength = 0;
    m_nLongest = -1;
    // The selection names a slot by number, which means nothing in the new ring.
    m_sel = CLogSelection{};
}

void CLogView::ReadFont(const char* pszDefault) {
    ParseLogFont(RegGetString("Fonts", "LogWndFont", pszDefault), m_strFontFace, m_nFontPoints);
    // Marks the height as not measured; HitSlot finds nothing until it has been set for the new
    // font.
    m_nLineHeight = -1;
}

int CLogView::ReadSettings(bool bReopenLog, bool bNewRing) {
    m_bShowName = Flag("Settings", "ChatShowName", "1");
    m_bShowDate = Flag("Settings", "ChatShowDate", "0");
    m_bShowTime = Flag("Settings", "ChatShowTime", "0");
    m_bAutoScroll = Flag("Settings", "LogWindowAutoScroll", "1");
    g_nLogWindowLines = Number("Settings", "LogWindowLines", "200");
    // Must follow the reading of the slot count. Without bNewRing an existing ring keeps its lines
    // and its old size.
    if (bNewRing || m_ring.empty()) NewRing();
    ReadFont("Arial,8");
    FontsChanged(false);
    if (m_bMain) {
        if (bReopenLog) OpenLogFile();
        // When the file is off or could not be opened, the method ends here, before the flush flag
        // and the redraw.
        if (bReopenLog && !m_bWrite) return 1;
        m_bFlush = Flag("Settings", "LogWindowFlush", "0");
    }
    if (WindowExists()) Redraw();
    return 1;
}

void CLogView::OpenLogFile() {
    m_bWrite = Number("Settings", "LogWindowWrite", "1") != 0;
    if (RegGetString("Settings", "CDMode", "0") == "1") m_bWrite = false;
    // The old file is closed even when writing is now off, and before the new one is opened, since
    // both may have the same path.
    CloseLogFile();
    if (!m_bWrite) return;
    bool bAppend = Flag("Settings", "LogWindowAppend", "0");
    bool bDaily = Flag("Settings", "LogWindowDaily", "1");
    uint32_t nFlags = platform::File::modeReadWrite | platform::File::shareDenyNone |
                      platform::File::modeCreate;
    if (bDaily) {
        std::string strFolder = GetChatLogDir();
        SYSTEMTIME today = Now();
        DelDatedFilesOlderThan(strFolder.c_str(), "*.txt", today,
                               Number("Settings", "LogWindowDayLimit", "99999999"));
        char szName[32];
        DatedFileName(today, "txt", szName, sizeof szName);
        // The name is joined without a separator, so the folder text must end in one; the same
        // holds for ProgramFolder below.
        m_strLogPath = strFolder + szName;
        // A daily file is continued on each start whatever "LogWindowAppend" says. That setting
        // counts only for the single file, which is otherwise emptied on opening.
        nFlags |= platform::File::modeNoTruncate;
    } else {
        m_strLogPath = RegGetString("Settings", "QFLogFile", "");
        if (m_strLogPath.empty()) m_strLogPath = ProgramFolder() + "chatlog.txt";
        if (bAppend) nFlags |= platform::File::modeNoTruncate;
    }
    auto pFile = std::make_unique<platform::File>();
    if (pFile->Open(platform::HostPath(m_strLogPath).string(), nFlags)) {
        pFile->SeekToEnd();
        m_pFile = std::move(pFile);
        return;
    }
    // Makes Writes answer false, so later lines go to the ring only and the dialog is not repeated
    // for each.
    m_bWrite = false;
    ToolkitPort()->ProblemDlg(kStrLogOpenFailed, m_strLogPath.c_str(), nullptr, nullptr, nullptr);
}

int CLogView::CloseLogFile() {
    if (!m_pFile) return 1;
    int bDeleted = 0;
    ArchiveClose(m_pFile, bDeleted);
    return 1;
}

void CLogView::RefreshFonts(bool bRedraw) {
    ReadFont("Arial,12");
    FontsChanged(bRedraw);
}

void CLogView::ClearAll() {
    for (int32_t i = 0; i < int32_t(m_ring.size()); ++i) FreeSlot(i);
    if (Writes()) {
        // Both steps are needed: without the seek, the next line would be written at the old
        // position, behind a gap.
        m_pFile->SetLength(0);
        m_pFile->SeekToBegin();
    }
    m_nFirst = 0;
    m_nNext = 0;
    m_nLongest = -1;
    m_nLongestLength = 0;
    m_nCacheKind = 0;
    m_sel = CLogSelection{};
    LinesChanged();
}

bool CLogView::SaveLogAs(const std::string& strPath) {
    if (m_pFile) {
        // The path must be read while the file is still open. Closing comes before the copy so
        // that the copy sees the complete content.
        std::string strOld = m_pFile->GetFilePath();
        int bDeleted = 0;
        ArchiveClose(m_pFile, bDeleted);
        if (!bDeleted) {
            std::error_code ec;
            // A failed copy is not reported and the log goes on in the new file. This also covers
            // saving to the path already in use, where copy_file refuses to copy a file onto
            // itself.
            std::filesystem::copy_file(strOld, platform::HostPath(strPath),
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
    }
    m_strLogPath = strPath;
    auto pFile = std::make_unique<platform::File>();
    // Not truncating keeps the lines just copied. If nothing was copied, an existing file at that
    // path is continued, not replaced.
    uint32_t nFlags = platform::File::modeReadWrite | platform::File::shareDenyWrite |
                      platform::File::modeCreate | platform::File::modeNoTruncate;
    if (!pFile->Open(platform::HostPath(strPath).string(), nFlags)) {
        m_bWrite = false;
        ToolkitPort()->ProblemDlg(kStrLogOpenFailed, strPath.c_str(), nullptr, nullptr, nullptr);
        return false;
    }
    pFile->SeekToEnd();
    m_pFile = std::move(pFile);
    m_bWrite = true;
    char szTitle[600];
    std::snprintf(szTitle, sizeof szTitle, "%s (%s)", ResText(kStrLogWindowText).c_str(),
                  strPath.c_str());
    SetTitle(szTitle);
    return true;
}

// Stores the flags in the form Flag reads back. The flush flag is not among them.
void CLogView::StoreDisplayFlags() {
    RegPutString("Settings", "ChatShowName", m_bShowName ? "1" : "0");
    RegPutString("Settings", "ChatShowDate", m_bShowDate ? "1" : "0");
    RegPutString("Settings", "ChatShowTime", m_bShowTime ? "1" : "0");
    RegPutString("Settings", "LogWindowAutoScroll", m_bAutoScroll ? "1" : "0");
}

// With a height of 16 and a top of 32 the line holds y 33 to 48, so lines that follow each other
// do not share a y.
int32_t CLogView::HitSlot(int32_t nViewY) const {
    if (m_nLineHeight < 0) return -1;
    for (int32_t i = 0; i < int32_t(m_ring.size()); ++i) {
        int32_t nTop = m_ring[size_t(i)].m_nTop;
        if (nTop == -1) continue;
        if (nTop < nViewY && nTop + m_nLineHeight >= nViewY) return i;
    }
    return -1;
}

// The edges must rise from left to right. With right edges 7, 13 and 20, x = 10 gives character 1,
// x = 7 gives 0 and x = 21 gives -1.
int32_t CLogView::CharAt(int32_t nX) const {
    for (int32_t i = 0; i < m_sel.m_nEdges; ++i)
        if (m_sel.m_anEdges[size_t(i)] >= nX) return i;
    return -1;
}

// The edges must already be those of nSlot, and nSlot must be a valid slot, as it is used
// unchecked. The end stays -1, so a press without a drag selects nothing.
bool CLogView::BeginSelection(int32_t nSlot, int32_t nX, int32_t nScrollY) {
    m_sel.m_bDragging = true;
    m_sel.m_nScrollY = nScrollY;
    int32_t nChar = CharAt(nX);
    // A press right of the text leaves the former slot and range in place, though the drag flag
    // and scroll position are already set.
    if (nChar < 0) return false;
    m_sel.m_nSlot = nSlot;
    m_sel.m_nTop = m_ring[size_t(nSlot)].m_nTop;
    m_sel.m_nStart = nChar;
    m_sel.m_nEnd = -1;
    // A character's left side is the right edge of the one before it: with edges 7, 13 and 20,
    // character 1 starts at x = 7.
    m_sel.m_nStartX = nChar > 0 ? m_sel.m_anEdges[size_t(nChar - 1)] : 0;
    m_sel.m_nAnchorX = m_sel.m_nStartX;
    m_sel.m_nAnchor = nChar;
    return true;
}

void CLogView::DragSelection(int32_t nX) {
    if (!m_sel.m_bDragging || m_sel.m_nSlot < 0) return;
    // A line may hold more characters than there are measured edges, so the end is limited to what
    // can be hit.
    int32_t nLength = std::min(m_ring[size_t(m_sel.m_nSlot)].m_nLength, m_sel.m_nEdges);
    int32_t nChar = CharAt(nX);
    if (nX < m_sel.m_nAnchorX) {
        // The end is exclusive, so dragging left selects up to the anchor character but not the
        // anchor itself.
        m_sel.m_nEnd = m_sel.m_nAnchor;
        // Reached only if the edges have changed since the press, because an x left of the anchor
        // otherwise hits a character.
        if (nChar < 0) {
            m_sel.m_nStart = nLength;
            m_sel.m_nStartX = nLength > 0 ? m_sel.m_anEdges[size_t(nLength - 1)] : 0;
        } else {
            m_sel.m_nStart = nChar;
            m_sel.m_nStartX = nChar > 0 ? m_sel.m_anEdges[size_t(nChar - 1)] : 0;
        }
        return;
    }
    m_sel.m_nStartX = m_sel.m_nAnchorX;
    m_sel.m_nStart = m_sel.m_nAnchor;
    // With edges 7, 13 and 20 and anchor 1, x = 18 gives the range 1 to 2, one character; x = 25
    // lies past the last edge and gives 1 to 3, the rest of the line.
    m_sel.m_nEnd = nChar < 0 ? nLength : nChar;
}

std::string CLogView::SelectedText() const {
    if (!m_sel.HasRange() || m_sel.m_nSlot >= int32_t(m_ring.size())) return {};
    const std::string& s = m_ring[size_t(m_sel.m_nSlot)].m_strText;
    // The slot may have been emptied or refilled with a shorter line since the selection was made;
    // the limits keep substr within the text.
    size_t nStart = std::min(size_t(m_sel.m_nStart), s.size());
    size_t nEnd = std::min(size_t(m_sel.m_nEnd), s.size());
    return s.substr(nStart, nEnd - nStart);
}

int32_t LogWindowLines() { return g_nLogWindowLines; }

void SetLogViewWindowMaker(LogViewWindowMaker fnMaker) { g_pfnMaker = fnMaker; }

wxWindow* MakeMainLogViewWindow(wxWindow* pParent) {
    return g_pfnMaker ? g_pfnMaker(pParent) : nullptr;
}

CLogView* MainLogView() { return g_pMainLogView; }
void SetMainLogView(CLogView* pView) { g_pMainLogView = pView; }

void SetLogViewClock(SYSTEMTIME (*pfnNow)()) { g_pfnNow = pfnNow; }

CLogFont LogViewFontRecord(const std::string& strFace, int32_t nPoints, ELogFont which, int nDpi) {
    CLogFont font;
    font.m_strFace = strFace;
    // Negative asks for the character height without internal leading: 8 points at 96 dpi give
    // -11, 10 points give -13.
    font.m_nHeight = -MulDiv(nPoints, nDpi, 72);
    font.m_nWeight = 400;
    font.m_bUnderline = which == ELogFont::Underlined;
    font.m_bItalic = which == ELogFont::Italic;
    return font;
}

std::string LogViewFontText(std::string_view strFace, int32_t nPoints) {
    return std::string(strFace.substr(0, 31)) + "," + std::to_string(nPoints);
}

// The first comma ends the face. "Arial,8" gives Arial and 8, while "Arial" and "Arial,x" both
// come out at 10 points through the last line.
void ParseLogFont(std::string_view text, std::string& strFace, int32_t& nPoints) {
    size_t nComma = text.find(',');
    strFace = std::string(text.substr(0, nComma));
    nPoints = nComma == std::string_view::npos
                  ? 0
                  : int32_t(std::strtol(std::string(text.substr(nComma + 1)).c_str(), nullptr, 10));
    if (nPoints < 1) nPoints = 10;
}

void PostLogText(std::string strText) {
    platform::MainQueue().Post(
        [strText = std::move(strText)] {
            // The line is dropped when no main view exists by the time the task runs. AddLines
            // treats kind 4 as one entry, so line feeds stay inside it.
            if (CLogView* pView = MainLogView()) pView->AddLines(strText, 0, 4, 0);
        },
        kMsgLogText);
}

void PostLogAppend(std::string strText) {
    platform::MainQueue().Post(
        [strText = std::move(strText)] {
            // The line extended is the newest one when the task runs, not when the text was
            // posted.
            if (CLogView* pView = MainLogView()) pView->AppendToNewest(strText);
        },
        kMsgLogAppend);
}

void PostLogRecord(CLogRecord record) {
    // Unlike the task AddEntry posts under the same number, this one goes through AddLines,
    // because the text has not been cut or checked yet.
    platform::MainQueue().Post(
        [record = std::move(record)] {
            if (CLogView* pView = MainLogView())
                pView->AddLines(record.m_strText, record.m_nAtom, record.m_nKind, record.m_nColor);
        },
        kMsgLogRecord);
}

// Compose reads these texts for each new line, so lines already in a ring keep the wording they
// were made with.
int LogViewInit() {
    g_texts.m_strOwnName = ResText(kStrLogOwnName);
    g_texts.m_strSeparator = ResText(kStrLogStampSeparator);
    g_texts.m_strPorter = ResText(kStrLogPorterName);
    g_texts.m_strOwnAddress = ResText(kStrLogOwnAddress);
    return 1;
}

int LogViewExit() {
    g_texts = CLogTexts{};
    return 1;
}

int RefreshLogSettings() {
    CLogView* pView = MainLogView();
    if (!pView) return 0;
    // A new ring drops the lines shown so far, and the log file is closed and opened again under
    // the current settings.
    pView->ReadSettings(true, true);
    return 1;
}
