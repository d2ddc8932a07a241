// Walks and tracking as scripts start and test them, and the update of actors on the display:
// forcing, flagging, testing and waiting for it. The walking itself is the instance's update;
// these functions hand it its targets and routines.
#include <cfloat>

#include "actors/model/studio/ActorStudio.h"
#include "actors/world/Actor.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "base/sync/DisplayUpdated.h"
#include "platform/threads/Clock.h"
#include "platform/threads/Thread.h"
#include "scene/Scene.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

// Script calls that start, correct and test an actor's walk or tracking, and that force, flag or
// await its update. A walk call turns its arguments into target, heading, start and routines, then
// hands them to the actor; the checked form first sends the target through the scene. Fields read
// here directly are read under the actor's lock, which is let go before other actor methods run.
// Handlers ignore the argument count and index pArgs directly, so left-out arguments must be there
// as NIL. The table at the end ties script names and argument types to the handlers.
constexpr double kDegToRad = 0.017453292519943295;
// Pause between two rounds of the main thread's wait, so that the loop does not spin.
constexpr uint32_t kWaitRoundMs = 10;

// The copy is made under the read lock, so x, y and z belong to one moment. The guard ends with
// the return, which leaves StartWalk free to take the same lock for writing later.
CVector PositionOf(CActor& actor) {
    CReadGuard guard(actor.m_lock);
    return actor.m_vPos;
}

// Only a BOOL counts: NIL gives false, and so does a number such as 1, because the tag is tested
// before the word.
bool ArgFlag(const CPoly& value) { return value.Tag() == kPolyBool && value.Word() != 0; }

// Steps 3 to 8 of a walk start once the target is known: heading, speed, start, routines.
void StartWalk(CActor& actor, const CVector& target, float fHeading, const CPoly* pArgs) {
    // The cast keeps the bits, so a time that a script holds as a negative INT gets its unsigned
    // value back: -1294967296 becomes 3000000000.
    const uint32_t dwStart = uint32_t(ArgInt(pArgs[3]));
    actor.StartWalkTo(target, fHeading, dwStart, ArgFlag(pArgs[4]));
    // Without a routine the walk still runs, but the flag and bSlowFunc go unread, and the routine
    // fields keep whatever StartWalkTo left in them.
    if (pArgs[5].IsNil()) return;
    // Resolved before the write guard is taken, so the lock covers nothing but the stores below.
    const CCell* pRoutine = actor.ResolveRoutine(pArgs[5]);
    const int32_t nFlag = ArgInt(pArgs[6]);
    CWriteGuard guard(actor.m_lock);
    // Routine and argument are stored under one guard, so a reader holding the lock cannot meet
    // the new routine with the old argument.
    actor.m_apRoutine[kRoutineWalkDone] = pRoutine;
    actor.m_nWalkDoneArg = nFlag;
    // The slowing slot gets the same routine as the arrival slot. When bSlowFunc is not TRUE, that
    // slot is left untouched here, not cleared.
    if (ArgFlag(pArgs[7])) actor.m_apRoutine[kRoutineWalkSlowing] = pRoutine;
}

// Scripts give degrees, the instance holds radians. NIL means the heading the actor has now, which
// is already in radians and is returned unconverted.
float ArgHeading(CActor& actor, const CPoly& value) {
    if (value.IsNil()) {
        CReadGuard guard(actor.m_lock);
        return actor.m_fRotY;
    }
    // Multiplied in double and narrowed once at the end: 90 degrees gives about 1.5707964.
    return float(double(ArgFloat(value)) * kDegToRad);
}

CPoly SfActorWalkTo(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // In the studio the call ends before any argument is looked at, so even a wrong actor or
    // vector goes unnoticed there.
    if (StudioState().bInStudio) return {};
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorWalkTo);
    CVector target;
    if (pArgs[1].IsNil()) {
        // With the target where the actor stands, the call serves to turn it on the spot to the
        // heading given.
        target = PositionOf(*pActor);
    } else if (const float* p = ArgVector(pArgs[1])) {
        target = {p[0], p[1], p[2]};
    } else {
        // The error is raised on a local copy of the argument, and no walk is started.
        CPoly value = pArgs[1];
        value.TypeError(kPolyVector);
        return {};
    }
    StartWalk(*pActor, target, ArgHeading(*pActor, pArgs[2]), pArgs);
    return {};
}

