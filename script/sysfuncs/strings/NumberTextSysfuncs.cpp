/*
 * Gives scripts strings kept outside the heap, padded texts, values as strings, and numbers to and
 * from texts in the bases 2, 8, 16 and 32. SfPad, SfDigits and SfDigitValue are templates over a
 * constant descriptor, which supplies the side, digit count, writer or reader along with the
 * argument check used for errors; the table instantiates one handler per descriptor. Text results
 * are new strings unless the argument itself or the shared empty string will do. A string from
 * StrAlloc or StrAllocDup stays allocated until the script passes it to StrFree.
 */
#include "script/sysfuncs/strings/NumberTextSysfuncs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/AllocatedStrings.h"
#include "script/runtime/NumberArgs.h"
#include "script/runtime/SimArith.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

using namespace sysfuncs;
using namespace sim;

namespace {

constexpr uint32_t kAnyMask[] = {kPolyMaskAny};
constexpr uint32_t kNumberMask[] = {kPolyNumber};
constexpr uint32_t kStringMask[] = {kPolyString};
// The fill argument may be a string or NIL, and SfPad takes NIL as a space.
constexpr uint32_t kPadMasks[] = {kPolyMaskAny, kPolyNumber, kPolyString | kPolyMaskNil};

constexpr uint32_t Result(uint32_t nTag) { return kResultPrimitive | nTag; }

CPoly NewText(RuntimeThread& thread, const char* pText, size_t nLength) {
    char* pChars = NewChars(thread, nLength);
    if (nLength) std::memcpy(pChars, pText, nLength);
    return CPoly::String(pChars, uint32_t(nLength));
}

// The error position is set to the running frame and cell first, so it is already in place when
// RunTimeError is called.
void ReportHere(RuntimeThread& thread, const char* pszText) {
    thread.m_pErrFrame = thread.m_pCurFrame;
    thread.m_pErrCell = thread.m_pCurCell;
    ScriptPort()->RunTimeError(pszText);
}

// ---- allocated strings ----

const CArgCheck kStrAllocCheck{"StrAlloc",
                               "(nLen) string of <nLen> zero characters outside the heap\n"
                               "free it with StrFree()\nsee StrAllocDup(), DynAlloc()",
                               kNumberMask, 1, Result(kPolyString)};
const CArgCheck kStrAllocDupCheck{"StrAllocDup",
                                  "(s) copy of <s> outside the heap\nfree it with StrFree()\n"
                                  "see StrAlloc(), StrClone()",
                                  kStringMask, 1, Result(kPolyString)};
const CArgCheck kStrFreeCheck{"StrFree",
                              "(s) frees <s> made by StrAlloc() or StrAllocDup(), result is NIL\n"
                              "see StrAlloc(), StrAllocDup()",
                              kStringMask, 1, Result(kResultAnyType)};

// A negative length is refused before anything is allocated.
CPoly SfStrAlloc(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kStrAllocCheck, pArgs, 1);
    // Rounding comes before the sign test, so the test sees the very length that is allocated.
    int32_t n = RoundedInt(pArgs[0]);
    if (n < 0) return ArgErrorExit(thread, kStrAllocCheck, pArgs, 1);
    return CPoly::String(AllocatedStringNew(uint32_t(n)), uint32_t(n));
}

CPoly SfStrAllocDup(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyString) return ArgErrorExit(thread, kStrAllocDupCheck, pArgs, 1);
    uint32_t n = pArgs[0].Length();
    // An empty source still gets a block of its own, so the result can be passed to StrFree like
    // any other copy.
    char* pChars = AllocatedStringNew(n);
    if (n) std::memcpy(pChars, pArgs[0].Chars(), n);
    return CPoly::String(pChars, n);
}

// Only blocks of StrAlloc and StrAllocDup are freed, each once; a string literal or any other
// string is reported and left as it is.
CPoly SfStrFree(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyString) return ArgErrorExit(thread, kStrFreeCheck, pArgs, 1);
    // The outcome decides the result: a string that was not allocated here comes back unchanged
    // and stays usable, while an overwritten ending zero is reported but gives NIL, as a normal
    // free does.
    switch (AllocatedStringFree(pArgs[0].Chars())) {
        case EAllocatedStringFree::NotAllocated:
            ReportHere(thread, "StrFree(): Not allocated by StrAlloc()");
            return pArgs[0];
        case EAllocatedStringFree::EndingDestroyed:
            ReportHere(thread, "StrFree(): ending 0 destroyed");
            return CPoly::Nil();
        case EAllocatedStringFree::Freed:
            break;
    }
    return CPoly::Nil();
}

