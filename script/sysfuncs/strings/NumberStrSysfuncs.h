#pragma once

// Numbers and symbols to text: Str with its width and decimal overloads, StrTrim, NumLen and
// SymbolLen.
#include <span>
#include <string>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> NumberStrSysfuncTable();

// The text of the one-argument Str of an INT or a REAL (what NumLen measures).
std::string NumberText(const CPoly& number);
