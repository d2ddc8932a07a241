/*
 * Plays a performance file step by step: a step may switch the camera, place, walk or turn an
 * actor, set its posture, make it speak and run a script line. The script function resolves the
 * path and hands a player to the registered runner on the main thread; the runner's timer and
 * button events then drive the player through its view. Each step read replaces the current one,
 * whose next and previous offsets decide where playback can go. A started walk or turn is
 * remembered and finished before the next step moves an actor. While playing, each step run arms a
 * timer for the one after it.
 */
#include "actors/world/Perform.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "platform/files/Path.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Clock.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "script/sysfuncs/shell/ShellCalls.h"

namespace {

// Marks a pending x or heading as unset. FLT_MAX converts to double exactly, so comparing with !=
// is reliable.
constexpr double kNone = FLT_MAX;
constexpr uint32_t kMinWait = 100;
constexpr int32_t kSpeechStyle = 1;

// The live actor of an ACTOR value; null for an empty slot or an actor that has gone.
std::shared_ptr<CActor> SlotActor(const CPoly& value) {
    if (value.Tag() != kPolyPointer || value.PtrClass() != kAtomActor) return nullptr;
    // The handle is looked up afresh on every call, since an actor can vanish between steps. The
    // shared pointer keeps the object alive while the caller works on it.
    std::shared_ptr<CActor> pActor =
        platform::HandleTable().Get<CActor>(value.PtrValue(), kAtomActor);
    return pActor && IsValidActorPtr(pActor.get()) ? pActor : nullptr;
}

float Heading(CActor& actor) {
    CReadGuard guard(actor.m_lock);
    return actor.m_fRotY;
}

CVector Position(CActor& actor) {
    CReadGuard guard(actor.m_lock);
    return actor.m_vPos;
}

// Guards g_runner, which is only swapped or copied while this is held.
std::mutex g_runnerMutex;
PerformRunner g_runner;

}  // namespace

// Replaces <0> to <8> with a pointer literal for that slot: with handles[1] = 77, "<1>" becomes
// "Ptr(77, #Actor)". Anything else, such as "<9>" or a lone "<", is copied unchanged. A slot
// without a live actor arrives as handle 0 and is still written out.
std::string PerformScriptLine(const std::string& strScript,
                              const std::array<uint32_t, kPerformSlots>& handles) {
    std::string s;
    for (size_t i = 0; i < strScript.size(); ++i) {
        const char c = strScript[i];
        const bool bGroup = c == '<' && i + 2 < strScript.size() && strScript[i + 1] >= '0' &&
                            strScript[i + 1] <= '8' && strScript[i + 2] == '>';
        if (!bGroup) {
            s += c;
        } else {
            // The longest text, with a ten-digit handle, is 23 characters, so it fits.
            char text[40];
            std::snprintf(text, sizeof text, "Ptr(%u, #Actor)",
                          handles[size_t(strScript[i + 1] - '0')]);
            s += text;
            // Skips the digit and the closing bracket; the loop's own increment passes the opening
            // one.
            i += 2;
        }
        // Leaves room for a terminator in a buffer of that size. The cut may fall inside a pointer
        // literal just appended.
        if (s.size() >= kPerformScriptBuffer) {
            s.resize(kPerformScriptBuffer - 1);
            break;
        }
    }
    return s;
}

// Durations count tenths of a second: 25 gives 2500 ms, while 0 or a negative value gives the 100
// ms floor. The product is formed in 64 bits because a large duration times 100 overflows 32 bits;
// it is then capped at UINT32_MAX.
uint32_t PerformStepWait(int32_t nDuration) {
    const int64_t nMs = int64_t(nDuration) * 100;
    return uint32_t(std::clamp<int64_t>(nMs, kMinWait, UINT32_MAX));
}

// Offsets from the frame's left and top: a frame at (100, 50) with an 800 x 600 client and a 200 x
// 40 dialog gives x = 100 + 600 = 700 and y = 50 + 600 - 80 = 570.
std::pair<int32_t, int32_t> PerformDialogPosition(const std::array<int32_t, 4>& frame,
                                                  int32_t nClientW, int32_t nClientH,
                                                  int32_t nDlgW, int32_t nDlgH) {
    return {frame[0] + (nClientW - nDlgW), frame[1] + nClientH - 2 * nDlgH};
}

