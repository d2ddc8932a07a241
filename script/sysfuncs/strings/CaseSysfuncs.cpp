// Character classes and case conversion: the ASCII forms, the 1252 forms of the host layer and
// the in-place forms.
#include <cstring>
#include <string>

#include "base/program/AppHooks.h"
#include "base/program/StartupChecks.h"
#include "base/ports/ScriptPort.h"
#include "platform/text/Text1252.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/strings/StringPrimitive.h"
#include "script/sysfuncs/strings/StringSysfuncs.h"

using namespace sysfuncs;

namespace {

// Changes the case of strings, in a new copy or in place, and tests character codes or the first
// character of a string. The byte converters and the tests are template arguments: a buffer walker
// applies a converter, CopyConverted or CInPlace decides which buffer it works on, and TestCode or
// TestFirstChar feeds a test. These functions do not look at the type tag of their argument, so
// they are registered through the StringPrimitive and OneArgPrimitive wrappers. The plain forms
// know only A to Z and a to z, while the localised ones use the platform's conversion functions
// and the class table.
char AsciiUpper(char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch; }
// Upper and lower case lie 32 apart in ASCII: 'A' is 65 and 'a' is 97. Bytes from 128 on fail the
// range test whether char is signed or not, so accented letters stay as they are.
char AsciiLower(char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch + 32) : ch; }

// The ASCII forms walk every byte, past embedded NULs.
template <char (*Convert)(char)>
void ConvertAll(char* pChars, uint32_t nLength) {
    // Bounded by the length alone: the three bytes a, NUL, b become A, NUL, B.
    for (uint32_t i = 0; i < nLength; ++i) pChars[i] = Convert(pChars[i]);
}

// The localised forms stop at the first NUL, as the host's ANSI conversion of a C string does.
template <uint8_t (*Convert)(uint8_t)>
void ConvertToNul(char* pChars, uint32_t nLength) {
    // The length is tested before the byte is read, so a string without a NUL inside ends at its
    // length. Bytes after a NUL stay unchanged: a, NUL, b becomes A, NUL, b.
    for (uint32_t i = 0; i < nLength && pChars[i]; ++i)
        pChars[i] = char(Convert(uint8_t(pChars[i])));
}

// Converts a new copy, so the argument and the values sharing its characters keep their text.
// bEmptyItself only decides what an empty argument gives: the argument itself for UpperL and
// LowerL, the common empty string for Upper and Lower.
template <void (*Convert)(char*, uint32_t), bool bEmptyItself>
CPoly CopyConverted(RuntimeThread& thread, CPoly* pArg) {
    uint32_t nLength = pArg->Length();
    if (nLength == 0) return bEmptyItself ? *pArg : EmptyStringValue();
    char* pChars = NewChars(thread, nLength);
    // Chars() is fetched only now because NewChars may have moved the argument's block; a pointer
    // taken before the allocation could be stale. The whole length is copied, so the part behind a
    // NUL, which ConvertToNul skips, is filled as well.
    std::memcpy(pChars, pArg->Chars(), nLength);
    Convert(pChars, nLength);
    return CPoly::String(pChars, nLength);
}

// Overwrites the argument's own characters, with no allocation and no change of length. The
// converter is fixed by the struct and the error text by Run, so each script function gets a
// handler that names it.
template <void (*Convert)(char*, uint32_t)>
struct CInPlace {
    // A template argument cannot be a string literal, so the message has to be a named array with
    // static storage.
    template <const char* pszMessage>
    static CPoly Run(RuntimeThread&, CPoly* pArg) {
        // Comes before the read-only test, so an empty string is answered without an error even
        // when it is read-only.
        if (pArg->Length() == 0) return *pArg;
        // Has to precede the const_cast below: writing to read-only characters would change or
        // fault on memory that scripts do not own.
        if (IsReadOnlyString(pArg->Chars())) {
            ScriptPort()->RunTimeError(pszMessage);
            return EmptyStringValue();
        }
        // Every value sharing the characters sees the change.
        Convert(const_cast<char*>(pArg->Chars()), pArg->Length());
        return *pArg;
    }
};

// Arrays and not pointers, because their addresses are template arguments of CInPlace::Run. Each
// text names the script function it is used for, so a new in-place function needs its own.
constexpr char kUpperARo[] = "_UpperA() must not be used with RO strings";
constexpr char kLowerARo[] = "_LowerA() must not be used with RO strings";
constexpr char kUpperLARo[] = "_UpperLA() must not be used with RO strings";
constexpr char kLowerLARo[] = "_LowerLA() must not be used with RO strings";

