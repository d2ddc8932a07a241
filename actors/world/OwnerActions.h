#pragma once

// What the owner's actor does that the peers must see: walking (with the walk announcements held
// back to one per re-send interval), postures, expressions and single joint angles, interactions
// with actors, itself and furniture, its body's scale record, and putting down carried things.
// Each change ends with the one announcing rule of OwnerAnnounce.h. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "net/wire/PeerWire.h"

class CActor;
class CPolyGroup;
struct CGridPoint;

// Posture files of this many bytes or more are refused.
inline constexpr uint64_t kOwnerPostureFileLimit = 32000;
// The packed face posture that goes with MG_EXPNOTIFY -1.
inline constexpr size_t kExpressionPackMax = 1009;
// The joint axes of MG_JNTNOTIFY.
enum EJointAxis : int32_t { kAxisFlex = 0, kAxisTwist = 1, kAxisPivot = 2 };

// ---- walking (OwnerWalk.cpp) ----
// A walk to (x, y, z) arriving with the direction (FLT_MAX: none, then the heading towards the
// point); dwStart is the tick the walk is timed from (0 now). A given direction is clamped to
// [-50, 50] radians and, as peers expect, not reduced to one turn. 1.
int OwnerStartWalkTo(float x, float y, float z, float fDirection, uint32_t dwStart, bool bFast);
// Whether a held-back walk waits for OwnerResendWalk.
bool OwnerWalkPending();
// For the master tick after rendering: sends the held-back walk once the interval has passed.
void OwnerResendWalk();
// Forgets the last announcement and any held-back walk (module start).
void OwnerResetWalkState();

// ---- postures, expressions, joints and the body (OwnerPosture.cpp) ----
int OwnerApplyPosture(uint32_t nPosture);
int OwnerApplyPostureText(const std::string& strText, bool bQuiet);
// 1 when applied or taken over by the "__OwnerSPFF" routine, else 0.
int OwnerApplyPostureFile(const std::string& strPath);
int OwnerApplyExpression(int32_t nExpression);
int OwnerSetJointFlex(int32_t nJoint, int32_t nAngle);
int OwnerSetJointTwist(int32_t nJoint, int32_t nAngle);
int OwnerSetJointPivot(int32_t nJoint, int32_t nAngle);
// MG_TPLINFOCHG with the owner's scale record; the send result.
int OwnerSendTplInfo();

// ---- interactions (OwnerInteract.cpp) ----
// With an announcement the send result; otherwise the interaction's own result: 1 when it ran,
// 0 when the soul refused it, the hook's FALSE as such.
int OwnerRunInteraction(uint32_t nInteraction, CActor* pTarget);
int OwnerRunFurnInteraction(uint32_t nInteraction, CPolyGroup* pGroup);

// ---- carried things (OwnerCarried.cpp) ----
// The absolute differences of the group's box corners along x, y and z.
CVector GetGroupExtent(CPolyGroup* pGroup);
// The things the owner carries; nothing here adds to it.
std::vector<CPolyGroup*>& OwnerCarriedThings();
// The thing put down at the floor under the screen point, else at the room's placement point. 1,
// or 0 when it is not carried.
int DropCarriedThing(CPolyGroup* pThing, const CGridPoint* pScreen);
