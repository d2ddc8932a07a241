#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The joystick functions: positions, point of view, buttons and capabilities of the sticks the
// host offers (platform/media/Joystick.h).
std::span<SysfuncRecord> JoystickSysfuncTable();
