#pragma once

// The actors in the world's part of the actors' port, over the actor model's: actor objects,
// their values, souls, identity and graphics records. Installed by ActorsWorldInit.
#include "actors/model/ActorModelPortImpl.h"

class CActorsWorldPort : public CActorModelPort {
public:
    std::shared_ptr<CActor> NewActor() override;
    bool ActorSetTemplate(CActor* pActor, uint32_t nName,
                          std::shared_ptr<const CTemplate> pTemplate) override;
    CActor* OwnerActor() override;
    bool ActorValue(CActor* pActor, CPoly& value) override;
    bool IsOwnActor(const CActor* pActor) override;
    bool IsServant(const CActor* pActor) override;
    bool OfferItem(CActor* pActor, const std::string& strPath, CPoly& result) override;
    uint32_t DragToServantRoutine() override;
    void OwnerNotifyMoved(CPolyGroup* pGroup) override;
    void OwnerNotifyRotated(CPolyGroup* pGroup) override;
    const CPoly* SoulOf(uint32_t nActorHandle) override;
    const CPoly* OwnerSoul() override;

    void ActorSetDesc(CActor* pActor, CActorDesc* pDesc) override;
    void ActorSetHouse(CActor* pActor, uint32_t nHouse) override;
    uint32_t ActorLanguage(CActor* pActor) override;
    bool ActorIsFemale(CActor* pActor) override;
    CActorDesc* ActorDescOf(CActor* pActor) override;
    void ActorSetLanguage(CActor* pActor, uint32_t nAtom) override;
    std::array<uint32_t, 2> ActorStateWords(CActor* pActor) override;
    void ActorSetStateWords(CActor* pActor, std::array<uint32_t, 2> words) override;
    bool ActorLiveState(CActor* pActor, CActorLiveState& state) override;
    void ActorSetIdentity(CActor* pActor, bool bIgnored, int32_t nTalkColor,
                          uint32_t dwIPAddr) override;
    std::span<ActorGD> ActorPartGraphics(CActor* pActor) override;
    CActorTemplates* ActorTemplates(CActor* pActor) override;
    std::span<std::array<CVector, 8>> ActorPartCorners(CActor* pActor) override;
    void ActorMarkBoxStale(CActor* pActor) override;
    bool ActorPartMatrix(CActor* pActor, int32_t nPart, std::array<float, 12>& m) override;
    bool MeshArrays(void* pMesh, CMeshArrayView& view) override;
    bool ActorPartPosition(void* pActor, int32_t nPart, CVector& position) override;
    // The studio's preview, made under its name and published in the live registry.
    std::shared_ptr<CActor> CreateActorForDesc(CActorDesc* pDesc, const std::string& strName) override;
    void SetPreviewActor(CActor* pActor) override;
    CActorJoints ActorJoints(CActor* pActor) override;
    CActorMuscles* ActorMuscles(CActor* pActor) override;
    void ActorFlagUpdate(CActor* pActor) override;
    const CActorFace* ActorFace(CActor* pActor) override;
    uint32_t ActorCurrentPosture(CActor* pActor) override;
    void ActorUpdatePartCorners(CActor* pActor, int32_t nPart) override;
    bool ActorSceneInfo(const CActor* pActor, CActorSceneInfo& info) override;
    void ActorTick(CActor* pActor) override;
    bool ActorMoveState(CActor* pActor, CActorMoveState& state) override;
    void ActorSetSupport(CActor* pActor, CPolyGroup* pSupport) override;
    void ActorsStepBegin(uint32_t nTickMs) override;
    void ActorSetRotation(CActor* pActor, float fRotX, float fRotY) override;
    bool ActorsAreFlagged() override;
    std::string ActorSoulName(CActor* pActor) override;
    std::string ActorQualifiedName(const CActor* pActor) override;
    void ClearActorsFlagged() override;
    // The actor table and its constants (sysfuncs/ActorSysfuncs.h).
    void SyscallTSInit() override;
    uint32_t MainTickInterval() override;

    // Souls, template text, the eye camera and the source editor's owner actor
    // (SoulBinding.cpp's and EyeCamera.cpp's side of the port, in ActorsWorldPort.cpp).
    bool ActorBindSoul(CActor* pActor, uint32_t nSoul) override;
    bool ActorBuildFromTemplateText(CActor* pActor, const std::string& strText) override;
    bool OwnerEyeCamera(COwnerEyeCamera& camera) override;
    void OwnerUpdateEyeCamera(bool bApply) override;
    bool StudioActorPresent() override;
    void StudioActorResetJoints() override;
    bool StudioActorRefreshBox(CSrcEditBox& box) override;
    bool StudioActorApplyPosture(uint32_t nPosture) override;
    bool StudioActorReplaceTemplate(uint32_t nTemplate) override;
    double StudioActorReferenceHeight() override;
    std::array<double, 2> StudioActorOrientation() override;
    std::array<int, 2> StudioActorMeasuredParts() override;
    std::array<double, 3> StudioActorPartPosition(int nPart) override;
    void StudioActorMarkChanged() override;
    bool StudioActorSoul(CPoly& soul, CScriptClass*& pClass, CPoly* pBlock) override;

