#include "ui/toolkit/PopupMenuHooks.h"

#include "base/HookSet.h"

namespace {
CHookSet<CPopupMenuHooks> g_set;
}

CPopupMenuHooks SetPopupMenuHooks(CPopupMenuHooks hooks) { return g_set.Set(std::move(hooks)); }

int PopupMenuEndCapture() { return g_set.Call(&CPopupMenuHooks::m_fnEndCapture, 0); }

int PopupMenuBegin(CMenuCommandTarget* pTarget, int32_t nMode) {
    return g_set.Call(&CPopupMenuHooks::m_fnBegin, 0, pTarget, nMode);
}

void PopupMenuAddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey, bool bChecked) {
    g_set.Run(&CPopupMenuHooks::m_fnAddItemRes, nString, nCommand, bGrey, bChecked);
}

int PopupMenuTrack(int32_t x, int32_t y) { return g_set.Call(&CPopupMenuHooks::m_fnTrack, 0, x, y); }
