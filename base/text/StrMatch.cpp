#include "base/text/StrMatch.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>

namespace {

constexpr int32_t kEditCostMax = 0x7FFFFFFF;
constexpr size_t kEditTextMax = 31;
constexpr int32_t kCostText1 = 6;
constexpr int32_t kCostText2 = 1;
constexpr int32_t kCostSubstitute = 3;
constexpr uint8_t kCaseBit = 0x20;

// Soundex digits of A to Z; '0' marks the letters without a code.
constexpr char kSoundexDigits[] = "01230120022455012623010202";

uint8_t Byte(char c) {
    return uint8_t(c);
}

bool IsAsciiLetter(uint8_t c) {
    uint8_t nLower = c | kCaseBit;
    return nLower >= 'a' && nLower <= 'z';
}

// A letter once bit 5 is cleared, as the phonetic code sees it.
bool IsSoundexLetter(uint8_t c) {
    uint8_t nUpper = c & ~kCaseBit;
    return nUpper >= 'A' && nUpper <= 'Z';
}

std::bitset<256> CharSet(std::string_view text, uint8_t nClear) {
    std::bitset<256> set;
    for (char c : text)
        set.set(Byte(c) & ~nClear);
    set.reset(0);
    return set;
}

bool SameCharSetCleared(std::string_view text1, std::string_view text2, uint8_t nClear) {
    if (text1.empty() || text2.empty()) return text1.empty() && text2.empty();
    return CharSet(text1, nClear) == CharSet(text2, nClear);
}

// The forward search of patterns of two characters and more: the text is scanned for the
// pattern's last character, and each such candidate is checked first character first, then
// the middle. Behind a candidate whose last character matched no occurrence can end before
// the pattern's own next-to-last copy of that character allows, so the scan skips ahead by
// that distance; behind any other position it moves on by one.
class CTranSearch {
public:
    explicit CTranSearch(std::string_view pattern) : m_pattern(pattern) {
        size_t nLast = pattern.size() - 1;
        size_t k = pattern.substr(0, nLast).rfind(pattern[nLast]);
        m_nSkip = k == std::string_view::npos ? nLast + 1 : nLast - k;
    }

    // The first occurrence starting at or after nFrom, or npos.
    size_t Next(std::string_view text, size_t nFrom) const {
        const size_t m = m_pattern.size();
        if (m == 1) return text.find(m_pattern[0], nFrom);
        const char cLast = m_pattern[m - 1];
        for (size_t nEnd = nFrom + m - 1; nEnd < text.size();) {
            if (text[nEnd] != cLast) {
                ++nEnd;
                continue;
            }
            size_t nStart = nEnd + 1 - m;
            if (text[nStart] == m_pattern[0] &&
                std::memcmp(text.data() + nStart + 1, m_pattern.data() + 1, m - 2) == 0)
                return nStart;
            nEnd += m_nSkip;
        }
        return std::string_view::npos;
    }

    // Where the search goes on behind an occurrence at nStart, overlapping ones included.
    size_t After(size_t nStart) const {
        return m_pattern.size() == 1 ? nStart + 1 : nStart + m_nSkip;
    }

private:
    std::string_view m_pattern;
    size_t m_nSkip = 1;
};

bool CanSearch(std::string_view pattern, std::string_view text, ptrdiff_t nStart) {
    if (pattern.empty() || nStart < 0 || size_t(nStart) > text.size()) return false;
    return pattern.size() <= text.size() - size_t(nStart);
}

}  // namespace

CStrCopyEnd StrCopyN(char* pDest, const char* pSrc, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        pDest[i] = pSrc[i];
        if (!pSrc[i]) return {pDest, pSrc + i + 1};
    }
    pDest[n] = '\0';
    return {pDest, pSrc + n};
}

void StrCopyWord(char* pDest, const char* pSrc, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        pDest[i] = pSrc[i];
        if (Byte(pSrc[i]) <= ' ') return;
    }
    pDest[n] = '\0';
}

void SoundexCode(std::string_view text, char* pCode4) {
    std::memcpy(pCode4, "0000", 4);
    size_t i = 0;
    while (i < text.size() && !IsSoundexLetter(Byte(text[i])))
        ++i;
    if (i == text.size()) return;
    pCode4[0] = char(Byte(text[i]) & ~kCaseBit);
    // The first letter's own code is not remembered, so "llama" writes the second l.
    char cPrevious = '0';
    int nWritten = 1;
    for (++i; i < text.size() && nWritten < 4; ++i) {
        uint8_t c = Byte(text[i]);
        if (!IsSoundexLetter(c)) continue;
        char cDigit = kSoundexDigits[(c & ~kCaseBit) - 'A'];
        if (cDigit == cPrevious) continue;
        cPrevious = cDigit;
        // A letter without a code is not written but lets the same code follow again.
        if (cDigit != '0') pCode4[nWritten++] = cDigit;
    }
}

