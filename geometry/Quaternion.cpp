/*
 * Converts between rotations and quaternions and interpolates between them. The inline helpers do
 * the work, and the public functions wrap them for matrices, bare rotations and quaternions. A
 * slerp takes the cosine between its inputs, picks two weights from the angle tables or linearly,
 * and blends. Turning a bare rotation chains all three stages: to a quaternion, slerp, and back.
 */
#include "geometry/Quaternion.h"

#include <cmath>
#include <numbers>

#include "base/math/Numeric.h"
#include "base/math/Vector.h"
#include "geometry/AngleTables.h"
#include "geometry/FastConvert.h"

namespace {

// The first quarter, where every slerp index lies, is the table itself; the index 157 reads the
// same entry through either quarter.
double SineOfIndex(int32_t i) {
    // The unsigned cast turns a negative index into a large one, so a single comparison sends
    // everything outside the first quarter to RadSinCosOfIndex.
    if (uint32_t(i) <= uint32_t(kQuarterTurn)) return RadSineTable[i];
    double c;
    return RadSinCosOfIndex(i, &c);
}

double Dot(const CQuaternion& a, const CQuaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

struct CWeights {
    double w1;
    double w2;
};

// The weights of q1 and q2 for a cosine c >= 0, or false when the two are too close.
[[gnu::always_inline]] inline bool SlerpWeights(double c, double t, CWeights& weights) {
    // For c = 0.5 and t = 0.5, entry 50 gives a theta of about 1.05, and both sine indices round
    // to 52, so both weights are about 0.57.
    if (c < kSlerpTableBelow) {
        // 0 <= c < 0.995 keeps both indices inside their tables.
        double theta = ArcCosineTable[RoundIndex(100.0 * c)];
        double sinTheta = RadSineTable[RoundIndex(100.0 * theta)];
        int32_t i = RoundIndex(100.0 * (theta - t * theta));
        // Index 0 means the rest of the way rounds to nothing. At t = 1 this is always so, and the
        // linear weights 0 and 1 then give q2 exactly.
        if (i != 0) {
            DividePair(SineOfIndex(i), SineOfIndex(RoundIndex(100.0 * t * theta)), sinTheta,
                       weights.w1, weights.w2);
            return true;
        }
    } else if (!(c < kSlerpLinearBelow)) {
        return false;
    }
    weights = {1.0 - t, t};
    return true;
}

// out = w1·q1 + w2·q2; out may be q1 or q2.
void Blend(const CQuaternion& q1, const CQuaternion& q2, const CWeights& wt, CQuaternion& out) {
    // All four components are computed before the assignment, which is what lets out be one of the
    // inputs.
    out = {wt.w1 * q1.x + wt.w2 * q2.x, wt.w1 * q1.y + wt.w2 * q2.y, wt.w1 * q1.z + wt.w2 * q2.z,
           wt.w1 * q1.w + wt.w2 * q2.w};
}

// The conversions and the slerp live here once, so that the public forms and the turns of
// bare rotations below share them and the compiler keeps the turns' quaternions in registers.
[[gnu::always_inline]] inline CQuaternion QuatFromRotation(const float* pRot) {
    auto at = [&](int row, int col) { return double(pRot[3 * row + col]); };
    double trace = at(0, 0) + at(1, 1) + at(2, 2);
    if (trace > 0) {
        // s is 1 / sqrt(trace + 1), so w is half that root. The identity has trace 3, which gives
        // s = 0.5, w = 1 and zeros for the rest.
        double s = FastInvSqrt(ToSingle(trace + 1.0));
        return {0.5 * s * (at(1, 2) - at(2, 1)), 0.5 * s * (at(2, 0) - at(0, 2)),
                0.5 * s * (at(0, 1) - at(1, 0)), 0.5 / s};
    }
    // The largest diagonal element; a tie keeps the earlier.
    int i = 0;
    if (at(1, 1) > at(0, 0)) i = 1;
    if (at(2, 2) > at(i, i)) i = 2;
    int j = (i + 1) % 3, k = (i + 2) % 3;
    // Starting from the largest diagonal element keeps the root away from 0. A half turn about x
    // has the diagonal 1, -1, -1, so the sum is 4, s is 0.5 and x becomes 1.
    double s = FastInvSqrt(ToSingle(at(i, i) - (at(j, j) + at(k, k)) + 1.0));
    double v[3];
    v[i] = 0.5 / s;
    v[j] = 0.5 * s * (at(j, i) + at(i, j));
    v[k] = 0.5 * s * (at(k, i) + at(i, k));
    return {v[0], v[1], v[2], 0.5 * s * (at(j, k) - at(k, j))};
}

[[gnu::always_inline]] inline void RotationFromQuat(const CQuaternion& q, float* pRot) {
    double x = q.x, y = q.y, z = q.z, w = q.w;
    // Dividing by the squared length lets q have any length except 0.
    double l = 2.0 / (x * x + y * y + z * z + w * w);
    double r[9] = {1.0 - l * (y * y + z * z), l * (x * y + w * z),       l * (x * z - w * y),
                   l * (x * y - w * z),       1.0 - l * (x * x + z * z), l * (y * z + w * x),
                   l * (x * z + w * y),       l * (y * z - w * x),       1.0 - l * (x * x + y * y)};
    StoreSinglePairs9(r, pRot);
}

[[gnu::always_inline]] inline bool Slerp(const CQuaternion& q1, const CQuaternion& q2,
                                         CQuaternion& out, double t) {
    double c = Dot(q1, q2);
    // q and -q are the same rotation, so a negative cosine means the other sign is nearer.
    // Negating the weight has that effect without changing q2.
    bool bOpposite = c < 0;
    CWeights wt;
    if (!SlerpWeights(bOpposite ? -c : c, t, wt)) return false;
    if (bOpposite) wt.w2 = -wt.w2;
    Blend(q1, q2, wt, out);
    return true;
}

constexpr CQuaternion kIdentity{0.0, 0.0, 0.0, 1.0};

}  // namespace

void MatrixToQuaternion(CQuaternion& q, const CMatrix& m) { RotationToQuaternion(q, m.m); }

void QuaternionToMatrix(const CQuaternion& q, CMatrix& m) { QuaternionToRotation(q, m.m); }

void RotationToQuaternion(CQuaternion& q, const float* pRot) { q = QuatFromRotation(pRot); }

void QuaternionToRotation(const CQuaternion& q, float* pRot) { RotationFromQuat(q, pRot); }

CQuaternion* QuaternionSlerp(const CQuaternion& q1, const CQuaternion& q2, CQuaternion& out,
                             double t) {
    return Slerp(q1, q2, out, t) ? &out : nullptr;
}

CQuaternion* QuaternionSlerpFromIdentity(const CQuaternion& q, CQuaternion& out, double t) {
    return QuaternionSlerp(kIdentity, q, out, t);
}

bool SlerpRotationTowards(float* pRot, const CQuaternion& q, double t, bool bFromIdentity) {
    CQuaternion out;
    // The rotation is read in full before anything is written back, so the same nine floats can
    // serve as input and output.
    if (!Slerp(bFromIdentity ? kIdentity : QuatFromRotation(pRot), q, out, t)) return false;
    RotationFromQuat(out, pRot);
    return true;
}

bool SlerpRotationFromIdentity(float* pRot, double t) {
    CQuaternion out;
    if (!Slerp(kIdentity, QuatFromRotation(pRot), out, t)) return false;
    RotationFromQuat(out, pRot);
    return true;
}

void QuaternionSlerpSpin(const CQuaternion& q1, const CQuaternion& q2, CQuaternion& out,
                         int32_t spins, double t) {
    double c = Dot(q1, q2);
    double a = std::fabs(c);
    CWeights wt{1.0 - t, t};
    // Near a cosine of 1 sinTheta would be a divisor close to 0, so the linear weights stay and
    // spins has no effect.
    if (!(a > kSlerpSpinLinearAbove)) {
        double theta = FastACos(a);
        // With spins = 1 and t = 1, phi is pi + theta: the first weight is about 0 and the second
        // about -1, which is q2 with its sign turned, the same rotation.
        double phi = t * (spins * std::numbers::pi + theta);
        double sinTheta = TableSin(theta);
        wt = {TableSin(theta - phi) / sinTheta, TableSin(phi) / sinTheta};
    }
    // A cosine of exactly 0 flips the sign here, while Slerp leaves it alone.
    if (c <= 0) wt.w2 = -wt.w2;
    Blend(q1, q2, wt, out);
}

double TableSin(double x) { return SineOfIndex(RoundFloatToInt(ToSingle(100.0 * x))); }
