/*
 * Keeps the built-in style tables and the one process-wide style state, and serves both by index
 * or by name. Tables and enums expand from the same .inc lists, so an enumerator indexes its table
 * row and its slot in the state alike. StyleInit first takes menu colours and drawing objects from
 * the system colours; a load then overwrites the state in place and renews the objects from the
 * style's own colours. Brushes and pens come from the toolkit's port, which therefore has to be
 * installed before StyleInit.
 */
#include "ui/toolkit/style/UIStyle.h"

#include <cassert>

#include "base/ports/ToolkitPort.h"
#include "platform/text/Text1252.h"
#include "ui/toolkit/style/UIStyleState.h"

namespace {

// A table entry: its name in the style file and its built-in default.
template <class T>
struct CNamedDefault {
    const char* pszName;
    T value;
};

// The palette flag becomes the top byte of the value: 0, 0, 128 with the flag set is stored as
// 0x02800000.
constexpr CNamedDefault<uint32_t> kColors[] = {
#define STYLE_COLOR(name, r, g, b, bPalette) \
    {#name, StyleRGB(r, g, b) | ((bPalette) ? kPaletteRelative : 0u)},
#include "ui/toolkit/style/UIStyleColors.inc"
#undef STYLE_COLOR
};

// Fonts have a name but no default value, so their slots stay null until a load fills them.
constexpr const char* kFontNames[] = {
#define STYLE_FONT(name) #name,
#include "ui/toolkit/style/UIStyleFonts.inc"
#undef STYLE_FONT
};

constexpr CNamedDefault<int32_t> kMetrics[] = {
#define STYLE_METRIC(name, nDefault) {#name, nDefault},
#include "ui/toolkit/style/UIStyleMetrics.inc"
#undef STYLE_METRIC
};

constexpr CNamedDefault<bool> kSwitches[] = {
#define STYLE_SWITCH(name, bDefault) {#name, bDefault},
#include "ui/toolkit/style/UIStyleSwitches.inc"
#undef STYLE_SWITCH
};

struct CPictureRect {
    int32_t x, y, cx, cy;
};
constexpr CPictureRect kPictures[] = {
#define STYLE_PICTURE(x, y, cx, cy) {x, y, cx, cy},
#include "ui/toolkit/style/UIStylePictures.inc"
#undef STYLE_PICTURE
};

// The literal counts make a build fail when an entry is added or removed in an .inc list until the
// number here is changed too.
static_assert(std::size(kColors) == kStyleColorCount && kStyleColorCount == 55);
static_assert(std::size(kFontNames) == kStyleFontCount && kStyleFontCount == 19);
static_assert(std::size(kMetrics) == kStyleMetricCount && kStyleMetricCount == 46);
static_assert(std::size(kSwitches) == kStyleSwitchCount && kStyleSwitchCount == 9);
static_assert(std::size(kPictures) == kStylePictureCount);

// Pictures receive only their source rectangle here; the picture itself stays null, with size 0,
// until a load cuts it from the sheet. Fonts are not touched.
void FillDefaults(CUIStyleState& s) {
    for (int i = 0; i < kStyleColorCount; ++i) s.m_colors[i] = kColors[i].value;
    for (int i = 0; i < kStyleMetricCount; ++i) s.m_metrics[i] = kMetrics[i].value;
    for (int i = 0; i < kStyleSwitchCount; ++i) s.m_switches[i] = kSwitches[i].value;
    for (int i = 0; i < kStylePictureCount; ++i) {
        const CPictureRect& r = kPictures[i];
        s.m_pictures[i] = CStyleSubPicture{r.x, r.y, r.cx, r.cy, nullptr, 0, 0};
    }
}

CUIStyleState MakeDefaultState() {
    CUIStyleState s;
    FillDefaults(s);
    return s;
}

const CStyleSubPicture kNoPicture{};

}  // namespace

// Names that differ only in case compare as equal, so they share one key in a container ordered
// this way.
bool CStyleNameLess::operator()(std::string_view a, std::string_view b) const {
    return platform::AnsiCompareNoCase(a, b) < 0;
}

CUIStyleState& UIStyleState() {
    // Built on the first call, so even the earliest caller finds the defaults already filled in.
    static CUIStyleState state = MakeDefaultState();
    return state;
}

const char* StyleColorName(EStyleColor n) { return kColors[n].pszName; }
const char* StyleFontName(EStyleFont n) { return kFontNames[n]; }
const char* StyleMetricName(EStyleMetric n) { return kMetrics[n].pszName; }
const char* StyleSwitchName(EStyleSwitch n) { return kSwitches[n].pszName; }

uint32_t StyleColor(EStyleColor n) {
    assert(n >= 0 && n < kStyleColorCount);
    return UIStyleState().m_colors[n];
}

void SetStyleColor(EStyleColor n, uint32_t cr) {
    assert(n >= 0 && n < kStyleColorCount);
    UIStyleState().m_colors[n] = cr;
}

// Compares the whole name, unlike the loader, which accepts a table name as the beginning of a
// line.
int32_t FindStyleColor(std::string_view strName) {
    for (int32_t i = 0; i < kStyleColorCount; ++i)
        if (platform::AnsiCompareNoCase(strName, kColors[i].pszName) == 0) return i;
    return -1;
}

bool GetStyleColorByName(std::string_view strName, uint32_t& cr) {
    int32_t n = FindStyleColor(strName);
    // On an unknown name cr keeps the value the caller gave it.
    if (n < 0) return false;
    cr = UIStyleState().m_colors[n];
    return true;
}

bool PutStyleColorByName(std::string_view strName, uint32_t cr) {
    int32_t n = FindStyleColor(strName);
    if (n < 0) return false;
    // Only the table changes: brushes and pens already made keep their old colour until
    // RenewStyleDrawObjects runs.
    UIStyleState().m_colors[n] = cr;
    return true;
}

CStyleFont* StyleFont(EStyleFont n) {
    assert(n >= 0 && n < kStyleFontCount);
    // The pointer is borrowed from the state, which drops its reference in ReleaseUIStyle; do not
    // keep it across a load.
    return UIStyleState().m_fonts[n].get();
}

int32_t StyleMetric(EStyleMetric n) {
    assert(n >= 0 && n < kStyleMetricCount);
    return UIStyleState().m_metrics[n];
}

void SetStyleMetric(EStyleMetric n, int32_t nValue) {
    assert(n >= 0 && n < kStyleMetricCount);
    UIStyleState().m_metrics[n] = nValue;
}

bool StyleSwitch(EStyleSwitch n) {
    assert(n >= 0 && n < kStyleSwitchCount);
    return UIStyleState().m_switches[n];
}

// Painters ask by number; a number outside the table is a picture the style does not have.
const CStyleSubPicture& StylePicture(int32_t n) {
    if (n < 0 || n >= kStylePictureCount) return kNoPicture;
    return UIStyleState().m_pictures[n];
}

const CStyleToolbars& StyleToolbars() { return UIStyleState().m_toolbars; }
const CStylePictureSheet& StyleItemPictures() { return UIStyleState().m_itemPics; }
const CStylePictureSheet& StyleMenuPictures() { return UIStyleState().m_menuPics; }
const std::string& StyleLargeAVIPath() { return UIStyleState().m_strLargeAVI; }
const std::string& StyleSmallAVIPath() { return UIStyleState().m_strSmallAVI; }

const CPinPicture* FindPinPicture(std::string_view strName) {
    const auto& pins = UIStyleState().m_pins;
    auto it = pins.find(strName);
    // Points into the map: a style load resets records in place and leaves the pointer valid,
    // whereas FreePinPictures destroys them.
    return it == pins.end() ? nullptr : &it->second;
}

void FreePinPictures() { UIStyleState().m_pins.clear(); }

const CStyleDrawObjects& StyleDrawObjects() { return UIStyleState().m_objects; }

// Both entries get the same text, and null is stored as empty.
void SetStyleNames(const char* pszText) { UIStyleState().m_styleNames.fill(pszText ? pszText : ""); }
const std::array<std::string, 2>& StyleNames() { return UIStyleState().m_styleNames; }
const std::string& LoadedStylePath() { return UIStyleState().m_strLoadedPath; }

// Drops pictures and fonts only; colours, metrics, toolbars, sheets, pins and drawing objects
// stay. The loader calls it once the new file has opened as a compound file, so a file that fails
// earlier leaves the old pictures in place. The source rectangles are kept because the next load
// cuts by them.
int ReleaseUIStyle() {
    CUIStyleState& s = UIStyleState();
    for (CStyleSubPicture& pic : s.m_pictures) {
        pic.m_pDIB.reset();
        pic.m_nWidth = pic.m_nHeight = 0;
    }
    // A shared "ROOMDIALOG" is only a second reference to "DIALOG": drop it first, so that the
    // font goes exactly once.
    if (s.m_fonts[SF_ROOMDIALOG] == s.m_fonts[SF_DIALOG]) s.m_fonts[SF_ROOMDIALOG].reset();
    for (auto& pFont : s.m_fonts) pFont.reset();
    return 1;
}

// The loader calls this before it reads the "Colors" stream, so a menu colour given by the style
// file wins over the system's.
void SetStyleMenuColors() {
    CUIStyleState& s = UIStyleState();
    s.m_colors[SC_MENUBK] = StyleSysColor(ESysColor::Menu);
    s.m_colors[SC_MENUTEXT] = StyleSysColor(ESysColor::MenuText);
    s.m_colors[SC_MENUSELBK] = StyleSysColor(ESysColor::Highlight);
    s.m_colors[SC_MENUSELTEXT] = StyleSysColor(ESysColor::HighlightText);
    s.m_colors[SC_MENUGRAYTEXT] = StyleRGB(255, 255, 255) | kPaletteRelative;
}

// Each object takes its colour when it is made, so this has to run after the colours have been
// read.
void RenewStyleDrawObjects() {
    CUIStyleState& s = UIStyleState();
    // The old objects go before the new ones are made, as windows never hold them.
    s.m_objects = {};
    s.m_objects.m_pDialogBrush = ToolkitPort()->CreateStyleBrush(s.m_colors[SC_DIALOGBK]);
    s.m_objects.m_pDialogPen = ToolkitPort()->CreateStylePen(s.m_colors[SC_DIALOGBK]);
    s.m_objects.m_pShadowPen = ToolkitPort()->CreateStylePen(s.m_colors[SC_DIALOGSHADOW]);
    s.m_objects.m_pHighlightPen = ToolkitPort()->CreateStylePen(s.m_colors[SC_DIALOGHIGHLIGHT]);
    s.m_objects.m_pStandardPen = ToolkitPort()->CreateStylePen(s.m_colors[SC_STANDARDBK]);
}

void ResetUIStyleDefaults() {
    CUIStyleState& s = UIStyleState();
    ReleaseUIStyle();
    FillDefaults(s);
    s.m_toolbars = {};
    s.m_itemPics = {};
    s.m_menuPics = {};
    s.m_strLargeAVI.clear();
    s.m_strSmallAVI.clear();
    // Records are reset and not erased, so that pointers from FindPinPicture stay valid.
    for (auto& [name, pin] : s.m_pins) pin.Reset();
    s.m_objects = {};
    // With the path cleared, loading the same file again really reads it; otherwise
    // LoadUIStyleFile would return early on the matching path.
    s.m_strLoadedPath.clear();
}

// The objects use system colours directly, and the dialog entries of the colour table are left
// alone. The first successful load replaces these objects through RenewStyleDrawObjects.
void StyleInit(bool bSmallScope) {
    CUIStyleState& s = UIStyleState();
    SetStyleMenuColors();
    s.m_objects = {};
    uint32_t crFace = StyleSysColor(ESysColor::ButtonFace);
    s.m_objects.m_pDialogBrush = ToolkitPort()->CreateStyleBrush(crFace);
    s.m_objects.m_pDialogPen = ToolkitPort()->CreateStylePen(crFace);
    s.m_objects.m_pShadowPen = ToolkitPort()->CreateStylePen(StyleSysColor(ESysColor::ButtonShadow));
    s.m_objects.m_pHighlightPen = ToolkitPort()->CreateStylePen(StyleSysColor(ESysColor::ButtonHighlight));
    s.m_objects.m_pStandardPen = ToolkitPort()->CreateStylePen(StyleSysColor(ESysColor::WindowFrame));
    if (bSmallScope) {
        // These replace the table defaults but are not fixed: a style's "Metrics" stream can set
        // them again, and ResetUIStyleDefaults undoes them.
        s.m_metrics[SM_SCOPEWIDTH] = 40;
        s.m_metrics[SM_SCOPEHEIGHT] = 30;
    }
}

void StyleExit() {
    ReleaseUIStyle();
    // ReleaseUIStyle leaves the brush and pens, so they are dropped separately here.
    UIStyleState().m_objects = {};
}
