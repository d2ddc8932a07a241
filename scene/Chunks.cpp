// The scene's polygon chunks: the table, creating, filling, copying and deleting chunks, and the
// operations on all faces of one chunk. Callers hold chunk indices; an index that names no chunk
// is refused with a trace instead of being written through.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>

#include "base/errors/LogFile.h"
#include "base/ports/ScenePort.h"
#include "geometry/Matrix.h"
#include "geometry/VectorOps.h"
#include "rooms/PolyGroup.h"
#include "scene/Scene.h"

namespace {

// Keeps the chunk table and changes chunks through their indices. The table is a vector of owning
// pointers in which null marks a free slot, and freed slots are given out again, so an index is
// good only until its chunk is deleted or moved. The fillers write ScenePolygon records and note
// the face colours afterwards. Operations such as MoveFPolyChunk fetch the chunk with ChunkFor,
// change its faces and finish with MarkChunk, which tells the owning client that something
// changed. A negative corner count marks a face as not in use.
constexpr int32_t kChunkTableStep = 10;
constexpr float kDefaultUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Brings a stored count into 0 to 4, so a negative or too large one cannot lead the corner loops
// outside the record.
int32_t UsedCorners(const ScenePolygon& face) { return std::clamp(face.nVertices, 0, 4); }

CVector Corner(const ScenePolygon& face, int32_t k) {
    return CVector{face.afPoints[k][0], face.afPoints[k][1], face.afPoints[k][2]};
}

void SetCorner(ScenePolygon& face, int32_t k, const CVector& v) {
    face.afPoints[k][0] = v.x;
    face.afPoints[k][1] = v.y;
    face.afPoints[k][2] = v.z;
}

// Calls fn on every corner of the faces in use.
template <class Fn>
void ForEachCorner(FPolyChunk& chunk, Fn&& fn) {
    for (int32_t f = 0; f < chunk.FaceCount(); ++f) {
        ScenePolygon& face = chunk.Face(f);
        if (face.nVertices < 0) continue;
        for (int32_t k = 0; k < UsedCorners(face); ++k) {
            // fn works on a copy that is written back afterwards, so it has to change v in place.
            CVector v = Corner(face, k);
            fn(v);
            SetCorner(face, k, v);
        }
    }
}

}  // namespace

// ---- the table ----

FPolyChunk* CScene::Chunk(int32_t nIndex) {
    // Null stands for a free slot as well as for an index outside the table.
    if (nIndex < 0 || nIndex >= ChunkSlots()) return nullptr;
    return m_chunks[size_t(nIndex)].get();
}

const FPolyChunk* CScene::Chunk(int32_t nIndex) const {
    if (nIndex < 0 || nIndex >= ChunkSlots()) return nullptr;
    return m_chunks[size_t(nIndex)].get();
}

FPolyChunk* CScene::ChunkFor(int32_t nIndex, const char* pszOperation) {
    FPolyChunk* pChunk = Chunk(nIndex);
    if (!pChunk) DebugLogF("F CScene::%s: no chunk %d\n", pszOperation, int(nIndex));
    return pChunk;
}

int32_t CScene::InsertChunk(std::unique_ptr<FPolyChunk> pChunk) {
    // The first free slot wins, so the index of a deleted chunk soon names another one. Holders
    // must drop their index when they delete.
    auto it = std::find(m_chunks.begin(), m_chunks.end(), nullptr);
    if (it == m_chunks.end()) {
        // The first table has 10 slots; a full one grows by 10, keeping every slot in place.
        size_t nOld = m_chunks.size();
        m_chunks.resize(nOld + size_t(kChunkTableStep));
        it = m_chunks.begin() + std::ptrdiff_t(nOld);
    }
    *it = std::move(pChunk);
    return int32_t(it - m_chunks.begin());
}

// Refuses an occupied target, which also covers a move onto itself. The chunk object stays where
// it is in memory, but its old index names nothing afterwards.
bool CScene::MoveChunkSlot(int32_t nFrom, int32_t nTo) {
    if (!Chunk(nFrom) || nTo < 0 || nTo >= ChunkSlots() || Chunk(nTo)) return false;
    m_chunks[size_t(nTo)] = std::move(m_chunks[size_t(nFrom)]);
    return true;
}