// The scene's answer for a straight walk from the actor's position: the point it reaches and
// the heading along the wall it met, FLT_MAX when it met none. Without a scene the way is free.
CSceneMove LegalMove(CActor& actor, const float* pTo) {
    CSceneMove move;
    // The wish goes in as the target, and CollideMove may replace it in place. With no scene it
    // stays as it was, so Reaches then holds for ordinary numbers.
    move.target = {pTo[0], pTo[1], pTo[2]};
    const CVector from = PositionOf(actor);
    if (CScene* pScene = TheScene()) pScene->CollideMove(from, move, false, -1);
    return move;
}

// Exact comparison works because LegalMove starts from a plain copy of pTo: an unhindered target
// keeps the same values. For a wish of (100, 0, 50) stopped at (80, 0, 50) the answer is false. A
// target changed by rounding alone would count as not reached too.
bool Reaches(const CSceneMove& move, const float* pTo) {
    return move.target.x == pTo[0] && move.target.y == pTo[1] && move.target.z == pTo[2];
}

CPoly SfActorWalkToChecked(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorWalkToChecked);
    const float* pTo = ArgVector(pArgs[1]);
    // With no vector to check the answer is FALSE and the actor is left alone, whereas ActorWalkTo
    // reads NIL as the place where it stands.
    if (!pTo) return CPoly::Bool(0);
    float fHeading = ArgHeading(*pActor, pArgs[2]);
    const CSceneMove move = LegalMove(*pActor, pTo);
    // A wall met on the way overrules the script's heading. The scene's value is used as it comes,
    // with no conversion from degrees, since StartWalk expects radians like those from ArgHeading.
    if (move.fHeading < FLT_MAX) fHeading = move.fHeading;
    StartWalk(*pActor, move.target, fHeading, pArgs);
    // The walk has been started in either case; FALSE tells the script that it leads to another
    // point than the one asked for.
    return CPoly::Bool(Reaches(move, pTo) ? 1 : 0);
}

CPoly SfActorLegalizeWalkVector(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorLegalizeWalkVector);
    float* pTo = ArgVector(pArgs[1]);
    if (!pTo) return CPoly::Bool(0);
    const CSceneMove move = LegalMove(*pActor, pTo);
    if (Reaches(move, pTo)) return CPoly::Bool(1);
    // Written through the pointer into the argument's own vector: this is how the script receives
    // the corrected point. A reachable vector returns above and is never written. Nothing here
    // starts a walk.
    pTo[0] = move.target.x;
    pTo[1] = move.target.y;
    pTo[2] = move.target.z;
    return CPoly::Bool(0);
}

CPoly SfActorTrack(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorTrack);
    // Without a routine the call does nothing, so tracking already under way goes on unchanged. To
    // pass no actor to StartTrack, a script must still name a routine.
    if (pArgs[3].IsNil()) return {};
    const CCell* pRoutine = pActor->ResolveRoutine(pArgs[3]);
    // Left out, no actor is tracked; any other value than an ACTOR is reported.
    CActor* pTracked = pArgs[1].IsNil() ? nullptr : ArgActor(pArgs[1], false);
    const float fDistance = ArgFloat(pArgs[2]);
    int32_t nFlag = ArgInt(pArgs[4]);
    // The routine is never handed a flag of 0 by this call: 0 becomes 1, while 5 stays 5.
    if (nFlag == 0) nFlag = 1;
    pActor->StartTrack(pTracked, pRoutine, fDistance, nFlag);
    return {};
}

CPoly SfActorIsTrackActor(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorIsTrackActor);
    CActor* pTracked = ArgActor(pArgs[1], false);
    CReadGuard guard(pActor->m_lock);
    // Compares identity, not name: two actors both called Bob are told apart.
    return CPoly::Bool(pActor->m_pTrack == pTracked ? 1 : 0);
}

// One body serves two script names: false tests the walk alone (ActorIsWalking), true accepts a
// pending turn as well (ActorIsWalkTo).
template <bool kOrTurning>
CPoly SfActorIsWalking(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    // The instantiation passes itself, so ActorNeutral can tell the two variants apart.
    if (!pActor) return ActorNeutral(thread, SfActorIsWalking<kOrTurning>);
    CReadGuard guard(pActor->m_lock);
    // kNoTarget in x alone marks the absence of a walk, so y and z need no test. Both targets are
    // read under one guard and belong to the same moment.
    const bool bWalking = pActor->m_vTarget.x != kNoTarget;
    const bool bTurning = kOrTurning && pActor->m_fHeadingTarget != kNoTarget;
    return CPoly::Bool(bWalking || bTurning ? 1 : 0);
}

// Off the main thread the report, and then the update all the same.
CPoly SfActorUpdate(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!platform::IsMainThread()) SysfuncMainThreadError(SfActorUpdate);
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorUpdate);
    // No lock is held here around the tick. It runs on the calling thread, so the update is done
    // when the call returns.
    pActor->Tick();
    return {};
}

