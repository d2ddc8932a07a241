#pragma once

// SPrintF: script values formatted by a printf-style format.
#include <span>

#include "script/sysfuncs/Sysfunc.h"

std::span<SysfuncRecord> FormatSysfuncTable();
