/*
 * Converts between 1252 bytes and Unicode text, and answers case, class and comparison questions
 * about 1252 bytes from tables. Both directions go through single code points: AnsiToUnicode and
 * UnicodeToAnsi share the one table for 0x80..0x9F, and the string functions add only the UTF-8 or
 * UTF-16 coding around them. Conversions to 1252 never fail; they put '?' for what does not fit
 * and report it through the optional flag.
 */
#include "platform/text/Text1252.h"

#include <array>

namespace platform {

namespace {

// Code points of 0x80..0x9F; the rest of the bytes are their own code points.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are enough, because the code points come from AnsiToUnicode and stay below 0x10000.
// 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Only ever clears bExact, so a caller starts with true and one loss anywhere in the text stays
// recorded.
char AnsiOrQuestion(char32_t cp, bool& bExact) {
    int ch = UnicodeToAnsi(cp);
    if (ch >= 0) return char(ch);
    bExact = false;
    return '?';
}

struct CCaseTables {
    std::array<uint8_t, 256> upper{};
    std::array<uint8_t, 256> lower{};
    CCaseTables() {
        for (int c = 0; c < 256; ++c) upper[c] = lower[c] = uint8_t(c);
        auto pair = [this](int u, int l) {
            upper[l] = uint8_t(u);
            lower[u] = uint8_t(l);
        };
        for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
        // 0xD7 is the multiplication sign; skipping it also leaves 0xF7, the division sign,
        // without a case.
        for (int c = 0xC0; c <= 0xDE; ++c)
            if (c != 0xD7) pair(c, c + 32);
        pair(0x8A, 0x9A);  // Š š
        pair(0x8C, 0x9C);  // Œ œ
        pair(0x8E, 0x9E);  // Ž ž
        pair(0x9F, 0xFF);  // Ÿ ÿ
    }
};

constexpr std::array<uint8_t, 256> kCharClass = {
#include "platform/text/Text1252Class.inc"
};

const CCaseTables& CaseTables() {
    static const CCaseTables tables;
    return tables;
}

}  // namespace

char32_t AnsiToUnicode(uint8_t ch) {
    return (ch >= 0x80 && ch < 0xA0) ? char32_t(kHigh[ch - 0x80]) : char32_t(ch);
}

int UnicodeToAnsi(char32_t cp) {
    // Code points 0x80..0x9F are not taken as bytes directly: 0x81 is found in the table, but 0x80
    // is not and gives -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp) return 0x80 + i;
    return -1;
}

std::string AnsiToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) AppendUtf8(out, AnsiToUnicode(uint8_t(c)));
    return out;
}

std::u16string AnsiToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out += char16_t(AnsiToUnicode(uint8_t(c)));
    return out;
}

std::string Utf8ToAnsi(std::string_view text, bool* pExact) {
    std::string out;
    out.reserve(text.size());
    bool bExact = true;
    size_t i = 0;
    while (i < text.size()) {
        uint8_t b = uint8_t(text[i]);
        int nMore = b < 0x80             ? 0
                    : (b & 0xE0) == 0xC0 ? 1
                    : (b & 0xF0) == 0xE0 ? 2
                    : (b & 0xF8) == 0xF0 ? 3
                                         : -1;
        char32_t cp = nMore == 0   ? b
                      : nMore == 1 ? (b & 0x1F)
                      : nMore == 2 ? (b & 0x0F)
                                   : (b & 0x07);
        // The whole sequence must lie inside the text. With E2 82 at the end, 0 + 2 < 2 fails, and
        // each of the two bytes becomes its own '?'.
        bool bValid = nMore >= 0 && i + nMore < text.size() + (nMore == 0);
        for (int k = 1; bValid && k <= nMore; ++k) {
            uint8_t cont = uint8_t(text[i + k]);
            if ((cont & 0xC0) != 0x80) bValid = false;
            cp = (cp << 6) | (cont & 0x3F);
        }
        // Overlong forms and surrogates are malformed, not characters.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // bValid is tested first, so kMin is not indexed with -1. C0 80 decodes to 0, below the
        // 0x80 that two bytes require, and is refused.
        if (bValid && (cp < kMin[nMore] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)))
            bValid = false;
        if (!bValid) {
            out += '?';
            bExact = false;
            // Skips one byte only, so that a good character after a broken start survives: C3 41
            // gives "?A".
            ++i;
            continue;
        }
        out += AnsiOrQuestion(cp, bExact);
        i += size_t(nMore) + 1;
    }
    if (pExact) *pExact = bExact;
    return out;
}

std::string Utf16ToAnsi(std::u16string_view text, bool* pExact) {
    std::string out;
    out.reserve(text.size());
    bool bExact = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Joining the pair makes it one '?' instead of two. An unpaired surrogate goes on as
            // it is and also becomes '?', since the table has none.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out += AnsiOrQuestion(cp, bExact);
    }
    if (pExact) *pExact = bExact;
    return out;
}

uint8_t AnsiUpper(uint8_t ch) { return CaseTables().upper[ch]; }
uint8_t AnsiLower(uint8_t ch) { return CaseTables().lower[ch]; }
uint8_t AnsiCharClass(uint8_t ch) { return kCharClass[ch]; }

int AnsiCompareNoCase(std::string_view a, std::string_view b) {
    const auto& lower = CaseTables().lower;
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        int d = int(lower[uint8_t(a[i])]) - int(lower[uint8_t(b[i])]);
        if (d) return d;
    }
    // With equal beginnings the shorter text sorts first.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace platform
