/*
 * Stands in for the actors port in tests: a call from the code under test lands in an override,
 * which first notes its name and often some arguments in the shared recorder, then asks the
 * matching hook, and otherwise gives a fallback. The fallback is the base class's answer in many
 * members, and a fixed value or nothing more in others. A few members answer from plain data that
 * the test sets. Hooks are looked up at the moment of the call, so a test installs them before it
 * runs the code and may swap them between calls.
 */
#pragma once

// A recording fake of the actors port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ActorsPort.h"
#include "base/testing/CallRecorder.h"









#include <memory>
#include <optional>
#include <string>
#include <utility>






namespace basetest {

// Muscle state a fake keeps in place of an instance's arrays; ActorMuscles answers a view of it.
struct CActorMuscleStore {
    // The three vectors own the data and start empty. Nothing here ties their lengths together, so
    // a test that fills one must size the others to match what the code under test will index.
    std::vector<float> m_afValues;
    std::vector<uint8_t> m_abSet;
    std::vector<int32_t> m_abPartChanged;
    CActorMuscles m_view;
    // Assigns the view afresh on each call, so a test may refill or resize the vectors and the
    // next call shows them as they then are. The pointer leads into this store: it is the same
    // address every time, and it is good for as long as the store lives.
    CActorMuscles* View() {
        m_view = {m_afValues, m_abSet, m_abPartChanged};
        return &m_view;
    }
};

// Derives from the Null port, so that a port member without an override here keeps the Null
// answer. The overrides call that base by its qualified name, which bypasses virtual dispatch; an
// unqualified call would come back into the same override and recurse without end.
class CActorsPortFake : public CNullActorsPort {
public:
    // Out of line: the fake's table and members are compiled once, not in each test using it.
    CActorsPortFake();
    // The base destructor is virtual, so deleting the fake through a pointer to the port's base
    // runs this one and frees the hooks and the recorder with it.
    ~CActorsPortFake() override;
    // One recorder serves all the overrides that record, so calls to different members end up in
    // the same log. It is public because the test reads it directly.
    CCallRecorder m_rec;

    // An empty std::function tests as false, and calling it would throw std::bad_function_call.
    // That is why each override that has a hook tests it first, and why assigning nullptr to a
    // hook brings the fallback back.
    std::function<std::vector<CSelfAction>()> m_fnSelfActions;
    std::function<int32_t(uint32_t)> m_fnSoulQuery;

    std::vector<CSelfAction> SelfActions() override {
        m_rec.Record("SelfActions");
        // The fallback is written out as an empty list here instead of being asked from the base.
        // Both branches need the same type, hence the spelled-out vector.
        return m_fnSelfActions ? m_fnSelfActions() : std::vector<CSelfAction>{};
    }
    int32_t SoulQuery(uint32_t nAtom) override {
        // Recording comes before the hook in the overrides that do both. If a hook throws, or
        // itself calls back into the fake, the outer call has already been noted, ahead of the
        // ones it causes.
        m_rec.Record("SoulQuery", nAtom);
        return m_fnSoulQuery ? m_fnSoulQuery(nAtom) : 0;
    }






    // Hooks with a reference parameter have two ways to answer: they fill the referenced object
    // and return a bool. The override passes the caller's own object through, so what the hook
    // writes is what the caller sees.
    std::function<bool(COwnerPlace& place)> m_fnOwnerPlace;
    std::function<int32_t(int32_t nFlag)> m_fnOwnerFindRegion;
    std::function<bool(COwnerEyeCamera& camera)> m_fnOwnerEyeCamera;
    std::function<bool(CActor* pActor, CPoly& value)> m_fnActorValue;
    std::function<int32_t()> m_fnPuppetSlotCount;
    std::function<uint32_t()> m_fnMainTickInterval;
    std::function<bool(const CActor* pActor)> m_fnIsOwnActor;
    // The actor arrives as an untyped pointer, so a hook that wants to look into it must cast it
    // back to the type the caller passed. A hook that merely compares addresses needs no cast.
    std::function<bool(const void*, CActorDrawState&)> m_fnActorDrawState;
    std::function<void(const void*)> m_fnDeleteActorBalloon;
    // The hook gets three things to work with: the actor and the path as input, and result as the
    // place for its answer beside the returned bool.
    std::function<bool(CActor* pActor, const std::string& strPath, CPoly& result)> m_fnOfferItem;
    std::function<bool(const CActor* pActor)> m_fnIsServant;
    std::function<uint32_t()> m_fnDragToServantRoutine;
    std::function<bool(const CPolyGroup* pGroup)> m_fnOwnerAttachedTo;
    std::function<void()> m_fnOwnerEndAttachment;
    // The hook hands out a plain pointer and the fake takes no ownership of it, so the test must
    // keep the group alive for as long as the code under test may use it.
    std::function<CPolyGroup*()> m_fnOwnerCarriedObject;
    std::function<void()> m_fnOwnerClearCarriedObject;
    std::function<void(CPolyGroup* pGroup)> m_fnOwnerNotifyMoved;
    std::function<void(CPolyGroup* pGroup)> m_fnOwnerNotifyRotated;
    std::function<void(uint32_t nAction, CPolyGroup* pGroup)> m_fnOwnerRunFurnInteraction;
    std::function<std::vector<CFurnAction>()> m_fnFurnActions;
    std::function<bool(std::string& strAddress)> m_fnLocalAddrText;
    std::function<std::string()> m_fnCacheBuster;
    std::function<int32_t(bool bStudio, int32_t nForce, int32_t nClean)> m_fnRenderActorBalloons;
    std::function<int32_t()> m_fnDeleteActorBalloons;
    int32_t RenderActorBalloons(bool bStudio, int32_t nForce, int32_t nClean) override {
        // The flag is recorded as a number while the hook gets the bool itself.
        // RenderActorBalloons(true, 2, 0) is therefore recorded with the arguments 1, 2, 0, and a
        // test has to compare the first one with 1.
        m_rec.Record("RenderActorBalloons", bStudio ? 1 : 0, nForce, nClean);
        return m_fnRenderActorBalloons ? m_fnRenderActorBalloons(bStudio, nForce, nClean)
                                       : CNullActorsPort::RenderActorBalloons(bStudio, nForce,
                                                                              nClean);
    }
    // There is no hook and no call to the base: the record is the whole effect, so a test can
    // check that the call was made but cannot make it do anything.
    void ReCreateActorBalloons() override { m_rec.Record("ReCreateActorBalloons"); }
    int32_t DeleteActorBalloons() override {
        m_rec.Record("DeleteActorBalloons");
        return m_fnDeleteActorBalloons ? m_fnDeleteActorBalloons()
                                       : CNullActorsPort::DeleteActorBalloons();
    }
    std::function<bool()> m_fnPeerChangeApplied;
    // The hook returns a shared_ptr, so it decides on the ownership: it can make a new actor for
    // each call, or return a copy of a pointer the test holds and then inspect that same actor
    // afterwards.
    std::function<std::shared_ptr<CActor>()> m_fnNewActor;
    // The template is taken by value, so the hook owns a reference of its own and may store it
    // past the call without a further copy.
    std::function<bool(CActor* pActor, uint32_t nName, std::shared_ptr<const CTemplate> pTemplate)>
        m_fnActorSetTemplate;
    std::function<bool(CActor* pActor, uint32_t nSoul)> m_fnActorBindSoul;
    std::function<CActorJoints(CActor* pActor)> m_fnActorJoints;

