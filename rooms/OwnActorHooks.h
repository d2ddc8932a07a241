#pragma once

// What the rooms need of the actors in the world: the own actor's place, its region, and the
// script value of an actor. The actors subsystem installs the set at start-up; until then there
// is no own actor, no region and an actor's value is NIL.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "script/runtime/Poly.h"

class CActor;
class CPolyGroup;

// One furniture action of the action list: its atom and its menu text.
struct CFurnAction {
    uint32_t m_nAtom = 0;
    std::string m_strText;
};

// The own actor's ground position and heading (radians).
struct COwnerPlace {
    float m_fX = 0.0f;
    float m_fZ = 0.0f;
    float m_fHeading = 0.0f;
};

struct COwnActorHooks {
    // Read under the actor instance's reader lock; false while there is no own actor.
    std::function<bool(COwnerPlace& place)> m_fnOwnerPlace;
    // OwnerFindRegion: finds and remembers the region holding the own actor; the region, -1
    // when there is none.
    std::function<int32_t(int32_t nFlag)> m_fnOwnerFindRegion;
    // The POINTER value of class ACTOR that scripts see for the actor; null is the own actor.
    std::function<CPoly(CActor* pActor)> m_fnActorValue;
    std::function<bool(const CActor* pActor)> m_fnIsOwnActor;
    // The soul's handler of offered items called with the file path as a STRING; false when the
    // soul has no handler (result untouched).
    std::function<bool(CActor* pActor, const std::string& strPath, CPoly& result)>
        m_fnOfferItem;
    std::function<bool(const CActor* pActor)> m_fnIsServant;
    // The FUNCTION atom DragToServantHook set; 0 for none.
    std::function<uint32_t()> m_fnDragToServantRoutine;
    // Whether the own actor sits or stands on the group; ending it leaves the actor in place.
    std::function<bool(const CPolyGroup* pGroup)> m_fnAttachedTo;
    std::function<void()> m_fnEndAttachment;
    // The object the own actor's instance carries (null for none), and clearing it.
    std::function<CPolyGroup*()> m_fnCarriedObject;
    std::function<void()> m_fnClearCarriedObject;
    // CActor::NotifyMoved / NotifyRotated of the own actor about a piece of furniture.
    std::function<void(CPolyGroup* pGroup)> m_fnNotifyMoved;
    std::function<void(CPolyGroup* pGroup)> m_fnNotifyRotated;
    // OwnerRunFurnInteraction: the own actor performs the furniture action on the group.
    std::function<void(uint32_t nAction, CPolyGroup* pGroup)> m_fnRunFurnInteraction;
    // ReadActionLists: the furniture actions of the settings' action list, in order.
    std::function<std::vector<CFurnAction>()> m_fnFurnActions;
    // GetLocalAddrText: false when the client does not report its local address or lacks it.
    std::function<bool(std::string& strAddress)> m_fnLocalAddrText;
    // MakeCacheBuster: the suffix that defeats caches, with the tick count in hex.
    std::function<std::string()> m_fnCacheBuster;
};

COwnActorHooks SetOwnActorHooks(COwnActorHooks hooks);

bool OwnerPlace(COwnerPlace& place);
int32_t OwnerFindRegion(int32_t nFlag);
CPoly ActorValue(CActor* pActor);
bool IsOwnActor(const CActor* pActor);
bool OfferItemToSoul(CActor* pActor, const std::string& strPath, CPoly& result);
bool IsServantActor(const CActor* pActor);
uint32_t DragToServantRoutine();
bool OwnerAttachedTo(const CPolyGroup* pGroup);
void OwnerEndAttachment();
CPolyGroup* OwnerCarriedObject();
void OwnerClearCarriedObject();
void OwnerNotifyMoved(CPolyGroup* pGroup);
void OwnerNotifyRotated(CPolyGroup* pGroup);
void OwnerRunFurnInteraction(uint32_t nAction, CPolyGroup* pGroup);
std::vector<CFurnAction> ReadFurnActions();
bool GetLocalAddrText(std::string& strAddress);
std::string MakeCacheBuster();
