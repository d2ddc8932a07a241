#pragma once

// The sections of a room's shell: straight walls standing on the floor, floor sections and
// ceiling sections. The room holds each kind in its own list; the five operations that turn a
// section into scene polygons, shadow maps and piece textures belong to the concrete sections.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "base/ports/ScenePort.h"
#include "geometry/Geometry2D.h"
#include "geometry/Material.h"
#include "platform/files/File.h"

class CRoom;
class CProp;

// m_nType.
inline constexpr int32_t kSurfaceWall = 1;
inline constexpr int32_t kSurfaceFloor = 2;
inline constexpr int32_t kSurfaceCeiling = 3;

// GetUniqueId: walls below, floors from, ceilings from.
inline constexpr int32_t kFloorIdBase = 1000000;
inline constexpr int32_t kCeilingIdBase = 2000000;

// The most regions a section can lie in.
inline constexpr int kSurfaceRegions = 5;

// A texture-sub-rectangle of a stretched material.
struct CTexRect {
    int32_t m_nLeft = 0;
    int32_t m_nTop = 0;
    int32_t m_nRight = 0;
    int32_t m_nBottom = 0;
};

class CRoomSurface {
public:
    CRoomSurface() = default;
    CRoomSurface(const CRoomSurface&) = delete;
    CRoomSurface& operator=(const CRoomSurface&) = delete;
    // Frees the props and gives back the texture references of the section and its paint.
    virtual ~CRoomSurface();

    // Polygonises the section into the scene (the temporary buffer with bTemp); < 0 failed.
    virtual int32_t Build(int32_t bTemp, CRoom* pRoom, int32_t nIndex) = 0;
    virtual int32_t CalcShadowMap(CRoom* pRoom, int32_t nIndex) = 0;
    virtual std::string ShadowMapName(CRoom* pRoom, int32_t nIndex) = 0;
    virtual int32_t CreateTextures(CRoom* pRoom, int32_t nIndex) = 0;
    virtual std::string PieceName(CRoom* pRoom, int32_t nIndex) = 0;

    // The name of the section in scene and space records: m_nIndex, plus 1000000 for floors
    // and 2000000 for ceilings.
    int32_t GetUniqueId() const;
    // 1 when (x, z) lies inside a floor's or ceiling's integer outline; 0 without an outline.
    int32_t PointInside(int32_t x, int32_t z) const;

    // The section's archive record with its props; 1, or 0 after a file error (reported) or, on
    // reading, an unknown prop type. A failed read leaves the props as they were.
    int Write(platform::File& file) const;
    int Read(platform::File& file);
    // Appends a prop the wall then owns; its index.
    int32_t AddProp(std::shared_ptr<CProp> pProp);
    // Takes flags, texture, colour and mapping from the material and the paint record: 0
    // without a material (nothing changed), -1 when its texture is missing, else 1.
    int SetupMaterial();
    // Takes the piece texture (made again with bTemp); 0 after reporting it missing.
    int LoadPieceTexture(int32_t bTemp);
    // Gives the built section another material (and paint, null for the reset record) and
    // rebuilds it in place; 0 for a negative material or a section never built.
    int SetMaterial(int32_t nMaterial, const CPaintRecord* pPaint);
    // Where the ray meets the section's front; 0 for none.
    virtual int32_t IntersectRay(const CVector& origin, const CVector& dir, CVector& hit) const;
    // A floor's or ceiling's polygon into the temporary buffer with bTemp, else the back one;
    // uv null for none. Its index, or -1 when CheckPolygon refuses it.
    int32_t AddPolygon(int32_t bTemp, int32_t n, const CVector* pPoints, const float* pUV);

