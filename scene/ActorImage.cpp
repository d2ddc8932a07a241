// Pictures of one actor drawn away from the room on screen (the studio, the editors, thumbnails
// and snapshots), the part of such a picture under a point, and the rasteriser's state kept
// around them so that the view on screen comes back as it was.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "base/errors/LogFile.h"
#include "base/image/Dib.h"
#include "base/image/DibTools.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/world/SceneTools.h"
#include "geometry/AngleTables.h"
#include "geometry/Matrix.h"
#include "geometry/VectorOps.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/raster/SoftRenderer.h"

namespace {

constexpr double kImageNear = 10.0;
// Also the length factor of the pick ray, so that picking reaches as deep as drawing does.
constexpr double kImageFar = 25000.0;
constexpr double kImageWindowWidth = 12.8;
// Pictures higher than 3/4 of their width get a window reduced in proportion.
constexpr double kImageAspectLimit = 0.75;
constexpr double kImageTargetDistance = 6.0;
// Keeps the eye apart from the target: both lie on one line out of the box, and the eye is this
// much further out.
constexpr float kFaceEyeExtra = 10.0f;

uint16_t StyleColour565(const char* pszName) {
    // Stays 0, and packs to 0, if the port writes nothing for the name.
    uint32_t cr = 0;
    ToolkitPort()->GetStyleColor(pszName, cr);
    return Pack565(uint8_t(cr), uint8_t(cr >> 8), uint8_t(cr >> 16));
}

// Paints the keyed colour flat, or else the preview gradient between two style colours; when these
// are equal a flat fill takes its place.
void FillBackground(uint8_t* pBits, int32_t nWidth, int32_t nHeight, uint32_t nFlags) {
    // DIB rows are padded to four bytes: 3 pixels of 2 bytes take 8, so rows are stepped by the
    // stride and not by the width.
    const size_t nStride = DIBRowBytes(nWidth, 16);
    auto fill = [&](uint16_t nColour) {
        for (int32_t y = 0; y < nHeight; ++y)
            for (int32_t x = 0; x < nWidth; ++x)
                dib::Put16(pBits + nStride * size_t(y) + 2 * size_t(x), nColour);
    };
    if (nFlags & kActorImageKeyed) {
        fill(StyleColour565("TRANSPARENT"));
        return;
    }
    uint32_t crTop = 0, crBottom = 0;
    ToolkitPort()->GetStyleColor("PREVIEWBK0", crTop);
    ToolkitPort()->GetStyleColor("PREVIEWBK1", crBottom);
    if (crTop == crBottom) {
        fill(Pack565(uint8_t(crTop), uint8_t(crTop >> 8), uint8_t(crTop >> 16)));
        return;
    }
    FillGradient16(pBits, nWidth, nHeight, crTop, crBottom);
}

// Takes v by value, so the caller's vector keeps its length.
CVector Scaled(CVector v, float fLength) {
    ScaleToLength(v, fLength);
    return v;
}

CVector Sum(const CVector& a, const CVector& b) {
    CVector out;
    return VecAdd(a, b, out);
}

CVector Difference(const CVector& a, const CVector& b) {
    CVector out;
    return VecSub(a, b, out);
}

// The face view's camera in front of part 0's box, turned about the box's vertical edge.
void FaceCamera(const std::array<CVector, 8>& k, float fAngle, float fDistance, CVector& eye,
                CVector& target, CVector& up) {
    CVector mid;
    // Corners 0 and 5 lie opposite each other on one face and corner 1 joins them, so their middle
    // is the face's centre and the two edges from 1 give its normal.
    VecLerp(k[0], k[5], 0.5, mid);
    CVector e1 = Difference(k[0], k[1]);
    CVector e2 = Difference(k[5], k[1]);
    CVector n;
    VecCross(e1, e2, n);
    target = Sum(mid, Scaled(n, fDistance));
    eye = Sum(mid, Scaled(n, fDistance + kFaceEyeExtra));
    const float fUpLength = e2.Length();
    // A box flat along its vertical edge has no up of its own: the world's, and no turn.
    if (!(fUpLength > 0.0f)) {
        up = Sum(target, CVector{0.0f, 1.0f, 0.0f});
        return;
    }
    CVector unit = Scaled(e2, 1.0f);
    // up is a point one unit from the target, not a direction, which is why it is turned together
    // with the other two below.
    up = Difference(target, unit);
    if (fAngle == 0.0f) return;
    CVector centre;
    VecLerp(k[3], k[4], 0.5, centre);
    CVector axis = Scaled(e2, -1.0f);
    // Eye, target and up turn by one angle about one axis, so the camera moves as a rigid whole
    // round the line through centre.
    RotateAroundAxis(eye, eye, centre, axis, fAngle);
    RotateAroundAxis(target, target, centre, axis, fAngle);
    RotateAroundAxis(up, up, centre, axis, fAngle);
}

}  // namespace

