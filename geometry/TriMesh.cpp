/*
 * Builds, measures, maps and draws a mesh whose faces are four parallel arrays of indices into the
 * vertex array it inherits from CVertexArray. Points go through FindOrAddVertex to become indices,
 * and NewFace stores them, growing the index arrays and any texture channels together. Normals and
 * texture channels are optional arrays, null until they are computed or first needed. CalcSizes or
 * AddBox has to set m_sizes before FitToSize scales by it or MapTexture projects with it. Whether
 * a renderer is bound changes the faces of a box, the sign of a face normal and the way FitToSize
 * works. Every constructor enters the mesh in a locked set of live meshes and the destructor takes
 * it out.
 */
#include "geometry/TriMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "base/program/AppHooks.h"
#include "base/errors/LogFile.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ToolkitPort.h"
#include "geometry/DrawSurface.h"
#include "geometry/Matrix.h"
#include "geometry/MeshArchive.h"
#include "geometry/VectorOps.h"
#include "script/runtime/AtomTable.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

// Live meshes, so that the plug-in's callback never reads through a stale pointer.
std::mutex g_liveLock;
// The set is a local static, so it exists by the time the first mesh registers, even a mesh with
// static storage. Callers must hold g_liveLock while they use the reference.
std::set<const void*>& LiveMeshes() {
    static std::set<const void*> live;
    return live;
}

void Register(const CTriMesh* p) {
    std::lock_guard<std::mutex> guard(g_liveLock);
    LiveMeshes().insert(p);
}

void Unregister(const CTriMesh* p) {
    std::lock_guard<std::mutex> guard(g_liveLock);
    LiveMeshes().erase(p);
}

}  // namespace

// The pointer is only compared with the registered addresses and never read through, so a dangling
// one may be passed.
bool IsLiveMesh(const void* p) {
    std::lock_guard<std::mutex> guard(g_liveLock);
    return LiveMeshes().count(p) != 0;
}

namespace {

// Copies up to nCapacity elements into a new array of nCapacity; make_unique zeroes the rest. A
// null source or a capacity of 0 or less gives null, so an absent optional array stays absent in
// the copy.
template <typename T>
std::unique_ptr<T[]> CopyArray(const T* p, int32_t nCount, int32_t nCapacity) {
    if (!p || nCapacity <= 0) return nullptr;
    auto pNew = std::make_unique<T[]>(size_t(nCapacity));
    std::copy_n(p, std::min(nCount, nCapacity), pNew.get());
    return pNew;
}

// NaN (from a zero size) becomes 0 too.
float Clamp01(float f) { return !(f > 0.0f) ? 0.0f : (f > 1.0f ? 1.0f : f); }

}  // namespace

// Answers 1 or 2 for x, 3 or 4 for y and 5 or 6 for z, the odd number being the positive
// direction. Ties go to the later axis: (1, 1, 0) gives 3, (1, 0, 1) gives 5, and the zero vector
// ends at 6.
int32_t DominantAxis(const CVector& v) {
    float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax > ay && ax > az) return v.x > 0 ? 1 : 2;
    if (ay > az) return v.y > 0 ? 3 : 4;
    return v.z > 0 ? 5 : 6;
}

CTriMesh::CTriMesh() { Register(this); }

// Registering comes last, so IsLiveMesh does not answer true for this mesh while its arrays are
// still being copied.
CTriMesh::CTriMesh(const CTriMesh& other) : CVertexArray(other) {
    CopyFaceData(other);
    Register(this);
}

CTriMesh::~CTriMesh() { Unregister(this); }

void CTriMesh::CopyFrom(const CTriMesh& other) {
    Assign(other);
    CopyFaceData(other);
}

