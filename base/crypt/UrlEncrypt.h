#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Scrambled URL parameters: the bytes of a text scrambled with a key text, then in URL
// notation (blank as +, letters, digits and * - . @ _ kept, the rest %HH upper case).

// Scrambles nLength bytes of pszText (its whole zero-terminated length when nLength is 0) with
// pszKey and writes their URL notation to pOut, which holds 3 * nLength bytes: the scrambled
// bytes are placed in its last third and encoded from there towards its start. Returns the
// characters written; no NUL is added.
size_t URLEncryptText(char* pOut, const char* pszText, size_t nLength, const char* pszKey);

// The same into a string, with the scrambler's own key when pszKey is null.
std::string URLEncryptString(std::string_view text, const char* pszKey = nullptr);

// The URL of the active community server: "Communication"\"ActiveServer" (default "1") picks
// "Communication"\"ServerURL<n>", whose default is the built-in server. At most nSize - 1
// characters and a NUL go to pBuf; returns the characters written.
size_t GetServerURL(char* pBuf, size_t nSize);
inline constexpr const char kBuiltInServerURL[] = "http://community.tessarand.net/";