// ---- padding ----

enum class EPad { Left, Right, Centre };

// A constant of this type is the template argument of SfPad, taken by reference, so each padding
// function is compiled with its own side and check.
struct CPad {
    CArgCheck m_check;
    EPad m_eSide;
};

template <const CPad& F>
CPoly SfPad(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // Three values are checked and read although PadRecord asks for only two, so an omitted fill
    // character has to arrive as NIL.
    if (FindArgCulprit(F.m_check.m_pMasks, 3, pArgs, 3) >= 0)
        return ArgErrorExit(thread, F.m_check, pArgs, 3);
    int32_t n = RoundedInt(pArgs[1]);
    char chFill = ' ';
    // Only the first character of the fill string counts. An empty string fills with NUL
    // characters, and NIL keeps the space.
    if (pArgs[2].m_nTag == kPolyString) chFill = pArgs[2].Length() ? pArgs[2].Chars()[0] : '\0';
    // Any other value's text is kept here, since allocating may reuse the scratch text.
    const bool bString = pArgs[0].m_nTag == kPolyString;
    std::string strText;
    if (!bString) strText = pArgs[0].AsText();
    uint32_t nLen = bString ? pArgs[0].Length() : uint32_t(strText.size());
    // A string that already has the wanted length is returned itself, without a copy. The sign
    // test comes first because a negative n would turn into a large unsigned number in the cast.
    if (n >= 0 && uint32_t(n) == nLen && bString) return pArgs[0];
    char* pChars = DynAllocString(thread, n);  // a negative length is the heap's error
    const char* pText = bString ? pArgs[0].Chars() : strText.data();  // read after allocating
    uint32_t nWidth = uint32_t(n);
    // Cutting keeps the start of the text for every side, so PadL("abcdef", 4) gives "abcd" too. A
    // converted value of exactly the wanted length is also copied here.
    if (nLen >= nWidth) {
        std::memcpy(pChars, pText, nWidth);
        return CPoly::String(pChars, nWidth);
    }
    uint32_t nFill = nWidth - nLen;
    // For a text of 2 characters and width 5, nFill is 3: PadL puts 3 before the text, PadR none
    // and PadC 1, which leaves 2 behind it. An odd filler in PadC therefore goes to the right.
    uint32_t nBefore = F.m_eSide == EPad::Left ? nFill : F.m_eSide == EPad::Right ? 0 : nFill / 2;
    std::memset(pChars, chFill, nBefore);
    std::memcpy(pChars + nBefore, pText, nLen);
    std::memset(pChars + nBefore + nLen, chFill, nFill - nBefore);
    return CPoly::String(pChars, nWidth);
}

constexpr CPad kPadL{{"PadL",
                      "(x, nLength, [sFillChar]) AsString(<x>) padded left to <nLength> with "
                      "<sFillChar>\nor space, cut to <nLength>\nsee PadR(), PadC(), LTrim()",
                      kPadMasks, 3, Result(kPolyString)},
                     EPad::Left};
constexpr CPad kPadR{{"PadR",
                      "(x, nLength, [sFillChar]) AsString(<x>) padded right to <nLength> with "
                      "<sFillChar>\nor space, cut to <nLength>\nsee PadL(), PadC(), Trim()",
                      kPadMasks, 3, Result(kPolyString)},
                     EPad::Right};
constexpr CPad kPadC{{"PadC",
                      "(x, nLength, [sFillChar]) AsString(<x>) centered in <nLength> with "
                      "<sFillChar>\nor space, cut to <nLength>\nsee PadL(), PadR(), AllTrim()",
                      kPadMasks, 3, Result(kPolyString)},
                     EPad::Centre};

template <const CPad& F>
SysfuncRecord PadRecord() {
    SysfuncRecord record = SysfuncPrimitiveRecord(F.m_check, SfPad<F>);
    // The check lists three masks; a minimum of 2 makes the fill character optional.
    record.m_nMinArgs = 2;
    return record;
}

const CArgCheck kAsStringCheck{"AsString",
                               "(x) <x> as string\nsee Str(), StrTrim(), SymbolAsString(), PadL()",
                               kAnyMask, 1, Result(kPolyString)};

CPoly SfAsString(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (FindArgCulprit(kAnyMask, 1, pArgs, 1) >= 0)
        return ArgErrorExit(thread, kAsStringCheck, pArgs, 1);
    // A string is returned itself, not a copy. Any other value's text is moved into a std::string
    // before NewText allocates, for the reason given in SfPad.
    if (pArgs[0].m_nTag == kPolyString) return pArgs[0];
    std::string strText = pArgs[0].AsText();
    return NewText(thread, strText.data(), strText.size());
}

