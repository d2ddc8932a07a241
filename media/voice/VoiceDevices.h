#pragma once

#include <memory>

#include "media/voice/VoiceAudioClient.h"

// The voice chain on the machine's sound: the sound input (or the source a test installs)
// resampled to 48 kHz mono, and one stream of the shared sound output.

// Null when no input opens or the resampler is missing.
std::unique_ptr<CVoiceFrameSource> OpenVoiceCapture();
// Null when the machine has no sound output.
std::unique_ptr<CVoiceFrameSink> OpenVoicePlayback();
