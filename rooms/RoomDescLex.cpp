// The scanner of the room-description language.
#include <cassert>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "base/text/Format.h"
#include "platform/text/Text1252.h"
#include "rooms/Room.h"
#include "rooms/RoomDesc.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr const char* kKeywords[] = {
#include "rooms/RoomDescKeywords.inc"
};
// A keyword's token kind is kTokFirstKeyword plus its index here, so the table must hold
// kRoomKeywordCount entries; a shorter one would be read past its end.
static_assert(std::size(kKeywords) == kRoomKeywordCount);

// The comparison is exact, so the caller passes the word already in upper case; kTokNone means it
// is no keyword.
int32_t FindKeyword(std::string_view word) {
    static const std::unordered_map<std::string_view, int32_t> map = [] {
        std::unordered_map<std::string_view, int32_t> m;
        for (int32_t i = 0; i < kRoomKeywordCount; ++i)
            m.emplace(kKeywords[i], kTokFirstKeyword + i);
        return m;
    }();
    auto it = map.find(word);
    return it == map.end() ? kTokNone : it->second;
}

// C-locale classes: description texts are 8-bit and must not scan differently by locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Gives -1 for a character that is no digit of the base, which ends the literal: 'A' is 10 in base
// 16 but -1 in base 8.
int DigitValue(char c, int nBase) {
    int v = -1;
    if (IsDigit(c))
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < nBase ? v : -1;
}

// A prefixed literal: nMaxDigits fill 32 bits; further digits carry the value on as a real.
void ScanPrefixed(const char*& p, int nBase, int nMaxDigits, CRoomToken& tok) {
    p += 2;
    uint32_t u = 0;
    int nDigits = 0;
    bool bReal = false;
    double d = 0.0;
    for (int v; (v = DigitValue(*p, nBase)) >= 0; ++p) {
        if (nDigits < nMaxDigits) {
            u = u * uint32_t(nBase) + uint32_t(v);
            ++nDigits;
            continue;
        }
        // The first digit past nMaxDigits moves the value into a double. 0x123456789 has u =
        // 305419896 after eight digits, then d = 305419896 * 16 + 9 = 4886718345 as a real.
        if (!bReal) d = double(u);
        bReal = true;
        d = d * nBase + v;
    }
    if (bReal) {
        tok.nKind = kTokReal;
        tok.dReal = d;
    } else {
        tok.nKind = kTokInt;
        tok.nInt = int32_t(u);
    }
}

void ScanDecimal(const char*& p, CRoomToken& tok) {
    char buf[kRoomDescMaxNumber + 1];
    size_t n = 0;
    bool bReal = false;
    while (n < kRoomDescMaxNumber && IsDigit(*p)) buf[n++] = *p++;
    if (n < kRoomDescMaxNumber && *p == '.') {
        bReal = true;
        buf[n++] = *p++;
        while (n < kRoomDescMaxNumber && IsDigit(*p)) buf[n++] = *p++;
    } else if (n > 7) {
        // Eight or more digits without a point become a real, so strtol sees at most seven:
        // 9999999 stays an integer, 10000000 does not.
        bReal = true;
    }
    // An exponent counts only with a digit, so "1east" stays 1 and a name.
    const char* q = p;
    if (*q == 'e' || *q == 'E') ++q;
    if (q > p && (*q == '+' || *q == '-')) ++q;
    // q has only looked ahead; p moves once a digit is found and buf has room for at least one
    // exponent digit. In 1e+x the token is 1 and scanning resumes at the e.
    if (q > p && IsDigit(*q) && n + size_t(q - p) < kRoomDescMaxNumber) {
        bReal = true;
        while (p < q) buf[n++] = *p++;
        while (n < kRoomDescMaxNumber && IsDigit(*p)) buf[n++] = *p++;
    }
    buf[n] = 0;
    if (bReal) {
        tok.nKind = kTokReal;
        tok.dReal = StrToDouble(buf);
    } else {
        tok.nKind = kTokInt;
        tok.nInt = int32_t(strtol(buf, nullptr, 10));
    }
}

}  // namespace

const char* RoomKeywordText(int32_t nKind) {
    return IsRoomKeyword(nKind) ? kKeywords[nKind - kTokFirstKeyword] : nullptr;
}

bool IsRoomKeyword(int32_t nKind) { return nKind >= kTokFirstKeyword && nKind <= kTokLastKeyword; }

