// The lexer: one pass over the entity text, one token at a time, with one character of
// look-ahead after a name or a closing quote.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "base/math/Numeric.h"
#include "platform/text/Text1252.h"
#include "script/compiler/Compiler.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/KeywordAtoms.h"

namespace {

// Characters 1 to 32 other than the line feed.
bool IsBlank(uint8_t ch) { return ch >= 1 && ch <= 32 && ch != '\n'; }
bool IsDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }
// Only plain letters and the underscore start a name. An accented letter may continue one, but at
// the start of a token it falls through to the single-character case.
bool IsNameStart(uint8_t ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
}
// Letters as the 1252 character classes have them, so accented letters too.
bool IsNameChar(uint8_t ch) {
    return IsDigit(ch) || ch == '_' ||
           (platform::AnsiCharClass(ch) & (platform::kClassUpper | platform::kClassLower));
}

// nShift is the number of bits per digit: 1 for binary, 3 for octal, 4 for hex. A digit must be
// below 1 << nShift, so '8' is refused at shift 3. Or-ing 0x20 folds 'A' to 'a'. On false nValue
// is left unset.
bool RadixDigit(uint8_t ch, int nShift, uint32_t& nValue) {
    uint32_t nDigit;
    if (ch >= '0' && ch <= '9')
        nDigit = ch - '0';
    else if ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'f')
        nDigit = (ch | 0x20) - 'a' + 10;
    else
        return false;
    if (nDigit >= (1u << nShift)) return false;
    nValue = nDigit;
    return true;
}

// The nearest double of a decimal text of digits, a point and an exponent.
double DecimalToDouble(const char* pText, uint32_t nLength) {
    double dValue = 0;
    auto [pEnd, ec] = std::from_chars(pText, pText + nLength, dValue);
    // from_chars leaves dValue untouched when out of range, so the sign of the exponent decides
    // the result: "1e-999" gives 0 and "1e999" gives HUGE_VAL.
    if (ec == std::errc::result_out_of_range) {
        // Too large for a double, or too small for anything but zero.
        const char* pExp = static_cast<const char*>(std::memchr(pText, 'e', nLength));
        if (!pExp) pExp = static_cast<const char*>(std::memchr(pText, 'E', nLength));
        bool bTiny = pExp && pExp + 1 < pText + nLength && pExp[1] == '-';
        return bTiny ? 0.0 : HUGE_VAL;
    }
    return dValue;
}

}  // namespace

// The read position moves to nPos and stays there. A caller that goes on after a milder message
// resumes from that place.
void CCompiler::ReportAt(uint32_t nPos, int nLevel, const char* pszFormat, ...) {
    m_nPos = nPos;
    va_list args;
    va_start(args, pszFormat);
    VMessage(nLevel, pszFormat, args);
    va_end(args);
}

// Accepts indexes 0 to kMaxStringLength - 1. The string readers store the closing NUL themselves,
// at an index of up to kMaxStringLength, so the buffer needs one byte more than the limit.
void CCompiler::PutTokenChar(uint32_t nIndex, char ch) {
    if (nIndex >= kMaxStringLength)
        Message(kMsgFatal, "String too big\nMax len is %u", kMaxStringLength);
    m_pScratch->m_szTokenText[nIndex] = ch;
}

