#pragma once

#include <cstdint>

namespace platform {

// Sounds a sine tone of nFrequency Hz for nDurationMs on the default sound output and returns
// when it has played, as the machine's beep blocks its caller. The output is opened at the first
// tone and kept until ToneExit. Without an output, or when it fails, the caller still waits the
// duration, and the answer is false.
bool PlayTone(uint32_t nFrequency, uint32_t nDurationMs);
// Lets go of the output (it closes unless a media stream still plays on it; a wave-file output
// finishes its file then); the next tone opens it again.
void ToneExit();

}  // namespace platform
