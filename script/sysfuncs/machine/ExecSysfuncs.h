#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The code-execution functions that run as instructions of the machine: CodeExec, StringExec,
// FunctionExec and ExecSelfMethod.
std::span<SysfuncRecord> ExecSysfuncTable();
