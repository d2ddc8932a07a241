/*
 * Paints a shaded sphere over a vertical gradient and turns the light direction with the mouse.
 * SetVector, SetGradient and DragMove change the state and call RequestRedraw, which sets
 * m_bRedraw and asks the window to invalidate; the next Draw then shades the sphere into m_pixels.
 * The first Draw fixes the size, radius and centre, so each later Render covers the same pixels
 * and the background needs painting again only when its colours change.
 */
#include "ui/toolkit/controls/SphereView.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {
constexpr int32_t kNoMouse = -50000;

double Channel(uint32_t cr, int nShift) { return static_cast<double>((cr >> nShift) & 0xFF); }

uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
}  // namespace

CSphereVec NormaliseDirection(CSphereVec v) {
    const double d2 = v.x * v.x + v.y * v.y + v.z * v.z;
    // Written as a negated comparison so that a NaN also ends in the fallback. The limit applies
    // to the squared length, so vectors up to about 0.001 long count as having no direction.
    if (!(d2 > 0.000001)) return {0, 0, 1};
    const double d = std::sqrt(d2);
    return {v.x / d, v.y / d, v.z / d};
}

// The specular part mirrors l about n and uses only the z of the result, the viewer looking along
// z. With the default look and n = l = (0, 0, 1), w is 1 and rz is -1, so a channel sums to 150 +
// 200 + 20 = 370 and is capped at 255; lit from behind, only the ambient 20 remains.
uint32_t SphereShade(const CSphereVec& n, const CSphereVec& l, const CSphereLook& look) {
    const double w = n.x * l.x + n.y * l.y + n.z * l.z;
    const double rz = l.z - 2 * w * n.z;
    const double dDiffuse = std::max(w, 0.0);
    const double dSpecular = std::pow(std::max(-rz, 0.0), look.m_dSpecularExp);
    uint32_t channels[3];
    for (int i = 0; i < 3; ++i) {
        const double v = Channel(look.m_crDiffuse, 8 * i) * dDiffuse +
                         Channel(look.m_crSpecular, 8 * i) * dSpecular +
                         Channel(look.m_crAmbient, 8 * i);
        channels[i] = static_cast<uint32_t>(std::min(v, 255.0));
    }
    return Pack(channels[0], channels[1], channels[2]);
}

// Interpolates each channel and truncates. From 0 to 140 over 4 rows the values are 0, 35, 70 and
// 105: the bottom colour itself would belong to row nHeight. nHeight must not be 0.
uint32_t GradientRow(uint32_t crTop, uint32_t crBottom, int32_t nRow, int32_t nHeight) {
    uint32_t channels[3];
    for (int i = 0; i < 3; ++i) {
        const double top = Channel(crTop, 8 * i);
        channels[i] = static_cast<uint32_t>(top + nRow * (Channel(crBottom, 8 * i) - top) / nHeight);
    }
    return Pack(channels[0], channels[1], channels[2]);
}

int32_t SphereMouseWord(uint16_t w) { return w > 3000 ? static_cast<int32_t>(w) - 65535 : w; }

// The turn makes the lit spot follow the mouse: with a scale of 20, dragging (0, 0, 1) right by 20
// gives b = 1 radian and about (0.84, 0, 0.54). A rotation keeps the length, so DragMove need not
// normalise again.
CSphereVec TurnDirection(CSphereVec v, int32_t dx, int32_t dy, double dScale) {
    const double a = -dy / dScale;
    const double b = dx / dScale;
    if (a == 0 && b == 0) return v;
    const double y1 = v.y * std::cos(a) - v.z * std::sin(a);
    const double z1 = v.y * std::sin(a) + v.z * std::cos(a);
    const double x2 = v.x * std::cos(b) + z1 * std::sin(b);
    const double z2 = z1 * std::cos(b) - v.x * std::sin(b);
    return {x2, y1, z2};
}

