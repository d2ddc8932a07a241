#pragma once

#include <cstdint>
#include <memory>

#include "base/math/Vector.h"

// The vector operations of the geometry on base's CVector (whose own helpers stay in
// base/math/Vector.h, for the runtime below us uses them). Components are combined in double and
// rounded to float when stored; the output may be one of the inputs.

// x² + y² + z² as a float (CVector::LengthSq keeps extended precision for the script
// functions).
float LengthSqF(const CVector& v);

// Normalised through FastInvSqrt, then scaled; a zero vector stays zero.
void ScaleToLength(CVector& v, float length);
// out = normalised (a - b).
CVector& UnitDirection(const CVector& a, const CVector& b, CVector& out);
// out = normalised ((a - b) x (a - c)); zero for a degenerate triangle.
CVector& TriangleNormal(const CVector& a, const CVector& b, const CVector& c, CVector& out);
// out = (a - b) x (a - c), not normalised.
CVector& PlaneNormal(const CVector& a, const CVector& b, const CVector& c, CVector& out);
CVector& VecMulComponents(const CVector& a, const CVector& b, CVector& out);
void VecNegate(CVector& v);
// (a - c) · (b - c).
float VecDotAbout(const CVector& a, const CVector& b, const CVector& c);
// (a x b) · c.
float VecCrossDot(const CVector& a, const CVector& b, const CVector& c);
// out = s a + t b.
CVector& VecCombine(const CVector& a, const CVector& b, CVector& out, double s, double t);
float VecDistance(const CVector& a, const CVector& b);
// Moves point away from `from` by d along their direction (towards it for a negative d).
void ExtendPoint(const CVector& from, CVector& point, float d);
// The same in the ground plane; y is kept.
void ExtendXZ(const CVector& from, CVector& point, float d);
// 1 / the XZ length, by FastInvSqrt.
float InvLengthXZ(const CVector& v);

// An empty bounds: the first point included sets both corners.
inline constexpr float kEmptyBoundsMin = 3.4028235e38f;
inline constexpr float kEmptyBoundsMax = -3.4028235e38f;
void SetEmptyBounds(CVector& min, CVector& max);
void BoundsIncludeMin(CVector& min, const CVector& point);
void BoundsIncludeMax(CVector& max, const CVector& point);

// VecArePlanar on p[0..3], p[3] the reference.
bool PointsArePlanar(const CVector p[4]);

std::unique_ptr<CVector> NewVector(float x, float y, float z);
std::unique_ptr<CVector> CloneVector(const CVector& v);

// Adds (RandomFraction() - 0.5) x amount to x, y and z in this order, then normalises.
void JitterDirection(CVector& v, float amount);
// Each component truncated towards zero and then to a multiple of its grid; a zero gy or gz
// takes gx, and a zero grid leaves the truncated value.
void SnapToGrid(CVector& v, int32_t gx, int32_t gy, int32_t gz);

// "X", "-X", ..., "-Z" for a unit axis within the tolerance, else "%.06f, %.06f, %.06f" in one
// of three buffers of the calling thread, used in turn: a text lives until the third following
// call on the same thread. Longer texts are cut and end in ">" and a newline.
const char* VectorToText(const CVector& v);

// Moves *pAngle (whole degrees) towards target by t along the shorter way; the result is not
// reduced to 0..359 (350 towards 10 by 0.5 gives 360).
void LerpAngleDeg(int32_t* pAngle, int32_t target, float t);
// From a towards b by t along the shorter way, in radians; the result is at most pi.
double LerpAngleRad(double a, double b, double t);

// Azimuth from +Z towards +X, elevation from +Y; sines and cosines from RadSinCos.
CVector& VectorFromPolar(CVector& out, double azimuth, double elevation, double radius);
// Azimuth atan2(x, z) in 0..2pi, elevation by FastACos.
void VectorDirToPolar(const CVector& v, double* pAzimuth, double* pElevation);
void VectorDirToPolarF(const CVector& v, float* pAzimuth, float* pElevation);
// The azimuth is turned by pi where z <= 0 (-0 included): the form spherical texture mapping
// relies on. The radius is taken in extended precision.
void VectorToPolar(const CVector& v, double* pAzimuth, double* pElevation, double* pRadius);
void VectorToPolarF(const CVector& v, float* pAzimuth, float* pElevation, float* pRadius);
// A camera on the sphere about centre: target = centre, position from the polar angles, the up
// point as the camera helpers set it at distance 6.
void PolarCamera(const CVector& centre, CVector& position, CVector& target, CVector& up,
                 float azimuth, float elevation, float radius);
