#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// The joystick devices the host offers: the entries "js" followed by digits in the input-device
// folder (/dev/input by default). 0 when the folder is missing or cannot be read.
uint32_t JoystickCount(const std::filesystem::path& folder = "/dev/input");

}  // namespace platform
