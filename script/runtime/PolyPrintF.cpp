// The state machine follows the C run-time's printf: a class per format character and a table of
// the next state per class and state. Floating-point conversions go through snprintf of the same
// conversion, with the exponent written with at least three digits, as the run-time that scripts
// were written against wrote it ("1.000000e+000"): scripts compare and store these texts.
#include "script/runtime/PolyPrintF.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text/Text1252.h"
#include "script/runtime/Poly.h"
#include "script/runtime/NumberArgs.h"

namespace {

enum EState : uint8_t { kNormal, kPercent, kFlag, kWidth, kDot, kPrecision, kSize, kType };

// Classes of the characters from ' ' to 'x'; all others are class 0. 'w' (wide) and 'Z'
// (counted text) join the size and conversion classes of the table.
constexpr std::array<uint8_t, 'x' - ' ' + 1> MakeClasses() {
    std::array<uint8_t, 'x' - ' ' + 1> classes{};
    auto set = [&](const char* psz, uint8_t nClass) {
        for (; *psz; ++psz) classes[size_t(*psz - ' ')] = nClass;
    };
    set("%", 1);
    set(".", 2);
    set("*", 3);
    set("0", 4);
    set("123456789", 5);
    set(" #+-", 6);
    set("FILNhlw", 7);
    set("BCEGSXZcdefginopsux", 8);
    return classes;
}
constexpr auto kClasses = MakeClasses();

// The next state by class (rows) and state (columns).
constexpr uint8_t kNext[9][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 1}, {0, 4, 4, 4, 0, 0, 0, 0},
    {0, 3, 3, 0, 5, 0, 0, 0}, {0, 2, 2, 3, 5, 5, 0, 0}, {0, 3, 3, 3, 5, 5, 0, 0},
    {0, 2, 2, 0, 0, 0, 0, 0}, {0, 6, 6, 6, 6, 6, 6, 0}, {0, 7, 7, 7, 7, 7, 7, 0},
};

uint8_t ClassOf(char ch) {
    return ch >= ' ' && ch <= 'x' ? kClasses[size_t(ch - ' ')] : 0;
}

constexpr uint32_t kSign = 1, kSpace = 2, kLeft = 4, kZero = 8, kAlternate = 16, kI64 = 32,
                   kWide = 64;

class CPrinter {
public:
    CPrinter(char* pOut, size_t nOutLen, uint32_t nValues, CPoly* pValues)
        : m_pOut(pOut), m_nOutLen(nOutLen), m_nValues(nValues), m_pValues(pValues) {}

    int Run(const char* pszFormat);

private:
    // The next value, or null when they are used up.
    CPoly* Next() { return m_nUsed < m_nValues ? &m_pValues[m_nUsed++] : nullptr; }
    int32_t NextInt() {
        CPoly* p = Next();
        return p ? p->AsInt() : 0;
    }

    bool Put(char ch) {
        if (!Fits(1)) return false;
        m_pOut[m_nCount++] = ch;
        return true;
    }
    // Room for n more characters, short of the last place of the buffer.
    bool Fits(size_t n) const { return n < m_nOutLen - m_nCount; }
    bool Repeat(char ch, int64_t n) {
        if (n <= 0) return true;
        if (!Fits(size_t(n))) return false;
        std::memset(m_pOut + m_nCount, ch, size_t(n));
        m_nCount += size_t(n);
        return true;
    }
    bool Write(const char* p, size_t n) {
        if (!Fits(n)) return false;
        if (n) std::memcpy(m_pOut + m_nCount, p, n);
        m_nCount += n;
        return true;
    }
    // The padded field: prefix (sign or "0x") and text, zeros between them when asked.
    bool Field(const char* pPrefix, size_t nPrefix, const char* pText, size_t nText) {
        int64_t nPad = int64_t(m_nWidth) - int64_t(nPrefix) - int64_t(nText);
        if (!(m_nFlags & (kLeft | kZero)) && !Repeat(' ', nPad)) return false;
        if (!Write(pPrefix, nPrefix)) return false;
        if ((m_nFlags & (kLeft | kZero)) == kZero && !Repeat('0', nPad)) return false;
        if (!Write(pText, nText)) return false;
        return !(m_nFlags & kLeft) || Repeat(' ', nPad);
    }

    bool Convert(char chType);
    bool Integer(char chType);
    bool Floating(char chType);
    bool Character(char chType);
    bool Text(char chType);

    char* m_pOut;
    size_t m_nOutLen;
    size_t m_nCount = 0;
    uint32_t m_nValues;
    CPoly* m_pValues;
    uint32_t m_nUsed = 0;
    // The conversion being read.
    uint32_t m_nFlags = 0;
    int32_t m_nWidth = 0;
    int32_t m_nPrecision = -1;
};

