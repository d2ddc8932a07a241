// The joystick functions from scripts, with the host's devices replaced by a chosen stick.
#include <gtest/gtest.h>

#include <optional>

#include "platform/media/Joystick.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

// Runs joystick script functions against a made-up stick. SetUp puts in a device source that
// answers for stick 0 from m_stick, then loads small scripts; each test fills m_stick or leaves it
// empty and compares the text or boolean the scripts return. TearDown puts the previous source
// back.
class JoystickScripts : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        // The source captures this and reads m_stick at each query, so a test can plug in its
        // stick after SetUp.
        m_previous = platform::SetJoystickSource(
            [this](uint32_t n) -> std::optional<platform::CJoystickState> {
                if (!m_stick || n != 0) return std::nullopt;
                return m_stick;
            });
        Load(
            "FUNCTION All(n)\nLOCAL v := JoyGetPos(n)\nRETURN AsString(JoyGetPosR(n)) + \" \" + "
            "AsString(JoyGetPosU(n)) + \" \" + AsString(JoyGetPosV(n)) + \" \" + "
            "AsString(JoyGetPOV(n)) + \" \" + AsString(JoyGetCaps(n)) + \" \" + "
            "AsString(JoyButtonCount(n)) + \" \" + AsString(VGetX(v)) + \" \" + "
            "AsString(VGetY(v)) + \" \" + AsString(VGetZ(v))\n"
            "FUNCTION Pressed(n, b)\nRETURN JoyGetButton(n, b)\n"
            "FUNCTION FirstPressed()\nRETURN JoyGetButton()\n"
            "FUNCTION Caps()\nRETURN JoyGetCaps() == ##JOYCAPS_HASZ + ##JOYCAPS_HASR + "
            "##JOYCAPS_HASU + ##JOYCAPS_HASV + ##JOYCAPS_HASPOV + ##JOYCAPS_POV4DIR\n");
    }
    void TearDown() override {
        // Done before the fixture goes away, since the installed source points into it.
        platform::SetJoystickSource(m_previous);
        CScriptSystemTest::TearDown();
    }

    std::optional<platform::CJoystickState> m_stick;
    platform::JoystickSource m_previous;
};

// With no stick the hat reads -1, because 0 is a real direction; the other values read 0, and no
// error is reported.
TEST_F(JoystickScripts, NoStickGivesThePresetValues) {
    EXPECT_EQ(Call("All", {CPoly{}}), "0 0 0 -1 0 0 0 0 0");
    EXPECT_EQ(Call("Pressed", {CPoly::Int(0), CPoly::Int(0)}), "FALSE");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(JoystickScripts, SixAxesAHatAndAButton) {
    platform::CJoystickState stick;
    stick.m_nAxes = 8;
    stick.m_nButtons = 6;
    // Codes pair with values by index: 0x05 holds -32767, so R reads 0; 0x02 holds 0, so Z reads
    // 32767, mid-range of 0 to 65535.
    const uint8_t codes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x11};
    const int16_t values[] = {-32767, 32767, 0, -32767, 32767, -32767, 32767, 0};
    for (uint32_t i = 0; i < 8; ++i) {
        stick.m_axisCodes[i] = codes[i];
        stick.m_axisValues[i] = values[i];
    }
    stick.m_nButtonBits = 0x8;  // button 3 held
    m_stick = stick;
    // R is the kernel's Rz, U its Rx, V its Ry; the hat pressed right.
    EXPECT_EQ(Call("All", {CPoly{}}), "0 0 65535 9000 63 6 0 65535 32767");
    EXPECT_EQ(Call("Caps"), "TRUE");
    EXPECT_EQ(Call("Pressed", {CPoly::Int(0), CPoly::Int(3)}), "TRUE");
    EXPECT_EQ(Call("Pressed", {CPoly::Int(0), CPoly::Int(2)}), "FALSE");
    EXPECT_EQ(Call("Pressed", {CPoly::Int(0), CPoly::Int(40)}), "FALSE");
    // Button 3 is held, yet the call without arguments gives FALSE: it does not search for a
    // pressed button.
    EXPECT_EQ(Call("FirstPressed"), "FALSE");
    // Another stick does not answer.
    EXPECT_EQ(Call("Pressed", {CPoly::Int(1), CPoly::Int(3)}), "FALSE");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

}  // namespace
