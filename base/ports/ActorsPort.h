#pragma once

// The port of subsystem 9 actor model, 10 actors in the world: what lower code needs of actors: the owner's actor, templates and postures of live actors, souls, servants and puppets.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Port.h"
#include "base/Vector.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

// [h2 fwd]
// [h2 fwd end]
// [h3 fwd]
// [h3 fwd end]
// [h4 fwd]
// [h4 fwd end]
// [h5 fwd]
class CActor;
class CPolyGroup;
struct CPoly;

// The own actor's ground position and heading (radians).
struct COwnerPlace {
    float m_fX = 0.0f;
    float m_fZ = 0.0f;
    float m_fHeading = 0.0f;
};

// One furniture action of the action list: its atom and its menu text.
struct CFurnAction {
    uint32_t m_nAtom = 0;
    std::string m_strText;
};
// [h5 fwd end]
// [h6 fwd]
// [h6 fwd end]
// [h7 fwd]
// [h7 fwd end]
// [h8 fwd]
// [h8 fwd end]

class IActorsPort {
public:
    virtual ~IActorsPort() = default;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // Read under the actor instance's reader lock; false while there is no own actor.
    virtual bool OwnerPlace(COwnerPlace& place) = 0;
    // OwnerFindRegion: finds and remembers the region holding the own actor; the region, -1
    // when there is none.
    virtual int32_t OwnerFindRegion(int32_t nFlag) = 0;
    // The POINTER value of class ACTOR that scripts see for the actor (null: the own actor);
    // false leaves the value untouched.
    virtual bool ActorValue(CActor* pActor, CPoly& value) = 0;
    virtual bool IsOwnActor(const CActor* pActor) = 0;
    // The soul's handler of offered items called with the file path as a STRING; false when the
    // soul has no handler (result untouched).
    virtual bool OfferItem(CActor* pActor, const std::string& strPath, CPoly& result) = 0;
    virtual bool IsServant(const CActor* pActor) = 0;
    // The FUNCTION atom DragToServantHook set; 0 for none.
    virtual uint32_t DragToServantRoutine() = 0;
    // Whether the own actor sits or stands on the group; ending it leaves the actor in place.
    virtual bool OwnerAttachedTo(const CPolyGroup* pGroup) = 0;
    virtual void OwnerEndAttachment() = 0;
    // The object the own actor's instance carries (null for none), and clearing it.
    virtual CPolyGroup* OwnerCarriedObject() = 0;
    virtual void OwnerClearCarriedObject() = 0;
    // CActor::NotifyMoved / NotifyRotated of the own actor about a piece of furniture.
    virtual void OwnerNotifyMoved(CPolyGroup* pGroup) = 0;
    virtual void OwnerNotifyRotated(CPolyGroup* pGroup) = 0;
    // OwnerRunFurnInteraction: the own actor performs the furniture action on the group.
    virtual void OwnerRunFurnInteraction(uint32_t nAction, CPolyGroup* pGroup) = 0;
    // ReadActionLists: the furniture actions of the settings' action list, in order.
    virtual std::vector<CFurnAction> FurnActions() = 0;
    // GetLocalAddrText: false when the client does not report its local address or lacks it.
    virtual bool LocalAddrText(std::string& strAddress) = 0;
    // MakeCacheBuster: the suffix that defeats caches, with the tick count in hex.
    virtual std::string CacheBuster() = 0;
    // Set while the puppet master applies a peer's change, so that it is not sent back.
    virtual bool PeerChangeApplied() = 0;
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullActorsPort : public IActorsPort {
public:
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    bool OwnerPlace(COwnerPlace&) override { return false; }
    int32_t OwnerFindRegion(int32_t) override { return -1; }
    bool ActorValue(CActor*, CPoly&) override { return false; }
    bool IsOwnActor(const CActor*) override { return false; }
    bool OfferItem(CActor*, const std::string&, CPoly&) override { return false; }
    bool IsServant(const CActor*) override { return false; }
    uint32_t DragToServantRoutine() override { return 0; }
    bool OwnerAttachedTo(const CPolyGroup*) override { return false; }
    void OwnerEndAttachment() override {}
    CPolyGroup* OwnerCarriedObject() override { return nullptr; }
    void OwnerClearCarriedObject() override {}
    void OwnerNotifyMoved(CPolyGroup*) override {}
    void OwnerNotifyRotated(CPolyGroup*) override {}
    void OwnerRunFurnInteraction(uint32_t, CPolyGroup*) override {}
    std::vector<CFurnAction> FurnActions() override { return {}; }
    bool LocalAddrText(std::string&) override { return false; }
    std::string CacheBuster() override { return {}; }
    bool PeerChangeApplied() override { return false; }
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IActorsPort> InstallActorsPort(std::shared_ptr<IActorsPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IActorsPort> ActorsPort();
bool ActorsPortInstalled();
