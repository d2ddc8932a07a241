// Floating point runs with every exception masked: invalid operations give NaN, division by zero
// and overflow give infinities, and nothing traps. Intermediates are long double; results are
// rounded to double when they are stored.
#include "script/sysfuncs/numbers/MathSysfuncs.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/errors/AppException.h"
#include "base/math/Numeric.h"
#include "base/math/Vector.h"
#include "script/runtime/SimArith.h"
#include "script/runtime/SimConst.h"

namespace {

using Real = long double;
// Kept in long double so that angles derived from it are rounded to double only once, at the
// result.
constexpr Real kPi = std::numbers::pi_v<long double>;
constexpr Real kHalfPi = kPi / 2;
// Pi / 180 as a double. Multiplied by a Real operand, the product is still computed in long
// double.
constexpr double kDegToRad = 0.017453292519943295;

constexpr uint32_t kRealResult = kPolyReal | kResultPrimitive;
constexpr uint32_t kIntResult = kPolyInt | kResultPrimitive;
// INT or REAL: the records name it NUM.
constexpr uint32_t kNumResult = kPolyInt | kResultPrimitive;

constexpr uint32_t kNumberMask[] = {kPolyNumber};
// One mask per argument; the array length has to match the argument count in the checks that refer
// to it.
constexpr uint32_t kTwoNumberMasks[] = {kPolyNumber, kPolyNumber};
constexpr uint32_t kFourNumberMasks[] = {kPolyNumber, kPolyNumber, kPolyNumber, kPolyNumber};
// The exponent has to be an INT: it is added to a bit field and is not rounded from a REAL.
constexpr uint32_t kLdExpMasks[] = {kPolyNumber, kPolyInt};
// Hypot reads every value as INT that holds no address or handle; those would give numbers
// made of an address.
constexpr uint32_t kHypotMask =
    kPolyMaskNil | kPolyBool | kPolyInt | kPolyReal | kPolySymbol | kPolyVector | kPolyColor;
constexpr uint32_t kHypotMasks[] = {kHypotMask, kHypotMask};

// The small-root tables, 0 ... 25; 1/sqrt(0) is the largest double instead of infinity.
constexpr int32_t kSmallRoots = 26;
// Both arrays are indexed by the INT argument itself, so an index has to pass IsSmallRoot first.
struct CSmallRoots {
    std::array<double, kSmallRoots> m_root, m_inverse;
};
// The tables are filled on the first call. Initialization of a function-local static is
// thread-safe in C++, so script threads may race to be first.
const CSmallRoots& SmallRoots() {
    static const CSmallRoots tables = [] {
        CSmallRoots t{};
        for (int32_t k = 0; k < kSmallRoots; ++k) {
            t.m_root[size_t(k)] = std::sqrt(double(k));
            t.m_inverse[size_t(k)] =
                k ? double(1.0L / std::sqrt(Real(k))) : std::numeric_limits<double>::max();
        }
        return t;
    }();
    return tables;
}

// sin(k°) for k = 0 ... 90, with the ends exact.
const std::array<double, 91>& DegreeSines() {
    // The loop leaves out 0 and 90, which are then set by hand. Whole multiples of 90 degrees thus
    // give exact results and not the rounding error of a sine taken at an approximated pi.
    static const std::array<double, 91> table = [] {
        std::array<double, 91> t{};
        for (int k = 1; k < 90; ++k) t[size_t(k)] = double(std::sin(Real(k) * kPi / 180));
        t[0] = 0.0;
        t[90] = 1.0;
        return t;
    }();
    return table;
}

// The remainder in C++ takes the sign of the dividend, so a negative one is lifted by one turn:
// -90 stays -90 and becomes 270, while 725 becomes 5. The result is 0 ... 359, which the quadrant
// tests below depend on.
int32_t WholeTurn(int32_t k) {
    int32_t n = k % 360;
    return n < 0 ? n + 360 : n;
}

double SinOfDegrees(int32_t k) {
    const auto& s = DegreeSines();
    k = WholeTurn(k);
    // Each quadrant is folded onto the 0 ... 90 table, with the sign outside it. 150 reads entry
    // 30 and gives 0.5; 210 reads entry 30 negated; 330 reads entry 360 - 330 = 30, negated as
    // well.
    if (k <= 90) return s[size_t(k)];
    if (k <= 180) return s[size_t(180 - k)];
    if (k <= 270) return -s[size_t(k - 180)];
    return -s[size_t(360 - k)];
}

// CosD(90) is -0.0 and CosD(270) +0.0, as the quadrant rules give.
double CosOfDegrees(int32_t k) {
    const auto& s = DegreeSines();
    k = WholeTurn(k);
    // The cosine reads the same sine table from the other end: 60 takes entry 30, 120 takes entry
    // 30 negated and 300 takes entry 30 again. The choice of < or <= at 90 and 270 decides the
    // sign of the zero.
    if (k < 90) return s[size_t(90 - k)];
    if (k <= 180) return -s[size_t(k - 90)];
    if (k < 270) return -s[size_t(270 - k)];
    return s[size_t(k - 270)];
}

// Uses asin(x) = atan2(x, sqrt(1 - x²)). At x = 1 the root is 0 and the result is pi / 2; beyond 1
// in magnitude the root of a negative number makes the result NaN.
Real ArcSine(Real x) { return std::atan2(x, std::sqrt(1 - x * x)); }

// A function of one number with a REAL result.
struct CRealFunction {
    CArgCheck m_check;
    // A plain function pointer, so the lambdas below cannot capture anything.
    Real (*m_pfn)(Real x);
};

// One instantiation per constant. F supplies both the formula and the check used for the error, so
// the table has to pair each check with the instantiation of the same constant.
template <const CRealFunction& F>
CPoly SfRealFunction(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, F.m_check, pArgs, 1);
    // An INT is widened by ArithNumber, the formula runs in long double, and the cast is the
    // single rounding to double.
    return CPoly::Real(double(F.m_pfn(ArithNumber(pArgs[0]))));
}

