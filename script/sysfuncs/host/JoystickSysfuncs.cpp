/*
 * Gives scripts the axes, point of view, buttons and capability flags of a joystick. Each function
 * takes a new reading of the stick its first argument names and returns one part of it, so two
 * calls in a row may see different moments. No reading is kept between calls.
 */
#include "script/sysfuncs/host/JoystickSysfuncs.h"

#include <optional>

#include "platform/media/Joystick.h"
#include "script/runtime/DynMemory.h"

namespace {

using platform::EJoystickAxis;

// A stick that does not answer gives each function's preset value, without a message.
std::optional<platform::CJoystickReading> Reading(CPoly& joystick) {
    return platform::ReadJoystick(uint32_t(joystick.GetInt()));
}

// The axis is a template argument, so each table row has a handler of its own; its number is the
// index into the reading's positions. A result of 0 may be a real position or a silent stick.
template <EJoystickAxis axis>
CPoly SfJoyGetPos(RuntimeThread&, CPoly* pArgs, uint32_t) {
    auto reading = Reading(pArgs[0]);
    return CPoly::Int(reading ? int32_t(reading->m_positions[size_t(axis)]) : 0);
}

// A silent stick gives -1 here, because 0 can be a real direction.
CPoly SfJoyGetPOV(RuntimeThread&, CPoly* pArgs, uint32_t) {
    auto reading = Reading(pArgs[0]);
    return CPoly::Int(reading ? int32_t(reading->m_nPov) : -1);
}

CPoly SfJoyGetCaps(RuntimeThread&, CPoly* pArgs, uint32_t) {
    auto reading = Reading(pArgs[0]);
    return CPoly::Int(reading ? int32_t(reading->m_nCaps) : 0);
}

// The number is passed on as reported, not limited to the 32 buttons that JoyGetButton can test.
CPoly SfJoyButtonCount(RuntimeThread&, CPoly* pArgs, uint32_t) {
    auto reading = Reading(pArgs[0]);
    return CPoly::Int(reading ? int32_t(reading->m_nButtons) : 0);
}

CPoly SfJoyGetPosVector(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    float* pXYZ = DynAllocVector(thread);
    auto reading = Reading(pArgs[0]);
    // All three places are written even when the stick is silent, which gives 0, 0, 0. The axis
    // number indexes both the reading and the vector, and a single reading supplies all three
    // values.
    for (EJoystickAxis axis : {EJoystickAxis::X, EJoystickAxis::Y, EJoystickAxis::Z})
        pXYZ[size_t(axis)] = reading ? float(reading->m_positions[size_t(axis)]) : 0.0f;
    return CPoly::Vector(pXYZ);
}

CPoly SfJoyGetButton(RuntimeThread&, CPoly* pArgs, uint32_t) {
    int32_t nButton = pArgs[1].GetInt();
    auto reading = Reading(pArgs[0]);
    // Only 32 buttons have a bit.
    if (!reading || nButton < 0 || nButton > 31) return CPoly::Bool(0);
    // The range test above must come first, as shifting by 32 or more is undefined. Button 3 tests
    // the value 8, so button bits of 0x0A, buttons 1 and 3, give TRUE.
    return CPoly::Bool((reading->m_nButtonBits & (1u << nButton)) != 0);
}

constexpr auto& Row = SysfuncRangeRecord;

}  // namespace

std::span<SysfuncRecord> JoystickSysfuncTable() {
    // The rows must outlive the call, since the caller gets only a span over them.
    static SysfuncRecord table[] = {
        Row("JoyGetPosR", SfJoyGetPos<EJoystickAxis::R>, 0, {kPolyInt}, kPolyInt, 0,
            "([nJoyStick]) position on R axis of JoyStick 0 / <nJoyStick>)\nsee JoyCount(), "
            "JoyGetPos(), JoyGetPosU(), JoyGetPosV(), JoyGetPOV(),\nJoyGetButton(), JoyGetCaps()"),
        Row("JoyGetPosU", SfJoyGetPos<EJoystickAxis::U>, 0, {kPolyInt}, kPolyInt, 0,
            "([nJoyStick]) position on U axis of JoyStick 0 / <nJoyStick>)\nsee JoyCount(), "
            "JoyGetPos(), JoyGetPosR(), JoyGetPosV(), JoyGetPOV(),\nJoyGetButton(), JoyGetCaps()"),
        Row("JoyGetPosV", SfJoyGetPos<EJoystickAxis::V>, 0, {kPolyInt}, kPolyInt, 0,
            "([nJoyStick]) position on V axis of JoyStick 0 / <nJoyStick>)\nsee JoyCount(), "
            "JoyGetPos(), JoyGetPosR(), JoyGetPosU(), JoyGetPOV(),\nJoyGetButton(), JoyGetCaps()"),
        Row("JoyGetPOV", SfJoyGetPOV, 0, {kPolyInt}, kPolyInt, 0,
            "([nJoyStick]) degree of point of view of JoyStick 0 / <nJoyStick>)\nsee JoyCount(), "
            "JoyGetPosR(), JoyGetPosU(), JoyGetPosV(), JoyGetPos(),\nJoyGetButton(), "
            "JoyGetCaps()"),
        Row("JoyGetCaps", SfJoyGetCaps, 0, {kPolyInt}, kPolyInt, 0,
            "([nJoyStick]) capability flags of JoyStick 0 / <nJoyStick>)\nsee JoyCount(), "
            "JoyButtonCount(),\n##JOYCAPS_HASZ, ##JOYCAPS_HASR, ##JOYCAPS_HASU, "
            "##JOYCAPS_HASV\n##JOYCAPS_HASPOV, ##JOYCAPS_POV4DIR, ##JOYCAPS_POVCTS"),
        Row("JoyGetPos", SfJoyGetPosVector, 0, {kPolyInt}, kPolyVector, 0,
            "([nJoyStick]) vector of JoyStick 0 / <nJoyStick>)\nsee JoyCount(), JoyGetPosR(), "
            "JoyGetPosU(), JoyGetPosV(), JoyGetPOV(),\nJoyGetButton()"),
        Row("JoyGetButton", SfJoyGetButton, 0, {kPolyInt, kPolyInt}, kPolyBool, 0,
            "([nJoyStick], [nButton]) is button 0 / <nButton>\nof JoyStick 0 / <nJoyStick> "
            "pressed)\nsee JoyCount(), JoyButtonCount()"),
        Row("JoyButtonCount", SfJoyButtonCount, 0, {kPolyInt}, kPolyInt, 0,
            "([nJoyStick]) number of Buttons of JoyStick 0 / <nJoyStick>\nsee JoyCount(), "
            "JoyGetButton()"),
    };
    return table;
}