// Reads the token at m_nPos into the m_nToken fields. m_nTokenLen is the text length for strings,
// but for names the character that follows. Strings and numbers share the scratch text buffer, so
// a string's text must be used before the next string or number is read.
void CCompiler::NextToken() {
    m_nPrevToken = m_nToken;
    // Reports made while a token is read quote its line, not the previous token's.
    m_nToken = 0;
    m_nTokenValue = 0;
    m_nTokenValue2 = 0;
    m_nTokenLen = 0;
    const char* p = m_pSource;
    for (;;) {
        uint8_t ch = uint8_t(p[m_nPos]);
        // Set again on each round, so it ends up at the token itself and not at the blanks or
        // comments before it. ReadNumber places its length message from it.
        m_nTokenStart = m_nPos;
        if (IsBlank(ch)) {
            ++m_nPos;
            continue;
        }
        // At the NUL nothing beyond it is read.
        uint8_t chNext = ch ? uint8_t(p[m_nPos + 1]) : 0;
        switch (ch) {
            // A line feed is a token, since it ends a statement. The carriage return before it
            // counts as a blank, so both line-ending styles give one token.
            case '\n':
                ++m_nPos;
                ++m_nLine;
                m_nLineStart = int32_t(m_nPos);
                m_nToken = kTokEndOfLine;
                return;
            case 0:
                // The position stays on the NUL; the line is counted once, however often
                // the end is read again.
                if (m_nPrevToken != kTokEndOfText) ++m_nLine;
                m_nToken = kTokEndOfText;
                return;
            // Ends a statement as a line feed does, but m_nLine stays: "a; b" is two statements
            // with the same line number.
            case ';':
                ++m_nPos;
                m_nLineStart = int32_t(m_nPos);
                m_nToken = kTokEndOfLine;
                return;
            case '\\':
                // The statement goes on on the next line.
                while (p[m_nPos] && p[m_nPos] != '\n') ++m_nPos;
                // The line feed is consumed here without giving a token, which is what joins the
                // lines. m_nLineStart is kept, so the joined lines still count as one from the
                // first of them. On a NUL the next round returns the end of the text.
                if (p[m_nPos] == '\n') {
                    ++m_nPos;
                    ++m_nLine;
                }
                continue;
            case '/':
                // The skip stops before the line feed, so the statement in front of the comment
                // still gets its end-of-line token.
                if (chNext == '/') {
                    while (p[m_nPos] && p[m_nPos] != '\n') ++m_nPos;
                    continue;
                }
                if (chNext == '*') {
                    // The result can be ignored: after an unclosed comment the position is on the
                    // NUL, and the next round returns the end of the text.
                    SkipComment();
                    continue;
                }
                if (chNext == '\'') {
                    uint32_t nLength = ReadSpanString();
                    if (nLength == UINT32_MAX) continue;  // unterminated: the end of the text
                    m_nTokenLen = int32_t(nLength);
                    m_nToken = kTokString;
                    return;
                }
                // A compound assignment carries its operator in m_nTokenValue: '/' here, '<' for
                // "<<=" and '>' for ">>=".
                if (chNext == '=') {
                    m_nPos += 2;
                    m_nToken = kTokCompound;
                    m_nTokenValue = '/';
                    return;
                }
                ++m_nPos;
                m_nToken = '/';
                return;
            case '\'':
            case '"':
                m_nTokenLen = int32_t(ReadString(char(ch)));
                m_nToken = kTokString;
                return;
            case '[':
                // After "]" a bracket is a further index, as the second one in "a[1][2]"; the
                // first was already taken by ReadName. Anywhere else "[" opens a string.
                if (m_nPrevToken == ']') {
                    ++m_nPos;
                    m_nToken = '[';
                    return;
                }
                m_nTokenLen = int32_t(ReadBracketString());
                m_nToken = kTokString;
                return;
            case '#':
                // Steps over the '#' because both readers expect the position on the opening quote
                // or bracket.
                if (chNext == '\'' || chNext == '"' || chNext == '[') {
                    ++m_nPos;
                    m_nTokenLen =
                        int32_t(chNext == '[' ? ReadBracketString() : ReadString(char(chNext)));
                    m_nToken = kTokTransString;
                    return;
                }
                // A symbol may begin with any name character, digits included, so "#12" is a
                // symbol although "12" could not be a name.
                if (IsNameChar(chNext)) {
                    uint32_t nStart = ++m_nPos;
                    while (IsNameChar(uint8_t(p[m_nPos]))) ++m_nPos;
                    m_nToken = kTokSymbol;
                    m_nTokenValue = int32_t(Symbols.Add(p + nStart, m_nPos - nStart));
                    if (!m_nTokenValue) Message(kMsgFatal, "No room for the symbol's name");
                    return;
                }
                if (chNext == '#' && IsNameChar(uint8_t(p[m_nPos + 2]))) {
                    uint32_t nStart = m_nPos + 2;
                    uint32_t nEnd = nStart;
                    while (IsNameChar(uint8_t(p[nEnd]))) ++nEnd;
                    // Only looked up, never added: an unknown "##" name is an error, whereas
                    // "#name" creates its atom on first use.
                    uint32_t nAtom = FixedSymbols.Find(p + nStart, nEnd - nStart);
                    // The keyword atoms are in every table but name no constant.
                    if (!nAtom || !FixedSymbolValue(nAtom)) {
                        std::string strName(p + nStart, nEnd - nStart);
                        Message(kMsgFatal, "Unknown ##%s", strName.c_str());
                    }
                    m_nPos = nEnd;
                    m_nToken = kTokFixedSymbol;
                    m_nTokenValue = int32_t(nAtom);
                    return;
                }
                // A '#' with no name behind it is a symbol token whose value stays 0.
                ++m_nPos;
                m_nToken = kTokSymbol;
                return;
            case '.':
                // A point starts a number only when a digit follows; otherwise it is a token of
                // its own.
                if (IsDigit(chNext)) {
                    ReadNumber('.');
                    return;
                }
                ++m_nPos;
                m_nToken = '.';
                return;
            case '=':
                // "=" and "==" give the same token; assignment has its own token, ":=".
                m_nPos += chNext == '=' ? 2 : 1;
                m_nToken = kTokEqual;
                return;
            case '!':
                if (chNext == '=') {
                    m_nPos += 2;
                    m_nToken = kTokNotEqual;
                    return;
                }
                break;
            // The longer operators are tested first: "<<=" must be ruled out before "<<", or its
            // "=" would be left over as a separate token.
            case '<':
                if (chNext == '=') {
                    m_nPos += 2;
                    m_nToken = kTokLessEqual;
                } else if (chNext == '>') {
                    m_nPos += 2;
                    m_nToken = kTokNotEqual;
                } else if (chNext == '<' && p[m_nPos + 2] == '=') {
                    m_nPos += 3;
                    m_nToken = kTokCompound;
                    m_nTokenValue = '<';
                } else if (chNext == '<') {
                    m_nPos += 2;
                    m_nToken = kTokShiftLeft;
                } else {
                    ++m_nPos;
                    m_nToken = kTokLess;
                }
                return;
            case '>':
                if (chNext == '=') {
                    m_nPos += 2;
                    m_nToken = kTokGreaterEqual;
                } else if (chNext == '>' && p[m_nPos + 2] == '=') {
                    m_nPos += 3;
                    m_nToken = kTokCompound;
                    m_nTokenValue = '>';
                } else if (chNext == '>') {
                    m_nPos += 2;
                    m_nToken = kTokShiftRight;
                } else {
                    ++m_nPos;
                    m_nToken = kTokGreater;
                }
                return;
            case ':':
                if (chNext == '=') {
                    m_nPos += 2;
                    m_nToken = kTokAssign;
                    return;
                }
                break;
            // Only '+' and '-' have a doubled form. Otherwise they share the test for a following
            // "=" with the operators below, and without it leave the switch as single characters.
            case '+':
            case '-':
                if (chNext == ch) {
                    m_nPos += 2;
                    m_nToken = ch == '+' ? kTokIncrement : kTokDecrement;
                    return;
                }
                [[fallthrough]];
            case '%':
            case '&':
            case '*':
            case '^':
            case '|':
                if (chNext == '=') {
                    m_nPos += 2;
                    m_nToken = kTokCompound;
                    m_nTokenValue = ch;
                    return;
                }
                break;
            default:
                if (IsDigit(ch)) {
                    ReadNumber(char(ch));
                    return;
                }
                if (IsNameStart(ch)) {
                    ReadName();
                    return;
                }
                break;
        }
        // Whatever left the switch is its own token code. ch is unsigned, so characters above 127
        // give positive codes.
        ++m_nPos;
        m_nToken = ch;
        return;
    }
}

