/*
 * Lets the rooms ask about and act on actors without depending on the actors subsystem, which
 * supplies the functions through SetOwnActorHooks. All calls share one file-local set; queries
 * carry a fallback that reads as no such actor, object or setting, and notifications go through
 * Run, which has no result.
 */
#include "rooms/OwnActorHooks.h"

#include "base/HookSet.h"

namespace {
CHookSet<COwnActorHooks> g_set;
}

COwnActorHooks SetOwnActorHooks(COwnActorHooks hooks) { return g_set.Set(std::move(hooks)); }

// The fallback leaves place as the caller filled it. A default COwnerPlace is all zeros and looks
// like a real position, so test the result first.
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

// The fallback matches a soul without a handler, so result holds an answer only after true.
bool OfferItemToSoul(CActor* pActor, const std::string& strPath, CPoly& result) {
    return g_set.Call(&COwnActorHooks::m_fnOfferItem, false, pActor, strPath, result);
}

bool IsServantActor(const CActor* pActor) {
    return g_set.Call(&COwnActorHooks::m_fnIsServant, false, pActor);
}

uint32_t DragToServantRoutine() {
    return g_set.Call(&COwnActorHooks::m_fnDragToServantRoutine, 0u);
}

bool OwnerAttachedTo(const CPolyGroup* pGroup) {
    return g_set.Call(&COwnActorHooks::m_fnAttachedTo, false, pGroup);
}

void OwnerEndAttachment() { g_set.Run(&COwnActorHooks::m_fnEndAttachment); }

// Null covers both carrying nothing and having no hook, so check it before use.
CPolyGroup* OwnerCarriedObject() {
    return g_set.Call(&COwnActorHooks::m_fnCarriedObject, nullptr);
}

void OwnerClearCarriedObject() { g_set.Run(&COwnActorHooks::m_fnClearCarriedObject); }

void OwnerNotifyMoved(CPolyGroup* pGroup) { g_set.Run(&COwnActorHooks::m_fnNotifyMoved, pGroup); }

void OwnerNotifyRotated(CPolyGroup* pGroup) {
    g_set.Run(&COwnActorHooks::m_fnNotifyRotated, pGroup);
}

void OwnerRunFurnInteraction(uint32_t nAction, CPolyGroup* pGroup) {
    g_set.Run(&COwnActorHooks::m_fnRunFurnInteraction, nAction, pGroup);
}

std::vector<CFurnAction> ReadFurnActions() {
    return g_set.Call(&COwnActorHooks::m_fnFurnActions, {});
}

bool GetLocalAddrText(std::string& strAddress) {
    return g_set.Call(&COwnActorHooks::m_fnLocalAddrText, false, strAddress);
}

// Appending the empty fallback leaves the text unchanged.
std::string MakeCacheBuster() { return g_set.Call(&COwnActorHooks::m_fnCacheBuster, {}); }
