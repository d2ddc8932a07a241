// The one software rasteriser as the scene's start makes it, and the calls that reach it: the
// scene port's view transforms and sizes, and the scene's hand-over of views and cameras.
#include <gtest/gtest.h>

#include <array>

#include "base/image/Dib.h"
#include "base/world/SceneTools.h"
#include "geometry/Geometry2D.h"
#include "scene/SceneInit.h"
#include "scene/SceneViewAccess.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/tests/SceneTestUtil.h"

namespace {

struct CStartedScene {
    scenetest::CSceneEnv env;
    CStartedScene() { SceneInit(); }
    ~CStartedScene() { SceneExit(); }
};

// A camera looking down -z from (0, 0, 500): the rotation is the identity.
constexpr float kCamera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -500};

TEST(SceneRaster, StartMakesTheRasteriserWithTheDefaultFrustum) {
    {
        CStartedScene scene;
        CSoftRenderer* pRenderer = TheSoftRenderer();
        ASSERT_NE(pRenderer, nullptr);
        EXPECT_FLOAT_EQ(pRenderer->m_afProj[0][0], 500.0f);
        EXPECT_FLOAT_EQ(pRenderer->m_afProj[1][1], 500.0f);
        EXPECT_FALSE(pRenderer->HasTarget());
        EXPECT_EQ(ScenePort()->DefaultFrustum(), g_adDefaultFrustum);
    }
    EXPECT_EQ(TheSoftRenderer(), nullptr);
}

TEST(SceneRaster, PortAnswersTheBoundTargetAndTheViewTransform) {
    CStartedScene scene;
    CSceneViewSize size = ScenePort()->ViewSize();
    EXPECT_EQ(size.nWidth, 0) << "no target yet";
    CGridPoint centre{7, 7};
    EXPECT_FALSE(ScenePort()->ViewCentre(centre));
    EXPECT_EQ(centre.x, 7);

    DIBHandle h = DIBCreate(64, 48, 16);
    TheSoftRenderer()->SetTarget(h.Lock(), DIBBits(h.Lock()), 16);
    size = ScenePort()->ViewSize();
    EXPECT_EQ(size.nWidth, 64);
    EXPECT_EQ(size.nHeight, 48);
    ASSERT_TRUE(ScenePort()->ViewCentre(centre));
    EXPECT_EQ(centre.x, 32);
    EXPECT_EQ(centre.z, 24);
    // The lower modules' clamp reads the same size.
    CViewRect rect{-5, -5, 100, 30};
    ClampRectToView(rect);
    EXPECT_EQ(rect.nLeft, 0);
    EXPECT_EQ(rect.nRight, 64);
    EXPECT_EQ(rect.nBottom, 30);

    TheScene()->ApplyView(kCamera);
    std::array<double, 4> eye = ScenePort()->TransformPoint(false, CVector{2, -1, 0});
    EXPECT_EQ(eye, (std::array<double, 4>{2, -1, -500, 1}));
    CProjectedPoint p = ScenePort()->ProjectPoint(false, eye);
    EXPECT_NEAR(p.m_dX, 2.0, 1e-5);
    EXPECT_NEAR(p.m_dY, -1.0, 1e-5);
    EXPECT_FALSE(p.m_bBehind);
    p = ScenePort()->ProjectPoint(false, ScenePort()->TransformPoint(false, CVector{0, 0, 495}));
    EXPECT_TRUE(p.m_bBehind) << "nearer than the near plane";
}

