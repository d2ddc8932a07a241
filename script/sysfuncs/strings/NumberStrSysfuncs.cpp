/*
 * Turns numbers and symbols into text, or into the length of that text. The handlers test the
 * argument tags themselves and pass a mismatch to ArgErrorExit with the matching CArgCheck.
 * NumberText is the conversion behind plain Str, StrTrim and NumLen, so the length NumLen reports
 * is that of the text Str gives; the width forms of Str write through the fixed formatters
 * instead. The three forms of Str are separate records, chained from the first table entry.
 */
#include "script/sysfuncs/strings/NumberStrSysfuncs.h"

#include <charconv>
#include <cstring>

#include "base/text/FixedFormat.h"
#include "base/text/Format.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

using namespace sysfuncs;

namespace {

constexpr uint32_t kNumberMask[] = {kPolyNumber};
constexpr uint32_t kWidthMasks[] = {kPolyNumber, kPolyInt};
constexpr uint32_t kFixedMasks[] = {kPolyNumber, kPolyInt, kPolyInt};
constexpr uint32_t kSymbolMask[] = {kPolySymbol};
constexpr uint32_t kIntResult = SYSFUNC_PRIMITIVE | kPolyInt;

constexpr char kStrHelp[] =
    "(nNumber, [nLen], [nDec]) string from <nNumber>\n"
    "see StrTrim(), Val(), NumLen(), LTrim(), AsString(), Out(), Hex(), Oct(), Bin(), Base32()";

// The three Str checks share name and help and differ in their masks and argument count. FixedStr
// reads that count back to tell its two forms apart.
const CArgCheck kStrCheck{"Str", kStrHelp, kNumberMask, 1, kStringResult};
const CArgCheck kStrWidthCheck{"Str", kStrHelp, kWidthMasks, 2, kStringResult};
const CArgCheck kStrFixedCheck{"Str", kStrHelp, kFixedMasks, 3, kStringResult};
const CArgCheck kStrTrimCheck{"StrTrim",
                              "(nNumber) string from <nNumber>, empty string if <nNumber> = 0, no "
                              "trailing decimal sign\nsee Str(), Val(), NumLen(), LTrim(), "
                              "AsString(), Out(), Base32Trim()",
                              kNumberMask, 1, kStringResult};
const CArgCheck kNumLenCheck{"NumLen",
                             "(nNumber) length of <nNumber>, when converted to a string\nsee "
                             "Str(), StrTrim(), Val(), SLen(), PSZLen(), SymbolLen()",
                             kNumberMask, 1, kIntResult};
const CArgCheck kSymbolLenCheck{"SymbolLen",
                                "(sym) length of <sym>, when converted to a string\nsee SLen(), "
                                "PSZLen(), SymbolAsString(), NumLen()",
                                kSymbolMask, 1, kIntResult};

// The texts of 0 to 9, shared instead of allocated: static and read-only like the empty string.
struct CStaticDigit {
    uint32_t nHeader;
    // One digit, its ending zero and two more zero bytes. A char array needs no alignment, so it
    // follows the header word directly.
    char text[4];
};
alignas(8) const CStaticDigit kDigitTexts[10] = {
    {kStringStatic, "0"}, {kStringStatic, "1"}, {kStringStatic, "2"}, {kStringStatic, "3"},
    {kStringStatic, "4"}, {kStringStatic, "5"}, {kStringStatic, "6"}, {kStringStatic, "7"},
    {kStringStatic, "8"}, {kStringStatic, "9"}};

bool IsNumber(const CPoly& v) { return v.m_nTag == kPolyInt || v.m_nTag == kPolyReal; }

CPoly NewText(RuntimeThread& thread, const char* pText, size_t nLength) {
    char* pChars = NewChars(thread, nLength);
    if (nLength) std::memcpy(pChars, pText, nLength);
    return CPoly::String(pChars, uint32_t(nLength));
}

CPoly StrValue(RuntimeThread& thread, const CPoly& number) {
    // Only an INT takes the shared digits: INT 7 returns the static "7" without allocating, while
    // 10, -1 and a REAL 7 go through NumberText.
    if (number.m_nTag == kPolyInt && number.IntValue() >= 0 && number.IntValue() <= 9)
        return CPoly::String(kDigitTexts[number.IntValue()].text, 1);
    std::string strText = NumberText(number);
    return NewText(thread, strText.data(), strText.size());
}

// Stands in for a number that could not be formatted, so the caller still gets a text of the width
// it asked for.
CPoly Asterisks(RuntimeThread& thread, uint32_t nWidth) {
    char* pChars = NewChars(thread, nWidth);
    std::memset(pChars, '*', nWidth);
    return CPoly::String(pChars, nWidth);
}

CPoly SfStr(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!IsNumber(pArgs[0])) return ArgErrorExit(thread, kStrCheck, pArgs, 1);
    return StrValue(thread, pArgs[0]);
}

