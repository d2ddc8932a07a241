#pragma once

// The program-wide values the tool library's image functions draw with. The application sets
// the palette and says whether the host has transparent blits at start-up; the user-interface
// style replaces the frame colours and the bar picture each time it loads. Until then the
// defaults below answer. Colours are 0x00BBGGRR (red in the low byte).
#include <array>
#include <cstdint>
#include <memory>

#include "base/image/Dib.h"
#include "base/image/ImageConv.h"

inline constexpr uint32_t GreyColour(uint8_t n) { return uint32_t(n) * 0x010101u; }

struct CDrawValues {
    // The program palette as colour-table entries (blue, green, red, 0).
    std::array<CColorEntry, 256> m_palette = g_PaletteTable;
    // Whether transparent copies may use the host's own masked blit; else the mask method.
    bool m_bTransparentBlit = true;
    // The 3-D frame's light and shadow colours.
    uint32_t m_crLight = GreyColour(245);
    uint32_t m_crShadow = GreyColour(186);
    // The splitter bar's picture (none by default) with its size, and its frame colour.
    std::shared_ptr<const DIBHandle> m_pBarPicture;
    int m_nBarWidth = 0;
    int m_nBarHeight = 0;
    uint32_t m_crBarFrame = GreyColour(206);
};

// Replaces the values and answers the previous ones. Readers keep the set they got, so a
// style load meanwhile never changes a picture under a painter.
std::shared_ptr<const CDrawValues> SetDrawValues(std::shared_ptr<const CDrawValues> pValues);
std::shared_ptr<const CDrawValues> DrawValues();
