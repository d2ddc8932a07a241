#pragma once

// The hover tracking of a control that shows a tip: a movement arms leave tracking and a
// one-shot hover timer; the timer fires once the pointer has rested within a small rectangle
// for the hover time, which disarms it until the next movement. Display-free.
#include <cstdint>

#include "base/settings/WndPlacement.h"

class CHoverTrack {
public:
    // The platform's default hover time and the rectangle the pointer may move in meanwhile.
    static constexpr int32_t kHoverMs = 400;
    static constexpr int32_t kHoverCx = 4;
    static constexpr int32_t kHoverCy = 4;

    // A movement to pt (client coordinates). True when the hover timer is to be started anew:
    // on arming, and when the pointer left the rectangle around the point it was armed at.
    bool Move(CPointL pt, bool bHasTip);
    // The hover timer fired: the point where the pointer rests; hover tracking is disarmed.
    // False when it was not armed (a late timer after a leave).
    bool Hover(CPointL& ptOut);
    // The pointer left: both are disarmed.
    void Leave();
    bool LeaveArmed() const { return m_bLeaveArmed; }
    bool HoverArmed() const { return m_bHoverArmed; }

private:
    bool m_bLeaveArmed = false;
    bool m_bHoverArmed = false;
    CPointL m_ptAnchor{};
    CPointL m_ptLast{};
};
