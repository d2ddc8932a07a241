#include "base/text/StrMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(StrMatch, StrCopyNStopsAfterTheNulOrTerminatesAfterN) {
    struct Case {
        const char* pszSource;
        size_t n;
        std::string_view written;  // including the terminator
        size_t nRead;
    };
    for (auto [pszSource, n, written, nRead] :
         std::initializer_list<Case>{{"abc", 10, "abc\0"sv, 4},
                                     {"abc", 3, "abc\0"sv, 3},
                                     {"abcdef", 3, "abc\0"sv, 3},
                                     {"abc", 0, "\0"sv, 0},
                                     {"", 5, "\0"sv, 1}}) {
        SCOPED_TRACE(testing::Message() << pszSource << " " << n);
        std::string dest(16, '#');
        CStrCopyEnd end = StrCopyN(dest.data(), pszSource, n);
        EXPECT_EQ(end.m_pDest, dest.data());
        EXPECT_EQ(end.m_pSrcEnd, pszSource + nRead);
        EXPECT_EQ(std::string_view(dest).substr(0, written.size() + 1), std::string(written) + "#");
    }
}

TEST(StrMatch, StrCopyWordCopiesUpToAndWithTheFirstBlank) {
    struct Case {
        const char* pszSource;
        size_t n;
        std::string_view written;
    };
    for (auto [pszSource, n, written] : std::initializer_list<Case>{
             {"red car", 10, "red "sv},  // the blank is copied, nothing follows it
             {"red\tcar", 10, "red\t"sv},
             {"red", 10, "red\0"sv},
             {"redcar", 3, "red\0"sv},  // n runs out: a NUL follows
             {"r\xE9"
              "d car",
              10,
              "r\xE9"
              "d "sv}}) {  // 1252 letters are above 32
        SCOPED_TRACE(pszSource);
        std::string dest(16, '#');
        StrCopyWord(dest.data(), pszSource, n);
        EXPECT_EQ(std::string_view(dest).substr(0, written.size() + 1), std::string(written) + "#");
    }
}

TEST(StrMatch, SoundexCodes) {
    struct Case {
        std::string_view text;
        const char* pszCode;
    };
    for (auto [text, pszCode] : std::initializer_list<Case>{
             {"rubric", "R162"},
             {"llama", "L450"},  // the first letter's code is not remembered
             {"Robert", "R163"},
             {"Tymczak", "T522"},   // z and a repeated k: a codeless letter lets 2 follow again
             {"Pfister", "P123"},   // so the f after the P is written
             {"Ashcraft", "A226"},  // h has no code and so separates the two 2s
             {"  42-lee", "L000"},  // bytes before the first letter are skipped
             {"12 34", "0000"},
             {"", "0000"},
             {"b-b-b-b", "B100"},        // non-letters do not separate equal codes
             {"\xC9tienne", "T500"}}) {  // 1252 letters are not letters here
        SCOPED_TRACE(text);
        char code[5] = "####";
        SoundexCode(text, code);
        EXPECT_STREQ(code, pszCode);
    }
    char code[6] = "#####";
    SoundexCode("rubric", code);
    EXPECT_EQ(code[4], '#');  // no terminator
}

TEST(StrMatch, StrEditCostWeighsTheTwoTextsDifferently) {
    struct Case {
        std::string_view text1;
        std::string_view text2;
        int32_t nCost;
    };
    const std::string long32(32, 'a');
    const std::string long31(31, 'a');
    for (auto [text1, text2, nCost] : std::initializer_list<Case>{
             {"abc", "abc", 0},
             {"ab", "abc", 1},
             {"abc", "ab", 6},
             {"abc", "abd", 3},
             {"", "abc", 3},
             {"abc", "", 18},
             {"kitten", "sitting", 7},  // two substitutions and one added character
             {long31, long31, 0},
             {long31, "", 186},
             {long32, "a", 0x7FFFFFFF},
             {"a", long32, 0x7FFFFFFF}}) {
        SCOPED_TRACE(testing::Message() << text1 << " / " << text2);
        EXPECT_EQ(StrEditCost(text1, text2), nCost);
    }
}

TEST(StrMatch, SameCharSet) {
    struct Case {
        std::string_view text1;
        std::string_view text2;
        bool bSame;
        bool bSameNoCase;
    };
    for (auto [text1, text2, bSame, bSameNoCase] : std::initializer_list<Case>{
             {"listen", "silent", true, true},
             {"aab", "ab", true, true},
             {"abc", "ab", false, false},
             {"Ab", "ab", false, true},
             {"", "", true, true},
             {"", "a", false, false},
             {"a\0b"sv, "ab", true, true},   // NUL bytes do not count
             {"\0"sv, "", false, false},     // one text is empty
             {"a b", "ab", false, true}}) {  // without bit 5 a blank is a NUL
        SCOPED_TRACE(testing::Message() << text1 << " / " << text2);
        EXPECT_EQ(SameCharSet(text1, text2), bSame);
        EXPECT_EQ(SameCharSetNoCase(text1, text2), bSameNoCase);
    }
}

TEST(StrMatch, WildMatch) {
    struct Case {
        std::string_view pattern;
        std::string_view text;
        bool bMatch;
    };
    for (auto [pattern, text, bMatch] : std::initializer_list<Case>{
             {"ab*x", "abcdef", true},  // nothing after the "*" is looked at
             {"a?c", "abc", true},
             {"abc", "abcd", false},
             {"abc", "abc", true},
             {"abc", "abd", false},
             {"*", "anything", true},
             {"a*", "a", true},
             {"abc*", "ab", false},  // shorter than the part before the "*"
             {"ab?*", "ab", false},
             {"a*c", "a*d", false},  // an equal "*" is compared like any character
             {"a*c", "abd", true},   // a different one ends with true
             {"?", "", false},
             {"", "", false},
             {"", "a", false}}) {
        SCOPED_TRACE(testing::Message() << pattern << " / " << text);
        EXPECT_EQ(WildMatch(pattern, text), bMatch);
    }
}