// Rewinds to the start of pszText but keeps an existing state, so labels, counts and the texture
// list survive a second call. The text is not copied and must stay alive until scanning ends.
void CRoom::BeginScan(const char* pszText) {
    if (!m_pDesc) m_pDesc = std::make_unique<CRoomDescState>();
    CRoomDescState& st = *m_pDesc;
    st.m_pszStart = st.m_pszPos = pszText;
    st.m_bPushedBack = 0;
    st.m_token = st.m_saved = CRoomToken{};
    st.m_nLine = 1;
}

void CRoom::EndScan() { m_pDesc.reset(); }

// The token lives in m_token until the next call; string text lies in the shared m_szText, which a
// later string or a ReadWord call overwrites.
int32_t CRoom::ScanToken() {
    assert(m_pDesc);
    CRoomDescState& st = *m_pDesc;
    CRoomToken& tok = st.m_token;
    if (st.m_bPushedBack) {
        st.m_bPushedBack = 0;
        tok = st.m_saved;
        return tok.nKind;
    }
    tok = CRoomToken{};
    const char*& p = st.m_pszPos;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (*p == '\n') {
            ++p;
            ++st.m_nLine;
            return tok.nKind = kTokNewline;
        }
        // The position stays on the terminator, so the end repeats.
        if (*p == 0) {
            ++st.m_nLine;
            return tok.nKind = kTokEnd;
        }
        if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n') ++p;
            // The newline itself is left in place, so a line comment still ends with a
            // kTokNewline.
            continue;
        }
        if (p[0] == '/' && p[1] == '*') {
            // Stepping over both characters first keeps the opening star from also serving as the
            // closing one. Newlines inside are counted but give no token.
            p += 2;
            while (!(p[0] == '*' && p[1] == '/')) {
                if (*p == 0) return tok.nKind = kTokEnd;
                if (*p == '\n') ++st.m_nLine;
                ++p;
            }
            p += 2;
            continue;
        }
        break;
    }

    char c = *p;
    // A sign is not part of a number: 1-4 scans as 1, '-' and 4, which ReadPhaseList relies on for
    // its ranges.
    if (IsDigit(c)) {
        char x = p[1];
        if (c == '0' && (x == 'b' || x == 'B'))
            ScanPrefixed(p, 2, 32, tok);
        else if (c == '0' && (x == 'x' || x == 'X'))
            ScanPrefixed(p, 16, 8, tok);
        else if (c == '0' && (x == 'o' || x == 'O'))
            ScanPrefixed(p, 8, 10, tok);
        else
            ScanDecimal(p, tok);
        return tok.nKind;
    }
    if (IsLetter(c)) {
        char szUpper[kRoomDescMaxWord + 1];
        const char* pWord = p;
        size_t n = 0;
        // A word longer than kRoomDescMaxWord is split, its rest starting the next token. An
        // underscore can continue a word but not start one.
        while (n < kRoomDescMaxWord && (IsLetter(*p) || IsDigit(*p) || *p == '_'))
            szUpper[n++] = char(platform::AnsiUpper(uint8_t(*p++)));
        szUpper[n] = 0;
        int32_t nKeyword = FindKeyword(std::string_view(szUpper, n));
        if (nKeyword != kTokNone) return tok.nKind = nKeyword;
        tok.nAtom = Symbols.Add(pWord, uint32_t(n));
        // With the symbol table full the name keeps its own spelling, so labels still differ.
        if (!tok.nAtom) {
            memcpy(st.m_szText.data(), pWord, n);
            st.m_szText[n] = 0;
            tok.pszText = st.m_szText.data();
            tok.nLength = int32_t(n);
        }
        return tok.nKind = kTokName;
    }
    if (c == '"') {
        ++p;
        char* pOut = st.m_szText.data();
        size_t n = 0;
        bool bCut = false;
        // A string ends at the quote, a newline or the end of the text. Characters beyond the
        // buffer are skipped rather than stored, so scanning resumes behind the closing quote; the
        // newline is left for the next token.
        for (; *p && *p != '"' && *p != '\n'; ++p) {
            if (n < kRoomDescTextRoom - 1)
                pOut[n++] = *p;
            else
                bCut = true;
        }
        pOut[n] = 0;
        tok.nKind = kTokString;
        tok.pszText = pOut;
        tok.nLength = int32_t(n);
        if (bCut) ReportError("String too long (max %d)!", int(kRoomDescTextRoom - 1));
        if (*p == '"')
            ++p;
        else
            ReportError("Missing \xB4\"\xB4");
        return tok.nKind;
    }
    struct COperator {
        char a, b;
        int32_t nKind;
    };
    // The first match wins, so <= and >= must stand before < and >. A lone ':', '!' or '*' matches
    // nothing here and comes back as its own character.
    static constexpr COperator kOperators[] = {
        {':', '=', kTokAssign}, {'=', 0, kTokEq},   {'!', '=', kTokNe}, {'<', '=', kTokLe},
        {'<', 0, kTokLt},       {'>', '=', kTokGe}, {'>', 0, kTokGt},   {'*', '*', kTokPower},
    };
    for (const COperator& op : kOperators) {
        if (c != op.a || (op.b && p[1] != op.b)) continue;
        p += op.b ? 2 : 1;
        return tok.nKind = op.nKind;
    }
    ++p;
    // The cast keeps bytes above 127 positive, so 0xE4 gives 228 and not -28, inside the 0 to 255
    // range that TokenText tests.
    return tok.nKind = int32_t(uint8_t(c));
}

