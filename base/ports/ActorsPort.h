#pragma once

// The port of subsystem 9 actor model, 10 actors in the world: what lower code needs of actors: the
// owner's actor, templates and postures of live actors, souls, servants and puppets.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/math/Vector.h"
#include "base/ports/Port.h"
#include "base/ports/UIFuncTypes.h"

// One of the own actor's self actions: its atom and its text (name, tab, shortcut).
struct CSelfAction {
    uint32_t m_nAtom = 0;
    std::string m_strText;
};

class CActor;
class CPolyGroup;

// One joint target of a live actor as its instance keeps it: the state word that tells the next
// update how to reach the angles (1: at once) and the angles flex, twist, pivot in whole degrees.
struct CActorJoint {
    uint32_t m_nState = 0;
    std::array<int32_t, 3> m_angles{};
};
// A live actor's joints, one entry per joint of its template: the targets and beside them the
// set flags (0 free, 1 set, 2 reached while relaxing). Both spans have the same length.
struct CActorJoints {
    std::span<CActorJoint> m_targets;
    std::span<int32_t> m_set;
    size_t size() const { return m_targets.size(); }
    CActorJoint& operator[](size_t n) const { return m_targets[n]; }
    // Marks joint n set; angles that differ from its target become the target, reached at once
    // (state 1). True when they differed.
    bool Set(size_t n, const std::array<int32_t, 3>& angles) const {
        if (n < m_set.size()) m_set[n] = 1;
        CActorJoint& joint = m_targets[n];
        if (joint.m_angles == angles) return false;
        joint.m_angles = angles;
        joint.m_nState = 1;
        return true;
    }
};
struct CPoly;

// The own actor's ground position and heading (radians).
struct COwnerPlace {
    float m_fX = 0.0f;
    float m_fZ = 0.0f;
    float m_fHeading = 0.0f;
};

// The own actor's eye camera: eye, look point and up point, its view matrix (nine rotation values
// and the translation) and its projection (left, right, bottom, top, near, far).
struct COwnerEyeCamera {
    CVector m_vEye;
    CVector m_vTarget;
    CVector m_vUp;
    std::array<float, 12> m_afMatrix{};
    std::array<double, 6> m_adFrustum{};
};

// One furniture action of the action list: its atom and its menu text.
struct CFurnAction {
    uint32_t m_nAtom = 0;
    std::string m_strText;
};

struct CPoly;

struct CPoly;
struct CPosture;
struct TemplateArrays;
struct CSrcEditBox;
class CScriptClass;

class CAssembly;
class SubPartMesh;
struct CComponentImage;
struct CMeshArrayView;

class CActorDesc;
class CTemplate;
class CStore;
struct ActorGD;

// The templates an actor draws on: the current one, and the one it had before it took a copy
// of its own to change (null until then).
struct CActorTemplates {
    std::shared_ptr<const CTemplate> m_pCurrent;
    std::shared_ptr<const CTemplate> m_pBase;
};

// What an actor description reads of a live actor and gives back when it rebuilds it: position
// (read under the instance's reader lock), rotation, peer address, talk colour, visibility and
// whether the user ignores it.
struct CActorLiveState {
    CVector m_pos{};
    float m_fRotX = 0.0f;
    float m_fRotY = 0.0f;
    uint32_t m_dwIPAddr = 0xFFFFFFFFu;
    int32_t m_nTalkColor = 0;
    bool m_bVisible = false;
    bool m_bIgnored = false;
};
// What the scene's chunk pass reads of the actor owning a chunk.
struct CActorDrawState {
    bool m_bOwner = false;        // the user's own actor
    bool m_bHidden = false;
    bool m_bHasInstance = true;
    int32_t m_nRegion = -1;
};
// The boxes of one actor for the scene's bounding-box overlay, each as its eight world
// corners: 0-3 go round the bottom face, 4-7 round the top face, corner k + 4 above corner k.
struct CActorBoxes {
    std::array<CVector, 8> m_whole{};
    std::vector<std::array<CVector, 8>> m_parts;  // one per part of the actor's instance
};
// What the scene reads of one actor to choose cameras for it, draw it off-screen and pick its
// parts: position and heading (radians about the vertical axis), its region (-1 not known), the
// scene chunk of each part in part order, the head parts (part numbers), each part's eight box
// corners in world units (CBox order), the bounding box, the height of its reference point above
// the box's bottom, and whether either of its not-pickable flags is set.
struct CActorSceneInfo {
    CVector m_vPos;
    float m_fHeading = 0.0f;
    int32_t m_nRegion = -1;
    std::vector<int32_t> m_anPartChunks;
    std::vector<int32_t> m_anHeadParts;
    std::vector<std::array<CVector, 8>> m_partCorners;
    CVector m_vMin;
    CVector m_vMax;
    float m_fFootOffset = 0.0f;
    bool m_bNotPickable = false;
};

