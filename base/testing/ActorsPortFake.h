#pragma once

// A recording fake of the actors port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ActorsPort.h"
#include "base/testing/CallRecorder.h"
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

namespace basetest {

class CActorsPortFake : public CNullActorsPort {
public:
    CCallRecorder m_rec;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    std::function<bool(COwnerPlace& place)> m_fnOwnerPlace;
    std::function<int32_t(int32_t nFlag)> m_fnOwnerFindRegion;
    std::function<bool(CActor* pActor, CPoly& value)> m_fnActorValue;
    std::function<bool(const CActor* pActor)> m_fnIsOwnActor;
    std::function<bool(CActor* pActor, const std::string& strPath, CPoly& result)> m_fnOfferItem;
    std::function<bool(const CActor* pActor)> m_fnIsServant;
    std::function<uint32_t()> m_fnDragToServantRoutine;
    std::function<bool(const CPolyGroup* pGroup)> m_fnOwnerAttachedTo;
    std::function<void()> m_fnOwnerEndAttachment;
    std::function<CPolyGroup*()> m_fnOwnerCarriedObject;
    std::function<void()> m_fnOwnerClearCarriedObject;
    std::function<void(CPolyGroup* pGroup)> m_fnOwnerNotifyMoved;
    std::function<void(CPolyGroup* pGroup)> m_fnOwnerNotifyRotated;
    std::function<void(uint32_t nAction, CPolyGroup* pGroup)> m_fnOwnerRunFurnInteraction;
    std::function<std::vector<CFurnAction>()> m_fnFurnActions;
    std::function<bool(std::string& strAddress)> m_fnLocalAddrText;
    std::function<std::string()> m_fnCacheBuster;
    std::function<bool()> m_fnPeerChangeApplied;

    bool OwnerPlace(COwnerPlace& place) override {
        m_rec.Record("OwnerPlace");
        return m_fnOwnerPlace ? m_fnOwnerPlace(place) : CNullActorsPort::OwnerPlace(place);
    }
    int32_t OwnerFindRegion(int32_t nFlag) override {
        m_rec.Record("OwnerFindRegion", nFlag);
        return m_fnOwnerFindRegion ? m_fnOwnerFindRegion(nFlag)
                                   : CNullActorsPort::OwnerFindRegion(nFlag);
    }
    bool ActorValue(CActor* pActor, CPoly& value) override {
        m_rec.Record("ActorValue");
        return m_fnActorValue ? m_fnActorValue(pActor, value)
                              : CNullActorsPort::ActorValue(pActor, value);
    }
    bool IsOwnActor(const CActor* pActor) override {
        m_rec.Record("IsOwnActor");
        return m_fnIsOwnActor ? m_fnIsOwnActor(pActor) : CNullActorsPort::IsOwnActor(pActor);
    }
    bool OfferItem(CActor* pActor, const std::string& strPath, CPoly& result) override {
        m_rec.Record("OfferItem", strPath);
        return m_fnOfferItem ? m_fnOfferItem(pActor, strPath, result)
                             : CNullActorsPort::OfferItem(pActor, strPath, result);
    }
    bool IsServant(const CActor* pActor) override {
        m_rec.Record("IsServant");
        return m_fnIsServant ? m_fnIsServant(pActor) : CNullActorsPort::IsServant(pActor);
    }
    uint32_t DragToServantRoutine() override {
        m_rec.Record("DragToServantRoutine");
        return m_fnDragToServantRoutine ? m_fnDragToServantRoutine()
                                        : CNullActorsPort::DragToServantRoutine();
    }
    bool OwnerAttachedTo(const CPolyGroup* pGroup) override {
        m_rec.Record("OwnerAttachedTo");
        return m_fnOwnerAttachedTo ? m_fnOwnerAttachedTo(pGroup)
                                   : CNullActorsPort::OwnerAttachedTo(pGroup);
    }
    void OwnerEndAttachment() override {
        m_rec.Record("OwnerEndAttachment");
        if (m_fnOwnerEndAttachment) m_fnOwnerEndAttachment();
    }
    CPolyGroup* OwnerCarriedObject() override {
        m_rec.Record("OwnerCarriedObject");
        return m_fnOwnerCarriedObject ? m_fnOwnerCarriedObject()
                                      : CNullActorsPort::OwnerCarriedObject();
    }
    void OwnerClearCarriedObject() override {
        m_rec.Record("OwnerClearCarriedObject");
        if (m_fnOwnerClearCarriedObject) m_fnOwnerClearCarriedObject();
    }
    void OwnerNotifyMoved(CPolyGroup* pGroup) override {
        m_rec.Record("OwnerNotifyMoved");
        if (m_fnOwnerNotifyMoved) m_fnOwnerNotifyMoved(pGroup);
    }
    void OwnerNotifyRotated(CPolyGroup* pGroup) override {
        m_rec.Record("OwnerNotifyRotated");
        if (m_fnOwnerNotifyRotated) m_fnOwnerNotifyRotated(pGroup);
    }
    void OwnerRunFurnInteraction(uint32_t nAction, CPolyGroup* pGroup) override {
        m_rec.Record("OwnerRunFurnInteraction", nAction);
        if (m_fnOwnerRunFurnInteraction) m_fnOwnerRunFurnInteraction(nAction, pGroup);
    }
    std::vector<CFurnAction> FurnActions() override {
        m_rec.Record("FurnActions");
        return m_fnFurnActions ? m_fnFurnActions() : CNullActorsPort::FurnActions();
    }
    bool LocalAddrText(std::string& strAddress) override {
        m_rec.Record("LocalAddrText");
        return m_fnLocalAddrText ? m_fnLocalAddrText(strAddress)
                                 : CNullActorsPort::LocalAddrText(strAddress);
    }
    std::string CacheBuster() override {
        m_rec.Record("CacheBuster");
        return m_fnCacheBuster ? m_fnCacheBuster() : CNullActorsPort::CacheBuster();
    }
    bool PeerChangeApplied() override {
        m_rec.Record("PeerChangeApplied");
        return m_fnPeerChangeApplied ? m_fnPeerChangeApplied()
                                     : CNullActorsPort::PeerChangeApplied();
    }
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

}  // namespace basetest