// ---- number bases ----

struct CDigits {
    CArgCheck m_check;
    uint32_t m_nWordDigits;                         // digits of one 32-bit word
    void (*m_pfnWrite)(uint32_t value, char* buf);  // exactly those digits
    bool m_bRealAllowed;                            // Hex and Bin: a REAL beyond 32 bits doubles
    bool m_bWide;                                   // the digits of both words
    bool m_bTrim;                                   // Base32Trim: no leading zeros
};

// A REAL counts as within 32 bits when its rounded 64-bit value has the high word 0 or all ones;
// its digits are then those of the low word.
template <const CDigits& F>
CPoly SfDigits(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& x = pArgs[0];
    // An INT is accepted by every base. A REAL is refused by Base32 and Base32Trim, whose
    // m_bRealAllowed is false.
    if (x.m_nTag != kPolyInt && !(x.m_nTag == kPolyReal && F.m_bRealAllowed))
        return ArgErrorExit(thread, F.m_check, pArgs, 1);
    // The INT passes through uint32_t so that its sign is not extended: -1 becomes 0xFFFFFFFF with
    // a high word of 0, not 64 set bits.
    uint64_t n = x.m_nTag == kPolyInt ? uint32_t(x.IntValue())
                                      : uint64_t(RoundedInt64(x.RealValue()));
    uint32_t nHigh = uint32_t(n >> 32);
    // REAL 4294967295 has the high word 0 and REAL -1 has all ones, so both are written as one
    // word. REAL 4294967296 has the high word 1, so Hex and Bin write two words and Oct reports an
    // argument error.
    bool bWithin = x.m_nTag == kPolyInt || nHigh == 0 || nHigh == 0xFFFFFFFF;
    // Sized for the longest result, the two words of 32 digits that Bin writes. A new wide base
    // must keep twice its m_nWordDigits within this.
    char buf[64];
    uint32_t nDigits = F.m_nWordDigits;
    if (!bWithin && !F.m_bWide) return ArgErrorExit(thread, F.m_check, pArgs, 1);
    if (bWithin) {
        F.m_pfnWrite(uint32_t(n), buf);
    } else {
        // The high word goes first and the low word directly behind it: for Hex the second write
        // starts at buf + 8 and nDigits becomes 16.
        F.m_pfnWrite(nHigh, buf);
        F.m_pfnWrite(uint32_t(n), buf + nDigits);
        nDigits *= 2;
    }
    uint32_t nFrom = 0;
    if (F.m_bTrim)
        while (nFrom < nDigits && buf[nFrom] == '0') ++nFrom;
    // Reached only with trimming, when all digits were zeros, as for Base32Trim(0). Without
    // trimming nFrom stays 0 while nDigits is at least 7.
    if (nFrom == nDigits) return EmptyStringValue();
    return NewText(thread, buf + nFrom, nDigits - nFrom);
}

// Seven digits of 5 bits make 35 bits, enough for a whole 32-bit word.
constexpr CDigits kBase32{{"Base32", "(n) 7 digit base 32 string of <n>, digits 0-9, A-V\nsee "
                                     "Base32Trim(), Base32Val(), Hex()",
                           kNumberMask, 1, Result(kPolyString)},
                          7, IntToBase32, false, false, false};
constexpr CDigits kBase32Trim{{"Base32Trim",
                               "(n) base 32 string of <n> without leading zeros, empty for 0\n"
                               "see Base32(), Base32Val(), StrTrim()",
                               kNumberMask, 1, Result(kPolyString)},
                              7, IntToBase32, false, false, true};
constexpr CDigits kHex{{"Hex", "(n) 8 digit hex string of <n>, 16 digits for a REAL beyond 32 "
                               "bits\nsee HexVal(), Bin(), Oct(), Base32()",
                        kNumberMask, 1, Result(kPolyString)},
                       8, IntToHex, true, true, false};
constexpr CDigits kBin{{"Bin", "(n) 32 digit binary string of <n>, 64 digits for a REAL beyond "
                               "32 bits\nsee BinVal(), Hex(), Oct()",
                        kNumberMask, 1, Result(kPolyString)},
                       32, IntToBin, true, true, false};
// Eleven digits of 3 bits make 33 bits, enough for one word. m_bWide is false, so there is no
// two-word form.
constexpr CDigits kOct{{"Oct", "(n) 11 digit octal string of <n>\nsee OctVal(), Hex(), Bin()",
                        kNumberMask, 1, Result(kPolyString)},
                       11, IntToOctal, true, false, false};

