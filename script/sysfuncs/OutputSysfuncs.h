#pragma once

// The script console's least form: Out and OutAdd write one output line each. The log view and
// the source editor's console take the lines once they exist (through the output hook); until
// then a line goes to standard output, which is what the trolm tool shows.
#include <functional>
#include <span>
#include <string>

#include "script/sysfuncs/Sysfunc.h"

// Out: the texts of its arguments joined by one blank; OutAdd: joined without separation. Each
// a head record for no argument, then one argument, then any number.
std::span<SysfuncRecord> OutputSysfuncTable();

// Receives each output line (without a line end); null: standard output.
using ScriptOutputHook = std::function<void(const std::string& strLine)>;
ScriptOutputHook SetScriptOutputHook(ScriptOutputHook fnHook);
