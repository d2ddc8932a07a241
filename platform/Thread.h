#pragma once

#include <cstdint>

namespace platform {

// The kernel's id of the calling thread (never 0).
uint32_t CurrentThreadId();
// The application records its main thread once at start-up; until then the main thread is the
// one that first asked.
void SetMainThreadId(uint32_t nId);
uint32_t MainThreadId();
bool IsMainThread();

}  // namespace platform
