// Who an actor is: name, template, peer address, soul; whether a pointer is a live actor or a
// group of the current space; the group an actor is attached to; the actor's own generator.
#include <string>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Clock.h"
#include "platform/threads/Thread.h"
#include "rooms/PRGroup.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

// The main frame records the owner's new soul name in the settings.
constexpr uint32_t kMsgOwnerSoulChanged = 1267;
// The class name "SoulCat" splits into this prefix and the symbol text "Cat": skipping 4
// characters leaves "Cat".
constexpr size_t kSoulPrefix = 4;  // "Soul"

CPoly SfActorName(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    // The handler passes its own address because ActorNeutral picks the result by row. A copied
    // handler must name itself here, or scripts get the neutral value of another row's result
    // type.
    if (!pActor) return ActorNeutral(thread, SfActorName);
    return CPoly::Symbol(pActor->m_atomName);
}

// Works back from the soul cell: its class record, then the class name, then the name without the
// prefix. Each stage that yields nothing ends in symbol 0, so a script can't tell a missing soul
// from a class without a usable name.
CPoly SfActorSoulName(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSoulName);
    if (!pActor->HasSoul()) return CPoly::Symbol(0);
    CScriptClass* pClass = ClassRecord(pActor->Soul().ClassRecord());
    if (!pClass) return CPoly::Symbol(0);
    const std::string strName = pClass->GetName();
    // A name of 4 characters or fewer has nothing after the prefix. The test also keeps the
    // pointer offset in the next statement inside the string.
    if (strName.size() <= kSoulPrefix) return CPoly::Symbol(0);
    return CPoly::Symbol(Symbols.Find(strName.c_str() + kSoulPrefix));
}

// Chooses the soul's name in two steps, the argument first and the actor's template second, and
// leaves the binding to BindSoul. TRUE means that a name was found and that BindSoul accepted it.
CPoly SfActorSoulSet(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSoulSet);
    uint32_t nSoul = 0;
    // A STRING is entered in the symbol table, since BindSoul takes an atom. NIL matches neither
    // branch and leaves 0, which selects the default below.
    if (pArgs[1].Tag() == kPolySymbol)
        nSoul = pArgs[1].Atom();
    else if (pArgs[1].Tag() == kPolyString)
        nSoul = Symbols.Add(pArgs[1].Chars(), pArgs[1].Length());
    // The symbol 0 takes this path as well, so passing it explicitly is the same as leaving the
    // name out. Without a template the name stays 0 and the result is FALSE.
    if (!nSoul && pActor->Template()) nSoul = pActor->Template()->m_nName;
    return CPoly::Bool(nSoul && pActor->BindSoul(nSoul) ? 1 : 0);
}

// Replaces the soul cell with an existing instance, where ActorSoulSet goes by a class name. The
// thread check comes before the actor lookup, so a call refused for its thread touches no actor.
CPoly SfActorSoulPut(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!SysfuncOnMainThread(SfActorSoulPut)) return ActorNeutral(thread, SfActorSoulPut);
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return {};
    const CPoly& soul = pArgs[1];
    // NIL and other types leave the present soul in place, so this row can't be used to clear it.
    if (soul.Tag() != kPolyInstance) return {};
    // An actor that had no soul keeps the routines it has; only a change of class re-binds.
    const CPoly& old = pActor->Soul();
    // Computed before the store because old is a reference: after the cell is overwritten it could
    // already show the new soul, and the change would go unnoticed. Putting another instance of
    // the same class gives false here, so the routines stay bound.
    const bool bChanged = !old.IsNil() && old.ClassRecord() != soul.ClassRecord();
    pActor->m_aCall[0] = soul;
    if (!bChanged) return {};
    // Runs after the store, so that the routines are looked up with the new soul already in the
    // cell.
    pActor->RebindRoutines();
    // Only the owner's change of class is announced. A first soul, or a new instance of the same
    // class, has returned above and posts nothing.
    if (pActor == OwnerActor()) ShellPort()->PostUserMessage(kMsgOwnerSoulChanged, 0, 0, 0);
    return {};
}

// Reading the soul cell while the main thread may replace it would tear the value: the check
// stays with the row.
CPoly SfActorSoulGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    // Returns NIL directly, which is also the answer for an actor without a soul.
    if (!SysfuncOnMainThread(SfActorSoulGet)) return {};
    return ActorSoul(thread, pArgs, nArgs);
}

// The 32 bits are handed on unchanged as a signed INT, so a stored 0xFFFFFFFF reads as -1 and an
// address with its top bit set comes out negative.
CPoly SfActorInternetAddress(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorInternetAddress);
    return CPoly::Int(int32_t(pActor->m_dwIPAddr));
}

CPoly SfActorTemplateName(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorTemplateName);
    // An actor without a template gives the symbol 0, the same value as a failed actor lookup.
    return CPoly::Symbol(pActor->Template() ? pActor->Template()->m_nName : 0);
}

