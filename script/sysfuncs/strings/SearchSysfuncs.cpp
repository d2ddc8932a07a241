// Searching, counting and replacing in strings. Forward searches of two or more characters go
// through the scans of base/text/StrMatch.h; single characters are a plain byte scan.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/program/AppHooks.h"
#include "base/text/StrMatch.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/NumberArgs.h"
#include "script/runtime/SimArith.h"
#include "script/sysfuncs/strings/StringPrimitive.h"
#include "script/sysfuncs/strings/StringSysfuncs.h"

using namespace sysfuncs;

namespace {

constexpr uint32_t S = kPolyString;
constexpr uint32_t I = kPolyInt;
// The longest result StrTran may grow to, 134217727 characters; a longer one is refused before
// anything is allocated.
constexpr uint32_t kMaxStrTran = 0x7FFFFFF;

// The start of a search: 0..T-1 as it is, -T..-1 from the end, anything else -1 (an offset
// still negative after T is added reads nothing before the target).
int64_t StartAt(uint32_t nLength, int32_t nOffset) {
    // The sum is made in 64 bits, so no offset can overflow it. For a length of 10, 3 stays 3, -1
    // becomes 9 and -10 becomes 0, while 10 and -11 both give -1.
    int64_t n = nOffset < 0 ? int64_t(nOffset) + nLength : nOffset;
    return n >= 0 && n < int64_t(nLength) ? n : -1;
}

int64_t FindFrom(std::string_view sub, std::string_view target, int64_t nStart) {
    // An empty sub is never found, and a start of -1 from StartAt means there is nothing to
    // search.
    if (sub.empty() || nStart < 0) return -1;
    if (sub.size() == 1) {
        // nStart must not lie beyond the end of the target, since the remaining length is an
        // unsigned difference. The result counts from the beginning of the target, not from
        // nStart.
        const void* p = std::memchr(target.data() + nStart, sub[0], target.size() - size_t(nStart));
        return p ? static_cast<const char*>(p) - target.data() : -1;
    }
    return StrTranFind(sub, target, nStart);
}

// The rightmost occurrence that lies within positions 0..nLast: scanned backwards for the
// first character, then the last one and the middle are compared. A failed candidate steps
// back to the next place the first character could start again.
int64_t FindBackFrom(std::string_view sub, std::string_view target, int64_t nLast) {
    size_t m = sub.size();
    // nLast is the last position a match may touch, not the last one where it may start, so a sub
    // longer than nLast + 1 characters cannot fit.
    if (m == 0 || nLast < 0 || size_t(nLast) + 1 < m) return -1;
    // The rightmost start whose last character still lies on nLast: with nLast 9 and a sub of 3
    // characters this is 7.
    int64_t nStart = nLast + 1 - int64_t(m);
    // The distance from the first character of sub to its next repetition, or m if there is none:
    // 2 for "abab", 3 for "abc". A candidate has sub[0] at nStart, and a match starting k places
    // earlier would need sub[k] there. No k below this distance fits, so those starts can be
    // skipped without missing a match.
    size_t nStep = m;
    for (size_t j = 1; j < m; ++j)
        if (sub[j] == sub[0]) {
            nStep = j;
            break;
        }
    while (nStart >= 0) {
        while (nStart >= 0 && target[size_t(nStart)] != sub[0]) --nStart;
        if (nStart < 0) break;
        const char* p = target.data() + nStart;
        // The last character is compared first to reject most false candidates cheaply. A sub of
        // one or two characters has no middle, so memcmp is then given 0 bytes.
        if (p[m - 1] == sub[m - 1] && std::memcmp(p + 1, sub.data() + 1, m > 2 ? m - 2 : 0) == 0)
            return nStart;
        nStart -= int64_t(nStep);
    }
    return -1;
}

int64_t CountFrom(std::string_view sub, std::string_view target, int64_t nStart) {
    // A start of -1 counts nothing, so the iterator arithmetic below never sees a negative offset.
    if (sub.empty() || nStart < 0) return 0;
    if (sub.size() > 1) return StrTranCount(sub, target, nStart);
    return std::count(target.begin() + nStart, target.end(), sub[0]);
}

// A set of 0 or 1 characters is its first byte (the NUL of an empty one).
bool InSet(std::string_view set, char ch) {
    // An empty set therefore matches NUL characters: AtIn with an empty set finds the first NUL,
    // and AtNotIn the first character that is not NUL.
    if (set.size() <= 1) return ch == (set.empty() ? '\0' : set[0]);
    return std::memchr(set.data(), ch, set.size()) != nullptr;
}

// bIn selects what is looked for: true finds the first character in the set, false the first one
// outside it.
template <bool bIn>
int64_t FindSetFrom(std::string_view set, std::string_view target, int64_t nStart) {
    if (nStart < 0) return -1;
    for (size_t i = size_t(nStart); i < target.size(); ++i)
        if (InSet(set, target[i]) == bIn) return int64_t(i);
    return -1;
}

enum class EAt { Start, End, In, NotIn, Back };

// Runs the search selected at compile time by eAt. A null pOffset means the whole target, and the
// result is an offset from the target's beginning, or -1 when nothing is found.
template <EAt eAt>
int64_t Position(std::string_view sub, std::string_view target, const CPoly* pOffset) {
    if constexpr (eAt == EAt::Back) {
        // Without an offset a match may reach the last character. For an empty target this is -1,
        // which FindBackFrom refuses.
        int64_t nLast = int64_t(target.size()) - 1;
        if (pOffset) {
            int32_t nOffset = sim::RoundedInt(*pOffset);
            // For a target of 10 characters an offset of 10 or more is taken as 9, and -3 becomes
            // 7. An offset of -11 stays negative after the sum, so nothing is found.
            if (nOffset >= int32_t(target.size()))
                nLast = int64_t(target.size()) - 1;
            else
                nLast = nOffset < 0 ? int64_t(nOffset) + target.size() : nOffset;
        }
        return FindBackFrom(sub, target, nLast);
    } else {
        int64_t nStart = pOffset ? StartAt(uint32_t(target.size()), sim::RoundedInt(*pOffset)) : 0;
        // Without an offset the start would be 0 even in an empty target, where no such position
        // exists; -1 makes the helpers return at once.
        if (target.empty()) nStart = -1;
        if constexpr (eAt == EAt::In) return FindSetFrom<true>(sub, target, nStart);
        if constexpr (eAt == EAt::NotIn) return FindSetFrom<false>(sub, target, nStart);
        int64_t nAt = FindFrom(sub, target, nStart);
        // The -1 has to be kept apart, or the length would be added to it. AtEnd("bc", "abcd")
        // gives 1 + 2 = 3.
        if constexpr (eAt == EAt::End) return nAt < 0 ? -1 : nAt + int64_t(sub.size());
        return nAt;
    }
}

template <EAt eAt, bool bOffset>
CPoly SfPosition(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    // pArgs[2] is touched only in the form with an offset. A REAL passes there and is rounded in
    // Position, whereas SfOccurs refuses it.
    if (pArgs[0].m_nTag != kPolyString || pArgs[1].m_nTag != kPolyString ||
        (bOffset && !ArithIsNumber(pArgs[2])))
        return ArgErrorExit(thread, &SfPosition<eAt, bOffset>, pArgs, nArgs);
    return CPoly::Int(
        int32_t(Position<eAt>(TextOf(pArgs[0]), TextOf(pArgs[1]), bOffset ? &pArgs[2] : nullptr)));
}

CPoly SfInStr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString || pArgs[1].m_nTag != kPolyString)
        return ArgErrorExit(thread, SfInStr, pArgs, nArgs);
    return CPoly::Bool(FindFrom(TextOf(pArgs[0]), TextOf(pArgs[1]), 0) >= 0);
}