// What the scene's move test reads of an actor: the furniture group it stands on (null for
// none), its region, the highest y of its bounding box and whether it takes part in collisions.
struct CActorMoveState {
    CPolyGroup* m_pSupport = nullptr;
    int32_t m_nRegion = -1;
    float m_fTop = 0.0f;
    bool m_bCollides = false;
};
// One actor of the scene's per-tick steps (the own actor, the visitors' actors and the servants):
// whether it is being removed, whether its parts exist and whether a rebuild of its graphics is
// pending.
struct CSceneActor {
    CActor* m_pActor = nullptr;
    bool m_bOwner = false;
    bool m_bRemoving = false;
    bool m_bHasParts = false;
    bool m_bRebuildPending = false;
};

// An actor's muscle state as its instance keeps it: per muscle of its template a value and a
// set flag, per part a changed flag.
struct CActorMuscles {
    std::span<float> m_afValues;
    std::span<uint8_t> m_abSet;
    std::span<int32_t> m_abPartChanged;
};
// An actor's face data from its outfit: a display-name atom per face-control row and a usable
// flag per muscle of the head part.
struct CActorFace {
    std::array<uint32_t, 24> m_anNameAtoms{};
    std::vector<bool> m_abUsable;
};

class IActorsPort {
public:
    virtual ~IActorsPort() = default;

    // The own actor's self actions.
    virtual std::vector<CSelfAction> SelfActions() = 0;
    // The own actor's soul answer to the action's query (-3); 0 for none, NIL or no method.
    virtual int32_t SoulQuery(uint32_t nAtom) = 0;

    // Read under the actor instance's reader lock; false while there is no own actor.
    virtual bool OwnerPlace(COwnerPlace& place) = 0;
    // OwnerFindRegion: finds and remembers the region holding the own actor; the region, -1
    // when there is none.
    virtual int32_t OwnerFindRegion(int32_t nFlag) = 0;
    // Clears the own actor's link to the furniture group it uses.
    virtual void OwnerClearGroupLink() = 0;
    // Puts the own actor at the current room's entry.
    virtual void OwnerGoToEntry() = 0;
    // The first-person view; false while there is no own actor (camera untouched).
    virtual bool OwnerEyeCamera(COwnerEyeCamera& camera) = 0;
    // How many puppets a space can hold.
    virtual int32_t PuppetSlotCount() = 0;
    // The program-wide interval of the master tick in milliseconds.
    virtual uint32_t MainTickInterval() = 0;
    // The POINTER value of class ACTOR that scripts see for the actor (null: the own actor);
    // false leaves the value untouched.
    virtual bool ActorValue(CActor* pActor, CPoly& value) = 0;
    virtual bool IsOwnActor(const CActor* pActor) = 0;
    // The state of the actor behind a chunk client's owner; false when it is no live actor.
    virtual bool ActorDrawState(const void* pActor, CActorDrawState& state) = 0;
    // Drops the actor's speech balloon (it left the visible regions).
    virtual void DeleteActorBalloon(const void* pActor) = 0;
    // The boxes of the own actor (only with bWithOwner), each puppet and each of the 32 actor
    // slots that holds an actor, in that order.
    virtual std::vector<CActorBoxes> ActorBoxes(bool bWithOwner) = 0;
    // The soul's handler of offered items called with the file path as a STRING; false when the
    // soul has no handler (result untouched).
    virtual bool OfferItem(CActor* pActor, const std::string& strPath, CPoly& result) = 0;
    virtual bool IsServant(const CActor* pActor) = 0;
    // The FUNCTION atom DragToServantHook set; 0 for none.
    virtual uint32_t DragToServantRoutine() = 0;
    // Whether the own actor sits or stands on the group; ending it leaves the actor in place.
    virtual bool OwnerAttachedTo(const CPolyGroup* pGroup) = 0;
    virtual void OwnerEndAttachment() = 0;
    // The object the own actor's instance carries (null for none), and clearing it.
    virtual CPolyGroup* OwnerCarriedObject() = 0;
    virtual void OwnerClearCarriedObject() = 0;
    // CActor::NotifyMoved / NotifyRotated of the own actor about a piece of furniture.
    virtual void OwnerNotifyMoved(CPolyGroup* pGroup) = 0;
    virtual void OwnerNotifyRotated(CPolyGroup* pGroup) = 0;
    // OwnerRunFurnInteraction: the own actor performs the furniture action on the group.
    virtual void OwnerRunFurnInteraction(uint32_t nAction, CPolyGroup* pGroup) = 0;
    // ReadActionLists: the furniture actions of the settings' action list, in order.
    virtual std::vector<CFurnAction> FurnActions() = 0;
    // GetLocalAddrText: false when the client does not report its local address or lacks it.
    virtual bool LocalAddrText(std::string& strAddress) = 0;
    // MakeCacheBuster: the suffix that defeats caches, with the tick count in hex.
    virtual std::string CacheBuster() = 0;
    // Balloons of actors (CActor::RenderBalloon with force and clean): the own actor's when
    // stage mode is on or bStudio (the scene holds the studio's room), then each visitor's and
    // each servant's; the number drawn.
    virtual int32_t RenderActorBalloons(bool bStudio, int32_t nForce, int32_t nClean) = 0;
    // The visitors' and servants' balloons rebuilt after a font change.
    virtual void ReCreateActorBalloons() = 0;
    // CActor::DeleteBalloon of the own actor (in stage mode), the visitors and the servants;
    // the number deleted.
    virtual int32_t DeleteActorBalloons() = 0;
    // Set while the puppet master applies a peer's change, so that it is not sent back.
    virtual bool PeerChangeApplied() = 0;
    // A new actor object, destroyed with its last share; null while the actors are not built.
    virtual std::shared_ptr<CActor> NewActor() = 0;
    // CInstance::SetTemplate: binds the template to the actor under the name atom; false on
    // failure (no template among them).
    virtual bool ActorSetTemplate(CActor* pActor, uint32_t nName,
                                  std::shared_ptr<const CTemplate> pTemplate) = 0;
    // CActor::BindSoul: gives the actor its soul, an object of the class atom; false on failure.
    virtual bool ActorBindSoul(CActor* pActor, uint32_t nSoul) = 0;
    // The actor's joint state, one entry per joint of its template; valid while the actor
    // lives and its template stays.
    virtual CActorJoints ActorJoints(CActor* pActor) = 0;

