#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Small numeric routines for inner loops of the renderer, the geometry and the script
// functions. Conversions to int give -2147483648 for NaN and for results outside the 32-bit
// range, as the processor's own conversion does.

// Towards zero.
int32_t TruncDouble(double x);
int32_t TruncFloat(float x);
void TruncDoubleTo(double x, int32_t* pResult);
void TruncFloatTo(float x, int32_t* pResult);

// To nearest, ties to even: 2.5 gives 2, 3.5 gives 4.
int32_t RoundToInt(double x);
int32_t RoundFloatToInt(float x);
int32_t RoundDoubleTo(const double* px);
void RoundDoubleToPtr(double x, int32_t* pResult);
void RoundFloatToPtr(float x, int32_t* pResult);
void RoundFloatToMember(float x, int32_t* pMember);
// x - 1 and x + 1, to nearest.
int32_t RoundDoubleMinusOne(double x);
int32_t RoundDoublePlusOne(double x);

// Windows file times count 100 ns from 1601; these convert them to and from seconds since
// 1970. The seconds are 64 bits wide, so that times after 2038 survive.
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;
constexpr uint64_t kFileTimePerSecond = 10000000ull;
// Computed in 64 bits (wrapping).
uint64_t UnixToFileTime(int64_t nSeconds);
// Rounded to the nearest second, ties to even.
int64_t FileTimeToUnix(uint64_t nFileTime);
int64_t FileTimeToUnix(double fileTime);

// Sine and cosine of one angle in radians; the sine is returned, the cosine stored.
double SinCos(const double* pAngle, double* pCos);
double SinCos(float angle, double* pCos);
double SinCos(double angle, double* pCos);
// atan2 of two floats, in (-pi, pi].
double ATan2F(float y, float x);
// atan2(c - a, d - b).
double ATan2Between(float a, float b, float c, float d);
// The unbiased binary exponent (floor of log2 |x|, also for subnormals); 0 for 0 and -0,
// -2147483648 for infinities and NaN.
int32_t BinaryExponent(double x);

// An integer square root by bisection; exact for perfect squares, within 1 of the root
// otherwise.
uint32_t IntSqrt(uint32_t n);

namespace numeric {
// The mantissa seeds of FastInvSqrt (InvSqrtTable.inc).
extern const uint8_t kInvSqrtSeeds[128];

// Exponent: 0x5F000000 minus half the exponent bits, which halves and negates the exponent;
// mantissa: the table's eight bits for the exponent's parity and the top six mantissa bits.
inline float InvSqrtSeed(float x) {
    const uint32_t nBits = std::bit_cast<uint32_t>(x);
    const uint32_t nExponent = (0x5F000000u - (nBits & 0x7F800000u) / 2) & 0xFF800000u;
    const uint32_t nMantissa = uint32_t(kInvSqrtSeeds[(nBits >> 17) & 0x7F]) << 15;
    return std::bit_cast<float>(nExponent | nMantissa);
}
}  // namespace numeric

// 1/sqrt(x) for x > 0 from a table seed and two Newton steps (relative error below 1e-6).
// Inline, as the pose and the quaternions call it on their longest chains. Each step
// y·(3 - x·y·y)·0.5 is taken as (0.5·y)·(3 - x·y·y): for a float x every y and product stays
// far inside the double range, where halving is exact, so the result is the same to the bit
// and the halving leaves the chain.
inline float FastInvSqrt(float x) {
    const double xd = x;
    double y = numeric::InvSqrtSeed(x);
    for (int i = 0; i < 2; ++i) y = (0.5 * y) * (3.0 - xd * y * y);
    return float(y);
}
// The same, without rounding the result to single precision.
double FastInvSqrtST(double x);
// Three Newton steps with double constants; exact to double precision for exact roots
// (4 gives 0.5).
double FastInvSqrtD(double x);

// The floating-point exception flags in the bits of the x87 status word (0x01 invalid,
// 0x04 division by zero, 0x08 overflow, 0x10 underflow); the precision flag is left out.
uint32_t FPUStatus();

// Byte copies and fills; the regions of MemCopy may overlap.
void MemCopy(void* pDest, const void* pSrc, size_t nLength);
void MemZero(void* pDest, size_t nLength);
void FillWords(void* pDest, uint32_t nValue, size_t nCount);
// nCount 3-byte pixels of the bytes b0, b1, b2 in this order.
void FillRGB24(void* pDest, uint8_t b0, uint8_t b1, uint8_t b2, size_t nCount);
// nCount 16-bit values made of the low and the high byte.
void FillPairs(void* pDest, uint8_t nLow, uint8_t nHigh, size_t nCount);
void FillQuads(void* pDest, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, size_t nCount);

// The tick source of the random generators: the host's millisecond tick count until the system
// library's initialiser has chosen the low 32 bits of the time-stamp counter where it works.
enum class ETickSource { TickCount, TimeStampCounter };
void SetTickSource(ETickSource source);
ETickSource TickSource();
uint32_t TickNow();
// One step of the program-wide tick-random seed (RandomSeed): the new seed, which the random
// functions of the scripts draw from. Without a lock: racing threads may lose a step.
uint32_t NextRandom();
// 0 to 32767: NextRandom shifted right by 17.
int32_t RandomFromTick();
// A double in [0, 1): the program-wide seed becomes the fractional part of seed * 997.
double RandomFraction();
// The same step, stirred: the draw is the fractional part as above, but the seed kept for the
// next draw has its 32 bits from bit 16 on replaced by the low 32 bits of the previous seed plus
// the tick source, so that the clock disturbs the sequence. The exponent is untouched, so the
// seed stays in [0, 1).
double RandomFractionStirred();

// The two generators' start values and single steps, which the program-wide ones follow.
constexpr uint32_t kTickRandomStart = 0x12345678u;
constexpr double kFractionRandomStart = 0.5284163000001589;
uint32_t NextTickRandom(uint32_t nSeed, uint32_t nTick);
// The product is exact in extended precision; only the fraction is rounded to double.
double NextRandomFraction(double seed);
// The seed that RandomFractionStirred keeps after drawing next from previous.
double StirRandomFraction(double next, double previous, uint32_t nTick);
