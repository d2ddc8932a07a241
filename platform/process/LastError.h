#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The calling thread's last error code, as the system functions report it to scripts.
uint32_t GetLastError();
void SetLastError(uint32_t nError);

// The system error code (the original platform's numbering, which scripts and reports show) of
// a host errno value. Errors without a closer match become 31, a general failure.
uint32_t SystemErrorFromErrno(int nErrno);
// The message text of a system error code, one sentence without a line end; empty for a code
// the layer never produces.
std::string SystemErrorText(uint32_t nCode);

}  // namespace platform
