#pragma once

// The start of the compiler's fuzz targets: the symbol tables once per process, and reports
// logged (the trace log is off) and answered, never shown.
#include <cstdlib>

#include "base/errors/AppException.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/FixedSymbols.h"

// True on the first call only, the one that started the tables.
inline bool StartCompilerOnce() {
    static bool bStarted = false;
    if (bStarted) return false;
    bStarted = true;
    ZombieMode = 1;
    ShowInternal = 1;
    if (!SymbolsInit() || !FixedSymbolsInit()) abort();
    return true;
}
