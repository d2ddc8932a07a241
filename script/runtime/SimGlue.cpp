/*
 * Two independent helpers: one turns an instance's class name into an atom through the installed
 * routine hooks, the other counts a string's characters.
 */
#include "script/runtime/SimGlue.h"

#include <cstring>
#include <string>

#include "script/runtime/AtomTable.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimInternal.h"

uint32_t TraceClassAtom(const CPoly& instance) {
    if (instance.m_nTag != kPolyInstance) return 0;
    const CRoutineHooks& hooks = sim::RoutineHooks();
    if (!hooks.m_fnClassName) return 0;
    std::string strName = hooks.m_fnClassName(instance);
    // An empty name gives 0 and adds nothing to Symbols.
    return strName.empty() ? 0 : Symbols.Add(strName.c_str(), uint32_t(strName.size()));
}

CPoly PSZLen(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    // The count is tested first, so pArgs[0] is not read without an argument; extra arguments are
    // ignored.
    if (nArgs < 1 || pArgs[0].m_nTag != kPolyString) {
        static const uint32_t kMasks[] = {kPolyString};
        CArgCheck check;
        check.m_pszName = "PSZLen";
        check.m_pMasks = kMasks;
        check.m_nMasks = 1;
        check.m_nResult = kPSZLenResult;
        return ArgErrorExit(thread, check, pArgs, nArgs);
    }
    // Every string keeps a NUL behind its characters; a zeroed STRING has none at all.
    const char* pChars = pArgs[0].Chars();
    // strlen must not get a null pointer, hence the test; the characters A, B, NUL, C give 2.
    return CPoly::Int(pChars ? int32_t(std::strlen(pChars)) : 0);
}