    // Without a hook the base decides both the returned bool and what becomes of place; the fake
    // itself does not touch the object.
    bool OwnerPlace(COwnerPlace& place) override {
        m_rec.Record("OwnerPlace");
        return m_fnOwnerPlace ? m_fnOwnerPlace(place) : CNullActorsPort::OwnerPlace(place);
    }
    int32_t OwnerFindRegion(int32_t nFlag) override {
        m_rec.Record("OwnerFindRegion", nFlag);
        return m_fnOwnerFindRegion ? m_fnOwnerFindRegion(nFlag)
                                   : CNullActorsPort::OwnerFindRegion(nFlag);
    }
    std::function<void()> m_fnOwnerClearGroupLink;
    void OwnerClearGroupLink() override {
        m_rec.Record("OwnerClearGroupLink");
        // A void member written with a plain if does nothing further when the hook is empty; the
        // base's version is not called. The members written with a conditional expression, such as
        // DropTemplate, do go on to the base.
        if (m_fnOwnerClearGroupLink) m_fnOwnerClearGroupLink();
    }
    void OwnerGoToEntry() override { m_rec.Record("OwnerGoToEntry"); }
    bool OwnerEyeCamera(COwnerEyeCamera& camera) override {
        m_rec.Record("OwnerEyeCamera");
        return m_fnOwnerEyeCamera ? m_fnOwnerEyeCamera(camera)
                                  : CNullActorsPort::OwnerEyeCamera(camera);
    }
    int32_t PuppetSlotCount() override {
        m_rec.Record("PuppetSlotCount");
        return m_fnPuppetSlotCount ? m_fnPuppetSlotCount() : CNullActorsPort::PuppetSlotCount();
    }
    uint32_t MainTickInterval() override {
        m_rec.Record("MainTickInterval");
        return m_fnMainTickInterval ? m_fnMainTickInterval() : CNullActorsPort::MainTickInterval();
    }
    bool ActorValue(CActor* pActor, CPoly& value) override {
        // The name alone is recorded, not the actor. A test that has to know which actor was asked
        // about must set the hook and look at pActor there.
        m_rec.Record("ActorValue");
        return m_fnActorValue ? m_fnActorValue(pActor, value)
                              : CNullActorsPort::ActorValue(pActor, value);
    }
    bool ActorDrawState(const void* pActor, CActorDrawState& state) override {
        m_rec.Record("ActorDrawState");
        return m_fnActorDrawState ? m_fnActorDrawState(pActor, state)
                                  : CNullActorsPort::ActorDrawState(pActor, state);
    }
    std::function<std::vector<CActorBoxes>(bool)> m_fnActorBoxes;
    std::vector<CActorBoxes> ActorBoxes(bool bWithOwner) override {
        // Recorded as 1 or 0, as in RenderActorBalloons, while the hook gets the bool.
        // ActorBoxes(false) leaves a record with the argument 0.
        m_rec.Record("ActorBoxes", bWithOwner ? 1 : 0);
        return m_fnActorBoxes ? m_fnActorBoxes(bWithOwner)
                              : CNullActorsPort::ActorBoxes(bWithOwner);
    }
    void DeleteActorBalloon(const void* pActor) override {
        m_rec.Record("DeleteActorBalloon");
        // The actor is not part of the record, so the hook is the place to learn which balloon was
        // to go. With no hook the call ends here.
        if (m_fnDeleteActorBalloon) m_fnDeleteActorBalloon(pActor);
    }
    bool IsOwnActor(const CActor* pActor) override {
        m_rec.Record("IsOwnActor");
        return m_fnIsOwnActor ? m_fnIsOwnActor(pActor) : CNullActorsPort::IsOwnActor(pActor);
    }
    bool OfferItem(CActor* pActor, const std::string& strPath, CPoly& result) override {
        // The path goes into the record; the actor and the result object go to the hook or the
        // base alone. Two offers of the same path to different actors thus leave equal records.
        m_rec.Record("OfferItem", strPath);
        return m_fnOfferItem ? m_fnOfferItem(pActor, strPath, result)
                             : CNullActorsPort::OfferItem(pActor, strPath, result);
    }
    bool IsServant(const CActor* pActor) override {
        m_rec.Record("IsServant");
        return m_fnIsServant ? m_fnIsServant(pActor) : CNullActorsPort::IsServant(pActor);
    }
    uint32_t DragToServantRoutine() override {
        m_rec.Record("DragToServantRoutine");
        return m_fnDragToServantRoutine ? m_fnDragToServantRoutine()
                                        : CNullActorsPort::DragToServantRoutine();
    }
    // The group is passed on without being dereferenced here, so a test may use the address of any
    // group it owns, or null if its hook copes with that.
    bool OwnerAttachedTo(const CPolyGroup* pGroup) override {
        m_rec.Record("OwnerAttachedTo");
        return m_fnOwnerAttachedTo ? m_fnOwnerAttachedTo(pGroup)
                                   : CNullActorsPort::OwnerAttachedTo(pGroup);
    }
    void OwnerEndAttachment() override {
        m_rec.Record("OwnerEndAttachment");
        if (m_fnOwnerEndAttachment) m_fnOwnerEndAttachment();
    }
    CPolyGroup* OwnerCarriedObject() override {
        m_rec.Record("OwnerCarriedObject");
        return m_fnOwnerCarriedObject ? m_fnOwnerCarriedObject()
                                      : CNullActorsPort::OwnerCarriedObject();
    }
    void OwnerClearCarriedObject() override {
        m_rec.Record("OwnerClearCarriedObject");
        if (m_fnOwnerClearCarriedObject) m_fnOwnerClearCarriedObject();
    }
    void OwnerNotifyMoved(CPolyGroup* pGroup) override {
        m_rec.Record("OwnerNotifyMoved");
        if (m_fnOwnerNotifyMoved) m_fnOwnerNotifyMoved(pGroup);
    }
    void OwnerNotifyRotated(CPolyGroup* pGroup) override {
        m_rec.Record("OwnerNotifyRotated");
        if (m_fnOwnerNotifyRotated) m_fnOwnerNotifyRotated(pGroup);
    }
    void OwnerRunFurnInteraction(uint32_t nAction, CPolyGroup* pGroup) override {
        // The action number is recorded but the group is not, so two runs of the same action on
        // different groups can be told apart through the hook only.
        m_rec.Record("OwnerRunFurnInteraction", nAction);
        if (m_fnOwnerRunFurnInteraction) m_fnOwnerRunFurnInteraction(nAction, pGroup);
    }
    std::vector<CFurnAction> FurnActions() override {
        m_rec.Record("FurnActions");
        return m_fnFurnActions ? m_fnFurnActions() : CNullActorsPort::FurnActions();
    }
    // The text comes back through strAddress and the bool says how the call went. A hook has to
    // set both, since the override adds nothing to either.
    bool LocalAddrText(std::string& strAddress) override {
        m_rec.Record("LocalAddrText");
        return m_fnLocalAddrText ? m_fnLocalAddrText(strAddress)
                                 : CNullActorsPort::LocalAddrText(strAddress);
    }
    std::string CacheBuster() override {
        m_rec.Record("CacheBuster");
        return m_fnCacheBuster ? m_fnCacheBuster() : CNullActorsPort::CacheBuster();
    }
    bool PeerChangeApplied() override {
        m_rec.Record("PeerChangeApplied");
        return m_fnPeerChangeApplied ? m_fnPeerChangeApplied()
                                     : CNullActorsPort::PeerChangeApplied();
    }
    std::shared_ptr<CActor> NewActor() override {
        m_rec.Record("NewActor");
        return m_fnNewActor ? m_fnNewActor() : CNullActorsPort::NewActor();
    }
    bool ActorSetTemplate(CActor* pActor, uint32_t nName,
                          std::shared_ptr<const CTemplate> pTemplate) override {
        // Reads nName only. The template pointer is still untouched at this point and is handed on
        // in the return statement below.
        m_rec.Record("ActorSetTemplate", nName);
        // std::move stands in both branches, but a conditional expression evaluates just one of
        // them, so the pointer is moved once. Moving hands the caller's reference on without
        // raising the count; after that pTemplate is empty and must not be used.
        return m_fnActorSetTemplate
                   ? m_fnActorSetTemplate(pActor, nName, std::move(pTemplate))
                   : CNullActorsPort::ActorSetTemplate(pActor, nName, std::move(pTemplate));
    }
    bool ActorBindSoul(CActor* pActor, uint32_t nSoul) override {
        m_rec.Record("ActorBindSoul", nSoul);
        return m_fnActorBindSoul ? m_fnActorBindSoul(pActor, nSoul)
                                 : CNullActorsPort::ActorBindSoul(pActor, nSoul);
    }
    // The joints are returned by value, so the hook may build them on its own stack and need not
    // keep them after the call.
    CActorJoints ActorJoints(CActor* pActor) override {
        m_rec.Record("ActorJoints");
        return m_fnActorJoints ? m_fnActorJoints(pActor) : CNullActorsPort::ActorJoints(pActor);
    }