void CSphereView::RequestRedraw(bool bErase) {
    m_bRedraw = true;
    if (m_fnInvalidate) m_fnInvalidate(bErase);
}

void CSphereView::SetVector(double x, double y, double z) {
    m_dir = NormaliseDirection({x, y, z});
    RequestRedraw(true);
}

void CSphereView::SetGradient(uint32_t crTop, uint32_t crBottom) {
    m_crGradientTop = crTop;
    m_crGradientBottom = crBottom;
    if (m_bPrepared) DrawBackground();
}

void CSphereView::DrawBackground() {
    for (int32_t j = 0; j < m_cy; ++j) {
        const uint32_t cr = GradientRow(m_crGradientTop, m_crGradientBottom, j, m_cy);
        std::fill_n(m_pixels.begin() + static_cast<std::ptrdiff_t>(j) * m_cx, m_cx, cr);
    }
    RequestRedraw(true);
}

void CSphereView::Render() {
    // A sphere of radius 0 would divide 0 by 0 at the centre: only the background shows.
    if (m_nRadius <= 0) return;
    for (int32_t j = 0; j < m_cy; ++j) {
        for (int32_t i = 0; i < m_cx; ++i) {
            const int32_t di = i - m_xCentre, dj = j - m_yCentre;
            if (di * di + dj * dj > m_nRadius2) continue;
            const double nx = static_cast<double>(di) / m_nRadius;
            const double ny = static_cast<double>(dj) / m_nRadius;
            const double d = 1 - nx * nx - ny * ny;
            // At the rim rounding can leave d slightly below 0, where sqrt would give NaN.
            const double nz = std::fabs(d) >= 0.001 ? std::sqrt(d) : 0.0;
            m_pixels[static_cast<size_t>(j) * m_cx + i] = SphereShade({nx, ny, nz}, m_dir, m_look);
        }
    }
}

const std::vector<uint32_t>& CSphereView::Draw(int32_t cx, int32_t cy, bool bPressed,
                                               bool bFocused) {
    // A new press forgets the last mouse position, so the first DragMove after it only records
    // where the drag starts.
    if (bPressed && !m_bPressed) m_xLast = m_yLast = kNoMouse;
    m_bPressed = bPressed;
    m_bFocused = bFocused;
    if (!m_bPrepared) {
        m_cx = std::max(cx, 0);
        m_cy = std::max(cy, 0);
        m_pixels.assign(static_cast<size_t>(m_cx) * m_cy, 0);
        const int32_t nMin = std::min(m_cx, m_cy);
        // The sphere keeps a margin: a smaller side of 100 gives radius 49. Sides of 3 or less
        // give 0, and Render then leaves the background alone.
        m_nRadius = nMin <= 2 ? 0 : (nMin - 2) / 2;
        m_nRadius2 = m_nRadius * m_nRadius;
        m_xCentre = m_cx / 2;
        m_yCentre = m_cy / 2;
        m_bPrepared = true;
        DrawBackground();
    }
    if (m_bRedraw) {
        // The callback runs before Render, so a direction it sets is the one painted, and the flag
        // is cleared last, so its own request starts no second pass.
        if (m_fnOnChange) m_fnOnChange(m_dir.x, m_dir.y, m_dir.z);
        Render();
        m_bRedraw = false;
    }
    return m_pixels;
}

bool CSphereView::DragMove(uint16_t wX, uint16_t wY) {
    const int32_t x = SphereMouseWord(wX), y = SphereMouseWord(wY);
    const bool bHadLast = m_xLast != kNoMouse;
    const int32_t dx = bHadLast ? x - m_xLast : 0;
    const int32_t dy = bHadLast ? y - m_yLast : 0;
    m_xLast = x;
    m_yLast = y;
    if (dx == 0 && dy == 0) return false;
    m_dir = TurnDirection(m_dir, dx, dy, m_dDragScale);
    RequestRedraw(false);
    return true;
}
