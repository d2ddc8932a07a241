#include "geometry/AngleTables.h"

#include <algorithm>
#include <numbers>

#include "base/math/Numeric.h"
#include "base/math/Vector.h"

namespace {

using std::numbers::pi;

// Brings an index into 0..nTurn by whole turns, as repeated adding (below 0) and subtracting
// (above nTurn) would, without a loop whose length depends on the argument.
int32_t WrapIndex(int32_t i, int32_t nTurn) {
    if (i < 0) {
        i %= nTurn;
        return i < 0 ? i + nTurn : i;
    }
    if (i > nTurn) return (i - 1) % nTurn + 1;
    return i;
}

// The quarter-wave rule on an index of the radian table; bLowerBounds gives the quarter points
// 157 and 314 to the range below them.
double QuarterWave(int32_t i, bool bLowerBounds, double* pCos) {
    const double* T = RadSineTable;
    i = WrapIndex(i, kFullTurn);
    int nEnd1 = bLowerBounds ? kQuarterTurn + 1 : kQuarterTurn;
    int nEnd2 = bLowerBounds ? kHalfTurn + 1 : kHalfTurn;
    if (i < nEnd1) {
        *pCos = T[kQuarterTurn - i];
        return T[i];
    }
    if (i < nEnd2) {
        *pCos = -T[i - kQuarterTurn];
        return T[kHalfTurn - i];
    }
    if (i < kThreeQuarterTurn) {
        *pCos = -T[kThreeQuarterTurn - i];
        return -T[i - kHalfTurn];
    }
    *pCos = T[i - kThreeQuarterTurn];
    return -T[kFullTurn - i];
}

}  // namespace

double RadSinCos(double angle, double* pCos) {
    return QuarterWave(RoundToInt(100.0 * angle), false, pCos);
}

double RadSinCosOfIndex(int32_t i, double* pCos) { return QuarterWave(i, false, pCos); }

double FastSinCos(double angle, double* pCos) {
    return QuarterWave(RoundFloatToInt(ToSingle(angle * 100.0)), true, pCos);
}

double DegSinCos(int32_t degrees, double* pCos) {
    const double* D = DegSineTable;
    int32_t a = WrapIndex(degrees, 360);
    if (a <= 90) {
        *pCos = D[90 - a];
        return D[a];
    }
    if (a <= 180) {
        *pCos = -D[a - 90];
        return D[180 - a];
    }
    if (a < 270) {
        *pCos = -D[270 - a];
        return -D[a - 180];
    }
    *pCos = D[a - 270];
    return -D[360 - a];
}

double ArcCosOfIndex(int32_t i) {
    if (i >= 100) return 0.0;
    if (i >= 0) return ArcCosineTable[i];
    if (i > -100) return 0.5 * pi + ArcSineTable[-i];
    return pi;
}

// Products beyond the int range would round to -2^31 and answer pi for a large positive x.
double FastACos(double x) {
    float index = std::clamp(ToSingle(x * 100.0), -200.0f, 200.0f);
    return ArcCosOfIndex(RoundFloatToInt(index));
}
