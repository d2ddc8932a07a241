#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The program's own text is 8-bit Windows-1252; the host speaks UTF-8 (file names, toolkit,
// fonts, HTTP) and compound files UTF-16. These are the only conversions between them.
namespace platform {

// The five bytes 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control
// characters of the same value, so that every byte string survives the round trip.
char32_t AnsiToUnicode(uint8_t ch);
// The 1252 byte of a code point, or -1 when 1252 has none.
int UnicodeToAnsi(char32_t cp);

std::string AnsiToUtf8(std::string_view text);
std::u16string AnsiToUtf16(std::string_view text);
// Characters 1252 lacks, and malformed UTF-8 or UTF-16, become '?'; *pExact tells whether none did.
std::string Utf8ToAnsi(std::string_view text, bool* pExact = nullptr);
std::string Utf16ToAnsi(std::u16string_view text, bool* pExact = nullptr);

// Case mapping of the 1252 letters (a-z, the accented letters, š œ ž ÿ and their capitals);
// ß, µ, ª and º have no other case and stay.
uint8_t AnsiUpper(uint8_t ch);
uint8_t AnsiLower(uint8_t ch);
// Compares without regard to 1252 case: <0, 0, >0 as strcmp, on the lower-case forms.
int AnsiCompareNoCase(std::string_view a, std::string_view b);

// Character-type bits of a 1252 byte, the low byte of the C run-time's flags under a 1252
// locale; built in, so that the host's own locale does not matter.
inline constexpr uint8_t kClassUpper = 0x01;
inline constexpr uint8_t kClassLower = 0x02;
inline constexpr uint8_t kClassDigit = 0x04;
inline constexpr uint8_t kClassSpace = 0x08;
inline constexpr uint8_t kClassPunct = 0x10;
inline constexpr uint8_t kClassControl = 0x20;
inline constexpr uint8_t kClassBlank = 0x40;
inline constexpr uint8_t kClassHexDigit = 0x80;
uint8_t AnsiCharClass(uint8_t ch);

}  // namespace platform