// "/*" up to "*/"; an unclosed comment leaves the position on the NUL.
bool CCompiler::SkipComment() {
    const char* p = m_pSource;
    m_nPos += 2;
    for (;;) {
        char ch = p[m_nPos];
        if (ch == '*' && p[m_nPos + 1] == '/') {
            m_nPos += 2;
            return true;
        }
        if (ch == 0) {
            ReportAt(m_nPos, 1, "Missing '*/'");
            return false;
        }
        if (ch == '/' && p[m_nPos + 1] == '*') {
            ReportAt(m_nPos, 3, "Next '/*' before '*/'");
            m_nPos += 2;
            continue;
        }
        // Lines are counted but give no end-of-line token, so a statement can run on across a
        // comment of several lines.
        if (ch == '\n') ++m_nLine;
        ++m_nPos;
    }
}

// Starts behind the prefix. The number of digits, leading zeros included, chooses the type:
// 0xFFFFFFFF has 8 digits and is INT -1, while 0x0FFFFFFFF has 9 and is REAL 4294967295. No digits
// at all give INT 0.
void CCompiler::ReadRadix(int nShift, uint32_t nMaxIntDigits) {
    const char* p = m_pSource;
    uint32_t nDigits = 0;
    uint32_t nValue = 0;
    double dValue = 0;
    uint32_t nDigit;
    while (RadixDigit(uint8_t(p[m_nPos]), nShift, nDigit)) {
        nValue = (nValue << nShift) | nDigit;
        // Kept alongside nValue, which loses its high bits once the constant is longer than 32
        // bits.
        dValue = dValue * double(1u << nShift) + nDigit;
        ++nDigits;
        ++m_nPos;
    }
    if (nDigits <= nMaxIntDigits) {
        m_nToken = kTokInt;
        m_nTokenValue = int32_t(nValue);  // the low 32 bits
        return;
    }
    m_nToken = kTokReal;
    m_dToken = dValue;
}

