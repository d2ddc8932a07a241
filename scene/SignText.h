#pragma once

// Sign texts: a short text drawn centred on one line over a tiled background picture ("SignBk")
// with a black frame, the sign of a file's extension that the texture manager makes. The module
// owns the sign font. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/image/Dib.h"

inline constexpr const char* kSignBackTexName = "SignBk";
inline constexpr size_t kSignFaceMax = 31;
inline constexpr int32_t kSignFontSize = 12;
// A size fitted to the width stays within these pixels.
inline constexpr int32_t kSignFontMin = 6;
inline constexpr int32_t kSignFontMax = 72;
// A text this much narrower than the sign keeps the font size.
inline constexpr int32_t kSignFitSlack = 8;

struct CSignTextParams {
    std::string strFace = "Arial";
    int32_t nWidth = 128;
    uint32_t crText = 0x02000000;
    int32_t nFill = -1;      // its low byte fills a sign without background
    int32_t nBackTex = -1;   // the background's texture slot, or -1
    bool bFrame = true;
};

// Fills the default record, loads "SignBk" quietly as 16 bits (one reference when found) and
// sets the font to 12 pixels (made by the first sign); 1.
int SignTextInit();
void SignTextExit();
// Replaces the sign font by the record's face at nSize pixels; false when none can be had.
bool SetSignFont(const CSignTextParams& params, int32_t nSize);
// Draws the text into a new 16-bit picture of the record's width (the default record without
// one) and the text's height; false, nothing made, when the font or picture cannot be had.
bool RenderSignText(std::string_view text, DIBHandle& hOut,
                    const CSignTextParams* pParams = nullptr);
const CSignTextParams& DefaultSignParams();
int32_t SignFontSize();

// The peer link's current poll delay: 0 connect, 1 receive, 2 send; -1 for other selectors.
int32_t GetCommDelay(int32_t nSelector);
