#pragma once

// Calls that a peer asks this machine to run: only the FUNCTIONs FURNMENU, GAMEMODE and
// WAVPLAYFILE, with arguments read by small scanners from the call text into script values on
// the calling thread's heap. Anything else is refused with a trace line. Main thread only.
#include <cstdint>
#include <string>

#include "script/runtime/Poly.h"

// The most characters of a name and of a quoted argument; the most elements of a braced list.
inline constexpr size_t kRemoteNameMax = 256;
inline constexpr size_t kRemoteQuotedMax = 256;
inline constexpr uint32_t kRemoteListMax = 16;

// Runs an allowed call, or writes "Illegal RCall '<text>'" to the trace log.
void RemoteCall(const std::string& strText);

// The scanners work on a cursor into a NUL-terminated text and never pass its end.
// An opening parenthesis outside double quotes (a quote toggles the state).
bool HasNestedParen(const char* pszText);
void SkipBlanks(const char*& pCursor);
// Over blanks that are not commas, then over one comma. Always true.
bool SkipListComma(const char*& pCursor);
// A STRING of the characters between the next double quote and the one closing it (at most
// 256); false when no quote follows or it is not closed before the end of the text.
bool ReadQuotedArg(const char*& pCursor, CPoly& value);
// "FALSE" or "TRUE" (any case, only the prefix compared) after blanks.
bool ScanBoolArg(const char*& pCursor, CPoly& value);
// A braced list of quoted strings: the ARRAY and its count. False for a list without "{", an
// unquoted element, more than nCapacity elements or no "}" before the end of the text.
bool ScanArrayArg(const char*& pCursor, CPoly& value, uint32_t& nCount, uint32_t nCapacity);
// Hold the places of a number and of a symbol element: always false.
bool ScanNumberArg(const char*& pCursor, CPoly& value);
bool ScanSymbolArg(const char*& pCursor, CPoly& value);
