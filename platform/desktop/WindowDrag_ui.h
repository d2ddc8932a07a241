#pragma once

// Moving and sizing undecorated top-level windows: the window manager takes over a drag that
// the pressed left button started, as it does for its own title bars and frames.
class wxTopLevelWindow;

namespace platform {

enum class EWindowDrag { Move, Left, Right, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// Starts the drag at the screen point while the left button is held. False when the window
// has no native window yet (not shown).
bool BeginWindowDrag(wxTopLevelWindow* pWnd, EWindowDrag drag, int xScreen, int yScreen);

}  // namespace platform