// Turns a pixel into a ray from the eye by undoing the projection's scale and shift and then the
// view's turn. Returns 0 and leaves the outputs alone for a point outside the picture, a missing
// projection or a zero scale. The bounds test also rejects empty sizes, since no x from 0 up is
// below a width of 0. The direction is not of unit length: its part along the view axis is 1, so
// multiplying it by a depth reaches that depth.
int CScene::WindowPointRay(int32_t x, int32_t y, CVector& vOrigin, CVector& vDirection,
                           int32_t nWidth, int32_t nHeight, const CVector& vEye,
                           const CVector& vTarget, const CVector& vUp, const float* pProjection) {
    if (!pProjection || x < 0 || y < 0 || x >= nWidth || y >= nHeight) return 0;
    const double dScaleX = pProjection[0], dScaleY = pProjection[5];
    if (dScaleX == 0.0 || dScaleY == 0.0) return 0;
    const double dx = (x - nWidth / 2 + double(pProjection[8])) / dScaleX;
    // Pixel rows run downwards and the camera's y upwards, hence the reversed difference: in a
    // picture 200 high, y 50 gives +50 before shift and scale.
    const double dy = (nHeight / 2 - y + double(pProjection[9])) / dScaleY;
    CMatrix m;
    LookAtMatrix(vTarget, vEye, vUp, m);
    // The rows are the camera's axes: the inverse turn sums them.
    double d[3];
    // The third row is subtracted because the camera looks along its negative third axis.
    for (int j = 0; j < 3; ++j) d[j] = dx * m.m[j] + dy * m.m[3 + j] - m.m[6 + j];
    vDirection = CVector{float(d[0]), float(d[1]), float(d[2])};
    vOrigin = vEye;
    return 1;
}

// Holds one state at a time: with a state already kept it returns 0 and changes nothing, so
// pictures cannot nest. A successful call has to be followed by RestoreRenderState.
int CScene::SaveRenderState() {
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (m_savedRender || !pRenderer) return 0;
    CSavedRender saved;
    std::memcpy(saved.afView, pRenderer->m_afView, sizeof saved.afView);
    std::memcpy(saved.afProj, pRenderer->m_afProj, sizeof saved.afProj);
    saved.pHeader = pRenderer->m_pHeader;
    saved.pBits = pRenderer->m_pBits;
    saved.nClip = pRenderer->m_nClip;
    saved.nCull = pRenderer->m_nCull;
    // The depth buffer is taken out, not copied, so the screen's depths are set aside while the
    // picture is drawn.
    saved.depth = pRenderer->TakeDepthBuffer();
    m_savedRender = std::move(saved);
    return 1;
}

// Gives back what SaveRenderState kept, has the projection and camera set up again and asks for a
// full frame; returns 0 if nothing is kept.
int CScene::RestoreRenderState() {
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!m_savedRender || !pRenderer) return 0;
    CSavedRender saved = std::move(*m_savedRender);
    // A moved-from optional still counts as set, so it is emptied to let the next save through.
    m_savedRender.reset();
    pRenderer->PutDepthBuffer(std::move(saved.depth));
    if (saved.pHeader) pRenderer->SetTarget(saved.pHeader, saved.pBits, 16);
    else pRenderer->SetTarget(nullptr, nullptr, 0);
    std::memcpy(pRenderer->m_afView, saved.afView, sizeof saved.afView);
    std::memcpy(pRenderer->m_afProj, saved.afProj, sizeof saved.afProj);
    pRenderer->m_nClip = saved.nClip;
    pRenderer->m_nCull = saved.nCull;
    ShellPort()->UpdateProjection();
    ApplyCamera();
    SceneState().bFullFramePending = true;
    SceneState().bRedrawNeeded = true;
    return 1;
}

