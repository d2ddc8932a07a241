// The owner's steps and turns from the view's keys, on the real own actor in a real room, and
// the camera's zoom steps.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include "app/view/ViewMove.h"
#include "app/view/ViewPort.h"
#include "app/view/tests/ViewRoom.h"

namespace {

// Presses the view's step, turn and zoom commands under different Shift and Ctrl states and reads
// back what each changed. A walk or a turn on the spot leaves position and rotation alone and only
// sets m_vTarget or m_fHeadingTarget, while direct placement and direct turning change m_vPos or
// m_fRotY at once. The actor is not advanced between a command and its checks, so the two kinds
// can be told apart by which fields moved. Modifiers and Stand therefore have to come before the
// command. For zoom, m_bRoomCamera and m_nCameraKind choose what is altered: the scene's near
// plane, the tracking height cap or the eye camera.
constexpr float kPi = 3.14159265f;
// MatrixYAngle's error with its fast inverse square root.
constexpr float kAngleRead = 0.005f;

using ViewMoveTest = viewtest::CViewRoomTest;

// Forward is (-sin theta, cos theta) and left is (cos theta, sin theta) in x and z. At pi/2 a 20
// step forward therefore moves x by -20, and a 3 step left moves z by +3.
TEST_F(ViewMoveTest, StepsGoWhereTheOwnerFacesByItsStepDistances) {
    struct Case {
        const char* name;
        float fTheta;
        int nKey;  // 0 forward, 1 backward, 2 left, 3 right
        bool bShift, bCtrl;
        float dx, dz;  // the expected move
        bool bWalks;
    };
    // theta 0 faces +z; pi/2 faces -x. The owner's steps: walking 20/60 forward, 8/24 back,
    // 3/9 sideways; free placement with Ctrl 5, with Shift 15.
    const Case cases[] = {
        {"forward at 0", 0, 0, false, false, 0, 20, true},
        {"running forward at 0", 0, 0, true, false, 0, 60, true},
        {"backward at 0", 0, 1, false, false, 0, -8, true},
        {"running backward at 0", 0, 1, true, false, 0, -24, true},
        {"left at 0", 0, 2, false, false, 3, 0, true},
        {"right at 0", 0, 3, true, false, -9, 0, true},
        {"forward at pi/2", kPi / 2, 0, false, false, -20, 0, true},
        {"backward at pi/2", kPi / 2, 1, false, false, 8, 0, true},
        {"left at pi/2", kPi / 2, 2, false, false, 0, 3, true},
        {"right at pi/2", kPi / 2, 3, false, false, 0, -3, true},
        {"placed forward with Ctrl", 0, 0, false, true, 0, 5, false},
        {"placed forward with Ctrl and Shift", 0, 0, true, true, 0, 15, false},
        {"placed backward at pi/2 with Ctrl", kPi / 2, 1, false, true, 5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One actor serves every case, so its position and facing are put back before each step.
        Stand({330, 0, 200}, c.fTheta);
        m_view.m_bShift = c.bShift;
        m_bCtrl = c.bCtrl;
        m_services.Take();
        switch (c.nKey) {
            case 0:
                m_view.StepForward(1234);
                break;
            case 1:
                m_view.StepBackward(1234);
                break;
            default:
                m_view.SideStep(1234, c.nKey == 3);
                break;
        }
        if (c.bWalks) {
            EXPECT_NEAR(m_pOwner->m_vTarget.x, 330 + c.dx, 0.01f);
            EXPECT_NEAR(m_pOwner->m_vTarget.z, 200 + c.dz, 0.01f);
            EXPECT_EQ(m_pOwner->m_bFast, c.bShift ? 1 : 0) << "Shift runs";
            EXPECT_NEAR(m_pOwner->m_vPos.z, 200, 0.001f) << "it walks, it is not put there";
        } else {
            EXPECT_NEAR(m_pOwner->m_vPos.x, 330 + c.dx, 0.01f);
            EXPECT_NEAR(m_pOwner->m_vPos.z, 200 + c.dz, 0.01f);
            EXPECT_EQ(m_pOwner->m_vTarget.x, kNoTarget) << "no walk";
            // Shift with Ctrl only lengthens the placement from 5 to 15; it must not leave the
            // actor set to run.
            EXPECT_EQ(m_pOwner->m_bFast, 0);
        }
    }
}

// Ctrl alone is not enough to place the owner: with FreePlacement off the step is the ordinary
// walk of 20, to 220, and not the placement of 5.
TEST_F(ViewMoveTest, CtrlWalksWhenFreePlacementIsOff) {
    FreePlacement = false;
    m_bCtrl = true;
    Stand({330, 0, 200}, 0);
    m_view.StepForward(1);
    EXPECT_NEAR(m_pOwner->m_vTarget.z, 220, 0.01f);
    EXPECT_NEAR(m_pOwner->m_vPos.z, 200, 0.001f);
}

TEST_F(ViewMoveTest, AWallOnTheWayShortensTheStep) {
    // The back wall stands at z 0; the scene keeps the owner its look-ahead (100) in front of it.
    struct Case {
        const char* name;
        float z;
        bool bCtrl;
        float fEnd;
    };
    // Facing pi is toward the wall at z 0. Unshortened, 150 - 60 would end at 90 and 110 - 15 at
    // 95, both inside the 100 look-ahead, so both stop at 100; 300 - 60 = 240 stays clear and
    // keeps its full length.
    for (const Case& c : {Case{"walking 60 from 150", 150, false, 100},
                          Case{"placed 15 from 110", 110, true, 100},
                          Case{"walking 60 from 300: clear", 300, false, 240}}) {
        SCOPED_TRACE(c.name);
        m_bCtrl = c.bCtrl;
        m_view.m_bShift = true;
        Stand({330, 0, c.z}, kPi);
        m_view.StepForward(1);
        // A placed step shows its end in the position, a walked one only in the target.
        const float z = c.bCtrl ? m_pOwner->m_vPos.z : m_pOwner->m_vTarget.z;
        EXPECT_NEAR(z, c.fEnd, 1.5f);
        // Shortening must not push the step sideways along the wall.
        EXPECT_NEAR(c.bCtrl ? m_pOwner->m_vPos.x : m_pOwner->m_vTarget.x, 330, 1.5f);
    }
}

// An angle of 0 asks for the built-in step: about 1 degree with Ctrl, 10 without, three times that
// with Shift, and negative to the left. A non-zero angle is taken as given, so 0.5 with Shift
// stays 0.5 and is not tripled.
TEST_F(ViewMoveTest, TurnsByTheirSteps) {
    struct Case {
        const char* name;
        bool bLeft, bShift, bCtrl;
        float fAngle;
        float fTurn;
    };
    const Case cases[] = {
        {"Ctrl left", true, false, true, 0, -0.017453f},
        {"Ctrl Shift right", false, true, true, 0, 0.052359f},
        {"plain right", false, false, false, 0, 0.17453292f},
        {"Shift left", true, true, false, 0, -3 * 0.17453292f},
        {"a given angle", false, true, false, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stand({200, 0, 200}, 1.0f);
        m_view.m_bShift = c.bShift;
        m_bCtrl = c.bCtrl;
        if (c.bLeft)
            m_view.TurnLeft(7, c.fAngle);
        else
            m_view.TurnRight(7, c.fAngle);
        if (c.bCtrl) {
            // The facing angle is read from the orientation matrix, as closely as that gives it.
            EXPECT_NEAR(m_pOwner->m_fRotY, 1.0f + c.fTurn, kAngleRead) << "turned directly";
            EXPECT_EQ(m_pOwner->m_fHeadingTarget, kNoTarget);
        } else {
            EXPECT_NEAR(m_pOwner->m_fHeadingTarget, 1.0f + c.fTurn, kAngleRead)
                << "turning on the spot";
            // Compared exactly, since a turn on the spot must not touch the stored rotation yet.
            EXPECT_EQ(m_pOwner->m_fRotY, 1.0f);
        }
        EXPECT_NEAR(m_pOwner->m_vPos.x, 200, 1e-4f);
    }
}

TEST_F(ViewMoveTest, TurnAroundFacesTheOtherWay) {
    Stand({200, 0, 200}, 0.25f);
    // Ctrl is held to show that turning around ignores it and still sets a heading target, unlike
    // TurnLeft and TurnRight.
    m_bCtrl = true;
    m_view.TurnAround(3);
    EXPECT_NEAR(m_pOwner->m_fHeadingTarget, 0.25f + kPi, kAngleRead);
    EXPECT_EQ(m_pOwner->m_fRotY, 0.25f) << "it walks round";
}

TEST_F(ViewMoveTest, WithoutAnOwnerNothingMoves) {
    // Both the set owner and the actors' owner lookup give null, so neither route finds one.
    // m_pOwner still points at the actor, which lets the checks see that it was left alone.
    SetOwnerActor(nullptr);
    m_env.m_pActors->m_fnOwnerActor = [] { return static_cast<CActor*>(nullptr); };
    Stand({200, 0, 200}, 0);
    m_view.StepForward(1);
    m_view.TurnLeft(1);
    EXPECT_EQ(m_pOwner->m_vTarget.x, kNoTarget);
    EXPECT_EQ(m_pOwner->m_fHeadingTarget, kNoTarget);
}

// ---- zoom ----

TEST_F(ViewMoveTest, ZoomOnTheSoftwareRendererMovesTheNearPlane) {
    Scene().m_bRoomCamera = true;
    Scene().m_nCameraKind = 2;
    m_services.scene[4] = 2.0;
    m_view.Zoom(true);
    EXPECT_EQ(m_services.scene[4], 2.0) << "no nearer than 2";
    // Each step in adds 0.5, so 40 steps take the near plane from 2 to 22; one step out then gives
    // 21.5.
    for (int i = 0; i < 40; ++i) m_view.Zoom(false);
    EXPECT_EQ(m_services.scene[4], 22.0) << "in without limit";
    EXPECT_EQ(m_services.applied[4], 22.0) << "the rasteriser's frustum follows";
    m_view.Zoom(true);
    EXPECT_EQ(m_services.scene[4], 21.5);
    EXPECT_EQ(m_services.Take().back(), "RenderFull");
}

TEST_F(ViewMoveTest, ZoomSteps) {
    struct Case {
        float f;
        bool bOut;
        float fNext;
    };
    // The limit is tested before the 0.1 step is taken, not after. So 0.25 may go out to 0.15 and
    // 2.45 in to 2.55, past 0.2 and 2.5, while a factor already at a limit stays put.
    for (const Case& c : {Case{0.25f, true, 0.15f}, Case{0.2f, true, 0.2f},
                          Case{2.45f, false, 2.55f}, Case{2.5f, false, 2.5f},
                          Case{1.0f, false, 1.1f}}) {
        EXPECT_NEAR(NextZoomFactor(c.f, c.bOut), c.fNext, 1e-6f) << c.f << (c.bOut ? " out" : " in");
    }
    // Angles are kept within one turn: 0.05 - 0.1309 is negative and comes back as about 6.202,
    // and 6.2 + 0.1309 exceeds 2 pi and comes back as about 0.048.
    EXPECT_NEAR(WrapAzimuth(0.05f - kFollowAzimuthStep), 0.05f - 0.1308997f + 2 * kPi, 1e-5f);
    EXPECT_NEAR(WrapAzimuth(6.2f + kFollowAzimuthStep), 6.2f + 0.1308997f - 2 * kPi, 1e-5f);
}

TEST_F(ViewMoveTest, ZoomInTheTrackingViewChangesItsDistance) {
    Scene().m_bRoomCamera = true;
    Scene().m_nCameraKind = 1;
    SceneState().fTrackHeightCap = 170.0f;
    SceneState().dCamMove = 1.0;
    // A step is 150 either way, so 170 drops to 20 and a later step out restores 170.
    m_view.Zoom(false);
    EXPECT_EQ(SceneState().fTrackHeightCap, 20.0f);
    m_view.Zoom(false);
    EXPECT_EQ(SceneState().fTrackHeightCap, 20.0f) << "in only above 20";
    m_view.Zoom(true);
    EXPECT_EQ(SceneState().fTrackHeightCap, 170.0f);
    EXPECT_EQ(SceneState().dCamMove, 1.0) << "the camera moves smoothly again";
    SceneState().fTrackHeightCap = 1000.0f;
}

TEST_F(ViewMoveTest, ZoomWithoutStageModeTiltsTheEyeAboutItsTarget) {
    Scene().m_bRoomCamera = false;
    CEyeCamera& cam = EyeCamera();
    cam.m_vEye = {0, 0, 0};
    cam.m_vLook = {0, 0, 100};
    cam.m_vUp = {0, 1, 100};
    m_view.Zoom(true);
    EXPECT_NEAR(cam.m_vLook.z, 100, 1e-4f) << "the target stays";
    const float fDistance = std::hypot(cam.m_vEye.y, cam.m_vEye.z - 100);
    EXPECT_NEAR(fDistance, 100, 1e-3f);
    // The eye swings by 0.0785 radians on a circle of radius 100, about 7.85 in y. The absolute
    // value leaves the direction of the swing open.
    EXPECT_NEAR(std::fabs(cam.m_vEye.y), 100 * std::sin(0.0785398f), 1e-3f);
    const float y = cam.m_vEye.y;
    m_view.Zoom(false);
    EXPECT_NEAR(cam.m_vEye.y, 0, 1e-3f) << "in turns back";
    // Without this, a zoom that did nothing would also pass the check that the eye is back at 0.
    EXPECT_NE(y, 0.0f);
    EXPECT_TRUE(m_services.Take().empty()) << "nothing else";
}

// Either condition alone must block the zoom, so each is tried with the other one out of the way.
TEST_F(ViewMoveTest, NoZoomWithoutARoomOrWhileBusy) {
    Scene().m_bRoomCamera = true;
    Scene().m_nCameraKind = 2;
    m_services.bRoom = false;
    m_view.Zoom(false);
    m_services.bRoom = true;
    ++SceneState().nBusy;
    m_view.Zoom(false);
    --SceneState().nBusy;
    // A single step in would have made this 10.5.
    EXPECT_EQ(m_services.scene[4], 10.0);
    EXPECT_TRUE(m_services.Take().empty());
}

TEST_F(ViewMoveTest, FollowZoomSetsTheNearPlane) {
    FollowSettings() = {0.0f, 0.0f};
    // The near plane falls in a straight line from 28 at zoom 0 to 3 at 110, so halfway, at 55, it
    // is 28 - 12.5 = 15.5.
    for (auto [fZoom, dNear] : {std::pair{0.0f, 28.0}, {55.0f, 15.5}, {110.0f, 3.0}}) {
        FollowSettings().fZoom = fZoom;
        m_view.ApplyFollowZoom();
        EXPECT_NEAR(m_services.scene[4], dNear, 1e-6) << fZoom;
        EXPECT_NEAR(m_services.applied[4], dNear, 1e-6);
    }
    FollowSettings() = {70.0f, 10.0f};
    // The share is measured from the second setting up to 110: (70 - 10) / (110 - 10) = 0.6.
    EXPECT_NEAR(FollowZoomShare(FollowSettings()), 0.6f, 1e-6f);
    FollowSettings() = {};
}

// The debug read-out's facts from the real owner: its rotations and the angles of its
// orientation in whole degrees, what it stands on and the memory load.
TEST_F(ViewMoveTest, DebugFactsOfTheOwner) {
    Stand({330, 0, 200}, kPi / 2);
    m_pOwner->m_fRotY = 1.0f;  // the stored value and the matrix may differ
    m_pOwner->m_pSupport = &Group("Crate");
    const CViewDebugFacts facts = MakeViewServices()->DebugFacts();
    EXPECT_TRUE(facts.bValid);
    // From the stored rotation: 1 radian is 57.3 degrees, cut to 57. The angle below comes from
    // the matrix, which still holds the pi/2 given to Stand.
    EXPECT_EQ(facts.nRotY, 57);
    EXPECT_NEAR(facts.nAngleY, 90, 1);
    EXPECT_EQ(facts.nRotX, 0);
    EXPECT_EQ(facts.strOn, Group("Crate").GetName());
    EXPECT_FALSE(facts.strOn.empty());
    // The load depends on the machine running the test, so only its range can be checked.
    EXPECT_GT(facts.nMemLoad, 0);
    EXPECT_LE(facts.nMemLoad, 100);
    m_pOwner->m_pSupport = nullptr;
    EXPECT_EQ(MakeViewServices()->DebugFacts().strOn, "") << "the ground";
}

}  // namespace
