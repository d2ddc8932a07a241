/*
 * Turns mouse movement into a preview's angle and distance, measured from the values stored by
 * Begin rather than from the previous move, so rounding does not add up during a drag.
 */
#include "actors/model/studio/EditorView.h"

#include <algorithm>

void CEditorDrag::Begin(const CEditorView& view, int32_t x, int32_t y) {
    m_bDragging = true;
    m_nStartX = x;
    m_nStartY = y;
    m_nStartAngle = view.m_nAngle;
    m_nStartDistance = view.m_nDistance;
}

void CEditorDrag::Move(CEditorView& view, int32_t x, int32_t y) const {
    if (!m_bDragging) return;
    // From a start angle of 10, a move of 30 pixels to the right gives -20, which becomes 340.
    int32_t nAngle = m_nStartAngle + m_nStartX - x;
    if (nAngle > 360) nAngle -= 360;
    while (nAngle < 0) nAngle += 360;
    view.m_nAngle = nAngle;
    if (m_bFace)
        view.m_nDistance = std::clamp(m_nStartDistance + (m_nStartY - y) / 3, 10, 100);
    else
        view.m_nDistance = std::clamp(m_nStartDistance + m_nStartY - y, 10, 1000);
}

void CEditorDrag::End(const CEditorView& view) {
    m_bDragging = false;
    m_nStartAngle = view.m_nAngle;
    m_nStartDistance = view.m_nDistance;
}

void CEditorDrag::Wheel(CEditorView& view, bool bTowardUser) {
    view.m_fOffset += bTowardUser ? 5.0f : -5.0f;
}
