#pragma once

// The assembly compiler's token reader over its own copy of a text, for the compiler and its
// tests.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "actors/model/assembly/Assembly.h"

namespace asmc {

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsWordStart(char c) { return IsAlpha(c) || IsDigit(c) || c == '_'; }
inline bool IsWordChar(char c) { return IsWordStart(c) || c == '-' || c == '.'; }

// atoi without its undefined overflow: out-of-range values saturate.
inline int32_t Int(std::string_view text) {
    std::string s(text);
    errno = 0;
    long long n = std::strtoll(s.c_str(), nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return int32_t(n);
}

// A double as a float; beyond the float range an infinity rather than an undefined cast.
inline float ToFloat(double d) {
    if (d > FLT_MAX) return INFINITY;
    if (d < -FLT_MAX) return -INFINITY;
    return float(d);
}

inline float Float(std::string_view text) {
    return ToFloat(std::strtod(std::string(text).c_str(), nullptr));
}

inline uint32_t PackColour(int32_t r, int32_t g, int32_t b) {
    return uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16;
}

// The compiler's error box; the text is cut to 511 characters.
void AsmError(int nLine, const char* pszMessage, const std::string* pQuoted = nullptr);

enum class EToken { Word, Punct, End };

// The compiler's state for one text. Tokens are views into its own copy of the text.
class CAsmReader {
public:
    explicit CAsmReader(const char* pszText) : m_text(pszText) {}

    EToken m_kind = EToken::End;
    std::string_view m_tok;
    size_t m_nTokStart = 0;
    size_t m_nPos = 0;  // just behind the current token
    int m_nLine = 1;

    void Next() {
        const size_t n = m_text.size();
        for (;;) {
            while (m_nPos < n && IsSpace(m_text[m_nPos])) {
                if (m_text[m_nPos] == '\n') ++m_nLine;
                ++m_nPos;
            }
            if (m_nPos + 1 < n && m_text[m_nPos] == '/' && m_text[m_nPos + 1] == '/') {
                size_t nEnd = m_text.find('\n', m_nPos);
                if (nEnd == std::string::npos) {
                    m_nPos = n;
                } else {
                    m_nPos = nEnd + 1;
                    ++m_nLine;
                }
                continue;
            }
            break;
        }
        m_nTokStart = m_nPos;
        if (m_nPos >= n) return Set(EToken::End, n);
        char c = m_text[m_nPos];
        if (c == '"') {
            size_t nClose = m_text.find('"', m_nPos + 1);
            if (nClose == std::string::npos) {
                std::string strQuote = "\"";
                AsmError(m_nLine, "Missing", &strQuote);
                return Set(EToken::Word, n);
            }
            return Set(EToken::Word, nClose + 1);
        }
        if (IsWordStart(c) || (c == '-' && m_nPos + 1 < n && IsDigit(m_text[m_nPos + 1]))) {
            size_t nEnd = m_nPos + 1;
            while (nEnd < n && IsWordChar(m_text[nEnd])) ++nEnd;
            return Set(EToken::Word, nEnd);
        }
        Set(EToken::Punct, m_nPos + 1);
    }

    bool IsWord() const { return m_kind == EToken::Word; }
    bool IsPunct(char c) const { return m_kind == EToken::Punct && m_tok[0] == c; }
    int Keyword() const { return IsWord() ? AsmKeywordIndex(m_tok) : -1; }
    bool Is(int nKeyword) const { return Keyword() == nKeyword; }
    void SkipComma() {
        if (IsPunct(',')) Next();
    }
    float F() const { return Float(m_tok); }
    int32_t I() const { return Int(m_tok); }
    // x [,] y [,] z from the current token on.
    AsmVec TripleHere() {
        AsmVec v;
        v[0] = F();
        Next();
        SkipComma();
        v[1] = F();
        Next();
        SkipComma();
        v[2] = F();
        Next();
        return v;
    }
    AsmVec Triple() {
        Next();
        return TripleHere();
    }
    // The rest of the line behind the current token; the reader goes on at its newline.
    std::string_view RestOfLine() {
        size_t nEnd = m_text.find('\n', m_nPos);
        if (nEnd == std::string::npos) nEnd = m_text.size();
        std::string_view rest(m_text.data() + m_nPos, nEnd - m_nPos);
        m_nPos = nEnd;
        return rest;
    }
    std::string_view Span(size_t nFrom, size_t nTo) const {
        return std::string_view(m_text).substr(nFrom, nTo - nFrom);
    }
    void Error(const char* pszMessage) const { AsmError(m_nLine, pszMessage); }

private:
    void Set(EToken kind, size_t nEnd) {
        m_kind = kind;
        m_tok = std::string_view(m_text).substr(m_nTokStart, nEnd - m_nTokStart);
        m_nPos = nEnd;
    }

    std::string m_text;
};

}  // namespace asmc
