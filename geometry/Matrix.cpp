/*
 * Builds, combines, inverts and applies the transforms of the geometry. A CMatrix is twelve
 * floats: m[0..8] is the rotation by rows and m[9..11] the translation, and a point p maps to R·p
 * + t. Elementary and Euler rotations go through SetElementary and TurnElementary, free axes
 * through SetAxisRows, and points through Apply. Products are worked out in double and narrowed by
 * ToSingle or StoreWide when stored. In a concatenation the first matrix acts first. The look-at
 * matrix can be handed to a replacement function, kept in an atomic pointer that is the file's
 * only changing state.
 */
#include "geometry/Matrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "base/math/Numeric.h"
#include "base/math/VectorWide.h"
#include "geometry/AngleTables.h"
#include "geometry/FastConvert.h"
#include "geometry/VectorOps.h"

namespace {

// 2pi as the single-precision constant of the view angles.
constexpr float kTwoPiF = 6.2831855f;

struct CSinCos {
    double s;
    double c;
};

// The table function returns the sine and delivers the cosine through the pointer; the pair lets
// the builders below work the same for radians and degrees.
CSinCos RadLookup(double angle) {
    CSinCos sc{};
    sc.s = RadSinCos(angle, &sc.c);
    return sc;
}

CSinCos DegLookup(int32_t degrees) {
    CSinCos sc{};
    sc.s = DegSinCos(degrees, &sc.c);
    return sc;
}

// The two rows an elementary rotation mixes, and the sign of its sine in the first of them:
// rows (i, j) become (c·row_i + s·row_j, -s·row_i + c·row_j).
struct CAxisRows {
    int i;
    int j;
    double sign;
};
constexpr CAxisRows kAxisX{1, 2, 1.0};
// The sine's sign is turned because the rows are listed as 0 and 2, against the cyclic order 2, 0.
// A Y rotation therefore has -s in m[2] and s in m[6].
constexpr CAxisRows kAxisY{0, 2, -1.0};
constexpr CAxisRows kAxisZ{0, 1, 1.0};

void SetIdentity3(CMatrix& m) {
    // Entries 0, 4 and 8 form the diagonal, hence the test for multiples of four.
    for (int k = 0; k < 9; ++k) m.m[k] = (k % 4 == 0) ? 1.0f : 0.0f;
}

void ZeroTranslation(CMatrix& m) { m.m[9] = m.m[10] = m.m[11] = 0.0f; }

// A Z rotation by 90 degrees gives the rows (0, 1, 0), (-1, 0, 0), (0, 0, 1), which take (1, 0, 0)
// to (0, -1, 0). Without bFull the translation keeps what it held, so a new matrix needs it set
// separately.
void SetElementary(CMatrix& m, const CAxisRows& axis, CSinCos sc, bool bFull) {
    SetIdentity3(m);
    double s = axis.sign * sc.s;
    m.m[3 * axis.i + axis.i] = ToSingle(sc.c);
    m.m[3 * axis.i + axis.j] = ToSingle(s);
    m.m[3 * axis.j + axis.i] = ToSingle(-s);
    m.m[3 * axis.j + axis.j] = ToSingle(sc.c);
    if (bFull) ZeroTranslation(m);
}

// M <- R_axis·M on the two rows the rotation mixes.
void TurnElementary(CMatrix& m, const CAxisRows& axis, CSinCos sc, bool bFull) {
    double s = axis.sign * sc.s;
    auto turn = [&](int a, int b) {
        // Both old values are read before either is written, since each result needs both.
        double va = m.m[a], vb = m.m[b];
        m.m[a] = ToSingle(sc.c * va + s * vb);
        m.m[b] = ToSingle(-s * va + sc.c * vb);
    };
    for (int col = 0; col < 3; ++col) turn(3 * axis.i + col, 3 * axis.j + col);
    // The translation turns along when the rotation is to follow the whole transform: a Z turn by
    // 90 degrees takes the translation (1, 0, 0) to (0, -1, 0). Without it the object turns in
    // place.
    if (bFull) turn(9 + axis.i, 9 + axis.j);
}

// X, then Y, then Z; the first non-zero angle sets the rotation, the later ones turn it.
template <typename TAngle>
void SetEuler(CMatrix& m, TAngle ax, TAngle ay, TAngle az, CSinCos (*lookup)(TAngle)) {
    // Tells whether the matrix holds a rotation yet. Until then its content is old and must be
    // overwritten, not turned. The result is Rz·Ry·Rx, so X acts on a point first; the translation
    // is not touched.
    bool bSet = false;
    using Step = std::pair<TAngle, CAxisRows>;
    for (auto [angle, axis] :
         std::initializer_list<Step>{{ax, kAxisX}, {ay, kAxisY}, {az, kAxisZ}}) {
        if (angle == 0) continue;
        if (bSet)
            TurnElementary(m, axis, lookup(angle), false);
        else
            SetElementary(m, axis, lookup(angle), false);
        bSet = true;
    }
    // With three zero angles no step ran, so the identity has to be written here.
    if (!bSet) SetIdentity3(m);
}

// The written-out product Rx(a)·Ry(b)·Rz(c): Z acts on a point first and X last, the reverse of
// SetEuler, so the two agree in general only when at most one angle is non-zero. The translation
// stays.
void SetEulerXYZ(CMatrix& m, CSinCos a, CSinCos b, CSinCos c) {
    double r[9] = {b.c * c.c,
                   b.c * c.s,
                   -b.s,
                   a.s * b.s * c.c - a.c * c.s,
                   a.s * b.s * c.s + a.c * c.c,
                   a.s * b.c,
                   a.c * b.s * c.c + a.s * c.s,
                   a.c * b.s * c.s - a.s * c.c,
                   a.c * b.c};
    for (int k = 0; k < 9; ++k) m.m[k] = ToSingle(r[k]);
}

// The axis must have length 1, otherwise the result also scales. The signs agree with the
// elementary rotations: the axis (0, 0, 1) gives s in r[1] and -s in r[3], as kAxisZ does. The
// translation stays.
void SetAxisRows(CMatrix& m, const CVector& axis, CSinCos sc) {
    double x = axis.x, y = axis.y, z = axis.z, c = sc.c, s = sc.s, k = 1.0 - c;
    double r[9] = {c + k * x * x,     k * x * y + s * z, k * x * z - s * y,
                   k * x * y - s * z, c + k * y * y,     k * y * z + s * x,
                   k * x * z + s * y, k * y * z - s * x, c + k * z * z};
    for (int i = 0; i < 9; ++i) m.m[i] = ToSingle(r[i]);
}

// Accepts an axis of another length by normalising a copy, and clears the translation;
// SetAxisRotationRad and SetAxisRotationDeg do neither.
void SetAnyAxis(CMatrix& m, const CVector& axis, CSinCos sc) {
    CVector unit = axis;
    unit.Normalize();
    SetAxisRows(m, unit, sc);
    ZeroTranslation(m);
}

// R·(x, y, z), plus t when bTranslate.
CWideVector Apply(const CMatrix& m, double x, double y, double z, bool bTranslate) {
    // The coordinates arrive as doubles by value, so a caller may store the result over the vector
    // they came from.
    const float* a = m.m;
    CWideVector r{a[0] * x + a[1] * y + a[2] * z, a[3] * x + a[4] * y + a[5] * z,
                  a[6] * x + a[7] * y + a[8] * z};
    if (bTranslate) {
        r.x += a[9];
        r.y += a[10];
        r.z += a[11];
    }
    return r;
}

// R_b·R_a into r (nine doubles).
void RotationProduct(const float* a, const float* b, double r[9]) {
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[3 * row + col] = double(b[3 * row]) * a[col] + double(b[3 * row + 1]) * a[3 + col] +
                               double(b[3 * row + 2]) * a[6 + col];
}

// The translation is R_b·t_a + t_b: with t_a = (1, 0, 0), b a Z rotation by 90 degrees and t_b =
// (0, 0, 5) it becomes (0, -1, 5). The twelve values are gathered in r first, so out may be the
// matrix behind a or b.
void ConcatFloats(const float* a, const float* b, CMatrix& out) {
    double r[12];
    RotationProduct(a, b, r);
    for (int row = 0; row < 3; ++row)
        r[9 + row] = double(b[3 * row]) * a[9] + double(b[3 * row + 1]) * a[10] +
                     double(b[3 * row + 2]) * a[11] + b[9 + row];
    for (int k = 0; k < 12; ++k) out.m[k] = ToSingle(r[k]);
}

// out = R·(p - centre) + centre; out may be p.
CVector& RotateAbout(const CMatrix& r, const CVector& p, const CVector& centre, CVector& out) {
    // The difference is taken in wide precision, so a small offset from a distant centre is not
    // rounded before it is turned.
    CWideVector d = WideSub(p, centre);
    CWideVector q = Apply(r, d.x, d.y, d.z, false);
    return StoreWide({q.x + centre.x, q.y + centre.y, q.z + centre.z}, out);
}

// Null selects the built-in computation in LookAtMatrix.
std::atomic<LookAtFunction> g_lookAtReplacement{nullptr};

}  // namespace

