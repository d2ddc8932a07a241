/*
 * Formats printf-style text into bounded buffers and converts integers, doubles and GUIDs to and
 * from text. Each formatting entry point ends in FormatInto, a state machine that takes arguments
 * from the va_list and writes through a CFormatSink, which stops at its capacity and remembers the
 * cut. VFormat ignores that cut, while VFormatN shows it with a marker. The other conversions
 * stand apart from the formatter and share only its digit tables and small helpers. Several of
 * them write a fixed number of characters without a terminator, so their callers must add one
 * where it is needed.
 */
#include "base/text/Format.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text/Text1252.h"

namespace {

constexpr int kFlagLeft = 1;
constexpr int kFlagPlus = 2;
constexpr int kFlagSpace = 4;
constexpr int kFlagAlternate = 8;  // accepted, no effect
constexpr int kFlagZero = 16;
// This bit and the next are never read from the format's flag characters; FormatInto sets them
// from the conversion character.
constexpr int kFlagUpper = 32;
constexpr int kFlagUnsigned = 64;

// Precision pads integers to at most this many digits.
constexpr int kMaxPrecisionDigits = 19;
// Wide text is converted to at most this many bytes before it is formatted.
constexpr size_t kWideTextLimit = 2048;
// Widths and precisions beyond any limit only waste time; stop counting there.
constexpr int kMaxFieldNumber = 1 << 24;

constexpr char kNullText[] = "<NULL>";
// Both alphabets have 32 digits because the base 32 writers index them with five bits.
constexpr char kDigitsLower[] = "0123456789abcdefghijklmnopqrstuv";
constexpr char kDigitsUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
// Ends at 10^9, the largest power of ten that fits 32 bits. PutFixed caps its precision at 9, and
// StrToDouble indexes with at most 18 - 9, so both stay inside the table.
constexpr uint32_t kPow10[] = {1,      10,      100,      1000,      10000,
                               100000, 1000000, 10000000, 100000000, 1000000000};

// Listed in the order in which the parts of a conversion may appear. A character that does not
// belong to one state falls through to the next within the same loop step.
enum class EState { Copy, Flags, Width, Point, Precision, Size, Conversion };
enum class ESize { None, Short, Long, LongLong, SizeT };

// A precision of -1 has to stay distinct from 0: "%f" prints six decimals, "%.0f" none. The two
// started fields make "*" count only when no digit came before it.
struct SConversion {
    int nFlags = 0;
    int nWidth = 0;
    bool bWidthStarted = false;
    int nPrecision = -1;  // none
    bool bPrecisionStarted = false;
    ESize eSize = ESize::None;
};

// Appends while there is room and remembers whether anything was dropped.
class CFormatSink {
public:
    CFormatSink(char* pBuf, size_t nCap) : m_pBuf(pBuf), m_nCap(nCap) {}

