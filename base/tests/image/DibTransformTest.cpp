#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/image/DibTransform.h"

namespace {

// Columns: white, red, mid grey, (0x33, 0x66, 0x99); every row has one light level.
constexpr std::array<std::array<uint8_t, 3>, 4> kColours{{
    {255, 255, 255}, {255, 0, 0}, {128, 128, 128}, {0x33, 0x66, 0x99}}};
constexpr std::array<uint8_t, 4> kLevels{0, 128, 255, 255};

struct CImages {
    std::vector<uint8_t> src = std::vector<uint8_t>(4 * 12);
    std::vector<uint8_t> levels = std::vector<uint8_t>(4 * 4);
    std::vector<uint8_t> dst = std::vector<uint8_t>(4 * 4, 0xEE);
    CImages() {
        for (size_t y = 0; y < 4; ++y)
            for (size_t x = 0; x < 4; ++x) {
                uint8_t* p = &src[y * 12 + x * 3];
                p[0] = kColours[x][2];  // stored blue, green, red
                p[1] = kColours[x][1];
                p[2] = kColours[x][0];
                levels[y * 4 + x] = kLevels[y];
            }
    }
};

// Palette indices: 0 black, 1 dark red, 66 (0, 0x33, 0x33), 139 (0x33, 0x66, 0x99),
// 234 (0x44 grey), 248 (0x80 grey), 249 red, 255 white.
constexpr std::array<std::array<uint8_t, 4>, 4> kGolden{{
    {0, 0, 0, 0}, {248, 1, 234, 66}, {255, 249, 248, 139}, {255, 249, 248, 139}}};

TEST(DibTransformTest, ScalesEachPixelByItsLevelIntoThePalette) {
    CImages im;
    DIB24Transform(im.dst.data(), 4, im.src.data(), 12, im.levels.data(), 4, 4, 4);
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            EXPECT_EQ(im.dst[y * 4 + x], kGolden[y][x]);
        }
}

TEST(DibTransformTest, TransparentColourKeepsItsOwnIndexUnscaled) {
    CImages im;
    DIB24TransformRGB(im.dst.data(), 4, im.src.data(), 12, im.levels.data(), 4, 4, 4,
                      0x0000FF);  // red
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            EXPECT_EQ(im.dst[y * 4 + x], x == 1 ? 249 : kGolden[y][x]);
        }
}

TEST(DibTransformTest, WritesOnlyTheWidthOfEachRow) {
    // Width 3 in rows of 4: the padding byte is left alone.
    CImages im;
    DIB24Transform(im.dst.data(), 4, im.src.data(), 12, im.levels.data(), 4, 3, 4);
    for (size_t y = 0; y < 4; ++y) EXPECT_EQ(im.dst[y * 4 + 3], 0xEE);
}

TEST(DibTransformTest, NearestIndexPrefersTheFirstOfEqualEntries) {
    // Exact black is entry 0, not the near-black 10; pure colours find their own entries.
    EXPECT_EQ(ShadeTableIndex(0, 0, 0), 0);
    EXPECT_EQ(ShadeTableIndex(255, 255, 255), 255);
    EXPECT_EQ(ShadeTableIndex(0, 0, 255), 252);
}

}  // namespace
