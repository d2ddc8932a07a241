#pragma once

// The script event hooks: one program-wide slot per hook holding the atom of the FUNCTION that
// the event site calls (0: none), set by the registration functions, and the per-extension
// handler routines of file things. The owner's three hooks, the drop on a servant and the health
// hook keep their slots with their modules; every slot is read here through VhHookRoutine.
#include <cstdint>

#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"

enum class EVhHook : int32_t {
    TextInput,
    Chat,
    Door,
    Health,
    Button,
    Move,
    VisEnter,
    Msg,
    DragToServant,
    Drag,
    ExtDrop,
    ArtDeco,
    OwnerStopped,
    OwnerReceived,
    OwnerInteract,
    OwnerChanged,
    ViewChg,
    Esc,
    Rename,  // registered, never called
    Count
};
inline constexpr int32_t kVhHookCount = int32_t(EVhHook::Count);

// The routine a hook's slot holds; 0 for none.
uint32_t VhHookRoutine(EVhHook hook);
// Stores the atom (0 clears) and gives the one it replaces.
uint32_t SetVhHookRoutine(EVhHook hook, uint32_t nAtom);
// Every slot back to 0, as at start-up.
void ClearVhHooks();

// The handlers of ThingSetHandler and ThingUseHandler, for the family's table.
CPoly SfThingSetHandler(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfThingUseHandler(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// A registration function: the routine named by the argument (NIL clears the slot) stored, the
// previous atom given as SYMBOL. Whether the routine exists is the event site's business.
CPoly RegisterVhHook(EVhHook hook, const CPoly& name);
template <EVhHook hook>
CPoly SfRegisterHook(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return RegisterVhHook(hook, pArgs[0]);
}
