// A frame drawn by the bound renderer plug-in: the scene hands it what is visible this frame
// (actors, furniture and things, sprites, balloons) and asks it to render. No render guard: the
// plug-in keeps its own objects, and a frame asked for from inside another only hands data again.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <exception>

#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"
#include "scene/Scene.h"
#include "scene/SceneSprite.h"
#include "scene/SpriteSet.h"
#include "scene/plugin/RendererBinding.h"

namespace {

// Hands the visible parts of the scene to the renderer plug-in and then asks it for a frame.
// RenderExternal runs the passes in a fixed order: actors, chunks, sprites, balloons, and Render
// last. The first three open with a call of zero values and then send what passes their visibility
// tests, by region before the dearer box or projection work. The chunk pass leaves m_bCulled on
// the furniture, which the balloon pass reads, so the two cannot change places.
constexpr int32_t kRenderRoomCamera = 0;
constexpr int32_t kRenderFreeCamera = 0x400;

bool BoxVisible(const CRendererExports& plugin, const CVector& vMin, const CVector& vMax) {
    const float afBox[6] = {vMin.x, vMin.y, vMin.z, vMax.x, vMax.y, vMax.z};
    return plugin.IsBBoxVisible(afBox) != 0;
}

// The window rectangle of the box's eight corners as the plug-in projects them; left INT_MAX
// when none of them lands on the screen.
void ProjectedBoxRect(const CRendererExports& plugin, const CVector& vMin, const CVector& vMax,
                      SceneClient& client) {
    int32_t nLeft = INT_MAX, nTop = INT_MAX, nRight = INT_MIN, nBottom = INT_MIN;
    for (int k = 0; k < 8; ++k) {
        // The three bits of k choose between the low and high side of each axis: k = 5 takes the
        // high x, the low y and the high z.
        const float afCorner[3] = {(k & 1) ? vMax.x : vMin.x, (k & 2) ? vMax.y : vMin.y,
                                   (k & 4) ? vMax.z : vMin.z};
        float afScreen[2] = {0, 0};
        // Corners that do not project are left out, so the rectangle covers only the others.
        if (!plugin.TransProject(afCorner, afScreen)) continue;
        if (!std::isfinite(afScreen[0]) || !std::isfinite(afScreen[1])) continue;
        // The non-finite test and the clamp come before the cast, because converting a float
        // outside the int32_t range is undefined.
        const int32_t x = int32_t(std::clamp(afScreen[0], -1e6f, 1e6f));
        const int32_t y = int32_t(std::clamp(afScreen[1], -1e6f, 1e6f));
        nLeft = std::min(nLeft, x);
        nTop = std::min(nTop, y);
        // Right and bottom are exclusive: a single corner at x = 10 gives left 10 and right 11.
        nRight = std::max(nRight, x + 1);
        nBottom = std::max(nBottom, y + 1);
    }
    client.left = nLeft;
    // Only the left side carries the INT_MAX mark; the others become 0 so that the starting
    // extremes do not get out.
    client.top = nLeft == INT_MAX ? 0 : nTop;
    client.right = nLeft == INT_MAX ? 0 : nRight;
    client.bottom = nLeft == INT_MAX ? 0 : nBottom;
}

}  // namespace

// Returns 1 in each case, also when no plug-in is bound or the browser view is showing and nothing
// is drawn.
int CScene::RenderExternal(int32_t) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (!pPlugin) return 1;
    if (ShellPort()->ViewMode() == kViewModeBrowser) return 1;
    // Null with a free camera. ExternalActors then skips its region test, while the chunk and
    // sprite passes hand the null on to RegionVisible.
    const SceneView* pView = m_bRoomCamera ? m_pCurCameraView : nullptr;
    ExternalActors(*pPlugin, pView);
    ExternalChunks(*pPlugin, pView);
    ExternalSprites(*pPlugin, pView);
    ExternalBalloons();
    CSceneState& state = SceneState();
    // Reset after the passes, because those for chunks and balloons count nChangedClients up.
    state.bBalloonRedraw = false;
    state.nChangedClients = 0;
    pPlugin->Render(m_bRoomCamera ? kRenderRoomCamera : kRenderFreeCamera);
    return 1;
}

void CScene::ExternalActors(const CRendererExports& plugin, const SceneView* pView) {
    plugin.SetSubPartData(0, nullptr);
    // The own actor is always drawn, except from a room camera other than the one that
    // follows it.
    const bool bOwnerTested = m_bRoomCamera && m_nCameraKind != 2;
    for (const CSceneActor& actor : ActorsPort()->SceneActors()) {
        if (!actor.m_pActor || actor.m_bRemoving) continue;
        // When the own actor is not tested, its scene info is not asked for either, so missing
        // info cannot hide it.
        if (!actor.m_bOwner || bOwnerTested) {
            CActorSceneInfo info;
            if (!ActorsPort()->ActorSceneInfo(actor.m_pActor, info)) continue;
            if (pView && !RegionVisible(pView, info.m_nRegion)) continue;
            if (!BoxVisible(plugin, info.m_vMin, info.m_vMax)) continue;
        }
        ActorsPort()->ActorPartsToPlugin(actor.m_pActor);
    }
}

