/*
 * Supplies number conversions, roots, memory fills and two random generators. Conversions first
 * round in floating point, then pass through ToInt32 or ToInt64, which replace values that a plain
 * cast could not represent. The inverse square roots refine a table seed with NewtonStep. Each
 * generator keeps its seed in a global atomic: pure step functions compute the next value, and
 * thin wrappers load the seed, step it and store it. TickNow supplies the clock value that
 * disturbs both seeds.
 */
#include "base/math/Numeric.h"

#include <atomic>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/threads/Clock.h"

namespace {

constexpr int32_t kIntIndefinite = std::numeric_limits<int32_t>::min();
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;
constexpr uint32_t kTickRandomMultiplier = 214013u;
constexpr uint32_t kTickRandomIncrement = 2531011u;
constexpr long double kFractionMultiplier = 997.0L;

// The processor's conversion stores this "integer indefinite" for NaN and out-of-range values.
int32_t ToInt32(double whole) {
    // The argument is already whole, so the inclusive upper bound is exact. NaN fails both
    // comparisons and falls through to the indefinite value.
    if (whole >= -2147483648.0 && whole <= 2147483647.0) return int32_t(whole);
    return kIntIndefinite;
}

int64_t ToInt64(long double whole) {
    // The upper bound is exclusive because 2^63 itself does not fit.
    if (whole >= -9223372036854775808.0L && whole < 9223372036854775808.0L) return int64_t(whole);
    return std::numeric_limits<int64_t>::min();
}

template <class T>
T NewtonStep(T x, T y) {
    // One Newton iteration towards 1/sqrt(x): for x = 4 and y = 0.4 it gives 0.4 * (3 - 0.64) *
    // 0.5 = 0.472, closer to 0.5.
    return y * (T(3) - x * y * y) * T(0.5);
}

// Atomic, so that a race can lose a step but never leave a half-written seed.
std::atomic<uint32_t> g_nTickRandom{kTickRandomStart};
std::atomic<double> g_fractionRandom{kFractionRandomStart};
std::atomic<ETickSource> g_tickSource{ETickSource::TickCount};

}  // namespace

const uint8_t numeric::kInvSqrtSeeds[128] = {
#include "base/math/InvSqrtTable.inc"
};

// ---- conversions ----

int32_t TruncDouble(double x) {
    return ToInt32(std::trunc(x));
}
int32_t TruncFloat(float x) {
    return ToInt32(std::trunc(double(x)));
}
void TruncDoubleTo(double x, int32_t* pResult) {
    *pResult = TruncDouble(x);
}
void TruncFloatTo(float x, int32_t* pResult) {
    *pResult = TruncFloat(x);
}

// The program never leaves round-to-nearest, so nearbyint rounds ties to even.
int32_t RoundToInt(double x) {
    return ToInt32(std::nearbyint(x));
}
int32_t RoundFloatToInt(float x) {
    return RoundToInt(double(x));
}
int32_t RoundDoubleTo(const double* px) {
    return RoundToInt(*px);
}
void RoundDoubleToPtr(double x, int32_t* pResult) {
    *pResult = RoundToInt(x);
}
void RoundFloatToPtr(float x, int32_t* pResult) {
    *pResult = RoundToInt(double(x));
}
void RoundFloatToMember(float x, int32_t* pMember) {
    *pMember = RoundToInt(double(x));
}
int32_t RoundDoubleMinusOne(double x) {
    // Subtracting before rounding matters for ties: 2.5 becomes 1.5 and gives 2, while rounding
    // first would give 1.
    return RoundToInt(x - 1.0);
}
int32_t RoundDoublePlusOne(double x) {
    return RoundToInt(x + 1.0);
}

uint64_t UnixToFileTime(int64_t nSeconds) {
    // Negative seconds wrap in the cast and the addition wraps them back, so -1 correctly becomes
    // one second before 1970.
    return (uint64_t(nSeconds) + kSecondsFrom1601To1970) * kFileTimePerSecond;
}

// Extended precision holds every 64-bit file time exactly, so only the quotient is rounded.
int64_t FileTimeToUnix(uint64_t nFileTime) {
    long double seconds =
        ((long double)nFileTime - (long double)kFileTimeOf1970) / (long double)kFileTimePerSecond;
    return ToInt64(std::nearbyint(seconds));
}

