#pragma once

// What the skinned windows' display tests share: running the event loop until it settles, a
// mouse event sent to a window, a pixel as 0xRRGGBB, and a small synthetic style: every sub-picture a skinned
// window draws is a solid colour of its own (the caption's three pieces three colours), so a
// pixel tells which piece lies there. Sizes: mini caption 113 × 20 (C 20), border piece 4 × 6
// (B 4, S 6), close button 10 × 10 at R.right − 20, tile 8 × 8, push-button strip 96 × 16 of
// 8-pixel pieces; "TILEDIALOGS" on.
#include <wx/app.h>
#include <wx/image.h>
#include <wx/window.h>

#include <cstdint>
#include <memory>

#include "base/image/Dib.h"
#include "ui/toolkit/style/UIStyleState.h"

namespace toolkittest {

inline void Settle() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

// A mouse event at a point of the window's client area.
inline void SendMouse(wxWindow* pWnd, wxEventType type, wxPoint pt) {
    wxMouseEvent event(type);
    event.SetPosition(pt);
    event.SetEventObject(pWnd);
    pWnd->ProcessWindowEvent(event);
}

inline uint32_t PixelRgb(const wxImage& image, int x, int y) {
    return uint32_t(image.GetRed(x, y)) << 16 | uint32_t(image.GetGreen(x, y)) << 8 |
           image.GetBlue(x, y);
}

// 16-bit colours that survive 5-6-5 exactly, and what a 24-bit screen shows of them.
struct CSkinColour {
    uint16_t w;
    uint32_t rgb;   // 0xRRGGBB
};
inline constexpr CSkinColour kCapLeft{0xF800, 0xF80000}, kCapMiddle{0x07E0, 0x00FC00},
    kCapRight{0x001F, 0x0000F8}, kBorderTop{0xFFE0, 0xF8FC00}, kLeftSide{0x07FF, 0x00FCF8},
    kRightSide{0xF81F, 0xF800F8}, kBottomLeft{0x8000, 0x800000}, kBottomRight{0x0400, 0x008000},
    kBottomEdge{0x0010, 0x000080}, kTile{0x8410, 0x808080}, kTopRight{0x4208, 0x404040},
    kButtonLeft{0x8010, 0x800080}, kButtonRest{0x0410, 0x008080};

inline StyleDIB SolidPicture(int32_t cx, int32_t cy, uint16_t (*fnAt)(int32_t x)) {
    DIBHandle h = DIBCreate(cx, cy, 16);
    uint8_t* pBits = DIBBits(h.Lock());
    size_t nStride = size_t(DIBRowBytes(cx, 16));
    for (int32_t y = 0; y < cy; ++y)
        for (int32_t x = 0; x < cx; ++x) dib::Put16(pBits + size_t(y) * nStride + size_t(2 * x), fnAt(x));
    return std::make_shared<const DIBHandle>(std::move(h));
}

inline void SetPicture(int32_t n, int32_t cx, int32_t cy, uint16_t (*fnAt)(int32_t x)) {
    CStyleSubPicture& pic = UIStyleState().m_pictures[size_t(n)];
    pic.cx = cx;
    pic.cy = cy;
    pic.m_pDIB = SolidPicture(cx, cy, fnAt);
    pic.m_nWidth = cx;
    pic.m_nHeight = cy;
}

inline void InstallSkinStyle() {
    ResetUIStyleDefaults();
    SetPicture(45, 240, 24, [](int32_t) -> uint16_t { return 0; });
    SetPicture(46, 113, 20, [](int32_t x) {
        return x < 30 ? kCapLeft.w : x < 78 ? kCapMiddle.w : kCapRight.w;
    });
    SetPicture(37, 4, 6, [](int32_t) { return kBorderTop.w; });
    SetPicture(43, 4, 6, [](int32_t) { return kTopRight.w; });
    SetPicture(38, 4, 6, [](int32_t) { return kLeftSide.w; });
    SetPicture(42, 4, 6, [](int32_t) { return kRightSide.w; });
    SetPicture(39, 4, 6, [](int32_t) { return kBottomLeft.w; });
    SetPicture(41, 4, 6, [](int32_t) { return kBottomRight.w; });
    SetPicture(40, 4, 6, [](int32_t) { return kBottomEdge.w; });
    SetPicture(16, 8, 8, [](int32_t) { return kTile.w; });
    SetPicture(53, 10, 10, [](int32_t) -> uint16_t { return 0; });
    // The push-button strip: four states of three 8-pixel pieces; the normal left piece differs.
    SetPicture(44, 96, 16, [](int32_t x) { return x < 8 ? kButtonLeft.w : kButtonRest.w; });
    SetStyleMetric(SM_BUTSUBWIDTH, 8);
    SetStyleMetric(SM_NCCLSOFF, 20);
    SetStyleMetric(SM_NCBUTTOP, 0);
    UIStyleState().m_switches[SS_TILEDIALOGS] = true;
}

// A full caption's minimise and maximise buttons, 10 × 10 at R.right − 50 and − 35.
inline void InstallCaptionButtons() {
    SetPicture(50, 10, 10, [](int32_t) -> uint16_t { return 0; });
    SetPicture(51, 10, 10, [](int32_t) -> uint16_t { return 0; });
    SetStyleMetric(SM_NCMINOFF, 50);
    SetStyleMetric(SM_NCMAXOFF, 35);
}

}  // namespace toolkittest
