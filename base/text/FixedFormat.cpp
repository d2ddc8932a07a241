#include "base/text/FixedFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Enough fractional digits for the exact expansion of any double (2^-1074 has 1074).
constexpr uint32_t kExactFraction = 1100;
// Digits beyond the first dropped one asked of the fast path: only when all of them are 9 may
// the library's own rounding have carried into the dropped digit.
constexpr uint32_t kGuardDigits = 20;

void Align(char* out, const char* pText, size_t nLen, uint32_t nWidth) {
    if (nLen > nWidth) {
        std::memset(out, '*', nWidth);
        return;
    }
    std::memset(out, ' ', nWidth - nLen);
    std::memcpy(out + (nWidth - nLen), pText, nLen);
}

// The magnitude's digits with nPrecision decimals, cut (not rounded) after the point.
std::string TruncatedDigits(double mag, uint32_t nPrecision) {
    uint32_t nAsk = nPrecision + kGuardDigits;
    int n = std::snprintf(nullptr, 0, "%.*f", int(nAsk), mag);
    std::string s(size_t(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), "%.*f", int(nAsk), mag);
    s.resize(size_t(n));
    bool bCarryPossible =
        s.compare(s.size() - kGuardDigits, kGuardDigits, std::string(kGuardDigits, '9')) == 0;
    if (bCarryPossible && nAsk < kExactFraction) {
        n = std::snprintf(nullptr, 0, "%.*f", int(kExactFraction), mag);
        s.assign(size_t(n) + 1, '\0');
        std::snprintf(s.data(), s.size(), "%.*f", int(kExactFraction), mag);
        s.resize(size_t(n));
        nAsk = kExactFraction;
    }
    if (nAsk >= nPrecision) {
        s.resize(s.size() - (nAsk - nPrecision));
    } else {
        s.append(nPrecision - nAsk, '0');
    }
    return s;
}

}  // namespace

std::string RealFixedText(double value, uint32_t nDecimals) {
    if (!std::isfinite(value)) return {};
    const double mag = std::fabs(value);
    // One digit more than kept: the first dropped digit decides the rounding.
    std::string s = TruncatedDigits(mag, nDecimals + 1);
    const char chDropped = s.back();
    s.pop_back();
    if (nDecimals == 0) s.pop_back();  // the point
    if (chDropped >= '5') {
        size_t i = s.size();
        for (;;) {
            if (i == 0) {
                s.insert(s.begin(), '1');
                break;
            }
            --i;
            if (s[i] == '.') continue;
            if (s[i] != '9') {
                ++s[i];
                break;
            }
            s[i] = '0';
        }
    }
    bool bZero = s.find_first_not_of("0.") == std::string::npos;
    if (std::signbit(value) && !bZero) s.insert(s.begin(), '-');
    return s;
}

void FormatIntFixed(char* out, int32_t value, uint32_t nWidth, uint32_t nDecimals) {
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%d", value);
    if (nDecimals == 0) {
        Align(out, buf, size_t(n), nWidth);
        return;
    }
    // Only a text that fits is built: nDecimals may be anything up to the width.
    if (uint64_t(n) + 1 + nDecimals > nWidth) {
        std::memset(out, '*', nWidth);
        return;
    }
    char* p = out + (nWidth - (uint32_t(n) + 1 + nDecimals));
    std::memset(out, ' ', size_t(p - out));
    std::memcpy(p, buf, size_t(n));
    p[n] = '.';
    std::memset(p + n + 1, '0', nDecimals);
}

void FormatRealFixed(char* out, double value, uint32_t nWidth, uint32_t nDecimals) {
    // "0." and the decimals already need more than the width: no digits are made.
    if (!std::isfinite(value) || (nDecimals && uint64_t(nDecimals) + 2 > nWidth)) {
        std::memset(out, '*', nWidth);
        return;
    }
    std::string s = RealFixedText(value, nDecimals);
    Align(out, s.data(), s.size(), nWidth);
}
