#pragma once

// The scene's polygon chunks kept for real: each chunk is a list of faces whose corners move and
// turn with it, so bounds and face read-back answer what the calls did. Other calls are
// recorded: "Move chunk dx dy dz", "Rotate chunk", "Show chunk 0|1", "Alpha chunk percent",
// "CalcBright chunk lx ly lz lux", "DeleteChunk chunk", "FaceLook chunk face value flags",
// "CreateBoxChunk chunk shape w h d e b", "SetSelection kind chunk x y z size",
// "ClearSelection", "MoveSelectionMark x y z", "HitTestPolygonAt x y corners". Picks answer what
// the test sets; the pick below a point asks m_fnBelow, a polygon hit test m_polygonHit;
// m_bFaceThrows makes face reads throw.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "base/testing/CallRecorder.h"
#include "geometry/ChunkHooks.h"

namespace geometrytest {

class CChunkHooksFake : public basetest::CHooksFake<CChunkHooks, &SetChunkHooks> {
public:
    using Face = std::vector<CVector>;

    CChunkHooksFake() {
        CChunkHooks hooks;
        hooks.m_fnNewChunk = [this] {
            m_chunks[m_nNextChunk];
            return m_nNextChunk++;
        };
        hooks.m_fnDeleteChunk = [this](int32_t nChunk) {
            m_rec.Record("DeleteChunk", nChunk);
            m_chunks.erase(nChunk);
        };
        hooks.m_fnFaceCount = [this](int32_t nChunk) {
            auto it = m_chunks.find(nChunk);
            return it == m_chunks.end() ? 0 : int32_t(it->second.size());
        };
        hooks.m_fnFace = [this](int32_t nChunk, int32_t nFace) {
            if (m_bFaceThrows) throw std::runtime_error("face read");
            auto it = m_chunks.find(nChunk);
            if (it == m_chunks.end() || nFace < 0 || size_t(nFace) >= it->second.size())
                return Face{};
            return it->second[size_t(nFace)];
        };
        hooks.m_fnSetFaceLook = [this](int32_t nChunk, int32_t nFace, int32_t nValue,
                                       uint32_t nFlags) {
            m_rec.Record("FaceLook", nChunk, nFace, nValue, nFlags);
        };
        hooks.m_fnMove = [this](int32_t nChunk, const CVector& d) {
            m_rec.Record("Move", nChunk, d.x, d.y, d.z);
            for (Face& face : m_chunks[nChunk])
                for (CVector& p : face) p = MakeVector(double(p.x) + d.x, double(p.y) + d.y,
                                                       double(p.z) + d.z);
        };
        hooks.m_fnRotate = [this](int32_t nChunk, const CMatrix& r, const CVector& c) {
            m_rec.Record("Rotate", nChunk);
            for (Face& face : m_chunks[nChunk])
                for (CVector& p : face) {
                    CVector q = MakeVector(double(p.x) - c.x, double(p.y) - c.y,
                                           double(p.z) - c.z);
                    ::Rotate(q, r);
                    p = MakeVector(double(q.x) + c.x, double(q.y) + c.y, double(q.z) + c.z);
                }
        };
        hooks.m_fnShow = [this](int32_t nChunk, bool bShow) {
            m_rec.Record("Show", nChunk, int(bShow));
        };
        hooks.m_fnSetAlpha = [this](int32_t nChunk, int32_t nPercent) {
            m_rec.Record("Alpha", nChunk, nPercent);
        };
        hooks.m_fnCalcBright = [this](int32_t nChunk, const CVector& l, float fLux) {
            m_rec.Record("CalcBright", nChunk, l.x, l.y, l.z, fLux);
        };
        hooks.m_fnCalcNormals = [this](int32_t nChunk) {
            m_rec.Record("CalcNormals", nChunk);
            return std::vector<CVector>(m_chunks[nChunk].size(), CVector{0, 1, 0});
        };
        hooks.m_fnBBox = [this](int32_t nChunk, CBounds& out) {
            auto it = m_chunks.find(nChunk);
            bool bAny = false;
            if (it != m_chunks.end())
                for (const Face& face : it->second)
                    for (const CVector& p : face) {
                        if (!bAny) out.min = out.max = p;
                        bAny = true;
                        out.min = {std::min(out.min.x, p.x), std::min(out.min.y, p.y),
                                   std::min(out.min.z, p.z)};
                        out.max = {std::max(out.max.x, p.x), std::max(out.max.y, p.y),
                                   std::max(out.max.z, p.z)};
                    }
            return bAny;
        };
        hooks.m_fnCreateBoxChunk = [this](int32_t nChunk, int32_t nShape, int32_t w, int32_t h,
                                          int32_t d, int32_t e, const void*, int32_t b) {
            m_rec.Record("CreateBoxChunk", nChunk, nShape, w, h, d, e, b);
            if (!m_bCreateSucceeds) return false;
            int32_t nFaces = nShape == 6 ? 16 : nShape == 10 ? 10 : 6;
            m_chunks[nChunk] = std::vector<Face>(size_t(nFaces), Face{{0, 0, 0}, {1, 0, 0},
                                                                       {1, 0, 1}});
            return true;
        };
        hooks.m_fnPickPoint = [this](int32_t x, int32_t y, const CPolyGroup*) {
            m_rec.Record("PickPoint", x, y);
            return m_pick;
        };
        hooks.m_fnItemUnderCursor = [this](int32_t x, int32_t y, const CPolyGroup*) {
            m_rec.Record("ItemUnderCursor", x, y);
            return m_item;
        };
        hooks.m_fnFindActorUnderPoint = [this](const CVector& p, const CPolyGroup* pExclude) {
            return m_fnBelow ? m_fnBelow(p, pExclude) : CScenePick{};
        };
        hooks.m_fnSetSelection = [this](int32_t nKind, const CPolyGroup*, int32_t nChunk,
                                        const CVector& p, float fSize) {
            m_rec.Record("SetSelection", nKind, nChunk, p.x, p.y, p.z, fSize);
        };
        hooks.m_fnClearSelection = [this] { m_rec.Record("ClearSelection"); };
        hooks.m_fnMoveSelectionMark = [this](const CVector& p) {
            m_rec.Record("MoveSelectionMark", p.x, p.y, p.z);
        };
        hooks.m_fnHitTestPolygonAt = [this](int32_t x, int32_t y,
                                            const std::vector<CVector>& polygon, CVector& hit) {
            m_rec.Record("HitTestPolygonAt", x, y, int32_t(polygon.size()));
            if (!m_polygonHit) return false;
            hit = *m_polygonHit;
            return true;
        };
        Install(std::move(hooks));
    }

    // A new chunk holding the faces; its index.
    int32_t AddChunk(std::vector<Face> faces) {
        m_chunks[m_nNextChunk] = std::move(faces);
        return m_nNextChunk++;
    }

    std::map<int32_t, std::vector<Face>> m_chunks;
    int32_t m_nNextChunk = 1;
    bool m_bCreateSucceeds = true;
    bool m_bFaceThrows = false;  // reading a face throws
    CScenePick m_pick;
    CScenePick m_item;
    std::function<CScenePick(const CVector&, const CPolyGroup*)> m_fnBelow;
    std::optional<CVector> m_polygonHit;  // where the ray through any window point hits
};

}  // namespace geometrytest