// Without bMark only the client is marked dirty and no redraw is asked for, which suits callers
// that change several chunks before a frame.
void CScene::MarkChunk(const FPolyChunk& chunk, bool bMark) {
    if (SceneClient* pClient = Client(chunk.Client())) pClient->dirty = 1;
    if (bMark) SceneState().bRedrawNeeded = true;
}

// Drops the chunks without calling RemoveClient, unlike DeleteFPolyChunk. The next InsertChunk
// starts a new table of 10 slots.
void CScene::FreeChunks() {
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_nForeChunkStart = 0;
}

// Returns the new index, or -1 for a refused count or for kind 1 while the renderer is bound;
// callers have to expect -1. Without pOwner the chunk gets no client, and ClearSceneParts then
// passes it by.
int32_t CScene::CreateFPolyChunk(int32_t nFaces, int32_t nKind, const void* pOwner,
                                 int16_t nExtra) {
    if (nFaces < 1) return -1;
    // The face count is a 16-bit field of the block.
    if (nFaces > kChunkMaxFaces) {
        DebugLogF("F CScene::CreateFPolyChunk: %d faces\n", int(nFaces));
        return -1;
    }
    // Actor parts go to the renderer plug-in while it is bound.
    if (nKind == 1 && ScenePort()->RendererBound()) return -1;
    auto pChunk = std::make_unique<FPolyChunk>(nFaces);
    if (pOwner) pChunk->SetClient(AddClient(pOwner, nKind, 1, nExtra));
    return InsertChunk(std::move(pChunk));
}

// Goes round the lower limit in CreateFPolyChunk. The caller gets a valid index at once, and
// CheckFPolyChunkSize later reports a mismatch for a real face count, so the chunk is replaced
// when it is filled.
int32_t CScene::CreateEmptyFPolyChunk() { return InsertChunk(std::make_unique<FPolyChunk>(0)); }

int CScene::DeleteFPolyChunk(int32_t nIndex) {
    FPolyChunk* pChunk = Chunk(nIndex);
    if (!pChunk) return 0;
    try {
        // The client goes first, while the chunk can still name it. If this throws, the chunk
        // stays in its slot and the call returns 0.
        if (pChunk->Client() >= 0) RemoveClient(pChunk->Client());
        m_chunks[size_t(nIndex)].reset();
    } catch (const std::exception&) {
        DebugLogText("C CScene::DeleteFPolyChunk\n");
        return 0;
    }
    return 1;
}

// Returns 1 only for an existing chunk of exactly nFaces faces. With bDelete a chunk of another
// size is deleted, and the caller must store the index of its replacement: if slot 5 is freed
// while slot 2 is empty, the new chunk lands in 2.
int CScene::CheckFPolyChunkSize(int32_t nIndex, int32_t nFaces, bool bDelete) {
    if (nIndex < 0 || nIndex >= ChunkSlots()) return 0;
    const FPolyChunk* pChunk = Chunk(nIndex);
    if (pChunk && pChunk->FaceCount() == nFaces) return 1;
    if (pChunk && bDelete) DeleteFPolyChunk(nIndex);
    return 0;
}

// ---- filling ----

int32_t CScene::FPolygonsToChunk(int32_t nFirst, int32_t nEnd, const void* pOwner, bool bCull) {
    int32_t nCount = PolyCount(kForeBuffer);
    // The range is half open, nFirst up to but not including nEnd. An empty range is an ordinary
    // case and returns -1 without a trace.
    if (nFirst < 0 || nEnd <= nFirst || nEnd > nCount || nEnd - nFirst > kChunkMaxFaces) {
        if (nEnd != nFirst)
            DebugLogF("F CScene::FPolygonsToChunk: records %d..%d of %d\n", int(nFirst), int(nEnd),
                      int(nCount));
        return -1;
    }
    int32_t nChunk = CreateFPolyChunk(nEnd - nFirst, 2, pOwner, 0);
    if (nChunk < 0) return -1;
    FPolyChunk& chunk = *Chunk(nChunk);
    std::memcpy(chunk.Faces(), Polygons(kForeBuffer) + nFirst,
                sizeof(ScenePolygon) * size_t(nEnd - nFirst));
    for (int32_t f = 0; f < chunk.FaceCount(); ++f) chunk.NoteFaceColour(f);
    chunk.SetFlags(bCull ? kChunkCull : 0);
    // The fore buffer is cut back to nFirst, since the chunk now holds those records. Taking 12 to
    // 20 of 20 records gives a chunk of 8 faces and leaves 12; records past nEnd would go as well.
    m_fore.nCount = nFirst;
    m_nForeChunkStart = nFirst;
    return nChunk;
}

