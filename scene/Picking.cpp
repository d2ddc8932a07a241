// Picking on the software path: the view ray through a frame pixel tested against the scene's
// own geometry (chunks of actors and groups, wall features, walls, the floor plane).
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/world/SceneItems.h"
#include "geometry/Intersect.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/PolyGroup.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/raster/SoftRenderer.h"

namespace {

CVector Corner(const ScenePolygon& face, int32_t k) {
    return CVector{face.afPoints[k][0], face.afPoints[k][1], face.afPoints[k][2]};
}

// A zero vector comes back unchanged, which keeps the division below from running on zero. The
// length is summed in double, where the squares of large float coordinates cannot overflow.
CVector Unit(const CVector& v) {
    const double d = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    if (d == 0.0) return v;
    return CVector{float(v.x / d), float(v.y / d), float(v.z / d)};
}

CVector Minus(const CVector& a, const CVector& b) { return CVector{a.x - b.x, a.y - b.y, a.z - b.z}; }

// The view-space z of a world point: larger is nearer the viewer.
float ViewDepth(const CVector& p) {
    const CSoftRenderer* pRenderer = TheSoftRenderer();
    // Without a renderer the point counts as farthest away. That equals the starting best in
    // ItemAt, so such a hit cannot win there.
    if (!pRenderer) return -FLT_MAX;
    float x, y, z, w;
    pRenderer->TransformPoint(p.x, p.y, p.z, 1.0f, x, y, z, w);
    return z;
}

// The depth buffer's entry under a frame pixel; 0 (nothing drawn) without a buffer.
uint16_t DepthAt(int32_t x, int32_t y) {
    const CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer || !pRenderer->m_pDepth || pRenderer->m_nStride <= 0) return 0;
    // The buffer's rows run bottom up, so pixel row 0 is the last row in memory, and the stride is
    // in bytes while an entry takes two. With height 480 and stride 1280, pixel (10, 0) is row
    // 479, entry 479 * 640 + 10 = 306570.
    const int64_t nRow = int64_t(pRenderer->m_nHeight) - 1 - y;
    const int64_t nIndex = nRow * (pRenderer->m_nStride / 2) + x;
    if (nRow < 0 || nIndex < 0 || nIndex >= pRenderer->m_nDepthCapacity) return 0;
    return pRenderer->m_pDepth[nIndex];
}

// The right and bottom edges are outside, so two rectangles that share an edge never both hold a
// pixel. A left edge of kEmptyRectMark means there is no rectangle, whatever the other three
// numbers say.
bool RectHolds(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom, int32_t x,
               int32_t y) {
    return nLeft != kEmptyRectMark && x >= nLeft && x < nRight && y >= nTop && y < nBottom;
}

// The text is upper-cased but the prefix is not, so the prefix must be given in capitals. A text
// shorter than the prefix fails, and an empty prefix matches.
bool StartsWithNoCase(const std::string& s, const char* pszPrefix) {
    for (size_t i = 0; pszPrefix[i]; ++i)
        if (i >= s.size() || std::toupper(static_cast<unsigned char>(s[i])) != pszPrefix[i])
            return false;
    return true;
}

// A furniture group drawn as the room's far scenery: never picked.
bool IsBackdrop(CPolyGroup& group) {
    if (group.m_nKind < GT_PR || group.m_nKind > GT_TELEPORTER) return false;
    const auto* pFurniture = dynamic_cast<const CPRGroup*>(&group);
    // Furniture flagged dynamic stays pickable whatever it is called; the name test below applies
    // to the rest.
    if (pFurniture && (pFurniture->m_nFlags & kFurnDynamic)) return false;
    const std::string strName = group.GetName();
    return StartsWithNoCase(strName, "OUT") || StartsWithNoCase(strName, "PANO");
}

}  // namespace

