#pragma once

// What the source editor offers those below it beside its open request (SimError.h): a new,
// empty editor window. The editor installs it at start-up; without it nothing opens.
#include <functional>

using SrcEditNewWindowHook = std::function<void()>;
SrcEditNewWindowHook SetSrcEditNewWindowHook(SrcEditNewWindowHook fnHook);
// Asks for a new editor window; false when no editor installed the hook.
bool OpenNewSrcEditWindow();