    // An empty optional is an answer of its own and differs from a pair of two empty strings. A
    // test that wants to cover both cases needs a hook for each.
    std::function<std::optional<std::pair<std::string, std::string>>(const std::string&,
                                                                     const std::string&)>
        m_fnActorChoiceDlg;
    std::function<CUIActor()> m_fnOwnActor;
    // The actor comes as shared_ptr<void>, which has lost its type: a hook needs
    // std::static_pointer_cast to get at it. It is passed by const reference, so a hook that wants
    // to keep the actor alive past the call must copy the pointer.
    std::function<bool(const CPoly&, const std::shared_ptr<void>&)> m_fnOwnerInteract;
    std::function<void(const std::shared_ptr<void>&)> m_fnActorInfoCard;
    std::function<bool()> m_fnStudioOpen;
    std::function<void(EStudioDlg)> m_fnStudioDlg;
    std::function<std::optional<std::string>()> m_fnSoulChoiceDlg;
    std::function<void(const std::string&)> m_fnSetStudioSoul;

    std::optional<std::pair<std::string, std::string>> ActorChoiceDlg(
        const std::string& strTemplate, const std::string& strOutfit) override {
        // Both input strings are recorded, in the order of the parameters. The pair that is chosen
        // is not, because the record is made before there is an answer.
        m_rec.Record("ActorChoiceDlg", strTemplate, strOutfit);
        return m_fnActorChoiceDlg ? m_fnActorChoiceDlg(strTemplate, strOutfit)
                                  : CNullActorsPort::ActorChoiceDlg(strTemplate, strOutfit);
    }
    CUIActor OwnActor() override {
        m_rec.Record("OwnActor");
        return m_fnOwnActor ? m_fnOwnActor() : CNullActorsPort::OwnActor();
    }
    bool OwnerInteract(const CPoly& interact, const std::shared_ptr<void>& pActor) override {
        m_rec.Record("OwnerInteract");
        return m_fnOwnerInteract ? m_fnOwnerInteract(interact, pActor)
                                 : CNullActorsPort::OwnerInteract(interact, pActor);
    }
    void ActorInfoCard(const std::shared_ptr<void>& pActor) override {
        m_rec.Record("ActorInfoCard");
        if (m_fnActorInfoCard) m_fnActorInfoCard(pActor);
    }
    bool StudioOpen() override {
        m_rec.Record("StudioOpen");
        return m_fnStudioOpen ? m_fnStudioOpen() : CNullActorsPort::StudioOpen();
    }
    void StudioDlg(EStudioDlg dlg) override {
        // The enumerator is cast to int for the recorder, so a test compares the record with
        // int(value) of the enumerator it expects. The hook gets the enumerator itself.
        m_rec.Record("StudioDlg", int(dlg));
        if (m_fnStudioDlg) m_fnStudioDlg(dlg);
    }
    std::optional<std::string> SoulChoiceDlg() override {
        m_rec.Record("SoulChoiceDlg");
        return m_fnSoulChoiceDlg ? m_fnSoulChoiceDlg() : CNullActorsPort::SoulChoiceDlg();
    }
    void SetStudioSoul(const std::string& strSoul) override {
        m_rec.Record("SetStudioSoul", strSoul);
        if (m_fnSetStudioSoul) m_fnSetStudioSoul(strSoul);
    }
    std::function<bool(const std::string&)> m_fnOwnerSetActorFile;
    bool OwnerSetActorFile(const std::string& strPath) override {
        m_rec.Record("OwnerSetActorFile", strPath);
        // Without a hook this answers true and does not ask the base, so code that goes on only
        // after success can run through with no set-up. To test the failing path a hook must
        // return false.
        return m_fnOwnerSetActorFile ? m_fnOwnerSetActorFile(strPath) : true;
    }
    std::function<bool()> m_fnOwnerMakeActorDesc;
    bool OwnerMakeActorDesc() override {
        m_rec.Record("OwnerMakeActorDesc");
        return m_fnOwnerMakeActorDesc ? m_fnOwnerMakeActorDesc() : true;
    }
    std::function<bool(const std::string&, const std::string&, const std::string&)>
        m_fnOwnerSetActorDesc;
    // All three strings are recorded in the order template, outfit, soul. As with
    // OwnerSetActorFile, the call succeeds unless a hook says otherwise, and the strings are kept
    // nowhere but in the record.
    bool OwnerSetActorDesc(const std::string& strTemplate, const std::string& strOutfit,
                           const std::string& strSoul) override {
        m_rec.Record("OwnerSetActorDesc", strTemplate, strOutfit, strSoul);
        return m_fnOwnerSetActorDesc ? m_fnOwnerSetActorDesc(strTemplate, strOutfit, strSoul)
                                     : true;
    }
    void ActorResetScales(CActor*) override { m_rec.Record("ActorResetScales"); }
    std::function<std::shared_ptr<CActor>(CActorDesc*, const std::string&)>
        m_fnCreateActorForDesc;
    std::shared_ptr<CActor> CreateActorForDesc(CActorDesc* pDesc,
                                               const std::string& strName) override {
        m_rec.Record("CreateActorForDesc", strName);
        // Null stands when no hook is set, so a test whose code needs an actor must supply one
        // here, even though the owner's description calls above succeed by default. The
        // description pointer reaches the hook but not the record.
        return m_fnCreateActorForDesc ? m_fnCreateActorForDesc(pDesc, strName) : nullptr;
    }
    // The pointer from the latest SetPreviewActor call, for the test to compare with. It does not
    // own the actor and is not dereferenced here, so it may outlive what it points to.
    CActor* m_pPreviewActor = nullptr;
    void SetPreviewActor(CActor* pActor) override {
        // Records whether there was an actor, not its address, which would differ from run to run.
        // SetPreviewActor(nullptr) records false and sets the member back to null.
        m_rec.Record("SetPreviewActor", pActor != nullptr);
        m_pPreviewActor = pActor;
    }
    // Records both values and stops there: no hook, no call to the base, and neither value is kept
    // in a member.
    void SetFollowCamera(float fHeadingOffset, float fSetting) override {
        m_rec.Record("SetFollowCamera", fHeadingOffset, fSetting);
    }
    std::function<std::string(CActor*)> m_fnActorSoulName;
    std::string ActorSoulName(CActor* pActor) override {
        m_rec.Record("ActorSoulName");
        // An empty string stands when no hook is set, so an actor without a scripted name looks
        // the same as one whose hook returns an empty name.
        return m_fnActorSoulName ? m_fnActorSoulName(pActor) : std::string();
    }


