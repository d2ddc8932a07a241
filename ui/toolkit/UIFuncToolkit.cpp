/*
 * Puts the toolkit's six members into the shared hook set of the user-interface functions and
 * takes them out again. Both ways copy the current set, change those members and store the copy,
 * so other owners' hooks pass through unchanged. A member added to one side must also go into
 * SetToolkitMembers, or it is neither installed nor restored.
 */
#include "ui/toolkit/UIFuncToolkit.h"

#include <utility>

#include "script/sysfuncs/UIFuncHooks.h"
#include "ui/toolkit/ProblemDlg.h"
#include "ui/toolkit/UIStyle.h"

namespace {

// Set apart so that a removal leaves the other owners' members alone.
void SetToolkitMembers(CUIFuncHooks& hooks, const CUIFuncHooks& from) {
    hooks.m_fnSetStyleNames = from.m_fnSetStyleNames;
    hooks.m_fnLoadStyle = from.m_fnLoadStyle;
    hooks.m_fnGetStyleColor = from.m_fnGetStyleColor;
    hooks.m_fnPutStyleColor = from.m_fnPutStyleColor;
    hooks.m_fnFreePinPictures = from.m_fnFreePinPictures;
    hooks.m_fnProblemDlg = from.m_fnProblemDlg;
}

// The six members found at install time; the rest of this set stays empty.
CUIFuncHooks g_prev;

}  // namespace

void InstallUIFuncToolkitHooks() {
    CUIFuncHooks toolkit;
    toolkit.m_fnSetStyleNames = SetStyleNames;
    toolkit.m_fnLoadStyle = LoadUIStyle;
    toolkit.m_fnGetStyleColor = [](const std::string& strName, uint32_t& cr) {
        return GetStyleColorByName(strName, cr);
    };
    toolkit.m_fnPutStyleColor = [](const std::string& strName, uint32_t cr) {
        return PutStyleColorByName(strName, cr);
    };
    toolkit.m_fnFreePinPictures = FreePinPictures;
    // The problem dialog has the one button: its modal result is OK.
    toolkit.m_fnProblemDlg = [](const std::string& strText) {
        ProblemDlgText(strText);
        return 1;
    };
    CUIFuncHooks hooks = UIFuncHooks();
    // Must come before the next line, which overwrites the members being saved. A second install
    // without a removal would save the toolkit's own members here.
    SetToolkitMembers(g_prev, hooks);
    SetToolkitMembers(hooks, toolkit);
    SetUIFuncHooks(std::move(hooks));
}

void RemoveUIFuncToolkitHooks() {
    CUIFuncHooks hooks = UIFuncHooks();
    SetToolkitMembers(hooks, g_prev);
    SetUIFuncHooks(std::move(hooks));
    g_prev = {};
}
