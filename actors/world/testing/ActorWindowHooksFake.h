#pragma once

// Records what actors ask of their windows: "DestroyTalkWindow" and "RefreshTalkPicture" with
// the window's address, "RefreshInfoCard" with the actor's.
#include <cstdint>

#include "actors/world/ActorWindowHooks.h"
#include "base/testing/CallRecorder.h"

namespace actorworldtest {

class CActorWindowHooksFake {
public:
    basetest::CCallRecorder m_rec;

    CActorWindowHooksFake() {
        CActorWindowHooks hooks;
        hooks.m_fnDestroyTalkWindow = [this](void* pWindow) {
            m_rec.Record("DestroyTalkWindow", uint64_t(reinterpret_cast<uintptr_t>(pWindow)));
        };
        hooks.m_fnRefreshTalkPicture = [this](void* pWindow) {
            m_rec.Record("RefreshTalkPicture", uint64_t(reinterpret_cast<uintptr_t>(pWindow)));
        };
        hooks.m_fnRefreshInfoCard = [this](CActor* pActor) {
            m_rec.Record("RefreshInfoCard", uint64_t(reinterpret_cast<uintptr_t>(pActor)));
        };
        m_prev = SetActorWindowHooks(std::move(hooks));
    }
    ~CActorWindowHooksFake() { SetActorWindowHooks(std::move(m_prev)); }
    CActorWindowHooksFake(const CActorWindowHooksFake&) = delete;
    CActorWindowHooksFake& operator=(const CActorWindowHooksFake&) = delete;

private:
    CActorWindowHooks m_prev;
};

}  // namespace actorworldtest