// Builds the ray from the view (eye, target, up) and the projection scale of the last set-up
// frame, with vDirection at unit length. Returns false outside the frame, with no renderer, with a
// zero scale or with no view; vEye may already be overwritten by then, so the outputs count only
// on true.
bool CScene::ViewRay(int32_t x, int32_t y, CVector& vEye, CVector& vDirection) const {
    const CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer || pRenderer->m_nWidth <= 0 || pRenderer->m_nHeight <= 0) return false;
    if (x < 0 || y < 0 || x >= pRenderer->m_nWidth || y >= pRenderer->m_nHeight) return false;
    const double dScaleX = pRenderer->m_afProj[0][0], dScaleY = pRenderer->m_afProj[1][1];
    if (dScaleX == 0.0 || dScaleY == 0.0) return false;
    CVector vTarget, vUp;
    // An impossible eye position marks the view as not filled in; if it is still there after
    // GetView, there is no view to cast from.
    vEye = CVector{FLT_MAX, 0.0f, 0.0f};
    GetView(vEye, vTarget, vUp);
    if (vEye.x == FLT_MAX) return false;
    const CVector forward = Unit(Minus(vTarget, vEye));
    // vUp is a point above the target and not a direction, so the target is subtracted from it
    // first.
    const CVector up = Unit(Minus(vUp, vTarget));
    CVector side;
    VecCross(forward, up, side);
    side = Unit(side);
    // n × forward + … × s, with s the pixel at the near distance n, is n × (this) with s / n
    // the pixel at unit distance, which the projection's scale gives; a frustum that is not
    // square has pixels of two sizes.
    const double dy = (pRenderer->m_nHeight / 2 - y) / dScaleY;
    // The scale is in pixels per unit at unit distance. With a width of 640 and a scale of 320, x
    // = 480 gives (480 - 320) / 320 = 0.5, half a unit to the side. Rows count downwards, which is
    // why the line above subtracts y from the half height instead.
    const double dx = (x - pRenderer->m_nWidth / 2) / dScaleX;
    vDirection = Unit(CVector{float(forward.x + dy * up.x + dx * side.x),
                              float(forward.y + dy * up.y + dx * side.y),
                              float(forward.z + dy * up.z + dx * side.z)});
    return true;
}

// Tests the pixel's view ray against the faces of one chunk. With bHighest it goes through all
// faces and keeps the hit with the greatest y, and bFirst is then not looked at; with bFirst alone
// it stops at the first face hit in chunk order, which need not be the nearest. With neither flag
// it returns 0. nFace and point are written on a hit and otherwise left alone.
int CScene::RayHitFPolyChunk(int32_t x, int32_t y, int32_t nIndex, int32_t& nFace,
                             CVector& point, bool bFirst, bool bHighest) {
    const FPolyChunk* pChunk = Chunk(nIndex);
    if (!pChunk || pChunk->FaceCount() == 0) return 0;
    CVector vEye, vDirection;
    if (!ViewRay(x, y, vEye, vDirection)) return 0;
    bool bHit = false;
    for (int32_t f = 0; f < pChunk->FaceCount(); ++f) {
        const ScenePolygon& face = pChunk->Face(f);
        // Records with a negative nVertices are markers and carry no surface; this test drops them
        // together with hidden faces. It also keeps the copy below within the four corners.
        if (face.nVertices < 3 || face.nVertices > 4 || (face.nFlags & kScenePolyHidden)) continue;
        // An untextured face with a negative colour has nothing to paint, so the ray goes through
        // it. AddCustomPolygon, for one, stores -1 here.
        if (!(face.nFlags & kScenePolyTextured) && face.nTexOrColor < 0) continue;
        CVector corners[4];
        for (int32_t k = 0; k < face.nVertices; ++k) corners[k] = Corner(face, k);
        CVector hit;
        if (!IntersectLinePolygon(vEye, vDirection, face.nVertices, corners, hit)) continue;
        if (bHighest) {
            // On equal heights the earlier face stays.
            if (bHit && hit.y <= point.y) continue;
        } else if (!bFirst) {
            continue;
        }
        bHit = true;
        nFace = f;
        point = hit;
        if (!bHighest) break;
    }
    return bHit ? 1 : 0;
}