    // The hook returns a pointer that goes straight to the caller. It must point to something that
    // outlives the caller's use, such as a member of the test, and not to a local of the hook.
    std::function<const CPoly*(uint32_t)> m_fnSoulOf;
    std::function<const CPoly*()> m_fnOwnerSoul;
    // The hook writes the arrays into the caller's object and returns whether there were any to
    // give; the atom tells it which template is meant.
    std::function<bool(uint32_t, TemplateArrays&)> m_fnTemplateParentArrays;
    std::function<const CPosture*(uint32_t)> m_fnPostureLookup;
    std::function<void(uint32_t)> m_fnDropTemplate;
    std::function<void(uint32_t)> m_fnDropPosture;
    std::function<void()> m_fnDropAllTemplates;
    std::function<void()> m_fnDropAllPostures;
    std::function<void(uint32_t)> m_fnProvideTemplate;
    std::function<void(uint32_t)> m_fnProvidePosture;
    std::function<bool(uint32_t, void*)> m_fnCompileTemplateForEditor;
    std::function<bool(uint32_t, void*)> m_fnCompilePostureForEditor;
    std::function<bool()> m_fnStudioActorPresent;
    std::function<void()> m_fnStudioActorResetJoints;
    std::function<bool(CSrcEditBox&)> m_fnStudioActorRefreshBox;
    std::function<bool(uint32_t)> m_fnStudioActorApplyPosture;
    std::function<bool(uint32_t)> m_fnStudioActorReplaceTemplate;
    std::function<double()> m_fnStudioActorReferenceHeight;
    // The fixed-size arrays are returned by value, so a hook can write its numbers in place, as in
    // return {0.5, 1.0}, and the caller gets a copy that depends on nothing in the test.
    std::function<std::array<double, 2>()> m_fnStudioActorOrientation;
    std::function<std::array<int, 2>()> m_fnStudioActorMeasuredParts;
    std::function<std::array<double, 3>(int)> m_fnStudioActorPartPosition;
    std::function<void()> m_fnStudioActorMarkChanged;
    // The class comes as a reference to a pointer, so the hook can set the caller's pointer
    // itself. The last parameter is a plain pointer that is handed on unchecked; a hook that
    // writes through it has to deal with null first.
    std::function<bool(CPoly&, CScriptClass*&, CPoly*)> m_fnStudioActorSoul;
    const CPoly* SoulOf(uint32_t nActorHandle) override {
        m_rec.Record("SoulOf", nActorHandle);
        return m_fnSoulOf ? m_fnSoulOf(nActorHandle) : CNullActorsPort::SoulOf(nActorHandle);
    }
    const CPoly* OwnerSoul() override {
        m_rec.Record("OwnerSoul");
        return m_fnOwnerSoul ? m_fnOwnerSoul() : CNullActorsPort::OwnerSoul();
    }
    bool TemplateParentArrays(uint32_t nAtom, TemplateArrays& out) override {
        m_rec.Record("TemplateParentArrays", nAtom);
        return m_fnTemplateParentArrays ? m_fnTemplateParentArrays(nAtom, out)
                                        : CNullActorsPort::TemplateParentArrays(nAtom, out);
    }
    const CPosture* PostureLookup(uint32_t nAtom) override {
        m_rec.Record("PostureLookup", nAtom);
        return m_fnPostureLookup ? m_fnPostureLookup(nAtom) : CNullActorsPort::PostureLookup(nAtom);
    }
    void DropTemplate(uint32_t nAtom) override {
        m_rec.Record("DropTemplate", nAtom);
        // Both branches are void, which a conditional expression allows. With no hook the call
        // goes on to the base, unlike the void members written with a plain if.
        m_fnDropTemplate ? m_fnDropTemplate(nAtom) : CNullActorsPort::DropTemplate(nAtom);
    }
    void DropPosture(uint32_t nAtom) override {
        m_rec.Record("DropPosture", nAtom);
        m_fnDropPosture ? m_fnDropPosture(nAtom) : CNullActorsPort::DropPosture(nAtom);
    }
    void DropAllTemplates() override {
        m_rec.Record("DropAllTemplates");
        // This has a hook and a record of its own: dropping all templates is not turned into
        // single DropTemplate calls, so a test that counts those will not see this one among them.
        m_fnDropAllTemplates ? m_fnDropAllTemplates() : CNullActorsPort::DropAllTemplates();
    }
    void DropAllPostures() override {
        m_rec.Record("DropAllPostures");
        m_fnDropAllPostures ? m_fnDropAllPostures() : CNullActorsPort::DropAllPostures();
    }
    void ProvideTemplate(uint32_t nAtom) override {
        m_rec.Record("ProvideTemplate", nAtom);
        // Nothing is returned, so a hook that provides a template has to leave it where the code
        // under test will look for it, for example in data that the hook for PostureLookup or
        // TemplateParentArrays reads in the same test.
        m_fnProvideTemplate ? m_fnProvideTemplate(nAtom) : CNullActorsPort::ProvideTemplate(nAtom);
    }
    void ProvidePosture(uint32_t nAtom) override {
        m_rec.Record("ProvidePosture", nAtom);
        m_fnProvidePosture ? m_fnProvidePosture(nAtom) : CNullActorsPort::ProvidePosture(nAtom);
    }
    // The editor is an untyped pointer that goes to the hook as it came; a hook has to cast it to
    // the type the caller used. The record holds the atom alone.
    bool CompileTemplateForEditor(uint32_t nAtom, void* pEditor) override {
        m_rec.Record("CompileTemplateForEditor", nAtom);
        return m_fnCompileTemplateForEditor
                   ? m_fnCompileTemplateForEditor(nAtom, pEditor)
                   : CNullActorsPort::CompileTemplateForEditor(nAtom, pEditor);
    }
    bool CompilePostureForEditor(uint32_t nAtom, void* pEditor) override {
        m_rec.Record("CompilePostureForEditor", nAtom);
        return m_fnCompilePostureForEditor
                   ? m_fnCompilePostureForEditor(nAtom, pEditor)
                   : CNullActorsPort::CompilePostureForEditor(nAtom, pEditor);
    }
    bool StudioActorPresent() override {
        m_rec.Record("StudioActorPresent");
        return m_fnStudioActorPresent ? m_fnStudioActorPresent()
                                      : CNullActorsPort::StudioActorPresent();
    }
    void StudioActorResetJoints() override {
        m_rec.Record("StudioActorResetJoints");
        m_fnStudioActorResetJoints ? m_fnStudioActorResetJoints()
                                   : CNullActorsPort::StudioActorResetJoints();
    }
    // The box is the caller's own object and is filled in place by the hook or the base. The
    // record does not hold its contents.
    bool StudioActorRefreshBox(CSrcEditBox& box) override {
        m_rec.Record("StudioActorRefreshBox");
        return m_fnStudioActorRefreshBox ? m_fnStudioActorRefreshBox(box)
                                         : CNullActorsPort::StudioActorRefreshBox(box);
    }
    bool StudioActorApplyPosture(uint32_t nPosture) override {
        m_rec.Record("StudioActorApplyPosture", nPosture);
        return m_fnStudioActorApplyPosture ? m_fnStudioActorApplyPosture(nPosture)
                                           : CNullActorsPort::StudioActorApplyPosture(nPosture);
    }
    bool StudioActorReplaceTemplate(uint32_t nTemplate) override {
        m_rec.Record("StudioActorReplaceTemplate", nTemplate);
        return m_fnStudioActorReplaceTemplate
                   ? m_fnStudioActorReplaceTemplate(nTemplate)
                   : CNullActorsPort::StudioActorReplaceTemplate(nTemplate);
    }
    double StudioActorReferenceHeight() override {
        m_rec.Record("StudioActorReferenceHeight");
        return m_fnStudioActorReferenceHeight ? m_fnStudioActorReferenceHeight()
                                              : CNullActorsPort::StudioActorReferenceHeight();
    }
    std::array<double, 2> StudioActorOrientation() override {
        m_rec.Record("StudioActorOrientation");
        return m_fnStudioActorOrientation ? m_fnStudioActorOrientation()
                                          : CNullActorsPort::StudioActorOrientation();
    }
    std::array<int, 2> StudioActorMeasuredParts() override {
        m_rec.Record("StudioActorMeasuredParts");
        return m_fnStudioActorMeasuredParts ? m_fnStudioActorMeasuredParts()
                                            : CNullActorsPort::StudioActorMeasuredParts();
    }
    // The part number is recorded and passed on, so one hook can serve several parts by choosing
    // on nPart. The range is not checked here; a hook that indexes an array with it must do so
    // itself.
    std::array<double, 3> StudioActorPartPosition(int nPart) override {
        m_rec.Record("StudioActorPartPosition", nPart);
        return m_fnStudioActorPartPosition ? m_fnStudioActorPartPosition(nPart)
                                           : CNullActorsPort::StudioActorPartPosition(nPart);
    }
    void StudioActorMarkChanged() override {
        m_rec.Record("StudioActorMarkChanged");
        m_fnStudioActorMarkChanged ? m_fnStudioActorMarkChanged()
                                   : CNullActorsPort::StudioActorMarkChanged();
    }
    bool StudioActorSoul(CPoly& soul, CScriptClass*& pClass, CPoly* pBlock) override {
        m_rec.Record("StudioActorSoul");
        return m_fnStudioActorSoul ? m_fnStudioActorSoul(soul, pClass, pBlock)
                                   : CNullActorsPort::StudioActorSoul(soul, pClass, pBlock);
    }
    std::function<void()> m_fnSyscallTSInit;
    void SyscallTSInit() override {
        m_rec.Record("SyscallTSInit");
        m_fnSyscallTSInit ? m_fnSyscallTSInit() : CNullActorsPort::SyscallTSInit();
    }


