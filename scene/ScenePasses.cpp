// The back and fore passes of a software frame: the panorama or plain colour, then the walks
// through the polygon buffers with their region, portal, section and bounds markers.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <exception>
#include <numbers>

#include "base/errors/LogFile.h"
#include "base/image/Dib.h"
#include "base/image/ImageConv.h"
#include "base/ports/ScenePort.h"
#include "geometry/AngleTables.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/raster/ShadeTables.h"

namespace {

constexpr uint32_t kOutlineColour = 10;

// The program-wide palette of plain background colours: entries as blue, green, red, unused,
// the form the view keeps them in.
// A plain background index names an entry of the program-wide palette (blue, green, red).
uint16_t PaletteColour565(int32_t nIndex) {
    // The mask wraps the index into 0..255, so 261 reads entry 5.
    const CColorEntry& e = g_PaletteTable[size_t(nIndex & 0xFF)];
    uint32_t b = e[0], g = e[1], r = e[2];
    // Red keeps its top five bits, green six and blue five: red 255, green 128, blue 8 gives
    // 0xF800 | 0x0400 | 0x0001 = 0xFC01.
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

void FillFrame(CSoftRenderer& r, uint16_t nColour) {
    if (!r.HasTarget()) return;
    for (int32_t y = 0; y < r.m_nHeight; ++y) {
        uint8_t* pRow = r.m_pBits + size_t(y) * size_t(r.m_nStride);
        for (int32_t x = 0; x < r.m_nWidth; ++x) dib::Put16(pRow + 2 * x, nColour);
    }
}

// Serves the trace of a failed polygon, where the slot number may itself be the trouble; a number
// out of range or a missing manager gives an empty name instead of a second failure.
const char* TexName(int32_t nSlot) {
    CTexMan* pMan = TheTexMan();
    if (!pMan || nSlot < 0 || nSlot >= ScenePort()->TexSlotCount()) return "";
    return pMan->Name(nSlot);
}

void GrowRect(RasterRect& into, const RasterRect& r) {
    if (r.nMinX == kRasterNothingDrawn) return;
    into.nMinX = std::min(into.nMinX, r.nMinX);
    into.nMaxY = std::max(into.nMaxY, r.nMaxY);
    into.nMaxX = std::max(into.nMaxX, r.nMaxX);
    into.nMinY = std::min(into.nMinY, r.nMinY);
}

// Every side starts at the wrong extreme, so the first rectangle passed to GrowRect replaces all
// four. A nMinX still at INT_MAX tells WalkBuffer that nothing was drawn.
constexpr RasterRect kOpenRect{INT_MAX, INT_MIN, INT_MIN, INT_MAX};

// Whether the textured or colour face is drawable at all.
bool FaceWanted(const ScenePolygon& face) {
    if (face.nFlags & kScenePolyHidden) return false;
    return (face.nFlags & kScenePolyTextured) || face.nTexOrColor >= 0;
}

}  // namespace

// Raster coordinates start at the centre with y upwards and include their last pixel; window
// coordinates start at the top left and end one past it. At 640 by 480, -310, 219, -291, 200 (min
// x, max y, max x, min y) becomes left 10, top 20, right 30, bottom 40, and WindowToRaster turns
// it back.
CViewRect RasterToWindow(const RasterRect& rect, int32_t nWidth, int32_t nHeight) {
    const int32_t nHalfW = nWidth / 2, nHalfH = nHeight / 2;
    return CViewRect{rect.nMinX + nHalfW, nHalfH - 1 - rect.nMaxY, rect.nMaxX + nHalfW + 1,
                     nHalfH - rect.nMinY};
}

RasterRect WindowToRaster(const CViewRect& rect, int32_t nWidth, int32_t nHeight) {
    const int32_t nHalfW = nWidth / 2, nHalfH = nHeight / 2;
    return RasterRect{rect.nLeft - nHalfW, nHalfH - 1 - rect.nTop, rect.nRight - 1 - nHalfW,
                      nHalfH - rect.nBottom};
}

// With a view, visibility is one bit per region: region 10 is bit 2 of byte 1. Without one it is
// judged from the owner's region, where a negative owner region means that everything is seen. The
// owner's own region is visible even when no room is there to ask.
bool CScene::RegionVisible(const SceneView* pView, int32_t nRegion) const {
    if (pView) {
        if (nRegion < 0 || nRegion >= 256) return false;
        return (pView->m_abRegions[nRegion / 8] >> (nRegion % 8)) & 1;
    }
    const int32_t nOwner = SceneState().nOwnerRegion;
    if (nOwner < 0) return true;
    if (nRegion == nOwner) return true;
    if (!m_pRoom || nOwner >= int32_t(m_pRoom->m_pRegions.size())) return false;
    return m_pRoom->m_pRegions[size_t(nOwner)].SeesRegion(nRegion) != 0;
}

// The frame counter advances even when no software rasteriser exists. The background must come
// before the polygons, which are drawn over it without a depth test. A negative plain colour
// leaves the target's old pixels in place.
void CScene::RenderBack(const SceneView* pView) {
    ++SceneState().nFrameCounter;
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer) return;
    if (!m_pPanPixels) {
        if (m_nPlainColour == 0) FillFrame(*pRenderer, 0);
        else if (m_nPlainColour > 0) FillFrame(*pRenderer, PaletteColour565(m_nPlainColour));
    } else {
        DrawPanorama(pView);
    }
    if (m_bNoBackPolygons || PolyCount(kBackBuffer) == 0) return;
    WalkBuffer(kBackBuffer, pView);
}

