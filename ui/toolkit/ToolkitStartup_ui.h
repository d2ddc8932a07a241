#pragma once

// The hooks that lower subsystems leave to the toolkit, installed when the first wx windows
// exist, over the display-free start (ToolkitInit): the toolkit's windowed port (dialogs, popup
// menus, style objects, highlight windows), the busy cursor, the key state, the warning beep,
// the display's capabilities, the message box and the toolkit's dialogs
// (InstallToolkitDialogs), the source editor's windows with its console and open requests, the
// drop-down and owner-drawn menus, and the windows of the user-interface functions.
// ToolkitUIExit takes them out again before the windows go; the display-free part stays.
void ToolkitUIStartup();
void ToolkitUIExit();
