#pragma once

// Compound-file storages and streams for scripts. A STORAGE or STREAM POINTER names a
// platform::CStorage or platform::CStream in the handle table, looked up with its class on every
// use, so a forged, released or foreign handle never reaches an object: the function answers its
// failure value. A failure to make one gives the null handle (value and class 0).
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The records of the storage and stream rows of the graphics-device table.
std::span<SysfuncRecord> StorageSysfuncTable();
// Binds the texts "Stream '%s'" and "Storage '%s'" (the element's name) to the two classes.
void RegisterStorageDescribers();
