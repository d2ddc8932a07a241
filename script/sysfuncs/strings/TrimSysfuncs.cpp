// Trims, copies, Val and ErrorString.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "base/text/Format.h"
#include "base/text/NumberFields.h"
#include "platform/process/LastError.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/strings/StringPrimitive.h"
#include "script/sysfuncs/strings/StringSysfuncs.h"

using namespace sysfuncs;

namespace {

// Empty results take their characters from EmptyString() with length 0, so they need no NewChars
// buffer; nobody may write through them.
CPoly StaticEmpty() { return CPoly::String(EmptyString(), 0); }

// The characters [nFrom, nTo) of the argument as a new string.
CPoly CopyPart(RuntimeThread& thread, CPoly* pArg, uint32_t nFrom, uint32_t nTo) {
    if (nFrom == nTo) return StaticEmpty();  // a zeroed STRING has no characters to copy from
    // The range is half open, so 2 to 5 copies three characters. Callers must keep nFrom at or
    // below nTo, because the unsigned difference would otherwise wrap to a huge size.
    char* pChars = NewChars(thread, nTo - nFrom);
    std::memcpy(pChars, pArg->Chars() + nFrom, nTo - nFrom);
    return CPoly::String(pChars, nTo - nFrom);
}

// The plain trims remove blanks only; the Text trims every byte from 0 to 32.
template <bool bLeft, bool bRight, bool bText>
CPoly Trim(RuntimeThread& thread, CPoly* pArg) {
    // The cast matters where char is signed: an accented letter such as byte 228 would be negative
    // there, pass as <= 32 and be trimmed away.
    auto Removable = [](char ch) { return bText ? uint8_t(ch) <= 32 : ch == ' '; };
    const char* pChars = pArg->Chars();
    uint32_t nFrom = 0, nTo = pArg->Length();
    // The left end moves first. On a string of blanks only, nFrom reaches nTo, the right loop
    // finds nothing to do and CopyPart answers the empty string.
    if (bLeft)
        while (nFrom < nTo && Removable(pChars[nFrom])) ++nFrom;
    // nTo is one past the last character kept. For "  ab " with both sides trimmed, nFrom stops at
    // 2 and nTo at 4, which leaves "ab".
    if (bRight)
        while (nTo > nFrom && Removable(pChars[nTo - 1])) --nTo;
    // With nothing to remove the argument itself is the result, sharing its characters. An empty
    // argument also ends here, so its character pointer is never read.
    if (nFrom == 0 && nTo == pArg->Length()) return *pArg;
    return CopyPart(thread, pArg, nFrom, nTo);
}

// The same characters up to the first NUL: nothing is copied.
CPoly PSZTrim(RuntimeThread&, CPoly* pArg) {
    const char* pChars = pArg->Chars();
    // The length is tested first because a zeroed STRING may have no character pointer to hand to
    // memchr.
    const void* pNul = pArg->Length() ? std::memchr(pChars, 0, pArg->Length()) : nullptr;
    if (!pNul) return *pArg;
    if (pNul == pChars) return StaticEmpty();
    // The result points into the argument's own characters with a shorter length: "ab", NUL, "cd"
    // has length 5 and gives length 2 at the same address.
    return CPoly::String(pChars, uint32_t(static_cast<const char*>(pNul) - pChars));
}

// Unlike the trims, this makes new characters even though the text is unchanged; only an empty
// argument gets the static empty string.
CPoly StrClone(RuntimeThread& thread, CPoly* pArg) {
    return CopyPart(thread, pArg, 0, pArg->Length());
}

CPoly Reverse(RuntimeThread& thread, CPoly* pArg) {
    // Zero or one character reads the same backwards. This test also keeps the static empty string
    // from reaching the in-place reversal below.
    if (pArg->Length() <= 1) return *pArg;
    CPoly copy = CopyPart(thread, pArg, 0, pArg->Length());
    // Writing through the const_cast is allowed because CopyPart has just allocated these
    // characters and no other value refers to them yet. The order is reversed byte by byte.
    char* pChars = const_cast<char*>(copy.Chars());
    std::reverse(pChars, pChars + copy.Length());
    return copy;
}

// The type is chosen from the first ten characters only: a full stop makes a REAL, and so do
// ten digits (a number that may not fit an INT). A full stop further on is not seen.
CPoly Val(RuntimeThread&, CPoly* pArg) {
    std::string_view text = TextOf(*pArg);
    if (text.empty()) return CPoly::Int(0);
    // substr stops at the end of a shorter text, so the size test below is what demands ten
    // digits: "123456789" stays an INT, "1234567890" becomes a REAL, and "-123456789" stays an INT
    // because of its sign.
    std::string_view head = text.substr(0, 10);
    bool bReal = head.find('.') != std::string_view::npos ||
                 (head.size() == 10 && std::all_of(head.begin(), head.end(),
                                                   [](char ch) { return ch >= '0' && ch <= '9'; }));
    // The head only picks the type; the conversions work from the whole argument, not from its
    // first ten characters.
    if (!bReal) return CPoly::Int(AtoiText(text));
    return CPoly::Real(StrToDouble(pArg->Chars()));
}

// Message texts end in blanks or line ends that the result leaves out; the full stop and any
// accented letters stay.
CPoly SfErrorString(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    uint32_t nCode = 0;
    // The tag is read without a look at nArgs, so an omitted argument has to arrive as a NIL in
    // pArgs[0].
    switch (pArgs[0].m_nTag) {
        case kPolyNil:
            nCode = platform::GetLastError();
            break;
        case kPolyInt:
        case kPolyReal:
            // A negative code keeps its bit pattern as unsigned, so -2147467259 looks up
            // 0x80004005.
            nCode = uint32_t(pArgs[0].AsInt());
            break;
        default:
            SysfuncArgTypeError(SfErrorString, pArgs, nArgs);
            // After the type error is reported the function still answers a STRING, as its record
            // declares.
            return StaticEmpty();
    }
    std::string strText = platform::SystemErrorText(nCode);
    // The cast keeps accented letters, which would be negative as signed char, out of the <= 32
    // test. "Denied." followed by CR and LF loses two bytes and keeps its full stop.
    while (!strText.empty() && (uint8_t(strText.back()) <= 32 || strText.back() == 127))
        strText.pop_back();
    // strText ends with this function, so the characters move to a buffer from NewChars that the
    // result can refer to.
    char* pChars = NewChars(thread, strText.size());
    std::memcpy(pChars, strText.data(), strText.size());
    return CPoly::String(pChars, uint32_t(strText.size()));
}

// For functions that take one STRING and return one. Val returns a number and so calls
// OneArgRecord with its own result flags.
SysfuncRecord StringRecord(const char* pszName, SysfuncHandler pHandler, const char* pszHelp) {
    return OneArgRecord(pszName, pHandler, kPolyString, kStringResult, pszHelp);
}

SysfuncRecord ErrorStringRecord() {
    SysfuncRecord record =
        SysfuncFixedRecord("ErrorString", SfErrorString, 1, {kPolyInt}, kPolyString,
                           "([nLastError]) nation dependend name for GetLastError() / "
                           "<nLastError>\nsee GetLastError(), MCIErrorString()");
    // The record is built with one fixed argument; lowering the minimum to 0 makes it optional,
    // which is what the NIL case of SfErrorString serves.
    record.m_nMinArgs = 0;
    return record;
}

}  // namespace

