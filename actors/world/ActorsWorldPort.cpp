#include "actors/world/ActorsWorldPort.h"

#include <algorithm>
#include <iterator>

#include "actors/model/ActorDesc.h"
#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/Servant.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/program/AppHooks.h"
#include "base/sync/SpinLock.h"
#include "scene/Scene.h"
#include "platform/process/HandleTable.h"
#include "script/runtime/AtomTable.h"
#include "actors/world/sysfuncs/ActorProgramSysfuncs.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/compiler/SrcEdit.h"
#include "script/runtime/ScriptClass.h"

std::shared_ptr<CActor> CActorsWorldPort::NewActor() { return NewActorObject(); }

bool CActorsWorldPort::ActorSetTemplate(CActor* pActor, uint32_t nName,
                                        std::shared_ptr<const CTemplate> pTemplate) {
    return pActor && pTemplate && pActor->SetTemplate(nName, std::move(pTemplate)) != 0;
}

// The camera and the scene ask for the owner through the port; it is the module's owner.
CActor* CActorsWorldPort::OwnerActor() { return ::OwnerActor(); }

bool CActorsWorldPort::ActorValue(CActor* pActor, CPoly& value) {
    if (!pActor) pActor = OwnerActor();
    if (!pActor || pActor->SelfValue().Tag() != kPolyPointer) return false;
    value = pActor->SelfValue();
    return true;
}

bool CActorsWorldPort::IsOwnActor(const CActor* pActor) { return pActor && pActor == OwnerActor(); }

// The members hide the module's functions of the same names.
std::shared_ptr<CActor> CActorsWorldPort::CreateActorForDesc(CActorDesc* pDesc,
                                                             const std::string& strName) {
    std::shared_ptr<CActor> pActor = ::CreateActorForDesc(pDesc);
    if (pActor && !strName.empty()) pActor->m_atomName = Symbols.Add(strName.c_str());
    return pActor;
}

void CActorsWorldPort::SetPreviewActor(CActor* pActor) { ::SetPreviewActor(pActor); }

bool CActorsWorldPort::IsServant(const CActor* pActor) {
    return IsValidActorPtr(pActor) && pActor->m_bServant != 0;
}

uint32_t CActorsWorldPort::DragToServantRoutine() { return DragToServantHook(); }

bool CActorsWorldPort::OfferItem(CActor* pActor, const std::string& strPath, CPoly& result) {
    return IsValidActorPtr(pActor) && pActor->OfferItem(strPath, result);
}

void CActorsWorldPort::OwnerNotifyMoved(CPolyGroup* pGroup) {
    if (CActor* pOwner = OwnerActor()) pOwner->NotifyMoved(pGroup);
}

void CActorsWorldPort::OwnerNotifyRotated(CPolyGroup* pGroup) {
    if (CActor* pOwner = OwnerActor()) pOwner->NotifyRotated(pGroup);
}

const CPoly* CActorsWorldPort::SoulOf(uint32_t nActorHandle) {
    std::shared_ptr<CActor> pActor = platform::HandleTable().Get<CActor>(nActorHandle, kAtomActor);
    return pActor ? &pActor->Soul() : nullptr;
}

const CPoly* CActorsWorldPort::OwnerSoul() {
    CActor* pOwner = OwnerActor();
    return pOwner ? &pOwner->Soul() : nullptr;
}

void CActorsWorldPort::ActorSetDesc(CActor* pActor, CActorDesc* pDesc) {
    if (!pActor) {
        if (pDesc) pDesc->Release();
        return;
    }
    if (pActor->m_pDesc) pActor->m_pDesc->Release();
    pActor->m_pDesc = pDesc;
}

void CActorsWorldPort::ActorSetHouse(CActor* pActor, uint32_t nHouse) {
    if (pActor) pActor->m_atomHouse = nHouse;
}

bool CActorsWorldPort::ActorIsFemale(CActor* pActor) { return pActor && pActor->IsFemale(); }

CActorDesc* CActorsWorldPort::ActorDescOf(CActor* pActor) {
    return pActor ? pActor->m_pDesc : nullptr;
}

uint32_t CActorsWorldPort::ActorLanguage(CActor* pActor) {
    return pActor ? pActor->m_atomLanguage.Load() : 0;
}

void CActorsWorldPort::ActorSetLanguage(CActor* pActor, uint32_t nAtom) {
    if (pActor) pActor->m_atomLanguage = nAtom;
}

std::array<uint32_t, 2> CActorsWorldPort::ActorStateWords(CActor* pActor) {
    if (!pActor) return {};
    return {pActor->m_aStateWords[0].Load(), pActor->m_aStateWords[1].Load()};
}

