// The chunk and sprite passes of a software frame: what of the movable objects the viewer can
// see is drawn with depth test, and each client drawn learns its window rectangle and depth
// range, which the next incremental frame restores and redraws.
#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <exception>

#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/SpacesPort.h"
#include "rooms/PolyGroup.h"
#include "scene/Scene.h"
#include "scene/raster/Blit16.h"
#include "scene/raster/ShadeTables.h"

namespace {

// Used for outlines on chunks whose client is of kind 1; the other kinds, 12 included, take the
// value below.
constexpr uint32_t kActorOutline = 254;
constexpr uint32_t kOtherOutline = 0;

struct CFaceTexture {
    const uint8_t* pBits = nullptr;
    int32_t nStride = 0, nWidth = 0, nHeight = 0;
};

// Has no substitute texture: a slot without pixels gives false, and the caller picks another
// texture or drops the face.
bool SlotPixels(int32_t nSlot, CFaceTexture& out) {
    CTexSlot slot;
    if (!ScenePort()->TexSlot(nSlot, slot) || !slot.m_pPixels) return false;
    out = {slot.m_pPixels, slot.m_nStride, slot.m_nWidth, slot.m_nHeight};
    return true;
}

// These kinds are checked through the actors port when visibility information exists. Without it,
// RenderChunks asks the port about kind 1 alone.
bool IsActorKind(int32_t nKind) { return nKind == 1 || nKind == 12; }

constexpr uint32_t kBoxColour = 255;
// Sets the whole box apart from the part boxes when both are shown; alone it uses the normal box
// colour.
constexpr uint32_t kWholeBoxUnderParts = 249;
constexpr uint32_t kPartBoxFlag = 0x20;
constexpr uint32_t kWholeBoxFlag = 0x10;

// The two four-cornered outlines of the top and bottom faces and the four edges between them.
void DrawBoxFrame(CSoftRenderer& r, const std::array<CVector, 8>& corners, uint32_t nColour) {
    // Corners 0 to 3 must run round one face and 4 to 7 round the other in the same order, since
    // corner k is joined to k + 4. That makes 4 + 4 + 4 = 12 edges.
    float af[8][3];
    for (size_t k = 0; k < 8; ++k) {
        af[k][0] = corners[k].x;
        af[k][1] = corners[k].y;
        af[k][2] = corners[k].z;
    }
    r.DrawClosedPolyline(4, &af[0][0], nColour, 1);
    r.DrawClosedPolyline(4, &af[4][0], nColour, 1);
    for (size_t k = 0; k < 4; ++k) {
        const float afEdge[2][3] = {{af[k][0], af[k][1], af[k][2]},
                                    {af[k + 4][0], af[k + 4][1], af[k + 4][2]}};
        r.DrawPolyline(2, &afEdge[0][0], nColour, 1);
    }
}

}  // namespace

// The value -2 means not looked up yet. The first call stores the slot found, with a reference
// added, or 0 when there is none, so later calls neither search again nor add further references.
int32_t CScene::PackTexture() {
    if (m_nPackTex == -2) {
        int32_t n = ScenePort()->FindTex("PACK");
        if (n >= 0) ScenePort()->AddTexRef(n);
        m_nPackTex = n >= 0 ? n : 0;
    }
    return m_nPackTex;
}

