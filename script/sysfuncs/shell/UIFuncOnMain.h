#pragma once

// The user-interface functions reach the toolkit, the shell, the spaces and the actors through
// their ports (the records they exchange are in base/ports/UIFuncTypes.h). Windows belong to the
// main thread: the functions call every member there, waiting from other threads.
#include <cstdint>
#include <functional>

#include "base/ports/UIFuncTypes.h"
#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"

// Runs fn on the main thread: at once there, else sent through the main queue and waited for;
// false when the queue was closed by the shut-down and fn did not run.
bool UIFuncRunOnMain(const std::function<void()>& fn);

// A system function that touches the frame or the texture manager, run on the main thread: the
// calling script thread waits, so the rasteriser never reads pixels a script is freeing. Nil
// when the program is ending and the handler did not run.
template <SysfuncHandler Handler>
CPoly OnMainThread(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CPoly result = CPoly::Nil();
    UIFuncRunOnMain([&] { result = Handler(thread, pArgs, nArgs); });
    return result;
}
