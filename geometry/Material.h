#pragma once

// How a polygon of a room or a furniture group is filled: a single colour, a two-colour
// checker, or a tiled or stretched texture, with its flag bits. Materials travel as the binary
// archive record of room files and group descriptors, and as a backslash-separated text that
// carries a section's paint change to the peers of a visit.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/math/Vector.h"
#include "platform/files/File.h"

// Bits 0-8: the nine cells of the painter's 3 x 3 grid (cell = row * 3 + column).
inline constexpr uint32_t kMaterialCells = 0x1FF;
// Bits 9-10: texture rotation in quarter turns.
inline constexpr int kMaterialRotationShift = 9;
inline constexpr uint32_t kMaterialRotationMask = 0x600;
// Bits 11-12: reflection level 0..3, passed with every polygon.
inline constexpr int kMaterialReflectionShift = 11;
inline constexpr uint32_t kMaterialReflectionMask = 0x1800;
// Bit 31: made by a script or by the painter; a file never gives it.
inline constexpr uint32_t kMaterialMadeAtRunTime = 0x80000000;
inline constexpr uint32_t kMaterialDefaultFlags = kMaterialMadeAtRunTime | kMaterialCells;

// Marks a room file's colour 0 .. 255 as RGB rather than a palette index. Rooms stored before
// hold -1, an index or a 24-bit colour, so the mark never meets an old value.
inline constexpr int32_t kRoomFileRGBMark = 0x02000000;

// m_nMapping.
inline constexpr int32_t kMappingStretched = 0;
inline constexpr int32_t kMappingCycled = 1;
inline constexpr int32_t kMappingTiled = 2;

// The texture area given with STRETCH ... AREA; left INT_MAX means none.
struct CMaterialArea {
    int32_t m_nLeft = INT_MAX;
    int32_t m_nTop = 0;
    int32_t m_nRight = INT_MIN;
    int32_t m_nBottom = 0;

    bool IsSet() const { return m_nLeft != INT_MAX; }
    friend bool operator==(const CMaterialArea&, const CMaterialArea&) = default;
};

// A section's overrides of its material (six i32, in this order), created by a paint change.
struct CPaintRecord {
    int32_t m_bShadow = 1;    // 1: the section may use its shadow map
    int32_t m_nReserved = 0;
    int32_t m_bDiff = 1;      // 1: the section's brightness factor applies
    int32_t m_nMapping = 0;   // 0 the material's; > 0 tiled 1 x 1; < 0 stretched
    int32_t m_nFShorten = 0;  // 0 the material's; > 0 on; < 0 off
    int32_t m_nTexture = -1;  // texture slot held by the record, -1 none

    friend bool operator==(const CPaintRecord&, const CPaintRecord&) = default;
};

// Gives back the reference the record holds on its texture slot; the record then holds none.
void ReleasePaintTexture(CPaintRecord& paint);

// The room's brightness of a polygon, 0..31, for shaded materials. The room model lies above
// the geometry and implements it.
class CBrightnessSource {
public:
    virtual int32_t CalcBrightness(int32_t nPoints, const CVector* pPoints) = 0;

protected:
    ~CBrightnessSource() = default;
};

class CMaterial {
public:
    CMaterial() = default;
    // Gives back the texture-slot reference.
    ~CMaterial();
    // Copies go through Assign, which decides what happens to the texture slot.
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // Every field, the texture slot included, without taking a reference for the copy.
    void Assign(const CMaterial& other);
    // Mode 0 compares texture tiles, shade, mapping, shorten and area too; mode 1 does not.
    int Equals(const CMaterial& other, int nMode) const;

    // Each answers 0 and changes nothing for a refused argument, else sets the whole material
    // up with flags 0 and answers 1.
    int SetPaletteIndex(int32_t nIndex);
    int SetRGB(int32_t crColor);
    int SetTexture(uint32_t nTextureAtom, int32_t bShorten, int32_t bShade, double dTileU,
                   double dTileV);
    int SetTextureStretch(uint32_t nTextureAtom, int32_t bShorten, int32_t bShade, double dTileU,
                          double dTileV);
    // The given tiles count only when nTilesGiven is above 1, else 64 x 64; the area stays.
    int SetChecker(int32_t nCount, int32_t nTilesGiven, double dTileU, double dTileV,
                   int32_t nColor1, int32_t nColor2);
    // A palette index 0..255 in m_crColor becomes that entry's colour, a colour marked by
    // RoomFileColor loses its mark; others stay.
    void ResolvePaletteColor();
    // The colour as a room file stores it: an RGB colour that would read back as a palette
    // index (green = blue = 0) carries kRoomFileRGBMark, anything else is stored as it is.
    int32_t RoomFileColor() const;

    // A slot for the texture name unless one is held already; 1.
    int LoadTexture();
    // The slot of a tinted variant of the texture, replacing any held slot; 1.
    int LoadTextureEx(int32_t nVariant);
    // Gives back the reference on the held slot (when it is a used slot of the manager) and
    // takes one on nSlot when it is 0 or more.
    void SetTextureHandle(int32_t nSlot);

    int32_t ReflectionLevel() const {
        return int32_t((m_nFlags & kMaterialReflectionMask) >> kMaterialReflectionShift);
    }

    // Puts one polygon of nPoints into the scene's fore buffer: textured when a slot is held,
    // else in the colour. pRoom gives the brightness of a shaded material (31 without one).
    // The polygon's number, or -1 when CheckPolygon refuses it.
    int32_t EmitPolygon(int32_t nPoints, const CVector* pPoints, const float* pUV,
                        CBrightnessSource* pRoom, int32_t bTransparent);

    // The archive record; 1, or 0 after a file exception, reported with the file's name. A
    // failed read leaves the material as it was.
    int Write(platform::File& file) const;
    // The record with the colour in its room file form (RoomFileColor).
    int WriteRoomRecord(platform::File& file) const;
    int Read(platform::File& file);

    // The text form, cut to nSize - 1 characters; pszBuf.
    char* ToText(char* pszBuf, size_t nSize, int32_t nSection, const CPaintRecord* pPaint) const;
    // Reads the text form into the material and sets pPaint (or null) and nSection; 0 for a
    // text that lacks a field, and then nothing changes. Empty fields are skipped, so an empty
    // name shifts every later field.
    int FromText(std::string_view text, std::unique_ptr<CPaintRecord>& pPaint,
                 int32_t& nSection);

    std::string m_strName;
    uint32_t m_nFlags = kMaterialDefaultFlags;
    std::string m_strTexture;
    int32_t m_crColor = -1;  // red | green << 8 | blue << 16, or a palette index, -1 none
    bool m_bPaletteIndex = false;  // m_crColor is a palette index not resolved yet
    double m_dTileU = 1.0;
    double m_dTileV = 1.0;
    CMaterialArea m_rcArea;
    uint32_t m_nChecker = 0;  // first colour bits 0-7, second 8-15, count 16-31
    int32_t m_bShade = 0;
    int32_t m_nMapping = kMappingTiled;
    int32_t m_bShorten = 0;
    int32_t m_nTexture = -1;
    // Sections that take the material at their build; neither stored nor copied by Assign.
    int32_t m_nUses = 0;

private:
    int SetTextureMapped(uint32_t nTextureAtom, int32_t bShorten, int32_t bShade, double dTileU,
                         double dTileV, int32_t nMapping);
    void SetPlain(std::string strName, int32_t crColor);
    int WriteRecord(platform::File& file, int32_t crStored) const;
};

// Binds the POINTER describer of materials.
void MaterialInit();
void MaterialExit();
