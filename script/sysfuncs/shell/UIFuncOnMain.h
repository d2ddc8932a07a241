#pragma once

// The user-interface functions reach the toolkit, the shell, the spaces and the actors through
// their ports (the records they exchange are in base/ports/UIFuncTypes.h). Windows belong to the
// main thread: the functions call every member there, waiting from other threads.
#include <functional>

#include "base/ports/UIFuncTypes.h"

// Runs fn on the main thread: at once there, else sent through the main queue and waited for;
// false when the queue was closed by the shut-down and fn did not run.
bool UIFuncRunOnMain(const std::function<void()>& fn);
