#pragma once

#include <cstdint>
#include <span>

#include "platform/media/VoiceCodec.h"

// Sample arithmetic of the voice chain on 20 ms frames.

// The linear gain of a volume in hundredths of a decibel: 0 is 1, -10000 and below silence.
double VoiceVolumeGain(int32_t nHundredthsDb);
// Scales in place, saturating.
void VoiceApplyGain(platform::CVoiceFrame frame, double dGain);
// Adds add to acc, saturating at +-32767.
void VoiceMixAdd(platform::CVoiceFrame acc, platform::CVoiceFrameIn add);
// The frame's level 0..99: its RMS against a full-scale sine's, so a sine's level follows its
// peak (a sine at half scale is 49 or 50).
int VoiceFrameLevel(platform::CVoiceFrameIn frame);
// Frames of the jitter buffer's depth for a buffer quality and aggressiveness (1..100; 0 counts
// as the middle): more quality waits longer, more aggressiveness less.
int VoiceJitterDepth(uint32_t nQuality, uint32_t nAggressiveness);
