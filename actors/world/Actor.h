#pragma once

// An actor standing in the scene: the owner's actor, a visitor's puppet, a servant, the studio's
// preview and the posture editor's copy. Adds to the running instance one graphics record per
// part, its identity, appearance state, balloon and talk windows. Also the actor module's start
// and end, the registry of live actors that validity tests answer from, and the names.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "actors/model/ActorGD.h"
#include "actors/world/Instance.h"
#include "scene/Balloons.h"

class CActorDesc;
class CStore;
struct CViewRect;
class CSceneBalloon;
class CPolyGroup;
struct CRendererExports;
class CTexDrawState;
struct CTexPixels;

// The actor is its balloon's depth source: the balloon is drawn at the depth of its head.
class CActor : public CInstance, public IBalloonDepthSource {
public:
    CActor();
    ~CActor() override;
    // The context menu at a point of the 3-D view's client area: the RButtonDown routine may
    // refuse it (0); 1 once the menu was tracked.
    virtual int OnContextMenu(int32_t x, int32_t y);
    // The posture editor's private actor: the instance copied, 13 members taken, graphics copied.
    static std::unique_ptr<CActor> CopyConstruct(const CActor& source);

    // The routine a script value names for this actor's soul; null after the report.
    const CCell* ResolveRoutine(const CPoly& value);
    uint32_t GetSoulNameAtom() const;

    int StartInteraction(uint32_t nMethod, CActor* pOther);
    void InteractWith(uint32_t nMethod, CActor* pOther, bool bFlag);
    int32_t CallSoulCode(uint32_t nMethod);
    int32_t CallSoulMethod(uint32_t nMethod);
    // The soul's method with a BOOL after the actor; false when the soul's class lacks it.
    bool CallSoulFlag(uint32_t nMethod, bool bFlag);
    int FurnInteraction(uint32_t nMethod, CPolyGroup* pGroup);
    int NotifyMoved(CPolyGroup* pGroup);
    int NotifyRotated(CPolyGroup* pGroup);
    // The DropTarget routine with the path; false without one.
    bool OfferItem(const std::string& strPath, CPoly& result);

    std::string GetName() const;
    // The name, the separator and the house name, cut at 131 characters.
    std::string GetQualifiedName() const;
    std::string GetListName() const;
    bool SetSoulByName(const std::string& strName);
    // The soul, an object of the class "Soul" + the atom's text, created, initialised and
    // connected; 1, or 0 after the trace line of what was missing.
    int BindSoul(uint32_t nSoul);
    // The instance rebuilt from the file's template text and the soul set again; 0 with nothing
    // changed for a missing file.
    int ApplyActorFile(const std::string& strPath);
    void FindSkeletonJoints();
    // The program-wide eye camera at the head; mode 1 applies the view, 2 also draws it.
    void UpdateEyeCamera(int nMode);
    int IsFemale();

    std::span<ActorGD> PartGraphics() { return ActorGDSpan(m_pGD); }

    // ---- pose (Pose.cpp, JointTargets.cpp) ----
    // Marks the joint set; new angles become its target at once. 1 when they differed.
    int SetJointAngles(int32_t nJoint, int32_t nFlex, int32_t nTwist, int32_t nPivot);
    // The same, turning gradually (state 9, or 11 for all zero).
    int SetJointAnglesLerp(int32_t nJoint, int32_t nFlex, int32_t nTwist, int32_t nPivot);
    // 1 when any joint or muscle entry matched.
    int ApplyPosture(const Posture& posture);
    // The previous posture goes, the current one becomes the previous, a copy of the given one
    // the current, and it is applied.
    void SetCurrentPosture(const Posture& posture);
    // Nothing for a joint the actor lacks; else marked set, and a new pivot becomes the target
    // with the joint's target marked changed.
    void SetJointPivot(int32_t nJoint, int32_t nAngle);
    // The part's eight corners' box, NONBBOX parts too; false for no such part.
    bool GetPartBBox(CBounds& box, int32_t nPart) const;
    // The centre of the part in x and z and the larger of its extents there; 0 for no part.
    float GetPartFootprint(int32_t nPart, float& x, float& z) const;
    // The height of the position above the bottom of the box, under the lock as writer.
    float GetFootOffset();
    // The window rectangle of the part's eight corners through the active renderer's view;
    // false for no such part, no view, or a corner behind the eye or far outside the view.
    bool ProjectPartRect(int32_t nPart, CViewRect& rect) const;

