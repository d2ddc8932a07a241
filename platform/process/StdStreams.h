#pragma once

#include <cstdint>

// The three standard descriptors of a command-line program.
namespace platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the program
// opens later takes its number and receives what is printed. Returns a bit (1 << fd) for each
// descriptor that was closed.
uint32_t FillStandardDescriptors();

// Ends a command-line program that has closed its stores and files: the standard streams and
// every open C stream are flushed, and the process ends without running the destructors of the
// program's static objects. Freeing memory the system takes back anyway touches code and data
// all over the program and cost a short run a good part of its time. A build that checks for
// leaks runs them, as its check needs the ordinary exit.
[[noreturn]] void EndProgram(int nExitCode);

}  // namespace platform