TEST(StrMatch, TokensMatchWholeWordsInOrder) {
    struct Case {
        const char* pszPattern;
        std::string_view text;
        bool bMatch;
    };
    for (auto [pszPattern, text, bMatch] : std::initializer_list<Case>{
             {"red car", "the red, fast car", true},
             {"red car", "the redcar", false},
             {"car red", "red car", false},
             {"red car", "red car", true},
             {"red", "the red", true},
             {"red", "the reds", false},   // not a whole word
             {"red", "bored red.", true},  // the r inside "bored" starts no word
             {"red", "the re", false},
             {"car", "Car", false},  // case-sensitive
             {"a b c", "a x b x c", true},
             {"a c b", "a x b x c", false},
             {"red car", "red-car", true},  // any non-letter ends a word
             {"red car", "red xcar car", true},
             // Once the blank matched, a miss inside the next token fails the first one too.
             {"red car", "red cat car", false},
             {"red car", "red car wash", true},
             {"red ", "the red car", false}}) {  // a trailing blank leaves a token no text holds
        SCOPED_TRACE(testing::Message() << pszPattern << " / " << text);
        EXPECT_EQ(TokensMatch(pszPattern, text), bMatch);
    }
}

TEST(StrMatch, StrTranFindAndCount) {
    struct Case {
        std::string_view pattern;
        std::string_view text;
        ptrdiff_t nStart;
        ptrdiff_t nFound;
        ptrdiff_t nCount;
    };
    for (auto [pattern, text, nStart, nFound, nCount] : std::initializer_list<Case>{
             {"aab", "xaab", 0, 1, 1},  // the scan must not skip past a last-character miss
             {"cd", "abcdcd", 0, 2, 2},
             {"cd", "abcdcd", 3, 4, 1},
             {"cd", "abcdcd", 6, -1, 0},
             {"aa", "aaaa", 0, 0, 3},  // overlapping occurrences count
             {"aba", "ababababa", 0, 0, 4},
             {"aba", "ababababa", 1, 2, 3},
             {"abcab", "abcabcabcab", 0, 0, 3},
             {"xyz", "xyxyzxyz", 0, 2, 2},
             {"a", "banana", 0, 1, 3},
             {"a", "banana", 2, 3, 2},
             {"ana", "banana", 0, 1, 2},
             {"nab", "banana", 0, -1, 0},
             {"", "abc", 0, -1, 0},
             {"abcd", "abc", 0, -1, 0},
             {"bc", "abc", 2, -1, 0},  // longer than the rest
             {"a", "", 0, -1, 0},
             {"a", "abc", -1, -1, 0},  // starts outside the text
             {"c", "abc", 4, -1, 0},
             {"\0b"sv, "a\0b\0b"sv, 0, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << pattern << " in " << text << " from " << nStart);
        EXPECT_EQ(StrTranFind(pattern, text, nStart), nFound);
        EXPECT_EQ(StrTranCount(pattern, text, nStart), nCount);
    }
}

// The skip of the scan must agree with a plain search on every placement.
TEST(StrMatch, StrTranFindAgreesWithAPlainSearch) {
    const std::string_view patterns[] = {"ab", "aab", "aba", "abb", "bab", "aaa", "abab", "baab"};
    for (std::string_view pattern : patterns) {
        // Every text of up to eight letters a and b.
        for (int nLength = 0; nLength <= 8; ++nLength) {
            for (int nBits = 0; nBits < (1 << nLength); ++nBits) {
                std::string text;
                for (int i = 0; i < nLength; ++i)
                    text += (nBits >> i) & 1 ? 'b' : 'a';
                ptrdiff_t nCount = 0;
                for (size_t at = text.find(pattern); at != std::string::npos;
                     at = text.find(pattern, at + 1))
                    ++nCount;
                size_t nFirst = text.find(pattern);
                ASSERT_EQ(StrTranFind(pattern, text, 0),
                          nFirst == std::string::npos ? -1 : ptrdiff_t(nFirst))
                    << pattern << " in " << text;
                ASSERT_EQ(StrTranCount(pattern, text, 0), nCount) << pattern << " in " << text;
            }
        }
    }
}

TEST(StrMatch, ElfHashText) {
    struct Case {
        std::string_view text;
        uint32_t nHash;
    };
    for (auto [text, nHash] : std::initializer_list<Case>{
             {"abc", 26499},
             {"", 0},
             {"a", 97},
             {"\xFF", 0x0FFFFF0Fu},  // a signed byte: -1 wraps, then the top nibble folds
             {"abcdefgh", 0x089ABAA8u},
             {"abcdefghijklmnop", 0x0BB9A310u}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ElfHashText(text), nHash);
    }
}

TEST(StrMatch, BitCount) {
    for (auto [nValue, nBits] : std::initializer_list<std::pair<uint32_t, int>>{
             {0, 0}, {1, 1}, {0x80000000u, 1}, {0xFFFFFFFFu, 32}, {0x0F0F0001u, 9}}) {
        SCOPED_TRACE(nValue);
        EXPECT_EQ(BitCount(nValue), nBits);
    }
}

}  // namespace
