#pragma once

// The compile-time folders of the system functions that have a run-time handler. A folder is
// attached to its record by name (and, for an overload, by its maximum argument count) when the
// record is registered, so a family's row gets its folder whenever it arrives.
#include <cstdint>

#include "script/sysfuncs/core/Sysfunc.h"

// The folder for the record of this name and maximum argument count, or null.
SysfuncFolder SysfuncFolderFor(const char* pszName, uint8_t nMaxArgs);

// The stored degree tables: sin and tan of whole degrees 0 to 90 (tan 90 stored as 0).
double DegreeSine(uint32_t nDegrees);
double DegreeTangent(uint32_t nDegrees);
// SinD, CosD, TanD and CotD of whole degrees through the tables.
double SinDegrees(int32_t nDegrees);
double CosDegrees(int32_t nDegrees);
double TanDegrees(int32_t nDegrees);
double CotDegrees(int32_t nDegrees);
