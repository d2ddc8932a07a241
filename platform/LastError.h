#pragma once

#include <cstdint>

namespace platform {

// The calling thread's last error code, as the system functions report it to scripts.
uint32_t GetLastError();
void SetLastError(uint32_t nError);

}  // namespace platform
