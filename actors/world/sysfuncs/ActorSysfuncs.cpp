/*
 * Joins the rows of the actor function families into one table and hands it, with the named
 * constants, to the script registry. ActorSysfuncTable() copies the rows on first use,
 * SyscallTSInit() registers them and installs the hooks, and SyscallTSExit() takes down the hook,
 * the timers and the sounds. Start-up and exit pair up through the display event: one reopens what
 * the other closes.
 */
#include "actors/world/sysfuncs/ActorSysfuncs.h"

#include <vector>

#include "actors/world/Instance.h"
#include "actors/world/Perform.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorProgramSysfuncs.h"
#include "actors/world/sysfuncs/ActorSounds.h"
#include "actors/world/sysfuncs/ActorTimers.h"
#include "base/sync/DisplayUpdated.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"

namespace {

// Each X entry of the .inc becomes one record, so a new constant needs no edit here.
FixedSymbolRecord g_constants[] = {
#define X(name, value, comment) {name, value, comment},
#include "actors/world/sysfuncs/ActorConstants.inc"
#undef X
};

}  // namespace

// The handlers take a missing nMs as 0, which stops the timer: 500 starts one of 500 ms, 0 or a
// negative number ends it.
std::span<SysfuncRecord> ActorTimerRows() {
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "ActorSetTimer",
                     .handler = SfActorSetTimer,
                     .args = {kArgActor, kPolyNumber},
                     .result = kPolyBool,
                     .cls = CAP_EXEC,
                     .min = 0,
                     .help = "([Actor], [nMs]) is the actor's Timer cleared /\nset to <nMs> "
                             "Milliseconds; the Timer routine of the actor is called\n"
                             "see ActorOnTimer(), GroupSetTimer(), SetTimerFunction()"}),
        SysfuncMake({.name = "GroupSetTimer",
                     .handler = SfGroupSetTimer,
                     .args = {kPolyPointer | kPolyMaskNil, kPolyNumber},
                     .result = kPolyBool,
                     .cls = CAP_EXEC,
                     .min = 0,
                     .help = "([Group], [nMs]) is the group's Timer cleared /\nset to <nMs> "
                             "Milliseconds; the FUNCTION named by the group's name is called\n"
                             "see ActorSetTimer(), SetTimerFunction(), GroupSymbol()"}),
    };
    return rows;
}

std::span<SysfuncRecord> ActorSysfuncTable() {
    // Built once: the registry keeps pointers to these records.
    static std::vector<SysfuncRecord> table = [] {
        std::vector<SysfuncRecord> rows;
        // The order here is the table order, and a new family must be added to this list. Rows are
        // copied, so a later change to a family's own array does not reach the table.
        for (auto family : {ActorTimerRows, ActorIdentityRows, ActorPlacementRows, ActorScaleRows,
                            ActorSkeletonRows, ActorJointRows, ActorWalkRows, ActorSoundRows,
                            ActorPackageRows, ActorTextureRows, ActorProgramRows, ActorPostureRows,
                            ActorPostureSetRows, ActorTunableRows, ActorRoutineRows,
                            ActorPostureSourceRows})
            for (const SysfuncRecord& row : family()) rows.push_back(row);
        return rows;
    }();
    return table;
}

std::span<FixedSymbolRecord> ActorConstants() { return g_constants; }

void SyscallTSInit() {
    DisplayUpdatedEvent().Reopen();
    SysfuncRegisterTable(ActorSysfuncTable(), ESysfuncCheckedTable::Actor);
    SysfuncRegisterTable(PerformSysfuncTable());
    // Taken by reference, so that the registry gets the record in g_constants and not a loop copy.
    for (FixedSymbolRecord& constant : ActorConstants()) RegisterFixedSymbol(constant);
    RegisterPtrDescriber({DescribeActorPtr, uint16_t(kAtomActor)});
    // StopActorTimer takes a reference, hence the null test first.
    SetActorTimerStop([](CInstance* pInstance) {
        if (pInstance) StopActorTimer(*pInstance);
    });
}

void SyscallTSExit() {
    // Threads still waiting for a frame would wait for ever once frames stop.
    DisplayUpdatedEvent().Close();
    // The hook goes before the timers do; KillAll then ends whatever timers are left, whether or
    // not their actors still live.
    SetActorTimerStop(nullptr);
    ActorTimersExit();
    ActorSoundsExit();
}
