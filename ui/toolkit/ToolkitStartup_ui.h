#pragma once

// The hooks that lower subsystems leave to the toolkit, installed when the first wx windows
// exist: the toolkit's windowed port (dialogs, popup menus, style objects, highlight
// windows), the busy cursor, the key state, the warning beep, the display's capabilities, the
// message box and the toolkit's dialogs (InstallToolkitDialogs), the source editor's windows
// with its console and open requests, the drop-down and owner-drawn menus, and the toolkit's
// members and windows of the user-interface functions.
// ToolkitUIExit takes them out again before the windows go.
void ToolkitUIStartup();
void ToolkitUIExit();
