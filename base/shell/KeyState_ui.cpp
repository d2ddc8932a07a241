/*
 * Translates between the platform's virtual-key codes and the toolkit's key codes, and reads
 * whether a key is down or a lock key is on. Letters, digits, keypad digits and function keys are
 * computed by range, the rest is looked up in one table that serves both directions. A read first
 * maps the code on the calling thread and then has the main thread ask the toolkit for the state.
 */
#include "base/shell/KeyState_ui.h"

#include <wx/defs.h>
#include <wx/utils.h>

#include <array>
#include <cstdint>

#include "platform/threads/TaskQueue.h"

namespace {

// Mouse buttons have virtual keys but no key codes.
constexpr int kMouseLeft = -1, kMouseRight = -2, kMouseMiddle = -3;

// One row of the table. Several virtual keys may share a toolkit key, so the order of the rows
// decides the way back: 0x10 stands before 0xA0 and 0xA1, and Shift therefore becomes 0x10.
struct CKeyPair {
    int32_t m_nVirtualKey;
    int m_nKey;
};

// The virtual keys that are not letters, digits or function keys.
constexpr std::array<CKeyPair, 45> kKeys = {{
    {0x01, kMouseLeft},
    {0x02, kMouseRight},
    {0x04, kMouseMiddle},
    {0x08, WXK_BACK},
    {0x09, WXK_TAB},
    {0x0D, WXK_RETURN},
    {0x10, WXK_SHIFT},
    {0x11, WXK_CONTROL},
    {0x12, WXK_ALT},
    {0x13, WXK_PAUSE},
    {0x14, WXK_CAPITAL},
    {0x1B, WXK_ESCAPE},
    {0x20, WXK_SPACE},
    {0x21, WXK_PAGEUP},
    {0x22, WXK_PAGEDOWN},
    {0x23, WXK_END},
    {0x24, WXK_HOME},
    {0x25, WXK_LEFT},
    {0x26, WXK_UP},
    {0x27, WXK_RIGHT},
    {0x28, WXK_DOWN},
    {0x2C, WXK_PRINT},
    {0x2D, WXK_INSERT},
    {0x2E, WXK_DELETE},
    {0x5B, WXK_WINDOWS_LEFT},
    {0x5C, WXK_WINDOWS_RIGHT},
    {0x5D, WXK_WINDOWS_MENU},
    {0x6A, WXK_NUMPAD_MULTIPLY},
    {0x6B, WXK_NUMPAD_ADD},
    {0x6C, WXK_NUMPAD_SEPARATOR},
    {0x6D, WXK_NUMPAD_SUBTRACT},
    {0x6E, WXK_NUMPAD_DECIMAL},
    {0x6F, WXK_NUMPAD_DIVIDE},
    {0x90, WXK_NUMLOCK},
    {0x91, WXK_SCROLL},
    {0xA0, WXK_SHIFT},
    {0xA1, WXK_SHIFT},
    {0xA2, WXK_CONTROL},
    {0xA3, WXK_CONTROL},
    {0xA4, WXK_ALT},
    {0xA5, WXK_ALT},
    {0xBA, ';'},
    {0xBB, '='},
    {0xBC, ','},
    {0xBD, '-'},
}};

// For these three the toolkit's answer means switched on, not held down, so ReadKeyState must keep
// them out of the high bit.
bool IsToggleKey(int nKey) {
    return nKey == WXK_CAPITAL || nKey == WXK_NUMLOCK || nKey == WXK_SCROLL;
}

bool MouseButtonDown(int nButton) {
    wxMouseState state = wxGetMouseState();
    if (nButton == kMouseLeft) return state.LeftIsDown();
    if (nButton == kMouseRight) return state.RightIsDown();
    return state.MiddleIsDown();
}

// Down is the high bit, as the platform's key state gives it; for the lock keys the toolkit
// only tells whether they are on, which is bit 0.
int16_t ReadKeyState(int nKey) {
    // Mouse buttons have negative codes and are sorted out first, as they are no key codes of the
    // toolkit. As 16 bits, -128 is 0xFF80: the value is negative and bit 0 stays clear.
    if (nKey < 0) return MouseButtonDown(nKey) ? int16_t(-128) : int16_t(0);
    if (IsToggleKey(nKey)) return wxGetKeyState(wxKeyCode(nKey)) ? int16_t(1) : int16_t(0);
    return wxGetKeyState(wxKeyCode(nKey)) ? int16_t(-128) : int16_t(0);
}

}  // namespace

// Only capitals count as letters, because the small letters' codes overlap other keys: 0x61 is 'a'
// as a character but keypad 1 here. In the ranges, 0x87 - 0x70 = 23 leads from F1 to F24.
int KeyCodeOfVirtualKey(int32_t nVirtualKey) {
    if ((nVirtualKey >= '0' && nVirtualKey <= '9') || (nVirtualKey >= 'A' && nVirtualKey <= 'Z'))
        return nVirtualKey;
    if (nVirtualKey >= 0x60 && nVirtualKey <= 0x69) return WXK_NUMPAD0 + (nVirtualKey - 0x60);
    if (nVirtualKey >= 0x70 && nVirtualKey <= 0x87) return WXK_F1 + (nVirtualKey - 0x70);
    for (const CKeyPair& pair : kKeys)
        if (pair.m_nVirtualKey == nVirtualKey) return pair.m_nKey;
    return 0;
}

int32_t VirtualKeyOfKeyCode(int nKey) {
    if ((nKey >= '0' && nKey <= '9') || (nKey >= 'A' && nKey <= 'Z')) return nKey;
    if (nKey >= 'a' && nKey <= 'z') return nKey - 'a' + 'A';
    if (nKey >= WXK_NUMPAD0 && nKey <= WXK_NUMPAD9) return 0x60 + (nKey - WXK_NUMPAD0);
    if (nKey >= WXK_F1 && nKey <= WXK_F24) return 0x70 + (nKey - WXK_F1);
    // The keypad's own keys stand for the plain ones.
    switch (nKey) {
        case WXK_NUMPAD_ENTER:
            return 0x0D;
        case WXK_NUMPAD_PAGEUP:
            return 0x21;
        case WXK_NUMPAD_PAGEDOWN:
            return 0x22;
        case WXK_NUMPAD_END:
            return 0x23;
        case WXK_NUMPAD_HOME:
            return 0x24;
        case WXK_NUMPAD_LEFT:
            return 0x25;
        case WXK_NUMPAD_UP:
            return 0x26;
        case WXK_NUMPAD_RIGHT:
            return 0x27;
        case WXK_NUMPAD_DOWN:
            return 0x28;
        case WXK_NUMPAD_INSERT:
            return 0x2D;
        case WXK_NUMPAD_DELETE:
            return 0x2E;
        default:
            break;
    }
    // The first pair of the key: the generic Shift, Ctrl and Alt before their sides.
    for (const CKeyPair& pair : kKeys)
        if (pair.m_nKey == nKey && pair.m_nVirtualKey > 0x04) return pair.m_nVirtualKey;
    return 0;
}

int16_t ReadVirtualKeyState(int32_t nVirtualKey) {
    int nKey = KeyCodeOfVirtualKey(nVirtualKey);
    // An unknown code is answered without troubling the main thread.
    if (nKey == 0) return 0;
    try {
        // Send hands back the lambda's result, so the caller waits until the main thread has run
        // it.
        return platform::MainQueue().Send([nKey] { return ReadKeyState(nKey); });
    } catch (const platform::CQueueClosed&) {
        return 0;  // shutting down: no keyboard any more
    }
}
