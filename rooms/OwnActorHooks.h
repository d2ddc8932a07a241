#pragma once

// What the rooms need of the actors in the world: the own actor's place, its region, and the
// script value of an actor. The actors subsystem installs the set at start-up; until then there
// is no own actor, no region and an actor's value is NIL.
#include <cstdint>
#include <functional>
#include <string>

#include "script/runtime/Poly.h"

class CActor;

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
};

COwnActorHooks SetOwnActorHooks(COwnActorHooks hooks);

bool OwnerPlace(COwnerPlace& place);
int32_t OwnerFindRegion(int32_t nFlag);
CPoly ActorValue(CActor* pActor);
bool IsOwnActor(const CActor* pActor);
bool OfferItemToSoul(CActor* pActor, const std::string& strPath, CPoly& result);
bool IsServantActor(const CActor* pActor);
uint32_t DragToServantRoutine();
