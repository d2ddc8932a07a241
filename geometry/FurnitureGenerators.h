#pragma once

// Staircases and shelf units generated from a few numbers. A generator description is a small
// fixed record that the furniture descriptor stores as bytes; the counts say how large the
// group's vertex and polygon tables must be, and the builders fill them from index 0.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/math/Vector.h"
#include "geometry/FurnitureRecords.h"

// Staircase flags (FST_).
inline constexpr uint32_t FST_BACK = 0x1;     // a back panel under the top edge
inline constexpr uint32_t FST_RIGHT = 0x2;    // a side panel (the left edge when straight)
inline constexpr uint32_t FST_LEFT = 0x4;     // a side panel (the right edge when straight)
inline constexpr uint32_t FST_CURVED = 0x10;  // the steps follow the curve between the edges
inline constexpr uint32_t FST_BLOCKS = 0x20;  // each step a solid block
inline constexpr uint32_t FST_STRETCH = 0x40; // curved side panels get texture coordinates

// Shelves flags (FSF_).
inline constexpr uint32_t FSF_BACK = 0x1;
inline constexpr uint32_t FSF_TOP = 0x2;
inline constexpr uint32_t FSF_BOTTOM = 0x4;
inline constexpr uint32_t FSF_RIGHT = 0x8;
inline constexpr uint32_t FSF_LEFT = 0x10;
inline constexpr uint32_t FSF_CABTHICK = 0x20;  // a front frame of the cabinet thickness

// The bytes of the descriptions as the furniture descriptor stores them.
inline constexpr int kStaircaseDescBytes = 72;
inline constexpr int kShelvesDescBytes = 80;

// A shelf unit's description has room for this many board distances.
inline constexpr int32_t kMaxShelvesBoards = 10;
// The intermediate edges of a curved staircase: 45 per end, so at most 46 steps.
inline constexpr int32_t kMaxCurvedSteps = 46;
// A descriptor with more polygons could not be read back from a room file.
inline constexpr int64_t kMaxGeneratedPolygons = 99999;
// What the counts answer for a description that cannot be built.
inline constexpr int32_t kGeneratorRefused = -1;
// The material of a shelf unit's open front: negative, so no material and not drawn as one.
inline constexpr int32_t kShelvesFrontMaterial = int32_t(0x80000001u);

struct CStaircaseDesc {
    uint32_t m_nFlags = 0;
    int32_t m_nSideMaterial = -1;
    int32_t m_nRiserMaterial = -1;  // the vertical faces
    int32_t m_nTreadMaterial = -1;  // the horizontal faces and the back
    CVector m_vLeftBottom;
    CVector m_vRightBottom;
    CVector m_vLeftTop;
    CVector m_vRightTop;
    float m_fStepHeight = 50.0f;  // the builders replace it by the fitted value
    float m_fStepDepth = 50.0f;   // stored; the generators do not use it
};

struct CShelvesDesc {
    uint32_t m_nFlags = 0;
    int32_t m_nCabinetMaterial = -1;
    int32_t m_nBoardMaterial = -1;
    int32_t m_nBackMaterial = -1;
    float m_fWidth = 80.0f;
    float m_fHeight = 200.0f;
    float m_fDepth = 30.0f;
    float m_fCabinetThickness = 4.0f;
    float m_fBoardThickness = 4.0f;
    int32_t m_nBoards = 4;
    // Each board's distance from the one below; the first from the bottom.
    std::array<float, kMaxShelvesBoards> m_afBoardDistance{46.0f, 46.0f, 46.0f, 46.0f};

    friend bool operator==(const CShelvesDesc&, const CShelvesDesc&) = default;
};

void InitStaircaseDesc(CStaircaseDesc& desc);
// The one place where the order of the three materials is fixed: the description language
// gives them as sides, treads, risers and the script function as side, horizontal, vertical.
void SetStaircaseMaterials(CStaircaseDesc& desc, int32_t nSide, int32_t nTread, int32_t nRiser);

// The number of steps (height over step height, truncated) and the fitted step height; none
// for a step height that is not a positive finite number, a height that is not finite or more
// steps than any staircase may have. A staircase lower than its step has 0 steps.
struct CStaircaseSteps {
    int32_t m_nSteps = 0;
    float m_fStepHeight = 0.0f;  // the description's own when there are no steps
};
std::optional<CStaircaseSteps> FitStaircaseSteps(const CStaircaseDesc& desc);

// The polygon count, with the vertex count in nVertices; fits the step height into the
// description. kGeneratorRefused (vertex count 0, description unchanged) for a step height
// that is not a positive finite number, a curved staircase of more than 46 steps or one of more
// than 99999 polygons. A staircase without steps has nothing, not even a back panel.
int32_t CountStaircasePolys(CStaircaseDesc& desc, int32_t& nVertices);
// Fills the tables, which must have exactly the counted sizes; false (nothing written) when the
// counts refuse the description or the sizes differ.
bool BuildStaircase(CStaircaseDesc& desc, std::span<CVector> vertices,
                    std::span<CPRPolygon> polygons);

// The defaults, with the boards spaced for four.
void InitShelvesDesc(CShelvesDesc& desc);
// nBoards boards, each height / nBoards - board thickness above the one below; false and the
// description unchanged for a count outside 1 … 10.
bool SetShelvesBoards(int32_t nBoards, CShelvesDesc& desc);
// The polygon count, with the vertex count in nVertices; kGeneratorRefused (vertex count 0) for
// a board count outside 1 … 10.
int32_t CountShelvesPolys(const CShelvesDesc& desc, int32_t& nVertices);
bool BuildShelves(const CShelvesDesc& desc, std::span<CVector> vertices,
                  std::span<CPRPolygon> polygons);
// The board under a height above the unit's bottom: -1 outside 0 … height or below the first
// board, else the highest board not above it.
int32_t ShelvesBoardAt(const CShelvesDesc& desc, float fHeight);
// The polygon of a board's top in the generated unit (board 0 for -1).
int32_t ShelvesBoardPolygon(const CShelvesDesc& desc, int32_t nBoard);

// The stored forms, field by field, little-endian.
std::array<uint8_t, kStaircaseDescBytes> StaircaseDescBytes(const CStaircaseDesc& desc);
std::array<uint8_t, kShelvesDescBytes> ShelvesDescBytes(const CShelvesDesc& desc);
// None unless the size is exactly the description's and every number in it is finite.
std::optional<CStaircaseDesc> StaircaseDescFromBytes(std::span<const uint8_t> bytes);
std::optional<CShelvesDesc> ShelvesDescFromBytes(std::span<const uint8_t> bytes);
