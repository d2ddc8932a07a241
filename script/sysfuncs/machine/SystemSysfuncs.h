#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The rows that answer what the host gives in place of the platform's own calls (drives, sound
// devices, language, version, last error, process and thread ids), the descriptions of the
// system functions themselves, the store's function and class lists, and IsRecursive.
std::span<SysfuncRecord> SystemSysfuncTable();
