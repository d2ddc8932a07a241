// The display's capabilities from what the screen tells, and no display without the toolkit.
#include <gtest/gtest.h>

#include <initializer_list>

#include "base/image/DisplayCaps.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"

namespace {

TEST(DisplayCaps, IndexesFromTheScreensFacts) {
    // In order: width, height, bits per pixel, horizontal and vertical pixels per inch, refresh
    // rate. The height in millimetres is 1080 * 25.4 / 96 = 285.75, which must be rounded to 286,
    // not cut.
    CDisplayFacts facts{1920, 1080, 24, 96, 96, 60};
    // At 8 bits the colour count is 2 to the 8th, 256; the 24-bit screen above reports -1 instead.
    // Its zero resolution must not be divided by.
    CDisplayFacts palette{640, 480, 8, 0, 0, 0};
    // The facts are held by reference, so both objects must outlive the list.
    struct Case { const CDisplayFacts& facts; int32_t nIndex; int32_t nExpect; };
    for (const Case& c : std::initializer_list<Case>{
             {facts, kCapHorzRes, 1920},
             {facts, kCapVertRes, 1080},
             {facts, kCapDesktopHorzRes, 1920},
             {facts, kCapDesktopVertRes, 1080},
             {facts, kCapBitsPixel, 24},
             {facts, kCapPlanes, 1},
             {facts, kCapNumColors, -1},
             {palette, kCapNumColors, 256},
             {facts, kCapLogPixelsX, 96},
             {facts, kCapLogPixelsY, 96},
             {facts, kCapHorzSize, 508},  // 1920 px at 96 per inch
             {facts, kCapVertSize, 286},
             {palette, kCapHorzSize, 0},  // no resolution known: no size
             {facts, kCapVRefresh, 60},
             {facts, kCapTechnology, 1},
             {facts, 7, 0},
             {facts, -1, 0}}) {
        SCOPED_TRACE(c.nIndex);
        EXPECT_EQ(DisplayCapOf(c.facts, c.nIndex), c.nExpect);
    }
}

// The fake first has no handler, then one that answers with nothing; both must give -1. The later
// 800 shows that an earlier failure is not remembered.
TEST(DisplayCaps, WithoutADisplayEveryIndexIsMinusOne) {
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    EXPECT_EQ(DisplayCaps(kCapHorzRes), -1);
    toolkit->m_fnDisplayFacts = [] { return std::optional<CDisplayFacts>(); };
    EXPECT_EQ(DisplayCaps(kCapHorzRes), -1);
    toolkit->m_fnDisplayFacts = [] {
        return std::optional<CDisplayFacts>(CDisplayFacts{800, 600, 16, 72, 72, 0});
    };
    EXPECT_EQ(DisplayCaps(kCapHorzRes), 800);
    EXPECT_EQ(DisplayCaps(kCapBitsPixel), 16);
}

}  // namespace