void CActorsWorldPort::ActorSetStateWords(CActor* pActor, std::array<uint32_t, 2> words) {
    if (!pActor) return;
    pActor->m_aStateWords[0] = words[0];
    pActor->m_aStateWords[1] = words[1];
}

bool CActorsWorldPort::ActorLiveState(CActor* pActor, CActorLiveState& state) {
    if (!pActor) return false;
    {
        CReadGuard guard(pActor->m_lock);
        state.m_pos = pActor->m_vPos;
    }
    state.m_fRotX = pActor->m_fRotX;
    state.m_fRotY = pActor->m_fRotY;
    state.m_dwIPAddr = pActor->m_dwIPAddr;
    state.m_nTalkColor = pActor->m_nTalkColor;
    state.m_bVisible = pActor->m_bVisible != 0;
    state.m_bIgnored = pActor->m_bMuted != 0;
    return true;
}

void CActorsWorldPort::ActorSetIdentity(CActor* pActor, bool bIgnored, int32_t nTalkColor,
                                        uint32_t dwIPAddr) {
    if (!pActor) return;
    pActor->m_bMuted = bIgnored ? 1 : 0;
    pActor->m_nTalkColor = nTalkColor;
    pActor->m_dwIPAddr = dwIPAddr;
}

std::span<ActorGD> CActorsWorldPort::ActorPartGraphics(CActor* pActor) {
    return pActor ? pActor->PartGraphics() : std::span<ActorGD>{};
}

CActorTemplates* CActorsWorldPort::ActorTemplates(CActor* pActor) {
    return pActor ? &pActor->m_templates : nullptr;
}

std::span<std::array<CVector, 8>> CActorsWorldPort::ActorPartCorners(CActor* pActor) {
    if (!pActor) return {};
    return pActor->m_pCorners;
}

void CActorsWorldPort::ActorMarkBoxStale(CActor* pActor) {
    if (pActor) pActor->m_bBoxStale = 1;
}

bool CActorsWorldPort::ActorPartMatrix(CActor* pActor, int32_t nPart, std::array<float, 12>& m) {
    if (!pActor || nPart < 0 || size_t(nPart) >= pActor->m_pPartMatrix.size()) return false;
    std::copy(std::begin(pActor->m_pPartMatrix[size_t(nPart)].m),
              std::end(pActor->m_pPartMatrix[size_t(nPart)].m), m.begin());
    return true;
}

// The mesh object the rebuild hands over is the actor itself.
bool CActorsWorldPort::MeshArrays(void* pMesh, CMeshArrayView& view) {
    if (!pMesh) return false;
    static_cast<CActor*>(pMesh)->MeshArrayView(view);
    return true;
}

CActorJoints CActorsWorldPort::ActorJoints(CActor* pActor) {
    return pActor ? pActor->JointView() : CActorJoints{};
}

CActorMuscles* CActorsWorldPort::ActorMuscles(CActor* pActor) {
    return pActor && pActor->Template() ? pActor->MuscleView() : nullptr;
}

void CActorsWorldPort::ActorFlagUpdate(CActor* pActor) {
    if (pActor) pActor->Flag();
}

// An outfit names no face of its own here: the head (part 0) is a face when it has muscles, each
// of them usable, and the rows keep their own names.
const CActorFace* CActorsWorldPort::ActorFace(CActor* pActor) {
    const CTemplate* pTemplate = pActor ? pActor->Template() : nullptr;
    if (!pTemplate || pTemplate->Arrays().parts.empty()) return nullptr;
    const TemplatePart& head = pTemplate->Arrays().parts[0];
    if (head.nMuscleCount <= 0) return nullptr;
    pActor->m_face = CActorFace{};
    pActor->m_face.m_abUsable.assign(size_t(head.nMuscleCount), true);
    return &pActor->m_face;
}

uint32_t CActorsWorldPort::ActorCurrentPosture(CActor* pActor) {
    return pActor && pActor->m_pPostureCurrent ? pActor->m_pPostureCurrent->m_nName : 0;
}

// From the part's parent matrix: the root matrix for a part hung on the origin.
void CActorsWorldPort::ActorUpdatePartCorners(CActor* pActor, int32_t nPart) {
    const CTemplate* pTemplate = pActor ? pActor->Template() : nullptr;
    if (!pTemplate || nPart < 0 || uint32_t(nPart) >= pActor->m_nParts) return;
    if (pActor->m_pTarget.size() != pTemplate->PartCount()) return;
    const int32_t nParent = pTemplate->Arrays().parts[size_t(nPart)].nParent;
    const bool bOnPart = nParent >= 0 && uint32_t(nParent) < pActor->m_nParts;
    pActor->UpdatePartCorners(nPart, bOnPart ? pActor->m_pPartMatrix[size_t(nParent)]
                                             : pActor->m_mRoot);
}

