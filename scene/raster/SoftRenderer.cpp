/*
 * Carries a face from its corners to runs of rows for the span fillers, and answers visibility
 * questions with the same transform. BeginPolygon culls, projects and clips into m_poly,
 * ProjectPolygon divides by w in place, and WalkEdges pairs the two sides and calls a filler for
 * each run; the steps must come in that order. SetTarget must first have bound a picture, whose
 * depth entries lie at the same byte offsets as its pixels. Window coordinates are pixels from the
 * centre, and m_report gathers what was covered.
 */
#include "scene/raster/SoftRenderer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/errors/LogFile.h"
#include "base/image/Dib.h"
#include "scene/raster/SpanSetUp.h"

namespace {

constexpr double kNearestDepth = 4294901760.0;  // 65535 << 16
constexpr double kDepthScale = 4294836224.0;    // 65534 << 16
// Screen coordinates of a polygon drawn with the clip switch off are held within this, so that
// a caller's wrong promise can never overflow an integer conversion.
constexpr double kCoordLimit = 1 << 24;

bool AllFinite(const double* p, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(p[i])) return false;
    return true;
}

// Rows of projected corners, which are held within kCoordLimit.
int32_t RoundRow(double d) { return rasterspan::RoundToInt32(d); }

}  // namespace

// Nearer is larger: z / w of 0 gives 65534 << 16, 0.5 half of that and 1 gives 0. A set sign bit,
// -0.0 included, gives the nearest value. Beyond 1 the result is negative, so callers clamp it.
double PolygonDepth(double dZ) {
    if (std::signbit(dZ)) return kNearestDepth;
    return kDepthScale * (1.0 - dZ);
}

// The scale of PolygonDepth in whole 16-bit entries: 0.5 gives 32767.
int32_t SpriteDepth(double dZ) {
    if (std::signbit(dZ)) return 65535;
    double d = std::nearbyint(65534.0 - 65534.0 * dZ);
    if (!(d > 0.0)) return 0;  // beyond the far plane, and NaN
    return int32_t(std::min(d, 65535.0));
}

CSoftRenderer::CSoftRenderer() {
    for (int i = 0; i < 4; ++i) {
        m_afView[i][i] = 1.0f;
        m_afProj[i][i] = 1.0f;
    }
}

// ---- targets ----

void CSoftRenderer::SetTarget(const uint8_t* pHeader, uint8_t* pBits, int /*nBitCountHint*/) {
    m_nCull = 1;
    // Unbound until every check has passed, so that each early return leaves a renderer whose
    // BeginPolygon refuses to draw.
    m_pHeader = nullptr;
    m_pBits = nullptr;
    int32_t nWidth = pHeader ? DIBWidth(pHeader) : 0;
    int32_t nHeight = pHeader ? DIBHeight(pHeader) : 0;
    int nBits = pHeader ? DIBBitCount(pHeader) : 0;
    if (!pHeader && !pBits) {  // unbound: nothing draws until the next target
        m_nWidth = m_nHeight = -1;
        return;
    }
    // Only bottom-up 16-bit pictures within the image limits can be drawn into.
    if (!pBits || nBits != 16 || nWidth <= 0 || nHeight <= 0 || nWidth > kMaxImageSide ||
        nHeight > kMaxImageSide) {
        DebugLogText("F SoftRenderer target\n");
        m_nWidth = m_nHeight = -1;
        return;
    }
    int32_t nStride = int32_t(DIBRowBytes(nWidth, nBits));
    int64_t nEntries = int64_t(nStride) * nHeight;
    // The buffer only grows: a smaller picture reuses it, and the entries already there are not
    // cleared here.
    if (m_nDepthCapacity < nEntries) {
        // The old range goes before the new one is reserved, so the two never exist together. If
        // the reservation fails, the capacity stays -1 and the next SetTarget tries again.
        FreeDepthBuffer();
        size_t nBytes = size_t(2 * nEntries);
        platform::CVirtualRange range(nBytes);
        if (!range.Reserved() || !range.Commit(nBytes)) {
            DebugLogText("F SoftRenderer depth buffer\n");
            m_nWidth = m_nHeight = -1;
            return;
        }
        m_depthRange = std::move(range);
        m_pDepth = static_cast<uint16_t*>(m_depthRange.Base());
        m_nDepthCapacity = nEntries;
    }
    m_pHeader = pHeader;
    m_pBits = pBits;
    m_nStride = nStride;
    m_nBitCount = nBits;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // Halves round down, so an odd side loses its last column or row: a width of 641 gives columns
    // -320 to 319.
    m_nHalfW = nWidth / 2;
    m_nHalfH = nHeight / 2;
    m_dXMin = -m_nHalfW;
    m_dXMax = m_nHalfW;
    m_dYMin = -m_nHalfH;
    m_dYMax = m_nHalfH;
}

