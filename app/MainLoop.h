#pragma once

#include <functional>

#include "platform/threads/TaskQueue.h"

// What the main thread's event loop does with a task that throws, apart from the display: the
// crash reporter sees it first, then one trace line "C MainQueue 0x%x\n" names its message, and
// the loop goes on with the next task.
void GuardTaskQueue(platform::CTaskQueue& queue, std::function<void(const char*)> log = {});
