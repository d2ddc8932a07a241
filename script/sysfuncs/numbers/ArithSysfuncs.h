#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The arithmetic system functions that run as instructions of the machine: RoL and Exp.
std::span<SysfuncRecord> ArithSysfuncTable();
