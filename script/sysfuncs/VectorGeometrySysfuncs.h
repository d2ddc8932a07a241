#pragma once

#include <span>

#include "script/sysfuncs/Sysfunc.h"

// The vector functions that need the geometry's rotations and angle tables: VMoveAround,
// VCalcXRotate and VPolar. They reach the geometry through CGeometryHooks (GeometryHooks.h).
std::span<SysfuncRecord> VectorGeometrySysfuncTable();
