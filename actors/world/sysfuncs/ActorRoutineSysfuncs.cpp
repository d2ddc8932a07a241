// Which method of an actor's soul handles which event, the two program-wide FUNCTIONs that hear
// of every actor made and ended, and the test whether the owner's soul has a method. The slots
// only name routines; the class and routine tables keep them.
#include <string>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "platform/process/HandleTable.h"
#include "scene/Scene.h"
#include "script/compiler/Routine.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimError.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

// Goes from a slot's code back to the routine's name. Null code, or code without routine info,
// gives atom 0, which the caller returns as the symbol of an empty slot.
uint32_t NameOfCode(const CCell* pCode) {
    CRoutineInfo info;
    return pCode && GetRoutineInfo(pCode, info) ? info.m_nName : 0;
}

// The nineteen ActorOn... rows; the callback also keeps where it began and flags the actor.
template <EActorRoutine kSlot>
CPoly SfActorOn(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    // Passes its own instantiation along, so that the nineteen rows can be told apart although
    // they share this body.
    if (!pActor) return ActorNeutral(thread, SfActorOn<kSlot>);
    // Taken before the slot is overwritten. The slot holds code, not a name, so the name has to be
    // looked up from it.
    const CPoly old = CPoly::Symbol(NameOfCode(pActor->m_apRoutine[kSlot]));
    // Nil only asks. It neither empties the slot nor, for the callback, moves the starting point
    // set below.
    if (pArgs[1].IsNil()) return old;
    pActor->m_apRoutine[kSlot] = pActor->ResolveRoutine(pArgs[1]);
    // Compiled into the callback's instantiation alone; the other slots end with the assignment
    // above.
    if constexpr (kSlot == kRoutineCallback) {
        float fWalked = 0.0f;
        {
            // The lock covers just the copy of the walked distance and is released at the end of
            // this block, before the actor's other members are touched.
            CReadGuard guard(pActor->m_lock);
            fWalked = pActor->m_fWalked;
        }
        // Clock and distance together form the starting point that the callback's ms and distance
        // count from. If the actor has already walked 12.0, then 12.0 is kept here. Declaring the
        // same method again sets a new starting point.
        pActor->m_dwCallbackStart = ::FrameClock();
        pActor->m_fCallbackDist = fWalked;
        pActor->Flag();
    }
    return old;
}

// A FUNCTION: a routine handle of anything but an ON method, or a name the routine table
// compiles on first use.
std::shared_ptr<Routine> ArgFunction(const CPoly& value) {
    // The two ways in are separate: a routine handle that fails the checks gives null and is not
    // tried as a name.
    if (value.Tag() == kPolyPointer && value.PtrClass() == kAtomRoutineHandle) {
        std::shared_ptr<Routine> pRoutine =
            platform::HandleTable().Get<Routine>(value.PtrValue(), kAtomRoutineHandle);
        // A method is refused because these slots take a FUNCTION, and a routine without code has
        // nothing to call. A handle that finds no routine ends in the same null.
        if (pRoutine && pRoutine->m_nKind != kRoutineMethod && pRoutine->m_pCode) return pRoutine;
        return nullptr;
    }
    // Stays 0 for any value that is neither SYMBOL nor STRING, for instance a pointer of another
    // class, and is then refused without asking the routine table.
    uint32_t nAtom = 0;
    if (value.Tag() == kPolySymbol)
        nAtom = value.Atom();
    else if (value.Tag() == kPolyString)
        nAtom = Symbols.Add(value.Chars(), value.Length());
    if (nAtom == 0) return nullptr;
    Routine* pRoutine = RoutineTable()->Get(nAtom);
    if (!pRoutine || !pRoutine->m_pCode) return nullptr;
    // The table hands out a raw pointer. This gives the caller its own share in the routine, so
    // the slot keeps it alive. It requires that a shared_ptr already owns the routine; otherwise
    // shared_from_this throws.
    return pRoutine->shared_from_this();
}

using CProgramSlotGet = std::shared_ptr<Routine> (*)();
using CProgramSlotSet = std::shared_ptr<Routine> (*)(std::shared_ptr<Routine>);

