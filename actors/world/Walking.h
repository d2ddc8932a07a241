#pragma once

// The pieces of the instance update that need no actor: the tick's lerp factor, the braking
// bands near a walk target, the sector of a near move and the program-wide gravity.
#include <cstdint>

// Elapsed milliseconds, raised to the master interval when smaller, times 0.016 and the
// instance's factor, kept in [0.1, 0.9].
float TickLerp(uint32_t nElapsed, uint32_t nInterval, float fLerpFactor);

// The speed of the braking band of d² (cm²), or a negative value when no band applies: braking
// starts inside 100 cm and inside the backward step, whichever is nearer.
float BrakingSpeed(float fDist2, bool bFast, float fBackStep);

// A near move: the speed factor and the posture set (-1 for none) of the direction r in
// [0, 2π) relative to the heading. bHasSet[n] tells whether set n has postures.
struct CNearSector {
    float m_fFactor = 1.0f;
    int32_t m_nSet = -1;
};
CNearSector NearSectorFor(float r, bool bFast, const bool (&bHasSet)[7], float fFactorSide,
                          float fFactorBack);

// The heading brought into [0, 2π) as the update keeps it.
float WrapHeading(float fHeading);

// Fall speed in cm per ms, kept negated; a negative value sets 0.
float Gravity();
void SetGravity(float fGravity);
