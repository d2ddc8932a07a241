/*
 * Supplies the scripts' number functions (factorial, rounding, interpolation, random numbers) and
 * the TinyCrypt text cipher. Handlers check their argument tags first and leave through
 * ArgErrorExit on a mismatch; several then answer INT while the result is small enough and REAL
 * beyond that. The srand forms and rand work on the calling thread, where the seed is kept, so
 * sequences in different threads do not disturb each other. The cipher takes its addend from one
 * process-wide atomic that TinyCryptInit loads from the registry, and texts can be read back only
 * under the addend they were written with.
 */
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "base/math/Numeric.h"
#include "base/settings/Registry.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/RuntimeRand.h"
#include "script/runtime/SimArith.h"
#include "script/runtime/SimError.h"
#include "script/sysfuncs/basic/RuntimeSysfuncs.h"

namespace {

using sysfuncs::RoundedIntArg;

constexpr uint32_t kIntResult = SYSFUNC_PRIMITIVE | kPolyInt;
// INT or REAL: the records name it NUM.
constexpr uint32_t kNumResult = SYSFUNC_PRIMITIVE | kPolyInt;
constexpr uint32_t kRealResult = SYSFUNC_PRIMITIVE | kPolyReal;
constexpr uint32_t kNumberMask[] = {kPolyNumber};
constexpr uint32_t kRoundMasks[] = {kPolyNumber, kPolyInt};
constexpr uint32_t kLerpMasks[] = {kPolyNumber, kPolyNumber, kPolyReal};
constexpr uint32_t kStringMasks[] = {kPolyString, kPolyString};

// Rounded results are INT below this magnitude and REAL from it on.
constexpr double kIntLimit = 2147482624.0;

// The type is chosen by the number before rounding, passed as magnitude, and not by the rounded
// one. A NaN fails the comparison and so stays REAL, which keeps it away from the cast to int.
CPoly IntOrReal(double whole, double magnitude) {
    if (std::fabs(magnitude) < kIntLimit) return CPoly::Int(int32_t(whole));
    return CPoly::Real(whole);
}

const CArgCheck kFactCheck{"Fact", "", kNumberMask, 1, kNumResult};

// 0! ... 12!, the factorials an INT holds.
constexpr std::array<int32_t, 13> kFactorials = {
    1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880, 3628800, 39916800, 479001600};
// 170! is the last factorial a double can hold; 171! would overflow to infinity.
constexpr uint32_t kLastRealFactorial = 170;

// Negative numbers count as large ones; beyond 170! the largest double stands in.
CPoly SfFact(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kFactCheck, pArgs, 1);
    // The cast to unsigned turns -1 into 4294967295, so negative input needs no test of its own
    // and ends at the check against 170.
    uint32_t n = uint32_t(RoundedIntArg(pArgs[0]));
    if (n < kFactorials.size()) return CPoly::Int(kFactorials[n]);
    if (n > kLastRealFactorial) return CPoly::Real(std::numeric_limits<double>::max());
    // Starts from 12!, the last table entry, and multiplies n down to 13. For 14 that is 479001600
    // * 14 * 13 = 87178291200, answered as a REAL.
    double product = kFactorials.back();
    for (uint32_t k = n; k > 12; --k) product *= double(k);
    return CPoly::Real(product);
}

const CArgCheck kRoundCheck{"Round", "", kNumberMask, 1, kNumResult};
const CArgCheck kRoundDecimalsCheck{"Round", "", kRoundMasks, 2, kNumResult};

// Halves round up here, unlike the form with decimals.
CPoly SfRound(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& n = pArgs[0];
    // An INT is already whole and goes back untouched, with no detour through double.
    if (n.m_nTag == kPolyInt) return n;
    if (n.m_nTag != kPolyReal) return ArgErrorExit(thread, kRoundCheck, pArgs, 1);
    // Adding 0.5 and taking the floor sends halves towards positive infinity: 2.5 gives 3, while
    // -2.5 gives -2.
    return IntOrReal(std::floor(n.RealValue() + 0.5), n.RealValue());
}

