/*
 * Places the eight corners of a box in the numbering of kCorners, and builds the twelve edges of a
 * box as index pairs into a vertex list. The CBox setters reduce their input to two extremes per
 * axis and hand them to SetMinMax; the queries work from the stored corners, so they also hold for
 * a turned box. SetSize, CopyFrom and GetBBox cope with missing corners, while the other members
 * that use the corners expect them to exist. CWireBox passes its edges through AddEdge, which
 * grows two parallel index arrays.
 */
#include "geometry/Box.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/errors/LogFile.h"
#include "base/ports/ScenePort.h"
#include "geometry/FastConvert.h"
#include "geometry/Matrix.h"
#include "geometry/VectorOps.h"

// The count is 8 from the start, so GetBBox accepts the box and SetMinMax can write corners 0 to 7
// without allocating.
CBox::CBox() {
    m_pVertices = std::make_unique<CVector[]>(8);
    m_nCount = m_nCapacity = 8;
}

namespace {

// One corner at a time: the form without the pair sums.
[[maybe_unused]] void TransformCornersPlain(const CMatrix& m, const CVector& lo, const CVector& hi,
                                            std::array<CVector, 8>& out) {
    const float* a = m.m;
    const double ends[3][2] = {{lo.x, hi.x}, {lo.y, hi.y}, {lo.z, hi.z}};
    // p[row][axis][end]: exact in double, summed in TransformXYZ's order below.
    double p[3][3][2];
    // Eighteen products serve all eight corners, where transforming each corner by itself would
    // take 72.
    for (int row = 0; row < 3; ++row)
        for (int axis = 0; axis < 3; ++axis)
            for (int end = 0; end < 2; ++end)
                p[row][axis][end] = a[3 * row + axis] * ends[axis][end];
    auto corner = [&](size_t k) {
        const auto& use = CBox::kCorners[k];
        const int sx = use[0], sy = use[1], sz = use[2];
        double r[3];
        // The order x, y, z, translation matters: floating-point addition is not associative, so
        // another order could change the last bit of a result. The translation sits in a[9] to
        // a[11], after the three rows.
        for (int row = 0; row < 3; ++row)
            r[row] = p[row][0][sx] + p[row][1][sy] + p[row][2][sz] + a[9 + row];
        out[k] = MakeVector(r[0], r[1], r[2]);
    };
    // Spelled out so that every corner's selection is a constant.
    corner(0), corner(1), corner(2), corner(3), corner(4), corner(5), corner(6), corner(7);
}

}  // namespace

// Corners 2j and 2j + 1 differ only in x, so each pair is one two-lane sum per row, added in
// the plain form's order and kept in registers up to the stores. A box with a corner at FLT_MAX
// or beyond is done again the plain way, for ToSingle's infinities: the pair conversion rounds
// sums just beyond the float range to FLT_MAX.
void CBox::TransformCorners(const CMatrix& m, const CVector& lo, const CVector& hi,
                            std::array<CVector, 8>& out) {
#if defined(__SSE2__)
    const float* a = m.m;
    // The low lane carries the minimum x and the high lane the maximum, which matches the even and
    // odd corner of a pair.
    const __m128d ends = _mm_setr_pd(lo.x, hi.x);
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 largest = _mm_setzero_ps();  // of the magnitudes; a NaN leaves it as it is
    struct CRow {
        __m128d x, y[2], z[2], t;
    };
    auto makeRow = [&](int row) {
        // The y and z products are the same for both corners of a pair, so each is computed once
        // and copied into both lanes.
        const double ay = a[3 * row + 1], az = a[3 * row + 2];
        return CRow{_mm_mul_pd(_mm_set1_pd(a[3 * row]), ends),
                    {_mm_set1_pd(ay * lo.y), _mm_set1_pd(ay * hi.y)},
                    {_mm_set1_pd(az * lo.z), _mm_set1_pd(az * hi.z)},
                    _mm_set1_pd(a[9 + row])};
    };
    const CRow rows[3] = {makeRow(0), makeRow(1), makeRow(2)};
    auto sum = [&](const CRow& r, int sy, int sz) {
        return _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(_mm_add_pd(r.x, r.y[sy]), r.z[sz]), r.t));
    };
    auto pair = [&](size_t k) {
        // k must be even: corner k + 1 then has the same y and z selection, and only the x lane
        // differs.
        const int sy = kCorners[k][1], sz = kCorners[k][2];
        const __m128 fx = sum(rows[0], sy, sz), fy = sum(rows[1], sy, sz);
        const __m128 fz = sum(rows[2], sy, sz);
        // Interleaving gives x and y of corner k, then x and y of corner k + 1, so each half is
        // stored in one go. This relies on x and y being adjacent floats at the start of CVector.
        const __m128 xy = _mm_unpacklo_ps(fx, fy);
        // The operand order matters: _mm_max_ps returns its second operand when either one is a
        // NaN, so the running maximum has to come second to survive.
        largest = _mm_max_ps(_mm_andnot_ps(sign, xy), largest);
        largest = _mm_max_ps(_mm_andnot_ps(sign, fz), largest);
        _mm_storel_pi(reinterpret_cast<__m64*>(&out[k]), xy);
        _mm_storeh_pi(reinterpret_cast<__m64*>(&out[k + 1]), xy);
        out[k].z = _mm_cvtss_f32(fz);
        out[k + 1].z = _mm_cvtss_f32(_mm_shuffle_ps(fz, fz, 1));
    };
    pair(0), pair(2), pair(4), pair(6);
    const __m128 max = _mm_set1_ps(std::numeric_limits<float>::max());
    // The test includes equality because an overflowing sum may already have been rounded down to
    // FLT_MAX. The plain form then overwrites all eight corners.
    if (_mm_movemask_ps(_mm_cmpge_ps(largest, max)) != 0) TransformCornersPlain(m, lo, hi, out);