// The offset must be an INT here.
template <bool bOffset>
CPoly SfOccurs(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString || pArgs[1].m_nTag != kPolyString ||
        (bOffset && pArgs[2].m_nTag != kPolyInt))
        return ArgErrorExit(thread, &SfOccurs<bOffset>, pArgs, nArgs);
    std::string_view target = TextOf(pArgs[1]);
    int64_t nStart = bOffset ? StartAt(uint32_t(target.size()), pArgs[2].IntValue()) : 0;
    // As in Position, an empty target has no valid start, so the count is 0.
    if (target.empty()) nStart = -1;
    return CPoly::Int(int32_t(CountFrom(TextOf(pArgs[0]), target, nStart)));
}

// Called with five values, NIL standing for an absent optional one; fewer are read as NIL.
CPoly SfStrTran(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    // Guards only the optional values. The first two arguments are read directly, so at least two
    // must be passed.
    auto Arg = [&](uint32_t i) { return i < nArgs ? pArgs[i] : CPoly::Nil(); };
    auto NilOr = [](const CPoly& v, bool bNumber) {
        return v.m_nTag == kPolyNil || (bNumber ? ArithIsNumber(v) : v.m_nTag == kPolyString);
    };
    if (pArgs[0].m_nTag != kPolyString || pArgs[1].m_nTag != kPolyString || !NilOr(Arg(2), false) ||
        !NilOr(Arg(3), true) || !NilOr(Arg(4), true))
        return ArgErrorExit(thread, SfStrTran, pArgs, nArgs);
    uint32_t nTarget = pArgs[1].Length(), m = pArgs[0].Length();
    uint32_t nReplace = Arg(2).m_nTag == kPolyString ? Arg(2).Length() : 0;
    // Held in 64 bits so that adding 1 + nTarget below cannot overflow. In a target of 10
    // characters -2 becomes 9, and -1 becomes 10, which leaves nothing to replace.
    int64_t nOffset = Arg(3).m_nTag == kPolyNil ? 0 : sim::RoundedInt(Arg(3));
    // An absent count becomes the largest unsigned number and so sets no practical limit. A
    // negative one is converted to unsigned as well, so -1 also replaces everything.
    uint32_t nCount = Arg(4).m_nTag == kPolyNil ? UINT32_MAX : uint32_t(sim::RoundedInt(Arg(4)));
    // Here -1 addresses the end of the target and -2 its last character.
    if (nOffset < 0) nOffset += 1 + int64_t(nTarget);
    // Where no replacement is possible the target itself is returned, not a copy.
    if (nTarget == 0 || m == 0 || nCount == 0 || nOffset < 0 || nOffset >= nTarget ||
        nOffset + m > nTarget)
        return pArgs[1];
    // The target's own length is enough while the replacement is no longer than sub; only a
    // growing result needs the matches counted beforehand.
    size_t nSize = nTarget;
    if (nReplace > m) {
        uint64_t n = std::min<uint64_t>(
            nCount, uint64_t(StrTranCount(TextOf(pArgs[0]), TextOf(pArgs[1]), nOffset)));
        // Three matches of 2 characters replaced by 5 in a target of 20 need 20 + 3 * 3 = 29. The
        // count must not be lower than the number of replacements the loop below makes, or the
        // buffer would be too short.
        uint64_t nGrown = nTarget + n * (nReplace - m);
        if (nGrown > kMaxStrTran) {
            ScriptPort()->RunTimeError("String overflow in StrTran()");
            return pArgs[1];
        }
        nSize = size_t(nGrown);
    }
    // Searched once before allocating, so that a target without a match comes back unchanged and
    // no string is made for it.
    if (FindFrom(TextOf(pArgs[0]), TextOf(pArgs[1]), nOffset) < 0) return pArgs[1];
    char* pOut = NewChars(thread, nSize);
    // Read after the allocation, which may have moved them.
    std::string_view sub = TextOf(pArgs[0]), target = TextOf(pArgs[1]);
    // pArgs[2] is read only when a replacement with characters was passed. For NIL or an empty
    // string the view is empty and the matches are simply removed.
    std::string_view replace = nReplace ? TextOf(pArgs[2]) : std::string_view();
    // Everything before the offset is copied as it is, and both positions then start behind it.
    size_t nWritten = size_t(nOffset);
    std::memcpy(pOut, target.data(), nWritten);
    int64_t nFrom = nOffset;
    for (uint32_t nDone = 0; nDone < nCount; ++nDone) {
        // Each round copies the gap since the last match, then the replacement, and goes on behind
        // the match in the target. Inserted text is therefore never searched again, and matches do
        // not overlap: replacing "aa" by "b" in "aaa" gives "ba".
        int64_t nAt = FindFrom(sub, target, nFrom);
        if (nAt < 0) break;
        std::memcpy(pOut + nWritten, target.data() + nFrom, size_t(nAt - nFrom));
        nWritten += size_t(nAt - nFrom);
        if (!replace.empty()) std::memcpy(pOut + nWritten, replace.data(), replace.size());
        nWritten += replace.size();
        nFrom = nAt + int64_t(m);
    }
    // Copies what follows the last replaced match, including later matches that nCount left alone.
    std::memcpy(pOut + nWritten, target.data() + nFrom, target.size() - size_t(nFrom));
    nWritten += target.size() - size_t(nFrom);
    // nSize is only an upper bound when the replacement is shorter: removing 2 of 10 characters
    // allocates 10 and writes 8. The result is built from the span after the shrink, not from pOut
    // and nSize, which describe the string before it.
    CStringSpan span{pOut, uint32_t(nSize)};
    DynShrinkStringRT(thread, span, uint32_t(nWritten));
    return CPoly::String(span);
}