    // ---- what the user-interface functions reach of the actors, on the main thread ----
    // The actor choice dialog from a template and an outfit name: the chosen pair on OK.
    virtual std::optional<std::pair<std::string, std::string>> ActorChoiceDlg(
        const std::string& strTemplate, const std::string& strOutfit) = 0;
    // The user's own actor; a null object without one.
    virtual CUIActor OwnActor() = 0;
    // The own actor performs the interaction with the actor; its result.
    virtual bool OwnerInteract(const CPoly& interact, const std::shared_ptr<void>& pActor) = 0;
    // Opens the actor's information card when the object is a live actor.
    virtual void ActorInfoCard(const std::shared_ptr<void>& pActor) = 0;
    // The actor studio: whether it is open, its dialogs, the soul choice dialog (the class name
    // on OK) and the studio's soul.
    virtual bool StudioOpen() = 0;
    virtual void StudioDlg(EStudioDlg dlg) = 0;
    virtual std::optional<std::string> SoulChoiceDlg() = 0;
    virtual void SetStudioSoul(const std::string& strSoul) = 0;
    // ---- what the actor studio does with the own actor (main thread) ----
    // OwnerSetActorFile: the own actor re-created from the actor file; false on failure.
    virtual bool OwnerSetActorFile(const std::string& strPath) = 0;
    // OwnerSetActorDesc: the own actor re-created from template, outfit and soul names (an
    // empty soul: none); false on failure.
    virtual bool OwnerSetActorDesc(const std::string& strTemplate, const std::string& strOutfit,
                                   const std::string& strSoul) = 0;
    // OwnerMakeActorDesc: the own actor's description released and built again from the "Owner"
    // settings (its actor file among them); false when none could be built.
    virtual bool OwnerMakeActorDesc() = 0;
    // CActor::ResetScales: the part sizes back to the template's.
    virtual void ActorResetScales(CActor* pActor) = 0;
    // CreateActorForDesc: a new actor of the description under the name, outside the actor
    // slots; null on failure.
    virtual std::shared_ptr<CActor> CreateActorForDesc(CActorDesc* pDesc,
                                                       const std::string& strName) = 0;
    // The studio's preview, published so that IsValidActorPtr accepts it; null withdraws it.
    virtual void SetPreviewActor(CActor* pActor) = 0;
    // The follow camera's heading offset and setting, which CActor::PlaceFollowCamera reads.
    virtual void SetFollowCamera(float fHeadingOffset, float fSetting) = 0;
    // The name of the actor's soul class without its leading "Soul"; empty without soul.
    virtual std::string ActorSoulName(CActor* pActor) = 0;