void CMatrix::SetIdentity() {
    SetIdentity3(*this);
    ZeroTranslation(*this);
}

// In the setters that follow, Full clears the translation and the plain form leaves it.
void CMatrix::SetRotationXRadFull(double angle) {
    SetElementary(*this, kAxisX, RadLookup(angle), true);
}
void CMatrix::SetRotationXRad(double angle) {
    SetElementary(*this, kAxisX, RadLookup(angle), false);
}
void CMatrix::SetRotationYRadFull(double angle) {
    SetElementary(*this, kAxisY, RadLookup(angle), true);
}
void CMatrix::SetRotationYRad(double angle) {
    SetElementary(*this, kAxisY, RadLookup(angle), false);
}
void CMatrix::SetRotationZRadFull(double angle) {
    SetElementary(*this, kAxisZ, RadLookup(angle), true);
}
void CMatrix::SetRotationZRad(double angle) {
    SetElementary(*this, kAxisZ, RadLookup(angle), false);
}
void CMatrix::SetRotationXDegFull(int32_t degrees) {
    SetElementary(*this, kAxisX, DegLookup(degrees), true);
}
void CMatrix::SetRotationXDeg(int32_t degrees) {
    SetElementary(*this, kAxisX, DegLookup(degrees), false);
}
void CMatrix::SetRotationYDegFull(int32_t degrees) {
    SetElementary(*this, kAxisY, DegLookup(degrees), true);
}
void CMatrix::SetRotationYDeg(int32_t degrees) {
    SetElementary(*this, kAxisY, DegLookup(degrees), false);
}
void CMatrix::SetRotationZDegFull(int32_t degrees) {
    SetElementary(*this, kAxisZ, DegLookup(degrees), true);
}
void CMatrix::SetRotationZDeg(int32_t degrees) {
    SetElementary(*this, kAxisZ, DegLookup(degrees), false);
}

