#pragma once

// What the posture and face editors change on a live actor: one muscle of a part, and a whole
// compiled posture. The actor itself is reached through the actors port.
#include <cstdint>

class CActor;
class Posture;

// CActor::SetPartMuscle: the muscle is the part's first muscle plus nMuscle; it is marked set,
// and a new value is stored and marks the part changed. Nothing for a part or muscle the actor
// does not have.
void SetPartMuscle(CActor* pActor, int32_t nMuscle, float fValue, int32_t nPart);

// CActor::ApplyPosture: each joint entry to the joint of its name, then each muscle to the
// muscle of its name within the part of its name. True when anything changed.
bool ApplyPosture(CActor* pActor, const Posture& posture);
