#pragma once

#include <cstddef>
#include <cstdint>

#include "base/files/ByteStream.h"

// Binary data as printable text: the 6-bit text of signed command texts and other blocks that
// pass through texts, and the body of uuencoded files.

// 6-bit text: four length characters (the byte count's nibbles, least significant first, each
// '0' + nibble), four characters per three bytes, a NUL. The characters that would be a double
// quote, '#', an apostrophe or a backslash are written 'm', 'n', 'l' and 'o'.
inline constexpr size_t kMax6BitLength = 32767;
// Characters of the text of nLength bytes, the NUL left out.
constexpr size_t Encoded6BitLength(size_t nLength) { return 4 + 4 * ((nLength + 2) / 3); }

// 1 with the text in pszOut; 0 with nothing written when nLength is above kMax6BitLength or the
// text and its NUL do not fit into nCapacity.
int Encode6Bit(const void* pData, size_t nLength, char* pszOut, size_t nCapacity);
char Encode6BitChar(int nValue);
// The byte count n, with n bytes written to pOut; -1 with nothing written when n exceeds
// nCapacity or the text ends before its last group.
int Decode6Bit(const char* pszText, void* pOut, size_t nCapacity);

// Lines of a count character and four characters per three bytes, 45 bytes a line, ending with
// a line of one blank; no "begin" or "end" lines. The last group of a line is completed with
// zero bytes. Errors of the file objects pass on.
int UUEncodeFile(CByteReader& in, CByteWriter& out);
// 1 at the line of count 0; 0 with "uuDecode: File too short!\n" in the trace log when the input
// ends before it or a line is shorter than its count needs, after the bytes of the lines before.
int UUDecodeFile(CByteReader& in, CByteWriter& out);
