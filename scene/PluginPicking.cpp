// Picking with the renderer plug-in bound: the plug-in gives the ray and its own hit test; the
// scene's own chunk and section tests stand in where it finds nothing. What the plug-in answers
// is checked against the scene before it is believed: an object the scene does not know, or a
// part or face its chunk does not have, counts as nothing found.
#include <cctype>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "geometry/Intersect.h"
#include "rooms/PRGroup.h"
#include "rooms/PolyGroup.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"

namespace {

CVector Load(const float (&af)[3]) { return CVector{af[0], af[1], af[2]}; }

void Store(const CVector& v, float (&af)[3]) {
    af[0] = v.x;
    af[1] = v.y;
    af[2] = v.z;
}

// The squared distance is enough to tell which of two hits is nearer and saves the root: an offset
// of (3, 4, 0) gives 25.
double Distance2(const CVector& a, const CVector& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// As with its namesake on the software path, the prefix must be in capitals, because just the text
// is converted.
bool StartsWithNoCase(const std::string& s, const char* pszPrefix) {
    for (size_t i = 0; pszPrefix[i]; ++i)
        if (i >= s.size() || std::toupper(static_cast<unsigned char>(s[i])) != pszPrefix[i])
            return false;
    return true;
}

// Far scenery and the sky are never picked.
bool IsBackdropOrSky(CPolyGroup& group) {
    const std::string strName = group.GetName();
    // The sky is tested before the kind and the dynamic flag, so a group with this name is skipped
    // whatever its kind; the other two names count for furniture kinds alone.
    if (StartsWithNoCase(strName, "SKY")) return true;
    if (group.m_nKind < GT_PR || group.m_nKind > GT_TELEPORTER) return false;
    const auto* pFurniture = dynamic_cast<const CPRGroup*>(&group);
    if (pFurniture && (pFurniture->m_nFlags & kFurnDynamic)) return false;
    return StartsWithNoCase(strName, "OUT") || StartsWithNoCase(strName, "PANO");
}

// Gives the position of the section at address h, or -1. The address is compared and never
// followed, so a stale one does no harm here. A zero h matches nothing, not even an empty slot in
// the list.
template <class Section>
int32_t IndexOf(const std::vector<std::unique_ptr<Section>>& sections, uintptr_t h) {
    for (size_t i = 0; i < sections.size(); ++i)
        if (reinterpret_cast<uintptr_t>(sections[i].get()) == h && h) return int32_t(i);
    return -1;
}

}  // namespace

// Looks the plug-in's handle up among the scene's clients or the room's lists by comparing
// addresses, and reads an object just through the scene's own pointer. FindItem must call it
// before it turns the handle into pObject.
bool CScene::PluginAnswerValid(const TessHitTestBlock& block) const {
    const uintptr_t h = block.hObject;
    switch (block.nKind) {
    case kPickActor:
    case kPickGroup:
        for (const SceneClient& client : m_clients) {
            if (client.kind != block.nKind || reinterpret_cast<uintptr_t>(client.owner) != h || !h)
                continue;
            if (block.nKind == kPickActor) {
                CActorSceneInfo info;
                auto* pActor = static_cast<CActor*>(const_cast<void*>(client.owner));
                if (!ActorsPort()->ActorSceneInfo(pActor, info)) return false;
                // nPart is a part number for an actor but a face number for a group, so the two
                // are checked against different lengths.
                if (block.nPart < 0 || size_t(block.nPart) >= info.m_anPartChunks.size())
                    return false;
                return Chunk(info.m_anPartChunks[size_t(block.nPart)]) != nullptr;
            }
            const auto* pGroup = static_cast<const CPolyGroup*>(client.owner);
            const FPolyChunk* pChunk = Chunk(pGroup->m_nChunk);
            return pChunk && block.nPart >= 0 && block.nPart < pChunk->FaceCount();
        }
        return false;
    case kPickFeature:
        if (!m_pRoom || !h) return false;
        // One arm of the conditional is a temporary, so the loop runs over a copy of the wall's
        // list, kept alive until the loop ends. An empty wall slot gives an empty list.
        for (const std::unique_ptr<CWall>& pWall : m_pRoom->m_pWalls)
            for (const std::shared_ptr<CProp>& pProp : pWall ? pWall->m_ppProps
                                                             : std::vector<std::shared_ptr<CProp>>{})
                if (reinterpret_cast<uintptr_t>(pProp.get()) == h) return true;
        return false;
    case kPickWall: return m_pRoom && IndexOf(m_pRoom->m_pWalls, h) >= 0;
    case kPickFloor: return m_pRoom && IndexOf(m_pRoom->m_pFloors, h) >= 0;
    case kPickCeiling: return m_pRoom && IndexOf(m_pRoom->m_pCeilings, h) >= 0;
    // Other kinds, such as kPickUnpickable, are refused, and FindItem goes on to its own test.
    default: return false;
    }
}

// Asks the plug-in first and, when it has no valid answer, tests the clients' chunks along the
// segment's ray. pick is filled while the loop runs, so it means something only when 1 is
// returned; an exception after a first hit returns 0 with pick already changed.
int CScene::FindItem(int32_t x, int32_t y, const CVector& start, const CVector& end,
                     CScenePickResult& pick, const void* pExclude) {
    try {
        const CRendererExports* pPlugin = RendererPlugin();
        // 1. The plug-in's own test.
        if (pPlugin) {
            // The block is zeroed first, so fields the plug-in leaves alone do not hold stray
            // values when the answer is checked.
            TessHitTestBlock block{};
            Store(start, block.afRayStart);
            Store(end, block.afRayEnd);
            block.nX = x;
            block.nY = y;
            block.n9 = 1;
            block.hExcluded = reinterpret_cast<uintptr_t>(pExclude);
            if (pPlugin->HitTest(&block) && PluginAnswerValid(block)) {
                pick.nKind = block.nKind;
                pick.pObject = reinterpret_cast<void*>(uintptr_t(block.hObject));
                pick.nIndex = block.nPart;
                pick.point = Load(block.afHit);
                return 1;
            }
        }
        // 2. The clients under the point, nearest to the ray start winning.
        CActor* pOwner = m_bRoomCamera ? nullptr : ActorsPort()->OwnerActor();
        bool bHit = false;
        double dBest = 0.0;
        for (const SceneClient& client : m_clients) {
            if (!client.owner || client.owner == pExclude || client.left == kEmptyRectMark) continue;
            if (x < client.left || x >= client.right || y < client.top || y >= client.bottom)
                continue;
            if (client.lowDepth > 65500) continue;
            int32_t nChunk = -1;
            if (client.kind == kPickActor) {
                auto* pActor = static_cast<CActor*>(const_cast<void*>(client.owner));
                // The owner's own actor is not picked in its own view. Under a room camera pOwner
                // is null, and as null owners were skipped above, no actor is left out.
                if (pActor == pOwner) continue;
                CActorSceneInfo info;
                if (!ActorsPort()->ActorSceneInfo(pActor, info)) continue;
                if (client.extra < 0 || size_t(client.extra) >= info.m_anPartChunks.size()) continue;
                nChunk = info.m_anPartChunks[size_t(client.extra)];
            } else if (client.kind == kPickGroup) {
                auto* pGroup = static_cast<CPolyGroup*>(const_cast<void*>(client.owner));
                if (IsBackdropOrSky(*pGroup)) continue;
                nChunk = pGroup->m_nChunk;
            } else {
                continue;
            }
            int32_t nFace = -1;
            CVector hit;
            if (!RayHitChunkFaces(start, end, nChunk, nFace, hit)) continue;
            const double d = Distance2(hit, start);
            // Nearness is measured from the ray's start, not by view depth as on the software
            // path; smaller is nearer, and a tie keeps the earlier client.
            if (bHit && d >= dBest) continue;
            bHit = true;
            dBest = d;
            pick.nKind = client.kind;
            pick.pObject = const_cast<void*>(client.owner);
            pick.nIndex = client.kind == kPickActor ? client.extra : nFace;
            pick.point = hit;
        }
        return bHit ? 1 : 0;
    } catch (const std::exception&) {
        DebugLogF("C FindItem %d %d\n", x, y);
        return 0;
    }
}

// Finds the nearest wall, floor or ceiling along the ray through start and end. The generic lambda
// runs over the three lists in turn and shares bHit and dBest between them, so a later list must
// beat the best hit of the earlier ones.
int CScene::RayHitSections(const CVector& start, const CVector& end, CScenePickResult& pick,
                           bool bFloorsOnly) {
    if (!m_pRoom) return 0;
    const CVector d{end.x - start.x, end.y - start.y, end.z - start.z};
    bool bHit = false;
    double dBest = 0.0;
    auto test = [&](const auto& sections, int32_t nKind) {
        for (const auto& pSection : sections) {
            CVector hit;
            if (!pSection || !pSection->IntersectRay(start, d, hit)) continue;
            const double dist = Distance2(hit, start);
            if (bHit && dist >= dBest) continue;
            bHit = true;
            dBest = dist;
            pick.nKind = nKind;
            pick.pObject = pSection.get();
            pick.nIndex = pSection->m_nIndex;
            pick.point = hit;
        }
    };
    test(m_pRoom->m_pWalls, kPickWall);
    test(m_pRoom->m_pFloors, kPickFloor);
    // With the tracking and chase cameras ceilings do not stop the ray, so it reaches the walls
    // and floors behind them.
    if (!(m_bRoomCamera && (m_nCameraKind == kStageTracking || m_nCameraKind == kStageChase)))
        test(m_pRoom->m_pCeilings, kPickCeiling);
    // Floors-only still tests the other sections, so that they can hide the floor. With a wall at
    // distance 200 and a floor at 300, the wall is nearest and the result is 0, although pick
    // already holds the wall; callers must not read it then.
    if (bHit && bFloorsOnly && pick.nKind != kPickFloor) return 0;
    return bHit ? 1 : 0;
}

// The plug-in counterpart of the software pick: one ray from the plug-in serves both the item and
// the section test. Without a plug-in or a ray it returns 0.
int CScene::HitTest(int32_t x, int32_t y, CScenePickResult& pick, const void* pExclude,
                    uint32_t nFlags) {
    try {
        const CRendererExports* pPlugin = RendererPlugin();
        float afStart[3] = {}, afEnd[3] = {};
        if (!pPlugin || !pPlugin->GetViewRay(x, y, afStart, afEnd, -1, -1)) return 0;
        const CVector start = Load(afStart), end = Load(afEnd);
        // Items-only is tested first and therefore wins if it is combined with the section flags.
        if (nFlags & kPickItemsOnly) return FindItem(x, y, start, end, pick, pExclude);
        if (nFlags & (kPickSectionsOnly | kPickFloorsOnly))
            return RayHitSections(start, end, pick, (nFlags & kPickFloorsOnly) != 0);
        // An item that is found is the answer at once; its distance is not compared with that of
        // the walls, as PickAlongRay does.
        if (FindItem(x, y, start, end, pick, pExclude)) return 1;
        return RayHitSections(start, end, pick, false);
    } catch (const std::exception&) {
        DebugLogF("C HitTest %d %d\n", x, y);
        return 0;
    }
}
