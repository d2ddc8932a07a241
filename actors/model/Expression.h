#pragma once

// The expression payload that peers send for a face posture: the name's length (32-bit little
// endian, 0..64), the name, then the numbers of the expression text, each followed by "|", the
// last "|" a NUL. The values are positional: the receiver knows them by the face controls' order.
#include <cstddef>
#include <cstdint>

inline constexpr int32_t kExpressionNameMax = 64;

// The payload of the expression text (a name longer than 64 bytes keeps 64): its length with
// the NUL, or -1 when the name does not fit, the text is empty after its "POSTURE " line, or that
// line has no line feed. A number that would not fit is left out with all after it: the payload
// never exceeds nCapacity.
int32_t E2B(const char* pszName, const char* pszText, uint8_t* pOut, size_t nCapacity);

// The POSTURE text of a received payload of nLength bytes: the eye joint lines, then one line per
// muscle, as far as the values go. 1, or 0 when the payload is malformed (a name length outside
// 0..64 or the bytes received, a quotation mark or control character in the name, a value that is
// not a number) or the name or text does not fit.
int PosturePayloadToText(const uint8_t* pPayload, size_t nLength, char* pText,
                         size_t nTextCapacity, char* pName, size_t nNameCapacity);
