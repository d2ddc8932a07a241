/*
 * Checks window placements in three steps: their 44-byte form, their correction against a desktop
 * rectangle, and saving and loading them by window name. The desktop is passed in as a plain
 * rectangle, so no window or display is needed. Loading gives two answers, a number that tells
 * whether a valid placement was stored and an optional that holds the placement to apply.
 */
#include "base/settings/WndPlacement.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <optional>

#include "base/settings/Registry.h"
#include "testsupport/RegistryScope.h"

namespace {

const CRectL kDesktop{0, 0, 1920, 1080};

// The length starts at 0 so that tests can see it filled in as 44. The minimised and maximised
// points are negative, which checks the sign through bytes and correction.
CWndPlacement WithNormal(CRectL rc, uint32_t nShowCmd = 3) {
    CWndPlacement placement;
    placement.m_nLength = 0;
    placement.m_nFlags = 2;
    placement.m_nShowCmd = nShowCmd;
    placement.m_ptMinPosition = {-1, -1};
    placement.m_ptMaxPosition = {-8, -31};
    placement.m_rcNormalPosition = rc;
    return placement;
}

TEST(WndPlacement, BytesInFieldOrderLittleEndian) {
    // Each byte of 0x01020304 differs, which shows the byte order, and -2 must come out as FE FF
    // FF FF.
    CWndPlacement placement = WithNormal({10, 20, 0x01020304, -2});
    placement.m_nLength = 44;
    std::array<uint8_t, 44> bytes = WndPlacementBytes(placement);
    const std::array<uint8_t, 44> expect{
        44, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,                                  // length, flags, show
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                      // minimised
        0xF8, 0xFF, 0xFF, 0xFF, 0xE1, 0xFF, 0xFF, 0xFF,                      // maximised
        10, 0, 0, 0, 20, 0, 0, 0, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF};       // normal
    EXPECT_EQ(bytes, expect);
    EXPECT_EQ(WndPlacementFromBytes(bytes), placement);
    // One byte short of 44 is refused outright.
    EXPECT_EQ(WndPlacementFromBytes(std::span(bytes).first(43)), std::nullopt);
}

TEST(WndPlacement, CorrectionAgainstTheDesktop) {
    struct Case {
        const char* pszWhat;
        CRectL rcStored;
        bool bShowNormal;
        std::optional<CRectL> applied;  // none: the window stays where it is
    };
    // A width or height below 100 grows from the top left corner: 50 + 100 = 150. A top of 1031 is
    // past 1080 - 50 = 1030 and is rejected. To the left, -19 still counts and -20 does not, which
    // fits a 20-pixel square at the corner: -19 + 20 = 1 lies inside, -20 + 20 = 0 does not.
    for (const Case& c : std::initializer_list<Case>{
             {"tiny grows to 100 x 100", {50, 60, 60, 70}, false, CRectL{50, 60, 150, 160}},
             {"large enough stays", {0, 0, 800, 600}, false, CRectL{0, 0, 800, 600}},
             {"entirely right of the desktop", {2000, 100, 2400, 500}, false, std::nullopt},
             {"corner just inside the right edge", {1919, 100, 2400, 500}, false,
              CRectL{1919, 100, 2400, 500}},
             {"corner in the bottom 50 pixels", {100, 1031, 400, 1300}, false, std::nullopt},
             {"corner square reaches into the desktop", {-19, -19, 300, 300}, true,
              CRectL{-19, -19, 300, 300}},
             {"corner square just outside", {-20, 100, 300, 300}, false, std::nullopt}}) {
        SCOPED_TRACE(c.pszWhat);
        std::optional<CWndPlacement> result =
            CorrectWndPlacement(WithNormal(c.rcStored), c.bShowNormal, kDesktop);
        ASSERT_EQ(result.has_value(), c.applied.has_value());
        if (!result) continue;
        EXPECT_EQ(result->m_rcNormalPosition, *c.applied);
        EXPECT_EQ(result->m_nLength, 44u);
        // The flag replaces the stored show command. Without it the 3 from WithNormal stays.
        EXPECT_EQ(result->m_nShowCmd, c.bShowNormal ? kShowNormal : 3u);
        EXPECT_EQ(result->m_ptMaxPosition, (CPointL{-8, -31}));
    }
    // Edges at the integer limits do not wrap.
    std::optional<CWndPlacement> far =
        CorrectWndPlacement(WithNormal({INT32_MAX - 5, 0, INT32_MAX - 5, 0}), false, kDesktop);
    // The rectangle is empty, so it would have to grow, and INT32_MAX - 5 + 100 does not fit in 32
    // bits. A wrapped edge could seem to lie on the desktop.
    EXPECT_EQ(far, std::nullopt);
}

TEST(WndPlacement, StoredUnderItsWindowName) {
    testsupport::CRegistryScope registry;
    // Starts with a value, so the check below proves that loading resets it.
    std::optional<CWndPlacement> apply = CWndPlacement{};
    EXPECT_EQ(LoadWndPlacement("Chat", false, kDesktop, &apply), 0);  // nothing stored
    EXPECT_EQ(apply, std::nullopt);

    CWndPlacement placement = WithNormal({100, 100, 110, 110});
    ASSERT_TRUE(SaveWndPlacement("Chat", placement));
    std::array<uint8_t, 44> raw{};
    ASSERT_TRUE(RegGetBinary("WndPlacement", "Chat", raw));
    // Saved with length 0, the placement is stored with 44, so the expected one is adjusted to
    // match.
    placement.m_nLength = 44;
    EXPECT_EQ(raw, WndPlacementBytes(placement));  // the 44 bytes as they were
    EXPECT_EQ(ReadWndPlacement("Chat"), placement);

    EXPECT_EQ(LoadWndPlacement("Chat", true, kDesktop, &apply), 1);
    ASSERT_TRUE(apply.has_value());
    EXPECT_EQ(apply->m_rcNormalPosition, (CRectL{100, 100, 200, 200}));
    EXPECT_EQ(apply->m_nShowCmd, kShowNormal);
    EXPECT_EQ(ReadWndPlacement("Chat"), placement);  // loading changes nothing stored

    ASSERT_TRUE(SaveWndPlacement("Off", WithNormal({5000, 0, 5100, 100})));
    EXPECT_EQ(LoadWndPlacement("Off", false, kDesktop, &apply), 1);
    // The result 1 says a placement was found, and the empty optional that it lies outside the
    // desktop. The value left by the load of "Chat" must be cleared.
    EXPECT_EQ(apply, std::nullopt);

    // A value of another size is no placement.
    const uint8_t kShort[10]{};
    ASSERT_TRUE(RegPutBinary("WndPlacement", "Short", kShort));
    EXPECT_EQ(LoadWndPlacement("Short", false, kDesktop, &apply), 0);
}

}  // namespace