void CScene::DrawPanorama(const SceneView* pView) {
    CSoftRenderer& r = *TheSoftRenderer();
    if (pView && m_nCameraKind == 1) {
        FillFrame(r, 0);
        return;
    }
    // A first entry of -1 means the panorama is not tied to regions; otherwise one visible region
    // of the list is enough, and the first -1 ends it. Missing visibility information suppresses
    // the panorama here, whereas WalkBuffer draws its region groups in that case.
    if (m_pRoom && m_pRoom->m_anPanRegions[0] != -1) {
        if (!HasVisibilityInfo(pView)) return;
        bool bSeen = false;
        for (int32_t n : m_pRoom->m_anPanRegions) {
            if (n == -1) break;
            if (RegionVisible(pView, n)) bSeen = true;
        }
        if (!bSeen) return;
    }
    if (!r.HasTarget()) return;
    const int32_t nViewW = r.m_nWidth, nViewH = r.m_nHeight;
    int32_t x = 0, y = 0;
    if (!m_bPanoramaFixed) {
        double dYaw = 0.0, dPitch = 0.0;
        CVector vEye, vTarget, vUp;
        GetView(vEye, vTarget, vUp);
        const double dx = double(vEye.x) - vTarget.x, dy = double(vEye.y) - vTarget.y,
                     dz = double(vEye.z) - vTarget.z;
        dYaw = dz == 0.0 ? std::numbers::pi / 2 : std::atan2(dx, dz);
        const double dLen = std::sqrt(dx * dx + dy * dy + dz * dz);
        dPitch = std::numbers::pi - FastACos(dLen > 0.0 ? dy / dLen : 0.0);
        // The column falls as the yaw grows: with a panorama 1024 wide, a yaw of pi gives column
        // 0, pi / 2 gives 256 and 0 gives 512.
        x = int32_t(std::trunc(m_nPanWidth * (dYaw - std::numbers::pi) / (-2 * std::numbers::pi)));
        y = m_nPanOffset + (m_nPanHeight - nViewH) / 2 +
            int32_t(std::trunc((dPitch / (std::numbers::pi / 2) - 0.5) * 400.0));
        // The lower bound has to be applied last. A panorama of 400 rows in a view of 480 makes
        // the first limit -80, and the second brings the row back to 0.
        y = std::min(y, m_nPanHeight - nViewH);
        y = std::max(y, 0);
    }
    try {
        uint8_t* pSrc = const_cast<uint8_t*>(m_pPanPixels);
        // A panorama shorter than the view is copied with its own height, since asking for the
        // view's height would read past its last row.
        if (m_nPanHeight < nViewH)
            DIBCopyRect16Padded(r.m_pBits, nViewW, nViewH, 0, 0, pSrc, m_nPanWidth, m_nPanHeight,
                                x, 0, nViewW, m_nPanHeight);
        else
            DIBCopyRect16Padded(r.m_pBits, nViewW, nViewH, 0, 0, pSrc, m_nPanWidth, m_nPanHeight,
                                x, y, nViewW, nViewH);
    } catch (const std::exception&) {
        // The frame goes on without its panorama.
    }
}