// Finds the item at a pixel: a wall feature by its screen rectangle, or an actor part or group by
// a ray test against its chunk. A client that is hit beats the feature, which is the answer when
// nothing was drawn there or no client was hit. pick is written just before a return of 1, so a
// caller's pick survives a 0. fDepth gets the view depth that PickAlongRay compares with the
// walls.
int CScene::ItemAt(int32_t x, int32_t y, CScenePickResult& pick, const void* pExclude,
                   float& fDepth) {
    // 1. The first feature under the point on a wall seen in the last frame.
    CProp* pFeature = nullptr;
    if (m_pRoom) {
        for (const std::unique_ptr<CWall>& pWall : m_pRoom->m_pWalls) {
            if (!pWall || pWall->m_bCulled) continue;
            for (const std::shared_ptr<CProp>& pProp : pWall->m_ppProps) {
                // Pictures and windows carry the feature kind; doors are features too.
                if (!pProp || (pProp->m_nKindWord != kPickFeature && pProp->m_nType != kPropDoor))
                    continue;
                // Screen rectangles are compared and not depths, so where two features overlap,
                // the wall and feature that come first in the room's lists win.
                const CViewRect& rc = pProp->m_rcScreen;
                if (!RectHolds(rc.nLeft, rc.nTop, rc.nRight, rc.nBottom, x, y)) continue;
                pFeature = pProp.get();
                break;
            }
            if (pFeature) break;
        }
    }
    // Used at both places where no client can answer. pick.nIndex is not set for a feature, and
    // the point is the feature's centre, not the spot under the pixel.
    auto featureAnswer = [&] {
        if (!pFeature) return 0;
        pick.nKind = kPickFeature;
        pick.pObject = pFeature;
        pick.point = pFeature->m_vCentre;
        fDepth = ViewDepth(pFeature->m_vCentre);
        return 1;
    };
    // 2. Nothing drawn at the pixel: only the feature can be there.
    if (DepthAt(x, y) == 0) return featureAnswer();

    // 3. The clients under the point, the nearest hit winning.
    int32_t nBestKind = kPickNone;
    void* pBest = nullptr;
    int32_t nBestIndex = -1;
    CVector bestPoint;
    float fBest = -FLT_MAX;
    uint16_t nBar = 0;
    for (int32_t i = 0; i < int32_t(m_clients.size()); ++i) {
        const SceneClient& client = m_clients[size_t(i)];
        if (!client.owner || client.owner == pExclude) continue;
        if (!RectHolds(client.left, client.top, client.right, client.bottom, x, y)) continue;
        // A client whose lowDepth does not pass the bar is dropped before the costlier ray test.
        // The bar starts at 0, so a client with a lowDepth of 0 is dropped from the start.
        if (client.lowDepth <= nBar) continue;
        if (client.kind == kPickActor) {
            auto* pActor = static_cast<CActor*>(const_cast<void*>(client.owner));
            CActorSceneInfo info;
            if (!ActorsPort()->ActorSceneInfo(pActor, info)) continue;
            // For an actor, extra is the number of the part, and the actor's port gives the chunk
            // for that part. The check guards the index in case the part list is shorter than when
            // the client was recorded.
            if (client.extra < 0 || size_t(client.extra) >= info.m_anPartChunks.size()) continue;
            int32_t nFace = -1;
            CVector hit;
            if (!RayHitFPolyChunk(x, y, info.m_anPartChunks[size_t(client.extra)], nFace, hit,
                                  true, true))
                continue;
            const float fHitDepth = ViewDepth(hit);
            // Greater depth is nearer, so a hit must be strictly nearer to replace the best one;
            // on a tie the earlier client stays.
            if (fHitDepth <= fBest) continue;
            fBest = fHitDepth;
            nBestKind = kPickActor;
            pBest = pActor;
            nBestIndex = client.extra;
            bestPoint = hit;
            nBar = client.lowDepth;
        } else if (client.kind == kPickGroup) {
            auto* pGroup = static_cast<CPolyGroup*>(const_cast<void*>(client.owner));
            if (IsBackdrop(*pGroup)) continue;
            int32_t nFace = -1;
            CVector hit;
            if (!RayHitFPolyChunk(x, y, pGroup->m_nChunk, nFace, hit, true, true)) continue;
            const float fHitDepth = ViewDepth(hit);
            if (fHitDepth <= fBest) continue;
            fBest = fHitDepth;
            nBestKind = kPickGroup;
            pBest = pGroup;
            // The index means different things by kind: the face for a group, the part for an
            // actor.
            nBestIndex = nFace;
            bestPoint = hit;
        }
    }
    // 6. No client hit.
    if (nBestKind == kPickNone) return featureAnswer();
    // The depth is that of the surface hit. It is stored before bestPoint may be exchanged for the
    // part's reference point, so that the comparison with walls uses what the ray really met.
    fDepth = fBest;
    if (nBestKind == kPickActor) {
        // 4. The part's reference point.
        SceneItemPosition(bestPoint, kPickActor, pBest, nBestIndex);
    } else {
        // 5. Flat linkless groups (rugs) are walked on, not picked.
        auto* pGroup = static_cast<CPolyGroup*>(pBest);
        if (!pGroup->GetLink()) {
            if (!pGroup->m_bHasBox) pGroup->GetBBox();
            // A group lying wholly below -10 still blocks the ray: the answer is 1 with a null
            // object, so callers must look at the kind before using pObject. pick.point is not set
            // here.
            if (pGroup->m_vMax.y < -10.0f) {
                pick.nKind = kPickUnpickable;
                pick.pObject = nullptr;
                return 1;
            }
            // A box from y = 0 to y = 3 is 3 high and is passed over. The 0 sends PickAlongRay on
            // to the walls and the floor, so a click on a rug lands on the floor.
            if (pGroup->m_vMax.y - pGroup->m_vMin.y < 5.0f) return 0;
        }
    }
    pick.nKind = nBestKind;
    pick.pObject = pBest;
    pick.nIndex = nBestIndex;
    pick.point = bestPoint;
    return 1;
}

