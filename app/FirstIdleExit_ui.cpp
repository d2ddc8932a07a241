#include "app/FirstIdleExit_ui.h"

#include <wx/app.h>
#include <wx/window.h>

#include <cstdio>

#include "platform/process/BenchmarkSwitch.h"

void EndAtFirstIdleIfAsked(wxApp& app) {
    if (!platform::FirstIdleExitRequested()) return;
    app.Bind(wxEVT_IDLE, [&app, bDone = false](wxIdleEvent& event) mutable {
        event.Skip();
        if (bDone) return;
        bDone = true;
        std::fputs("first idle\n", stdout);
        std::fflush(stdout);
        // The main frame closes as at the desktop's end of session (no question asked); the loop
        // ends with it, and then the modules, as after a quit.
        if (wxWindow* pTop = app.GetTopWindow())
            pTop->Close(true);
        else
            app.ExitMainLoop();
    });
}