// Copies the arrays at full capacity rather than just the faces in use, so the copy can take
// further faces up to the same limit before ResizeFaces runs. The normals are sized by the vertex
// count instead. The channels and face bytes are copied only when the source has channels;
// otherwise those held here are dropped.
void CTriMesh::CopyFaceData(const CTriMesh& other) {
    m_nFaces = other.m_nFaces;
    m_nFaceCapacity = other.m_nFaceCapacity;
    for (size_t k = 0; k < 4; ++k)
        m_pCorners[k] = CopyArray(other.m_pCorners[k].get(), m_nFaceCapacity, m_nFaceCapacity);
    m_bNormalsValid = other.m_bNormalsValid;
    m_pNormals = CopyArray(other.m_pNormals.get(), other.m_nCount, other.m_nCount);
    m_sizes = other.m_sizes;
    bool bChannels = other.HasTexChannels();
    for (size_t k = 0; k < 4; ++k)
        m_pChannels[k] =
            bChannels ? CopyArray(other.m_pChannels[k].get(), m_nFaceCapacity, m_nFaceCapacity)
                      : nullptr;
    m_pFaceBytes = bChannels ? CopyArray(other.m_pFaceBytes.get(), m_nFaceCapacity,
                                         m_nFaceCapacity)
                             : nullptr;
    m_mapping = other.m_mapping;
    m_tagKeys = other.m_tagKeys;
    m_tagFaces = other.m_tagFaces;
    m_attrKeys = other.m_attrKeys;
    m_attrValues = other.m_attrValues;
    m_split = other.m_split;
}

// Call it once the vertices are in place: the positions are cut or padded to the vertex count of
// that moment. The key is the low 16 bits of the atom, so a target with the same low bits replaces
// the earlier one.
void CTriMesh::AddMorphTarget(uint32_t nAtom, std::vector<CVector> positions) {
    positions.resize(size_t(m_nCount));
    m_morphs[uint16_t(nAtom)] = std::move(positions);
    if (m_morphNames.size() < size_t(kMaxNamedTargets)) m_morphNames.push_back(nAtom);
}

void CTriMesh::SetTags(std::vector<int16_t> keys, std::vector<int32_t> faces) {
    // Keeps the two lists parallel; a key without a face gets face 0, and surplus faces are
    // dropped.
    faces.resize(keys.size());
    m_tagKeys = std::move(keys);
    m_tagFaces = std::move(faces);
}

// Needs one value per key and vertex: 3 keys on 8 vertices take exactly 24 values. With any other
// number it answers false and the old attributes stay.
bool CTriMesh::SetAttributes(std::vector<int16_t> keys, std::vector<int32_t> values) {
    if (values.size() != keys.size() * size_t(m_nCount)) return false;
    m_attrKeys = std::move(keys);
    m_attrValues = std::move(values);
    return true;
}

// Channels and face bytes grow with the index arrays, so neither builder overruns them.
void CTriMesh::ResizeFaces(int32_t nCapacity) {
    for (size_t k = 0; k < 4; ++k) {
        m_pCorners[k] = CopyArray(m_pCorners[k].get(), m_nFaces, nCapacity);
        // CopyArray gives null when there was no array yet, so the first growth allocates the
        // indices here. Channels get no such fallback, because null means the mesh has none.
        if (!m_pCorners[k]) m_pCorners[k] = std::make_unique<int32_t[]>(size_t(nCapacity));
        if (m_pChannels[k]) m_pChannels[k] = CopyArray(m_pChannels[k].get(), m_nFaces, nCapacity);
    }
    if (m_pFaceBytes) m_pFaceBytes = CopyArray(m_pFaceBytes.get(), m_nFaces, nCapacity);
    m_nFaceCapacity = nCapacity;
}

// Takes the indices as they are; the callers vouch for them. Capacity starts at kFirstFaces and
// then grows by kGrowFaces at a time, and the new face starts with zero texture coordinates and a
// zero face byte.
int32_t CTriMesh::NewFace(int32_t i0, int32_t i1, int32_t i2, int32_t i3) {
    if (m_nFaces >= m_nFaceCapacity)
        ResizeFaces(m_nFaceCapacity == 0 ? kFirstFaces : m_nFaceCapacity + kGrowFaces);
    int32_t f = m_nFaces++;
    const int32_t idx[4] = {i0, i1, i2, i3};
    for (size_t k = 0; k < 4; ++k) {
        m_pCorners[k][size_t(f)] = idx[k];
        if (m_pChannels[k]) m_pChannels[k][size_t(f)] = {};
    }
    if (m_pFaceBytes) m_pFaceBytes[size_t(f)] = 0;
    return f;
}

