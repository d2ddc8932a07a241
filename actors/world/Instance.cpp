/*
 * Creates, copies, binds and ends a running skeleton instance and makes its calls into script
 * routines. Binding a template sizes the joint and muscle arrays and puts the joints at their rest
 * angles; swapping in a matching template keeps those arrays. Event calls go through one function
 * that puts the soul and the ACTOR value ahead of the arguments, so the soul must be set before a
 * routine can run. Destruction first makes the farewell calls, then deletes the sounds and frees
 * the handle of the ACTOR value. The exit routine and the timer stop are program-wide and sit
 * behind one lock, while the flagged state is a separate atomic.
 */
#include "actors/world/Instance.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <numbers>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "base/errors/AppException.h"
#include "base/ports/ScenePort.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Clock.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Routine.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimMachine.h"

namespace {

std::atomic<bool> g_bActorsFlagged{false};
// Guards the two variables below. It is not recursive, so neither of them is called while it is
// held.
std::mutex g_routineLock;
std::shared_ptr<Routine> g_pActorExit;
ActorTimerStop g_fnTimerStop;

// The run rate is three times the walk rate: about 0.00471 against 0.00157 radians.
constexpr float kRotWalk = float(std::numbers::pi / 2000.0);
constexpr float kRotRun = float(3.0 * std::numbers::pi / 2000.0);

}  // namespace

// Hands out a shared reference taken under the lock, so the routine stays alive for the caller
// even if another thread replaces it meanwhile.
std::shared_ptr<Routine> ActorExitRoutine() {
    std::lock_guard guard(g_routineLock);
    return g_pActorExit;
}

bool ActorsAreFlagged() { return g_bActorsFlagged.load(std::memory_order_acquire); }
void ClearActorsFlagged() { g_bActorsFlagged.store(false, std::memory_order_release); }
void MarkActorsFlagged() { g_bActorsFlagged.store(true, std::memory_order_release); }

// After the swap the parameter holds the previous routine. Returning it means its last reference
// is dropped by the caller and not under the lock.
std::shared_ptr<Routine> SetActorExitRoutine(std::shared_ptr<Routine> pRoutine) {
    std::lock_guard guard(g_routineLock);
    std::swap(g_pActorExit, pRoutine);
    return pRoutine;
}

ActorTimerStop SetActorTimerStop(ActorTimerStop fnStop) {
    std::lock_guard guard(g_routineLock);
    std::swap(g_fnTimerStop, fnStop);
    return fnStop;
}

CInstance::CInstance() : m_fRotWalk(kRotWalk), m_fRotRun(kRotRun), m_fRot(kRotWalk) {
    m_dwLastUpdate = platform::TickCount();
    // The first instance starts the scene's frame clock.
    std::shared_ptr<IScenePort> pScene = ScenePort();
    if (pScene->FrameClock() == 0) pScene->SetFrameClock(m_dwLastUpdate);
    m_atomLanguage = CurrentLanguage();
    m_mRoot.SetIdentity();
}