// Starts with m_nPos on chFirst, a digit or a point. Decimal text is collected in the scratch
// buffer first, as its type is known only when the point, the exponent and the digit count have
// been seen.
void CCompiler::ReadNumber(char chFirst) {
    const char* p = m_pSource;
    if (chFirst == '0') {
        // Or-ing 0x20 accepts the prefix letter in either case.
        switch (p[m_nPos + 1] | 0x20) {
            case 'b':
                m_nPos += 2;
                ReadRadix(1, 32);
                return;
            case 'x':
                m_nPos += 2;
                ReadRadix(4, 8);
                return;
            case 'o':
                m_nPos += 2;
                ReadRadix(3, 10);
                return;
            default:
                break;
        }
    }
    char* pText = m_pScratch->m_szTokenText;
    uint32_t n = 0;
    // Counts every character but stores no more than kMaxNumberLength + 1, so an overlong constant
    // is read to its end without overrunning the buffer and is reported once afterwards.
    auto take = [&](char ch) {
        if (n < kMaxNumberLength + 1) pText[n] = ch;
        ++n;
    };
    bool bReal = false;
    if (chFirst == '.') take('0');  // ".5" reads as "0.5"
    while (IsDigit(uint8_t(p[m_nPos]))) take(p[m_nPos++]);
    uint32_t nIntDigits = n;
    if (p[m_nPos] == '.') {
        bReal = true;
        take(p[m_nPos++]);
        while (IsDigit(uint8_t(p[m_nPos]))) take(p[m_nPos++]);
    }
    if ((p[m_nPos] | 0x20) == 'e') {
        // Looks ahead with k and moves m_nPos only once a digit is found: "2e5" is one REAL, while
        // "2e" is INT 2 followed by the name "e".
        uint32_t k = m_nPos + 1;
        if (p[k] == '+' || p[k] == '-') ++k;
        // An "e" without digits is not an exponent; it stays for the next token.
        if (IsDigit(uint8_t(p[k]))) {
            bReal = true;
            while (m_nPos < k) take(p[m_nPos++]);
            while (IsDigit(uint8_t(p[m_nPos]))) take(p[m_nPos++]);
        }
    }
    if (n > kMaxNumberLength)
        ReportAt(m_nTokenStart + kMaxNumberLength, kMsgFatal,
                 "Numeric const: len overflow\nMax len is %u", kMaxNumberLength);
    pText[n] = 0;
    // Ten digits are compared as text, which orders equal-length numbers correctly: 2147483647 is
    // INT and 2147483648 becomes REAL. Leading zeros count as digits, so eleven of them with no
    // point are REAL too.
    if (!bReal &&
        (nIntDigits < 10 || (nIntDigits == 10 && std::memcmp(pText, "2147483647", 10) <= 0))) {
        uint32_t nValue = 0;
        for (uint32_t i = 0; i < nIntDigits; ++i) nValue = nValue * 10 + uint32_t(pText[i] - '0');
        m_nToken = kTokInt;
        m_nTokenValue = int32_t(nValue);
        return;
    }
    m_nToken = kTokReal;
    m_dToken = DecimalToDouble(pText, n);
}