// A triangle is stored with its third corner repeated as the fourth, so code that reads four
// corners works for both shapes. A triangle whose corners merge into fewer than three vertices is
// refused with -1, though vertices added for it stay. A quad is not tested, which lets MakeSphere
// store faces that narrow to a point at the poles.
int32_t CTriMesh::AddFace(const CVector& p0, const CVector& p1, const CVector& p2,
                          const CVector* p3) {
    int32_t i0 = FindOrAddVertex(p0), i1 = FindOrAddVertex(p1), i2 = FindOrAddVertex(p2);
    int32_t i3 = i2;
    if (p3) i3 = FindOrAddVertex(*p3);
    else if (i0 == i1 || i1 == i2 || i0 == i2) return -1;
    return NewFace(i0, i1, i2, i3);
}

// The vertices must exist beforehand, since each index is checked against the current count.
// Repeated indices are accepted, so a triangle is passed with i3 equal to i2.
int32_t CTriMesh::AddFaceByIndex(int32_t i0, int32_t i1, int32_t i2, int32_t i3) {
    for (int32_t i : {i0, i1, i2, i3})
        if (i < 0 || i >= m_nCount) return -1;
    return NewFace(i0, i1, i2, i3);
}

int32_t CTriMesh::AddFaceTex(const CVector& p0, CTexCoord t0, const CVector& p1, CTexCoord t1,
                             const CVector& p2, CTexCoord t2, const CVector* p3, CTexCoord t3) {
    // Creating the channels first means that NewFace, if it has to grow, enlarges them along with
    // the index arrays.
    EnsureTexChannels();
    int32_t f = AddFace(p0, p1, p2, p3);
    if (f < 0) return f;
    const CTexCoord t[4] = {t0, t1, t2, p3 ? t3 : t2};
    SetFaceTexCoords(f, t);
    return f;
}

// Returns the index of the last face added, or -1 if that face was refused. The sizes are taken
// from far directly, with fractions cut off.
int32_t CTriMesh::AddBox(const CVector& origin, const CVector& far) {
    CBox box;
    box.SetFromOrigin(origin, far);
    // The box's corners under the letters the faces are listed by.
    const CVector A = box[0], B = box[1], C = box[3], D = box[2];
    const CVector E = box[4], F = box[5], G = box[7], H = box[6];
    const CTexCoord a{0, 0}, b{1, 0}, c{1, 1}, d{0, 1};
    m_sizes = {int32_t(far.x), int32_t(far.y), int32_t(far.z)};
    struct Corner { const CVector* p; CTexCoord t; };
    auto quad = [&](Corner w, Corner x, Corner y, Corner z) {
        return AddFaceTex(*w.p, w.t, *x.p, x.t, *y.p, y.t, z.p, z.t);
    };
    auto tri = [&](Corner w, Corner x, Corner y) {
        return AddFaceTex(*w.p, w.t, *x.p, x.t, *y.p, y.t, nullptr, y.t);
    };
    // Without a renderer the box is six quads. With one it is twelve triangles: each quad w, x, y,
    // z becomes w, x, z and x, y, z, and every corner keeps its texture coordinate, so the picture
    // on a side is the same either way.
    if (!ScenePort()->RendererBound()) {
        quad({&A, a}, {&B, b}, {&C, c}, {&D, d});
        quad({&E, a}, {&F, b}, {&G, c}, {&H, d});
        quad({&A, a}, {&E, b}, {&F, c}, {&B, d});
        quad({&C, a}, {&G, b}, {&H, c}, {&D, d});
        quad({&B, a}, {&F, b}, {&G, c}, {&C, d});
        return quad({&D, a}, {&H, b}, {&E, c}, {&A, d});
    }
    tri({&A, a}, {&B, b}, {&D, d});
    tri({&B, b}, {&C, c}, {&D, d});
    tri({&E, a}, {&F, b}, {&H, d});
    tri({&F, b}, {&G, c}, {&H, d});
    tri({&A, a}, {&E, b}, {&B, d});
    tri({&E, b}, {&F, c}, {&B, d});
    tri({&C, a}, {&G, b}, {&D, d});
    tri({&G, b}, {&H, c}, {&D, d});
    tri({&B, a}, {&F, b}, {&C, d});
    tri({&F, b}, {&G, c}, {&C, d});
    tri({&D, a}, {&H, b}, {&A, d});
    return tri({&H, b}, {&E, c}, {&A, d});
}

