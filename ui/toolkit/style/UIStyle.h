#pragma once

// The user-interface style: the program-wide colours, fonts, metrics, switches and pictures that
// every skinned window reads while it paints, loaded from a style file by LoadUIStyle. Exactly
// one style is loaded at a time; until the first load the built-in defaults of the tables hold
// and there are no fonts or pictures. Only the main thread loads, releases and reads the style.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/image/Dib.h"
#include "ui/toolkit/style/StyleObjects.h"

// Table indices, generated from the tables: SC_DIALOGBK, SF_DIALOG, SM_PANELBUTWIDTH,
// SS_TILEDIALOGS.
enum EStyleColor : int32_t {
#define STYLE_COLOR(name, r, g, b, bPalette) SC_##name,
#include "ui/toolkit/style/UIStyleColors.inc"
#undef STYLE_COLOR
    kStyleColorCount
};
enum EStyleFont : int32_t {
#define STYLE_FONT(name) SF_##name,
#include "ui/toolkit/style/UIStyleFonts.inc"
#undef STYLE_FONT
    kStyleFontCount
};
enum EStyleMetric : int32_t {
#define STYLE_METRIC(name, nDefault) SM_##name,
#include "ui/toolkit/style/UIStyleMetrics.inc"
#undef STYLE_METRIC
    kStyleMetricCount
};
enum EStyleSwitch : int32_t {
#define STYLE_SWITCH(name, bDefault) SS_##name,
#include "ui/toolkit/style/UIStyleSwitches.inc"
#undef STYLE_SWITCH
    kStyleSwitchCount
};
inline constexpr int32_t kStylePictureCount = 59;

// Pictures are shared, so that a window or pin field that holds one keeps it alive over a
// reload; the style replaces its own reference.
using StyleDIB = std::shared_ptr<const DIBHandle>;

// One rectangle of the picture sheet and the picture cut from it; the size is the one left
// after clipping to the sheet (0 × 0 while there is no picture).
struct CStyleSubPicture {
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    StyleDIB m_pDIB;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};

// Rows 0, 1 and 2 of the "Toolbars" sheet, each m_nWidth × m_nHeight, holding m_nButtons
// buttons of "PANELBUTWIDTH".
struct CStyleToolbars {
    std::array<StyleDIB, 3> m_rows;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nButtons = 0;
};

// The item or menu pictures side by side on one sheet, kept whole.
struct CStylePictureSheet {
    StyleDIB m_pDIB;
    int32_t m_nCount = 0;
    int32_t m_nHeight = 0;
};

// A named pin picture: the picture (normally 1 bit per pixel) and its animation settings.
// Records are made the first time their name loads and never removed, so their addresses last.
struct CPinPicture {
    StyleDIB m_pDIB;
    int32_t m_nFlags = 17;
    int32_t m_nStepX = 1;
    int32_t m_nStepY = 1;
    int32_t m_nInterval = 75;  // milliseconds
    int32_t m_nCellWidth = 5;
    int32_t m_nCellHeight = 5;
    void Reset() { *this = CPinPicture{}; }
};

// The storages of the pin pictures, in the order they load.
inline constexpr std::array<const char*, 12> kPinPictureNames = {
    "ROOM", "NETGET", "PROBLEM", "QMARK", "WARN", "LOGIN",
    "ENDAPP", "TIP", "MENTAL", "PSERVICE", "WIZARD", "TRAVEL"};

// The drawing objects every style renews: a brush of "DIALOGBK" and pens of "DIALOGBK",
// "DIALOGSHADOW", "DIALOGHIGHLIGHT" and "STANDARDBK".
struct CStyleDrawObjects {
    std::shared_ptr<CStyleBrush> m_pDialogBrush;
    std::shared_ptr<CStylePen> m_pDialogPen;
    std::shared_ptr<CStylePen> m_pShadowPen;
    std::shared_ptr<CStylePen> m_pHighlightPen;
    std::shared_ptr<CStylePen> m_pStandardPen;
};

// Names of the table entries, as the style file and scripts spell them.
const char* StyleColorName(EStyleColor n);
const char* StyleFontName(EStyleFont n);
const char* StyleMetricName(EStyleMetric n);
const char* StyleSwitchName(EStyleSwitch n);

uint32_t StyleColor(EStyleColor n);
void SetStyleColor(EStyleColor n, uint32_t cr);
// The index of a colour named exactly so, ignoring case; -1 for none.
int32_t FindStyleColor(std::string_view strName);
// Read and change by name ("UIGetStyleColor", "UIPutStyleColor"): false for an unknown name.
bool GetStyleColorByName(std::string_view strName, uint32_t& cr);
bool PutStyleColorByName(std::string_view strName, uint32_t cr);

// Null while the style gives no such font.
CStyleFont* StyleFont(EStyleFont n);
int32_t StyleMetric(EStyleMetric n);
void SetStyleMetric(EStyleMetric n, int32_t nValue);
bool StyleSwitch(EStyleSwitch n);
const CStyleSubPicture& StylePicture(int32_t n);
const CStyleToolbars& StyleToolbars();
const CStylePictureSheet& StyleItemPictures();
const CStylePictureSheet& StyleMenuPictures();
// The base folder followed by "__lrg.avi" and "__sml.avi"; empty before the first load.
const std::string& StyleLargeAVIPath();
const std::string& StyleSmallAVIPath();
// The record of a pin-picture storage name (ignoring case); null when no style loaded it yet.
const CPinPicture* FindPinPicture(std::string_view strName);
// Frees the picture of every pin-picture record and empties the map; a pin field keeps its own
// share of a picture it shows.
void FreePinPictures();
const CStyleDrawObjects& StyleDrawObjects();
// The style's two name texts; the user-interface functions set both to "?" at start.
void SetStyleNames(const char* pszText);
const std::array<std::string, 2>& StyleNames();
// The full path of the loaded style's file; empty before the first load and after a file
// that was no compound file.
const std::string& LoadedStylePath();

// Loads the style of that name ("STANDARD" for null or empty): a non-empty name is first kept
// as "LastStyle" of "Selections", product-wide and for the current user. 1 when the style is
// loaded or was already, 0 when its file cannot be read (a file that is no style keeps the
// previous style). A name that is not one plain file name is refused (0) before anything.
int LoadUIStyle(const char* pszName);
// The same for the style file at that host path (a helper process loads the client's style).
int LoadUIStyleFile(const std::string& strPath);
// The toolkit's windows that put style colours and fonts on their controls renew them after
// each successful load, after the shell's hook. Answers the id that removes the listener.
int32_t AddStyleLoadListener(std::function<void()> fnLoaded);
void RemoveStyleLoadListener(int32_t nId);
// Frees the 59 pictures and the 19 fonts. 1.
int ReleaseUIStyle();

// Start-up, before the first load: the menu colours and the drawing objects from the system
// colours; bSmallScope sets "SCOPEWIDTH" 40 and "SCOPEHEIGHT" 30 (the start-up mode that asks
// for them).
void StyleInit(bool bSmallScope);
// Shut-down: releases the style and the drawing objects.
void StyleExit();
// Every table back at its built-in default, no pictures, fonts, objects or loaded path; the pin
// records stay, reset.
void ResetUIStyleDefaults();
