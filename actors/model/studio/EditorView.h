#pragma once

// How the posture and face editors turn and zoom their preview with the mouse.
#include <cstdint>

// The view of an editor's preview: angle (degrees), distance and vertical offset; thumbnails
// are rendered with the same values.
struct CEditorView {
    int32_t m_nAngle = 0;
    int32_t m_nDistance = 0;
    float m_fOffset = 0;
};

// A drag of the preview: where it started and the view's angle and distance then.
class CEditorDrag {
public:
    // The face editor zooms a third as fast and never beyond 100.
    explicit CEditorDrag(bool bFace) : m_bFace(bFace) {}

    void Begin(const CEditorView& view, int32_t x, int32_t y);
    // The view for the mouse at (x, y): angle = start + start x - x, within 0..360; distance =
    // start + (start y - y) (a third of it for the face editor) clamped to 10..100 (face) or
    // 10..1000 (posture). Nothing unless dragging.
    void Move(CEditorView& view, int32_t x, int32_t y) const;
    // The current angle and distance become the start of the next drag.
    void End(const CEditorView& view);
    bool Dragging() const { return m_bDragging; }

    // The wheel: toward the user raises the offset by 5.0, away lowers it.
    static void Wheel(CEditorView& view, bool bTowardUser);

private:
    bool m_bFace;
    bool m_bDragging = false;
    int32_t m_nStartX = 0;
    int32_t m_nStartY = 0;
    int32_t m_nStartAngle = 0;
    int32_t m_nStartDistance = 0;
};