    void Put(char ch) {
        if (m_nPos < m_nCap)
            m_pBuf[m_nPos++] = ch;
        else
            m_bCut = true;
    }
    void Put(const char* p, size_t n) {
        // m_nPos never passes m_nCap, so the subtraction cannot wrap. After a cut the buffer is
        // full and later writes take nothing.
        size_t nTake = std::min(n, m_nCap - m_nPos);
        memcpy(m_pBuf + m_nPos, p, nTake);
        m_nPos += nTake;
        if (nTake < n) m_bCut = true;
    }
    void Fill(char ch, size_t n) {
        // Limiting the fill to the room left means that a huge width costs no more than the
        // buffer's size.
        size_t nTake = std::min(n, m_nCap - m_nPos);
        memset(m_pBuf + m_nPos, ch, nTake);
        m_nPos += nTake;
        if (nTake < n) m_bCut = true;
    }
    size_t Pos() const { return m_nPos; }
    bool Cut() const { return m_bCut; }

private:
    char* m_pBuf;
    size_t m_nCap;
    size_t m_nPos = 0;
    bool m_bCut = false;
};

// Zero means that the character is no flag. As "0" is a flag only before the width starts, "%010d"
// reads one zero flag and then the width 10.
int FlagBit(char ch) {
    switch (ch) {
        case '-':
            return kFlagLeft;
        case '+':
            return kFlagPlus;
        case ' ':
            return kFlagSpace;
        case '#':
            return kFlagAlternate;
        case '0':
            return kFlagZero;
        default:
            return 0;
    }
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

void AddDigit(int& nField, char ch) {
    // The limit is tested before multiplying, so a field ends at 167772159 at most and cannot
    // overflow an int.
    if (nField < kMaxFieldNumber) nField = nField * 10 + (ch - '0');
}

// Width pads with spaces before the sign, zeros after it ("0"), or spaces after the body ("-").
void PutField(CFormatSink& sink, std::string_view sign, std::string_view body,
              const SConversion& conv) {
    size_t nLen = sign.size() + body.size();
    // A negative width, which only "*" can deliver, adds no padding. The first test also keeps it
    // from turning into a huge size_t.
    size_t nPad = conv.nWidth > 0 && size_t(conv.nWidth) > nLen ? size_t(conv.nWidth) - nLen : 0;
    // Left alignment wins over the zero flag: "%-05d" of 42 gives "42" and three spaces.
    if (conv.nFlags & kFlagLeft) {
        sink.Put(sign.data(), sign.size());
        sink.Put(body.data(), body.size());
        sink.Fill(' ', nPad);
    } else if (conv.nFlags & kFlagZero) {
        sink.Put(sign.data(), sign.size());
        sink.Fill('0', nPad);
        sink.Put(body.data(), body.size());
    } else {
        sink.Fill(' ', nPad);
        sink.Put(sign.data(), sign.size());
        sink.Put(body.data(), body.size());
    }
}

// A minus always shows; otherwise unsigned conversions suppress the plus and space flags, and plus
// wins over space.
std::string_view SignOf(bool bNegative, int nFlags) {
    if (bNegative) return "-";
    if (nFlags & kFlagUnsigned) return "";
    if (nFlags & kFlagPlus) return "+";
    if (nFlags & kFlagSpace) return " ";
    return "";
}

// Writes the digits of n into the end of buf; returns where they begin.
char* DigitsBackward(uint64_t n, unsigned nBase, const char* alphabet, char* pEnd) {
    // Working backward needs no digit count in advance. The loop runs at least once, so zero
    // becomes "0" and not an empty text.
    char* p = pEnd;
    do {
        *--p = alphabet[n % nBase];
        n /= nBase;
    } while (n);
    return p;
}

void PutInteger(CFormatSink& sink, uint64_t nMagnitude, bool bNegative, unsigned nBase,
                const SConversion& conv) {
    char digits[32];  // 22 octal digits of 64 bits, or 19 of precision
    char* pEnd = digits + sizeof(digits);
    const char* alphabet = (conv.nFlags & kFlagUpper) ? kDigitsUpper : kDigitsLower;
    char* p = DigitsBackward(nMagnitude, nBase, alphabet, pEnd);
    // Without a precision nWant is -1 and nothing is added. "%.5d" of 42 gives "00042", with the
    // sign kept apart for PutField.
    int nWant = std::min(conv.nPrecision, kMaxPrecisionDigits);
    while (pEnd - p < nWant) *--p = '0';
    PutField(sink, SignOf(bNegative, conv.nFlags), std::string_view(p, size_t(pEnd - p)), conv);
}

// Fixed point with 0 to 9 fraction digits, rounded by +0.5 and truncation.
void PutFixed(CFormatSink& sink, double value, const SConversion& conv) {
    int nPrecision = conv.nPrecision < 0 ? 6 : std::min(conv.nPrecision, 9);
    // The sign is taken before rounding, so -0.001 with two decimals prints "-0.00". Negative zero
    // and NaN do not compare below zero and get no minus.
    std::string_view sign = SignOf(value < 0, conv.nFlags);
    double magnitude = std::fabs(value);
    if (std::isnan(value) || std::isinf(value)) {
        PutField(sink, sign, std::isnan(value) ? "nan" : "inf", conv);
        return;
    }
    char body[400];  // 309 integer digits of the largest double, a point, 9 fraction digits
    char* pEnd = body + sizeof(body);
    char* p = pEnd;
    // Converting a double of 2^64 or more to uint64_t is undefined, so this limit must hold before
    // the cast below.
    if (magnitude < 18446744073709551616.0) {
        // Integer parts beyond 32 bits keep all their digits (up to 64 bits exactly).
        uint64_t nInt = uint64_t(magnitude);
        uint64_t nScale = kPow10[nPrecision];
        // For 1.999 with two decimals this gives 99.9 + 0.5, cut to 100. That reaches the scale,
        // so the carry below makes the integer part 2 and the text "2.00".
        uint64_t nFrac = uint64_t((magnitude - double(nInt)) * double(nScale) + 0.5);
        if (nFrac >= nScale) {
            ++nInt;
            nFrac -= nScale;
        }
        if (nPrecision > 0) {
            // Runs for exactly nPrecision digits, which keeps the zeros after the point: a
            // fraction of 5 at two decimals becomes "05".
            for (int i = 0; i < nPrecision; ++i, nFrac /= 10) *--p = char('0' + nFrac % 10);
            *--p = '.';
        }
        p = DigitsBackward(nInt, 10, kDigitsLower, p);
        PutField(sink, sign, std::string_view(p, size_t(pEnd - p)), conv);
        return;
    }
    // Beyond 64 bits a double has no fraction; its exact integer digits come from the C library.
    int n = snprintf(body, sizeof(body), "%.0f", magnitude);
    size_t nLen = size_t(n);
    if (nPrecision > 0) {
        body[nLen++] = '.';
        memset(body + nLen, '0', size_t(nPrecision));
        nLen += size_t(nPrecision);
    }
    PutField(sink, sign, std::string_view(body, nLen), conv);
}

void PutText(CFormatSink& sink, const char* text, const SConversion& conv) {
    // The replacement text obeys width and precision like any other, so "%.3s" of a null pointer
    // gives "<NU".
    if (!text) text = kNullText;
    // With a precision, strnlen reads at most that many bytes, so such a text needs no terminator;
    // without one it does.
    size_t nLen = conv.nPrecision >= 0 ? strnlen(text, size_t(conv.nPrecision)) : strlen(text);
    SConversion textConv = conv;
    textConv.nFlags &= ~kFlagZero;  // text pads with spaces only
    PutField(sink, "", std::string_view(text, nLen), textConv);
}

void PutWideText(CFormatSink& sink, const char16_t* text, const SConversion& conv) {
    if (!text) {
        PutText(sink, nullptr, conv);
        return;
    }
    // Every byte comes from one or two UTF-16 units, so this many units give the 2048 bytes.
    size_t nUnits = 0;
    while (nUnits < 2 * kWideTextLimit && text[nUnits]) ++nUnits;
    // Precision is applied by PutText after conversion and so counts converted bytes. It does not
    // shorten the scan above, which needs a terminator or 4096 readable units.
    std::string ansi = platform::Utf16ToAnsi(std::u16string_view(text, nUnits));
    if (ansi.size() > kWideTextLimit) ansi.resize(kWideTextLimit);
    PutText(sink, ansi.c_str(), conv);
}

int64_t ReadSigned(va_list& args, ESize eSize) {
    switch (eSize) {
        case ESize::Short:
            // A short arrives promoted to int in a variadic call and must be read as one. The cast
            // then wraps it: 40000 under "%hd" prints -25536.
            return short(va_arg(args, int));
        case ESize::Long:
            return va_arg(args, long);
        case ESize::LongLong:
            return va_arg(args, long long);
        case ESize::SizeT:
            return va_arg(args, ptrdiff_t);
        default:
            return va_arg(args, int);
    }
}

uint64_t ReadUnsigned(va_list& args, ESize eSize) {
    switch (eSize) {
        case ESize::Short:
            // Keeps the low 16 bits, so 65537 under "%hu" prints 1.
            return static_cast<unsigned short>(va_arg(args, unsigned));
        case ESize::Long:
            return va_arg(args, unsigned long);
        case ESize::LongLong:
            return va_arg(args, unsigned long long);
        case ESize::SizeT:
            return va_arg(args, size_t);
        default:
            return va_arg(args, unsigned);
    }
}

// The formatter's state machine: copying, then per conversion flags, width, point, precision,
// size and the conversion character; every field resets after a conversion.
void FormatInto(CFormatSink& sink, const char* fmt, va_list& args) {
    EState eState = EState::Copy;
    SConversion conv;
    // A conversion still unfinished when the text ends writes nothing and takes no value argument,
    // though a "*" already read has used one.
    for (const char* p = fmt; *p; ++p) {
        const char ch = *p;
        switch (eState) {
            case EState::Copy:
                if (ch == '%') {
                    // Starts from a clean record, so that no width, precision or size leaks in
                    // from the previous conversion.
                    conv = SConversion{};
                    eState = EState::Flags;
                } else {
                    sink.Put(ch);
                }
                continue;
            case EState::Flags:
                if (int nBit = FlagBit(ch)) {
                    conv.nFlags |= nBit;
                    continue;
                }
                // The state moves on but the character is still unread, so it is offered to the
                // width next.
                eState = EState::Width;
                [[fallthrough]];
            case EState::Width:
                if (IsDigit(ch)) {
                    AddDigit(conv.nWidth, ch);
                    conv.bWidthStarted = true;
                    continue;
                }
                if (ch == '*' && !conv.bWidthStarted) {
                    conv.nWidth = va_arg(args, int);
                    eState = EState::Point;
                    continue;
                }
                eState = EState::Point;
                [[fallthrough]];
            case EState::Point:
                if (ch == '.') {
                    // A point with no digits after it means precision 0, as in "%.f".
                    conv.nPrecision = 0;
                    eState = EState::Precision;
                    continue;
                }
                eState = EState::Size;
                [[fallthrough]];
            case EState::Precision:
                if (eState == EState::Precision) {  // not when Point found no "." and fell here
                    if (IsDigit(ch)) {
                        AddDigit(conv.nPrecision, ch);
                        conv.bPrecisionStarted = true;
                        continue;
                    }
                    if (ch == '*' && !conv.bPrecisionStarted) {
                        // Any negative argument means that no precision was given, which brings
                        // the default back.
                        conv.nPrecision = std::max(va_arg(args, int), -1);
                        eState = EState::Size;
                        continue;
                    }
                    eState = EState::Size;
                }
                [[fallthrough]];
            case EState::Size:
                if (ch == 'h') {
                    conv.eSize = ESize::Short;
                    continue;
                }
                if (ch == 'l') {
                    // Two "l" in a row select long long; a single one selects long.
                    conv.eSize = conv.eSize == ESize::Long ? ESize::LongLong : ESize::Long;
                    continue;
                }
                if (ch == 'z') {
                    conv.eSize = ESize::SizeT;
                    continue;
                }
                if (ch == 'L') continue;
                eState = EState::Conversion;
                [[fallthrough]];
            case EState::Conversion:
                break;
        }

        // Back to copying before the conversion is carried out, so each case below can simply
        // break.
        eState = EState::Copy;
        switch (ch) {
            case '%':
                // Reached through all the states like any conversion, so flags and width before
                // the second "%" are read but have no effect.
                sink.Put('%');
                break;
            case 'd':
            case 'i': {
                int64_t value = ReadSigned(args, conv.eSize);
                // Negating as unsigned also works for the lowest 64-bit value, whose magnitude
                // 2^63 no int64_t can hold.
                uint64_t nMagnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
                PutInteger(sink, nMagnitude, value < 0, 10, conv);
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                conv.nFlags |= kFlagUnsigned;
                if (ch == 'X') conv.nFlags |= kFlagUpper;
                unsigned nBase = ch == 'u' ? 10 : ch == 'o' ? 8 : 16;
                PutInteger(sink, ReadUnsigned(args, conv.eSize), false, nBase, conv);
                break;
            }
            case 'p':
                conv.nFlags |= kFlagUnsigned;
                PutInteger(sink, reinterpret_cast<uintptr_t>(va_arg(args, void*)), false, 16, conv);
                break;
            case 'c':
                // Width and precision are ignored here, and a zero character is stored and counted
                // like any other.
                sink.Put(char(va_arg(args, int)));
                break;
            case 's':
                PutText(sink, va_arg(args, const char*), conv);
                break;
            case 'S':
                PutWideText(sink, va_arg(args, const char16_t*), conv);
                break;
            case 'G':
                conv.nFlags |= kFlagUpper;
                [[fallthrough]];
            // "%g" and "%G" share the fixed-point path and never use an exponent: 0.5 prints as
            // "0.500000".
            case 'f':
            case 'g':
                PutFixed(sink, va_arg(args, double), conv);
                break;
            // Nothing is printed, but the argument must still be taken or every later conversion
            // would read the wrong one.
            case 'e':
            case 'E':
                (void)va_arg(args, double);
                break;
            // Stores the number of characters written so far, which stops at the buffer's
            // capacity. A null pointer is taken from the list and skipped.
            case 'n':
                if (conv.eSize == ESize::Short) {
                    if (short* pCount = va_arg(args, short*)) *pCount = short(sink.Pos());
                } else {
                    if (int* pCount = va_arg(args, int*)) *pCount = int(sink.Pos());
                }
                break;
            case 'w':
                // Skips the character after "w". The test keeps the loop's own increment from
                // stepping over the terminator.
                if (p[1]) ++p;
                break;
            // An unknown conversion character disappears from the output and takes no argument.
            default:
                break;
        }
    }
}

// Formats into the first nCap bytes of buf without terminating.
size_t FormatRaw(char* buf, size_t nCap, const char* fmt, va_list args, bool* pCut) {
    CFormatSink sink(buf, nCap);
    if (fmt) {
        // The copy leaves the caller's list where it was. It also gives a true va_list to pass by
        // reference, since the parameter may have decayed to a pointer where va_list is an array
        // type.
        va_list ap;
        va_copy(ap, args);
        FormatInto(sink, fmt, ap);
        va_end(ap);
    }
    if (pCut) *pCut = sink.Cut();
    return sink.Pos();
}

}  // namespace

int VFormat(char* buf, size_t limit, const char* fmt, va_list args) {
    if (!buf || limit == 0) return 0;
    buf[0] = 0;
    // One byte is held back for the terminator. The result is the length actually written, unlike
    // snprintf, which reports the length it would have needed.
    size_t nLen = FormatRaw(buf, limit - 1, fmt, args, nullptr);
    buf[nLen] = 0;
    return int(nLen);
}

int VFormatN(char* buf, size_t size, const char* fmt, va_list args) {
    if (!buf || size < 4) return VFormat(buf, size, fmt, args);  // no room for a marker
    // The marker is laid down first and the text gets only the bytes before it. With size 8,
    // "abcdef" becomes "abcde>", a line feed and the terminator, and the result is 7; "abcde"
    // fits, and its terminator overwrites the ">".
    buf[size - 3] = '>';
    buf[size - 2] = '\n';
    buf[size - 1] = 0;
    bool bCut = false;
    size_t nLen = FormatRaw(buf, size - 3, fmt, args, &bCut);
    // A cut means that the text filled all its room, so it meets the marker without a gap.
    if (bCut) return int(size - 1);
    buf[nLen] = 0;
    return int(nLen);
}

int BufPrintF(char* buf, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The bound is kFormatLimit and not the size of buf, which is unknown here: the caller must
    // provide enough room for the text.
    int nLen = VFormat(buf, kFormatLimit, fmt, args);
    va_end(args);
    return nLen;
}

int BufPrintFL(char* buf, size_t limit, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int nLen = VFormat(buf, limit, fmt, args);
    va_end(args);
    return nLen;
}

int BufPrintFN(char* buf, size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int nLen = VFormatN(buf, size, fmt, args);
    va_end(args);
    return nLen;
}

// The result owns its memory, terminator included; a null text gives a null pointer and not an
// empty string.
std::unique_ptr<char[]> DupString(const char* text) {
    if (!text) return nullptr;
    size_t nSize = strlen(text) + 1;
    auto copy = std::make_unique_for_overwrite<char[]>(nSize);
    memcpy(copy.get(), text, nSize);
    return copy;
}

namespace {

// Two halves of nine digits each, since nine decimal digits are the most that always fit a
// uint32_t.
constexpr int kMaxSignificantDigits = 18;
constexpr int kHighDigits = 9;
// 10^(2^k): any decimal exponent up to 511 is a product of these.
constexpr double kPowersOfTen[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256};
constexpr int64_t kMaxDecimalExponent = 511;
// Written exponents stop growing here; anything this large is cut anyway.
constexpr int64_t kMaxWrittenExponent = 1000000;

// Powers of ten beyond this are infinite as doubles.
constexpr int64_t kMaxFiniteExponent = 308;

bool IsSpace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// 10^n (n up to 511) as the product of the table's entries chosen by the bits of n.
double PowerOfTen(int64_t n) {
    // For n = 5, bits 0 and 2 select 1e1 and 1e4, whose product is 1e5.
    double scale = 1.0;
    for (int k = 0; n; ++k, n >>= 1)
        if (n & 1) scale *= kPowersOfTen[k];
    return scale;
}

}  // namespace

// Two exact integers of digits scaled once by a product of powers of ten: results may differ from
// the C library's correctly rounded ones in the last bits.
double StrToDouble(const char* text, const char** ppEnd) {
    const char* p = text;
    while (IsSpace(*p)) ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-') bNegative = *p++ == '-';

    uint32_t nHigh = 0, nLow = 0;
    int nUsed = 0;
    // The power of ten that turns the collected digits, read as an integer, back into the value.
    // "0.0125" collects 125 and ends at -4.
    int64_t nExponent = 0;
    bool bDigits = false, bPoint = false;
    for (;; ++p) {
        // Only the first point belongs to the number; a second one ends it.
        if (*p == '.' && !bPoint) {
            bPoint = true;
            continue;
        }
        if (!IsDigit(*p)) break;
        bDigits = true;
        uint32_t nDigit = uint32_t(*p - '0');
        if (nUsed == 0 && nDigit == 0) {  // leading zeros are not significant
            if (bPoint) --nExponent;
        } else if (nUsed < kMaxSignificantDigits) {
            if (nUsed < kHighDigits)
                nHigh = nHigh * 10 + nDigit;
            else
                nLow = nLow * 10 + nDigit;
            ++nUsed;
            if (bPoint) --nExponent;
        } else if (!bPoint) {
            // Digits past the eighteenth are dropped without rounding. Those after the point
            // change nothing at all.
            ++nExponent;  // an unused digit before the point still moves it
        }
    }
    if (!bDigits) {
        // An end pointer equal to text tells the caller that no number was found, even when blanks
        // or a sign were skipped.
        if (ppEnd) *ppEnd = text;
        return bNegative ? -0.0 : 0.0;
    }

    if (*p == 'e' || *p == 'E') {
        // The exponent is read with a separate pointer, and p follows only when a digit is
        // present. "2em" thus gives 2 and ends at the "e".
        const char* q = p + 1;
        bool bExpNegative = false;
        if (*q == '+' || *q == '-') bExpNegative = *q++ == '-';
        if (IsDigit(*q)) {
            int64_t nWritten = 0;
            for (; IsDigit(*q); ++q)
                if (nWritten < kMaxWrittenExponent) nWritten = nWritten * 10 + (*q - '0');
            nExponent += bExpNegative ? -nWritten : nWritten;
            p = q;
        }
    }
    if (ppEnd) *ppEnd = p;

    if (nExponent > kMaxDecimalExponent || nExponent < -kMaxDecimalExponent) {
        errno = ERANGE;
        // PowerOfTen has entries for nine bits only; an exponent above 511 would index past its
        // table.
        nExponent = std::clamp(nExponent, -kMaxDecimalExponent, kMaxDecimalExponent);
    }
    // Moves the high half up by the number of digits in the low one: "1234567890123" is 123456789
    // * 10^4 + 123.
    double mantissa = nUsed > kHighDigits
                          ? double(nHigh) * double(kPow10[nUsed - kHighDigits]) + double(nLow)
                          : double(nHigh);
    // All digits zero: no scaling, which could turn 0 x infinity into NaN.
    if (mantissa == 0) return bNegative ? -0.0 : 0.0;
    double value;
    if (nExponent >= 0) {
        value = mantissa * PowerOfTen(nExponent);
    } else if (nExponent >= -kMaxFiniteExponent) {
        // Dividing by a positive power is more exact than multiplying by a negative one, as 0.1
        // has no exact binary form: "0.1" is computed as 1 / 10.
        value = mantissa / PowerOfTen(-nExponent);
    } else {
        // 10^-e itself overflows although the quotient may still be a double: divide twice.
        value = mantissa / kPowersOfTen[8] / PowerOfTen(-nExponent - 256);
    }
    return bNegative ? -value : value;
}

namespace {
constexpr int kMaxDoubleDigits = 40;
}  // namespace

// Writes up to nDigits significant digits, limited to 1 to 40, without trailing zeros after the
// point. The longest result, with sign, point and a three-digit exponent, takes 48 bytes including
// the terminator, and buf is not checked for that.
char* DoubleToText(double value, int nDigits, char* buf) {
    if (std::isnan(value) || std::isinf(value)) {
        strcpy(buf, std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf");
        return buf;
    }
    nDigits = std::clamp(nDigits, 1, kMaxDoubleDigits);
    // "%.*e" rounds correctly and gives the digits and the exponent of the first one.
    char sci[kMaxDoubleDigits + 16];
    snprintf(sci, sizeof(sci), "%.*e", nDigits - 1, std::fabs(value));
    char digits[kMaxDoubleDigits + 1];
    int n = 0;
    const char* p = sci;
    // Copying digits only also skips the decimal separator, whichever character the C locale
    // prints.
    for (; *p && *p != 'e'; ++p)
        if (IsDigit(*p)) digits[n++] = *p;
    // 1234.5 prints as 1.2345e+03 and gives 4; 0.05 prints as 5e-02 and gives -1, meaning one zero
    // between the point and the first digit.
    int nPointPos = (*p == 'e' ? atoi(p + 1) : 0) + 1;  // digits before the point
    while (n > 1 && digits[n - 1] == '0') --n;

    char* out = buf;
    if (value < 0) *out++ = '-';
    // Plain notation may add at most four zeros before the point or three after it. So 10000 stays
    // "10000" but 100000 becomes "1.e+5", and 0.0001 is ".0001" but 0.00001 is "1.e-5".
    if (nPointPos - n > 4 || nPointPos < -3) {
        *out++ = digits[0];
        *out++ = '.';
        for (int i = 1; i < n; ++i) *out++ = digits[i];
        int nExp = nPointPos - 1;
        *out++ = 'e';
        *out++ = nExp < 0 ? '-' : '+';
        // A double's decimal exponent has at most three digits.
        unsigned nAbs = unsigned(nExp < 0 ? -nExp : nExp) % 1000u;
        snprintf(out, 4, "%u", nAbs);
        return buf;
    }
    // Values below one start with the point and no zero before it: 0.5 gives ".5".
    if (nPointPos <= 0) {
        *out++ = '.';
        for (int i = nPointPos; i < 0; ++i) *out++ = '0';
        for (int i = 0; i < n; ++i) *out++ = digits[i];
    } else {
        // Running to the larger count fills whole numbers up with zeros. The point is written only
        // when a digit follows it, so 1200 has none.
        for (int i = 0; i < std::max(n, nPointPos); ++i) {
            if (i == nPointPos) *out++ = '.';
            *out++ = i < n ? digits[i] : '0';
        }
    }
    *out = 0;
    return buf;
}

namespace {

// Writes nCount digits of nBits bits each, most significant first.
void PutDigits(uint32_t value, int nCount, int nBits, const char* alphabet, char* buf) {
    // Exactly nCount characters are written, with leading zeros and no terminator; bits that do
    // not fit in them are lost.
    const uint32_t nMask = (1u << nBits) - 1;
    for (int i = nCount - 1; i >= 0; --i, value >>= nBits) buf[i] = alphabet[value & nMask];
}

}  // namespace

// Seven digits hold 35 bits, so the first one carries only the top two bits of the value and never
// exceeds "3". The same holds for the eleven octal digits below.
void IntToBase32(uint32_t value, char* buf) { PutDigits(value, 7, 5, kDigitsUpper, buf); }
void IntToHex(uint32_t value, char* buf) { PutDigits(value, 8, 4, kDigitsUpper, buf); }
void IntToHexLower(uint32_t value, char* buf) { PutDigits(value, 8, 4, kDigitsLower, buf); }
void IntToBin(uint32_t value, char* buf) { PutDigits(value, 32, 1, kDigitsUpper, buf); }
void IntToOctal(uint32_t value, char* buf) { PutDigits(value, 11, 3, kDigitsUpper, buf); }

namespace {

// Letters count in either case, up to "V" for base 32. On failure nValue keeps its old content.
bool DigitValue(char ch, uint32_t nBase, uint32_t& nValue) {
    uint32_t n;
    if (ch >= '0' && ch <= '9')
        n = uint32_t(ch - '0');
    else if (ch >= 'a' && ch <= 'z')
        n = uint32_t(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'Z')
        n = uint32_t(ch - 'A' + 10);
    else
        return false;
    if (n >= nBase) return false;
    nValue = n;
    return true;
}

}  // namespace

bool Base32DigitValue(char ch, uint32_t& nValue) { return DigitValue(ch, 32, nValue); }
bool HexDigitValue(char ch, uint32_t& nValue) { return DigitValue(ch, 16, nValue); }
bool OctDigitValue(char ch, uint32_t& nValue) { return DigitValue(ch, 8, nValue); }

// Reads exactly nCount bytes without looking for a terminator or checking for digits, so the
// caller must have checked them already.
int ParseDecimalDigits(const char* text, int nCount) {
    uint32_t nValue = 0;  // unsigned: no check means any bytes, and they must not overflow
    for (int i = 0; i < nCount; ++i) nValue = nValue * 10 + uint32_t(text[i] - '0');
    return int(nValue);
}

// Expects a value from 0 to 99 and writes no terminator; 7 becomes "07".
void Put2Digits(char* buf, int value) {
    buf[0] = char('0' + value / 10);
    buf[1] = char('0' + value % 10);
}

namespace {

// Six base 32 digits carry 30 bits. The two top bits left over from each word travel in the letter
// that starts each pair.
constexpr int kGuidWordDigits = 6;
constexpr uint32_t kLow30 = (1u << 30) - 1;

void GuidWords(const platform::GUID& guid, uint32_t (&words)[4]) {
    const std::array<uint8_t, 16> bytes = guid.ToBytes();
    for (int w = 0; w < 4; ++w) {
        words[w] = 0;
        // Puts the lowest byte first by shifting, so the text does not depend on the machine's
        // byte order.
        for (int i = 0; i < 4; ++i) words[w] |= uint32_t(bytes[4 * w + i]) << (8 * i);
    }
}

bool DecodeWordDigits(const char* text, uint32_t& nWord) {
    uint32_t nValue = 0;
    for (int i = 0; i < kGuidWordDigits; ++i) {
        uint32_t nDigit;
        // The terminator is no digit, so a short text stops here before anything behind it is
        // read. nWord changes only on success.
        if (!Base32DigitValue(text[i], nDigit)) return false;
        nValue = nValue << 5 | nDigit;
    }
    nWord = nValue;
    return true;
}

}  // namespace

char* EncodeGUIDText(const platform::GUID& guid, char* buf) {
    uint32_t words[4];
    GuidWords(guid, words);
    char* out = buf;
    for (int nPair = 0; nPair < 2; ++nPair) {
        // One letter from "A" to "P" holds the top bits of both words: 2 from w0 and 3 from w1
        // give 2 + 4 * 3 = 14, the letter "O". Two pairs of 13 characters and the terminator need
        // 27 bytes in buf.
        const uint32_t w0 = words[2 * nPair], w1 = words[2 * nPair + 1];
        *out++ = char('A' + (w0 >> 30) + 4 * (w1 >> 30));
        PutDigits(w0 & kLow30, kGuidWordDigits, 5, kDigitsUpper, out);
        PutDigits(w1 & kLow30, kGuidWordDigits, 5, kDigitsUpper, out + kGuidWordDigits);
        out += 2 * kGuidWordDigits;
    }
    *out = 0;
    return buf;
}

bool DecodeGUIDText(const char* text, platform::GUID& guid) {
    // Read strictly in order, so a short text fails at its terminator and nothing past it is read.
    uint32_t words[4];
    for (int nPair = 0; nPair < 2; ++nPair) {
        const char* p = text + nPair * (1 + 2 * kGuidWordDigits);
        // The letter must be upper case, although the digits after it are accepted in either case.
        if (*p < 'A' || *p > 'P') return false;
        const uint32_t nLetter = uint32_t(*p - 'A');
        uint32_t w0, w1;
        if (!DecodeWordDigits(p + 1, w0) || !DecodeWordDigits(p + 1 + kGuidWordDigits, w1))
            return false;
        // Undoes the letter's packing: "O" is 14, so 14 % 4 = 2 returns to the first word and 14 /
        // 4 = 3 to the second.
        words[2 * nPair] = (nLetter % 4) << 30 | w0;
        words[2 * nPair + 1] = (nLetter / 4) << 30 | w1;
    }
    std::array<uint8_t, 16> bytes{};
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i) bytes[4 * w + i] = uint8_t(words[w] >> (8 * i));
    // Assigned only after both pairs have been decoded, so a failed call leaves guid unchanged.
    // Characters after the 26th are not looked at.
    guid = platform::GUID::FromBytes(bytes);
    return true;
}