#else
    TransformCornersPlain(m, lo, hi, out);
#endif
}

// Copies corner positions only. A source without corners leaves this box as it was, and a target
// without corners gets its own array first.
void CBox::CopyFrom(const CBox& other) {
    if (!other.m_pVertices) return;
    if (!m_pVertices) Adopt(std::make_unique<CVector[]>(8), 8);
    std::copy_n(other.m_pVertices.get(), 8, m_pVertices.get());
}

// Each axis takes its maximum before its minimum. The values are not ordered here, so swapped
// arguments would give a mirrored numbering.
void CBox::SetMinMax(float maxX, float minX, float maxY, float minY, float maxZ, float minZ) {
    for (size_t k = 0; k < 8; ++k)
        m_pVertices[k] = {kCorners[k][0] ? maxX : minX, kCorners[k][1] ? maxY : minY,
                          kCorners[k][2] ? maxZ : minZ};
}

void CBox::SetFromBounds(const CBounds& b) {
    SetMinMax(b.max.x, b.min.x, b.max.y, b.min.y, b.max.z, b.min.z);
}

// With origin (1, 2, 3) and far (10, 10, 10) the box runs from (-1, -2, -3) to (9, 8, 7).
void CBox::SetFromOrigin(const CVector& origin, const CVector& far) {
    CVector max;
    VecSub(far, origin, max);
    SetMinMax(max.x, -origin.x, max.y, -origin.y, max.z, -origin.z);
}

void CBox::SetSize(float w, float h, float d) {
    // A fresh array lets this work on a box whose corners are missing; SetMinMax would otherwise
    // write through a null pointer.
    Adopt(std::make_unique<CVector[]>(8), 8);
    SetMinMax(w / 2, -w / 2, h / 2, -h / 2, d / 2, -d / 2);
}

int32_t CBox::GetBBox(CBounds& out) const {
    if (!m_pVertices || m_nCount < 8) {
        DebugLogText("C CBox::GetBBox\n");
        out = {};
        return 0;
    }
    // The bounds start empty and grow over all eight corners, because after a rotation no fixed
    // corner holds an extreme. A square of side 2 turned by 45 degrees reaches about 1.41 from its
    // centre, not 1.
    SetEmptyBounds(out.min, out.max);
    for (size_t k = 0; k < 8; ++k) {
        BoundsIncludeMin(out.min, m_pVertices[k]);
        BoundsIncludeMax(out.max, m_pVertices[k]);
    }
    return 1;
}

// Corners 3 and 4 differ on all three axes, so their midpoint is the centre, and it stays so when
// the box is turned.
void CBox::Centre(CVector& out) const {
    VecLerp(m_pVertices[3], m_pVertices[4], 0.5, out);
}

// Corner 0 differs from corners 1, 4 and 2 only in x, y and z respectively, so these are the box's
// own edges even when it is turned. A length of 2.9 gives 2.
void CBox::EdgeLengths(int32_t* pW, int32_t* pH, int32_t* pD) const {
    CVector d;
    *pW = int32_t(VecSub(m_pVertices[1], m_pVertices[0], d).Length());
    *pH = int32_t(VecSub(m_pVertices[4], m_pVertices[0], d).Length());
    *pD = int32_t(VecSub(m_pVertices[2], m_pVertices[0], d).Length());
}

void CBox::ScreenRect(CViewRect& out, const CMatrix* pM) const {
    StartRectXY(out);
    for (size_t k = 0; k < 8; ++k) {
        CVector p = m_pVertices[k];
        // The result goes into the copy p, so the stored corners are not changed.
        if (pM) TransformPoint(p, m_pVertices[k], *pM);
        IncludeRectXY(out, p);
    }
}

