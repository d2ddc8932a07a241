// The camera in a real room of three cameras: the choice of the camera that shows the own actor
// best, cycling, the stage mode switch and its settings, and the smooth move on a test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/settings/Registry.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "geometry/Box.h"
#include "geometry/Matrix.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Clock.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/MockRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

constexpr int32_t kW = 160;
constexpr int32_t kH = 120;

// Two regions side by side; R1 sees R2. The own actor's head stands in R1 at (100, 150, 200).
// Camera 0 serves only R2 although it would show the head largest (from further away, but with
// twice the near distance); cameras 1 and 2 look at the head from either side alike.
constexpr const char* kRoomStart =
    "ROOM 1, Box\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\nVERTEX D, 0, 0, 400\n"
    "VERTEX E, 200, 0, 0\nVERTEX F, 200, 0, 400\n"
    "VERTEX A2, 0, 250, 0\nVERTEX B2, 400, 250, 0\nVERTEX C2, 400, 250, 400\n"
    "VERTEX D2, 0, 250, 400\n"
    "MATERIAL Stone PALIDX 7\n"
    "WALKAREA A, B, C, D\n"
    "REGION R1, A, E, F, D SEES R1, R2\n"
    "REGION R2, E, B, C, F SEES R2\n"
    "WALL A2, B2 PAINT Stone NOSMAP\n"
    "FLOOR A, B, C, D PAINT Stone NOSMAP\n";
constexpr const char* kThreeCameras =
    "CAMERA 100, 150, 300 100, 150, 200 NEAR 20 SEES R2\n"
    "CAMERA 20, 150, 200 100, 150, 200 SEES R1, R2\n"
    "CAMERA 180, 150, 200 100, 150, 200 SEES R1, R2\n";
constexpr const char* kOneCamera = "CAMERA 20, 150, 200 100, 150, 200 SEES R1, R2\n";

// The chase view's and the eye camera's points.
const CVector kChaseEye{100, 200, 380};
const CVector kChaseTarget{100, 150, 200};

int g_owner = 0;
CActor* Owner() { return reinterpret_cast<CActor*>(&g_owner); }

std::array<float, 12> ViewOf(const CVector& eye, const CVector& target, const CVector& up) {
    CMatrix m;
    LookAtMatrix(target, eye, up, m);
    std::array<float, 12> a{};
    std::copy(std::begin(m.m), std::end(m.m), a.begin());
    return a;
}

