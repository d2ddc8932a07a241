#pragma once

// Key-downs posted to the main frame by other threads (the entry-wait dialog's cancel posts
// Esc). The main thread's waits look at them first (TakePendingEsc); one that no wait took goes
// when the frame's queue reaches it, as the frame ignores such a key.
#include <cstdint>
#include <optional>

#include "base/ports/ShellPort.h"

inline constexpr uint32_t kFrameKeyEscape = 0x1B;

// Any thread.
void PostFrameKeyDown(uint32_t nKey);
// The first waiting key-down: none, another key (it stays), or Esc, which is taken.
EPendingKey TakePendingFrameEsc();
// The first waiting key-down of any key, taken; nothing when none waits.
std::optional<uint32_t> TakeFrameKey();
// How many key-downs wait (tests).
size_t PendingFrameKeys();
