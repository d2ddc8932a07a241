#include "script/runtime/RuntimeThread.h"

#include "script/runtime/AllocatedStrings.h"

// Every thread's values may name a freed allocated string, so each takes part in its release.
RuntimeThread::RuntimeThread() { AllocatedStringsThreadStart(*this); }
RuntimeThread::~RuntimeThread() { AllocatedStringsThreadEnd(*this); }

RuntimeThread& CurrentRuntimeThread() {
    thread_local RuntimeThread thread;
    return thread;
}