void CSoftRenderer::FreeDepthBuffer() {
    m_depthRange.Release();
    m_pDepth = nullptr;
    // Below any picture's need, which makes the next SetTarget allocate.
    m_nDepthCapacity = -1;
}

// Ownership of the range passes to the caller together with its capacity, which PutDepthBuffer
// needs to take it back.
CRasterDepth CSoftRenderer::TakeDepthBuffer() {
    CRasterDepth depth{std::move(m_depthRange), m_nDepthCapacity};
    m_pDepth = nullptr;
    m_nDepthCapacity = -1;
    // Nothing draws until a target is bound again with a buffer of its own.
    m_pHeader = nullptr;
    m_pBits = nullptr;
    m_nWidth = m_nHeight = -1;
    return depth;
}

void CSoftRenderer::PutDepthBuffer(CRasterDepth depth) {
    FreeDepthBuffer();
    m_depthRange = std::move(depth.range);
    m_pDepth = static_cast<uint16_t*>(m_depthRange.Base());
    // With the capacity restored, a following SetTarget whose picture fits keeps this buffer and
    // its entries. A range without memory counts as no buffer.
    m_nDepthCapacity = m_pDepth ? depth.nCapacity : -1;
    m_pHeader = nullptr;
    m_pBits = nullptr;
    m_nWidth = m_nHeight = -1;
}

// ---- matrices and points ----

void CSoftRenderer::SetViewMatrix(const float* pCamera) {
    // Points are multiplied as row vectors, so this transposes: eye coordinate j is the dot
    // product of the point with pCamera[3j] to pCamera[3j + 2], plus pCamera[9 + j].
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m_afView[i][j] = pCamera[3 * j + i];
    for (int j = 0; j < 3; ++j) m_afView[3][j] = pCamera[9 + j];
}

// A point on the r side projects to x / w = 1, which the clip tests and fillers take as one pixel
// from the centre. The bounds l, r, b and t therefore span two pixels, not the whole window. Each
// pair must differ, as their differences are divisors.
void CSoftRenderer::SetFrustum(double l, double r, double b, double t, double n, double f) {
    m_adFrustum = {l, r, b, t, n, f};
    m_afProj[0][0] = float(2.0 * n / (r - l));
    m_afProj[1][1] = float(2.0 * n / (t - b));
    m_afProj[2][0] = float((r + l) / (r - l));
    m_afProj[2][1] = float((t + b) / (t - b));
    m_afProj[2][2] = float(-(f + n) / (f - n));
    m_afProj[2][3] = -1.0f;
    m_afProj[3][2] = float(-2.0 * f * n / (f - n));
}

// The translation is scaled by w, so a w of 0 turns a direction without moving it. Inputs are
// taken by value, so the outputs may be the same variables.
void CSoftRenderer::TransformPoint(float x, float y, float z, float w, float& xo, float& yo,
                                   float& zo, float& wo) const {
    double v[3];
    for (int j = 0; j < 3; ++j)
        v[j] = double(x) * m_afView[0][j] + double(y) * m_afView[1][j] +
               double(z) * m_afView[2][j] + double(w) * m_afView[3][j];
    xo = float(v[0]);
    yo = float(v[1]);
    zo = float(v[2]);
    wo = w;
}

// Multiplies only by the entries SetFrustum can make other than constant; w becomes -z, positive
// in front of the eye.
void CSoftRenderer::ProjectPoint(float x, float y, float z, float w, float& xo, float& yo,
                                 float& zo, float& wo) const {
    xo = float(double(x) * m_afProj[0][0] + double(z) * m_afProj[2][0]);
    yo = float(double(y) * m_afProj[1][1] + double(z) * m_afProj[2][1]);
    zo = float(double(z) * m_afProj[2][2] + double(w) * m_afProj[3][2]);
    wo = -z;
}

