#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The text notations of the script string functions and of URLs built by the program: HTML, URL,
// SQL literals and backslash escapes, byte by byte over 8-bit text. Hexadecimal digits are upper
// case. Nothing here allocates; the callers size their buffers with EncodedLength.

enum class ETextNotation : uint8_t {
    Html,     // " < > and 160-255 as entities; the ampersand and control characters stay
    HtmlEx,   // Html, the ampersand too, and every byte below 32 becomes a blank
    Str,      // \n \t \r \0 \xHH \" \\, and byte 160 as \xA0
    Url,      // letters, digits and @ _ . - * kept, blank as +, the rest %HH
    UrlEx,    // letters, digits and @ . kept, blank as +, the rest %HH
    Utf8Url,  // Url below 128; from 128 up the Latin-1 character's UTF-8 bytes as %HH%HH
    Sql,      // an apostrophe doubled, NUL as a blank
    Escape,   // \n \t \r \" \\, the other bytes below 32 as a backslash and decimal digits
};

// The length of text in the notation. *pChanged tells whether the notation writes it otherwise
// than it stands; for Sql only an apostrophe counts, so a text without one is used as it is.
size_t EncodedLength(ETextNotation eNotation, std::string_view text, bool* pChanged = nullptr);
// Writes the EncodedLength characters of text in the notation to pDest, without a NUL.
void EncodeText(ETextNotation eNotation, std::string_view text, char* pDest);

// The Url notation of nLength source bytes into a destination of nCapacity bytes: whole escapes
// only, at most nCapacity - 1 characters and a NUL; a capacity of 0 writes nothing. Returns the
// characters written, without the NUL. Used to build the query parts of URLs.
size_t URLEncodeBuf(char* pDest, size_t nCapacity, const char* pSrc, size_t nLength);
// The same with the Escape notation, for values printed as source text.
size_t StrEscapeBuf(char* pDest, size_t nCapacity, const char* pSrc, size_t nLength);

// Decodes URL notation into pDest, which has room for text.size() bytes: a plus sign becomes a
// blank and a percent sign with two hexadecimal digits (either case) their byte; a percent sign
// without them stays. Returns the bytes produced; no NUL is written.
size_t URLDecodeText(std::string_view text, char* pDest);