std::array<float, 12> RendererView() {
    const CSoftRenderer& r = *TheSoftRenderer();
    std::array<float, 12> a{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[size_t(3 * j + i)] = r.m_afView[i][j];
    for (int j = 0; j < 3; ++j) a[size_t(9 + j)] = r.m_afView[3][j];
    return a;
}

class CameraTest : public ::testing::Test {
protected:
    // Camera changes jump unless a test switches the smooth move on.
    explicit CameraTest(const char* pszCameras = kThreeCameras, scenetest::Settings settings = {})
        : m_env(WithCamMoveOff(std::move(settings))) {
        m_strPath = m_folder.Write("box.rd", std::string(kRoomStart) + pszCameras).string();
        m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(m_strPath);
        auto& shell = *m_env.m_pShell;
        shell.m_fnUserActive = [] { return true; };
        // The view scales the projection to its size before the rasteriser gets it.
        shell.m_fnSetProjectionFrustum = [this](const std::array<double, 6>& f, int32_t) {
            m_frustums.push_back(f);
            TheSoftRenderer()->SetFrustum(f[0] * 640 / kW, f[1] * 640 / kW, f[2] * 480 / kH,
                                          f[3] * 480 / kH, f[4], f[5]);
        };
        shell.m_fnPaintView = [this](int32_t, int32_t) {
            ++m_nPaints;
            m_clock.Advance(m_nFrameMs);
        };
        auto& actors = *m_env.m_pActors;
        actors.m_fnOwnerActor = [] { return Owner(); };
        actors.m_fnActorSceneInfo = [this](const CActor* p, CActorSceneInfo& info) {
            if (p != Owner()) return false;
            info.m_nRegion = m_nOwnerRegion;
            info.m_vPos = CVector{100, 100, 200};
            std::array<CVector, 8> head;
            for (size_t k = 0; k < 8; ++k)
                head[k] = CVector{CBox::kCorners[k][0] ? 110.0f : 90.0f,
                                  CBox::kCorners[k][1] ? 160.0f : 140.0f,
                                  CBox::kCorners[k][2] ? 210.0f : 190.0f};
            info.m_partCorners = {head};
            return true;
        };
        actors.m_fnOwnerEyeCamera = [](COwnerEyeCamera& eye) {
            eye.m_vEye = CVector{100, 150, 390};
            eye.m_vTarget = CVector{100, 150, 384};
            eye.m_vUp = CVector{100, 151, 384};
            eye.m_afMatrix = ViewOf(eye.m_vEye, eye.m_vTarget, eye.m_vUp);
            eye.m_adFrustum = g_adDefaultFrustum;
            return true;
        };
        actors.m_fnOwnerPlaceFollowCamera = [](bool, CVector& e, CVector& t, CVector& u) {
            e = kChaseEye;
            t = kChaseTarget;
            u = CVector{100, 201, 380};
            return true;
        };
        actors.m_fnOwnerFollowView = [](float, float, CVector& e, CVector& t, CVector& u) {
            e = CVector{100, 180, 300};
            t = CVector{100, 150, 200};
            u = CVector{100, 181, 300};
            return true;
        };
        SceneInit();
        m_hDIB = DIBCreate(kW, kH, 16);
        TheSoftRenderer()->SetTarget(m_hDIB.Lock(), DIBBits(m_hDIB.Lock()), 16);
        EXPECT_EQ(Scene().BuildRoom("Box"), 1) << m_env.m_trace.Text();
        SetMainTick(0);
        SceneState().anFirstFrameMs = {0, 0};
    }
    ~CameraTest() override { SceneExit(); }

    static scenetest::Settings WithCamMoveOff(scenetest::Settings settings) {
        settings.emplace("CamMove", "0");
        return settings;
    }

    // Stage mode on camera n without a move.
    void StageOn(int32_t nCamera) {
        ASSERT_EQ(Scene().SetOwnerStageMode(true, kStageRoomCamera, true, nCamera, false), 1);
        ASSERT_EQ(Scene().m_nCurCamera, nCamera);
        m_nPaints = 0;
        m_frustums.clear();
    }
    std::array<float, 12> CameraMatrix(int32_t n) {
        const SceneView& v = Scene().Room()->m_pCameras[size_t(n)];
        return std::to_array(v.m_afMatrix);
    }

    CScene& Scene() { return *TheScene(); }

    scenetest::CSceneEnv m_env;
    testsupport::CTempFolder m_folder{"camera"};
    std::string m_strPath;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;
    toolkittest::CProblemDlgFake m_problems;
    platform::CManualClock m_clock;
    platform::CScopedClock m_clockScope{m_clock};
    uint64_t m_nFrameMs = 10;
    int m_nPaints = 0;
    int32_t m_nOwnerRegion = 0;
    std::vector<std::array<double, 6>> m_frustums;
    DIBHandle m_hDIB;
};

TEST_F(CameraTest, BestCameraIsTheFirstLargestAllowedInTheActorsRegion) {
    CScene& s = Scene();
    // Cameras 1 and 2 show the head alike: the first wins; camera 0, larger, serves only R2.
    EXPECT_EQ(s.FindBestCamera(nullptr), 1);
    // An actor of unknown region may be seen by every camera.
    m_nOwnerRegion = -1;
    EXPECT_EQ(s.FindBestCamera(nullptr), 0);
    m_nOwnerRegion = 1;
    EXPECT_EQ(s.FindBestCamera(nullptr), 0);
    m_nOwnerRegion = 0;
    EXPECT_TRUE(s.CameraShowsOwner(1));
    EXPECT_FALSE(s.CameraShowsOwner(0)) << "not allowed in the actor's region";
}

TEST_F(CameraTest, OtherViewSkipsCamerasOutsideTheActorsRegion) {
    CScene& s = Scene();
    StageOn(2);
    EXPECT_EQ(s.OtherView(nullptr), 1);
    EXPECT_EQ(s.m_nCurCamera, 1) << "camera 0 comes next but serves only R2";
    EXPECT_EQ(s.OtherView(nullptr), 1);
    EXPECT_EQ(s.m_nCurCamera, 2);
    // Outside stage mode there is nothing to cycle.
    ASSERT_EQ(s.SetOwnerStageMode(false, 0, true, -1, false), 1);
    EXPECT_EQ(s.OtherView(nullptr), 0);
}

class OneCameraTest : public CameraTest {
protected:
    OneCameraTest() : CameraTest(kOneCamera) {}
};

TEST_F(OneCameraTest, OtherViewWithTheOnlyCameraCurrentAppliesItAgain) {
    CScene& s = Scene();
    StageOn(0);
    TheSoftRenderer()->m_afView[3][0] = 12345.0f;
    EXPECT_EQ(s.OtherView(nullptr), 0);
    EXPECT_EQ(s.m_nCurCamera, 0);
    EXPECT_EQ(RendererView(), CameraMatrix(0));
}

TEST_F(CameraTest, TryCameraTakesOnlyACameraThatShowsTheOwner) {
    CScene& s = Scene();
    StageOn(2);
    EXPECT_EQ(s.TryCamera(0), 2) << "camera 0 does not serve the owner's region";
    EXPECT_EQ(s.TryCamera(1), 1);
    EXPECT_EQ(s.m_nCurCamera, 1);
    EXPECT_EQ(RendererView(), CameraMatrix(1));
    m_env.m_pActors->m_fnOwnerActor = [] { return static_cast<CActor*>(nullptr); };
    EXPECT_EQ(s.TryCamera(2), -1);
}

TEST_F(CameraTest, OptiCamMovesToTheBestCameraWhenTheCurrentLosesTheOwner) {
    CScene& s = Scene();
    StageOn(0);  // camera 0 does not serve R1, where the owner stands
    EXPECT_FALSE(s.CurrentCameraShowsActor(nullptr));
    s.OptiCam(nullptr, false);
    EXPECT_EQ(s.m_nCurCamera, 1);
    EXPECT_TRUE(s.CurrentCameraShowsActor(nullptr));
    s.m_bAutoCamera = false;
    StageOn(0);
    s.OptiCam(nullptr, true);
    EXPECT_EQ(s.m_nCurCamera, 0) << "the switch is off";
}

TEST_F(CameraTest, TrackingViewServesTheOwnersRegionAndWhatItSees) {
    CScene& s = Scene();
    m_env.m_pActors->m_fnOwnerFindRegion = [](int32_t) { return 1; };
    s.UpdateFollowView();
    EXPECT_EQ(SceneState().trackView.m_abRegions[0], 0b10) << "R2 sees only itself";
    SceneState().nOwnerRegion = 0;
    s.UpdateFollowView();
    EXPECT_EQ(SceneState().trackView.m_abRegions[0], 0b11);
    ASSERT_EQ(s.SetOwnerStageMode(true, kStageTracking, true, -1, false), 1);
    EXPECT_EQ(s.m_nCurCamera, kCameraTracking);
    EXPECT_EQ(RendererView(), ViewOf(CVector{100, 180, 300}, CVector{100, 150, 200},
                                     CVector{100, 181, 300}));
}

TEST_F(CameraTest, SetCameraBelowZeroSwitchesToTheChaseView) {
    CScene& s = Scene();
    StageOn(1);
    EXPECT_EQ(s.SetCamera(-1, false, false), kCameraChase);
    EXPECT_EQ(s.m_nCurCamera, kCameraChase);
    EXPECT_EQ(s.m_nCameraKind, kStageChase);
    EXPECT_TRUE(s.m_bRoomCamera);
    EXPECT_EQ(RendererView(), ViewOf(kChaseEye, kChaseTarget, CVector{100, 201, 380}));
    // A room camera again: the previous number comes back.
    EXPECT_EQ(s.SetCamera(2, false, false), kCameraChase);
    EXPECT_EQ(s.m_nCurCamera, 2);
    EXPECT_EQ(s.m_nCameraKind, kStageRoomCamera);
}

// The passes draw only the regions of a view record's set: the chase view must carry the own
// actor's, or the frame shows the plain colour alone.
TEST_F(CameraTest, TheChaseViewSeesTheOwnersRegionsAndDrawsTheRoom) {
    CScene& s = Scene();
    m_env.m_pActors->m_fnOwnerFindRegion = [](int32_t) { return 1; };
    SceneState().nOwnerRegion = -1;
    ASSERT_EQ(s.SetOwnerStageMode(true, kStageChase, true, -1, false), 1);
    EXPECT_EQ(SceneState().chaseView.m_abRegions[0], 0b10) << "R2 sees only itself";
    SceneState().nOwnerRegion = 0;
    ASSERT_EQ(s.SetOwnerStageMode(false, 0, true, -1, false), 1);
    ASSERT_EQ(s.SetOwnerStageMode(true, kStageChase, true, -1, false), 1);
    EXPECT_EQ(SceneState().chaseView.m_abRegions[0], 0b11);

    // The frame keeps a marker wherever the room draws nothing.
    const CSoftRenderer& r = *TheSoftRenderer();
    constexpr uint16_t kMarker = 0x1234;
    s.m_nPlainColour = -1;
    for (int32_t y = 0; y < r.m_nHeight; ++y)
        std::fill_n(reinterpret_cast<uint16_t*>(r.m_pBits + size_t(y) * r.m_nStride), r.m_nWidth,
                    kMarker);
    ASSERT_EQ(s.Render(0), 1);
    int nDrawn = 0;
    for (int32_t y = 0; y < r.m_nHeight; ++y) {
        const auto* pRow = reinterpret_cast<const uint16_t*>(r.m_pBits + size_t(y) * r.m_nStride);
        for (int32_t x = 0; x < r.m_nWidth; ++x) nDrawn += pRow[x] != kMarker;
    }
    EXPECT_GT(nDrawn, kW * kH / 20) << "the floor in front of the wall";
}

TEST_F(CameraTest, RebuildInRoomCameraModeEndsOnTheBestCamera) {
    CScene& s = Scene();
    StageOn(2);
    s.RebuildRoom();
    ASSERT_NE(s.Room(), nullptr);
    EXPECT_EQ(s.m_nCurCamera, 1);
    EXPECT_EQ(s.m_pCurCameraView, &s.Room()->m_pCameras[1]);
    EXPECT_TRUE(MainTickRunning());
}

TEST_F(CameraTest, GameModeRefusesStageModeOnTheMessageLine) {
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    m_spaces->m_fnGameMode = [] { return true; };
    CScene& s = Scene();
    m_env.m_pShell->m_rec.TakeCalls();
    EXPECT_EQ(s.SetOwnerStageMode(true, kStageChase, true, -1, false), 0);
    EXPECT_FALSE(s.m_bRoomCamera);
    std::vector<std::string> calls = m_env.m_pShell->m_rec.TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "SetViewMessage " + *platform::ResourceString(972) + " 65"),
              calls.end());
    EXPECT_EQ(m_nPaints, 0);
    platform::UnloadResourcePack();
}

