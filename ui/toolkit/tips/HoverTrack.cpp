/*
 * Keeps two points: the anchor, against which movement is measured, and the last point, which
 * Hover hands out.
 */
#include "ui/toolkit/tips/HoverTrack.h"

#include <cstdlib>

bool CHoverTrack::Move(CPointL pt, bool bHasTip) {
    if (!bHasTip) return false;
    m_ptLast = pt;
    m_bLeaveArmed = true;
    if (!m_bHoverArmed) {
        m_bHoverArmed = true;
        m_ptAnchor = pt;
        return true;
    }
    // Half of 4 is 2: from an anchor at x = 10, moving to 12 lets the timer run on, 13 restarts
    // it.
    if (std::abs(pt.x - m_ptAnchor.x) <= kHoverCx / 2 &&
        std::abs(pt.y - m_ptAnchor.y) <= kHoverCy / 2)
        return false;
    m_ptAnchor = pt;
    return true;
}

bool CHoverTrack::Hover(CPointL& ptOut) {
    if (!m_bHoverArmed) return false;
    m_bHoverArmed = false;
    ptOut = m_ptLast;
    return true;
}

void CHoverTrack::Leave() {
    m_bLeaveArmed = false;
    m_bHoverArmed = false;
}
