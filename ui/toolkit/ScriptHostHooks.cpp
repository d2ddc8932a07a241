/*
 * Routes script calls either to an installed hook or, member by member, to the real runtime and
 * source store. Each function asks for its hook first and uses the real one only when the member
 * is unset, so a partly filled set replaces just those calls. The choice depends on the hook being
 * present, not on its answer: a hook returning 0 or false is final.
 */
#include "ui/toolkit/ScriptHostHooks.h"

#include "base/HookSet.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/RunTimeText.h"

namespace {
CHookSet<CScriptHostHooks> g_set;
}

CScriptHostHooks SetScriptHostHooks(CScriptHostHooks hooks) { return g_set.Set(std::move(hooks)); }

int ScriptCallFunction(uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs) {
    if (auto fn = g_set.Member(&CScriptHostHooks::m_fnCallFunction))
        return fn(nAtom, result, nArgs, pArgs);
    // The fallback runs on the calling thread's runtime thread; a hook isn't given that thread as
    // an argument.
    return SimCallFunction(nAtom, result, nArgs, pArgs, CurrentRuntimeThread());
}

void ScriptRunFunction(uint32_t nAtom, CPoly& result) {
    if (auto fn = g_set.Member(&CScriptHostHooks::m_fnRunFunction)) return fn(nAtom, result);
    SimRunFunction(nAtom, result);
}

bool ScriptIsSource(uint32_t nKind, uint32_t nAtom, const char* pszClass) {
    if (auto fn = g_set.Member(&CScriptHostHooks::m_fnIsSource)) return fn(nKind, nAtom, pszClass);
    // Holding the shared pointer keeps the store alive for the whole query, even if the program's
    // store is released meanwhile.
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    return pStore && pStore->IsSource(nKind, nAtom, pszClass) != 0;
}

int64_t ScriptExecStringOnThread(const char* pChars, uint32_t nLength) {
    if (auto fn = g_set.Member(&CScriptHostHooks::m_fnExecStringOnThread))
        return fn(pChars, nLength);
    return ExecStringOnThread(pChars, nLength);
}
