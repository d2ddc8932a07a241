#pragma once

// A running instance of a skeleton template: the template, the joint state, the walking state and
// its tunables, the posture sets, and the script soul that gives the actor its behaviour. The base
// of every actor. Built, bound and destroyed on the main thread; the instance lock guards what the
// update writes and script threads read.
#include <array>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "actors/world/RelaxedWord.h"
#include "base/math/Vector.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/SoundPort.h"
#include "base/sync/SpinLock.h"
#include "base/world/SceneItems.h"
#include "geometry/Box.h"
#include "geometry/Matrix.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/Poly.h"

class CActor;
class CTemplate;
struct TemplateLink;
class Posture;
struct Routine;
union CCell;

inline constexpr float kNoTarget = FLT_MAX;
inline constexpr size_t kCallCells = 8;
inline constexpr size_t kRoutineSlots = 25;
inline constexpr size_t kMaxHeadParts = 8;
inline constexpr size_t kMaxPostureList = 64;
inline constexpr size_t kRecvBytesPerJoint = 5;

// Event routine slots: three reserved, then the routine table's order.
enum EActorRoutine : uint32_t {
    kRoutineExpr = 3,
    kRoutineHit,
    kRoutineCollide,
    kRoutineTimer,
    kRoutinePreUpdate,
    kRoutinePostUpdate,
    kRoutinePreWalk,
    kRoutinePostWalk,
    kRoutineExit,
    kRoutineLButtonUp,
    kRoutineLButtonDown,
    kRoutineLButtonDblClk,
    kRoutineRButtonUp,
    kRoutineRButtonDown,
    kRoutineRButtonDblClk,
    kRoutineDropTarget,
    kRoutineSpeaking,
    kRoutineWalkDone,
    kRoutineWalkSlowing,
    kRoutineTrack,
    kRoutineCallback,
    kRoutineFalling,
};
static_assert(kRoutineFalling == kRoutineSlots - 1);

// Joint target state bits.
inline constexpr uint32_t kTargetChanged = 1;
inline constexpr uint32_t kTargetIdentity = 2;
inline constexpr uint32_t kTargetHold = 4;
inline constexpr uint32_t kTargetLerp = 8;

// Joint target state words the pose operations write.
inline constexpr uint32_t kTargetAtOnce = kTargetChanged;
inline constexpr uint32_t kTargetZero = kTargetChanged | kTargetIdentity;
inline constexpr uint32_t kTargetHoldOnce = kTargetChanged | kTargetHold;
inline constexpr uint32_t kTargetTurn = kTargetChanged | kTargetLerp;
inline constexpr uint32_t kTargetTurnToZero = kTargetChanged | kTargetIdentity | kTargetLerp;

// {state word, flex, twist, pivot}: the record the actors' port hands out.
using CJointTarget = CActorJoint;
using CAngles = std::array<int32_t, 3>;

struct CPostureListEntry {
    const Posture* m_pPosture = nullptr;
    float m_fHeight = 0.0f;
};

struct CPostureSetEntry {
    int32_t m_nJoint = 0;
    int32_t m_nFlex = 0;
    int32_t m_nTwist = 0;
    int32_t m_nPivot = 0;
};

// Walk, Run, Back, Left, Right, RotateLeft, RotateRight each hold one.
enum EPostureSet : uint32_t {
    kSetWalk,
    kSetRun,
    kSetBack,
    kSetLeft,
    kSetRight,
    kSetRotateLeft,
    kSetRotateRight
};
struct CPostureSet {
    float m_fDistance = 1.0f;
    uint32_t m_nCycleStart = 0;
    uint32_t m_nPostures = 0;
    uint32_t m_nJoints = 0;
    std::vector<std::vector<CPostureSetEntry>> m_postures;
};
inline constexpr size_t kPostureSets = 7;

// A static script vector block: header, then three floats, so that its address can be a VECTOR.
struct CStaticVector {
    uint32_t m_nHeader = 0x80000006u;
    CVector m_v{};
};

using CQuat = std::array<double, 4>;
using CRot3 = std::array<float, 9>;

class CInstance {
public:
    CInstance();
    // The posture editor's private copy: no soul, no routines, lists, sets or sounds.
    CInstance(const CInstance& source);
    CInstance& operator=(const CInstance&) = delete;
    virtual ~CInstance();

