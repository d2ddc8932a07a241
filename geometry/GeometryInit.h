#pragma once

// The geometry's start: installs what the lower subsystems reach it through (the vector
// functions' hook set of the system-function layer, the store container's mesh reader). Runs on the main thread before scripts.
void GeometryInit();
// Removes the set again.
void GeometryExit();
