// The script event hooks and thing handlers of the house-and-visitor module: the family's rows
// in table order.
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhHooks.h"

namespace {

// A registration function: [sFuncName] as SYMBOL or STRING; the previous routine as SYMBOL.
SysfuncRecord HookRow(const char* pszName, SysfuncHandler pHandler, const char* pszHelp) {
    // The hook rows differ only in name, handler and help text, so the rest is fixed here. With
    // .min = 0 a script may leave out the routine name, yet the handler still reads slot 0, where
    // NIL clears the hook. The result is a symbol because the handler returns the atom it
    // replaced. CAP_EXEC applies to every hook registered through this function, while the two
    // thing rows below are built directly with class 0.
    return SysfuncMake({.name = pszName,
                        .handler = pHandler,
                        .args = {kPolySymbolString},
                        .result = kPolySymbol,
                        .cls = CAP_EXEC,
                        .min = 0,
                        .help = pszHelp});
}

}  // namespace

// Each row's handler is its own instantiation of SfRegisterHook, so the hook is fixed at compile
// time and no lookup by name is needed. A call goes through RegisterVhHook, which turns the
// argument into an atom, swaps it into the slot and gives back the old one. On an empty slot,
// registering A returns symbol 0 and then registering B returns A, so a script can keep the old
// routine and put it back later.
std::span<SysfuncRecord> VhHookRows() {
    // The order of the rows differs from the order of EVhHook and does not have to match it,
    // because slots are chosen by the enum value in the template argument. A new hook needs both
    // an enum entry before Count and a row here. The two thing rows at the end use no slot: one
    // stores a name in the registry and the other switches a flag, so ClearVhHooks leaves both as
    // they are.
    static SysfuncRecord rows[] = {
        HookRow("TextInputHook", SfRegisterHook<EVhHook::TextInput>,
                "([sFuncName]) registers the FUNCTION routine called with each chat line before it is shown and sent; FALSE drops the line; NIL clears it; returns the previous one"),
        HookRow("DoorHook", SfRegisterHook<EVhHook::Door>,
                "([sFuncName]) registers the FUNCTION routine called with (nDoor, pActor) before an actor passes a door; FALSE cancels; NIL clears it; returns the previous one"),
        HookRow("HealthHook", SfRegisterHook<EVhHook::Health>,
                "([sFuncName]) registers the FUNCTION routine called with (nAddr, nRespTime) after a visitor's health check; FALSE skips the default; NIL clears it; returns the previous one"),
        HookRow("ButtonHook", SfRegisterHook<EVhHook::Button>,
                "([sFuncName]) registers the FUNCTION routine called with (nLeft, nDown, x, y) for a mouse button in the 3D view; FALSE skips the view's handling; NIL clears it; returns the previous one"),
        HookRow("MoveHook", SfRegisterHook<EVhHook::Move>,
                "([sFuncName]) registers the FUNCTION routine called with (x, y) when the mouse moves in the 3D view; FALSE skips the hover handling; NIL clears it; returns the previous one"),
        HookRow("ChatHook", SfRegisterHook<EVhHook::Chat>,
                "([sFuncName]) registers the FUNCTION routine called with (pActor, sText) after a chat line was shown; NIL clears it; returns the previous one"),
        HookRow("VisEnterHook", SfRegisterHook<EVhHook::VisEnter>,
                "([sFuncName]) registers the FUNCTION routine called with (pActor or sName, nAddr) when a visitor arrived; NIL clears it; returns the previous one"),
        HookRow("MsgHook", SfRegisterHook<EVhHook::Msg>,
                "([sFuncName]) registers the FUNCTION routine called on the main thread with (nWParam, pLParam) for message 1231; NIL clears it; returns the previous one"),
        HookRow("DragToServantHook", SfRegisterHook<EVhHook::DragToServant>,
                "([sFuncName]) registers the FUNCTION routine called with (pServant, sPath) when a file is dropped on a servant; NIL clears it; returns the previous one"),
        HookRow("OwnerStoppedHook", SfRegisterHook<EVhHook::OwnerStopped>,
                "([sFuncName]) registers the FUNCTION routine called when the owner stopped walking; FALSE skips the trigger check; NIL clears it; returns the previous one"),
        HookRow("OwnerChangedHook", SfRegisterHook<EVhHook::OwnerChanged>,
                "([sFuncName]) registers the FUNCTION routine called when the owner's actor has been created; NIL clears it; returns the previous one"),
        HookRow("ViewChgHook", SfRegisterHook<EVhHook::ViewChg>,
                "([sFuncName]) registers the FUNCTION routine called when the camera view changes; NIL clears it; returns the previous one"),
        HookRow("EscHook", SfRegisterHook<EVhHook::Esc>,
                "([sFuncName]) registers the FUNCTION routine called when Escape is pressed in the 3D view; NIL clears it; returns the previous one"),
        HookRow("OwnerReceivedHook", SfRegisterHook<EVhHook::OwnerReceived>,
                "([sFuncName]) registers the FUNCTION routine called with (pActor, sPath) when a file from a peer was stored; NIL clears it; returns the previous one"),
        HookRow("OwnerInteractHook", SfRegisterHook<EVhHook::OwnerInteract>,
                "([sFuncName]) registers the FUNCTION routine called with (atom, pTarget) before the owner interacts; FALSE vetoes; NIL clears it; returns the previous one"),
        HookRow("RenameHook", SfRegisterHook<EVhHook::Rename>,
                "([sFuncName]) registers the FUNCTION routine kept for renames; no event calls it; NIL clears it; returns the previous one"),
        HookRow("ArtDecoHook", SfRegisterHook<EVhHook::ArtDeco>,
                "([sFuncName]) registers the FUNCTION routine called by the redecorate entry of the 3D view's menu; NIL clears it; returns the previous one"),
        HookRow("DragHook", SfRegisterHook<EVhHook::Drag>,
                "([sFuncName]) registers the FUNCTION routine called with (pGroup, x, y) when a dragged object is released; FALSE skips the placement; NIL clears it; returns the previous one"),
        HookRow("ExtDropHook", SfRegisterHook<EVhHook::ExtDrop>,
                "([sFuncName]) registers the FUNCTION routine called with (sName, x, y) for each file dropped from outside; FALSE keeps it out of the room; NIL clears it; returns the previous one"),
        SysfuncMake({.name = "ThingSetHandler",
                     .handler = SfThingSetHandler,
                     .args = {kPolyString, kPolySymbolString},
                     .result = kPolyBool,
                     .cls = 0,
                     .help = "(sExt, atomFunc) stores the FUNCTION that handles file things of the "
                             "extension; NIL removes it"}),
        SysfuncMake({.name = "ThingUseHandler",
                     .handler = SfThingUseHandler,
                     .args = {kPolyBool},
                     .result = kPolyBool,
                     .cls = 0,
                     .min = 0,
                     .help = "([fOn]) switches the use of thing handlers; returns the previous state"}),
    };
    // Converts the static array to a span without copying, so callers share one set of records
    // that stays valid after the return. The array is filled on the first call.
    return rows;
}
