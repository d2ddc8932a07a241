#pragma once

// The builder of peer messages: one frame of a kind from the kind's typed fields, into the
// caller's buffer, with the own address as sender. Kinds built here: those without payload
// (MG_PING, MG_RACTORLEAVE, MG_THINGALLGONE, MG_FURNALLGONE, MG_PAINTALLGONE) and those with one
// scrambled text (MG_FILEREADY, MG_CHAT, MG_ROOMSIG, MG_URLOPEN; MG_WHISPER after the address
// of the user whispered to).
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

struct CMgNoFields {};
// A text ends at its first NUL; the frame carries it with one NUL.
struct CMgText {
    std::string_view strText;
};
struct CMgWhisper {
    uint32_t dwTo = 0;  // network order
    std::string_view strText;
};
using CMgFields = std::variant<CMgNoFields, CMgText, CMgWhisper>;

// The frame's length, or -1 (traced to the network log) when the own address is still the
// loopback address after a renewed look, the kind is unknown or refused, or the frame does not
// fit the buffer or the 1023-byte limit; nothing of the payload is written then. Never throws.
int CreateMGBuf(std::span<uint8_t> buf, uint16_t nKind, const CMgFields& fields);

// The own-address rule of every builder: a loopback own address is looked up again
// (main thread); false when it is still the loopback address, traced.
bool OwnAddressForBuild();
