#pragma once

// The actors in the world as the rooms see them: the own actor stands at m_place (while
// m_bOwner), its region search answers m_nRegion and is recorded ("OwnerFindRegion flag"), and
// an actor's script value is m_actorValue ("ActorValue").
#include "base/testing/CallRecorder.h"
#include "rooms/OwnActorHooks.h"

namespace roomstest {

class COwnActorHooksFake : public basetest::CHooksFake<COwnActorHooks, &SetOwnActorHooks> {
public:
    COwnActorHooksFake() {
        COwnActorHooks hooks;
        hooks.m_fnOwnerPlace = [this](COwnerPlace& place) {
            if (!m_bOwner) return false;
            place = m_place;
            return true;
        };
        hooks.m_fnOwnerFindRegion = [this](int32_t nFlag) {
            m_rec.Record("OwnerFindRegion", nFlag);
            return m_nRegion;
        };
        hooks.m_fnActorValue = [this](CActor*) {
            m_rec.Record("ActorValue");
            return m_actorValue;
        };
        Install(std::move(hooks));
    }

    bool m_bOwner = true;
    COwnerPlace m_place;
    int32_t m_nRegion = -1;
    CPoly m_actorValue;
};

}  // namespace roomstest
