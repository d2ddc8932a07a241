#pragma once

// The one scene of the program: the room on screen, its polygon buffers, the table of clients
// (everything drawn that tracks its screen rectangle), the panorama and the state the frame
// renderer needs. Made by SceneInit, reached through TheScene(), torn down by Exit. Used on the
// main thread only.
#include <array>
#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/VirtualMemory.h"
#include "base/world/SceneTools.h"
#include "rooms/SceneView.h"
#include "scene/FPolyChunk.h"
#include "scene/ScenePolygon.h"
#include "scene/SceneEnter.h"
#include "scene/SceneSprite.h"
#include "scene/plugin/RendererPlugin.h"
#include "scene/raster/SoftRenderer.h"

class CActor;
class CPolyGroup;
class CRoom;
class CRoomLink;
struct CActorSceneInfo;
struct CRendererExports;
struct CGridPoint;
struct CMatrix;

// Buffer numbers of the scene's operations.
inline constexpr int32_t kBackBuffer = 1;
inline constexpr int32_t kForeBuffer = 2;
inline constexpr int32_t kTempBuffer = 3;

inline constexpr size_t kPolyBufPage = 4096;
inline constexpr int32_t kClientTableStep = 10;
// The master tick: the 3-D view's timer of this id.
inline constexpr uint32_t kViewTimerKind = 3;
inline constexpr int64_t kMasterTickTimer = 9393;

// One entry of the client table; a null owner marks a free entry, left INT_MAX no rectangle.
struct SceneClient {
    int32_t left = INT_MAX;
    int32_t top = 0;
    int32_t right = 0;   // exclusive
    int32_t bottom = 0;  // exclusive
    const void* owner = nullptr;
    int32_t kind = 0;    // 1 actor, 2 group or thing, 8 balloon, 11 named sprite, 12 like an actor
    int16_t dirty = 0;   // 1 redraw next incremental frame; -1 during one frame only
    int16_t extra = 0;
    uint16_t lowDepth = 0;
    uint16_t highDepth = 0;
};

// An object the scene owns until its exit.
class CSceneOwned {
public:
    virtual ~CSceneOwned() = default;
};

// Program-wide frame state and what the scene keeps for others; it outlives the scene, so that
// after Exit the render guard stays set.
// Camera numbers besides the room's cameras 0 .. n-1.
inline constexpr int32_t kCameraNone = -1;
inline constexpr int32_t kCameraTracking = 2147483646;
inline constexpr int32_t kCameraChase = 2147483645;
inline constexpr int32_t kCameraStored = 2147483647;  // apply the stored stage mode
// Stage types.
inline constexpr int32_t kStageRoomCamera = 0;
inline constexpr int32_t kStageTracking = 1;
inline constexpr int32_t kStageChase = 2;
// The sound slot of a smooth camera move.
inline constexpr int32_t kCameraMoveSound = 7;
// RenderActorToDIB's flags: the face view of part 0 and the keyed background.
inline constexpr uint32_t kActorImageFace = 0x1;
inline constexpr uint32_t kActorImageKeyed = 0x10000;

inline SceneView InitialView() {
    SceneView view;
    view.Init();
    return view;
}
// A view record's projection: left, right, bottom, top, near, far.
inline std::array<double, 6> ViewFrustum(const SceneView& view) {
    return {view.m_dLeft, view.m_dRight, view.m_dBottom, view.m_dTop, view.m_dNear, view.m_dFar};
}

// Kinds of a pick's result besides those of the port's records: nothing pickable.
inline constexpr int32_t kPickNone = 0;
inline constexpr int32_t kPickActor = 1;
inline constexpr int32_t kPickGroup = 2;
inline constexpr int32_t kPickFeature = 3;
inline constexpr int32_t kPickFloor = 4;
inline constexpr int32_t kPickWall = 5;
inline constexpr int32_t kPickCeiling = 6;
inline constexpr int32_t kPickUnpickable = 18;
// PickPoint's flags: bits 1 and 2 skip the items; the plug-in's HitTest also takes bit 0.
inline constexpr uint32_t kPickItemsOnly = 0x1;
inline constexpr uint32_t kPickSectionsOnly = 0x2;
inline constexpr uint32_t kPickFloorsOnly = 0x4;
// The reach of a clicked item in x and z.
inline constexpr float kClickReach = 175.0f;

// What a pick found: the kind, the object (actor, group, feature, wall or section; null for a
// point on no section), the index (part, face, wall or section number) and the world point.
struct CScenePickResult {
    int32_t nKind = kPickNone;
    void* pObject = nullptr;
    int32_t nIndex = -1;
    CVector point;
};

// The move record shared with the actors: the target, the heading along the wall met (FLT_MAX
// when none was), the clicked item (kind 2 group, 3 wall feature) and the wall-side mode of the
// wall slide.
struct CSceneMove {
    CVector target;
    float fHeading = FLT_MAX;
    int32_t nTargetKind = 0;
    void* pTarget = nullptr;
    bool bPerpendicular = false;
};

// TestActorMove's actor (null: the own actor) and what blocks it.
struct CActorMoveTest {
    CActor* pActor = nullptr;
    CActor* pBlocker = nullptr;
    int32_t nPart = -1;
    CVector point;
};

