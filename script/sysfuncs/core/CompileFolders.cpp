/*
 * Evaluates calls of script system functions while a script is compiled, replacing a call whose
 * arguments are literals by its result. SysfuncFolderFor finds the folder for a name; the folder
 * gets the argument slot and the argument count, and either stores a new node in the slot or
 * returns 0 to leave the call for run time. A single argument is the slot's own node, while
 * several are fetched through Args. Returning 1 without storing anything means that the argument
 * already is the result. Some folders also emit hints or change the symbol dictionary and the
 * fixed symbols during compilation.
 */
#include "script/sysfuncs/core/CompileFolders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/math/CalendarTime.h"
#include "base/text/FixedFormat.h"
#include "base/text/Format.h"
#include "base/text/StrMatch.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Expression.h"
#include "script/compiler/SyntaxTree.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/FolderNodes.h"
#include "script/sysfuncs/strings/NumberStrSysfuncs.h"

using namespace folder;

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kHalfPi = 1.5707963267948966;

// ---- argument access ----

// The argument nodes, first to last.
std::vector<CTreeNode*> Args(CCompiler& c, CTreeNode* pSlot, uint32_t nArgs) {
    // The vector is sized first because AstArguments writes straight into it; with no arguments it
    // is skipped and the result is empty.
    std::vector<CTreeNode*> items(nArgs);
    if (nArgs) AstArguments(c, pSlot, nArgs, items.data());
    return items;
}

// A numeric literal where an integer is needed: a REAL goes through the compiler's conversion,
// with its warning.
int32_t IntOf(CCompiler& c, const CTreeNode* p) {
    // The caller must have tested the node with IsNum, because whatever is not an INT is read as a
    // REAL here.
    return IsInt(p) ? p->Int() : c.IntFromReal(p->Real());
}
std::string_view TextOf(const CCompiler& c, const CTreeNode* p) {
    // A string node carries a handle as its value and the text's length in word 3. The length is
    // passed along, so a text may contain zero bytes.
    return StrHandleText(c, p->Int(), p->m_aWord[3]);
}

// Both bounds are exact as doubles, so a value that passes can be cast to int32_t without
// overflow. NaN fails both comparisons and counts as out of range.
bool InIntRange(double d) { return d >= -2147483648.0 && d <= 2147483647.0; }

// ---- mathematics ----

template <double (*kFn)(double)>
int FoldUnary(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    // An INT argument is accepted as well and widened by NumOf, so the result is a REAL for either
    // kind of literal.
    if (nArgs != 1 || !IsNum(pSlot)) return 0;
    return PutReal(c, pSlot, kFn(NumOf(pSlot)));
}