// Both ends of the INT range are included. A double holds them exactly, so the comparison has no
// rounding of its own, and a NaN is refused.
bool FitsInt(double whole) { return whole >= -2147483648.0 && whole <= 2147483647.0; }

// 10^-10 ... 10^10.
constexpr std::array<double, 21> kPowersOfTen = {1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4,
                                                 1e-3,  1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,
                                                 1e4,   1e5,  1e6,  1e7,  1e8,  1e9,  1e10};
constexpr int32_t kPowerSpan = 10;
// Needs d from -10 to 10; the exponent is shifted by 10 to index the table, so -10 reads entry 0
// and 10 reads entry 20.
double PowerOfTen(int32_t d) { return kPowersOfTen[size_t(d + kPowerSpan)]; }

// Beyond the table the scale is built from its last entry as often as needed, then the rest.
double Scale(int32_t d) {
    double scale = 1.0;
    int32_t nStep = d > 0 ? kPowerSpan : -kPowerSpan;
    // For d = 25 the loop multiplies by 1e10 twice and leaves 5, and the last line multiplies by
    // 1e5. It stops once d is within the table's span, which is what PowerOfTen needs.
    while (d > kPowerSpan || d < -kPowerSpan) {
        scale *= PowerOfTen(nStep);
        d -= nStep;
    }
    return scale * PowerOfTen(d);
}

CPoly SfRoundDecimals(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& n = pArgs[0];
    if (!ArithIsNumber(n) || pArgs[1].m_nTag != kPolyInt)
        return ArgErrorExit(thread, kRoundDecimalsCheck, pArgs, 2);
    int32_t d = pArgs[1].IntValue();
    bool bInt = n.m_nTag == kPolyInt;
    // An INT has no decimals to lose, so zero or more decimals leave it as it is. From here on an
    // INT comes with a negative d.
    if (bInt && d >= 0) return n;
    double x = ArithNumber(n);
    // In the default rounding mode nearbyint sends halves to the even neighbour, so 2.5 to 0
    // decimals gives 2, where the form without decimals gives 3.
    if (d == 0) return IntOrReal(std::nearbyint(x), x);
    // Past the table the scale is built by Scale, and the value is divided by it again, not
    // multiplied by a reciprocal. The result stays a REAL.
    if (d > kPowerSpan) {
        double scale = Scale(d);
        return CPoly::Real(std::nearbyint(x * scale) / scale);
    }
    if (d > 0) return CPoly::Real(std::floor(x * PowerOfTen(d) + 0.5) * PowerOfTen(-d));
    // Negative decimals round to tens, hundreds and so on: 1260 with -2 becomes floor(12.6 + 0.5)
    // = 13, times 100 = 1300.
    if (d >= -kPowerSpan) {
        double whole = std::floor(x * PowerOfTen(d) + 0.5) * PowerOfTen(-d);
        // An INT rounded beyond the INT range (2147483647 to tens) stays a number, as a REAL.
        if (bInt) return FitsInt(whole) ? CPoly::Int(int32_t(whole)) : CPoly::Real(whole);
        return IntOrReal(whole, x);
    }
    // From eleven places up the rounding unit is at least 1e11. Half of that is far above any INT,
    // so the answer is 0 without calculating.
    if (bInt || std::fabs(x) < kIntLimit) return CPoly::Int(0);
    double scale = Scale(d);
    return CPoly::Real(std::nearbyint(x * scale) / scale);
}

const CArgCheck kRIntCheck{"RInt", "", kNumberMask, 1, kIntResult};

// Answers an INT for any number, unlike Round, which changes to REAL for large values.
CPoly SfRInt(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kRIntCheck, pArgs, 1);
    return CPoly::Int(RoundedIntArg(pArgs[0]));
}

