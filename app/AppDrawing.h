#pragma once

// The program-wide drawing objects as data, without a display: the fonts' settings and
// defaults, the pen table and the named pens, the brushes, the 16-bit 5-6-5 picture header and
// the system metrics the skinned windows read. app_ui makes the toolkit's objects from them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct CRgb {
    uint8_t r, g, b;
    bool operator==(const CRgb&) const = default;
};

// The fonts, in order, by their key in section "Fonts" and their default. "RoomDialogFont" is
// read twice with two defaults: a stored value sets both fonts.
enum class EAppFont { Smaller, RoomDialog, Small, Normal, RoomDialogBold, Count };
struct CFontSetting {
    std::string_view key;
    std::string_view def;
};
inline constexpr std::array<CFontSetting, size_t(EAppFont::Count)> kAppFonts = {{
    {"SmallerFont", "Arial,*10"},
    {"RoomDialogFont", "Arial,*12"},
    {"SmallFont", "Arial,*14"},
    {"NormalFont", "Arial,*18,B"},
    {"RoomDialogFont", "Arial,12,B"},
}};
// The font texts as the settings give them now.
std::array<std::string, size_t(EAppFont::Count)> AppFontTexts();

// The pen table: one solid one-pixel pen per colour number 0 to 15.
inline constexpr std::array<CRgb, 16> kPenColours = {{
    {0, 0, 0},     {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
    {128, 128, 0}, {128, 128, 128}, {192, 192, 192}, {0, 0, 255}, {0, 255, 0},  {0, 255, 255},
    {255, 0, 0},   {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
}};
// The named pens: entries of the table, and a dark grey of its own.
inline constexpr int kPenBlack = 0;
inline constexpr int kPenRed = 12;
inline constexpr int kPenLightGrey = 8;
inline constexpr int kPenGrey = 7;
inline constexpr int kPenGreen = 10;
inline constexpr CRgb kDarkGreyPen = {64, 64, 64};
// The solid brushes.
inline constexpr CRgb kBlackBrush = {0, 0, 0};
inline constexpr CRgb kWhiteBrush = {255, 255, 255};
inline constexpr CRgb kLightYellowBrush = {255, 255, 192};

// The program's cursors: PNG pictures of the resource pack (type "CURSOR", named by number),
// each with its hot spot. The link cursor is 493, the drag cursor 258.
struct CCursorResource {
    uint32_t nId;
    int nHotX, nHotY;
};
inline constexpr std::array<CCursorResource, 11> kAppCursors = {{
    {493, 10, 1},
    {183, 15, 15},
    {258, 1, 1},
    {267, 15, 15},
    {221, 1, 1},
    // The 3-D view's: normal, grab, not allowed, drop here, game mode and stage mode.
    {610, 1, 1},
    {611, 15, 15},
    {612, 15, 15},
    {613, 15, 15},
    {614, 15, 15},
    {615, 1, 1},
}};

// The header every 16-bit picture of the program uses: 40 bytes, one plane, 16 bits, bit
// fields, no size or resolution, then the masks 0xF800, 0x07E0 and 0x001F.
inline constexpr size_t kHeader565Size = 52;
const std::array<uint8_t, kHeader565Size>& Header565();

// The system's metrics the skinned windows use, read by ReadSystemMetrics (app_ui).
struct CSystemMetrics {
    int nMenuBarHeight = 0;
    int nFrameWidth = 0;
    int nFrameHeight = 0;
    int nCaptionHeight = 0;
    int nBorderWidth = 0;
    int nBorderHeight = 0;
    int nThumbWidth = 0;
    int nThumbHeight = 0;
};
extern CSystemMetrics SystemMetrics;

// Settings\NewUser is "1".
bool IsNewUser();
