/*
 * Decides from the held press and space flags whether a release clicks.
 */
#include "ui/toolkit/skin/SkinButtonInput.h"

bool CSkinButtonInput::MouseUp(bool bInside) {
    // Read before the flag is cleared; a release without a press here gives false.
    bool bClick = m_bTracking && bInside;
    m_bTracking = false;
    m_bOver = bInside;
    return bClick;
}

bool CSkinButtonInput::SpaceUp() {
    bool bClick = m_bSpace;
    m_bSpace = false;
    return bClick;
}

// m_bOver stays, so the hot look survives.
void CSkinButtonInput::Cancel() {
    m_bTracking = false;
    m_bSpace = false;
}

uint32_t CSkinButtonInput::State(bool bEnabled) const {
    uint32_t nState = 0;
    if ((m_bTracking && m_bOver) || m_bSpace) nState |= kButPressed;
    if (!bEnabled) nState |= kButDisabled;
    if (m_bOver) nState |= kButHot;
    return nState;
}