// Copies pose, tunables and walking state, but not what ties the source to scripts. The self
// handle stays 0, so the copy's destructor frees no handle of the source. The set marks start at 0
// and the moved and changed marks at 1, sized like the source's, so the first update treats each
// part as new. The walk target starts as none.
CInstance::CInstance(const CInstance& source)
    : m_bFlagged(source.m_bFlagged),
      m_bLerping(source.m_bLerping),
      m_nStandState(source.m_nStandState),
      m_atomPostureStand(source.m_atomPostureStand),
      m_pPostureStand(source.m_pPostureStand),
      m_bOwnPostureStand(source.m_bOwnPostureStand),
      m_fDistFactor(source.m_fDistFactor),
      m_bFalling(source.m_bFalling),
      m_bNoFallRoutine(source.m_bNoFallRoutine),
      m_dwFallStart(source.m_dwFallStart),
      m_bNoAutoY(source.m_bNoAutoY),
      m_bCollideCheck(source.m_bCollideCheck),
      m_bHitCheck(source.m_bHitCheck),
      m_pfnArrived(source.m_pfnArrived),
      m_fBirdsEyeDist(source.m_fBirdsEyeDist),
      m_vPrevPos(source.m_vPrevPos),
      m_vNewPos(source.m_vNewPos),
      m_dwRandSeed(source.m_dwRandSeed),
      m_atomName(source.m_atomName),
      m_templates(source.m_templates),
      m_bBoxStale(source.m_bBoxStale),
      m_boxCache(source.m_boxCache),
      m_partBoxCache(source.m_partBoxCache),
      m_nParts(source.m_nParts),
      m_nMuscles(source.m_nMuscles),
      m_pfMuscle(source.m_pfMuscle),
      m_ppPartMuscles(source.m_ppPartMuscles),
      m_pbMuscleSet(source.m_pbMuscleSet.size(), 0),
      m_nLeftFoot(source.m_nLeftFoot),
      m_nRightFoot(source.m_nRightFoot),
      m_dwLastUpdate(source.m_dwLastUpdate),
      m_bFast(source.m_bFast),
      m_nMaxExpr(source.m_nMaxExpr),
      m_atomLanguage(source.m_atomLanguage),
      m_fLerpFactor(source.m_fLerpFactor),
      m_fLerp(source.m_fLerp),
      m_fNear2Walk(source.m_fNear2Walk),
      m_fNear2Run(source.m_fNear2Run),
      m_fNear2(source.m_fNear2),
      m_fSpeedWalk(source.m_fSpeedWalk),
      m_fSpeedRun(source.m_fSpeedRun),
      m_fSpeed(source.m_fSpeed),
      m_fRotWalk(source.m_fRotWalk),
      m_fRotRun(source.m_fRotRun),
      m_fRot(source.m_fRot),
      m_afStep(source.m_afStep),
      m_fFactorBack(source.m_fFactorBack),
      m_fFactorSide(source.m_fFactorSide),
      m_pTarget(source.m_pTarget),
      m_pPartner(source.m_pPartner),
      m_atomInteraction(source.m_atomInteraction),
      m_pTrack(source.m_pTrack),
      m_atomTrackName(source.m_atomTrackName),
      m_nWalkDoneArg(source.m_nWalkDoneArg),
      m_dwCallbackStart(source.m_dwCallbackStart),
      m_fCallbackDist(source.m_fCallbackDist),
      m_fWalked(source.m_fWalked),
      m_vSize(source.m_vSize),
      m_vExtent(source.m_vExtent),
      m_nHeadParts(source.m_nHeadParts),
      m_abHeadPart(source.m_abHeadPart),
      m_pRecvJoints(source.m_pRecvJoints),
      m_nRecvJoints(source.m_nRecvJoints),
      m_pRecvJoints2(source.m_pRecvJoints2),
      m_nRecvJoints2(source.m_nRecvJoints2),
      m_dwPlaced(source.m_dwPlaced),
      m_nTrackFlag(source.m_nTrackFlag),
      m_dwTrackStart(source.m_dwTrackStart),
      m_fTrackDist(source.m_fTrackDist),
      m_pbJointSet(source.m_pbJointSet.size(), 0),
      m_pbPartMoved(source.m_pbPartMoved.size(), 1),
      m_pbPartChanged(source.m_pbPartChanged.size(), 1),
      m_pCorners(source.m_pCorners),
      m_pPartMatrix(source.m_pPartMatrix),
      m_pJointRot(source.m_pJointRot),
      m_pLerpQuat(source.m_pLerpQuat),
      m_pStandQuat(source.m_pStandQuat),
      m_pRest(source.m_pRest),
      m_fRotX(source.m_fRotX),
      m_fRotY(source.m_fRotY),
      m_fRotXDone(source.m_fRotXDone),
      m_fRotYDone(source.m_fRotYDone),
      m_vPos(source.m_vPos),
      m_fGroundY(source.m_fGroundY),
      m_vTarget{kNoTarget, 0.0f, 0.0f},
      m_fTurned(source.m_fTurned),
      m_bTurnedNow(source.m_bTurnedNow),
      m_bWalkedNow(source.m_bWalkedNow),
      m_dwYielded(source.m_dwYielded),
      m_mRoot(source.m_mRoot) {
    // The call area, routines, lists, sets, postures and sounds start empty (member defaults);
    // a private template is copied so that the editor's changes stay its own.
    if (source.m_templates.m_pBase && source.m_templates.m_pCurrent) {
        auto pCopy = std::make_shared<CTemplate>();
        pCopy->CopyFrom(*source.m_templates.m_pCurrent);
        m_templates.m_pCurrent = std::move(pCopy);
    }
    // The stand pointer copied above refers to a posture the source owns and would dangle once the
    // source goes. The copy therefore makes its own from its current template, which has to be
    // settled first.
    if (source.m_bOwnPostureStand && m_templates.m_pCurrent) {
        m_pOwnStand = std::make_unique<Posture>();
        m_pOwnStand->FromTemplate(*m_templates.m_pCurrent);
        m_pPostureStand = m_pOwnStand.get();
    }
}