int32_t StrEditCost(std::string_view text1, std::string_view text2) {
    if (text1.size() > kEditTextMax || text2.size() > kEditTextMax) return kEditCostMax;
    // cost[j][i]: from the first i characters of text 1 to the first j of text 2.
    int32_t cost[kEditTextMax + 1][kEditTextMax + 1];
    for (size_t i = 0; i <= text1.size(); ++i)
        cost[0][i] = kCostText1 * int32_t(i);
    for (size_t j = 0; j <= text2.size(); ++j)
        cost[j][0] = kCostText2 * int32_t(j);
    for (size_t j = 1; j <= text2.size(); ++j) {
        for (size_t i = 1; i <= text1.size(); ++i) {
            int32_t nDiagonal =
                cost[j - 1][i - 1] + (text1[i - 1] == text2[j - 1] ? 0 : kCostSubstitute);
            cost[j][i] =
                std::min({nDiagonal, cost[j - 1][i] + kCostText2, cost[j][i - 1] + kCostText1});
        }
    }
    return cost[text2.size()][text1.size()];
}

bool SameCharSet(std::string_view text1, std::string_view text2) {
    return SameCharSetCleared(text1, text2, 0);
}

bool SameCharSetNoCase(std::string_view text1, std::string_view text2) {
    return SameCharSetCleared(text1, text2, kCaseBit);
}

bool WildMatch(std::string_view pattern, std::string_view text) {
    if (pattern.empty() || text.empty()) return false;
    size_t nCompare = pattern.size();
    if (pattern.size() != text.size()) {
        size_t nStar = pattern.find('*');
        if (nStar == std::string_view::npos || text.size() < nStar) return false;
        nCompare = nStar;
    }
    for (size_t i = 0; i < nCompare; ++i) {
        if (pattern[i] == text[i] || pattern[i] == '?') continue;
        return pattern[i] == '*';
    }
    return true;
}

bool TokensMatch(const char* pszPattern, std::string_view text) {
    const auto* pToken = reinterpret_cast<const uint8_t*>(pszPattern);
    const auto* pText = reinterpret_cast<const uint8_t*>(text.data());
    const size_t nText = text.size();
    size_t nSearch = 0;
    for (;;) {
        // Blanks at the pattern's end leave a token that no text holds.
        if (!*pToken) return false;
        size_t nFirst = nSearch;
        while (nFirst < nText &&
               (pText[nFirst] != *pToken || (nFirst > 0 && IsAsciiLetter(pText[nFirst - 1]))))
            ++nFirst;
        if (nFirst >= nText) return false;
        const uint8_t* p = pToken + 1;
        size_t t = nFirst + 1;
        while (t < nText && *p && *p == pText[t]) {
            ++p;
            ++t;
        }
        if (t == nText) return !*p;
        const bool bWordEnds = !IsAsciiLetter(pText[t]);
        if (bWordEnds && !*p) return true;
        if (bWordEnds && *p <= ' ') {
            pToken = p + 1;
            nSearch = t + 1;
        } else if (p[-1] <= ' ' && (bWordEnds || pText[t - 1] <= '@')) {
            // p already begins the next token.
            pToken = p;
            nSearch = t + 1;
        } else {
            nSearch = nFirst + 1;
        }
    }
}

ptrdiff_t StrTranFind(std::string_view pattern, std::string_view text, ptrdiff_t nStart) {
    if (!CanSearch(pattern, text, nStart)) return -1;
    size_t nFound = CTranSearch(pattern).Next(text, size_t(nStart));
    return nFound == std::string_view::npos ? -1 : ptrdiff_t(nFound);
}

ptrdiff_t StrTranCount(std::string_view pattern, std::string_view text, ptrdiff_t nStart) {
    if (!CanSearch(pattern, text, nStart)) return 0;
    CTranSearch search(pattern);
    ptrdiff_t nCount = 0;
    for (size_t nAt = search.Next(text, size_t(nStart)); nAt != std::string_view::npos;
         nAt = search.Next(text, search.After(nAt)))
        ++nCount;
    return nCount;
}

uint32_t ElfHashText(std::string_view text) {
    uint32_t h = 0;
    for (char c : text) {
        h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(c)));
        uint32_t g = h & 0xF0000000u;
        if (g) h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

int BitCount(uint32_t nValue) {
    return std::popcount(nValue);
}

void NoOperation(const void*, const void*) {}