TEST_F(CameraTest, SaveWritesTheTwoSettingsAndNothingWithout) {
    testsupport::CRegistryScope registry;
    CScene& s = Scene();
    ASSERT_EQ(s.SetOwnerStageMode(true, kStageChase, true, -1, false), 1);
    EXPECT_EQ(RegGetString("Owner", "OwnerStageMode", "none"), "none");
    EXPECT_EQ(RegGetString("Owner", "OwnerStageModeType", "none"), "none");
    ASSERT_EQ(s.SetOwnerStageMode(true, kStageRoomCamera, true, 1, true), 1);
    EXPECT_EQ(RegGetString("Owner", "OwnerStageMode", "none"), "1");
    EXPECT_EQ(RegGetString("Owner", "OwnerStageModeType", "none"), "0");
    ASSERT_EQ(s.SetOwnerStageMode(false, 0, true, -1, true), 1);
    EXPECT_EQ(RegGetString("Owner", "OwnerStageMode", "none"), "0");
}

TEST_F(CameraTest, StoredModeAppliesTheChaseViewAndStageChangesResetTheHeightCap) {
    CScene& s = Scene();
    SceneState().fTrackHeightCap = 400.0f;
    s.ApplyOwnerStageMode(kCameraStored);
    EXPECT_TRUE(s.m_bRoomCamera);
    EXPECT_EQ(s.m_nCameraKind, kStageChase);
    EXPECT_EQ(s.m_nCurCamera, kCameraChase);
    EXPECT_EQ(SceneState().fTrackHeightCap, 1000.0f);
}

