// One frame of the scene with the software rasteriser: a full frame draws everything again, an
// incremental one restores only the rectangles of changed clients from the saved background
// and draws their contents again. Also the chunk explosion, which animates through incremental
// frames.
#include <array>
#include <climits>
#include <cstring>
#include <exception>
#include <span>
#include <stdexcept>

#include "base/errors/LogFile.h"
#include "base/image/Dib.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "geometry/DirtyRects.h"
#include "geometry/VectorOps.h"
#include "rooms/PolyGroup.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"

namespace {

// Render settles the type of a frame: type 0 draws background and foreground anew, while type 1
// goes through IncrementalFrame if a background of the renderer's present size is saved, and
// otherwise draws everything and saves the background on the way. A dirty mark on each client
// steers the incremental frame: 1 for changed, -1 for merely touching a changed one, 0 for clean.
// ExplodeChunk moves the faces of a chunk step by step, marks its client 1 and asks Render for
// type 1 each time.
constexpr size_t kRestoreListSize = 100;
constexpr size_t kBlitListSize = 200;
constexpr int32_t kChangedClientLimit = 200;
constexpr int32_t kMergeSlack = 1000;
constexpr uint32_t kOverlayFlags = 0x10 | 0x20;

bool ValidRect(const SceneClient& c) { return c.owner && c.left != INT_MAX; }

// Edges count: rectangles that only share an edge touch.
bool Touch(const SceneClient& a, const SceneClient& b) {
    // Example: on x, a client from 0 to 10 and one from 10 to 20 touch, since 10 >= 10 and 0 <=
    // 20.
    return a.right >= b.left && a.bottom >= b.top && a.left <= b.right && a.top <= b.bottom;
}

// Raises the render guard for one frame and stops the master tick; both are put back however
// the frame ends.
class CFrameGuard {
public:
    CFrameGuard() : m_bTick(MainTickRunning()) {
        if (m_bTick) SetMainTick(0);
    }
    // Lowers the count that Render raised, so a guard may only be built once that increment gave
    // 1. The tick restarts only if it was running before the frame.
    ~CFrameGuard() {
        SceneState().bRedrawNeeded = false;
        if (m_bTick) SetMainTick(1);
        --SceneState().nRenderGuard;
    }
    CFrameGuard(const CFrameGuard&) = delete;
    CFrameGuard& operator=(const CFrameGuard&) = delete;

private:
    bool m_bTick;
};

// A window rectangle (top-left origin, right and bottom exclusive) of the bottom-up frame
// image copied from the saved background.
void RestoreRect(CSoftRenderer& r, const std::vector<uint8_t>& saved, const CViewRect& rc) {
    const int32_t nRows = rc.nBottom - rc.nTop;
    // Image rows count from the bottom: in a frame 400 high, window rows 100 to 150 begin at image
    // row 400 - 150 = 250 and cover 50 rows. Source and target share one position, so the saved
    // background must have the frame's size, which Render checks beforehand.
    DIBCopyRect16Padded(r.m_pBits, r.m_nWidth, r.m_nHeight, rc.nLeft, r.m_nHeight - rc.nBottom,
                        saved.data(), r.m_nWidth, r.m_nHeight, rc.nLeft,
                        r.m_nHeight - rc.nBottom, rc.nRight - rc.nLeft, nRows);
}

}  // namespace

// Has to run after RenderBack and before the foreground passes: whatever already lay over the
// background would be saved with it and come back with the restored rectangles.
void CScene::SaveBackground() {
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer || !pRenderer->HasTarget()) return;
    const size_t nBytes = size_t(pRenderer->m_nStride) * size_t(pRenderer->m_nHeight);
    if (m_savedBackground.size() != nBytes) m_savedBackground.assign(nBytes, 0);
    std::memcpy(m_savedBackground.data(), pRenderer->m_pBits, nBytes);
    m_nSavedWidth = pRenderer->m_nWidth;
    m_nSavedHeight = pRenderer->m_nHeight;
    SceneState().bBackgroundSaved = true;
}