// Tells the parser what kind of name it has by looking at the character behind it, which is left
// in m_nTokenLen. "(" and "{" stay for the next token, "[" is consumed.
void CCompiler::ReadName() {
    const char* p = m_pSource;
    uint32_t nStart = m_nPos;
    while (IsNameChar(uint8_t(p[m_nPos]))) ++m_nPos;
    uint32_t nAtom = Symbols.Add(p + nStart, m_nPos - nStart);
    // The dictionary is full (or its name pool): the name would be atom 0, "no name", and clash
    // with every other such name. One message ends the compilation.
    if (!nAtom) Message(kMsgFatal, "No room for the name");
    m_nTokenValue = int32_t(nAtom);
    m_nToken = kTokName;
    // RETURN (x) and THROW (x) are statements, not calls.
    if (nAtom == kAtomReturn || nAtom == kAtomThrow) {
        m_nTokenLen = uint8_t(p[m_nPos]);
        return;
    }
    while (p[m_nPos] == ' ' || p[m_nPos] == '\t') ++m_nPos;
    uint8_t ch = uint8_t(p[m_nPos]);
    m_nTokenLen = ch;
    if (ch == '(') return;
    // Must be consumed here: the previous token would be a name and not "]", so NextToken would
    // read the bracket as a string.
    if (ch == '[') {
        ++m_nPos;
        m_nToken = kTokNameBracket;
        return;
    }
    if (ch == '{') {
        m_nToken = kTokNameBrace;
        return;
    }
    // In a parameter list a plain name becomes the next parameter: its index goes to m_nTokenValue
    // and its atom to m_nTokenValue2. The limit is checked before the store, so m_nArgCount never
    // indexes past kMaxArgs - 1.
    if (!m_bInParamList) return;
    if (m_nArgCount >= kMaxArgs) Message(kMsgFatal, "Maximum count for Args is: %u", kMaxArgs);
    m_pScratch->m_aArgs[m_nArgCount] = uint16_t(nAtom);
    m_nToken = kTokParam;
    m_nTokenValue = int32_t(m_nArgCount++);
    m_nTokenValue2 = nAtom;
}

