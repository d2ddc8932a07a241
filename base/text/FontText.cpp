/*
 * Translates between short font texts and CLogFont records by arithmetic and string work alone.
 * ParseFontText splits at the first comma, reads the size with LeadingNumber, turns points into
 * pixels with MulDiv and then scans for style letters; FontTextOf writes that form back. No state
 * is kept between calls, and unreadable parts become defaults or zero instead of errors.
 */
#include "base/text/FontText.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr char kDefaultFace[] = "Arial";
constexpr char kDlgFace[] = "MS Sans Serif";
constexpr int32_t kDlgWeight = 100;

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// The number at the text's start as the C library's atoi reads it, kept within 32 bits.
int32_t LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n' || text[i] == '\r')) ++i;
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) bNegative = text[i++] == '-';
    int64_t nValue = 0;
    // The value stops at 2^31, one above INT32_MAX, so "-2147483648" still reaches INT32_MIN; the
    // final clamp brings a positive one down to INT32_MAX.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        nValue = std::min<int64_t>(nValue * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
    if (bNegative) nValue = -nValue;
    return int32_t(std::clamp<int64_t>(nValue, INT32_MIN, INT32_MAX));
}

// INT32_MIN has no positive counterpart in 32 bits, so negating it directly would overflow.
int32_t Negate(int32_t n) { return n == INT32_MIN ? INT32_MAX : -n; }

}  // namespace

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    int64_t nProduct = int64_t(a) * b;
    // Half the divisor is added to the magnitudes and the sign put back later, which rounds halves
    // away from zero: 10 points at 96 dpi give (960 + 36) / 72 = 13.
    int64_t nHalf = std::llabs(c) / 2;
    bool bNegative = (nProduct < 0) != (c < 0);
    int64_t nResult = (std::llabs(nProduct) + nHalf) / std::llabs(c);
    if (bNegative) nResult = -nResult;
    if (nResult > INT32_MAX || nResult < INT32_MIN) return -1;
    return int32_t(nResult);
}

CLogFont ParseFontText(std::string_view text, int nDpi) {
    CLogFont font;
    size_t nComma = text.find(',');
    font.m_strFace = std::string(text.substr(0, std::min({nComma, text.size(), kFontFaceMax})));
    if (font.m_strFace.empty()) font.m_strFace = kDefaultFace;
    if (nComma == std::string_view::npos) {
        font.m_nHeight = kFontCellHeightDefault;
        return font;
    }
    std::string_view rest = text.substr(nComma + 1);
    size_t i = 0;
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    bool bPixels = i < rest.size() && rest[i] == '*';
    int32_t nSize = LeadingNumber(rest.substr(i + (bPixels ? 1 : 0)));
    font.m_nHeight = Negate(bPixels ? nSize : MulDiv(nSize, nDpi, 72));
    // Letters count anywhere after the comma, upper case only; of several weight letters the last
    // one wins.
    for (char ch : rest) {
        switch (ch) {
        case 'B': font.m_nWeight = kFontWeightBold; break;
        case 'H': font.m_nWeight = kFontWeightHeavy; break;
        case 'L': font.m_nWeight = kFontWeightLight; break;
        case 'M': font.m_nWeight = kFontWeightMedium; break;
        case 'I': font.m_bItalic = true; break;
        case 'U': font.m_bUnderline = true; break;
        default: break;
        }
    }
    return font;
}

std::string FontTextOf(const CLogFont& font, int nPoints) {
    const char* pszWeight = "";
    switch (font.m_nWeight) {
    case kFontWeightLight: pszWeight = "L"; break;
    case kFontWeightMedium: pszWeight = "M"; break;
    case kFontWeightBold: pszWeight = "B"; break;
    case kFontWeightHeavy: pszWeight = "H"; break;
    default: break;
    }
    return font.m_strFace + "," + std::to_string(nPoints) + pszWeight +
           (font.m_bUnderline ? "U" : "") + (font.m_bItalic ? "I" : "");
}

CLogFont DlgLogFont(int nPoints, int nDpi) {
    // Twips per dot; a screen of more than 1440 dots per inch would divide by zero.
    int32_t nTwipsPerDot = 1440 / std::clamp(nDpi, 1, 1440);
    CLogFont font;
    font.m_strFace = kDlgFace;
    // A point is 20 twips, and the 10 adds half a point: 8 points at 96 dpi give 170 / 15 = 11,
    // stored as -11.
    font.m_nHeight = -((nPoints * 20 + 10) / nTwipsPerDot);
    font.m_nWeight = kDlgWeight;
    return font;
}