// Takes what was added to the fore buffer since the noted start, and returns -1 if that is
// nothing.
int32_t CScene::FPolygonsToChunk(const void* pOwner, bool bCull) {
    // The fore buffer may have been emptied since the start was noted.
    int32_t nFirst = std::min(m_nForeChunkStart, PolyCount(kForeBuffer));
    return FPolygonsToChunk(nFirst, PolyCount(kForeBuffer), pOwner, bCull);
}

// Returns nFace, or -1 when the chunk, the face number or the corners do not fit. A count of zero
// or less is accepted without points.
int32_t CScene::SetFPolyChunkFace(int32_t nIndex, int32_t nFace, int32_t nCount,
                                  const float* pPoints, bool bFShorten, bool bTransp,
                                  bool bTextured, int32_t nTexOrColor, const float* pUV,
                                  int32_t nBrightness, int32_t nTransparency, bool bTransp2,
                                  bool bOutlined) {
    FPolyChunk* pChunk = ChunkFor(nIndex, "SetFPolyChunkFace");
    if (!pChunk) return -1;
    if (nFace < 0 || nFace >= pChunk->FaceCount() || nCount > 4 || (nCount > 0 && !pPoints)) {
        DebugLogF("F CScene::SetFPolyChunkFace: face %d of %d, %d corners, chunk %d\n", int(nFace),
                  int(pChunk->FaceCount()), int(nCount), int(nIndex));
        return -1;
    }
    MarkChunk(*pChunk, true);
    ScenePolygon& face = pChunk->Face(nFace);
    // Only the copying uses the raised count; the face stores nCount itself. So -1 copies no
    // corners and marks the face as not in use.
    int32_t nCorners = std::max(nCount, 0);
    if (pPoints && nCorners > 0)
        std::memcpy(face.afPoints, pPoints, sizeof(float) * 3 * size_t(nCorners));
    face.nVertices = nCount;
    uint16_t nFlags =
        uint16_t((bFShorten ? kScenePolyFShorten : 0) | (bTextured ? kScenePolyTextured : 0) |
                 (bTransp ? kScenePolyTransp : 0) | (bOutlined ? kScenePolyOutlined : 0) |
                 (bTransp2 ? kScenePolyTransp2 : 0));
    // While m_nHideNewFaces is set, new faces arrive hidden and wait for ShowFPolyChunk to clear
    // the bit.
    if (m_nHideNewFaces) nFlags |= kScenePolyHidden;
    face.nFlags = nFlags;
    face.nTexOrColor = nTexOrColor;
    // Clamped before narrowing: 300 is stored as 255, where a bare cast would wrap it to 44.
    face.nBrightness = uint8_t(std::clamp(nBrightness, 0, 255));
    face.nTransparency = uint8_t(std::clamp(nTransparency, 0, 255));
    // Without pUV a triangle gets the first three default corners: (0, 0), (1, 0) and (1, 1).
    std::memcpy(face.afUV, pUV ? pUV : &kDefaultUV[0][0], sizeof(float) * 2 * size_t(nCorners));
    pChunk->NoteFaceColour(nFace);
    return nFace;
}