    // Binds a shared template: feet, joint and muscle arrays, head parts, targets at the INIT
    // angles. 1.
    int SetTemplate(uint32_t nName, std::shared_ptr<const CTemplate> pTemplate);
    // Adopts a template with the same part names in the same order; 0 and nothing changed else.
    int ReplaceTemplate(std::shared_ptr<const CTemplate> pTemplate);
    // After the soul object changed: every set slot looked up again in the soul's class.
    void RebindRoutines();
    // The Expr routine's verdict on expression n: FALSE leaves the head texture.
    int CallOnExpr(int32_t n);

    // Sets the instance's flag and the program-wide one.
    void Flag();

    // ---- the skeleton pose (Pose.cpp); no lock is taken ----
    // W of joint a from its target state and the parent's matrix: whether W changed.
    bool ComputePartMatrix(int32_t a, const CMatrix& parent, bool bParentChanged);
    // The joint, its following siblings and their subtrees; only changed ones get new corners.
    void UpdateChangedParts(int32_t nJoint, const CMatrix& parent, bool bParentChanged);
    // The same with every joint treated as changed.
    void UpdatePartCorners(int32_t nJoint, const CMatrix& parent);
    // From the root joint with the root matrix.
    void UpdateChangedParts();
    void UpdatePartCorners();
    void MarkTopJointsChanged();
    // The root joint of the template; -1 without parts.
    int32_t RootJoint() const;
    // The actor's box without NONBBOX parts, cached until marked stale.
    void GetBBox(CBounds& box);
    static bool BoxesOverlap(const CBounds& a, const CBounds& b);
    // 1 with the first overlapping pair of parts in part order.
    int FindOverlappingParts(CInstance& other, int32_t& nOwnPart, int32_t& nOtherPart);
    // Moves the whole pose without recomputing it.
    void TranslatePose(float dx, float dy, float dz);
    // The part's box; false for a part outside the template.
    bool PartBounds(int32_t nPart, CBounds& box) const;

    // ---- joint targets and postures (JointTargets.cpp); no lock is taken ----
    void SetJointTarget(int32_t nJoint, int32_t nFlex, int32_t nTwist, int32_t nPivot);
    void ZeroJoint(int32_t nJoint);
    void ZeroJointLerp(int32_t nJoint);
    void SetJointStand(int32_t nJoint);
    void SetJointStandLerp(int32_t nJoint);
    void SetAllJointsStandLerp();
    void SetJointsStand(bool bReset);
    void SetJointsStandLerp(bool bReset);
    void ResetJoints();
    void RelaxUnsetJoints();
    int IsPostureStand() const;
    int IsPosture(const Posture& posture) const;
    int SetStandPosture(const Posture& posture);
    int SetPostureTargets(const Posture& posture);
    int ApplyPostureLerp(const Posture& posture);
    int MixPosturesAtOnce(const Posture& first, const Posture& second, float fAlpha);
    int MixPostures(const Posture& first, const Posture& second, float fAlpha);
    int MixWithStand(const Posture& posture, float fAlpha);
    int MixWithStandLerp(const Posture& posture, float fAlpha);
    // Random offsets of up to n - 1 degrees either way, kept in the joint's RANGE.
    void SetJointRandom(int32_t nJoint, int32_t nFlex, int32_t nTwist, int32_t nPivot, int32_t n,
                        bool bLerp);
    void SetPostureRandom(const Posture& posture, int32_t nRange, bool bLerp);
    void SetJointsRandom(int32_t nRange, bool bLerp);
    // The height reached by the Higher and Lower postures.
    float SetPostureHeight(float fHeight, bool bLerp);
    void PlayPostureSet(uint32_t nSet, float fDistance);
    void WalkStep(uint32_t nSet);
    void PlayTurnPostures();

    // ---- joint records and posture text (JointRecords.cpp) ----
    // Byte 0x80 + joint for a joint at all zero, else the joint and a little-endian word
    // flex * 0x40000 + twist * 0x200 + pivot. Stops before a record that would not fit and at
    // joint 128, which has no record form.
    size_t EncodeJoints(std::span<uint8_t> buffer) const;
    size_t EncodePosture(const Posture& posture, std::span<uint8_t> buffer) const;
    // Records of joints the instance lacks are skipped; a record cut short ends the decoding.
    void DecodeJoints(std::span<const uint8_t> records);
    void DecodeJointsLerp(std::span<const uint8_t> records);
    // A peer's records: the previous ones kept as the records received before.
    void ReceiveJoints(std::span<const uint8_t> records);
    // One line per joint: "%3d %3d %3d %s\r\n".
    std::string PostureText() const;
    bool PostureToClipboard() const;
    bool PostureToSource(const std::string& strName) const;

