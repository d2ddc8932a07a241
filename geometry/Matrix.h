#pragma once

#include <cstdint>
#include <memory>

#include "base/math/Vector.h"

// The one affine transform of the world: a 3 × 3 rotation in row-major order (m[0..8]) and a
// translation (m[9..11]). A point transforms as p' = R·p + t. Elementary rotations fix the
// handedness of every rotation here:
//   about X: (1, 0, 0), (0, c, s), (0, -s, c)
//   about Y: (c, 0, -s), (0, 1, 0), (s, 0, c)
//   about Z: (c, s, 0), (-s, c, 0), (0, 0, 1)
// Sines and cosines come from the angle tables (RadSinCos for radians, DegSinCos for whole
// degrees), never from the library. Products are taken in double and rounded to float once.
//
// "Full" operations write all twelve floats (a set translation is zero); the others touch only
// the rotation and keep the translation as it is.
struct CMatrix {
    float m[12] = {};

    void SetIdentity();

    void SetRotationXRadFull(double angle);
    void SetRotationXRad(double angle);
    void SetRotationYRadFull(double angle);
    void SetRotationYRad(double angle);
    void SetRotationZRadFull(double angle);
    void SetRotationZRad(double angle);
    void SetRotationXDegFull(int32_t degrees);
    void SetRotationXDeg(int32_t degrees);
    void SetRotationYDegFull(int32_t degrees);
    void SetRotationYDeg(int32_t degrees);
    void SetRotationZDegFull(int32_t degrees);
    void SetRotationZDeg(int32_t degrees);

    // M <- R_axis·M: the new rotation applies after the existing transform. Only the two rows
    // (and, in the full forms, the two translation components) that change are written.
    void RotateXRadFull(double angle);
    void RotateXDegFull(int32_t degrees);
    void RotateYRadFull(double angle);
    void RotateYRad(double angle);
    void RotateYDegFull(int32_t degrees);
    void RotateYDeg(int32_t degrees);
    void RotateZRadFull(double angle);
    void RotateZRad(double angle);
    void RotateZDegFull(int32_t degrees);
    void RotateZDeg(int32_t degrees);

    // About X, then Y, then Z (R = R_z·R_y·R_x); zero angles are skipped, all zero gives the
    // identity rotation. Rotation only.
    void SetEulerDeg(int32_t ax, int32_t ay, int32_t az);
    // The same for the whole matrix; the translation becomes the position.
    void SetEulerDegT(const CVector& position, int32_t ax, int32_t ay, int32_t az);
    // SetEulerDeg in radians.
    void SetRotationRad(double ax, double ay, double az);
    // The whole matrix; the translation is the position when one is given, else zero.
    void SetEulerRad(const CVector* pPosition, double ax, double ay, double az);
    // The closed form of R_x(a)·R_y(b)·R_z(c), which applies Z first: the reverse order of
    // SetEulerDeg, kept apart on purpose. Rotation only.
    void SetEulerXYZRad(double a, double b, double c);
    void SetEulerXYZDeg(int32_t a, int32_t b, int32_t c);

    // About an axis of any length (normalised by FastInvSqrt); the whole matrix.
    void SetAnyAxisRotationRad(const CVector& axis, double angle);
    void SetAnyAxisRotationDeg(const CVector& axis, int32_t degrees);
    // About a unit axis taken as given; rotation only.
    void SetAxisRotationRad(const CVector& axis, double angle);
    void SetAxisRotationDeg(const CVector& axis, int32_t degrees);

    // t = t + v.
    void Translate(const CVector& v);
    // Row i of the rotation and translation component i times s's component i: scales the
    // result of the transform.
    void Scale(const CVector& s);
};

// Sixteen floats, row-major; the fourth row gives the homogeneous divisor.
struct CMatrix4 {
    float m[16] = {};
};

// A heap identity matrix.
std::unique_ptr<CMatrix> NewIdentityMatrix();

// v = R·v + t. The vector type lives below the geometry and cannot know the matrix, so these
// three are free functions rather than members of CVector.
void Transform(CVector& v, const CMatrix& m);
// v = R·v: directions and normals.
void Rotate(CVector& v, const CMatrix& m);
// v = Rᵀ·v: the inverse of a pure rotation.
void RotateInverse(CVector& v, const CMatrix& m);
// dst = R·src + t; dst may be src.
CVector& TransformPoint(CVector& dst, const CVector& src, const CMatrix& m);
CVector& TransformXYZ(CVector& dst, const CMatrix& m, float x, float y, float z);
// The bounds become those of the eight transformed corners.
void TransformBounds(CVector& min, CVector& max, const CMatrix& m);
// Each component = row i·(v, 1), divided by w = row 3·(v, 1) unless w is 0.
void TransformHomogeneous(CVector& v, const CMatrix4& m);

// out = R_axis(angle)·(p - centre) + centre, the axis normalised; out may be p.
CVector& RotateAroundAxis(const CVector& p, CVector& out, const CVector& centre,
                          const CVector& axis, double angle);
CVector& RotateAroundAxisDeg(const CVector& p, CVector& out, const CVector& centre,
                             const CVector& axis, int32_t degrees);
// About the line from a to b.
void RotateAroundLine(CVector& p, const CVector& a, const CVector& b, double angle);
// p = R·(p - centre) + centre with R from SetEulerDeg.
void RotateAboutEulerDeg(CVector& p, int32_t ax, int32_t ay, int32_t az, const CVector& centre);

// out = the transform that applies a first, then b; out may be a or b.
void MatrixConcat(const CMatrix& a, const CMatrix& b, CMatrix& out);
// Rotations only: R_out = R_b·R_a; out may be a or b, its translation is kept.
void MatrixConcat3(const CMatrix& a, const CMatrix& b, CMatrix& out);
// The same on bare rotations (nine floats, row by row) kept apart from any translation.
void RotationConcat3(const float* pA, const float* pB, float* pOut);
// MatrixConcat with b given as its twelve values.
void MatrixConcatValues(const CMatrix& a, const float b[12], CMatrix& out);
// out = b·a, a first as in MatrixConcat; out may be a or b.
void Matrix4Concat(const CMatrix4& a, const CMatrix4& b, CMatrix4& out);
// dst's rotation = the inverse of src's (adjugate over determinant); with bRotationOnly 0 the
// translation becomes -R_dst·t_src, otherwise dst's own is kept. A singular matrix is not
// detected: callers pass rigid transforms. dst may be src.
void InvertMatrix(CMatrix& dst, const CMatrix& src, int32_t bRotationOnly);

// The heading of the view about Y in 0..2pi, from m[0] and m[6]; 0 when both are (nearly) 0.
float MatrixYAngle(const CMatrix& m);
// The pitch asin(m[5]), taken from 2pi where m[4] < 0; m[5] is clamped to -1..1 first, so rounding
// in a composed rotation cannot give NaN.
float MatrixXAngle(const CMatrix& m);

// The view transform from p towards q: rotation rows r, u, f with f the unit direction from p
// to q and u the up point's direction made perpendicular to it; p becomes the origin. The up
// point is a point, not a direction.
void LookAtMatrix(const CVector& p, const CVector& q, const CVector& upPoint, CMatrix& out);
// The renderer plug-in's own view transform, called with (q, p, upPoint, out) while set.
using LookAtFunction = void (*)(const CVector* pQ, const CVector* pP, const CVector* pUpPoint,
                                CMatrix* pOut);
// Installs the replacement (null clears it) and returns the one it replaces. Set and cleared by
// the plug-in's binding on the main thread at start-up and shut-down.
LookAtFunction SetLookAtReplacement(LookAtFunction fn);
