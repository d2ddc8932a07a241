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

}  // namespace platform
