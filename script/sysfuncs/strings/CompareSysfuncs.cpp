// String comparison ignoring case, wildcard and token matching, edit cost, character sets and
// the phonetic code, on the matching cores of base/text/StrMatch.h.
#include <string_view>

#include "base/text/StrMatch.h"
#include "script/runtime/SimCompare.h"
#include "script/sysfuncs/strings/StringPrimitive.h"
#include "script/sysfuncs/strings/StringSysfuncs.h"

using namespace sysfuncs;

namespace {

// Answers comparison, matching, edit cost and phonetic code for script strings. TwoStrings checks
// both type tags, turns the arguments into views and calls a small adapter, which passes them to a
// core of StrMatch.h and wraps the answer as INT or BOOL. Soundex stands apart: it takes one
// string and allocates its result. PairRecord ties an adapter to its script name and result type.
constexpr uint32_t S = kPolyString;

// The views point straight into the script strings, which an allocation could move. Fn is not
// given the thread, so it has no means to allocate from it while it uses them; an adapter that
// builds a string should follow SfSoundex instead.
template <CPoly (*Fn)(std::string_view, std::string_view)>
CPoly TwoStrings(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString || pArgs[1].m_nTag != kPolyString)
        return ArgErrorExit(thread, &TwoStrings<Fn>, pArgs, nArgs);
    return Fn(TextOf(pArgs[0]), TextOf(pArgs[1]));
}

CPoly OrderNoCase(std::string_view s1, std::string_view s2) {
    return CPoly::Int(
        StrOrderNoCase(s1.data(), uint32_t(s1.size()), s2.data(), uint32_t(s2.size())));
}
// The order of the arguments matters: wildcards count in the first string only, and a '*' in the
// target is an ordinary character.
CPoly Like(std::string_view wild, std::string_view target) {
    return CPoly::Bool(WildMatch(wild, target));
}
// The pattern's NUL ends its last token; an empty one (possibly without characters) matches
// nothing.
CPoly Match(std::string_view pattern, std::string_view text) {
    // TokensMatch gets the pattern as a bare pointer without a length, so the emptiness test must
    // come first: an empty view may have no characters to point to.
    return CPoly::Bool(!pattern.empty() && TokensMatch(pattern.data(), text));
}
// Not symmetric, by the prices in the help text: from "" to "ab" costs two insertions, 2, while
// the way back costs two deletions, 12.
CPoly Diff(std::string_view s1, std::string_view s2) { return CPoly::Int(StrEditCost(s1, s2)); }
CPoly Similar(std::string_view s1, std::string_view s2) { return CPoly::Bool(SameCharSet(s1, s2)); }

CPoly SfSoundex(RuntimeThread& thread, CPoly* pArg) {
    // Four characters, the letter and three digits; no room is asked for a terminating NUL.
    char* pCode = NewChars(thread, 4);
    // Read after the allocation, which may have moved the argument.
    SoundexCode(TextOf(*pArg), pCode);
    return CPoly::String(pCode, 4);
}

// For functions of exactly two strings. The adapter is a template argument, so entries with the
// same one, such as stricmp and StrCmpNoCase, share a single handler.
template <CPoly (*Fn)(std::string_view, std::string_view)>
SysfuncRecord PairRecord(const char* pszName, uint32_t nResult, const char* pszHelp) {
    return SysfuncFixedRecord(pszName, &TwoStrings<Fn>, 2, {S, S}, SYSFUNC_PRIMITIVE | nResult,
                              pszHelp);
}

}  // namespace

// The static array is filled on the first call and outlives the returned span. Each entry's result
// type must agree with what its adapter builds, Int or Bool, as nothing here compares the two.
std::span<SysfuncRecord> CompareSysfuncTable() {
    static SysfuncRecord table[] = {
        PairRecord<OrderNoCase>(
            "stricmp", kPolyInt,
            "(s1, s2) compare <s1> with <s2>, no case sensitivity\n-1, if <s1> < <s2>\n 0, if "
            "<s1> = <s2>\n 1, if <s1> > <s2>\nsee =, Like(), Match(), StrDiff(), StrSimilar(), "
            "Soundex(), Upper(), Lower(),\nStriHash(), ASortStri()"),
        PairRecord<OrderNoCase>("StrCmpNoCase", kPolyInt, "*!* obsolete *!*"),
        PairRecord<Like>("Like", kPolyBool,
                         "(sWild, sTarget) is <sTarget> = <sWild>\n<sWild> may contain the "
                         "matcher '?' and '*'\nsee InStr(), Match(), StrDiff(), StrSimilar(), "
                         "Soundex(), stricmp()"),
        PairRecord<Match>("Match", kPolyBool,
                          "(sPattern, sText) are alle tokens of <sPattern> also in "
                          "<sText>\nsequence has to be the same\nToken separator in <sPattern> "
                          "is blank\nsee Like(), InStr(), StrDiff(), StrSimilar(), Soundex(), "
                          "stricmp()"),
        PairRecord<Diff>("StrDiff", kPolyInt,
                         "(s1, s2) cheapest cost to convert <s1> to <s2>\nprices are: "
                         "substitution 3, deletion: 6, insertion: 1\nsee Like(), InStr(), "
                         "Match(), StrSimilar(), Soundex(), stricmp()"),
        PairRecord<Similar>("StrSimilar", kPolyBool,
                            "(s1, s2) is list of characters the same in <s1> and <s2>?\nsee "
                            "Like(), InStr(), Match(), StrDiff(), Soundex(), stricmp()"),
        OneArgRecord("Soundex", StringPrimitive<SfSoundex>, S, kStringResult,
                     "(s) string starting with uppercased first character of <s>\nand ending "
                     "with three digits\nsee Like(), InStr(), Match(), StrDiff(), StrSimilar()"),
    };
    return table;
}
