/*
 * Forwards the scene calls of groups and models to one shared set of hooks, so this code needs no
 * direct link to the scene. SetChunkHooks installs the set, and each Scene function passes its
 * arguments to the matching member. Functions with a result go through Call and name the answer to
 * give when there is no hook; those without one go through Run. The scene has to install its set
 * before these calls can have an effect.
 */
#include "geometry/ChunkHooks.h"

#include "base/HookSet.h"

namespace {
// The one set that all the functions below share, private to this unit.
CHookSet<CChunkHooks> g_set;
}

CChunkHooks SetChunkHooks(CChunkHooks hooks) { return g_set.Set(std::move(hooks)); }

// The fallback -1 is the same answer a hook gives when no chunk can be had, so callers need only
// one test.
int32_t SceneNewChunk() { return g_set.Call(&CChunkHooks::m_fnNewChunk, -1); }
void SceneDeleteChunk(int32_t nChunk) { g_set.Run(&CChunkHooks::m_fnDeleteChunk, nChunk); }

// A count of 0 makes a loop over the faces end before it starts.
int32_t SceneChunkFaceCount(int32_t nChunk) {
    return g_set.Call(&CChunkHooks::m_fnFaceCount, 0, nChunk);
}

std::vector<CVector> SceneChunkFace(int32_t nChunk, int32_t nFace) {
    return g_set.Call(&CChunkHooks::m_fnFace, {}, nChunk, nFace);
}

void SceneSetChunkFaceLook(int32_t nChunk, int32_t nFace, int32_t nTexOrColor, uint32_t nFlags) {
    g_set.Run(&CChunkHooks::m_fnSetFaceLook, nChunk, nFace, nTexOrColor, nFlags);
}

void SceneMoveFPolyChunk(int32_t nChunk, const CVector& delta) {
    g_set.Run(&CChunkHooks::m_fnMove, nChunk, delta);
}

void SceneRotateFPolyChunk(int32_t nChunk, const CMatrix& rotation, const CVector& centre) {
    g_set.Run(&CChunkHooks::m_fnRotate, nChunk, rotation, centre);
}

void SceneShowFPolyChunk(int32_t nChunk, bool bShow) {
    g_set.Run(&CChunkHooks::m_fnShow, nChunk, bShow);
}

void SceneSetFPolyChunkAlpha(int32_t nChunk, int32_t nPercent) {
    g_set.Run(&CChunkHooks::m_fnSetAlpha, nChunk, nPercent);
}

void SceneCalcBrightFPolyChunk(int32_t nChunk, const CVector& light, float fLux) {
    g_set.Run(&CChunkHooks::m_fnCalcBright, nChunk, light, fLux);
}

std::vector<CVector> SceneCalcChunkNormals(int32_t nChunk) {
    return g_set.Call(&CChunkHooks::m_fnCalcNormals, {}, nChunk);
}

// The box comes back through out, and nothing here fills it when the answer is false, so test the
// result before using it.
bool SceneGetFPolyChunkBBox(int32_t nChunk, CBounds& out) {
    return g_set.Call(&CChunkHooks::m_fnBBox, false, nChunk, out);
}

bool SceneCreateBoxChunk(int32_t nChunk, int32_t nShape, int32_t w, int32_t h, int32_t d,
                         int32_t e, const void* pOwner, int32_t b) {
    return g_set.Call(&CChunkHooks::m_fnCreateBoxChunk, false, nChunk, nShape, w, h, d, e, pOwner,
                      b);
}

// The empty fallback is a default CScenePick: kind None, no group, no actor and index -1.
CScenePick ScenePickPoint(int32_t x, int32_t y, const CPolyGroup* pExclude) {
    return g_set.Call(&CChunkHooks::m_fnPickPoint, {}, x, y, pExclude);
}

CScenePick SceneItemUnderCursor(int32_t x, int32_t y, const CPolyGroup* pExclude) {
    return g_set.Call(&CChunkHooks::m_fnItemUnderCursor, {}, x, y, pExclude);
}

CScenePick SceneFindActorUnderPoint(const CVector& point, const CPolyGroup* pExclude) {
    return g_set.Call(&CChunkHooks::m_fnFindActorUnderPoint, {}, point, pExclude);
}

void SceneSetSelection(int32_t nKind, const CPolyGroup* pGroup, int32_t nChunk,
                       const CVector& point, float fSize) {
    g_set.Run(&CChunkHooks::m_fnSetSelection, nKind, pGroup, nChunk, point, fSize);
}

void SceneClearSelection() { g_set.Run(&CChunkHooks::m_fnClearSelection); }

void SceneMoveSelectionMark(const CVector& point) {
    g_set.Run(&CChunkHooks::m_fnMoveSelectionMark, point);
}

// As with the bounding box, hit has a meaning only when the result is true.
bool SceneHitTestPolygonAt(int32_t x, int32_t y, const std::vector<CVector>& polygon,
                           CVector& hit) {
    return g_set.Call(&CChunkHooks::m_fnHitTestPolygonAt, false, x, y, polygon, hit);
}