// EndCalls comes first because the routines still need the soul and the ACTOR value. If a derived
// destructor has already made the calls, this one does nothing.
CInstance::~CInstance() {
    EndCalls();
    m_atomName = uint32_t(-1);
    // The port is asked only for sounds there are, so that actors without any may outlive it.
    if (m_pSoundWalk) SoundPort()->SoundFXDeleteSound(m_pSoundWalk);
    if (m_pSoundRun) SoundPort()->SoundFXDeleteSound(m_pSoundRun);
    // The current sound is just cleared; it gets no delete of its own.
    m_pSoundWalk = m_pSoundRun = m_pSoundCur = 0;
    // The ACTOR value goes stale with the object; the roots and owned data go with the members.
    if (m_nSelfHandle) platform::HandleTable().Free(m_nSelfHandle);
    m_nSelfHandle = 0;
}

void CInstance::EndCalls() {
    if (m_bEndCallsDone) return;
    // Set before the calls out, so that a routine which leads back here returns at once instead of
    // running everything twice.
    m_bEndCallsDone = true;
    // At program exit the timer stop is skipped, and both exit routines receive TRUE instead of
    // FALSE.
    const bool bExiting = ExitSystem.load() != 0;
    if (!bExiting) {
        ActorTimerStop fnStop;
        {
            // The function is copied under the lock and called after it is released, so it may
            // itself use the setters above without a deadlock.
            std::lock_guard guard(g_routineLock);
            fnStop = g_fnTimerStop;
        }
        if (fnStop) fnStop(this);
    }
    m_atomTrackName = 0;
    CPoly result;
    if (const CCell* pExit = m_apRoutine[kRoutineExit])
        CallRoutineWithActor(pExit, {CPoly::Bool(bExiting ? 1 : 0)}, result);
    // The local shared pointer keeps the routine alive during the call even if it is replaced
    // meanwhile. Unlike the actor's own Exit routine this is no method: it gets two arguments, the
    // actor and the BOOL, without SELF, and its result is dropped.
    if (std::shared_ptr<Routine> pGlobal = ActorExitRoutine(); pGlobal && pGlobal->m_pCode) {
        RuntimeThread& thread = CurrentRuntimeThread();
        const CPoly args[2] = {SelfValue(), CPoly::Bool(bExiting ? 1 : 0)};
        CPolyRoot res(thread, CPoly{});
        SimCallRoutine(pGlobal->Code(), res.Value(), 2, args, thread);
    }
}

// The cast is unchecked, so the object must really be a CActor.
CActor* CInstance::AsActor() { return static_cast<CActor*>(this); }

// Repeated calls do nothing once a handle exists. If no pointer value came back, the handle stays
// 0: a later call tries again and the destructor has nothing to free.
void CInstance::MakeSelfValue() {
    if (m_nSelfHandle) return;
    // The table does not own the actor: the handle is freed before the actor dies.
    m_aCall[1] = NewPointer(kAtomActor, std::shared_ptr<void>(std::shared_ptr<void>{}, AsActor()));
    m_nSelfHandle = m_aCall[1]->Tag() == kPolyPointer ? m_aCall[1]->Word() : 0;
}

// The instance's own mark is written before the release store, so a thread that sees the
// program-wide flag through its acquire load also sees this mark.
void CInstance::Flag() {
    m_bFlagged = 1;
    g_bActorsFlagged.store(true, std::memory_order_release);
}