// Any POINTER: alive when its handle is live and some holder keeps the actor.
CPoly SfActorIsValid(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const CPoly& value = pArgs[0];
    // The class is tested before the table is asked, so a pointer to a polygon group gives a plain
    // FALSE. ArgActor is avoided here because it would report the bad pointers this row is meant
    // to test for.
    if (value.Tag() != kPolyPointer || value.PtrClass() != kAtomActor) return CPoly::Bool(0);
    // The shared pointer keeps the object alive until the holder check below is done.
    std::shared_ptr<CActor> pActor =
        platform::HandleTable().Get<CActor>(value.PtrValue(), kAtomActor);
    // A live handle alone is not enough: an actor that no holder keeps any longer counts as
    // invalid even while its handle still resolves.
    return CPoly::Bool(pActor && IsValidActorPtr(pActor.get()) ? 1 : 0);
}

CPoly SfActorIsOwner(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // NIL is refused here: taken as the owner it would make the answer TRUE for a script that
    // passed no actor at all. After the report the row gives FALSE.
    CActor* pActor = ArgActor(pArgs[0], false);
    if (!pActor) return ActorNeutral(thread, SfActorIsOwner);
    return CPoly::Bool(pActor == OwnerActor() ? 1 : 0);
}

CPoly SfActorIsServant(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // As in ActorIsOwner, NIL must name no actor, or the question would silently be answered for
    // the owner.
    CActor* pActor = ArgActor(pArgs[0], false);
    if (!pActor) return ActorNeutral(thread, SfActorIsServant);
    return CPoly::Bool(pActor->m_bServant ? 1 : 0);
}

// Checks in two stages: the handle must be live and of the class the value claims, then its object
// must be among the groups of the current space. A live group that is not in that space gives
// FALSE.
CPoly SfGroupIsValid(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const CPoly& value = pArgs[0];
    if (value.Tag() != kPolyPointer || !value.PtrValue()) return CPoly::Bool(0);
    // The table's class is compared with the one carried in the value, so a handle that now stands
    // for something of another class is rejected before its object is fetched.
    const uint32_t nClass = platform::HandleTable().ClassOf(value.PtrValue());
    if (nClass != value.PtrClass()) return CPoly::Bool(0);
    // Held to the end of the function, so the address can't be freed and reused by another group
    // while the list is searched.
    std::shared_ptr<void> pObject = platform::HandleTable().GetObject(value.PtrValue(), nClass);
    if (!pObject) return CPoly::Bool(0);
    // Taken before the current space is asked for and kept until the search ends, so that the
    // space and its group list are read in one section.
    CSpaceBusyLock lock;
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    CSpaceRecord* pSpace = pSpaces->CurrentSpace();
    if (!pSpace) return CPoly::Bool(0);
    // The cast goes through CPolyGroup before void because a base class may lie at another address
    // than the whole object. Comparing the CPRGroup address directly could miss a match.
    for (CPRGroup* pGroup : pSpaces->SpaceGroups(pSpace))
        if (pGroup && static_cast<void*>(static_cast<CPolyGroup*>(pGroup)) == pObject.get())
            return CPoly::Bool(1);
    return CPoly::Bool(0);
}

// A value that is no polygon group detaches the actor.
CPoly SfActorGroup(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorGroup);
    // The assignment is unconditional: ArgPolyGroup returns null after its report, and storing
    // that null is what detaches.
    pActor->m_pAttachedGroup = ArgPolyGroup(pArgs[1]);
    return {};
}

CPoly SfActorIsGroup(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorIsGroup);
    // Groups are compared by address, so another group with the same name is not a match.
    return CPoly::Bool(pActor->m_pAttachedGroup == ArgPolyGroup(pArgs[1]) ? 1 : 0);
}

CPoly SfGroupSymbol(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = ArgPolyGroup(pArgs[0]);
    // The symbol 0 stands for a value that is no group, which ArgPolyGroup has reported by then.
    return CPoly::Symbol(pGroup ? pGroup->GetNameAtom() : 0);
}

CPoly SfActorrand(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorrand);
    // Each call advances the generator kept in this actor, so draws for one actor don't shift the
    // sequence of another.
    return CPoly::Int(pActor->Rand());
}

CPoly SfActorsrand(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorsrand);
    // IsNumber is asked first so that NIL becomes seed 1; ArgInt alone would turn it into 0. A
    // REAL is rounded, and a negative seed wraps: -1 becomes 4294967295.
    const uint32_t nSeed = IsNumber(pArgs[1]) ? uint32_t(ArgInt(pArgs[1])) : 1u;
    // The previous seed goes back through the same cast, so a script that seeded with -1 gets -1
    // again and can restore it.
    return CPoly::Int(int32_t(pActor->SeedRand(nSeed)));
}

}  // namespace

