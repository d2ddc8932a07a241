/*
 * Reads the facts of display 0 through wxWidgets and hands them back by value. ReadDisplayFacts
 * sends ReadScreen to the main queue and waits for its result; a closed queue gives nothing, as a
 * missing display does.
 */
#include "base/image/DisplayCaps_ui.h"

#include <wx/app.h>
#include <wx/display.h>

#include "base/image/DisplayCaps.h"
#include "platform/threads/TaskQueue.h"

namespace {

std::optional<CDisplayFacts> ReadScreen() {
    if (!wxTheApp || wxDisplay::GetCount() == 0) return std::nullopt;
    wxDisplay display(0u);
    if (!display.IsOk()) return std::nullopt;
    wxRect geometry = display.GetGeometry();
    wxVideoMode mode = display.GetCurrentMode();
    wxSize ppi = display.GetPPI();
    CDisplayFacts facts;
    facts.m_nWidth = geometry.GetWidth();
    facts.m_nHeight = geometry.GetHeight();
    // A mode may leave its depth at 0, meaning unspecified; wxDisplayDepth() then supplies it.
    facts.m_nBitsPerPixel = mode.GetDepth() > 0 ? mode.GetDepth() : wxDisplayDepth();
    facts.m_nDpiX = ppi.GetWidth();
    facts.m_nDpiY = ppi.GetHeight();
    facts.m_nRefreshHz = mode.GetRefresh();
    return facts;
}

}  // namespace

std::optional<CDisplayFacts> ReadDisplayFacts() {
    try {
        // The toolkit is single-threaded: the screen is read on the main thread.
        return platform::MainQueue().Send([] { return ReadScreen(); });
    } catch (const platform::CQueueClosed&) {
        return std::nullopt;
    }
}
