#pragma once

#include "base/math/Vector.h"

// Vector arithmetic in double, for the vector helpers of base and the geometry: the sources are
// widened, combined, and the result is rounded to float once when stored.

struct CWideVector {
    double x, y, z;
};

inline CWideVector WideOf(const CVector& v) { return {v.x, v.y, v.z}; }
inline CWideVector WideSub(const CVector& a, const CVector& b) {
    return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z};
}
inline CWideVector WideCross(const CWideVector& a, const CWideVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double WideDot(const CWideVector& a, const CWideVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline CVector& StoreWide(const CWideVector& w, CVector& out) {
    out = MakeVector(w.x, w.y, w.z);
    return out;
}
