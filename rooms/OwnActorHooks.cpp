#include "rooms/OwnActorHooks.h"

#include "base/HookSet.h"

namespace {
CHookSet<COwnActorHooks> g_set;
}

COwnActorHooks SetOwnActorHooks(COwnActorHooks hooks) { return g_set.Set(std::move(hooks)); }

bool OwnerPlace(COwnerPlace& place) {
    return g_set.Call(&COwnActorHooks::m_fnOwnerPlace, false, place);
}

int32_t OwnerFindRegion(int32_t nFlag) {
    return g_set.Call(&COwnActorHooks::m_fnOwnerFindRegion, -1, nFlag);
}

CPoly ActorValue(CActor* pActor) {
    return g_set.Call(&COwnActorHooks::m_fnActorValue, CPoly{}, pActor);
}

bool IsOwnActor(const CActor* pActor) {
    return g_set.Call(&COwnActorHooks::m_fnIsOwnActor, false, pActor);
}

bool OfferItemToSoul(CActor* pActor, const std::string& strPath, CPoly& result) {
    return g_set.Call(&COwnActorHooks::m_fnOfferItem, false, pActor, strPath, result);
}

bool IsServantActor(const CActor* pActor) {
    return g_set.Call(&COwnActorHooks::m_fnIsServant, false, pActor);
}

uint32_t DragToServantRoutine() {
    return g_set.Call(&COwnActorHooks::m_fnDragToServantRoutine, 0u);
}