void CScene::FullForeground(const SceneView* pView, bool bPaint) {
    CSceneState& state = SceneState();
    state.bDepthCleared = true;
    if (CSoftRenderer* pRenderer = TheSoftRenderer(); pRenderer && pRenderer->HasTarget())
        pRenderer->ClearDepthRect({0, 0, pRenderer->m_nWidth, pRenderer->m_nHeight});
    RenderFore(pView, true);
    RenderChunks(pView, true);
    if (SpriteCount() > 0) RenderSprites(pView, true);
    if (ScenePort()->BalloonCount() > 0) RenderBalloons(1, 1);
    if (bPaint && ScreenUpdateOn()) ShellPort()->PaintView(0, 0);
    state.nChangedClients = 0;
}

int CScene::Render(int32_t nType) {
    CSceneState& state = SceneState();
    if (!m_pRoom || !ShellPort()->UserActive()) return 0;
    if (RendererPlugin()) return RenderExternal(nType);
    // A call that arrives while a frame is being drawn lowers the count again and returns 0. A
    // full frame asked for this way is remembered for the next frame that gets through; an
    // incremental one is dropped.
    if (++state.nRenderGuard != 1) {
        if (nType == 0) state.bFullFramePending = true;
        --state.nRenderGuard;
        return 0;
    }
    CFrameGuard guard;
    const SceneView* pView = m_bRoomCamera ? m_pCurCameraView : nullptr;
    if (state.bFullFramePending) {
        nType = 0;
        state.bFullFramePending = false;
    }
    // The order of these tests matters: a pending request raises the type to 0, the room camera in
    // room mode lowers it to 1, and the names, view info and overlay flags raise it to 0 again.
    if (m_bRoomCamera && nType == 0 && ShellPort()->RoomMode()) nType = 1;
    if (m_bShowNames || ShellPort()->ViewPaintsInfo() || (m_nDisplayFlags & kOverlayFlags))
        nType = 0;

    CSoftRenderer* pRenderer = TheSoftRenderer();
    // Both sides are compared because the byte count can't tell a frame of 400 by 300 from one of
    // 300 by 400.
    const bool bSavedFits = pRenderer && pRenderer->m_nWidth == m_nSavedWidth &&
                            pRenderer->m_nHeight == m_nSavedHeight;
    if (nType == 0) {
        state.bBackgroundSaved = false;
        RenderBack(pView);
        FullForeground(pView, true);
    } else if (nType == 1) {
        state.bDepthCleared = false;
        if (!state.bBackgroundSaved || !bSavedFits) {
            RenderBack(pView);
            SaveBackground();
            FullForeground(pView, true);
        } else {
            state.nChangedClients = 0;
            IncrementalFrame(pView);
        }
    }
    return 1;
}