    int32_t m_anRegion[kSurfaceRegions] = {-1, -1, -1, -1, -1};
    int32_t m_anReserved[5] = {};  // stored with the section, read by nothing
    int32_t VertexCount() const { return int32_t(m_pnVertex.size()); }
    std::vector<int32_t> m_pnVertex;  // numbers into the room's vertex table
    int32_t m_bPieceTex = 0;
    int32_t m_nTileW = 64;
    int32_t m_nTileH = 128;
    int32_t m_nPolyFlags = 511;
    int32_t m_bSmapNamed = 0;
    std::string m_strSmap;
    uint16_t m_wSmapFlags = 0;
    float m_fSmapW = 0.0f;
    float m_fSmapH = 0.0f;
    double m_dDiff = 1.0;
    int32_t m_bZBuf = 0;
    int32_t m_nCull = 0;
    int32_t m_bTransp = 0;
    int32_t m_bDistLight = 0;
    int32_t m_crTransp = 0;
    CPaintRecord m_Paint;
    int32_t m_nMaterial = -1;
    int32_t m_nFirstPoly = -1;
    int32_t m_nLastPoly = -1;
    int32_t m_nProps = 0;
    std::vector<std::shared_ptr<CProp>> m_ppProps;
    // Nothing changes it; FindFloorAt and FindCeilingAt pass over sections where it is not 0.
    int32_t m_nReserved2 = 1;
    int32_t m_nType = 0;
    // Set by the frame when the viewer cannot see the section, so its contents can be skipped.
    int32_t m_bCulled = 0;
    CRoom* m_pRoom = nullptr;
    int32_t m_nIndex = -1;
    int32_t m_nTexture = -1;  // one reference held
    int32_t m_crColor = -1;
    // A section that never had a material is drawn stretched at full brightness.
    int32_t m_nMapping = kMappingStretched;
    int32_t m_bShaded = 0;
    int32_t m_bTexRect = 0;
    CTexRect m_rcTex;
    double m_dTileU = 0.0;
    double m_dTileV = 0.0;
    int32_t m_bFShorten = 0;
    float m_fTexW = 0.0f;
    float m_fTexH = 0.0f;
    int32_t m_nBrightness = 31;
    // The checker phase of the cell being emitted: 1 takes the second checker colour.
    int32_t m_bCheckerPhase = 0;

protected:
    // The colour (red low) of the room's first or second build-checker entry.
    int32_t BuildCheckerColour(int32_t nWhich) const;
    // Adds the region marker when any region is set; whether it did.
    bool BeginRegionMarker(ESceneBuffer nBuffer) const;
    // The integer outline of floors and ceilings; null for walls.
    virtual const std::vector<CGridPoint>* Outline2D() const { return nullptr; }
    // Gives back the section's texture reference (m_nTexture becomes -1).
    void DropTexture();
};

class CWall : public CRoomSurface {
public:
    CWall() { m_nType = kSurfaceWall; }
    // Removes the wall's scene client.
    ~CWall() override;

    // The wall's unit normal in the ground plane: up × d for a ZBUF wall, d × up otherwise,
    // d the direction from the last base vertex to the first. Empty vertices mean the room's
    // table; false (out zero) when a vertex number lies outside it or the wall has none.
    bool CalcNormal(CVector& out, std::span<const CVector> vertices = {}) const;
    // The ground point s units along the base from the first vertex; tiny values snap to 0.
    void PointAt(float s, float& x, float& z) const;
    // Seen from behind, 0 without testing a segment.
    int32_t IntersectRay(const CVector& origin, const CVector& dir, CVector& hit) const override;
    // The corners of an nWidth x nHeight rectangle hung fDist in front of the wall around pos
    // (integer halves); 1, or 0 when the arithmetic failed.
    int CalcFrame(const CVector& pos, int32_t nWidth, int32_t nHeight, CVector (&quad)[4],
                  float fDist) const;
    // Polygonises the wall into the scene with its props cut out: 0, or -1 without vertices,
    // with end points closer than 0.001 or without its piece texture.
    int32_t Build(int32_t bTemp, CRoom* pRoom, int32_t nIndex) override;
    // A wall's piece texture is only looked up by name: 1.
    int32_t CreateTextures(CRoom* pRoom, int32_t nIndex) override;
    // Cuts the rectangle [fH0, fH1] x [fV0, fV1] (position along the wall, height) around the
    // first prop that cuts it, recursively, and emits the rest; the polygons emitted.
    int32_t CutOpenings(float fH0, float fH1, float fV0, float fV1);
    int32_t EmitRect(float fH0, float fH1, float fV0, float fV1);
    // Tiles aligned to position 0 and height 0.
    int32_t EmitTiled(float fH0, float fH1, float fV0, float fV1, float fTileW, float fTileH);
    // Cells of at most nCellW x nCellH, coordinates over the whole wall.
    int32_t EmitStretched(float fH0, float fH1, float fV0, float fV1, int32_t nCellW,
                          int32_t nCellH, int32_t nTexture, float fLength, float fHeight,
                          uint32_t nFlags);
    // Shadow-map coordinates of a position along the wall and of a height.
    float SmapU(float s) const;
    float SmapV(float y) const;
    // The position of a ground point along the wall.
    float PositionOf(float x, float z) const;
    // "__PFW_<room><index>".
    std::string PieceName(CRoom* pRoom, int32_t nIndex) override;
    // The light map over the wall's length and height, stored under ShadowMapName; 1, also
    // when there is none to compute, 0 without vertices or when it cannot be stored.
    int32_t CalcShadowMap(CRoom* pRoom, int32_t nIndex) override;
    // "__SMW_<room><index>".
    std::string ShadowMapName(CRoom* pRoom, int32_t nIndex) override;

