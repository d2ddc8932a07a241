// The flat fillers against a reference written from the fill convention alone: a pixel is drawn
// when its centre lies inside the projected face and the window, with the depth of the face's
// plane at that centre. Thousands of seeded random triangles and convex quads, partly outside
// the window, on targets of odd and even sizes, over cleared and filled depth.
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

namespace {

using rastertest::CTarget;

struct CFace {
    int n = 0;
    double sx[4], sy[4];  // screen positions
    double w[4];          // distances in front of the eye
};

// The corners in view space whose projection with the default frustum is the face.
std::vector<float> Corners(const CFace& f) {
    std::vector<float> v;
    for (int i = 0; i < f.n; ++i) {
        v.push_back(float(f.sx[i] * f.w[i] / 500.0));
        v.push_back(float(f.sy[i] * f.w[i] / 500.0));
        v.push_back(float(-f.w[i]));
    }
    return v;
}

// A face on one plane: 1/w is affine in screen space. Distances stay within 21..2000, in front
// of the depth clamp of the nearest faces.
bool PlaneDepths(std::mt19937& rng, CFace& f) {
    std::uniform_real_distribution<double> inv(1.0 / 2000, 1.0 / 21), slope(-0.002, 0.002);
    double a = slope(rng), b = slope(rng), c = inv(rng);
    for (int i = 0; i < f.n; ++i) {
        double q = a * f.sx[i] + b * f.sy[i] + c;
        if (q < 1.0 / 2000 || q > 1.0 / 21) return false;
        f.w[i] = 1.0 / q;
    }
    return true;
}

CFace RandomFace(std::mt19937& rng, int nWidth, int nHeight) {
    std::uniform_real_distribution<double> ux(-0.75 * nWidth, 0.75 * nWidth),
        uy(-0.75 * nHeight, 0.75 * nHeight), unit(0.0, 1.0);
    CFace f;
    for (;;) {
        f.n = unit(rng) < 0.5 ? 3 : 4;
        if (f.n == 3) {
            for (int i = 0; i < 3; ++i) f.sx[i] = ux(rng), f.sy[i] = uy(rng);
        } else {
            // Points on an ellipse at increasing angles make a convex quad.
            double cx = ux(rng) * 0.5, cy = uy(rng) * 0.5;
            double rx = (0.1 + unit(rng)) * nWidth * 0.5, ry = (0.1 + unit(rng)) * nHeight * 0.5;
            double ang[4];
            for (double& t : ang) t = unit(rng) * 2 * std::numbers::pi;
            std::sort(std::begin(ang), std::end(ang));
            for (int i = 0; i < 4; ++i)
                f.sx[i] = cx + rx * std::cos(ang[i]), f.sy[i] = cy + ry * std::sin(ang[i]);
        }
        if (unit(rng) < 0.5) {  // either turn
            std::reverse(f.sx, f.sx + f.n);
            std::reverse(f.sy, f.sy + f.n);
        }
        if (PlaneDepths(rng, f)) return f;
    }
}

constexpr double kP22 = -25010.0 / 24990.0, kP32 = -500000.0 / 24990.0;

// What the reference expects of one pixel.
enum class ECover { Out, In, Unsure };

struct CReference {
    std::vector<double> x, y, depth;  // projected from the float corners
    double orient = 0;
    double dx = 0, dy = 0, d0 = 0;  // the depth plane: d0 + dx x + dy y

    explicit CReference(const std::vector<float>& c) {
        for (size_t i = 0; i < c.size(); i += 3) {
            double w = -double(c[i + 2]);
            x.push_back(500.0 * c[i] / w);
            y.push_back(500.0 * c[i + 1] / w);
            double zn = (double(c[i + 2]) * kP22 + kP32) / w;
            depth.push_back(4294836224.0 * (1.0 - zn));
        }
        // The plane through the three corners that span the largest triangle: a quad may have
        // three nearly in line.
        size_t n = x.size(), i0 = 0, i1 = 1, i2 = 2;
        double best = 0, det = 0;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                for (size_t k = j + 1; k < n; ++k) {
                    double d = (x[j] - x[i]) * (y[k] - y[i]) - (y[j] - y[i]) * (x[k] - x[i]);
                    if (std::fabs(d) > best) best = std::fabs(d), det = d, i0 = i, i1 = j, i2 = k;
                }
        double ax = x[i1] - x[i0], ay = y[i1] - y[i0], bx = x[i2] - x[i0], by = y[i2] - y[i0];
        orient = det > 0 ? 1 : -1;
        double da = depth[i1] - depth[i0], db = depth[i2] - depth[i0];
        dx = (da * by - db * ay) / det;
        dy = (db * ax - da * bx) / det;
        d0 = depth[i0] - dx * x[i0] - dy * y[i0];
    }

