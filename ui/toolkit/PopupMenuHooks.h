#pragma once

// What the toolkit and the rooms need of the script popup-menu host, whose window comes with
// the system functions' menus. The host installs the set at start-up; until then no menu can be
// started and there is no capture to end.
#include <cstdint>
#include <functional>

// An object whose popup menu reports the chosen command back to it.
class CMenuCommandTarget {
public:
    virtual ~CMenuCommandTarget() = default;
    virtual int OnMenuCommand(uint32_t nCommand) = 0;
};

struct CPopupMenuHooks {
    // Releases the mouse capture and closes an open script popup menu; 1.
    std::function<int()> m_fnEndCapture;
    // Starts a menu whose command goes to pTarget; 0 when none can be started.
    std::function<int(CMenuCommandTarget* pTarget, int32_t nMode)> m_fnBegin;
    // An item with the text of string resource nString ("#%d" when missing).
    std::function<void(uint32_t nString, uint32_t nCommand, bool bGrey, bool bChecked)>
        m_fnAddItemRes;
    // Shows the menu at a screen point; what the menu answers.
    std::function<int(int32_t x, int32_t y)> m_fnTrack;
};

CPopupMenuHooks SetPopupMenuHooks(CPopupMenuHooks hooks);

int PopupMenuEndCapture();
int PopupMenuBegin(CMenuCommandTarget* pTarget, int32_t nMode);
void PopupMenuAddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey, bool bChecked);
int PopupMenuTrack(int32_t x, int32_t y);