constexpr CRealFunction kSin{
    {"Sin", "(nRadians) sine of <nRadians>\nsee SinD(), ASin()", kNumberMask, 1, kRealResult},
    [](Real x) { return std::sin(x); }};
constexpr CRealFunction kCos{
    {"Cos", "(nRadians) cosine of <nRadians>\nsee CosD(), ACos()", kNumberMask, 1, kRealResult},
    [](Real x) { return std::cos(x); }};
constexpr CRealFunction kTan{
    {"Tan", "(nRadians) tangent of <nRadians>\nsee TanD(), ATan()", kNumberMask, 1, kRealResult},
    [](Real x) { return std::tan(x); }};
// A zero tangent is not refused: the division gives an infinity, so Cot(0) is infinite.
constexpr CRealFunction kCot{
    {"Cot", "(nRadians) cotangent of <nRadians>\nsee CotD(), ACot()", kNumberMask, 1, kRealResult},
    [](Real x) { return 1 / std::tan(x); }};
// Unlike SinD and CosD, this has no table for whole degrees; an INT is converted to radians like a
// REAL, so results at round angles can carry a rounding error.
constexpr CRealFunction kTanD{
    {"TanD", "(iDegree) tangent of <iDegree> degrees\nsee Tan()", kNumberMask, 1, kRealResult},
    [](Real x) { return std::tan(x * kDegToRad); }};
constexpr CRealFunction kCotD{
    {"CotD", "(iDegree) cotangent of <iDegree> degrees\nsee Cot()", kNumberMask, 1, kRealResult},
    [](Real x) { return 1 / std::tan(x * kDegToRad); }};