class StoredTypeTest : public CameraTest {
protected:
    StoredTypeTest() : CameraTest(kThreeCameras, {{"OwnerStageModeType", "7"}}) {}
};

TEST_F(StoredTypeTest, AStoredTypeTheCameraDoesNotKnowIsTheChaseView) {
    CScene& s = Scene();
    s.ApplyOwnerStageMode(kCameraStored);
    EXPECT_EQ(s.m_nCameraKind, kStageChase);
    EXPECT_EQ(s.m_nCurCamera, kCameraChase);
    EXPECT_NE(s.m_pCurCameraView, nullptr);
}

// ---- the smooth move ----

class CameraMoveTest : public CameraTest {
protected:
    // The frames of a move, the last (the target) not counted.
    int MoveFrames(const CVector& fromEye, const CVector& toEye, const CVector& toTarget) {
        m_nPaints = 0;
        int n = Scene().MoveCamera(fromEye, CVector{fromEye.x, fromEye.y, fromEye.z - 6},
                                   CVector{fromEye.x, fromEye.y + 1, fromEye.z - 6},
                                   g_adDefaultFrustum, toEye, toTarget,
                                   CVector{toTarget.x, toTarget.y + 1, toTarget.z},
                                   g_adDefaultFrustum);
        return n ? m_nPaints - 1 : -1;
    }
};

