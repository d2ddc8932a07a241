#include "platform/Joystick.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/TempFolder.h"

namespace {

// Only js<digits> entries count; other input devices and look-alike names do not.
TEST(Joystick, CountsTheJsEntriesOfTheFolder) {
    testsupport::CTempFolder folder{"joystick"};
    EXPECT_EQ(platform::JoystickCount(folder.Path()), 0u);
    for (const char* pszName : {"js0", "js12", "event3", "mouse0", "js", "jsx1", "js1a"})
        folder.Write(pszName, "");
    EXPECT_EQ(platform::JoystickCount(folder.Path()), 2u);
    EXPECT_EQ(platform::JoystickCount(folder.Path() / "missing"), 0u);
}

}  // namespace
