#pragma once

// The sphere direction picker's picture and drag rules, display-free: the gradient background,
// the shaded sphere lit from the direction, and the drag that turns the direction. Colours are
// r | g << 8 | b << 16. The screen's y axis points down.
#include <cstdint>
#include <functional>
#include <vector>

struct CSphereVec {
    double x = 0, y = 0, z = 0;
};

struct CSphereLook {
    uint32_t m_crDiffuse = 0x969696;   // (150, 150, 150)
    uint32_t m_crAmbient = 0x141414;   // (20, 20, 20)
    uint32_t m_crSpecular = 0xC8C8C8;  // (200, 200, 200)
    double m_dSpecularExp = 25.0;
};

// Unit length, or (0, 0, 1) for a vector too short to have a direction.
CSphereVec NormaliseDirection(CSphereVec v);
uint32_t SphereShade(const CSphereVec& n, const CSphereVec& light, const CSphereLook& look);
uint32_t GradientRow(uint32_t crTop, uint32_t crBottom, int32_t nRow, int32_t nHeight);
// A mouse word read unsigned; values above 3000 are positions left of or above the control.
int32_t SphereMouseWord(uint16_t w);
// Turns by -dy / scale about x, then by dx / scale about y.
CSphereVec TurnDirection(CSphereVec v, int32_t dx, int32_t dy, double dScale);

// The picker's state and off-screen picture (width × height colours, row by row).
class CSphereView {
public:
    CSphereLook m_look;
    uint32_t m_crGradientTop = 0x000000;
    uint32_t m_crGradientBottom = 0x78008C;  // (140, 0, 120)
    CSphereVec m_dir{0, 0, 1};
    double m_dDragScale = 20.0;
    std::function<void(double, double, double)> m_fnOnChange;

    void SetVector(double x, double y, double z);
    void SetGradient(uint32_t crTop, uint32_t crBottom);
    // The owner-draw step; the picture keeps the size of the first call. Returns the picture.
    const std::vector<uint32_t>& Draw(int32_t cx, int32_t cy, bool bPressed, bool bFocused);
    // Mouse move with the left button down; true when the direction turned.
    bool DragMove(uint16_t wX, uint16_t wY);
    void DoubleClick() { SetVector(0, -1, 0); }

    bool Prepared() const { return m_bPrepared; }
    bool RedrawPending() const { return m_bRedraw; }
    int32_t Width() const { return m_cx; }
    int32_t Height() const { return m_cy; }
    int32_t Radius() const { return m_nRadius; }
    // Set by a redraw request; the window invalidates itself, erasing when asked.
    std::function<void(bool bErase)> m_fnInvalidate;

private:
    void DrawBackground();
    void Render();
    void RequestRedraw(bool bErase);

    std::vector<uint32_t> m_pixels;
    bool m_bPrepared = false;
    bool m_bRedraw = true;
    bool m_bFocused = false, m_bPressed = false;
    int32_t m_cx = 0, m_cy = 0;
    int32_t m_nRadius = 0, m_nRadius2 = 0;
    int32_t m_xCentre = 0, m_yCentre = 0;
    int32_t m_xLast = -50000, m_yLast = -50000;
};