// Lays n rows of n quads, each built around its centre direction. With n = 4 a face spans 90
// degrees of azimuth and 45 of elevation, so the first centre is at 45 and 22.5 degrees and its
// corners lie at azimuth 0 and 90, elevation 0 and 45. Neighbouring faces share vertices through
// FindOrAddVertex. An n of 0 or less adds nothing.
void CTriMesh::MakeSphere(float radius, int32_t n) {
    if (n <= 0) return;
    ToolkitPort()->ShowBusyCursor(true);
    const double az = 2 * M_PI / n, el = M_PI / n;
    double elevation = el / 2;
    for (int32_t row = 0; row < n; ++row, elevation += el) {
        double azimuth = az / 2;
        for (int32_t col = 0; col < n; ++col, azimuth += az) {
            CVector p[4];
            VectorFromPolar(p[0], azimuth + az / 2, elevation - el / 2, radius);
            VectorFromPolar(p[1], azimuth - az / 2, elevation - el / 2, radius);
            VectorFromPolar(p[2], azimuth - az / 2, elevation + el / 2, radius);
            VectorFromPolar(p[3], azimuth + az / 2, elevation + el / 2, radius);
            AddFace(p[0], p[1], p[2], &p[3]);
        }
    }
    ToolkitPort()->ShowBusyCursor(false);
}

// Sized to the face capacity rather than the count, so later faces fit.
void CTriMesh::EnsureTexChannels() {
    // The first channel stands for all four and the face bytes, as they are created together. On a
    // mesh without faces the arrays have length zero but are not null, so ResizeFaces still
    // recognises and enlarges them.
    if (m_pChannels[0]) return;
    size_t n = size_t(std::max(m_nFaceCapacity, m_nFaces));
    for (auto& p : m_pChannels) p = std::make_unique<CTexCoord[]>(n);
    m_pFaceBytes = std::make_unique<uint8_t[]>(n);
}

// nFace must be an existing face; it is not checked here.
void CTriMesh::SetFaceTexCoords(int32_t nFace, const CTexCoord t[4]) {
    EnsureTexChannels();
    for (size_t k = 0; k < 4; ++k) m_pChannels[k][size_t(nFace)] = t[k];
}

void CTriMesh::GetTexCoords(int32_t nFace, CTexCoord t[4]) const {
    for (size_t k = 0; k < 4; ++k) t[k] = m_pChannels[k] ? m_pChannels[k][size_t(nFace)] : CTexCoord{};
}

// The corners run along v first: the rectangle 0, 0, 1, 1 gives (0,0), (0,1), (1,1), (1,0).
void CTriMesh::SetFaceTexRect(int32_t nFace, double ua, double va, double ub, double vb) {
    const CTexCoord t[4] = {{ToSingle(ua), ToSingle(va)}, {ToSingle(ua), ToSingle(vb)},
                            {ToSingle(ub), ToSingle(vb)}, {ToSingle(ub), ToSingle(va)}};
    SetFaceTexCoords(nFace, t);
}

// Flattens the per-face coordinates to one per vertex, unless m_split already holds a list. A
// vertex shared by several faces gets the coordinate of the last face that names it among its
// first three corners. Entries that no face reaches keep what the caller put there, and the answer
// is always 1.
int32_t CTriMesh::GetVertexTexCoords(CTexCoord* pOut, int32_t nMax) const {
    if (!m_split.empty()) {
        std::copy_n(m_split.begin(), std::min<size_t>(size_t(std::max(nMax, 0)), m_split.size()), pOut);
        return 1;
    }
    if (!m_pChannels[0]) return 1;
    for (int32_t f = 0; f < m_nFaces; ++f)
        for (size_t k = 0; k < 3; ++k) {
            int32_t i = m_pCorners[k][size_t(f)];
            if (i >= 0 && i < nMax) pOut[i] = m_pChannels[k][size_t(f)];
        }
    return 1;
}

// Neither the face nor its indices are checked. For a triangle made by AddFace, out[3] equals
// out[2].
void CTriMesh::GetFaceCorners(int32_t nFace, CVector out[4]) const {
    for (size_t k = 0; k < 4; ++k) out[k] = m_pVertices[size_t(m_pCorners[k][size_t(nFace)])];
}

int32_t CTriMesh::GetTaggedFace(int32_t nKey, CVector out[4]) const {
    for (size_t i = 0; i < m_tagKeys.size(); ++i) {
        // Both sides are compared as unsigned 16-bit values, so key 40000, stored as -25536, still
        // matches.
        if (uint16_t(m_tagKeys[i]) != uint16_t(nKey)) continue;
        // The first matching key decides: if its face is out of range the answer is 0, with no
        // look at later entries and out left untouched.
        if (m_tagFaces[i] < 0 || m_tagFaces[i] >= m_nFaces) return 0;
        GetFaceCorners(m_tagFaces[i], out);
        return 1;
    }
    return 0;
}

