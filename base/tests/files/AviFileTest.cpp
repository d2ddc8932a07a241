// The busy animations' AVI clips: uncompressed and RLE8 frames decode to their pixels and rate,
// and files whose sizes, frames or runs do not fit give no clip.
#include "base/files/AviFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

std::string Fixture(const char* pszName) { return std::string(TESS_BASE_FIXTURES "/avi/") + pszName; }

using Rgb = std::vector<uint8_t>;
const Rgb kBlack = {0, 0, 0}, kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255};

// Frame f of the two three-frame fixtures: pixel (x, y) has palette colour (x + y + f) % 4.
Rgb Expected(int f) {
    const Rgb* colours[] = {&kBlack, &kRed, &kGreen, &kBlue};
    Rgb rgb;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const Rgb& c = *colours[(x + y + f) % 4];
            rgb.insert(rgb.end(), c.begin(), c.end());
        }
    return rgb;
}

TEST(AviFile, UncompressedAndRle8FramesDecodeToTheirPixelsAndRate) {
    for (const char* pszName : {"three_frames_raw8.avi", "three_frames_rle8.avi"}) {
        SCOPED_TRACE(pszName);
        CAviClip clip;
        std::string strError;
        ASSERT_TRUE(LoadAviClip(Fixture(pszName), clip, strError)) << strError;
        EXPECT_EQ(clip.m_nWidth, 4);
        EXPECT_EQ(clip.m_nHeight, 3);
        EXPECT_EQ(clip.m_nFrameMs, 125u);
        ASSERT_EQ(clip.m_frames.size(), 3u);
        for (int f = 0; f < 3; ++f) EXPECT_EQ(clip.m_frames[size_t(f)], Expected(f)) << f;
    }
}

// A delta frame paints over the frame before; an empty frame repeats it.
TEST(AviFile, Rle8DeltaFramesPaintOverTheFrameBefore) {
    CAviClip clip;
    std::string strError;
    ASSERT_TRUE(LoadAviClip(Fixture("rle_delta.avi"), clip, strError)) << strError;
    ASSERT_EQ(clip.m_frames.size(), 3u);
    // The key frame's rows, bottom-up red, green, blue: top-down blue, green, red.
    Rgb key;
    for (const Rgb* c : {&kBlue, &kGreen, &kRed})
        for (int x = 0; x < 4; ++x) key.insert(key.end(), c->begin(), c->end());
    EXPECT_EQ(clip.m_frames[0], key);
    Rgb delta = key;
    // (2, 1) from the bottom is the middle row's third pixel: palette 0.
    for (size_t i = 0; i < 3; ++i) delta[(1 * 4 + 2) * 3 + i] = 0;
    EXPECT_EQ(clip.m_frames[1], delta);
    EXPECT_EQ(clip.m_frames[2], delta);
}

TEST(AviFile, FilesThatDoNotFitGiveNoClip) {
    for (const char* pszName : {"cut_in_frame.avi", "frame_beyond_stream.avi",
                                "rle_run_past_row.avi", "no_such_file.avi"}) {
        SCOPED_TRACE(pszName);
        CAviClip clip;
        std::string strError;
        EXPECT_FALSE(LoadAviClip(Fixture(pszName), clip, strError));
        EXPECT_FALSE(strError.empty());
        EXPECT_TRUE(clip.m_frames.empty());
        EXPECT_EQ(clip.m_nWidth, 0);
    }
}

}  // namespace