void CScene::ExternalChunks(const CRendererExports& plugin, const SceneView* pView) {
    CSceneState& state = SceneState();
    plugin.SetChunkData(0, nullptr);
    const TessGroupData cleared{};
    plugin.SetGroupData(0, &cleared);
    try {
        for (const auto& pChunk : m_chunks) {
            if (!pChunk) continue;
            SceneClient* pClient = Client(pChunk->Client());
            // Cleared before the visibility tests, so a chunk that is culled this frame does not
            // stay dirty.
            if (pClient) pClient->dirty = 0;
            plugin.SetCulling((pChunk->Flags() & kChunkCull) ? 1 : 0);
            // The owner is an untyped pointer, and kind 2 is what allows the cast to CPolyGroup.
            // The dynamic_cast after it picks out the CPRGroup objects and needs that typed
            // pointer.
            if (!pClient || !pClient->owner || pClient->kind != 2) continue;
            auto* pGroup = static_cast<CPolyGroup*>(const_cast<void*>(pClient->owner));
            auto* pFurn = dynamic_cast<CPRGroup*>(pGroup);
            // Only what the plug-in holds as its own object can be drawn by it.
            if (!pFurn || !pFurn->m_hPlugin) continue;
            // Cleared before the region check, so a group with region -1 is not sent but does not
            // count as culled, and its balloon may still be placed.
            pGroup->m_bCulled = 0;
            if (pGroup->m_nRegion == -1) continue;
            if (!RegionVisible(pView, pGroup->m_nRegion)) {
                pGroup->m_bCulled = 1;
                continue;
            }
            // FLT_MAX marks bounds that were not filled in; such a group skips the box test and is
            // sent on.
            if (pGroup->m_vMin.x != FLT_MAX &&
                !BoxVisible(plugin, pGroup->m_vMin, pGroup->m_vMax)) {
                pGroup->m_bCulled = 1;
                continue;
            }
            TessGroupData data{};
            const CVector& pos = pGroup->m_Placement.m_vPosition;
            data.afOffset[0] = pos.x;
            data.afOffset[1] = pos.y;
            data.afOffset[2] = pos.z;
            data.fMinY = pGroup->m_vMin.y;
            plugin.SetGroupData(pFurn->m_hPlugin, &data);
            ++state.nChangedClients;
            ProjectedBoxRect(plugin, pGroup->m_vMin, pGroup->m_vMax, *pClient);
        }
    } catch (const std::exception&) {
        // The try block surrounds the whole loop, so an exception also costs the remaining chunks
        // their place in this frame.
        DebugLogText("C ExRAC\n");
    }
}

void CScene::ExternalSprites(const CRendererExports& plugin, const SceneView* pView) {
    plugin.SetSpriteData(0, 0, 0, 0);
    for (CSceneSprite& sprite : m_sprites) {
        if (!sprite.InUse() || !sprite.m_pSet || !sprite.m_nShown) continue;
        try {
            // A fixed sprite holds window coordinates in x and y, so it needs neither the region
            // test nor the projection.
            const bool bScreen = sprite.m_nFlags & kSpriteFixed;
            if (!bScreen && sprite.m_nRegion >= 0 && !RegionVisible(pView, sprite.m_nRegion))
                continue;
            // The direction row depends on position and facing, and together with the phase it
            // selects the frame. A frame without a handle is skipped and its client stays dirty.
            const int32_t d = sprite.m_pSet->DirectionForView(sprite.m_vPosition, sprite.m_fFacing);
            CSpriteFrameView frame;
            if (!sprite.m_pSet->GetFrame(frame, d, sprite.m_nPhase) || !frame.nHandle) continue;
            if (SceneClient* pClient = Client(sprite.m_nClient)) pClient->dirty = 0;
            const CVector& p = sprite.m_vPosition;
            float afScreen[2] = {p.x, p.y};
            if (!bScreen) {
                const float afPoint[3] = {p.x, p.y, p.z};
                if (!plugin.TransProject(afPoint, afScreen)) continue;
            }
            plugin.SetSpriteData(frame.nHandle, int32_t(std::lround(afScreen[0])),
                                 int32_t(std::lround(afScreen[1])), 1);
        } catch (const std::exception&) {
            // The try block lies inside the loop, so one failing sprite does not stop the others.
            DebugLogF("Couldn't render sprite (client idx %d)\n", int(sprite.m_nClient));
        }
    }
}

void CScene::ExternalBalloons() {
    // The count saves taking the lock when no furniture has a balloon.
    if (m_nFurnBalloons > 0) {
        auto pSpaces = SpacesPort();
        // A frame never waits for the lock: another thread's hold costs this frame the
        // furniture's balloons.
        if (pSpaces->TryLockBusy()) {
            // Nothing may escape from here, since UnlockBusy below has to run once the lock is
            // taken; hence the catch of everything.
            try {
                for (CPRGroup* pGroup : pSpaces->SpaceGroups(pSpaces->CurrentSpace())) {
                    if (!pGroup || pGroup->m_bCulled || !pGroup->m_pBalloon) continue;
                    pGroup->PlaceBalloon(1, 1);
                    ++SceneState().nChangedClients;
                }
            } catch (...) {
                DebugLogText("C ExtRenderBalloons\n");
            }
            pSpaces->UnlockBusy();
        }
    }
    // Actor balloons lie outside the lock, so they are drawn even in a frame that skips the
    // furniture's.
    ActorsPort()->RenderActorBalloons(m_bStudioRoom, 1, 1);
}
