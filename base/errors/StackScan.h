#pragma once

#include <cstdint>

#include "base/errors/AppException.h"

// The stack walk of the crash report. Async-signal-safe when bInSignal is set.

// Fills the record's stack codes: from nSp up, every 64-bit word that is above 0x1024 and
// points into executable code that the module table resolves, at most kMaxStackCodes. The
// scan stays within the thread's stack; outside a signal handler it records the bounds of a
// thread that has none yet.
void CaptureStackCodes(CExceptionRecord& record, uintptr_t nSp, bool bInSignal);
