#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/desktop/ProcessNotice.h"

// What the client and the separate voice program share: the folder in which the running voice
// program listens, the probe and its identifying answer, and the message carrying a contact.
namespace platform {

// Every socket in it is asked; only a listener of this user answers.
inline std::filesystem::path VoiceEndpointFolder() { return RuntimeNoticeFolder("voice"); }
// The probe (parameter and text empty); the voice program answers kVoiceIdentifyingValue.
inline constexpr uint32_t kVoiceProbeMessage = 0x4B1;
inline constexpr int64_t kVoiceIdentifyingValue = 0x7A1C0B0E;
// The contact: the text "<dotted address> <user name>"; the program answers non-zero when it
// takes it.
inline constexpr uint32_t kVoiceContactMessage = 0x4B2;
// The voice program beside the client's executable.
inline constexpr char kVoiceProgramName[] = "talkbox";

}  // namespace platform
