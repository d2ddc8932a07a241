#include "platform/media/Joystick.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "testsupport/TempFolder.h"

namespace {

using namespace platform;

// Only js<digits> entries count; other input devices and look-alike names do not.
TEST(Joystick, CountsTheJsEntriesOfTheFolder) {
    testsupport::CTempFolder folder{"joystick"};
    EXPECT_EQ(platform::JoystickCount(folder.Path()), 0u);
    for (const char* pszName : {"js0", "js12", "event3", "mouse0", "js", "jsx1", "js1a"})
        folder.Write(pszName, "");
    EXPECT_EQ(platform::JoystickCount(folder.Path()), 2u);
    EXPECT_EQ(platform::JoystickCount(folder.Path() / "missing"), 0u);
}

// One event as the device writes it: time, value, type, number, little-endian.
void AddEvent(std::vector<uint8_t>& bytes, int16_t nValue, uint8_t nType, uint8_t nNumber) {
    uint16_t n = uint16_t(nValue);
    bytes.insert(bytes.end(), {1, 2, 3, 4, uint8_t(n), uint8_t(n >> 8), nType, nNumber});
}

// The axes X, Y, Z, Rx, Ry, Rz and a hat, with 4 buttons.
CJoystickState SixAxesAndHat() {
    CJoystickState state;
    state.m_nAxes = 8;
    state.m_nButtons = 4;
    const uint8_t codes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x11};
    for (uint32_t i = 0; i < 8; ++i) state.m_axisCodes[i] = codes[i];
    return state;
}

TEST(Joystick, EventsSetAxesAndButtonsAndKeepACutOffEvent) {
    CJoystickState state = SixAxesAndHat();
    std::vector<uint8_t> bytes;
    AddEvent(bytes, -32767, 0x82, 0);  // the initial state the device sends first
    AddEvent(bytes, 1, 0x81, 3);
    AddEvent(bytes, 1, 0x01, 1);
    AddEvent(bytes, 0, 0x01, 1);
    AddEvent(bytes, 1, 0x01, 9);      // beyond the button count: dropped
    AddEvent(bytes, 500, 0x02, 40);   // beyond the axes: dropped
    AddEvent(bytes, 77, 0x02, 2);
    bytes.insert(bytes.end(), {9, 9, 9});  // the start of the next event
    EXPECT_EQ(ApplyJoystickEvents(state, bytes), bytes.size() - 3);
    EXPECT_EQ(state.m_axisValues[0], -32767);
    EXPECT_EQ(state.m_axisValues[2], 77);
    EXPECT_EQ(state.m_nButtonBits, 0x8u);
}

TEST(Joystick, ReadingMapsPositionsHatAndCapabilities) {
    CJoystickState state = SixAxesAndHat();
    state.m_axisValues = {-32767, 32767, 0, -32768, 100, 0, 32767, 0};
    state.m_nButtonBits = 0x8;
    CJoystickReading reading = JoystickReadingOf(state);
    EXPECT_EQ(reading.m_positions[size_t(EJoystickAxis::X)], 0u);
    EXPECT_EQ(reading.m_positions[size_t(EJoystickAxis::Y)], 65535u);
    EXPECT_EQ(reading.m_positions[size_t(EJoystickAxis::Z)], 32767u);
    EXPECT_EQ(reading.m_positions[size_t(EJoystickAxis::U)], 0u);  // -32768 clamps
    EXPECT_EQ(reading.m_nCaps, kJoyCapsHasZ | kJoyCapsHasR | kJoyCapsHasU | kJoyCapsHasV |
                                   kJoyCapsHasPov | kJoyCapsPov4Dir);
    EXPECT_EQ(reading.m_nPov, 9000u);  // the hat pressed right
    EXPECT_EQ(reading.m_nButtons, 4u);
    EXPECT_EQ(reading.m_nButtonBits, 0x8u);

    struct Case { int16_t nX, nY; uint32_t nPov; };
    for (auto [nX, nY, nPov] : std::initializer_list<Case>{
             {0, 0, 65535}, {0, -32767, 0}, {32767, -32767, 4500}, {0, 32767, 18000},
             {-32767, 0, 27000}, {-32767, -32767, 31500}}) {
        SCOPED_TRACE(nPov);
        state.m_axisValues[6] = nX;
        state.m_axisValues[7] = nY;
        EXPECT_EQ(JoystickReadingOf(state).m_nPov, nPov);
    }

    // Two axes only: no capabilities, no point of view.
    CJoystickState plain;
    plain.m_nAxes = 2;
    plain.m_axisCodes[1] = 0x01;
    CJoystickReading bare = JoystickReadingOf(plain);
    EXPECT_EQ(bare.m_nCaps, 0u);
    EXPECT_EQ(bare.m_nPov, 65535u);
    EXPECT_EQ(bare.m_positions[size_t(EJoystickAxis::Z)], 0u);
}

TEST(Joystick, TheSourceStandsInForTheDevices) {
    JoystickSource previous = SetJoystickSource([](uint32_t n) -> std::optional<CJoystickState> {
        if (n != 1) return std::nullopt;
        return SixAxesAndHat();
    });
    EXPECT_FALSE(ReadJoystick(0));
    ASSERT_TRUE(ReadJoystick(1));
    EXPECT_EQ(ReadJoystick(1)->m_nButtons, 4u);
    SetJoystickSource(previous);
    // The kernel's devices again: no such stick on any machine.
    EXPECT_FALSE(ReadJoystick(200));
}

}  // namespace