    // ---- placing and turning (Update.cpp) ----
    // Places the actor's feet at y and runs one update; bFlag flags it first.
    void SetPosRot(float x, float y, float z, float fRotX, float fRotY, bool bFlag);
    // Both rotations kept in [0, 2π); the heading target cleared. The Y rotation.
    float SetRotation(float fRotX, float fRotY);
    // The heading in [0, 2π) from the position towards the point.
    float CalcYRotateTo(float x, float z);
    // ---- part graphics and appearance (ActorGraphics.cpp) ----
    // Act::B: a fresh cleared record per template part, then UpdateGraphics, under the wait
    // cursor and the busy display. 1; 0 after an exception.
    int Build();
    // Act::UGD: every part's look from the agency (the outfit in one read, else per part), then
    // the parts built in order up to the first that fails. "BOX" templates build no mesh.
    int UpdateGraphics();
    // Act::BFAF: from an actor package; "*OUTFIT2" in it selects the sub-part records. 1 when
    // built, 0 without an outfit or after an exception.
    int BuildFromPackage(CStore& package);
    int BuildFromOutfit(CStore& package);
    int BuildFromOutfit2(CStore& package);
    // Stores n; unless the Expr routine says FALSE, swaps the face texture's last digit for n.
    int SetExpression(int32_t n, bool bRedraw);
    int32_t GetExpression() const { return m_nExpression; }
    // The previous value; with update the actor is flagged and the scene drawn in full.
    int SetVisible(bool bVisible, bool bUpdate);
    void SetChunkVis(bool bVisible, bool bUpdate);
    // 0..100, 100 opaque, on every part chunk. 1.
    int SetOpacity(int32_t nValue, bool bRedraw);
    // The previous value; nothing is touched when it does not change.
    int SetSelected(bool bOn, bool bRedraw);
    void UpdatePartBrightness();
    // The depth word of part 0's screen client in the low half; 0 without one.
    uint32_t GetDepthKey();
    // ---- the follow camera (FollowCamera.cpp) ----
    // The camera behind and above the actor and the regions seen from its region. 1.
    int PlaceFollowCamera(bool bRefresh);
    // The tracking view's eye, look point and up point: the eye fCameraOffset behind the actor's
    // heading and as much above its head, but never above fHeightCap; below 0 the offset is the
    // actor's own.
    void CalcFollowView(float fHeightCap, float fCameraOffset, CVector& vEye, CVector& vLook,
                        CVector& vUp);
    float m_fCameraOffset = kDefaultCameraOffset;
    static constexpr float kDefaultCameraOffset = 300.0f;
    // ---- placing, turning and the region (Placement.cpp) ----
    // Position and placing time under the lock as writer; with update the parts follow. The
    // region is found again and a shown balloon redrawn.
    void MoveTo(float x, float y, float z, bool bUpdate);
    void MoveBy(const CVector& delta, bool bUpdate);
    // Nothing is updated, not even the region; time 0 means now.
    void SetPosition(const CVector& pos, uint32_t dwTime);
    void SetPositionAndRotation(const CVector& pos, float fRotX, float fRotY, bool bUpdate);
    // On the scene's ground at (x, z); always off the furniture group it was attached to.
    void PlaceOnGround(float x, float z, float fRotX, float fRotY, bool bUpdate);
    void RotateBy(float dx, float dy);
    void RotateByDegrees(float dx, float dy);
    void SetRotationDegrees(float x, float y);
    // The box centre of the instance to the origin (the posture editor's view).
    void CenterOnOrigin();
    void SetWalkTarget(const CVector& target, float fHeading, uint32_t dwStart, bool bFast);
    // Kept for ActorSetDir, which has no effect.
    void SetDirection() {}
    // The room region holding the position (the old one tried first); -1 without regions.
    int32_t UpdateRegion();
    // The same for a caller that holds the actor's lock already (the actor's own tick, through
    // the scene's move test): the lock is not taken again.
    int32_t UpdateRegionHeld();
    // ---- part geometry and boxes (PartUpdate.cpp) ----
    // The scene's picture of the parts brought in step with the instance: the tick first when
    // asked, then every part whose matrix or morph weights changed (skinned parts always) into
    // its chunk, with its blob shadow. Nothing while the graphics are being built.
    void UpdateParts(bool bNotify, bool bTick);
    // The part's matrix when it moved or changed, else null; the muscle values only when it
    // changed (none otherwise). Clears both flags.
    const CMatrix* GetChangedPartMatrix(int32_t nPart,
                                        std::optional<std::span<const float>>& weights);
    void UpdateShadow(int32_t nChunk, int32_t nPart);
    // The part's shadow chunk of two faces; -1 when the scene refuses.
    int32_t AddShadowChunk(int32_t nPart);
    using CInstance::GetBBox;
    // Min x, y, z then max x, y, z over the part chunks' vertices; the part count. Without any
    // chunk the box stays inverted (FLT_MAX, -FLT_MAX).
    int32_t GetBBox(std::array<float, 6>& box);
    void GetPartChunkBBox(std::array<float, 6>& box, int32_t nPart);
    // ---- mesh scaling and the scale record (ScaleRecord.cpp) ----
    // The instance's forms (three factors) scale the template; the actor's (with update) the
    // part meshes.
    using CInstance::ScaleAll;
    using CInstance::ScalePart;
    // Base vertices and every morph target of the part multiplied; with update the actor is
    // flagged.
    void ScalePart(int32_t nPart, float sx, float sy, float sz, bool bUpdate);
    // Every part, then the rest transforms and wrap set-up taken again.
    void ScaleAll(float sx, float sy, float sz, bool bUpdate);
    // The part scales for the renderer plug-in: 1 at once while none is bound.
    int PushPartScales();
    // Meshes and template back to the shared template's sizes; 1 when there was a private copy.
    int ResetScales();
    // ---- the renderer plug-in's forms (ActorPlugin.cpp) ----
    // Only for part -1: every part with a plug-in object gets a cleared block whose draw word
    // holds nValue. The scene asks with 1 for each actor it draws through the plug-in.
    void PluginDrawParts(int32_t nPart, int32_t nValue);
    // The scale record of the private template against the shared one; its length. Whole
    // records only: what does not fit in the buffer is left off.
    size_t EncodeScales(std::span<uint8_t> buffer);
    // A scale record from a peer, a state blob or a script. A record that cannot be used (cut
    // short, parts the actor lacks) changes nothing. 1 when a part's size changed.
    int ApplyScales(std::span<const uint8_t> record);
    // ---- speech, the name label and talk windows (ActorSpeech.cpp) ----
    // The speaking routine may refuse the line. Shown while the main frame shows the 3-D room:
    // "|" breaks a line, and with bAutoBreak so does a blank from the 46th character after a
    // break; the caller's text is changed so. One leading "~" is dropped and 512 characters are
    // kept. Without a text, or in the browser, the balloon goes instead. Null is no text.
    void Say(std::string* pText, int32_t nStyle, bool bRedraw, bool bAutoBreak);
    // The balloon's colour index is the colour modulo 16 with the colour's sign.
    void SetTalkColor(int32_t nColor, bool bRedraw);
    // The middle in x and z and the top of the balloon part's box; false without that part.
    bool GetBalloonAnchor(float& x, float& y, float& z);
    // Places the balloon over the anchor's projection and draws it: UpdateDisplay's answer; 0
    // without a balloon or when the anchor has no place on the screen.
    int RenderBalloon(int bForce, int bClean);
    // 1 when there was a balloon.
    int DeleteBalloon();
    // The name under the anchor's projection, shadowed, into the frame image whose view lies at
    // (nViewX, nViewY) in the window; 1 when painted.
    int PaintLabel(CTexDrawState& dc, const CTexPixels& pixels, int32_t nViewX, int32_t nViewY);
    // A talk window in the first empty slot (or a new one): the slot, -1 when none was made.
    int32_t BeginTalk(bool bFlag);
    bool EndTalk(int32_t nSlot);
    // The information card.
    void DispInfo();
    uint16_t BalloonDepth() const override;
    // ---- context menu commands (ActorMenu.cpp) ----
    // A command of the context menu or a script's body switch: 1.
    int OnCommand(uint32_t nCommand);