int CPrinter::Run(const char* pszFormat) {
    uint8_t nState = kNormal;
    for (const char* p = pszFormat; *p; ++p) {
        char ch = *p;
        nState = kNext[ClassOf(ch)][nState];
        switch (nState) {
            case kNormal:
                if (!Put(ch)) return -1;
                break;
            case kPercent:
                m_nFlags = 0;
                m_nWidth = 0;
                m_nPrecision = -1;
                break;
            case kFlag:
                m_nFlags |= ch == '+' ? kSign : ch == ' ' ? kSpace : ch == '-' ? kLeft
                          : ch == '0' ? kZero : kAlternate;
                break;
            case kWidth:
                if (ch == '*') {
                    m_nWidth = NextInt();
                    if (m_nWidth < 0) {
                        m_nFlags |= kLeft;
                        m_nWidth = m_nWidth == INT32_MIN ? INT32_MAX : -m_nWidth;
                    }
                } else {
                    m_nWidth = int32_t(std::min<int64_t>(int64_t(m_nWidth) * 10 + (ch - '0'),
                                                         INT32_MAX));
                }
                break;
            case kDot:
                m_nPrecision = 0;
                break;
            case kPrecision:
                if (ch == '*') {
                    m_nPrecision = NextInt();
                    if (m_nPrecision < 0) m_nPrecision = -1;
                } else {
                    m_nPrecision = int32_t(
                        std::min<int64_t>(int64_t(m_nPrecision) * 10 + (ch - '0'), INT32_MAX));
                }
                break;
            case kSize:
                if (ch == 'I') {
                    if (p[1] != '6' || p[2] != '4') {
                        // Not "I64": an ordinary character.
                        nState = kNormal;
                        if (!Put(ch)) return -1;
                        break;
                    }
                    m_nFlags |= kI64;
                    p += 2;
                } else if (ch == 'w') {
                    m_nFlags |= kWide;
                }
                break;
            case kType:
                if (!Convert(ch)) return -1;
                break;
        }
    }
    return int(m_nCount);
}

bool CPrinter::Convert(char chType) {
    switch (chType) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'p':
            return Integer(chType);
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            return Floating(chType);
        case 'c':
        case 'C':
            return Character(chType);
        case 's':
        case 'S':
            return Text(chType);
        case 'n':
        case 'Z':
            // They would take an address from the value; no script value holds one.
            Next();
            return true;
        default:
            return true;
    }
}

bool CPrinter::Integer(char chType) {
    const bool bSigned = chType == 'd' || chType == 'i';
    CPoly* pValue = Next();
    uint64_t nMagnitude = 0;
    bool bNegative = false;
    if (m_nFlags & kI64) {
        int64_t n = 0;
        if (pValue && pValue->m_nTag == kPolyReal)
            n = sim::RoundedInt64(pValue->RealValue());
        else if (pValue && pValue->m_nTag == kPolyInt)
            n = pValue->IntValue();
        else if (pValue && pValue->m_nTag != kPolyNil)
            pValue->TypeError(kPolyInt);
        bNegative = bSigned && n < 0;
        nMagnitude = bNegative ? 0 - uint64_t(n) : uint64_t(n);
    } else if (bSigned) {
        int32_t n = pValue ? pValue->AsInt() : 0;
        bNegative = n < 0;
        nMagnitude = bNegative ? 0 - uint64_t(int64_t(n)) : uint64_t(n);
    } else {
        nMagnitude = pValue ? pValue->Word() : 0;  // the payload's first word, unconverted
    }

    int nBase = chType == 'o' ? 8 : (chType == 'x' || chType == 'X' || chType == 'p') ? 16 : 10;
    bool bUpper = chType == 'X' || chType == 'p';
    if (chType == 'p') m_nPrecision = 8;
    char prefix[2];
    size_t nPrefix = 0;
    if (bSigned) {
        if (bNegative)
            prefix[nPrefix++] = '-';
        else if (m_nFlags & kSign)
            prefix[nPrefix++] = '+';
        else if (m_nFlags & kSpace)
            prefix[nPrefix++] = ' ';
    } else if (nBase == 16 && (m_nFlags & kAlternate) && chType != 'p' && nMagnitude != 0) {
        // As the C runtime: zero has no prefix.
        prefix[nPrefix++] = '0';
        prefix[nPrefix++] = bUpper ? 'X' : 'x';
    }
    // A precision is the least number of digits; with one, "0" pads no more.
    if (m_nPrecision >= 0 && size_t(m_nPrecision) >= m_nOutLen) return false;  // cannot fit
    if (m_nPrecision >= 0)
        m_nFlags &= ~kZero;
    else
        m_nPrecision = 1;

    char digits[24];
    size_t nDigits = 0;
    if (nMagnitude != 0) {
        nDigits = size_t(std::to_chars(digits, digits + sizeof digits, nMagnitude, nBase).ptr -
                         digits);
        if (bUpper)
            for (size_t i = 0; i < nDigits; ++i)
                if (digits[i] >= 'a') digits[i] = char(digits[i] - 'a' + 'A');
    }
    std::string strText;
    if (size_t(m_nPrecision) > nDigits) strText.assign(size_t(m_nPrecision) - nDigits, '0');
    strText.append(digits, nDigits);
    if (nBase == 8 && (m_nFlags & kAlternate) && (strText.empty() || strText[0] != '0'))
        strText.insert(strText.begin(), '0');
    return Field(prefix, nPrefix, strText.data(), strText.size());
}