    // ---- the update and walking (Update.cpp) ----
    // The per-tick update: routines, tracking, turning, walking, the skeleton, ground, falls and
    // collisions, the end of a walk. Main thread.
    void Tick();
    // Starts or redirects a walk; dwStart 0 means now.
    void StartWalkTo(const CVector& target, float fHeading, uint32_t dwStart, bool bFast);
    void StartTrack(CActor* pActor, const CCell* pRoutine, float fDistance, int32_t nFlag);
    // A walk to where the actor stands with its heading: the next update ends it.
    void StopWalking(uint32_t dwStart);
    // The position rotated about the centre (whole degrees, X, Y, Z) becomes the walk target.
    void MoveAround(int32_t ax, int32_t ay, int32_t az, const CVector& centre);
    // The step taken towards the heading, at most fStep either way.
    float TurnTowards(float fTarget, float fStep);
    void UpdateNearDistances();

    // ---- template text, measuring, scaling, views and the random generator ----
    // A new template compiled from the text (without TEMPLATE line) replaces the current one and
    // keeps its name; the soul stays. 1, or 0 with nothing changed and the fault only logged when
    // the text does not compile.
    int BuildFromTemplateText(const std::string& strText);
    // m_vSize from the bounding box, m_vExtent from the last position to its largest corner.
    void Measure();
    // Measured standing with heading 0 after the sizes changed; the tunables follow the height.
    void Remeasure();
    void ScaleDistances(float f);
    // 0 and nothing done when every factor is within 0.001 of 1.
    int ScaleAll(float fx, float fy, float fz);
    int ScalePart(int32_t nPart, float fx, float fy, float fz);
    int ScalePartAndRemeasure(int32_t nPart, float fx, float fy, float fz);
    void RestoreSharedTemplate();
    // The actor's part meshes scaled likewise (ScaleRecord.cpp); the parts marked changed.
    void ScaleAllMeshes(float fx, float fy, float fz, bool bFlag);
    void ScalePartMesh(int32_t nPart, float fx, float fy, float fz, bool bFlag);
    // The bird's-eye camera above the head; fMinHeight is the scene's lowest camera height.
    void GetBirdsEyeView(float fMinHeight, CVector& eye, CVector& look, CVector& up) const;
    // From the middle of the head towards where it looks, 6 units on.
    void GetView(CVector& from, CVector& to) const;
    // The instance's own generator: 0 to 32767.
    int32_t Rand();
    // The seed becomes n; the old one.
    uint32_t SeedRand(uint32_t n);
    // The set-up report for template and soul authors (SetupCheck.cpp).
    void CheckSetup();
    // The head part against the heading: twist difference and flex in radians, both 174.51547
    // when the head is not upright. The pose is recomputed first.
    void MeasureHead(float& fTwist, float& fFlex);

    // The joint arrays as the actors' port hands them out.
    CActorJoints JointView() { return {m_pTarget, m_pbJointSet}; }
    CActorMuscles* MuscleView();
    // The joint's rotation from whole-degree angles: flex, then twist and pivot about the axes
    // as the earlier rotations carry them.
    void JointRotation(int32_t a, const CAngles& angles, CMatrix& r) const;

    CActor* AsActor();
    const CPoly& Soul() const { return m_aCall[0].Value(); }
    bool HasSoul() const { return m_aCall[0].Value().m_nTag == kPolyInstance; }
    // The ACTOR value scripts see; NIL for the editor's copy.
    const CPoly& SelfValue() const { return m_aCall[1].Value(); }
    const CTemplate* Template() const { return m_templates.m_pCurrent.get(); }