struct CSceneState {
    int32_t nRenderGuard = 0;
    bool bFullFramePending = false;
    bool bBackgroundSaved = false;
    bool bRedrawNeeded = false;
    bool bBalloonRedraw = false;
    int32_t nBusy = 0;
    bool bInArcRoom = false;
    int32_t nOwnerRegion = -1;
    bool bMasterTick = false;  // the view's timer is set
    double dCamMove = 1.0;     // 1 the camera moves smoothly, 0 it jumps
    // The camera's: the tracking view that follows the own actor and the chase view behind it,
    // the first frame's duration of the last smooth move (software, plug-in) and the tracking
    // view's height cap.
    SceneView trackView = InitialView();
    SceneView chaseView = InitialView();
    std::array<uint32_t, 2> anFirstFrameMs = {30, 30};
    float fTrackHeightCap = 1000.0f;
    // The frame renderer's.
    uint32_t nFrameCounter = 0;
    bool bDepthCleared = false;      // the chunk pass draws every client, not only dirty ones
    int32_t nChangedClients = 0;     // clients whose rectangles this frame's passes drew
    // The master tick's: sprite animation on, and the nesting count that keeps a tick step
    // from rendering inside one under way.
    bool bSpriteAnimation = true;
    int32_t nTickNesting = 0;
    // The monitor displays the options dialog switches: bit 0 chunks, 1 sprites, 4 bounding
    // boxes, 5 sprite bounding boxes, 6 pattern matches.
    uint32_t nMonitorFlags = 0;
    // An exception during the entry into another user's house; the view's timers do nothing
    // until a return to the last location clears it.
    bool bEntryFailed = false;
};
CSceneState& SceneState();

class CScene {
public:
    // Reads the settings and reserves the back buffer; a failed reservation is reported and
    // raises the program's exception.
    CScene();
    ~CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // Leaves the current space and tears the scene down for good; the render guard stays 1.
    void Exit();

    // ---- the room ----
    // 1 when the room loaded; 0 leaves the scene without a room.
    int BuildRoom(const std::string& strName);
    // Loads the current room again from its own name; catches every exception.
    void RebuildRoom();
    // Empties the fore buffer; the mask deletes the polygon chunks of clients: bit 4 actors,
    // bit 2 groups of type 1, bit 1 the other groups and things.
    void ClearSceneParts(int32_t nBuffer, uint32_t nMask);
    CRoom* Room() const { return m_pRoom.get(); }

    // ---- the panorama ----
    // A null name releases the panorama.
    void SetBackground(const char* pszName, int32_t nOffset);
    int32_t GetBackgroundTex() const { return m_nPanTex; }

    // ---- the client table ----
    int32_t AddClient(const void* pOwner, int32_t nKind, int16_t nDirty, int16_t nExtra);
    int RemoveClient(int32_t nIndex);
    int CopyClient(int32_t nIndex, int32_t* pHolder);
    int32_t ClientCount() const { return m_nClients; }
    int32_t ClientsAllocated() const { return int32_t(m_clients.size()); }
    SceneClient* Client(int32_t nIndex);

    // ---- the polygon buffers ----
    // Each returns the new record's index. pPoints holds nCount x, y, z; pUV nCount u, v or null.
    int32_t AddBPolygon(int32_t nCount, const float* pPoints, bool bFShorten, bool bTransp,
                        bool bTextured, int32_t nTexOrColor, const float* pUV,
                        int32_t nBrightness, int32_t nTransparency, bool bTransp2);
    int32_t AddFPolygon(int32_t nCount, const float* pPoints, bool bFShorten, bool bTransp,
                        bool bTextured, int32_t nTexOrColor, const float* pUV,
                        int32_t nBrightness, int32_t nTransparency, bool bTransp2,
                        uint32_t nMaterial);
    int32_t AddTempPolygon(int32_t nCount, const float* pPoints, bool bFShorten, bool bTransp,
                           bool bTextured, int32_t nTexOrColor, const float* pUV,
                           int32_t nBrightness, int32_t nTransparency, bool bTransp2);
    int32_t AddCustomPolygon(int32_t nBuffer, const void* pOwner, int32_t nCount,
                             const float* pCorners);
    int32_t AddBoundsMarker(int32_t nBuffer, const void* pFeature, bool bOpening);
    int32_t AddCullMarker(int32_t nBuffer, bool bOn);
    int32_t AddSectionMarker(int32_t nBuffer, const void* pSection, bool bOpening);
    // -1 while a portal group is open.
    int32_t BeginPortalGroup(int32_t nBuffer, const float (*pCorners)[3]);
    int32_t EndPortalGroup();
    int32_t BeginRegionGroup(int32_t nBuffer, int32_t nRegions, const int32_t* pRegions);
    int EndRegionGroup();
    // Buffer 1 the back buffer, any other the fore. 0 for a range outside the buffer.
    int ReplacePolygonRange(int32_t nBuffer, int32_t nFirst, int32_t nLast,
                            const ScenePolygon* pRecords, int32_t nCount, int32_t nTag1,
                            int32_t nTag2);
    int SetPolygonRangeFlag(int32_t nBuffer, bool bVisible, int32_t nFirst, int32_t nEnd);
    void ClearBPolygons();
    void ClearFPolygons();
    // Builders that fill the temporary buffer empty it themselves.
    void ClearTempPolygons();
    int EnsurePolyBufCapacity(int32_t nBuffer, int32_t nRecords);

    // Read access for the renderer and the port.
    int32_t PolyCount(int32_t nBuffer) const;
    const ScenePolygon* Polygons(int32_t nBuffer) const;
    size_t Committed(int32_t nBuffer) const;
    size_t Limit(int32_t nBuffer) const;