// Sizes every per-joint array to the part count and discards the earlier pose, targets and muscle
// values. The moved and changed marks start at 1 and the box as stale, so nothing computed for the
// previous template is taken as current.
void CInstance::AllocateJointArrays(const CTemplate& tpl) {
    const TemplateArrays& arrays = tpl.Arrays();
    m_nParts = uint32_t(arrays.parts.size());
    m_nMuscles = uint32_t(arrays.muscles.size());
    const size_t n = m_nParts;
    m_pTarget.assign(n, {});
    m_pbJointSet.assign(n, 0);
    m_pbPartMoved.assign(n, 1);
    m_pbPartChanged.assign(n, 1);
    m_pCorners.assign(n, {});
    m_bBoxStale = 1;
    CMatrix identity;
    identity.SetIdentity();
    m_pPartMatrix.assign(n, identity);
    m_pJointRot.assign(n, CRot3{1, 0, 0, 0, 1, 0, 0, 0, 1});
    m_pLerpQuat.assign(n, CQuat{0, 0, 0, 1});
    m_pStandQuat.assign(n, CQuat{0, 0, 0, 1});
    m_pRest.assign(n, {});
    // Five bytes are the longest joint record: one for the joint and four for the angle word. Ten
    // joints thus get 50 bytes, enough even when none is at zero.
    m_pRecvJoints.assign(n * kRecvBytesPerJoint, 0);
    m_pRecvJoints2.assign(n * kRecvBytesPerJoint, 0);
    m_nRecvJoints = m_nRecvJoints2 = 0;
    m_pfMuscle.assign(m_nMuscles, 0.0f);
    m_pbMuscleSet.assign(m_nMuscles, 0);
    m_ppPartMuscles.assign(n, -1);

    m_nLeftFoot = m_nRightFoot = -1;
    m_nHeadParts = 0;
    m_abHeadPart.fill(0);
    for (size_t i = 0; i < n; ++i) {
        const TemplatePart& part = arrays.parts[i];
        // The first part with the foot's name wins; later duplicates are ignored, and -1 remains
        // when there is none.
        if (part.nName == kAtomLeftFoot && m_nLeftFoot < 0) m_nLeftFoot = int32_t(i);
        if (part.nName == kAtomRightFoot && m_nRightFoot < 0) m_nRightFoot = int32_t(i);
        if (part.nHeadPart && m_nHeadParts < kMaxHeadParts)
            m_abHeadPart[m_nHeadParts++] = uint8_t(i);
        // A part without muscles, or whose first index lies outside the array, keeps -1.
        if (part.nMuscleCount > 0 && part.nFirstMuscle >= 0 &&
            size_t(part.nFirstMuscle) < m_nMuscles) {
            m_ppPartMuscles[i] = part.nFirstMuscle;
            // The range is cut at the end of the muscle array: with 8 muscles, a part starting at
            // 6 with a count of 5 fills only 6 and 7.
            const size_t nEnd =
                std::min(size_t(part.nFirstMuscle) + size_t(part.nMuscleCount), size_t(m_nMuscles));
            for (size_t k = size_t(part.nFirstMuscle); k < nEnd; ++k)
                m_pfMuscle[k] = arrays.muscles[k].fValue;
        }
        // The state word lacks the gradual-turn bit, so the rest angles are taken at once.
        m_pTarget[i] = {kTargetAtOnce, part.rest};
    }
}

// A null template changes nothing and gives 0.
int CInstance::SetTemplate(uint32_t nName, std::shared_ptr<const CTemplate> pTemplate) {
    if (!pTemplate) return 0;
    m_atomName = nName;
    m_templates.m_pCurrent = std::move(pTemplate);
    // A null base marks the current template as shared; a private copy is recognised by a base
    // being set.
    m_templates.m_pBase = nullptr;
    AllocateJointArrays(*m_templates.m_pCurrent);
    return 1;
}

// The joint arrays are kept, pose included, because equal names in equal order mean that each
// joint index still names the same part.
int CInstance::ReplaceTemplate(std::shared_ptr<const CTemplate> pTemplate) {
    if (!pTemplate || !m_templates.m_pCurrent) return 0;
    // This refers into the current template, which the assignment below may free, so it must not
    // be used after that.
    const auto& mine = m_templates.m_pCurrent->Arrays().parts;
    const auto& theirs = pTemplate->Arrays().parts;
    if (mine.size() != theirs.size()) return 0;
    for (size_t i = 0; i < mine.size(); ++i)
        if (mine[i].nName != theirs[i].nName) return 0;
    // A private copy in use goes; the new template is used as it is.
    m_templates.m_pCurrent = std::move(pTemplate);
    m_templates.m_pBase = nullptr;
    Flag();
    return 1;
}

