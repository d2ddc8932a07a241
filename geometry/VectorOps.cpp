/*
 * Computes normals, distances, bounds, grid snapping, angle blending and polar conversions, nearly
 * all as functions of their arguments alone. The polar functions share one frame, so
 * VectorFromPolar leads back from the angles of VectorDirToPolar to the direction, within the
 * precision of the approximations. VectorToPolar turns the azimuth for part of the space and is no
 * such inverse there. The state kept here between calls is a small ring of text buffers for each
 * thread, which VectorToText hands out in turn.
 */
#include "geometry/VectorOps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "base/text/Format.h"
#include "base/world/SceneTools.h"
#include "base/math/Numeric.h"
#include "base/math/VectorWide.h"
#include "geometry/AngleTables.h"

namespace {

using std::numbers::pi;

// The comparison is strict, and a NaN component is near nothing.
bool Near(float v, double target) { return std::fabs(v - target) < kVecTolerance; }

// The axis name of a unit axis vector, or none.
const char* AxisName(const CVector& v) {
    struct Axis {
        const char* pName;
        float x, y, z;
    };
    static constexpr Axis kAxes[] = {{"X", 1, 0, 0},   {"-X", -1, 0, 0}, {"Y", 0, 1, 0},
                                     {"-Y", 0, -1, 0}, {"Z", 0, 0, 1},   {"-Z", 0, 0, -1}};
    for (const Axis& a : kAxes)
        if (Near(v.x, a.x) && Near(v.y, a.y) && Near(v.z, a.z)) return a.pName;
    return nullptr;
}

double AzimuthOf(const CVector& v) {
    // With x as the first argument the angle starts at +Z: (1, 0, 0) gives pi/2, and (-1, 0, 0)
    // gives -pi/2, which is raised to 3pi/2.
    double a = std::atan2(double(v.x), double(v.z));
    return a < 0 ? a + 2 * pi : a;
}

// One text buffer per turn; script threads each have their own three.
constexpr int kTextBuffers = 3;
// Just enough for three components of a unit vector with signs: "-1.000000" three times and two
// separators make 31 characters, and the final zero makes 32.
constexpr size_t kTextSize = 32;
thread_local char t_texts[kTextBuffers][kTextSize];
thread_local unsigned t_nNextText = 0;

}  // namespace

