// The reference of the client's start-up benchmark: the least a wxWidgets program on GTK does
// before its first idle event (toolkit start, one frame shown). Like the client under
// TESSARAND_FIRST_IDLE_EXIT, it says "first idle" on standard output at that event and ends.
#include <wx/app.h>
#include <wx/frame.h>

#include <cstdio>

namespace {

class CMinimalApp : public wxApp {
public:
    bool OnInit() override {
        auto* pFrame = new wxFrame(nullptr, wxID_ANY, "minimal");
        pFrame->Show();
        Bind(wxEVT_IDLE, &CMinimalApp::OnFirstIdle, this);
        return true;
    }

private:
    void OnFirstIdle(wxIdleEvent& event) {
        Unbind(wxEVT_IDLE, &CMinimalApp::OnFirstIdle, this);
        std::fputs("first idle\n", stdout);
        std::fflush(stdout);
        ExitMainLoop();
        event.Skip();
    }
};

}  // namespace

wxIMPLEMENT_APP(CMinimalApp);