double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Cot(double x) { return 1.0 / std::tan(x); }
double ASin(double x) { return std::asin(x); }
double ACos(double x) { return std::acos(x); }
double ATan(double x) { return std::atan(x); }
// Subtracting from a right angle keeps the result continuous through zero: ACot(0) is pi/2 and
// ACot(-1) is 3*pi/4, where an arctangent of 1/x would divide by zero at 0 and jump in sign there.
double ACot(double x) { return kHalfPi - std::atan(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Exp(double x) { return std::exp(x); }
double SqRt(double x) { return std::sqrt(x); }
double InvSqRt(double x) { return 1.0 / std::sqrt(x); }

// Sine and tangent for whole degrees 0 to 90. The other quadrants and the cosine and cotangent are
// derived from these entries by symmetry.
struct CDegreeTables {
    std::array<double, 91> m_sin{}, m_tan{};
    CDegreeTables() {
        const long double kPiL = 3.141592653589793238462643383279502884L;
        for (int k = 0; k <= 90; ++k) {
            // The angle is formed and evaluated in long double and rounded once to double, which
            // keeps the error of the degree conversion out of the entries where long double is
            // wider.
            long double r = kPiL * k / 180.0L;
            m_sin[k] = double(std::sin(r));
            // The tangent has no finite value at 90 degrees; the entry holds 0.0, so
            // TanDegrees(90) and CotDegrees(0) both yield 0.0.
            m_tan[k] = k == 90 ? 0.0 : double(std::tan(r));
        }
        // Entries with an exact value are overwritten, so that a rounding error in pi cannot
        // leave, say, 0.49999999999999994 for the sine of 30 degrees.
        m_sin[0] = 0.0;
        m_sin[30] = 0.5;
        m_sin[90] = 1.0;
        m_tan[0] = 0.0;
        m_tan[45] = 1.0;
    }
};

// Built at the first request and shared afterwards by the folders and the exported degree
// functions; the initialisation of a local static is thread-safe.
const CDegreeTables& Tables() {
    static const CDegreeTables tables;
    return tables;
}

// Brought into 0..nPeriod by adding or subtracting the period: a positive multiple stays at the
// period, so SinD(360) takes the last branch as the table lookup prescribes.
int32_t IntoRange(int32_t a, int32_t nPeriod) {
    // Shifting by one before and after the remainder maps onto 1..nPeriod: with a period of 360,
    // 361 becomes 1 and 720 becomes 719 % 360 + 1 = 360.
    if (a > nPeriod) return (a - 1) % nPeriod + 1;
    if (a < 0) {
        // The remainder takes the sign of the dividend, so -30 stays -30 and is lifted to 330. A
        // negative multiple such as -360 gives 0, unlike its positive counterpart, which stays at
        // the period.
        int32_t n = a % nPeriod;
        return n < 0 ? n + nPeriod : n;
    }
    return a;
}

// An INT is looked up in the degree table and a REAL goes through radians, so SinD(30) is exactly
// 0.5 while SinD(30.0) carries the rounding of the conversion. The two template arguments must be
// the same function in its degree and radian forms.
template <double (*kTable)(int32_t), double (*kReal)(double)>
int FoldDegrees(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    if (IsInt(pSlot)) return PutReal(c, pSlot, kTable(pSlot->Int()));
    if (IsReal(pSlot)) return PutReal(c, pSlot, kReal(pSlot->Real() * kDegToRad));
    return 0;
}

// Both arguments have to be literals; one that is not leaves the whole call in place.
template <double (*kFn)(double, double)>
int FoldBinary(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 2) return 0;
    std::vector<CTreeNode*> a = Args(c, pSlot, 2);
    if (!IsNum(a[0]) || !IsNum(a[1])) return 0;
    return PutReal(c, pSlot, kFn(NumOf(a[0]), NumOf(a[1])));
}

double ATan2(double y, double x) { return std::atan2(y, x); }
double Hypot(double x, double y) { return std::hypot(x, y); }
// The exponent is rounded to the nearest whole number with halves going away from zero: LdExp(1,
// 2.5) uses 3 and gives 8.
double LdExp(double m, double e) { return std::ldexp(m, int(std::lround(e))); }

int FoldSqr(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    if (IsInt(pSlot)) {
        int32_t v = pSlot->Int();
        // Squares of up to 46340 fit an INT; beyond, an INT square would wrap.
        if (v >= -46340 && v <= 46340) return PutInt(c, pSlot, v * v);
        // The result changes type here: 46341 squared is 2147488281, above the largest INT, and is
        // therefore stored as a REAL.
        return PutReal(c, pSlot, double(v) * double(v));
    }
    if (IsReal(pSlot)) return PutReal(c, pSlot, pSlot->Real() * pSlot->Real());
    return 0;
}

int FoldReal(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    if (IsInt(pSlot)) return PutReal(c, pSlot, double(pSlot->Int()));
    // A REAL is already its own result, so the node stays in the slot and 1 reports the call as
    // folded.
    return IsReal(pSlot) ? 1 : 0;
}

int FoldRInt(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    if (IsInt(pSlot)) return 1;
    if (!IsReal(pSlot)) return 0;
    double r = std::nearbyint(pSlot->Real());  // ties to even in the default rounding mode
    // The range is tested after rounding, so 2147483647.4 still gives 2147483647. NaN and values
    // outside the range give INT32_MIN. By the tie rule 2.5 becomes 2 and 3.5 becomes 4.
    return PutInt(c, pSlot, InIntRange(r) ? int32_t(r) : INT32_MIN);
}

// The variants differ for negative values: -2.7 gives -2 for Int, which cuts toward zero, -2 for
// Ceil and -3 for Floor.
template <int kWhich>  // 0 Int, 1 Ceil, 2 Floor
int FoldWhole(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    if (IsInt(pSlot)) return 1;
    if (!IsReal(pSlot)) return 0;
    double x = pSlot->Real();
    double r = kWhich == 0 ? x - std::fmod(x, 1.0) : kWhich == 1 ? std::ceil(x) : std::floor(x);
    if (InIntRange(r)) return PutInt(c, pSlot, int32_t(r));
    // A whole number too large for an INT is kept as a REAL, so the type of the result depends on
    // the size of the argument.
    return PutReal(c, pSlot, r);
}

int FoldFrac(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    // A whole number has no fraction, and the result keeps the INT type of its argument.
    if (IsInt(pSlot)) return PutInt(c, pSlot, 0);
    if (!IsReal(pSlot)) return 0;
    double x = pSlot->Real();
    // The fraction keeps the sign of the argument on both paths: -2.75 gives -0.75.
    return PutReal(c, pSlot, InIntRange(x) ? x - std::trunc(x) : std::fmod(x, 1.0));
}

int FoldSgn(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsNum(pSlot)) return 0;
    // Zero counts as positive here and gives 1; FoldSign is the variant that returns 0 for it.
    return PutInt(c, pSlot, NumOf(pSlot) < 0 ? -1 : 1);
}

int FoldSign(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsNum(pSlot)) return 0;
    double d = NumOf(pSlot);
    return PutInt(c, pSlot, d < 0 ? -1 : d > 0 ? 1 : 0);
}

// Brings an angle in degrees into the range from 0 up to but not including 360, keeping the type
// of the literal.
int FoldDNorm(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    if (IsInt(pSlot)) {
        int32_t n = pSlot->Int() % 360;
        // The remainder of a negative angle is negative or zero: -30 becomes 330, while -360
        // leaves 0 and needs no correction.
        return PutInt(c, pSlot, n < 0 ? n + 360 : n);
    }
    if (IsReal(pSlot)) {
        double x = pSlot->Real();
        // Large values are reduced first because the loops below would not end on them: at 1e20
        // neighbouring doubles lie 16384 apart, so taking 360 away changes nothing. The adding
        // loop must precede the subtracting one, since a tiny negative such as -1e-20 rounds up to
        // exactly 360 and then has to drop to 0.
        if (!InIntRange(x)) x = std::fmod(x, 360.0);
        while (x < 0) x += 360.0;
        while (x >= 360.0) x -= 360.0;
        return PutReal(c, pSlot, x);
    }
    // An argument that is no numeric literal is not folded; it is handed to CheckNumber and the
    // call stays.
    CheckNumber(c, pSlot);
    return 0;
}

