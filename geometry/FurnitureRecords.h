#pragma once

// The polygon record of furniture groups. It lives with the geometry because the staircase and
// shelf generators, which know nothing of rooms, fill arrays of it; the furniture descriptor
// stores it in room files.
#include <array>
#include <cfloat>
#include <cstdint>

class CArchiveReader;
class CArchiveWriter;

// A material index at or above this refers to the room's materials (index - base).
inline constexpr int32_t kPRRoomMaterialBase = 100000;
// A vertex index at or above this refers to the room's vertices (index - base).
inline constexpr int32_t kPRRoomVertexBase = 500000;
// The colour of a polygon or line until TRANSP sets one (r, g, b bytes).
inline constexpr uint32_t kPRDefaultColor = 0xFFFF00;
// The first u of a polygon holding this means it has no texture coordinates.
inline constexpr float kPRNoUV = FLT_MAX;
// The bytes of one record in a file.
inline constexpr int kPRPolygonBytes = 64;

struct CPRTexCoord {
    float u = 0.0f;
    float v = 0.0f;

    friend bool operator==(const CPRTexCoord&, const CPRTexCoord&) = default;
};

struct CPRPolygon {
    int32_t m_nCull = 1;       // 1 one side drawn, 0 both (NOCULL)
    int32_t m_nMaterial = -1;  // -1 none; see kPRRoomMaterialBase
    // A negative index ends the list; a triangle has -1 in the fourth.
    std::array<int32_t, 4> m_nVertex{-1, -1, -1, -1};
    std::array<CPRTexCoord, 4> m_uv{CPRTexCoord{kPRNoUV, 0.0f}, {}, {}, {}};
    int32_t m_bTransparent = 0;  // the texture is used in its variant for m_crColor
    uint32_t m_crColor = kPRDefaultColor;

    bool HasUV() const { return m_uv[0].u != kPRNoUV; }
    friend bool operator==(const CPRPolygon&, const CPRPolygon&) = default;
};

// The 64 bytes, little-endian, field by field; the archive's exceptions pass through.
void WritePRPolygon(CArchiveWriter& ar, const CPRPolygon& poly);
CPRPolygon ReadPRPolygon(CArchiveReader& ar);