// The box and the foot offset are read under the instance lock as writer (the box cache may be
// refreshed).
bool CActorsWorldPort::ActorSceneInfo(const CActor* pConstActor, CActorSceneInfo& info) {
    if (!pConstActor) return false;
    CActor& actor = const_cast<CActor&>(*pConstActor);
    CBounds box;
    {
        CWriteGuard guard(actor.m_lock);
        info.m_vPos = actor.m_vPos;
        actor.GetBBox(box);
    }
    info.m_fHeading = actor.m_fRotY;
    info.m_nRegion = actor.m_nRegion;
    info.m_anPartChunks.clear();
    for (const ActorGD& gd : actor.PartGraphics()) info.m_anPartChunks.push_back(gd.m_nChunk);
    info.m_anHeadParts.assign(actor.m_abHeadPart.begin(),
                              actor.m_abHeadPart.begin() + actor.m_nHeadParts);
    info.m_partCorners = actor.m_pCorners;
    info.m_fFootOffset = info.m_vPos.y - box.min.y;
    // The box of the drawn parts; the skeleton's while no part has a chunk.
    std::array<float, 6> chunks;
    actor.GetBBox(chunks);
    if (chunks[0] <= chunks[3]) {
        box.min = {chunks[0], chunks[1], chunks[2]};
        box.max = {chunks[3], chunks[4], chunks[5]};
    }
    info.m_vMin = box.min;
    info.m_vMax = box.max;
    info.m_bNotPickable = false;
    return true;
}

bool CActorsWorldPort::ActorsAreFlagged() { return ::ActorsAreFlagged(); }

// Only a live actor is read: the callers hold pointers that a leaving actor may have left.
std::string CActorsWorldPort::ActorSoulName(CActor* pActor) {
    if (!IsValidActorPtr(pActor)) return {};
    const uint32_t nAtom = pActor->GetSoulNameAtom();
    const char* pszName = nAtom ? Symbols.Text(nAtom) : nullptr;
    return pszName ? pszName : "";
}

std::string CActorsWorldPort::ActorQualifiedName(const CActor* pActor) {
    return IsValidActorPtr(pActor) ? pActor->GetQualifiedName() : std::string();
}
void CActorsWorldPort::ClearActorsFlagged() { ::ClearActorsFlagged(); }

// A picked actor is looked at only while it is live.
bool CActorsWorldPort::ActorPartPosition(void* pActor, int32_t nPart, CVector& position) {
    if (!IsValidActorPtr(pActor)) return false;
    const CActor& actor = *static_cast<const CActor*>(pActor);
    if (nPart < 0 || size_t(nPart) >= actor.m_pPartMatrix.size()) return false;
    const float* m = actor.m_pPartMatrix[size_t(nPart)].m;
    position = CVector{m[9], m[10], m[11]};
    return true;
}

void CActorsWorldPort::ActorTick(CActor* pActor) {
    if (IsValidActorPtr(pActor)) pActor->Tick();
}

void CActorsWorldPort::ActorSetRotation(CActor* pActor, float fRotX, float fRotY) {
    if (IsValidActorPtr(pActor)) pActor->SetRotation(fRotX, fRotY);
}

bool CActorsWorldPort::ActorMoveState(CActor* pActor, CActorMoveState& state) {
    if (!IsValidActorPtr(pActor)) return false;
    // Asked from inside the actor's own update, which holds its lock: main thread, no lock.
    CBounds box;
    pActor->GetBBox(box);
    state.m_pSupport = pActor->m_pSupport;
    state.m_nRegion = pActor->m_nRegion;
    state.m_fTop = box.max.y;
    state.m_bCollides = pActor->m_bCollideCheck != 0;
    return true;
}

void CActorsWorldPort::ActorSetSupport(CActor* pActor, CPolyGroup* pSupport) {
    if (IsValidActorPtr(pActor)) pActor->m_pSupport = pSupport;
}

void CActorsWorldPort::ActorsStepBegin(uint32_t nTickMs) {
    // A member of the same name hides the free function here.
    ::SetFrameClock(nTickMs);
    ::ClearActorsFlagged();
    // The start of the pass, which scripts read as ActorsLastUpdated.
    ActorsUpdatedTime.store(int32_t(nTickMs), std::memory_order_relaxed);
}

// ---- souls, template text, the eye camera and the source editor's owner actor ----

bool CActorsWorldPort::ActorBindSoul(CActor* pActor, uint32_t nSoul) {
    return pActor && pActor->BindSoul(nSoul) != 0;
}

