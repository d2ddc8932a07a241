#pragma once

#include <cstdint>

// The keyboard of the toolkit (its port's KeyState): the platform's virtual-key codes are mapped
// to the toolkit's keys and read on the main thread. A key the toolkit cannot read (or a code
// without a key) reads 0.
int16_t ReadVirtualKeyState(int32_t nVirtualKey);
// The toolkit's key for a virtual-key code, 0 for none; mouse buttons are 1 to 3 of their own.
int KeyCodeOfVirtualKey(int32_t nVirtualKey);
// The other way: the virtual-key code of a toolkit key (a letter in either case as its capital,
// the keypad's movement keys as the plain ones), 0 for none.
int32_t VirtualKeyOfKeyCode(int nKey);
