#include "actors/world/sysfuncs/ActorTimers.h"

#include <string>

#include "actors/world/Actor.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "platform/threads/TimerService.h"
#include "rooms/PolyGroup.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/sysfuncs/shell/TimerSysfuncs.h"

namespace {

// The group whose routine the last firing looked up: its handle, the routine's atom and whether
// the routine table had it. Main thread only, as the firings are.
struct CGroupRoutine {
    uint32_t m_nGroup = 0;
    uint32_t m_nAtom = 0;
    bool m_bFound = false;
};
CGroupRoutine g_groupRoutine;

// The firing of an actor's timer. The handle is resolved anew each time, so that a timer whose
// actor went without stopping it ends here instead of reaching freed memory.
void ActorTimerFired(uint32_t nKind, int64_t nId) {
    std::shared_ptr<CActor> pActor = platform::HandleTable().Get<CActor>(uint32_t(nId), kAtomActor);
    if (!pActor) {
        platform::MainTimers().KillTimer(nKind, nId);
        return;
    }
    if (!pActor->m_apRoutine[kRoutineTimer]) return;
    RunThroughTimerGate([&] {
        CPoly result;
        pActor->CallEventRoutine(kRoutineTimer, {}, result);
    });
}

void GroupTimerFired(uint32_t nKind, int64_t nId) {
    const uint32_t nGroup = uint32_t(nId);
    std::shared_ptr<CPolyGroup> pGroup =
        platform::HandleTable().Get<CPolyGroup>(nGroup, kAtomFurniture);
    // The group's deletion does not stop its timer: a group that is gone ends it here.
    if (!pGroup) {
        platform::MainTimers().KillTimer(nKind, nId);
        if (g_groupRoutine.m_nGroup == nGroup) g_groupRoutine = {};
        return;
    }
    RunThroughTimerGate([&] {
        if (g_groupRoutine.m_nGroup != nGroup) {
            const std::string strName = GroupRoutineName(pGroup->GetName());
            const uint32_t nAtom = Symbols.Add(strName.c_str(), uint32_t(strName.size()));
            const bool bFound = nAtom && RoutineTable() && RoutineTable()->Get(nAtom);
            g_groupRoutine = {nGroup, nAtom, bFound};
            if (!bFound)
                DebugLogF("CALLBACK for GroupSetTimer(): Routine '%s' invalid\n", strName.c_str());
        }
        if (!g_groupRoutine.m_bFound) return;
        const CPoly group = pGroup->ScriptValue();
        RuntimeThread& thread = CurrentRuntimeThread();
        CPolyRoot result(thread, CPoly{});
        SimCallFunction(g_groupRoutine.m_nAtom, result.Value(), 1, &group, thread);
    });
}

// The interval of nMs: > 0 starts, anything else stops.
bool SetOrKill(uint32_t nKind, uint32_t nId, int32_t nMs, platform::CTimerService::Callback fn) {
    platform::CTimerService& timers = platform::MainTimers();
    if (nMs > 0) return timers.SetTimer(nKind, nId, uint32_t(nMs), std::move(fn));
    return timers.KillTimer(nKind, nId);
}

}  // namespace

std::string GroupRoutineName(const std::string& strGroupName) {
    if (strGroupName.size() <= kGroupNameKept) return strGroupName;
    const size_t nCut = strGroupName.find('_', kGroupNameKept);
    return strGroupName.substr(0, nCut);
}

CPoly SfActorSetTimer(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (ExitSystem.load()) return CPoly::Bool(0);
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetTimer);
    if (ScriptTimersRefused() || !pActor->m_nSelfHandle) return CPoly::Bool(0);
    int32_t nMs = 0;
    if (IsNumber(pArgs[1])) {
        if (!pActor->m_apRoutine[kRoutineTimer]) return CPoly::Bool(0);
        nMs = ArgInt(pArgs[1]);
    }
    return CPoly::Bool(SetOrKill(kActorTimerKind, pActor->m_nSelfHandle, nMs, ActorTimerFired));
}

CPoly SfGroupSetTimer(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (ExitSystem.load()) return CPoly::Bool(0);
    const CPoly& group = pArgs[0];
    if (group.Tag() != kPolyPointer || group.PtrClass() != kAtomFurniture ||
        !platform::HandleTable().Get<CPolyGroup>(group.PtrValue(), kAtomFurniture)) {
        CPoly value = group;
        if (value.Tag() == kPolyPointer)
            value =
                CPoly::Pointer(value.PtrValue(), platform::HandleTable().ClassOf(value.PtrValue()));
        value.PtrClassError(kAtomFurniture);
        return CPoly::Bool(0);
    }
    if (ScriptTimersRefused()) return CPoly::Bool(0);
    const int32_t nMs = IsNumber(pArgs[1]) ? ArgInt(pArgs[1]) : 0;
    return CPoly::Bool(SetOrKill(kGroupTimerKind, group.PtrValue(), nMs, GroupTimerFired));
}

void StopActorTimer(const CInstance& instance) {
    const int64_t nId = instance.m_nSelfHandle;
    if (!nId) return;
    platform::CTimerService& timers = platform::MainTimers();
    if (platform::IsMainThread()) {
        timers.KillTimer(kActorTimerKind, nId);
        return;
    }
    if (!timers.HasTimer(kActorTimerKind, nId)) return;
    // A firing before the kill finds the handle freed and stops the timer itself.
    platform::MainQueue().Post([nId] { platform::MainTimers().KillTimer(kActorTimerKind, nId); });
}

void ActorTimersExit() {
    platform::MainTimers().KillAll(kActorTimerKind);
    platform::MainTimers().KillAll(kGroupTimerKind);
    g_groupRoutine = {};
}