int CScene::ItemUnderCursor(bool bWindow, int32_t x, int32_t y, CScenePickResult& pick,
                            const void* pExclude) {
    (void)bWindow;  // the frame starts at the window's origin
    try {
        CVector vEye, vDirection;
        // The ray itself is not used; the call turns away pixels outside the frame and scenes
        // without a view before any item is looked at.
        if (!ViewRay(x, y, vEye, vDirection)) return 0;
        float fDepth = 0.0f;
        return ItemAt(x, y, pick, pExclude, fDepth);
    } catch (const std::exception&) {
        DebugLogF("C ItemUnderCursor\n");
        return 0;
    }
}

// Combines the item test with walls and the floor or ceiling plane. Without bRay it stops after
// the items. With bRay the room must exist, since m_pRoom is used unchecked; PickPoint and
// PickPointStage both test it first. The item goes into a local result, so pick is not touched
// until the winner is known.
int CScene::PickAlongRay(int32_t x, int32_t y, bool bRay, const CVector& vEye,
                         const CVector& vDirection, CScenePickResult& pick,
                         const void* pExclude, uint32_t nFlags) {
    // 3. Items first.
    CScenePickResult item;
    float fItemDepth = -FLT_MAX;
    const bool bItem = !(nFlags & (kPickSectionsOnly | kPickFloorsOnly)) &&
                       ItemAt(x, y, item, pExclude, fItemDepth);
    if (!bRay) {
        if (bItem) pick = item;
        return bItem ? 1 : 0;
    }
    // 4. The walls seen in the last frame; depth-buffered walls by the depth of their hit.
    CWall* pChosen = nullptr;
    CVector chosenHit;
    float fChosenDepth = -FLT_MAX;
    for (const std::unique_ptr<CWall>& pWall : m_pRoom->m_pWalls) {
        if (!pWall || pWall->VertexCount() == 0 || pWall->m_bCulled) continue;
        CVector hit;
        if (!pWall->IntersectRay(vEye, vDirection, hit)) continue;
        const float fDepth = ViewDepth(hit);
        // A depth-buffered wall replaces the choice when it is nearer; any other wall is taken
        // just when nothing is chosen yet. Say the hits come in as unbuffered at 0.2, buffered at
        // 0.5, unbuffered at 0.9: the first is taken, the second replaces it, and the third is
        // skipped.
        if (pWall->m_bZBuf ? (pChosen && fDepth <= fChosenDepth) : pChosen != nullptr) continue;
        pChosen = pWall.get();
        chosenHit = hit;
        fChosenDepth = fDepth;
    }
    // 5.
    if (pChosen) {
        // The item must be strictly nearer than the wall; on equal depth the wall is the answer.
        if (bItem && fItemDepth > fChosenDepth) {
            pick = item;
        } else {
            pick.nKind = kPickWall;
            pick.pObject = pChosen;
            pick.nIndex = pChosen->m_nIndex;
            pick.point = chosenHit;
        }
        return 1;
    }
    // 7.
    if (bItem) {
        pick = item;
        return 1;
    }
    // 6. The plane y = 0: a ceiling above for rays going up, else the floor.
    if (vDirection.y == 0.0f) return 0;
    // With the eye at y = 160 and a direction of (0.6, -0.8, 0), t is 200; an eye x of 10 then
    // gives the point x = 10 + 200 * 0.6 = 130.
    const double t = -double(vEye.y) / vDirection.y;
    pick.point = CVector{float(vEye.x + t * vDirection.x), 0.0f, float(vEye.z + t * vDirection.z)};
    int32_t nIndex = -1;
    if (vDirection.y > 0.0f) {
        CCeiling* pCeiling = nullptr;
        // The kind is set and 1 returned whether or not a section is found at the point, so
        // pObject can be null and callers have to test it. The same holds for the floor below.
        m_pRoom->FindCeilingAt(pick.point, nIndex, pCeiling);
        pick.nKind = kPickCeiling;
        pick.pObject = pCeiling;
    } else {
        CFloor* pFloor = nullptr;
        m_pRoom->FindFloorAt(pick.point, nIndex, pFloor);
        pick.nKind = kPickFloor;
        pick.pObject = pFloor;
    }
    pick.nIndex = nIndex;
    return 1;
}

