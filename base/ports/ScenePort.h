#pragma once

// The port of subsystem 8 scene: what lower code needs of the scene, its polygon buffers and
// chunks, the texture manager, speech balloons, sprites and the renderer plug-in.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <array>
#include "base/math/Vector.h"
#include "base/ports/Port.h"
#include "base/ports/SceneRecords.h"
#include "base/ports/TexSlot.h"

struct CBounds;
struct CMatrix;
class CRoomLink;

class CPRGroup;
struct CBalloon;
struct CGridPoint;

// What the scene needs to show one sprite of a furniture group.
struct CSpriteRequest {
    int32_t m_nKind = 2;
    const void* m_pOwner = nullptr;
    int32_t m_nSet = -1;  // the loaded sprite set
    CVector m_vPosition;
    float m_fSize = 100.0f;
    float m_fScale = 1.0f;
    std::array<int16_t, 16> m_anPhases{};
    float m_fPhaseTime = 1.0f;
};

// A copy of a group or furniture in the renderer plug-in; 0 for none.
using PluginHandle = uintptr_t;

// The furniture record the renderer plug-in draws as its own furniture.
struct CPluginFurnRecord {
    const CPRGroup* m_pGroup = nullptr;
    int32_t m_nTexture = -1;
    std::string m_strSurface;  // host path of the surface file
    uint32_t m_nShader = 0;
    CVector m_vScale;
    CVector m_vRotation;
    CVector m_vZero;
    uint32_t m_nFlags = 0;
};

// What SetFurnData hands over or asks for.
enum class EFurnData : int32_t { Position, Angle, Bounds, Height };
struct CPluginFurnData {
    EFurnData m_nWhat = EFurnData::Position;
    CVector m_vPosition;     // Position; Height: x and z in, y out
    double m_dAngle = 0.0;   // Angle, radians
    CVector m_vMin, m_vMax;  // Bounds, out
};

// What SetGroupData hands over: the drag offset, or the lower y of the bounds.
struct CPluginGroupData {
    bool m_bDrag = false;
    CVector m_vOffset;
    float m_fMinY = 0.0f;
};

// A projected point: screen offset from the view centre and whether it lies behind the eye.
struct CProjectedPoint {
    double m_dX = 0.0;
    double m_dY = 0.0;
    bool m_bBehind = false;
};

struct CSnapshotRender;
// The size in pixels of the scene's view.
struct CSceneViewSize {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
};

class IScenePort {
public:
    virtual ~IScenePort() = default;

