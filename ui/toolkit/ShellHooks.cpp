/*
 * Passes requests from lower layers to the application shell through one replaceable hook set.
 * Notifications do nothing while their hook is unset, and queries answer false or 0, which callers
 * read as no view or key not used.
 */
#include "ui/toolkit/ShellHooks.h"

#include "base/HookSet.h"

namespace {
CHookSet<CViewShellHooks> g_set;
}

CViewShellHooks SetViewShellHooks(CViewShellHooks hooks) { return g_set.Set(std::move(hooks)); }

bool ShellViewExists() { return g_set.Call(&CViewShellHooks::m_fnViewExists, false); }

int ShellHandleAltKey(uint32_t nKey, uint32_t nFlags) {
    return g_set.Call(&CViewShellHooks::m_fnHandleAltKey, 0, nKey, nFlags);
}

void ShellOnFunctionKey(int32_t nKey) { g_set.Run(&CViewShellHooks::m_fnOnFunctionKey, nKey); }

// While the hook is unset the answer is false and x and y keep their client values, so test the
// answer before using them as screen coordinates.
bool ShellClientToScreen(int32_t& x, int32_t& y) {
    return g_set.Call(&CViewShellHooks::m_fnClientToScreen, false, x, y);
}

void SetProjectionFrustum(const std::array<double, 6>& frustum, int32_t nFlag) {
    g_set.Run(&CViewShellHooks::m_fnSetProjectionFrustum, frustum, nFlag);
}

void FreePaneBackground() { g_set.Run(&CViewShellHooks::m_fnFreePaneBackground); }
void ShellBeforeStyleLoad() { g_set.Run(&CViewShellHooks::m_fnBeforeStyleLoad); }
void ShellAfterStyleLoad() { g_set.Run(&CViewShellHooks::m_fnAfterStyleLoad); }

void ShellSetPendingHandOver(CPolyGroup* pThing, CActor* pActor) {
    g_set.Run(&CViewShellHooks::m_fnSetPendingHandOver, pThing, pActor);
}

void ShellStartChatEntry(const std::string& strText, int32_t nCaret, int32_t nLimit) {
    g_set.Run(&CViewShellHooks::m_fnStartChatEntry, strText, nCaret, nLimit);
}

// Lets a caller choose between the shell's processor and another one up front. The answer of
// ShellProcessRoomDescription can't settle that, as its 0 may come from an unset hook or from the
// processor itself.
bool ShellHasRoomDescriptionProcessor() {
    return bool(g_set.Member(&CViewShellHooks::m_fnProcessRoomDescription));
}

int ShellProcessRoomDescription(const std::string& strFile, const std::string& strPath,
                                bool bRecalcShadows, bool bRebuildCurrent) {
    return g_set.Call(&CViewShellHooks::m_fnProcessRoomDescription, 0, strFile, strPath,
                      bRecalcShadows, bRebuildCurrent);
}

void ShellRegisterPlace(uint32_t nPlaceAtom, const std::string& strRoom) {
    g_set.Run(&CViewShellHooks::m_fnRegisterPlace, nPlaceAtom, strRoom);
}
