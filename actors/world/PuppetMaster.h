#pragma once

// The puppet master: the actors of the other people in a visit (puppets), kept in one table of
// slots sized once at start; their arrival, departure and removal; the owner's chat lines to the
// peers; the collision test between an actor and the other actors of the scene. Main thread
// only: the table has no lock.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "base/ports/SpacesPort.h"

class CActor;
class CVisSock;
class CSpaceRecord;
struct Routine;

// One slot. The peer is held weakly: a connection that closed is seen as gone, never dangling.
struct PuppetEntry {
    std::weak_ptr<CVisSock> peer;
    uint32_t address = 0;           // IPv4, network order; 0xFFFFFFFF after the puppet left
    std::shared_ptr<CActor> actor;  // null: a free slot
    uint32_t spare = 0;
};

inline constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

// Reads the table size ("Settings" "MaxNumVisitor", default 64), makes the table, loads the
// whisper formats, finds the remote-call routines and reads the URL switch. 1.
int PuppetMasterInit();
// Deletes every puppet without fading or notices and frees the table. 1.
int PuppetMasterExit();

// The number of slots (0 outside init and exit).
int32_t PuppetTableSize();
// The slot's entry; null outside the table.
PuppetEntry* PuppetEntryAt(int32_t nSlot);

// The first free slot takes the actor, the peer and its address; the actor's talk colour becomes
// (slot + 1) mod 16. -1 with "Too many puppets" when the table is full (the caller keeps the
// actor).
int32_t AddPuppet(const std::shared_ptr<CVisSock>& pPeer, std::shared_ptr<CActor> pActor);
// The same without a peer: the actor's address is set to the given one.
int32_t AddPuppetByAddr(uint32_t dwIPAddr, std::shared_ptr<CActor> pActor);
// The actor of the first entry with the address (free entries count too): null is "not found".
CActor* FindPuppetActor(uint32_t dwIPAddr);
// The first puppet whose actor's name equals the text without regard to case; null for none.
CActor* FindPuppetActorByName(const std::string& strName);
// The slot of a live puppet actor; -1 for none.
int32_t PuppetSlotOf(const CActor* pActor);
// An arrived package rebuilds a puppet in its slot: the slot's actor taken out (null for a free
// slot or one outside the table) and the new one put back into the same, still free, slot; the
// entry keeps address and peer, the registry follows.
std::shared_ptr<CActor> TakePuppetActor(int32_t nSlot);
bool PutPuppetActor(int32_t nSlot, std::shared_ptr<CActor> pActor);
// Removes the slot's puppet, fading it out when visible; the entry keeps address and peer. 1 when
// a puppet was removed, 0 for a slot outside the table or free.
int DismissPuppet(int32_t nSlot);
// DismissPuppet for every occupied slot. 1.
int DismissAllPuppets();
// A puppet of the address leaves: the notice, the cooperation layer, the webcam picture, row 3's
// handlers when asked, then the entry freed. 1 when there was such a puppet.
int PuppetLeave(uint32_t dwIPAddr, bool bDismissed, bool bCallHandlers);
// The address of the last departure announced with the plain notice (0xFFFFFFFF for none), and
// the main frame's read that resets it.
uint32_t LastAnnouncedDeparture();
uint32_t TakeLastAnnouncedDeparture();

// The whisper formats (1: two %s, 2: one %s); empty outside init and exit.
const std::string& WhisperFormat(int nWhich);
// A peer's URL opens without asking the user.
bool NoURLBroadcastConfirm();
// The remote-call routines found at start; null for a FUNCTION nobody defined.
struct CRemoteCallRoutines {
    std::shared_ptr<Routine> pFurnMenu;
    std::shared_ptr<Routine> pGameMode;
    std::shared_ptr<Routine> pWavPlayFile;
};
CRemoteCallRoutines& RemoteCallRoutines();

// The owner says the line in its balloon and, with peers present, sends it as a chat message.
// 0 for a null text, else 1.
int OwnerSayText(const char* pszText);

// Whether the actor touches another actor: the owner's first, then the puppets, then the
// servants. The other actor and both part numbers; the move's points are not used.
int ActorRayHitTest(CActor* pActor, const CVector& from, const CVector& to, CActor*& pOther,
                    int32_t& nOwnPart, int32_t& nOtherPart);

// The first visitor record of the space whose description's nickname equals the text without
// regard to case (no description reads as ""); none.
std::optional<CSpaceVisitor> FindVisitorByName(CSpaceRecord* pSpace, const std::string& strName);
// The owner runs the interaction with the actor named: in a visited space the puppet of that
// name, at home the visitor's puppet. 1 when it ran, 0 without a valid space or actor.
int FindInteractTarget(uint32_t nInteraction, const std::string& strName);