    // The soul value an actor object holds, by the actor's handle (null for no actor), and the
    // soul of the user's own actor (null while there is none).
    virtual const CPoly* SoulOf(uint32_t nActorHandle) = 0;
    virtual const CPoly* OwnerSoul() = 0;
    // The arrays of the template of an atom as PARENT takes them (compiled on demand), unscaled.
    virtual bool TemplateParentArrays(uint32_t nAtom, TemplateArrays& out) = 0;
    // The joints of the posture of an atom (null for none).
    virtual const CPosture* PostureLookup(uint32_t nAtom) = 0;
    // The template and posture caches: drop one or all, compile one if needed; the editor's
    // compilations write to the editor and answer whether it compiled.
    virtual void DropTemplate(uint32_t nAtom) = 0;
    virtual void DropPosture(uint32_t nAtom) = 0;
    virtual void DropAllTemplates() = 0;
    virtual void DropAllPostures() = 0;
    virtual void ProvideTemplate(uint32_t nAtom) = 0;
    virtual void ProvidePosture(uint32_t nAtom) = 0;
    virtual bool CompileTemplateForEditor(uint32_t nAtom, void* pEditor) = 0;
    virtual bool CompilePostureForEditor(uint32_t nAtom, void* pEditor) = 0;
    // The user's own actor as the source editor tries postures and templates on it; every other
    // StudioActor member is used only while StudioActorPresent().
    virtual bool StudioActorPresent() = 0;
    virtual void StudioActorResetJoints() = 0;
    // Refreshes the bounding box and answers it.
    virtual bool StudioActorRefreshBox(CSrcEditBox& box) = 0;
    // False when the posture changed nothing.
    virtual bool StudioActorApplyPosture(uint32_t nPosture) = 0;
    // False when the parts of the two templates differ.
    virtual bool StudioActorReplaceTemplate(uint32_t nTemplate) = 0;
    virtual double StudioActorReferenceHeight() = 0;
    // The instance's two orientation angles, in radians.
    virtual std::array<double, 2> StudioActorOrientation() = 0;
    // The two parts whose distance is shown; a negative index for none.
    virtual std::array<int, 2> StudioActorMeasuredParts() = 0;
    virtual std::array<double, 3> StudioActorPartPosition(int nPart) = 0;
    virtual void StudioActorMarkChanged() = 0;
    // The soul object, its class and the two values of the soul call block (into pBlock[0] and
    // pBlock[1]); false without soul.
    virtual bool StudioActorSoul(CPoly& soul, CScriptClass*& pClass, CPoly* pBlock) = 0;
    // The actors' part of the system-function registry's start-up: the actor table with its
    // constants and describer, registered as the last step.
    virtual void SyscallTSInit() = 0;

    // The world position of an actor's part; false when the actor has no such part.
    virtual bool ActorPartPosition(void* pActor, int32_t nPart, CVector& position) = 0;
    // The arrays of the actor mesh object that the mesh rebuild hands over; false without.
    virtual bool MeshArrays(void* pMesh, CMeshArrayView& view) = 0;
    // The component-bitmap loader at 16 bits; false on failure.
    virtual bool LoadVTGFile(const char* pszPath, CComponentImage& image) = 0;
    // Whether the assembly text's header lines parse into the assembly.
    virtual bool ParseAssemblyHeader(CAssembly& assembly, const char* pszText) = 0;
    // Parses one outfit part from the bytes; the count consumed in nUsed.
    virtual bool SubPartFromPackage(SubPartMesh& part, const uint8_t* pData, size_t nLength,
                                    size_t& nUsed) = 0;
    // The path of the studio's temporary component file of that texture name (names compare
    // without case); false when the name has none.
    virtual bool GetTcfPath(const std::string& strName, std::string& strPath) = 0;


    // ---- what actor descriptions do with actors (main thread) ----
    // The actor takes the reference the caller added to the description and releases it when
    // it ends.
    virtual void ActorSetDesc(CActor* pActor, CActorDesc* pDesc) = 0;
    // The house-name atom of the actor; 0 for none.
    virtual void ActorSetHouse(CActor* pActor, uint32_t nHouse) = 0;
    // Act::B: builds the actor's part graphics from the outfit; false on failure.
    virtual bool ActorBuildGraphics(CActor* pActor, const std::string& strOutfit) = 0;
    // CActor::MoveTo (bStart: the position becomes the start position too) and SetRotation.
    virtual void ActorMoveTo(CActor* pActor, const CVector& pos, bool bUpdate, bool bStart) = 0;
    virtual void ActorSetRotation(CActor* pActor, float fRotX, float fRotY) = 0;
    // CActor::PlaceOnGround: y from the scene's ground height.
    virtual void ActorPlaceOnGround(CActor* pActor, const CVector& pos, float fRotX, float fRotY,
                                    bool bUpdate) = 0;
    // The two state words, the language atom and the per-part scale bytes.
    virtual std::array<uint32_t, 2> ActorStateWords(CActor* pActor) = 0;
    virtual void ActorSetStateWords(CActor* pActor, std::array<uint32_t, 2> words) = 0;
    virtual uint32_t ActorLanguage(CActor* pActor) = 0;
    virtual void ActorSetLanguage(CActor* pActor, uint32_t nAtom) = 0;
    // CActor::EncodeScales into out: the byte count; ApplyScales: its result.
    virtual size_t ActorEncodeScales(CActor* pActor, std::span<uint8_t> out) = 0;
    virtual int32_t ActorApplyScales(CActor* pActor, std::span<const uint8_t> bytes) = 0;
    // False for an actor the port does not know.
    virtual bool ActorLiveState(CActor* pActor, CActorLiveState& state) = 0;
    virtual void ActorSetVisible(CActor* pActor, bool bVisible, bool bUpdate) = 0;
    virtual void ActorMarkChanged(CActor* pActor) = 0;
    // CInstance::Tick: one per-tick update of the actor's instance.
    virtual void ActorTick(CActor* pActor) = 0;
    virtual void ActorSetIdentity(CActor* pActor, bool bIgnored, int32_t nTalkColor,
                                  uint32_t dwIPAddr) = 0;
    // GetHouseHandlers: the FUNCTION atoms registered for the house event, in order.
    virtual std::vector<uint32_t> HouseHandlers(int32_t nEvent) = 0;