// The table is static because the span only points at it; the records must outlive the call. The
// positions in args are the indexes the handlers use in pArgs, so a changed parameter order must
// be changed in both places.
std::span<SysfuncRecord> ActorIdentityRows() {
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "ActorName",
                     .handler = SfActorName,
                     .args = {kArgActor},
                     .result = kPolySymbol,
                     .min = 0,
                     .help = "([Actor]) the actor's name (its nickname)\n"
                             "see ActorTemplateName(), ActorSoulName()"}),
        SysfuncMake({.name = "ActorSoulName",
                     .handler = SfActorSoulName,
                     .args = {kArgActor},
                     .result = kPolySymbol,
                     .min = 0,
                     .help = "([Actor]) the name of the actor's soul, its class name without "
                             "\"Soul\"; 0 without soul\n"
                             "see ActorSoulSet(), ActorSoulGet(), ActorSoulPut()"}),
        SysfuncMake({.name = "ActorSoulSet",
                     .handler = SfActorSoulSet,
                     .args = {kArgActor, kPolySymbol | kPolyString},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([Actor], [symTemplate]) binds a new soul of the class \"Soul\" + "
                             "<symTemplate>,\ndefault is the actor's template\n"
                             "see ActorSoulName(), ActorSoulPut()"}),
        SysfuncMake({.name = "ActorSoulPut",
                     .handler = SfActorSoulPut,
                     .args = {kArgActor, kPolyInstance},
                     .result = kPolyNil,
                     .cls = CAP_MAINTHREAD,
                     .min = 0,
                     .help = "([Actor], [instance]) puts <instance> as the actor's soul\n"
                             "see ActorSoulGet(), ActorSoulSet()"}),
        SysfuncMake({.name = "ActorSoulGet",
                     .handler = SfActorSoulGet,
                     .args = {kArgActor},
                     .result = SYSFUNC_PRIMITIVE | SYSFUNC_ANY,
                     .cls = CAP_MAINTHREAD,
                     .min = 0,
                     .help = "([Actor]) the actor's soul, NIL without one\n"
                             "see ActorSoulPut(), ActorSoulName()"}),
        SysfuncMake({.name = "ActorInternetAddress",
                     .handler = SfActorInternetAddress,
                     .args = {kArgActor},
                     .result = kPolyInt,
                     .min = 0,
                     .help = "([Actor]) the IP address of the user the actor stands for, -1 "
                             "for local actors\nsee ActorIsOwner()"}),
        SysfuncMake({.name = "ActorTemplateName",
                     .handler = SfActorTemplateName,
                     .args = {kArgActor},
                     .result = kPolySymbol,
                     .min = 0,
                     .help = "([Actor]) the name of the actor's template\n"
                             "see ActorName(), ActorSoulName()"}),
        SysfuncMake({.name = "ActorIsValid",
                     .handler = SfActorIsValid,
                     .args = {kPolyPointer},
                     .result = kPolyBool,
                     .help = "(Actor) is <Actor> a live actor: the owner, the studio's preview, "
                             "a visitor or a servant\nsee GroupIsValid(), ActorIsOwner()"}),
        SysfuncMake({.name = "ActorIsOwner",
                     .handler = SfActorIsOwner,
                     .args = {kPolyPointer},
                     .result = kPolyBool,
                     .help = "(Actor) is <Actor> the owner's actor\n"
                             "see ActorIsServant(), ActorIsValid()"}),
        SysfuncMake({.name = "ActorIsServant",
                     .handler = SfActorIsServant,
                     .args = {kPolyPointer},
                     .result = kPolyBool,
                     .help = "(Actor) is <Actor> a servant\nsee ActorIsOwner()"}),
        SysfuncMake({.name = "GroupIsValid",
                     .handler = SfGroupIsValid,
                     .args = {kPolyPointer},
                     .result = kPolyBool,
                     .help = "(Group) is <Group> a furniture group of the current space\n"
                             "see ActorIsValid(), GroupSymbol()"}),
        SysfuncMake({.name = "ActorGroup",
                     .handler = SfActorGroup,
                     .args = {kArgActor, kPolyPointer},
                     .result = kPolyNil,
                     .help = "([Actor], Group) attaches the actor to <Group>; no group detaches "
                             "it\nsee ActorIsGroup(), GroupSymbol()"}),
        SysfuncMake({.name = "ActorIsGroup",
                     .handler = SfActorIsGroup,
                     .args = {kArgActor, kPolyPointer},
                     .result = kPolyBool,
                     .help = "([Actor], Group) is the actor attached to <Group>\n"
                             "see ActorGroup()"}),
        SysfuncMake({.name = "GroupSymbol",
                     .handler = SfGroupSymbol,
                     .args = {kPolyPointer},
                     .result = kPolySymbol,
                     .help = "(Group) the group's name, which stays when it moves\n"
                             "see GroupIsValid(), ActorGroup()"}),
        SysfuncMake({.name = "Actorrand",
                     .handler = SfActorrand,
                     .args = {kArgActor},
                     .result = kPolyInt,
                     .min = 0,
                     .help = "([Actor]) the next number 0..32767 of the actor's own generator\n"
                             "see Actorsrand()"}),
        SysfuncMake({.name = "Actorsrand",
                     .handler = SfActorsrand,
                     .args = {kArgActor, kPolyNumber},
                     .result = kPolyInt,
                     .min = 0,
                     .help = "([Actor], [n]) seeds the actor's generator with <n>, default 1; "
                             "the previous seed\nsee Actorrand()"}),
    };
    return rows;
}