    // ---- polygon chunks (Chunks.cpp, ChunkShapes.cpp, ChunkDraw.cpp) ----
    // Chunk indices stay valid until the chunk is deleted; the lowest empty slot is reused, the
    // table grows by 10. Operations given an index that names no chunk trace it and do nothing.
    //
    // A zeroed chunk of nFaces faces; with an owner a client entry of the kind (dirty 1). -1
    // below one face or above 65535, and for actor parts (kind 1) while the plug-in is bound.
    int32_t CreateFPolyChunk(int32_t nFaces, int32_t nKind, const void* pOwner, int16_t nExtra);
    // A chunk without faces and owner, for a shape to fill later.
    int32_t CreateEmptyFPolyChunk();
    // 0 for an index that names no chunk.
    int DeleteFPolyChunk(int32_t nIndex);
    // Moves fore records nFirst..nEnd-1 into a new chunk (kind 2) and cuts the fore buffer back
    // to nFirst. -1 when the range is empty or outside the buffer.
    int32_t FPolygonsToChunk(int32_t nFirst, int32_t nEnd, const void* pOwner, bool bCull);
    // The same from the fore count noted at the end of the room build or at the last cut.
    int32_t FPolygonsToChunk(const void* pOwner, bool bCull);
    void NoteForeChunkStart() { m_nForeChunkStart = PolyCount(kForeBuffer); }
    int32_t ForeChunkStart() const { return m_nForeChunkStart; }
    // The face number, -1 when the chunk or face does not exist. pUV null: the default
    // coordinates.
    int32_t SetFPolyChunkFace(int32_t nIndex, int32_t nFace, int32_t nCount, const float* pPoints,
                              bool bFShorten, bool bTransp, bool bTextured, int32_t nTexOrColor,
                              const float* pUV, int32_t nBrightness, int32_t nTransparency,
                              bool bTransp2, bool bOutlined);
    // A face's texture or colour and its flag word (the hidden bit kept).
    int SetFPolyChunkFaceLook(int32_t nIndex, int32_t nFace, int32_t nTexOrColor,
                              uint16_t nFlags);
    // The target becomes an exact copy; a target of another size is replaced and its new index
    // written back. 1, 0 when the source names no chunk.
    int CopyFPolyChunk(int32_t nSource, int32_t* pTarget);
    // 0 for an index outside the table; else whether the chunk has that many faces (deleted
    // when it has not and bDelete).
    int CheckFPolyChunkSize(int32_t nIndex, int32_t nFaces, bool bDelete);
    // Shape 3 box, 6 octagonal prism, 10 double frustum; other shapes change nothing. A chunk of
    // another size is replaced and the new index written back. 1.
    int CreateBoxChunk(int32_t* pIndex, int32_t nShape, int32_t nWidth, int32_t nHeight,
                       int32_t nDepth, int32_t nKind, const void* pOwner, int16_t nExtra);
    // All-face operations; bMark also asks for a redraw.
    void ShowFPolyChunk(int32_t nIndex, bool bVisible, bool bMark);
    void SetFPolyChunkFlag(int32_t nIndex, bool bOn, bool bMark);
    // Back-face culling of the chunk (bit 0 of its flags) on or off: the previous bit, 0 for an
    // index that names no chunk.
    int SetChunkCulling(int32_t nIndex, bool bOn);
    // Below 100 the faces also lose perspective mapping.
    void SetFPolyChunkAlpha(int32_t nIndex, int32_t nTransparency, bool bMark);
    void SetFPolyChunkTexture(int32_t nIndex, int32_t nTexture, bool bMark);
    void MoveFPolyChunk(int32_t nIndex, const CVector& offset, bool bMark);
    // pivot + R (p - pivot); a null or zero pivot turns about the origin.
    void RotateFPolyChunk(int32_t nIndex, const CMatrix& m, const CVector* pPivot, bool bMark);
    void TransformFPolyChunk(int32_t nIndex, const CMatrix& m, bool bMark);
    // Brightness 0..31 of every face from a light; colour faces start again from their
    // unshaded colour, so relighting never darkens twice.
    void CalcBrightFPolyChunk(int32_t nIndex, const CVector& light, float fAmbient, bool bMark);
    // Zeros for an index that names no chunk; +FLT_MAX / -FLT_MAX for a chunk without faces.
    void GetFPolyChunkBBox(int32_t nIndex, CVector& vMin, CVector& vMax) const;
    // Draws with the software rasteriser into its current target and view. 0 for an index that
    // names no chunk; pRect (or null) gets the pixels touched.
    int DrawFPolyChunk(int32_t nIndex, int32_t nTransparency, RasterRect* pRect);
    // One smoothed normal per corner of each face of 3 or 4 corners, of the first 2665 faces;
    // nothing for an index that names no chunk.
    std::optional<std::vector<CVector>> CalcFPolyChunkNormals(int32_t nIndex) const;
    // The nearest hit of the ray from start towards end on a drawable face: 1 with the face and
    // point, else 0.
    int RayHitChunkFaces(const CVector& start, const CVector& end, int32_t nIndex,
                         int32_t& nFace, CVector& point) const;
    // Null for an index that names no chunk.
    FPolyChunk* Chunk(int32_t nIndex);
    const FPolyChunk* Chunk(int32_t nIndex) const;
    int32_t ChunkSlots() const { return int32_t(m_chunks.size()); }
    // Moves a chunk into an empty slot; false when either index does not fit.
    bool MoveChunkSlot(int32_t nFrom, int32_t nTo);
    int32_t m_nChunkHighlight = 0;  // DrawFPolyChunk outlines every face
    int32_t m_nHideNewFaces = 0;    // SetFPolyChunkFace stores faces hidden