    // Appends to the back, fore or temporary buffer; the entry's index.
    virtual int32_t AddPolygon(ESceneBuffer nBuffer, const CScenePolygon& poly) = 0;
    // A begin (bBegin) or end marker carrying a prop.
    virtual int32_t AddPropMarker(ESceneBuffer nBuffer, const CProp* pProp, bool bBegin) = 0;
    // An entry the renderer draws through its client, carrying a polygon (for picking).
    virtual int32_t AddCustomPolygon(ESceneBuffer nBuffer, const void* pClient, int32_t nVertices,
                                     const CVector* pPoints) = 0;
    virtual int32_t EntryCount(ESceneBuffer nBuffer) = 0;
    // The markers of a room section's entries; each answers its entry's index. The section is
    // the rooms' own object, passed through untouched.
    virtual int32_t AddSectionMarker(ESceneBuffer nBuffer, const void* pSection, bool bBegin) = 0;
    // Whether the renderer culls the section's back faces.
    virtual int32_t AddCullMarker(ESceneBuffer nBuffer, bool bCull) = 0;
    virtual int32_t BeginRegions(ESceneBuffer nBuffer, const std::array<int32_t, 5>& anRegion) = 0;
    virtual int32_t EndRegions(ESceneBuffer nBuffer) = 0;
    // The clip quad of one wall segment or of a floor or ceiling.
    virtual int32_t BeginBound(ESceneBuffer nBuffer, const std::array<CVector, 4>& quad) = 0;
    virtual int32_t EndBound(ESceneBuffer nBuffer) = 0;
    // The entries of the temporary buffer, in order; emptying it sets its count to 0.
    virtual std::vector<CSceneEntry> TempEntries() = 0;
    virtual void EmptyTemp() = 0;
    // bShow clears the hidden bit of entries nFirst up to (not including) nEnd, else sets it.
    virtual void SetPolygonRangeFlag(ESceneBuffer nBuffer, int32_t nFirst, int32_t nEnd,
                                     bool bShow) = 0;
    // Replaces entries nFirst..nLast (inclusive) of a section's range by the entries, then
    // tells the current room the size change (CRoom::ShiftPolyRanges).
    virtual void ReplacePolygonRange(ESceneBuffer nBuffer, int32_t nFirst, int32_t nLast,
                                     const CSceneEntry* pEntries, int32_t nCount, int32_t nSection,
                                     int32_t nKind) = 0;
    virtual void SetFPolyChunkFace(int32_t nChunk, int32_t nFace, int32_t nVertices,
                                   const CVector* pPoints, const CChunkFace& face) = 0;
    // A texture name ("" for none) and its scale; error 201 when the texture is missing.
    virtual void SetBackground(const std::string& strTexture, double dScale) = 0;
    // The background palette index, -1 when a texture is the background.
    virtual void SetBackgroundIndex(int32_t nIndex) = 0;
    // The fixed-panorama switch, and the switch that suppresses the back polygons.
    virtual bool PanoramaFixed() = 0;
    virtual void SetPanoramaFixed(bool bFixed) = 0;
    virtual bool NoBackPolygons() = 0;
    virtual void SetNoBackPolygons(bool bNone) = 0;
    // Builds the current room again from the stored room of that name.
    virtual void RebuildCurrentRoom(const std::string& strRoom) = 0;
    virtual void ClearSceneParts(int32_t nBuffer, uint32_t nMask) = 0;
    virtual void RemoveClient(int32_t nClient) = 0;
    virtual void Render(int32_t nMode) = 0;
    // The redraw-on-next-tick and pending-build flags.
    virtual void SetDirty(bool bDirty) = 0;
    virtual bool PendingBuild() = 0;
    virtual void SetPendingBuild(bool bPending) = 0;
    virtual int32_t FollowLink(const CRoomLink* pLink) = 0;
    virtual void ReleaseAllSprites() = 0;
    // All zero while there is no scene.
    virtual std::array<double, 6> DefaultFrustum() = 0;
    virtual bool InArcRoom() = 0;
    virtual int32_t OwnerRegion() = 0;
    virtual void SetOwnerRegion(int32_t nRegion) = 0;
    // The renderer plug-in: whether it is bound (the software renderer draws otherwise), its exports "DelSide" and "AddPolyBuffer"
    // (with the buffer's entry count).
    virtual bool RendererBound() = 0;
    virtual void RendererDelSide(int32_t nSide) = 0;
    virtual void RendererAddPolyBuffer(ESceneBuffer nBuffer, int32_t nEntries) = 0;
    // Polygon chunks of placeable groups and models. A new empty chunk's index, -1 when none
    // can be had.
    virtual int32_t NewChunk() = 0;
    virtual void DeleteChunk(int32_t nChunk) = 0;
    virtual int32_t ChunkFaceCount(int32_t nChunk) = 0;
    // The corners of a face in world coordinates; empty for a face the chunk does not have.
    virtual std::vector<CVector> ChunkFace(int32_t nChunk, int32_t nFace) = 0;
    // A face's texture (or colour) and flag word, as a model textures it.
    virtual void SetChunkFaceLook(int32_t nChunk, int32_t nFace, int32_t nTexOrColor,
                                  uint32_t nFlags) = 0;
    virtual void MoveChunk(int32_t nChunk, const CVector& delta) = 0;
    // Every vertex p becomes R·(p - centre) + centre.
    virtual void RotateChunk(int32_t nChunk, const CMatrix& rotation, const CVector& centre) = 0;
    virtual void ShowChunk(int32_t nChunk, bool bShow) = 0;
    virtual void SetChunkAlpha(int32_t nChunk, int32_t nPercent) = 0;
    // Shades the faces from one light position with the lux given.
    virtual void CalcChunkBright(int32_t nChunk, const CVector& light, float fLux) = 0;
    // The vertex normals of the chunk, one per corner of its faces in order.
    virtual std::vector<CVector> CalcChunkNormals(int32_t nChunk) = 0;
    // False for an empty chunk.
    virtual bool ChunkBBox(int32_t nChunk, CBounds& out) = 0;
    // Builds a shape (3 box, 6 and 10 the other primitives) of the sizes into the chunk; e, the
    // owner and b are passed through. False when the scene cannot.
    virtual bool CreateBoxChunk(int32_t nChunk, int32_t nShape, int32_t w, int32_t h, int32_t d,
                                int32_t e, const void* pOwner, int32_t b) = 0;
    // The point under a window position with one group left out.
    virtual CScenePick PickPoint(int32_t x, int32_t y, const CPolyGroup* pExclude) = 0;
    // The actor or group under a window position with one group left out; kind None for none.
    virtual CScenePick ItemUnderCursor(int32_t x, int32_t y, const CPolyGroup* pExclude) = 0;
    // The item straight below a world point with one group left out.
    virtual CScenePick FindActorUnderPoint(const CVector& point, const CPolyGroup* pExclude) = 0;
    // The selection marker: set on an item (kind 2 a group) at a point with a size, cleared,
    // moved. A group marked before has its selected flag cleared by the scene.
    virtual void SetSelection(int32_t nKind, CPolyGroup* pGroup, int32_t nChunk,
                              const CVector& point, float fSize) = 0;
    virtual void ClearSelection() = 0;
    virtual void MoveSelectionMark(const CVector& point) = 0;
    // The view ray through a window position crossed with one polygon in world coordinates;
    // false when it misses.
    virtual bool HitTestPolygonAt(int32_t x, int32_t y, const std::vector<CVector>& polygon,
                                  CVector& hit) = 0;
    // Clears the flag that allows partial redraws, so that the next frame is drawn whole.
    virtual void ClearPartialRedraw() = 0;

