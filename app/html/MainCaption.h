#pragma once

// The main window's caption: the page title in browser mode; in room mode the user's name with
// the space at home or the visit's target. The main frame installs where the caption goes and
// what its last visit target is; without a frame the update does nothing.
#include <functional>
#include <string>

struct CMainCaptionSink {
    // The caption; bRepaintBorder when it is the plain one (no room, or a failure) and the
    // skinned border must be drawn again.
    std::function<void(const std::string& strCaption, bool bRepaintBorder)> m_fnSetCaption;
    // The name typed into the address box or given to the last room jump.
    std::function<std::string()> m_fnLastVisitTarget;
};
// Installs the frame's sink (an empty one takes it out).
void SetMainCaptionSink(CMainCaptionSink sink);

// Builds and shows the caption; "C UpdateMainCaption" and the plain caption on a failure.
void UpdateMainCaption();
// The space name the caption shows at home, set when a space is entered; the caption rebuilt.
void SetSpaceCaption(const std::string& strName);
// Forgets the kept space name (a new user, the program's end).
void ClearSpaceCaption();