namespace {

// A corner in eye space. The transform and the cull test share it, so that a face's first
// corners are transformed once. Named values rather than an array: an array went through the
// stack and was read back as one vector, which stalls on every corner.
struct CEyePoint {
    double x, y, z;
};

inline CEyePoint EyePoint(const float (&afView)[4][4], const float* pCorner) {
    const double x = pCorner[0], y = pCorner[1], z = pCorner[2];
    auto eye = [&](int j) {
        return x * afView[0][j] + y * afView[1][j] + z * afView[2][j] + double(afView[3][j]);
    };
    return {eye(0), eye(1), eye(2)};
}

inline void ProjectEyePoint(const float (&afProj)[4][4], const CEyePoint& e,
                            const float* pCorner, RasterVertex& vertex) {
    vertex.a[kSlotX] = e.x * afProj[0][0] + e.z * afProj[2][0];
    vertex.a[kSlotY] = e.y * afProj[1][1] + e.z * afProj[2][1];
    vertex.a[kSlotZ] = e.z * afProj[2][2] + afProj[3][2];
    // No division yet: w may be zero or negative until clipping has run, and clipping needs the
    // undivided values.
    vertex.a[kSlotW] = -e.z;
    vertex.a[kSlotWorldX] = pCorner[0];
    vertex.a[kSlotWorldY] = pCorner[1];
    vertex.a[kSlotWorldZ] = pCorner[2];
}

// The sign of a · (b × c) tells on which side of the face's plane the eye, at the origin, lies.
// Corners (0,0,-1), (1,0,-1), (0,1,-1), anticlockwise as seen, give -1 and face the eye. Edge-on
// faces give 0 and are kept.
inline bool BackFacing(const CEyePoint& a, const CEyePoint& b, const CEyePoint& c) {
    double cx = b.y * c.z - b.z * c.y;
    double cy = b.z * c.x - b.x * c.z;
    double cz = b.x * c.y - b.y * c.x;
    return a.x * cx + a.y * cy + a.z * cz > 0.0;
}

}  // namespace

void CSoftRenderer::TransformProjectVertex(RasterVertex& vertex, const float* pCorner) const {
    ProjectEyePoint(m_afProj, EyePoint(m_afView, pCorner), pCorner, vertex);
}

// ---- visibility ----

int CSoftRenderer::IsBackFacing(const float* pCorners) const {
    // Reads three corners, nine floats, and lets them speak for the whole face.
    return BackFacing(EyePoint(m_afView, pCorners), EyePoint(m_afView, pCorners + 3),
                      EyePoint(m_afView, pCorners + 6))
               ? 1
               : 0;
}

// Adds to one counter per window side. Comparing with the limit times w avoids a division and
// holds for any sign of w: with a half width of 320 and w = 2, x = 700 is outside as it exceeds
// 640.
void CSoftRenderer::CountOutcodes(const RasterVertex& v, std::array<int32_t, 6>& anCount) const {
    double x = v.a[kSlotX], y = v.a[kSlotY], z = v.a[kSlotZ], w = v.a[kSlotW];
    anCount[0] += x < m_dXMin * w;
    anCount[1] += x > m_dXMax * w;
    anCount[2] += y < m_dYMin * w;
    anCount[3] += y > m_dYMax * w;
    anCount[4] += z < -w;
    anCount[5] += z > w;
}

int CSoftRenderer::ClassifyCorners(int32_t nCount, const float* pPoints, int32_t* pFirstZ) {
    std::array<int32_t, 6> anCount{};
    RasterVertex v;
    double dFirstZ = 0.0;
    for (int32_t i = 0; i < nCount; ++i) {
        TransformProjectVertex(v, pPoints + 3 * i);
        if (i == 0) dFirstZ = v.a[kSlotZ];
        CountOutcodes(v, anCount);
    }
    bool bAny = false;
    for (int32_t n : anCount) {
        // All corners beyond one side means nothing can show, and pFirstZ stays unwritten. Corners
        // beyond different sides still give 1, even where the shape misses the window.
        if (n == nCount) return 0;
        bAny |= n != 0;
    }
    if (pFirstZ) {
        // The z before division by w, cut to a whole number and held to 32 bits.
        double d = std::trunc(dFirstZ);
        *pFirstZ = std::isfinite(d) ? int32_t(std::clamp(d, -2147483648.0, 2147483647.0)) : 0;
    }
    return bAny ? 1 : 2;
}

int CSoftRenderer::ClassifyPoints(int32_t nCount, const float* pPoints) {
    if (nCount <= 0) return 0;
    return ClassifyCorners(nCount, pPoints, nullptr);
}

namespace {

// The box's corners in their fixed order.
void BoxCorners(const float* pBox, float (&afCorner)[8][3]) {
    // Bit 0 of k picks x, bit 1 z and bit 2 y, low or high: k = 5 takes pBox[3], pBox[4] and
    // pBox[2]. Corner 0 is the one whose z ClassifyBox reports.
    for (int k = 0; k < 8; ++k) {
        afCorner[k][0] = pBox[(k & 1) ? 3 : 0];
        afCorner[k][1] = pBox[(k & 4) ? 4 : 1];
        afCorner[k][2] = pBox[(k & 2) ? 5 : 2];
    }
}

}  // namespace

int CSoftRenderer::ClassifyBox(const float* pBox, int32_t& nDepth) {
    float afCorner[8][3];
    BoxCorners(pBox, afCorner);
    int32_t nFirst = 0;
    int n = ClassifyCorners(8, &afCorner[0][0], &nFirst);
    // A box out of view leaves the caller's nDepth as it was.
    if (n != 0) nDepth = nFirst;
    return n;
}

