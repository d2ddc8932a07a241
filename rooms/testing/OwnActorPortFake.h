/*
 * Puts a scripted set of actors behind the actors port for room tests. The constructor fills the
 * port's function slots with lambdas that read the public fields at the moment of the call, and
 * several of them log the call first. A test sets the fields, runs room code, then reads the log
 * back. Since the answers aren't fixed at construction, a field changed between two calls changes
 * the next answer. Ending an attachment and clearing the carried object write back to the fields,
 * so later queries see the new state.
 */
#pragma once

// The actors in the world as the rooms see them: the own actor stands at m_place (while
// m_bOwner), its region search answers m_nRegion and is recorded ("OwnerFindRegion flag"), and
// an actor's script value is m_actorValue ("ActorValue"). m_pOwnActor is the own actor; a soul's
// offer handler is recorded ("OfferItem path").
#include <set>

#include "base/testing/ActorsPortFake.h"
#include "base/testing/CallRecorder.h"
#include "base/testing/PortFake.h"
#include "script/runtime/Poly.h"

namespace roomstest {

using basetest::CPortFake;

class COwnActorPortFake {
public:
    COwnActorPortFake() {
        // Without an owner the caller's place stays as it was, and the false return is the only
        // sign.
        m_actors.Set(&basetest::CActorsPortFake::m_fnOwnerPlace, [this](COwnerPlace& place) {
            if (!m_bOwner) return false;
            place = m_place;
            return true;
        });
        // The flag is logged but has no influence on the answer.
        m_actors.Set(&basetest::CActorsPortFake::m_fnOwnerFindRegion, [this](int32_t nFlag) {
            m_rec.Record("OwnerFindRegion", nFlag);
            return m_nRegion;
        });
        // The actor is ignored: every actor has the same script value, and the call succeeds even
        // when the test never set one.
        m_actors.Set(&basetest::CActorsPortFake::m_fnActorValue, [this](CActor*, CPoly& value) {
            m_rec.Record("ActorValue");
            value = m_actorValue;
            return true;
        });
        // A plain pointer comparison, so while m_pOwnActor is null a null actor counts as the own
        // one.
        m_actors.Set(&basetest::CActorsPortFake::m_fnIsOwnActor,
                  [this](const CActor* pActor) { return pActor == m_pOwnActor; });
        // The offer is logged before the handler is looked at, so a test also sees offers that
        // nobody took. The result is left alone in that case.
        m_actors.Set(&basetest::CActorsPortFake::m_fnOfferItem,
                  [this](CActor*, const std::string& strPath, CPoly& result) {
                      m_rec.Record("OfferItem", strPath);
                      if (!m_bOfferHandler) return false;
                      result = m_offerResult;
                      return true;
                  });
        m_actors.Set(&basetest::CActorsPortFake::m_fnIsServant,
                  [this](const CActor* pActor) { return m_servants.count(pActor) != 0; });
        m_actors.Set(&basetest::CActorsPortFake::m_fnDragToServantRoutine,
                     [this] { return m_nServantRoutine; });
        // The null check comes first because a null group would otherwise equal the null
        // m_pAttachedTo of an actor that sits nowhere.
        m_actors.Set(&basetest::CActorsPortFake::m_fnOwnerAttachedTo,
                  [this](const CPolyGroup* pGroup) { return pGroup && pGroup == m_pAttachedTo; });
        // From here on the attachment query answers false for every group, until the test sets
        // m_pAttachedTo again.
        m_actors.Set(&basetest::CActorsPortFake::m_fnOwnerEndAttachment, [this] {
            m_rec.Record("EndAttachment");
            m_pAttachedTo = nullptr;
        });
        m_actors.Set(&basetest::CActorsPortFake::m_fnOwnerCarriedObject,
                     [this] { return m_pCarried; });
        m_actors.Set(&basetest::CActorsPortFake::m_fnOwnerClearCarriedObject, [this] {
            m_rec.Record("ClearCarriedObject");
            m_pCarried = nullptr;
        });
        // The group isn't recorded, so a test can check that and when the notice came, but not for
        // which group.
        m_actors.Set(&basetest::CActorsPortFake::m_fnOwnerNotifyMoved,
                  [this](CPolyGroup*) { m_rec.Record("NotifyMoved"); });
        m_actors.Set(&basetest::CActorsPortFake::m_fnOwnerNotifyRotated,
                  [this](CPolyGroup*) { m_rec.Record("NotifyRotated"); });
        m_actors.Set(
            &basetest::CActorsPortFake::m_fnOwnerRunFurnInteraction,
            [this](uint32_t nAction, CPolyGroup*) { m_rec.Record("RunFurnInteraction", nAction); });
        m_actors.Set(&basetest::CActorsPortFake::m_fnFurnActions, [this] { return m_furnActions; });
        // An empty address makes the call fail and leaves strAddress unchanged.
        m_actors.Set(&basetest::CActorsPortFake::m_fnLocalAddrText,
                     [this](std::string& strAddress) {
                         if (m_strLocalAddr.empty()) return false;
                         strAddress = m_strLocalAddr;
                         return true;
                     });
        m_actors.Set(&basetest::CActorsPortFake::m_fnCacheBuster,
                     [this] { return m_strCacheBuster; });
    }
    // The lambdas hold this, so a copy would carry functions that still point at the first object.
    COwnActorPortFake(const COwnActorPortFake&) = delete;
    COwnActorPortFake& operator=(const COwnActorPortFake&) = delete;

    std::vector<std::string> Calls() const { return m_rec.Calls(); }
    std::vector<std::string> TakeCalls() { return m_rec.TakeCalls(); }

    bool m_bOwner = true;
    COwnerPlace m_place;
    int32_t m_nRegion = -1;
    CPoly m_actorValue;
    const CActor* m_pOwnActor = nullptr;
    bool m_bOfferHandler =
        false;  // the soul has a handler of offered items answering m_offerResult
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

private:
    basetest::CCallRecorder m_rec;
    // Declared last, so it is destroyed first, before the recorder and the fields its lambdas use.
    CPortFake<basetest::CActorsPortFake> m_actors;
};

}  // namespace roomstest
