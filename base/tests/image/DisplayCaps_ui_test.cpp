// The toolkit port's display facts on the toolkit's screen (the test display of Xvfb).
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/gdicmn.h>

#include "base/image/DisplayCaps.h"
#include "base/image/DisplayCaps_ui.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/threads/Thread.h"

namespace {

TEST(DisplayCapsUi, TheScreenAnswersItsSizeAndDepth) {
    platform::SetMainThreadId(platform::CurrentThreadId());
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    // Puts the real screen reader into the fake port, so DisplayCaps takes its usual path through
    // the port but ends at the real display.
    toolkit.Set(&basetest::CToolkitPortFake::m_fnDisplayFacts, ReadDisplayFacts);
    // wxWidgets' own geometry of display 0 is the yardstick, as the size of the test display is
    // not fixed here.
    wxRect geometry = wxDisplay(0u).GetGeometry();
    EXPECT_EQ(DisplayCaps(kCapHorzRes), geometry.GetWidth());
    EXPECT_EQ(DisplayCaps(kCapVertRes), geometry.GetHeight());
    EXPECT_GT(DisplayCaps(kCapHorzRes), 0);
    EXPECT_GT(DisplayCaps(kCapBitsPixel), 0);
    EXPECT_GT(DisplayCaps(kCapLogPixelsX), 0);
    EXPECT_EQ(DisplayCaps(kCapPlanes), 1);
    // Without a handler the answer falls back to -1, even though the same question was just
    // answered.
    toolkit->m_fnDisplayFacts = nullptr;
    EXPECT_EQ(DisplayCaps(kCapHorzRes), -1);
}

}  // namespace