// A name that is no FUNCTION empties the slot with a trace line, no run-time error.
template <CProgramSlotGet kGet, CProgramSlotSet kSet>
CPoly SfOnActorProgramRoutine(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Both rows share this body, so the trace line needs its own instantiation to find the name
    // the script called.
    constexpr SysfuncHandler kRow = SfOnActorProgramRoutine<kGet, kSet>;
    // Held as a shared_ptr, so the routine cannot go away while its name is read. An empty slot
    // returns the symbol of atom 0.
    std::shared_ptr<Routine> pOld = kGet();
    const CPoly old = CPoly::Symbol(pOld ? pOld->m_nName : 0);
    // Nil only asks, so it does not empty the slot; a value that ArgFunction refuses does.
    if (pArgs[0].IsNil()) return old;
    std::shared_ptr<Routine> pRoutine = ArgFunction(pArgs[0]);
    if (!pRoutine) {
        // Kept in a variable, because the log call needs the characters to live until it returns.
        const std::string strValue = pArgs[0].AsText();
        DebugLogF("%s(): Routine '%s' invalid\n", SysfuncName(kRow), strValue.c_str());
    }
    // Reached after a refusal too: the null pointer passed then is what empties the slot. The
    // script still gets the old name back and can restore the routine by it.
    kSet(std::move(pRoutine));
    return old;
}

// The name rule first, so that no class is asked about a name it could not hold.
CPoly SfActorRoutineIsValid(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const CPoly& value = pArgs[0];
    std::string strName;
    if (value.Tag() == kPolySymbol)
        strName = GetAtomText(value.Atom());
    else if (value.Tag() == kPolyString)
        strName.assign(value.Chars(), value.Length());
    else
        return CPoly::Bool(0);
    // A STRING may hold a zero byte, and the name check sees a C string that ends there. Without
    // the first test, "Run" followed by a zero and more text would be judged as "Run".
    if (strName.find('\0') != std::string::npos || !IsValidNameText(strName.c_str()))
        return CPoly::Bool(0);
    // A SYMBOL already has its atom. A STRING is added to the symbol table only now, after the
    // name check, so text that cannot be a name does not end up in the table.
    const uint32_t nAtom = value.Tag() == kPolySymbol ? value.Atom() : Symbols.Add(strName.c_str());
    CActor* pOwner = OwnerActor();
    // Soul() is asked for further down, so HasSoul() has to come first. No owner, or an owner
    // without a soul, answers FALSE without an error.
    if (!nAtom || !pOwner || !pOwner->HasSoul()) return CPoly::Bool(0);
    CScriptClass* pClass = ClassRecord(pOwner->Soul().ClassRecord());
    // The class may be missing as well, which also counts as FALSE. The method is only looked up,
    // not called.
    return CPoly::Bool(pClass && pClass->GetMethod(nAtom) ? 1 : 0);
}

// Lets a pointer of any class through; ArgFunction narrows it to routine handles for the
// program-wide rows. Nil is allowed because it is the query form.
constexpr uint32_t kFunction = kPolyPointer | kPolySymbolString | kPolyMaskNil;

// The part common to the ActorOn... rows: an actor and a function, both optional, with the old
// name as the result. OnActorInit and OnActorExit take no actor and so are made separately.
SysfuncRecord SlotRow(const char* pszName, SysfuncHandler pHandler, const char* pszHelp) {
    return SysfuncMake({.name = pszName,
                        .handler = pHandler,
                        .args = {kArgActor, kFunction},
                        .result = kPolySymbol,
                        .min = 0,
                        .help = pszHelp});
}

}  // namespace