int CSoftRenderer::ProjectBoxArea(const float* pBox, int32_t& nArea) {
    nArea = 0;
    float afCorner[8][3];
    BoxCorners(pBox, afCorner);
    double dMinX = INFINITY, dMaxX = -INFINITY, dMinY = INFINITY, dMaxY = -INFINITY;
    int nNear = 0, nFar = 0;
    for (auto& corner : afCorner) {
        RasterVertex v;
        TransformProjectVertex(v, corner);
        double w = v.a[kSlotW];
        // One corner level with or behind the eye has no usable position, so the whole box answers
        // 0 with area 0.
        if (!(w > 0.0)) return 0;
        double x = v.a[kSlotX] / w, y = v.a[kSlotY] / w;
        if (!std::isfinite(x) || !std::isfinite(y)) return 0;
        dMinX = std::min(dMinX, x);
        dMaxX = std::max(dMaxX, x);
        dMinY = std::min(dMinY, y);
        dMaxY = std::max(dMaxY, y);
        nNear += v.a[kSlotZ] < -w;
        nFar += v.a[kSlotZ] > w;
    }
    bool bClamped = false;
    auto clampLow = [&](double& d, double dLimit) {
        if (d < dLimit) d = dLimit, bClamped = true;
    };
    auto clampHigh = [&](double& d, double dLimit) {
        if (d > dLimit) d = dLimit, bClamped = true;
    };
    // First the near limits, then the opposite ones: with m_dXMax = 320, a box from 400 to 500
    // becomes 320 to 320 and fails the emptiness test below.
    clampLow(dMinX, m_dXMin);
    clampHigh(dMaxX, m_dXMax);
    clampLow(dMinY, m_dYMin);
    clampHigh(dMaxY, m_dYMax);
    // Clamping the far side too keeps an empty rectangle empty.
    clampHigh(dMinX, m_dXMax);
    clampLow(dMaxX, m_dXMin);
    clampHigh(dMinY, m_dYMax);
    clampLow(dMaxY, m_dYMin);
    auto area = [&] { return int32_t(std::trunc((dMaxX - dMinX) * (dMaxY - dMinY))); };
    // Only a box wholly within all six sides gives 2; its area may still be 0, since the fraction
    // is cut off.
    if (!bClamped && nNear == 0 && nFar == 0) {
        nArea = area();
        return 2;
    }
    // A box partly beyond the near or far plane still gives 1, with the area of its whole clamped
    // rectangle.
    if (!(dMinX < dMaxX) || !(dMinY < dMaxY) || nNear == 8 || nFar == 8) return 0;
    nArea = area();
    return 1;
}

// ---- polygon set-up ----

int CSoftRenderer::ClipPolygon() {
    // Returns 0 when nothing is left, 1 when corners were cut and 2 when the face was wholly
    // inside and m_poly is untouched.
    int32_t n = m_poly.nCount;
    std::array<int32_t, 6> anCount{};
    for (int32_t i = 0; i < n; ++i) CountOutcodes(m_poly.v[i], anCount);
    bool bAny = false;
    for (int32_t c : anCount) {
        if (c == n) return 0;
        bAny |= c != 0;
    }
    if (!bAny) return 2;

    // Each plane reads one polygon and writes the other, then they swap.
    RasterPolygon* pSrc = &m_poly;
    RasterPolygon* pDst = &m_scratch;
    const uint32_t nMask = uint32_t(m_poly.nMask);
    for (int nPlane = 0; nPlane < 6; ++nPlane) {
        // A plane with no corner outside can be skipped, since cutting only adds points between
        // existing corners. The plane order must match that of CountOutcodes.
        if (!anCount[nPlane]) continue;
        const int nCoord = nPlane / 2;  // x, y, z
        const double s = (nPlane & 1) ? 1.0 : -1.0;
        const double a = nPlane < 2 ? double(m_nHalfW) : nPlane < 4 ? double(m_nHalfH) : 1.0;
        pDst->nCount = 0;
        pDst->nMask = pSrc->nMask;
        const int32_t nIn = pSrc->nCount;
        const RasterVertex* pPrev = &pSrc->v[nIn - 1];
        // Signed distance from the plane, positive outside. With a half width of 320 and w = 1,
        // going from x = 300 to 340 gives -20 and 20, so t is 0.5 and the new corner lands on 320.
        double dPrev = s * pPrev->a[nCoord] - a * pPrev->a[kSlotW];
        for (int32_t i = 0; i < nIn; ++i) {
            const RasterVertex& cur = pSrc->v[i];
            double dCur = s * cur.a[nCoord] - a * cur.a[kSlotW];
            // Counts what this corner will add: a crossing point if the side changes, and the
            // corner itself if inside. The capacity check has to come before either is written.
            int nEmit = ((dPrev > 0.0) != (dCur > 0.0)) + (dCur <= 0.0);
            // A convex face gains at most one corner per plane; anything else is dropped
            // rather than overrun the polygon.
            if (pDst->nCount + nEmit > kRasterMaxVertices) return 0;
            if ((dPrev > 0.0) != (dCur > 0.0)) {
                RasterVertex& out = pDst->v[pDst->nCount++];
                // Slots outside nMask, such as the world position, keep the previous corner's
                // values; only the masked ones are interpolated.
                out = *pPrev;
                double t = dPrev / (dPrev - dCur);
                for (int k = 0; k < kRasterSlots; ++k)
                    if (nMask & (1u << k)) out.a[k] = pPrev->a[k] + t * (cur.a[k] - pPrev->a[k]);
            }
            if (dCur <= 0.0) pDst->v[pDst->nCount++] = cur;
            pPrev = &cur;
            dPrev = dCur;
        }
        if (pDst->nCount == 0) return 0;
        std::swap(pSrc, pDst);
    }
    // After an odd number of cuts the result lies in m_scratch, while the later steps read m_poly.
    if (pSrc != &m_poly) {
        m_poly.nCount = pSrc->nCount;
        std::copy_n(pSrc->v, pSrc->nCount, m_poly.v);
    }
    return 1;
}