// Near 1970 a double holds file times in steps of 16 units, or 1.6 microseconds, which is far
// finer than the whole seconds returned.
int64_t FileTimeToUnix(double fileTime) {
    long double seconds =
        ((long double)fileTime - (long double)kFileTimeOf1970) / (long double)kFileTimePerSecond;
    return ToInt64(std::nearbyint(seconds));
}

// ---- trigonometry and roots ----

double SinCos(double angle, double* pCos) {
    *pCos = std::cos(angle);
    return std::sin(angle);
}

double SinCos(const double* pAngle, double* pCos) {
    // The angle is copied before the cosine is stored, so both pointers may name the same
    // variable.
    return SinCos(*pAngle, pCos);
}
double SinCos(float angle, double* pCos) {
    return SinCos(double(angle), pCos);
}

double ATan2F(float y, float x) {
    return std::atan2(double(y), double(x));
}

double ATan2Between(float a, float b, float c, float d) {
    // Each float is widened before the subtraction, so the difference is not rounded to single
    // precision.
    return std::atan2(double(c) - double(a), double(d) - double(b));
}

int32_t BinaryExponent(double x) {
    // Zero, infinities and NaN are caught first because ilogb's results for them depend on the
    // implementation. An ordinary value such as 0.75 gives -1.
    if (x == 0.0) return 0;
    if (!std::isfinite(x)) return kIntIndefinite;
    return std::ilogb(x);
}

// Bisection from the root's highest possible bit. The first mask includes bit 31, so that
// values of 2^31 and more start at the top instead of falling through to 0.
uint32_t IntSqrt(uint32_t n) {
    uint32_t nRoot = 0x8000;
    uint32_t nStep = 0x4000;
    uint32_t nMask = 0xE0000000u;
    // The nRoot test ends the loop for n = 0, which matches no mask; root and step are then both
    // 0, and so is the result.
    while (!(n & nMask) && nRoot) {
        nMask >>= 2;
        nRoot >>= 1;
        nStep >>= 1;
    }
    // For n = 10 the search starts at root 4 with step 2: 16 is too large, giving 2, then 4 is too
    // small, giving 3. The root never exceeds 0xFFFF, so its square fits in 32 bits.
    while (nStep) {
        uint32_t nSquare = nRoot * nRoot;
        if (nSquare == n) break;
        if (nSquare < n)
            nRoot += nStep;
        else
            nRoot -= nStep;
        nStep >>= 1;
    }
    return nRoot;
}

double FastInvSqrtST(double x) {
    // Only the seed is taken from x in single precision; the steps use x itself.
    double y = numeric::InvSqrtSeed(float(x));
    y = NewtonStep(x, y);
    return NewtonStep(x, y);
}

// In extended precision, so that exact roots come out exact after the last rounding.
double FastInvSqrtD(double x) {
    long double y = numeric::InvSqrtSeed(float(x));
    // Each step roughly squares the relative error, so dropping one would cost about half the
    // correct digits.
    for (int i = 0; i < 3; ++i)
        y = NewtonStep<long double>(x, y);
    return double(y);
}

uint32_t FPUStatus() {
    // The flags are only read, so they stay raised for later calls. They are mapped one by one
    // because the FE_ values differ between platforms.
    int nRaised = std::fetestexcept(FE_ALL_EXCEPT);
    uint32_t nStatus = 0;
    if (nRaised & FE_INVALID) nStatus |= 0x01;
    if (nRaised & FE_DIVBYZERO) nStatus |= 0x04;
    if (nRaised & FE_OVERFLOW) nStatus |= 0x08;
    if (nRaised & FE_UNDERFLOW) nStatus |= 0x10;
    return nStatus;
}

// ---- memory ----

void MemCopy(void* pDest, const void* pSrc, size_t nLength) {
    // The test lets callers pass null pointers with a length of 0, which memmove itself does not
    // permit.
    if (nLength) std::memmove(pDest, pSrc, nLength);
}

void MemZero(void* pDest, size_t nLength) {
    if (nLength) std::memset(pDest, 0, nLength);
}

void FillWords(void* pDest, uint32_t nValue, size_t nCount) {
    auto* pOut = static_cast<unsigned char*>(pDest);
    // nCount is in 4-byte words, not bytes. Copying through memcpy lets pDest have any alignment.
    for (size_t i = 0; i < nCount; ++i)
        std::memcpy(pOut + 4 * i, &nValue, 4);
}