// Both fixed forms: nDecimals < 0 is the plain width form. A negative width or decimal count
// is refused (it would otherwise be taken as a huge unsigned width).
CPoly FixedStr(RuntimeThread& thread, CPoly* pArgs, const CArgCheck& check, int32_t nDecimals) {
    // The check's argument count, 2 or 3, selects the form; for 2 the passed nDecimals is not
    // used.
    const uint32_t nArgs = check.m_nMasks;
    int32_t nWidth = pArgs[1].GetInt();
    if (nWidth < 0) {
        ArgErrorExit(thread, check, pArgs, nArgs);
        return EmptyStringValue();
    }
    // Width 0 means no fixed field, so Str(x, 0) gives the same text as Str(x). The decimals are
    // not looked at on this path, not even negative ones.
    if (nWidth == 0) {
        if (!IsNumber(pArgs[0])) return ArgErrorExit(thread, check, pArgs, nArgs);
        return StrValue(thread, pArgs[0]);
    }
    const CPoly number = pArgs[0];
    // With a positive width, a value that is no number or a negative decimal count is reported and
    // the result is still a full field: width 5 gives "*****".
    if (!IsNumber(number) || (nArgs == 3 && nDecimals < 0)) {
        ArgErrorExit(thread, check, pArgs, nArgs);
        return Asterisks(thread, uint32_t(nWidth));
    }
    const uint32_t nDec = nArgs == 3 ? uint32_t(nDecimals) : 0;
    // The formatters write straight into the new string, whose length is set to nWidth below, so
    // they have to fill the whole field.
    char* pChars = NewChars(thread, uint32_t(nWidth));
    if (number.m_nTag == kPolyInt)
        FormatIntFixed(pChars, number.IntValue(), uint32_t(nWidth), nDec);
    else
        FormatRealFixed(pChars, number.RealValue(), uint32_t(nWidth), nDec);
    return CPoly::String(pChars, uint32_t(nWidth));
}

CPoly SfStrWidth(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return FixedStr(thread, pArgs, kStrWidthCheck, 0);
}

CPoly SfStrFixed(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The decimals are read first: a type error there zeroes only that argument.
    int32_t nDecimals = pArgs[2].AsInt();
    return FixedStr(thread, pArgs, kStrFixedCheck, nDecimals);
}

CPoly SfStrTrim(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!IsNumber(pArgs[0])) return ArgErrorExit(thread, kStrTrimCheck, pArgs, 1);
    const CPoly& x = pArgs[0];
    // The REAL is compared by value, so -0.0 gives the empty string too.
    if ((x.m_nTag == kPolyInt && x.IntValue() == 0) ||
        (x.m_nTag == kPolyReal && x.RealValue() == 0.0))
        return EmptyStringValue();
    // Zero has already returned, so only 1 to 9 use the shared digits here.
    if (x.m_nTag == kPolyInt && x.IntValue() > 0 && x.IntValue() <= 9)
        return CPoly::String(kDigitTexts[x.IntValue()].text, 1);
    std::string strText = NumberText(x);
    // Cuts a single final decimal sign: "5." becomes "5", while "0.5" stays as it is. back() needs
    // a text that is not empty, so NumberText must never return an empty one.
    if (strText.back() == '.') strText.pop_back();
    return NewText(thread, strText.data(), strText.size());
}

CPoly SfNumLen(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!IsNumber(pArgs[0])) return ArgErrorExit(thread, kNumLenCheck, pArgs, 1);
    // The text is built only to be measured: INT -12 gives 3.
    return CPoly::Int(int32_t(NumberText(pArgs[0]).size()));
}

CPoly SfSymbolLen(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolySymbol) return ArgErrorExit(thread, kSymbolLenCheck, pArgs, 1);
    const uint32_t nAtom = pArgs[0].Atom();
    // An atom without text is reported and counts as length 0, so the length is asked for only
    // when a text exists.
    if (!Symbols.TextOrNull(nAtom)) {
        InvalidAtomError(nAtom);
        return CPoly::Int(0);
    }
    uint32_t nLength = 0;
    Symbols.TextAndLength(nAtom, nLength);
    return CPoly::Int(int32_t(nLength));
}

}  // namespace

std::string NumberText(const CPoly& number) {
    if (number.m_nTag == kPolyInt) {
        // Sixteen bytes hold every 32-bit INT, as the longest, -2147483648, has 11 characters.
        // to_chars writes no ending zero, so the end of the text is taken from res.ptr.
        char buf[16];
        auto res = std::to_chars(buf, buf + sizeof buf, number.IntValue());
        return std::string(buf, res.ptr);
    }
    char buf[kDoubleTextSize];
    return DoubleToText(number.RealValue(), 19, buf);
}

std::span<SysfuncRecord> NumberStrSysfuncTable() {
    static SysfuncRecord strFixed = SysfuncPrimitiveRecord(kStrFixedCheck, SfStrFixed);
    static SysfuncRecord strWidth = SysfuncPrimitiveRecord(kStrWidthCheck, SfStrWidth);
    static SysfuncRecord table[] = {
        SysfuncPrimitiveRecord(kStrCheck, SfStr),
        SysfuncPrimitiveRecord(kStrTrimCheck, SfStrTrim),
        SysfuncPrimitiveRecord(kNumLenCheck, SfNumLen),
        SysfuncPrimitiveRecord(kSymbolLenCheck, SfSymbolLen),
    };
    // Chains the forms with one, two and three arguments in that order. The links are addresses,
    // so the linked records must be static, and the one-argument Str must stay the first entry of
    // the table. A further call stores the same links again.
    table[0].m_pNext = &strWidth;
    strWidth.m_pNext = &strFixed;
    return table;
}
