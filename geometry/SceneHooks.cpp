/*
 * Lets the geometry talk to the scene and the renderer through one installed set of hooks, so it
 * needs no direct link to either. Functions with an answer go through Call and name a fallback for
 * when there is no hook to ask; those without go through Run. No scene state is kept here: flags,
 * regions and buffers live behind the hooks. SetSceneHooks must therefore come before any call
 * that is meant to have an effect.
 */
#include "geometry/SceneHooks.h"

#include "base/HookSet.h"

namespace {
CHookSet<CSceneHooks> g_set;
}  // namespace

// The back, fore and temp forms below all pass through here, so they share one hook and one
// fallback of -1.
int32_t SceneAddPolygon(ESceneBuffer nBuffer, const CScenePolygon& poly) {
    return g_set.Call(&CSceneHooks::m_fnAddPolygon, -1, nBuffer, poly);
}

// The set is taken by value and moved on, so a caller that passes a temporary pays for no copy of
// the functions.
CSceneHooks SetSceneHooks(CSceneHooks hooks) { return g_set.Set(std::move(hooks)); }

int32_t SceneAddBPolygon(const CScenePolygon& poly) { return SceneAddPolygon(ESceneBuffer::Back, poly); }
int32_t SceneAddFPolygon(const CScenePolygon& poly) { return SceneAddPolygon(ESceneBuffer::Fore, poly); }
int32_t SceneAddTempPolygon(const CScenePolygon& poly) {
    return SceneAddPolygon(ESceneBuffer::Temp, poly);
}

// One hook serves both ends of the pair, and only bBegin tells them apart.
int32_t SceneAddPropMarker(ESceneBuffer nBuffer, const CProp* pProp, bool bBegin) {
    return g_set.Call(&CSceneHooks::m_fnAddPropMarker, -1, nBuffer, pProp, bBegin);
}

// The points arrive as a bare pointer, so nVertices must match what it points to; nothing is
// checked on the way.
int32_t SceneAddCustomPolygon(ESceneBuffer nBuffer, const void* pClient, int32_t nVertices,
                              const CVector* pPoints) {
    return g_set.Call(&CSceneHooks::m_fnAddCustomPolygon, -1, nBuffer, pClient, nVertices,
                      pPoints);
}

// The fallback is 0 and not -1, so a loop over the entries simply does not run without a scene.
int32_t SceneEntryCount(ESceneBuffer nBuffer) {
    return g_set.Call(&CSceneHooks::m_fnEntryCount, 0, nBuffer);
}

int32_t SceneAddSectionMarker(ESceneBuffer nBuffer, const void* pSection, bool bBegin) {
    return g_set.Call(&CSceneHooks::m_fnAddSectionMarker, -1, nBuffer, pSection, bBegin);
}

int32_t SceneAddCullMarker(ESceneBuffer nBuffer, bool bCull) {
    return g_set.Call(&CSceneHooks::m_fnAddCullMarker, -1, nBuffer, bCull);
}

// The array type fixes the length at five, which is why no count is passed along.
int32_t SceneBeginRegions(ESceneBuffer nBuffer, const std::array<int32_t, 5>& anRegion) {
    return g_set.Call(&CSceneHooks::m_fnBeginRegions, -1, nBuffer, anRegion);
}

int32_t SceneEndRegions(ESceneBuffer nBuffer) {
    return g_set.Call(&CSceneHooks::m_fnEndRegions, -1, nBuffer);
}

int32_t SceneBeginBound(ESceneBuffer nBuffer, const std::array<CVector, 4>& quad) {
    return g_set.Call(&CSceneHooks::m_fnBeginBound, -1, nBuffer, quad);
}

int32_t SceneEndBound(ESceneBuffer nBuffer) {
    return g_set.Call(&CSceneHooks::m_fnEndBound, -1, nBuffer);
}

// The vector is returned by value and belongs to the caller, so it outlasts a later
// SceneEmptyTemp. The fallback is an empty one.
std::vector<CSceneEntry> SceneTempEntries() {
    return g_set.Call(&CSceneHooks::m_fnTempEntries, {});
}

void SceneEmptyTemp() { g_set.Run(&CSceneHooks::m_fnEmptyTemp); }

void SceneSetPolygonRangeFlag(ESceneBuffer nBuffer, int32_t nFirst, int32_t nEnd, bool bShow) {
    g_set.Run(&CSceneHooks::m_fnSetPolygonRangeFlag, nBuffer, nFirst, nEnd, bShow);
}