    uint32_t m_atomHouse = 0;
    int32_t m_nRegion = -1;
    int32_t m_bServant = 0;
    int32_t m_bGfxPending = 1;
    int32_t m_bBuilding = 1;
    int32_t m_bPartsStale = 1;
    int32_t m_bBodySwitch = 1;
    int32_t m_bMuted = 0;
    int32_t m_bCommunityInfo = 0;
    int32_t m_nFemale = -1;
    CActorDesc* m_pDesc = nullptr;  // one counted reference
    CPolyGroup* m_pAttachedGroup = nullptr;
    CPolyGroup* m_pSupport = nullptr;  // the furniture it stands on; null for the floor
    int32_t m_nExpression = 1;
    int32_t m_nGD = 0;
    ActorGDArray m_pGD;
    uint32_t m_dwIPAddr = 0xFFFFFFFFu;
    int32_t m_bVisible = 0;
    int32_t m_bSelected = 0;
    int32_t m_nBalloonPart = -1;
    std::vector<void*> m_TalkWnds;
    std::unique_ptr<CSceneBalloon> m_pBalloon;
    int32_t m_nTalkColor = 0;
    int32_t m_nClickedSubPart = -1;
    // The face the face editor works on, made again from the template on each request.
    CActorFace m_face;

    // The end of a build of the part graphics: the build flags clear, the parts to be placed.
    void BuildDone();

private:
    // The region of the position, stored as the actor's.
    int32_t RegionAt(const CVector& pos);
    // UpdateParts' part loop while the plug-in is bound: a block for every part with a mesh on
    // every call, moved or not.
    void SendPluginParts(bool bMorphing);
    // Part nPart's block of the part scales: its size and origin, with the factors when given.
    void SendPartScales(int32_t nPart, const float* pFactors);
    void NewPartGraphics();
    void AppearanceChanged();
    struct CEditorCopy {};
    CActor(const CActor& source, CEditorCopy);
    // The soul's method of that atom; null without soul or method.
    const CCell* SoulMethod(uint32_t nMethod);
    // A soul call with the actor first: false when nothing ran.
    bool CallSoul(const CCell* pCode, std::initializer_list<CPoly> args, CPoly& result);
    // Command 905 (ActorMenu.cpp): this servant and the owner trade bodies; nothing for an actor
    // outside the servant slots.
    void SwitchBodyWithOwner();
};

