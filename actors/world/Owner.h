#pragma once

// The owner module: the one actor that stands for the user in every room, the description it is
// built from (from the "Owner" settings, or the built-in defaults), its re-creation on a body
// change announced to the peers, its region, the owner camera and the shell folder of the space.
// Main thread, except OwnerDescForPeer, which the entry handshake calls on a porter thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "actors/model/ActorDesc.h"
#include "base/math/Vector.h"
#include "net/wire/ActorPayloads.h"

class CActor;
class CInstance;
class CRegion;

inline constexpr size_t kCIPiece = wire::kMaxCIPiece;
// The largest creation-info block a MG_BEGIN_CI may announce.
inline constexpr uint32_t kMaxCreationInfo = wire::kMaxCITotal;

// How long a description request waits for a body change to end, and its polling step.
inline constexpr uint32_t kOwnerChangeWaitMs = 10000;
inline constexpr uint32_t kOwnerChangePollMs = 100;

// Flags of OwnerSetActorFile and OwnerSetActorDesc.
inline constexpr uint32_t kOwnerKeepNickname = 1;
inline constexpr uint32_t kOwnerNoStore = 2;

// The default template text stored as TEMPLATE "BOX" when the store lacks it.
extern const char kOwnerBoxTemplate[];

int OwnerModuleInit();
int OwnerModuleExit();

// The owner's description, built when there is none (see the settings); null when none could be
// made. With bAsk the nickname routine and the actor choice dialog may ask the user.
CActorDesc* OwnerMakeActorDesc(bool bAsk, bool bBoxDefault);
// The description for a peer on any thread, with its own reference: waits while a body change
// runs (at most kOwnerChangeWaitMs of the wait clock) and then takes the current one.
CActorDescRef OwnerDescForPeer();
// The owner's description as it stands; null for none.
CActorDesc* OwnerDesc();
// Lets go of the owner's description; the next OwnerMakeActorDesc builds a new one.
void OwnerReleaseDesc();

// The owner actor made anew from the description (null: OwnerMakeActorDesc(1, box)); a render
// flag renders a full frame afterwards. Null when even the default body failed.
CActor* OwnerCreateActor(CActorDesc* pDesc, bool bRender, bool bBoxDefault);
int OwnerSetActorFile(const char* pszNickname, const char* pszFile, uint32_t nFlags);
int OwnerSetActorDesc(const char* pszNickname, const char* pszTemplate, const char* pszOutfit,
                      const char* pszSoul, uint32_t nFlags);
int OwnerStoreBody();
int OwnerForcedChange(const char* pszTemplate, const char* pszOutfit, const char* pszSoul);
void GetOwnerPos(CVector& pos);
int BindSpaceFolder();
// While visiting and connected: the host's nickname (empty without a description).
std::optional<std::string> GetHostNickName();
void OwnerTick();
// The index of the first 16-bit entry equal to the key's low half; -1 when absent.
int32_t FindKeyIndex(std::span<const uint16_t> table, uint32_t nKey);

// The walk's end callback of the owner actor.
void OwnerMoveCallback(CInstance* pInstance);
// The owner's region from the point (null: the eye); -1 recovers to the start position.
int32_t OwnerFindRegion(bool bUpdateCamera, const CVector* pPoint, bool bKeepCamera);
int32_t OwnerRegionIndex();
const CRegion* OwnerRegion();

// ---- movement and the camera (OwnerMove.cpp) ----
int OwnerTeleportTo(float x, float z, float fRotX, float fRotY);
void OwnerGoToEntry();
void OwnerGoToStartPos();
void GetSpaceStartPos(CVector& pos);
int OwnerJumpToPoint(const CVector& point, float fSearch, bool bWide);
float GetOwnerCamHeading();
float GetCamAngles(float& fElevation);
void PitchOwnerCam(int32_t nKind, float fAngle);
// The eye camera's eye and up points turned about the axis through its look point that stands
// across the view and up directions, by the angle (radians, right-handed about view × up).
void OwnerTiltCamera(float fAngle);

// The script hooks: FUNCTION atoms, 0 when unset.
void SetOwnerInteractHook(uint32_t nAtom);
void SetOwnerStoppedHook(uint32_t nAtom);
void SetOwnerChangedHook(uint32_t nAtom);
uint32_t OwnerInteractHook();
uint32_t OwnerStoppedHook();
uint32_t OwnerChangedHook();
// The space folder: its atom (set by the scene) and the path BindSpaceFolder keeps.
void SetSpaceFolderAtom(uint32_t nAtom);
const std::string& SpaceFolderPath();
// The walk re-send interval in milliseconds.
uint32_t OwnerWalkResendMs();

// The template information of "OwnerTplInfoSize"/"OwnerTplInfo" given to the description.
void OwnerLoadTemplateInfo(CActorDesc& desc);
// A body announced to the peers: the creation-info block of an actor file in pieces, then the
// description record with the owner's state blob.
void OwnerAnnounceBody(CActorDesc& desc, CActor& owner, bool bFile);

// ---- seams of the tests ----
// The clock a description request measures its wait with (milliseconds).
void SetOwnerWaitClock(std::function<uint64_t()> fnClock);
// Marks a body change running (as OwnerSetActorDesc does) or ended.
void SetOwnerChanging(bool bOn);
// The owner actor as a share, for holders that must keep it alive while they use it.
std::shared_ptr<CActor> OwnerActorShared();
// Another actor becomes the owner actor and is published (a body switch); the previous owner's
// share is handed back, to a holder that takes it over.
std::shared_ptr<CActor> OwnerExchangeActor(std::shared_ptr<CActor> pActor);