    // ---- sprites (SceneSprites.cpp) ----
    // The first free record, the table growing by 10; a client entry of the kind and owner. A
    // phase list (up to 16 entries, ended by 0xFFFF when shorter) or null. The table index.
    int32_t AddSprite(std::shared_ptr<CSpriteSet> pSet, int32_t nKind, const void* pOwner,
                      const CVector& position, float fHeight, int32_t nPhase,
                      const uint16_t* pPhases, float fCycleTime, int32_t nFlags);
    // A sprite of kind 11 owned by the name's atom, found again by that atom.
    int32_t AddNamedSprite(const std::string& strName, std::shared_ptr<CSpriteSet> pSet,
                           const CVector& position, float fHeight, int32_t nPhase,
                           const uint16_t* pPhases, float fCycleTime, int32_t nFlags);
    // Both releases and a full frame; 0 for an index outside the table.
    int DeleteSprite(int32_t nIndex);
    int DeleteNamedSprite(int32_t nIndex);
    // Both releases of every sprite, without drawing.
    void ReleaseAllSprites();
    // The renderer plug-in's hold on every sprite's image set, at room builds.
    void ReleaseSpritePlugins();
    // The named sprite's index, -1 when there is none of that name.
    int32_t FindNamedSprite(uint32_t nAtom) const;
    CSceneSprite* Sprite(int32_t nIndex);
    int32_t SpriteCount() const { return int32_t(m_sprites.size()); }
    bool m_bSpritesChanged = false;

    // The selection mark: the animated arrow "__SELECT" over the selected object. 1 on success,
    // 0 when its image set cannot be loaded.
    int SetSelection(const CVector& point, float fSize, int32_t nKind, void* pObject,
                     int32_t nClient);
    int MoveSelectionMark(const CVector& point);
    int ClearSelection();
    // The selected object and its kind (kPick...); null without a selection.
    void* SelectedObject(int32_t& nKind) const {
        nKind = m_nSelKind;
        return m_pSelObject;
    }
    int LoadSelectionSprite(const std::string& strName, int32_t nCount, float fCycleTime);
    int32_t SelectionSprite() const { return m_nSelSprite; }

    // ---- the 3D view's mouse and cursor hooks ----
    int OnLButtonDown(uint32_t nFlags, int32_t x, int32_t y);
    int OnLButtonUp(uint32_t, int32_t, int32_t) { return 0; }
    int OnLButtonDblClk(uint32_t, int32_t, int32_t) { return 0; }
    int OnRButtonDown(uint32_t, int32_t, int32_t) { return 0; }
    int OnRButtonUp(uint32_t, int32_t, int32_t) { return 0; }
    int OnRButtonDblClk(uint32_t, int32_t, int32_t) { return 0; }
    int OnMouseMove(uint32_t, int32_t, int32_t) { return 0; }
    // 1 when the stage cursor was set (stage mode), else 0 and the view sets its own.
    int OnSetCursor();

    // ---- frames (Frame.cpp, FrameStep.cpp, ScenePasses.cpp, ChunkPass.cpp) ----
    // One step of the master tick on the calling thread: the sprites animated to now (unless the
    // tick did it first), the flagged actors stepped, then a full frame when the owner moved or
    // the browser is shown (the frame goes to the small room window), else an incremental one
    // when something changed. Nothing while a step is under way. Main thread.
    void FrameStep(bool bAnimateSprites = true, bool bRoomShown = true);
    // Every active sprite to the time, while sprite animation is on.
    void AnimateSprites(uint32_t nNow);
    // Type 0 a full frame, 1 an incremental one: only the rectangles of changed clients are
    // restored from the saved background and drawn again. 1 when a frame was drawn; 0 without
    // a room or an active user, or while a frame or an entry is under way (a full request is
    // then kept for the next frame). Draws into the rasteriser's target, the view's frame image.
    int Render(int32_t nType);
    // The frame of the bound renderer plug-in: what is visible handed over, then its Render.
    // Nothing while the main frame shows the browser. The type is not used; 1.
    int RenderExternal(int32_t nType);
    // The passes; pView is the room camera's view record, null for the free camera.
    void RenderBack(const SceneView* pView);
    void RenderFore(const SceneView* pView, bool bFull);
    void RenderChunks(const SceneView* pView, bool bFull);
    void RenderSprites(const SceneView* pView, bool bFull);
    void RenderBBoxOverlay(const SceneView* pView);
    // The window rectangle of four corners; left INT_MAX when a corner is behind the eye or
    // projects far outside the view.
    void CustomPolygonRect(CViewRect& rect, const float (*pCorners)[3]) const;
    // Whether region n is one the viewer sees: the view record's set, else the owner's region
    // and what it sees; without either every region passes.
    bool RegionVisible(const SceneView* pView, int32_t nRegion) const;
    bool HasVisibilityInfo(const SceneView* pView) const {
        return pView || SceneState().nOwnerRegion >= 0;
    }
    // The saved background is remade at the target's size when it changes.
    const std::vector<uint8_t>& SavedBackground() const { return m_savedBackground; }
    // During an incremental frame: the clients drawn again only because they touch a restored
    // rectangle (by client index), whose pixels outside the restored area are still right.
    std::vector<uint8_t> m_touchOnly;
    RasterRect m_restoredBox{};
    bool m_bRestoredBox = false;
    bool m_bAccelBlt = false;   // every incremental frame copies the whole view
    bool m_bShowNames = false;  // the view paints actor names over the frame