float LengthSqF(const CVector& v) {
    return ToSingle(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

// A negative length also turns the vector round. (3, 0, 4) brought to length 10 becomes about (6,
// 0, 8).
void ScaleToLength(CVector& v, float length) {
    v.Normalize();
    StoreWide({double(v.x) * length, double(v.y) * length, double(v.z) * length}, v);
}

CVector& UnitDirection(const CVector& a, const CVector& b, CVector& out) {
    VecSub(a, b, out);
    out.Normalize();
    return out;
}

CVector& TriangleNormal(const CVector& a, const CVector& b, const CVector& c, CVector& out) {
    PlaneNormal(a, b, c, out);
    out.Normalize();
    return out;
}

// The two reversed edges cancel in sign, so (0,0,0), (1,0,0), (0,1,0) give (0, 0, 1). Exchanging b
// and c flips the result, and its length is twice the triangle's area.
CVector& PlaneNormal(const CVector& a, const CVector& b, const CVector& c, CVector& out) {
    return StoreWide(WideCross(WideSub(a, b), WideSub(a, c)), out);
}

CVector& VecMulComponents(const CVector& a, const CVector& b, CVector& out) {
    return StoreWide({double(a.x) * b.x, double(a.y) * b.y, double(a.z) * b.z}, out);
}

void VecNegate(CVector& v) { v = {-v.x, -v.y, -v.z}; }

// Positive when the angle at c between a and b is below 90 degrees, zero when it is right.
float VecDotAbout(const CVector& a, const CVector& b, const CVector& c) {
    return ToSingle(WideDot(WideSub(a, c), WideSub(b, c)));
}

float VecCrossDot(const CVector& a, const CVector& b, const CVector& c) {
    return ToSingle(WideDot(WideCross(WideOf(a), WideOf(b)), WideOf(c)));
}

CVector& VecCombine(const CVector& a, const CVector& b, CVector& out, double s, double t) {
    return StoreWide({s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z}, out);
}

float VecDistance(const CVector& a, const CVector& b) {
    CWideVector d = WideSub(a, b);
    return ToSingle(std::sqrt(WideDot(d, d)));
}

// A zero distance needs no guard: FastInvSqrt(0) is finite, so the point stays at `from`.
void ExtendPoint(const CVector& from, CVector& point, float d) {
    CWideVector w = WideSub(point, from);
    // The factor is 1 + d / distance. A point 4 away moved by 2 gets 1.5 and ends 6 away; a
    // negative d larger than the distance carries it past `from` to the other side.
    double s = 1.0 + d * double(FastInvSqrt(ToSingle(WideDot(w, w))));
    StoreWide({from.x + w.x * s, from.y + w.y * s, from.z + w.z * s}, point);
}

void ExtendXZ(const CVector& from, CVector& point, float d) {
    CVector w = MakeVector(double(point.x) - from.x, 0.0, double(point.z) - from.z);
    double s = 1.0 + d * double(InvLengthXZ(w));
    point.x = ToSingle(from.x + w.x * s);
    point.z = ToSingle(from.z + w.z * s);
}

float InvLengthXZ(const CVector& v) {
    return FastInvSqrt(ToSingle(double(v.x) * v.x + double(v.z) * v.z));
}

void SetEmptyBounds(CVector& min, CVector& max) {
    min = {kEmptyBoundsMin, kEmptyBoundsMin, kEmptyBoundsMin};
    max = {kEmptyBoundsMax, kEmptyBoundsMax, kEmptyBoundsMax};
}

// A full box needs both this and BoundsIncludeMax for each point. A NaN component fails the
// comparison and leaves the bound as it was.
void BoundsIncludeMin(CVector& min, const CVector& point) {
    if (point.x < min.x) min.x = point.x;
    if (point.y < min.y) min.y = point.y;
    if (point.z < min.z) min.z = point.z;
}

void BoundsIncludeMax(CVector& max, const CVector& point) {
    if (point.x > max.x) max.x = point.x;
    if (point.y > max.y) max.y = point.y;
    if (point.z > max.z) max.z = point.z;
}

bool PointsArePlanar(const CVector p[4]) { return VecArePlanar(p[0], p[1], p[2], p[3]); }

std::unique_ptr<CVector> NewVector(float x, float y, float z) {
    return std::make_unique<CVector>(CVector{x, y, z});
}

std::unique_ptr<CVector> CloneVector(const CVector& v) { return std::make_unique<CVector>(v); }

void JitterDirection(CVector& v, float amount) {
    // Separate statements fix the order of the three random draws; as arguments of one call their
    // order would be unspecified.
    double x = v.x + (RandomFraction() - 0.5) * amount;
    double y = v.y + (RandomFraction() - 0.5) * amount;
    double z = v.z + (RandomFraction() - 0.5) * amount;
    v = MakeVector(x, y, z);
    v.Normalize();
}

// In 64 bits, so that -2147483648 on a grid of -1 has a remainder.
void SnapToGrid(CVector& v, int32_t gx, int32_t gy, int32_t gz) {
    auto snap = [](float f, int64_t nGrid) {
        int64_t n = TruncFloat(f);
        // The remainder has the sign of n, so negative values also snap towards zero: on a grid of
        // 5, 17 gives 15 and -17 gives -15.
        return float(nGrid == 0 ? n : n - n % nGrid);
    };
    if (gy == 0) gy = gx;
    if (gz == 0) gz = gx;
    v = {snap(v.x, gx), snap(v.y, gy), snap(v.z, gz)};
}

const char* VectorToText(const CVector& v) {
    // Axis names are string literals, so they take no turn of the buffers and stay valid.
    if (const char* pAxis = AxisName(v)) return pAxis;
    char* pText = t_texts[t_nNextText++ % kTextBuffers];
    BufPrintFN(pText, kTextSize, "%.06f, %.06f, %.06f", double(v.x), double(v.y), double(v.z));
    return pText;
}

void LerpAngleDeg(int32_t* pAngle, int32_t target, float t) {
    int64_t d = int64_t(target) - *pAngle, nBase = *pAngle;
    // Raising the base along with the shortened difference keeps the result from going negative:
    // 10 towards 350 becomes 370 - 20t, which ends at 350 rather than -10. One turn is corrected,
    // so the angles should lie less than a turn and a half apart.
    if (d > 180) {
        d -= 360;
        nBase += 360;
    } else if (d < -180) {
        d += 360;
    }
    *pAngle = RoundToInt(double(nBase) + double(d) * t);
}

double LerpAngleRad(double a, double b, double t) {
    if (a < 0) a += 2 * pi;
    if (b < 0) b += 2 * pi;
    // The angle that lies behind is raised by a turn so that the blend takes the short arc. For
    // 0.1 and 6.2, a becomes about 6.383, the halfway value is 6.292, and the reduction below
    // brings it to about 0.008.
    if (b - a > pi) a += 2 * pi;
    if (b - a < -pi) b += 2 * pi;
    double r = a + t * (b - a);
    // Far-off arguments are brought near in one step rather than by turns.
    if (r > 64 * pi) r = std::fmod(r, 2 * pi);
    while (r > pi) r -= 2 * pi;
    return r;
}

CVector& VectorFromPolar(CVector& out, double azimuth, double elevation, double radius) {
    double cosA, cosE;
    // RadSinCos returns the sine and stores the cosine. An elevation of 0 gives (0, radius, 0)
    // whatever the azimuth, and pi/2 lies in the XZ plane.
    double sinA = RadSinCos(azimuth, &cosA);
    double sinE = RadSinCos(elevation, &cosE);
    out = MakeVector(radius * sinA * sinE, radius * cosE, radius * cosA * sinE);
    return out;
}

// v need not have unit length, since y is divided by the length first.
void VectorDirToPolar(const CVector& v, double* pAzimuth, double* pElevation) {
    *pElevation = FastACos(v.y * double(FastInvSqrt(LengthSqF(v))));
    *pAzimuth = AzimuthOf(v);
}

void VectorDirToPolarF(const CVector& v, float* pAzimuth, float* pElevation) {
    double azimuth, elevation;
    VectorDirToPolar(v, &azimuth, &elevation);
    *pAzimuth = ToSingle(azimuth);
    *pElevation = ToSingle(elevation);
}

// The table index of y / radius lies in -100..100 for every vector but the zero vector, whose
// NaN quotient the clamping rule turns into pi instead of reading outside the table.
void VectorToPolar(const CVector& v, double* pAzimuth, double* pElevation, double* pRadius) {
    long double lx = v.x, ly = v.y, lz = v.z;
    // The elevation is looked up by the cosine in steps of 0.01, so ratios of 0.504 and 0.5 both
    // use index 50 and give the same angle.
    long double radius = std::sqrt(lx * lx + ly * ly + lz * lz);
    *pRadius = double(radius);
    *pElevation = ArcCosOfIndex(RoundToInt(double(100 * ly / radius)));
    double azimuth = std::atan2(double(v.x), double(v.z));
    // The integer view of the float is zero or negative for +0, -0 and negative numbers alike. (1,
    // 0, -1) has 3pi/4 and becomes 7pi/4; (0, 0, -1) has pi and becomes 0.
    if (std::bit_cast<int32_t>(v.z) <= 0) azimuth += v.x > 0 ? pi : -pi;
    *pAzimuth = azimuth < 0 ? azimuth + 2 * pi : azimuth;
}

void VectorToPolarF(const CVector& v, float* pAzimuth, float* pElevation, float* pRadius) {
    double azimuth, elevation, radius;
    VectorToPolar(v, &azimuth, &elevation, &radius);
    *pAzimuth = ToSingle(azimuth);
    *pElevation = ToSingle(elevation);
    *pRadius = ToSingle(radius);
}

void PolarCamera(const CVector& centre, CVector& position, CVector& target, CVector& up,
                 float azimuth, float elevation, float radius) {
    // The centre is copied first, so it may be the same object as target or position. The up point
    // comes last because it is derived from both.
    CVector c = centre, offset;
    VectorFromPolar(offset, azimuth, elevation, radius);
    target = c;
    VecAdd(c, offset, position);
    CameraTargetAndUp(position, target, up, 6.0);
}