bool CActorsWorldPort::ActorBuildFromTemplateText(CActor* pActor, const std::string& strText) {
    return pActor && pActor->BuildFromTemplateText(strText) != 0;
}

bool CActorsWorldPort::OwnerEyeCamera(COwnerEyeCamera& camera) {
    if (!OwnerActor()) return false;
    const CEyeCamera& eye = EyeCamera();
    camera.m_vEye = eye.m_vEye;
    camera.m_vTarget = eye.m_vLook;
    camera.m_vUp = eye.m_vUp;
    std::copy(std::begin(eye.m_view.m), std::end(eye.m_view.m), camera.m_afMatrix.begin());
    camera.m_adFrustum = ViewFrustum(InitialView());
    return true;
}

void CActorsWorldPort::OwnerUpdateEyeCamera(bool bApply) {
    if (CActor* pOwner = OwnerActor()) pOwner->UpdateEyeCamera(bApply ? 1 : 0);
}

bool CActorsWorldPort::StudioActorPresent() { return OwnerActor() != nullptr; }

void CActorsWorldPort::StudioActorResetJoints() {
    if (CActor* pOwner = OwnerActor()) pOwner->ResetJoints();
}

bool CActorsWorldPort::StudioActorRefreshBox(CSrcEditBox& box) {
    CActor* pOwner = OwnerActor();
    if (!pOwner) return false;
    pOwner->UpdatePartCorners();
    pOwner->m_bBoxStale = 1;
    CBounds bounds;
    pOwner->GetBBox(bounds);
    box.m_min = {bounds.min.x, bounds.min.y, bounds.min.z};
    box.m_max = {bounds.max.x, bounds.max.y, bounds.max.z};
    return true;
}

bool CActorsWorldPort::StudioActorApplyPosture(uint32_t nPosture) {
    CActor* pOwner = OwnerActor();
    std::shared_ptr<const Posture> pPosture = PostureCache::Get(nPosture);
    if (!pOwner || !pPosture || !pOwner->ApplyPosture(*pPosture)) return false;
    pOwner->Flag();
    return true;
}

bool CActorsWorldPort::StudioActorReplaceTemplate(uint32_t nTemplate) {
    CActor* pOwner = OwnerActor();
    std::shared_ptr<const CTemplate> pTemplate = TemplateCache::Get(nTemplate);
    return pOwner && pTemplate && pOwner->ReplaceTemplate(std::move(pTemplate)) != 0;
}

double CActorsWorldPort::StudioActorReferenceHeight() {
    CActor* pOwner = OwnerActor();
    return pOwner ? pOwner->m_vPos.y : 0.0;
}

std::array<double, 2> CActorsWorldPort::StudioActorOrientation() {
    CActor* pOwner = OwnerActor();
    if (!pOwner) return {};
    float fTwist = 0.0f, fFlex = 0.0f;
    pOwner->MeasureHead(fTwist, fFlex);
    return {fTwist, fFlex};
}

// The feet, whose distance the editor shows.
std::array<int, 2> CActorsWorldPort::StudioActorMeasuredParts() {
    CActor* pOwner = OwnerActor();
    if (!pOwner) return {-1, -1};
    return {pOwner->m_nLeftFoot, pOwner->m_nRightFoot};
}

std::array<double, 3> CActorsWorldPort::StudioActorPartPosition(int nPart) {
    CActor* pOwner = OwnerActor();
    if (!pOwner || nPart < 0 || size_t(nPart) >= pOwner->m_pPartMatrix.size()) return {};
    const CMatrix& m = pOwner->m_pPartMatrix[size_t(nPart)];
    return {m.m[9], m.m[10], m.m[11]};
}

void CActorsWorldPort::StudioActorMarkChanged() {
    if (CActor* pOwner = OwnerActor()) pOwner->Flag();
}

bool CActorsWorldPort::StudioActorSoul(CPoly& soul, CScriptClass*& pClass, CPoly* pBlock) {
    CActor* pOwner = OwnerActor();
    if (!pOwner || !pOwner->HasSoul()) return false;
    soul = pOwner->Soul();
    pClass = ClassRecord(soul.ClassRecord());
    if (pBlock) {
        pBlock[0] = pOwner->m_aCall[1].Value();
        pBlock[1] = pOwner->m_aCall[2].Value();
    }
    return true;
}

// The free function of the same name; unqualified, the member would call itself.
void CActorsWorldPort::SyscallTSInit() { ::SyscallTSInit(); }

// The interval the master tick and the instance update run with now.
uint32_t CActorsWorldPort::MainTickInterval() { return MasterTickInterval(kTickCurrent); }