int CScene::SetFPolyChunkFaceLook(int32_t nIndex, int32_t nFace, int32_t nTexOrColor,
                                  uint16_t nFlags) {
    FPolyChunk* pChunk = ChunkFor(nIndex, "SetFPolyChunkFaceLook");
    // A missing chunk is traced by ChunkFor; a face number out of range returns 0 silently.
    if (!pChunk || nFace < 0 || nFace >= pChunk->FaceCount()) return 0;
    ScenePolygon& face = pChunk->Face(nFace);
    face.nTexOrColor = nTexOrColor;
    // The hidden bit comes from the face and not from nFlags, so a new look cannot show a hidden
    // face or hide a visible one.
    face.nFlags = uint16_t((nFlags & ~kScenePolyHidden) | (face.nFlags & kScenePolyHidden));
    pChunk->NoteFaceColour(nFace);
    MarkChunk(*pChunk, false);
    return 1;
}

// Makes the target with InsertChunk instead of CreateFPolyChunk, so a chunk of zero faces can be
// copied and a bound renderer does not stop the copy. A target of the same size is reused.
int CScene::CopyFPolyChunk(int32_t nSource, int32_t* pTarget) {
    const FPolyChunk* pSource = ChunkFor(nSource, "CopyFPolyChunk");
    if (!pSource || !pTarget) return 0;
    int32_t nFaces = pSource->FaceCount();
    if (!CheckFPolyChunkSize(*pTarget, nFaces, true))
        *pTarget = InsertChunk(std::make_unique<FPolyChunk>(nFaces));
    // The table may have grown: take the source again.
    pSource = Chunk(nSource);
    FPolyChunk& target = *Chunk(*pTarget);
    if (pSource->Client() >= 0) {
        // CopyClient receives the target's present client index and may change it; the target
        // takes the result only on success.
        int32_t nHolder = target.Client();
        if (CopyClient(pSource->Client(), &nHolder)) target.SetClient(nHolder);
    }
    target.SetFlags(pSource->Flags());
    // Source and target may be the same chunk when *pTarget equals nSource, which memmove allows
    // and memcpy does not.
    std::memmove(target.Faces(), pSource->Faces(), sizeof(ScenePolygon) * size_t(nFaces));
    // CalcBrightFPolyChunk starts from the unshaded colours, so the copy needs them to be lit like
    // its source.
    for (int32_t f = 0; f < nFaces; ++f) target.SetUnshaded(f, pSource->Unshaded(f));
    MarkChunk(target, false);
    return 1;
}

// ---- all faces ----

void CScene::ShowFPolyChunk(int32_t nIndex, bool bVisible, bool bMark) {
    FPolyChunk* pChunk = ChunkFor(nIndex, "ShowFPolyChunk");
    if (!pChunk) return;
    for (int32_t f = 0; f < pChunk->FaceCount(); ++f) {
        ScenePolygon& face = pChunk->Face(f);
        if (face.nVertices < 0) continue;
        face.nFlags = bVisible ? uint16_t(face.nFlags & ~kScenePolyHidden)
                               : uint16_t(face.nFlags | kScenePolyHidden);
    }
    MarkChunk(*pChunk, bMark);
}

// Changes the outline flag of the chunk alone; the outline bits of its faces stay as they are.
void CScene::SetFPolyChunkFlag(int32_t nIndex, bool bOn, bool bMark) {
    FPolyChunk* pChunk = ChunkFor(nIndex, "SetFPolyChunkFlag");
    if (!pChunk) return;
    pChunk->SetFlags(bOn ? uint16_t(pChunk->Flags() | kChunkOutlined)
                         : uint16_t(pChunk->Flags() & ~kChunkOutlined));
    MarkChunk(*pChunk, bMark);
}

// Returns the previous setting, so a caller can put it back. The answer 0 also stands for a
// missing chunk, and the client is not marked dirty.
int CScene::SetChunkCulling(int32_t nIndex, bool bOn) {
    FPolyChunk* pChunk = ChunkFor(nIndex, "SetChunkCulling");
    if (!pChunk) return 0;
    int nPrevious = (pChunk->Flags() & kChunkCull) ? 1 : 0;
    pChunk->SetFlags(bOn ? uint16_t(pChunk->Flags() | kChunkCull)
                         : uint16_t(pChunk->Flags() & ~kChunkCull));
    return nPrevious;
}

