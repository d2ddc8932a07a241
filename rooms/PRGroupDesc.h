#pragma once

// The furniture descriptor: the shape and behaviour of one piece of furniture as its room
// describes it. Rooms keep their descriptors by name atom and store them in the room file; the
// furniture group built from a descriptor when a space is shown reads it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "geometry/FurnitureRecords.h"
#include "geometry/Material.h"
#include "geometry/Matrix.h"
#include "platform/files/File.h"
#include "rooms/RoomLink.h"

class CRoom;

// m_nKind; the room system functions give scripts these names.
inline constexpr int32_t GT_PR = 1;
inline constexpr int32_t GT_SHELVES = 2;
inline constexpr int32_t GT_TABLE = 3;
inline constexpr int32_t GT_CHAIR = 4;
inline constexpr int32_t GT_COUCH = 5;
inline constexpr int32_t GT_STAIRS = 6;
inline constexpr int32_t GT_LINK = 7;
inline constexpr int32_t GT_TELEPORTER = 8;

// Furniture flags (m_nFlags, copied into the group).
inline constexpr uint32_t kFurnCast = 0x1;      // casts shadows
inline constexpr uint32_t kFurnDynamic = 0x2;   // made by a script; the group owns the descriptor
inline constexpr uint32_t kFurnPackage = 0x4;   // a face shows the texture "PACK"
inline constexpr uint32_t kFurnNoStack = 0x8;   // dragging picks no other object
inline constexpr uint32_t kFurnHardware = 0x10;  // set by the room group functions
inline constexpr uint32_t kFurnPluginOwn = 0x20;  // drawn by the renderer plug-in as its own
inline constexpr int kFurnShaderShift = 16;       // bits 16-31: the plug-in's shader number

// What the reader takes back; the writer keeps within it.
inline constexpr int32_t kPRMaxNameLength = 170;
inline constexpr int32_t kPRMaxPolygons = 99999;
inline constexpr int32_t kPRMaxGenSize = 99999;

// The smallest material record of the archive (two empty texts), for checking counts against
// the bytes left before anything is read.
inline constexpr uint64_t kMaterialRecordMinBytes = 60;

struct CPRLine {
    int32_t m_nMaterial = -1;  // -1 skips the line; indexed as for polygons
    int32_t m_nFrom = -1;
    int32_t m_nTo = -1;
    float m_fWidth = 0.0f;
    int32_t m_bTransparent = 0;
    uint32_t m_crColor = kPRDefaultColor;

    static constexpr int kRecordBytes = 24;
    friend bool operator==(const CPRLine&, const CPRLine&) = default;
};

struct CPRSprite {
    static constexpr int kNameBytes = 68;  // NUL included
    static constexpr int kPhases = 16;
    static constexpr int kRecordBytes = 124;

    std::string m_strName;  // the sprite set; at most kNameBytes - 1 characters
    float m_fSize = 100.0f;
    CVector m_vPos;
    float m_fFace = 0.0f;  // stored, not used for building
    std::array<int16_t, kPhases> m_anPhase = MakeNoPhases();
    float m_fPhaseTime = 1.0f;

    static constexpr std::array<int16_t, kPhases> MakeNoPhases() {
        std::array<int16_t, kPhases> a{};
        a.fill(-1);
        return a;
    }
};

class CPRGroupDesc {
public:
    // Placement identity, scale 1, no light, culled, fixed; the room is the current room.
    CPRGroupDesc();
    ~CPRGroupDesc();
    CPRGroupDesc(const CPRGroupDesc&) = delete;
    CPRGroupDesc& operator=(const CPRGroupDesc&) = delete;
    CPRGroupDesc(CPRGroupDesc&&) noexcept;
    CPRGroupDesc& operator=(CPRGroupDesc&&) noexcept;

    // Sets the room and replaces the five lists by new ones of these sizes: default materials,
    // polygons of colour 0xFFFF00, sprites with phase time 1.0. 0 for a negative count.
    int Allocate(CRoom* pRoom, int32_t nPolygons, int32_t nLines, int32_t nSprites,
                 int32_t nMaterials, int32_t nVertices);
    // The translation of m_Matrix.
    void SetPosition(const CVector& p);

    // False when the reader could not take the record back (too many polygons, too large a
    // generator description, a sprite name too long); such a descriptor is not written.
    bool IsStorable() const;
    // The archive record; 1, or 0 after a file error, reported with the file's name.
    int Write(platform::File& file) const;
    // The archive record, checked whole before the descriptor changes: a damaged one (counts
    // out of range or beyond the file, references to vertices or materials that neither the
    // descriptor nor pRoom holds, an unterminated sprite name) answers 0 after the file-problem
    // report and leaves the descriptor as it was. The name is entered as an atom on success.
    int Read(platform::File& file, CRoom* pRoom);

    uint32_t m_atomName = 0;
    int32_t m_nKind = GT_PR;
    // The sizes of the lists, as the archive record and the room functions count them.
    int32_t MaterialCount() const { return int32_t(m_pMaterials.size()); }
    int32_t VertexCount() const { return int32_t(m_pVertices.size()); }
    int32_t PolygonCount() const { return int32_t(m_pPolygons.size()); }
    int32_t LineCount() const { return int32_t(m_pLines.size()); }
    int32_t SpriteCount() const { return int32_t(m_pSprites.size()); }

    std::vector<std::unique_ptr<CMaterial>> m_pMaterials;
    std::vector<CVector> m_pVertices;
    std::vector<CPRPolygon> m_pPolygons;
    std::vector<CPRLine> m_pLines;
    std::vector<CPRSprite> m_pSprites;
    int32_t m_nLight = -1;  // the room light that shades the group, -1 none
    uint32_t m_nFlags = 0;
    CMatrix m_Matrix;  // rotation and, as translation, the position
    CVector m_vScale{1.0f, 1.0f, 1.0f};
    CVector m_vPluginRot;  // radians
    CVector m_vPluginPos;
    // A staircase or shelf generator's description, kept as its bytes.
    int32_t m_nGenSize = 0;
    std::vector<uint8_t> m_pGenDesc;
    int32_t m_bCull = 1;
    int32_t m_bNoClimb = 0;
    int32_t m_bFixed = 1;
    CRoom* m_pRoom = nullptr;  // whose tables the extended indices refer to
    std::unique_ptr<CRoomLink> m_pLink;
    std::string m_strPluginTexture;
    std::string m_strPluginSurface;
};
