/*
 * Parses integer and floating-point text without consulting the process locale: both readers share
 * one step that drops leading white space and a sign, then read the magnitude and put the sign
 * back last.
 */
#include "base/text/NumberFields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsCSpace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// Skips white space and takes one sign off.
std::string_view SignedBody(std::string_view text, bool& bNegative) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bNegative = false;
    // Only one sign is taken, so "--5" leaves "-5", which both readers turn into 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) bNegative = text[i++] == '-';
    return text.substr(i);
}

}  // namespace

int32_t AtoiText(std::string_view text) {
    bool bNegative = false;
    std::string_view body = SignedBody(text, bNegative);
    int64_t nValue = 0;
    for (size_t i = 0; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) {
        nValue = nValue * 10 + (body[i] - '0');
        // Stopping above 2147483648 keeps the 64-bit value from overflowing on long digit runs,
        // while "-2147483648" still passes; the clamp below brings larger values to the limit.
        if (nValue > int64_t(INT32_MAX) + 1) break;
    }
    if (bNegative) nValue = -nValue;
    return int32_t(std::clamp<int64_t>(nValue, INT32_MIN, INT32_MAX));
}

double AtofText(std::string_view text) {
    bool bNegative = false;
    std::string_view body = SignedBody(text, bNegative);
    // from_chars takes its own '-', which would be a second sign here.
    if (body.empty() || body[0] == '-') return 0.0;
    double dValue = 0.0;
    // from_chars stops at the first character that cannot continue the number, so "1.5kg" gives
    // 1.5.
    auto [pEnd, ec] = std::from_chars(body.data(), body.data() + body.size(), dValue);
    if (ec == std::errc::invalid_argument) return 0.0;
    if (ec == std::errc::result_out_of_range) {
        // The exponent decides: a large one overflowed, a small one underflowed.
        std::string_view digits(body.data(), size_t(pEnd - body.data()));
        size_t nExp = digits.find_first_of("eE");
        bool bSmall = nExp != std::string_view::npos && nExp + 1 < digits.size() &&
                      digits[nExp + 1] == '-';
        dValue = bSmall ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return bNegative ? -dValue : dValue;
}
