#pragma once

// The owner's steps and turns from the keys (and the mouse), the camera's zoom and the follow
// camera's settings. The movement works on the own actor and the scene themselves; the view's
// members (CTessarandView::StepForward ...) call in here with the view's Shift flag and the
// state of Ctrl.
#include <cstdint>

// The view's turn step (10 degrees); three times that with Shift.
inline constexpr float kViewTurnStep = 0.17453292f;
// The follow camera's elevation value goes no higher.
inline constexpr float kFollowElevationMax = 110.0f;
// One press of Insert or Delete turns the follow camera by 7.5 degrees.
inline constexpr float kFollowAzimuthStep = 0.1308997f;

// The follow camera's settings that the keys and the frame bar's sliders share: the zoom value
// and the lower bound of the elevation value (set by the frame bar). The elevation value and
// the azimuth are the follow camera's own (FollowCamera(): its distance setting and angle), the
// distance value the scene's tracking height cap.
struct CFollowSettings {
    float fZoom = 70.0f;
    float fLowerBound = 0.0f;
};
CFollowSettings& FollowSettings();

// How far a key moves the owner.
enum class EOwnerStep { Forward, Backward, Left, Right };
struct CStepKeys {
    bool bShift = false;
    bool bCtrl = false;
};
// The distance of one step: 15 or 5 with free placement (base's FreePlacement) and Ctrl, else
// the owner's step distance of the kind, the fast one with Shift.
float OwnerStepDistance(EOwnerStep step, const CStepKeys& keys);
// The owner moves one step of the kind: placed directly with free placement and Ctrl, else it
// walks there and the scene chooses its camera. A wall on the way ends the step there. False
// without an owner. A direct placement renders a full frame unless stage mode is on.
bool OwnerKeyStep(EOwnerStep step, const CStepKeys& keys, uint32_t nTime);
// The owner turns by the angle (0: the default step; negative turns left): directly with free
// placement and Ctrl, else by walking to its own position with the new direction.
bool OwnerKeyTurn(float fAngle, bool bLeft, const CStepKeys& keys, float fTurnStep,
                  uint32_t nTime);
// The owner walks to its own position facing the other way.
bool OwnerTurnAround(uint32_t nTime);

// The plug-in's zoom factor after one zoom step: -0.1 out while above 0.2, +0.1 in while below
// 2.5, else unchanged.
float NextZoomFactor(float fFactor, bool bOut);
// The near plane after one zoom step: -0.5 out while above 2, +0.5 in without limit.
double NextNearPlane(double dNear, bool bOut);
// An azimuth brought into 0..2 pi.
float WrapAzimuth(float fAzimuth);
// The follow zoom's share p of the settings: (zoom - lower bound) / (110 - lower bound).
float FollowZoomShare(const CFollowSettings& settings);
