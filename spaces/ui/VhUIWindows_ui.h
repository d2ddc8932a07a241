#pragma once

// The windows of the house-and-visitor module's user-interface functions: the platform's file
// dialog, the modal HTML dialog and the quick-help window, installed for the module by the
// spaces' windowed start. Main thread only.
#include <filesystem>
#include <string>

#include "spaces/vhcall/VhUI.h"

class wxFrame;

// The file dialog of the request: wxFileDialog, no parent; the full path, empty when cancelled.
std::string VhFileDlgWx(const CVhFileDlgRequest& request);

// Shows the page in the one quick-help window (made, or raised and loaded again): a plain page
// on a web view, without a script bridge and without file access, since the page's text comes
// from the program folder where other users may have written. False when no web view can be
// made.
bool ShowQuickHelpWindow(const std::filesystem::path& page);
// The quick-help window while it is open, else null.
wxFrame* QuickHelpWindow();

void VhUIWindowsInit();
void VhUIWindowsExit();