void CTriMesh::TransformAll(const CMatrix& m) {
    CVertexArray::TransformAll(m);
    // Normals must turn with the vertices, or they would no longer fit the faces they were
    // computed from.
    if (m_pNormals)
        for (int32_t i = 0; i < m_nCount; ++i) Rotate(m_pNormals[size_t(i)], m);
}

void CTriMesh::RotateAll(const CMatrix& m) {
    CVertexArray::RotateAll(m);
    if (m_pNormals)
        for (int32_t i = 0; i < m_nCount; ++i) Rotate(m_pNormals[size_t(i)], m);
}

void CTriMesh::RotateEulerRad(double ax, double ay, double az) {
    CMatrix m;
    EulerRadMatrix(ax, ay, az, m);
    TransformAll(m);
}

void CTriMesh::GetBounds(CBounds& out) const {
    out = {};
    if (m_nCount <= 0) return;
    // Starting from the first vertex rather than from zero keeps the origin out of the box when
    // the mesh lies away from it.
    out.min = out.max = m_pVertices[0];
    for (int32_t i = 1; i < m_nCount; ++i) {
        BoundsIncludeMin(out.min, m_pVertices[size_t(i)]);
        BoundsIncludeMax(out.max, m_pVertices[size_t(i)]);
    }
}

void CTriMesh::CalcSizes() {
    CBounds b;
    GetBounds(b);
    // Adding 0.5 before the cut rounds to the nearest whole number, so an extent of 99.6 becomes
    // 100. This works because an extent is never negative.
    m_sizes = {int32_t(b.max.x - b.min.x + 0.5), int32_t(b.max.y - b.min.y + 0.5),
               int32_t(b.max.z - b.min.z + 0.5)};
}

// Returns 0 and leaves out untouched for a face out of range. The sign of the result depends on
// whether a renderer is bound.
int32_t CTriMesh::FaceNormal(int32_t nFace, CVector& out) const {
    if (nFace < 0 || nFace >= m_nFaces) return 0;
    CVector c[4];
    GetFaceCorners(nFace, c);
    // Two equal corners span no plane, so the fourth corner replaces one of them. The first row of
    // MakeSphere needs this, where corners 0 and 1 meet at the pole.
    if (VecNearlyEqual(c[0], c[1])) c[0] = c[3];
    else if (VecNearlyEqual(c[1], c[2])) c[2] = c[3];
    TriangleNormal(c[1], c[0], c[2], out);
    if (ScenePort()->RendererBound()) VecNegate(out);
    return 1;
}

void CTriMesh::FitToSize(float sx, float sy, float sz, float ox, float oy, float oz,
                         int32_t nNormalise) {
    // Morph targets hold positions for the same vertices, so they get the same change and stay
    // aligned with the mesh.
    auto apply = [this](auto&& fn) {
        for (int32_t i = 0; i < m_nCount; ++i) fn(m_pVertices[size_t(i)]);
        for (auto& [key, target] : m_morphs)
            for (CVector& v : target) fn(v);
    };
    // This path ignores the wanted sizes and offsets and stretches each axis to -50..50. An axis
    // from 10 to 30 has scale 5, so 20 becomes (20 - 10) * 5 - 50 = 0. Targets use the bounds of
    // the base vertices and may go beyond that range.
    if (nNormalise && ScenePort()->RendererBound()) {
        CBounds b;
        GetBounds(b);
        const float mins[3] = {b.min.x, b.min.y, b.min.z};
        double scale[3];
        for (int k = 0; k < 3; ++k) {
            double extent = double(b.max[size_t(k)]) - mins[k];
            // A flat axis is left as it is rather than divided by zero.
            scale[k] = extent != 0.0 ? 100.0 / extent : 0.0;
        }
        apply([&](CVector& v) {
            for (int k = 0; k < 3; ++k)
                if (scale[k] != 0.0)
                    v[size_t(k)] = ToSingle((v[size_t(k)] - mins[k]) * scale[k] - 50.0);
        });
        return;
    }
    const float want[3] = {sx, sy, sz}, offsets[3] = {ox, oy, oz};
    double factor[3], shift[3];
    for (size_t k = 0; k < 3; ++k) {
        // A negative wanted size, or a stored size of 0, leaves the axis unscaled. A wanted 0 on
        // an axis that has a size flattens it.
        factor[k] = want[k] >= 0 && m_sizes[k] != 0 ? double(want[k]) / m_sizes[k] : 1.0;
        // The shift is subtracted after scaling. With a stored size of 100, a wanted 200 and
        // offset 0, the factor is 2 and the shift -100, so -50..50 becomes 0..200; an offset of 30
        // moves that to -30..170. A size of almost 0 counts as 1 here.
        shift[k] = std::fabs(want[k]) >= 0.001f ? double(offsets[k]) - want[k] / 2.0
                                                 : double(offsets[k]) - 0.5;
    }
    apply([&](CVector& v) {
        for (size_t k = 0; k < 3; ++k) {
            float& c = v[k];
            c = ToSingle(c * factor[k]);
            if (shift[k] != 0.0) c = ToSingle(c - shift[k]);
        }
    });
}