    // ---- switches read and written by the room code ----
    bool m_bPanoramaFixed = false;
    int32_t m_nPlainColour = 0;  // palette index; -1 leaves the frame unchanged
    bool m_bNoBackPolygons = false;
    uint32_t m_nDisplayFlags = 0;

    // ---- camera (SceneCamera.cpp, CameraMove.cpp) ----
    // Hands a view matrix (nine rotation values and the translation) to the active renderer.
    void ApplyView(const float* pMatrix);
    // In stage mode the current camera with the current projection, else the own actor's eye
    // camera (nothing without an own actor).
    void ApplyCamera();
    // The points of the view on screen; untouched when there is none.
    void GetView(CVector& vEye, CVector& vTarget, CVector& vUp) const;
    // The chase view applied again with a full frame, when it is current.
    void RefreshBuiltInView();
    // Between first person (off) and stage mode of a type; the camera number or -1 (choose).
    // 1 when done, 0 when refused (game mode); with bSave the two settings are written.
    int SetOwnerStageMode(bool bOn, int32_t nType, bool bDirect, int32_t nCamera, bool bSave);
    // The stored stage mode; a room camera number selects that camera directly.
    void ApplyOwnerStageMode(int32_t nCamera);
    // Selects a camera in stage mode; the previous camera number.
    int32_t SetCamera(int32_t nCamera, bool bForce, bool bSmooth);
    // A room camera only when it shows the own actor; the camera now current, -1 without an
    // own actor.
    int32_t TryCamera(int32_t nCamera);
    // Keeps the actor (null: the own actor) in view.
    void OptiCam(const CActor* pActor, bool bForce);
    // The next room camera that shows the actor; 1 when one was found.
    int OtherView(const CActor* pActor);
    bool CameraShowsOwner(int32_t nCamera);
    int CurrentCameraShowsActor(const CActor* pActor);
    // The first room camera with the largest view of the actor's head; -1 when none.
    int32_t FindBestCamera(const CActor* pActor);
    // The tracking view from the own actor, with the regions its region sees.
    void UpdateFollowView();
    // The region set of a built-in view: the region and every region it sees; none without one.
    void SetViewRegions(SceneView& view, int32_t nRegion) const;
    // The FUNCTION registered by "ViewChgHook", when there is one.
    void RunViewChangeHook();
    // The smooth move between two views; 0 when no move took place (the caller then applies
    // the target itself).
    int MoveCamera(const CVector& vFromEye, const CVector& vFromTarget, const CVector& vFromUp,
                   const std::array<double, 6>& fromProj, const CVector& vToEye,
                   const CVector& vToTarget, const CVector& vToUp,
                   const std::array<double, 6>& toProj);
    // The view record of a camera number (room camera, tracking or chase view); null for none.
    const SceneView* CameraView(int32_t nCamera) const;
    bool m_bRoomCamera = false;   // stage mode
    int32_t m_nCameraKind = 0;    // the stage type
    int32_t m_nCurCamera = -1;
    const SceneView* m_pCurCameraView = nullptr;
    std::array<double, 6> m_adCurProjection = g_adDefaultFrustum;
    SceneView m_freeView;
    bool m_bAutoCamera = true;
    int32_t m_nCamMarginX = 50;
    int32_t m_nCamMarginY = 50;

    // ---- off-screen pictures (ActorImage.cpp) ----
    // The ray through a window point of a picture of that size seen by the camera; 0 for a
    // point outside the picture.
    int WindowPointRay(int32_t x, int32_t y, CVector& vOrigin, CVector& vDirection,
                       int32_t nWidth, int32_t nHeight, const CVector& vEye,
                       const CVector& vTarget, const CVector& vUp, const float* pProjection);
    // Keep and bring back the rasteriser's view, projection, target and depth buffer around an
    // off-screen picture; 0 when saving twice or restoring without a save.
    int SaveRenderState();
    int RestoreRenderState();
    // Draws the actor into a 16-bit picture; the camera's points (when pEye) and the projection
    // matrix (when pProjection, 16 floats) are written out. 0 for a picture that is not 16 bits
    // deep or has no pixels, else 1.
    int RenderActorToDIB(const CActor* pActor, int32_t nHighlight, const uint8_t* pHeader,
                         uint8_t* pBits, float fHeight, float fAngle, float fDistance,
                         uint32_t nFlags, CVector* pEye, CVector* pTarget, CVector* pUp,
                         float* pProjection);
    // The actor's part under a point of such a picture: 1 with part, chunk and face.
    int PickActorPart(int32_t x, int32_t y, const CActor* pActor, int32_t& nPart,
                      int32_t& nChunk, int32_t& nFace, const CVector& vEye,
                      const CVector& vTarget, const CVector& vUp, const float* pProjection,
                      int32_t nWidth, int32_t nHeight);