void CScene::IncrementalFrame(const SceneView* pView) {
    CSceneState& state = SceneState();
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer || !pRenderer->HasTarget()) return;
    CSoftRenderer& r = *pRenderer;
    std::array<CViewRect, kBlitListSize> blits;
    size_t nBlits = 0;
    // Until step 7 this is set only when the whole background was restored, since the restore
    // list's 100 rectangles fit into the 200 places for blits. In step 7 addBlit can set it too;
    // either way the window is painted whole.
    bool bOverflow = false;
    auto addBlit = [&](const CViewRect& rc) {
        if (nBlits >= kBlitListSize) bOverflow = true;
        else blits[nBlits++] = rc;
    };

    // 1. clean clients that touch a dirty one are drawn again
    const int32_t nClients = ClientsAllocated();
    for (int32_t a = 0; a < nClients; ++a) {
        const SceneClient& ca = m_clients[size_t(a)];
        if (!ValidRect(ca) || ca.dirty != 1) continue;
        for (int32_t b = 0; b < nClients; ++b) {
            SceneClient& cb = m_clients[size_t(b)];
            // The mark -1 spreads no further: if A is dirty and touches B, and B touches C, then C
            // stays clean unless it touches another client marked 1.
            if (b != a && ValidRect(cb) && cb.dirty == 0 && Touch(ca, cb)) cb.dirty = -1;
        }
    }
    // 2. the restore list, or the whole background when it overflows
    std::array<CViewRect, kRestoreListSize> restore;
    size_t nRestore = 0;
    for (const SceneClient& c : m_clients) {
        if (!ValidRect(c) || c.dirty != 1) continue;
        if (nRestore == kRestoreListSize) {
            std::memcpy(r.m_pBits, m_savedBackground.data(), m_savedBackground.size());
            r.ClearDepthRect({0, 0, r.m_nWidth, r.m_nHeight});
            state.bDepthCleared = true;
            bOverflow = true;
            break;
        }
        restore[nRestore++] = CViewRect{c.left, c.top, c.right, c.bottom};
    }
    int32_t nKept = 0;
    if (!bOverflow) {
        // 3. and 4.
        nKept = PruneContainedRects(std::span<CViewRect>(restore.data(), nRestore));
        for (int32_t i = 0; i < nKept; ++i) {
            const CViewRect& rc = restore[size_t(i)];
            // A pruned rectangle keeps its place in the list and is marked in its left edge, so
            // later loops over the list have to skip it too.
            if (rc.nLeft == kEmptyRectMark) continue;
            try {
                RestoreRect(r, m_savedBackground, rc);
            } catch (const std::exception&) {
                DebugLogF("LBBitBltNoCheck failed for client %d:\n", int(i));
                DebugLogF("...%d %d %d %d\n", int(rc.nLeft), int(rc.nTop), int(rc.nRight),
                          int(rc.nBottom));
            }
            // Taken before the passes draw. Step 7 adds the rectangles of changed clients as they
            // stand after drawing, so a place that was left behind reaches the window as well.
            addBlit(rc);
            try {
                r.ClearDepthRect({rc.nLeft, rc.nTop, rc.nRight, rc.nBottom});
            } catch (const std::exception&) {
                DebugLogF("C CZBR %d %d %d %d\n", int(rc.nLeft), int(rc.nTop), int(rc.nRight),
                          int(rc.nBottom));
            }
        }
    }
    // 5.
    if (m_touchOnly.size() < m_clients.size()) m_touchOnly.resize(m_clients.size());
    for (size_t i = 0; i < m_clients.size(); ++i) {
        SceneClient& c = m_clients[i];
        m_touchOnly[i] = c.dirty == -1;
        if (c.dirty == -1) c.dirty = 1;
    }
    // 6. the foreground, of dirty clients only. Outside the restored rectangles the frame and
    // the depth buffer already hold the fore polygons, so only those reaching into one are
    // drawn again.
    std::array<RasterRect, kRestoreListSize> scissor;
    size_t nScissor = 0;
    if (!bOverflow) {
        for (size_t i = 0; i < size_t(nKept); ++i)
            if (restore[i].nLeft != kEmptyRectMark)
                scissor[nScissor++] = WindowToRaster(restore[i], r.m_nWidth, r.m_nHeight);
    }
    r.m_nCull = 1;
    r.m_nClip = 1;
    // An empty scissor list lifts the limit. After an overflow that is wanted, because the whole
    // background was replaced; when no rectangle was restored the pass has to be skipped, or it
    // would run without a limit.
    if (bOverflow || nScissor > 0) {
        r.SetScissor(std::span<const RasterRect>(scissor.data(), nScissor));
        try {
            RenderFore(pView, false);
        } catch (...) {
            r.SetScissor({});
            throw;
        }
        r.SetScissor({});
    }
    // A chunk drawn again only for touching a restored rectangle needs no pixel outside them.
    m_bRestoredBox = !bOverflow && nScissor > 0;
    if (m_bRestoredBox) {
        // The scissor is set here only to have the renderer work out its box, which must be read
        // before the scissor is lifted again.
        r.SetScissor(std::span<const RasterRect>(scissor.data(), nScissor));
        m_restoredBox = r.m_scissorBox;
        r.SetScissor({});
    }
    RenderChunks(pView, false);
    m_bRestoredBox = false;
    RenderSprites(pView, false);
    if (ScenePort()->BalloonCount() > 0) RenderBalloons(0, 0);

    // 7. to the window, unless the screen updates are off
    if (!ScreenUpdateOn()) {
        for (SceneClient& c : m_clients) c.dirty = 0;
        return;
    }
    auto paintAll = [&] {
        for (SceneClient& c : m_clients) c.dirty = 0;
        ShellPort()->PaintView(0, 0);
    };
    if (m_bAccelBlt || bOverflow || state.nChangedClients > kChangedClientLimit) {
        paintAll();
        return;
    }
    if (state.nChangedClients != 0) {
        for (SceneClient& c : m_clients) {
            if (c.dirty == 0) continue;
            c.dirty = 0;
            if (ValidRect(c)) addBlit(CViewRect{c.left, c.top, c.right, c.bottom});
        }
        // Client rectangles share the list with the restored ones: 100 restored and 101 clients
        // make 201, one too many, although the clients alone are within kChangedClientLimit.
        if (bOverflow) {
            paintAll();
            return;
        }
        MergeOverlappingRects(std::span<CViewRect>(blits.data(), nBlits), kMergeSlack);
    }
    for (size_t i = 0; i < nBlits; ++i)
        if (blits[i].nLeft != kEmptyRectMark) ShellPort()->BlitViewRect(blits[i]);
}