    // ---- members in declaration order ----
    std::array<CPolyRoot, kCallCells> m_aCall;
    int32_t m_bFlagged = 0;
    int32_t m_bLerping = 0;
    int32_t m_nStandState = 0;
    uint32_t m_atomPostureStand = 0;
    const Posture* m_pPostureStand = nullptr;
    int32_t m_bOwnPostureStand = 0;
    std::unique_ptr<Posture> m_pOwnStand;  // the stand posture when this instance made it
    std::unique_ptr<Posture> m_pPostureCurrent;
    std::unique_ptr<Posture> m_pPostureLast;
    CRelaxed<float> m_fDistFactor{1.0f};
    int32_t m_bFalling = 0;
    CRelaxed<int32_t> m_bNoFallRoutine{0};
    uint32_t m_dwFallStart = 0;
    CRelaxed<int32_t> m_bNoAutoY{0};
    CRelaxed<int32_t> m_bCollideCheck{1};
    CRelaxed<int32_t> m_bHitCheck{1};
    std::vector<CPostureListEntry> m_lower;
    std::vector<CPostureListEntry> m_higher;
    std::array<CPostureSet, kPostureSets> m_aSets;
    // Written by script threads, read by the update: relaxed words.
    std::array<CRelaxed<const CCell*>, kRoutineSlots> m_apRoutine{};
    void (*m_pfnArrived)(CInstance*) = nullptr;
    CRelaxed<float> m_fBirdsEyeDist{20.0f};
    CStaticVector m_vPrevPos;
    CStaticVector m_vNewPos;
    uint32_t m_dwRandSeed = 1;
    uint32_t m_atomName = 0;
    // m_pCurrent is the template in use; m_pBase the shared one while a private copy is in use.
    CActorTemplates m_templates;
    int32_t m_bBoxStale = 0;
    std::array<CVector, 2> m_boxCache{};
    // Each part's box, refreshed with the actor's box: collision tests read them many times a tick.
    std::vector<CBounds> m_partBoxCache;
    uint32_t m_nParts = 0;
    uint32_t m_nMuscles = 0;
    std::vector<float> m_pfMuscle;
    std::vector<int32_t> m_ppPartMuscles;  // index into m_pfMuscle, -1 for none
    std::vector<uint8_t> m_pbMuscleSet;
    int32_t m_nLeftFoot = -1;
    int32_t m_nRightFoot = -1;
    uint32_t m_dwLastUpdate = 0;
    int32_t m_bFast = 0;
    SoundHandle m_pSoundWalk = 0;
    SoundHandle m_pSoundRun = 0;
    SoundHandle m_pSoundCur = 0;
    CRelaxed<int32_t> m_nMaxExpr{5};
    CRelaxed<uint32_t> m_atomLanguage{0};
    // The two state words a peer's description carries in its state blob.
    std::array<CRelaxed<uint32_t>, 2> m_aStateWords{};
    CRelaxed<float> m_fLerpFactor{0.6f};
    float m_fLerp = 0.6f;
    CRelaxed<float> m_fNear2Walk{10000.0f};
    CRelaxed<float> m_fNear2Run{90000.0f};
    CRelaxed<float> m_fNear2{10000.0f};
    CRelaxed<float> m_fSpeedWalk{0.12f};
    CRelaxed<float> m_fSpeedRun{0.6f};
    CRelaxed<float> m_fSpeed{0.12f};
    CRelaxed<float> m_fRotWalk;
    CRelaxed<float> m_fRotRun;
    CRelaxed<float> m_fRot;
    std::array<float, 6> m_afStep{100, 300, 40, 120, 15, 45};
    float m_fFactorBack = 0.6f;
    float m_fFactorSide = 0.3f;
    std::vector<CJointTarget> m_pTarget;
    RecordingRWSpinLock m_lock;
    CActor* m_pPartner = nullptr;
    uint32_t m_atomInteraction = 0;
    CActor* m_pTrack = nullptr;
    uint32_t m_atomTrackName = 0;
    int32_t m_nWalkDoneArg = 0;
    CRelaxed<uint32_t> m_dwCallbackStart{0};
    CRelaxed<float> m_fCallbackDist{0.0f};
    float m_fWalked = 0.0f;
    CVector m_vSize{};
    CVector m_vExtent{};
    uint32_t m_nHeadParts = 0;
    std::array<uint8_t, kMaxHeadParts> m_abHeadPart{};
    std::vector<uint8_t> m_pRecvJoints;
    uint32_t m_nRecvJoints = 0;
    std::vector<uint8_t> m_pRecvJoints2;
    uint32_t m_nRecvJoints2 = 0;
    uint32_t m_dwPlaced = 0;
    int32_t m_nTrackFlag = 0;
    uint32_t m_dwTrackStart = 0;
    float m_fTrackDist = 0.0f;
    std::vector<int32_t> m_pbJointSet;
    std::vector<int32_t> m_pbPartMoved;
    std::vector<int32_t> m_pbPartChanged;
    std::vector<std::array<CVector, 8>> m_pCorners;
    std::vector<CMatrix> m_pPartMatrix;
    std::vector<CRot3> m_pJointRot;
    std::vector<CQuat> m_pLerpQuat;
    std::vector<CQuat> m_pStandQuat;
    std::vector<std::array<int32_t, 3>> m_pRest;
    float m_fRotX = 0.0f;
    float m_fRotY = 0.0f;
    float m_fRotXDone = 0.0f;
    float m_fRotYDone = 0.0f;
    CVector m_vPos{};
    float m_fGroundY = 0.0f;
    float m_fHeadingTarget = kNoTarget;
    CVector m_vTarget{kNoTarget, 0.0f, 0.0f};
    float m_fTurned = 0.0f;
    int32_t m_bTurnedNow = 0;
    int32_t m_bWalkedNow = 0;
    uint32_t m_dwYielded = 0;
    CMatrix m_mRoot;
    // Where the root was last moved to.
    CVector m_vLastPos{};

