#pragma once

// What the geometry and the rooms need of the scene and its renderer plug-in: the three polygon
// buffers (back, fore and temporary), the polygon chunks, the background, the client table,
// frames, links, and the scene's program-wide state. The scene installs the set in its init;
// until then nothing is drawn: appends answer -1, counts 0, flags false, the own region -1.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Vector.h"

class CProp;
class CRoomLink;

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
    int32_t m_nVertices = 0;                 // 3 or 4
    std::array<CVector, 4> m_points{};
    uint32_t m_nFlags = 0;                   // kPoly… bits
    int32_t m_nTexOrColor = 0;               // texture slot, or red | green << 8 | blue << 16
    bool m_bHasUV = false;                   // false: the default coordinates
    std::array<std::array<float, 2>, 4> m_uv{};
    int32_t m_nBrightness = 31;              // 0..31
    int32_t m_nOpacity = 100;                // percent
    int32_t m_nReflection = 0;               // 0..3, fore buffer only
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
    CScenePolygon m_poly;              // a custom polygon keeps its points here too
    const CProp* m_pProp = nullptr;    // prop marker
    bool m_bBegin = false;             // prop marker: begin or end
    const void* m_pClient = nullptr;   // custom polygon, section marker
    bool m_bHidden = false;
    bool m_bCull = false;              // cull marker
    std::array<int32_t, 5> m_anRegion{-1, -1, -1, -1, -1};  // region marker
};

// The values of one face of a polygon chunk besides its corners, in the order they are passed.
struct CChunkFace {
    int32_t m_nTexture = 0;
    int32_t m_nArg = 0;
    int32_t m_nValueA = 0;
    int32_t m_nValueB = 0;
    const void* m_pExtra = nullptr;
    int32_t m_nBrightness = 31;
    int32_t m_nOpacity = 100;
    int32_t m_nArg2 = 0;
    int32_t m_nArg3 = 0;
};

struct CSceneHooks {
    // Appends to the back, fore or temporary buffer; the entry's index.
    std::function<int32_t(ESceneBuffer nBuffer, const CScenePolygon& poly)> m_fnAddPolygon;
    // A begin (bBegin) or end marker carrying a prop.
    std::function<int32_t(ESceneBuffer nBuffer, const CProp* pProp, bool bBegin)> m_fnAddPropMarker;
    // An entry the renderer draws through its client, carrying a polygon (for picking).
    std::function<int32_t(ESceneBuffer nBuffer, const void* pClient, int32_t nVertices,
                          const CVector* pPoints)>
        m_fnAddCustomPolygon;
    std::function<int32_t(ESceneBuffer nBuffer)> m_fnEntryCount;
    // The markers of a room section's entries; each answers its entry's index. The section is
    // the rooms' own object, passed through untouched.
    std::function<int32_t(ESceneBuffer nBuffer, const void* pSection, bool bBegin)>
        m_fnAddSectionMarker;
    // Whether the renderer culls the section's back faces.
    std::function<int32_t(ESceneBuffer nBuffer, bool bCull)> m_fnAddCullMarker;
    std::function<int32_t(ESceneBuffer nBuffer, const std::array<int32_t, 5>& anRegion)>
        m_fnBeginRegions;
    std::function<int32_t(ESceneBuffer nBuffer)> m_fnEndRegions;
    // The clip quad of one wall segment or of a floor or ceiling.
    std::function<int32_t(ESceneBuffer nBuffer, const std::array<CVector, 4>& quad)>
        m_fnBeginBound;
    std::function<int32_t(ESceneBuffer nBuffer)> m_fnEndBound;
    // The entries of the temporary buffer, in order; emptying it sets its count to 0.
    std::function<std::vector<CSceneEntry>()> m_fnTempEntries;
    std::function<void()> m_fnEmptyTemp;
    // bShow clears the hidden bit of entries nFirst up to (not including) nEnd, else sets it.
    std::function<void(ESceneBuffer nBuffer, int32_t nFirst, int32_t nEnd, bool bShow)>
        m_fnSetPolygonRangeFlag;
    // Replaces entries nFirst..nLast (inclusive) of a section's range by the entries, then
    // tells the current room the size change (CRoom::ShiftPolyRanges).
    std::function<void(ESceneBuffer nBuffer, int32_t nFirst, int32_t nLast,
                       const CSceneEntry* pEntries, int32_t nCount, int32_t nSection,
                       int32_t nKind)>
        m_fnReplacePolygonRange;
    std::function<void(int32_t nChunk, int32_t nFace, int32_t nVertices, const CVector* pPoints,
                       const CChunkFace& face)>
        m_fnSetFPolyChunkFace;
    // A texture name ("" for none) and its scale; error 201 when the texture is missing.
    std::function<void(const std::string& strTexture, double dScale)> m_fnSetBackground;
    // The background palette index, -1 when a texture is the background.
    std::function<void(int32_t nIndex)> m_fnSetBackgroundIndex;
    // The fixed-panorama switch, and the switch that suppresses the back polygons.
    std::function<bool()> m_fnPanoramaFixed;
    std::function<void(bool bFixed)> m_fnSetPanoramaFixed;
    std::function<bool()> m_fnNoBackPolygons;
    std::function<void(bool bNone)> m_fnSetNoBackPolygons;
    // Builds the current room again from the stored room of that name.
    std::function<void(const std::string& strRoom)> m_fnRebuildCurrentRoom;
    std::function<void(int32_t nBuffer, uint32_t nMask)> m_fnClearSceneParts;
    std::function<void(int32_t nClient)> m_fnRemoveClient;
    std::function<void(int32_t nMode)> m_fnRender;
    // The redraw-on-next-tick and pending-build flags.
    std::function<void(bool bDirty)> m_fnSetDirty;
    std::function<bool()> m_fnPendingBuild;
    std::function<void(bool bPending)> m_fnSetPendingBuild;
    std::function<int32_t(const CRoomLink* pLink)> m_fnFollowLink;
    std::function<void()> m_fnReleaseAllSprites;
    std::function<std::array<double, 6>()> m_fnDefaultFrustum;
    std::function<bool()> m_fnInArcRoom;
    std::function<int32_t()> m_fnOwnerRegion;
    std::function<void(int32_t nRegion)> m_fnSetOwnerRegion;
    // The renderer plug-in: whether it is bound, and its exports "DelSide" and "AddPolyBuffer"
    // (with the buffer's entry count).
    std::function<bool()> m_fnRendererBound;
    std::function<void(int32_t nSide)> m_fnRendererDelSide;
    std::function<void(ESceneBuffer nBuffer, int32_t nEntries)> m_fnRendererAddPolyBuffer;
};