SysfuncRecord Record(const char* pszName, SysfuncHandler pHandler,
                     std::initializer_list<uint32_t> masks, uint32_t nResult, const char* pszHelp) {
    // The argument count comes from the mask list, so masks and count cannot disagree. An optional
    // argument needs m_nMinArgs changed afterwards.
    return SysfuncFixedRecord(pszName, pHandler, uint8_t(masks.size()), masks, nResult, pszHelp);
}

constexpr uint32_t kPositionResult = SYSFUNC_PRIMITIVE | SYSFUNC_MINUS1 | kPolyInt;

// The head of two arguments with its variant of three; the variant takes the head's name and help.
template <SysfuncHandler pTwo, SysfuncHandler pThree, uint32_t nResult>
SysfuncRecord Pair(const char* pszName, const char* pszHelp) {
    // Static because the head keeps its address. There is one variant per instantiation, so two
    // names with the same handlers and result type would share it; each pair needs its own
    // handlers.
    static SysfuncRecord variant = Record(pszName, pThree, {S, S, I}, nResult, nullptr);
    variant.m_pszName = nullptr;
    SysfuncRecord head = Record(pszName, pTwo, {S, S}, nResult, pszHelp);
    head.m_pNext = &variant;
    return head;
}

template <EAt eAt>
SysfuncRecord PositionPair(const char* pszName, const char* pszHelp) {
    return Pair<&SfPosition<eAt, false>, &SfPosition<eAt, true>, kPositionResult>(pszName, pszHelp);
}

}  // namespace

