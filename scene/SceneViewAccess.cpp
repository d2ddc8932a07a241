/*
 * Answers where the view's eye is and how deep a window pixel lies, asking a replacement function
 * first if one is set, and otherwise the scene or the software rasteriser. The replacements are
 * shared by all callers and stay in force until set to empty functions.
 */
#include "scene/SceneViewAccess.h"

#include <utility>

#include "scene/Scene.h"
#include "scene/raster/SoftRenderer.h"

namespace {

std::function<CVector()> g_fnEye;
std::function<uint16_t(int32_t, int32_t)> g_fnDepth;

}  // namespace

CVector SceneEyePosition() {
    if (g_fnEye) return g_fnEye();
    const CScene* pScene = TheScene();
    CVector vEye, vTarget, vUp;
    if (pScene) pScene->GetView(vEye, vTarget, vUp);
    return vEye;
}

uint16_t SceneDepthAt(int32_t nColumn, int32_t nRow) {
    if (g_fnDepth) return g_fnDepth(nColumn, nRow);
    const CSoftRenderer* pRenderer = TheSoftRenderer();
    if (!pRenderer || !pRenderer->HasTarget() || !pRenderer->m_pDepth) return 0;
    if (nColumn < 0 || nRow < 0 || nColumn >= pRenderer->m_nWidth ||
        nRow >= pRenderer->m_nHeight)
        return 0;
    // The depth buffer lies like the bottom-up target: same byte offset as the pixel.
    size_t nOffset = size_t(pRenderer->m_nHeight - 1 - nRow) * size_t(pRenderer->m_nStride) +
                     size_t(nColumn) * 2;
    // The offset is in bytes, the buffer in 16-bit values. With height 3 and stride 8, column 1 of
    // row 0 is byte 18, value 9.
    return pRenderer->m_pDepth[nOffset / 2];
}

void SetSceneViewAccessForTest(std::function<CVector()> fnEye,
                               std::function<uint16_t(int32_t, int32_t)> fnDepth) {
    g_fnEye = std::move(fnEye);
    g_fnDepth = std::move(fnDepth);
}