// Each row ties a script name to a slot through the template argument. Nothing checks that the two
// belong together: a row with the wrong slot would compile and set another event's method. A new
// event needs its slot constant as well as a row here.
std::span<SysfuncRecord> ActorRoutineRows() {
    static SysfuncRecord rows[] = {
        SlotRow("ActorOnExpr", SfActorOn<kRoutineExpr>,
                "([Actor], [Function]) the method called when the expression changes; FALSE "
                "keeps the face\nsee ActorSetExpr(), ActorMaxExpr()"),
        SlotRow("ActorOnHit", SfActorOn<kRoutineHit>,
                "([Actor], [Function]) the method called when another actor's move is blocked "
                "by the actor\nsee ActorOnCollide(), ActorEnableHitRoutine()"),
        SlotRow("ActorOnCollide", SfActorOn<kRoutineCollide>,
                "([Actor], [Function]) the method called when the actor's move is blocked\n"
                "see ActorOnHit(), ActorEnableCollideRoutine()"),
        SlotRow("ActorOnTimer", SfActorOn<kRoutineTimer>,
                "([Actor], [Function]) the method called by the actor's timer\n"
                "see ActorSetTimer()"),
        SlotRow("ActorOnCallback", SfActorOn<kRoutineCallback>,
                "([Actor], [Function]) the method called before each update with the ms and "
                "the distance\nsince it was declared, up to the next walk\n"
                "see ActorOnPreUpdate(), ActorWalkTo()"),
        SlotRow("ActorOnFalling", SfActorOn<kRoutineFalling>,
                "([Actor], [Function]) the method called while and after the actor falls\n"
                "see ActorDisableFallingRoutine(), Gravity()"),
        SlotRow("ActorOnPreUpdate", SfActorOn<kRoutinePreUpdate>,
                "([Actor], [Function]) the method called first in every update\n"
                "see ActorOnPostUpdate()"),
        SlotRow("ActorOnPostUpdate", SfActorOn<kRoutinePostUpdate>,
                "([Actor], [Function]) the method called last in every update\n"
                "see ActorOnPreUpdate()"),
        SlotRow("ActorOnPreWalk", SfActorOn<kRoutinePreWalk>,
                "([Actor], [Function]) the method called at the first update of a walk\n"
                "see ActorOnPostWalk(), ActorWalkTo()"),
        SlotRow("ActorOnPostWalk", SfActorOn<kRoutinePostWalk>,
                "([Actor], [Function]) the method called when a walk or turn ends\n"
                "see ActorOnPreWalk(), ActorWalkTo()"),
        SlotRow("ActorOnExit", SfActorOn<kRoutineExit>,
                "([Actor], [Function]) the method called when the actor ends\n"
                "see OnActorExit()"),
        SlotRow("ActorOnLButtonUp", SfActorOn<kRoutineLButtonUp>,
                "([Actor], [Function]) the method for the left button released on the actor\n"
                "see ActorOnLButtonDown()"),
        SlotRow("ActorOnLButtonDown", SfActorOn<kRoutineLButtonDown>,
                "([Actor], [Function]) the method called with x and y for a left click on the "
                "actor\nsee ActorOnLButtonDblClk()"),
        SlotRow("ActorOnLButtonDblClk", SfActorOn<kRoutineLButtonDblClk>,
                "([Actor], [Function]) the method called with x and y for a left double click "
                "on the actor\nsee ActorOnLButtonDown()"),
        SlotRow("ActorOnRButtonUp", SfActorOn<kRoutineRButtonUp>,
                "([Actor], [Function]) the method for the right button released on the actor\n"
                "see ActorOnRButtonDown()"),
        SlotRow("ActorOnRButtonDown", SfActorOn<kRoutineRButtonDown>,
                "([Actor], [Function]) the method called with x and y for a right click on the "
                "actor;\nFALSE shows no menu\nsee ActorOnRButtonDblClk()"),
        SlotRow("ActorOnRButtonDblClk", SfActorOn<kRoutineRButtonDblClk>,
                "([Actor], [Function]) the method for a right double click on the actor\n"
                "see ActorOnRButtonDown()"),
        SlotRow("ActorOnDropTarget", SfActorOn<kRoutineDropTarget>,
                "([Actor], [Function]) the method called when something is dropped on the "
                "actor\nsee ActorOnLButtonUp()"),
        SlotRow("ActorOnSpeaking", SfActorOn<kRoutineSpeaking>,
                "([Actor], [Function]) the method called when the actor says a line\n"
                "see ActorSay()"),
        SysfuncMake({.name = "OnActorInit",
                     .handler = SfOnActorProgramRoutine<ActorInitRoutine, SetActorInitRoutine>,
                     .args = {kFunction},
                     .result = kPolySymbol,
                     .min = 0,
                     .help = "([Function]) the FUNCTION called with every actor made and "
                             "whether it was made\nsee OnActorExit()"}),
        SysfuncMake({.name = "OnActorExit",
                     .handler = SfOnActorProgramRoutine<ActorExitRoutine, SetActorExitRoutine>,
                     .args = {kFunction},
                     .result = kPolySymbol,
                     .min = 0,
                     .help = "([Function]) the FUNCTION called with every actor that ends and "
                             "whether the program ends\nsee OnActorInit()"}),
        SysfuncMake({.name = "ActorRoutineIsValid",
                     .handler = SfActorRoutineIsValid,
                     .args = {kPolySymbolString},
                     .result = kPolyBool,
                     .help = "(Routine) TRUE when the soul of the owner's actor has that method\n"
                             "see ActorOnExpr()"}),
    };
    // The span refers to the static array, which is built on the first call and shared by later
    // ones, so a change made through it stays.
    return rows;
}
