/*
 * Rewrites text byte by byte for HTML, URLs, SQL and backslash notations, and turns URL text back.
 * For each notation a table built at compile time holds the output form of all 256 byte values, so
 * encoding is a lookup and a copy. EncodeText checks no bounds: its destination must hold what
 * EncodedLength returns for the same notation and text. The two bounded encoders take a capacity
 * instead and cut the result between escapes. Decoding works without a table.
 */
#include "base/text/TextEncode.h"

#include <array>
#include <cstring>

namespace {

// One byte's form in a notation; the longest forms ("&#233;", "%C3%A9") have six characters.
struct CEscape {
    // Copies go by this length and not by a terminator, because a form can itself be a NUL byte.
    uint8_t m_nLength = 0;
    char m_achText[7] = {};
};
using CEscapeTable = std::array<CEscape, 256>;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// There is no bounds check, but the tables are constant expressions, so a form that overran the
// array would fail to compile.
constexpr void Put(CEscape& escape, char ch) { escape.m_achText[escape.m_nLength++] = ch; }
constexpr void PutText(CEscape& escape, const char* pszText) {
    while (*pszText) Put(escape, *pszText++);
}
constexpr void PutHex(CEscape& escape, unsigned nByte) {
    Put(escape, '%');
    Put(escape, kHexDigits[nByte >> 4]);
    Put(escape, kHexDigits[nByte & 15]);
}
// Writes no leading zeros: 233 gives "233" and 7 gives "7". Values must stay below 1000.
constexpr void PutDecimal(CEscape& escape, unsigned nValue) {
    if (nValue >= 100) Put(escape, char('0' + nValue / 100));
    if (nValue >= 10) Put(escape, char('0' + nValue / 10 % 10));
    Put(escape, char('0' + nValue % 10));
}

constexpr bool IsAlnum(unsigned c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Bytes from 160 up become numeric references, while 128 to 159 pass unchanged. bEx also escapes
// "&" and turns codes below 32, line breaks included, into blanks.
constexpr CEscape HtmlForm(unsigned c, bool bEx) {
    CEscape e;
    if (c == '"') {
        PutText(e, "&#34;");
    } else if (c == '<') {
        PutText(e, "&lt;");
    } else if (c == '>') {
        PutText(e, "&gt;");
    } else if (c >= 160) {
        PutText(e, "&#");
        PutDecimal(e, c);
        Put(e, ';');
    } else if (bEx && c == '&') {
        PutText(e, "&#38;");
    } else {
        Put(e, bEx && c < 32 ? ' ' : char(c));
    }
    return e;
}

constexpr CEscape UrlForm(unsigned c, bool bEx) {
    CEscape e;
    // bEx keeps fewer characters: "-" stays as it is without it and becomes "%2D" with it.
    bool bKept = IsAlnum(c) || c == '@' || c == '.' || (!bEx && (c == '_' || c == '-' || c == '*'));
    if (bKept)
        Put(e, char(c));
    else if (c == ' ')
        Put(e, '+');
    else
        PutHex(e, c);
    return e;
}

constexpr CEscape Utf8UrlForm(unsigned c) {
    if (c < 128) return UrlForm(c, false);
    CEscape e;
    // Treats the byte as a Latin-1 code point and writes its two UTF-8 bytes. For 233 the lead is
    // C3 and the second byte 233 - 64 = 169, giving "%C3%A9"; from 128 to 191 the lead is C2 and
    // the byte itself follows.
    PutHex(e, c >= 192 ? 0xC3 : 0xC2);
    PutHex(e, c >= 192 ? c - 64 : c);
    return e;
}

// The escapes both backslash notations share; false for a byte they treat differently.
constexpr bool CommonBackslash(unsigned c, CEscape& e) {
    const char* pszForm = c == '\n'   ? "\\n"
                          : c == '\t' ? "\\t"
                          : c == '\r' ? "\\r"
                          : c == '"'  ? "\\\""
                          : c == '\\' ? "\\\\"
                                      : nullptr;
    if (pszForm) PutText(e, pszForm);
    return pszForm != nullptr;
}

constexpr CEscape StrForm(unsigned c) {
    CEscape e;
    if (CommonBackslash(c, e)) return e;
    if (c == 0) {
        PutText(e, "\\0");
    } else if (c < 32 || c == 160) {
        // Two hex digits are written even for small codes, so 1 gives "\x01" and 160 gives "\xA0".
        PutText(e, "\\x");
        Put(e, kHexDigits[c >> 4]);
        Put(e, kHexDigits[c & 15]);
    } else {
        Put(e, char(c));
    }
    return e;
}

constexpr CEscape EscapeForm(unsigned c) {
    CEscape e;
    if (CommonBackslash(c, e)) return e;
    // Unlike StrForm, control codes are written in decimal without padding, so 27 gives "\27", and
    // 160 is left alone.
    if (c < 32) {
        Put(e, '\\');
        PutDecimal(e, c);
    } else {
        Put(e, char(c));
    }
    return e;
}

constexpr CEscape SqlForm(unsigned c) {
    CEscape e;
    // A quote is doubled, so "it's" becomes "it''s"; a NUL turns into a blank and keeps its length
    // of one.
    if (c == '\'') Put(e, '\'');
    Put(e, c == 0 ? ' ' : char(c));
    return e;
}

constexpr CEscapeTable MakeTable(ETextNotation eNotation) {
    CEscapeTable table{};
    for (unsigned c = 0; c < 256; ++c) {
        switch (eNotation) {
            case ETextNotation::Html:
                table[c] = HtmlForm(c, false);
                break;
            case ETextNotation::HtmlEx:
                table[c] = HtmlForm(c, true);
                break;
            case ETextNotation::Str:
                table[c] = StrForm(c);
                break;
            case ETextNotation::Url:
                table[c] = UrlForm(c, false);
                break;
            case ETextNotation::UrlEx:
                table[c] = UrlForm(c, true);
                break;
            case ETextNotation::Utf8Url:
                table[c] = Utf8UrlForm(c);
                break;
            case ETextNotation::Sql:
                table[c] = SqlForm(c);
                break;
            case ETextNotation::Escape:
                table[c] = EscapeForm(c);
                break;
        }
    }
    return table;
}

// TableOf indexes by the enumerator's number, so the entries must stand in the order of the
// ETextNotation values.
constexpr std::array<CEscapeTable, 8> kTables = {
    MakeTable(ETextNotation::Html),  MakeTable(ETextNotation::HtmlEx),
    MakeTable(ETextNotation::Str),   MakeTable(ETextNotation::Url),
    MakeTable(ETextNotation::UrlEx), MakeTable(ETextNotation::Utf8Url),
    MakeTable(ETextNotation::Sql),   MakeTable(ETextNotation::Escape),
};

const CEscapeTable& TableOf(ETextNotation eNotation) { return kTables[size_t(eNotation)]; }

// Whole escapes while they fit in front of the NUL; the NUL only when there is a byte for it.
size_t EncodeBounded(ETextNotation eNotation, char* pDest, size_t nCapacity, const char* pSrc,
                     size_t nLength) {
    // Returning here also keeps nCapacity - 1 below from wrapping around.
    if (nCapacity == 0) return 0;
    const CEscapeTable& table = TableOf(eNotation);
    size_t nWritten = 0;
    for (size_t i = 0; i < nLength; ++i) {
        const CEscape& e = table[uint8_t(pSrc[i])];
        // The first escape that does not fit ends the output, even if a later character would.
        // With capacity 5, "ab&c" as Url gives "ab", since "%26" would need five characters before
        // the NUL.
        if (nWritten + e.m_nLength > nCapacity - 1) break;
        std::memcpy(pDest + nWritten, e.m_achText, e.m_nLength);
        nWritten += e.m_nLength;
    }
    pDest[nWritten] = '\0';
    return nWritten;
}

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

}  // namespace

size_t EncodedLength(ETextNotation eNotation, std::string_view text, bool* pChanged) {
    const CEscapeTable& table = TableOf(eNotation);
    size_t nLength = 0;
    bool bChanged = false;
    for (char ch : text) {
        const CEscape& e = table[uint8_t(ch)];
        nLength += e.m_nLength;
        // Length alone would miss one-for-one replacements, such as a blank that becomes "+".
        bChanged |= e.m_nLength != 1 || e.m_achText[0] != ch;
    }
    // For Sql only doubled quotes count as a change; a NUL replaced by a blank does not set the
    // flag.
    if (eNotation == ETextNotation::Sql) bChanged = nLength != text.size();
    if (pChanged) *pChanged = bChanged;
    return nLength;
}

// Writes no terminator; the caller knows the end from EncodedLength.
void EncodeText(ETextNotation eNotation, std::string_view text, char* pDest) {
    const CEscapeTable& table = TableOf(eNotation);
    for (char ch : text) {
        const CEscape& e = table[uint8_t(ch)];
        std::memcpy(pDest, e.m_achText, e.m_nLength);
        pDest += e.m_nLength;
    }
}

size_t URLEncodeBuf(char* pDest, size_t nCapacity, const char* pSrc, size_t nLength) {
    return EncodeBounded(ETextNotation::Url, pDest, nCapacity, pSrc, nLength);
}

size_t StrEscapeBuf(char* pDest, size_t nCapacity, const char* pSrc, size_t nLength) {
    return EncodeBounded(ETextNotation::Escape, pDest, nCapacity, pSrc, nLength);
}

// The result is never longer than the text, so text.size() bytes are enough. No terminator is
// written, and "%00" puts a NUL inside the output, so the end is known only from the returned
// length.
size_t URLDecodeText(std::string_view text, char* pDest) {
    size_t nOut = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '+') {
            ch = ' ';
        } else if (ch == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // Both digits were checked above; a malformed or cut sequence such as "%G1" or a final
            // "%4" is copied as it stands. The decoded character is not examined again, so "%2541"
            // gives "%41".
            ch = char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        }
        pDest[nOut++] = ch;
    }
    return nOut;
}