const CArgCheck kLerpCheck{"Lerp", "", kLerpMasks, 3, kRealResult};
const CArgCheck kLerpDegreeCheck{"LerpDegree", "", kLerpMasks, 3, kRealResult};

// The fraction must carry the REAL tag: an INT 0 or 1 in its place is refused, though the two end
// points may be either kind of number.
bool LerpArgs(const CPoly* pArgs) {
    return ArithIsNumber(pArgs[0]) && ArithIsNumber(pArgs[1]) && pArgs[2].m_nTag == kPolyReal;
}

CPoly SfLerp(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!LerpArgs(pArgs)) return ArgErrorExit(thread, kLerpCheck, pArgs, 3);
    double a = ArithNumber(pArgs[0]), b = ArithNumber(pArgs[1]);
    // The fraction is not clamped. From 10 to 20, 0.25 gives 12.5 and 1.5 goes on past the end to
    // 25.
    return CPoly::Real(a + (b - a) * pArgs[2].RealValue());
}

// The shorter way round the circle: from 350 to 10 passes 0, not 180.
CPoly SfLerpDegree(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!LerpArgs(pArgs)) return ArgErrorExit(thread, kLerpDegreeCheck, pArgs, 3);
    double a = ArithNumber(pArgs[0]);
    // From 350 to 10 the difference is -340, which becomes 20 after adding a turn, so a fraction
    // of 0.5 gives 360. The result is not brought back below 360. One turn of correction is enough
    // when both angles lie between 0 and 360, and a difference of exactly 180 either way keeps its
    // direction.
    double d = ArithNumber(pArgs[1]) - a;
    if (d < -180.0)
        d += 360.0;
    else if (d > 180.0)
        d -= 360.0;
    return CPoly::Real(a + d * pArgs[2].RealValue());
}

const CArgCheck kSrandCheck{"srand", "", kNumberMask, 1, kIntResult};

// Stores the new seed and answers the one it replaces, so a script can put the earlier seed back
// later.
CPoly SetSeed(RuntimeThread& thread, uint32_t nSeed) {
    return CPoly::Int(int32_t(std::exchange(thread.m_randSeed, nSeed)));
}

// Without an argument the seed becomes 1, the seed the C library itself starts from.
CPoly SfSrand(RuntimeThread& thread, CPoly*, uint32_t) { return SetSeed(thread, 1); }

CPoly SfSrandSeed(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kSrandCheck, pArgs, 1);
    return SetSeed(thread, uint32_t(RoundedIntArg(pArgs[0])));
}

// The C library's generator, one sequence per thread.
CPoly SfRand(RuntimeThread& thread, CPoly*, uint32_t) { return CPoly::Int(RuntimeRand(thread)); }

// The thread is not used here or in SfRandomR, so the seed set by srand is not handed to these
// generators.
CPoly SfRandom(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(RandomFromTick()); }

CPoly SfRandomR(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Real(RandomFractionStirred()); }

// Relaxed order is enough for this atomic, because the byte stands alone and no other data is
// published through it.
std::atomic<uint8_t> g_nTinyCryptAddend{kTinyCryptDefaultAddend};

const CArgCheck kTinyCryptCheck{"TinyCrypt", "", kStringMasks, 2, SYSFUNC_PRIMITIVE | kPolyString};

CPoly SfTinyCrypt(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyString || pArgs[1].m_nTag != kPolyString)
        return ArgErrorExit(thread, kTinyCryptCheck, pArgs, 2);
    uint32_t n = pArgs[1].Length();
    // With nothing to encipher, or no password, the text argument itself is the answer and no
    // string is allocated.
    if (pArgs[0].Length() == 0 || n == 0) return pArgs[1];
    // The allocation may run a collection that moves strings, so the character pointers are taken
    // from the argument slots after it. Fetching them earlier would leave them pointing at the old
    // place.
    char* pOut = DynAllocString(thread, int32_t(n));
    // The slots were updated if the allocation collected.
    TinyCryptBytes({pArgs[0].Chars(), pArgs[0].Length()}, pArgs[1].Chars(), pOut, n);
    return CPoly::String(pOut, n);
}

}  // namespace