// The exponent of snprintf's text gets at least three digits.
void WidenExponent(std::string& strText) {
    size_t nAt = strText.find_first_of("eE");
    if (nAt == std::string::npos || nAt + 1 >= strText.size()) return;
    size_t nDigits = nAt + 2;
    if (strText[nAt + 1] != '+' && strText[nAt + 1] != '-') return;
    size_t nCount = strText.size() - nDigits;
    if (nCount < 3) strText.insert(nDigits, 3 - nCount, '0');
}

bool CPrinter::Floating(char chType) {
    CPoly* pValue = Next();
    double d = 0.0;
    if (pValue && pValue->m_nTag == kPolyReal) {
        d = pValue->RealValue();
    } else if (pValue && pValue->m_nTag != kPolyNil) {
        if (pValue->m_nTag != kPolyInt) pValue->TypeError(kPolyInt);
        d = double(pValue->IntValue());
    }
    // The conversion without its width: the field is padded here, after the exponent grew.
    std::string strSpec = "%";
    if (m_nFlags & kSign) strSpec += '+';
    if (m_nFlags & kSpace) strSpec += ' ';
    if (m_nFlags & kAlternate) strSpec += '#';
    // With e and f (and g with '#') the precision's digits are all written, so one beyond the
    // output cannot fit. g drops its trailing zeros, and no double has more than 767
    // significant digits, so a larger precision gives the same text.
    bool bAllDigits = (chType != 'g' && chType != 'G') || (m_nFlags & kAlternate);
    if (m_nPrecision >= 0 && bAllDigits && size_t(m_nPrecision) >= m_nOutLen) return false;
    if (m_nPrecision >= 0) strSpec += "." + std::to_string(std::min(m_nPrecision, 800));
    strSpec += chType;
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, strSpec.c_str(), d);
    std::string strText(buf, size_t(std::max(0, std::min<int>(n, int(sizeof buf) - 1))));
    if (n >= int(sizeof buf)) {
        strText.assign(size_t(n), '\0');
        std::snprintf(strText.data(), size_t(n) + 1, strSpec.c_str(), d);
    }
    WidenExponent(strText);
    size_t nSign = !strText.empty() && (strText[0] == '-' || strText[0] == '+' || strText[0] == ' ');
    if (!std::isfinite(d)) m_nFlags &= ~kZero;
    return Field(strText.data(), nSign, strText.data() + nSign, strText.size() - nSign);
}

bool CPrinter::Character(char chType) {
    CPoly* pValue = Next();
    uint16_t nWord = pValue ? pValue->AsWord() : 0;
    if (chType == 'C' || (m_nFlags & kWide)) {
        std::u16string wide(1, char16_t(nWord));
        std::string strText = platform::Utf16ToAnsi(wide);
        return Field("", 0, strText.data(), strText.size());
    }
    char ch = char(uint8_t(nWord));
    return Field("", 0, &ch, 1);
}

bool CPrinter::Text(char chType) {
    CPoly* pValue = Next();
    if (!pValue || (pValue->m_nTag == kPolyString && !pValue->Chars())) {
        std::string_view missing = "(null)";
        if (m_nPrecision >= 0) missing = missing.substr(0, size_t(m_nPrecision));
        return Field("", 0, missing.data(), missing.size());
    }
    // A STRING's own bytes (it may hold zeros), any other value's text.
    const char* pChars = pValue->AsText();
    size_t nBytes = pValue->m_nTag == kPolyString ? pValue->Length() : std::strlen(pChars);
    if (chType != 'S' && !(m_nFlags & kWide)) {
        size_t nLength = strnlen(pChars, nBytes);
        if (m_nPrecision >= 0) nLength = std::min(nLength, size_t(m_nPrecision));
        return Field("", 0, pChars, nLength);
    }
    std::string strText;
    {
        // The bytes read as a wide text, to its first zero unit.
        std::u16string wide;
        for (size_t i = 0; i + 1 < nBytes; i += 2) {
            char16_t unit = char16_t(uint8_t(pChars[i]) | uint8_t(pChars[i + 1]) << 8);
            if (unit == 0) break;
            wide += unit;
        }
        if (m_nPrecision >= 0 && wide.size() > size_t(m_nPrecision))
            wide.resize(size_t(m_nPrecision));
        strText = platform::Utf16ToAnsi(wide);
    }
    if (m_nPrecision >= 0 && strText.size() > size_t(m_nPrecision))
        strText.resize(size_t(m_nPrecision));
    return Field("", 0, strText.data(), strText.size());
}

}  // namespace

int PolyPrintF(char* pOut, size_t nOutLen, const char* pszFormat, uint32_t nValues,
               CPoly* pValues) {
    return CPrinter(pOut, nOutLen, nValues, pValues).Run(pszFormat);
}
