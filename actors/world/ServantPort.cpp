// The actors' port members of the servants and the actor choice dialog.
#include "actors/world/Actor.h"
#include "actors/world/ActorChoiceDlg.h"
#include "actors/world/ActorsWorldPort.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/Servant.h"
#include "base/ports/WindowsPort.h"
#include "scene/Balloons.h"
#include "script/runtime/AtomTable.h"

namespace {

// The entry keeps a plain pointer to the actor and copies the two flags as they stand now, so a
// list built from it is a snapshot for immediate use. The actor must not be null.
CSceneActor SceneEntry(CActor* pActor, bool bOwner) {
    CSceneActor entry;
    entry.m_pActor = pActor;
    entry.m_bOwner = bOwner;
    entry.m_bHasParts = pActor->m_nGD > 0;
    entry.m_bRebuildPending = pActor->m_bGfxPending != 0;
    return entry;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> CActorsWorldPort::ActorChoiceDlg(
    const std::string& strTemplate, const std::string& strOutfit) {
    return RunActorChoiceDlg(strTemplate, strOutfit);
}

std::optional<std::string> CActorsWorldPort::SoulChoiceDlg() {
    return WindowsPort()->SoulChoiceDlg();
}

// The owner comes first, then the puppets in table order with entries that hold no actor left out,
// then the servants in slot order. Only the owner's entry is marked as such.
std::vector<CSceneActor> CActorsWorldPort::SceneActors() {
    std::vector<CSceneActor> actors;
    if (CActor* pOwner = ::OwnerActor()) actors.push_back(SceneEntry(pOwner, true));
    for (int32_t n = 0; n < PuppetTableSize(); ++n)
        if (CActor* pPuppet = PuppetEntryAt(n)->actor.get())
            actors.push_back(SceneEntry(pPuppet, false));
    for (CActor* pServant : Servants()) actors.push_back(SceneEntry(pServant, false));
    return actors;
}

void CActorsWorldPort::ActorsLeaveRoom() {
    // Looked up once before the loop; 0 means that no such name is known, and then the servants
    // are only hidden and lose their balloons.
    const uint32_t nMethod = Symbols.Find("ActorVeltoAround");
    for (CActor* pServant : Servants()) {
        pServant->m_pBalloon.reset();
        pServant->SetVisible(false, false);
        if (nMethod) pServant->CallSoulFlag(nMethod, false);
    }
}
