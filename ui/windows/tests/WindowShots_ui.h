#pragma once

// What the windows' display tests share: the event loop and the main queue run until a
// condition holds, and a window's client area read back from the screen.
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/threads/TaskQueue.h"

namespace windowstest {

inline void Pump(const std::function<bool()>& fnDone,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!fnDone() && std::chrono::steady_clock::now() < until) {
        wxTheApp->Yield(true);
        platform::MainQueue().RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// From the screen: native controls do not draw into a window's own DC.
inline wxImage Grab(wxWindow* pWindow) {
    const wxSize size = pWindow->GetClientSize();
    wxBitmap bmp(size.x, size.y, 24);
    wxMemoryDC mem(bmp);
    wxClientDC dc(pWindow);
    mem.Blit(0, 0, size.x, size.y, &dc, 0, 0);
    mem.SelectObject(wxNullBitmap);
    return bmp.ConvertToImage();
}

}  // namespace windowstest