// Encloses four projected corners, so pCorners must hold four. Callers have to test nLeft: INT_MAX
// means there is no usable rectangle, and the other sides may then hold values from corners
// handled before the failure.
void CScene::CustomPolygonRect(CViewRect& rect, const float (*pCorners)[3]) const {
    rect = CViewRect{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    const CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer) {
        rect.nLeft = INT_MAX;
        return;
    }
    const CSoftRenderer& r = *pRenderer;
    const int32_t nHalfW = r.m_nWidth / 2, nHalfH = r.m_nHeight / 2;
    for (int k = 0; k < 4; ++k) {
        float ex, ey, ez, ew, px, py, pz, pw;
        if (const CRendererExports* pPlugin = RendererPlugin()) {
            pPlugin->Transform(pCorners[k][0], pCorners[k][1], pCorners[k][2], 1.0f, &ex, &ey,
                               &ez, &ew);
            pPlugin->Project(ex, ey, ez, ew, &px, &py, &pz, &pw);
        } else {
            r.TransformPoint(pCorners[k][0], pCorners[k][1], pCorners[k][2], 1.0f, ex, ey, ez,
                             ew);
            r.ProjectPoint(ex, ey, ez, ew, px, py, pz, pw);
        }
        // A w close to zero would make the division blow up; the huge factor instead throws a
        // coordinate of ordinary size out of the range tested below.
        const double dScale = std::fabs(pw) <= 0.001f ? double(FLT_MAX) : 1.0 / pw;
        const double sx = std::trunc(px * dScale), sy = std::trunc(py * dScale);
        // One failing corner voids the whole rectangle. The range tests are written as negated
        // comparisons so that a NaN fails them too, before the conversion to int32_t.
        if (-pw > pz || !(sx >= -1000.0 && sx <= 1000.0) || !(sy >= -1000.0 && sy <= 1000.0)) {
            rect.nLeft = INT_MAX;
            return;
        }
        const int32_t x = int32_t(sx) + nHalfW, y = nHalfH - int32_t(sy);
        rect.nLeft = std::min(rect.nLeft, x);
        rect.nTop = std::min(rect.nTop, y);
        rect.nRight = std::max(rect.nRight, x);
        rect.nBottom = std::max(rect.nBottom, y);
    }
}

// Has to follow RenderBack in a frame, because the back pass ignores depth and would paint over
// these polygons.
void CScene::RenderFore(const SceneView* pView, bool /*bFull*/) {
    if (SceneState().bInArcRoom || PolyCount(kForeBuffer) == 0) return;
    WalkBuffer(kForeBuffer, pView);
}