TEST_F(CameraMoveTest, DurationFollowsDistanceAndTurnWithinOneToThreeSeconds) {
    // Every frame takes 10 ms on the test clock, so the frames count the duration.
    struct Case {
        float fDistance;
        double dFactor;
        int nFrames;
    };
    for (auto [fDistance, dFactor, nFrames] : std::initializer_list<Case>{
             {1000, 1.0, 100},   // (1000 / 2) raised to 1 s
             {4000, 1.0, 200},   // 2 s
             {5000, 1.0, 250},   // 2.5 s
             {6000, 1.0, 300},   // the 3 s the largest distance takes
             {5000, 0.5, 125},   // the factor scales it
             {1000, 0.5, 100}}) {
        SCOPED_TRACE(fDistance);
        SceneState().dCamMove = dFactor;
        SceneState().anFirstFrameMs = {0, 0};
        const CVector from{100, 150, 390};
        const CVector to{100, 150, 390 - fDistance};
        EXPECT_EQ(MoveFrames(from, to, CVector{to.x, to.y, to.z - 6}), nFrames);
    }
    // Turning round on the spot: the two orientations' dot product is 0, so (0 + 3000) / 2.
    SceneState().anFirstFrameMs = {0, 0};
    SceneState().dCamMove = 1.0;
    EXPECT_EQ(MoveFrames(CVector{100, 150, 390}, CVector{100, 150, 390}, CVector{100, 150, 396}),
              150);
}

TEST_F(CameraMoveTest, FirstFrameTimeIsKeptForTheNextMove) {
    SceneState().dCamMove = 1.0;
    m_nFrameMs = 40;
    const CVector from{100, 150, 390};
    const CVector to{100, 150, -3610};  // 2 s
    EXPECT_EQ(MoveFrames(from, to, CVector{100, 150, -3616}), 50);
    EXPECT_EQ(SceneState().anFirstFrameMs[0], 40u);
    // The next move starts one frame in.
    EXPECT_EQ(MoveFrames(from, to, CVector{100, 150, -3616}), 49);
}

TEST_F(CameraMoveTest, NoMoveWhenSwitchedOffOrTooFar) {
    CScene& s = Scene();
    // "CamMove" is "0": a camera change jumps: one frame, the target's view, no sound.
    ASSERT_EQ(SceneState().dCamMove, 0.0);
    EXPECT_EQ(MoveFrames(CVector{100, 150, 390}, CVector{100, 150, 300}, CVector{100, 150, 294}),
              -1);
    StageOn(1);
    m_sound->m_rec.TakeCalls();
    s.SetCamera(2, false, true);
    EXPECT_EQ(m_nPaints, 1);
    EXPECT_EQ(RendererView(), CameraMatrix(2));
    EXPECT_TRUE(m_sound->m_rec.TakeCalls().empty());
    SceneState().dCamMove = 1.0;
    EXPECT_EQ(MoveFrames(CVector{0, 150, 0}, CVector{0, 150, 7000}, CVector{0, 150, 6994}), -1);
    EXPECT_EQ(m_nPaints, 0);
}

