#pragma once

#include <cstdint>

#include "geometry/Matrix.h"

// Rotations as quaternions x, y, z, w (w the scalar part), converted with the handedness of
// CMatrix. Quaternions need not be of unit length. Interpolation takes its sines and arc
// cosines from the angle tables.
struct CQuaternion {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};

// The thresholds of QuaternionSlerp on the cosine of the angle between the two rotations. They
// are the values whose low 32 bits are zero: a comparison of the upper halves of the doubles
// gives the same answers.
inline constexpr double kSlerpTableBelow = 0.994999885559082;
inline constexpr double kSlerpLinearBelow = 0.9985966682434082;
// Beyond this |cosine| QuaternionSlerpSpin interpolates linearly.
inline constexpr double kSlerpSpinLinearAbove = 0.9949999;

void MatrixToQuaternion(CQuaternion& q, const CMatrix& m);
// Rotation only; the translation is kept.
void QuaternionToMatrix(const CQuaternion& q, CMatrix& m);
// The same on bare rotations (nine floats, row by row) kept apart from any translation.
void RotationToQuaternion(CQuaternion& q, const float* pRot);
void QuaternionToRotation(const CQuaternion& q, float* pRot);

// From q1 towards q2 by t along the shorter way. When the two are too close to tell apart
// (cosine at or above kSlerpLinearBelow, also NaN) nothing is written and the answer is null:
// the caller keeps its rotation. Otherwise the answer is &out, which may be q1 or q2.
CQuaternion* QuaternionSlerp(const CQuaternion& q1, const CQuaternion& q2, CQuaternion& out,
                             double t);
// The same from the identity rotation (0, 0, 0, 1).
CQuaternion* QuaternionSlerpFromIdentity(const CQuaternion& q, CQuaternion& out, double t);
// A bare rotation (nine floats) turned by the slerp of its own quaternion (or of the identity,
// with bFromIdentity) towards q by t, and converted back; false, with the rotation untouched,
// where QuaternionSlerp has no result.
bool SlerpRotationTowards(float* pRot, const CQuaternion& q, double t, bool bFromIdentity);
// The same from the identity towards the rotation's own quaternion.
bool SlerpRotationFromIdentity(float* pRot, double t);
// From q1 to q2 by t with whole extra half turns (spins·pi) on the way.
void QuaternionSlerpSpin(const CQuaternion& q1, const CQuaternion& q2, CQuaternion& out,
                         int32_t spins, double t);

// The table sine, the index rounded from 100 x in single precision.
double TableSin(double x);