// A quoted string from the opening quote; a double-quoted one takes escapes and joins the
// strings that follow it. Returns the length; the text ends with a NUL.
uint32_t CCompiler::ReadString(char chQuote) {
    const char* p = m_pSource;
    uint32_t n = 0;
    char* pText = m_pScratch->m_szTokenText;
    ++m_nPos;
    for (;;) {
        char ch = p[m_nPos];
        if (ch == chQuote) {
            ++m_nPos;
            if (chQuote == '\'') break;
            // Look ahead for a string that continues this one.
            uint32_t k = m_nPos;
            bool bJoined = false;
            for (;;) {
                while (IsBlank(uint8_t(p[k]))) ++k;
                if (p[k] == '"') {
                    // Continues behind the new opening quote with n unchanged, so the text is
                    // appended.
                    m_nPos = k + 1;
                    bJoined = true;
                    break;
                }
                if (p[k] != '\\') break;
                uint32_t j = k + 1;
                while (IsBlank(uint8_t(p[j]))) ++j;
                if (p[j] && p[j] != '\n') {
                    // Quotes at most the last 20 characters read. The length is passed explicitly
                    // because the text has no closing NUL yet.
                    uint32_t nFrom = n > 20 ? n - 20 : 0;
                    std::string strTail(pText + nFrom, n - nFrom);
                    ReportAt(k, 4, "Non empty char behind \\. Escape char intended?: %s",
                             strTail.c_str());
                    while (p[j] && p[j] != '\n') ++j;
                }
                if (p[j] == '\n') {
                    ++j;
                    ++m_nLine;
                }
                k = j;
            }
            if (bJoined) continue;
            // When nothing was joined the position still moves past the continuation lines
            // searched. They are already counted in m_nLine, and going back would count them
            // twice.
            m_nPos = k;
            break;
        }
        if (ch == '\n' || ch == 0) {
            if (chQuote == '\'')
                ReportAt(m_nPos, kMsgFatal, "Missing '");
            else
                ReportAt(m_nPos, kMsgFatal, "Missing '\"'");
        }
        // Single-quoted text keeps its backslashes, so '\n' is two characters there.
        if (ch != '\\' || chQuote == '\'') {
            PutTokenChar(n++, ch);
            ++m_nPos;
            continue;
        }
        uint8_t chEsc = uint8_t(p[m_nPos + 1]);
        char chOut = 0;
        switch (chEsc) {
            // A backslash at the end of the line continues the string on the next one and adds
            // nothing to the text. With a carriage return three characters are passed, hence the
            // extra step.
            case '\r':
                if (p[m_nPos + 2] != '\n') goto unknown;
                ++m_nPos;
                [[fallthrough]];
            case '\n':
                m_nPos += 2;
                ++m_nLine;
                continue;
            case 0:
                ReportAt(m_nPos + 1, kMsgFatal, "Missing '\"'");
                continue;
            case 'a':
                chOut = 7;
                break;
            case 'b':
                chOut = 8;
                break;
            case 'f':
                chOut = 12;
                break;
            case 'n':
                chOut = 10;
                break;
            case 'r':
                chOut = 13;
                break;
            case 't':
                chOut = 9;
                break;
            case 'v':
                chOut = 11;
                break;
            case '\\':
                chOut = '\\';
                break;
            case '"':
                chOut = '"';
                break;
            // Takes just the one digit: "\012" is a NUL followed by "12". The text may thus hold
            // NULs, and only the returned length gives its true end.
            case '0':
                chOut = 0;
                break;
            // One or two hex digits: "\x414" is 'A' followed by '4'.
            case 'x': {
                uint32_t nValue = 0, nDigit;
                uint32_t k = m_nPos + 2;
                if (!RadixDigit(uint8_t(p[k]), 4, nDigit)) goto unknown;
                nValue = nDigit;
                ++k;
                if (RadixDigit(uint8_t(p[k]), 4, nDigit)) {
                    nValue = nValue * 16 + nDigit;
                    ++k;
                }
                PutTokenChar(n++, char(nValue));
                m_nPos = k;
                continue;
            }
            default: {
                if (chEsc < '1' || chEsc > '9') goto unknown;
                uint32_t nValue = 0;
                uint32_t k = m_nPos + 1;
                while (IsDigit(uint8_t(p[k]))) {
                    // Stops adding once the value is over 255, so a long run of digits cannot wrap
                    // round to a valid one: "\99999" stays at 999 and is reported. "\65" gives
                    // 'A'.
                    if (nValue <= 255) nValue = nValue * 10 + uint32_t(p[k] - '0');
                    ++k;
                }
                if (nValue > 255)
                    ReportAt(
                        m_nPos, kMsgFatal,
                        "String const: \\digit overflow\nMax value is %u\nuse \"\" to separate",
                        255u);
                PutTokenChar(n++, char(nValue));
                m_nPos = k;
                continue;
            }
        }
        PutTokenChar(n++, chOut);
        m_nPos += 2;
        continue;
    unknown:
        ReportAt(m_nPos, kMsgFatal, "String const: unrecognized \\char: Chr(%u)", uint32_t(chEsc));
        m_nPos += 2;
    }
    pText[n] = 0;
    return n;
}

// "[" up to "]" on the same line; the line feed stays for the next token.
uint32_t CCompiler::ReadBracketString() {
    // There are no escapes here, and a missing "]" is not reported: the string simply ends with
    // its line.
    const char* p = m_pSource;
    uint32_t n = 0;
    ++m_nPos;
    for (;;) {
        char ch = p[m_nPos];
        if (ch == ']') {
            ++m_nPos;
            break;
        }
        if (ch == '\n' || ch == 0) break;
        // Drops the carriage return of a line ending, so an unclosed string does not end in one.
        if (ch == '\r' && p[m_nPos + 1] == '\n') {
            ++m_nPos;
            continue;
        }
        PutTokenChar(n++, ch);
        ++m_nPos;
    }
    m_pScratch->m_szTokenText[n] = 0;
    return n;
}