int FoldMakeTimeSpan(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs < 1 || nArgs > 5) return 0;
    std::vector<CTreeNode*> a = Args(c, pSlot, nArgs);
    // Arguments left out count as zero, so a shorter call gives the leading parts.
    double v[5] = {};
    for (uint32_t i = 0; i < nArgs; ++i) {
        if (!IsNum(a[i])) return 0;
        v[i] = NumOf(a[i]);
    }
    // The parts are days, hours, minutes, seconds and milliseconds, and the result is in units of
    // 100 nanoseconds, 10000 to the millisecond. One day gives 86400 seconds and thus
    // 864000000000.
    return PutReal(c, pSlot,
                   ((((v[0] * 24 + v[1]) * 60 + v[2]) * 60 + v[3]) * 1000 + v[4]) * 10000);
}

int FoldMakeTime(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs < 1 || nArgs > 7) return 0;
    std::vector<CTreeNode*> a = Args(c, pSlot, nArgs);
    uint16_t f[7] = {};
    for (uint32_t i = 0; i < nArgs; ++i) {
        if (!IsNum(a[i])) return 0;
        // Each part is cut to 16 bits before the calendar check: -1 arrives there, and in the
        // error text, as 65535.
        f[i] = uint16_t(IntOf(c, a[i]));
    }
    SYSTEMTIME st = CalendarOfParts(f);
    uint64_t nTime = 0;
    // A date the calendar rejects is a compile error, and the call is left unfolded.
    if (!CalendarToTimeValue(st, nTime)) {
        c.Message(kMsgError, "MakeTime(%u,%u,%u,%u,%u,%u,%u) const invalid", f[0], f[1], f[2], f[3],
                  f[4], f[5], f[6]);
        return 0;
    }
    return PutReal(c, pSlot, double(nTime));
}

// ---- strings ----

int FoldSpace(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsNum(pSlot)) return 0;
    int32_t n = IntOf(c, pSlot);
    // Only 0 to 255 blanks become a literal; other counts leave the call for run time.
    if (n < 0 || n >= 256) return 0;
    return Put(pSlot, AstNewString(c, std::string(size_t(n), ' ')));
}

int FoldReplicate(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 2) return 0;
    std::vector<CTreeNode*> a = Args(c, pSlot, 2);
    if (!IsString(a[0]) || !IsNum(a[1])) return 0;
    std::string_view s = TextOf(c, a[0]);
    // Repeating an empty text gives an empty text, so the argument node itself is reused. This
    // comes before the count is converted, and so holds for a negative count too.
    if (s.empty()) return Put(pSlot, a[0]);
    int32_t n = IntOf(c, a[1]);
    // Only a single character is repeated at compile time, up to 255 times; a longer text or
    // another count declines.
    if (s.size() != 1 || n < 0 || n > 255) return 0;
    return PutString(c, pSlot, std::string(size_t(n), s[0]));
}

int FoldCHR(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsNum(pSlot)) return 0;
    int32_t n = IntOf(c, pSlot);
    // The unsigned comparison catches negative codes too: -1 becomes 4294967295. Either way the
    // code is replaced by 255 after the message.
    if (uint32_t(n) >= 256) {
        c.Message(1, "CHR() value overflow\nMax value is %u", 255u);
        n = 255;
    }
    // Built with an explicit length, so CHR(0) is a string of one zero byte and not an empty one.
    return PutString(c, pSlot, std::string(1, char(n & 0xFF)));
}

// Gives the atom of the called function's name, or 0 when the node is null, is no system call or
// has no named record. The name is looked up with Find, as this is a query and not a reason to
// extend the dictionary.
uint32_t CallAtomOfSysfunc(const CTreeNode* p) {
    if (!p || p->Kind() != kAstSyscall) return 0;
    const auto* pRecord = reinterpret_cast<const SysfuncRecord*>(uintptr_t(p->Wide(kCallTarget)));
    return pRecord && pRecord->m_pszName ? Symbols.Find(pRecord->m_pszName) : 0;
}

bool IsCallOf(const CTreeNode* p, const char* pszName) {
    uint32_t nAtom = CallAtomOfSysfunc(p);
    // The test for zero is needed because two names that are both unknown would otherwise compare
    // equal.
    return nAtom && nAtom == Symbols.Find(pszName);
}

int FoldAsc(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    if (IsString(pSlot)) {
        std::string_view s = TextOf(c, pSlot);
        // The byte is read as unsigned, so characters above 127 give 128 to 255 and not negative
        // numbers; an empty text gives 0.
        return PutInt(c, pSlot, s.empty() ? 0 : uint8_t(s[0]));
    }
    if (IsCallOf(pSlot, "Left") && pSlot->m_aWord[kCallCount] >= 1) {
        c.Message(3, "Chance for optimization: Asc(Left(s)) -> Asc(s)");
        // The argument count of the inner call shares its word with the kCountStatement flag,
        // which is masked off before the count is used as a size.
        std::vector<CTreeNode*> a =
            Args(c, AstChild(c, pSlot, kCallList), pSlot->m_aWord[kCallCount] & ~kCountStatement);
        // Only the slot is changed, to the text that Left was given. The 0 returned afterwards
        // keeps the Asc call, which now works on that text directly, since the first character is
        // the same.
        pSlot = a[0];
    }
    return 0;
}

