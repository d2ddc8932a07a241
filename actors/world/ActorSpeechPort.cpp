#include "actors/world/ActionLists.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorSpeech.h"
#include "actors/world/ActorsWorldPort.h"
#include "actors/world/CommunityLogIn.h"

// The members hide the module's functions of the same names: those are called with "::".

std::vector<CSelfAction> CActorsWorldPort::SelfActions() {
    const std::vector<uint16_t> atoms = GetSelfActionAtoms();
    const std::vector<std::string> names = GetSelfActionNames();
    std::vector<CSelfAction> actions;
    for (size_t i = 0; i < atoms.size() && i < names.size(); ++i)
        actions.push_back({atoms[i], names[i]});
    return actions;
}

int32_t CActorsWorldPort::SoulQuery(uint32_t nAtom) {
    CActor* pOwner = ::OwnerActor();
    return pOwner ? pOwner->CallSoulMethod(nAtom) : 0;
}

std::vector<CFurnAction> CActorsWorldPort::FurnActions() {
    const std::vector<uint16_t> atoms = GetFurnActionAtoms();
    const std::vector<std::string> names = GetFurnActionNames();
    std::vector<CFurnAction> actions;
    for (size_t i = 0; i < atoms.size() && i < names.size(); ++i)
        actions.push_back({atoms[i], names[i]});
    return actions;
}

std::string CActorsWorldPort::CacheBuster() { return MakeCacheBuster(); }

bool CActorsWorldPort::LocalAddrText(std::string& strAddress) {
    return GetLocalAddrText(strAddress);
}

int32_t CActorsWorldPort::RenderActorBalloons(bool bStudio, int32_t nForce, int32_t nClean) {
    return ::RenderActorBalloons(bStudio, nForce, nClean);
}

void CActorsWorldPort::ReCreateActorBalloons() { ::ReCreateActorBalloons(); }

int32_t CActorsWorldPort::DeleteActorBalloons() { return ::DeleteActorBalloons(); }

// A chunk's owner the scene names may be gone already: only a live actor is touched.
void CActorsWorldPort::DeleteActorBalloon(const void* pActor) {
    if (IsValidActorPtr(pActor)) static_cast<CActor*>(const_cast<void*>(pActor))->DeleteBalloon();
}

void CActorsWorldPort::ActorInfoCard(const std::shared_ptr<void>& pActor) {
    if (IsValidActorPtr(pActor.get())) static_cast<CActor*>(pActor.get())->DispInfo();
}
