// The owner's interactions with another actor, with itself and with furniture: the script hook
// may refuse them, the souls run them, and the peers hear of them.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/OwnerAnnounce.h"
#include "platform/process/HandleTable.h"
#include "rooms/PolyGroup.h"
#include "script/runtime/HookVerdict.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimMachine.h"

namespace {

// A FURNITURE value for the hook; the handle goes when the call is over.
class CFurnitureValue {
public:
    explicit CFurnitureValue(CPolyGroup* pGroup)
        : m_value(NewPointer(kAtomFurniture,
                             std::shared_ptr<void>(std::shared_ptr<void>{}, pGroup))) {}
    ~CFurnitureValue() {
        if (m_value.Tag() == kPolyPointer) platform::HandleTable().Free(m_value.Word());
    }
    CFurnitureValue(const CFurnitureValue&) = delete;
    CFurnitureValue& operator=(const CFurnitureValue&) = delete;
    const CPoly& Value() const { return m_value; }

private:
    CPoly m_value;
};

// The hook's verdict: true to go on.
bool HookAllows(uint32_t nInteraction, const CPoly& target) {
    const uint32_t nHook = OwnerInteractHook();
    if (!nHook) return true;
    const CPoly args[2] = {CPoly::Symbol(nInteraction), target};
    CPoly result;
    SimCallFunction(nHook, result, 2, args, CurrentRuntimeThread());
    return HookVerdict(result);
}

// The atom's name; outside the atom table "#".
std::string_view AtomName(uint32_t nAtom) {
    uint32_t nLength = 0;
    const char* pszName = Symbols.TextAndLength(nAtom, nLength);
    return {pszName, nLength};
}

int Announce(uint32_t nInteraction, CActor* pTarget) {
    const uint32_t dwAddress = pTarget ? pTarget->m_dwIPAddr : wire::kOwnActor;
    return OwnerAnnounceRecord(wire::CInteract{dwAddress, AtomName(nInteraction)}) ? 1 : 0;
}

}  // namespace

int OwnerRunInteraction(uint32_t nInteraction, CActor* pTarget) {
    CActor* pOwner = OwnerActor();
    if (!pOwner) return 0;
    if (!HookAllows(nInteraction, pTarget ? pTarget->SelfValue() : CPoly::Nil())) return 0;
    if (pTarget) {
        const int nRan = pOwner->StartInteraction(nInteraction, pTarget);
        if (nRan && IsValidActorPtr(pTarget) && pTarget->m_bServant) {
            // A servant is no peer's: its side of the interaction runs here.
            pTarget->StartInteraction(nInteraction, pOwner);
            return 1;
        }
    } else if (!pOwner->CallSoulCode(nInteraction)) {
        return 0;
    }
    return Announce(nInteraction, pTarget);
}

int OwnerRunFurnInteraction(uint32_t nInteraction, CPolyGroup* pGroup) {
    CActor* pOwner = OwnerActor();
    if (!pOwner || !pGroup) return 0;
    {
        CFurnitureValue group(pGroup);
        if (!HookAllows(nInteraction, group.Value())) return 0;
    }
    if (!pOwner->FurnInteraction(nInteraction, pGroup)) return 0;
    const std::string strGroup = pGroup->GetName();
    return OwnerAnnounceRecord(wire::CFInteract{AtomName(nInteraction), strGroup}) ? 1 : 0;
}