constexpr CRealFunction kASin{
    {"ASin", "(nValue) arc sine of <nValue> in radians\nsee Sin()", kNumberMask, 1, kRealResult},
    ArcSine};
// Goes through ArcSine and so shares its domain: a value outside -1 ... 1 gives NaN. ACos(1) is pi
// / 2 - pi / 2 = 0 and ACos(-1) is pi.
constexpr CRealFunction kACos{
    {"ACos", "(nValue) arc cosine of <nValue> in radians\nsee Cos()", kNumberMask, 1, kRealResult},
    [](Real x) { return kHalfPi - ArcSine(x); }};
constexpr CRealFunction kATan{
    {"ATan", "(nValue) arc tangent of <nValue> in radians\nsee Tan(), ATan2()", kNumberMask, 1,
     kRealResult},
    [](Real x) { return std::atan(x); }};
// With 1 as the ordinate the angle stays between 0 and pi without a jump at zero: ACot(0) is pi /
// 2 and ACot(-1) is 3 pi / 4, where atan(1 / x) would give -pi / 4.
constexpr CRealFunction kACot{{"ACot", "(nValue) arc cotangent of <nValue> in radians\nsee Cot()",
                               kNumberMask, 1, kRealResult},
                              [](Real x) { return std::atan2(Real(1), x); }};
// No domain check beyond the type: zero gives minus infinity and a negative number NaN.
constexpr CRealFunction kLog{{"Log", "(nValue) natural logarithm of <nValue>\nsee Log10(), Exp()",
                              kNumberMask, 1, kRealResult},
                             [](Real x) { return std::log(x); }};
constexpr CRealFunction kLog10{
    {"Log10", "(nValue) common logarithm of <nValue>\nsee Log()", kNumberMask, 1, kRealResult},
    [](Real x) { return std::log10(x); }};

const CArgCheck kSqrCheck{"Sqr", "(nX) <nX> squared\nsee SqRt()", kNumberMask, 1, kNumResult};
const CArgCheck kSqRtCheck{"SqRt", "(nX) square root of <nX>\nsee Sqr(), InvSqRt()", kNumberMask, 1,
                           kRealResult};
const CArgCheck kInvSqRtCheck{"InvSqRt", "(nX) 1 / square root of <nX>\nsee SqRt()", kNumberMask, 1,
                              kRealResult};
const CArgCheck kSinDCheck{"SinD", "(iDegree) sine of <iDegree> degrees\nsee Sin(), CosD()",
                           kNumberMask, 1, kRealResult};
const CArgCheck kCosDCheck{"CosD", "(iDegree) cosine of <iDegree> degrees\nsee Cos(), SinD()",
                           kNumberMask, 1, kRealResult};
const CArgCheck kATan2Check{"ATan2",
                            "(nY, nX) angle of the point <nX>, <nY> in radians\nsee ATan()",
                            kTwoNumberMasks, 2, kRealResult};
const CArgCheck kHypotCheck{"Hypot", "(nX, nY) square root of <nX>^2 + <nY>^2\nsee SqRt()",
                            kHypotMasks, 2, kRealResult};
const CArgCheck kLocationDistCheck{
    "LocationDist",
    "(nLat1, nLon1, nLat2, nLon2) angle in radians between two places on a sphere\n"
    "multiply by the radius for the distance",
    kFourNumberMasks, 4, kRealResult};
const CArgCheck kFracCheck{"Frac", "(rX) fractional part of <rX>\nsee Int()", kNumberMask, 1,
                           kRealResult};
const CArgCheck kSgnCheck{"Sgn", "(nX) -1 when <nX> is negative, else 1\nsee Sign()", kNumberMask,
                          1, kIntResult};
const CArgCheck kSignCheck{"Sign", "(nX) -1, 0 or 1 by the sign of <nX>\nsee Sgn()", kNumberMask, 1,
                           kIntResult};
const CArgCheck kDNormCheck{"DNorm", "(nDegree) <nDegree> brought into 0 ... 359.99", kNumberMask,
                            1, kNumResult};
