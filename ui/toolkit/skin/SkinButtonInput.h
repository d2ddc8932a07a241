#pragma once

// The mouse and keyboard rules of a skinned push button, as a platform push button has them:
// it looks pressed while a press that began on it is held over it, and it is clicked when that
// press is released over it or when the space bar it took goes up again. Display-free.
#include <cstdint>

#include "ui/toolkit/skin/SkinControls.h"

class CSkinButtonInput {
public:
    void Enter() { m_bOver = true; }
    void Leave() { m_bOver = false; }
    // A press on the button; the window captures the mouse until the release.
    void MouseDown() {
        m_bTracking = true;
        m_bOver = true;
    }
    void MouseMove(bool bInside) { m_bOver = bInside; }
    // True when the release is a click.
    bool MouseUp(bool bInside);
    void SpaceDown() { m_bSpace = true; }
    // True when the space bar pressed on this button went up on it.
    bool SpaceUp();
    // The capture or the focus went elsewhere: no click follows.
    void Cancel();
    bool Tracking() const { return m_bTracking; }
    // kButPressed, kButDisabled and kButHot for the drawing.
    uint32_t State(bool bEnabled) const;

private:
    bool m_bOver = false;
    bool m_bTracking = false;
    bool m_bSpace = false;
};
