#include "script/runtime/RuntimeThread.h"

RuntimeThread& CurrentRuntimeThread() {
    thread_local RuntimeThread thread;
    return thread;
}