const CArgCheck kMantissaCheck{"Mantissa",
                               "(n) binary mantissa of <n>, 1 <= |m| < 2\nsee Exponent(), LdExp()",
                               kNumberMask, 1, kRealResult};
const CArgCheck kExponentCheck{"Exponent", "(n) binary exponent of <n>\nsee Mantissa(), LdExp()",
                               kNumberMask, 1, kIntResult};
const CArgCheck kLdExpCheck{"LdExp",
                            "(nMantissa, iExponent) <nMantissa> * 2^<iExponent>\n"
                            "see Mantissa(), Exponent()",
                            kLdExpMasks, 2, kRealResult};
const CArgCheck kGCDCheck{"GCD", "(iX, iY) greatest common divisor of <iX> and <iY>, both > 0",
                          kTwoNumberMasks, 2, kIntResult};

CPoly SfSqr(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& x = pArgs[0];
    // The product is formed in 64 bits because it can leave the INT range: 46341 squared is
    // 2147488281, above 2147483647. Even the most negative INT squared is 2^62 and fits.
    if (x.m_nTag == kPolyInt) return ArithIntOrReal(int64_t(x.IntValue()) * x.IntValue());
    if (x.m_nTag != kPolyReal) return ArgErrorExit(thread, kSqrCheck, pArgs, 1);
    return CPoly::Real(x.RealValue() * x.RealValue());
}

// Only the INT tag qualifies. A REAL 4.0 is computed and not looked up, and a negative INT falls
// through to the general path.
bool IsSmallRoot(const CPoly& x) {
    return x.m_nTag == kPolyInt && x.IntValue() >= 0 && x.IntValue() < kSmallRoots;
}

CPoly SfSqRt(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& x = pArgs[0];
    if (IsSmallRoot(x)) return CPoly::Real(SmallRoots().m_root[size_t(x.IntValue())]);
    if (!ArithIsNumber(x)) return ArgErrorExit(thread, kSqRtCheck, pArgs, 1);
    // A negative number is not an argument error; its root is NaN.
    return CPoly::Real(double(std::sqrt(Real(ArithNumber(x)))));
}

CPoly SfInvSqRt(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& x = pArgs[0];
    // The lookup comes before the general path, so INT 4 gives the table's 0.5 and INT 0 the
    // finite maximum, while larger, negative and REAL values go to FastInvSqrtD.
    if (IsSmallRoot(x)) return CPoly::Real(SmallRoots().m_inverse[size_t(x.IntValue())]);
    if (!ArithIsNumber(x)) return ArgErrorExit(thread, kInvSqRtCheck, pArgs, 1);
    return CPoly::Real(FastInvSqrtD(sim::LiteralFloat(x)));
}

CPoly SfSinD(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& x = pArgs[0];
    // The tag picks the method: an INT uses the exact table, a REAL is converted to radians.
    // SinD(180) is therefore exactly 0, while SinD(180.0) leaves a tiny remainder.
    if (x.m_nTag == kPolyInt) return CPoly::Real(SinOfDegrees(x.IntValue()));
    if (x.m_nTag != kPolyReal) return ArgErrorExit(thread, kSinDCheck, pArgs, 1);
    return CPoly::Real(double(std::sin(Real(x.RealValue()) * kDegToRad)));
}

CPoly SfCosD(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& x = pArgs[0];
    if (x.m_nTag == kPolyInt) return CPoly::Real(CosOfDegrees(x.IntValue()));
    if (x.m_nTag != kPolyReal) return ArgErrorExit(thread, kCosDCheck, pArgs, 1);
    return CPoly::Real(double(std::cos(Real(x.RealValue()) * kDegToRad)));
}