bool CSoftRenderer::BeginPolygon(int32_t nCount, const float* pCorners, const float* pUV) {
    // Set before the first refusal, so that a face that is turned away never leaves the last one's
    // report standing.
    m_report.nMinX = kRasterNothingDrawn;
    if (!m_pBits || !pCorners || nCount < 3 || nCount > kRasterMaxVertices) return false;
    std::array<CEyePoint, kRasterMaxVertices> eyes;
    // Three corners are enough for the cull test; the others are transformed only if the face
    // survives it.
    for (int32_t i = 0; i < 3; ++i) eyes[size_t(i)] = EyePoint(m_afView, pCorners + 3 * i);
    if (m_nCull && BackFacing(eyes[0], eyes[1], eyes[2])) return false;
    for (int32_t i = 3; i < nCount; ++i) eyes[size_t(i)] = EyePoint(m_afView, pCorners + 3 * i);
    m_poly.nCount = nCount;
    for (int32_t i = 0; i < nCount; ++i) {
        RasterVertex& v = m_poly.v[i];
        ProjectEyePoint(m_afProj, eyes[size_t(i)], pCorners + 3 * i, v);
        // Corners from rooms and peers may be NaN or infinite; such a face draws nothing.
        if (!AllFinite(v.a, 4)) return false;
        if (pUV) {
            v.a[kSlotU] = pUV[2 * i];
            v.a[kSlotV] = pUV[2 * i + 1];
            if (!AllFinite(v.a + kSlotU, 2)) return false;
        }
    }
    if (!m_scissor.empty() && MissesScissor()) return false;
    // Also the answer with the clip switch off. DrawPolygonOutline reads it to decide whether its
    // lines need clipping.
    m_nClipResult = 2;
    if (m_nClip) {
        // The low four bits are x, y, z and w; texture coordinates are cut only when given.
        m_poly.nMask = 0xF | (pUV ? (1 << kSlotU) | (1 << kSlotV) : 0);
        m_nClipResult = ClipPolygon();
        if (m_nClipResult == 0) return false;
    }
    return true;
}