template <uint32_t kBytes>
int FoldBin(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsString(pSlot)) return 0;
    std::string_view s = TextOf(c, pSlot);
    if (s.size() > kBytes)
        c.Message(4, "string '%s' is longer than %u", std::string(s).c_str(), kBytes);
    uint32_t n = 0;
    // The bytes are read from last to first, so the first character ends up lowest: "AB" gives
    // 0x42 * 256 + 0x41 = 16961. Missing high bytes count as zero and characters beyond kBytes are
    // ignored. With four bytes a set top bit makes the INT negative.
    for (size_t i = std::min<size_t>(s.size(), kBytes); i-- > 0;) n = n << 8 | uint8_t(s[i]);
    return PutInt(c, pSlot, int32_t(n));
}

template <bool kToZero>
int FoldLength(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsString(pSlot)) return 0;
    std::string_view s = TextOf(c, pSlot);
    // When there is no zero byte, find returns npos, the largest size_t, and the minimum is the
    // full length. For a text of two letters, a zero byte and two more letters, SLen gives 5 and
    // PSZLen 2.
    size_t n = kToZero ? std::min(s.size(), s.find('\0')) : s.size();
    return PutInt(c, pSlot, int32_t(n));
}

int FoldAllTrim(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    if (IsString(pSlot)) {
        std::string_view s = TextOf(c, pSlot);
        size_t a = s.find_first_not_of(' ');
        // A text that is empty or holds nothing but blanks has no first character to keep. Tabs
        // and line ends are not blanks here and stay.
        if (a == std::string_view::npos) return PutString(c, pSlot, "");
        size_t b = s.find_last_not_of(' ');
        return PutString(c, pSlot, std::string(s.substr(a, b - a + 1)));
    }
    for (const char* pszName : {"Str", "Upper", "Lower"}) {
        if (!IsCallOf(pSlot, pszName)) continue;
        c.Message(3, "Chance for optimization: AllTrim(%s())", pszName);
        return std::strcmp(pszName, "Str") == 0 ? 1 : 0;
    }
    return 0;
}

int FoldEmpty(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    if (pSlot->Is(kAstNil)) return PutBool(c, pSlot, true);
    if (IsInt(pSlot)) return PutBool(c, pSlot, pSlot->Int() == 0);
    // As the handler: only +0.0 is empty, -0.0 is not.
    if (IsReal(pSlot))
        return PutBool(c, pSlot, pSlot->Real() == 0.0 && !std::signbit(pSlot->Real()));
    // Only a string of length zero is decided here; one with characters in it, even if they are
    // all blanks, is left to the run-time handler.
    if (IsString(pSlot)) return pSlot->m_aWord[3] == 0 ? PutBool(c, pSlot, true) : 0;
    for (const char* pszName : {"AllTrim", "Space"})
        if (IsCallOf(pSlot, pszName)) c.Message(3, "Chance for optimization: Empty(%s())", pszName);
    return 0;
}

int FoldPadR(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs < 2) return 0;
    std::vector<CTreeNode*> a = Args(c, pSlot, nArgs);
    if (IsCallOf(a[0], "AsString")) {
        c.Message(3, "Chance for optimization: Pad_(AsString(s)) -> Pad_(s)");
        return 0;
    }
    // A literal that already has the requested width needs no padding and becomes the result. The
    // comparison is made in double, so a width written as 5.0 matches as well.
    if (IsString(a[0]) && IsNum(a[1]) && NumOf(a[1]) == double(a[0]->m_aWord[3]))
        return Put(pSlot, a[0]);
    return 0;
}

// The one-argument texts of Str and StrTrim, as the run-time handlers make them.
std::string NumberTextOf(const CTreeNode* p) {
    return NumberText(IsInt(p) ? CPoly::Int(p->Int()) : CPoly::Real(p->Real()));
}

int FoldStrTrim(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsNum(pSlot)) return 0;
    // Zero, including -0.0, trims to an empty string and not to "0".
    if (NumOf(pSlot) == 0.0) return PutString(c, pSlot, "");
    std::string s = NumberTextOf(pSlot);
    // A number text that ends in a bare decimal point loses it.
    if (s.back() == '.') s.pop_back();
    return PutString(c, pSlot, s);
}

// The widest field folded at compile time, and also the size of the buffer in FoldStr; both uses
// must stay in step.
constexpr int32_t kStrFoldWidthMax = 27;