    // CScene::FPolygonsToChunk: moves the fore buffer's new polygons into a new chunk; -1 when
    // none were added.
    virtual int32_t FPolygonsToChunk(const CPolyGroup* pOwner, bool bCull) = 0;
    virtual int32_t AddSprite(const CSpriteRequest& sprite) = 0;
    // The sprite's region; the sprite is marked for redraw.
    virtual void SetSpriteRegion(int32_t nSprite, int32_t nRegion) = 0;
    virtual void RemoveSprite(int32_t nSprite) = 0;
    // Whether a triangle or quad face of the chunk is textured with that texture.
    virtual bool ChunkShowsTexture(int32_t nChunk, const std::string& strTexture) = 0;
    // CScene::RayHitFPolyChunk of the ray through a window point.
    virtual bool RayHitFPolyChunk(int32_t nChunk, int32_t x, int32_t y, CVector& point,
                                  int32_t& nFace) = 0;
    virtual void RenderExternal() = 0;
    // Whether the scene has entered a space.
    virtual bool SceneEntered() = 0;
    // The frame clock: the millisecond tick taken at the start of every step over the actors
    // (0 until the first); any thread may read it, the actors set it when they place one.
    virtual uint32_t FrameClock() = 0;
    virtual void SetFrameClock(uint32_t dwClock) = 0;
    // Balloons: the bitmap built, the frame copy at the placed point, and the scene's count and
    // changed flag.
    virtual void BuildBalloon(const CBalloon& balloon) = 0;
    virtual void ShowBalloon(const CBalloon& balloon, int32_t a, int32_t b) = 0;
    virtual int32_t BalloonCount() = 0;
    virtual void SetBalloonCount(int32_t nCount) = 0;
    virtual void BalloonsChanged() = 0;
    // Transform to eye space (x, y, z, w) and projection, by the plug-in when bPlugin, else by
    // the software renderer; the view centre in window pixels (false: no view, untouched).
    virtual std::array<double, 4> TransformPoint(bool bPlugin, const CVector& point) = 0;
    virtual CProjectedPoint ProjectPoint(bool bPlugin, const std::array<double, 4>& eye) = 0;
    virtual bool ViewCentre(CGridPoint& ptCentre) = 0;
    // The renderer plug-in's copies of furniture and groups.
    virtual PluginHandle PluginCreateFurn(const CPluginFurnRecord& record) = 0;
    virtual void PluginSetFurnData(PluginHandle h, CPluginFurnData& data) = 0;
    virtual void PluginDelFurn(PluginHandle h) = 0;
    virtual PluginHandle PluginCreateGroup(int32_t nChunk, uint32_t nFlags,
                                           const std::vector<CVector>& normals) = 0;
    virtual void PluginDelGroup(PluginHandle h) = 0;
    virtual void PluginSetGroupData(PluginHandle h, const CPluginGroupData& data) = 0;
    virtual void PluginSignal(PluginHandle h, int32_t nCode) = 0;
    // A thing's copy: its chunk, every face showing the one plug-in texture (0 none); and its
    // deletion, which tells the plug-in that the group was a thing's.
    virtual PluginHandle PluginCreateThingGroup(int32_t nChunk, PluginHandle hTexture) = 0;
    virtual void PluginDelThingGroup(PluginHandle h) = 0;
    // A 16-bit picture handed to the plug-in (its LoadTextureMem); the caller owns the texture
    // and gives it back with PluginUnloadTexture. 0 when unbound or refused.
    virtual PluginHandle PluginLoadTextureMem(const DIBHandle& hDIB) = 0;
    virtual void PluginUnloadTexture(PluginHandle hTexture) = 0;
    // The plug-in texture a texture slot holds; 0 for none.
    virtual PluginHandle PluginTexOfSlot(int32_t nSlot) = 0;

