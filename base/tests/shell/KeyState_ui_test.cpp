// The toolkit port's key state on the toolkit's keyboard: virtual keys mapped to its keys, pressed
// keys read with the high bit.
#include <gtest/gtest.h>
#include <wx/defs.h>
#include <wx/app.h>
#include <wx/uiaction.h>

#include <thread>

#include "base/shell/KeyState_ui.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"

namespace {

class KeyStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMainThreadId(platform::CurrentThreadId());
        // The real key reader is put into the fake toolkit, so KeyState below takes the same way
        // through the port as the program does.
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnKeyState, ReadVirtualKeyState);
    }
    static int16_t KeyState(int32_t nVirtualKey) { return ToolkitPort()->KeyState(nVirtualKey); }
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
};

TEST_F(KeyStateTest, VirtualKeysMapToTheToolkitsKeys) {
    struct Case {
        int32_t nVirtualKey;
        int nKey;
    };
    // Left and right keys may share a toolkit key: 0xA3, the right control key, gives plain
    // WXK_CONTROL. Function keys run on from 0x70, so 0x87 is 0x70 + 23, F24. An unassigned code
    // such as 0x07 and a negative one give 0.
    for (auto [nVirtualKey, nKey] : std::initializer_list<Case>{
             {'A', 'A'}, {'7', '7'}, {0x10, WXK_SHIFT}, {0xA3, WXK_CONTROL}, {0x70, WXK_F1},
             {0x87, WXK_F24}, {0x69, WXK_NUMPAD9}, {0x14, WXK_CAPITAL}, {0x07, 0}, {-5, 0}}) {
        SCOPED_TRACE(nVirtualKey);
        EXPECT_EQ(KeyCodeOfVirtualKey(nVirtualKey), nKey);
    }
    EXPECT_EQ(KeyState(0x07), 0);
}

TEST_F(KeyStateTest, ToolkitKeysMapBackToVirtualKeys) {
    struct Case {
        int nKey;
        int32_t nVirtualKey;
    };
    // The way back is not one to one: a small letter gives its capital's code, and the keypad's
    // page, arrow and enter keys give the codes of the main ones. A character without a key of its
    // own, such as '!', gives 0.
    for (auto [nKey, nVirtualKey] : std::initializer_list<Case>{
             {'a', 'A'}, {'Q', 'Q'}, {'7', '7'}, {WXK_SHIFT, 0x10}, {WXK_CONTROL, 0x11},
             {WXK_ESCAPE, 0x1B}, {WXK_PAGEUP, 0x21}, {WXK_NUMPAD_PAGEUP, 0x21}, {WXK_BACK, 0x08},
             {WXK_NUMPAD_LEFT, 0x25}, {WXK_INSERT, 0x2D}, {WXK_F12, 0x7B}, {WXK_NUMPAD3, 0x63},
             {WXK_NUMPAD_ENTER, 0x0D}, {WXK_RETURN, 0x0D}, {'!', 0}}) {
        SCOPED_TRACE(nKey);
        EXPECT_EQ(VirtualKeyOfKeyCode(nKey), nVirtualKey);
    }
    // Every key the table knows comes back to a virtual key that gives it again.
    for (int32_t nVirtualKey = 0x08; nVirtualKey < 0x100; ++nVirtualKey) {
        const int nKey = KeyCodeOfVirtualKey(nVirtualKey);
        if (nKey <= 0) continue;
        // Toolkit keys are compared, not virtual keys, because several virtual keys can share one:
        // 0xA3 gives WXK_CONTROL, which comes back as 0x11, and that gives WXK_CONTROL again.
        EXPECT_EQ(KeyCodeOfVirtualKey(VirtualKeyOfKeyCode(nKey)), nKey) << nVirtualKey;
    }
}

TEST_F(KeyStateTest, APressedKeyReadsDownUntilReleased) {
    EXPECT_EQ(KeyState('Q'), 0);
    wxUIActionSimulator simulator;
    ASSERT_TRUE(simulator.KeyDown('Q'));
    // The simulated press arrives as an event, so pending events are handled before the state is
    // read.
    wxYield();
    // Only the high bit is checked while the key is down; after the release the whole value must
    // be 0.
    EXPECT_EQ(KeyState('Q') & 0x8000, 0x8000);
    ASSERT_TRUE(simulator.KeyUp('Q'));
    wxYield();
    EXPECT_EQ(KeyState('Q'), 0);
}

}  // namespace