// One walk serves both buffers; the back pass draws without depth test and pattern and knows
// sections and bounds owners, the fore pass tests depth, uses the faces' transparency and
// switches culling by its markers.
void CScene::WalkBuffer(int32_t nBuffer, const SceneView* pView) {
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer) return;
    CSoftRenderer& r = *pRenderer;
    const bool bBack = nBuffer == kBackBuffer;
    const char* pszTrace = bBack ? "F BackPoly" : "F Poly";
    ScenePolygon* pRecords = Buffer(nBuffer).Records();
    const int32_t nCount = PolyCount(nBuffer);

    // Clip and cull are switches on the shared rasteriser and may still hold what an earlier walk
    // left. Together with the owner and section below they carry meaning from marker to marker, so
    // the records depend on their order.
    r.m_nCull = 0;
    r.m_nClip = 1;
    CProp* pOwner = nullptr;
    RasterRect ownerRect = kOpenRect;
    CRoomSurface* pSection = nullptr;

    // Moves the index to the group's last record, and the loop's own increment then leaves it: an
    // opener at 10 with length 4 sets 14, and the walk goes on at 15. A negative length counts as
    // 0, so the walk cannot run backwards. Forgetting the section also ends the wall and ceiling
    // tests for its later groups.
    auto skipGroup = [&](int32_t& i, const ScenePolygon& rec) {
        i += std::max(rec.nTexOrColor, 0);
        if (pSection) pSection->m_bCulled = 1;
        pSection = nullptr;
    };

    for (int32_t i = 0; i < nCount; ++i) {
        ScenePolygon& rec = pRecords[i];
        const int32_t nMark = rec.nVertices;
        if (nMark == kMarkRegionBegin) {
            bool bDraw = false;
            // With a view and camera kind 1, a group inside a ceiling section is drawn whatever
            // its regions say.
            if (bBack && pView && m_nCameraKind == 1 && pSection)
                bDraw = pSection->m_nType == kSurfaceCeiling;
            if (!bDraw) {
                int32_t anRegion[5];
                PayloadRegions(rec, anRegion);
                if (!HasVisibilityInfo(pView)) bDraw = true;
                for (int32_t n : anRegion)
                    if (n != -1 && RegionVisible(pView, n)) bDraw = true;
            }
            if (!bDraw) skipGroup(i, rec);
            continue;
        }
        if (nMark == kMarkPortalBegin) {
            // Class 0 drops the group, class 2 draws it with clipping off, and any other class
            // leaves clipping on.
            int nClass = r.ClassifyPoints(4, &rec.afPoints[0][0]);
            if (nClass == 0) {
                skipGroup(i, rec);
                continue;
            }
            if (bBack && pSection) {
                bool bSkip = false;
                if (pSection->m_nType == kSurfaceWall && r.IsBackFacing(&rec.afPoints[0][0]))
                    bSkip = true;
                // For camera kind 2 a ceiling whose first corner lies below the eye is dropped: a
                // corner at height 3 with the eye at 5 is skipped.
                if (m_nCameraKind == 2 && pSection->m_nType == kSurfaceCeiling) {
                    CVector vEye, vTarget, vUp;
                    GetView(vEye, vTarget, vUp);
                    if (rec.afPoints[0][1] < vEye.y) bSkip = true;
                }
                if (bSkip) {
                    skipGroup(i, rec);
                    continue;
                }
            }
            // Switched off only after the last possible skip, so a dropped group cannot leave
            // clipping off for the records behind it.
            if (nClass == 2) r.m_nClip = 0;
            continue;
        }
        if (nMark == kMarkPortalEnd) {
            r.m_nClip = 1;
            continue;
        }
        if (!bBack && nMark == kMarkCullOn) {
            r.m_nCull = 1;
            continue;
        }
        if (!bBack && nMark == kMarkCullOff) {
            r.m_nCull = 0;
            continue;
        }
        if (nMark == kMarkBoundsOpen) {
            pOwner = static_cast<CProp*>(const_cast<void*>(PayloadObject(rec)));
            ownerRect = kOpenRect;
            continue;
        }
        // When none of the owner's polygons reached the screen, m_rcScreen keeps its earlier
        // value.
        if (nMark == kMarkBoundsClose) {
            // A scissored walk skips polygons, so its bounds would be too small.
            if (pOwner && ownerRect.nMinX != INT_MAX && r.m_scissor.empty())
                pOwner->m_rcScreen = RasterToWindow(ownerRect, r.m_nWidth, r.m_nHeight);
            pOwner = nullptr;
            continue;
        }
        if (nMark == kMarkSectionOpen) {
            pSection = static_cast<CRoomSurface*>(const_cast<void*>(PayloadObject(rec)));
            // Cleared at each opener and set by skipGroup, so after the walk the flag tells
            // whether a group was dropped while this section was open.
            if (pSection) pSection->m_bCulled = 0;
            continue;
        }
        if (nMark == kMarkSectionClose) {
            pSection = nullptr;
            continue;
        }
        // Draws nothing; the record exists to update its object's screen rectangle. The test has
        // to stand before the one for negative counts, which would swallow it.
        if (nMark <= kMarkCustomBase) {
            if (auto* pFeature = static_cast<CProp*>(const_cast<void*>(PayloadObject(rec))))
                CustomPolygonRect(pFeature->m_rcScreen, rec.afPoints);
            continue;
        }
        // Catches the markers this pass does not handle, such as the cull switches in the back
        // buffer, so that a negative count never reaches the drawing calls.
        if (nMark < 0) continue;

        if (!FaceWanted(rec)) continue;
        const int32_t nTransparency = rec.nTransparency;
        // Also keeps the pattern index below from becoming -1. In the fore pass 1 to 99 select
        // patterns 0 to 98, so 50 takes entry 49, while 100 draws solid.
        if (!bBack && nTransparency <= 0) continue;
        const uint32_t* pPattern =
            (!bBack && nTransparency < 100) ? OpacityPatterns[nTransparency - 1] : nullptr;
        const int nDepth = bBack ? 0 : 1;
        const bool bTextured = rec.nFlags & kScenePolyTextured;
        try {
            if (bTextured) {
                CTexSlot slot;
                if (!ScenePort()->TexSlot(rec.nTexOrColor, slot) || !slot.m_pPixels) continue;
                r.m_pTexBits = slot.m_pPixels;
                r.m_nTexStride = slot.m_nStride;
                r.m_nTexWidth = slot.m_nWidth;
                r.m_nTexHeight = slot.m_nHeight;
                const bool bFShorten = rec.nFlags & kScenePolyFShorten;
                const bool bTransp = rec.nFlags & kScenePolyTransp;
                const float* pUV = &rec.afUV[0][0];
                // Keyed faces with foreshortening go to DrawTexturedPolygon, and only opaque ones
                // to DrawPerspectivePolygon. The second transparency flag counts only beside the
                // first and without foreshortening; it then picks a different mode in each pass.
                if (bFShorten && bTransp)
                    r.DrawTexturedPolygon(rec.nVertices, &rec.afPoints[0][0], pUV, kTexKeyed,
                                          nDepth, pPattern);
                else if (bFShorten)
                    r.DrawPerspectivePolygon(rec.nVertices, &rec.afPoints[0][0], pUV, kTexOpaque,
                                             nDepth, pPattern);
                else {
                    int32_t nMode = kTexOpaque;
                    if (bTransp && (rec.nFlags & kScenePolyTransp2))
                        nMode = bBack ? kTexKeyedDepthShade : kTexKeyedSecond;
                    else if (bTransp)
                        nMode = kTexKeyed;
                    r.DrawTexturedPolygon(rec.nVertices, &rec.afPoints[0][0], pUV, nMode, nDepth,
                                          pPattern);
                }
            } else {
                // Shading has to come before the draw, which takes its colour from the record; 31
                // is the top of the brightness range and needs none.
                if (rec.nBrightness != 31) ShadeFaceColour(rec);
                r.DrawFlatPolygon(rec.nVertices, &rec.afPoints[0][0], uint32_t(rec.nTexOrColor),
                                  nDepth, pPattern);
                if (rec.nFlags & kScenePolyOutlined)
                    r.DrawPolygonOutline(rec.nVertices, &rec.afPoints[0][0], kOutlineColour);
            }
        } catch (const std::exception&) {
            if (bTextured)
                DebugLogF("%s %d (%d, '%s')\n", pszTrace, int(i), int(rec.nTexOrColor),
                          TexName(rec.nTexOrColor));
            else
                DebugLogF("%s %d\n", pszTrace, int(i));
            // A failed polygon is traced and left out of the owner's bounds, because m_report may
            // still describe an earlier draw.
            continue;
        }
        if (pOwner) GrowRect(ownerRect, r.m_report);
    }
    // A buffer may end inside an open portal group, so clipping is switched on again for whoever
    // uses the rasteriser next.
    r.m_nClip = 1;
}