    int32_t m_nClient = -1;
    CVector m_vDir;
    CVector m_vNormal;
    float m_fX0 = 0.0f;
    float m_fZ0 = 0.0f;
    float m_fX1 = 0.0f;
    float m_fZ1 = 0.0f;
    float m_fDX = 0.0f;
    float m_fDZ = 0.0f;
    float m_fLength = 0.0f;
    float m_fHeight = 0.0f;
    int32_t m_bSloped = 0;
    float m_fS0 = 0.0f;
    float m_fS1 = 0.0f;
    float m_fY0 = 0.0f;
    float m_fY1 = 0.0f;
    float m_fSlope = 0.0f;
    int32_t m_bBarrier = 0;
    // The buffer of the build under way.
    ESceneBuffer m_nBuildBuffer = ESceneBuffer::Back;
};

class CFloor : public CRoomSurface {
public:
    CFloor() { m_nType = kSurfaceFloor; }

    // The quad of the first four outline corners (at height 0 for floors).
    int32_t IntersectRay(const CVector& origin, const CVector& dir, CVector& hit) const override;
    // Polygonises the outline into grid cells: 0, also without vertices or for a ceiling of
    // other than four (reported); -1 without its piece texture.
    int32_t Build(int32_t bTemp, CRoom* pRoom, int32_t nIndex) override;
    // The piece texture: the material (or colour) combined with the shadow map and stored
    // under PieceName; 1, else 0.
    int32_t CreateTextures(CRoom* pRoom, int32_t nIndex) override;
    // Cuts one piece of 3 or 4 vertices into cells of the grid at (fX0, fZ0) and emits them;
    // fXMax and fZMax -FLT_MAX for tiled coordinates. 0.
    int32_t PolygonizeSection(uint32_t nFlags, int32_t bTemp, int32_t bFloor, int32_t n,
                              const CVector* pPoints, float fX0, float fZ0, float fCellW,
                              float fCellH, float fXMax, float fZMax);
    // "__PFF_<room><index>".
    std::string PieceName(CRoom* pRoom, int32_t nIndex) override;
    // The light map over the outline's bounds (a ceiling's texels on the plane of its first
    // three vertices), as the wall's.
    int32_t CalcShadowMap(CRoom* pRoom, int32_t nIndex) override;
    // "__SMF_<room><index>".
    std::string ShadowMapName(CRoom* pRoom, int32_t nIndex) override;

    float m_fSmapExtX = 0.0f;
    float m_fSmapExtZ = 0.0f;
    float m_fMinX = 0.0f;
    float m_fMinY = 0.0f;
    float m_fMinZ = 0.0f;
    float m_fMaxX = 0.0f;
    float m_fMaxY = 0.0f;
    float m_fMaxZ = 0.0f;
    // The outline truncated toward zero, for the containment tests.
    std::vector<CGridPoint> m_pOutline2D;

protected:
    const std::vector<CGridPoint>* Outline2D() const override {
        return m_pOutline2D.empty() ? nullptr : &m_pOutline2D;
    }
};

class CCeiling : public CFloor {
public:
    CCeiling() { m_nType = kSurfaceCeiling; }

    // "__PFC_<room><index>".
    std::string PieceName(CRoom* pRoom, int32_t nIndex) override;
    // "__SMC_<room><index>".
    std::string ShadowMapName(CRoom* pRoom, int32_t nIndex) override;
};

// Turns n texture coordinate pairs by nRotation x 90 degrees (0..3).
void RotateTexCoords(int32_t nRotation, int32_t n, float* pUV);
// Orders the points (and their pairs, when given) by angle around the one of smallest x, then
// z; of points at the same angle only the first is kept. The count kept.
int32_t SortPolygonByAngle(int32_t n, CVector* pPoints, float* pUV);

// The side of a light map over a length of fLength world units at fResolution texels per unit:
// the largest power of two not above the texel count, kept within 32 .. 1024.
int32_t ShadowMapSize(float fLength, float fResolution);
// CalcShadowMap over the walls, then the floors, then the ceilings; the AND of the answers.
int32_t CalcRoomShadowMaps(CRoom* pRoom);

// The text of a wall POINTER: "Wall '<index>'", "Wall" for none.
int DescribeWall(const CRoomSurface* pSection, char* pszBuf, size_t nSize);
// Binds the describer to the wall class; 1.
int WallInit();
int WallExit();
