#pragma once

// One record of the scene's polygon buffers and the face of a polygon chunk. Its layout crosses
// the renderer plug-in's interface as arrays of records, so it is fixed: 92 bytes, packed,
// little-endian. A negative vertex count makes the record a marker for the walk through a buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma pack(push, 1)
struct ScenePolygon {
    int32_t nVertices;       // 3 or 4; negative: a marker (kMark…)
    float afPoints[4][3];    // x, y, z of each corner
    int32_t nTexOrColor;     // texture index (flag 0x2) or red | green << 8 | blue << 16; -1 none;
                             // in group openers the group length
    float afUV[4][2];        // u, v of each corner; in markers the payload
    uint16_t nFlags;         // kScenePoly… bits
    uint8_t nBrightness;     // 0..31
    uint8_t nTransparency;   // 0..100, 100 opaque
};
#pragma pack(pop)

static_assert(sizeof(ScenePolygon) == 92);
static_assert(offsetof(ScenePolygon, afPoints) == 4);
static_assert(offsetof(ScenePolygon, nTexOrColor) == 52);
static_assert(offsetof(ScenePolygon, afUV) == 56);
static_assert(offsetof(ScenePolygon, nFlags) == 88);
static_assert(offsetof(ScenePolygon, nBrightness) == 90);
static_assert(offsetof(ScenePolygon, nTransparency) == 91);

inline constexpr uint16_t kScenePolyFShorten = 0x0001;
inline constexpr uint16_t kScenePolyTextured = 0x0002;
inline constexpr uint16_t kScenePolyTransp = 0x0008;
inline constexpr uint16_t kScenePolyOutlined = 0x0010;
inline constexpr uint16_t kScenePolyTransp2 = 0x0020;
inline constexpr uint16_t kScenePolyMaterialMask = 0x0300;
inline constexpr uint16_t kScenePolyHidden = 0x8000;

// Vertex counts of the marker records.
inline constexpr int32_t kMarkBoundsOpen = -1;
inline constexpr int32_t kMarkBoundsClose = -2;
inline constexpr int32_t kMarkCullOn = -3;
inline constexpr int32_t kMarkCullOff = -4;
inline constexpr int32_t kMarkPortalBegin = -5;
inline constexpr int32_t kMarkPortalEnd = -6;
inline constexpr int32_t kMarkRegionBegin = -7;
inline constexpr int32_t kMarkSectionOpen = -8;
inline constexpr int32_t kMarkSectionClose = -9;
// A custom polygon of n corners has the count kMarkCustomBase - n.
inline constexpr int32_t kMarkCustomBase = -100;

inline constexpr size_t kScenePayloadOffset = offsetof(ScenePolygon, afUV);
// The fifth payload word: -1 in markers appended without data.
inline constexpr size_t kSceneReservedWord = kScenePayloadOffset + 16;

// The object a marker names, kept as a 64-bit value in the payload (the record is packed, so
// the value is misaligned in every odd record and is never read through a typed field).
inline void SetPayloadObject(ScenePolygon& rec, const void* p) {
    uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(p));
    std::memcpy(reinterpret_cast<uint8_t*>(&rec) + kScenePayloadOffset, &v, sizeof v);
}
inline const void* PayloadObject(const ScenePolygon& rec) {
    uint64_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&rec) + kScenePayloadOffset, sizeof v);
    return reinterpret_cast<const void*>(uintptr_t(v));
}
// The five region numbers of a region group's opener.
inline void SetPayloadRegions(ScenePolygon& rec, const int32_t (&anRegion)[5]) {
    std::memcpy(reinterpret_cast<uint8_t*>(&rec) + kScenePayloadOffset, anRegion, sizeof anRegion);
}
inline void PayloadRegions(const ScenePolygon& rec, int32_t (&anRegion)[5]) {
    std::memcpy(anRegion, reinterpret_cast<const uint8_t*>(&rec) + kScenePayloadOffset,
                sizeof anRegion);
}
inline int32_t ReservedWord(const ScenePolygon& rec) {
    int32_t n = 0;
    std::memcpy(&n, reinterpret_cast<const uint8_t*>(&rec) + kSceneReservedWord, sizeof n);
    return n;
}

// Reverses a triangle's or quad's turning by exchanging corner 1 with the last corner, and the
// same pair of texture coordinates when given. Other counts are left alone.
void FlipPolygonWinding(int32_t nCount, float (*pPoints)[3], float (*pUV)[2]);
