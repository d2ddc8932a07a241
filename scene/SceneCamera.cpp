// The hand-over of views and projections to the renderer. The software rasteriser takes them
// directly; the projection goes through the view, which scales it to the window.
#include <array>

#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "scene/Scene.h"
#include "scene/raster/SoftRenderer.h"

void CScene::ApplyView(const float* pMatrix) {
    if (CSoftRenderer* pRenderer = TheSoftRenderer()) pRenderer->SetViewMatrix(pMatrix);
}

void CScene::ApplyCamera() {
    if (m_bRoomCamera && m_pCurCameraView) {
        const SceneView& view = *m_pCurCameraView;
        ApplyView(view.m_afMatrix);
        ShellPort()->SetProjectionFrustum({view.m_dLeft, view.m_dRight, view.m_dBottom,
                                           view.m_dTop, view.m_dNear, view.m_dFar},
                                          1);
        return;
    }
    COwnerEyeCamera eye;
    if (!ActorsPort()->OwnerEyeCamera(eye)) return;
    ApplyView(eye.m_afMatrix.data());
    ShellPort()->SetProjectionFrustum(eye.m_adFrustum, 1);
}

void CScene::GetView(CVector& vEye, CVector& vTarget, CVector& vUp) const {
    if (m_bRoomCamera && m_pCurCameraView) {
        vEye = m_pCurCameraView->m_vEye;
        vTarget = m_pCurCameraView->m_vTarget;
        vUp = m_pCurCameraView->m_vUp;
        return;
    }
    COwnerEyeCamera eye;
    if (!ActorsPort()->OwnerEyeCamera(eye)) return;
    vEye = eye.m_vEye;
    vTarget = eye.m_vTarget;
    vUp = eye.m_vUp;
}