std::span<SysfuncRecord> TrimSysfuncTable() {
    constexpr SysfuncHandler pTrim = StringPrimitive<Trim<false, true, false>>;
    // Static, because the returned span only points at the records. They are built on the first
    // call, and later calls return the same array.
    static SysfuncRecord table[] = {
        StringRecord("Trim", pTrim,
                     "(s) a string with trailing spaces of <s> removed\nsee LTrim(), AllTrim(), "
                     "TextTrim(), PSZTrim(), PadR()"),
        StringRecord("RTrim", pTrim,
                     "(s) a string with trailing spaces of <s> removed\nsee LTrim(), AllTrim(), "
                     "TextTrim(), PadR()"),
        StringRecord("LTrim", StringPrimitive<Trim<true, false, false>>,
                     "(s) a string with leading spaces of <s> removed\nsee Trim(), AllTrim(), "
                     "LTextTrim(), Str(), StrTrim(), PadL()"),
        StringRecord("AllTrim", StringPrimitive<Trim<true, true, false>>,
                     "(s) a string with leading and trailing spaces of <s> removed\nAllTrim(s) = "
                     "LTrim(Trim(s))\nsee AllTextTrim(), LTrim(), Trim(), PadC()"),
        StringRecord("TextTrim", StringPrimitive<Trim<false, true, true>>,
                     "(s) a string with trailing non printables of <s> removed\nsee LTextTrim(), "
                     "AllTextTrim(), Trim()"),
        StringRecord("LTextTrim", StringPrimitive<Trim<true, false, true>>,
                     "(s) a string with leading non printables of <s> removed\nsee TextTrim(), "
                     "AllTextTrim(), LTrim()"),
        StringRecord("AllTextTrim", StringPrimitive<Trim<true, true, true>>,
                     "(s) a string with leading and trailing non printables of <s> "
                     "removed\nAllTextTrim(s) = LTextTrim(TextTrim(s))\nsee AllTrim(), "
                     "LTextTrim(), TextTrim()"),
        StringRecord("PSZTrim", StringPrimitive<PSZTrim>,
                     "(s) a string with all characters beginning at first CHR(0) of <s> "
                     "removed\nsee Trim(), PSZLen()"),
        StringRecord("StrClone", StringPrimitive<StrClone>,
                     "(s) copy of <s>\nsee StrAlloc(), StrAllocDup(), _StrPut(), _StrFill(), "
                     "_UpperA(), _LowerA(),\nOEMDecode()"),
        StringRecord("Reverse", StringPrimitive<Reverse>,
                     "(s) copy of <s> in reverse order\nsee _StrPut()"),
        OneArgRecord("Val", StringPrimitive<Val>, kPolyString, SYSFUNC_PRIMITIVE | kPolyInt,
                     "(sNumber) <sNumber> as a number\nsee Str(), StrTrim(), NumLen(), OctVal(), "
                     "BinVal(), HexVal(), Base32Val()"),
        ErrorStringRecord(),
    };
    return table;
}