CPoly SfActorFlagUpdate(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorFlagUpdate);
    pActor->Flag();
    return {};
}

CPoly SfActorIsFlagged(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorIsFlagged);
    CReadGuard guard(pActor->m_lock);
    return CPoly::Bool(pActor->m_bFlagged ? 1 : 0);
}

CPoly SfActorsAreFlagged(RuntimeThread&, CPoly*, uint32_t) {
    return CPoly::Bool(ActorsAreFlagged() ? 1 : 0);
}

CPoly SfActorIsLerp(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorIsLerp);
    CReadGuard guard(pActor->m_lock);
    // A nonzero stand state counts as movement too, even when no joint is lerping.
    return CPoly::Bool(pActor->m_bLerping || pActor->m_nStandState ? 1 : 0);
}

CPoly SfActorLastUpdated(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorLastUpdated);
    CReadGuard guard(pActor->m_lock);
    // The time is returned as a signed INT: 3000000000 ms reads as -1294967296 in the script.
    return CPoly::Int(int32_t(pActor->m_dwLastUpdate));
}

CPoly SfActorsLastUpdated(RuntimeThread&, CPoly*, uint32_t) {
    // A relaxed load yields the time alone; it does not order this thread's view of the actors'
    // own fields.
    return CPoly::Int(ActorsUpdatedTime.load(std::memory_order_relaxed));
}

// On the main thread the messages keep flowing (the master tick among them) until the flag is
// clear; other threads sleep on the display-updated event.
template <bool (*kFlagged)()>
CPoly WaitUpdated() {
    if (!platform::IsMainThread()) return CPoly::Int(DisplayUpdatedEvent().Wait());
    for (;;) {
        // Messages are pumped before the first test, so even a call with nothing flagged handles
        // one round. Since handlers run inside this call, state read before the wait may be stale
        // after it. The loop has no time limit and ends only when the flag is found clear.
        ShellPort()->PumpMessages();
        if (!kFlagged()) return CPoly::Int(0);
        platform::SleepMs(kWaitRoundMs);
    }
}

CPoly SfWaitActorsUpdated(RuntimeThread&, CPoly*, uint32_t) { return WaitUpdated<ActorsAreFlagged>(); }

CPoly SfWaitSpritesUpdated(RuntimeThread&, CPoly*, uint32_t) {
    return WaitUpdated<SpritesAreFlagged>();
}

CPoly SfPulseEventDisplayUpdated(RuntimeThread&, CPoly*, uint32_t) {
    PulseEventDisplayUpdated();
    return {};
}

constexpr uint32_t kNumber = kPolyNumber;
// Type bits joined into one mask: a routine may come as a pointer, a symbol or a string, and
// ResolveRoutine turns each into a cell.
constexpr uint32_t kRoutine = kPolyPointer | kPolySymbol | kPolyString;

}  // namespace

