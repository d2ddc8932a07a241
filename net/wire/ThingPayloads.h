#pragma once

// Field records, writers and checked readers of the peer messages about things, scene groups,
// furniture, paints and the space's lighting. Each layout is written down here once; senders
// fill a record and call Write, the puppet master reads into one with Read.
//
// Write answers the frame's length, or -1 when the frame would reach 1024 bytes or not fit the
// buffer (nothing is written then). Read fills the record only from a frame of the record's
// kind whose every field and text lies inside the header's length; otherwise the record stays as
// it was. Bytes after the last field are not looked at.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/math/Vector.h"
#include "net/wire/PayloadCodec.h"
#include "net/wire/PeerWire.h"

namespace wire {

// The kinds without a payload: MG_PING, MG_RACTORLEAVE, MG_THINGALLGONE, MG_FURNALLGONE and
// MG_PAINTALLGONE.
struct CNoPayload {
    uint16_t nKind = MG_PING;
};

// The space's lighting: its three integer values, then the light's direction.
struct CLighting {
    static constexpr uint16_t kKind = MG_LIGHTING;
    int32_t nAmbient = 0;
    int32_t nDiffuse = 0;
    int32_t nFlags = 0;
    CVector vDirection;
};

// A scene group moved; receivers find it by its name, the number is for their traces.
struct CGroupMove {
    static constexpr uint16_t kKind = MG_GROUPMOVE;
    uint32_t nGroup = 0;
    CVector vPosition;
    std::string_view strName;
};

// A thing entering the space (MG_THINGENTER) or announced again (MG_THINGREFRESH).
struct CThingEnter {
    uint16_t nKind = MG_THINGENTER;
    uint32_t nId = 0;
    CVector vPosition;
    std::array<float, 12> afPlacement{};
    int32_t nSupportGroup = -1;  // the number of the group it stands on
    int32_t nResolutionStep = 0;
    int32_t nWallSizeStep = 0;
    int32_t nPictureWidth = -1;  // -1 without a picture
    int32_t nPictureHeight = -1;
    uint64_t nWriteTime = 0;  // the file's last write, 100-ns counts since 1601
    uint32_t nSize = 0;
    std::string_view strName;
    std::string_view strTitle;
    std::string_view strLink;
};

struct CThingLeave {
    static constexpr uint16_t kKind = MG_THINGLEAVE;
    uint32_t nId = 0;
};

struct CThingUrlReq {
    static constexpr uint16_t kKind = MG_THINGURLREQ;
    uint32_t nId = 0;
};

// A thing dropped on a surface, with what the scene's pick reported for it.
struct CThingDragTo {
    static constexpr uint16_t kKind = MG_THINGDRAGTO;
    uint32_t nId = 0;
    int32_t nType = 0;
    CVector vPosition;
    int32_t nSection = 0;
    int32_t nExtra = 0;
};

// A thing dropped on a group; receivers find the group by its name.
struct CThingDragToG {
    static constexpr uint16_t kKind = MG_THINGDRAGTOG;
    uint32_t nId = 0;
    CVector vPosition;
    uint32_t nGroup = 0;
    std::string_view strGroup;
};

struct CPaint {
    static constexpr uint16_t kKind = MG_PAINT;
    uint32_t nNumber = 0;
    std::string_view strText;
};

struct CPRGroupMove {
    static constexpr uint16_t kKind = MG_PRGROUPMOVE;
    CVector vPosition;
    std::string_view strName;
};

struct CPRGroupRot {
    static constexpr uint16_t kKind = MG_PRGROUPROT;
    int32_t nDegrees = 0;
    std::string_view strName;
};

struct CFurnAdd {
    static constexpr uint16_t kKind = MG_FURNADD;
    CVector vPosition;
    std::string_view strRecord;
};

struct CFurnDel {
    static constexpr uint16_t kKind = MG_FURNDEL;
    std::string_view strName;
};

int Write(std::span<uint8_t> out, uint32_t dwSender, const CNoPayload& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CLighting& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CGroupMove& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CThingEnter& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CThingLeave& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CThingUrlReq& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CThingDragTo& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CThingDragToG& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CPaint& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CPRGroupMove& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CPRGroupRot& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CFurnAdd& r);
int Write(std::span<uint8_t> out, uint32_t dwSender, const CFurnDel& r);

bool Read(std::span<const uint8_t> frame, CNoPayload& r);
bool Read(std::span<const uint8_t> frame, CLighting& r);
bool Read(std::span<const uint8_t> frame, CGroupMove& r);
bool Read(std::span<const uint8_t> frame, CThingEnter& r);
bool Read(std::span<const uint8_t> frame, CThingLeave& r);
bool Read(std::span<const uint8_t> frame, CThingUrlReq& r);
bool Read(std::span<const uint8_t> frame, CThingDragTo& r);
bool Read(std::span<const uint8_t> frame, CThingDragToG& r);
bool Read(std::span<const uint8_t> frame, CPaint& r);
bool Read(std::span<const uint8_t> frame, CPRGroupMove& r);
bool Read(std::span<const uint8_t> frame, CPRGroupRot& r);
bool Read(std::span<const uint8_t> frame, CFurnAdd& r);
bool Read(std::span<const uint8_t> frame, CFurnDel& r);

}  // namespace wire
