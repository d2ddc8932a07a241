/*
 * Keeps one error code per thread, zero until that thread sets one.
 */
#include "platform/LastError.h"

namespace platform {

namespace {
thread_local uint32_t t_nLastError = 0;
}

uint32_t GetLastError() { return t_nLastError; }
void SetLastError(uint32_t nError) { t_nLastError = nError; }

}  // namespace platform