// The plain tests see the whole 32-bit value.
bool IsUpper(int32_t n) { return n >= 'A' && n <= 'Z'; }
// No reduction to a byte takes place, so 353 (97 + 256) is not a lowercase letter here, while
// IsLowerL sees its low byte 97 and accepts it.
bool IsLower(int32_t n) { return n >= 'a' && n <= 'z'; }
bool IsAlpha(int32_t n) { return IsUpper(n) || IsLower(n); }
bool IsDigit(int32_t n) { return n >= '0' && n <= '9'; }
// Takes both cases, so 'f' and 'F' pass and 'g' does not.
bool IsXDigit(int32_t n) { return IsDigit(n) || (n >= 'A' && n <= 'F') || (n >= 'a' && n <= 'f'); }
bool IsAlNum(int32_t n) { return IsDigit(n) || IsAlpha(n); }
// The codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. The no-break
// space 160 does not count.
bool IsSpace(int32_t n) { return n == ' ' || (n >= 9 && n <= 13); }
// The localised tests see the low 8 bits only.
bool IsUpperL(int32_t n) { return LocaleCharClass[uint8_t(n)] & platform::kClassUpper; }
// The cast keeps the index within 0 to 255 for whatever INT the script passes: -1 looks up entry
// 255.
bool IsLowerL(int32_t n) { return LocaleCharClass[uint8_t(n)] & platform::kClassLower; }
// One of the two case bits is enough; a character whose entry has neither is not alphabetic here.
bool IsAlphaL(int32_t n) {
    return LocaleCharClass[uint8_t(n)] & (platform::kClassUpper | platform::kClassLower);
}

// Hands the INT on in full; a test that wants only the low byte cuts it itself.
template <bool (*Test)(int32_t)>
CPoly TestCode(RuntimeThread&, CPoly* pArg) {
    return CPoly::Bool(Test(pArg->IntValue()));
}

// An empty string tests its terminating NUL.
template <bool (*Test)(int32_t)>
CPoly TestFirstChar(RuntimeThread&, CPoly* pArg) {
    // The cast keeps characters from 128 on positive: the byte E4 is tested as 228, not as -28.
    // The plain tests all refuse code 0, so for them an empty string gives FALSE.
    uint8_t ch = pArg->Length() ? uint8_t(pArg->Chars()[0]) : 0;
    return CPoly::Bool(Test(ch));
}

constexpr uint32_t kBoolResult = SYSFUNC_PRIMITIVE | kPolyBool;

// For functions that take one string and answer a string, whether copied or changed in place.
SysfuncRecord ConvertRecord(const char* pszName, SysfuncHandler pHandler, const char* pszHelp) {
    return OneArgRecord(pszName, pHandler, kPolyString, kStringResult, pszHelp);
}

// Registers a test for an INT code; CharRecord registers the same test for a string, so both forms
// of a function follow one rule.
template <bool (*Test)(int32_t)>
SysfuncRecord CodeRecord(const char* pszName, const char* pszHelp) {
    return OneArgRecord(pszName, &OneArgPrimitive<kPolyInt, TestCode<Test>>, kPolyInt, kBoolResult,
                        pszHelp);
}

// Only the first character is tested, so "A1" passes IsAlphaChar although a digit follows.
template <bool (*Test)(int32_t)>
SysfuncRecord CharRecord(const char* pszName, const char* pszHelp) {
    return OneArgRecord(pszName, StringPrimitive<TestFirstChar<Test>>, kPolyString, kBoolResult,
                        pszHelp);
}

using AsciiUp = CInPlace<ConvertAll<AsciiUpper>>;
using AsciiDown = CInPlace<ConvertAll<AsciiLower>>;
using AnsiUp = CInPlace<ConvertToNul<platform::AnsiUpper>>;
using AnsiDown = CInPlace<ConvertToNul<platform::AnsiLower>>;

}  // namespace