// Draws the actor into the caller's 16-bit picture over a fresh background. The renderer's state
// is saved, pointed at the picture, and restored on leaving. The eye, target, up and projection
// handed back are what PickActorPart needs to find the part under a point of this picture. On the
// software path 1 is returned even if the actor is unknown and just the background is there.
int CScene::RenderActorToDIB(const CActor* pActor, int32_t nHighlight, const uint8_t* pHeader,
                             uint8_t* pBits, float fHeight, float fAngle, float fDistance,
                             uint32_t nFlags, CVector* pEye, CVector* pTarget, CVector* pUp,
                             float* pProjection) {
    // Only pixels the picture has are written: an empty or other picture draws nothing.
    if (!pHeader || !pBits || DIBBitCount(pHeader) != 16) return 0;
    const int32_t nWidth = DIBWidth(pHeader), nHeight = DIBHeight(pHeader);
    if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxImageSide || nHeight > kMaxImageSide)
        return 0;
    // Comes after the size checks, so they hold for the plug-in too. pProjection is not passed on
    // and stays as the caller had it; picking through the plug-in does not use it either.
    if (const CRendererExports* pPlugin = RendererPlugin())
        return PluginRenderActorToDIB(*pPlugin, pActor, nHighlight, pHeader, pBits, fHeight,
                                      fAngle, fDistance, nFlags, pEye, pTarget, pUp);
    CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer || !SaveRenderState()) return 0;
    struct CRestore {
        CScene& scene;
        // Runs on each way out from here, exceptions included, so the screen's target and matrices
        // come back and no highlight stays on for later chunks.
        ~CRestore() {
            scene.m_nChunkHighlight = 0;
            scene.RestoreRenderState();
        }
    } restore{*this};
    CSoftRenderer& r = *pRenderer;
    try {
        r.SetTarget(pHeader, pBits, 16);
        CActorSceneInfo info;
        const bool bActor = ActorInfo(pActor, info);
        CVector eye, target, up;
        // Without a part box there is nothing to aim at, so the view falls back to the whole
        // actor.
        const bool bFace = (nFlags & kActorImageFace) && !info.m_partCorners.empty();
        if (bFace) {
            FaceCamera(info.m_partCorners.front(), fAngle, fDistance, eye, target, up);
        } else {
            target = CVector{info.m_vPos.x, info.m_fFootOffset - fHeight, info.m_vPos.z};
            double dCos = 0.0;
            const double dSin = FastSinCos(info.m_fHeading, &dCos);
            // The eye stands fDistance away at the target's height, on the side given by the
            // heading: at heading 0 and distance 100 it is at z + 100 with x unchanged.
            eye = CVector{float(target.x - fDistance * dSin), target.y,
                          float(target.z + fDistance * dCos)};
            if (fAngle != 0.0f)
                RotateAroundAxis(eye, eye, target, CVector{0.0f, 1.0f, 0.0f}, fAngle);
            CameraTargetAndUp(eye, target, up, kImageTargetDistance);
        }
        if (pEye) *pEye = eye;
        if (pTarget) *pTarget = target;
        if (pUp) *pUp = up;
        CMatrix m;
        LookAtMatrix(target, eye, up, m);
        ApplyView(m.m);

        const double a = double(nHeight) / nWidth;
        // At 256 x 256, a = 1, k = 0.75 and t = 0.05, so the window runs from -0.0375 to 0.0375
        // both ways. At 256 x 192, a = 0.75 and k stays 1.
        const double k = a <= kImageAspectLimit ? 1.0 : kImageAspectLimit / a;
        const double t = kImageWindowWidth / nWidth;
        r.SetFrustum(-t * k, t * k, -t * k, t * k, kImageNear, kImageFar);
        if (pProjection) std::memcpy(pProjection, r.m_afProj, sizeof r.m_afProj);

        r.m_nClip = 1;
        // Cleared before the first part is drawn, or depths left in the buffer could hide it.
        r.ClearDepthRect({0, 0, nWidth, nHeight});
        FillBackground(pBits, nWidth, nHeight, nFlags);
        if (!bActor || !r.HasTarget()) return 1;
        for (size_t i = 0; i < info.m_anPartChunks.size(); ++i) {
            const int32_t nPart = int32_t(i);
            // The face view draws part 0 and the head parts and skips the rest.
            if (bFace && nPart != 0 &&
                std::find(info.m_anHeadParts.begin(), info.m_anHeadParts.end(), nPart) ==
                    info.m_anHeadParts.end())
                continue;
            // Set anew for every part drawn, so that the highlight does not carry over from part
            // nHighlight to the next.
            m_nChunkHighlight = nPart == nHighlight ? 1 : 0;
            RasterRect rect;
            DrawFPolyChunk(info.m_anPartChunks[i], -1, &rect);
        }
    } catch (...) {
        // An exception ends the drawing but not the call: what was drawn so far stays and 1 is
        // returned.
        DebugLogText("C RAToD2\n");
    }
    return 1;
}