int FoldStr(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs == 1) return IsNum(pSlot) ? PutString(c, pSlot, NumberTextOf(pSlot)) : 0;
    if (nArgs != 2 && nArgs != 3) return 0;
    std::vector<CTreeNode*> a = Args(c, pSlot, nArgs);
    for (CTreeNode* p : a)
        if (!IsNum(p)) return 0;
    int32_t nWidth = IntOf(c, a[1]);
    int32_t nDec = nArgs == 3 ? IntOf(c, a[2]) : 0;
    // Negative counts are errors at run time; the handler reports them.
    if (nWidth < 0 || nDec < 0 || nWidth > kStrFoldWidthMax) return 0;
    // A width of 0 asks for the natural text, and the decimal count has no effect in that case.
    if (nWidth == 0) return PutString(c, pSlot, NumberTextOf(a[0]));
    char out[kStrFoldWidthMax];
    if (IsInt(a[0]))
        FormatIntFixed(out, a[0]->Int(), uint32_t(nWidth), uint32_t(nDec));
    else
        FormatRealFixed(out, a[0]->Real(), uint32_t(nWidth), uint32_t(nDec));
    // The buffer has no terminating zero, so the text is taken by its width, which the check above
    // has kept within the buffer.
    return PutString(c, pSlot, std::string_view(out, size_t(nWidth)));
}

// Left(s, 1) and Right(s, 1): the one-character records.
template <bool kLeft>
int FoldEnd(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 2) return 0;
    std::vector<CTreeNode*> a = Args(c, pSlot, 2);
    // The literal must be the INT 1; a REAL 1.0 or another count leaves the call as it is.
    if (!IsInt(a[1]) || a[1]->Int() != 1) return 0;
    const SysfuncRecord* pRecord = SysfuncLookupName(kLeft ? "Left(,1)" : "Right(,1)");
    if (!pRecord) return 0;
    if (kLeft) c.Message(3, "Chance for optimization: Left(s, 1) -> Char(s)");
    // The result is still a call, now to the record that takes just the text, so the count is no
    // longer passed.
    return Put(pSlot, SyscallNode(c, pRecord, a[0], 1));
}

// Gives a name a row in the table without folding it.
int Decline(CCompiler&, CTreeNode*&, uint32_t) { return 0; }

// ---- arrays, pointers, conversions ----

int FoldArrayCount(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs, int32_t nLess) {
    if (nArgs != 1 || !pSlot->Is(kAstArray)) return 0;
    return PutInt(c, pSlot, int32_t(pSlot->m_aWord[2]) - nLess);
}
int FoldALen(CCompiler& c, CTreeNode*& pSlot, uint32_t n) { return FoldArrayCount(c, pSlot, n, 0); }
int FoldAMax(CCompiler& c, CTreeNode*& pSlot, uint32_t n) { return FoldArrayCount(c, pSlot, n, 1); }

int FoldARandom(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !pSlot->Is(kAstArray)) return 0;
    const SysfuncRecord* pRecord = SysfuncLookupName("PRandom");
    if (!pRecord) return 0;
    // The elements of the literal become the arguments of PRandom, so the call no longer takes an
    // array.
    return Put(pSlot, SyscallNode(c, pRecord, AstChild(c, pSlot, 3), pSlot->m_aWord[2]));
}

int FoldAsBool(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    if (pSlot->Is(kAstNil)) return PutBool(c, pSlot, false);
    if (pSlot->Is(kAstBool)) return 1;
    if (IsInt(pSlot) || pSlot->Is(kAstSymbol)) return PutBool(c, pSlot, pSlot->Int() != 0);
    // A REAL declines: the handler rounds it first (AsBool(0.4) is FALSE at run time), and a
    // folded call must not answer otherwise.
    return 0;
}

int FoldAsInt(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    if (pSlot->Is(kAstNil)) return PutInt(c, pSlot, 0);
    if (IsInt(pSlot)) return 1;
    // BOOL and SYMBOL nodes keep their value in the same word as an INT, so a symbol turns into
    // its atom number. A REAL declines.
    if (pSlot->Is(kAstBool) || pSlot->Is(kAstSymbol)) return PutInt(c, pSlot, pSlot->Int());
    return 0;
}

int FoldCodeLine(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsInt(pSlot) || pSlot->Int() != 0) return 0;
    // At the end of a line the lexer has counted its line feed already.
    bool bCounted = c.m_nToken == kTokEndOfText ||
                    (c.m_nToken == kTokEndOfLine && c.m_pSource[c.m_nTokenStart] != ';');
    return PutInt(c, pSlot, c.m_nLine + (bCounted ? 0 : 1));
}

// ---- named constants ----

int FoldCreateFixedSymbol(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 2) return 0;
    std::vector<CTreeNode*> a = Args(c, pSlot, 2);
    if (!IsString(a[0]) || !IsInt(a[1])) return 0;
    // The symbol is created during compilation, so code compiled after this sees it. The text is
    // copied into a std::string because the function takes a zero-terminated name. If no atom
    // comes back, the call remains.
    uint32_t nAtom = CreateFixedSymbol(std::string(TextOf(c, a[0])).c_str(), a[1]->Int());
    return nAtom ? PutInt(c, pSlot, int32_t(nAtom)) : 0;
}

int FoldDeleteFixedSymbol(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsString(pSlot)) return 0;
    // The deletion takes place at compile time; when it fails, the call is kept and not turned
    // into FALSE.
    return DeleteFixedSymbol(std::string(TextOf(c, pSlot)).c_str()) ? PutBool(c, pSlot, true) : 0;
}

int FoldIsFixedSymbol(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsString(pSlot)) return 0;
    // Only a positive answer is fixed; otherwise the question is left for run time, when the
    // symbol may exist.
    return IsFixedSymbol(std::string(TextOf(c, pSlot)).c_str()) ? PutBool(c, pSlot, true) : 0;
}

