#pragma once

// The shot description: a script tells the peers of a visit about a shot from one point to
// another at something of the scene. Its record, writer and checked reader, like every payload.
#include <cstdint>
#include <span>
#include <string_view>

#include "base/math/Vector.h"
#include "net/wire/PayloadCodec.h"
#include "net/wire/PeerWire.h"

namespace wire {

// What the shot hit.
inline constexpr int32_t CT_UNKNOWN = 0;
inline constexpr int32_t CT_ACTOR = 1;
inline constexpr int32_t CT_GROUP = 2;
inline constexpr int32_t CT_WF = 3;
inline constexpr int32_t CT_FLOOR = 4;
inline constexpr int32_t CT_WALL = 5;
inline constexpr int32_t CT_CEILING = 6;
inline constexpr int32_t CT_SPRITE = 7;
inline constexpr int32_t CT_BALLOON = 8;
inline constexpr int32_t CT_FLMENU = 9;
inline constexpr int32_t CT_SPOLY = 10;
inline constexpr int32_t CT_RONIN = 11;

inline constexpr int32_t SD_REQ = 0;
inline constexpr int32_t SD_ACK = 1;

// The fixed part; an actor target adds its address, a group target its name.
inline constexpr size_t kShotFixedLength = 54;

struct CShotDesc {
    static constexpr uint16_t kKind = MG_SHOTDESC;
    uint32_t nId = 0;
    CVector vFrom;
    CVector vTo;
    int32_t nTargetType = CT_UNKNOWN;
    int32_t nTargetData = 0;  // the group's number for CT_GROUP
    int32_t nFlags = SD_REQ;
    uint32_t dwTarget = 0;      // CT_ACTOR only: the actor's address, network order
    std::string_view strGroup;  // CT_GROUP only
};

int Write(std::span<uint8_t> out, uint32_t dwSender, const CShotDesc& r);
// The fixed part, then the address for an actor or the name for a group.
bool Read(std::span<const uint8_t> frame, CShotDesc& r);

}  // namespace wire
