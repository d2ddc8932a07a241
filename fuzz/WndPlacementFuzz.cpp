// Placement values come from the settings. Only 44 bytes make a record; it writes back as the
// same bytes, and its correction against a desktop never leaves a rectangle under 100 × 100.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "base/settings/WndPlacement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    std::optional<CWndPlacement> placement = WndPlacementFromBytes(bytes);
    if (placement.has_value() != (size == kWndPlacementBytes)) abort();
    if (!placement) return 0;
    auto written = WndPlacementBytes(*placement);
    if (!std::equal(written.begin(), written.end(), bytes.begin())) abort();
    std::optional<CWndPlacement> corrected =
        CorrectWndPlacement(*placement, true, CRectL{0, 0, 1920, 1080});
    if (!corrected) return 0;
    const CRectL& rc = corrected->m_rcNormalPosition;
    if (corrected->m_nShowCmd != kShowNormal || corrected->m_nLength != kWndPlacementBytes) abort();
    if (int64_t(rc.nRight) - rc.nLeft < 100 || int64_t(rc.nBottom) - rc.nTop < 100) abort();
    return 0;
}