// Draws every face as an outline, seen along the z axis at one pixel per unit, with the mesh
// origin in the middle of the rectangle. Only copies of the corners are turned, so the mesh does
// not change.
void CTriMesh::DrawPreview(CDrawSurface& dc, const CViewRect& rect, uintptr_t hBrush,
                           uintptr_t hPen, int32_t ax, int32_t ay, int32_t az) const {
    uintptr_t hOldBrush = dc.SelectBrush(hBrush);
    dc.PatternFill(rect.nLeft, rect.nTop, rect.nRight, rect.nBottom);
    uintptr_t hOldPen = dc.SelectPen(hPen);
    CMatrix m;
    m.SetIdentity();
    m.SetEulerDeg(ax, ay, az);
    const double cx = (rect.nLeft + rect.nRight) / 2.0, cy = (rect.nTop + rect.nBottom) / 2.0;
    for (int32_t f = 0; f < m_nFaces; ++f) {
        CVector c[4];
        GetFaceCorners(f, c);
        int32_t x[4], y[4];
        for (size_t k = 0; k < 4; ++k) {
            Rotate(c[k], m);
            x[k] = int32_t(cx + c[k].x);
            // y is subtracted because surface rows count downwards while the mesh's y points up.
            y[k] = int32_t(cy - c[k].y);
        }
        dc.MoveTo(x[0], y[0]);
        for (size_t k = 1; k < 4; ++k) dc.LineTo(x[k], y[k]);
        dc.LineTo(x[0], y[0]);
    }
    // The earlier pen and brush go back in, so the surface does not keep the caller's handles
    // selected.
    dc.SelectPen(hOldPen);
    dc.SelectBrush(hOldBrush);
}

// Gives each vertex the average of the normals of the faces that use it, taking the first three
// corners of a face. The average is not brought back to length 1: (1, 0, 0) and (0, 1, 0) give
// (0.5, 0.5, 0). A vertex without faces keeps a zero normal, and a mesh without vertices ends with
// no normals.
void CTriMesh::CalcVertexNormals() {
    m_pNormals.reset();
    if (m_nCount <= 0) return;
    auto pNormals = std::make_unique<CVector[]>(size_t(m_nCount));
    // A counter array of this call's own: meshes are read on several script threads.
    std::vector<int32_t> counters(size_t(m_nCount), 0);
    for (int32_t f = 0; f < m_nFaces; ++f) {
        int32_t idx[3];
        bool bInside = true;
        for (size_t k = 0; k < 3; ++k) {
            idx[k] = m_pCorners[k][size_t(f)];
            bInside = bInside && idx[k] >= 0 && idx[k] < m_nCount;
        }
        // An index outside the vertices would read and write beyond the arrays, so the loop ends
        // here; the faces summed before it still count.
        if (!bInside) {
            DebugLogText("C CVN\n");
            break;
        }
        CVector n;
        TriangleNormal(m_pVertices[size_t(idx[0])], m_pVertices[size_t(idx[1])],
                       m_pVertices[size_t(idx[2])], n);
        for (float* c : {&n.x, &n.y, &n.z})
            if (std::fabs(*c) < 0.001f) *c = 0.0f;
        for (int32_t i : idx) {
            VecAdd(pNormals[size_t(i)], n, pNormals[size_t(i)]);
            ++counters[size_t(i)];
        }
    }
    for (int32_t i = 0; i < m_nCount; ++i) {
        int32_t n = counters[size_t(i)];
        if (n == 0) continue;
        CVector& v = pNormals[size_t(i)];
        v = MakeVector(double(v.x) / n, double(v.y) / n, double(v.z) / n);
    }
    m_pNormals = std::move(pNormals);
    m_bNormalsValid = 1;
}