// There is one slot: a second call before the next ScanToken changes nothing. m_token stays
// readable meanwhile.
void CRoom::PushBackToken() {
    assert(m_pDesc);
    if (m_pDesc->m_bPushedBack) return;
    m_pDesc->m_saved = m_pDesc->m_token;
    m_pDesc->m_bPushedBack = 1;
}

void CRoom::SkipSeparators() {
    int32_t nKind;
    do nKind = ScanToken();
    while (nKind == ',' || nKind == ';');
}

const char* CRoom::DescText() const { return m_pDesc ? m_pDesc->m_szText.data() : ""; }

// Keywords count as words too, so a label may be spelled like one; a string token already lies in
// m_szText and needs no copy. On failure the buffer is emptied.
int CRoom::ReadWord(int bUpper) {
    assert(m_pDesc);
    CRoomDescState& st = *m_pDesc;
    const CRoomToken& tok = st.m_token;
    char* pOut = st.m_szText.data();
    const char* pszSource = nullptr;
    if (tok.nKind == kTokName)
        pszSource = tok.nAtom ? Symbols.Text(tok.nAtom) : tok.pszText;
    else if (IsRoomKeyword(tok.nKind))
        pszSource = RoomKeywordText(tok.nKind);
    else if (tok.nKind != kTokString) {
        pOut[0] = 0;
        return 0;
    }
    if (pszSource) {
        size_t n = std::min(strlen(pszSource), kRoomDescTextRoom - 1);
        // For a name without an atom the source is m_szText itself, so the ranges can overlap.
        memmove(pOut, pszSource, n);
        pOut[n] = 0;
    }
    if (bUpper)
        for (char* q = pOut; *q; ++q) *q = char(platform::AnsiUpper(uint8_t(*q)));
    return 1;
}

std::string CRoom::TokenText() const {
    if (!m_pDesc) return "errtok";
    const CRoomToken& tok = m_pDesc->m_token;
    switch (tok.nKind) {
        case kTokNone:
            return "errtok";
        case kTokNewline:
            return "NewLine";
        case kTokEnd:
            return "end-of-buffer";
        case kTokInt:
            return std::to_string(tok.nInt);
        case kTokReal: {
            char buf[64];
            // to_chars writes no terminator, hence the end pointer.
            auto res = std::to_chars(buf, buf + sizeof(buf), tok.dReal);
            return std::string(buf, res.ptr);
        }
        case kTokName:
            return tok.nAtom ? Symbols.Text(tok.nAtom) : tok.pszText;
        case kTokString:
            return std::string(tok.pszText, size_t(tok.nLength));
        case kTokEq:
            return "=";
        case kTokNe:
            return "!=";
        case kTokLt:
            return " < ";
        case kTokGt:
            return " > ";
        case kTokLe:
            return " <= ";
        case kTokGe:
            return " >= ";
        case kTokAssign:
            return ":=";
        case kTokPower:
            return "**";
        default:
            break;
    }
    if (IsRoomKeyword(tok.nKind)) return RoomKeywordText(tok.nKind);
    if (tok.nKind >= 0 && tok.nKind < 256) return std::string(1, char(tok.nKind));
    char buf[32];
    BufPrintFL(buf, sizeof(buf), "token type %u", uint32_t(tok.nKind));
    return buf;
}
