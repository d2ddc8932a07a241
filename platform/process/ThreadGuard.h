#pragma once

#include "platform/process/FaultHandler.h"

namespace platform {

// What every thread the program starts holds for its life, at the host layer: an alternate
// signal stack (so that even a stack overflow on it is reported) and its stack's bounds for the
// crash report's stack walk. Made and destroyed on the same thread.
class CThreadGuard {
public:
    CThreadGuard();
    ~CThreadGuard();
    CThreadGuard(const CThreadGuard&) = delete;
    CThreadGuard& operator=(const CThreadGuard&) = delete;

private:
    CAltSignalStack m_altStack;
};

}  // namespace platform
