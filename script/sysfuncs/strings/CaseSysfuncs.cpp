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

char AsciiUpper(char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch; }
char AsciiLower(char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch + 32) : ch; }

// The ASCII forms walk every byte, past embedded NULs.
template <char (*Convert)(char)>
void ConvertAll(char* pChars, uint32_t nLength) {
    for (uint32_t i = 0; i < nLength; ++i) pChars[i] = Convert(pChars[i]);
}

// The localised forms stop at the first NUL, as the host's ANSI conversion of a C string does.
template <uint8_t (*Convert)(uint8_t)>
void ConvertToNul(char* pChars, uint32_t nLength) {
    for (uint32_t i = 0; i < nLength && pChars[i]; ++i)
        pChars[i] = char(Convert(uint8_t(pChars[i])));
}

template <void (*Convert)(char*, uint32_t), bool bEmptyItself>
CPoly CopyConverted(RuntimeThread& thread, CPoly* pArg) {
    uint32_t nLength = pArg->Length();
    if (nLength == 0) return bEmptyItself ? *pArg : EmptyStringValue();
    char* pChars = NewChars(thread, nLength);
    std::memcpy(pChars, pArg->Chars(), nLength);
    Convert(pChars, nLength);
    return CPoly::String(pChars, nLength);
}

template <void (*Convert)(char*, uint32_t)>
struct CInPlace {
    template <const char* pszMessage>
    static CPoly Run(RuntimeThread&, CPoly* pArg) {
        if (pArg->Length() == 0) return *pArg;
        if (IsReadOnlyString(pArg->Chars())) {
            ScriptPort()->RunTimeError(pszMessage);
            return EmptyStringValue();
        }
        // Every value sharing the characters sees the change.
        Convert(const_cast<char*>(pArg->Chars()), pArg->Length());
        return *pArg;
    }
};

constexpr char kUpperARo[] = "_UpperA() must not be used with RO strings";
constexpr char kLowerARo[] = "_LowerA() must not be used with RO strings";
constexpr char kUpperLARo[] = "_UpperLA() must not be used with RO strings";
constexpr char kLowerLARo[] = "_LowerLA() must not be used with RO strings";

// The plain tests see the whole 32-bit value.
bool IsUpper(int32_t n) { return n >= 'A' && n <= 'Z'; }
bool IsLower(int32_t n) { return n >= 'a' && n <= 'z'; }
bool IsAlpha(int32_t n) { return IsUpper(n) || IsLower(n); }
bool IsDigit(int32_t n) { return n >= '0' && n <= '9'; }
bool IsXDigit(int32_t n) { return IsDigit(n) || (n >= 'A' && n <= 'F') || (n >= 'a' && n <= 'f'); }
bool IsAlNum(int32_t n) { return IsDigit(n) || IsAlpha(n); }
bool IsSpace(int32_t n) { return n == ' ' || (n >= 9 && n <= 13); }
// The localised tests see the low 8 bits only.
bool IsUpperL(int32_t n) { return LocaleCharClass[uint8_t(n)] & platform::kClassUpper; }
bool IsLowerL(int32_t n) { return LocaleCharClass[uint8_t(n)] & platform::kClassLower; }
bool IsAlphaL(int32_t n) {
    return LocaleCharClass[uint8_t(n)] & (platform::kClassUpper | platform::kClassLower);
}

template <bool (*Test)(int32_t)>
CPoly TestCode(RuntimeThread&, CPoly* pArg) {
    return CPoly::Bool(Test(pArg->IntValue()));
}

// An empty string tests its terminating NUL.
template <bool (*Test)(int32_t)>
CPoly TestFirstChar(RuntimeThread&, CPoly* pArg) {
    uint8_t ch = pArg->Length() ? uint8_t(pArg->Chars()[0]) : 0;
    return CPoly::Bool(Test(ch));
}

constexpr uint32_t kBoolResult = SYSFUNC_PRIMITIVE | kPolyBool;

using AsciiUp = CInPlace<ConvertAll<AsciiUpper>>;
using AsciiDown = CInPlace<ConvertAll<AsciiLower>>;
using AnsiUp = CInPlace<ConvertToNul<platform::AnsiUpper>>;
using AnsiDown = CInPlace<ConvertToNul<platform::AnsiLower>>;

}  // namespace

