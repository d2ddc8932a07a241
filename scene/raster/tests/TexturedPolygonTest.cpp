// Textured faces: the fillers against the pixel-by-pixel reference on thousands of seeded faces,
// the key, the pattern's addressing, the perspective choice, the texture modes and texture
// coordinates outside the texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "scene/raster/SoftRenderer.h"
#include "scene/raster/tests/RasterTestUtil.h"
#include "scene/raster/tests/TexturedReference.h"

namespace {

using rastertest::CReferenceRenderer;
using rastertest::ScreenQuad;

// A texture in a buffer of exactly its rows, so that AddressSanitizer sees any read beyond.
struct CTexture {
    // The stride counts bytes and the vector counts 16-bit texels, hence the stride / 2 in the
    // sizes and indices below.
    int32_t nWidth, nHeight, nStride;
    std::vector<uint16_t> texels;

    // Rows are padded to a multiple of 4 bytes: 9 texels take 18 bytes and get a stride of 20, so
    // each row ends in one spare texel. The vector starts at zero, so the spare texels stay 0
    // unless a test fills the whole buffer.
    CTexture(int32_t w, int32_t h)
        : nWidth(w), nHeight(h), nStride((2 * w + 3) & ~3), texels(size_t(nStride / 2 * h)) {}
    // Expects a column and row within the texture; wrapping is left to the caller.
    uint16_t& At(int32_t nCol, int32_t nRow) { return texels[size_t(nRow * nStride / 2 + nCol)]; }
    // Hands the renderer a raw pointer into the vector, so the texture must outlive the draws and
    // must not be resized after binding.
    void Bind(CSoftRenderer& r) const {
        r.m_pTexBits = reinterpret_cast<const uint8_t*>(texels.data());
        r.m_nTexStride = nStride;
        r.m_nTexWidth = nWidth;
        r.m_nTexHeight = nHeight;
    }
};

// A 16-bit target of its own with the reference renderer bound to it.
struct CRefTarget {
    DIBHandle hDIB;
    // Must stay declared before r: members are initialised in declaration order, and r refers to
    // the object made here.
    std::unique_ptr<CReferenceRenderer> pRenderer = std::make_unique<CReferenceRenderer>();
    CReferenceRenderer& r = *pRenderer;

