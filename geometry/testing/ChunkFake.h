#pragma once

// The scene's polygon chunks kept for real, on the recording fake of the scene port: each chunk is
// a list of faces whose corners move and turn with it, so bounds and face read-back answer what the
// calls did. Other calls are recorded: "Move chunk dx dy dz", "Rotate chunk", "Show chunk 0|1",
// "Alpha chunk percent", "CalcBright chunk lx ly lz lux", "DeleteChunk chunk", "FaceLook chunk face
// value flags", "CreateBoxChunk chunk shape w h d e b", "SetSelection kind chunk x y z size",
// "ClearSelection", "MoveSelectionMark x y z", "HitTestPolygonAt x y corners". Picks answer what
// the test sets; the pick below a point asks m_fnBelow, a polygon hit test m_polygonHit;
// m_bFaceThrows makes face reads throw.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "base/testing/CallRecorder.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/PortFake.h"
#include "geometry/Box.h"
#include "geometry/Matrix.h"

namespace geometrytest {

class CChunkFake {
public:
    using Face = std::vector<CVector>;
    using PortFake = basetest::CScenePortFake;

    CChunkFake() : m_port() {
        m_port.Own(&PortFake::m_fnNewChunk) = [this] {
            m_chunks[m_nNextChunk];
            return m_nNextChunk++;
        };
        m_port.Own(&PortFake::m_fnDeleteChunk) = [this](int32_t nChunk) {
            m_rec.Record("DeleteChunk", nChunk);
            m_chunks.erase(nChunk);
        };
        m_port.Own(&PortFake::m_fnChunkFaceCount) = [this](int32_t nChunk) {
            auto it = m_chunks.find(nChunk);
            return it == m_chunks.end() ? 0 : int32_t(it->second.size());
        };
        m_port.Own(&PortFake::m_fnChunkFace) = [this](int32_t nChunk, int32_t nFace) {
            if (m_bFaceThrows) throw std::runtime_error("face read");
            auto it = m_chunks.find(nChunk);
            if (it == m_chunks.end() || nFace < 0 || size_t(nFace) >= it->second.size())
                return Face{};
            return it->second[size_t(nFace)];
        };
        m_port.Own(&PortFake::m_fnSetChunkFaceLook) = [this](int32_t nChunk, int32_t nFace,
                                                             int32_t nValue, uint32_t nFlags) {
            m_rec.Record("FaceLook", nChunk, nFace, nValue, nFlags);
        };
        m_port.Own(&PortFake::m_fnMoveChunk) = [this](int32_t nChunk, const CVector& d) {
            m_rec.Record("Move", nChunk, d.x, d.y, d.z);
            for (Face& face : m_chunks[nChunk])
                for (CVector& p : face)
                    p = MakeVector(double(p.x) + d.x, double(p.y) + d.y, double(p.z) + d.z);
        };
        m_port.Own(&PortFake::m_fnRotateChunk) = [this](int32_t nChunk, const CMatrix& r,
                                                        const CVector& c) {
            m_rec.Record("Rotate", nChunk);
            for (Face& face : m_chunks[nChunk])
                for (CVector& p : face) {
                    CVector q = MakeVector(double(p.x) - c.x, double(p.y) - c.y, double(p.z) - c.z);
                    ::Rotate(q, r);
                    p = MakeVector(double(q.x) + c.x, double(q.y) + c.y, double(q.z) + c.z);
                }
        };
        m_port.Own(&PortFake::m_fnShowChunk) = [this](int32_t nChunk, bool bShow) {
            m_rec.Record("Show", nChunk, int(bShow));
        };
        m_port.Own(&PortFake::m_fnSetChunkAlpha) = [this](int32_t nChunk, int32_t nPercent) {
            m_rec.Record("Alpha", nChunk, nPercent);
        };
        m_port.Own(&PortFake::m_fnCalcChunkBright) = [this](int32_t nChunk, const CVector& l,
                                                            float fLux) {
            m_rec.Record("CalcBright", nChunk, l.x, l.y, l.z, fLux);
        };
        m_port.Own(&PortFake::m_fnCalcChunkNormals) = [this](int32_t nChunk) {
            m_rec.Record("CalcNormals", nChunk);
            return std::vector<CVector>(m_chunks[nChunk].size(), CVector{0, 1, 0});
        };
        m_port.Own(&PortFake::m_fnChunkBBox) = [this](int32_t nChunk, CBounds& out) {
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
        m_port.Own(&PortFake::m_fnCreateBoxChunk) = [this](int32_t nChunk, int32_t nShape,
                                                           int32_t w, int32_t h, int32_t d,
                                                           int32_t e, const void*, int32_t b) {
            m_rec.Record("CreateBoxChunk", nChunk, nShape, w, h, d, e, b);
            if (!m_bCreateSucceeds) return false;
            int32_t nFaces = nShape == 6 ? 16 : nShape == 10 ? 10 : 6;
            m_chunks[nChunk] =
                std::vector<Face>(size_t(nFaces), Face{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}});
            return true;
        };
        m_port.Own(&PortFake::m_fnPickPoint) = [this](int32_t x, int32_t y, const CPolyGroup*) {
            m_rec.Record("PickPoint", x, y);
            return m_pick;
        };
        m_port.Own(&PortFake::m_fnItemUnderCursor) = [this](int32_t x, int32_t y,
                                                            const CPolyGroup*) {
            m_rec.Record("ItemUnderCursor", x, y);
            return m_item;
        };
        m_port.Own(&PortFake::m_fnFindActorUnderPoint) = [this](const CVector& p,
                                                                const CPolyGroup* pExclude) {
            return m_fnBelow ? m_fnBelow(p, pExclude) : CScenePick{};
        };
        m_port.Own(&PortFake::m_fnSetSelection) = [this](int32_t nKind, CPolyGroup*,
                                                         int32_t nChunk, const CVector& p,
                                                         float fSize) {
            m_rec.Record("SetSelection", nKind, nChunk, p.x, p.y, p.z, fSize);
        };
        m_port.Own(&PortFake::m_fnClearSelection) = [this] { m_rec.Record("ClearSelection"); };
        m_port.Own(&PortFake::m_fnMoveSelectionMark) = [this](const CVector& p) {
            m_rec.Record("MoveSelectionMark", p.x, p.y, p.z);
        };
        m_port.Own(&PortFake::m_fnHitTestPolygonAt) =
            [this](int32_t x, int32_t y, const std::vector<CVector>& polygon, CVector& hit) {
                m_rec.Record("HitTestPolygonAt", x, y, int32_t(polygon.size()));
                if (!m_polygonHit) return false;
                hit = *m_polygonHit;
                return true;
            };
    }
    CChunkFake(const CChunkFake&) = delete;
    CChunkFake& operator=(const CChunkFake&) = delete;

    std::vector<std::string> Calls() const { return m_rec.Calls(); }
    std::vector<std::string> TakeCalls() { return m_rec.TakeCalls(); }
    // The port fake, for a test that answers one member itself.
    PortFake& Port() { return *m_port; }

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

private:
    basetest::CCallRecorder m_rec;
    basetest::CPortFake<PortFake> m_port;
};

}  // namespace geometrytest