int32_t CBox::DrawFaces(int32_t nChunk, const int32_t valuesA[6], const int32_t valuesB[6],
                        int32_t nTexture) const {
    for (int32_t f = 0; f < 6; ++f) {
        CVector points[4];
        // kFaces gives the corners in drawing order; face 0, for example, takes corners 0, 4, 5
        // and 1, which all lie on the maximum z side.
        for (size_t k = 0; k < 4; ++k) points[k] = m_pVertices[size_t(kFaces[size_t(f)][k])];
        CChunkFace face;
        face.m_nTexture = nTexture;
        face.m_nArg = 0;
        face.m_nValueA = valuesA[f];
        face.m_nValueB = valuesB[f];
        face.m_pExtra = nullptr;
        face.m_nBrightness = 31;
        face.m_nOpacity = 100;
        face.m_nArg2 = 0;
        face.m_nArg3 = 0;
        ScenePort()->SetFPolyChunkFace(nChunk, f, 4, points, face);
    }
    return 1;
}

CWireBox::CWireBox(int32_t nKind, float size1, float size2, float size3)
    : m_nKind(nKind), m_sizes{size1, size2, size3} {
    // Halving centres the shape on the origin: a cube of size 4 runs from -2 to 2 on each axis.
    if (nKind == kCube) Build(size1 / 2, size1 / 2, size1 / 2);
    else if (nKind == kBox) Build(size1 / 2, size2 / 2, size3 / 2);
}

// Adds the ring at -y, the ring at +y, then the four edges joining them. Every corner is an end of
// three edges, and FindOrAddVertex gives them a common index. The twelve edges take the capacity
// from 0 to 10 and then to 15.
void CWireBox::Build(float x, float y, float z) {
    const CVector a{-x, -y, -z}, b{x, -y, -z}, c{x, -y, z}, d{-x, -y, z};
    const CVector e{-x, y, -z}, f{x, y, -z}, g{x, y, z}, h{-x, y, z};
    AddEdge(a, b); AddEdge(b, c); AddEdge(c, d); AddEdge(d, a);
    AddEdge(e, f); AddEdge(f, g); AddEdge(g, h); AddEdge(h, e);
    AddEdge(a, e); AddEdge(b, f); AddEdge(c, g); AddEdge(d, h);
}

namespace {

// A new edge array of nCapacity entries holding the first nKeep of the old one.
void ResizeEdges(std::unique_ptr<int32_t[]>& p, int32_t nKeep, int32_t nCapacity) {
    std::unique_ptr<int32_t[]> pNew;
    if (nCapacity > 0) pNew = std::make_unique<int32_t[]>(size_t(nCapacity));
    // nKeep must not exceed nCapacity. With nCapacity 0 there is no new array, so nothing may be
    // kept.
    if (p && nKeep > 0) std::copy_n(p.get(), nKeep, pNew.get());
    p = std::move(pNew);
}

}  // namespace

void CWireBox::AddEdge(const CVector& p, const CVector& q) {
    int32_t i = FindOrAddVertex(p);
    int32_t j = FindOrAddVertex(q);
    // Both arrays grow together because they share one capacity. A repeated edge is stored again;
    // only its end points are shared.
    if (m_nEdges >= m_nEdgeCapacity) {
        int32_t nNew = m_nEdgeCapacity == 0 ? kFirstEdges : m_nEdgeCapacity + kGrowEdges;
        ResizeEdges(m_pStarts, m_nEdges, nNew);
        ResizeEdges(m_pEnds, m_nEdges, nNew);
        m_nEdgeCapacity = nNew;
    }
    m_pStarts[size_t(m_nEdges)] = i;
    m_pEnds[size_t(m_nEdges)] = j;
    ++m_nEdges;
}

void CWireBox::CopyFrom(const CWireBox& other) {
    Assign(other);
    m_nKind = other.m_nKind;
    std::copy_n(other.m_sizes, 3, m_sizes);
    // Matching the source's capacity guarantees room for its edges. Nothing is kept from the old
    // arrays, as the copy below replaces their contents.
    if (m_nEdgeCapacity != other.m_nEdgeCapacity) {
        ResizeEdges(m_pStarts, 0, other.m_nEdgeCapacity);
        ResizeEdges(m_pEnds, 0, other.m_nEdgeCapacity);
        m_nEdgeCapacity = other.m_nEdgeCapacity;
    }
    if (other.m_nEdges > 0) {
        std::copy_n(other.m_pStarts.get(), other.m_nEdges, m_pStarts.get());
        std::copy_n(other.m_pEnds.get(), other.m_nEdges, m_pEnds.get());
    }
    m_nEdges = other.m_nEdges;
}

void CWireBox::TransformAll(const CMatrix& m) {
    // The base class must be named here, since a plain TransformAll would call this method again
    // without end.
    CVertexArray::TransformAll(m);
    Transform(m_anchor, m);
}
