#pragma once

#include <optional>

#include "base/image/DisplayCaps.h"

// The screen of the toolkit (its port's DisplayFacts): the primary display's size, depth,
// resolution and refresh rate, read on the main thread; nothing without a display.
std::optional<CDisplayFacts> ReadDisplayFacts();
