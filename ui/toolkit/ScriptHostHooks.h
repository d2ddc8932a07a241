#pragma once

// The script calls of the toolkit, the geometry and the rooms: a FUNCTION by atom with
// arguments or without, whether the source store holds a FUNCTION, and a text started on a
// thread of its own. Unlike the other sets each unset member goes to the real runtime, source
// store and run-time text; tests of doors, triggers and links install a fake to record instead
// of compiling scripts.
#include <cstdint>
#include <functional>

#include "script/runtime/Poly.h"

// The source store's kind of a FUNCTION.
inline constexpr uint32_t kSourceFunction = 2;

struct CScriptHostHooks {
    // SimCallFunction on the calling thread's machine: 1 when the routine ran to its end.
    std::function<int(uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs)>
        m_fnCallFunction;
    // SimRunFunction: no arguments; a missing routine is reported and answers NIL.
    std::function<void(uint32_t nAtom, CPoly& result)> m_fnRunFunction;
    // CAkasha::IsSource of the program's store.
    std::function<bool(uint32_t nKind, uint32_t nAtom, const char* pszClass)> m_fnIsSource;
    // The new thread's handle, 0 when nothing started.
    std::function<int64_t(const char* pChars, uint32_t nLength)> m_fnExecStringOnThread;
};

CScriptHostHooks SetScriptHostHooks(CScriptHostHooks hooks);

int ScriptCallFunction(uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs);
void ScriptRunFunction(uint32_t nAtom, CPoly& result);
// False while there is no store.
bool ScriptIsSource(uint32_t nKind, uint32_t nAtom, const char* pszClass = nullptr);
int64_t ScriptExecStringOnThread(const char* pChars, uint32_t nLength);
