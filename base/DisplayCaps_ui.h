#pragma once

// The screen of the toolkit, installed as the display-facts hook of base/DisplayCaps.h: the
// primary display's size, depth, resolution and refresh rate, read on the main thread.
void InstallDisplayCapsHook();