// All six floats of a box (min x, y, z, max x, y, z) to 0.
void ClearBBox(std::array<float, 6>& box);

// A new actor, made complete (its ACTOR value) and shared: the form every creator uses.
std::shared_ptr<CActor> NewActorObject();
// The studio's preview: an actor from the description without its position and rotation.
std::shared_ptr<CActor> CreateActorForDesc(CActorDesc* pDesc);

// Who holds a live actor.
enum class EActorHolder { Owner, Preview, Servant, Puppet };
// Enters or leaves an actor in the registry that IsValidActorPtr answers from.
void RegisterLiveActor(CActor* pActor, EActorHolder holder, int32_t nSlot = 0);
void UnregisterLiveActor(CActor* pActor);
// True for an actor some holder has entered; safe on any thread.
bool IsValidActorPtr(const void* pActor);
// The live actors a holder has entered, by slot.
std::vector<CActor*> LiveActorsOf(EActorHolder holder);
// The holder of a live actor; false otherwise.
bool LiveActorHolder(const void* pActor, EActorHolder& holder);

// The owner's and the preview's actor; each setter enters its actor in the registry and takes
// the previous one out.
// The connection word that joins a nickname and a house name into an actor's full name.
std::string ActorNameSeparator();
CActor* OwnerActor();
void SetOwnerActor(CActor* pActor);
CActor* PreviewActor();
void SetPreviewActor(CActor* pActor);

// The one eye camera of the program: the owner's first-person view.
struct CEyeCamera {
    CVector m_vEye{};
    CVector m_vLook{};
    CVector m_vUp{};
    CMatrix m_view;
    uint32_t m_dwLast = 0;  // frame clock of the last eye update
};
CEyeCamera& EyeCamera();

// Whether the client is logged in to the community; the setup check runs only offline.
bool ClientOnline();
void SetClientOnline(bool bOnline);
// Settings "Settings" "DeveloperNames": names (separated by "," or ";") of which one in the
// owner's house name turns developer mode on. Empty by default: off.
bool DeveloperMode();

// The text of a template's name atom.
std::string GetTemplateName(const CTemplate* pTemplate);

// The renderer plug-in's exports while the scene port reports it bound; null otherwise. The
// actors' plug-in forms go by this alone.
const CRendererExports* BoundRendererPlugin();

// The renderer plug-in's read-back: the actor's ground height into *pOut and 1; 0 for an actor
// that is not live.
int AGI(void* pActor, float* pOut);

// Start and end of the actor module: the texts, the routine __ActorPutSoul (stored in the source
// store when missing). 0 when the routine cannot be had.
int ActorModuleInit();
int ActorModuleExit();
// The FUNCTION text stored as __ActorPutSoul.
extern const char kActorPutSoulText[];