// Built once, on the first call, and kept for the whole run because the span points into it. A
// converter and its error text are paired by hand in the in-place entries, so the kUpperARo kind
// of argument must match the name beside it.
std::span<SysfuncRecord> CaseSysfuncTable() {
    static SysfuncRecord table[] = {
        ConvertRecord("Upper", StringPrimitive<CopyConverted<ConvertAll<AsciiUpper>, false>>,
                      "(s) an uppercased version of <s>\nsee _UpperA(), UpperL(), Lower(), "
                      "stricmp(), OEMDecode()"),
        ConvertRecord("Lower", StringPrimitive<CopyConverted<ConvertAll<AsciiLower>, false>>,
                      "(s) a lowercased version of <s>\nsee _LowerA(), LowerL(), Upper(), "
                      "stricmp(), OEMDecode()"),
        ConvertRecord("UpperL",
                      StringPrimitive<CopyConverted<ConvertToNul<platform::AnsiUpper>, true>>,
                      "(s) an uppercased version of <s> (localized)\nsee Upper()"),
        ConvertRecord("LowerL",
                      StringPrimitive<CopyConverted<ConvertToNul<platform::AnsiLower>, true>>,
                      "(s) a lowercased version of <s> (localized)\nsee Lower()"),
        ConvertRecord("_UpperA", StringPrimitive<AsciiUp::Run<kUpperARo>>,
                      "(s) uppercases <s>\nCAUTION, changes in situ\nsee _UpperLA(), Upper(), "
                      "_LowerA(), StrClone(), StrAlloc(), StrAllocDup(),\nstricmp()"),
        ConvertRecord("_LowerA", StringPrimitive<AsciiDown::Run<kLowerARo>>,
                      "(s) lowercases <s>\nCAUTION, changes in situ\nsee _LowerLA(), Lower(), "
                      "_UpperA(), StrClone(), StrAlloc(), StrAllocDup(),\nstricmp()"),
        ConvertRecord("_UpperLA", StringPrimitive<AnsiUp::Run<kUpperLARo>>,
                      "(s) uppercases <s> (localized)\nCAUTION, changes in situ\nsee _UpperA(), "
                      "UpperL()"),
        ConvertRecord("_LowerLA", StringPrimitive<AnsiDown::Run<kLowerLARo>>,
                      "(s) lowercases <s> (localized)\nCAUTION, changes in situ\nsee _LowerA(), "
                      "LowerL()"),
        CodeRecord<IsUpper>("IsUpper",
                            "(nChar) is <nChar> an uppercase letter\nsee IsUpperL(), "
                            "IsUpperChar(), IsLower(), IsAlpha(), Asc()"),
        CodeRecord<IsLower>("IsLower",
                            "(nChar) is <nChar> a lowercase letter\nsee IsLowerL(), "
                            "IsLowerChar(), IsUpper(), IsAlpha(), Asc()"),
        CodeRecord<IsAlpha>("IsAlpha",
                            "(nChar) is <nChar> an alphabetic letter\nsee IsAlphaL(), "
                            "IsAlphaChar(), IsUpper(), IsLower(), Asc(), IsAlNum()"),
        CodeRecord<IsDigit>("IsDigit",
                            "(nChar) is <nChar> a decimal-digit letter\nsee IsDigitChar(), "
                            "IsXDigit(), IsAlNum()"),
        CodeRecord<IsXDigit>("IsXDigit",
                             "(nChar) is <nChar> a hexadecimal-digit letter\nsee "
                             "IsXDigitChar(), IsDigit(), IsAlNum()"),
        CodeRecord<IsAlNum>("IsAlNum",
                            "(nChar) is <nChar> a digit or alphabetic letter\nsee "
                            "IsAlNumChar(), IsDigit(), IsAlpha(), IsXDigit()"),
        CodeRecord<IsSpace>("IsSpace",
                            "(nChar) is <nChar> a ' ' or CHR(9...13)\nsee IsSpaceChar(), Empty()"),
        CodeRecord<IsUpperL>("IsUpperL",
                             "(nChar) is <nChar> an uppercase letter (localized)\nsee IsUpper(), "
                             "IsUpperLChar()"),
        CodeRecord<IsLowerL>("IsLowerL",
                             "(nChar) is <nChar> a lowercase letter (localized)\nsee IsLower(), "
                             "IsLowerLChar()"),
        CodeRecord<IsAlphaL>("IsAlphaL",
                             "(nChar) is <nChar> an alphabetic letter (localized)\nsee "
                             "IsAlpha(), IsAlphaLChar()"),
        CharRecord<IsUpper>("IsUpperChar",
                            "(s) is first Char of <s> an uppercase letter\nsee IsUpperLChar(), "
                            "IsUpper(), IsAlphaChar(), Char()"),
        CharRecord<IsLower>("IsLowerChar",
                            "(s) is first Char of <s> a lowercase letter\nsee IsLowerLChar(), "
                            "IsLower(), IsAlphaChar(), Char()"),
        CharRecord<IsAlpha>("IsAlphaChar",
                            "(s) is first Char of <s> an alphabetic letter\nsee IsAlphaLChar(), "
                            "IsAlpha(), IsUpperChar(), IsLowerChar(), Char(), IsAlNumChar()"),
        CharRecord<IsDigit>("IsDigitChar",
                            "(s) is first Char of <s> a decimal-digit letter\nsee IsDigit(), "
                            "IsXDigitChar(), IsAlNumChar()"),
        CharRecord<IsXDigit>("IsXDigitChar",
                             "(s) is first Char of <s> a hexadecimal-digit letter\nsee "
                             "IsXDigit(), IsDigitChar(), IsAlNumChar()"),
        CharRecord<IsAlNum>("IsAlNumChar",
                            "(s) is first Char of <s> a digit or alphabetic letter\nsee "
                            "IsAlNum(), IsDigitChar(), IsAlphaChar(), IsXDigitChar()"),
        CharRecord<IsSpace>("IsSpaceChar",
                            "(s) is first Char of <s> a ' ' or CHR(9...13)\nsee IsSpace(), "
                            "Empty()"),
        CharRecord<IsUpperL>("IsUpperLChar",
                             "(s) is first Char of <s> an uppercase letter (localized)\nsee "
                             "IsUpperChar(), IsUpperL()"),
        CharRecord<IsLowerL>("IsLowerLChar",
                             "(s) is first Char of <s> a lowercase letter (localized)\nsee "
                             "IsLowerChar(), IsLowerL()"),
        CharRecord<IsAlphaL>("IsAlphaLChar",
                             "(s) is first Char of <s> an alphabetic letter (localized)\nsee "
                             "IsAlphaChar(), IsAlphaL()"),
    };
    return table;
}
