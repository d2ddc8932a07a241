// One step of the master tick, which the shell's tick runs on its timer and a script may run out
// of turn, and the screen-update switch its painting reads.
#include <atomic>

#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "platform/threads/Clock.h"
#include "scene/Scene.h"

namespace {

std::atomic<bool> g_bScreenUpdate{true};

}  // namespace

bool ScreenUpdateOn() { return g_bScreenUpdate.load(std::memory_order_acquire); }

bool SetScreenUpdate(bool bOn) { return g_bScreenUpdate.exchange(bOn); }

void CScene::FrameStep() {
    CSceneState& state = SceneState();
    const uint32_t nNow = platform::TickCount();
    if (state.bSpriteAnimation)
        for (CSceneSprite& sprite : m_sprites)
            if (sprite.InUse()) sprite.Animate(*this, nNow, true);
    if (state.nTickNesting++ != 0) {
        --state.nTickNesting;
        return;
    }
    struct CNesting {
        int32_t& n;
        ~CNesting() { --n; }
    } nesting{state.nTickNesting};

    // The flagged state stands for both marks: a step of the actors clears it.
    int nMoved = 0;
    if (ActorsPort()->ActorsAreFlagged()) {
        StepActors();
        nMoved = StepOwner();
    }
    if (nMoved) {
        Render(0);
        m_bSpritesChanged = false;
        return;
    }
    if (!state.bRedrawNeeded && !m_bSpritesChanged && !state.bBalloonRedraw &&
        !state.bFullFramePending)
        return;
    try {
        Render(1);
    } catch (...) {
        // The frame's guard has already been lowered on the way out.
        DebugLogText("VH_SysUpdateDisplay catch\n");
    }
    m_bSpritesChanged = false;
}