std::span<SysfuncRecord> SearchSysfuncTable() {
    // Filled on the first call, which also creates the variants the pairs link to.
    static SysfuncRecord table[] = {
        PositionPair<EAt::Back>(
            "RAt",
            "(sSub, sTarget, [nOffset]) the offset of the last occurrence\nof <sSub> within "
            "<sTarget>\nelse -1\nsearching starts at end/<nOffset> of <sTarget>\nnegative "
            "<nOffset> is relative to string end\nsee At(), AtEnd(), Occurs(), InStr()"),
        PositionPair<EAt::Start>(
            "At",
            "(sSub, sTarget, [nOffset]) the offset of the first occurrence\nof <sSub> within "
            "<sTarget>\nelse -1\nsearching starts at begin/<nOffset> of <sTarget>\nnegative "
            "<nOffset> is relative to string end\nsee RAt(), AtEnd(), PSZLen(), AtIn(), "
            "AtNotIn(), InStr(), Occurs()"),
        PositionPair<EAt::End>(
            "AtEnd",
            "(sSub, sTarget, [nOffset]) the offset behind the first occurrence\nof <sSub> within "
            "<sTarget>\nelse -1\nsearching starts at begin/<nOffset> of <sTarget>\nnegative "
            "<nOffset> is relative to string end\nsee At(), RAt(), PSZLen(), AtIn(), AtNotIn(), "
            "InStr(), Occurs()"),
        PositionPair<EAt::In>(
            "AtIn",
            "(sChars, sTarget, [nOffset]) the offset of the first occurrence\nof one char of "
            "<sChars> within <sTarget>\nelse -1\nsearching starts at begin/<nOffset> of "
            "<sTarget>\nnegative <nOffset> is relative to string end\nsee At(), AtEnd(), "
            "AtNotIn(), PSZLen()"),
        PositionPair<EAt::NotIn>(
            "AtNotIn",
            "(sChars, sTarget, [nOffset]) the offset of the first occurrence\nof none char of "
            "<sChars> within <sTarget>\nelse -1\nsearching starts at begin/<nOffset> of "
            "<sTarget>\nnegative <nOffset> is relative to string end\nsee AtIn(), At(), AtEnd(), "
            "PSZLen()"),
        [] {
            // Built in a lambda called on the spot, because the record lists five masks and its
            // minimum must be lowered to 2 before it enters the table.
            SysfuncRecord record = Record(
                "StrTran", SfStrTran, {S, S, S, I, I}, kStringResult,
                "(sSub, sTarget, [sReplace] , [nOffset] , [nCount])\nVersion of <sTarget> with "
                "all <sSub> replaced by  / <sReplace>\nsee At(), AtEnd(), RAt(), InStr(), "
                "Stuff(), Occurs()");
            record.m_nMinArgs = 2;
            return record;
        }(),
        Pair<&SfOccurs<false>, &SfOccurs<true>, SYSFUNC_PRIMITIVE | kPolyInt>(
            "Occurs",
            "(sSub, sTarget, [nOffset]) number of times substring <sSub> occurs in "
            "<sTarget>\nsearching starts at begin/<nOffset> of <sTarget>\nnegative <nOffset> is "
            "relative to string end\nsee At(), AtEnd(), RAt(), InStr(), AtIn(), AtNotIn()"),
        Record("InStr", SfInStr, {S, S}, SYSFUNC_PRIMITIVE | kPolyBool,
               "(sSub, sTarget) is <sSub> a substring of <sTarget>\nsee At(), AtEnd(), RAt(), "
               "Occurs(), Like(), Match(), StrDiff(), StrSimilar(),\nSoundex(), stricmp()"),
    };
    return table;
}
