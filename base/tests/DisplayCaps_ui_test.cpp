// The display-facts hook on the toolkit's screen (the test display of Xvfb).
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/gdicmn.h>

#include "base/DisplayCaps.h"
#include "base/DisplayCaps_ui.h"
#include "platform/Thread.h"

namespace {

TEST(DisplayCapsUi, TheScreenAnswersItsSizeAndDepth) {
    platform::SetMainThreadId(platform::CurrentThreadId());
    InstallDisplayCapsHook();
    wxRect geometry = wxDisplay(0u).GetGeometry();
    // The expected size comes from the toolkit itself, so the test fits a screen of any size.
    EXPECT_EQ(DisplayCaps(kCapHorzRes), geometry.GetWidth());
    EXPECT_EQ(DisplayCaps(kCapVertRes), geometry.GetHeight());
    EXPECT_GT(DisplayCaps(kCapHorzRes), 0);
    EXPECT_GT(DisplayCaps(kCapBitsPixel), 0);
    EXPECT_GT(DisplayCaps(kCapLogPixelsX), 0);
    EXPECT_EQ(DisplayCaps(kCapPlanes), 1);
    // The checks above are EXPECTs, which do not end the test, so the hook is taken out even after
    // a failure. Without it the answer is -1.
    SetDisplayFactsHook(nullptr);
    EXPECT_EQ(DisplayCaps(kCapHorzRes), -1);
}

}  // namespace