CPoly SfATan2(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0]) || !ArithIsNumber(pArgs[1]))
        return ArgErrorExit(thread, kATan2Check, pArgs, 2);
    // The ordinate comes first, as in the C library. The signs of both arguments pick the
    // quadrant, so ATan2(1, -1) is 3 pi / 4 and ATan2(1, 0) is pi / 2 without a division.
    return CPoly::Real(double(std::atan2(Real(ArithNumber(pArgs[0])), ArithNumber(pArgs[1]))));
}

double HypotOperand(const CPoly& v) {
    return v.m_nTag == kPolyReal ? v.RealValue() : double(v.IntValue());
}

CPoly SfHypot(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // A tag is refused when it has a bit outside the mask, so one test covers all accepted types
    // at once.
    if ((pArgs[0].m_nTag & ~kHypotMask) || (pArgs[1].m_nTag & ~kHypotMask))
        return ArgErrorExit(thread, kHypotCheck, pArgs, 2);
    // Squares are summed in long double: 3 and 4 give 9 + 16 = 25 and a result of 5.0. Where long
    // double has a wider range than double, squares that a double could not hold do not overflow
    // either.
    Real x = HypotOperand(pArgs[0]), y = HypotOperand(pArgs[1]);
    return CPoly::Real(double(std::sqrt(x * x + y * y)));
}

// Rounding against 1 - x² decides the two ends: the same place is INT 0, antipodes are pi.
CPoly SfLocationDist(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    for (uint32_t i = 0; i < 4; ++i)
        if (!ArithIsNumber(pArgs[i])) return ArgErrorExit(thread, kLocationDistCheck, pArgs, 4);
    // Latitudes are arguments 0 and 2, longitudes 1 and 3, all in radians. The latitudes become
    // angles from the pole, as the spherical law of cosines below needs; its x is the cosine of
    // the angle between the places.
    Real c1 = kHalfPi - ArithNumber(pArgs[0]), c2 = kHalfPi - ArithNumber(pArgs[2]);
    Real dLon = Real(ArithNumber(pArgs[1])) - ArithNumber(pArgs[3]);
    Real x = std::cos(c1) * std::cos(c2) + std::sin(c1) * std::sin(c2) * std::cos(dLon);
    // Rounding can push x slightly past 1 or -1. Testing the remainder before the root keeps a
    // negative number out of sqrt, which would turn the distance into NaN.
    Real rest = 1 - x * x;
    if (rest <= 0) return x > 0 ? CPoly::Int(0) : CPoly::Real(double(kPi));
    // This is the arc cosine of x, written as pi / 2 minus the arc sine. Two places on the equator
    // a quarter turn apart have x near 0 and so give pi / 2.
    return CPoly::Real(double(kHalfPi - std::atan2(x, std::sqrt(rest))));
}

CPoly SfFrac(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& x = pArgs[0];
    if (x.m_nTag == kPolyInt) return CPoly::Int(0);
    if (x.m_nTag != kPolyReal) return ArgErrorExit(thread, kFracCheck, pArgs, 1);
    // Truncation goes toward zero, so the fraction keeps the sign of the argument: 2.75 gives 0.75
    // and -2.75 gives -0.75.
    return CPoly::Real(x.RealValue() - std::trunc(x.RealValue()));
}

// Int, Ceil and Floor: an INT below 2147482624 in magnitude, tested on the upper word of the
// double; beyond it the whole number stays a REAL.
constexpr uint32_t kWholeIntLimitHigh = uint32_t(std::bit_cast<uint64_t>(2147482624.0) >> 32);

// The rounding rule is the only difference between Int, Ceil and Floor; SfWhole holds the type
// handling and the choice between INT and REAL.
struct CWholeFunction {
    CArgCheck m_check;
    double (*m_pfn)(double x);
};

