#pragma once

#include <span>
#include <string>
#include <vector>

#include "script/runtime/FixedSymbols.h"
#include "script/sysfuncs/core/Sysfunc.h"

// The two general tables: the system functions of no particular module of the world. Their rows
// are named here in table order; each family's module supplies the records.

// The names of general table A or B in table order (GeneralA or GeneralB).
std::span<const char* const> GeneralTableNames(ESysfuncCheckedTable which);
// The rows of both tables whose family supplies no record yet, in table order.
std::vector<std::string> GeneralTableMissingRows();
// Registers table A, then table B, each in table order, as the checked general tables; then the
// records of the family modules that neither table names.
void RegisterGeneralTables();
// The named constants registered with the general tables, in their order.
std::span<FixedSymbolRecord> GeneralConstants();
