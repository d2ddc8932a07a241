#pragma once

// The hooks that lower subsystems leave to the toolkit, installed when the first wx windows
// exist: the busy cursor, the key state, the warning beep, the display's capabilities, the
// message box and the toolkit's dialogs (InstallToolkitDialogs), the source editor's windows
// with its open requests, the drop-down and owner-drawn menus, the highlight windows of the
// user-interface functions, and the toolkit port with the answers that need windows
// (CToolkitWindowsPort).
// ToolkitUIExit takes them out again before the windows go.
void ToolkitUIStartup();
void ToolkitUIExit();
