/*
 * Records the thread's stack bounds on construction and clears them on destruction.
 */
#include "platform/process/ThreadGuard.h"

#include "platform/process/StackMemory.h"

namespace platform {

CThreadGuard::CThreadGuard() { RecordThreadStack(); }

CThreadGuard::~CThreadGuard() { ForgetThreadStack(); }

}  // namespace platform