    // ---- the texture manager: its slots, look-ups, named forms and references ----
    virtual int32_t TexSlotCount() = 0;
    // False for an index beyond the table.
    virtual bool TexSlot(int32_t nSlot, CTexSlot& slot) = 0;
    // The slot of a loaded texture of that name, or -1; loads nothing.
    virtual int32_t FindTex(const std::string& strName) = 0;
    // Whether the slot's pixels can be drawn into (giving it a section when it has none).
    virtual bool EnsureDibSection(int32_t nSlot) = 0;
    // The slot of a named texture in 16, 8 (program palette) or 24 bits per pixel, loaded or
    // converted when needed. An unknown name gives the placeholder "Missing" in 16 and 8 bits,
    // -1 in 24; -1 when that cannot be had either.
    virtual int32_t AccessTex16(const std::string& strName) = 0;
    virtual int32_t AccessTex8(const std::string& strName) = 0;
    virtual int32_t AccessTex24(const std::string& strName) = 0;
    // The same by bit count (8, 16, 24; others -1); the flag is not used.
    virtual int32_t AccessAgencyTex(int32_t nBits, const std::string& strName, int32_t nFlag) = 0;
    // The 16-bit form of the texture in which the key colour (0x00BBGGRR) is transparent.
    virtual int32_t AccessTintedTex(const std::string& strName, int32_t nKeyColour) = 0;
    // A text drawn into a new 128 x 128 texture of nBits per pixel.
    virtual int32_t CreateTextTex(const std::string& strText, int32_t nBits) = 0;
    virtual void FreeTexByName(const std::string& strName) = 0;
    // Unloads every loaded slot that no holder references.
    virtual void FreeUnusedTex() = 0;
    virtual int32_t GetLitTex(int32_t nSlot, double dBrightness) = 0;
    // The placeholder texture "Missing" in nBits per pixel.
    virtual int32_t GetMissingTex(int32_t nBits) = 0;
    // Loads the texture when needed; without bQuiet a missing one is reported first.
    virtual int32_t GetTex(const std::string& strName, bool bQuiet) = 0;
    // Through the renderer plug-in (only while it is bound), plain or with the key colour; a
    // holder then takes its reference with AddTexRef.
    virtual int32_t LoadPluginTex(const std::string& strFile) = 0;
    virtual int32_t LoadPluginTexVariant(const std::string& strName, int32_t nVariant) = 0;
    // A holder takes or gives back its reference on a slot; the count never goes below 0.
    virtual void AddTexRef(int32_t nSlot) = 0;
    virtual void ReleaseTexRef(int32_t nSlot) = 0;