// The array is static, so the returned span stays valid after the call, and every call hands out
// the same records. The place of a type in .args is the index the handler reads: in the walk rows
// 0 is the actor, 5 the routine and 7 bSlowFunc. Moving an entry means changing StartWalk and both
// walk handlers with it.
std::span<SysfuncRecord> ActorWalkRows() {
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "ActorWalkTo",
                     .handler = SfActorWalkTo,
                     .args = {kArgActor, kPolyVector, kNumber, kNumber, kPolyBool, kRoutine, kNumber, kPolyBool},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor], [vector, nRotY, nStartMs, bFast, PostFunc, nPostFuncFlag, "
                             "bSlowFunc]) the actor\nwalks to <vector> (where it stands) and "
                             "turns to <nRotY>; <PostFunc> is called\nwith the actor and "
                             "<nPostFuncFlag> when it arrives (and when it slows)\n"
                             "see ActorWalkToChecked(), ActorIsWalking(), ActorTrack()"}),
        SysfuncMake({.name = "ActorWalkToChecked",
                     .handler = SfActorWalkToChecked,
                     .args = {kArgActor, kPolyVector, kNumber, kNumber, kPolyBool, kRoutine, kNumber, kPolyBool},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([Actor], [vector, nRotY, nStartMs, bFast, PostFunc, nPostFuncFlag, "
                             "bSlowFunc]) as\nActorWalkTo() to the point the room lets the actor "
                             "reach; TRUE when that is <vector>\n"
                             "see ActorWalkTo(), ActorLegalizeWalkVector()"}),
        SysfuncMake({.name = "ActorLegalizeWalkVector",
                     .handler = SfActorLegalizeWalkVector,
                     .args = {kArgActor, kPolyVector},
                     .result = kPolyBool,
                     .min = 2,
                     .help = "([Actor], vector) TRUE when the actor can walk straight to "
                             "<vector>, else <vector> is corrected\n"
                             "see ActorWalkToChecked()"}),
        SysfuncMake({.name = "ActorTrack",
                     .handler = SfActorTrack,
                     .args = {kArgActor, kPolyPointer, kNumber, kRoutine, kNumber},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor], [ActorTrack, nDist, Function, nFlag]) the actor follows "
                             "<ActorTrack> until they\nare <nDist> apart; <Function> is called "
                             "with both actors and <nFlag> or AI_ESCAPED\n"
                             "see ActorIsTrackActor(), ActorWalkTo()"}),
        SysfuncMake({.name = "ActorIsTrackActor",
                     .handler = SfActorIsTrackActor,
                     .args = {kArgActor, kPolyPointer},
                     .result = kPolyBool,
                     .min = 2,
                     .help = "([Actor], TrackActor) TRUE when the actor tracks <TrackActor>\n"
                             "see ActorTrack()"}),
        SysfuncMake({.name = "ActorIsWalking",
                     .handler = SfActorIsWalking<false>,
                     .args = {kArgActor},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([Actor]) TRUE while the actor walks\n"
                             "see ActorIsWalkTo(), ActorWalkTo()"}),
        SysfuncMake({.name = "ActorIsWalkTo",
                     .handler = SfActorIsWalking<true>,
                     .args = {kArgActor},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([Actor]) TRUE while the actor walks or turns\n"
                             "see ActorIsWalking(), ActorWalkTo()"}),
        SysfuncMake({.name = "ActorUpdate",
                     .handler = SfActorUpdate,
                     .args = {kArgActor},
                     .result = kPolyNil,
                     .cls = CAP_MAINTHREAD,
                     .min = 0,
                     .help = "([Actor]) updates the actor now\n"
                             "see ActorFlagUpdate(), WaitActorsUpdated()"}),
        SysfuncMake({.name = "ActorFlagUpdate",
                     .handler = SfActorFlagUpdate,
                     .args = {kArgActor},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor]) the actor is updated at the next tick\n"
                             "see ActorIsFlagged(), ActorUpdate()"}),
        SysfuncMake({.name = "ActorIsFlagged",
                     .handler = SfActorIsFlagged,
                     .args = {kArgActor},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([Actor]) TRUE when the actor waits for its update\n"
                             "see ActorsAreFlagged(), ActorFlagUpdate()"}),
        SysfuncMake({.name = "ActorsAreFlagged",
                     .handler = SfActorsAreFlagged,
                     .result = kPolyBool,
                     .help = "() TRUE when some actor waits for its update\n"
                             "see ActorIsFlagged(), WaitActorsUpdated()"}),
        SysfuncMake({.name = "ActorIsLerp",
                     .handler = SfActorIsLerp,
                     .args = {kArgActor},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([Actor]) TRUE while joints of the actor are still moving\n"
                             "see ActorSetJointLerp(), ActorIsWalkTo()"}),
        SysfuncMake({.name = "ActorLastUpdated",
                     .handler = SfActorLastUpdated,
                     .args = {kArgActor},
                     .result = kPolyInt,
                     .min = 0,
                     .help = "([Actor]) the time in ms of the actor's last update\n"
                             "see ActorsLastUpdated(), ActorUpdate()"}),
        SysfuncMake({.name = "ActorsLastUpdated",
                     .handler = SfActorsLastUpdated,
                     .result = SYSFUNC_PRIMITIVE | kPolyInt,
                     .help = "() the time in ms at which the last update of the actors began\n"
                             "see ActorLastUpdated(), WaitActorsUpdated()"}),
        SysfuncMake({.name = "WaitActorsUpdated",
                     .handler = SfWaitActorsUpdated,
                     .result = kPolyInt,
                     .help = "() waits until the actors are updated on the display\n"
                             "see WaitSpritesUpdated(), ActorsAreFlagged()"}),
        SysfuncMake({.name = "WaitSpritesUpdated",
                     .handler = SfWaitSpritesUpdated,
                     .result = kPolyInt,
                     .help = "() waits until the sprites are updated on the display\n"
                             "see WaitActorsUpdated()"}),
        SysfuncMake({.name = "PulseEventDisplayUpdated",
                     .handler = SfPulseEventDisplayUpdated,
                     .result = kPolyNil,
                     .help = "() releases the threads waiting for the display update\n"
                             "see WaitActorsUpdated()"}),
    };
    return rows;
}