// In the turning methods, Full rotates the translation too and the plain form turns only the three
// rows.
void CMatrix::RotateXRadFull(double angle) {
    TurnElementary(*this, kAxisX, RadLookup(angle), true);
}
void CMatrix::RotateXDegFull(int32_t degrees) {
    TurnElementary(*this, kAxisX, DegLookup(degrees), true);
}
void CMatrix::RotateYRadFull(double angle) {
    TurnElementary(*this, kAxisY, RadLookup(angle), true);
}
void CMatrix::RotateYRad(double angle) { TurnElementary(*this, kAxisY, RadLookup(angle), false); }
void CMatrix::RotateYDegFull(int32_t degrees) {
    TurnElementary(*this, kAxisY, DegLookup(degrees), true);
}
void CMatrix::RotateYDeg(int32_t degrees) {
    TurnElementary(*this, kAxisY, DegLookup(degrees), false);
}
void CMatrix::RotateZRadFull(double angle) {
    TurnElementary(*this, kAxisZ, RadLookup(angle), true);
}
void CMatrix::RotateZRad(double angle) { TurnElementary(*this, kAxisZ, RadLookup(angle), false); }
void CMatrix::RotateZDegFull(int32_t degrees) {
    TurnElementary(*this, kAxisZ, DegLookup(degrees), true);
}
void CMatrix::RotateZDeg(int32_t degrees) {
    TurnElementary(*this, kAxisZ, DegLookup(degrees), false);
}

void CMatrix::SetEulerDeg(int32_t ax, int32_t ay, int32_t az) {
    SetEuler(*this, ax, ay, az, DegLookup);
}

