// The owner module's side of the actors' port. Free functions of the same names are called
// with :: since the members hide them.
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldPort.h"
#include "actors/world/Owner.h"
#include "base/sync/SpinLock.h"

bool CActorsWorldPort::OwnerPlace(COwnerPlace& place) {
    CActor* pOwner = ::OwnerActor();
    if (!pOwner) return false;
    CReadGuard guard(pOwner->m_lock);
    place.m_fX = pOwner->m_vPos.x;
    place.m_fZ = pOwner->m_vPos.z;
    place.m_fHeading = pOwner->m_fRotY;
    return true;
}

int32_t CActorsWorldPort::OwnerFindRegion(int32_t nFlag) {
    return ::OwnerFindRegion(nFlag != 0, nullptr, false);
}

void CActorsWorldPort::OwnerClearGroupLink() {
    if (CActor* pOwner = ::OwnerActor()) pOwner->m_pAttachedGroup = nullptr;
}

void CActorsWorldPort::OwnerGoToEntry() { ::OwnerGoToEntry(); }

bool CActorsWorldPort::OwnerAttachedTo(const CPolyGroup* pGroup) {
    CActor* pOwner = ::OwnerActor();
    return pOwner && pGroup && pOwner->m_pAttachedGroup == pGroup;
}

void CActorsWorldPort::OwnerEndAttachment() { OwnerClearGroupLink(); }

bool CActorsWorldPort::OwnerCreateActor() { return ::OwnerCreateActor(nullptr, true, false); }

void CActorsWorldPort::OwnerTeleportTo(float x, float z, float fRotX, float fRotY) {
    ::OwnerTeleportTo(x, z, fRotX, fRotY);
}

bool CActorsWorldPort::OwnerSetActorFile(const std::string& strPath) {
    return ::OwnerSetActorFile(nullptr, strPath.c_str(), kOwnerKeepNickname) != 0;
}

bool CActorsWorldPort::OwnerSetActorDesc(const std::string& strTemplate,
                                         const std::string& strOutfit, const std::string& strSoul) {
    return ::OwnerSetActorDesc(nullptr, strTemplate.c_str(), strOutfit.c_str(),
                               strSoul.empty() ? nullptr : strSoul.c_str(),
                               kOwnerKeepNickname) != 0;
}

// The studio stored a new body in the settings: the description is made anew from them.
bool CActorsWorldPort::OwnerMakeActorDesc() {
    OwnerReleaseDesc();
    return ::OwnerMakeActorDesc(true, false) != nullptr;
}

CUIActor CActorsWorldPort::OwnActor() {
    std::shared_ptr<CActor> pOwner = OwnerActorShared();
    if (!pOwner) return {};
    return {pOwner->GetName(), pOwner};
}

void CActorsWorldPort::OwnerDropCarried() {
    if (CActor* pOwner = ::OwnerActor()) pOwner->SetOpacity(100, false);
}