CSceneHooks SetSceneHooks(CSceneHooks hooks);

// Appends to the buffer given; the entry's index.
int32_t SceneAddPolygon(ESceneBuffer nBuffer, const CScenePolygon& poly);
int32_t SceneAddBPolygon(const CScenePolygon& poly);
int32_t SceneAddFPolygon(const CScenePolygon& poly);
int32_t SceneAddTempPolygon(const CScenePolygon& poly);
int32_t SceneAddPropMarker(ESceneBuffer nBuffer, const CProp* pProp, bool bBegin);
int32_t SceneAddCustomPolygon(ESceneBuffer nBuffer, const void* pClient, int32_t nVertices,
                              const CVector* pPoints);
int32_t SceneEntryCount(ESceneBuffer nBuffer);
int32_t SceneAddSectionMarker(ESceneBuffer nBuffer, const void* pSection, bool bBegin);
int32_t SceneAddCullMarker(ESceneBuffer nBuffer, bool bCull);
int32_t SceneBeginRegions(ESceneBuffer nBuffer, const std::array<int32_t, 5>& anRegion);
int32_t SceneEndRegions(ESceneBuffer nBuffer);
int32_t SceneBeginBound(ESceneBuffer nBuffer, const std::array<CVector, 4>& quad);
int32_t SceneEndBound(ESceneBuffer nBuffer);
std::vector<CSceneEntry> SceneTempEntries();
void SceneEmptyTemp();
void SceneSetPolygonRangeFlag(ESceneBuffer nBuffer, int32_t nFirst, int32_t nEnd, bool bShow);
void SceneReplacePolygonRange(ESceneBuffer nBuffer, int32_t nFirst, int32_t nLast,
                              const CSceneEntry* pEntries, int32_t nCount, int32_t nSection,
                              int32_t nKind);
void SceneSetFPolyChunkFace(int32_t nChunk, int32_t nFace, int32_t nVertices,
                            const CVector* pPoints, const CChunkFace& face);
void SceneSetBackground(const std::string& strTexture, double dScale);
void SceneSetBackgroundIndex(int32_t nIndex);
// False while there is no scene.
bool ScenePanoramaFixed();
void SceneSetPanoramaFixed(bool bFixed);
bool SceneNoBackPolygons();
void SceneSetNoBackPolygons(bool bNone);
void SceneRebuildCurrentRoom(const std::string& strRoom);
void SceneClearSceneParts(int32_t nBuffer, uint32_t nMask);
void SceneRemoveClient(int32_t nClient);
void SceneRender(int32_t nMode);
void SceneSetDirty(bool bDirty);
bool ScenePendingBuild();
void SceneSetPendingBuild(bool bPending);
// 0 while there is no scene.
int32_t SceneFollowLink(const CRoomLink* pLink);
void SceneReleaseAllSprites();
// All zero while there is no scene.
std::array<double, 6> SceneDefaultFrustum();
bool InArcRoom();
int32_t OwnerRegion();
void SetOwnerRegion(int32_t nRegion);
bool RendererBound();
void RendererDelSide(int32_t nSide);
void RendererAddPolyBuffer(ESceneBuffer nBuffer, int32_t nEntries);
