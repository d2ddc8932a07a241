#pragma once

// SPrintF: script values formatted by a printf-style format.
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> FormatSysfuncTable();