    // ---- what the actor model's part builders reach of an actor (main thread) ----
    // The actor's part graphics, one per part of its template; empty before they are made.
    virtual std::span<ActorGD> ActorPartGraphics(CActor* pActor) = 0;
    // The actor's templates; null for an actor the port does not know.
    virtual CActorTemplates* ActorTemplates(CActor* pActor) = 0;
    // The eight corners of each part of the actor's instance, as CBox numbers them.
    virtual std::span<std::array<CVector, 8>> ActorPartCorners(CActor* pActor) = 0;
    // The part's current transform (rotation row-major, then translation); false without it.
    virtual bool ActorPartMatrix(CActor* pActor, int32_t nPart, std::array<float, 12>& m) = 0;
    // CInstance::UpdatePartCorners: matrices and corners of the part and its whole subtree.
    virtual void ActorUpdatePartCorners(CActor* pActor, int32_t nPart) = 0;
    // The next request for the actor's bounding box recomputes it.
    virtual void ActorMarkBoxStale(CActor* pActor) = 0;
    // CActor::UpdateParts (notify, tick).
    virtual void ActorUpdateParts(CActor* pActor, bool bNotify, bool bTick) = 0;
    // CActor::AddPartChunk: the part's second scene chunk; -1 for none.
    virtual int32_t ActorAddPartChunk(CActor* pActor, int32_t nPart) = 0;
    // ---- what the camera and the off-screen pictures read of actors (main thread) ----
    // The user's own actor; null while there is none.
    virtual CActor* OwnerActor() = 0;
    // OwnerCreateActor: creates the own actor when it is missing; false when there is none after.
    virtual bool OwnerCreateActor() = 0;
    // False for an actor the port does not know (info untouched).
    virtual bool ActorSceneInfo(const CActor* pActor, CActorSceneInfo& info) = 0;
    // CActor::CalcFollowView of the own actor with the tracking view's height cap and the
    // camera offset (below 0: the actor's own): the tracking view's points; false without one.
    virtual bool OwnerFollowView(float fHeightCap, float fCameraOffset, CVector& vEye,
                                 CVector& vTarget, CVector& vUp) = 0;
    // CActor::PlaceFollowCamera of the own actor: the chase view's points behind it; false
    // without an own actor.
    virtual bool OwnerPlaceFollowCamera(bool bUpdate, CVector& vEye, CVector& vTarget,
                                        CVector& vUp) = 0;
    // CActor::UpdateEyeCamera of the own actor, applied to the renderer when asked.
    virtual void OwnerUpdateEyeCamera(bool bApply) = 0;