TEST(SceneRaster, ApplyCameraTakesTheStageCameraElseTheEyeCamera) {
    CStartedScene scene;
    CScene& s = *TheScene();
    CSoftRenderer& r = *TheSoftRenderer();
    std::vector<std::array<double, 6>> frustums;
    scene.env.m_pShell->m_fnSetProjectionFrustum = [&](const std::array<double, 6>& f,
                                                       int32_t nFlag) {
        EXPECT_EQ(nFlag, 1) << "scaled to the window";
        frustums.push_back(f);
    };

    // First person without an own actor: nothing changes.
    r.m_afView[3][2] = 77.0f;
    s.ApplyCamera();
    EXPECT_EQ(r.m_afView[3][2], 77.0f);
    EXPECT_TRUE(frustums.empty());
    CVector vEye{1, 2, 3}, vTarget, vUp;
    s.GetView(vEye, vTarget, vUp);
    EXPECT_EQ(vEye.x, 1.0f) << "untouched without a view";

    COwnerEyeCamera eyeCamera;
    eyeCamera.m_vEye = CVector{0, 170, 0};
    eyeCamera.m_vTarget = CVector{0, 170, -100};
    eyeCamera.m_vUp = CVector{0, 270, 0};
    eyeCamera.m_afMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -170, 0};
    eyeCamera.m_adFrustum = {-0.03, 0.03, -0.02, 0.02, 5, 1000};
    scene.env.m_pActors->m_fnOwnerEyeCamera = [&](COwnerEyeCamera& c) {
        c = eyeCamera;
        return true;
    };
    s.ApplyCamera();
    EXPECT_EQ(r.m_afView[3][1], -170.0f);
    ASSERT_EQ(frustums.size(), 1u);
    EXPECT_EQ(frustums[0], eyeCamera.m_adFrustum);
    s.GetView(vEye, vTarget, vUp);
    EXPECT_EQ(vEye.y, 170.0f);
    EXPECT_EQ(vTarget.z, -100.0f);

    // Stage mode with a current camera: its matrix (transposed) and projection.
    SceneView camera;
    camera.Init();
    const float rot[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
    std::copy(std::begin(rot), std::end(rot), camera.m_afMatrix);
    camera.m_vEye = CVector{9, 8, 7};
    s.m_bRoomCamera = true;
    s.m_pCurCameraView = &camera;
    s.ApplyCamera();
    EXPECT_EQ(r.m_afView[0][1], -1.0f);
    EXPECT_EQ(r.m_afView[1][0], 1.0f);
    EXPECT_EQ(r.m_afView[3][0], 5.0f);
    ASSERT_EQ(frustums.size(), 2u);
    EXPECT_EQ(frustums[1], (std::array<double, 6>{-0.02, 0.02, -0.02, 0.02, 10, 25000}));
    s.GetView(vEye, vTarget, vUp);
    EXPECT_EQ(vEye.x, 9.0f);
    s.m_pCurCameraView = nullptr;
}

}  // namespace

// The sprites' view access reads the real depth buffer: rows counted from the top of the window,
// the buffer bottom-up with the target's padded stride.
TEST(SceneRaster, ViewAccessReadsTheDepthBufferFromTheTop) {
    CStartedScene scene;
    EXPECT_EQ(SceneDepthAt(0, 0), 0) << "no target";
    DIBHandle h = DIBCreate(7, 5, 16);  // odd width: rows padded to 16 bytes
    CSoftRenderer* pRenderer = TheSoftRenderer();
    pRenderer->SetTarget(h.Lock(), DIBBits(h.Lock()), 16);
    ASSERT_TRUE(pRenderer->HasTarget());
    ASSERT_EQ(pRenderer->m_nStride, 16);
    // Memory row 0 is the window's bottom line.
    pRenderer->m_pDepth[0 * 8 + 3] = 111;
    pRenderer->m_pDepth[4 * 8 + 6] = 222;
    EXPECT_EQ(SceneDepthAt(3, 4), 111);
    EXPECT_EQ(SceneDepthAt(6, 0), 222);
    EXPECT_EQ(SceneDepthAt(3, 0), 0);
    for (auto [x, y] : {std::pair{7, 0}, {0, 5}, {-1, 0}, {0, -1}}) EXPECT_EQ(SceneDepthAt(x, y), 0);
}