// Places the actor at once, cancelling any walk. A null heading leaves the rotation as it is;
// without a scene the ground counts as height 0.
void PutActorOnGround(CActor& actor, double x, double z, const double* pHeading) {
    actor.m_pAttachedGroup = nullptr;
    CScene* pScene = TheScene();
    const float fGround = pScene ? pScene->CalcGroundHeight(float(x), float(z)) : 0.0f;
    actor.StopWalking(0);
    actor.Flag();
    actor.Tick();
    // Read after the walk is stopped and the actor ticked, as both may change the pose. It lifts
    // the position above the ground: ground 10 and offset 85 give y = 95.
    const float fFoot = actor.GetFootOffset();
    {
        CWriteGuard guard(actor.m_lock);
        actor.m_vPos = {float(x), fGround + fFoot, float(z)};
        actor.m_fGroundY = fGround;
        actor.m_dwPlaced = platform::TickCount();
        // Both targets are cleared along with the new position, or the old walk or turn would
        // still have a goal to move towards.
        actor.m_vTarget = {kNoTarget, 0.0f, 0.0f};
        actor.m_fHeadingTarget = kNoTarget;
        actor.m_bFalling = 0;
    }
    if (pHeading) {
        CWriteGuard guard(actor.m_lock);
        actor.SetRotation(0.0f, float(*pHeading));
    }
    actor.Flag();
    actor.UpdateParts(true, true);
    actor.UpdateRegion();
}

// Keeps only slots that hold a live actor now; the rest stay empty values. The last z is
// meaningful only while the last x is set.
CPerformPlayer::CPerformPlayer(std::string strHostPath,
                               const std::array<CPoly, kPerformSlots>& slots)
    : m_strHostPath(std::move(strHostPath)), m_dLastX(kNone), m_dLastHeading(kNone) {
    for (size_t i = 0; i < kPerformSlots; ++i)
        if (SlotActor(slots[i])) m_slots[i] = slots[i];
}

// If the path is empty or the file won't open, the player stays idle and no step runs.
void CPerformPlayer::Open(IPerformView& view) {
    if (m_strHostPath.empty() || !m_file.Open(m_strHostPath)) return;
    m_bPlaying = true;
    Restart(view);
}

void CPerformPlayer::StopTimer(IPerformView& view) {
    if (!m_bTimer) return;
    view.StopTimer(kPerformStepTimer);
    m_bTimer = false;
}

// Reads the current step and the playing flag, so it must follow a change to either. A previous
// offset of 0 means there is nothing to go back to.
void CPerformPlayer::UpdateButtons(IPerformView& view) {
    const bool bHasPrevious = m_step.m_nPrevious != 0;
    view.EnableButton(kIdPerformPlay, !m_bPlaying);
    view.EnableButton(kIdPerformPause, m_bPlaying);
    view.EnableButton(kIdPerformRestart, bHasPrevious);
    view.EnableButton(kIdPerformPrevious, bHasPrevious);
}

// Keeps the playing flag: restarted while paused, the first step is performed but no timer is
// armed.
void CPerformPlayer::Restart(IPerformView& view) {
    ReadPerformStep(m_file, kPerformFirstStep, m_step);
    RunStep(view);
    UpdateButtons(view);
}

// Returns 0, with the current step untouched, when the next offset is 0 or beyond the file;
// callers that end the performance rely on this.
int CPerformPlayer::Next(IPerformView& view) {
    if (!m_file.IsOpen() || m_step.m_nNext == 0 || m_step.m_nNext >= m_file.Length()) return 0;
    ReadPerformStep(m_file, m_step.m_nNext, m_step);
    RunStep(view);
    UpdateButtons(view);
    return 1;
}

void CPerformPlayer::Previous(IPerformView& view) {
    if (!m_file.IsOpen() || m_step.m_nPrevious == 0 || m_step.m_nPrevious >= m_file.Length())
        return;
    ReadPerformStep(m_file, m_step.m_nPrevious, m_step);
    RunStep(view);
    UpdateButtons(view);
}

