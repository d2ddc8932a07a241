#pragma once

// What placeable groups and models need of the scene's polygon chunks: reading a chunk's faces
// back, moving, turning, shading, showing and deleting it, building a primitive shape into it,
// the picks under the mouse and below a point, and the one selection marker. The scene installs
// the set in its init; until then there are no chunks (no faces, empty bounds, building fails)
// and nothing lies under any point.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Vector.h"
#include "geometry/Box.h"
#include "geometry/Matrix.h"

class CActor;
class CPolyGroup;

// Item kinds of the picks.
enum class EPickKind : int32_t {
    None = 0,
    Actor = 1,
    Group = 2,
    WallFeature = 3,
    Floor = 4,
    Wall = 5,
    Ceiling = 6,
};

// What a pick found: the world point, the kind, the group or actor hit, and the index (the
// wall of a wall or wall feature).
struct CScenePick {
    EPickKind m_nKind = EPickKind::None;
    CVector m_point;
    CPolyGroup* m_pGroup = nullptr;
    CActor* m_pActor = nullptr;
    int32_t m_nIndex = -1;
};

struct CChunkHooks {
    // A new empty chunk's index, -1 when none can be had.
    std::function<int32_t()> m_fnNewChunk;
    std::function<void(int32_t nChunk)> m_fnDeleteChunk;
    std::function<int32_t(int32_t nChunk)> m_fnFaceCount;
    // The corners of a face in world coordinates; empty for a face the chunk does not have.
    std::function<std::vector<CVector>(int32_t nChunk, int32_t nFace)> m_fnFace;
    // A face's texture (or colour) and flag word, as a model textures it.
    std::function<void(int32_t nChunk, int32_t nFace, int32_t nTexOrColor, uint32_t nFlags)>
        m_fnSetFaceLook;
    std::function<void(int32_t nChunk, const CVector& delta)> m_fnMove;
    // Every vertex p becomes R·(p - centre) + centre.
    std::function<void(int32_t nChunk, const CMatrix& rotation, const CVector& centre)>
        m_fnRotate;
    std::function<void(int32_t nChunk, bool bShow)> m_fnShow;
    std::function<void(int32_t nChunk, int32_t nPercent)> m_fnSetAlpha;
    // Shades the faces from one light position with the lux given.
    std::function<void(int32_t nChunk, const CVector& light, float fLux)> m_fnCalcBright;
    // The vertex normals of the chunk, one per corner of its faces in order.
    std::function<std::vector<CVector>(int32_t nChunk)> m_fnCalcNormals;
    // False for an empty chunk.
    std::function<bool(int32_t nChunk, CBounds& out)> m_fnBBox;
    // Builds a shape (3 box, 6 and 10 the other primitives) of the sizes into the chunk; e, the
    // owner and b are passed through. False when the scene cannot.
    std::function<bool(int32_t nChunk, int32_t nShape, int32_t w, int32_t h, int32_t d, int32_t e,
                       const void* pOwner, int32_t b)>
        m_fnCreateBoxChunk;
    // The point under a window position with one group left out.
    std::function<CScenePick(int32_t x, int32_t y, const CPolyGroup* pExclude)> m_fnPickPoint;
    // The actor or group under a window position with one group left out; kind None for none.
    std::function<CScenePick(int32_t x, int32_t y, const CPolyGroup* pExclude)>
        m_fnItemUnderCursor;
    // The item straight below a world point with one group left out.
    std::function<CScenePick(const CVector& point, const CPolyGroup* pExclude)>
        m_fnFindActorUnderPoint;
    // The selection marker: set on an item (kind 2 a group) at a point with a size, cleared,
    // moved.
    std::function<void(int32_t nKind, const CPolyGroup* pGroup, int32_t nChunk,
                       const CVector& point, float fSize)>
        m_fnSetSelection;
    std::function<void()> m_fnClearSelection;
    std::function<void(const CVector& point)> m_fnMoveSelectionMark;
    // The view ray through a window position crossed with one polygon in world coordinates;
    // false when it misses.
    std::function<bool(int32_t x, int32_t y, const std::vector<CVector>& polygon, CVector& hit)>
        m_fnHitTestPolygonAt;
};

CChunkHooks SetChunkHooks(CChunkHooks hooks);

int32_t SceneNewChunk();
void SceneDeleteChunk(int32_t nChunk);
int32_t SceneChunkFaceCount(int32_t nChunk);
std::vector<CVector> SceneChunkFace(int32_t nChunk, int32_t nFace);
void SceneSetChunkFaceLook(int32_t nChunk, int32_t nFace, int32_t nTexOrColor, uint32_t nFlags);
void SceneMoveFPolyChunk(int32_t nChunk, const CVector& delta);
void SceneRotateFPolyChunk(int32_t nChunk, const CMatrix& rotation, const CVector& centre);
void SceneShowFPolyChunk(int32_t nChunk, bool bShow);
void SceneSetFPolyChunkAlpha(int32_t nChunk, int32_t nPercent);
void SceneCalcBrightFPolyChunk(int32_t nChunk, const CVector& light, float fLux);
std::vector<CVector> SceneCalcChunkNormals(int32_t nChunk);
bool SceneGetFPolyChunkBBox(int32_t nChunk, CBounds& out);
bool SceneCreateBoxChunk(int32_t nChunk, int32_t nShape, int32_t w, int32_t h, int32_t d,
                         int32_t e, const void* pOwner, int32_t b);
CScenePick ScenePickPoint(int32_t x, int32_t y, const CPolyGroup* pExclude);
CScenePick SceneItemUnderCursor(int32_t x, int32_t y, const CPolyGroup* pExclude);
CScenePick SceneFindActorUnderPoint(const CVector& point, const CPolyGroup* pExclude);
void SceneSetSelection(int32_t nKind, const CPolyGroup* pGroup, int32_t nChunk,
                       const CVector& point, float fSize);
void SceneClearSelection();
void SceneMoveSelectionMark(const CVector& point);
bool SceneHitTestPolygonAt(int32_t x, int32_t y, const std::vector<CVector>& polygon,
                           CVector& hit);