    std::function<bool(void* pActor, int32_t nPart, CVector& position)> m_fnActorPartPosition;
    std::function<bool(void* pMesh, CMeshArrayView& view)> m_fnMeshArrays;
    std::function<bool(const char* pszPath, CComponentImage& image)> m_fnLoadVTGFile;
    std::function<bool(CAssembly& assembly, const char* pszText)> m_fnParseAssemblyHeader;
    // The bytes come as a pointer and a length, and nUsed is an output: the hook reports there how
    // many of the nLength bytes it took, since a caller may go on reading from that place.
    std::function<bool(SubPartMesh& part, const uint8_t* pData, size_t nLength, size_t& nUsed)>
        m_fnSubPartFromPackage;
    std::function<bool(const std::string& strName, std::string& strPath)> m_fnGetTcfPath;
    bool ActorPartPosition(void* pActor, int32_t nPart, CVector& position) override {
        m_rec.Record("ActorPartPosition", nPart);
        return m_fnActorPartPosition ? m_fnActorPartPosition(pActor, nPart, position)
                                     : CNullActorsPort::ActorPartPosition(pActor, nPart, position);
    }
    bool MeshArrays(void* pMesh, CMeshArrayView& view) override {
        m_rec.Record("MeshArrays");
        return m_fnMeshArrays ? m_fnMeshArrays(pMesh, view)
                              : CNullActorsPort::MeshArrays(pMesh, view);
    }
    bool LoadVTGFile(const char* pszPath, CComponentImage& image) override {
        // The path is a plain C string and may be null, so it goes through OrNull on its way to
        // the recorder. The hook and the base get the pointer itself, null included.
        m_rec.Record("LoadVTGFile", OrNull(pszPath));
        return m_fnLoadVTGFile ? m_fnLoadVTGFile(pszPath, image)
                               : CNullActorsPort::LoadVTGFile(pszPath, image);
    }
    bool ParseAssemblyHeader(CAssembly& assembly, const char* pszText) override {
        // The text is left out of the record, so a test that cares about it must set the hook and
        // read pszText there.
        m_rec.Record("ParseAssemblyHeader");
        return m_fnParseAssemblyHeader ? m_fnParseAssemblyHeader(assembly, pszText)
                                       : CNullActorsPort::ParseAssemblyHeader(assembly, pszText);
    }
    bool SubPartFromPackage(SubPartMesh& part, const uint8_t* pData, size_t nLength,
                            size_t& nUsed) override {
        // Records the length but not the bytes, and not nUsed, which has no answer yet. A package
        // of 40 bytes is recorded with the argument 40.
        m_rec.Record("SubPartFromPackage", nLength);
        return m_fnSubPartFromPackage
                   ? m_fnSubPartFromPackage(part, pData, nLength, nUsed)
                   : CNullActorsPort::SubPartFromPackage(part, pData, nLength, nUsed);
    }
    bool GetTcfPath(const std::string& strName, std::string& strPath) override {
        m_rec.Record("GetTcfPath", strName);
        return m_fnGetTcfPath ? m_fnGetTcfPath(strName, strPath)
                              : CNullActorsPort::GetTcfPath(strName, strPath);
    }


    // What actor descriptions do with actors.
    std::function<bool(CActor*, const std::string&)> m_fnActorBuildGraphics;
    // The state is filled through the reference; the returned bool tells the caller whether to use
    // it.
    std::function<bool(CActor*, CActorLiveState&)> m_fnActorLiveState;
    std::function<std::vector<uint32_t>(int32_t)> m_fnHouseHandlers;

