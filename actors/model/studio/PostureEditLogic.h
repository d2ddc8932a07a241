#pragma once

// The posture editor's work on the actor apart from its window: the joints it offers, the
// rotators' ranges and angles of a joint, a rotator's change, the way back to the current
// posture, and the preview background the editors' right click exchanges.
#include <cstdint>
#include <string>
#include <vector>

class CActor;

// The rotators' ids: flex, twist, pivot.
inline constexpr int32_t kRotatorFlex = 379;
inline constexpr int32_t kRotatorTwist = 381;
inline constexpr int32_t kRotatorPivot = 383;

// The joint names of the actor's template in order (a joint without a name gives "").
std::vector<std::string> PostureJointNames(CActor* pActor);
// The rotator range of a joint's axis (0 flex, 1 twist, 2 pivot): maximum << 16 | (minimum &
// 0xFFFF) of the template's RANGE pair; 0 for a joint the template lacks.
uint32_t JointRotatorRange(CActor* pActor, int32_t nJoint, int nAxis);
// The actor's angle of that axis; 0 for a joint it lacks.
int32_t JointAngle(CActor* pActor, int32_t nJoint, int nAxis);
// A rotator's new angle on the selected joint: 379 flex, 381 twist, 383 pivot. False (nothing
// changed) for another id or no joint.
bool ApplyRotatorAngle(CActor* pActor, int32_t nJoint, int32_t nId, int32_t nAngle);
// The actor's current posture from the posture cache made its current one again, the actor
// flagged for update. False when the cache has no such posture.
bool BackToCurrentPosture(CActor* pActor);
// Exchanges the style colours "PREVIEWBK0" and "PREVIEWBK1".
void SwapPreviewBackground();
