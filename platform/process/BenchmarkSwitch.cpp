/*
 * Reads the switch afresh at each call; any other text, even "no", counts as set.
 */
#include "platform/process/BenchmarkSwitch.h"

#include <cstdlib>
#include <cstring>

namespace platform {

bool FirstIdleExitRequested() {
    const char* pszValue = std::getenv(kFirstIdleExitVariable);
    return pszValue && *pszValue && std::strcmp(pszValue, "0") != 0;
}

}  // namespace platform