    // Both pointers are unnamed because they are dropped. The fake does not connect the two, so
    // ActorDescOf will not answer with this description unless its hook does.
    void ActorSetDesc(CActor*, CActorDesc*) override { m_rec.Record("ActorSetDesc"); }
    void ActorSetHouse(CActor*, uint32_t nHouse) override { m_rec.Record("ActorSetHouse", nHouse); }
    bool ActorBuildGraphics(CActor* pActor, const std::string& strOutfit) override {
        m_rec.Record("ActorBuildGraphics", strOutfit);
        // Without a hook the build fails, the reverse of OwnerSetActorDesc, which succeeds. A test
        // of the path after a successful build has to return true from a hook.
        return m_fnActorBuildGraphics ? m_fnActorBuildGraphics(pActor, strOutfit) : false;
    }
    void ActorMoveTo(CActor*, const CVector& pos, bool bUpdate, bool bStart) override {
        // The vector is recorded as three separate numbers, followed by the two flags. Moving to
        // (1, 2, 3) with bUpdate true and bStart false gives the arguments 1, 2, 3, true, false.
        m_rec.Record("ActorMoveTo", pos.x, pos.y, pos.z, bUpdate, bStart);
    }
    void ActorSetRotation(CActor*, float fRotX, float fRotY) override {
        m_rec.Record("ActorSetRotation", fRotX, fRotY);
    }
    void ActorPlaceOnGround(CActor*, const CVector& pos, float fRotX, float fRotY,
                            bool bUpdate) override {
        // Six arguments in all: the position as three numbers, then the two rotations and the
        // flag. Nothing is computed from them, so the recorded position is the one the caller
        // gave.
        m_rec.Record("ActorPlaceOnGround", pos.x, pos.y, pos.z, fRotX, fRotY, bUpdate);
    }
    std::array<uint32_t, 2> ActorStateWords(CActor*) override {
        m_rec.Record("ActorStateWords");
        // Empty braces set both words to 0. The answer does not depend on ActorSetStateWords:
        // after setting {5, 6} this still returns {0, 0}, and the 5 and 6 are found in the record.
        return {};
    }
    void ActorSetStateWords(CActor*, std::array<uint32_t, 2> words) override {
        m_rec.Record("ActorSetStateWords", words[0], words[1]);
    }
    uint32_t ActorLanguage(CActor*) override {
        m_rec.Record("ActorLanguage");
        // A fixed 0, whatever ActorSetLanguage was given before; that value is found in the record
        // alone.
        return 0;
    }
    void ActorSetLanguage(CActor*, uint32_t nAtom) override {
        m_rec.Record("ActorSetLanguage", nAtom);
    }
    // Leaves the buffer untouched and reports 0 bytes, so a caller that trims its buffer to the
    // returned size ends up with an empty one.
    size_t ActorEncodeScales(CActor*, std::span<uint8_t>) override {
        m_rec.Record("ActorEncodeScales");
        return 0;
    }
    int32_t ActorApplyScales(CActor*, std::span<const uint8_t> bytes) override {
        // Records how many bytes there were, not which. A span of 12 bytes gives the argument 12,
        // and an empty one gives 0.
        m_rec.Record("ActorApplyScales", bytes.size());
        return 0;
    }
    bool ActorLiveState(CActor* pActor, CActorLiveState& state) override {
        m_rec.Record("ActorLiveState");
        // With no hook the answer is false and state keeps what the caller had in it.
        return m_fnActorLiveState ? m_fnActorLiveState(pActor, state) : false;
    }
    void ActorSetVisible(CActor*, bool bVisible, bool bUpdate) override {
        m_rec.Record("ActorSetVisible", bVisible, bUpdate);
    }
    void ActorMarkChanged(CActor*) override { m_rec.Record("ActorMarkChanged"); }
    void ActorTick(CActor*) override { m_rec.Record("ActorTick"); }
    void ActorSetIdentity(CActor*, bool bIgnored, int32_t nTalkColor,
                          uint32_t dwIPAddr) override {
        // The three values are recorded as they are, with the address as a plain 32-bit number and
        // not as text.
        m_rec.Record("ActorSetIdentity", bIgnored, nTalkColor, dwIPAddr);
    }
    std::vector<uint32_t> HouseHandlers(int32_t nEvent) override {
        m_rec.Record("HouseHandlers", nEvent);
        // No hook means no handlers: the caller gets an empty list and a loop over it does
        // nothing. A hook can choose its list by nEvent.
        return m_fnHouseHandlers ? m_fnHouseHandlers(nEvent) : std::vector<uint32_t>{};
    }

    // A span owns nothing. The storage behind it must belong to the test and must not move, for
    // instance by growing a vector, while the code under test holds the span. Writes through it
    // land in the test's data, where they can be checked afterwards.
    std::function<std::span<ActorGD>(CActor*)> m_fnActorPartGraphics;
    std::function<CActorTemplates*(CActor*)> m_fnActorTemplates;
    // One element for each part, with eight points in each, so corner 3 of part 2 is found at
    // [2][3]. The lifetime rule is the same as for the part graphics.
    std::function<std::span<std::array<CVector, 8>>(CActor*)> m_fnActorPartCorners;
    // The matrix is an output of twelve floats in the caller's own array; the returned bool tells
    // whether it was filled.
    std::function<bool(CActor*, int32_t, std::array<float, 12>&)> m_fnActorPartMatrix;
    std::function<int32_t(CActor*, int32_t)> m_fnActorAddPartChunk;

