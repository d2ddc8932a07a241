// Substrings, single characters and in-place edits. Counts and offsets compare unsigned where a
// negative value must mean "very large".
#include <cstring>

#include "base/program/AppHooks.h"
#include "base/math/Numeric.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/CharStringTable.h"
#include "script/runtime/NumberArgs.h"
#include "script/runtime/SimGlue.h"
#include "script/runtime/SimArith.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/strings/StringPrimitive.h"
#include "script/sysfuncs/strings/StringSysfuncs.h"

using namespace sysfuncs;

namespace {

// Cuts, reads and edits strings for script functions, and lists those functions with their
// argument tags and help. A handler over several arguments first tests its slots through CHECKED,
// then turns numbers into counts and offsets with Num; Chop, Asc1 and the like get their tag test
// from StringPrimitive instead. A string result is the argument itself where nothing is cut, a
// shared string from OneChar or EmptyStringValue, or new characters from CopyOut or SfStuff. The
// in-place functions write into the argument's own characters without allocating, so they refuse
// read-only strings before the write. SubstrSysfuncTable hands out the records, the two-count
// functions linked by Chain.
constexpr uint32_t S = kPolyString;
constexpr uint32_t I = kPolyInt;

// Whether the arguments fit: a STRING where the pattern has S, a number (a REAL is rounded)
// where it has I.
bool ArgsFit(const CPoly* pArgs, std::initializer_list<uint32_t> pattern) {
    // Walks the slots in step with the pattern. The number of arguments is not compared here, so
    // the caller must have at least as many slots as the pattern has entries.
    uint32_t i = 0;
    for (uint32_t nTag : pattern) {
        bool bFits = nTag == S ? pArgs[i].m_nTag == kPolyString : ArithIsNumber(pArgs[i]);
        if (!bFits) return false;
        ++i;
    }
    return true;
}

// For slots ArgsFit has accepted as numbers. Callers that cast the result to uint32_t turn -1 into
// 4294967295, which then compares as larger than a string's length.
int32_t Num(const CPoly& v) { return sim::RoundedInt(v); }

// Needs neither the thread nor NewChars, so single-character results cost no block of the thread's
// heap and move no string.
CPoly OneChar(uint8_t ch) { return CPoly::String(CharString(ch), 1); }

// nCount characters of the slot's string from nFrom; the slot is read after the allocation,
// which may move it.
CPoly CopyOut(RuntimeThread& thread, CPoly* pSlot, uint32_t nFrom, uint32_t nCount) {
    // Callers keep nFrom + nCount within the string's length; the copy relies on it.
    if (nCount == 0) return EmptyStringValue();
    char* pChars = NewChars(thread, nCount);
    std::memcpy(pChars, pSlot->Chars() + nFrom, nCount);
    return CPoly::String(pChars, nCount);
}

// Reports the message and, when the report returns, answers the empty string so the handler can
// leave with a valid STRING.
CPoly ReadOnlyError(const char* pszMessage) {
    ScriptPort()->RunTimeError(pszMessage);
    return EmptyStringValue();
}

// A macro because its return has to leave the handler itself. It expects the names thread, pArgs
// and nArgs in scope and belongs ahead of the first read of a slot as string or number; the
// handler passes its own name for the error exit.
#define CHECKED(handler, ...) \
    if (!ArgsFit(pArgs, {__VA_ARGS__})) return ArgErrorExit(thread, handler, pArgs, nArgs)

CPoly SfLeft(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CHECKED(SfLeft, S, I);
    uint32_t nCount = uint32_t(Num(pArgs[1]));
    // A negative count has become very large and lands here too, so Left("abc", -1) is "abc"
    // itself, with no copy made.
    if (nCount >= pArgs[0].Length()) return pArgs[0];
    return CopyOut(thread, pArgs, 0, nCount);
}

CPoly SfRight(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CHECKED(SfRight, S, I);
    uint32_t nLength = pArgs[0].Length(), nCount = uint32_t(Num(pArgs[1]));
    if (nLength <= nCount) return pArgs[0];
    // For "abcdef" and 2 the copy starts at 6 - 2 = 4 and gives "ef". The test above keeps the
    // subtraction from wrapping below zero.
    return CopyOut(thread, pArgs, nLength - nCount, nCount);
}

CPoly SfSubStr2(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CHECKED(SfSubStr2, S, I);
    int32_t nOffset = Num(pArgs[1]);
    uint32_t nLength = pArgs[0].Length();
    if (nOffset == 0) return pArgs[0];
    // With "abcdef", -2 becomes 4 and the result is "ef". An offset such as -9 stays negative at
    // -3, which the unsigned compare below sees as beyond the end, so it gives the empty string.
    if (nOffset < 0) nOffset += int32_t(nLength);
    if (uint32_t(nOffset) >= nLength) return EmptyStringValue();
    return CopyOut(thread, pArgs, uint32_t(nOffset), nLength - uint32_t(nOffset));
}

CPoly SfSubStr3(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CHECKED(SfSubStr3, S, I, I);
    int32_t nOffset = Num(pArgs[1]);
    uint32_t nLength = pArgs[0].Length(), nWanted = uint32_t(Num(pArgs[2]));
    // The whole string is wanted, so it is returned uncopied. A negative length counts as very
    // large and means the rest of the string.
    if (nOffset == 0 && nLength <= nWanted) return pArgs[0];
    if (nOffset < 0) nOffset += int32_t(nLength);
    if (uint32_t(nOffset) >= nLength) return EmptyStringValue();
    // Subtracting first keeps the sum of offset and wanted length from overflowing: "abcdef" with
    // offset 4 and length 10 gives min(2, 10) = 2 characters.
    uint32_t nCount = std::min(nLength - uint32_t(nOffset), nWanted);
    if (nCount == 1) return OneChar(uint8_t(pArgs[0].Chars()[nOffset]));
    return CopyOut(thread, pArgs, uint32_t(nOffset), nCount);
}

// An offset still negative after the length is added gives the static empty string, as one
// beyond the end does: nothing before the target is read.
CPoly SfStuff(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CHECKED(SfStuff, S, I, I, S);
    uint32_t nLength = pArgs[0].Length();
    // Held in 64 bits so that adding the unsigned length below gives a true signed sum, which can
    // be tested for being negative.
    int64_t nOffset = Num(pArgs[1]);
    uint32_t nDelete = uint32_t(Num(pArgs[2]));
    // The unsigned compare catches offsets beyond the end and negative ones together; the sign
    // then separates them. An offset equal to the length passes and appends the insert.
    if (uint32_t(nOffset) > nLength) {
        if (nOffset > 0) return EmptyStringValue();
        nOffset += nLength;
        if (nOffset < 0) return EmptyStringValue();
    }
    uint32_t nBefore = uint32_t(nOffset);
    uint32_t nRemainder = nLength - nBefore;
    // Deleting more than remains leaves no tail, and a negative nDelete, being very large
    // unsigned, removes everything from the offset on. For "abcdef", offset 2, delete 3 and insert
    // "XY": 2 before, remainder 4, tail 1, total 5, result "abXYf".
    uint32_t nTail = nRemainder > nDelete ? nRemainder - nDelete : 0;
    uint32_t nInsert = pArgs[3].Length();
    // Summed as size_t because target and insert together may exceed 32 bits; NewChars rejects a
    // total above INT32_MAX.
    size_t nTotal = size_t(nBefore) + nInsert + nTail;
    if (nTotal == 0) return EmptyStringValue();
    char* pChars = NewChars(thread, nTotal);
    const char* pTarget = pArgs[0].Chars();  // after the allocation, which may have moved it
    std::memcpy(pChars, pTarget, nBefore);
    // The insert's slot is also read only now, since the allocation may have moved that string as
    // well.
    std::memcpy(pChars + nBefore, pArgs[3].Chars(), nInsert);
    std::memcpy(pChars + nBefore + nInsert, pTarget + nLength - nTail, nTail);
    return CPoly::String(pChars, uint32_t(nTotal));
}

CPoly SfLeftInPlace(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CHECKED(SfLeftInPlace, S, I);
    // Tested before the count, so a read-only string is an error here even when the count would
    // leave it unchanged.
    if (IsReadOnlyString(pArgs[0].Chars()))
        return ReadOnlyError("_Left() must not be used with RO strings");
    uint32_t nLength = pArgs[0].Length();
    int32_t nCount = Num(pArgs[1]);
    if (nCount < 0) {
        // A negative count drops characters from the end: -2 on "abcdef" keeps 4. If nothing
        // remains, the static empty string is returned and the target stays as it was.
        nCount += int32_t(nLength);
        if (nCount <= 0) return EmptyStringValue();
    } else if (uint32_t(nCount) > nLength) {
        return pArgs[0];
    }
    char* pChars = const_cast<char*>(pArgs[0].Chars());
    // The cut writes a NUL into the target, so other values that share these characters see it
    // too. A count equal to the length rewrites the terminator's place. The result points at the
    // same characters with the shorter length.
    pChars[nCount] = '\0';
    return CPoly::String(pChars, uint32_t(nCount));
}

// The offset and fit rules of _StrPut and _StrFill: the start of nCount characters inside the
// target, or -1.
int64_t FitInside(uint32_t nLength, int32_t nOffset, uint32_t nCount) {
    uint32_t nAt = uint32_t(nOffset);
    // The addition wraps for negative offsets: with length 6, -2 is 4294967294 and becomes 4. An
    // offset of 7 becomes 13 and -8 becomes 4294967294, both still beyond the length, so they are
    // refused below.
    if (nAt > nLength) nAt += nLength;
    if (nAt > nLength) return -1;
    // nCount is compared with the length first, as nLength - nCount would wrap otherwise. With
    // length 6 and offset 4, 2 characters fit and 3 do not, since 6 - 3 is less than 4. An offset
    // equal to the length fits a count of 0.
    if (nCount > nLength || nLength - nCount < nAt) return -1;
    return nAt;
}

CPoly SfStrPut(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CHECKED(SfStrPut, S, I, S);
    uint32_t nInsert = pArgs[2].Length();
    int64_t nAt = FitInside(pArgs[0].Length(), Num(pArgs[1]), nInsert);
    // A piece that does not fit gives the empty string and leaves the target untouched; nothing is
    // written in part. This comes before the read-only test, so a misfit on a read-only string
    // raises no error.
    if (nAt < 0) return EmptyStringValue();
    if (IsReadOnlyString(pArgs[0].Chars()))
        return ReadOnlyError("_StrPut() must not be used with RO strings");
    // The insert may be the target itself.
    std::memmove(const_cast<char*>(pArgs[0].Chars()) + nAt, pArgs[2].Chars(), nInsert);
    // The characters were overwritten and the length is unchanged, so the argument's value still
    // describes the result: _StrPut("abcdef", -2, "XY") gives "abcdXY".
    return pArgs[0];
}

CPoly SfStrFill(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CHECKED(SfStrFill, S, I, I, I);
    // A negative count turns very large, and FitInside refuses it.
    uint32_t nCount = uint32_t(Num(pArgs[3]));
    int64_t nAt = FitInside(pArgs[0].Length(), Num(pArgs[1]), nCount);
    if (nAt < 0) return EmptyStringValue();
    if (IsReadOnlyString(pArgs[0].Chars()))
        return ReadOnlyError("_StrFill() must not be used with RO strings");
    // Only the low byte of the fill value is used: 321 fills with 65, the letter A.
    std::memset(const_cast<char*>(pArgs[0].Chars()) + nAt, uint8_t(Num(pArgs[2])), nCount);
    return pArgs[0];
}

CPoly Chop(RuntimeThread& thread, CPoly* pArg) {
    // Also keeps Length() - 1 from wrapping for an empty string.
    if (pArg->Length() <= 1) return EmptyStringValue();
    return CopyOut(thread, pArg, 0, pArg->Length() - 1);
}

// The index rule of Asc and Char: -L <= offset < L, else -1.
int64_t IndexAt(uint32_t nLength, int32_t nOffset) {
    // Widened before the length is added, so the sum cannot wrap. With length 5, -5 gives 0, -6
    // gives -1 and is refused, and 5 is refused as well.
    int64_t n = nOffset < 0 ? int64_t(nOffset) + nLength : nOffset;
    return n >= 0 && n < int64_t(nLength) ? n : -1;
}

// An empty string gives the code of its terminating NUL (a zeroed STRING has no characters).
CPoly Asc1(RuntimeThread&, CPoly* pArg) {
    // The cast to uint8_t keeps codes above 127 positive where char is signed.
    return CPoly::Int(pArg->Length() ? uint8_t(pArg->Chars()[0]) : 0);
}

CPoly SfAsc2(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CHECKED(SfAsc2, S, I);
    int64_t n = IndexAt(pArgs[0].Length(), Num(pArgs[1]));
    // An offset outside the string gives 0, the same answer as a NUL character at that place.
    return CPoly::Int(n < 0 ? 0 : uint8_t(pArgs[0].Chars()[n]));
}

CPoly Char1(RuntimeThread&, CPoly* pArg) {
    if (pArg->Length() == 0) return *pArg;
    return OneChar(uint8_t(pArg->Chars()[0]));
}

CPoly SfChar2(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CHECKED(SfChar2, S, I);
    int64_t n = IndexAt(pArgs[0].Length(), Num(pArgs[1]));
    return n < 0 ? EmptyStringValue() : OneChar(uint8_t(pArgs[0].Chars()[n]));
}

CPoly RightOne(RuntimeThread&, CPoly* pArg) {
    if (pArg->Length() <= 1) return *pArg;
    return OneChar(uint8_t(pArg->Chars()[pArg->Length() - 1]));
}

CPoly CharRandom(RuntimeThread&, CPoly* pArg) {
    uint32_t nLength = pArg->Length();
    // Guards the modulo against a zero length, and a single character is returned without drawing
    // a random number.
    if (nLength <= 1) return *pArg;
    return OneChar(uint8_t(pArg->Chars()[NextRandom() % nLength]));
}

CPoly SfSLen(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    // NIL counts as an empty string here, so it must be answered before CHECKED, which would treat
    // it as an argument error.
    if (pArgs[0].m_nTag == kPolyNil) return CPoly::Int(0);
    CHECKED(SfSLen, S);
    return CPoly::Int(int32_t(pArgs[0].Length()));
}

#undef CHECKED

constexpr uint32_t kIntResult = SYSFUNC_PRIMITIVE | kPolyInt;

// A variant for another count, reached from the head; it takes the head's name and help.
SysfuncRecord& Chain(SysfuncRecord& head, SysfuncRecord& variant) {
    // Must run before the head is copied into the table, as the copy takes m_pNext with it. The
    // variant is pointed to, not copied, so it has to outlive the table; hence the static records
    // below.
    variant.m_pszName = nullptr;
    variant.m_pszHelp = nullptr;
    head.m_pNext = &variant;
    return head;
}

}  // namespace