int ExplodeChunk(int32_t nIndex, float fDistance, int32_t nOut, int32_t nFall) {
    CScene* pScene = TheScene();
    if (!pScene || nIndex < 0) return 0;
    FPolyChunk* pChunk = pScene->Chunk(nIndex);
    if (!pChunk) return 0;
    try {
        // Without the cull flag the flying faces show from behind too. Neither the flags nor the
        // moved points are put back afterwards.
        pChunk->SetFlags(0);
        SceneClient* pClient = pScene->Client(pChunk->Client());
        auto* pGroup = pClient && pClient->kind == 2
                           ? static_cast<CPolyGroup*>(const_cast<void*>(pClient->owner))
                           : nullptr;
        if (!pGroup) throw std::runtime_error("chunk without group");
        CVector centre;
        pGroup->GetCenter(centre, nullptr);
        auto frame = [&] {
            if (SceneClient* p = pScene->Client(pChunk->Client())) p->dirty = 1;
            SceneState().bRedrawNeeded = true;
            pScene->Render(1);
        };
        auto eachFace = [&](auto fn) {
            for (int32_t f = 0; f < pChunk->FaceCount(); ++f) {
                ScenePolygon& face = pChunk->Face(f);
                if (face.nVertices == 3 || face.nVertices == 4) fn(face);
            }
        };
        for (int32_t step = 0; step < nOut; ++step) {
            eachFace([&](ScenePolygon& face) {
                CVector v{face.afPoints[0][0] - centre.x, face.afPoints[0][1] - centre.y,
                          face.afPoints[0][2] - centre.z};
                // The whole face shifts by one vector, so it keeps its shape. With the centre at
                // 0, a first vertex at (30, 0, 40) and a distance of 10, the length 50 becomes 10,
                // and the shift is (6, 0, 8).
                ScaleToLength(v, fDistance);
                for (int32_t k = 0; k < face.nVertices; ++k) {
                    face.afPoints[k][0] += v.x;
                    face.afPoints[k][1] += v.y;
                    face.afPoints[k][2] += v.z;
                }
            });
            frame();
        }
        for (int32_t d = 0; d < nFall; ++d) {
            // The shrinking divisor makes the steps equal. With nFall 3, a height of 120 is
            // divided by 4, 3 and 2 in turn and goes to 90, 60 and 30; the last divisor is 2, so
            // one part in nFall + 1 of the height remains.
            const float fDiv = float(nFall - d + 1);
            eachFace([&](ScenePolygon& face) {
                for (int32_t k = 0; k < face.nVertices; ++k)
                    face.afPoints[k][1] -= face.afPoints[k][1] / fDiv;
            });
            frame();
        }
        pGroup->GetBBox();
        return 1;
    } catch (const std::exception&) {
        DebugLogText("C ExplodeChunk\n");
        return 0;
    }
}