// A walk or turn still under way ends at once, on the actor that was given it: with several
// actors the next step may belong to another one.
void CPerformPlayer::CompletePendingMove() {
    const double dX = m_dLastX, dZ = m_dLastZ, dHeading = m_dLastHeading;
    // The pending state is copied and cleared first, so it is dropped even when its actor has
    // gone.
    m_dLastX = m_dLastHeading = kNone;
    std::shared_ptr<CActor> pActor = SlotActor(m_pendingActor);
    m_pendingActor = {};
    if (!pActor) return;
    const double* pHeading = dHeading != kNone ? &dHeading : nullptr;
    if (dX != kNone) {
        PutActorOnGround(*pActor, dX, dZ, pHeading);
    } else if (pHeading) {
        // Only a heading is pending after a turn, so the actor is put down where it stands now.
        const CVector pos = Position(*pActor);
        PutActorOnGround(*pActor, pos.x, pos.z, pHeading);
    }
}

void CPerformPlayer::Move(CActor& actor, const CPoly& self) {
    const double x = m_step.m_dX, z = m_step.m_dZ, a = m_step.m_dAngle;
    switch (m_step.m_nMoveKind) {
        case 1:
            PutActorOnGround(actor, x, z, nullptr);
            return;
        case 2:
            PutActorOnGround(actor, x, z, &a);
            return;
        case 3:
        case 4:
        case 5:
        case 6: {
            // Kinds 3 and 5 keep the heading the actor has as the walk starts, 4 and 6 take the
            // step's angle; 5 and 6 are the fast ones.
            const bool bOwnHeading = m_step.m_nMoveKind == 3 || m_step.m_nMoveKind == 5;
            const bool bFast = m_step.m_nMoveKind >= 5;
            const double dHeading = bOwnHeading ? Heading(actor) : a;
            actor.SetWalkTarget({float(x), 0.0f, float(z)}, float(dHeading), 0, bFast);
            m_dLastX = x;
            m_dLastZ = z;
            m_dLastHeading = dHeading;
            m_pendingActor = self;
            return;
        }
        case 7:
            // A turn is a walk to the actor's own position. The last x stays unset, which later
            // tells it from a walk.
            actor.SetWalkTarget(Position(actor), float(a), 0, false);
            m_dLastHeading = a;
            m_pendingActor = self;
            return;
        default:
            return;
    }
}

void CPerformPlayer::RunStep(IPerformView& view) {
    StopTimer(view);
    if (RegGetString("Settings", "ShowInternal", "0") == "1") {
        char text[32];
        std::snprintf(text, sizeof text, "Step %d\n", m_step.m_nStep);
        ShellPort()->SetViewMessage(text, kPerformMessageColour);
    }
    // A step names a slot 0 .. 8; outside them, or on an empty slot, the actor's part is left out.
    const bool bSlot = m_step.m_nSlot >= 0 && size_t(m_step.m_nSlot) < kPerformSlots;
    const CPoly self = bSlot ? m_slots[size_t(m_step.m_nSlot)] : CPoly{};
    std::shared_ptr<CActor> pActor = SlotActor(self);
    if (m_step.m_nCamera >= 0)
        if (CScene* pScene = TheScene()) pScene->SetCamera(m_step.m_nCamera, false, true);
    // Must come before the move below, which overwrites the pending target and actor.
    CompletePendingMove();
    if (pActor) {
        Move(*pActor, self);
        if (!m_step.m_strPosture.empty()) {
            const uint32_t nAtom = Symbols.Add(m_step.m_strPosture.c_str());
            if (std::shared_ptr<const Posture> pPosture = PostureCache::Get(nAtom)) {
                pActor->ApplyPosture(*pPosture);
                pActor->Flag();
            }
        }
        if (!m_step.m_strSay.empty()) {
            // Say gets a pointer to a copy, so the step's own text can't be altered through it.
            std::string strSay = m_step.m_strSay;
            pActor->Say(&strSay, kSpeechStyle, true, true);
        }
    }
    if (!m_step.m_strScript.empty()) {
        std::array<uint32_t, kPerformSlots> handles{};
        // Slots are checked again for each script, so an actor that has gone is passed as 0 and
        // not as a stale handle.
        for (size_t i = 0; i < kPerformSlots; ++i)
            handles[i] = SlotActor(m_slots[i]) ? m_slots[i].PtrValue() : 0;
        const std::string strLine = PerformScriptLine(m_step.m_strScript, handles);
        CPolyRoot result;
        ExecString(strLine.data(), uint32_t(strLine.size()), result.Value());
    }
    // Armed last, so the wait begins once the step's script has returned.
    if (m_bPlaying) {
        view.StartTimer(kPerformStepTimer, PerformStepWait(m_step.m_nDuration));
        m_bTimer = true;
    }
}

