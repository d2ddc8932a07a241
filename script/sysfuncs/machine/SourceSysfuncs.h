#pragma once

// The source store for scripts: reading, testing, deleting and copying sources, exporting and
// deleting them in bulk, compiling everything or dropping what was compiled, and opening the
// source editor (RetrieveSource, IsSource, DeleteSource, CopySource, RaiseEditor and its short
// name Ed, SaveAllSources, DeleteAllSources, RefreshAll, ProvideAll, ProvideAllFunctions,
// ProvideAllClasses, ProvideClass).
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> SourceSysfuncTable();
