#pragma once

// The script console: Out, QOut, OutAdd and OwnerOut write one output line each to the chat and
// log view (through its hooks, ShellHooks.h), and Out, QOut and OutAdd also to the source
// editor's console; without a log view the line goes to the trace log.
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// Out, QOut and OutAdd: a head record for no argument, then one argument, then any number;
// OwnerOut takes any number.
std::span<SysfuncRecord> OutputSysfuncTable();

// An output line holds at most this many characters; a longer one is cut and ends with ">".
inline constexpr size_t kOutputLineMax = 443;
// The log view's entry kinds of the output functions.
inline constexpr int32_t kOutEntryKind = 4;
inline constexpr int32_t kOwnerOutEntryKind = 1;

// The one-value form of Out, for native callers (the source editor's CALL result).
void OutValue(const CPoly& value);