void CSoftRenderer::SetScissor(std::span<const RasterRect> rects) {
    // Only a view is kept, so the caller's rectangles must outlive their use here.
    m_scissor = rects;
    m_bScissorBox = !rects.empty();
    // Starts inverted, so the first real rectangle sets all four sides; if there is none, the box
    // lets no row through. It is the bounds of all rectangles together, so the depth fillers may
    // also draw in gaps between them.
    m_scissorBox = RasterRect{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    for (const RasterRect& rc : rects) {
        if (rc.nMinX == kRasterNothingDrawn) continue;
        m_scissorBox.nMinX = std::min(m_scissorBox.nMinX, rc.nMinX);
        m_scissorBox.nMaxX = std::max(m_scissorBox.nMaxX, rc.nMaxX);
        m_scissorBox.nMinY = std::min(m_scissorBox.nMinY, rc.nMinY);
        m_scissorBox.nMaxY = std::max(m_scissorBox.nMaxY, rc.nMaxY);
    }
}

bool CSoftRenderer::TouchesScissor(int32_t nMinX, int32_t nMaxX, double dMinY,
                                   double dMaxY) const {
    // A pixel of margin on every side: the test only has to keep every polygon that could
    // reach into a rectangle.
    const double dLow = std::floor(dMinY) - 1.0, dHigh = std::ceil(dMaxY) + 1.0;
    // Tests the polygon's bounds against each rectangle on its own, so one lying in a gap between
    // them is still dropped.
    for (const RasterRect& rc : m_scissor) {
        if (rc.nMinX == kRasterNothingDrawn) continue;
        if (nMaxX + 1 >= rc.nMinX && nMinX - 1 <= rc.nMaxX && dHigh >= rc.nMinY &&
            dLow <= rc.nMaxY)
            return true;
    }
    return false;
}

bool CSoftRenderer::MissesScissor() const {
    double dMinX = INFINITY, dMaxX = -INFINITY, dMinY = INFINITY, dMaxY = -INFINITY;
    for (int32_t i = 0; i < m_poly.nCount; ++i) {
        const RasterVertex& v = m_poly.v[i];
        // A corner level with or behind the eye has no usable position yet, so the face is kept
        // and TouchesScissor decides after clipping.
        if (!(v.a[kSlotW] > 0.0)) return false;
        double r = 1.0 / v.a[kSlotW];
        double x = v.a[kSlotX] * r, y = v.a[kSlotY] * r;
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        dMinX = std::min(dMinX, x);
        dMaxX = std::max(dMaxX, x);
        dMinY = std::min(dMinY, y);
        dMaxY = std::max(dMaxY, y);
    }
    // The test after projection rounds x to the nearest column and y outward, and adds a pixel
    // of margin; one more pixel covers what clipping's own rounding may add.
    for (const RasterRect& rc : m_scissor) {
        if (rc.nMinX == kRasterNothingDrawn) continue;
        // Across, 0.5 for rounding plus 1 plus 1 make 2.5; down, a whole row for rounding plus 1
        // plus 1 make 3.
        if (dMaxX + 2.5 >= rc.nMinX && dMinX - 2.5 <= rc.nMaxX && dMaxY + 3.0 >= rc.nMinY &&
            dMinY - 3.0 <= rc.nMaxY)
            return false;
    }
    return true;
}

// Overwrites x, y and the other slots in m_poly with their projected values, so it may run only
// once for each BeginPolygon.
bool CSoftRenderer::ProjectPolygon(bool bDepth, ETexMap eMap) {
    m_nDepthLow = 0xFFFFFFFF;
    m_nDepthHigh = 0;
    const int32_t n = m_poly.nCount;
    int32_t nTop = 0;
    double dTopY = INFINITY, dBottomY = -INFINITY;
    int32_t nMinXi = INT32_MAX, nMaxXi = INT32_MIN;
    for (int32_t i = 0; i < n; ++i) {
        RasterVertex& v = m_poly.v[i];
        // A w of 0 makes this infinite, and the finite test below then drops the face.
        double r = 1.0 / v.a[kSlotW];
        double x = v.a[kSlotX] * r, y = v.a[kSlotY] * r;
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        x = std::clamp(x, -kCoordLimit, kCoordLimit);
        y = std::clamp(y, -kCoordLimit, kCoordLimit);
        v.a[kSlotX] = x;
        v.a[kSlotY] = y;
        if (bDepth) {
            // z / w changes linearly over the window, which lets the edges and spans step it by a
            // constant.
            double d = PolygonDepth(v.a[kSlotZ] * r);
            if (!std::isfinite(d)) return false;
            d = std::clamp(d, 0.0, kNearestDepth);
            v.a[kSlotZ] = d;
            // Goes through 64 bits because the nearest depth, 4294901760, is too large for a
            // signed 32-bit integer.
            auto nDepth = uint32_t(rasterspan::RoundToInt64(d));
            m_nDepthLow = std::min(m_nDepthLow, nDepth);
            m_nDepthHigh = std::max(m_nDepthHigh, nDepth);
        }
        if (eMap == ETexMap::Affine) {
            // Across the texels of a row: a padded row's stride would reach into its padding.
            v.a[kSlotU] *= 2.0 * double(m_nTexWidth) * 2048.0;
            // The stride takes v from rows to distance in the texture's memory, so padding between
            // rows is stepped over.
            v.a[kSlotV] *= double(m_nTexHeight) * double(m_nTexStride) * 2048.0;
        } else if (eMap == ETexMap::Perspective) {
            v.a[kSlotU] *= double(m_nTexWidth) * r;
            v.a[kSlotV] *= double(m_nTexHeight) * r;
            // u / w, v / w and 1 / w are linear over the window while u and v are not; dividing by
            // this slot at a pixel gives them back.
            v.a[kSlotQ] = r;
        }
        // Strictly above, so of several corners at the same height the first becomes the top.
        // WalkEdges passes over the level edge beside it.
        if (y < dTopY) {
            dTopY = y;
            nTop = i;
        }
        dBottomY = std::max(dBottomY, y);
        auto xi = rasterspan::RoundToInt32(x);
        nMinXi = std::min(nMinXi, xi);
        nMaxXi = std::max(nMaxXi, xi);
    }
    // Corners that all round to one column, such as 10.6 and 11.4, leave no width, and the face is
    // dropped.
    if (nMinXi == nMaxXi || (!m_scissor.empty() && !TouchesScissor(nMinXi, nMaxXi, dTopY,
                                                                    dBottomY))) {
        m_report.nMinX = kRasterNothingDrawn;
        return false;
    }
    m_report.nMinX = nMinXi;
    // The report's bounds are inclusive: corners rounding to 10 and 14 give columns 10 to 13.
    m_report.nMaxX = nMaxXi - 1;
    m_nTopVertex = nTop;
    // WalkEdges takes its starting row from here.
    m_report.nMinY = RoundRow(dTopY);
    return true;
}

void CSoftRenderer::SetUpEdge(RasterEdge& edge, const RasterVertex& a, const RasterVertex& b,
                              int32_t nY, uint32_t nCarried, bool bFixedX) const {
    double dy = b.a[kSlotY] - a.a[kSlotY];
    // Only a level edge is left undivided: a short edge that still crosses a row centre must
    // give that row its true x.
    double r = dy != 0.0 ? 1.0 / dy : 1.0;
    // Values are taken at the row's centre. From (10, 2.25) to (20, 7.25) the step is 2 a row, and
    // at row 2 the offset is 0.25, so x starts at 10.5.
    double dOffset = double(nY) + 0.5 - a.a[kSlotY];
    // Visits the set bits from the lowest up; slots not carried keep stale values that no filler
    // may read.
    for (uint32_t m = nCarried; m; m &= m - 1) {
        int k = __builtin_ctz(m);
        double dStep = (b.a[k] - a.a[k]) * r;
        edge.step.a[k] = dStep;
        edge.value.a[k] = a.a[k] + dStep * dOffset;
    }
    if (bFixedX) {
        double x = std::clamp(edge.value.a[kSlotX], -kCoordLimit, kCoordLimit);
        double s = std::clamp(edge.step.a[kSlotX], -kCoordLimit, kCoordLimit);
        // 524288 is 2^19 and 262144 is half of it, so the fillers' shift by 19 rounds to the
        // nearest column, counted from the left border. With a half width of 320, x = -319.6 gives
        // 0.9 and so column 0. The clamps above keep the products far within 64 bits.
        edge.nFixX = rasterspan::RoundToInt64((x + m_nHalfW) * 524288.0 + 262144.0);
        edge.nFixStep = rasterspan::RoundToInt64(s * 524288.0);
    }
}

void CSoftRenderer::WalkEdges(SpanFiller fill, uint32_t nCarried, bool bFixedX,
                              const uint32_t* pPattern) {
    const int32_t n = m_poly.nCount;
    const RasterVertex* v = m_poly.v;
    // Both sides start at the top corner; one goes down through the corner indices and the other
    // up, until they have used all n edges between them.
    int32_t nLeft = m_nTopVertex, nRight = m_nTopVertex;
    int32_t nLeftFrom = nLeft, nRightFrom = nRight;
    int32_t y = m_report.nMinY;
    // Ends above the first row make both loops below fetch an edge at once.
    int32_t nLeftEnd = y - 1, nRightEnd = y - 1;
    int32_t nRemaining = n;
    bool bFilled = false;
    int32_t nLast = 0;
    // The flat depth fillers write nothing outside the scissor box, so a run that misses it is
    // only counted for the report. Spans keep within a pixel of the corners' columns; one more
    // pixel of margin covers the edges' rounding.
    const RasterRect& box = m_scissorBox;
    const bool bBox = m_bScissorBox && (fill == &CSoftRenderer::FillFlatSpansDepth ||
                                        fill == &CSoftRenderer::FillFlatSpansDepthPattern);
    const bool bBesideBox =
        bBox && (int64_t(m_report.nMinX) - 2 > box.nMaxX || int64_t(m_report.nMaxX) + 2 < box.nMinX);
    do {
        // Passes over edges that end at or above the current row, level ones among them, as they
        // cover no row.
        while (nLeftEnd <= y && nRemaining > 0) {
            nLeftFrom = nLeft;
            nLeft = nLeft == 0 ? n - 1 : nLeft - 1;
            nLeftEnd = RoundRow(v[nLeft].a[kSlotY]);
            --nRemaining;
        }
        while (nRightEnd <= y && nRemaining > 0) {
            nRightFrom = nRight;
            nRight = nRight == n - 1 ? 0 : nRight + 1;
            nRightEnd = RoundRow(v[nRight].a[kSlotY]);
            --nRemaining;
        }
        int32_t nEnd = std::min(nLeftEnd, nRightEnd);
        // In this loop continue goes to the test at the bottom, so the walk ends here once no
        // edges remain.
        if (nEnd <= y) continue;
        // Rows outside the window are never filled, whatever the clip switch promised.
        int32_t y0 = std::max(y, -m_nHalfH), y1 = std::min(nEnd, m_nHalfH);
        if (y1 > y0) {
            if (!bBesideBox && !(bBox && (y1 <= box.nMinY || y0 > box.nMaxY))) {
                RasterEdge& a = m_edge[0];
                RasterEdge& b = m_edge[1];
                // Both edges are worked out afresh from their corners for each run, so no stepping
                // error builds up and rows cut at the window border need no stepping through.
                SetUpEdge(a, v[nLeftFrom], v[nLeft], y0, nCarried, bFixedX);
                SetUpEdge(b, v[nRightFrom], v[nRight], y0, nCarried, bFixedX);
                // Which side is left depends on the winding, and back faces are drawn when culling
                // is off, so x at the run's first row decides.
                bool bSwap = b.value.a[kSlotX] < a.value.a[kSlotX];
                (this->*fill)(y0, y1 - y0, bSwap ? b : a, bSwap ? a : b, pPattern);
            }
            bFilled = true;
            nLast = y1 - 1;
        }
        y = nEnd;
    } while (nRemaining > 0);
    if (!bFilled) {
        // Every row was outside the window, or the face was too low to reach one; this withdraws
        // the columns ProjectPolygon reported.
        m_report.nMinX = kRasterNothingDrawn;
        return;
    }
    m_report.nMaxY = nLast;
}

// ---- entry points ----

void CSoftRenderer::DrawFlatPolygon(int32_t nCount, const float* pCorners, uint32_t nColour,
                                    int nDepthTest, const uint32_t* pPattern) {
    if (!BeginPolygon(nCount, pCorners, nullptr)) return;
    uint32_t r = nColour & 0xFF, g = (nColour >> 8) & 0xFF, b = (nColour >> 16) & 0xFF;
    // Red is the lowest byte of nColour: 0x0000FF becomes 0xF800, doubled to 0xF800F800 so that
    // one 32-bit store writes two pixels.
    uint32_t c = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    m_nColour32 = c | c << 16;
    bool bDepth = nDepthTest != 0;
    if (!ProjectPolygon(bDepth, ETexMap::None)) return;
    // The fillers without depth read the fixed-point x and the others the doubles, so the
    // fixed-point argument must match the filler. Slot x is carried either way, as the fixed value
    // and the left-right choice come from it.
    constexpr uint32_t kX = 1u << kSlotX, kZ = 1u << kSlotZ;
    if (bDepth)
        WalkEdges(pPattern ? &CSoftRenderer::FillFlatSpansDepthPattern
                           : &CSoftRenderer::FillFlatSpansDepth,
                  kX | kZ, false, pPattern);
    else
        WalkEdges(pPattern ? &CSoftRenderer::FillFlatSpansPattern : &CSoftRenderer::FillFlatSpans,
                  kX, true, pPattern);
}

void CSoftRenderer::ClearDepthRect(const RasterWindowRect& rect) {
    // An unbound target has width -1 and is caught here too.
    if (!m_pDepth || m_nWidth <= 0) return;
    int32_t nLeft = std::max(rect.nLeft, 0), nRight = std::min(rect.nRight, m_nWidth);
    int32_t nTop = std::max(rect.nTop, 0), nBottom = std::min(rect.nBottom, m_nHeight);
    if (nLeft >= nRight || nTop >= nBottom) return;
    auto* pBase = reinterpret_cast<uint8_t*>(m_pDepth);
    const uint32_t nZero = 0;
    // The rectangle counts rows from the top and memory from the bottom: at height 480, top 10 and
    // bottom 20 clear rows 460 to 469. Zero is the farthest depth.
    for (int32_t nRow = m_nHeight - nBottom; nRow < m_nHeight - nTop; ++nRow) {
        uint8_t* p = pBase + size_t(nRow) * size_t(m_nStride) + 2 * size_t(nLeft);
        int32_t n = nRight - nLeft;
        // One entry first where needed, so that the pairs after it start on a 4-byte boundary.
        // There is at least one, as empty rectangles have already returned.
        if (reinterpret_cast<uintptr_t>(p) & 2) {
            std::memset(p, 0, 2);
            p += 2;
            --n;
        }
        for (; n >= 2; n -= 2, p += 4) std::memcpy(p, &nZero, 4);
        if (n) std::memset(p, 0, 2);
    }
}