void CMatrix::SetEulerDegT(const CVector& position, int32_t ax, int32_t ay, int32_t az) {
    SetEulerDeg(ax, ay, az);
    // Stored directly, so whatever translation the matrix held before is replaced.
    m[9] = position.x;
    m[10] = position.y;
    m[11] = position.z;
}

void CMatrix::SetRotationRad(double ax, double ay, double az) {
    SetEuler(*this, ax, ay, az, RadLookup);
}

void CMatrix::SetEulerRad(const CVector* pPosition, double ax, double ay, double az) {
    SetRotationRad(ax, ay, az);
    // Must come before Translate, which adds to the present translation. With a null position the
    // translation stays zero.
    ZeroTranslation(*this);
    if (pPosition) Translate(*pPosition);
}

void CMatrix::SetEulerXYZRad(double a, double b, double c) {
    SetEulerXYZ(*this, RadLookup(a), RadLookup(b), RadLookup(c));
}

void CMatrix::SetEulerXYZDeg(int32_t a, int32_t b, int32_t c) {
    SetEulerXYZ(*this, DegLookup(a), DegLookup(b), DegLookup(c));
}

void CMatrix::SetAnyAxisRotationRad(const CVector& axis, double angle) {
    SetAnyAxis(*this, axis, RadLookup(angle));
}
void CMatrix::SetAnyAxisRotationDeg(const CVector& axis, int32_t degrees) {
    SetAnyAxis(*this, axis, DegLookup(degrees));
}
void CMatrix::SetAxisRotationRad(const CVector& axis, double angle) {
    SetAxisRows(*this, axis, RadLookup(angle));
}
// DegSinCos brings the angle into 0..360 by whole turns, as this rotation asks.
void CMatrix::SetAxisRotationDeg(const CVector& axis, int32_t degrees) {
    SetAxisRows(*this, axis, DegLookup(degrees));
}

// Adds in the target space, after the rotation: v itself is not rotated.
void CMatrix::Translate(const CVector& v) {
    m[9] = ToSingle(double(m[9]) + v.x);
    m[10] = ToSingle(double(m[10]) + v.y);
    m[11] = ToSingle(double(m[11]) + v.z);
}

// Scales the result of the transform, so the translation grows as well: with s.x = 3 a translation
// of 2 along x becomes 6. Afterwards the rows are in general no longer of unit length, and
// RotateInverse no longer undoes the matrix.
void CMatrix::Scale(const CVector& s) {
    const float f[3] = {s.x, s.y, s.z};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            m[3 * row + col] = ToSingle(double(m[3 * row + col]) * f[row]);
        m[9 + row] = ToSingle(double(m[9 + row]) * f[row]);
    }
}

std::unique_ptr<CMatrix> NewIdentityMatrix() {
    auto m = std::make_unique<CMatrix>();
    m->SetIdentity();
    return m;
}

void Transform(CVector& v, const CMatrix& m) { StoreWide(Apply(m, v.x, v.y, v.z, true), v); }

void Rotate(CVector& v, const CMatrix& m) { StoreWide(Apply(m, v.x, v.y, v.z, false), v); }

// Multiplies by the transposed rotation, which is the inverse only while the rows are
// perpendicular unit vectors. For a scaled matrix use InvertMatrix. The translation is not
// considered.
void RotateInverse(CVector& v, const CMatrix& m) {
    const float* a = m.m;
    double x = v.x, y = v.y, z = v.z;
    StoreWide({a[0] * x + a[3] * y + a[6] * z, a[1] * x + a[4] * y + a[7] * z,
               a[2] * x + a[5] * y + a[8] * z},
              v);
}

CVector& TransformPoint(CVector& dst, const CVector& src, const CMatrix& m) {
    return StoreWide(Apply(m, src.x, src.y, src.z, true), dst);
}

CVector& TransformXYZ(CVector& dst, const CMatrix& m, float x, float y, float z) {
    return StoreWide(Apply(m, x, y, z, true), dst);
}

void TransformBounds(CVector& min, CVector& max, const CMatrix& m) {
    // Copied first, because the next line resets min and max to empty before the corners are
    // formed.
    const CVector lo = min, hi = max;
    SetEmptyBounds(min, max);
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the counter pick the high or low side per axis: corner 5 is hi.x,
        // lo.y, hi.z. The result encloses the turned box and can be larger than it: the box -1..1
        // turned 45 degrees about Z reaches about 1.414 in x and y.
        CVector p{(corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y,
                  (corner & 4) ? hi.z : lo.z};
        Transform(p, m);
        BoundsIncludeMin(min, p);
        BoundsIncludeMax(max, p);
    }
}