void FillRGB24(void* pDest, uint8_t b0, uint8_t b1, uint8_t b2, size_t nCount) {
    auto* pOut = static_cast<uint8_t*>(pDest);
    for (size_t i = 0; i < nCount; ++i, pOut += 3) {
        pOut[0] = b0;
        pOut[1] = b1;
        pOut[2] = b2;
    }
}

void FillPairs(void* pDest, uint8_t nLow, uint8_t nHigh, size_t nCount) {
    auto* pOut = static_cast<uint8_t*>(pDest);
    // Byte stores put the low byte first on any host and need no alignment.
    for (size_t i = 0; i < nCount; ++i, pOut += 2) {
        pOut[0] = nLow;
        pOut[1] = nHigh;
    }
}

void FillQuads(void* pDest, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, size_t nCount) {
    auto* pOut = static_cast<uint8_t*>(pDest);
    for (size_t i = 0; i < nCount; ++i, pOut += 4) {
        pOut[0] = b0;
        pOut[1] = b1;
        pOut[2] = b2;
        pOut[3] = b3;
    }
}

// ---- random numbers ----

void SetTickSource(ETickSource source) { g_tickSource.store(source, std::memory_order_relaxed); }

// Relaxed order is enough, as no other data is published through this value.
ETickSource TickSource() { return g_tickSource.load(std::memory_order_relaxed); }

uint32_t TickNow() {
    if (TickSource() == ETickSource::TimeStampCounter)
        return uint32_t(platform::TimeStampCounter());
    return platform::TickCount();
}

uint32_t NextTickRandom(uint32_t nSeed, uint32_t nTick) {
    // Unsigned arithmetic wraps modulo 2^32, which the step relies on. The tick is added before
    // the multiplication, so a small change in it spreads to the higher bits.
    return (nSeed + nTick) * kTickRandomMultiplier + kTickRandomIncrement;
}

// Threads may race on the seed and lose a step, as the generator has no lock by design.
uint32_t NextRandom() {
    uint32_t nSeed = NextTickRandom(g_nTickRandom.load(std::memory_order_relaxed), TickNow());
    g_nTickRandom.store(nSeed, std::memory_order_relaxed);
    return nSeed;
}

// The top 15 bits are kept because a low bit of the step depends only on the equally low or lower
// bits of its input.
int32_t RandomFromTick() { return int32_t(NextRandom() >> 17); }

double NextRandomFraction(double seed) {
    // A seed of 0.3 gives 299.1 and so a draw of about 0.1. A seed of 0 would stay 0 for good.
    return double(std::fmod((long double)seed * kFractionMultiplier, 1.0L));
}

double RandomFraction() {
    // This seed is shared with RandomFractionStirred, so a call to either function moves the
    // other's sequence on.
    double seed = NextRandomFraction(g_fractionRandom.load(std::memory_order_relaxed));
    g_fractionRandom.store(seed, std::memory_order_relaxed);
    return seed;
}

double StirRandomFraction(double next, double previous, uint32_t nTick) {
    // Bits 16 to 47 are replaced. The sign, the exponent and the top four mantissa bits lie above
    // them, so the seed moves by less than a sixteenth of its leading power of two.
    constexpr uint64_t kStirred = 0xFFFFFFFFull << 16;
    // The sum wraps in 32 bits and is widened before the shift, so no bits are lost: a low word of
    // 0xFFFFFFFF plus tick 2 gives 1, placed at bit 16.
    uint64_t nStir = uint64_t(uint32_t(std::bit_cast<uint64_t>(previous)) + nTick) << 16;
    return std::bit_cast<double>((std::bit_cast<uint64_t>(next) & ~kStirred) | nStir);
}

// Racing threads may both draw from one seed; the function's use allows it.
double RandomFractionStirred() {
    // Loaded once, so the draw and the stirring start from the same seed even if another thread
    // stores a new one in between.
    double previous = g_fractionRandom.load(std::memory_order_relaxed);
    double next = NextRandomFraction(previous);
    g_fractionRandom.store(StirRandomFraction(next, previous, TickNow()),
                           std::memory_order_relaxed);
    return next;
}
