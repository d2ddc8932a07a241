/*
 * Resets window, depths and region bits; eye, target, up and matrix stay.
 */
#include "rooms/SceneView.h"

#include <cstring>

void SceneView::Init() {
    m_dLeft = m_dBottom = -0.02;
    m_dRight = m_dTop = 0.02;
    m_dNear = 10.0;
    m_dFar = 25000.0;
    std::memset(m_abRegions, 0, sizeof m_abRegions);
}