    // The off-screen render of an actor into a 16-bit picture; non-zero when rendered.
    virtual int RenderActorToDIB(const CSnapshotRender& render) = 0;
    virtual CSceneViewSize ViewSize() = 0;
    // Stores bytes in the resource cache under the information field and resource type.
    virtual void AddBinToRemoteCache(const char* pszInfo, int nType, const uint8_t* pData,
                                     size_t nLength) = 0;
};

// The answers while the owner is not installed.
class CNullScenePort : public IScenePort {
public:
    int32_t AddPolygon(ESceneBuffer, const CScenePolygon&) override { return -1; }
    int32_t AddPropMarker(ESceneBuffer, const CProp*, bool) override { return -1; }
    int32_t AddCustomPolygon(ESceneBuffer, const void*, int32_t, const CVector*) override {
        return -1;
    }
    int32_t EntryCount(ESceneBuffer) override { return 0; }
    int32_t AddSectionMarker(ESceneBuffer, const void*, bool) override { return -1; }
    int32_t AddCullMarker(ESceneBuffer, bool) override { return -1; }
    int32_t BeginRegions(ESceneBuffer, const std::array<int32_t, 5>&) override { return -1; }
    int32_t EndRegions(ESceneBuffer) override { return -1; }
    int32_t BeginBound(ESceneBuffer, const std::array<CVector, 4>&) override { return -1; }
    int32_t EndBound(ESceneBuffer) override { return -1; }
    std::vector<CSceneEntry> TempEntries() override { return {}; }
    void EmptyTemp() override {}
    void SetPolygonRangeFlag(ESceneBuffer, int32_t, int32_t, bool) override {}
    void ReplacePolygonRange(ESceneBuffer, int32_t, int32_t, const CSceneEntry*, int32_t, int32_t,
                             int32_t) override {}
    void SetFPolyChunkFace(int32_t, int32_t, int32_t, const CVector*, const CChunkFace&) override {}
    void SetBackground(const std::string&, double) override {}
    void SetBackgroundIndex(int32_t) override {}
    bool PanoramaFixed() override { return false; }
    void SetPanoramaFixed(bool) override {}
    bool NoBackPolygons() override { return false; }
    void SetNoBackPolygons(bool) override {}
    void RebuildCurrentRoom(const std::string&) override {}
    void ClearSceneParts(int32_t, uint32_t) override {}
    void RemoveClient(int32_t) override {}
    void Render(int32_t) override {}
    void SetDirty(bool) override {}
    bool PendingBuild() override { return false; }
    void SetPendingBuild(bool) override {}
    int32_t FollowLink(const CRoomLink*) override { return 0; }
    void ReleaseAllSprites() override {}
    std::array<double, 6> DefaultFrustum() override { return {}; }
    bool InArcRoom() override { return false; }
    int32_t OwnerRegion() override { return -1; }
    void SetOwnerRegion(int32_t) override {}
    bool RendererBound() override { return false; }
    void RendererDelSide(int32_t) override {}
    void RendererAddPolyBuffer(ESceneBuffer, int32_t) override {}
    int32_t NewChunk() override { return -1; }
    void DeleteChunk(int32_t) override {}
    int32_t ChunkFaceCount(int32_t) override { return 0; }
    std::vector<CVector> ChunkFace(int32_t, int32_t) override { return {}; }
    void SetChunkFaceLook(int32_t, int32_t, int32_t, uint32_t) override {}
    void MoveChunk(int32_t, const CVector&) override {}
    void RotateChunk(int32_t, const CMatrix&, const CVector&) override {}
    void ShowChunk(int32_t, bool) override {}
    void SetChunkAlpha(int32_t, int32_t) override {}
    void CalcChunkBright(int32_t, const CVector&, float) override {}
    std::vector<CVector> CalcChunkNormals(int32_t) override { return {}; }
    bool ChunkBBox(int32_t, CBounds&) override { return false; }
    bool CreateBoxChunk(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const void*,
                        int32_t) override {
        return false;
    }
    CScenePick PickPoint(int32_t, int32_t, const CPolyGroup*) override { return {}; }
    CScenePick ItemUnderCursor(int32_t, int32_t, const CPolyGroup*) override { return {}; }
    CScenePick FindActorUnderPoint(const CVector&, const CPolyGroup*) override { return {}; }
    void SetSelection(int32_t, CPolyGroup*, int32_t, const CVector&, float) override {}
    void ClearSelection() override {}
    void MoveSelectionMark(const CVector&) override {}
    bool HitTestPolygonAt(int32_t, int32_t, const std::vector<CVector>&, CVector&) override {
        return false;
    }
    void ClearPartialRedraw() override {}