    CRefTarget(int32_t nWidth, int32_t nHeight) {
        hDIB = DIBCreate(nWidth, nHeight, 16);
        const auto& f = g_adDefaultFrustum;
        r.SetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
        r.SetTarget(hDIB.Lock(), DIBBits(hDIB.Lock()), 16);
        // Triangles with random corners turn either way, so the tests run with the cull setting at
        // 0 to have both turns drawn.
        r.m_nCull = 0;
    }
    uint8_t* Bits() { return DIBBits(hDIB.Lock()); }
    size_t Bytes() const { return size_t(r.m_nStride) * size_t(r.m_nHeight); }
    std::vector<uint8_t> Colour() { return {Bits(), Bits() + Bytes()}; }
    // One 16-bit entry for each 16-bit pixel, row padding included, so that a stray write past the
    // end of a row shows up in a comparison too.
    std::vector<uint16_t> Depth() const { return {r.m_pDepth, r.m_pDepth + Bytes() / 2}; }
    // Puts back a snapshot taken by Colour() and Depth() of this same target. The sizes are not
    // checked, so a snapshot of a larger target would write past the end.
    void Restore(const std::vector<uint8_t>& c, const std::vector<uint16_t>& d) {
        std::copy(c.begin(), c.end(), Bits());
        std::copy(d.begin(), d.end(), r.m_pDepth);
    }
    // Columns and rows count from the first byte of the picture, so row 0 is the bottom one and
    // screen position 0, 0 is column width / 2, row height / 2.
    uint16_t Pixel(int32_t nCol, int32_t nRow) {
        uint16_t v;
        std::memcpy(&v, Bits() + size_t(nRow) * r.m_nStride + 2 * size_t(nCol), 2);
        return v;
    }
    // A depth entry sits at half the byte offset of its pixel: the depth rows share the stride of
    // the picture, padding included.
    uint16_t& DepthAt(int32_t nCol, int32_t nRow) {
        return r.m_pDepth[(size_t(nRow) * r.m_nStride) / 2 + size_t(nCol)];
    }
};

// A face given by what it should look like: screen pixels from the centre with y up, distances in
// front of the eye, and u, v pairs where 1 spans the whole texture. Only the first n corners
// count.
struct CTexturedPolygonFace {
    int n = 0;
    double sx[4], sy[4], w[4];
    float uv[8];
};

// Undoes the projection x = 500 X / w, with the eye looking down -z: screen x 20 at distance 100
// becomes X = 4, Z = -100. Rounding to float moves the corners slightly, which does no harm here
// because both draws under comparison receive the same floats.
std::vector<float> TexturedPolygonCorners(const CTexturedPolygonFace& f) {
    std::vector<float> v;
    for (int i = 0; i < f.n; ++i) {
        v.push_back(float(f.sx[i] * f.w[i] / 500.0));
        v.push_back(float(f.sy[i] * f.w[i] / 500.0));
        v.push_back(float(-f.w[i]));
    }
    return v;
}

// Triangles and convex quads partly outside the window, on one plane at distances 21..2000.
CTexturedPolygonFace TexturedPolygonRandomFace(std::mt19937& rng, int nWidth, int nHeight) {
    // Positions reach 0.75 of the target's size from the centre while the window ends at 0.5, so
    // many faces cross its border.
    std::uniform_real_distribution<double> ux(-0.75 * nWidth, 0.75 * nWidth),
        uy(-0.75 * nHeight, 0.75 * nHeight), unit(0.0, 1.0), inv(1.0 / 2000, 1.0 / 21),
        slope(-0.002, 0.002), tex(-0.6, 1.6);
    CTexturedPolygonFace f;
    // Draws whole new faces until one keeps each corner within the distance limits.
    for (;;) {
        f.n = unit(rng) < 0.5 ? 3 : 4;
        if (f.n == 3) {
            for (int i = 0; i < 3; ++i) f.sx[i] = ux(rng), f.sy[i] = uy(rng);
        } else {
            // Sorted angles on an ellipse give a convex quad in counter-clockwise order, which
            // independent random corners would not guarantee.
            double cx = ux(rng) * 0.5, cy = uy(rng) * 0.5;
            double rx = (0.1 + unit(rng)) * nWidth * 0.5, ry = (0.1 + unit(rng)) * nHeight * 0.5;
            double ang[4];
            for (double& t : ang) t = unit(rng) * 2 * std::numbers::pi;
            std::sort(std::begin(ang), std::end(ang));
            for (int i = 0; i < 4; ++i)
                f.sx[i] = cx + rx * std::cos(ang[i]), f.sy[i] = cy + ry * std::sin(ang[i]);
        }
        // On a plane, 1 / w is affine in screen space, so choosing q this way puts all four
        // corners of a quad on one plane. Random distances for each corner would bend it.
        double a = slope(rng), b = slope(rng), c = inv(rng);
        bool bOk = true;
        for (int i = 0; i < f.n; ++i) {
            double q = a * f.sx[i] + b * f.sy[i] + c;
            // A rejected face may have a zero or negative q here; its w is never used, because the
            // loop starts over.
            bOk &= q >= 1.0 / 2000 && q <= 1.0 / 21;
            f.w[i] = 1.0 / q;
        }
        // Mostly within the texture, often beyond it on either side.
        bool bInside = unit(rng) < 0.4;
        // All eight values are drawn even for a triangle, and before the face is accepted, so
        // moving this line would change every later face of the seeded sequence.
        for (float& t : f.uv) t = float(bInside ? unit(rng) : tex(rng));
        if (bOk) return f;
    }
}

std::array<uint32_t, 32> RandomPattern(std::mt19937& rng) {
    std::array<uint32_t, 32> a{};
    for (uint32_t& w : a) w = uint32_t(rng());
    return a;
}

// Value 0 is the transparent key. With the key, about one texel in five becomes 0; without it, a
// random 0 is raised to 1, so an opaque texture never holds the key.
void FillTexture(CTexture& tex, std::mt19937& rng, bool bWithKey) {
    for (uint16_t& t : tex.texels) {
        t = uint16_t(rng());
        if (t == 0 || (bWithKey && rng() % 5 == 0)) t = bWithKey ? 0 : 1;
    }
}

TEST(RasterTexturedReference, RandomFacesAgreeOnEveryPixelAndDepthEntry) {
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> width(8, 33), height(8, 17);
    // Powers of two and other sides are mixed, as are odd widths, whose rows carry padding.
    static constexpr int32_t kSides[] = {8, 16, 32, 64, 9, 12, 20, 33, 48, 61};
    static constexpr int32_t kModes[] = {kTexOpaque, kTexKeyed, kTexKeyedDepthShade,
                                         kTexKeyedSecond, TexModeShadeRow(0),
                                         TexModeShadeRow(17), TexModeShadeRow(31)};
    int nCompared = 0, nDrawn = 0;
    for (int nCase = 0; nCase < 4000; ++nCase) {
        CRefTarget t(width(rng), height(rng));
        CTexture tex(kSides[rng() % 10], kSides[rng() % 10]);
        int32_t nMode = kModes[rng() % 7];
        FillTexture(tex, rng, nMode != kTexOpaque);
        tex.Bind(t.r);
        // The low bits of the case number choose the options, so each run of 16 cases goes through
        // every combination of depth test, pattern, perspective and depth contents.
        const bool bDepth = nCase & 1, bPattern = nCase & 2, bPerspective = nCase & 4;
        // Depth cleared, or entries scattered at random.
        std::uniform_int_distribution<int> entry(1, 65535);
        for (int64_t i = 0; i < t.r.m_nDepthCapacity; ++i)
            t.r.m_pDepth[i] = (nCase & 8) && rng() % 2 ? uint16_t(entry(rng)) : 0;
        // A random background, padding included, makes a pixel written by mistake very likely to
        // differ from what was there.
        for (size_t i = 0; i < t.Bytes(); ++i) t.Bits()[i] = uint8_t(rng());
        auto pattern = RandomPattern(rng);
        CTexturedPolygonFace face = TexturedPolygonRandomFace(rng, t.r.m_nWidth, t.r.m_nHeight);
        std::vector<float> corners = TexturedPolygonCorners(face);
        SCOPED_TRACE(::testing::Message()
                     << "case " << nCase << " target " << t.r.m_nWidth << "x" << t.r.m_nHeight
                     << " texture " << tex.nWidth << "x" << tex.nHeight << " mode " << nMode
                     << " depth " << bDepth << " pattern " << bPattern << " perspective "
                     << bPerspective);

        // Taken before any drawing, because both renderings must start from the same colour and
        // depth: the depth test reads what is already stored.
        auto colour0 = t.Colour();
        auto depth0 = t.Depth();
        const uint32_t* pPattern = bPattern ? pattern.data() : nullptr;
        if (bPerspective)
            t.r.DrawPerspectivePolygon(face.n, corners.data(), face.uv, nMode, bDepth, pPattern);
        else
            t.r.DrawTexturedPolygon(face.n, corners.data(), face.uv, nMode, bDepth, pPattern);
        auto colour = t.Colour();
        auto depth = t.Depth();
        // Copied now, since the reference draw below goes through the same renderer and replaces
        // its report and depth range.
        RasterRect report = t.r.m_report;
        uint32_t nLow = t.r.m_nDepthLow, nHigh = t.r.m_nDepthHigh;

        t.Restore(colour0, depth0);
        t.r.DrawReference(face.n, corners.data(), face.uv, nMode, bDepth, pPattern,
                          bPerspective);
        // The reference flags faces it cannot judge, and these are left out. The count at the end
        // allows at most 99 of them in 4000 cases.
        if (t.r.m_bOutOfRange) continue;
        ++nCompared;
        nDrawn += colour != colour0;
        // Stops the test when only one side drew something. The other three bounds are compared
        // only if there is a rectangle at all.
        ASSERT_EQ(report.nMinX, t.r.m_report.nMinX);
        if (report.nMinX != kRasterNothingDrawn) {
            EXPECT_EQ(report.nMaxX, t.r.m_report.nMaxX);
            EXPECT_EQ(report.nMinY, t.r.m_report.nMinY);
            EXPECT_EQ(report.nMaxY, t.r.m_report.nMaxY);
        }
        EXPECT_EQ(nLow, t.r.m_nDepthLow);
        EXPECT_EQ(nHigh, t.r.m_nDepthHigh);
        ASSERT_TRUE(colour == t.Colour()) << "colour differs";
        ASSERT_TRUE(depth == t.Depth()) << "depth differs";
        if (!bDepth) {
            ASSERT_TRUE(depth == depth0) << "depth written without the depth test";
        }
    }
    // Keeps the test from passing on empty work: nearly all cases must reach the comparison, and
    // more than half must change the picture.
    EXPECT_GT(nCompared, 3900);
    EXPECT_GT(nDrawn, 2000);
}

// The fillers' eight-pixel loops against their plain loops on wider targets, so that most spans
// take both the vector blocks and a tail: every mode, with and without the depth test and the
// pattern, depth cleared, scattered or in a narrow band (ties), texture coordinates within the
// texture, beyond it, and far beyond (the perspective columns' 32-bit range).
TEST(RasterTexturedReference, VectorLoopsLeaveTheMemoryOfThePlainLoops) {
    std::mt19937 rng(220);
    std::uniform_int_distribution<int> width(40, 140), height(8, 40);
    static constexpr int32_t kSides[] = {8, 16, 64, 256, 12, 20, 48};
    static constexpr int32_t kModes[] = {kTexOpaque, kTexKeyed, kTexKeyedDepthShade,
                                         kTexKeyedSecond, TexModeShadeRow(5)};
    int nDrawn = 0;
    for (int nCase = 0; nCase < 3000; ++nCase) {
        CRefTarget t(width(rng), height(rng));
        CTexture tex(kSides[rng() % 7], kSides[rng() % 7]);
        int32_t nMode = kModes[rng() % 5];
        FillTexture(tex, rng, nMode != kTexOpaque);
        tex.Bind(t.r);
        const bool bDepth = nCase & 1, bPattern = nCase & 2, bPerspective = nCase & 4;
        // The three lowest bits are taken by the flags, so the kind of depth changes every 8 cases
        // and all 24 combinations come round.
        const int nDepthKind = (nCase >> 3) % 3;
        // Entries of 1200 to 1300 belong to distances of roughly 970 to 1050, within the range of
        // the random faces, so new and stored entries often come out equal or one apart.
        std::uniform_int_distribution<int> entry(1, 65535), band(1200, 1300);
        for (int64_t i = 0; i < t.r.m_nDepthCapacity; ++i)
            t.r.m_pDepth[i] = nDepthKind == 0   ? 0
                              : nDepthKind == 1 ? (rng() % 2 ? uint16_t(entry(rng)) : 0)
                                                : uint16_t(band(rng));
        for (size_t i = 0; i < t.Bytes(); ++i) t.Bits()[i] = uint8_t(rng());
        auto pattern = RandomPattern(rng);
        CTexturedPolygonFace face = TexturedPolygonRandomFace(rng, t.r.m_nWidth, t.r.m_nHeight);
        // Remainder 15 means that the depth, pattern and perspective bits are all set, so the huge
        // coordinates, up to 4.8 million texture widths, go only to the perspective entry.
        if (nCase % 16 == 15)
            for (float& f : face.uv) f *= 3e6f;
        std::vector<float> corners = TexturedPolygonCorners(face);
        SCOPED_TRACE(::testing::Message()
                     << "case " << nCase << " target " << t.r.m_nWidth << "x" << t.r.m_nHeight
                     << " texture " << tex.nWidth << "x" << tex.nHeight << " mode " << nMode
                     << " depth " << bDepth << " pattern " << bPattern << " perspective "
                     << bPerspective);
        auto colour0 = t.Colour();
        auto depth0 = t.Depth();
        const uint32_t* pPattern = bPattern ? pattern.data() : nullptr;
        std::vector<uint8_t> colour[2];
        std::vector<uint16_t> depth[2];
        // The first pass uses the vector loops, the second the plain ones. Each starts from the
        // same snapshot; without the restore, the second pass would run its depth test against the
        // first one's result.
        for (int nPlain = 0; nPlain < 2; ++nPlain) {
            t.Restore(colour0, depth0);
            t.r.m_bPlainSpans = nPlain == 1;
            if (bPerspective)
                t.r.DrawPerspectivePolygon(face.n, corners.data(), face.uv, nMode, bDepth,
                                           pPattern);
            else
                t.r.DrawTexturedPolygon(face.n, corners.data(), face.uv, nMode, bDepth, pPattern);
            colour[nPlain] = t.Colour();
            depth[nPlain] = t.Depth();
        }
        nDrawn += colour[1] != colour0;
        ASSERT_TRUE(colour[0] == colour[1]) << "colour differs";
        ASSERT_TRUE(depth[0] == depth[1]) << "depth differs";
    }
    EXPECT_GT(nDrawn, 1500);
}

// A 16 × 16 texture whose texels name their column and row.
CTexture IndexTexture(int32_t w = 16, int32_t h = 16) {
    // Bits 0 to 6 hold the column, bits 7 to 14 the row, and the top bit is always set: column 5
    // of row 3 is 0x8185. No texel equals the key 0, while the padding stays 0. Widths must stay
    // within 128 and heights within 256.
    CTexture tex(w, h);
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) tex.At(c, r) = uint16_t(0x8000 | r << 7 | c);
    return tex;
}

