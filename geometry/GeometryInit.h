#pragma once

// The geometry's start: installs what the lower subsystems reach it through (its port, which
// the vector functions of the scripts use, and the store container's mesh reader). Runs on the main
// thread before scripts.
void GeometryInit();
// Removes them again.
void GeometryExit();
