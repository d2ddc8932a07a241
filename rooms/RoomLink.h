#pragma once

// Where a door, a trigger area or a furniture group leads: a place of this room, a space given
// by its GUID, or the archive room. The scene follows a link (SceneFollowLink); this is the
// record and its archive form.
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>

#include "base/math/Vector.h"
#include "platform/files/File.h"
#include "platform/crypto/Guid.h"

// m_nKind.
inline constexpr int32_t kLinkNone = 0;
inline constexpr int32_t kLinkArcRoom = 2;
inline constexpr int32_t kLinkSpace = 4;
inline constexpr int32_t kLinkPlace = 5;
inline constexpr int32_t kLinkSpaceSolo = 6;  // entered alone

// A position x or a direction of FLT_MAX means none.
inline constexpr float kLinkNoValue = FLT_MAX;

// What a trigger area or a group descriptor writes before its link; 0 when it has none.
inline constexpr int32_t kLinkMarker = 44;

class CRoomLink {
public:
    // The preset of a record for reading: kind 0, no texts, no position, no direction.
    CRoomLink() = default;

    bool HasGuid() const { return m_nKind == kLinkSpace || m_nKind == kLinkSpaceSolo; }
    bool HasPosition() const { return m_vPos.x != kLinkNoValue; }
    bool HasDirection() const { return m_fDir != kLinkNoValue; }

    // The archive record (the routine atom is not part of it); 1, or 0 after a file exception,
    // reported with the file's name. A failed read leaves the record as it was.
    int Write(platform::File& file) const;
    int Read(platform::File& file);

    int32_t m_nKind = kLinkNone;
    std::string m_strText1;  // empty for none
    std::string m_strText2;  // every kind without a GUID; empty for none
    platform::GUID m_Guid;   // kinds 4 and 6: the target space
    int32_t m_nRegion = 0;   // kind 5: the target region
    CVector m_vPos{kLinkNoValue, 0.0f, 0.0f};
    float m_fDir = kLinkNoValue;  // heading in radians
    int32_t m_nLinkRoutine = 0;   // atom of a door's routine run before the link is followed
};

// The carriers' form: the marker 44 and the record, or the marker 0 for no link.
int WriteLinkWithMarker(platform::File& file, const CRoomLink* pLink);
// pLink becomes the record after the marker 44, or null after any other marker; 0 after a file
// exception (reported), and then pLink is null.
int ReadLinkWithMarker(platform::File& file, std::unique_ptr<CRoomLink>& pLink);