// Pairs follow the corner order of ScreenQuad: (u0, v0) goes to the lower left corner, and v grows
// upwards on the screen.
void FaceUV(float (&uv)[8], float u0, float v0, float u1, float v1) {
    const float a[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    std::copy(a, a + 8, uv);
}

TEST(RasterTextured, KeyedTexelsLeaveColourAndDepthForWhatLiesBehind) {
    CRefTarget t(32, 32);
    CTexture tex = IndexTexture();
    for (int32_t r = 0; r < 16; ++r)
        for (int32_t c = 0; c < 8; ++c) tex.At(c, r) = 0;  // the left half transparent
    tex.Bind(t.r);
    float q[12], uv[8];
    FaceUV(uv, 0, 0, 1, 1);
    // 16 pixels for 16 texels, one each: the quad covers columns 8 to 23, and columns 8 to 15 show
    // the transparent half.
    ScreenQuad(q, -8, -8, 8, 8, 100);
    for (int32_t nMode : {kTexKeyed, kTexKeyedSecond, kTexKeyedDepthShade, TexModeShadeRow(9)}) {
        SCOPED_TRACE(nMode);
        std::fill(t.Bits(), t.Bits() + t.Bytes(), 0x11);
        // A low but nonzero mark: the face at distance 100 passes the test against 7, and an entry
        // that was cleared instead of kept would be noticed.
        std::fill(t.r.m_pDepth, t.r.m_pDepth + t.Bytes() / 2, 7);
        t.r.DrawTexturedPolygon(4, q, uv, nMode, 1, nullptr);
        // Column 16 - 8 + 2 lies in the transparent half, column 16 + 4 in the drawn one.
        EXPECT_EQ(t.Pixel(10, 16), 0x1111);
        EXPECT_EQ(t.DepthAt(10, 16), 7);
        EXPECT_NE(t.Pixel(20, 16), 0x1111);
        EXPECT_GT(t.DepthAt(20, 16), 7);
        // A farther flat face still shows through the hole, not over the drawn half.
        float back[12];
        // At distance 400 the entry is about 3225, between the mark 7 in the hole and 13059 on the
        // drawn half, so the face passes in the first and fails in the second.
        ScreenQuad(back, -12, -12, 12, 12, 400);
        t.r.DrawFlatPolygon(4, back, 0x0000FF, 1, nullptr);
        // Red is the low byte of a flat colour, so 0x0000FF becomes 0xF800 in the 5-6-5 pixel.
        EXPECT_EQ(t.Pixel(10, 16), 0xF800);
        EXPECT_NE(t.Pixel(20, 16), 0xF800);
    }
}

TEST(RasterTextured, ThePatternFollowsMemoryAddresses) {
    CRefTarget t(64, 16);
    CTexture tex(8, 8);
    // No texel is 0, so the keyed mode draws the same pixels as the opaque one and any gap comes
    // from the pattern.
    std::fill(tex.texels.begin(), tex.texels.end(), 0x07E0);
    tex.Bind(t.r);
    std::array<uint32_t, 32> pattern{};
    // Each row gets a different word, so using the wrong row's word shows. Row 8 has 0xCBADF807:
    // column 8 takes bit 23, which is set, and column 9 takes bit 22, which is clear.
    for (size_t i = 0; i < 32; ++i) pattern[i] = 0xC3A5F00Fu ^ uint32_t(i * 0x01010101u);
    float q[12], uv[8];
    FaceUV(uv, 0, 0, 1, 1);
    // Row 8 of a 128-byte stride starts at a multiple of 32 pixels: column c takes bit 31 - c % 32.
    auto drawn = [&](double x0, int32_t nMode) {
        std::fill(t.Bits(), t.Bits() + t.Bytes(), 0);
        // Depth is cleared as well, because the second quad lies at the same distance as the first
        // and would not pass the test over its entries.
        std::fill(t.r.m_pDepth, t.r.m_pDepth + t.Bytes() / 2, 0);
        ScreenQuad(q, x0, -4, x0 + 40, 4, 100);
        t.r.DrawTexturedPolygon(4, q, uv, nMode, 1, pattern.data());
        std::vector<int> cols;
        for (int32_t c = 0; c < 64; ++c) cols.push_back(t.Pixel(c, 8) != 0);
        return cols;
    };
    for (int32_t nMode : {kTexOpaque, kTexKeyed}) {
        SCOPED_TRACE(nMode);
        // The quad moves by one pixel and the pattern must not move with it; the span also starts
        // at the other alignment.
        auto a = drawn(-24, nMode), b = drawn(-23, nMode);  // columns 8..47, then 9..48
        for (int32_t c = 0; c < 64; ++c) {
            int bit = int(pattern[8] >> (31 - c % 32) & 1);
            EXPECT_EQ(a[c], c >= 8 && c < 48 ? bit : 0) << c;
            EXPECT_EQ(b[c], c >= 9 && c < 49 ? bit : 0) << c;
        }
    }
}

TEST(RasterTextured, NearlyEvenDepthDrawsAffineFromThePerspectiveEntry) {
    CRefTarget t(48, 32);
    CTexture tex = IndexTexture();
    tex.Bind(t.r);
    float uv[8];
    FaceUV(uv, 0, 0, 1, 1);
    struct Case {
        double w[4];
        bool bSame;
    };
    // The corners 7 % farther than the nearest still draw affine, those 9 % farther do not, so
    // these cases hold the limit between the two.
    for (auto c : {Case{{100, 101, 102, 103}, true}, Case{{100, 103.5, 107, 104}, true},
                   Case{{100, 104.5, 109, 104}, false},
                   Case{{100, 150, 200, 150}, false}}) {
        std::vector<float> corners;
        // The screen outline is the same in every case, as the corners are scaled by their own
        // distance; only the depth differs.
        const double sx[4] = {-20, 20, 20, -20}, sy[4] = {-12, -12, 12, 12};
        for (int i = 0; i < 4; ++i) {
            corners.push_back(float(sx[i] * c.w[i] / 500));
            corners.push_back(float(sy[i] * c.w[i] / 500));
            corners.push_back(float(-c.w[i]));
        }
        std::fill(t.Bits(), t.Bits() + t.Bytes(), 0);
        std::fill(t.r.m_pDepth, t.r.m_pDepth + t.Bytes() / 2, 0);
        // The affine picture is the yardstick. Since each texel of the index texture is unique, a
        // different mapping across the face shows up as different colours.
        t.r.DrawTexturedPolygon(4, corners.data(), uv, kTexOpaque, 1, nullptr);
        auto affine = t.Colour();
        std::fill(t.Bits(), t.Bits() + t.Bytes(), 0);
        std::fill(t.r.m_pDepth, t.r.m_pDepth + t.Bytes() / 2, 0);
        t.r.DrawPerspectivePolygon(4, corners.data(), uv, kTexOpaque, 1, nullptr);
        EXPECT_EQ(affine == t.Colour(), c.bSame) << c.w[1];
    }
}

TEST(RasterTextured, CoordinatesOutsideTheTextureReadTheWrappedTexels) {
    // Power-of-two, odd and padded widths; affine and perspective.
    for (auto [w, h] : {std::pair{16, 16}, std::pair{12, 10}, std::pair{9, 16}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        CRefTarget t(64, 64);
        CTexture tex = IndexTexture(w, h);
        tex.Bind(t.r);
        // The quad covers 0..32 by 0..32 pixels with u and v from -0.25 to 1.5 across it: each
        // pixel centre maps to one texel, wrapped.
        float q[12], uv[8];
        ScreenQuad(q, 0, 0, 32, 32, 100);
        FaceUV(uv, -0.25f, -0.25f, 1.5f, 1.5f);
        for (bool bPerspective : {false, true}) {
            std::fill(t.Bits(), t.Bits() + t.Bytes(), 0);
            if (bPerspective)
                t.r.DrawPerspectivePolygon(4, q, uv, kTexOpaque, 0, nullptr);
            else
                t.r.DrawTexturedPolygon(4, q, uv, kTexOpaque, 0, nullptr);
            // Samples both ends and the middle of the range. The quad starts at the centre of the
            // 64 × 64 target, hence the offset of 32 when reading.
            for (int32_t py : {0, 5, 17, 31})
                for (int32_t px : {0, 3, 16, 30, 31}) {
                    // For width 16, pixel 0 has u = -0.2227, texel -3.56, floor -4, wrapped to 12;
                    // pixel 31 has u = 1.4727, texel 23.56, wrapped to 7.
                    double u = -0.25 + 1.75 * (px + 0.5) / 32, v = -0.25 + 1.75 * (py + 0.5) / 32;
                    int32_t c = int32_t(std::floor(u * w)), r = int32_t(std::floor(v * h));
                    // The remainder of a negative number is negative in C++, so the width is added
                    // and the remainder taken again.
                    c = ((c % w) + w) % w;
                    r = ((r % h) + h) % h;
                    uint16_t got = t.Pixel(32 + px, 32 + py);
                    // Truncation toward zero near 0 and the 21.11 steps may move by one texel.
                    int32_t gc = got & 127, gr = (got >> 7) & 255;
                    // Fails for a pixel left unpainted and for one read from the row padding, as
                    // both are 0.
                    EXPECT_TRUE(got & 0x8000) << px << "," << py;
                    // The distance is measured around the wrap: columns 0 and 15 of 16 differ by
                    // 15 directly but by 1 across the border.
                    EXPECT_LE(std::min(std::abs(gc - c), w - std::abs(gc - c)), 1) << px << "," << py;
                    EXPECT_LE(std::min(std::abs(gr - r), h - std::abs(gr - r)), 1) << px << "," << py;
                }
        }
    }
}

TEST(RasterTextured, ShadedModesDarkenEachChannelByTheirRow) {
    CRefTarget t(16, 16);
    CTexture tex(8, 8);
    // White texels have each channel at its maximum, so the result shows the shading factor alone.
    std::fill(tex.texels.begin(), tex.texels.end(), 0xFFFF);
    tex.Bind(t.r);
    float q[12], uv[8];
    FaceUV(uv, 0, 0, 1, 1);
    ScreenQuad(q, -4, -4, 4, 4, 100);
    struct Case {
        int32_t nMode;
        uint16_t nPixel;
    };
    // Row n multiplies each channel by (n + 1) / 32 and rounds down. Row 15 turns 31 and 63 into
    // 15 and 31, row 0 leaves only 1 in green, and row 31 changes nothing.
    for (auto c : {Case{kTexOpaque, 0xFFFF}, Case{kTexKeyed, 0xFFFF}, Case{kTexKeyedSecond, 0xFFFF},
                   Case{TexModeShadeRow(31), 0xFFFF},
                   Case{TexModeShadeRow(15), uint16_t(15 << 11 | 31 << 5 | 15)},
                   Case{TexModeShadeRow(0), 1 << 5}}) {
        SCOPED_TRACE(c.nMode);
        std::fill(t.Bits(), t.Bits() + t.Bytes(), 0x55);
        t.r.DrawTexturedPolygon(4, q, uv, c.nMode, 0, nullptr);
        EXPECT_EQ(t.Pixel(8, 8), c.nPixel);
    }
    // By depth: at 100 units the entry is 13059, row 6, each channel times 7/32.
    std::fill(t.r.m_pDepth, t.r.m_pDepth + t.Bytes() / 2, 0);
    // The depth test is off, yet the shade still comes from the face's own depth: 31 × 7 / 32
    // gives 6 and 63 × 7 / 32 gives 13.
    t.r.DrawTexturedPolygon(4, q, uv, kTexKeyedDepthShade, 0, nullptr);
    EXPECT_EQ(t.Pixel(8, 8), uint16_t(6 << 11 | 13 << 5 | 6));
    EXPECT_EQ(t.DepthAt(8, 8), 0) << "no depth stored without the test";
    EXPECT_EQ(t.r.m_nDepthLow, 0xFFFFFFFFu);
}

TEST(RasterTextured, AnUnreadableTextureDrawsNothing) {
    CRefTarget t(16, 16);
    CTexture tex(8, 8);
    std::fill(tex.texels.begin(), tex.texels.end(), 0xFFFF);
    float q[12], uv[8];
    FaceUV(uv, 0, 0, 1, 1);
    ScreenQuad(q, -4, -4, 4, 4, 100);
    struct Case {
        const uint8_t* pBits;
        int32_t nStride, nWidth, nHeight;
    };
    auto* p = reinterpret_cast<const uint8_t*>(tex.texels.data());
    // In turn: no bits, a stride shorter than the 16 bytes of 8 texels, no width, a negative
    // height, and a stride that is long enough for 7 texels but odd.
    for (auto c : {Case{nullptr, 16, 8, 8}, Case{p, 14, 8, 8}, Case{p, 16, 0, 8},
                   Case{p, 16, 8, -1}, Case{p, 15, 7, 8}}) {
        // Set field by field, since Bind() can only describe a consistent texture.
        t.r.m_pTexBits = c.pBits;
        t.r.m_nTexStride = c.nStride;
        t.r.m_nTexWidth = c.nWidth;
        t.r.m_nTexHeight = c.nHeight;
        for (bool bPerspective : {false, true}) {
            std::fill(t.Bits(), t.Bits() + t.Bytes(), 0);
            if (bPerspective)
                t.r.DrawPerspectivePolygon(4, q, uv, kTexOpaque, 1, nullptr);
            else
                t.r.DrawTexturedPolygon(4, q, uv, kTexOpaque, 1, nullptr);
            EXPECT_EQ(t.r.m_report.nMinX, kRasterNothingDrawn);
            EXPECT_EQ(t.Pixel(8, 8), 0);
            // A prepared call checks the texture too.
            t.r.DrawTexturedPolygon(4, q, uv, kTexOpaque, 1, nullptr, 1);
            EXPECT_EQ(t.r.m_report.nMinX, kRasterNothingDrawn);
            EXPECT_EQ(t.Pixel(8, 8), 0);
        }
    }
}

// The fillers called on edges made by hand: which ones truncate their depth, and the one-pixel
// span that moves by half its end difference in the depth-tested fillers.
TEST(RasterTexturedFillers, DepthConversionAndOnePixelSpans) {
    using Filler = void (CSoftRenderer::*)(int32_t, int32_t, RasterEdge&, RasterEdge&,
                                           const uint32_t*);
    CRefTarget t(16, 8);
    CTexture tex(8, 8);
    std::fill(tex.texels.begin(), tex.texels.end(), 0x1234);
    tex.Bind(t.r);
    // Handed to every filler, with all bits set so that the pattern ones leave no pixel out.
    std::array<uint32_t, 32> allOn;
    allOn.fill(0xFFFFFFFFu);
    // Starting from an empty edge leaves the texture coordinates and row steps at zero. That is
    // enough for a single row, and the texture has one colour throughout.
    auto edges = [](double xl, double xr, double zl, double zr, RasterEdge& l, RasterEdge& r) {
        l = r = RasterEdge{};
        l.value.a[kSlotX] = xl;
        r.value.a[kSlotX] = xr;
        l.value.a[kSlotZ] = zl;
        r.value.a[kSlotZ] = zr;
    };
    struct Case {
        Filler fill;
        double xl, xr, zl, zr;
        uint16_t nEntry;
    };
    // Depth is 16.16 fixed point here. Cut to 6553599, the value gives entry 99; rounded to
    // 6553600, it gives 100, so the stored entry tells which conversion a filler uses.
    const double z = 6553599.7;  // 100.0 less 0.3 / 65536
    // In the one-pixel cases the centre 0.5 lies 0.3 right of the left edge at 0.2.
    for (auto c : {Case{&CSoftRenderer::FillAffineSpansDepth, -4, 4, z, z, 99},
                   Case{&CSoftRenderer::FillAffineSpansDepthKey, -4, 4, z, z, 100},
                   Case{&CSoftRenderer::FillAffineSpansDepthPattern, -4, 4, z, z, 100},
                   Case{&CSoftRenderer::FillAffineSpansDepthKeyPattern, -4, 4, z, z, 100},
                   Case{&CSoftRenderer::FillPerspectiveSpansDepth, -4, 4, z, z, 100},
                   // One pixel: 0.3 of the way from 0 to 100.0, halved: 15.
                   Case{&CSoftRenderer::FillAffineSpansDepth, 0.2, 0.9, 0, 6553600, 15},
                   Case{&CSoftRenderer::FillAffineSpansDepthKey, 0.2, 0.9, 0, 6553600, 15},
                   Case{&CSoftRenderer::FillPerspectiveSpansDepth, 0.2, 0.9, 0, 6553600, 15}}) {
        std::fill(t.r.m_pDepth, t.r.m_pDepth + t.Bytes() / 2, 0);
        RasterEdge l, r;
        edges(c.xl, c.xr, c.zl, c.zr, l, r);
        // Has to follow edges(), which resets both edges and would wipe this slot back to 0.
        l.value.a[kSlotQ] = r.value.a[kSlotQ] = 1.0;
        (t.r.*c.fill)(0, 1, l, r, allOn.data());
        // Column 8, row 4 is screen position 0, 0 on the 16 × 8 target, a pixel that both the wide
        // and the one-pixel spans cover.
        EXPECT_EQ(t.DepthAt(8, 4), c.nEntry) << c.xl;
        EXPECT_EQ(t.Pixel(8, 4), 0x1234);
    }
}

}  // namespace