// Draws the chunks in slot order. A chunk passes the dirty test, then visibility, then its faces
// are drawn one by one while their rectangles and depths are gathered for its client. Renderer
// switches are set anew for each chunk because the previous one may have changed them.
void CScene::RenderChunks(const SceneView* pView, bool bFull) {
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer) return;
    CSoftRenderer& r = *pRenderer;
    CSceneState& state = SceneState();
    int32_t nChunk = 0;
    // This outer block catches what fails outside the drawing of a face and ends the pass;
    // failures within a face are caught further down and cost only that face.
    try {
        for (nChunk = 0; nChunk < ChunkSlots(); ++nChunk) {
            FPolyChunk* pChunk = m_chunks[size_t(nChunk)].get();
            if (!pChunk) continue;
            SceneClient* pClient = Client(pChunk->Client());
            // 1. only dirty clients unless the whole depth buffer was cleared
            if (!state.bDepthCleared && (!pClient || pClient->dirty != 1)) continue;
            // Cleared before the visibility tests, so a client that turns out to be culled is no
            // longer dirty either. A pass that isn't full leaves the flag standing.
            if (pClient && bFull) pClient->dirty = 0;
            const int32_t nClient = pChunk->Client();
            // Clients marked in m_touchOnly are redrawn inside the restored box alone. The index
            // is checked first, so a chunk without a client, or one beyond the table, is drawn
            // without this limit.
            r.m_bScissorBox = m_bRestoredBox && nClient >= 0 &&
                              size_t(nClient) < m_touchOnly.size() && m_touchOnly[size_t(nClient)];
            r.m_scissorBox = m_restoredBox;

            // 2. the chunk's switches and a fresh rectangle
            r.m_nClip = 1;
            r.m_nCull = (pChunk->Flags() & kChunkCull) ? 1 : 0;
            const bool bChunkOutline = pChunk->Flags() & kChunkOutlined;
            const void* pOwner = pClient ? pClient->owner : nullptr;
            const int32_t nKind = pClient ? pClient->kind : 0;
            // INT_MAX in left marks a client with nothing on screen. It is set before the tests
            // below, so every early exit from them leaves that mark in place.
            if (pClient) pClient->left = INT_MAX;
            // Minima start at the largest value and maxima at the smallest, so the first face
            // drawn sets all four. The depth range below starts inverted for the same reason.
            RasterRect rect{INT_MAX, INT_MIN, INT_MIN, INT_MAX};
            uint32_t nLow = 0xFFFF, nHigh = 0;
            const uint32_t nOutline = nKind == 1 ? kActorOutline : kOtherOutline;

            // 3. visibility
            if (pOwner && HasVisibilityInfo(pView)) {
                if (IsActorKind(nKind)) {
                    CActorDrawState actor;
                    const bool bKnown = ActorsPort()->ActorDrawState(pOwner, actor);
                    // In the arc room an actor is drawn only if the port knows it and reports
                    // m_bOwner. Elsewhere an actor unknown to the port skips these tests and is
                    // drawn.
                    if (state.bInArcRoom && !(bKnown && actor.m_bOwner)) continue;
                    if (bKnown && (actor.m_bHidden || !actor.m_bHasInstance)) continue;
                    // Region -1 stands for no region and is not tested. An actor whose region is
                    // out of view also loses its balloon, which would otherwise be left without
                    // its speaker.
                    if (bKnown && actor.m_nRegion != -1 &&
                        !RegionVisible(pView, actor.m_nRegion)) {
                        ActorsPort()->DeleteActorBalloon(pOwner);
                        continue;
                    }
                } else if (nKind == 2) {
                    if (state.bInArcRoom) continue;
                    auto* pGroup = static_cast<CPolyGroup*>(const_cast<void*>(pOwner));
                    // Reset first, so that the flag tells of this pass. A group without a region
                    // is left out below without being marked as culled.
                    pGroup->m_bCulled = 0;
                    if (pGroup->m_nRegion == -1) continue;
                    if (!RegionVisible(pView, pGroup->m_nRegion)) {
                        pGroup->m_bCulled = 1;
                        continue;
                    }
                    // FLT_MAX in the minimum means the box holds no extent yet; the group is then
                    // drawn with clipping on and without the box test.
                    if (pGroup->m_vMin.x != FLT_MAX) {
                        const float afBox[6] = {pGroup->m_vMin.x, pGroup->m_vMin.y,
                                                pGroup->m_vMin.z, pGroup->m_vMax.x,
                                                pGroup->m_vMax.y, pGroup->m_vMax.z};
                        int32_t nDepth = 0;
                        const int nClass = r.ClassifyBox(afBox, nDepth);
                        if (nClass == 0) {
                            pGroup->m_bCulled = 1;
                            continue;
                        }
                        // Class 2 lets the faces go through without clipping. This holds for the
                        // current chunk, as the next one switches clipping on again.
                        if (nClass == 2) r.m_nClip = 0;
                    }
                }
            } else {
                // Reached without an owner or without visibility information: regions and boxes
                // are not tested here, but hidden actors of kind 1 and those without an instance
                // are still left out.
                if (state.bInArcRoom) continue;
                if (nKind == 1 && pOwner) {
                    CActorDrawState actor;
                    if (ActorsPort()->ActorDrawState(pOwner, actor) &&
                        (actor.m_bHidden || !actor.m_bHasInstance))
                        continue;
                }
            }

            // 4. the faces
            for (int32_t f = 0; f < pChunk->FaceCount(); ++f) {
                ScenePolygon& face = pChunk->Face(f);
                const bool bTextured = face.nFlags & kScenePolyTextured;
                if (face.nVertices < 3 || (face.nFlags & kScenePolyHidden)) continue;
                if (!bTextured && face.nTexOrColor < 0) continue;
                // Rejecting zero and below keeps the pattern index at 0 or more: 1 uses pattern 0,
                // 99 uses pattern 98, and from 100 on there is no pattern.
                if (face.nTransparency <= 0) continue;
                const uint32_t* pPattern =
                    face.nTransparency < 100 ? OpacityPatterns[face.nTransparency - 1] : nullptr;
                const float* pCorners = &face.afPoints[0][0];
                try {
                    if (bTextured) {
                        CFaceTexture tex;
                        const int32_t nValue = face.nTexOrColor;
                        if (nValue >= 0) {
                            if (!SlotPixels(nValue, tex)) continue;
                        } else if (nValue <= -100 && nValue >= -106) {
                            COwnerPicture picture;
                            // If the owner has no such picture, or one without pixels, the PACK
                            // texture stands in, so the face still appears. The -200 range below
                            // has no such substitute and drops the face.
                            if (pOwner && SpacesPort()->OwnerPicture(pOwner, nValue, picture) &&
                                picture.m_pPixels)
                                tex = {picture.m_pPixels, picture.m_nStride, picture.m_nWidth,
                                       picture.m_nHeight};
                            else if (!SlotPixels(PackTexture(), tex))
                                continue;
                        } else if (nValue <= -200 && nValue >= -206) {
                            COwnerPicture picture;
                            if (!pOwner || !SpacesPort()->OwnerPicture(pOwner, nValue, picture) ||
                                !SlotPixels(picture.m_nTexture, tex))
                                continue;
                        } else {
                            continue;
                        }
                        // The draw calls take the texture from these renderer fields, so all four
                        // must be set before either of them.
                        r.m_pTexBits = tex.pBits;
                        r.m_nTexStride = tex.nStride;
                        r.m_nTexWidth = tex.nWidth;
                        r.m_nTexHeight = tex.nHeight;
                        const bool bFShorten = face.nFlags & kScenePolyFShorten;
                        const bool bTransp = face.nFlags & kScenePolyTransp;
                        const float* pUV = &face.afUV[0][0];
                        // The colour key wins over foreshortening: a face with both flags is drawn
                        // by the plain textured call, and only an opaque one gets the perspective
                        // call.
                        if (bFShorten && bTransp)
                            r.DrawTexturedPolygon(face.nVertices, pCorners, pUV, kTexKeyed, 1,
                                                  pPattern);
                        else if (bFShorten)
                            r.DrawPerspectivePolygon(face.nVertices, pCorners, pUV, kTexOpaque, 1,
                                                     pPattern);
                        else
                            r.DrawTexturedPolygon(face.nVertices, pCorners, pUV,
                                                  bTransp ? kTexKeyed : kTexOpaque, 1, pPattern);
                    } else {
                        // Changes the face itself, but sets its brightness to 31, so drawing it
                        // again in later frames does not darken it further.
                        ShadeFaceColour(face);
                        r.DrawFlatPolygon(face.nVertices, pCorners, uint32_t(face.nTexOrColor), 1,
                                          pPattern);
                    }
                    if (bChunkOutline || (face.nFlags & kScenePolyOutlined))
                        r.DrawPolygonOutline(face.nVertices, pCorners, nOutline);
                } catch (const std::exception&) {
                    DebugLogF("Couldn't draw chunk %d polygon %d\n", int(nChunk), int(f));
                    continue;
                }
                // Faces that touched no pixel must not widen the rectangle. Depths are kept by
                // their upper 16 bits, for example 0x12345678 as 0x1234, to fit the client's
                // 16-bit fields.
                if (pOwner && r.m_report.nMinX != kRasterNothingDrawn) {
                    rect.nMinX = std::min(rect.nMinX, r.m_report.nMinX);
                    rect.nMaxY = std::max(rect.nMaxY, r.m_report.nMaxY);
                    rect.nMaxX = std::max(rect.nMaxX, r.m_report.nMaxX);
                    rect.nMinY = std::min(rect.nMinY, r.m_report.nMinY);
                    nLow = std::min(nLow, r.m_nDepthLow >> 16);
                    nHigh = std::max(nHigh, r.m_nDepthHigh >> 16);
                }
            }

            // 5. the client's window rectangle (right and bottom exclusive) and depths
            if (pClient && pOwner && rect.nMinX != INT_MAX) {
                ++state.nChangedClients;
                const CViewRect rc = RasterToWindow(rect, r.m_nWidth, r.m_nHeight);
                pClient->left = rc.nLeft;
                pClient->top = rc.nTop;
                pClient->right = rc.nRight;
                pClient->bottom = rc.nBottom;
                pClient->lowDepth = uint16_t(std::min<uint32_t>(nLow, 0xFFFF));
                pClient->highDepth = uint16_t(std::min<uint32_t>(nHigh, 0xFFFF));
            }
        }
        // Must come before the overlay, or the boxes would be cut to the limit left by the last
        // chunk. It is repeated after the catch for passes that end early.
        r.m_bScissorBox = false;
        // 6.
        if (m_nDisplayFlags & (kWholeBoxFlag | kPartBoxFlag)) RenderBBoxOverlay(pView);
    } catch (const std::exception&) {
        DebugLogText("C RAC\n");
    }
    r.m_bScissorBox = false;
}