    // ---- what actor files and creation-info blocks need of an actor (main thread) ----
    // Act::BFAF: builds the actor's part graphics from its open actor file; false on failure.
    virtual bool ActorBuildFromActorFile(CActor* pActor, CStore& container) = 0;
    // CActor::IsFemale: the soul's gender test (false without soul or answer).
    virtual bool ActorIsFemale(CActor* pActor) = 0;
    // Gives the actor nCount cleared part graphics, replacing the ones it has.
    virtual void ActorNewPartGraphics(CActor* pActor, int32_t nCount) = 0;
    // Clears the graphics state flags that a build of the part graphics leaves set.
    virtual void ActorClearBuildFlags(CActor* pActor) = 0;
    // The description the actor was made from; null for none.
    virtual CActorDesc* ActorDescOf(CActor* pActor) = 0;
    // Marks the actor as being rebuilt (its parts are not drawn or moved meanwhile), or ends it.
    virtual void ActorSetRebuilding(CActor* pActor, bool bRebuilding) = 0;
    // CInstance::BuildFromTemplateText: the actor's instance from a template text without head
    // line; the actor's current template becomes the compiled text. False on failure.
    virtual bool ActorBuildFromTemplateText(CActor* pActor, const std::string& strText) = 0;
    // ---- what the posture and face editors change (main thread) ----
    // The actor's muscle state, valid while the actor lives and its template stays; null for
    // an actor without one.
    virtual CActorMuscles* ActorMuscles(CActor* pActor) = 0;
    // The actor's face data; null for an actor without a face.
    virtual const CActorFace* ActorFace(CActor* pActor) = 0;
    // Sets the actor's update mark and the program-wide actors-flagged state, so that the next
    // tick updates it after a posture was applied.
    virtual void ActorFlagUpdate(CActor* pActor) = 0;
    // The atom of the actor's current posture; 0 for none.
    virtual uint32_t ActorCurrentPosture(CActor* pActor) = 0;
    // CActor::SetCurrentPosture: a copy of the posture becomes the current one, the previous the
    // last.
    virtual void ActorSetCurrentPosture(CActor* pActor, const CPosture* pPosture) = 0;

    // Whether some actor was flagged for an update since the scene last cleared it at the
    // start of a frame step.
    virtual bool ActorsAreFlagged() = 0;
    virtual void ClearActorsFlagged() = 0;
    // ---- leaving and entering spaces ----
    // CScene::LeaveStudio: the actor studio's leave step.
    virtual void LeaveStudio() = 0;
    // OwnerTeleportTo: the own actor on the ground at (x, z), facing the direction.
    virtual void OwnerTeleportTo(float x, float z, float fHeight, float fDirection) = 0;
    // Every actor of the 32 slots: its balloon deleted, made invisible without drawing, and its
    // soul's method ActorVeltoAround called with FALSE where the soul's class has it.
    virtual void ActorsLeaveRoom() = 0;
    // Deletes every puppet of the puppet table and clears its slot.
    virtual void ClearPuppets() = 0;
    // DismissAllPuppets: at the end of a visit.
    virtual void DismissAllPuppets() = 0;
    // Puts down every thing the own actor carries and sets its opacity to 100.
    virtual void OwnerDropCarried() = 0;

    // ---- what the scene's picking, moves and steps read and do (main thread) ----
    // CActor::GetQualifiedName; empty for an actor the port does not know.
    virtual std::string ActorQualifiedName(const CActor* pActor) = 0;
    // The own actor's collision distance; 0 without one.
    virtual float OwnerCollisionDistance() = 0;
    // False for an actor the port does not know (state untouched).
    virtual bool ActorMoveState(CActor* pActor, CActorMoveState& state) = 0;
    virtual void ActorSetSupport(CActor* pActor, CPolyGroup* pSupport) = 0;
    // CActor::UpdateRegion: the actor's region found again; its region, -1 for none. Asked
    // from within the actor's tick, which holds the actor's lock.
    virtual int32_t ActorUpdateRegion(CActor* pActor) = 0;
    // Whether the own actor is alone in the space (no peers).
    virtual bool OwnerAlone() = 0;
    // ActorRayHitTest: whether another actor blocks the actor's move, with that actor, its part
    // and the point of contact.
    virtual bool ActorRayHitTest(CActor* pActor, const CVector& from, const CVector& to,
                                 CActor*& pBlocker, int32_t& nPart, CVector& point) = 0;
    // The own actor, each visitor's actor and each servant, in that order.
    virtual std::vector<CSceneActor> SceneActors() = 0;
    // The start of a step: the step time the actors read, and their changed state cleared.
    virtual void ActorsStepBegin(uint32_t nTickMs) = 0;
    // Act::UGD: rebuilds the actor's pending graphics.
    virtual void ActorRebuildGraphics(CActor* pActor) = 0;
    virtual void ActorUpdatePartBrightness(CActor* pActor) = 0;
    // The actor's parts handed to the bound renderer plug-in for the frame it is about to draw.
    virtual void ActorPartsToPlugin(CActor* pActor) = 0;
};

// The answers while the owner is not installed.
class CNullActorsPort : public IActorsPort {
public:
    std::vector<CSelfAction> SelfActions() override { return {}; }
    int32_t SoulQuery(uint32_t) override { return 0; }

