#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The vector functions that need the geometry's rotations and angle tables: VMoveAround,
// VCalcXRotate and VPolar. They reach the geometry through its port (base/ports/GeometryPort.h);
// without it they answer 0 or the zero vector and write one trace line.
std::span<SysfuncRecord> VectorGeometrySysfuncTable();
// Lets the next call without the geometry write its trace line again; the geometry's start and
// end call it.
void RearmGeometryMissingTrace();