TEST_F(CameraMoveTest, AMoveSoundsBusiesTheSceneAndEndsOnTheTarget) {
    CScene& s = Scene();
    SceneState().dCamMove = 1.0;
    m_sound->m_fnSoundSwitch = [] { return true; };
    StageOn(1);
    std::vector<int32_t> busy;
    m_env.m_pShell->m_fnPaintView = [&](int32_t, int32_t) {
        busy.push_back(SceneState().nBusy);
        m_clock.Advance(m_nFrameMs);
    };
    m_sound->m_rec.TakeCalls();
    EXPECT_EQ(s.SetCamera(0, false, true), 1);
    ASSERT_GT(busy.size(), 2u);
    // The moving frames are drawn with the busy count lowered, the move's target frame before
    // it is put back (the camera change draws once more after the move).
    EXPECT_EQ(std::count(busy.begin(), busy.end(), 1), 1);
    EXPECT_EQ(busy[busy.size() - 2], 1);
    EXPECT_EQ(SceneState().nBusy, 0);
    std::vector<std::string> sound = m_sound->m_rec.TakeCalls();
    EXPECT_EQ(sound.front(), "SoundSwitch");
    EXPECT_EQ(sound[1], "PlaySlotSound 7 0");
    EXPECT_EQ(sound.back(), "StopSlotSound 7");
    EXPECT_EQ(RendererView(), CameraMatrix(0));
    // The near distance goes from camera 1's to camera 0's.
    ASSERT_GT(m_frustums.size(), 2u);
    EXPECT_EQ(m_frustums.front()[4], 10.0);
    EXPECT_GT(m_frustums[1][4], 10.0);
    EXPECT_TRUE(std::is_sorted(m_frustums.begin(), m_frustums.end(),
                               [](const auto& a, const auto& b) { return a[4] < b[4]; }));
    EXPECT_EQ(m_frustums.back()[4], 20.0);
}

// With the plug-in bound the tracking view's test asks the plug-in where the own actor stands on
// the screen.
class PluginTrackingTest : public CameraTest {
protected:
    PluginTrackingTest() {
        mockrenderer::AskFor("MockRaster.so");
        EXPECT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
        m_env.m_pActors->m_fnActorSceneInfo = [this](const CActor* p, CActorSceneInfo& info) {
            if (p != Owner()) return false;
            info.m_nRegion = 0;
            info.m_vPos = m_vOwner;
            return true;
        };
    }
    ~PluginTrackingTest() override { UnbindRendererPlugin(); }
    size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
        return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& s) {
            return s.rfind(prefix, 0) == 0;
        }));
    }

    testsupport::CRegistryScope m_registry;
    mockrenderer::CMockCalls m_calls{mockrenderer::Mock("complete")};
    CVector m_vOwner{80, 60, 200};
};

TEST_F(PluginTrackingTest, TheOwnersProjectedSquareInsideTheMarginsKeepsTheView) {
    CScene& s = Scene();
    ASSERT_EQ(s.SetOwnerStageMode(true, kStageTracking, true, -1, false), 1);
    ASSERT_EQ(s.m_nCurCamera, kCameraTracking);
    s.m_nCamMarginX = 0;
    s.m_nCamMarginY = 0;
    m_calls.Take();
    // The mock's window point is the world point's x and y: 80, 60 in a 160 x 120 view.
    s.OptiCam(nullptr, false);
    std::vector<std::string> calls = m_calls.Take();
    EXPECT_EQ(calls, (std::vector<std::string>{"TransProject (80,60,200)"}));

    // 50 pixels below 100 reach past the bottom: the view is followed again, with the
    // plug-in's height cap and camera offset.
    m_vOwner = CVector{80, 100, 200};
    std::vector<std::pair<float, float>> follows;
    m_env.m_pActors->m_fnOwnerFollowView = [&follows](float fCap, float fOffset, CVector& e,
                                                      CVector& t, CVector& u) {
        follows.emplace_back(fCap, fOffset);
        e = CVector{100, 180, 300};
        t = CVector{100, 150, 200};
        u = CVector{100, 181, 300};
        return true;
    };
    s.OptiCam(nullptr, false);
    calls = m_calls.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "TransProject (80,100,200)");
    EXPECT_GE(Count(calls, "SetView "), 1u);
    ASSERT_FALSE(follows.empty());
    EXPECT_EQ(follows.back(), std::make_pair(200.0f, 150.0f));

    // A point the plug-in cannot place counts as outside too.
    m_vOwner = CVector{1e30f, 60, 200};
    s.OptiCam(nullptr, false);
    EXPECT_GE(Count(m_calls.Take(), "SetView "), 1u);
}

}  // namespace