// CMatrix4 is stored in rows of four, so its translation lies in entries 3, 7 and 11, not in a
// block at the end as in CMatrix.
void TransformHomogeneous(CVector& v, const CMatrix4& m) {
    const float* a = m.m;
    double x = v.x, y = v.y, z = v.z;
    auto row = [&](int r) {
        return a[4 * r] * x + a[4 * r + 1] * y + a[4 * r + 2] * z + a[4 * r + 3];
    };
    double w = row(3);
    CWideVector r{row(0), row(1), row(2)};
    // Dividing by w brings the point back to three coordinates: (2, 4, 6) with w = 2 becomes (1,
    // 2, 3). At w = 0 the undivided values are stored.
    if (w != 0.0) r = {r.x / w, r.y / w, r.z / w};
    StoreWide(r, v);
}

CVector& RotateAroundAxis(const CVector& p, CVector& out, const CVector& centre,
                          const CVector& axis, double angle) {
    CMatrix r;
    r.SetAnyAxisRotationRad(axis, angle);
    return RotateAbout(r, p, centre, out);
}

CVector& RotateAroundAxisDeg(const CVector& p, CVector& out, const CVector& centre,
                             const CVector& axis, int32_t degrees) {
    CMatrix r;
    r.SetAnyAxisRotationDeg(axis, degrees);
    return RotateAbout(r, p, centre, out);
}

// The line's direction b - a is the axis and a the fixed point. The distance between a and b does
// not matter, as the axis is normalised later, but exchanging them reverses the turn.
void RotateAroundLine(CVector& p, const CVector& a, const CVector& b, double angle) {
    CVector axis;
    VecSub(b, a, axis);
    RotateAroundAxis(p, p, a, axis, angle);
}

void RotateAboutEulerDeg(CVector& p, int32_t ax, int32_t ay, int32_t az, const CVector& centre) {
    CMatrix r;
    // This leaves the translation of r unset, which is fine because RotateAbout uses the rotation
    // alone.
    r.SetEulerDeg(ax, ay, az);
    RotateAbout(r, p, centre, p);
}

void MatrixConcat(const CMatrix& a, const CMatrix& b, CMatrix& out) { ConcatFloats(a.m, b.m, out); }

void MatrixConcatValues(const CMatrix& a, const float b[12], CMatrix& out) {
    ConcatFloats(a.m, b, out);
}

void MatrixConcat3(const CMatrix& a, const CMatrix& b, CMatrix& out) {
    RotationConcat3(a.m, b.m, out.m);
}

void RotationConcat3(const float* pA, const float* pB, float* pOut) {
#if defined(__SSE2__)
    // A true result means the product is already in pOut; otherwise the plain computation below
    // supplies it.
    if (RotationProductPairs(pA, pB, pOut)) return;
#endif
    double r[9];
    RotationProduct(pA, pB, r);
    // Stores nine values only, so a translation behind pOut keeps its content.
    for (int k = 0; k < 9; ++k) pOut[k] = ToSingle(r[k]);
}

void Matrix4Concat(const CMatrix4& a, const CMatrix4& b, CMatrix4& out) {
    double r[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            double sum = 0.0;
            // Row of b times column of a, so a acts first here too. The sums go to r, which allows
            // out to be a or b.
            for (int k = 0; k < 4; ++k) sum += double(b.m[4 * row + k]) * a.m[4 * k + col];
            r[4 * row + col] = sum;
        }
    for (int k = 0; k < 16; ++k) out.m[k] = ToSingle(r[k]);
}