void CPerformPlayer::OnTimer(uint32_t nId, IPerformView& view) {
    if (nId != kPerformStepTimer) return;
    // The timer is stopped before advancing; running the next step arms a new one with that step's
    // own wait.
    StopTimer(view);
    if (!Next(view)) view.End(kPerformEnded);
}

void CPerformPlayer::OnCommand(int nId, IPerformView& view) {
    switch (nId) {
        case kIdPerformPlay:
            // Set before advancing, so that the step run here arms its timer. Play moves straight
            // to the next step and doesn't wait out the paused one.
            m_bPlaying = true;
            Next(view);
            return;
        case kIdPerformPause:
            // Only the advance to further steps is halted; a walk already given to an actor is not
            // cancelled here.
            m_bPlaying = false;
            StopTimer(view);
            UpdateButtons(view);
            return;
        case kIdPerformRestart:
            Restart(view);
            return;
        case kIdPerformPrevious:
            Previous(view);
            return;
        case kIdPerformNext:
            StopTimer(view);
            if (!Next(view)) view.End(kPerformEnded);
            return;
        default:
            return;
    }
}

void CPerformPlayer::OnCancel(IPerformView& view) {
    if (view.AskStop()) view.End(kPerformEnded);
}

// Returns the runner that was installed before, so a caller can put it back later.
PerformRunner SetPerformRunner(PerformRunner runner) {
    std::lock_guard lock(g_runnerMutex);
    std::swap(g_runner, runner);
    return runner;
}

namespace {

PerformRunner Runner() {
    // Hands out a copy, so the lock is not held while the runner is running.
    std::lock_guard lock(g_runnerMutex);
    return g_runner;
}

// Script paths are read only where scripts may read; a relative one lies under the base folder.
std::string PerformHostPath(std::string_view name) {
    if (std::optional<std::filesystem::path> path = ResolveAllowedPath(name)) return path->string();
    if (std::optional<std::filesystem::path> path =
            platform::ResolveUnder(platform::BaseFolder(), name))
        return path->string();
    // An empty path makes the player's Open return without playing.
    return {};
}

// A BOOL as the row is declared, carrying the dialog's end code (2, 1 or -1) as its payload.
CPoly PerformResult(int nCode) { return CPoly::Bool(uint32_t(nCode)); }

CPoly SfPerform(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].Tag() != kPolyString) {
        SysfuncArgTypeError(SfPerform, pArgs, nArgs);
        return PerformResult(kPerformNotShown);
    }
    std::array<CPoly, kPerformSlots> slots{};
    // The second argument is always wanted, the third only when given.
    const CPoly first = nArgs > 1 ? pArgs[1] : CPoly{};
    if (ArgActor(first, false)) slots[0] = first;
    if (nArgs > 2 && !pArgs[2].IsNil() && ArgActor(pArgs[2], false)) slots[1] = pArgs[2];
    const std::string strName(pArgs[0].Chars(), pArgs[0].Length());
    // Stays the result when no runner is installed.
    int nCode = kPerformNotShown;
    // The lambda captures locals by reference and the code is read straight afterwards, so this
    // relies on the call returning only once the lambda has finished.
    RunOnMainThread(
        [&] {
            PerformRunner runner = Runner();
            if (!runner) return;
            CPerformPlayer player(PerformHostPath(strName.c_str()), slots);
            nCode = runner(player);
        },
        0);
    return PerformResult(nCode);
}

}  // namespace

std::span<SysfuncRecord> PerformSysfuncTable() {
    // Static because the returned span points into these rows.
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "Perform",
                     .handler = SfPerform,
                     .args = {kPolyString},
                     .result = kPolyBool,
                     .min = 1,
                     .max = 10,
                     .help = "(sFileName [, nStartStep, actor...]), performs file with given "
                             "actors"}),
    };
    return rows;
}
