/*
 * Holds a growable array of points that can be merged on entry, moved, measured and archived. The
 * first m_nCount entries are in use, and m_nCapacity says how many are allocated. FindOrAddVertex
 * adds at the end, so indices handed out stay valid until Assign, Adopt or a read replaces the
 * contents. WriteVertices and ReadVertices hold the archive form without error reporting, so that
 * a larger archive can embed it; Write and Read wrap them for a file of vertices alone.
 */
#include "geometry/VertexArray.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "geometry/Matrix.h"
#include "geometry/MeshArchive.h"

CVertexArray::CVertexArray(const CVertexArray& other) { Assign(other); }

CVertexArray::~CVertexArray() = default;

void CVertexArray::Assign(const CVertexArray& other) {
    // With equal capacities the storage is reused. The copy covers the spare entries too, not just
    // those in use.
    if (m_nCapacity != other.m_nCapacity) {
        m_pVertices.reset();
        m_nCapacity = other.m_nCapacity;
        if (m_nCapacity > 0) m_pVertices = std::make_unique<CVector[]>(size_t(m_nCapacity));
    }
    m_nCount = other.m_nCount;
    if (m_nCapacity > 0) std::copy_n(other.m_pVertices.get(), m_nCapacity, m_pVertices.get());
}

// The array must hold nCount entries. No spare room is left, so the next new vertex makes it grow.
void CVertexArray::Adopt(std::unique_ptr<CVector[]> pVertices, int32_t nCount) {
    m_pVertices = std::move(pVertices);
    m_nCount = m_nCapacity = nCount;
}

// The first vertex within the tolerance wins and keeps its own coordinates. The search is linear,
// so building a large array point by point takes quadratic time.
int32_t CVertexArray::FindOrAddVertex(const CVector& v) {
    for (int32_t i = 0; i < m_nCount; ++i)
        if (VecNearlyEqual(m_pVertices[size_t(i)], v)) return i;
    if (m_nCount >= m_nCapacity) {
        int32_t nNew = m_nCapacity == 0 ? kFirstVertices : m_nCapacity + kGrowVertices;
        auto pNew = std::make_unique<CVector[]>(size_t(nNew));
        if (m_nCount > 0) std::copy_n(m_pVertices.get(), m_nCount, pNew.get());
        // The old array is freed here: pointers and references into it end, indices do not.
        m_pVertices = std::move(pNew);
        m_nCapacity = nNew;
    }
    m_pVertices[size_t(m_nCount)] = v;
    return m_nCount++;
}

void CVertexArray::TransformAll(const CMatrix& m) {
    for (int32_t i = 0; i < m_nCount; ++i) Transform(m_pVertices[size_t(i)], m);
}

void CVertexArray::RotateAll(const CMatrix& m) {
    for (int32_t i = 0; i < m_nCount; ++i) Rotate(m_pVertices[size_t(i)], m);
}

void CVertexArray::RotateAbout(const CMatrix& m, const CVector& centre) {
    // A centre at the origin skips the two shifts and the rounding they add.
    if (centre.x == 0.0f && centre.y == 0.0f && centre.z == 0.0f) {
        RotateAll(m);
        return;
    }
    for (int32_t i = 0; i < m_nCount; ++i) {
        CVector& v = m_pVertices[size_t(i)];
        VecSub(v, centre, v);
        Rotate(v, m);
        VecAdd(v, centre, v);
    }
}

void CVertexArray::EulerRadMatrix(double ax, double ay, double az, CMatrix& out) {
    out.SetIdentity();
    const double angles[3] = {ax, ay, az};
    for (int k = 0; k < 3; ++k) {
        // A zero angle is skipped, so three zeros leave an exact identity. The axes are joined in
        // the order x, y, z, and another order would give a different orientation.
        if (angles[k] == 0.0) continue;
        CVector axis;
        axis[size_t(k)] = 1.0f;
        CMatrix step;
        step.SetAnyAxisRotationRad(axis, angles[k]);
        MatrixConcat(out, step, out);
    }
}

void CVertexArray::RotateEulerRad(double ax, double ay, double az) {
    CMatrix m;
    EulerRadMatrix(ax, ay, az, m);
    TransformAll(m);
}

void CVertexArray::Offset(const CVector& v) {
    for (int32_t i = 0; i < m_nCount; ++i) VecAdd(m_pVertices[size_t(i)], v, m_pVertices[size_t(i)]);
}

void CVertexArray::Subtract(const CVector& v) {
    for (int32_t i = 0; i < m_nCount; ++i) VecSub(m_pVertices[size_t(i)], v, m_pVertices[size_t(i)]);
}

void CVertexArray::ScaleAll(double sx, double sy, double sz) {
    for (int32_t i = 0; i < m_nCount; ++i) {
        CVector& v = m_pVertices[size_t(i)];
        v = MakeVector(v.x * sx, v.y * sy, v.z * sz);
    }
}

// Starts inside out, so the first point sets all four sides. nTop takes the largest y, and an
// empty array leaves nLeft above nRight.
void StartRectXY(CViewRect& out) {
    out.nLeft = INT32_MAX;
    out.nRight = INT32_MIN;
    out.nTop = INT32_MIN;
    out.nBottom = INT32_MAX;
}

void IncludeRectXY(CViewRect& out, const CVector& v) {
    // Conversion cuts towards zero, so -0.9 and 0.9 both count as 0.
    int32_t x = int32_t(v.x), y = int32_t(v.y);
    out.nLeft = std::min(out.nLeft, x);
    out.nRight = std::max(out.nRight, x);
    out.nBottom = std::min(out.nBottom, y);
    out.nTop = std::max(out.nTop, y);
}

void CVertexArray::GetRectXY(CViewRect& out) const {
    StartRectXY(out);
    for (int32_t i = 0; i < m_nCount; ++i) IncludeRectXY(out, m_pVertices[size_t(i)]);
}

void CVertexArray::WriteVertices(CMeshWriter& out) const {
    out.I32(m_nCount);
    for (int32_t i = 0; i < m_nCount; ++i) {
        const CVector& v = m_pVertices[size_t(i)];
        out.F32(v.x);
        out.F32(v.y);
        out.F32(v.z);
    }
}

void CVertexArray::ReadVertices(CMeshReader& in) {
    int32_t n = in.Count(12);
    std::unique_ptr<CVector[]> pNew;
    if (n > 0) pNew = std::make_unique<CVector[]>(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        pNew[size_t(i)].x = in.F32();
        pNew[size_t(i)].y = in.F32();
        pNew[size_t(i)].z = in.F32();
    }
    // Adopted only after the last component is read, so an exception on the way leaves the old
    // vertices in place. A count of zero leaves no array at all.
    Adopt(std::move(pNew), n);
}

int32_t CVertexArray::Write(platform::File& file) {
    return WithFileProblemReport(file, [&] {
        CMeshWriter out(file);
        WriteVertices(out);
    });
}

int32_t CVertexArray::Read(platform::File& file) {
    return WithFileProblemReport(file, [&] {
        CMeshReader in(file);
        ReadVertices(in);
    });
}
