#pragma once

// The voice session's datagrams (docs/voice-protocol.md): discovery, reliable control messages
// and unacknowledged audio frames. Every field is little-endian, read and written one by one;
// whatever a peer sends is checked before it is used.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/crypto/Guid.h"

inline constexpr uint16_t kVoiceDefaultPort = 9790;
inline constexpr char kVoiceSessionName[] = "veltoVoice";
inline constexpr size_t kVoiceMaxName = 32;
inline constexpr size_t kVoiceMaxPayload = 1024;
inline constexpr size_t kVoiceMaxDatagram = 1200;

// The application's GUID: the same in every installation, so that clients find hosts of this
// program.
const platform::GUID& VoiceApplicationGuid();

enum class EVoiceDatagram : uint8_t {
    Probe = 1,    // client: the application GUID
    Answer = 2,   // host: session name, session type, codec GUID
    Control = 3,  // numbered, acknowledged
    Ack = 4,      // the number of a control message taken
    Audio = 5,    // player id, frame number, encoded frame
};

enum class EVoiceControl : uint8_t {
    Hello = 1,    // client: application GUID, player name
    Welcome = 2,  // host: the player id
    Talk = 3,     // client: exactly 4 bytes, a u32 (0 stop, else talk)
    Targets = 4,  // host: the number of transmit targets
    Bye = 5,
    KeepAlive = 6,
};

struct CVoiceDatagram {
    EVoiceDatagram type = EVoiceDatagram::Probe;
    platform::GUID guid{};      // Probe, Answer (codec), Hello (application)
    std::string strName;        // Answer (session), Hello (player, at most 32 characters)
    uint32_t nSessionType = 0;  // Answer
    uint32_t nSeq = 0;          // Control, Ack, Audio
    EVoiceControl control = EVoiceControl::KeepAlive;
    uint32_t nValue = 0;           // Welcome: player id; Targets: count; Talk: the value
    std::vector<uint8_t> talk;     // Talk: the message's bytes as sent
    uint32_t nPlayer = 0;          // Audio
    std::vector<uint8_t> payload;  // Audio
};

// The datagram's bytes.
std::vector<uint8_t> VoiceWrite(const CVoiceDatagram& datagram);
// None for anything malformed: unknown types, short or long fields, trailing bytes. strWhy says
// what was wrong.
std::optional<CVoiceDatagram> VoiceRead(std::span<const uint8_t> bytes,
                                        std::string* pstrWhy = nullptr);

// A player name as the host keeps it: at most 32 characters.
std::string VoiceCutName(std::string_view strName);