// ---- symbols, hashes and texts of literals ----

CTreeNode* NewSymbol(CCompiler& c, uint32_t nAtom) {
    CTreeNode* p = AstNew(c, kAstSymbol);
    p->m_aWord[2] = nAtom;
    return p;
}

// The atom's name; "#" for an atom the dictionary does not hold.
std::string AtomName(uint32_t nAtom) {
    uint32_t nLength = 0;
    const char* pName = Symbols.TextAndLength(nAtom, nLength);
    return pName ? std::string(pName, nLength) : std::string("#");
}

template <bool kNoCase>
int FoldHash(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsString(pSlot)) return 0;
    std::string_view s = TextOf(c, pSlot);
    // The two hashes are different functions, so values from StriHash and StrHash must not be
    // compared with each other.
    uint32_t n = kNoCase ? AtomHash(s.data(), uint32_t(s.size())) : ElfHashText(s);
    return PutInt(c, pSlot, int32_t(n));
}

int FoldStringAsSymbol(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsString(pSlot)) return 0;
    std::string_view s = TextOf(c, pSlot);
    // The text is entered in the dictionary if needed, during compilation. An empty text is not
    // added and maps to atom 0.
    uint32_t nAtom = s.empty() ? 0 : Symbols.Add(s.data(), uint32_t(s.size()));
    return Put(pSlot, NewSymbol(c, nAtom));
}

int FoldSymbolAsString(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsSymbol(pSlot)) return 0;
    return PutString(c, pSlot, AtomName(pSlot->m_aWord[2]));
}

int FoldString(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsInt(pSlot)) return 0;
    // Zero is answered before the lookup and gives an empty string; other numbers without an entry
    // give "#" through AtomName.
    if (pSlot->Int() == 0) return PutString(c, pSlot, "");
    return PutString(c, pSlot, AtomName(uint32_t(pSlot->Int())));
}

int FoldSymbolLen(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsSymbol(pSlot)) return 0;
    uint32_t nLength = 0;
    // The atom is tested first, so one that the dictionary lacks gives length 0 and not the length
    // of the "#" that AtomName would supply.
    const char* pName = Symbols.TextOrNull(pSlot->m_aWord[2]);
    if (pName) Symbols.TextAndLength(pSlot->m_aWord[2], nLength);
    return PutInt(c, pSlot, int32_t(nLength));
}

int FoldSoundex(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1 || !IsString(pSlot)) return 0;
    // The fifth byte leaves room for a terminator; the result is the four code characters.
    char code[5] = {};
    SoundexCode(TextOf(c, pSlot), code);
    return PutString(c, pSlot, std::string_view(code, 4));
}

// The name of the system function a call node calls, for the hints.
std::string CallName(const CTreeNode* p) {
    uint32_t nAtom = CallAtomOfSysfunc(p);
    return nAtom ? AtomName(nAtom) : std::string();
}

// Literals become their text at once. For a call to a system function only its declared result
// type is known, so most cases there yield a hint and leave the call.
int FoldAsString(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs != 1) return 0;
    CTreeNode* p = pSlot;
    if (p->Kind() == kAstSyscall) {
        uint32_t nType = AstType(c, p);
        std::string strName = CallName(p);
        const char* pszName = strName.c_str();
        // nType is a set of type bits; after the number bits are masked off, nothing may remain
        // for the Str hint to apply.
        if (nType == 0 || (nType & ~uint32_t(kTypeNumber)) == 0) {
            c.Message(3, "Chance for optimization: AsString(%s) -> Str(%s)", pszName, pszName);
            return 0;
        }
        if (nType == kPolySymbol) {
            c.Message(3, "Chance for optimization: AsString(%s) -> SymbolAsStr(%s)", pszName,
                      pszName);
            return 0;
        }
        if (nType == kPolyString) {
            c.Message(3, "Chance for optimization: AsString(%s)", pszName);
            // The inner call already returns a string, so it takes the place of the AsString call.
            return 1;
        }
        return 0;
    }
    if (IsString(p)) return 1;
    if (IsInt(p)) return PutString(c, pSlot, std::to_string(p->Int()));
    if (IsReal(p)) {
        char buf[kDoubleTextSize];
        return PutString(c, pSlot, DoubleToText(p->Real(), 19, buf));
    }
    if (IsSymbol(p)) return PutString(c, pSlot, AtomName(p->m_aWord[2]));
    if (p->Is(kAstNil)) return PutString(c, pSlot, "NIL");
    if (p->Is(kAstBool)) return PutString(c, pSlot, p->Int() ? "TRUE" : "FALSE");
    if (p->Is(kAstVector) || p->Is(kAstColor)) {
        bool bVector = p->Is(kAstVector);
        double v[3];
        for (uint32_t i = 0; i < 3; ++i) {
            CTreeNode* pPart = AstChild(c, p, 2 + i);
            // A vector accepts INT and REAL parts, a colour only INT. One part that is no such
            // literal leaves the whole conversion to run time.
            if (bVector ? !IsNum(pPart) : !IsInt(pPart)) return 0;
            v[i] = NumOf(pPart);
        }
        char buf[128];
        if (bVector)
            std::snprintf(buf, sizeof buf, "VECTOR{%.03f, %.03f, %.03f}", v[0], v[1], v[2]);
        else
            std::snprintf(buf, sizeof buf, "COLOR{%u, %u, %u}", uint32_t(int32_t(v[0])),
                          uint32_t(int32_t(v[1])), uint32_t(int32_t(v[2])));
        return PutString(c, pSlot, buf);
    }
    return 0;
}