    std::span<ActorGD> ActorPartGraphics(CActor* pActor) override {
        m_rec.Record("ActorPartGraphics");
        return m_fnActorPartGraphics ? m_fnActorPartGraphics(pActor)
                                     : CNullActorsPort::ActorPartGraphics(pActor);
    }
    CActorTemplates* ActorTemplates(CActor* pActor) override {
        m_rec.Record("ActorTemplates");
        return m_fnActorTemplates ? m_fnActorTemplates(pActor)
                                  : CNullActorsPort::ActorTemplates(pActor);
    }
    std::span<std::array<CVector, 8>> ActorPartCorners(CActor* pActor) override {
        m_rec.Record("ActorPartCorners");
        return m_fnActorPartCorners ? m_fnActorPartCorners(pActor)
                                    : CNullActorsPort::ActorPartCorners(pActor);
    }
    bool ActorPartMatrix(CActor* pActor, int32_t nPart, std::array<float, 12>& m) override {
        m_rec.Record("ActorPartMatrix", nPart);
        return m_fnActorPartMatrix ? m_fnActorPartMatrix(pActor, nPart, m)
                                   : CNullActorsPort::ActorPartMatrix(pActor, nPart, m);
    }
    void ActorUpdatePartCorners(CActor*, int32_t nPart) override {
        // Records the part but recomputes nothing, so the corners that the ActorPartCorners hook
        // gives out stay as the test left them.
        m_rec.Record("ActorUpdatePartCorners", nPart);
    }
    void ActorMarkBoxStale(CActor*) override { m_rec.Record("ActorMarkBoxStale"); }
    void ActorUpdateParts(CActor*, bool bNotify, bool bTick) override {
        m_rec.Record("ActorUpdateParts", bNotify, bTick);
    }
    int32_t ActorAddPartChunk(CActor* pActor, int32_t nPart) override {
        m_rec.Record("ActorAddPartChunk", nPart);
        // The returned number comes from the hook or the base. The fake adds nothing to the span
        // given by ActorPartGraphics, so a hook that reports a new chunk must also update that
        // data if the code reads it back.
        return m_fnActorAddPartChunk ? m_fnActorAddPartChunk(pActor, nPart)
                                     : CNullActorsPort::ActorAddPartChunk(pActor, nPart);
    }
    std::function<CActor*()> m_fnOwnerActor;
    std::function<bool()> m_fnOwnerCreateActor;
    std::function<bool(const CActor*, CActorSceneInfo&)> m_fnActorSceneInfo;
    // The three vectors are outputs and come in the order eye, target, up. They share one type, so
    // the compiler will not notice if a hook fills them in another order.
    std::function<bool(float, float, CVector&, CVector&, CVector&)> m_fnOwnerFollowView;
    std::function<bool(bool, CVector&, CVector&, CVector&)> m_fnOwnerPlaceFollowCamera;
    std::function<void(bool)> m_fnOwnerUpdateEyeCamera;
    CActor* OwnerActor() override {
        m_rec.Record("OwnerActor");
        // The same actor need not come back each time: the hook is asked anew on every call. A
        // test can thus return null at first and an actor once OwnerCreateActor has run.
        return m_fnOwnerActor ? m_fnOwnerActor() : CNullActorsPort::OwnerActor();
    }
    bool OwnerCreateActor() override {
        m_rec.Record("OwnerCreateActor");
        return m_fnOwnerCreateActor ? m_fnOwnerCreateActor() : CNullActorsPort::OwnerCreateActor();
    }
    bool ActorSceneInfo(const CActor* pActor, CActorSceneInfo& info) override {
        m_rec.Record("ActorSceneInfo");
        return m_fnActorSceneInfo ? m_fnActorSceneInfo(pActor, info)
                                  : CNullActorsPort::ActorSceneInfo(pActor, info);
    }
    bool OwnerFollowView(float fHeightCap, float fCameraOffset, CVector& vEye, CVector& vTarget,
                         CVector& vUp) override {
        // Only the two inputs are recorded. The vectors are results, and at this point they still
        // hold whatever the caller had in them.
        m_rec.Record("OwnerFollowView", fHeightCap, fCameraOffset);
        return m_fnOwnerFollowView
                   ? m_fnOwnerFollowView(fHeightCap, fCameraOffset, vEye, vTarget, vUp)
                   : CNullActorsPort::OwnerFollowView(fHeightCap, fCameraOffset, vEye, vTarget,
                                                      vUp);
    }
    bool OwnerPlaceFollowCamera(bool bUpdate, CVector& vEye, CVector& vTarget,
                                CVector& vUp) override {
        m_rec.Record("OwnerPlaceFollowCamera", bUpdate);
        return m_fnOwnerPlaceFollowCamera
                   ? m_fnOwnerPlaceFollowCamera(bUpdate, vEye, vTarget, vUp)
                   : CNullActorsPort::OwnerPlaceFollowCamera(bUpdate, vEye, vTarget, vUp);
    }
    void OwnerUpdateEyeCamera(bool bApply) override {
        m_rec.Record("OwnerUpdateEyeCamera", bApply);
        if (m_fnOwnerUpdateEyeCamera) m_fnOwnerUpdateEyeCamera(bApply);
    }

    std::function<bool(CActor*, CStore&)> m_fnActorBuildFromActorFile;
    std::function<bool(CActor*)> m_fnActorIsFemale;
    // The store is passed by reference, so a hook that reads from it changes the caller's object,
    // including any position it keeps. Neither the actor nor the store is recorded.
    bool ActorBuildFromActorFile(CActor* pActor, CStore& container) override {
        m_rec.Record("ActorBuildFromActorFile");
        return m_fnActorBuildFromActorFile
                   ? m_fnActorBuildFromActorFile(pActor, container)
                   : CNullActorsPort::ActorBuildFromActorFile(pActor, container);
    }
    bool ActorIsFemale(CActor* pActor) override {
        m_rec.Record("ActorIsFemale");
        return m_fnActorIsFemale ? m_fnActorIsFemale(pActor)
                                 : CNullActorsPort::ActorIsFemale(pActor);
    }
    void ActorNewPartGraphics(CActor*, int32_t nCount) override {
        // Notes the count and makes nothing. What ActorPartGraphics returns afterwards still
        // depends on its own hook, so a test must size that data itself.
        m_rec.Record("ActorNewPartGraphics", nCount);
    }
    void ActorClearBuildFlags(CActor*) override { m_rec.Record("ActorClearBuildFlags"); }
    std::function<CActorDesc*(CActor*)> m_fnActorDescOf;
    CActorDesc* ActorDescOf(CActor* pActor) override {
        m_rec.Record("ActorDescOf");
        // Null stands without a hook, even after ActorSetDesc. A caller that dereferences the
        // result needs a test that sets this hook.
        return m_fnActorDescOf ? m_fnActorDescOf(pActor) : nullptr;
    }
    void ActorSetRebuilding(CActor*, bool bRebuilding) override {
        m_rec.Record("ActorSetRebuilding", bRebuilding);
    }
    std::function<bool(CActor*, const std::string&)> m_fnActorBuildFromTemplateText;
    bool ActorBuildFromTemplateText(CActor* pActor, const std::string& strText) override {
        // The template text is not recorded; a test that checks it does so in the hook. Without
        // one the build is reported as failed.
        m_rec.Record("ActorBuildFromTemplateText");
        return m_fnActorBuildFromTemplateText ? m_fnActorBuildFromTemplateText(pActor, strText)
                                              : false;
    }
    // The editors' actor state: answered from these members.
    CActorMuscleStore m_muscles;
    // Empty by default, which ActorFace turns into a null pointer. A test assigns a face to give
    // the actor one.
    std::optional<CActorFace> m_face;
    // Set by the test and read by ActorCurrentPosture. ActorSetCurrentPosture does not change it,
    // so a test that expects the new posture to be read back must store it here.
    uint32_t m_nCurrentPosture = 0;
    // The pointer is not looked at, so every actor shares the one store and a change made through
    // one shows for all. This call, like ActorFace and ActorCurrentPosture, leaves no record.
    CActorMuscles* ActorMuscles(CActor*) override { return m_muscles.View(); }
    // &*m_face is the address of the face inside the optional. It points into the fake, so it goes
    // stale when the test resets m_face or the fake is destroyed.
    const CActorFace* ActorFace(CActor*) override { return m_face ? &*m_face : nullptr; }
    void ActorFlagUpdate(CActor*) override { m_rec.Record("ActorFlagUpdate"); }
    uint32_t ActorCurrentPosture(CActor*) override { return m_nCurrentPosture; }
    void ActorSetCurrentPosture(CActor*, const CPosture* pPosture) override {
        // Records whether a posture was given or null was passed; which posture it was is not
        // kept.
        m_rec.Record("ActorSetCurrentPosture", pPosture != nullptr);
    }

