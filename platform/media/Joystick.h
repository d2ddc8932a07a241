#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

namespace platform {

// The joystick devices the host offers: the entries "js" followed by digits in the input-device
// folder (/dev/input by default). 0 when the folder is missing or cannot be read.
uint32_t JoystickCount(const std::filesystem::path& folder = "/dev/input");

// What the kernel's joystick device tells of one stick: its axes (the input code of each, as
// the device's axis map gives it, and the last value, -32767..32767) and its buttons.
struct CJoystickState {
    static constexpr uint32_t kMaxAxes = 64;
    uint32_t m_nAxes = 0;
    uint32_t m_nButtons = 0;
    std::array<uint8_t, kMaxAxes> m_axisCodes{};
    std::array<int16_t, kMaxAxes> m_axisValues{};
    uint32_t m_nButtonBits = 0;  // buttons 0..31
};
// Applies the device's 8-byte events (time, value, type, number) to the state; a cut-off last
// event is left for the next read. Events for axes or buttons beyond the counts are dropped.
// Answers how many bytes were used.
size_t ApplyJoystickEvents(CJoystickState& state, std::span<const uint8_t> bytes);

// The state of joystick n (the device js<n>), or nothing when no such joystick answers.
using JoystickSource = std::function<std::optional<CJoystickState>(uint32_t nJoystick)>;
// Replaces the kernel's devices (tests); an empty source restores them. Answers the previous one.
JoystickSource SetJoystickSource(JoystickSource source);

// Axes as the multimedia joystick interface names them.
enum class EJoystickAxis { X, Y, Z, R, U, V };
// What scripts read of a joystick.
struct CJoystickReading {
    // Positions mapped from -32767..32767 to 0..65535; 0 for an axis the stick lacks.
    std::array<uint32_t, 6> m_positions{};
    // The point of view in hundredths of a degree (0 ahead, 9000 right), 65535 when centred or
    // without a hat.
    uint32_t m_nPov = 65535;
    uint32_t m_nCaps = 0;  // kJoyCaps bits
    uint32_t m_nButtons = 0;
    uint32_t m_nButtonBits = 0;
};
inline constexpr uint32_t kJoyCapsHasZ = 0x1;
inline constexpr uint32_t kJoyCapsHasR = 0x2;
inline constexpr uint32_t kJoyCapsHasU = 0x4;
inline constexpr uint32_t kJoyCapsHasV = 0x8;
inline constexpr uint32_t kJoyCapsHasPov = 0x10;
inline constexpr uint32_t kJoyCapsPov4Dir = 0x20;
// What the state reads as.
CJoystickReading JoystickReadingOf(const CJoystickState& state);
// The reading of joystick n; nothing when it does not answer.
std::optional<CJoystickReading> ReadJoystick(uint32_t nJoystick);

}  // namespace platform
