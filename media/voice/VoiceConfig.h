#pragma once

#include <cstdint>

#include "media/voice/VoiceCodecTable.h"
#include "platform/crypto/Guid.h"

// The voice settings record and the values its fields take.

// Client flags.
inline constexpr uint32_t kVoiceFlagManualActivated = 0x4;   // the threshold decides
inline constexpr uint32_t kVoiceFlagAutoRecordVolume = 0x8;  // automatic gain
inline constexpr uint32_t kVoiceFlagAutoActivated = 0x20;    // voice detection decides
// Record volume: keep the gain in use.
inline constexpr int32_t kVoiceRecordVolumeLast = 1;
inline constexpr int32_t kVoiceVolumeSilent = -10000;
// Thresholds: the activation's own level, and no threshold at all.
inline constexpr int32_t kVoiceThresholdDefault = -1;
inline constexpr int32_t kVoiceThresholdUnused = -2;
inline constexpr int32_t kVoiceThresholdMax = 99;
// Session types of the host.
inline constexpr uint32_t kVoiceSessionMixing = 2;
inline constexpr uint32_t kVoiceSessionForwarding = 3;

struct VoiceConfig {
    uint32_t dwClientFlags = kVoiceFlagAutoActivated | kVoiceFlagAutoRecordVolume;
    int32_t lRecordVolume = kVoiceRecordVolumeLast;  // hundredths of a decibel, -10000..0
    int32_t lPlaybackVolume = 0;
    int32_t dwThreshold = kVoiceThresholdUnused;
    uint32_t dwNotifyPeriod = 0;
    bool bPushToTalk = false;
    uint32_t dwSessionType = kVoiceSessionMixing;
    platform::GUID guidCodec = VoiceCodecTable()[kVoiceCodecDefault].guid;
    uint32_t dwBufferAggressiveness = 0;  // 1..100 once read from the settings
    uint32_t dwBufferQuality = 0;
};
