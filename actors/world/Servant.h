#pragma once

// Servants: actors that belong to the user's house without being a user. A table of 32 slots and
// a map from the 16-bit name atom to the actor, through which peer messages find them; the
// default-name counter of the actor choice dialog; the furniture-add routine. Main thread only:
// the table has no lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CActor;

inline constexpr int32_t kServantSlots = 32;
// Reported when every slot is taken.
inline constexpr int kErrServantTableFull = 593;

int ServantModuleInit();
int ServantModuleExit();

// A new servant from a description of no house: invisible at the origin until its caller places
// and shows it. Null when no actor was made or the table is full (error 593, the actor deleted).
CActor* CreateServant(const char* pszName, const char* pszTemplate, const char* pszOutfit,
                      const char* pszSoul);
// 1 with the servant deleted; 0 and a trace line for an actor that is no servant.
int RemoveServant(CActor* pActor);
// The first servant whose qualified name equals the name without regard to case.
int RemoveServantByName(const char* pszName);

// The actor of a slot; null for an empty slot or one out of range.
CActor* ServantSlot(int32_t nSlot);
// The occupied slots' actors in slot order.
std::vector<CActor*> Servants();
// The slot's actor shared, for a holder that must outlive the servant's removal; null as above.
std::shared_ptr<CActor> ServantSlotShared(int32_t nSlot);
// The servant the map holds under the name atom's low 16 bits; null for none.
CActor* FindServantByAtom(uint32_t nAtom);
// The servant under a new name atom: its entry under the old atom leaves the map and the new
// atom maps to it. False, with nothing changed, for an actor that holds no slot.
bool RenameServant(CActor* pActor, uint32_t nAtom);
// The slot holding the actor; -1 for none.
int32_t ServantSlotOf(const CActor* pActor);
// A body switch: another actor takes the slot, entered in the registry and in the map under its
// name atom (the entry of the leaving servant's atom goes first); the leaving servant's share is
// handed back. Null, with nothing changed, for an empty slot or one out of range.
std::shared_ptr<CActor> ExchangeServant(int32_t nSlot, std::shared_ptr<CActor> pActor);

// The number the next default servant name ("Bot" + number) carries; counts up only when the
// dialog made a servant.
int32_t ServantNameCounter();
void CountServantName();

// Settings "Settings" "FurnAddFunc" (default "__FurnitureAdd"): the routine run when furniture is
// added; its atom, 0 for none.
int FurnAddFuncInit();
int FurnAddFuncExit();
uint32_t FurnAddFunc();

// The "DragToServantHook" routine, run when a file is dropped on a servant; 0 for none.
uint32_t DragToServantHook();
void SetDragToServantHook(uint32_t nAtom);