// Word 2 holds the pointer's value and word 3 the atom of its class, with 0 when no class is
// given.
CTreeNode* NewPointer(CCompiler& c, int32_t nValue, uint32_t nClass) {
    CTreeNode* p = AstNew(c, kAstPointer);
    p->m_aWord[2] = uint32_t(nValue);
    p->m_aWord[3] = nClass;
    return p;
}

int FoldPtr(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs == 1) return IsInt(pSlot) ? Put(pSlot, NewPointer(c, pSlot->Int(), 0)) : 0;
    if (nArgs != 2) return 0;
    std::vector<CTreeNode*> a = Args(c, pSlot, 2);
    // With two arguments the class has to be a symbol literal, whose atom is copied into the
    // pointer node.
    if (!IsInt(a[0]) || !IsSymbol(a[1])) return 0;
    return Put(pSlot, NewPointer(c, a[0]->Int(), a[1]->m_aWord[2]));
}

// CodeType, CodeName and CodeClass of 0: what is being compiled.
uint32_t KindKeyword(uint32_t nKind) {
    switch (nKind) {
        case kSourceAction:
            return kAtomAction;
        case kSourceFunction:
            return kAtomFunction;
        case kSourceClass:
            return kAtomClass;
        case kSourceOn:
            return kAtomMethod;
        case kSourcePosture:
            return kAtomPosture;
        case kSourceTemplate:
            return kAtomTemplate;
        default:
            return 0;
    }
}

template <int kWhich>  // 0 type, 1 name, 2 class
int FoldCodeWhat(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    // Only the literal 0 refers to the code being compiled; other arguments are resolved at run
    // time.
    if (nArgs != 1 || !IsInt(pSlot) || pSlot->Int() != 0) return 0;
    uint32_t nAtom = kWhich == 0 ? KindKeyword(c.m_nKind) : kWhich == 1 ? c.m_nName : c.m_nClass;
    return Put(pSlot, NewSymbol(c, nAtom));
}

// Used for its check alone: it reports an error when the code being compiled is no method and
// returns 0 in either case, so the call is still compiled normally.
int FoldExecSelfMethod(CCompiler& c, CTreeNode*&, uint32_t) {
    if (c.m_nKind != kSourceOn)
        c.Message(kMsgError, "No SELF available in %s", SourceTypeName(c.m_nKind));
    return 0;
}

// Ties a function name to its folder. When m_nMaxArgs is not 0, the row applies only to the form
// registered with that maximum argument count.
struct CFolderRow {
    const char* m_pszName;
    uint8_t m_nMaxArgs;  // 0: every form of the name
    SysfuncFolder m_pFolder;
};

// Names must be spelled exactly as registered, since they are compared with case. If a name has
// several rows, one with 0 must come after the specific ones, because the first match wins.
const CFolderRow kFolders[] = {
    {"Sin", 0, FoldUnary<Sin>},
    {"Cos", 0, FoldUnary<Cos>},
    {"Tan", 0, FoldUnary<Tan>},
    {"Cot", 0, FoldUnary<Cot>},
    {"ASin", 0, FoldUnary<ASin>},
    {"ACos", 0, FoldUnary<ACos>},
    {"ATan", 0, FoldUnary<ATan>},
    {"ACot", 0, FoldUnary<ACot>},
    {"Log", 0, FoldUnary<Log>},
    {"Log10", 0, FoldUnary<Log10>},
    {"Exp", 0, FoldUnary<Exp>},
    {"SqRt", 0, FoldUnary<SqRt>},
    {"InvSqRt", 0, FoldUnary<InvSqRt>},
    {"SinD", 0, FoldDegrees<SinDegrees, Sin>},
    {"CosD", 0, FoldDegrees<CosDegrees, Cos>},
    {"TanD", 0, FoldDegrees<TanDegrees, Tan>},
    {"CotD", 0, FoldDegrees<CotDegrees, Cot>},
    {"ATan2", 0, FoldBinary<ATan2>},
    {"Hypot", 0, FoldBinary<Hypot>},
    {"LdExp", 0, FoldBinary<LdExp>},
    {"Sqr", 0, FoldSqr},
    {"Real", 0, FoldReal},
    {"RInt", 0, FoldRInt},
    {"Int", 0, FoldWhole<0>},
    {"Ceil", 0, FoldWhole<1>},
    {"Floor", 0, FoldWhole<2>},
    {"Frac", 0, FoldFrac},
    {"Sgn", 0, FoldSgn},
    {"Sign", 0, FoldSign},
    {"DNorm", 0, FoldDNorm},
    {"MakeTimeSpan", 0, FoldMakeTimeSpan},
    {"MakeTime", 0, FoldMakeTime},
    {"Space", 0, FoldSpace},
    {"Replicate", 0, FoldReplicate},
    {"CHR", 0, FoldCHR},
    {"Asc", 1, FoldAsc},
    {"Bin2Int", 0, FoldBin<4>},
    {"Bin2W", 0, FoldBin<2>},
    {"SLen", 0, FoldLength<false>},
    {"PSZLen", 0, FoldLength<true>},
    {"AllTrim", 0, FoldAllTrim},
    {"Empty", 0, FoldEmpty},
    {"PadR", 0, FoldPadR},
    {"StrTrim", 0, FoldStrTrim},
    {"Str", 0, FoldStr},
    {"Left", 2, FoldEnd<true>},
    {"Right", 2, FoldEnd<false>},
    {"SubStr", 0, Decline},
    {"CreateFixedSymbol", 0, FoldCreateFixedSymbol},
    {"DeleteFixedSymbol", 0, FoldDeleteFixedSymbol},
    {"IsFixedSymbol", 0, FoldIsFixedSymbol},
    {"ARandom", 0, FoldARandom},
    {"ALen", 0, FoldALen},
    {"AMax", 0, FoldAMax},
    {"AsBool", 1, FoldAsBool},
    {"AsInt", 0, FoldAsInt},
    {"CodeLine", 0, FoldCodeLine},
    {"StriHash", 0, FoldHash<true>},
    {"StrHash", 0, FoldHash<false>},
    {"StringAsSymbol", 0, FoldStringAsSymbol},
    {"SymbolAsString", 0, FoldSymbolAsString},
    {"String", 0, FoldString},
    {"SymbolLen", 0, FoldSymbolLen},
    {"Soundex", 0, FoldSoundex},
    {"AsString", 0, FoldAsString},
    {"Ptr", 0, FoldPtr},
    {"CodeType", 0, FoldCodeWhat<0>},
    {"CodeName", 0, FoldCodeWhat<1>},
    {"CodeClass", 0, FoldCodeWhat<2>},
    {"ExecSelfMethod", 0, FoldExecSelfMethod},
};

}  // namespace