    // eps: how near an edge a centre may lie before rounding may decide either way.
    ECover Cover(double px, double py, double eps) const {
        size_t n = x.size();
        bool bIn = true;
        for (size_t i = 0; i < n; ++i) {
            size_t j = (i + 1) % n;
            double ex = x[j] - x[i], ey = y[j] - y[i];
            double cross = (ex * (py - y[i]) - ey * (px - x[i])) * orient;
            // Horizontal distance to the edge; a vertex on a row centre decides by rounding.
            if (std::fabs(cross) <= eps * std::fabs(ey)) return ECover::Unsure;
            if (std::fabs(py - y[i]) <= eps) return ECover::Unsure;
            if (cross < 0) bIn = false;
        }
        return bIn ? ECover::In : ECover::Out;
    }
    double Depth(double px, double py) const {
        return (d0 + dx * px + dy * py) / 65536.0;
    }
};

struct CMode {
    bool bDepth;
    bool bPattern;
};

std::array<uint32_t, 32> Pattern(std::mt19937& rng) {
    std::array<uint32_t, 32> a{};
    for (uint32_t& w : a) w = uint32_t(rng());
    return a;
}

// Draws the face and checks every pixel and depth entry of the target against the reference;
// false after the first disagreement (reported).
bool CheckFace(CTarget& t, const std::vector<float>& corners, CMode mode,
               const std::array<uint32_t, 32>& pattern, uint32_t nColour, uint16_t n565) {
    const int32_t W = t.r.m_nWidth, H = t.r.m_nHeight;
    const int32_t nStride = t.r.m_nStride;
    std::vector<uint8_t> before(t.Bits(), t.Bits() + t.Bytes());
    std::vector<uint16_t> depthBefore(t.r.m_pDepth, t.r.m_pDepth + t.Bytes() / 2);
    t.r.DrawFlatPolygon(int32_t(corners.size() / 3), corners.data(), nColour, mode.bDepth,
                        mode.bPattern ? pattern.data() : nullptr);
    CReference ref(corners);
    // The edges of the path without depth carry 13.19 fixed point: up to 2^-19 of rounding per
    // row, so centres that near an edge may fall either way.
    const double eps = mode.bDepth ? 1e-9 : 1e-4;
    const RasterRect rep = t.r.m_report;
    for (int32_t row = 0; row < H; ++row) {
        for (int32_t col = 0; col < nStride / 2; ++col) {
            size_t nIndex = (size_t(row) * nStride) / 2 + col;
            uint16_t got, old;
            std::memcpy(&got, t.Bits() + 2 * nIndex, 2);
            std::memcpy(&old, before.data() + 2 * nIndex, 2);
            uint16_t z = t.r.m_pDepth[nIndex], zOld = depthBefore[nIndex];
            const int32_t sx = col - W / 2, sy = row - H / 2;
            const bool bWindow = col < 2 * (W / 2) && row < 2 * (H / 2);
            ECover cover = bWindow ? ref.Cover(sx + 0.5, sy + 0.5, eps) : ECover::Out;
            bool bDraw = cover == ECover::In;
            double dEntry = 0;
            if (bDraw && mode.bDepth) {
                dEntry = std::floor(ref.Depth(sx + 0.5, sy + 0.5));
                if (std::fabs(dEntry - zOld) <= 2) cover = ECover::Unsure;
                bDraw = dEntry > zOld;
            }
            if (bDraw && mode.bPattern) {
                size_t nHalf = nIndex;  // byte offset / 2 from the first pixel
                bDraw = (pattern[row & 31] >> (31 - (nHalf & 31))) & 1;
            }
            if (got != old) {
                bool bInRect = rep.nMinX != kRasterNothingDrawn && sx >= rep.nMinX &&
                               sx <= rep.nMaxX && sy >= rep.nMinY && sy <= rep.nMaxY;
                if (!bInRect) {
                    ADD_FAILURE() << "pixel " << col << "," << row << " outside the report";
                    return false;
                }
            }
            if (!mode.bDepth && z != zOld) {
                ADD_FAILURE() << "depth written without the depth test at " << col << "," << row;
                return false;
            }
            if (cover == ECover::Unsure) continue;
            uint16_t expect = bDraw ? n565 : old;
            bool bDepthOk = !mode.bDepth || (bDraw ? std::fabs(double(z) - dEntry) <= 2
                                                   : z == zOld);
            if (got != expect || !bDepthOk) {
                ADD_FAILURE() << "pixel " << col << "," << row << " of " << W << "x" << H
                              << ": got " << got << " depth " << z << ", expected "
                              << expect << " depth " << (bDraw ? dEntry : zOld) << " (was "
                              << zOld << ")";
                return false;
            }
        }
    }
    return true;
}

void FillDepth(CTarget& t, std::mt19937& rng, int nKind) {
    std::uniform_int_distribution<int> entry(1, 65535), coin(0, 1);
    for (int64_t i = 0; i < t.r.m_nDepthCapacity; ++i)
        t.r.m_pDepth[i] = nKind == 0 ? 0 : coin(rng) ? uint16_t(entry(rng)) : 0;
}

TEST(RasterReference, RandomFacesAgreeOnEveryPixelAndDepthEntry) {
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> width(8, 33), height(8, 17);
    int nCompared = 0;
    for (int nCase = 0; nCase < 3000; ++nCase) {
        CMode mode{(nCase & 1) != 0, (nCase & 2) != 0};
        CTarget t(width(rng), height(rng));
        t.r.m_nCull = 0;
        FillDepth(t, rng, mode.bDepth ? nCase / 4 % 2 : 0);
        std::fill(t.Bits(), t.Bits() + t.Bytes(), 0);
        auto pattern = Pattern(rng);
        uint32_t nColour = uint32_t(rng()) & 0xFFFFFF;
        uint32_t r = nColour & 0xFF, g = (nColour >> 8) & 0xFF, b = nColour >> 16;
        auto n565 = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        if (n565 == 0) continue;
        CFace face = RandomFace(rng, t.r.m_nWidth, t.r.m_nHeight);
        SCOPED_TRACE(::testing::Message() << "case " << nCase << " depth " << mode.bDepth
                                          << " pattern " << mode.bPattern);
        if (!CheckFace(t, Corners(face), mode, pattern, nColour, n565)) {
            for (int i = 0; i < face.n; ++i)
                ADD_FAILURE() << face.sx[i] << " " << face.sy[i] << " " << face.w[i];
            return;
        }
        ++nCompared;
    }
    EXPECT_GT(nCompared, 2900);
}

// Rectangles whose spans are 6 to 13 pixels long, starting at both alignments, over cleared and
// half-filled depth: the double-pixel and four-pixel paths and their ends.
TEST(RasterReference, ShortSpansAtBothAlignments) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> slope(-0.00005, 0.00005);
    for (int nWidth : {24, 27}) {
        for (int nLen = 6; nLen <= 13; ++nLen) {
            for (int nStart = 0; nStart < 2; ++nStart) {
                for (int nDepthKind = 0; nDepthKind < 3; ++nDepthKind) {
                    for (int nPattern = 0; nPattern < 2; ++nPattern) {
                        SCOPED_TRACE(::testing::Message() << nWidth << " len " << nLen
                                                          << " start " << nStart << " kind "
                                                          << nDepthKind << " pattern " << nPattern);
                        CTarget t(nWidth, 9);
                        CMode mode{nDepthKind != 0, nPattern != 0};
                        // Half-filled: runs of three entries clear, farther and nearer.
                        static constexpr uint16_t kRuns[3] = {0, 900, 60000};
                        for (int64_t i = 0; i < t.r.m_nDepthCapacity; ++i)
                            t.r.m_pDepth[i] = nDepthKind == 2 ? kRuns[(i / 3) % 3] : 0;
                        CFace f;
                        f.n = 4;
                        double x0 = -nWidth / 2 + 1 + nStart, y0 = -3;
                        double xs[4] = {x0, x0 + nLen, x0 + nLen, x0}, ys[4] = {y0, y0, y0 + 4, y0 + 4};
                        std::copy(xs, xs + 4, f.sx);
                        std::copy(ys, ys + 4, f.sy);
                        double a = slope(rng), c = 1.0 / 60;
                        for (int i = 0; i < 4; ++i) f.w[i] = 1.0 / (a * f.sx[i] + c);
                        auto pattern = Pattern(rng);
                        if (!CheckFace(t, Corners(f), mode, pattern, 0x00FFFF, 0xFFE0)) return;
                    }
                }
            }
        }
    }
}