// Records the mapping and then computes coordinates for kinds 1 to 3; other kinds are only
// recorded. Asking for kind 0, or for the kind already recorded, changes nothing, even if the
// other values differ.
void CTriMesh::MapTexture(int32_t nKind, int32_t nParam, const CViewRect* pRect, int32_t nValue1,
                          int32_t nValue2) {
    // Bit 2 belongs to the archive, not to the kind.
    int32_t nPlain = nKind & ~kMappingHasTables;
    if (nPlain == 0 || nPlain == (m_mapping.nKind & ~kMappingHasTables)) return;
    // The table bit is carried over from the old value, since the caller's kind has been stripped
    // of it.
    m_mapping.nKind = nPlain | (m_mapping.nKind & kMappingHasTables);
    m_mapping.nParam = nParam;
    if (pRect) m_mapping.rect = *pRect;
    m_mapping.nValue1 = nValue1;
    m_mapping.nValue2 = nValue2;
    if (m_nFaces <= 0) return;
    EnsureTexChannels();
    double rw = 0, rh = 0;
    if (pRect) {
        rw = double(pRect->nRight) - pRect->nLeft;
        // Top minus bottom is negative when top is the smaller number, and that turns V over: with
        // a height of -100 a coordinate of 25 gives (-50 + 25) / -100 = 0.25, where a height of
        // 100 gives 0.75.
        rh = double(pRect->nTop) - pRect->nBottom;
        // Both are divisors further down, so an empty rectangle ends here with the mapping
        // recorded and the coordinates as they were.
        if (rw == 0 || rh == 0) return;
    }
    if (nPlain == 1 || nPlain == 2) {
        for (int32_t f = 0; f < m_nFaces; ++f) {
            CVector c[4];
            GetFaceCorners(f, c);
            CTexCoord t[4];
            for (size_t k = 0; k < 4; ++k) {
                double azimuth, elevation, radius;
                VectorToPolar(c[k], &azimuth, &elevation, &radius);
                // Folds the angle back into 0..pi, so 1.5 pi becomes 0.5 pi and U stays within
                // 0..1.
                if (elevation > M_PI) elevation = 2 * M_PI - elevation;
                t[k] = {ToSingle(std::fabs(elevation / M_PI)),
                        ToSingle(std::fabs(azimuth / (2 * M_PI)))};
            }
            SetFaceTexCoords(f, t);
        }
        return;
    }
    if (nPlain != 3) return;
    // Each face is projected along the main axis of its normal. The formulas take the mesh as
    // centred on the origin: with a width of 200, a coordinate of 50 gives U = (100 - 50) / 200 =
    // 0.25. U falls as its coordinate rises, while V rises when h is positive.
    for (int32_t f = 0; f < m_nFaces; ++f) {
        CVector normal;
        FaceNormal(f, normal);
        int32_t nAxis = DominantAxis(normal);
        // Which of the sizes and coordinates span the plane the face is projected on.
        int nU, nV;
        if (nAxis == 1 || nAxis == 2) nU = 2, nV = 1;
        else if (nAxis == 3 || nAxis == 4) nU = 0, nV = 2;
        else if (nAxis == 5 || nAxis == 6) nU = 0, nV = 1;
        else continue;
        double w = pRect ? rw : m_sizes[size_t(nU)], h = pRect ? rh : m_sizes[size_t(nV)];
        CVector c[4];
        GetFaceCorners(f, c);
        CTexCoord t[4];
        for (size_t k = 0; k < 4; ++k) {
            // Indexing from x relies on x, y and z lying next to each other in CVector, in that
            // order.
            const float* p = &c[k].x;
            t[k] = {Clamp01(ToSingle((w / 2 - p[nU]) / w)), Clamp01(ToSingle((h / 2 + p[nV]) / h))};
        }
        SetFaceTexCoords(f, t);
    }
}
