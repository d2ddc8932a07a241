#include "spaces/vhcall/VhHooks.h"

#include <array>
#include <atomic>
#include <string>

#include "actors/world/Owner.h"
#include "actors/world/Servant.h"
#include "base/settings/Registry.h"
#include "platform/text/Text1252.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesPortImpl.h"
#include "spaces/Thing.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhArgs.h"

namespace {

// The slots kept here. Script threads write them and the event sites read them on the main
// thread, so each is an atomic word.
std::array<std::atomic<uint32_t>, kVhHookCount> g_slots{};

}  // namespace

uint32_t VhHookRoutine(EVhHook hook) {
    switch (hook) {
        case EVhHook::Health: return HealthHookRoutine();
        case EVhHook::OwnerStopped: return OwnerStoppedHook();
        case EVhHook::OwnerChanged: return OwnerChangedHook();
        case EVhHook::OwnerInteract: return OwnerInteractHook();
        case EVhHook::DragToServant: return DragToServantHook();
        default: return g_slots[size_t(hook)].load();
    }
}

uint32_t SetVhHookRoutine(EVhHook hook, uint32_t nAtom) {
    const uint32_t nPrev = VhHookRoutine(hook);
    switch (hook) {
        case EVhHook::Health: SetHealthHookRoutine(nAtom); break;
        case EVhHook::OwnerStopped: SetOwnerStoppedHook(nAtom); break;
        case EVhHook::OwnerChanged: SetOwnerChangedHook(nAtom); break;
        case EVhHook::OwnerInteract: SetOwnerInteractHook(nAtom); break;
        case EVhHook::DragToServant: SetDragToServantHook(nAtom); break;
        default: g_slots[size_t(hook)].store(nAtom); break;
    }
    return nPrev;
}

void ClearVhHooks() {
    for (int32_t n = 0; n < kVhHookCount; ++n) SetVhHookRoutine(EVhHook(n), 0);
}

CPoly RegisterVhHook(EVhHook hook, const CPoly& name) {
    return CPoly::Symbol(SetVhHookRoutine(hook, VhRoutineAtom(name)));
}

// The routine's name goes into the extension's section "MODEL\" + the extension, upper-cased.
CPoly SfThingSetHandler(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::string strSection = "MODEL\\" + VhText(pArgs[0]).value_or("");
    for (char& c : strSection) c = char(platform::AnsiUpper(uint8_t(c)));
    std::string strName;
    if (!pArgs[1].IsNil()) {
        // An atom outside the table gives its fallback text ("#" for 0).
        strName = Symbols.Text(VhRoutineAtom(pArgs[1]));
    }
    RegPutString(strSection, "Handler", strName);
    return CPoly::Bool(1);
}

CPoly SfThingUseHandler(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const bool bPrev = ThingHandlerFlag();
    if (pArgs[0].Tag() == kPolyBool) SetThingHandlerFlag(pArgs[0].Word() != 0);
    return CPoly::Bool(bPrev ? 1 : 0);
}

// ---- what the spaces port answers of the module ----

uint32_t CSpacesPortImpl::DoorHookRoutine() { return VhHookRoutine(EVhHook::Door); }
uint32_t CSpacesPortImpl::ChatHookRoutine() { return VhHookRoutine(EVhHook::Chat); }
uint32_t CSpacesPortImpl::ViewChangeRoutine() { return VhHookRoutine(EVhHook::ViewChg); }
bool CSpacesPortImpl::GameMode() { return VhSwitches().m_nGameMode.load() != 0; }
