#pragma once

// The actors in the world as the rooms see them: the own actor stands at m_place (while
// m_bOwner), its region search answers m_nRegion and is recorded ("OwnerFindRegion flag"), and
// an actor's script value is m_actorValue ("ActorValue"). m_pOwnActor is the own actor; a soul's
// offer handler is recorded ("OfferItem path").
#include <set>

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
        hooks.m_fnIsOwnActor = [this](const CActor* pActor) { return pActor == m_pOwnActor; };
        hooks.m_fnOfferItem = [this](CActor*, const std::string& strPath, CPoly& result) {
            m_rec.Record("OfferItem", strPath);
            if (!m_bOfferHandler) return false;
            result = m_offerResult;
            return true;
        };
        hooks.m_fnIsServant = [this](const CActor* pActor) { return m_servants.count(pActor) != 0; };
        hooks.m_fnDragToServantRoutine = [this] { return m_nServantRoutine; };
        hooks.m_fnAttachedTo = [this](const CPolyGroup* pGroup) {
            return pGroup && pGroup == m_pAttachedTo;
        };
        hooks.m_fnEndAttachment = [this] {
            m_rec.Record("EndAttachment");
            m_pAttachedTo = nullptr;
        };
        hooks.m_fnCarriedObject = [this] { return m_pCarried; };
        hooks.m_fnClearCarriedObject = [this] {
            m_rec.Record("ClearCarriedObject");
            m_pCarried = nullptr;
        };
        hooks.m_fnNotifyMoved = [this](CPolyGroup*) { m_rec.Record("NotifyMoved"); };
        hooks.m_fnNotifyRotated = [this](CPolyGroup*) { m_rec.Record("NotifyRotated"); };
        hooks.m_fnRunFurnInteraction = [this](uint32_t nAction, CPolyGroup*) {
            m_rec.Record("RunFurnInteraction", nAction);
        };
        hooks.m_fnFurnActions = [this] { return m_furnActions; };
        hooks.m_fnLocalAddrText = [this](std::string& strAddress) {
            if (m_strLocalAddr.empty()) return false;
            strAddress = m_strLocalAddr;
            return true;
        };
        hooks.m_fnCacheBuster = [this] { return m_strCacheBuster; };
        Install(std::move(hooks));
    }

    bool m_bOwner = true;
    COwnerPlace m_place;
    int32_t m_nRegion = -1;
    CPoly m_actorValue;
    const CActor* m_pOwnActor = nullptr;
    bool m_bOfferHandler = false;  // the soul has a handler of offered items answering m_offerResult
    CPoly m_offerResult;
    std::set<const CActor*> m_servants;
    uint32_t m_nServantRoutine = 0;
    // The group the own actor sits on, its carried object ("EndAttachment",
    // "ClearCarriedObject"), the furniture notices ("NotifyMoved", "NotifyRotated",
    // "RunFurnInteraction atom").
    const CPolyGroup* m_pAttachedTo = nullptr;
    CPolyGroup* m_pCarried = nullptr;
    std::vector<CFurnAction> m_furnActions;
    std::string m_strLocalAddr;  // empty: not reported
    std::string m_strCacheBuster = "&cb=1a2b";
};

}  // namespace roomstest