// Goes from each slot's old code to its routine name and from there to the method of that name in
// the soul's present class. Empty slots stay empty, and without a class record all slots are
// cleared.
void CInstance::RebindRoutines() {
    CScriptClass* pClass = HasSoul() ? ClassRecord(Soul().ClassRecord()) : nullptr;
    for (CRelaxed<const CCell*>& slot : m_apRoutine) {
        const CCell* pCode = slot;
        if (!pCode) continue;
        if (!pClass) {
            slot = nullptr;
            continue;
        }
        CRoutineInfo info;
        slot = GetRoutineInfo(pCode, info) ? pClass->GetMethod(info.m_nName) : nullptr;
    }
}

// Gives false with the result untouched when there is no code or no soul. Otherwise the result is
// written even if the method did not run.
bool CInstance::CallRoutineWithActor(const CCell* pCode, std::initializer_list<CPoly> args,
                                     CPoly& result) {
    if (!pCode || !HasSoul()) return false;
    RuntimeThread& thread = CurrentRuntimeThread();
    // SELF, the actor, then the call's own arguments.
    CPoly cells[kCallCells];
    cells[0] = m_aCall[0].Value();
    cells[1] = m_aCall[1].Value();
    size_t n = 2;
    for (const CPoly& arg : args) {
        // Two of the eight cells are taken, so at most six arguments fit; further ones are dropped
        // silently.
        if (n >= kCallCells) break;
        // The argument is also stored in the instance's rooted cells, so it stays reachable while
        // the method runs. The call itself reads the local array, which a nested call on the same
        // actor does not overwrite.
        m_aCall[n] = arg;
        cells[n++] = arg;
    }
    CPolyRoot res(thread, CPoly{});
    // The count leaves out SELF: one argument fills three cells and passes 2.
    const int nRan = SimCallMethod(pCode, res.Value(), uint32_t(n - 1), cells, thread);
    result = res.Value();
    return nRan != 0;
}

// The answer is 1 unless the routine returns a BOOL that is false. No routine, no soul or another
// type, such as the integer 0, all count as consent.
int CInstance::CallOnExpr(int32_t n) {
    CPoly result;
    if (!CallRoutineWithActor(m_apRoutine[kRoutineExpr], {CPoly::Int(n)}, result)) return 1;
    return result.Tag() == kPolyBool ? (result.Word() ? 1 : 0) : 1;
}

// The view is a member refilled on each call, so the pointer lives as long as the instance and the
// next call overwrites what it shows.
CActorMuscles* CInstance::MuscleView() {
    m_muscleView = {m_pfMuscle, m_pbMuscleSet, m_pbPartChanged};
    return &m_muscleView;
}

void CInstance::MeshArrayView(CMeshArrayView& view) {
    // The receiver steps through the arrays by this stride table, so the element sizes must agree
    // with it, and the order of the list below must follow its indexes.
    static_assert(sizeof(CJointTarget) == kMeshVertexStrides[0]);
    static_assert(sizeof(int32_t) == kMeshVertexStrides[1]);
    static_assert(sizeof(std::array<CVector, 8>) == kMeshVertexStrides[4]);
    static_assert(sizeof(CMatrix) == kMeshVertexStrides[5]);
    static_assert(sizeof(CRot3) == kMeshVertexStrides[6]);
    static_assert(sizeof(CQuat) == kMeshVertexStrides[7]);
    static_assert(sizeof(std::array<int32_t, 3>) == kMeshVertexStrides[9]);
    view = CMeshArrayView{};
    // Arrays that do not match the part count leave the view empty.
    if (m_pTarget.size() != m_nParts) return;
    view.nVertices = int32_t(m_nParts);
    // These are raw pointers into the vectors and go stale when a template is bound again. An
    // empty vector gives null.
    auto bytes = [](auto& v) { return v.empty() ? nullptr : reinterpret_cast<uint8_t*>(v.data()); };
    view.vertexArrays = {bytes(m_pTarget),       bytes(m_pbJointSet), bytes(m_pbPartMoved),
                         bytes(m_pbPartChanged), bytes(m_pCorners),   bytes(m_pPartMatrix),
                         bytes(m_pJointRot),     bytes(m_pLerpQuat),  bytes(m_pStandQuat),
                         bytes(m_pRest)};
    view.byteArrays = {bytes(m_pRecvJoints), bytes(m_pRecvJoints2)};
    // These are the full buffer sizes, not the number of bytes received so far.
    view.byteLengths = {m_pRecvJoints.size(), m_pRecvJoints2.size()};
}