void CScene::SetFPolyChunkAlpha(int32_t nIndex, int32_t nTransparency, bool bMark) {
    FPolyChunk* pChunk = ChunkFor(nIndex, "SetFPolyChunkAlpha");
    if (!pChunk) return;
    for (int32_t f = 0; f < pChunk->FaceCount(); ++f) {
        ScenePolygon& face = pChunk->Face(f);
        if (face.nVertices < 0) continue;
        face.nTransparency = uint8_t(std::clamp(nTransparency, 0, 255));
        // Patterned faces are drawn by the affine filler.
        if (nTransparency < 100) face.nFlags = uint16_t(face.nFlags & ~kScenePolyFShorten);
    }
    MarkChunk(*pChunk, bMark);
}

// Does nothing while the renderer plug-in is bound, not even the trace for a bad index.
void CScene::SetFPolyChunkTexture(int32_t nIndex, int32_t nTexture, bool bMark) {
    if (ScenePort()->RendererBound()) return;
    FPolyChunk* pChunk = ChunkFor(nIndex, "SetFPolyChunkTexture");
    if (!pChunk) return;
    for (int32_t f = 0; f < pChunk->FaceCount(); ++f) {
        ScenePolygon& face = pChunk->Face(f);
        if (face.nVertices < 0) continue;
        face.nFlags = uint16_t(face.nFlags | kScenePolyTextured);
        face.nTexOrColor = nTexture;
        pChunk->NoteFaceColour(f);
    }
    MarkChunk(*pChunk, bMark);
}

void CScene::MoveFPolyChunk(int32_t nIndex, const CVector& offset, bool bMark) {
    FPolyChunk* pChunk = ChunkFor(nIndex, "MoveFPolyChunk");
    if (!pChunk) return;
    ForEachCorner(*pChunk, [&](CVector& v) {
        v = CVector{v.x + offset.x, v.y + offset.y, v.z + offset.z};
    });
    MarkChunk(*pChunk, bMark);
}

void CScene::RotateFPolyChunk(int32_t nIndex, const CMatrix& m, const CVector* pPivot, bool bMark) {
    FPolyChunk* pChunk = ChunkFor(nIndex, "RotateFPolyChunk");
    if (!pChunk) return;
    // A pivot at the origin changes nothing, so it takes the shorter way without the two shifts.
    bool bPivot = pPivot && (pPivot->x != 0.0f || pPivot->y != 0.0f || pPivot->z != 0.0f);
    ForEachCorner(*pChunk, [&](CVector& v) {
        if (!bPivot) {
            Rotate(v, m);
            return;
        }
        // Turns the offset from the pivot, then adds the pivot back: with pivot (10, 0, 0) the
        // corner (12, 0, 0) is turned as (2, 0, 0).
        CVector d{v.x - pPivot->x, v.y - pPivot->y, v.z - pPivot->z};
        Rotate(d, m);
        v = CVector{pPivot->x + d.x, pPivot->y + d.y, pPivot->z + d.z};
    });
    MarkChunk(*pChunk, bMark);
}

void CScene::TransformFPolyChunk(int32_t nIndex, const CMatrix& m, bool bMark) {
    FPolyChunk* pChunk = ChunkFor(nIndex, "TransformFPolyChunk");
    if (!pChunk) return;
    ForEachCorner(*pChunk, [&](CVector& v) { Rotate(v, m); });
    MarkChunk(*pChunk, bMark);
}

