/*
 * Small text helpers over caller-owned buffers, string views and string arrays. They share one
 * piece of state, the separator character, which UIntToText reads on each call and the setters
 * replace. ThousandsSeparatorFromLocale passes the locale's text through ThousandsSeparatorOf and
 * stores the result, so it has to run before numbers are formatted for the user's locale.
 */
#include "base/text/TextTools.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/text/NumberLocale.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"

namespace {

// Relaxed access is enough, because no other data is published along with this byte.
std::atomic<char> g_chThousandsSep{','};

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && platform::AnsiCompareNoCase(a, b) == 0;
}

}  // namespace

char ThousandsSeparator() { return g_chThousandsSep.load(std::memory_order_relaxed); }

void SetThousandsSeparator(char chSep) { g_chThousandsSep.store(chSep, std::memory_order_relaxed); }

char ThousandsSeparatorOf(std::string_view strLocaleSep) {
    bool bExact = false;
    std::string strAnsi = platform::Utf8ToAnsi(strLocaleSep, &bExact);
    return bExact && strAnsi.size() == 1 ? strAnsi[0] : ',';
}

void ThousandsSeparatorFromLocale() {
    SetThousandsSeparator(ThousandsSeparatorOf(platform::LocaleThousandsSeparator()));
}

char* UIntToText(uint32_t nValue, char* pszBuf) {
    // Read once, so that a change from another thread cannot mix two separators in one number.
    const char chSep = ThousandsSeparator();
    size_t n = 0;
    int nDigits = 0;
    // Digits come out lowest first: 1234 gives "432,1", reversed to "1,234". Testing at the end
    // lets 0 produce one digit.
    do {
        pszBuf[n++] = char('0' + nValue % 10);
        nValue /= 10;
        if (++nDigits % 3 == 0) pszBuf[n++] = chSep;
    } while (nValue);
    if (nDigits % 3 == 0) --n;  // no separator in front of the first group
    std::reverse(pszBuf, pszBuf + n);
    pszBuf[n] = '\0';
    return pszBuf;
}

// In "abcdef", replacing 1 to 2 by "XYZ" moves "cdef" and its terminator to index 3, then copies
// the new text over index 1 to 3: "aXYZdef", returning 1. The tail must move first, or the copy
// would overwrite it.
int StrSplice(char* pBuf, int, int nLength, int nFirst, int nLast, const char* pNew,
              int nNewLength) {
    if (nLength < 0) nLength = int(std::strlen(pBuf));
    if (nNewLength < 0) nNewLength = int(std::strlen(pNew));
    // The tail from the last replaced character on, with the terminator.
    const size_t nTail = size_t(nLength - nLast) + 1;
    // With no new text the other branch would move the tail to nFirst - 1, over a character that
    // stays.
    if (nNewLength == 0) {
        std::memmove(pBuf + nFirst, pBuf + nLast + 1, nTail - 1);
    } else {
        // The new text's last character overwrites the moved copy of the last replaced one.
        std::memmove(pBuf + nFirst + nNewLength - 1, pBuf + nLast, nTail);
        std::memcpy(pBuf + nFirst, pNew, size_t(nNewLength));
    }
    return nNewLength - (nLast - nFirst + 1);
}

char* DoubleBackslashes(const char* pszSource, char* pszTarget, size_t nSize) {
    size_t n = 0;
    for (const char* p = pszSource; n < nSize; ++p) {
        pszTarget[n++] = *p;
        if (*p == '\0') break;
        // A backslash that takes the last place is written once. The target must not overlap the
        // source, since writing runs ahead of reading.
        if (*p == '\\' && n < nSize) pszTarget[n++] = '\\';
    }
    return pszTarget;
}

int StrStartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

int StrArrayFind(const std::vector<std::string>& array, std::string_view text, bool bNoCase) {
    for (size_t i = 0; i < array.size(); ++i) {
        if (bNoCase ? EqualNoCase(array[i], text) : array[i] == text) return int(i);
    }
    return -1;
}

void StrArrayAssign(const std::vector<std::string>& source, std::vector<std::string>& target) {
    if (&source != &target) target = source;
}

// The array is cleared first, so the text must not point into its elements. "a\r\nb" gives "a" and
// "b"; the empty piece between the two line-end characters is skipped.
void TextToStrArray(std::string_view text, std::vector<std::string>& array) {
    array.clear();
    size_t nAt = 0;
    while (nAt < text.size()) {
        size_t nEnd = text.find_first_of("\r\n", nAt);
        if (nEnd == std::string_view::npos) nEnd = text.size();
        if (nEnd > nAt) array.emplace_back(text.substr(nAt, nEnd - nAt));
        nAt = nEnd + 1;
    }
    if (array.empty()) array.emplace_back();
}

std::optional<std::string> LoadResourceString(uint32_t nId) {
    std::optional<std::string> text = platform::ResourceString(nId);
    if (text && text->empty()) return std::nullopt;
    return text;
}

int UrlOpenStub(const char*) { return 0; }

int FileConvertPicStub(const char*, int) { return 0; }
