#pragma once

// The 3-D view's keyboard, display-free: the platform's virtual-key numbers that scripts and the
// key handlers use, the keyboard's state as the window reports it, and what the key handlers
// ask of the rest of the program (IViewKeyServices; the real one from MakeViewKeyServices, tests
// give a recording fake).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The virtual keys the view handles.
inline constexpr uint32_t kVkBack = 0x08;
inline constexpr uint32_t kVkReturn = 0x0D;
inline constexpr uint32_t kVkShift = 0x10;
inline constexpr uint32_t kVkControl = 0x11;
inline constexpr uint32_t kVkEscape = 0x1B;
inline constexpr uint32_t kVkPrior = 0x21;
inline constexpr uint32_t kVkNext = 0x22;
inline constexpr uint32_t kVkEnd = 0x23;
inline constexpr uint32_t kVkHome = 0x24;
inline constexpr uint32_t kVkLeft = 0x25;
inline constexpr uint32_t kVkUp = 0x26;
inline constexpr uint32_t kVkRight = 0x27;
inline constexpr uint32_t kVkDown = 0x28;
inline constexpr uint32_t kVkInsert = 0x2D;
inline constexpr uint32_t kVkDelete = 0x2E;
inline constexpr uint32_t kVkFirstFunction = 0x70;  // F1; F12 is 0x7B
// The key data's context bit: Alt was held.
inline constexpr uint32_t kKeyAltContext = 0x20000000;
// The main frame's command that the Esc key posts.
inline constexpr uint32_t kEscCommand = 32768;

// Whether a virtual key is held now. The window installs the toolkit's keyboard; until then (and
// in tests that install none) no key is held.
using ViewKeyStateFn = std::function<bool(uint32_t nVirtualKey)>;
void SetViewKeyState(ViewKeyStateFn fn);
bool ViewKeyHeld(uint32_t nVirtualKey);
