#include "ui/toolkit/ShellHooks.h"

#include "base/HookSet.h"

namespace {
CHookSet<CShellHooks> g_set;
}

CShellHooks SetShellHooks(CShellHooks hooks) { return g_set.Set(std::move(hooks)); }

bool ShellViewExists() { return g_set.Call(&CShellHooks::m_fnViewExists, false); }

int ShellHandleAltKey(uint32_t nKey, uint32_t nFlags) {
    return g_set.Call(&CShellHooks::m_fnHandleAltKey, 0, nKey, nFlags);
}

void ShellOnFunctionKey(int32_t nKey) { g_set.Run(&CShellHooks::m_fnOnFunctionKey, nKey); }

bool ShellClientToScreen(int32_t& x, int32_t& y) {
    return g_set.Call(&CShellHooks::m_fnClientToScreen, false, x, y);
}

void SetProjectionFrustum(const std::array<double, 6>& frustum, int32_t nFlag) {
    g_set.Run(&CShellHooks::m_fnSetProjectionFrustum, frustum, nFlag);
}

void FreePaneBackground() { g_set.Run(&CShellHooks::m_fnFreePaneBackground); }
void ShellBeforeStyleLoad() { g_set.Run(&CShellHooks::m_fnBeforeStyleLoad); }
void ShellAfterStyleLoad() { g_set.Run(&CShellHooks::m_fnAfterStyleLoad); }