// The caller must have tested for a number first: anything that is not tagged INT is read as a
// REAL.
int32_t sysfuncs::RoundedIntArg(const CPoly& v) {
    return v.m_nTag == kPolyInt ? v.IntValue() : RoundToInt(v.RealValue());
}

void TinyCryptBytes(std::string_view password, const char* pText, char* pOut, uint32_t nLength) {
    if (password.empty() || nLength == 0) {
        if (pOut != pText) std::memmove(pOut, pText, nLength);
        return;
    }
    const uint8_t nAddend = TinyCryptAddend();
    // The starting key comes from the low bytes of both lengths. For a text of 5 and a password of
    // 3 it is (5 ^ 3) + 5 = 11, and with the default addend the first step makes it (11 >> 1) +
    // 107 = 112. Deciphering therefore needs the text at its full length, since a part of it would
    // start from another key.
    uint8_t k = uint8_t(((nLength & 0xFF) ^ (password.size() & 0xFF)) + (nLength & 0xFF));
    size_t j = 0;
    for (uint32_t i = 0; i < nLength; ++i) {
        k = uint8_t((k >> 1) + nAddend);
        uint8_t c = uint8_t(password[j]);
        if (++j == password.size()) j = 0;
        // The key bytes depend on the lengths, the addend and the password but not on the text,
        // which is why the same call undoes itself. Each byte is read before its place is written,
        // so pOut may be the same buffer as pText.
        pOut[i] = char(uint8_t(pText[i]) ^ c ^ k);
    }
}

// Belongs before the first use of the cipher: text enciphered under the default does not come back
// once another addend is stored.
void TinyCryptInit() {
    uint32_t nAddend = kTinyCryptDefaultAddend;
    RegGetValueKey(RegProductBasePath() + "\\Settings", "TinyCryptAddend", nAddend);
    g_nTinyCryptAddend.store(uint8_t(nAddend), std::memory_order_relaxed);
}

uint8_t TinyCryptAddend() { return g_nTinyCryptAddend.load(std::memory_order_relaxed); }

// The records are statics because the returned span refers to them after the call.
std::span<SysfuncRecord> NumberSysfuncTable() {
    static SysfuncRecord roundDecimals =
        SysfuncPrimitiveRecord(kRoundDecimalsCheck, SfRoundDecimals);
    static SysfuncRecord srandSeed = SysfuncPrimitiveRecord(kSrandCheck, SfSrandSeed);
    static SysfuncRecord table[] = {
        SysfuncFixedRecord("srand", SfSrand, 0, {}, kIntResult, ""),
        SysfuncFixedRecord("rand", SfRand, 0, {}, kIntResult, ""),
        SysfuncFixedRecord("Random", SfRandom, 0, {}, kIntResult, ""),
        SysfuncFixedRecord("RandomR", SfRandomR, 0, {}, kRealResult, ""),
        SysfuncPrimitiveRecord(kTinyCryptCheck, SfTinyCrypt),
        SysfuncPrimitiveRecord(kFactCheck, SfFact),
        SysfuncPrimitiveRecord(kRoundCheck, SfRound),
        SysfuncPrimitiveRecord(kRIntCheck, SfRInt),
        SysfuncPrimitiveRecord(kLerpCheck, SfLerp),
        SysfuncPrimitiveRecord(kLerpDegreeCheck, SfLerpDegree),
    };
    // The second forms are linked by row number: row 0 has to stay srand and row 6 Round, or the
    // seeded and decimal forms would hang behind other functions.
    table[0].m_pNext = &srandSeed;
    table[6].m_pNext = &roundDecimals;
    return table;
}
