// Joystick events come from the kernel's device, a byte stream of 8-byte records. The first two
// bytes pick the stick's axis and button counts; the rest are the events.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/media/Joystick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    platform::CJoystickState state;
    state.m_nAxes = data[0] % (platform::CJoystickState::kMaxAxes + 1);
    state.m_nButtons = data[1];
    for (uint32_t i = 0; i < state.m_nAxes; ++i) state.m_axisCodes[i] = uint8_t(i * 7);
    std::span<const uint8_t> events(data + 2, size - 2);
    size_t nUsed = platform::ApplyJoystickEvents(state, events);
    if (nUsed % 8 != 0 || nUsed > events.size() || events.size() - nUsed >= 8) abort();
    if (state.m_nButtons < 32 && (state.m_nButtonBits >> state.m_nButtons) != 0) abort();
    platform::CJoystickReading reading = platform::JoystickReadingOf(state);
    for (uint32_t nPosition : reading.m_positions)
        if (nPosition > 65535) abort();
    if (reading.m_nPov > 31500 && reading.m_nPov != 65535) abort();
    return 0;
}