std::span<SysfuncRecord> CaseSysfuncTable() {
    static SysfuncRecord table[] = {
        SysfuncMake({.name = "Upper",
                     .handler = StringPrimitive<CopyConverted<ConvertAll<AsciiUpper>, false>>,
                     .args = {kPolyString},
                     .result = kStringResult,
                     .help = "(s) an uppercased version of <s>\nsee _UpperA(), UpperL(), Lower(), "
                             "stricmp(), OEMDecode()"}),
        SysfuncMake({.name = "Lower",
                     .handler = StringPrimitive<CopyConverted<ConvertAll<AsciiLower>, false>>,
                     .args = {kPolyString},
                     .result = kStringResult,
                     .help = "(s) a lowercased version of <s>\nsee _LowerA(), LowerL(), Upper(), "
                             "stricmp(), OEMDecode()"}),
        SysfuncMake(
            {.name = "UpperL",
             .handler = StringPrimitive<CopyConverted<ConvertToNul<platform::AnsiUpper>, true>>,
             .args = {kPolyString},
             .result = kStringResult,
             .help = "(s) an uppercased version of <s> (localized)\nsee Upper()"}),
        SysfuncMake(
            {.name = "LowerL",
             .handler = StringPrimitive<CopyConverted<ConvertToNul<platform::AnsiLower>, true>>,
             .args = {kPolyString},
             .result = kStringResult,
             .help = "(s) a lowercased version of <s> (localized)\nsee Lower()"}),
        SysfuncMake({.name = "_UpperA",
                     .handler = StringPrimitive<AsciiUp::Run<kUpperARo>>,
                     .args = {kPolyString},
                     .result = kStringResult,
                     .help =
                         "(s) uppercases <s>\nCAUTION, changes in situ\nsee _UpperLA(), Upper(), "
                         "_LowerA(), StrClone(), StrAlloc(), StrAllocDup(),\nstricmp()"}),
        SysfuncMake({.name = "_LowerA",
                     .handler = StringPrimitive<AsciiDown::Run<kLowerARo>>,
                     .args = {kPolyString},
                     .result = kStringResult,
                     .help =
                         "(s) lowercases <s>\nCAUTION, changes in situ\nsee _LowerLA(), Lower(), "
                         "_UpperA(), StrClone(), StrAlloc(), StrAllocDup(),\nstricmp()"}),
        SysfuncMake({.name = "_UpperLA",
                     .handler = StringPrimitive<AnsiUp::Run<kUpperLARo>>,
                     .args = {kPolyString},
                     .result = kStringResult,
                     .help =
                         "(s) uppercases <s> (localized)\nCAUTION, changes in situ\nsee _UpperA(), "
                         "UpperL()"}),
        SysfuncMake({.name = "_LowerLA",
                     .handler = StringPrimitive<AnsiDown::Run<kLowerLARo>>,
                     .args = {kPolyString},
                     .result = kStringResult,
                     .help =
                         "(s) lowercases <s> (localized)\nCAUTION, changes in situ\nsee _LowerA(), "
                         "LowerL()"}),
        SysfuncMake({.name = "IsUpper",
                     .handler = &OneArgPrimitive<kPolyInt, TestCode<IsUpper>>,
                     .args = {kPolyInt},
                     .result = kBoolResult,
                     .help = "(nChar) is <nChar> an uppercase letter\nsee IsUpperL(), "
                             "IsUpperChar(), IsLower(), IsAlpha(), Asc()"}),
        SysfuncMake({.name = "IsLower",
                     .handler = &OneArgPrimitive<kPolyInt, TestCode<IsLower>>,
                     .args = {kPolyInt},
                     .result = kBoolResult,
                     .help = "(nChar) is <nChar> a lowercase letter\nsee IsLowerL(), "
                             "IsLowerChar(), IsUpper(), IsAlpha(), Asc()"}),
        SysfuncMake({.name = "IsAlpha",
                     .handler = &OneArgPrimitive<kPolyInt, TestCode<IsAlpha>>,
                     .args = {kPolyInt},
                     .result = kBoolResult,
                     .help = "(nChar) is <nChar> an alphabetic letter\nsee IsAlphaL(), "
                             "IsAlphaChar(), IsUpper(), IsLower(), Asc(), IsAlNum()"}),
        SysfuncMake({.name = "IsDigit",
                     .handler = &OneArgPrimitive<kPolyInt, TestCode<IsDigit>>,
                     .args = {kPolyInt},
                     .result = kBoolResult,
                     .help = "(nChar) is <nChar> a decimal-digit letter\nsee IsDigitChar(), "
                             "IsXDigit(), IsAlNum()"}),
        SysfuncMake({.name = "IsXDigit",
                     .handler = &OneArgPrimitive<kPolyInt, TestCode<IsXDigit>>,
                     .args = {kPolyInt},
                     .result = kBoolResult,
                     .help = "(nChar) is <nChar> a hexadecimal-digit letter\nsee "
                             "IsXDigitChar(), IsDigit(), IsAlNum()"}),
        SysfuncMake({.name = "IsAlNum",
                     .handler = &OneArgPrimitive<kPolyInt, TestCode<IsAlNum>>,
                     .args = {kPolyInt},
                     .result = kBoolResult,
                     .help = "(nChar) is <nChar> a digit or alphabetic letter\nsee "
                             "IsAlNumChar(), IsDigit(), IsAlpha(), IsXDigit()"}),
        SysfuncMake(
            {.name = "IsSpace",
             .handler = &OneArgPrimitive<kPolyInt, TestCode<IsSpace>>,
             .args = {kPolyInt},
             .result = kBoolResult,
             .help = "(nChar) is <nChar> a ' ' or CHR(9...13)\nsee IsSpaceChar(), Empty()"}),
        SysfuncMake({.name = "IsUpperL",
                     .handler = &OneArgPrimitive<kPolyInt, TestCode<IsUpperL>>,
                     .args = {kPolyInt},
                     .result = kBoolResult,
                     .help = "(nChar) is <nChar> an uppercase letter (localized)\nsee IsUpper(), "
                             "IsUpperLChar()"}),
        SysfuncMake({.name = "IsLowerL",
                     .handler = &OneArgPrimitive<kPolyInt, TestCode<IsLowerL>>,
                     .args = {kPolyInt},
                     .result = kBoolResult,
                     .help = "(nChar) is <nChar> a lowercase letter (localized)\nsee IsLower(), "
                             "IsLowerLChar()"}),
        SysfuncMake({.name = "IsAlphaL",
                     .handler = &OneArgPrimitive<kPolyInt, TestCode<IsAlphaL>>,
                     .args = {kPolyInt},
                     .result = kBoolResult,
                     .help = "(nChar) is <nChar> an alphabetic letter (localized)\nsee "
                             "IsAlpha(), IsAlphaLChar()"}),
        SysfuncMake({.name = "IsUpperChar",
                     .handler = StringPrimitive<TestFirstChar<IsUpper>>,
                     .args = {kPolyString},
                     .result = kBoolResult,
                     .help = "(s) is first Char of <s> an uppercase letter\nsee IsUpperLChar(), "
                             "IsUpper(), IsAlphaChar(), Char()"}),
        SysfuncMake({.name = "IsLowerChar",
                     .handler = StringPrimitive<TestFirstChar<IsLower>>,
                     .args = {kPolyString},
                     .result = kBoolResult,
                     .help = "(s) is first Char of <s> a lowercase letter\nsee IsLowerLChar(), "
                             "IsLower(), IsAlphaChar(), Char()"}),
        SysfuncMake({.name = "IsAlphaChar",
                     .handler = StringPrimitive<TestFirstChar<IsAlpha>>,
                     .args = {kPolyString},
                     .result = kBoolResult,
                     .help = "(s) is first Char of <s> an alphabetic letter\nsee IsAlphaLChar(), "
                             "IsAlpha(), IsUpperChar(), IsLowerChar(), Char(), IsAlNumChar()"}),
        SysfuncMake({.name = "IsDigitChar",
                     .handler = StringPrimitive<TestFirstChar<IsDigit>>,
                     .args = {kPolyString},
                     .result = kBoolResult,
                     .help = "(s) is first Char of <s> a decimal-digit letter\nsee IsDigit(), "
                             "IsXDigitChar(), IsAlNumChar()"}),
        SysfuncMake({.name = "IsXDigitChar",
                     .handler = StringPrimitive<TestFirstChar<IsXDigit>>,
                     .args = {kPolyString},
                     .result = kBoolResult,
                     .help = "(s) is first Char of <s> a hexadecimal-digit letter\nsee "
                             "IsXDigit(), IsDigitChar(), IsAlNumChar()"}),
        SysfuncMake({.name = "IsAlNumChar",
                     .handler = StringPrimitive<TestFirstChar<IsAlNum>>,
                     .args = {kPolyString},
                     .result = kBoolResult,
                     .help = "(s) is first Char of <s> a digit or alphabetic letter\nsee "
                             "IsAlNum(), IsDigitChar(), IsAlphaChar(), IsXDigitChar()"}),
        SysfuncMake({.name = "IsSpaceChar",
                     .handler = StringPrimitive<TestFirstChar<IsSpace>>,
                     .args = {kPolyString},
                     .result = kBoolResult,
                     .help = "(s) is first Char of <s> a ' ' or CHR(9...13)\nsee IsSpace(), "
                             "Empty()"}),
        SysfuncMake({.name = "IsUpperLChar",
                     .handler = StringPrimitive<TestFirstChar<IsUpperL>>,
                     .args = {kPolyString},
                     .result = kBoolResult,
                     .help = "(s) is first Char of <s> an uppercase letter (localized)\nsee "
                             "IsUpperChar(), IsUpperL()"}),
        SysfuncMake({.name = "IsLowerLChar",
                     .handler = StringPrimitive<TestFirstChar<IsLowerL>>,
                     .args = {kPolyString},
                     .result = kBoolResult,
                     .help = "(s) is first Char of <s> a lowercase letter (localized)\nsee "
                             "IsLowerChar(), IsLowerL()"}),
        SysfuncMake({.name = "IsAlphaLChar",
                     .handler = StringPrimitive<TestFirstChar<IsAlphaL>>,
                     .args = {kPolyString},
                     .result = kBoolResult,
                     .help = "(s) is first Char of <s> an alphabetic letter (localized)\nsee "
                             "IsAlphaChar(), IsAlphaL()"}),
    };
    return table;
}