// The entry for a pick at a pixel. A bound plug-in takes over entirely, next a room camera uses
// the stage variant, and otherwise the software ray is cast with walls and floor included. An
// exception is logged and becomes 0.
int CScene::PickPoint(int32_t x, int32_t y, CScenePickResult& pick, const void* pExclude,
                      uint32_t nFlags) {
    if (RendererPlugin()) return HitTest(x, y, pick, pExclude, nFlags);
    if (m_bRoomCamera) return PickPointStage(x, y, pick, pExclude, nFlags);
    try {
        pick.point = CVector();
        if (!m_pRoom) return 0;
        CVector vEye, vDirection;
        if (!ViewRay(x, y, vEye, vDirection)) return 0;
        return PickAlongRay(x, y, true, vEye, vDirection, pick, pExclude, nFlags);
    } catch (const std::exception&) {
        DebugLogF("C ScreenToScene\n");
        return 0;
    }
}

int CScene::PickPointStage(int32_t x, int32_t y, CScenePickResult& pick, const void* pExclude,
                           uint32_t nFlags) {
    try {
        pick.point = CVector();
        if (!m_pRoom) return 0;
        CVector vEye, vDirection;
        if (!ViewRay(x, y, vEye, vDirection)) return 0;
        // Without a current camera view the ray flag is false, and the pick is limited to items.
        return PickAlongRay(x, y, m_pCurCameraView != nullptr, vEye, vDirection, pick, pExclude,
                            nFlags);
    } catch (const std::exception&) {
        DebugLogF("C ScreenToScene\n");
        return 0;
    }
}

// Tests one polygon given by the caller, not one from the scene's buffers. The ray comes from the
// plug-in when one is bound, so that it matches the picture the plug-in draws.
int CScene::HitTestPolygonAt(int32_t x, int32_t y, int32_t nCount, const CVector* pVertices,
                             CVector& point) {
    CVector vEye, vDirection;
    if (!pVertices) return 0;
    if (const CRendererExports* pPlugin = RendererPlugin()) {
        float afStart[3] = {}, afEnd[3] = {};
        if (!pPlugin->GetViewRay(x, y, afStart, afEnd, -1, -1)) return 0;
        const CVector start{afStart[0], afStart[1], afStart[2]};
        // The plug-in gives two points on the ray, so their difference is the direction; it is not
        // brought to unit length as ViewRay's is.
        const CVector d{afEnd[0] - afStart[0], afEnd[1] - afStart[1], afEnd[2] - afStart[2]};
        return IntersectRayPolygon(start, d, nCount, pVertices, point) ? 1 : 0;
    }
    if (!ViewRay(x, y, vEye, vDirection)) return 0;
    return IntersectRayPolygon(vEye, vDirection, nCount, pVertices, point) ? 1 : 0;
}

