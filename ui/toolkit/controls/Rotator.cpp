/*
 * Turns mouse points, edit text and messages into a dial angle and passes the results out through
 * the host's callbacks. The knob's angle is held apart from the dial's, so that MoveKnob can give
 * the host the old position along with the new one. Writing the edit is expected to come back
 * through OnEditChanged, which does not write the edit itself, so the round trip ends there.
 */
#include "ui/toolkit/controls/Rotator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace {
constexpr int32_t kCentre = 40;
// Keeps the knob's centre on the ring, which the window draws between radius 27 and radius 40.
constexpr int32_t kKnobRadius = 33;
constexpr double kDegreesPerRadian = 57.29577951308232;
// One flag for all rotators: the mouse capture allows only one drag at a time.
bool g_bDragging = false;
}  // namespace

CRotatorPoint RotatorRadialPoint(int32_t nAngle, int32_t nRadius) {
    const double t = nAngle / kDegreesPerRadian;
    return {kCentre + static_cast<int32_t>(nRadius * std::sin(t)),
            kCentre - static_cast<int32_t>(nRadius * std::cos(t))};
}

CRotatorPoint RotatorKnobCentre(int32_t nAngle) { return RotatorRadialPoint(nAngle, kKnobRadius); }

CRotatorRect RotatorKnobRect(int32_t nAngle, int32_t cxKnob, int32_t cyKnob) {
    const CRotatorPoint c = RotatorKnobCentre(nAngle);
    // The far edges add the full size back, so odd sizes lose no pixel: a 13 by 12 knob at angle 0
    // has its centre at 40,7 and spans 34 to 47 and 1 to 13.
    return {c.x - cxKnob / 2, c.y - cyKnob / 2, c.x - cxKnob / 2 + cxKnob, c.y - cyKnob / 2 + cyKnob};
}

int32_t RotatorAngleAt(uint16_t wX, uint16_t wY) {
    // The words are read as signed, so a point left of or above the dial counts as 0 instead of a
    // value near 65535.
    const int32_t x = std::max<int32_t>(static_cast<int16_t>(wX), 0);
    const int32_t y = std::max<int32_t>(static_cast<int16_t>(wY), 0);
    int32_t dx = x - kCentre;
    const int32_t dy = y - kCentre;
    if (dx == 0 && dy == 0) dx = 1;
    // With y growing downwards atan2 runs clockwise from the right, and the quarter turn moves
    // zero to the top. The point 30,20 gives about -26.6 degrees, which the full turn below makes
    // 333.
    double t = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) + std::numbers::pi / 2;
    if (t < 0) t += 2 * std::numbers::pi;
    return static_cast<int32_t>(t * kDegreesPerRadian);
}

std::optional<int32_t> ParseRotatorEdit(std::string_view strText) {
    strText = strText.substr(0, 9);
    int32_t n = 0;
    // Nine digits fit an int32_t. The end pointer must reach the end of the text, so "12a" is
    // refused.
    const auto [p, ec] = std::from_chars(strText.data(), strText.data() + strText.size(), n);
    if (strText.empty() || ec != std::errc() || p != strText.data() + strText.size()) return {};
    if (n < 0 || n > 360) return {};
    return n;
}

uint32_t PackRotatorNotice(int32_t nId, int32_t nAngle) {
    // The mask keeps a negative angle out of the id's half. Id 3 with angle 45 gives 196653.
    return (static_cast<uint32_t>(nId) << 16) | (static_cast<uint32_t>(nAngle) & 0xFFFFu);
}

bool RotatorHasSector(int32_t nStart, int32_t nEnd) { return nStart >= 0 && !(nStart == 0 && nEnd == 0); }

bool CRotator::Dragging() { return g_bDragging; }

void CRotator::MoveKnob(int32_t nAngle) {
    if (m_host.m_fnMoveKnob) m_host.m_fnMoveKnob(m_nKnobAngle, nAngle);
    m_nKnobAngle = nAngle;
}

void CRotator::WriteEdit() {
    if (m_host.m_fnWriteEdit) m_host.m_fnWriteEdit(std::to_string(m_nAngle));
}

void CRotator::Notify() {
    if (m_host.m_fnNotifyParent) m_host.m_fnNotifyParent(PackRotatorNotice(m_nId, m_nAngle));
}

void CRotator::SetAngleMessage(uint32_t wParam) {
    const int32_t nAngle = static_cast<int32_t>(wParam & 0xFFFFu);
    MoveKnob(nAngle);
    m_nAngle = nAngle;
    // Comes after m_nAngle is set, since that is the value written. When the edit reports back, an
    // angle up to 360 also notifies the parent; a larger one is refused by the parser and sends no
    // notice.
    WriteEdit();
}

void CRotator::SetRangeMessage(uint32_t wParam, int32_t lParam) {
    // Both halves are signed: 0x005A002D means 45 to 90, and a low word of 0xFFFF gives start -1,
    // which means no sector.
    m_nRangeStart = static_cast<int16_t>(wParam & 0xFFFFu);
    m_nRangeEnd = static_cast<int16_t>(wParam >> 16);
    m_nAngle = lParam;
    // Set without MoveKnob, because the redraw below covers the whole dial.
    m_nKnobAngle = lParam;
    if (m_host.m_fnRedrawBackground) m_host.m_fnRedrawBackground();
    WriteEdit();
}

bool CRotator::ButtonDown(int32_t x, int32_t y, int32_t cxKnob, int32_t cyKnob) {
    if (!RotatorKnobRect(m_nKnobAngle, cxKnob, cyKnob).Contains(x, y)) return false;
    g_bDragging = true;
    return true;
}

bool CRotator::ButtonUp() {
    if (!g_bDragging) return false;
    g_bDragging = false;
    return true;
}

void CRotator::MouseMove(uint16_t wX, uint16_t wY) {
    if (!g_bDragging) return;
    const int32_t nAngle = RotatorAngleAt(wX, wY);
    MoveKnob(nAngle);
    m_nAngle = nAngle;
    WriteEdit();
    Notify();
}

void CRotator::OnEditChanged(std::string_view strText) {
    const std::optional<int32_t> nAngle = ParseRotatorEdit(strText);
    if (!nAngle) return;
    m_nAngle = *nAngle;
    MoveKnob(*nAngle);
    Notify();
}
