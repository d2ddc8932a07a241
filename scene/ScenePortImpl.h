#pragma once

// The scene's answers to lower code, installed by SceneInit: the texture manager's members,
// answered by the one manager, and the polygon buffers, panorama, client table and scene state,
// answered by the one scene (main thread only), and the view transforms and sizes, answered by
// the one software rasteriser. The other members keep their Null answers until
// their parts of the scene are built.
#include <memory>

#include "base/ports/ScenePort.h"

class CTexMan;

class CScenePortImpl : public CNullScenePort {
public:
    explicit CScenePortImpl(std::shared_ptr<CTexMan> pTexMan);

    int32_t TexSlotCount() override;
    bool TexSlot(int32_t nSlot, CTexSlot& slot) override;
    int32_t FindTex(const std::string& strName) override;
    bool EnsureDibSection(int32_t nSlot) override;
    int32_t AccessTex16(const std::string& strName) override;
    int32_t AccessTex8(const std::string& strName) override;
    int32_t AccessTex24(const std::string& strName) override;
    int32_t AccessAgencyTex(int32_t nBits, const std::string& strName, int32_t nFlag) override;
    int32_t AccessTintedTex(const std::string& strName, int32_t nKeyColour) override;
    void FreeTexByName(const std::string& strName) override;
    void FreeUnusedTex() override;
    int32_t GetLitTex(int32_t nSlot, double dBrightness) override;
    int32_t GetMissingTex(int32_t nBits) override;
    int32_t GetTex(const std::string& strName, bool bQuiet) override;
    int32_t LoadPluginTex(const std::string& strFile) override;
    int32_t LoadPluginTexVariant(const std::string& strName, int32_t nVariant) override;
    void AddTexRef(int32_t nSlot) override;
    void ReleaseTexRef(int32_t nSlot) override;
    // Into the resource cache (nothing while its tables are closed).
    void AddBinToRemoteCache(const char* pszInfo, int nType, const uint8_t* pData,
                             size_t nLength) override;

    int32_t AddPolygon(ESceneBuffer nBuffer, const CScenePolygon& poly) override;
    int32_t AddPropMarker(ESceneBuffer nBuffer, const CProp* pProp, bool bBegin) override;
    int32_t AddCustomPolygon(ESceneBuffer nBuffer, const void* pClient, int32_t nVertices,
                             const CVector* pPoints) override;
    int32_t EntryCount(ESceneBuffer nBuffer) override;
    int32_t AddSectionMarker(ESceneBuffer nBuffer, const void* pSection, bool bBegin) override;
    int32_t AddCullMarker(ESceneBuffer nBuffer, bool bCull) override;
    int32_t BeginRegions(ESceneBuffer nBuffer, const std::array<int32_t, 5>& anRegion) override;
    int32_t EndRegions(ESceneBuffer nBuffer) override;
    int32_t BeginBound(ESceneBuffer nBuffer, const std::array<CVector, 4>& quad) override;
    int32_t EndBound(ESceneBuffer nBuffer) override;
    std::vector<CSceneEntry> TempEntries() override;
    void EmptyTemp() override;
    void SetPolygonRangeFlag(ESceneBuffer nBuffer, int32_t nFirst, int32_t nEnd,
                             bool bShow) override;
    void ReplacePolygonRange(ESceneBuffer nBuffer, int32_t nFirst, int32_t nLast,
                             const CSceneEntry* pEntries, int32_t nCount, int32_t nSection,
                             int32_t nKind) override;
    void SetBackground(const std::string& strTexture, double dScale) override;
    void SetBackgroundIndex(int32_t nIndex) override;
    bool PanoramaFixed() override;
    void SetPanoramaFixed(bool bFixed) override;
    bool NoBackPolygons() override;
    void SetNoBackPolygons(bool bNone) override;
    void RebuildCurrentRoom(const std::string& strRoom) override;
    void ClearSceneParts(int32_t nBuffer, uint32_t nMask) override;
    void RemoveClient(int32_t nClient) override;
    // A frame of the one scene (nothing without one).
    void Render(int32_t nMode) override;
    void SetDirty(bool bDirty) override;
    bool PendingBuild() override;
    void SetPendingBuild(bool bPending) override;
    bool InArcRoom() override;
    int32_t OwnerRegion() override;
    void SetOwnerRegion(int32_t nRegion) override;
    void ClearPartialRedraw() override;
    // The bound renderer plug-in, when there is one (scene/plugin/RendererBinding.h).
    bool RendererBound() override;
    void RenderExternal() override;
    void RendererDelSide(int32_t nSide) override;
    void RendererAddPolyBuffer(ESceneBuffer nBuffer, int32_t nEntries) override;