// Looks straight down from a point in the room, with no ray, for the highest group whose ground
// rectangle holds it. pick.nIndex is left as it was, and pick.point is the point that was asked
// for.
int CScene::FindGroupUnderPoint(const CVector& point, CScenePickResult& pick,
                                const void* pExclude) {
    const int32_t x = int32_t(point.x), z = int32_t(point.z);
    CPolyGroup* pBest = nullptr;
    for (const SceneClient& client : m_clients) {
        if (client.kind != kPickGroup || !client.owner || client.owner == pExclude) continue;
        auto* pGroup = static_cast<CPolyGroup*>(const_cast<void*>(client.owner));
        if (pGroup->m_nKind < kGroupThing && pGroup->m_bNoHeight) continue;
        const int32_t* rc = pGroup->m_rcGround;
        // The order is least x, least z, greatest x, greatest z, and all four edges count as
        // inside, unlike the screen rectangles above.
        if (x < rc[0] || x > rc[2] || z < rc[1] || z > rc[3]) continue;
        const float fHeight = pGroup->m_Placement.m_vPosition.y;
        // The group must stand strictly below the point and above -10. For a point at y = 80 and
        // groups at 0, 75 and 80, the one at 80 is skipped here and the one at 75 wins over the
        // one at 0.
        if (fHeight >= point.y || fHeight <= -10.0f) continue;
        if (pBest && fHeight <= pBest->m_Placement.m_vPosition.y) continue;
        pBest = pGroup;
    }
    if (!pBest) return 0;
    pick.nKind = kPickGroup;
    pick.pObject = pBest;
    pick.point = point;
    return 1;
}

// Returns 1 in all cases; an empty text is how a caller learns that nothing was picked. The fields
// are kind, x, y, z, index and then a name for actors and groups or a number for the rest.
// snprintf cuts a text that is too long and still ends it with a zero.
int CScene::DescribePointAt(int32_t x, int32_t y, char* pszText, size_t nLength) {
    if (!pszText || nLength == 0) return 1;
    pszText[0] = '\0';
    CScenePickResult pick;
    if (!PickPoint(x, y, pick, nullptr, 0)) return 1;
    const double px = pick.point.x, py = pick.point.y, pz = pick.point.z;
    if (pick.nKind == kPickActor || pick.nKind == kPickGroup) {
        std::string strName = "???";
        if (pick.pObject && pick.nKind == kPickActor)
            strName = ActorsPort()->ActorQualifiedName(static_cast<CActor*>(pick.pObject));
        else if (pick.pObject)
            strName = static_cast<CPolyGroup*>(pick.pObject)->GetName();
        std::snprintf(pszText, nLength, "%d|%.2f|%.2f|%.2f|%d|%s", int(pick.nKind), px, py, pz,
                      int(pick.nIndex), strName.c_str());
        return 1;
    }
    // A wall feature names the wall it hangs on.
    int32_t nUnique = 0;
    if (pick.pObject && pick.nKind == kPickFeature) {
        const CWall* pWall = static_cast<CProp*>(pick.pObject)->m_pWall;
        nUnique = pWall ? pWall->GetUniqueId() : 0;
    } else if (pick.pObject) {
        // What remains are walls, floors and ceilings. The pointer comes out of a void*, so this
        // cast holds only while CRoomSurface lies at the very start of those objects.
        nUnique = static_cast<CRoomSurface*>(pick.pObject)->GetUniqueId();
    }
    std::snprintf(pszText, nLength, "%d|%.2f|%.2f|%.2f|%d|%d", int(pick.nKind), px, py, pz,
                  int(pick.nIndex), int(nUnique));
    return 1;
}
