// The main of the display tests: a wx application is set up around the tests, so that they can
// create windows, bitmaps and device contexts and use the clipboard. They run under Xvfb.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "testsupport/TestRoot.h"

// GTK and the libraries below it keep caches and one-time allocations for the life of the
// process; the leak checker is told so, for every display test program and its discovery run.
// Exported, as the program's symbols are hidden: the sanitizer's runtime looks it up.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libgdk_pixbuf\n"
           "leak:libpango\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libatk\n"
           "leak:libjavascriptcoregtk\n"
           "leak:libwebkit2gtk\n"
           "leak:libgstreamer\n"
           // The styled text control keeps what it allocated for a selection made while it had
           // the focus past its window.
           "leak:libwx_gtk3u_stc\n";
}

namespace {
char** g_argv = nullptr;

int RunWithApp() {
    // CTest lists the tests of every program, display or not, without a display.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // wx parses the command line, so it sees only the program's name.
    int argc = 1;
    // Without an application object of its own wx would start a console application.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, g_argv)) return 2;
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 2;
    }
    int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
}  // namespace

int main(int argc, char** argv) {
    g_argv = argv;
    return testsupport::RunInTestRoot(argc, argv, RunWithApp);
}