    // ---- picking (Picking.cpp) ----
    // Window points are frame pixels; a point outside the frame picks nothing. Each answers 1
    // when something was found and then fills the pick.
    //
    // The unit ray through a frame pixel from the eye of the current view; false outside the
    // frame or without a view.
    bool ViewRay(int32_t x, int32_t y, CVector& vEye, CVector& vDirection) const;
    // The chunk's faces crossed by the whole line of the view ray: the highest hit (a later face
    // must be strictly higher) with bHighest, else the first with bFirst. 0 for an index that
    // names no chunk.
    int RayHitFPolyChunk(int32_t x, int32_t y, int32_t nIndex, int32_t& nFace, CVector& point,
                         bool bFirst, bool bHighest);
    // Items, then walls, then the plane y = 0 (a ceiling for rays going up, else a floor).
    int PickPoint(int32_t x, int32_t y, CScenePickResult& pick, const void* pExclude,
                  uint32_t nFlags);
    // The same through the room camera of the stage mode; without one only an item is found.
    int PickPointStage(int32_t x, int32_t y, CScenePickResult& pick, const void* pExclude,
                       uint32_t nFlags);
    // Actors, groups and wall features only.
    int ItemUnderCursor(bool bWindow, int32_t x, int32_t y, CScenePickResult& pick,
                        const void* pExclude);
    // With the renderer plug-in bound (PluginPicking.cpp): the pick along the plug-in's ray, by
    // flags bit 0 items only, bit 1 sections only, bit 2 floors only, else items then sections.
    int HitTest(int32_t x, int32_t y, CScenePickResult& pick, const void* pExclude,
                uint32_t nFlags);
    // Items along the ray: the plug-in's own test, then the clients' chunks (nearest wins).
    int FindItem(int32_t x, int32_t y, const CVector& start, const CVector& end,
                 CScenePickResult& pick, const void* pExclude);
    // Walls, floors, then ceilings (none in the tracking or chase view), nearest winning; with
    // bFloorsOnly anything but a floor is nothing.
    int RayHitSections(const CVector& start, const CVector& end, CScenePickResult& pick,
                       bool bFloorsOnly);
    // Whether the plug-in's answer names an object the scene knows, with a part or face its
    // chunk has.
    bool PluginAnswerValid(const TessHitTestBlock& block) const;
    // Whether the view ray meets the triangle or quad, and where.
    int HitTestPolygonAt(int32_t x, int32_t y, int32_t nCount, const CVector* pVertices,
                         CVector& point);
    // MoveCamera's plug-in variant (CameraMove.cpp): 1, also without a move.
    int MoveCameraPlugin(const CRendererExports& plugin, const CVector& vFromEye,
                         const CVector& vFromTarget, const CVector& vFromUp, const CVector& vToEye,
                         const CVector& vToTarget, const CVector& vToUp);
    // The plug-in paths of RenderActorToDIB and PickActorPart (ActorImage.cpp).
    int PluginRenderActorToDIB(const CRendererExports& plugin, const CActor* pActor,
                               int32_t nHighlight, const uint8_t* pHeader, uint8_t* pBits,
                               float fHeight, float fAngle, float fDistance, uint32_t nFlags,
                               CVector* pEye, CVector* pTarget, CVector* pUp);
    int PluginPickActorPart(const CRendererExports& plugin, int32_t x, int32_t y,
                            const CActor* pActor, const CActorSceneInfo& info, int32_t& nPart,
                            int32_t& nChunk, int32_t& nFace, const CVector& vEye,
                            const CVector& vTarget, const CVector& vUp, int32_t nWidth,
                            int32_t nHeight);
    // The highest group (thing, or furniture that supports) whose floor rectangle holds the
    // point, standing below it and above -10.
    int FindGroupUnderPoint(const CVector& point, CScenePickResult& pick, const void* pExclude);
    // The pick as "kind|x|y|z|index|name" (sections: their unique number in place of the name),
    // cut to the caller's length; empty when nothing is picked. 1.
    int DescribePointAt(int32_t x, int32_t y, char* pszText, size_t nLength);

    // ---- moves and ground (Movement.cpp) ----
    // Limits the move by the region's barriers, at most twice; 1. A negative region is the one
    // holding the start.
    int CollideMove(const CVector& start, CSceneMove& move, bool bSecondPass, int32_t nRegion);
    int CollideOwnerMove(CSceneMove& move, bool bSecondPass);
    // Activates a clicked item within reach (0), else limits the own actor's move towards it.
    int ClickTarget(CSceneMove& move);
    // The ground height at the target, and whether another actor blocks the move (non-zero).
    int TestActorMove(const CVector& from, const CVector& to, float& fGround,
                      CActorMoveTest& test);
    // The height of the supporting furniture at a point; 0 for none.
    float CalcGroundHeight(float x, float z);
    // While a room is entered or left, or a step of the actors runs.
    static bool Busy();

    // ---- links, actor steps and dropped things (Links.cpp, DroppedThings.cpp) ----
    // 1 when the caller may go on, 0 when the link took over.
    int FollowLink(const CRoomLink* pLink);
    // Non-zero when the own actor's eye camera moved.
    int StepOwner();
    // How deep the two steps are nested now (read by the scripts' debugging peek).
    int32_t StepOwnerDepth() const { return m_nStepOwnerDepth; }
    int32_t StepActorsDepth() const { return m_nStepActorsDepth; }
    // The number of actors rebuilt; 0 while the scene is busy.
    int StepActors();
    int RelightAllActors();
    // The current space's thing of a file of its folder, made when missing; null for none.
    CPolyGroup* AddFileThing(int32_t nReserved, const std::string& strName,
                             const CGridPoint* pPoint);
    // Copies the file into the current space's folder first, unless it lies there already.
    CPolyGroup* AddCopiedFileThing(const std::string& strPath, const CGridPoint* pPoint);
    // A shortcut to the URL, or its object fetched into the space's folder.
    int AddUrlThing(const std::string& strUrl, const CGridPoint* pPoint, bool bShortcut);
    int OnFrameMessage1153() { return 1; }
    void OnFrameMessage1155() {}