// Divides the adjugate by the determinant, so scaled matrices are inverted as well. The
// determinant must not be 0, as the division is not guarded. For a uniform scale of 2 with
// translation (4, 0, 0) the determinant is 8, the diagonal 4 / 8 = 0.5 and the new translation
// (-2, 0, 0).
void InvertMatrix(CMatrix& dst, const CMatrix& src, int32_t bRotationOnly) {
    const float* s = src.m;
    double det = s[0] * (double(s[4]) * s[8] - double(s[7]) * s[5]) -
                 s[3] * (double(s[1]) * s[8] - double(s[7]) * s[2]) +
                 s[6] * (double(s[1]) * s[5] - double(s[4]) * s[2]);
    double adj[9] = {
        double(s[4]) * s[8] - double(s[5]) * s[7], double(s[2]) * s[7] - double(s[1]) * s[8],
        double(s[1]) * s[5] - double(s[2]) * s[4], double(s[5]) * s[6] - double(s[3]) * s[8],
        double(s[0]) * s[8] - double(s[2]) * s[6], double(s[2]) * s[3] - double(s[0]) * s[5],
        double(s[3]) * s[7] - double(s[4]) * s[6], double(s[1]) * s[6] - double(s[0]) * s[7],
        double(s[0]) * s[4] - double(s[1]) * s[3]};
    double r[9];
    for (int k = 0; k < 9; ++k) r[k] = adj[k] / det;
    // Saved before dst is written, so that dst and src may be the same matrix.
    double t[3] = {s[9], s[10], s[11]};
    for (int k = 0; k < 9; ++k) dst.m[k] = ToSingle(r[k]);
    // The translation of dst then keeps its former value.
    if (bRotationOnly) return;
    // The inverse of R·p + t is R⁻¹·p - R⁻¹·t; the double values in r are used, not the stored
    // singles.
    for (int row = 0; row < 3; ++row)
        dst.m[9 + row] =
            ToSingle(-(r[3 * row] * t[0] + r[3 * row + 1] * t[1] + r[3 * row + 2] * t[2]));
}

float MatrixYAngle(const CMatrix& m) {
    float a = m.m[0], b = m.m[6];
    float lengthSq = a * a + b * b;
    // With almost no length left in these two entries the angle has no meaning, and 0 is returned.
    if (double(lengthSq) <= 1e-6) return 0.0f;
    // The approximate inverse root can push the quotient slightly past 1, where acos gives no
    // number.
    double d = std::clamp(double(a) * FastInvSqrt(lengthSq), -1.0, 1.0);
    float angle = float(std::acos(d));
    // acos covers only 0..pi, so the sign of the sine picks the half turn: for 270 degrees a is 0
    // and b is -1, acos gives pi/2 and the result is 2pi - pi/2 = 3pi/2.
    return b < 0 ? kTwoPiF - angle : angle;
}

float MatrixXAngle(const CMatrix& m) {
    float angle = float(std::asin(std::clamp(double(m.m[5]), -1.0, 1.0)));
    return m.m[4] < 0 ? kTwoPiF - angle : angle;
}

// The rows become the side, up and forward axes, with p moved to the origin. upPoint is a
// position, not a direction, and must not lie on the line through p and q, or nothing remains for
// the up axis.
void LookAtMatrix(const CVector& p, const CVector& q, const CVector& upPoint, CMatrix& out) {
    if (LookAtFunction fn = g_lookAtReplacement.load(std::memory_order_acquire)) {
        // The replacement receives q before p, the reverse of this function's own parameters.
        fn(&q, &p, &upPoint, &out);
        return;
    }
    CVector f, u, r;
    UnitDirection(q, p, f);
    VecSub(upPoint, p, u);
    double along = VecDot(u, f);
    // Taking away the part of u along f makes the two perpendicular. That also shortens u, so it
    // is normalised afterwards; the cross product of the two then has unit length by itself.
    StoreWide({u.x - along * f.x, u.y - along * f.y, u.z - along * f.z}, u);
    u.Normalize();
    VecCross(u, f, r);
    const CVector* rows[3] = {&r, &u, &f};
    for (int row = 0; row < 3; ++row) {
        out.m[3 * row] = rows[row]->x;
        out.m[3 * row + 1] = rows[row]->y;
        out.m[3 * row + 2] = rows[row]->z;
        // Minus the row times p takes p to zero: with p = (0, 0, 5) and f = (0, 0, 1) the last
        // entry is -5.
        out.m[9 + row] = ToSingle(-VecDot(*rows[row], p));
    }
}

// Returns the function installed before, so a caller can put it back later; null brings back the
// built-in computation. The exchange pairs with the acquiring load in LookAtMatrix.
LookAtFunction SetLookAtReplacement(LookAtFunction fn) {
    return g_lookAtReplacement.exchange(fn, std::memory_order_acq_rel);
}