    bool OwnerPlace(COwnerPlace&) override { return false; }
    int32_t OwnerFindRegion(int32_t) override { return -1; }
    void OwnerClearGroupLink() override {}
    void OwnerGoToEntry() override {}
    bool OwnerEyeCamera(COwnerEyeCamera&) override { return false; }
    int32_t PuppetSlotCount() override { return 0; }
    // The interval the program starts with.
    uint32_t MainTickInterval() override { return 40; }
    bool ActorValue(CActor*, CPoly&) override { return false; }
    bool IsOwnActor(const CActor*) override { return false; }
    bool ActorDrawState(const void*, CActorDrawState&) override { return false; }
    void DeleteActorBalloon(const void*) override {}
    std::vector<CActorBoxes> ActorBoxes(bool) override { return {}; }
    bool OfferItem(CActor*, const std::string&, CPoly&) override { return false; }
    bool IsServant(const CActor*) override { return false; }
    uint32_t DragToServantRoutine() override { return 0; }
    bool OwnerAttachedTo(const CPolyGroup*) override { return false; }
    void OwnerEndAttachment() override {}
    CPolyGroup* OwnerCarriedObject() override { return nullptr; }
    void OwnerClearCarriedObject() override {}
    void OwnerNotifyMoved(CPolyGroup*) override {}
    void OwnerNotifyRotated(CPolyGroup*) override {}
    void OwnerRunFurnInteraction(uint32_t, CPolyGroup*) override {}
    std::vector<CFurnAction> FurnActions() override { return {}; }
    bool LocalAddrText(std::string&) override { return false; }
    std::string CacheBuster() override { return {}; }
    int32_t RenderActorBalloons(bool, int32_t, int32_t) override { return 0; }
    void ReCreateActorBalloons() override {}
    int32_t DeleteActorBalloons() override { return 0; }
    bool PeerChangeApplied() override { return false; }
    std::shared_ptr<CActor> NewActor() override { return nullptr; }
    bool ActorSetTemplate(CActor*, uint32_t, std::shared_ptr<const CTemplate>) override {
        return false;
    }
    bool ActorBindSoul(CActor*, uint32_t) override { return false; }
    CActorJoints ActorJoints(CActor*) override { return {}; }

