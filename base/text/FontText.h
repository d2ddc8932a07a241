#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Fonts are configured as short texts ("Arial,10B", "Tahoma,*12UI"): a face, then after a comma
// a size in points (pixels after "*") and style letters. This is the logical-font record they
// stand for; the font objects themselves belong to the window system.

// Weights of the style letters; 0 is the platform's default weight.
inline constexpr int32_t kFontWeightDefault = 0;
inline constexpr int32_t kFontWeightLight = 300;   // L
inline constexpr int32_t kFontWeightMedium = 500;  // M
inline constexpr int32_t kFontWeightBold = 700;    // B
inline constexpr int32_t kFontWeightHeavy = 900;   // H

// A positive height is a cell height, a negative one a character height, both in pixels.
struct CLogFont {
    std::string m_strFace;
    int32_t m_nHeight = 0;
    int32_t m_nWeight = kFontWeightDefault;
    bool m_bItalic = false;
    bool m_bUnderline = false;
    bool operator==(const CLogFont&) const = default;
};

inline constexpr size_t kFontFaceMax = 64;
inline constexpr int32_t kFontCellHeightDefault = 14;

// The record of a font text at the screen's nDpi dots per inch. Any text gives a font: the face
// defaults to "Arial", a text without a comma to the cell height 14.
CLogFont ParseFontText(std::string_view text, int nDpi);

// The written form "face,size" and the letters of the weight (300, 500, 700 and 900 only),
// underline and italic: "Arial,10B", "Tahoma,9UI".
std::string FontTextOf(const CLogFont& font, int nPoints);

// The multiply-divide of the platform: a × b / c rounded to the nearest integer, halves away
// from zero; c = 0 gives -1.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// The record of CreateDlgFont: "MS Sans Serif" at nPoints, weight 100.
CLogFont DlgLogFont(int nPoints, int nDpi);
