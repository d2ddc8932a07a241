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

bool SceneEntryFailed() { return SceneState().bEntryFailed; }

void CScene::AnimateSprites(uint32_t nNow) {
    if (!SceneState().bSpriteAnimation) return;
    for (CSceneSprite& sprite : m_sprites)
        if (sprite.InUse()) sprite.Animate(*this, nNow, true);
}

void CScene::FrameStep(bool bAnimateSprites, bool bRoomShown) {
    CSceneState& state = SceneState();
    if (bAnimateSprites) AnimateSprites(platform::TickCount());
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
    const bool bActors = ActorsPort()->ActorsAreFlagged();
    if (bActors) {
        StepActors();
        nMoved = StepOwner();
    }
    // In the browser the frame goes whole to the small room window on every step.
    if (nMoved || !bRoomShown) {
        Render(0);
        ActorsPort()->ClearActorsFlagged();
        m_bSpritesChanged = false;
        return;
    }
    if (!bActors && !state.bRedrawNeeded && !m_bSpritesChanged &&
        !state.bBalloonRedraw && !state.bFullFramePending)
        return;
    try {
        Render(1);
    } catch (...) {
        // The frame's guard has already been lowered on the way out.
        DebugLogText("VH_SysUpdateDisplay catch\n");
    }
    // The other change stays set: the frame's own passes clear it when they drew it.
    ActorsPort()->ClearActorsFlagged();
    m_bSpritesChanged = false;
    state.bBalloonRedraw = false;
}
