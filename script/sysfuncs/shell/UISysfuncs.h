#pragma once

// The user-interface functions of scripts: tool windows, standard dialogs, menu commands,
// user-interface switches, style and balloon colours, actor pick menus, showcase types and the
// highlight window. Their module state is read by the menu bar, the shell and the scene.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "script/runtime/FixedSymbols.h"
#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> UISysfuncTable();
std::span<FixedSymbolRecord> UIConstants();
// The sprite panel's six functions and their PNI_ constants, registered with the table above.
std::span<SysfuncRecord> PanelSysfuncTable();
std::span<FixedSymbolRecord> PanelConstants();

// The five inactive switches (UII_PANEL_INACTIVE ... UII_SCENE_INACTIVE) and the warning
// routine for clicks on inactive parts.
struct CUIInactive {
    bool m_bPanel = false;
    bool m_bChatButton = false;
    bool m_bScope = false;
    bool m_bMenu = false;
    bool m_bScene = false;
    uint32_t m_nWarnFunc = 0;
};
const CUIInactive& UIInactive();

// The renderer saves each frame as "%sSCENE%04d.BMP" in the folder (ending in a backslash)
// while recording is on, counting up.
struct CFrameRecording {
    std::string m_strFolder;
    int32_t m_nCounter = 0;
    bool m_bOn = false;
};
CFrameRecording& FrameRecording();

// Balloon colour schemes 0 to 15: text and box colours (red in the low byte).
inline constexpr int32_t kBalloonColors = 16;
uint32_t BalloonTextColor(int32_t nScheme);
uint32_t BalloonBoxColor(int32_t nScheme);

// The showcase types, index = the number UIAddShowcaseType answered.
const std::vector<std::string>& ShowcaseTypeNames();
const std::vector<std::string>& ShowcaseTypePaths();

// Sets the style names to "?", registers the table and the constants, runs the panel
// functions' registration and answers its result (1 without a shell).
int UIFuncInit();
// Empties the pin-picture map, destroys the highlight windows, runs the panel exit.
int UIFuncExit();
// The main frame's menu commands pass here first: nothing to do.
int UIMenuCommandHook(int32_t nCommand);
