#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/crypto/Guid.h"

// The program's own printf-style formatter, which never writes past its limit, and the
// fixed-width number texts.
//
// Format language: %[flags][width][.precision][size]conversion with flags "-+ #0", width and
// precision as digits or "*", size "h" (16 bits), "l"/"ll"/"z" (64 bits: long, long long, size_t)
// or "L" (no effect), and conversions d i u o x X p c s S f g G e E n w %. Without a size,
// integers are 32 bits. "%p" prints a pointer's bits in lower-case hex without leading zeros, "%S"
// takes UTF-16 text (const char16_t*), "%e"/"%E" consume their double and write nothing, "%w"
// skips the next format character, and a null text prints "<NULL>". Fixed point ("%f", "%g") has
// at most 9 fraction digits.

// The limit of BufPrintF: a longer result is cut to kFormatLimit - 1 characters.
constexpr size_t kFormatLimit = 32000;

// Writes at most limit - 1 characters and always terminates; returns the length written.
int VFormat(char* buf, size_t limit, const char* fmt, va_list args);
int BufPrintF(char* buf, const char* fmt, ...);
int BufPrintFL(char* buf, size_t limit, const char* fmt, ...);
// Fills a buffer of size bytes. A result that does not fit is cut to size - 3 characters followed
// by ">" and a newline, so a cut line visibly ends with ">". Returns the length of the text in the
// buffer (size - 1 when cut).
int BufPrintFN(char* buf, size_t size, const char* fmt, ...);
// BufPrintFN for writers that forward their own argument list (the log writers).
int VFormatN(char* buf, size_t size, const char* fmt, va_list args);

std::unique_ptr<char[]> DupString(const char* text);

// Reads a decimal number: white space, a sign, digits with one point, an exponent. Only the first
// 18 significant digits count, and decimal exponents beyond +-511 are cut (errno = ERANGE). With
// no digit the result is 0 (-0 after "-") and *ppEnd is text itself.
double StrToDouble(const char* text, const char** ppEnd = nullptr);

// A buffer of this size holds any DoubleToText result.
constexpr size_t kDoubleTextSize = 48;
// Writes value with nDigits significant digits (1 to 40) without trailing zeros or a leading
// zero: 0.5 gives ".5", 1200 "1200", 1e20 "1.e+20". Returns buf.
char* DoubleToText(double value, int nDigits, char* buf);

// Fixed-width digit writers: exactly the digits, leading zeros included, no terminator.
void IntToBase32(uint32_t value, char* buf);    // 7 digits 0-9 A-V
void IntToHex(uint32_t value, char* buf);       // 8 digits 0-9 A-F
void IntToHexLower(uint32_t value, char* buf);  // 8 digits 0-9 a-f
void IntToBin(uint32_t value, char* buf);       // 32 digits
void IntToOctal(uint32_t value, char* buf);     // 11 digits

// One-character digit readers: false when ch is no digit of the base, else its value.
bool Base32DigitValue(char ch, uint32_t& nValue);  // either case
bool HexDigitValue(char ch, uint32_t& nValue);     // either case
bool OctDigitValue(char ch, uint32_t& nValue);

// The value of exactly nCount characters taken as decimal digits, unchecked (dates in names).
int ParseDecimalDigits(const char* text, int nCount);
// Two decimal digits of a value from 0 to 99, no terminator.
void Put2Digits(char* buf, int value);

// The 26-character GUID text, safe in file names and URLs: per pair of 32-bit words a letter
// A-P holding their top bits, then six base-32 digits of each word's low 30 bits.
constexpr size_t kGuidTextSize = 27;
// Writes the text and its terminator into buf (kGuidTextSize bytes); returns buf.
char* EncodeGUIDText(const platform::GUID& guid, char* buf);
// Accepts digits in either case; on failure returns false and leaves guid unchanged.
bool DecodeGUIDText(const char* text, platform::GUID& guid);
