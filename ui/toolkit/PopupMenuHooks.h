#pragma once

// What the toolkit, the geometry and the rooms need of the popup-menu host of the system
// functions. InstallPopupMenuHost puts the host behind the set at start-up; until then no menu
// can be started and there is no capture to end.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "script/sysfuncs/PopupMenuHost.h"
#include "script/sysfuncs/PopupMenuSink.h"

// An object whose popup menu reports the chosen command back to it.
using CMenuCommandTarget = CPopupMenuSink;

struct CPopupMenuHooks {
    // Releases the mouse capture and closes an open script popup menu; 1.
    std::function<int()> m_fnEndCapture;
    // Starts a menu whose command goes to pTarget; 0 when none can be started.
    std::function<int(CMenuCommandTarget* pTarget, int32_t nMode)> m_fnBegin;
    // An item with the text of string resource nString ("#%d" when missing).
    std::function<void(uint32_t nString, uint32_t nCommand, bool bGrey, bool bChecked)>
        m_fnAddItemRes;
    // Shows the menu at a screen point; what the menu answers. The host's answer is 1 for a
    // shown menu; the choice reaches the target from the main queue afterwards.
    std::function<int(int32_t x, int32_t y)> m_fnTrack;
    // An item of its own text, a separator, and a sub-menu: the items added between its begin
    // and its end go into it, which gets the caption of string resource nCaption.
    std::function<void(const std::string& strText, uint32_t nCommand, bool bGrey, bool bChecked)>
        m_fnAddItem;
    std::function<void()> m_fnAddSeparator;
    std::function<void()> m_fnBeginSubMenu;
    std::function<void(uint32_t nCaption)> m_fnEndSubMenu;
    // Shows a script-defined menu at a screen point instead of the one built; 1 when shown.
    std::function<int(const std::vector<CScriptMenuRecord>& records, int32_t x, int32_t y)>
        m_fnTrackList;
};

CPopupMenuHooks SetPopupMenuHooks(CPopupMenuHooks hooks);

int PopupMenuEndCapture();
int PopupMenuBegin(CMenuCommandTarget* pTarget, int32_t nMode);
void PopupMenuAddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey, bool bChecked);
int PopupMenuTrack(int32_t x, int32_t y);
void PopupMenuAddItem(const std::string& strText, uint32_t nCommand, bool bGrey, bool bChecked);
void PopupMenuAddSeparator();
void PopupMenuBeginSubMenu();
void PopupMenuEndSubMenu(uint32_t nCaption);
int PopupMenuTrackList(const std::vector<CScriptMenuRecord>& records, int32_t x, int32_t y);

// Installs the program-wide popup-menu host (PopupMenuHostInit) behind the set: nMode is its
// sink kind. Answers the set it replaced.
CPopupMenuHooks InstallPopupMenuHost();