    // Answers ActorsAreFlagged; ClearActorsFlagged clears it.
    bool m_bActorsFlagged = false;
    bool ActorsAreFlagged() override {
        m_rec.Record("ActorsAreFlagged");
        return m_bActorsFlagged;
    }
    void ClearActorsFlagged() override {
        m_rec.Record("ClearActorsFlagged");
        // The one setter among the actor flags that changes what a later call answers. With the
        // member set to true by the test, ActorsAreFlagged gives true, then this call clears it,
        // and the next question gives false.
        m_bActorsFlagged = false;
    }
    std::function<void()> m_fnLeaveStudio;
    void LeaveStudio() override {
        m_rec.Record("LeaveStudio");
        if (m_fnLeaveStudio) m_fnLeaveStudio();
    }
    std::function<void(float, float, float, float)> m_fnOwnerTeleportTo;
    void OwnerTeleportTo(float x, float z, float fHeight, float fDirection) override {
        // The four numbers are recorded in the order of the parameters, so the height comes third,
        // after x and z, and not between them.
        m_rec.Record("OwnerTeleportTo", x, z, fHeight, fDirection);
        if (m_fnOwnerTeleportTo) m_fnOwnerTeleportTo(x, z, fHeight, fDirection);
    }
    std::function<void()> m_fnActorsLeaveRoom;
    void ActorsLeaveRoom() override {
        // Notes the call on its own. It does not lead to ClearPuppets or DismissAllPuppets; those
        // are recorded when the code under test calls them itself.
        m_rec.Record("ActorsLeaveRoom");
        if (m_fnActorsLeaveRoom) m_fnActorsLeaveRoom();
    }
    std::function<void()> m_fnClearPuppets;
    void ClearPuppets() override {
        m_rec.Record("ClearPuppets");
        if (m_fnClearPuppets) m_fnClearPuppets();
    }
    std::function<void()> m_fnDismissAllPuppets;
    void DismissAllPuppets() override {
        m_rec.Record("DismissAllPuppets");
        if (m_fnDismissAllPuppets) m_fnDismissAllPuppets();
    }
    std::function<void()> m_fnOwnerDropCarried;
    void OwnerDropCarried() override {
        m_rec.Record("OwnerDropCarried");
        if (m_fnOwnerDropCarried) m_fnOwnerDropCarried();
    }
    std::function<std::string(const CActor*)> m_fnActorQualifiedName;
    std::string ActorQualifiedName(const CActor* pActor) override {
        m_rec.Record("ActorQualifiedName");
        return m_fnActorQualifiedName ? m_fnActorQualifiedName(pActor) : std::string();
    }
    std::function<float()> m_fnOwnerCollisionDistance;
    float OwnerCollisionDistance() override {
        m_rec.Record("OwnerCollisionDistance");
        // The distance is 0 without a hook, so a test whose result depends on some clearance has
        // to give one.
        return m_fnOwnerCollisionDistance ? m_fnOwnerCollisionDistance() : 0.0f;
    }
    std::function<bool(CActor*, CActorMoveState&)> m_fnActorMoveState;
    bool ActorMoveState(CActor* pActor, CActorMoveState& state) override {
        m_rec.Record("ActorMoveState");
        // False without a hook, and state is left as the caller made it. A hook that returns true
        // should fill every field the caller goes on to read.
        return m_fnActorMoveState ? m_fnActorMoveState(pActor, state) : false;
    }
    std::function<void(CActor*, CPolyGroup*)> m_fnActorSetSupport;
    void ActorSetSupport(CActor* pActor, CPolyGroup* pSupport) override {
        m_rec.Record("ActorSetSupport");
        // The support is not remembered. A test that wants ActorMoveState to reflect it has to
        // link the two through its hooks.
        if (m_fnActorSetSupport) m_fnActorSetSupport(pActor, pSupport);
    }
    std::function<int32_t(CActor*)> m_fnActorUpdateRegion;
    int32_t ActorUpdateRegion(CActor* pActor) override {
        m_rec.Record("ActorUpdateRegion");
        // The default is -1, which no count from zero gives. A test that needs the actor to be in
        // some region returns its number from the hook.
        return m_fnActorUpdateRegion ? m_fnActorUpdateRegion(pActor) : -1;
    }
    std::function<bool()> m_fnOwnerAlone;
    bool OwnerAlone() override {
        m_rec.Record("OwnerAlone");
        // The default is true, so code that asks first whether others are present takes the path
        // for an owner alone. A test with company must return false.
        return m_fnOwnerAlone ? m_fnOwnerAlone() : true;
    }
    // Beyond the bool the hook has three outputs: the blocking actor, set through a reference to
    // the caller's pointer, the number of the part, and the point.
    std::function<bool(CActor*, const CVector&, const CVector&, CActor*&, int32_t&, CVector&)>
        m_fnActorRayHitTest;
    bool ActorRayHitTest(CActor* pActor, const CVector& from, const CVector& to,
                         CActor*& pBlocker, int32_t& nPart, CVector& point) override {
        m_rec.Record("ActorRayHitTest");
        // The fallback is no hit, with the three outputs untouched, so a caller may read them
        // after true alone or must have set them beforehand.
        return m_fnActorRayHitTest ? m_fnActorRayHitTest(pActor, from, to, pBlocker, nPart, point)
                                   : false;
    }
    std::function<std::vector<CSceneActor>()> m_fnSceneActors;
    std::vector<CSceneActor> SceneActors() override {
        m_rec.Record("SceneActors");
        // The list is returned by value and is empty without a hook, so a pass over the scene's
        // actors finds none.
        return m_fnSceneActors ? m_fnSceneActors() : std::vector<CSceneActor>{};
    }
    std::function<void(uint32_t)> m_fnActorsStepBegin;
    void ActorsStepBegin(uint32_t nTickMs) override {
        // The tick length is left out of the record and reaches the hook alone, so a test of the
        // timing collects nTickMs there.
        m_rec.Record("ActorsStepBegin");
        if (m_fnActorsStepBegin) m_fnActorsStepBegin(nTickMs);
    }
    std::function<void(CActor*)> m_fnActorRebuildGraphics;
    void ActorRebuildGraphics(CActor* pActor) override {
        m_rec.Record("ActorRebuildGraphics");
        // The hook may change the data that ActorPartGraphics gives out, to play a rebuild. If
        // that moves the storage, spans handed out before are no longer valid.
        if (m_fnActorRebuildGraphics) m_fnActorRebuildGraphics(pActor);
    }
    std::function<void(CActor*)> m_fnActorUpdatePartBrightness;
    void ActorUpdatePartBrightness(CActor* pActor) override {
        m_rec.Record("ActorUpdatePartBrightness");
        if (m_fnActorUpdatePartBrightness) m_fnActorUpdatePartBrightness(pActor);
    }
    std::function<void(CActor*)> m_fnActorPartsToPlugin;
    void ActorPartsToPlugin(CActor* pActor) override {
        m_rec.Record("ActorPartsToPlugin");
        // Like the two calls before it, this records the name without the actor. A test with
        // several actors needs the hook to see which of them were handled, and in what order.
        if (m_fnActorPartsToPlugin) m_fnActorPartsToPlugin(pActor);
    }
};

}  // namespace basetest