void CScene::CalcBrightFPolyChunk(int32_t nIndex, const CVector& light, float fAmbient,
                                  bool bMark) {
    FPolyChunk* pChunk = ChunkFor(nIndex, "CalcBrightFPolyChunk");
    if (!pChunk) return;
    FPolyChunk& chunk = *pChunk;
    // Drawing shaded the colour faces in place; lighting starts again from their own colour.
    for (int32_t f = 0; f < chunk.FaceCount(); ++f)
        if (chunk.Unshaded(f) != kNoUnshadedColour && !(chunk.Face(f).nFlags & kScenePolyTextured))
            chunk.Face(f).nTexOrColor = chunk.Unshaded(f);
    // Full ambient light gives the top row to all faces, including those not in use, which the
    // loop below leaves out.
    if (fAmbient == 1.0f)
        for (int32_t f = 0; f < chunk.FaceCount(); ++f) chunk.Face(f).nBrightness = 31;
    if (chunk.FaceCount() > 0) {
        const ScenePolygon& first = chunk.Face(0);
        // One light direction serves the whole chunk. It is taken from the middle of an edge of
        // face 0: corners 0 and 3 of a quad, or 0 and 1 of a smaller face.
        CVector a = Corner(first, 0), b = Corner(first, first.nVertices < 4 ? 1 : 3);
        CVector c{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
        CVector l{light.x - c.x, light.y - c.y, light.z - c.z};
        l.Normalize();
        for (int32_t f = 0; f < chunk.FaceCount(); ++f) {
            ScenePolygon& face = chunk.Face(f);
            if (face.nVertices < 0) continue;
            CVector n;
            TriangleNormal(Corner(face, 1), Corner(face, 0), Corner(face, 2), n);
            double d = double(l.x) * n.x + double(l.y) * n.y + double(l.z) * n.z;
            // A face turned away gets the ambient light alone. With ambient 0.2, a d of 0.5 gives
            // 0.7 * 31 = 21.7, stored as 21, while a negative d gives 6.2, stored as 6.
            double dLight = d < 0.0 ? double(fAmbient) : std::clamp(d + fAmbient, 0.0, 1.0);
            double dBright = dLight * 31.0;
            // Brightness is a row of 0..31; a face of bad coordinates goes dark.
            if (!std::isfinite(dBright)) {
                DebugLogF("C CScene::CalcBrightFPolyChunk for chunk %d\n", int(nIndex));
                dBright = 0.0;
            }
            face.nBrightness = uint8_t(std::clamp(std::trunc(dBright), 0.0, 31.0));
        }
    }
    MarkChunk(chunk, bMark);
}

// A missing chunk gives two zero vectors and no trace. A chunk without used corners keeps the
// empty bounds, so callers must expect both. Hidden faces are counted in.
void CScene::GetFPolyChunkBBox(int32_t nIndex, CVector& vMin, CVector& vMax) const {
    const FPolyChunk* pChunk = Chunk(nIndex);
    if (!pChunk) {
        vMin = vMax = CVector{};
        return;
    }
    SetEmptyBounds(vMin, vMax);
    for (int32_t f = 0; f < pChunk->FaceCount(); ++f) {
        const ScenePolygon& face = pChunk->Face(f);
        if (face.nVertices < 0) continue;
        for (int32_t k = 0; k < UsedCorners(face); ++k) {
            BoundsIncludeMin(vMin, Corner(face, k));
            BoundsIncludeMax(vMax, Corner(face, k));
        }
    }
}

// ---- the scene's parts ----

void CScene::ClearSceneParts(int32_t, uint32_t nMask) {
    // The fore buffer is emptied whatever the mask says, and its noted start goes back to 0 with
    // it. A mask of 0 ends there and keeps the chunks.
    ClearFPolygons();
    m_nForeChunkStart = 0;
    if (nMask == 0) return;
    for (int32_t i = 0; i < ChunkSlots(); ++i) {
        const FPolyChunk* pChunk = Chunk(i);
        const SceneClient* pClient = pChunk ? Client(pChunk->Client()) : nullptr;
        // Chunks without an owner stay under any mask.
        if (!pClient || !pClient->owner) continue;
        bool bDelete = false;
        if (pClient->kind == 1) {
            // Bit 4 stands for kind 1, bit 2 for kind-2 owners whose m_nKind is 1, and bit 1 for
            // the other kind-2 owners. A mask of 5 therefore spares only the middle group among
            // these.
            bDelete = nMask & 4;
        } else if (pClient->kind == 2) {
            // Kind-2 owners are groups and things.
            bool bType1 = static_cast<const CPolyGroup*>(pClient->owner)->m_nKind == 1;
            bDelete = bType1 ? (nMask & 2) : (nMask & 1);
        }
        // Deleting empties the slot and does not shorten the table, so the loop can go on with the
        // next index.
        if (bDelete) DeleteFPolyChunk(i);
    }
}
