#pragma once

#include <cstdint>

// The three standard descriptors of a command-line program.
namespace platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the program
// opens later takes its number and receives what is printed. Returns a bit (1 << fd) for each
// descriptor that was closed.
uint32_t FillStandardDescriptors();

}  // namespace platform
