#pragma once

// The plain records lower code hands the scene and gets back from it: polygons and entries of
// the scene's polygon buffers, the values of a chunk's face, and what a pick found.
#include <array>
#include <cstdint>

#include "base/math/Vector.h"

class CActor;
class CPolyGroup;
class CProp;

// The scene's polygon buffers; the numbers of the fore and back buffer are the ones the
// renderer plug-in and the room's range bookkeeping use (non-zero: back).
enum class ESceneBuffer : int32_t { Fore = 0, Back = 1, Temp = 2 };

// Bits of a scene polygon's flags.
inline constexpr uint32_t kPolyFShorten = 0x1;
inline constexpr uint32_t kPolyTextured = 0x2;
inline constexpr uint32_t kPolyTransp = 0x8;
inline constexpr uint32_t kPolyDistLight = 0x20;

// One polygon as it is handed to the scene.
struct CScenePolygon {
    int32_t m_nVertices = 0;  // 3 or 4
    std::array<CVector, 4> m_points{};
    uint32_t m_nFlags = 0;      // kPoly… bits
    int32_t m_nTexOrColor = 0;  // texture slot, or red | green << 8 | blue << 16
    bool m_bHasUV = false;      // false: the default coordinates
    std::array<std::array<float, 2>, 4> m_uv{};
    int32_t m_nBrightness = 31;  // 0..31
    int32_t m_nOpacity = 100;    // percent
    int32_t m_nReflection = 0;   // 0..3, fore buffer only
};

// The markers group a section's entries for culling and clipping; each begin has its end.
enum class ESceneEntry : int32_t {
    Polygon,
    PropMarker,
    CustomPolygon,
    SectionMarker,  // m_pClient: the section; m_bBegin
    CullMarker,     // m_bCull
    RegionMarker,   // m_anRegion on the begin
    BoundMarker,    // the quad in m_poly on the begin
};

// One entry of a polygon buffer as the temporary buffer gives it back and a range replacement
// takes it.
struct CSceneEntry {
    ESceneEntry m_nKind = ESceneEntry::Polygon;
    CScenePolygon m_poly;             // a custom polygon keeps its points here too
    const CProp* m_pProp = nullptr;   // prop marker
    bool m_bBegin = false;            // prop marker: begin or end
    const void* m_pClient = nullptr;  // custom polygon, section marker
    bool m_bHidden = false;
    bool m_bCull = false;                                   // cull marker
    std::array<int32_t, 5> m_anRegion{-1, -1, -1, -1, -1};  // region marker
};

// The values of one face of a polygon chunk besides its corners, in the order they are passed.
struct CChunkFace {
    int32_t m_nTexture = 0;          // non-zero: perspective-correct mapping
    int32_t m_nArg = 0;              // non-zero: transparent texels
    int32_t m_nValueA = 0;           // non-zero: textured
    int32_t m_nValueB = 0;           // texture index, or red | green << 8 | blue << 16
    const void* m_pExtra = nullptr;  // u, v per corner as floats, or null for the defaults
    int32_t m_nBrightness = 31;
    int32_t m_nOpacity = 100;
    int32_t m_nArg2 = 0;  // non-zero: second transparency mode
    int32_t m_nArg3 = 0;  // non-zero: outlined
};

// Item kinds of the picks.
enum class EPickKind : int32_t {
    None = 0,
    Actor = 1,
    Group = 2,
    WallFeature = 3,
    Floor = 4,
    Wall = 5,
    Ceiling = 6,
    // A linkless group lying wholly below the floor: nothing pickable.
    Unpickable = 18,
};

// What a pick found: the world point, the kind, the group or actor hit, and the index (the
// wall of a wall or wall feature).
struct CScenePick {
    EPickKind m_nKind = EPickKind::None;
    CVector m_point;
    CPolyGroup* m_pGroup = nullptr;
    CActor* m_pActor = nullptr;
    int32_t m_nIndex = -1;
};
