#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>
#include <vector>

#include "base/image/DibTools.h"
#include "base/ports/ToolkitPort.h"
#include "base/image/DrawValues.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/files/StreamCopy.h"
#include "base/settings/Registry.h"
#include "base/files/ZipFile.h"
#include "platform/threads/Clock.h"
#include "platform/storage/CompoundFile.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/style/UIStyleState.h"

namespace fs = std::filesystem;
using platform::CStorage;
using platform::CStream;
using platform::StgResult;

namespace {

// A style is a content item that may come from another user: what it inflates to is capped, so
// that a small hostile item cannot fill the temporary folder.
constexpr uint64_t kMaxStyleBytes = uint64_t(64) << 20;
// Lines hold at most 1023 bytes: one more byte lets a full line still reach its line feed.
constexpr size_t kLineBuffer = 1025;
constexpr uint32_t kReadMode = platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kAVIRetryMs = 1000;

std::string HostText(const std::string& strPath) {
    return platform::HostPath(strPath).string();
}

// The temporary file goes on every way out of a load.
class CTempStyleFile {
public:
    CTempStyleFile() {
        char sz[kMaxPath];
        if (MakeTempFileName(sz)) m_strPath = sz;
    }
    ~CTempStyleFile() { Remove(); }
    void Remove() {
        if (m_strPath.empty()) return;
        std::error_code ec;
        fs::remove(platform::HostPath(m_strPath), ec);
        if (ec) DebugLogF("F Del %s x%x\n", m_strPath.c_str(), unsigned(ec.value()));
        m_strPath.clear();
    }
    CTempStyleFile(const CTempStyleFile&) = delete;
    CTempStyleFile& operator=(const CTempStyleFile&) = delete;
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

bool StartsWithNoCase(std::string_view line, std::string_view name) {
    if (line.size() < name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (platform::AnsiUpper(uint8_t(line[i])) != platform::AnsiUpper(uint8_t(name[i])))
            return false;
    return true;
}

// What follows the first colon, or null without one.
const char* AfterColon(const char* pszLine) {
    const char* p = std::strchr(pszLine, ':');
    return p ? p + 1 : nullptr;
}

// A decimal integer as "%d" reads it (leading blanks, a sign, digits), saturating at the int
// range instead of overflowing; false, and p left, when no digit follows.
bool ReadInt(const char*& p, int32_t& nOut) {
    const char* q = p;
    while (*q == ' ' || (*q >= '\t' && *q <= '\r')) ++q;
    bool bNegative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    if (*q < '0' || *q > '9') return false;
    int64_t n = 0;
    for (; *q >= '0' && *q <= '9'; ++q) n = std::min<int64_t>(n * 10 + (*q - '0'), int64_t(1) << 32);
    n = bNegative ? -n : n;
    nOut = int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
    p = q;
    return true;
}

// Integers separated by single commas, as a "%d,%d,..." scan takes them: each place that
// parses is written, the first that does not ends the scan. The count written.
int ReadIntList(const char* p, int32_t* pValues[], int nCount) {
    for (int i = 0; i < nCount; ++i) {
        if (i > 0 && *p++ != ',') return i;
        if (!ReadInt(p, *pValues[i])) return i;
    }
    return nCount;
}

// A text stream, line by line, up to the first line without a line feed.
template <class Fn>
void ForEachLine(CStorage& root, const char* pszStream, Fn fnLine) {
    std::unique_ptr<CStream> pStream;
    StgResult hr = root.OpenStream(pszStream, kReadMode, &pStream);
    if (platform::StgFailed(hr)) {
        DebugLogF("E OpenStream x%x %s\n", unsigned(hr), pszStream);
        return;
    }
    char szLine[kLineBuffer];
    while (ReadStreamString(pStream.get(), szLine, sizeof szLine)) fnLine(szLine);
}

// For each name of a table that begins the line (ignoring case) when the line has a colon.
template <class Fn>
void ForEachPrefixMatch(const char* pszLine, int nCount, const char* (*fnName)(int), Fn fnApply) {
    const char* pszValue = AfterColon(pszLine);
    if (!pszValue) return;
    for (int i = 0; i < nCount; ++i)
        if (StartsWithNoCase(pszLine, fnName(i))) fnApply(i, pszValue);
}

const char* ColorNameAt(int i) { return StyleColorName(EStyleColor(i)); }
const char* FontNameAt(int i) { return StyleFontName(EStyleFont(i)); }
const char* MetricNameAt(int i) { return StyleMetricName(EStyleMetric(i)); }

void ReadColors(CUIStyleState& s, CStorage& root) {
    ForEachLine(root, "Colors", [&](const char* pszLine) {
        ForEachPrefixMatch(pszLine, kStyleColorCount, ColorNameAt, [&](int i, const char* p) {
            int32_t r = 0, g = 0, b = 0;
            int32_t* values[] = {&r, &g, &b};
            // A line that does not give all three keeps the colour.
            if (ReadIntList(p, values, 3) == 3)
                s.m_colors[i] = StyleRGB(uint8_t(r), uint8_t(g), uint8_t(b));
        });
    });
}

void ReadFonts(CUIStyleState& s, CStorage& root) {
    ForEachLine(root, "Fonts", [&](const char* pszLine) {
        ForEachPrefixMatch(pszLine, kStyleFontCount, FontNameAt, [&](int i, const char* p) {
            s.m_fonts[i] = ToolkitPort()->CreateStyleFont(p);
        });
    });
}

void ReadMetrics(CUIStyleState& s, CStorage& root) {
    ForEachLine(root, "Metrics", [&](const char* pszLine) {
        ForEachPrefixMatch(pszLine, kStyleMetricCount, MetricNameAt, [&](int i, const char* p) {
            ReadInt(p, s.m_metrics[i]);  // no number keeps the metric
        });
    });
}

void ReadSettings(CUIStyleState& s, CStorage& root) {
    ForEachLine(root, "Settings", [&](char* pszLine) {
        for (char* p = pszLine; *p; ++p) *p = char(platform::AnsiUpper(uint8_t(*p)));
        const char* pszValue = AfterColon(pszLine);
        if (!pszValue) return;
        for (int i = 0; i < kStyleSwitchCount; ++i) {
            if (!StartsWithNoCase(pszLine, StyleSwitchName(EStyleSwitch(i)))) continue;
            s.m_switches[i] = *pszValue == '1';
            return;
        }
    });
}

// A picture stream as a DIB; null for a missing stream (no error box: every element of a style
// is optional) or one that is no sound bitmap.
DIBHandle ReadPicture(CStorage& storage, const char* pszStream) {
    if (!StreamExists(&storage, pszStream)) return {};
    return CopyStreamToDIB(&storage, pszStream);
}

DIBHandle To16(DIBHandle hDIB) {
    if (!hDIB || DIBBitCount(hDIB.Lock()) == 16) return hDIB;
    return DIBTo16(hDIB);
}

StyleDIB Shared(DIBHandle hDIB) {
    if (!hDIB) return nullptr;
    return std::make_shared<const DIBHandle>(std::move(hDIB));
}

// Width divided by the width of one picture; a style that sets that width to 0 or below has
// no pictures rather than a division fault.
int32_t PictureCount(int32_t nWidth, int32_t nEach) { return nEach > 0 ? nWidth / nEach : 0; }

void ReadSheet(CUIStyleState& s, CStorage& root) {
    DIBHandle hSheet = To16(ReadPicture(root, "Bitmap"));
    if (!hSheet) return;
    for (CStyleSubPicture& pic : s.m_pictures) {
        int nWidth = 0, nHeight = 0;
        DIBHandle hPic = DibfromDIB(hSheet, pic.x, pic.y, pic.cx, pic.cy, nWidth, nHeight);
        pic.m_pDIB = Shared(std::move(hPic));
        pic.m_nWidth = pic.m_pDIB ? nWidth : 0;
        pic.m_nHeight = pic.m_pDIB ? nHeight : 0;
    }
}

void ReadToolbars(CUIStyleState& s, CStorage& root) {
    DIBHandle hSheet = To16(ReadPicture(root, "Toolbars"));
    if (!hSheet) return;
    const uint8_t* pHeader = hSheet.Lock();
    CStyleToolbars bars;
    bars.m_nWidth = DIBWidth(pHeader);
    bars.m_nHeight = DIBHeight(pHeader) / 3;
    bars.m_nButtons = PictureCount(bars.m_nWidth, s.m_metrics[SM_PANELBUTWIDTH]);
    for (int nRow = 0; nRow < 3; ++nRow) {
        int nWidth = 0, nHeight = 0;
        bars.m_rows[nRow] = Shared(DibfromDIB(hSheet, 0, nRow * bars.m_nHeight, bars.m_nWidth,
                                              bars.m_nHeight, nWidth, nHeight));
    }
    s.m_toolbars = std::move(bars);
}

void ReadPictureSheet(CStorage& root, const char* pszStream, int32_t nEach,
                      CStylePictureSheet& sheet) {
    DIBHandle hSheet = To16(ReadPicture(root, pszStream));
    if (!hSheet) return;
    sheet.m_nCount = PictureCount(DIBWidth(hSheet.Lock()), nEach);
    sheet.m_nHeight = DIBHeight(hSheet.Lock());
    sheet.m_pDIB = Shared(std::move(hSheet));
}

// The copy goes into a new file that replaces the old one only when whole; the large animation
// gets a second try, as a busy indicator may still hold its file.
void CopyAnimations(const CUIStyleState& s, CStorage& root) {
    if (StreamExists(&root, "LargeAVI") &&
        !CopyStreamToFile(false, s.m_strLargeAVI.c_str(), &root, "LargeAVI")) {
        DebugLogF("W LargeAVI\n");
        platform::SleepMs(kAVIRetryMs);
        CopyStreamToFile(false, s.m_strLargeAVI.c_str(), &root, "LargeAVI");
    }
    if (StreamExists(&root, "SmallAVI"))
        CopyStreamToFile(false, s.m_strSmallAVI.c_str(), &root, "SmallAVI");
}

void ReadPins(CUIStyleState& s, CStorage& root) {
    for (const char* pszName : kPinPictureNames) {
        CPinPicture& pin = s.m_pins[pszName];
        pin.Reset();
        std::unique_ptr<CStorage> pStorage;
        if (platform::StgFailed(root.OpenStorage(pszName, kReadMode, &pStorage))) continue;
        pin.m_pDIB = Shared(ReadPicture(*pStorage, "Bitmap"));
        std::unique_ptr<CStream> pInfo;
        if (platform::StgFailed(pStorage->OpenStream("Info", kReadMode, &pInfo))) continue;
        char szLine[kLineBuffer];
        ReadStreamString(pInfo.get(), szLine, sizeof szLine);
        int32_t* values[] = {&pin.m_nFlags,     &pin.m_nStepX,     &pin.m_nStepY,
                             &pin.m_nInterval,  &pin.m_nCellWidth, &pin.m_nCellHeight};
        ReadIntList(szLine, values, 6);
    }
}

uint32_t Plain(uint32_t cr) { return cr & 0x00FFFFFFu; }

// The tool library draws 3-D frames and splitter bars with the style's colours and bar tile.
void UpdateDrawValues(const CUIStyleState& s) {
    auto pValues = std::make_shared<CDrawValues>(*DrawValues());
    pValues->m_crLight = Plain(s.m_colors[SC_DIALOGHIGHLIGHT]);
    pValues->m_crShadow = Plain(s.m_colors[SC_DIALOGSHADOW]);
    pValues->m_crBarFrame = Plain(s.m_colors[SC_DIALOGBK]);
    const CStyleSubPicture& bar = s.m_pictures[56];
    pValues->m_pBarPicture = bar.m_pDIB;
    pValues->m_nBarWidth = bar.m_nWidth;
    pValues->m_nBarHeight = bar.m_nHeight;
    SetDrawValues(std::move(pValues));
}

std::string BaseFolderFile(const char* pszName) {
    std::string strFolder = platform::Utf8ToAnsi(platform::BaseFolder().string());
    if (!strFolder.empty() && strFolder.back() != '/') strFolder += '/';
    return strFolder + pszName;
}

}  // namespace

namespace {

std::map<int32_t, std::function<void()>>& StyleLoadListeners() {
    static std::map<int32_t, std::function<void()>> listeners;
    return listeners;
}

void NotifyStyleLoaded() {
    // A listener may remove itself (a window closing while it renews).
    std::vector<std::function<void()>> calls;
    for (const auto& [nId, fn] : StyleLoadListeners()) calls.push_back(fn);
    for (const auto& fn : calls) fn();
}

}  // namespace

int32_t AddStyleLoadListener(std::function<void()> fnLoaded) {
    static int32_t s_nNext = 0;
    StyleLoadListeners()[++s_nNext] = std::move(fnLoaded);
    return s_nNext;
}

void RemoveStyleLoadListener(int32_t nId) { StyleLoadListeners().erase(nId); }

int LoadUIStyle(const char* pszName) {
    bool bNamed = pszName && *pszName;
    // A name is one item in the styles' folder, never a path to elsewhere.
    if (bNamed && !IsValidFileName(pszName)) {
        DebugLogF("E UIStyle name '%s'\n", pszName);
        return 0;
    }
    if (bNamed) {
        RegPutProductString("Selections", "LastStyle", pszName);
        RegPutString("Selections", "LastStyle", pszName);
    }
    return LoadUIStyleFile(SpacesPort()->MakeItemPath(0, bNamed ? pszName : "STANDARD", kItemStyle));
}

int LoadUIStyleFile(const std::string& strPath) {
    CUIStyleState& s = UIStyleState();
    if (!strPath.empty() && platform::AnsiCompareNoCase(strPath, s.m_strLoadedPath) == 0) return 1;

    int64_t nStart = int64_t(platform::TickCount64());
    ShellPort()->BeforeStyleLoad();
    SetStyleMenuColors();
    s.m_strLargeAVI = BaseFolderFile("__lrg.avi");
    s.m_strSmallAVI = BaseFolderFile("__sml.avi");

    CTempStyleFile temp;
    if (strPath.empty() || temp.Path().empty()) return 0;
    CZipFile zip;
    zip.SetOutputLimit(kMaxStyleBytes);
    std::string strTemp = HostText(temp.Path());
    if (!zip.Decompress(HostText(strPath).c_str(), strTemp.c_str())) return 0;

    std::unique_ptr<CStorage> pRoot;
    if (platform::StgFailed(platform::CompoundFile::Open(strTemp, kReadMode, &pRoot))) {
        s.m_strLoadedPath.clear();  // so that the next call with this name tries again
        return 0;
    }
    ReleaseUIStyle();
    ReadSheet(s, *pRoot);
    ReadColors(s, *pRoot);
    ReadFonts(s, *pRoot);
    if (!s.m_fonts[SF_ROOMDIALOG]) s.m_fonts[SF_ROOMDIALOG] = s.m_fonts[SF_DIALOG];
    if (!s.m_fonts[SF_HUGE]) s.m_fonts[SF_HUGE] = ToolkitPort()->CreateStyleFont("Arial,*24HI");
    ReadMetrics(s, *pRoot);
    ReadSettings(s, *pRoot);
    ReadToolbars(s, *pRoot);
    ReadPictureSheet(*pRoot, "ItemPics", s.m_metrics[SM_ITEMPICWIDTH], s.m_itemPics);
    ReadPictureSheet(*pRoot, "MenuPics", s.m_metrics[SM_MENUPICWIDTH], s.m_menuPics);
    CopyAnimations(s, *pRoot);
    ReadPins(s, *pRoot);
    RenewStyleDrawObjects();
    UpdateDrawValues(s);
    ShellPort()->AfterStyleLoad();
    NotifyStyleLoaded();
    pRoot.reset();
    temp.Remove();

    s.m_strLoadedPath = strPath;
    int64_t nSeconds = (int64_t(platform::TickCount64()) - nStart) / 1000;
    if (nSeconds > 0) DebugLogF("T CUIF %d sec\n", int(nSeconds));
    return 1;
}