    // Part graphics, appearance and the follow camera (ActorGraphicsPort.cpp).
    bool ActorBuildGraphics(CActor* pActor, const std::string& strOutfit) override;
    bool ActorBuildFromActorFile(CActor* pActor, CStore& container) override;
    void ActorRebuildGraphics(CActor* pActor) override;
    void ActorNewPartGraphics(CActor* pActor, int32_t nCount) override;
    void ActorClearBuildFlags(CActor* pActor) override;
    void ActorSetRebuilding(CActor* pActor, bool bRebuilding) override;
    void ActorMarkChanged(CActor* pActor) override;
    void ActorUpdatePartBrightness(CActor* pActor) override;
    void ActorPartsToPlugin(CActor* pActor) override;
    void ActorSetVisible(CActor* pActor, bool bVisible, bool bUpdate) override;
    bool ActorDrawState(const void* pActor, CActorDrawState& state) override;
    void SetFollowCamera(float fHeadingOffset, float fSetting) override;
    bool OwnerPlaceFollowCamera(bool bUpdate, CVector& vEye, CVector& vTarget,
                                CVector& vUp) override;
    bool OwnerFollowView(float fHeightCap, float fCameraOffset, CVector& vEye, CVector& vTarget,
                         CVector& vUp) override;

    // Placement, the per-frame part update, shadows and the scale record
    // (ActorPlacementPort.cpp).
    void ActorMoveTo(CActor* pActor, const CVector& pos, bool bUpdate, bool bStart) override;
    void ActorPlaceOnGround(CActor* pActor, const CVector& pos, float fRotX, float fRotY,
                            bool bUpdate) override;
    size_t ActorEncodeScales(CActor* pActor, std::span<uint8_t> out) override;
    int32_t ActorApplyScales(CActor* pActor, std::span<const uint8_t> bytes) override;
    void ActorUpdateParts(CActor* pActor, bool bNotify, bool bTick) override;
    int32_t ActorAddPartChunk(CActor* pActor, int32_t nPart) override;
    int32_t ActorUpdateRegion(CActor* pActor) override;
    void ActorResetScales(CActor* pActor) override;

    // The owner module (Owner.cpp, OwnerMove.cpp), in OwnerPort.cpp.
    bool OwnerPlace(COwnerPlace& place) override;
    int32_t OwnerFindRegion(int32_t nFlag) override;
    void OwnerClearGroupLink() override;
    void OwnerGoToEntry() override;
    bool OwnerAttachedTo(const CPolyGroup* pGroup) override;
    void OwnerEndAttachment() override;
    bool OwnerCreateActor() override;
    void OwnerTeleportTo(float x, float z, float fRotX, float fRotY) override;
    bool OwnerSetActorFile(const std::string& strPath) override;
    bool OwnerSetActorDesc(const std::string& strTemplate, const std::string& strOutfit,
                           const std::string& strSoul) override;
    bool OwnerMakeActorDesc() override;
    CUIActor OwnActor() override;
    // The own actor's half depth, the distance it keeps from walls.
    float OwnerCollisionDistance() override;
    // Leaving a space: the carried things let go of and the owner fully opaque again.
    void OwnerDropCarried() override;

    // The action lists, the cache buster and the actors' balloons (ActorSpeechPort.cpp).
    std::vector<CSelfAction> SelfActions() override;
    int32_t SoulQuery(uint32_t nAtom) override;
    std::vector<CFurnAction> FurnActions() override;
    std::string CacheBuster() override;
    // GetLocalAddrText of the community log-in.
    bool LocalAddrText(std::string& strAddress) override;
    int32_t RenderActorBalloons(bool bStudio, int32_t nForce, int32_t nClean) override;
    void ReCreateActorBalloons() override;
    int32_t DeleteActorBalloons() override;
    // While a peer's furniture is applied (PuppetMessage.cpp).
    bool PeerChangeApplied() override;
    void DeleteActorBalloon(const void* pActor) override;
    // CActor::DispInfo of a live actor.
    void ActorInfoCard(const std::shared_ptr<void>& pActor) override;

    // The owner's actions (OwnerPosture.cpp, OwnerInteract.cpp, OwnerCarried.cpp), in
    // OwnerPort.cpp.
    CPolyGroup* OwnerCarriedObject() override;
    void OwnerClearCarriedObject() override;
    void OwnerRunFurnInteraction(uint32_t nAction, CPolyGroup* pGroup) override;
    bool OwnerInteract(const CPoly& interact, const std::shared_ptr<void>& pActor) override;
    void ActorSetCurrentPosture(CActor* pActor, const CPosture* pPosture) override;
    // Servants and the actor choice dialog (ServantPort.cpp).
    std::optional<std::pair<std::string, std::string>> ActorChoiceDlg(
        const std::string& strTemplate, const std::string& strOutfit) override;
    // The soul choice dialog of the windows (ServantPort.cpp).
    std::optional<std::string> SoulChoiceDlg() override;
    // The owner's actor, each puppet in slot order, then each servant.
    std::vector<CSceneActor> SceneActors() override;
    // Every servant: balloon gone, hidden without drawing, told ActorVeltoAround(FALSE).
    void ActorsLeaveRoom() override;

    // The puppet master (PuppetMaster.cpp, HouseHandlers.cpp), in PuppetPort.cpp.
    int32_t PuppetSlotCount() override;
    std::vector<uint32_t> HouseHandlers(int32_t nEvent) override;
    void ClearPuppets() override;
    void DismissAllPuppets() override;
    // No puppet in the table: no peer shares the space.
    bool OwnerAlone() override;
    // The owner's boxes when asked, then each puppet's and each servant's.
    std::vector<CActorBoxes> ActorBoxes(bool bWithOwner) override;
    // The blocker, and the moving actor's part in nPart; the point is left as it was.
    bool ActorRayHitTest(CActor* pActor, const CVector& from, const CVector& to,
                         CActor*& pBlocker, int32_t& nPart, CVector& point) override;
};