// Shoots a ray through the point and tests the chunk of every part, keeping the hit nearest to the
// eye. The camera, projection and size have to be those of the picture that RenderActorToDIB drew.
// Without a plug-in the three outputs are written on a hit and otherwise left alone.
int CScene::PickActorPart(int32_t x, int32_t y, const CActor* pActor, int32_t& nPart,
                          int32_t& nChunk, int32_t& nFace, const CVector& vEye,
                          const CVector& vTarget, const CVector& vUp, const float* pProjection,
                          int32_t nWidth, int32_t nHeight) {
    CActorSceneInfo info;
    if (!ActorInfo(pActor, info) || info.m_bNotPickable) return 0;
    if (const CRendererExports* pPlugin = RendererPlugin())
        return PluginPickActorPart(*pPlugin, x, y, pActor, info, nPart, nChunk, nFace, vEye,
                                   vTarget, vUp, nWidth, nHeight);
    CVector origin, direction;
    if (!WindowPointRay(x, y, origin, direction, nWidth, nHeight, vEye, vTarget, vUp,
                        pProjection))
        return 0;
    CVector end;
    // direction has depth 1, so the factor kImageFar ends the ray at the depth of the far plane.
    VecCombine(origin, direction, end, 1.0, kImageFar);
    double dBest = DBL_MAX;
    bool bHit = false;
    for (size_t i = 0; i < info.m_anPartChunks.size(); ++i) {
        int32_t nHitFace = -1;
        CVector point;
        if (!RayHitChunkFaces(origin, end, info.m_anPartChunks[i], nHitFace, point)) continue;
        const double dx = double(point.x) - origin.x, dy = double(point.y) - origin.y,
                     dz = double(point.z) - origin.z;
        const double d2 = dx * dx + dy * dy + dz * dz;
        // Squared distances order the hits just as distances do; on a tie the earlier part stays.
        if (d2 < dBest) {
            dBest = d2;
            nPart = int32_t(i);
            nChunk = info.m_anPartChunks[i];
            nFace = nHitFace;
            bHit = true;
        }
    }
    return bHit ? 1 : 0;
}

// ---- the plug-in path: the plug-in's own frame state is borrowed and given back ----

