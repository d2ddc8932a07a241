#pragma once

// The graphics-device module GDCall: its table of system functions (texture drawing and compound-
// file storages and streams), its named constants and the handle classes of its drawing objects.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "script/runtime/FixedSymbols.h"
#include "script/sysfuncs/core/Sysfunc.h"

// The names of the module's table in table order.
std::span<const char* const> GDTableNames();
// The rows whose family supplies no record yet, in table order.
std::vector<std::string> GDTableMissingRows();
// The named constants, in their order.
std::span<FixedSymbolRecord> GDConstants();
// The class atoms of device contexts and drawing objects, interned by GDCallInit (0 before).
uint32_t GDAtomHDC();
uint32_t GDAtomHGDIOBJ();

// Registers the table's records in table order, the constants, the two class atoms and the
// describers of storage and stream handles. After SyscallInit; returns 1.
int GDCallInit();
int GDCallExit();
