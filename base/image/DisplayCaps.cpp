/*
 * Answers a device capability index from a set of screen facts. DisplayCaps fetches the facts
 * through ToolkitPort() and passes them to DisplayCapOf, which keeps no state and maps the index
 * to a value. Without facts the answer is -1, which kCapNumColors also gives for a deep screen.
 */
#include "base/image/DisplayCaps.h"

#include <cmath>

#include "base/ports/ToolkitPort.h"

namespace {

constexpr int32_t kRasterDisplay = 1;

int32_t Millimetres(int32_t nPixels, int32_t nDpi) {
    // 1920 pixels at 96 dpi make 1920 * 25.4 / 96 = 508 mm; a density of 0 gives 0 instead of
    // dividing by it.
    return nDpi > 0 ? int32_t(std::lround(nPixels * 25.4 / nDpi)) : 0;
}

}  // namespace

int32_t DisplayCapOf(const CDisplayFacts& facts, int32_t nIndex) {
    switch (nIndex) {
        case kCapTechnology: return kRasterDisplay;
        case kCapHorzSize: return Millimetres(facts.m_nWidth, facts.m_nDpiX);
        case kCapVertSize: return Millimetres(facts.m_nHeight, facts.m_nDpiY);
        case kCapHorzRes:
        case kCapDesktopHorzRes: return facts.m_nWidth;
        case kCapVertRes:
        case kCapDesktopVertRes: return facts.m_nHeight;
        case kCapBitsPixel: return facts.m_nBitsPerPixel;
        case kCapPlanes: return 1;
        // More colours than a palette holds count as -1.
        case kCapNumColors:
            return facts.m_nBitsPerPixel > 0 && facts.m_nBitsPerPixel <= 8
                       ? 1 << facts.m_nBitsPerPixel
                       : -1;
        case kCapLogPixelsX: return facts.m_nDpiX;
        case kCapLogPixelsY: return facts.m_nDpiY;
        case kCapVRefresh: return facts.m_nRefreshHz;
        default: return 0;
    }
}

int32_t DisplayCaps(int32_t nIndex) {
    std::optional<CDisplayFacts> facts = ToolkitPort()->DisplayFacts();
    return facts ? DisplayCapOf(*facts, nIndex) : -1;
}