    std::optional<std::pair<std::string, std::string>> ActorChoiceDlg(const std::string&,
                                                                      const std::string&) override {
        return std::nullopt;
    }
    CUIActor OwnActor() override { return {}; }
    bool OwnerInteract(const CPoly&, const std::shared_ptr<void>&) override { return false; }
    void ActorInfoCard(const std::shared_ptr<void>&) override {}
    bool StudioOpen() override { return false; }
    void StudioDlg(EStudioDlg) override {}
    std::optional<std::string> SoulChoiceDlg() override { return std::nullopt; }
    void SetStudioSoul(const std::string&) override {}
    bool OwnerSetActorFile(const std::string&) override { return false; }
    bool OwnerSetActorDesc(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
    bool OwnerMakeActorDesc() override { return false; }
    void ActorResetScales(CActor*) override {}
    std::shared_ptr<CActor> CreateActorForDesc(CActorDesc*, const std::string&) override {
        return nullptr;
    }
    void SetPreviewActor(CActor*) override {}
    void SetFollowCamera(float, float) override {}
    std::string ActorSoulName(CActor*) override { return {}; }

    const CPoly* SoulOf(uint32_t) override { return nullptr; }
    const CPoly* OwnerSoul() override { return nullptr; }
    bool TemplateParentArrays(uint32_t, TemplateArrays&) override { return false; }
    const CPosture* PostureLookup(uint32_t) override { return nullptr; }
    void DropTemplate(uint32_t) override {}
    void DropPosture(uint32_t) override {}
    void DropAllTemplates() override {}
    void DropAllPostures() override {}
    void ProvideTemplate(uint32_t) override {}
    void ProvidePosture(uint32_t) override {}
    bool CompileTemplateForEditor(uint32_t, void*) override { return false; }
    bool CompilePostureForEditor(uint32_t, void*) override { return false; }
    bool StudioActorPresent() override { return false; }
    void StudioActorResetJoints() override {}
    bool StudioActorRefreshBox(CSrcEditBox&) override { return false; }
    bool StudioActorApplyPosture(uint32_t) override { return false; }
    bool StudioActorReplaceTemplate(uint32_t) override { return false; }
    double StudioActorReferenceHeight() override { return 0; }
    std::array<double, 2> StudioActorOrientation() override { return {}; }
    std::array<int, 2> StudioActorMeasuredParts() override { return {-1, -1}; }
    std::array<double, 3> StudioActorPartPosition(int) override { return {}; }
    void StudioActorMarkChanged() override {}
    bool StudioActorSoul(CPoly&, CScriptClass*&, CPoly*) override { return false; }
    void SyscallTSInit() override {}

    bool ActorPartPosition(void*, int32_t, CVector&) override { return false; }
    bool MeshArrays(void*, CMeshArrayView&) override { return false; }
    bool LoadVTGFile(const char*, CComponentImage&) override { return false; }
    bool ParseAssemblyHeader(CAssembly&, const char*) override { return false; }
    bool SubPartFromPackage(SubPartMesh&, const uint8_t*, size_t, size_t&) override {
        return false;
    }
    // No studio: no component file.
    bool GetTcfPath(const std::string&, std::string&) override { return false; }


    void ActorSetDesc(CActor*, CActorDesc*) override {}
    void ActorSetHouse(CActor*, uint32_t) override {}
    bool ActorBuildGraphics(CActor*, const std::string&) override { return false; }
    void ActorMoveTo(CActor*, const CVector&, bool, bool) override {}
    void ActorSetRotation(CActor*, float, float) override {}
    void ActorPlaceOnGround(CActor*, const CVector&, float, float, bool) override {}
    std::array<uint32_t, 2> ActorStateWords(CActor*) override { return {}; }
    void ActorSetStateWords(CActor*, std::array<uint32_t, 2>) override {}
    uint32_t ActorLanguage(CActor*) override { return 0; }
    void ActorSetLanguage(CActor*, uint32_t) override {}
    size_t ActorEncodeScales(CActor*, std::span<uint8_t>) override { return 0; }
    int32_t ActorApplyScales(CActor*, std::span<const uint8_t>) override { return 0; }
    bool ActorLiveState(CActor*, CActorLiveState&) override { return false; }
    void ActorSetVisible(CActor*, bool, bool) override {}
    void ActorMarkChanged(CActor*) override {}
    void ActorTick(CActor*) override {}
    void ActorSetIdentity(CActor*, bool, int32_t, uint32_t) override {}
    std::vector<uint32_t> HouseHandlers(int32_t) override { return {}; }

    std::span<ActorGD> ActorPartGraphics(CActor*) override { return {}; }
    CActorTemplates* ActorTemplates(CActor*) override { return nullptr; }
    std::span<std::array<CVector, 8>> ActorPartCorners(CActor*) override { return {}; }
    bool ActorPartMatrix(CActor*, int32_t, std::array<float, 12>&) override { return false; }
    void ActorUpdatePartCorners(CActor*, int32_t) override {}
    void ActorMarkBoxStale(CActor*) override {}
    void ActorUpdateParts(CActor*, bool, bool) override {}
    int32_t ActorAddPartChunk(CActor*, int32_t) override { return -1; }
    CActor* OwnerActor() override { return nullptr; }
    bool OwnerCreateActor() override { return false; }
    bool ActorSceneInfo(const CActor*, CActorSceneInfo&) override { return false; }
    bool OwnerFollowView(float, float, CVector&, CVector&, CVector&) override { return false; }
    bool OwnerPlaceFollowCamera(bool, CVector&, CVector&, CVector&) override { return false; }
    void OwnerUpdateEyeCamera(bool) override {}

    bool ActorBuildFromActorFile(CActor*, CStore&) override { return false; }
    bool ActorIsFemale(CActor*) override { return false; }
    void ActorNewPartGraphics(CActor*, int32_t) override {}
    void ActorClearBuildFlags(CActor*) override {}
    CActorDesc* ActorDescOf(CActor*) override { return nullptr; }
    void ActorSetRebuilding(CActor*, bool) override {}
    bool ActorBuildFromTemplateText(CActor*, const std::string&) override { return false; }
    CActorMuscles* ActorMuscles(CActor*) override { return nullptr; }
    const CActorFace* ActorFace(CActor*) override { return nullptr; }
    void ActorFlagUpdate(CActor*) override {}
    uint32_t ActorCurrentPosture(CActor*) override { return 0; }
    void ActorSetCurrentPosture(CActor*, const CPosture*) override {}

    bool ActorsAreFlagged() override { return false; }
    void ClearActorsFlagged() override {}
    void LeaveStudio() override {}
    void OwnerTeleportTo(float, float, float, float) override {}
    void ActorsLeaveRoom() override {}
    void ClearPuppets() override {}
    void DismissAllPuppets() override {}
    void OwnerDropCarried() override {}
    std::string ActorQualifiedName(const CActor*) override { return {}; }
    float OwnerCollisionDistance() override { return 0.0f; }
    bool ActorMoveState(CActor*, CActorMoveState&) override { return false; }
    void ActorSetSupport(CActor*, CPolyGroup*) override {}
    int32_t ActorUpdateRegion(CActor*) override { return -1; }
    bool OwnerAlone() override { return true; }
    bool ActorRayHitTest(CActor*, const CVector&, const CVector&, CActor*&, int32_t&,
                         CVector&) override {
        return false;
    }
    std::vector<CSceneActor> SceneActors() override { return {}; }
    void ActorsStepBegin(uint32_t) override {}
    void ActorRebuildGraphics(CActor*) override {}
    void ActorUpdatePartBrightness(CActor*) override {}
    void ActorPartsToPlugin(CActor*) override {}
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IActorsPort> InstallActorsPort(std::shared_ptr<IActorsPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IActorsPort> ActorsPort();
bool ActorsPortInstalled();
