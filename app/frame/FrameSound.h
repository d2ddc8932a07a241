#pragma once

// The sound effects start while the main frame's window is made (between its splash texts 752
// and 753): the module's start, then the stored master volume ("Settings" "MasterVolume", a raw
// 4-byte float, 1.0 when missing) while sound is on. The start's result: 1 with a device.
int FrameStartSound();
