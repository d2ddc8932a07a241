#pragma once

// A small converter between a file and a MIME text with a base64 body, for the scripts'
// FileToMime and FileFromMime, and the base64 of short texts (authorisation headers).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Base64 characters of a line the encoder writes (45 bytes), and the longest line the decoder
// reads at once, its line end included; a longer line is read in pieces.
inline constexpr size_t kMimeLineChars = 60;
inline constexpr size_t kMimeReadLine = 79;
// The longest part name the decoder keeps.
inline constexpr size_t kMimeNameMax = 79;

// The RFC 2045 base64 of the bytes, "=" filling the last group, without line breaks.
std::string Base64Encode(std::span<const uint8_t> data);
// The same into pszOut, which holds Base64Length(nLength) characters; the count written.
constexpr size_t Base64Length(size_t nLength) { return 4 * ((nLength + 2) / 3); }
size_t Base64EncodeTo(const uint8_t* pData, size_t nLength, char* pszOut);

// Writes the input file as a MIME text: "Content-Type: text/plain; charset=US-ASCII; name="
// with the input's name and extension, "Content-transfer-encoding: base64", an empty line, then
// base64 lines of 60 characters (the last may be shorter; none for an empty file), every line
// ended by CR LF. Paths are the program's. 1, or 0 when the input cannot be read or the output
// cannot be written.
int EncodeFileToMime(const std::string& strInput, const std::string& strOutput);

// Writes the base64 parts of a MIME text to files: the first to strOutput, each later one to the
// file its Content-Type "name" gives, in strOutput's folder; a name that is not a plain file
// name skips its part (with a trace line), so nothing is written outside that folder. A part
// is written to a new file beside its target and takes the target's name only when it ends, so
// a part named as the input replaces the input whole. A part marked by its
// Content-transfer-encoding as not base64, and a part without data, write no file. A text whose
// first line is base64 already is one part without headers. 1 once the input was read to its
// end; 0 when it cannot be opened or a part's file cannot be written.
int DecodeFileFromMime(const std::string& strInput, const std::string& strOutput);