    // ---- speech balloons (Balloons.cpp) ----
    // Places and draws every balloon into the frame (nothing in the archive room): furniture
    // under the space manager's busy lock, then the actors'.
    void RenderBalloons(int nForce, int nClean);
    // Rebuilds the pictures of the furniture's, visitors' and servants' balloons.
    void ReCreateBalloons();
    int32_t m_nFurnBalloons = 0;  // kept by the furniture
    bool m_bStudioRoom = false;   // the room on screen is the actor studio's

    // ---- the actor studio's room (StudioRoom.cpp) ----
    // Replaces the room by the studio's built-in one: a dark floor 1000 units square, one region
    // and four cameras looking at its middle from the four sides. 1.
    int BuildStudioRoom();

    // ---- entering and leaving (SceneEnter.cpp) ----
    // Each entry holds the render guard and stops the master tick while the scene is half built;
    // a successful one ends with a full frame. Entries of the own house store the last location.
    //
    // One of the user's spaces by GUID; non-zero on success. Its hook gets 1 after it.
    int EnterSpaceGUID(const platform::GUID& guid, const SceneEnterInfo* pInfo);
    // The space whose folder path the atom names: 1 (also when it is current already), 0.
    int EnterSpace(uint32_t nPathAtom, const SceneEnterInfo* pInfo);
    // The stored last location, else the default entry space (created when missing); 0 when
    // the stored text is no GUID.
    int EnterLastLocation(const SceneEnterInfo* pInfo);
    // A room file of no space: 1, 0. No render guard, no hooks, no last location.
    int EnterRoom(const char* pszName, const SceneEnterInfo* pInfo);
    // Visits another user's house; non-zero on success, else 0 or the last location's result.
    int EnterRemoteGUID(const std::string& strName, uint32_t nAddress, int32_t nPorterPort,
                        int32_t nTransferPort, const platform::GUID& guid, int32_t nUnused);
    // Leaves whatever is current; 1, or 0 when no space of the own house was current. Leaves
    // the master tick stopped.
    int LeaveSpace();
    std::string m_strRoomName;  // the room the next build of a space uses
    bool m_bEnteredOnce = false;

    // Objects destroyed at exit.
    std::map<std::string, std::unique_ptr<CSceneOwned>> m_objects;

private:
    struct CPolyBuffer {
        platform::CVirtualRange range;
        int32_t nCount = 0;
        size_t nCommitted = 0;
        size_t nLimit = 0;
        const char* pszName = "";    // for the out-of-memory report
        const char* pszAppend = "";  // the append operation, for the trace
        ScenePolygon* Records() const { return static_cast<ScenePolygon*>(range.Base()); }
    };
    CPolyBuffer& Buffer(int32_t nBuffer);
    const CPolyBuffer& Buffer(int32_t nBuffer) const;
    // Reserves the limit and commits the first page; reports and raises when that fails.
    void Reserve(CPolyBuffer& buf);
    // Commits pages until nBytes are; false at the limit or when the system refuses.
    static bool Grow(CPolyBuffer& buf, size_t nBytes);
    // The record after the last, committed; the out-of-memory sequence and the program's
    // exception at the limit. The count is raised only after the caller filled it.
    ScenePolygon& NextRecord(CPolyBuffer& buf, const char* pszOperation);
    int32_t AppendPolygon(int32_t nBuffer, int32_t nCount, const float* pPoints, uint16_t nFlags,
                          int32_t nTexOrColor, const float* pUV, int32_t nBrightness,
                          int32_t nTransparency);
    int32_t AppendMarker(int32_t nBuffer, int32_t nMark, const void* pObject);
    [[noreturn]] static void OutOfMemory(const CPolyBuffer& buf, const char* pszOperation);
    void ReleaseRoom();
    void StartRoomBuild();

    // The rasteriser's state kept by SaveRenderState.
    struct CSavedRender {
        float afView[4][4];
        float afProj[4][4];
        const uint8_t* pHeader = nullptr;
        uint8_t* pBits = nullptr;
        int32_t nClip = 1;
        int32_t nCull = 1;
        CRasterDepth depth;
    };
    std::optional<CSavedRender> m_savedRender;
    // The camera's measure of an actor's head under a view and projection; the area, divided
    // by 128 when bDivide and only partly in view.
    int32_t MeasureActor(const SceneView& view, const std::array<double, 6>& proj,
                         const CActorSceneInfo& info, bool bDivide);
    // The actor's scene info (null: the own actor); false without one.
    bool ActorInfo(const CActor* pActor, CActorSceneInfo& info) const;
    // Makes the view current with its projection.
    void MakeCurrent(int32_t nCamera, const SceneView* pView);
    // The chase view from the own actor; false without one.
    bool PlaceChaseView(bool bUpdate);
    // The own actor's projected position in window pixels; false when it is not in front.
    bool OwnerWindowPoint(int32_t& x, int32_t& y);
    void StartRoomSounds();
    // "OwnerStageMode" and "OwnerStageModeType" of section "Owner".
    void SaveStageMode();

