#include "base/shell/HtmlVideo_ui.h"

#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <string>

#include "base/testing/AppHooksFakes.h"
#include "testsupport/TempFolder.h"

namespace {

// A dialog that never closes must not hold the run: after the time every window is closed.
class CWatchdog : public wxTimer {
public:
    explicit CWatchdog(int nMillis) { StartOnce(nMillis); }
    void Notify() override {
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
        std::filesystem::path page = folder.Write(
            c.pszName, std::string("<html><body><script>setTimeout(function(){") + c.pszScript +
                           "}, 50);</script></body></html>");
        CWatchdog watchdog(60000);
        HtmlDialogReturn result = std::string("untouched");
        EXPECT_EQ(ShowHTMLDialogFile(nullptr, ("file://" + page.string()).c_str(), nullptr, &result),
                  1);
        EXPECT_EQ(result, c.expect);
    }
    EXPECT_EQ(ShowHTMLDialogFile(nullptr, ("file:///" + std::string(520, 'a')).c_str(), nullptr,
                                 nullptr),
              0);
}

TEST(FullScreenVideoTest, MediaErrorsGiveZeroAndResumeTheSoundEffects) {
    testsupport::CTempFolder folder("video");
    for (std::string strFile : {(folder.Path() / "missing.avi").string(),
                                folder.Write("not-a-video.avi", "RIFF....AVI garbage").string()}) {
        SCOPED_TRACE(strFile);
        basetest::CSoundHooksFake sound;
        EXPECT_EQ(PlayAVIFullScreen(strFile.c_str()), 0);
        EXPECT_EQ(sound.Calls(), (std::vector<std::string>{"SoundFXSuspend", "SoundFXResume"}));
    }
}

}  // namespace
