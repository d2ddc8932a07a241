/*
 * Forwards popup-menu calls to a replaceable hook set, and can fill that set with functions that
 * drive the script system's menu host. A menu is built up over several calls: begin it, add items,
 * separators and sub-menus, then track it. The calls carry no menu handle, so the menu being built
 * is state behind the hooks, and the order of calls decides where an item lands.
 */
#include "ui/toolkit/PopupMenuHooks.h"

#include "base/HookSet.h"
#include "script/sysfuncs/PopupMenuHost.h"

namespace {
CHookSet<CPopupMenuHooks> g_set;
}

CPopupMenuHooks SetPopupMenuHooks(CPopupMenuHooks hooks) { return g_set.Set(std::move(hooks)); }

int PopupMenuEndCapture() { return g_set.Call(&CPopupMenuHooks::m_fnEndCapture, 0); }

// Callers should go on to add items only after a non-zero answer; 0 is also what an unset hook or
// an absent host gives.
int PopupMenuBegin(CMenuCommandTarget* pTarget, int32_t nMode) {
    return g_set.Call(&CPopupMenuHooks::m_fnBegin, 0, pTarget, nMode);
}

void PopupMenuAddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey, bool bChecked) {
    g_set.Run(&CPopupMenuHooks::m_fnAddItemRes, nString, nCommand, bGrey, bChecked);
}

int PopupMenuTrack(int32_t x, int32_t y) { return g_set.Call(&CPopupMenuHooks::m_fnTrack, 0, x, y); }

void PopupMenuAddItem(const std::string& strText, uint32_t nCommand, bool bGrey, bool bChecked) {
    g_set.Run(&CPopupMenuHooks::m_fnAddItem, strText, nCommand, bGrey, bChecked);
}

void PopupMenuAddSeparator() { g_set.Run(&CPopupMenuHooks::m_fnAddSeparator); }

void PopupMenuBeginSubMenu() { g_set.Run(&CPopupMenuHooks::m_fnBeginSubMenu); }

// The caption comes with the end call, not the begin: begin, add two items, then end with nCaption
// puts both items under that caption.
void PopupMenuEndSubMenu(uint32_t nCaption) {
    g_set.Run(&CPopupMenuHooks::m_fnEndSubMenu, nCaption);
}

int PopupMenuTrackList(const std::vector<CScriptMenuRecord>& records, int32_t x, int32_t y) {
    return g_set.Call(&CPopupMenuHooks::m_fnTrackList, 0, records, x, y);
}

// Fills each member of the set, so the fallbacks in the functions above no longer apply; the
// lambdas repeat them, answering 0 or doing nothing while there is no host.
CPopupMenuHooks InstallPopupMenuHost() {
    // The host is looked up at each call: it may be made or gone after the install.
    CPopupMenuHooks hooks;
    hooks.m_fnEndCapture = [] { return PopupMenuHost() ? PopupMenuHost()->EndCapture() : 0; };
    // The host takes the mode first and the target second, the reverse of the hook's order.
    hooks.m_fnBegin = [](CMenuCommandTarget* pTarget, int32_t nMode) {
        return PopupMenuHost() ? PopupMenuHost()->Begin(nMode, pTarget) : 0;
    };
    hooks.m_fnAddItemRes = [](uint32_t nString, uint32_t nCommand, bool bGrey, bool bChecked) {
        if (PopupMenuHost()) PopupMenuHost()->AddItemRes(nString, nCommand, bGrey, bChecked);
    };
    hooks.m_fnTrack = [](int32_t x, int32_t y) {
        return PopupMenuHost() ? PopupMenuHost()->Track(0, x, y) : 0;
    };
    hooks.m_fnAddItem = [](const std::string& strText, uint32_t nCommand, bool bGrey,
                           bool bChecked) {
        if (PopupMenuHost()) PopupMenuHost()->AddItem(strText, nCommand, bGrey, bChecked);
    };
    hooks.m_fnAddSeparator = [] {
        if (PopupMenuHost()) PopupMenuHost()->AddSeparator();
    };
    hooks.m_fnBeginSubMenu = [] {
        if (PopupMenuHost()) PopupMenuHost()->BeginSubMenu();
    };
    hooks.m_fnEndSubMenu = [](uint32_t nCaption) {
        if (PopupMenuHost()) PopupMenuHost()->EndSubMenu(nCaption);
    };
    // The records come before the host's extra 0 argument here, while Track takes that 0 first.
    hooks.m_fnTrackList = [](const std::vector<CScriptMenuRecord>& records, int32_t x,
                             int32_t y) {
        return PopupMenuHost() ? PopupMenuHost()->TrackList(records, 0, x, y) : 0;
    };
    return SetPopupMenuHooks(std::move(hooks));
}