// No reduction is done here or in DegreeTangent: the angle must lie within 0 to 90, as the array
// index is not checked.
double DegreeSine(uint32_t nDegrees) { return Tables().m_sin[nDegrees]; }
double DegreeTangent(uint32_t nDegrees) { return Tables().m_tan[nDegrees]; }

// Each quadrant is mirrored onto 0 to 90: 150 reads entry 30 and 210 reads entry 30 negated. An
// angle of 360 gives -0.0 but 0 and -360 give +0.0, a difference that Empty can see.
double SinDegrees(int32_t nDegrees) {
    int32_t a = IntoRange(nDegrees, 360);
    const auto& s = Tables().m_sin;
    if (a <= 90) return s[a];
    if (a <= 180) return s[180 - a];
    if (a <= 270) return -s[a - 180];
    return -s[360 - a];
}

double CosDegrees(int32_t nDegrees) {
    int32_t a = IntoRange(nDegrees, 360);
    const auto& s = Tables().m_sin;
    if (a <= 90) return s[90 - a];
    if (a < 180) return -s[a - 90];
    // At 180 this reads entry 90 and gives -1. The strict bound sends 270 to the last branch,
    // which gives +0.0; here it would be -0.0.
    if (a < 270) return -s[270 - a];
    return s[a - 270];
}

double TanDegrees(int32_t nDegrees) {
    // The tangent repeats after 180 degrees, and the upper half mirrors the lower with the sign
    // reversed: 135 reads entry 45 and gives -1.
    int32_t a = IntoRange(nDegrees, 180);
    const auto& t = Tables().m_tan;
    return a <= 90 ? t[a] : -t[180 - a];
}

double CotDegrees(int32_t nDegrees) {
    int32_t a = IntoRange(nDegrees, 180);
    const auto& t = Tables().m_tan;
    // The cotangent is the tangent of the complement, so no division is needed: 60 reads the
    // tangent of 30, and 135 reads entry 45 negated.
    return a <= 90 ? t[90 - a] : -t[a - 90];
}

SysfuncFolder SysfuncFolderFor(const char* pszName, uint8_t nMaxArgs) {
    if (!pszName) return nullptr;
    // The rows by name, each name's rows in table order: every system function registered at
    // start-up asks, and a walk of the whole table for each cost more than the rest of its entry.
    static const std::vector<const CFolderRow*> kByName = [] {
        std::vector<const CFolderRow*> rows;
        for (const CFolderRow& row : kFolders) rows.push_back(&row);
        // The stable sort is what keeps rows of equal name in table order, on which the choice of
        // the first match below depends.
        std::stable_sort(rows.begin(), rows.end(), [](const CFolderRow* a, const CFolderRow* b) {
            return std::strcmp(a->m_pszName, b->m_pszName) < 0;
        });
        return rows;
    }();
    // Finds the first row whose name is not less than the one asked for; the loop below checks for
    // equality, as an unknown name lands on a neighbour or at the end.
    auto it = std::lower_bound(kByName.begin(), kByName.end(), pszName,
                               [](const CFolderRow* pRow, const char* psz) {
                                   return std::strcmp(pRow->m_pszName, psz) < 0;
                               });
    for (; it != kByName.end() && std::strcmp((*it)->m_pszName, pszName) == 0; ++it)
        if ((*it)->m_nMaxArgs == 0 || (*it)->m_nMaxArgs == nMaxArgs) return (*it)->m_pFolder;
    // A name without a row, or with none for this argument count, such as Asc registered with a
    // maximum of 2, has no folder.
    return nullptr;
}
