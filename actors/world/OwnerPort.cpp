// The owner module's side of the actors' port. Free functions of the same names are called
// with :: since the members hide them.
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldPort.h"
#include "actors/model/Template.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "base/sync/SpinLock.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/SimSpecial.h"

bool CActorsWorldPort::OwnerPlace(COwnerPlace& place) {
    CActor* pOwner = ::OwnerActor();
    if (!pOwner) return false;
    // Held over all three reads so that they describe one moment. Without an owner the caller's
    // place is left untouched.
    CReadGuard guard(pOwner->m_lock);
    place.m_fX = pOwner->m_vPos.x;
    place.m_fZ = pOwner->m_vPos.z;
    place.m_fHeading = pOwner->m_fRotY;
    return true;
}

int32_t CActorsWorldPort::OwnerFindRegion(int32_t nFlag) {
    return ::OwnerFindRegion(nFlag != 0, nullptr, false);
}

// Only the link is cleared; the actor is neither moved nor announced.
void CActorsWorldPort::OwnerClearGroupLink() {
    if (CActor* pOwner = ::OwnerActor()) pOwner->m_pAttachedGroup = nullptr;
}

void CActorsWorldPort::OwnerGoToEntry() { ::OwnerGoToEntry(); }

bool CActorsWorldPort::OwnerAttachedTo(const CPolyGroup* pGroup) {
    CActor* pOwner = ::OwnerActor();
    // The null check on the group matters: an unattached owner has a null link, which would
    // otherwise equal a null group.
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
    // An empty soul is passed as a null pointer, whereas an empty template or outfit goes on as an
    // empty string.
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
    // The shared pointer keeps the actor alive while its name is read; without an owner the answer
    // is an empty CUIActor.
    std::shared_ptr<CActor> pOwner = OwnerActorShared();
    if (!pOwner) return {};
    return {pOwner->GetName(), pOwner};
}

float CActorsWorldPort::OwnerCollisionDistance() {
    CActor* pOwner = ::OwnerActor();
    if (!pOwner) return 0.0f;
    CReadGuard guard(pOwner->m_lock);
    // The collision distance is the z part of the actor's extent, or 0 without an owner.
    return pOwner->m_vExtent.z;
}

// Forgets the carried things without putting them down: unlike DropCarriedThing, it neither moves
// them nor adds them to the space. The opacity is set even when nothing was carried.
void CActorsWorldPort::OwnerDropCarried() {
    OwnerCarriedThings().clear();
    if (CActor* pOwner = ::OwnerActor()) pOwner->SetOpacity(100, false);
}

// Answers the first thing in the list, the one OwnerClearCarriedObject removes. With A and B
// carried, A is answered, and after one clearing B.
CPolyGroup* CActorsWorldPort::OwnerCarriedObject() {
    const std::vector<CPolyGroup*>& carried = OwnerCarriedThings();
    return carried.empty() ? nullptr : carried.front();
}

void CActorsWorldPort::OwnerClearCarriedObject() {
    std::vector<CPolyGroup*>& carried = OwnerCarriedThings();
    if (!carried.empty()) carried.erase(carried.begin());
}

void CActorsWorldPort::OwnerRunFurnInteraction(uint32_t nAction, CPolyGroup* pGroup) {
    ::OwnerRunFurnInteraction(nAction, pGroup);
}

bool CActorsWorldPort::OwnerInteract(const CPoly& interact, const std::shared_ptr<void>& pActor) {
    // The cast cannot check the type, so the caller must have put a CActor behind the void
    // pointer.
    CActor* pTarget = static_cast<CActor*>(pActor.get());
    if (!IsValidActorPtr(pTarget)) return false;
    // A symbol already is the atom, while a string is entered in the atom table to get one. A
    // value of any other kind leaves 0 and is refused.
    uint32_t nAtom = 0;
    if (interact.Tag() == kPolySymbol)
        nAtom = uint32_t(interact.Word());
    else if (interact.Tag() == kPolyString)
        nAtom = Symbols.Add(reinterpret_cast<const char*>(interact.m_nWord1), interact.m_nWord2);
    if (!nAtom) return false;
    return ::OwnerRunInteraction(nAtom, pTarget) != 0;
}

// The posture editor hands the joints only: the copy it makes current has no muscles.
void CActorsWorldPort::ActorSetCurrentPosture(CActor* pActor, const CPosture* pPosture) {
    if (!IsValidActorPtr(pActor) || !pPosture) return;
    std::vector<PostureJointEntry> joints;
    // Each joint's atom and its three values are copied, so the result does not depend on the
    // editor's array.
    for (uint32_t n = 0; n < pPosture->m_nJoints; ++n) {
        const CPostureJoint& joint = pPosture->m_pJoints[n];
        joints.push_back({joint.m_nAtom, {joint.m_nValues[0], joint.m_nValues[1],
                                          joint.m_nValues[2]}});
    }
    Posture posture;
    posture.SetJoints(joints);
    // The local posture may go afterwards, since the actor takes its own copy and keeps the former
    // one as its last. Nothing is announced to the peers on this path.
    pActor->SetCurrentPosture(posture);
}
