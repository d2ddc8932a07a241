#pragma once

// Linked into a test program, CountingAllocator.cpp replaces the global operator new and keeps
// the largest request, so that a test can show that a size read from a file was checked before
// anything was allocated by it. Set it to 0 before the code under test runs.
#include <atomic>
#include <cstddef>

namespace basetest {
extern std::atomic<size_t> g_nLargestAllocation;
}  // namespace basetest