template <const CWholeFunction& F>
CPoly SfWhole(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& x = pArgs[0];
    if (x.m_nTag == kPolyInt) return x;
    if (x.m_nTag != kPolyReal) return ArgErrorExit(thread, F.m_check, pArgs, 1);
    double whole = F.m_pfn(x.RealValue());
    // Testing the argument instead of the rounded value is enough: rounding something below the
    // limit reaches at most 2147482624, which fits an INT, so the cast cannot overflow. The mask
    // drops the sign. Infinities and NaN have larger upper words and stay REAL, so they never
    // reach the cast.
    if ((uint32_t(x.m_nWord1 >> 32) & 0x7FFFFFFF) < kWholeIntLimitHigh)
        return CPoly::Int(int32_t(whole));
    return CPoly::Real(whole);
}

constexpr CWholeFunction kTrunc{
    {"Int", "(rX) <rX> truncated toward zero\nsee Ceil(), Floor(), Round()", kNumberMask, 1,
     kNumResult},
    [](double x) { return std::trunc(x); }};
constexpr CWholeFunction kCeil{
    {"Ceil", "(rX) smallest whole number >= <rX>\nsee Floor(), Int()", kNumberMask, 1, kNumResult},
    [](double x) { return std::ceil(x); }};
constexpr CWholeFunction kFloor{
    {"Floor", "(rX) largest whole number <= <rX>\nsee Ceil(), Int()", kNumberMask, 1, kNumResult},
    [](double x) { return std::floor(x); }};

CPoly SfSgn(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& x = pArgs[0];
    if (x.m_nTag == kPolyInt) return CPoly::Int(x.IntValue() < 0 ? -1 : 1);
    if (x.m_nTag != kPolyReal) return ArgErrorExit(thread, kSgnCheck, pArgs, 1);
    // The sign bit is tested and not the value, so -0.0 gives -1 while 0.0 and INT 0 give 1.
    return CPoly::Int(std::signbit(x.RealValue()) ? -1 : 1);
}

CPoly SfSign(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kSignCheck, pArgs, 1);
    double x = ArithNumber(pArgs[0]);
    // Both zeros compare equal to 0 and give 0. NaN fails both comparisons and gives 0 too.
    return CPoly::Int(x < 0 ? -1 : x > 0 ? 1 : 0);
}

// At most 15 steps of 360 for a REAL; a value that needs more is refused.
constexpr int kDNormSteps = 15;

CPoly SfDNorm(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& v = pArgs[0];
    // An INT is reduced by remainder in one step, so the step limit does not apply to it: -90
    // becomes 270.
    if (v.m_nTag == kPolyInt) return CPoly::Int(WholeTurn(v.IntValue()));
    if (v.m_nTag != kPolyReal) return ArgErrorExit(thread, kDNormCheck, pArgs, 1);
    double x = v.RealValue();
    int nSteps = 0;
    if (std::signbit(x)) {
        // The sign bit test lets -0.0 enter the loop; it becomes 360 after one step and is then
        // set to 0. The limit allows values down to -5400, which reaches 0 with the fifteenth
        // step.
        while (x < 0 || std::signbit(x)) {
            if (nSteps++ == kDNormSteps) return ArgErrorExit(thread, kDNormCheck, pArgs, 1);
            x += 360.0;
        }
        // A negative value too small for the step rounds up to 360 itself, and -0.0 would
        // become 360: both belong at 0.
        if (x >= 360.0) x = 0.0;
    } else {
        while (x >= 360.0) {
            // Tested before the subtraction, so values below 5760 pass: 5400 reaches 0 in 15
            // steps, but 5760 is still 360 after them and is refused. An infinity never shrinks
            // and ends here as well.
            if (nSteps++ == kDNormSteps) return ArgErrorExit(thread, kDNormCheck, pArgs, 1);
            x -= 360.0;
        }
    }
    return CPoly::Real(x);
}

// The fields of the IEEE double. A value whose upper word is zero but for the sign (zeros and the
// smallest subnormals) has no field to work on.
constexpr uint64_t kExponentField = 0x7FFull << 52;
constexpr uint32_t kExponentBias = 1023;
constexpr uint32_t kExponentMax = 2047;