    // Picking and links of the one scene (nothing without one).
    CScenePick PickPoint(int32_t x, int32_t y, const CPolyGroup* pExclude) override;
    CScenePick ItemUnderCursor(int32_t x, int32_t y, const CPolyGroup* pExclude) override;
    CScenePick FindActorUnderPoint(const CVector& point, const CPolyGroup* pExclude) override;
    bool HitTestPolygonAt(int32_t x, int32_t y, const std::vector<CVector>& polygon,
                          CVector& hit) override;
    bool RayHitFPolyChunk(int32_t nChunk, int32_t x, int32_t y, CVector& point,
                          int32_t& nFace) override;
    int32_t FollowLink(const CRoomLink* pLink) override;

    // The software rasteriser's answers, or the bound plug-in's when bPlugin.
    std::array<double, 6> DefaultFrustum() override;
    std::array<double, 4> TransformPoint(bool bPlugin, const CVector& point) override;
    CProjectedPoint ProjectPoint(bool bPlugin, const std::array<double, 4>& eye) override;
    bool ViewCentre(CGridPoint& ptCentre) override;
    // The bound plug-in's copies of furniture and groups; nothing (0) when none is bound.
    PluginHandle PluginCreateFurn(const CPluginFurnRecord& record) override;
    void PluginSetFurnData(PluginHandle h, CPluginFurnData& data) override;
    void PluginDelFurn(PluginHandle h) override;
    PluginHandle PluginCreateGroup(int32_t nChunk, uint32_t nFlags,
                                   const std::vector<CVector>& normals) override;
    void PluginDelGroup(PluginHandle h) override;
    void PluginSetGroupData(PluginHandle h, const CPluginGroupData& data) override;
    void PluginSignal(PluginHandle h, int32_t nCode) override;
    PluginHandle PluginCreateThingGroup(int32_t nChunk, PluginHandle hTexture) override;
    void PluginDelThingGroup(PluginHandle h) override;
    PluginHandle PluginLoadTextureMem(const DIBHandle& hDIB) override;
    void PluginUnloadTexture(PluginHandle hTexture) override;
    PluginHandle PluginTexOfSlot(int32_t nSlot) override;
    // The software picture of an actor: height offset, angle and distance in that order.
    int RenderActorToDIB(const CSnapshotRender& render) override;
    CSceneViewSize ViewSize() override;
    // From the end of a space's entry to the start of the next.
    uint32_t FrameClock() override;
    void SetFrameClock(uint32_t dwClock) override;
    bool SceneEntered() override;

    void ReleaseAllSprites() override;
    void SetSelection(int32_t nKind, CPolyGroup* pGroup, int32_t nChunk, const CVector& point,
                      float fSize) override;
    void ClearSelection() override;
    void MoveSelectionMark(const CVector& point) override;
    int32_t AddSprite(const CSpriteRequest& sprite) override;
    void SetSpriteRegion(int32_t nSprite, int32_t nRegion) override;
    void RemoveSprite(int32_t nSprite) override;

    // Polygon chunks: main thread only, answered by the one scene.
    void SetFPolyChunkFace(int32_t nChunk, int32_t nFace, int32_t nVertices,
                           const CVector* pPoints, const CChunkFace& face) override;
    int32_t NewChunk() override;
    void DeleteChunk(int32_t nChunk) override;
    int32_t ChunkFaceCount(int32_t nChunk) override;
    std::vector<CVector> ChunkFace(int32_t nChunk, int32_t nFace) override;
    void SetChunkFaceLook(int32_t nChunk, int32_t nFace, int32_t nTexOrColor,
                          uint32_t nFlags) override;
    void MoveChunk(int32_t nChunk, const CVector& delta) override;
    void RotateChunk(int32_t nChunk, const CMatrix& rotation, const CVector& centre) override;
    void ShowChunk(int32_t nChunk, bool bShow) override;
    void SetChunkAlpha(int32_t nChunk, int32_t nPercent) override;
    void CalcChunkBright(int32_t nChunk, const CVector& light, float fLux) override;
    std::vector<CVector> CalcChunkNormals(int32_t nChunk) override;
    bool ChunkBBox(int32_t nChunk, CBounds& out) override;
    // The chunk keeps its index: a shape of another size replaces it in the same slot.
    bool CreateBoxChunk(int32_t nChunk, int32_t nShape, int32_t w, int32_t h, int32_t d,
                        int32_t nKind, const void* pOwner, int32_t nExtra) override;
    // From the fore count noted at the room build's end or the last cut; no owner is passed.
    int32_t FPolygonsToChunk(const CPolyGroup* pOwner, bool bCull) override;
    bool ChunkShowsTexture(int32_t nChunk, const std::string& strTexture) override;
    // Speech balloons of furniture (Balloons.h) and text textures.
    void BuildBalloon(const CBalloon& balloon) override;
    void ShowBalloon(const CBalloon& balloon, int32_t a, int32_t b) override;
    int32_t BalloonCount() override;
    void SetBalloonCount(int32_t nCount) override;
    void BalloonsChanged() override;
    int32_t CreateTextTex(const std::string& strText, int32_t nBits) override;

private:
    std::mutex m_mutex;
    std::shared_ptr<CTexMan> m_pTexMan;
};