// Scissor rectangles change nothing inside them: every pixel and depth entry there is what the
// face draws without them, for faces near, across and outside the rectangles, some reaching
// behind the eye, flat and patterned; outside the rectangles' box nothing is written. The box
// alone changes nothing inside it, nor the report.
TEST(RasterReference, ScissorKeepsWhatIsDrawnInsideItsRectangles) {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> coin(0, 3), rects(1, 3);
    std::uniform_real_distribution<double> behind(1.0, 400.0);
    int nTouched = 0, nDropped = 0, nBeside = 0;
    for (int nCase = 0; nCase < 2000; ++nCase) {
        CTarget a(40, 30), b(40, 30);
        a.r.m_nCull = b.r.m_nCull = 0;
        const int32_t hw = 20, hh = 15;
        std::uniform_int_distribution<int> ux(-hw, hw - 1), uy(-hh, hh - 1), side(0, 8);
        std::vector<RasterRect> scissor;
        for (int i = rects(rng); i > 0; --i) {
            int x = ux(rng), y = uy(rng);
            scissor.push_back(RasterRect{x, std::min(y + side(rng), hh - 1),
                                         std::min(x + side(rng), hw - 1), y});
        }
        if (coin(rng) == 0) scissor.push_back(RasterRect{});  // a rectangle that drew nothing
        FillDepth(a, rng, 1);
        std::copy(a.r.m_pDepth, a.r.m_pDepth + a.r.m_nDepthCapacity, b.r.m_pDepth);
        std::vector<float> corners = Corners(RandomFace(rng, 40, 30));
        if (coin(rng) == 0) corners[2] = float(behind(rng));  // the first corner behind the eye
        auto pattern = Pattern(rng);
        const uint32_t* pPattern = coin(rng) == 0 ? pattern.data() : nullptr;
        const int32_t n = int32_t(corners.size() / 3);
        b.r.DrawFlatPolygon(n, corners.data(), 0x00FF00, 1, pPattern);
        a.r.SetScissor(scissor);
        const RasterRect box = a.r.m_scissorBox;
        // Half the faces with the box alone, as the chunks drawn for touching a rectangle are:
        // then the face is set up in full and reports what it reports without the box.
        const bool bBoxOnly = nCase % 2 == 1;
        if (bBoxOnly) a.r.m_scissor = {};
        a.r.DrawFlatPolygon(n, corners.data(), 0x00FF00, 1, pPattern);
        a.r.SetScissor({});
        if (bBoxOnly) {
            const RasterRect &ra = a.r.m_report, &rb = b.r.m_report;
            ASSERT_EQ(ra.nMinX, rb.nMinX) << "case " << nCase;
            if (rb.nMinX != kRasterNothingDrawn) {
                ASSERT_EQ(ra.nMaxX, rb.nMaxX) << "case " << nCase;
                ASSERT_EQ(ra.nMinY, rb.nMinY) << "case " << nCase;
                ASSERT_EQ(ra.nMaxY, rb.nMaxY) << "case " << nCase;
            }
        }
        bool bInsideDrawn = false;
        for (int32_t row = 0; row < 30; ++row) {
            for (int32_t col = 0; col < 40; ++col) {
                const int32_t sx = col - hw, sy = row - hh;
                const bool bInBox = sx >= box.nMinX && sx <= box.nMaxX && sy >= box.nMinY &&
                                    sy <= box.nMaxY;
                bool bInside = bBoxOnly && bInBox;
                for (const RasterRect& rc : scissor)
                    bInside |= rc.nMinX != kRasterNothingDrawn && sx >= rc.nMinX &&
                               sx <= rc.nMaxX && sy >= rc.nMinY && sy <= rc.nMaxY;
                bInsideDrawn |= bInside && b.Pixel(col, row) != 0;
                if (bInside ? a.Pixel(col, row) == b.Pixel(col, row) &&
                                  a.Depth(col, row) == b.Depth(col, row)
                            : bInBox || a.Pixel(col, row) == 0)
                    continue;
                ADD_FAILURE() << "case " << nCase << ": pixel " << col << "," << row
                              << (bInside ? " inside" : " outside the box") << ": "
                              << a.Pixel(col, row) << "/" << a.Depth(col, row) << " against "
                              << b.Pixel(col, row) << "/" << b.Depth(col, row);
                return;
            }
        }
        nTouched += bInsideDrawn;
        nDropped += b.r.m_report.nMinX != kRasterNothingDrawn &&
                    a.r.m_report.nMinX == kRasterNothingDrawn;
        nBeside += bBoxOnly && !bInsideDrawn && b.r.m_report.nMinX != kRasterNothingDrawn;
    }
    EXPECT_GT(nTouched, 300);
    EXPECT_GT(nDropped, 150) << "faces that draw, but not near a rectangle";
    EXPECT_GT(nBeside, 150) << "faces that draw, but not in the box";
}

}  // namespace