// An INT is converted to double first, so the field functions see the same layout for INT 12 and
// REAL 12.0.
uint64_t BitsOf(const CPoly& v) { return std::bit_cast<uint64_t>(ArithNumber(v)); }
bool HasNoExponent(uint64_t nBits) { return (uint32_t(nBits >> 32) & 0x7FFFFFFF) == 0; }
uint32_t ExponentOf(uint64_t nBits) { return uint32_t((nBits & kExponentField) >> 52); }
CPoly RealOfBits(uint64_t nBits) { return CPoly::Real(std::bit_cast<double>(nBits)); }

CPoly SfMantissa(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kMantissaCheck, pArgs, 1);
    uint64_t nBits = BitsOf(pArgs[0]);
    if (HasNoExponent(nBits)) return RealOfBits(nBits);
    // Replacing the exponent by the bias scales the value into 1 ... 2 and leaves sign and
    // fraction bits alone: 12 is 1.5 * 2^3 and gives 1.5, and -0.75 gives -1.5.
    return RealOfBits((nBits & ~kExponentField) | uint64_t(kExponentBias) << 52);
}

CPoly SfExponent(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kExponentCheck, pArgs, 1);
    uint64_t nBits = BitsOf(pArgs[0]);
    if (HasNoExponent(nBits)) return CPoly::Int(int32_t(uint32_t(nBits)));
    // Takes the bias off the stored field: 12 has field 1026 and gives 3, 0.75 has field 1022 and
    // gives -1. Together with Mantissa this is the pair that LdExp puts back together.
    return CPoly::Int(int32_t(ExponentOf(nBits)) - int32_t(kExponentBias));
}

// The floating-point fault that a result outside the normal range would have raised; it ends the
// script call with the exception report.
[[noreturn]] void RaiseFloatFault(uint32_t nCode, uintptr_t nIp) {
    CExceptionRecord record;
    record.m_nCode = nCode;
    record.m_nIp = nIp;
    throw CAppException(record);
}
constexpr uint32_t kFloatInvalidFault = 0xC0000090;
constexpr uint32_t kFloatOverflowFault = 0xC0000091;
constexpr uint32_t kFloatUnderflowFault = 0xC0000093;

CPoly SfLdExp(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0]) || pArgs[1].m_nTag != kPolyInt)
        return ArgErrorExit(thread, kLdExpCheck, pArgs, 2);
    uint64_t nBits = BitsOf(pArgs[0]);
    // Returned before any fault is considered, so a zero stays zero whatever the exponent argument
    // is.
    if (HasNoExponent(nBits)) return RealOfBits(nBits);
    uint32_t nOld = ExponentOf(nBits);
    // Added in 64 bits because the script may pass any INT; a 32-bit sum could wrap and slip past
    // the range tests below.
    int64_t nNew = int64_t(nOld) + pArgs[1].IntValue();
    // The address this function returns to, in its caller; it goes into the exception record as
    // the place of the fault.
    auto nIp = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    // RaiseFloatFault does not return, so the order matters: infinity or NaN is reported as
    // invalid whatever the exponent. After that the new field has to be 1 ... 2046; LdExp(1.0,
    // 1024) reaches 2047 and overflows, LdExp(1.0, -1023) reaches 0 and underflows.
    if (nOld == kExponentMax) RaiseFloatFault(kFloatInvalidFault, nIp);
    if (nNew >= kExponentMax) RaiseFloatFault(kFloatOverflowFault, nIp);
    if (nNew <= 0) RaiseFloatFault(kFloatUnderflowFault, nIp);
    // Only the exponent field changes, so the result is exact: 1.5 with exponent 3 moves the field
    // from 1023 to 1026 and gives 12.0.
    return RealOfBits((nBits & ~kExponentField) | uint64_t(nNew) << 52);
}

