#pragma once

// One record of the scene's sprite table: a flat picture of a sprite image set at a world
// position (a screen position for a fixed one), animated through a list of phases over time.
// A record without an image set is free.
#include <array>
#include <cstdint>
#include <memory>

#include "base/math/Vector.h"
#include "scene/SpriteSet.h"

class CScene;

// Client kinds of sprites.
inline constexpr int32_t kSpriteKindGroup = 2;
inline constexpr int32_t kSpriteKindNamed = 11;
inline constexpr int32_t kSpritePhaseListSize = 16;
inline constexpr uint16_t kSpritePhaseEnd = 0xFFFF;
// Flag bit 0: the position is a screen position, drawn unscaled in front of everything.
inline constexpr int32_t kSpriteFixed = 0x1;

struct CSceneSprite {
    int32_t m_nClient = -1;
    int32_t m_nKind = 0;
    const void* m_pOwner = nullptr;  // the group, or the name's atom for a named sprite
    int32_t m_nRegion = -1;
    int32_t m_nFlags = 0;
    CVector m_vPosition;
    float m_fHeight = 0.0f;
    float m_fFacing = 0.0f;
    std::shared_ptr<CSpriteSet> m_pSet;
    int32_t m_nDirection = 0;
    int32_t m_nPhase = 0;
    int32_t m_nAttachedClient = -1;
    int32_t m_nShown = 0;  // drawn only while set
    std::array<uint16_t, kSpritePhaseListSize> m_anPhases{};
    float m_fCycleTime = 0.0f;
    int32_t m_nPhaseCount = 0;
    int32_t m_nListPos = 0;
    uint32_t m_nLastStep = 0;
    int32_t m_nFrameTime = 0;

    bool InUse() const { return m_pSet != nullptr; }
    // Steps the phase by the time passed since the last step; 1 when it changed. With bMark the
    // client is marked for redraw.
    int Animate(CScene& scene, uint32_t nNow, bool bMark);
    // One phase on.
    void NextFrame(CScene& scene, bool bMark);
    // Lets go of the image set, which frees the record; with the renderer plug-in bound the
    // sprite owned the set and releases its frames too.
    void ReleasePlugin();
    // Gives back the client entry.
    void ReleaseClient(CScene& scene);

private:
    void Mark(CScene& scene);
};
