#pragma once

// Conversions and divisions on the hot paths of the pose and the quaternions, each the same to
// the bit as its plain form (RoundToInt, ToSingle, the division), the reference of the tests.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/math/Numeric.h"
#include "base/math/Vector.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// RoundToInt without the library call: the processor's conversion rounds to nearest with ties
// to even (the program never leaves that mode) and gives the integer indefinite for NaN and
// out-of-range values, as RoundToInt does.
inline int32_t RoundIndex(double x) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(x));
#else
    return RoundToInt(x);
#endif
}

#if defined(__SSE2__)
// The plain conversion of both lanes, which rounds values just beyond the float range to
// FLT_MAX; over collects the lanes where ToSingle would give infinity instead, so that a caller
// converting many values checks once at the end and takes the plain path in that rare case.
inline __m128 ToSinglePairUnchecked(__m128d x, __m128d& over) {
    const __m128d max = _mm_set1_pd(std::numeric_limits<float>::max());
    over = _mm_or_pd(over, _mm_cmpgt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), x), max));
    return _mm_cvtpd_ps(x);
}

// R_b·R_a for rotations of nine floats, row by row, each element summed in the plain order
// ((b_r0·a_0c + b_r1·a_1c) + b_r2·a_2c) in double: columns 0 and 1 of a row as one pair, column 2
// of rows 0 and 1 as another. False, with nothing written, when an element leaves the float
// range (the caller then takes the plain path); out may be a or b.
[[gnu::always_inline]] inline bool RotationProductPairs(const float* pA, const float* pB,
                                                        float* pOut) {
    // Two scalar loads, not one pair load: a rotation just stored in pairs would make a pair
    // load across two stores wait for both.
    auto two = [](const float* p) { return _mm_setr_pd(p[0], p[1]); };
    const __m128d a0 = two(pA), a1 = two(pA + 3), a2 = two(pA + 6);
    auto row = [&](const float* b) {
        return _mm_add_pd(
            _mm_add_pd(_mm_mul_pd(_mm_set1_pd(b[0]), a0), _mm_mul_pd(_mm_set1_pd(b[1]), a1)),
            _mm_mul_pd(_mm_set1_pd(b[2]), a2));
    };
    const __m128d r0 = row(pB), r1 = row(pB + 3), r2 = row(pB + 6);
    const __m128d c01 =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_setr_pd(pB[0], pB[3]), _mm_set1_pd(pA[2])),
                              _mm_mul_pd(_mm_setr_pd(pB[1], pB[4]), _mm_set1_pd(pA[5]))),
                   _mm_mul_pd(_mm_setr_pd(pB[2], pB[5]), _mm_set1_pd(pA[8])));
    const double c2 = double(pB[6]) * pA[2] + double(pB[7]) * pA[5] + double(pB[8]) * pA[8];
    __m128d over = _mm_setzero_pd();
    const __m128 f0 = ToSinglePairUnchecked(r0, over), f1 = ToSinglePairUnchecked(r1, over);
    const __m128 f2 = ToSinglePairUnchecked(r2, over);
    const __m128 fc = ToSinglePairUnchecked(_mm_setr_pd(_mm_cvtsd_f64(c01), c2), over);
    const __m128 fc1 = ToSinglePairUnchecked(_mm_unpackhi_pd(c01, c01), over);
    if (_mm_movemask_pd(over) != 0) return false;
    _mm_storel_pi(reinterpret_cast<__m64*>(pOut), f0);
    pOut[2] = _mm_cvtss_f32(fc);
    _mm_storel_pi(reinterpret_cast<__m64*>(pOut + 3), f1);
    pOut[5] = _mm_cvtss_f32(fc1);
    _mm_storel_pi(reinterpret_cast<__m64*>(pOut + 6), f2);
    pOut[8] = _mm_cvtss_f32(_mm_shuffle_ps(fc, fc, 1));
    return true;
}
#endif

// ToSingle of nine doubles just computed, converted in pairs and checked once for the float
// range; out of it, each is converted the plain way.
inline void StoreSinglePairs9(const double* r, float* pOut) {
#if defined(__SSE2__)
    __m128d over = _mm_setzero_pd();
    const __m128 f0 = ToSinglePairUnchecked(_mm_setr_pd(r[0], r[1]), over);
    const __m128 f2 = ToSinglePairUnchecked(_mm_setr_pd(r[2], r[3]), over);
    const __m128 f4 = ToSinglePairUnchecked(_mm_setr_pd(r[4], r[5]), over);
    const __m128 f6 = ToSinglePairUnchecked(_mm_setr_pd(r[6], r[7]), over);
    const __m128 f8 = ToSinglePairUnchecked(_mm_set_sd(r[8]), over);
    if (_mm_movemask_pd(over) == 0) {
        _mm_storel_pi(reinterpret_cast<__m64*>(pOut), f0);
        _mm_storel_pi(reinterpret_cast<__m64*>(pOut + 2), f2);
        _mm_storel_pi(reinterpret_cast<__m64*>(pOut + 4), f4);
        _mm_storel_pi(reinterpret_cast<__m64*>(pOut + 6), f6);
        pOut[8] = _mm_cvtss_f32(f8);
        return;
    }
#endif
    for (int k = 0; k < 9; ++k) pOut[k] = ToSingle(r[k]);
}

// qa = a / d and qb = b / d in one division where the processor divides pairs; each quotient
// is correctly rounded either way.
inline void DividePair(double a, double b, double d, double& qa, double& qb) {
#if defined(__SSE2__)
    const __m128d q = _mm_div_pd(_mm_setr_pd(a, b), _mm_set1_pd(d));
    qa = _mm_cvtsd_f64(q);
    qb = _mm_cvtsd_f64(_mm_unpackhi_pd(q, q));
#else
    qa = a / d;
    qb = b / d;
#endif
}