std::span<SysfuncRecord> SubstrSysfuncTable() {
    static SysfuncRecord subStr3 = SysfuncMake(
        {.name = "SubStr", .handler = SfSubStr3, .args = {S, I, I}, .result = kStringResult});
    static SysfuncRecord asc2 =
        SysfuncMake({.name = "Asc", .handler = SfAsc2, .args = {S, I}, .result = kIntResult});
    static SysfuncRecord char2 =
        SysfuncMake({.name = "Char", .handler = SfChar2, .args = {S, I}, .result = kStringResult});
    static SysfuncRecord subStr2 =
        SysfuncMake({.name = "SubStr",
                     .handler = SfSubStr2,
                     .args = {S, I},
                     .result = kStringResult,
                     .help = "(s, nOffset, [nLength]) substring of <s>, starting at "
                             "<nOffset>\nLength is rest of <s> / "
                             "<nLength>\nnegative <nOffset> are relative to string end\nsee "
                             "Left(), Right(), Char()"});
    static SysfuncRecord asc1 = SysfuncMake(
        {.name = "Asc",
         .handler = StringPrimitive<Asc1>,
         .args = {S},
         .result = kIntResult,
         .help =
             "(s, [nOffset]) numeric ASCII value\nof character at string begin/offset "
             "<nOffset>\nsee "
             "CHR(), Char(), HTMLEncode(), IsUpper(), IsLower(), IsAlpha(), Bin2Int(),\nBin2I8()"});
    static SysfuncRecord char1 = SysfuncMake(
        {.name = "Char",
         .handler = StringPrimitive<Char1>,
         .args = {S},
         .result = kStringResult,
         .help = "(s, [nOffset]) character of <s> at string begin/offset <nOffset>\nsee Asc(), "
                 "IsUpperChar(), IsLowerChar(), IsAlphaChar(), CharRandom(), Left(),\nRight(), "
                 "SubStr(), "
                 "Bin2I8()"});
    // Built once, on the first call. The Chain rows copy the head record, so a later change to
    // subStr2, asc1 or char1 would not reach the table.
    static SysfuncRecord table[] = {
        SysfuncMake(
            {.name = "Left",
             .handler = SfLeft,
             .args = {S, I},
             .result = kStringResult,
             .help =
                 "(s, nCount) substring of first <nCount> characters of <s>\nsee SubStr(), PadR(), "
                 "Char(), Asc(), _Left(), Chop()"}),
        SysfuncMake(
            {.name = "_Left",
             .handler = SfLeftInPlace,
             .args = {S, I},
             .result = kStringResult,
             .help =
                 "(s, nCount) substring of first <nCount> characters of <s>\nnegative <nCount> is "
                 "relative to string end\nCAUTION, changes in situ\nsee Left()"}),
        SysfuncMake(
            {.name = "Right",
             .handler = SfRight,
             .args = {S, I},
             .result = kStringResult,
             .help =
                 "(s, nCount) substring of last <nCount> characters of <s>\nsee SubStr(), PadL(), "
                 "Char(), Asc()"}),
        Chain(subStr2, subStr3),
        SysfuncMake(
            {.name = "Stuff",
             .handler = SfStuff,
             .args = {S, I, I, S},
             .result = kStringResult,
             .help =
                 "(sTarget, nOffset, nDelete, sInsert) string from <sTarget>:\ndelete <nDelete> "
                 "characters at <nOffset> and insert <sInsert>\nnegative <nOffset> is relative to "
                 "string end\nsee StrTran()"}),
        SysfuncMake(
            {.name = "_StrPut",
             .handler = SfStrPut,
             .args = {S, I, S},
             .result = kStringResult,
             .help =
                 "(sTarget, nOffset, sInsert) insert <sInsert> into <sTarget> at "
                 "<nOffset>\nnegative "
                 "<nOffset> is relative to string end\nCAUTION, changes in situ\nsee _StrFill(), "
                 "StrClone(), StrAlloc(), StrAllocDup(), Reverse()"}),
        SysfuncMake(
            {.name = "_StrFill",
             .handler = SfStrFill,
             .args = {S, I, I, I},
             .result = kStringResult,
             .help =
                 "(sTarget, nOffset, nInsert, nCount)\ninsert <nInsert> <nCount> times into "
                 "<sTarget> at <nOffset>\nnegative <nOffset> is relative to string end\nCAUTION, "
                 "changes in situ\nsee _StrPut(), StrClone(), StrAlloc(), StrAllocDup()"}),
        SysfuncMake({.name = "Chop",
                     .handler = StringPrimitive<Chop>,
                     .args = {S},
                     .result = kStringResult,
                     .help = "(s) a string with last char of <s> removed\nsee SLen(), Left()"}),
        Chain(asc1, asc2),
        Chain(char1, char2),
        SysfuncMake({.name = "CharRandom",
                     .handler = StringPrimitive<CharRandom>,
                     .args = {S},
                     .result = kStringResult,
                     .help = "(s) random character of <s>\nsee Char(), Random(), ARandom(), "
                             "PRandom(), SLen()"}),
        SysfuncMake(
            {.name = "SLen",
             .handler = SfSLen,
             .args = {S},
             .result = kIntResult,
             .help =
                 "(s) number of characters in <s>\nsee PSZLen(), Empty(), NumLen(), SymbolLen(), "
                 "Chop()"}),
        SysfuncMake({.name = "PSZLen",
                     .handler = PSZLen,
                     .args = {S},
                     .result = kPSZLenResult,
                     .help = "(s) number of characters in <s> before its first zero character\nsee "
                             "SLen()"}),
        // What the compiler calls for Left and Right with the constant count 1.
        SysfuncMake({.name = "Left(,1)",
                     .handler = StringPrimitive<Char1>,
                     .args = {S},
                     .result = kStringResult}),
        SysfuncMake({.name = "Right(,1)",
                     .handler = StringPrimitive<RightOne>,
                     .args = {S},
                     .result = kStringResult}),
    };
    // The span refers to the static array, so it stays valid after the return, and callers share
    // the same writable records.
    return table;
}