int32_t RoundedArg(const CPoly& v) {
    return v.m_nTag == kPolyInt ? v.IntValue() : RoundToInt(v.RealValue());
}

// The binary method does not end for 0 and is not defined for negatives: both are refused.
CPoly SfGCD(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0]) || !ArithIsNumber(pArgs[1]))
        return ArgErrorExit(thread, kGCDCheck, pArgs, 2);
    int32_t x = RoundedArg(pArgs[0]), y = RoundedArg(pArgs[1]);
    // Tested after rounding, because a positive REAL such as 0.4 becomes 0 only there.
    if (x < 1 || y < 1) return ArgErrorExit(thread, kGCDCheck, pArgs, 2);
    // The divisor is no larger than the smaller argument, so the cast back to int32_t cannot
    // overflow. 12 and 18 give 6.
    return CPoly::Int(int32_t(BinaryGcd(uint32_t(x), uint32_t(y))));
}

}  // namespace

std::span<SysfuncRecord> MathSysfuncTable() {
    // The span points into this array, so it has to be static; every call hands out the same
    // records.
    static SysfuncRecord table[] = {
        SysfuncPrimitiveRecord(kSinDCheck, SfSinD),
        SysfuncPrimitiveRecord(kCosDCheck, SfCosD),
        SysfuncPrimitiveRecord(kTanD.m_check, SfRealFunction<kTanD>),
        SysfuncPrimitiveRecord(kCotD.m_check, SfRealFunction<kCotD>),
        SysfuncPrimitiveRecord(kSin.m_check, SfRealFunction<kSin>),
        SysfuncPrimitiveRecord(kCos.m_check, SfRealFunction<kCos>),
        SysfuncPrimitiveRecord(kTan.m_check, SfRealFunction<kTan>),
        SysfuncPrimitiveRecord(kCot.m_check, SfRealFunction<kCot>),
        SysfuncPrimitiveRecord(kASin.m_check, SfRealFunction<kASin>),
        SysfuncPrimitiveRecord(kACos.m_check, SfRealFunction<kACos>),
        SysfuncPrimitiveRecord(kLocationDistCheck, SfLocationDist),
        SysfuncPrimitiveRecord(kATan.m_check, SfRealFunction<kATan>),
        SysfuncPrimitiveRecord(kATan2Check, SfATan2),
        SysfuncPrimitiveRecord(kLdExpCheck, SfLdExp),
        SysfuncPrimitiveRecord(kHypotCheck, SfHypot),
        SysfuncPrimitiveRecord(kACot.m_check, SfRealFunction<kACot>),
        SysfuncPrimitiveRecord(kLog.m_check, SfRealFunction<kLog>),
        SysfuncPrimitiveRecord(kLog10.m_check, SfRealFunction<kLog10>),
        SysfuncPrimitiveRecord(kSqRtCheck, SfSqRt),
        SysfuncPrimitiveRecord(kSqrCheck, SfSqr),
        SysfuncPrimitiveRecord(kInvSqRtCheck, SfInvSqRt),
        SysfuncPrimitiveRecord(kExponentCheck, SfExponent),
        SysfuncPrimitiveRecord(kMantissaCheck, SfMantissa),
        SysfuncPrimitiveRecord(kSignCheck, SfSign),
        SysfuncPrimitiveRecord(kSgnCheck, SfSgn),
        SysfuncPrimitiveRecord(kFracCheck, SfFrac),
        SysfuncPrimitiveRecord(kTrunc.m_check, SfWhole<kTrunc>),
        SysfuncPrimitiveRecord(kCeil.m_check, SfWhole<kCeil>),
        SysfuncPrimitiveRecord(kFloor.m_check, SfWhole<kFloor>),
        SysfuncPrimitiveRecord(kGCDCheck, SfGCD),
        SysfuncPrimitiveRecord(kDNormCheck, SfDNorm),
    };
    return table;
}