void CScene::RenderBBoxOverlay(const SceneView* /*pView*/) {
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer) return;
    CSoftRenderer& r = *pRenderer;
    // The box frames are lines to be seen from either side, so the culling left on by a chunk is
    // switched off.
    r.m_nCull = 0;
    const bool bParts = m_nDisplayFlags & kPartBoxFlag;
    const bool bWhole = m_nDisplayFlags & kWholeBoxFlag;
    for (const CActorBoxes& actor : ActorsPort()->ActorBoxes(m_bRoomCamera)) {
        if (bParts)
            for (const auto& part : actor.m_parts) DrawBoxFrame(r, part, kBoxColour);
        if (bWhole) DrawBoxFrame(r, actor.m_whole, bParts ? kWholeBoxUnderParts : kBoxColour);
    }
}

// Draws the shown sprites as 16-bit pictures straight into the target, so it needs both the pixels
// and the depth buffer. Fixed sprites are copied at window coordinates; the others are projected
// and scaled by the screen distance between their position and a point one sprite height away.
void CScene::RenderSprites(const SceneView* pView, bool bFull) {
    CSceneState& state = SceneState();
    if (state.bInArcRoom) return;
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer || !pRenderer->HasTarget() || !pRenderer->m_pDepth) return;
    CSoftRenderer& r = *pRenderer;
    const int32_t nW = r.m_nWidth, nH = r.m_nHeight;
    auto* pBits = reinterpret_cast<uint16_t*>(r.m_pBits);
    for (CSceneSprite& sprite : m_sprites) {
        // A hidden sprite keeps its record and client; it is only not drawn.
        if (!sprite.InUse() || !sprite.m_nShown) continue;
        SceneClient* pClient = Client(sprite.m_nClient);
        try {
            const bool bScreen = sprite.m_nFlags & kSpriteFixed;
            // 1. region
            if (!bScreen && sprite.m_nRegion >= 0 && !RegionVisible(pView, sprite.m_nRegion))
                continue;
            // 2. dirty
            if (!state.bDepthCleared && (!pClient || pClient->dirty == 0)) continue;
            if (pClient && bFull) pClient->dirty = 0;
            // 3. frame
            const int32_t d = sprite.m_pSet->DirectionForView(sprite.m_vPosition, sprite.m_fFacing);
            CSpriteFrameView frame;
            if (!sprite.m_pSet->GetFrame(frame, d, sprite.m_nPhase) || !frame.pPixels) continue;
            const auto* pSrc = reinterpret_cast<const uint16_t*>(frame.pPixels);

            CViewRect drawn{INT_MAX, 0, 0, 0};
            if (bScreen) {
                // 4. unscaled, in front of everything
                const int32_t x = int32_t(std::lround(sprite.m_vPosition.x));
                const int32_t y = int32_t(std::lround(sprite.m_vPosition.y));
                // Window y counts down from the top, but the blit wants rows from the bottom. With
                // a view 480 high, y = 10 and a 50 high frame, it starts at row 420.
                BlitKeyDepth16(pSrc, frame.nWidth, frame.nHeight, x, nH - y - frame.nHeight,
                               pBits, nW, nH, r.m_pDepth, 0xFFFF);
                drawn = CViewRect{x, y, x + frame.nWidth, y + frame.nHeight};
            } else {
                // 5. projected and scaled to the projected height
                float ex, ey, ez, ew, px, py, pz, pw;
                const CVector& p = sprite.m_vPosition;
                r.TransformPoint(p.x, p.y, p.z, 1.0f, ex, ey, ez, ew);
                r.ProjectPoint(ex, ey, ez, ew, px, py, pz, pw);
                // Tested before the division below, which a w near zero would blow up; points with
                // a depth under -pw are dropped too.
                if (std::fabs(pw) < 0.001f || -pw > pz) continue;
                const double sx = px / pw, sy = py / pw;
                // Written as a negated range so that a NaN fails as well. The limits also keep the
                // later conversions to int in range.
                if (!(sx >= -1000 && sx <= 1000 && sy >= -1000 && sy <= 1000)) continue;
                CVector top = p;
                // Here a negative height is subtracted from z, which raises the top point.
                // Otherwise the top lies along the direction from vTarget to vUp, scaled to the
                // sprite's height. If those two coincide, top stays equal to the position, the
                // height comes out as 0 and the sprite is skipped.
                if (m_nCameraKind == 1 && sprite.m_fHeight < 0) {
                    top.z -= sprite.m_fHeight;
                } else {
                    CVector vEye, vTarget, vUp;
                    GetView(vEye, vTarget, vUp);
                    double ux = double(vUp.x) - vTarget.x, uy = double(vUp.y) - vTarget.y,
                           uz = double(vUp.z) - vTarget.z;
                    const double dLen = std::sqrt(ux * ux + uy * uy + uz * uz);
                    if (dLen > 0) {
                        const double k = sprite.m_fHeight / dLen;
                        top.x += float(ux * k);
                        top.y += float(uy * k);
                        top.z += float(uz * k);
                    }
                }
                float tx, ty, tz, tw, qx, qy, qz, qw;
                r.TransformPoint(top.x, top.y, top.z, 1.0f, tx, ty, tz, tw);
                r.ProjectPoint(tx, ty, tz, tw, qx, qy, qz, qw);
                if (std::fabs(qw) < 0.001f) continue;
                const int32_t nHeight = int32_t(std::lround(std::fabs(qy / qw - sy)));
                if (nHeight <= 0 || frame.nHeight <= 0) continue;
                // The projected height sets one scale for both axes. A 100 by 160 frame projected
                // to 80 gives 0.5, so it is drawn 50 by 80.
                const double dScale = double(nHeight) / frame.nHeight;
                const int32_t nOutW = int32_t(frame.nWidth * dScale);
                const int32_t nOutH = nHeight;
                if (nOutW < 1 || nOutH < 1) continue;
                // Moves from centred coordinates with y up to window coordinates with y down, then
                // back by the scaled hot spot. With a 640 by 480 view, sx = 10, sy = -20, scale
                // 0.5 and hot spot (50,160): x = 10 + 320 - 25 = 305 and y = 240 + 20 - 80 = 180.
                const int32_t x = int32_t(sx) + nW / 2 - int32_t(frame.nHotX * dScale);
                const int32_t y = nH / 2 - int32_t(sy) - int32_t(frame.nHotY * dScale);
                uint16_t nDepth = uint16_t(SpriteDepth(double(pz) / pw));
                if (const SceneClient* pAttached = Client(sprite.m_nAttachedClient))
                    nDepth = uint16_t(std::min<int32_t>(pAttached->highDepth + 3, 0xFFFF));
                BlitScaledKeyDepth16(pSrc, frame.nWidth, frame.nHeight, x, nH - y - nOutH,
                                     pBits, nW, nH, r.m_pDepth, nDepth, nOutW, nOutH);
                drawn = CViewRect{x, y, x + nOutW, y + nOutH};
            }
            // 6. the client's rectangle within the view
            if (pClient) {
                // Blits may reach past the edges, so the rectangle is cut to the view. If nothing
                // remains, left gets the same INT_MAX mark that RenderChunks uses.
                drawn.nLeft = std::max(drawn.nLeft, 0);
                drawn.nTop = std::max(drawn.nTop, 0);
                drawn.nRight = std::min(drawn.nRight, nW);
                drawn.nBottom = std::min(drawn.nBottom, nH);
                if (drawn.nLeft >= drawn.nRight || drawn.nTop >= drawn.nBottom)
                    drawn.nLeft = INT_MAX;
                pClient->left = drawn.nLeft;
                pClient->top = drawn.nTop;
                pClient->right = drawn.nRight;
                pClient->bottom = drawn.nBottom;
                // Both ends get one value, the front depth for a fixed sprite and 0 for a scaled
                // one; the depth used for the scaled blit is not recorded.
                pClient->lowDepth = pClient->highDepth = bScreen ? 0xFFFF : 0;
                ++state.nChangedClients;
            }
        } catch (const std::exception&) {
            // The catch sits inside the loop, so the sprites after a failed one are still drawn.
            DebugLogF("Couldn't render sprite (client idx %d)\n", int(sprite.m_nClient));
        }
    }
}