    int32_t FPolygonsToChunk(const CPolyGroup*, bool) override { return -1; }
    int32_t AddSprite(const CSpriteRequest&) override { return -1; }
    void SetSpriteRegion(int32_t, int32_t) override {}
    void RemoveSprite(int32_t) override {}
    bool ChunkShowsTexture(int32_t, const std::string&) override { return false; }
    bool RayHitFPolyChunk(int32_t, int32_t, int32_t, CVector&, int32_t&) override { return false; }
    void RenderExternal() override {}
    bool SceneEntered() override { return false; }
    uint32_t FrameClock() override { return 0; }
    void SetFrameClock(uint32_t) override {}
    void BuildBalloon(const CBalloon&) override {}
    void ShowBalloon(const CBalloon&, int32_t, int32_t) override {}
    int32_t BalloonCount() override { return 0; }
    void SetBalloonCount(int32_t) override {}
    void BalloonsChanged() override {}
    // No renderer: the origin, and behind the eye.
    std::array<double, 4> TransformPoint(bool, const CVector&) override { return {}; }
    CProjectedPoint ProjectPoint(bool, const std::array<double, 4>&) override {
        return CProjectedPoint{0.0, 0.0, true};
    }
    bool ViewCentre(CGridPoint&) override { return false; }
    PluginHandle PluginCreateFurn(const CPluginFurnRecord&) override { return 0; }
    void PluginSetFurnData(PluginHandle, CPluginFurnData&) override {}
    void PluginDelFurn(PluginHandle) override {}
    PluginHandle PluginCreateGroup(int32_t, uint32_t, const std::vector<CVector>&) override {
        return 0;
    }
    void PluginDelGroup(PluginHandle) override {}
    void PluginSetGroupData(PluginHandle, const CPluginGroupData&) override {}
    void PluginSignal(PluginHandle, int32_t) override {}
    PluginHandle PluginCreateThingGroup(int32_t, PluginHandle) override { return 0; }
    void PluginDelThingGroup(PluginHandle) override {}
    PluginHandle PluginLoadTextureMem(const DIBHandle&) override { return 0; }
    void PluginUnloadTexture(PluginHandle) override {}
    PluginHandle PluginTexOfSlot(int32_t) override { return 0; }

    // Without the texture manager there are no slots.
    int32_t TexSlotCount() override { return 0; }
    bool TexSlot(int32_t, CTexSlot&) override { return false; }
    int32_t FindTex(const std::string&) override { return -1; }
    bool EnsureDibSection(int32_t) override { return false; }
    int32_t AccessTex16(const std::string&) override { return -1; }
    int32_t AccessTex8(const std::string&) override { return -1; }
    int32_t AccessTex24(const std::string&) override { return -1; }
    int32_t AccessAgencyTex(int32_t, const std::string&, int32_t) override { return -1; }
    int32_t AccessTintedTex(const std::string&, int32_t) override { return -1; }
    int32_t CreateTextTex(const std::string&, int32_t) override { return -1; }
    void FreeTexByName(const std::string&) override {}
    void FreeUnusedTex() override {}
    int32_t GetLitTex(int32_t, double) override { return -1; }
    int32_t GetMissingTex(int32_t) override { return -1; }
    int32_t GetTex(const std::string&, bool) override { return -1; }
    int32_t LoadPluginTex(const std::string&) override { return -1; }
    int32_t LoadPluginTexVariant(const std::string&, int32_t) override { return -1; }
    void AddTexRef(int32_t) override {}
    void ReleaseTexRef(int32_t) override {}

    int RenderActorToDIB(const CSnapshotRender&) override { return 0; }
    // No scene: a view of 0 × 0.
    CSceneViewSize ViewSize() override { return {}; }
    void AddBinToRemoteCache(const char*, int, const uint8_t*, size_t) override {}
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IScenePort> InstallScenePort(std::shared_ptr<IScenePort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IScenePort> ScenePort();
bool ScenePortInstalled();
