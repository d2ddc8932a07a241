#pragma once

// What the display server shows at a window's place now, read back from the server (the toolkit's
// client device context cannot be read on this host): for screenshots of window tests. An
// invalid image when the window is not shown.
#include <wx/image.h>
#include <wx/window.h>

namespace platformtest {

wxImage WindowImage(wxWindow* pWnd);

}  // namespace platformtest
