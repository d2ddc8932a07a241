#pragma once

// Compiled code as script values: code handles (CODE_HANDLE) from text and from FUNCTIONs, their
// capability flags and string constants, threads started on them, and the compilation and
// storing of sources (StringExecThread, StringCompile, CodeFree, CodeFlags, GetCode,
// GetStrings, CodeExecThread, CompileStoreFunction, ImportSource).
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> CodeHandleSysfuncTable();