struct CDigitReader {
    CArgCheck m_check;
    uint32_t m_nBits;  // per digit
    // Returns false for a character that is no digit of the base, which ends the reading;
    // otherwise it stores the digit's value.
    bool (*m_pfnDigit)(char ch, uint32_t& nValue);
};

bool BinDigitValue(char ch, uint32_t& nValue) {
    if (ch != '0' && ch != '1') return false;
    nValue = uint32_t(ch - '0');
    return true;
}

// Digits are taken while the value has room for another; binary keeps only its last 32.
template <const CDigitReader& F>
CPoly SfDigitValue(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyString) return ArgErrorExit(thread, F.m_check, pArgs, 1);
    const char* pChars = pArgs[0].Chars();
    uint32_t nValue = 0, nDigit = 0;
    // Covers the bits that the next shift would push out: 0xE0000000 for octal, 0xF0000000 for hex
    // and 0xF8000000 for base 32. Binary gets 0, so it never stops for lack of room and its oldest
    // bits drop off the top.
    const uint32_t nTopMask = F.m_nBits == 1 ? 0 : ~0u << (32 - F.m_nBits);
    // The length is tested before the character is read. The first character that is no digit ends
    // the number, so BinVal("102") gives 2, and a text that starts with no digit gives 0.
    for (uint32_t i = 0; i < pArgs[0].Length() && F.m_pfnDigit(pChars[i], nDigit); ++i) {
        // Stops before the digit just read is added: HexVal("123456789") keeps 0x12345678 and
        // ignores the 9. Leading zeros use up no room.
        if (nValue & nTopMask) break;
        nValue = nValue << F.m_nBits | nDigit;
    }
    // A value with the top bit set becomes a negative INT, so 32 binary ones give -1.
    return CPoly::Int(int32_t(nValue));
}

constexpr CDigitReader kOctVal{{"OctVal", "(s) number of the octal digits at the start of <s>\n"
                                          "see Oct(), HexVal(), BinVal(), Val()",
                                kStringMask, 1, Result(kPolyInt)},
                               3, OctDigitValue};
constexpr CDigitReader kHexVal{{"HexVal", "(s) number of the hex digits at the start of <s>\n"
                                          "see Hex(), OctVal(), BinVal(), Val()",
                                kStringMask, 1, Result(kPolyInt)},
                               4, HexDigitValue};
constexpr CDigitReader kBase32Val{{"Base32Val",
                                   "(s) number of the base 32 digits at the start of <s>\n"
                                   "see Base32(), HexVal(), Val()",
                                   kStringMask, 1, Result(kPolyInt)},
                                  5, Base32DigitValue};
constexpr CDigitReader kBinVal{{"BinVal", "(s) number of the binary digits at the start of <s>\n"
                                          "see Bin(), HexVal(), OctVal(), Val()",
                                kStringMask, 1, Result(kPolyInt)},
                               1, BinDigitValue};

}  // namespace

std::span<SysfuncRecord> NumberTextSysfuncTable() {
    // Static, because the returned span refers to these records after the call has ended.
    static SysfuncRecord table[] = {
        SysfuncPrimitiveRecord(kStrAllocDupCheck, SfStrAllocDup),
        SysfuncPrimitiveRecord(kStrAllocCheck, SfStrAlloc),
        SysfuncPrimitiveRecord(kStrFreeCheck, SfStrFree),
        PadRecord<kPadL>(),
        PadRecord<kPadR>(),
        PadRecord<kPadC>(),
        SysfuncPrimitiveRecord(kAsStringCheck, SfAsString),
        SysfuncPrimitiveRecord(kBase32.m_check, SfDigits<kBase32>),
        SysfuncPrimitiveRecord(kBase32Trim.m_check, SfDigits<kBase32Trim>),
        SysfuncPrimitiveRecord(kHex.m_check, SfDigits<kHex>),
        SysfuncPrimitiveRecord(kBin.m_check, SfDigits<kBin>),
        SysfuncPrimitiveRecord(kOct.m_check, SfDigits<kOct>),
        SysfuncPrimitiveRecord(kOctVal.m_check, SfDigitValue<kOctVal>),
        SysfuncPrimitiveRecord(kBinVal.m_check, SfDigitValue<kBinVal>),
        SysfuncPrimitiveRecord(kHexVal.m_check, SfDigitValue<kHexVal>),
        SysfuncPrimitiveRecord(kBase32Val.m_check, SfDigitValue<kBase32Val>),
    };
    return table;
}