    // The item under a frame pixel and the view-space depth of its hit; 0 when none.
    int ItemAt(int32_t x, int32_t y, CScenePickResult& pick, const void* pExclude,
               float& fDepth);
    // Items (unless the flags skip them), then walls, then the plane y = 0; without bRay only
    // the item.
    int PickAlongRay(int32_t x, int32_t y, bool bRay, const CVector& vEye,
                     const CVector& vDirection, CScenePickResult& pick, const void* pExclude,
                     uint32_t nFlags);
    // The re-entry counters of the steps.
    int32_t m_nStepOwnerDepth = 0;
    int32_t m_nStepActorsDepth = 0;

    CPolyBuffer m_back, m_fore, m_temp;
    bool m_bReserveOnly = false;
    int32_t m_nPortalStart = -1;
    int32_t m_nPortalBuffer = 0;
    int32_t m_nRegionStart = -1;
    int32_t m_nRegionBuffer = 0;

    std::unique_ptr<CRoom> m_pRoom;

    std::vector<SceneClient> m_clients;  // its size is the number allocated
    int32_t m_nClients = 0;              // entries in use

    std::vector<CSceneSprite> m_sprites;      // its size is the capacity
    std::map<uint32_t, int32_t> m_namedSprites;  // name atom -> index

    // The selection mark's image set (by the agency's number), phase list and the selection.
    std::shared_ptr<CSpriteSet> m_pSelSet;
    int32_t m_nSelSetNumber = -1;
    std::string m_strSelName;
    std::array<uint16_t, kSpritePhaseListSize> m_anSelPhases{};
    int32_t m_nSelPhaseCount = 0;
    float m_fSelCycle = 0.0f;
    int32_t m_nSelSprite = -1;
    void* m_pSelObject = nullptr;
    int32_t m_nSelKind = 0;

    // Polygon chunks: the table (its size is the number of slots) and the fore count where the
    // next group's records start.
    std::vector<std::unique_ptr<FPolyChunk>> m_chunks;
    int32_t m_nForeChunkStart = 0;
    // The chunk of a valid index, else a trace naming the operation and null.
    FPolyChunk* ChunkFor(int32_t nIndex, const char* pszOperation);
    int32_t InsertChunk(std::unique_ptr<FPolyChunk> pChunk);
    // The owner's client dirty, and the redraw-needed flag when asked.
    void MarkChunk(const FPolyChunk& chunk, bool bMark);
    void FreeChunks();

    // The panorama: the texture manager's slot and its 16-bit image.
    int32_t m_nPanTex = -1;
    const uint8_t* m_pPanPixels = nullptr;
    int32_t m_nPanWidth = 0;
    int32_t m_nPanHeight = 0;
    int32_t m_nPanOffset = 0;

    std::vector<uint8_t> m_savedBackground;
    int32_t m_nSavedWidth = -1;
    int32_t m_nSavedHeight = -1;
    int32_t m_nPackTex = -2;  // "PACK" with one reference, -2 not looked up yet
    void FullForeground(const SceneView* pView, bool bPaint);
    void IncrementalFrame(const SceneView* pView);
    void ExternalActors(const CRendererExports& plugin, const SceneView* pView);
    void ExternalChunks(const CRendererExports& plugin, const SceneView* pView);
    void ExternalSprites(const CRendererExports& plugin, const SceneView* pView);
    void ExternalBalloons();
    void SaveBackground();
    void DrawPanorama(const SceneView* pView);
    void WalkBuffer(int32_t nBuffer, const SceneView* pView);
    int32_t PackTexture();
};

// The screen-update switch, initially on: while it is off, frames are drawn but not copied to
// the view's window. Any thread; the previous state.
bool ScreenUpdateOn();
bool SetScreenUpdate(bool bOn);
// The failed-entry flag of the scene's state.
bool SceneEntryFailed();

// The one scene; null outside SceneInit..SceneExit.
CScene* TheScene();
// The name of the program-wide current room, or null when there is none.
const char* GetCurrentRoomName();
// Starts (1) or stops (0) the master tick; never a second timer. The timer's id when started, 1
// when stopped, else 0.
int SetMainTick(int nOn);
bool MainTickRunning();
// The frame clock the actors read (milliseconds, 0 until first taken), program-wide.
uint32_t FrameClock();
void SetFrameClock(uint32_t dwClock);
// The start of a step over the actors: the frame clock becomes now and the state that some
// actor is flagged is cleared.
void BeginActorsStep();
// A space's access flag word: the bits of 0x1FF0, the maximum of visitors (capped at the puppet
// slots) in bits 16..23, and the kind's bit.
uint32_t MakeSpaceFlags(int32_t nKind, uint32_t nBits, int32_t nMaxVisitors);
// The window rectangle (right and bottom exclusive) of pixels the rasteriser reported. Its row
// y lies in window row H/2 - 1 - y, so the top is one row above H/2 - maxY.
CViewRect RasterToWindow(const RasterRect& rect, int32_t nWidth, int32_t nHeight);
// The inverse: a window rectangle (right and bottom exclusive) in rasteriser coordinates.
RasterRect WindowToRaster(const CViewRect& rect, int32_t nWidth, int32_t nHeight);
// The explosion of a chunk: its faces fly outward from the group's centre in nOut steps of
// fDistance, then sink in nFall steps, one incremental frame per step. 1, 0 for a bad index or
// after an exception (the chunk keeps its moved faces).
int ExplodeChunk(int32_t nIndex, float fDistance, int32_t nOut, int32_t nFall);
// The scene snapshot into a file: it does nothing and answers 0.
int SceneSnapshot(const char* pszFile, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                  int32_t f);
