#pragma once

// The desktop's side of dragging things out: windows of this program found under a point, their
// file-drop handlers, and the desktop's drag and drop (XDND) with the thing's file.
void InstallDesktopDrag();
void RemoveDesktopDrag();