int CScene::PluginRenderActorToDIB(const CRendererExports& plugin, const CActor* pActor,
                                   int32_t nHighlight, const uint8_t* pHeader, uint8_t* pBits,
                                   float fHeight, float fAngle, float fDistance, uint32_t nFlags,
                                   CVector* pEye, CVector* pTarget, CVector* pUp) {
    const int32_t nWidth = DIBWidth(pHeader), nHeight = DIBHeight(pHeader);
    float afMatrix[12] = {}, afEye[3] = {}, afLook[3] = {}, afUp[3] = {};
    float afProj[4] = {};
    // View and projection are read before they are changed, as they are put back at the end.
    plugin.GetViewTransform(afMatrix, afEye, afLook, afUp);
    plugin.GetProjection(&afProj[0], &afProj[1], &afProj[2], &afProj[3]);
    // The first two values stay as they were; the last two are set for this picture.
    plugin.SetProjection(afProj[0], afProj[1], 1.0f, 1000.0f);
    FillBackground(pBits, nWidth, nHeight, nFlags);

    CActorSceneInfo info;
    ActorInfo(pActor, info);
    CVector eye, target, up{0.0f, 1.0f, 0.0f};
    if ((nFlags & kActorImageFace) && !info.m_partCorners.empty()) {
        FaceCamera(info.m_partCorners.front(), fAngle, fDistance, eye, target, up);
    } else {
        // The height starts from the middle of the actor's box here, whereas the software path
        // starts from the foot offset.
        target = CVector{info.m_vPos.x, (info.m_vMin.y + info.m_vMax.y) / 2.0f - fHeight,
                         info.m_vPos.z};
        double dCos = 0.0;
        const double dSin = FastSinCos(info.m_fHeading, &dCos);
        eye = CVector{float(target.x - fDistance * dSin), target.y,
                      float(target.z + fDistance * dCos)};
        if (fAngle != 0.0f) RotateAroundAxis(eye, eye, target, CVector{0.0f, 1.0f, 0.0f}, fAngle);
    }
    const float ae[3] = {eye.x, eye.y, eye.z}, at[3] = {target.x, target.y, target.z},
                au[3] = {up.x, up.y, up.z};
    plugin.SetView(ae, at, au);
    if (pEye) *pEye = eye;
    if (pTarget) *pTarget = target;
    if (pUp) *pUp = up;
    // The plug-in takes a non-const header and the actor as a number, hence the casts.
    plugin.RenderActorToDIB(kPluginActorImageMode, const_cast<uint8_t*>(pHeader), pBits,
                            reinterpret_cast<uintptr_t>(pActor), nHighlight);
    plugin.SetProjection(afProj[0], afProj[1], afProj[2], afProj[3]);
    plugin.SetViewTransform(afMatrix, afEye, afLook, afUp);
    // Drawn after view and projection are back, so this frame does not use the picture's camera.
    Render(0);
    return 1;
}

// Borrows the plug-in's view just long enough to have the ray made, then leaves the hit test to
// the plug-in. On success nPart is set, while nChunk and nFace stay -1.
int CScene::PluginPickActorPart(const CRendererExports& plugin, int32_t x, int32_t y,
                                const CActor* pActor, const CActorSceneInfo& info,
                                int32_t& nPart, int32_t& nChunk, int32_t& nFace,
                                const CVector& vEye, const CVector& vTarget, const CVector& vUp,
                                int32_t nWidth, int32_t nHeight) {
    // Also keeps the aspect ratio below from dividing by 0.
    if (nWidth <= 0 || nHeight <= 0) return 0;
    float afEye[3] = {}, afLook[3] = {}, afUp[3] = {}, afProj[4] = {};
    plugin.GetView(afEye, afLook, afUp);
    plugin.GetProjection(&afProj[0], &afProj[1], &afProj[2], &afProj[3]);
    const float ae[3] = {vEye.x, vEye.y, vEye.z}, at[3] = {vTarget.x, vTarget.y, vTarget.z},
                au[3] = {vUp.x, vUp.y, vUp.z};
    plugin.SetView(ae, at, au);
    // Only the second value changes, to the picture's own aspect: 300 x 200 gives 1.5.
    plugin.SetProjection(afProj[0], float(nWidth) / float(nHeight), afProj[2], afProj[3]);
    TessHitTestBlock block{};
    const int32_t bRay = plugin.GetViewRay(x, y, block.afRayStart, block.afRayEnd, nWidth, nHeight);
    // Put back before the result is looked at, so every return below leaves the plug-in with its
    // own view. The ray's two ends are already in the block for the hit test.
    plugin.SetView(afEye, afLook, afUp);
    plugin.SetProjection(afProj[0], afProj[1], afProj[2], afProj[3]);
    nPart = nChunk = nFace = -1;
    if (!bRay) return 0;
    block.nX = x;
    block.nY = y;
    block.n9 = 1;
    block.hActor = reinterpret_cast<uintptr_t>(pActor);
    if (!plugin.HitTest(&block)) return 0;
    // A part the actor does not have is no part.
    if (block.nPart < 0 || size_t(block.nPart) >= info.m_anPartChunks.size()) return 0;
    nPart = block.nPart;
    return 1;
}