// "/'" up to "'/" over any number of lines, which stay in the text. UINT32_MAX when the text
// ends first.
uint32_t CCompiler::ReadSpanString() {
    const char* p = m_pSource;
    uint32_t n = 0;
    m_nPos += 2;
    for (;;) {
        char ch = p[m_nPos];
        // An empty string returns length 0, which is why running out of text needs the separate
        // value UINT32_MAX.
        if (ch == '\'' && p[m_nPos + 1] == '/') {
            m_nPos += 2;
            break;
        }
        if (ch == 0) {
            ReportAt(m_nPos, 1, "Missing '/");
            return UINT32_MAX;
        }
        // Only reported: both characters still go into the text, and the first "'/" ends the
        // string.
        if (ch == '/' && p[m_nPos + 1] == '\'') ReportAt(m_nPos, 3, "Next /' before '/");
        if (ch == '\n') ++m_nLine;
        PutTokenChar(n++, ch);
        ++m_nPos;
    }
    m_pScratch->m_szTokenText[n] = 0;
    return n;
}

// Reads signs up to the first other token, which stays current, and multiplies them: "- -5" leaves
// 1 in nSign. "--" without a blank is the decrement token, so it ends the loop instead of counting
// as two signs.
uint32_t CCompiler::ReadSigns(int32_t& nSign) {
    nSign = 1;
    NextToken();
    while (m_nToken == '+' || m_nToken == '-') {
        if (m_nToken == '-') nSign = -nSign;
        NextToken();
    }
    return uint32_t(m_nToken);
}

// Warns about each conversion, even of a whole number such as 2.0. With bQuoteLine false,
// m_nLineStart is -1 while the message is made and is restored afterwards.
int32_t CCompiler::IntFromReal(double dValue, bool bQuoteLine) {
    int32_t nSavedStart = m_nLineStart;
    if (!bQuoteLine) m_nLineStart = -1;
    int32_t nResult = 0;
    // Keeps the rounded value within 32 bits. Infinity and NaN fail the test as well and give 0.
    if (std::fabs(dValue) < 2147483647.0) {
        nResult = RoundToInt(dValue);
        Message(2, "Warning: REAL %.03f, where INT was expected, goes to %i", dValue, nResult);
    } else {
        Message(1, "Warning: REAL %g, where INT was expected, goes to 0", dValue);
    }
    m_nLineStart = nSavedStart;
    return nResult;
}

int32_t CCompiler::ReadInt() {
    int32_t nSign;
    ReadSigns(nSign);
    // Negated as unsigned, because 0x80000000 reads as the lowest INT and negating that as signed
    // would overflow; here it maps to itself.
    if (m_nToken == kTokInt)
        return nSign < 0 ? int32_t(0u - uint32_t(m_nTokenValue)) : m_nTokenValue;
    if (m_nToken == kTokReal) return IntFromReal(nSign * m_dToken);
    Message(kMsgFatal, "Expected numeric value for INT, got: %s", TokenText().c_str());
    return 0;
}

double CCompiler::ReadReal() {
    int32_t nSign;
    ReadSigns(nSign);
    // Hex constants arrive as signed INT, so 0xFFFFFFFF reads as -1.0.
    if (m_nToken == kTokInt) return nSign * double(m_nTokenValue);
    if (m_nToken == kTokReal) return nSign * m_dToken;
    Message(kMsgFatal, "Expected numeric value for REAL, got: %s", TokenText().c_str());
    return 0;
}

float CCompiler::ReadFloat() { return float(ReadReal()); }

// Refuses zero, negative values and anything below 0.001. After the error it returns 1, so the
// caller still gets a positive number.
double CCompiler::ReadPositive() {
    double dValue = ReadReal();
    if (dValue < 0.001) {
        Message(kMsgError, "Number to small, got: %s", TokenText().c_str());
        return 1;
    }
    return dValue;
}