    // The per-part arrays as the mesh rebuild saves and restores them.
    void MeshArrayView(CMeshArrayView& view);

    // The handle of the ACTOR value (0 for the editor's copy); freed by the destructor.
    uint32_t m_nSelfHandle = 0;

    // Makes the ACTOR value (cell 1); the creators of actors call it once the object is whole.
    void MakeSelfValue();

    // The event routine of the slot called with the actor first; false when none ran.
    bool CallEventRoutine(uint32_t nSlot, std::initializer_list<CPoly> args, CPoly& result) {
        return nSlot < kRoutineSlots && CallRoutineWithActor(m_apRoutine[nSlot], args, result);
    }

protected:
    // The destructor's calls out (timer stop, Exit routine, the program-wide exit routine), once.
    // An actor makes them before it takes its own parts down, so that the routines meet a whole
    // actor.
    void EndCalls();
    // Calls the routine with the actor first and the argument cells after it.
    bool CallRoutineWithActor(const CCell* pCode, std::initializer_list<CPoly> args, CPoly& result);

    // Marks set, stores and chooses the state word for a gradual turn.
    void SetJointLerp(int32_t nJoint, const CAngles& angles);
    // nMode: 0 at once and marked set, 1 the targets only, 2 gradually. 1 when any matched.
    int ApplyPostureJoints(const Posture& posture, int nMode);
    int ApplyPostureMuscles(const Posture& posture, bool bMarkSet);

private:
    bool m_bEndCallsDone = false;
    CActorMuscles m_muscleView;
    void UpdateCorners(int32_t a);
    void UpdateChain(const TemplateLink* pLinks, int32_t nJoint, const CMatrix& parent,
                     bool bParentChanged);
    // The gradual turns of the walk's joints, taken before it (Pose.cpp).
    bool TurnsTowardsTarget(size_t i) const;
    void TurnAhead(const TemplateLink* pLinks, int32_t nJoint, uint8_t* pAhead);
    // During UpdateChain: per joint, 1 turned ahead, 2 tried and arrived, 0 not taken.
    uint8_t* m_pTurnedAhead = nullptr;
    int MixPostureAngles(const Posture& first, const Posture* pSecond, float fAlpha, bool bLerp);
    void SetJointAnglesMode(int32_t nJoint, const CAngles& angles, bool bLerp);
    void DecodeRecords(std::span<const uint8_t> records, bool bLerp);
    void AllocateJointArrays(const CTemplate& tpl);
};

// The program-wide "some actor is flagged" state; the scene reads and clears it each frame step.
bool ActorsAreFlagged();
void ClearActorsFlagged();
// Sets it for a change that no living actor carries (a servant removed).
void MarkActorsFlagged();

// The routine run for every actor that ends (actor, BOOL exiting); null for none. Answers the
// previous one.
std::shared_ptr<Routine> SetActorExitRoutine(std::shared_ptr<Routine> pRoutine);
std::shared_ptr<Routine> ActorExitRoutine();
// How a dying actor's timer is stopped; the actor timers set it. Answers the previous one.
using ActorTimerStop = std::function<void(CInstance*)>;
ActorTimerStop SetActorTimerStop(ActorTimerStop fnStop);
