/*
 * Shows real HTML dialogs on small pages written to a temporary folder, and plays unusable video
 * files full screen. Each dialog page runs its script from a timer, sets window.returnValue and
 * closes itself, which ends the modal call and hands the value back. A watchdog started before
 * these dialogs bounds the wait. The shell and sound fakes record the calls that reach the
 * program.
 */
#include "base/shell/HtmlVideo_ui.h"

#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <string>

#include "base/testing/AppHooksFakes.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "testsupport/TempFolder.h"

namespace {

// A dialog that never closes must not hold the run: after the time every window is closed.
class CWatchdog : public wxTimer {
public:
    explicit CWatchdog(int nMillis) { StartOnce(nMillis); }
    void Notify() override {
        // The forced close cannot be vetoed by a window's close handler.
        for (wxWindow* pWindow : wxTopLevelWindows) pWindow->Close(true);
    }
};

TEST(HtmlDialogTest, PageReturnValueComesBackWhenThePageClosesItself) {
    testsupport::CTempFolder folder("html");
    struct Case {
        const char* pszName;
        const char* pszScript;
        HtmlDialogReturn expect;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"text.html", "window.returnValue = 'chosen \\u00e9'; window.close();",
              std::string("chosen \xE9")},
             {"number.html", "window.returnValue = 42; window.close();", std::string("42")},
             {"none.html", "window.close();", std::nullopt},
         }) {
        SCOPED_TRACE(c.pszName);
        // The 50 ms timer lets the page finish loading before its script closes it.
        std::filesystem::path page = folder.Write(
            c.pszName, std::string("<html><body><script>setTimeout(function(){") + c.pszScript +
                           "}, 50);</script></body></html>");
        CWatchdog watchdog(60000);
        // The starting text proves that the call writes the result: for none.html it must be reset
        // to no value.
        HtmlDialogReturn result = std::string("untouched");
        EXPECT_EQ(ShowHTMLDialogFile(nullptr, ("file://" + page.string()).c_str(), nullptr, &result),
                  1);
        EXPECT_EQ(result, c.expect);
    }
    // An overlong address gives 0 at once, so no watchdog is started for it.
    EXPECT_EQ(ShowHTMLDialogFile(nullptr, ("file:///" + std::string(520, 'a')).c_str(), nullptr,
                                 nullptr),
              0);
}

// The dialog's own page reaches the program through window.external (any name beginning "sen"),
// and its closing still hands the return value over.
TEST(HtmlDialogTest, ThePageCallsThroughTheExternalObject) {
    testsupport::CTempFolder folder("html-external");
    basetest::CPortFake<basetest::CShellPortFake> shell;
    // Foo does not begin with "sen", so calling it throws and r becomes 'error'; that result is
    // the expected one. The further 300 ms leave time for the two accepted calls to arrive before
    // the page closes.
    std::filesystem::path page = folder.Write(
        "calls.html",
        "<html><body><script>setTimeout(function(){"
        "window.external.SendMsg('Ping');window.external.send('page.htm','hello');"
        "var r='';try{window.external.Foo('x');}catch(e){r='error';}"
        "setTimeout(function(){window.returnValue=r;window.close();},300);"
        "}, 50);</script></body></html>");
    CWatchdog watchdog(60000);
    HtmlDialogReturn result;
    EXPECT_EQ(ShowHTMLDialogFile(nullptr, ("file://" + page.string()).c_str(), nullptr, &result), 1);
    EXPECT_EQ(result, std::string("error"));
    // A second argument is joined to the first with a bar.
    EXPECT_EQ(shell->m_rec.Calls(), (std::vector<std::string>{"HtmlExternalCall Ping",
                                                               "HtmlExternalCall page.htm|hello"}));
}

TEST(FullScreenVideoTest, MediaErrorsGiveZeroAndResumeTheSoundEffects) {
    testsupport::CTempFolder folder("video");
    for (std::string strFile : {(folder.Path() / "missing.avi").string(),
                                folder.Write("not-a-video.avi", "RIFF....AVI garbage").string()}) {
        SCOPED_TRACE(strFile);
        // A new fake for each file keeps the recorded calls apart, so each failure must show its
        // own suspend and resume.
        basetest::CSoundHooksFake sound;
        EXPECT_EQ(PlayAVIFullScreen(strFile.c_str()), 0);
        EXPECT_EQ(sound.Calls(), (std::vector<std::string>{"SoundFXSuspend", "SoundFXResume"}));
    }
}

}  // namespace
