#pragma once

// The string functions of the core library that are VM primitives over one argument: text
// notations (HTMLEncode, URLEncode, URLDecode, SQLEncode, OEMDecode, ...), trims, copies and Val
// with ErrorString, the string hashes with the symbol conversions, and the character classes
// with case conversion, substrings, single characters and in-place edits, searching and
// replacing, and comparison and matching.
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> TextCodeSysfuncTable();
std::span<SysfuncRecord> TrimSysfuncTable();
std::span<SysfuncRecord> SymbolSysfuncTable();
std::span<SysfuncRecord> CaseSysfuncTable();
std::span<SysfuncRecord> SubstrSysfuncTable();
std::span<SysfuncRecord> SearchSysfuncTable();
std::span<SysfuncRecord> CompareSysfuncTable();