// nCount belongs to pEntries and is passed apart from the range, so neither is checked against the
// other here.
void SceneReplacePolygonRange(ESceneBuffer nBuffer, int32_t nFirst, int32_t nLast,
                              const CSceneEntry* pEntries, int32_t nCount, int32_t nSection,
                              int32_t nKind) {
    g_set.Run(&CSceneHooks::m_fnReplacePolygonRange, nBuffer, nFirst, nLast, pEntries, nCount,
              nSection, nKind);
}

void SceneSetFPolyChunkFace(int32_t nChunk, int32_t nFace, int32_t nVertices,
                            const CVector* pPoints, const CChunkFace& face) {
    g_set.Run(&CSceneHooks::m_fnSetFPolyChunkFace, nChunk, nFace, nVertices, pPoints, face);
}

void SceneSetBackground(const std::string& strTexture, double dScale) {
    g_set.Run(&CSceneHooks::m_fnSetBackground, strTexture, dScale);
}

void SceneSetBackgroundIndex(int32_t nIndex) {
    g_set.Run(&CSceneHooks::m_fnSetBackgroundIndex, nIndex);
}

// The buffer is a plain int32_t here, not an ESceneBuffer as in most calls above, so the type does
// not hold callers to the named buffers.
void SceneClearSceneParts(int32_t nBuffer, uint32_t nMask) {
    g_set.Run(&CSceneHooks::m_fnClearSceneParts, nBuffer, nMask);
}

void SceneRemoveClient(int32_t nClient) { g_set.Run(&CSceneHooks::m_fnRemoveClient, nClient); }
void SceneRender(int32_t nMode) { g_set.Run(&CSceneHooks::m_fnRender, nMode); }
void SceneSetDirty(bool bDirty) { g_set.Run(&CSceneHooks::m_fnSetDirty, bDirty); }
// The answer comes from the hook and not from a copy of what SceneSetPendingBuild was given;
// without a hook it is false even after setting true.
bool ScenePendingBuild() { return g_set.Call(&CSceneHooks::m_fnPendingBuild, false); }

void SceneSetPendingBuild(bool bPending) {
    g_set.Run(&CSceneHooks::m_fnSetPendingBuild, bPending);
}

int32_t SceneFollowLink(const CRoomLink* pLink) {
    return g_set.Call(&CSceneHooks::m_fnFollowLink, 0, pLink);
}

void SceneReleaseAllSprites() { g_set.Run(&CSceneHooks::m_fnReleaseAllSprites); }

// The empty braces stand for six zeros, so a caller that divides by an extent must allow for them.
std::array<double, 6> SceneDefaultFrustum() {
    return g_set.Call(&CSceneHooks::m_fnDefaultFrustum, {});
}

void SceneRebuildCurrentRoom(const std::string& strRoom) {
    g_set.Run(&CSceneHooks::m_fnRebuildCurrentRoom, strRoom);
}
bool ScenePanoramaFixed() { return g_set.Call(&CSceneHooks::m_fnPanoramaFixed, false); }
void SceneSetPanoramaFixed(bool bFixed) { g_set.Run(&CSceneHooks::m_fnSetPanoramaFixed, bFixed); }
bool SceneNoBackPolygons() { return g_set.Call(&CSceneHooks::m_fnNoBackPolygons, false); }
void SceneSetNoBackPolygons(bool bNone) { g_set.Run(&CSceneHooks::m_fnSetNoBackPolygons, bNone); }
bool InArcRoom() { return g_set.Call(&CSceneHooks::m_fnInArcRoom, false); }
// With -1 as the fallback, a test for a region of 0 or above fails when there is no hook.
int32_t OwnerRegion() { return g_set.Call(&CSceneHooks::m_fnOwnerRegion, -1); }
void SetOwnerRegion(int32_t nRegion) { g_set.Run(&CSceneHooks::m_fnSetOwnerRegion, nRegion); }
// The renderer calls around this one return nothing, so this is the way to learn beforehand
// whether a renderer is there.
bool RendererBound() { return g_set.Call(&CSceneHooks::m_fnRendererBound, false); }
void RendererDelSide(int32_t nSide) { g_set.Run(&CSceneHooks::m_fnRendererDelSide, nSide); }

void RendererAddPolyBuffer(ESceneBuffer nBuffer, int32_t nEntries) {
    g_set.Run(&CSceneHooks::m_fnRendererAddPolyBuffer, nBuffer, nEntries);
}
