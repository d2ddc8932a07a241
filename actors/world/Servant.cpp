/*
 * Keeps the servants in a fixed table of slots that shares ownership of them, with a map beside it
 * for lookup by name atom. Creating, exchanging and deleting a servant update the slot, the map
 * and the registry of live actors together, while a rename moves only the map entry. Lookups hand
 * out plain pointers, apart from ServantSlotShared, which shares ownership. Nothing here locks the
 * table or the map; only the drag hook is atomic.
 */
#include "actors/world/Servant.h"

#include <array>
#include <atomic>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "actors/model/ActorDesc.h"
#include "actors/world/Actor.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"

namespace {

struct CServantTable {
    std::array<std::shared_ptr<CActor>, kServantSlots> slots;
    // A slot and its map entry always change together.
    std::unordered_map<uint16_t, CActor*> byAtom;
    // Only ever counts up: neither ServantModuleInit nor ServantModuleExit sets it back.
    int32_t nNameCounter = 0;
};

CServantTable g_servants;
uint32_t g_nFurnAddFunc = 0;
// Registered by script threads, read by the drop on the main thread.
std::atomic<uint32_t> g_nDragToServantHook{0};

// Only the low 16 bits of an atom count: 0x10005 and 0x0005 share the key 5. Every access to the
// map must go through this function.
uint16_t MapKey(uint32_t nAtom) { return uint16_t(nAtom & 0xFFFF); }

// Equal length plus a matching start makes the prefix test a comparison of the whole name.
bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StrStartsWithNoCase(a, b);
}

// Takes the servant of the slot out of table, map and registry and deletes it.
void DeleteSlot(int32_t nSlot) {
    // The slot must be filled, as the actor is used unchecked below. Moving the pointer out
    // empties the slot first and keeps the actor alive until it has left the map and the registry.
    std::shared_ptr<CActor> pActor = std::move(g_servants.slots[size_t(nSlot)]);
    g_servants.byAtom.erase(MapKey(pActor->m_atomName));
    UnregisterLiveActor(pActor.get());
    pActor.reset();
    MarkActorsFlagged();
    SceneState().bBackgroundSaved = false;
}

}  // namespace

// The result is a plain pointer; the table keeps the actor alive. A null name is passed on as an
// empty one, the other texts as they are. Null comes back when the actor can't be created or no
// slot is free.
CActor* CreateServant(const char* pszName, const char* pszTemplate, const char* pszOutfit,
                      const char* pszSoul) {
    CActorDesc* pDesc = CActorDesc::New();
    pDesc->Init(nullptr, pszName ? pszName : "", pszTemplate, pszOutfit, pszSoul);
    std::shared_ptr<CActor> pActor = pDesc->Create(false);
    // The actor holds a reference of its own.
    pDesc->Release();
    if (!pActor) return nullptr;
    pActor->m_bServant = 1;
    // The lowest free slot is taken, so a slot emptied by a removal is used again.
    for (int32_t n = 0; n < kServantSlots; ++n) {
        std::shared_ptr<CActor>& slot = g_servants.slots[size_t(n)];
        if (slot) continue;
        slot = pActor;
        g_servants.byAtom[MapKey(pActor->m_atomName)] = pActor.get();
        RegisterLiveActor(pActor.get(), EActorHolder::Servant, n);
        return pActor.get();
    }
    // With no free slot the actor has entered neither map nor registry, and the local reference to
    // it ends with this function.
    AppError(__FILE__, __LINE__, kErrServantTableFull);
    return nullptr;
}

int RemoveServant(CActor* pActor) {
    for (int32_t n = 0; n < kServantSlots; ++n) {
        // A null pActor would equal the null of an empty slot, and DeleteSlot can't take an empty
        // one.
        if (!pActor || g_servants.slots[size_t(n)].get() != pActor) continue;
        DeleteSlot(n);
        return 1;
    }
    DebugLogF("RemoveServant failed for %p\n", static_cast<void*>(pActor));
    return 0;
}

// Compares qualified names without regard to case and removes only the first match in slot order.
int RemoveServantByName(const char* pszName) {
    const char* psz = pszName ? pszName : "";
    for (int32_t n = 0; n < kServantSlots; ++n) {
        const std::shared_ptr<CActor>& pActor = g_servants.slots[size_t(n)];
        if (!pActor || !SameNoCase(pActor->GetQualifiedName(), psz)) continue;
        DeleteSlot(n);
        return 1;
    }
    DebugLogF("RemoveServant failed for %s\n", psz);
    return 0;
}

CActor* ServantSlot(int32_t nSlot) {
    if (nSlot < 0 || nSlot >= kServantSlots) return nullptr;
    return g_servants.slots[size_t(nSlot)].get();
}

// For callers that must keep the actor alive even if its slot is emptied meanwhile.
std::shared_ptr<CActor> ServantSlotShared(int32_t nSlot) {
    if (nSlot < 0 || nSlot >= kServantSlots) return nullptr;
    return g_servants.slots[size_t(nSlot)];
}

// A snapshot in slot order without the gaps; the pointers do not keep their actors alive.
std::vector<CActor*> Servants() {
    std::vector<CActor*> servants;
    for (const std::shared_ptr<CActor>& pActor : g_servants.slots)
        if (pActor) servants.push_back(pActor.get());
    return servants;
}

CActor* FindServantByAtom(uint32_t nAtom) {
    auto it = g_servants.byAtom.find(MapKey(nAtom));
    return it == g_servants.byAtom.end() ? nullptr : it->second;
}

// Null gives -1 and not the first empty slot.
int32_t ServantSlotOf(const CActor* pActor) {
    for (int32_t n = 0; n < kServantSlots; ++n)
        if (pActor && g_servants.slots[size_t(n)].get() == pActor) return n;
    return -1;
}

// m_atomName must not be changed directly on a servant: DeleteSlot finds the map entry through it,
// and the old key would stay behind with a dangling pointer.
bool RenameServant(CActor* pActor, uint32_t nAtom) {
    if (ServantSlotOf(pActor) < 0) return false;
    auto it = g_servants.byAtom.find(MapKey(pActor->m_atomName));
    // Another servant may have taken over this key, and its entry must stay.
    if (it != g_servants.byAtom.end() && it->second == pActor) g_servants.byAtom.erase(it);
    pActor->m_atomName = nAtom;
    g_servants.byAtom[MapKey(nAtom)] = pActor;
    return true;
}

// Replaces only: an empty slot, a bad index or a null actor changes nothing and returns null.
// Otherwise the caller receives the table's reference to the old actor, so that actor outlives the
// exchange.
std::shared_ptr<CActor> ExchangeServant(int32_t nSlot, std::shared_ptr<CActor> pActor) {
    if (nSlot < 0 || nSlot >= kServantSlots || !pActor || !g_servants.slots[size_t(nSlot)])
        return nullptr;
    // pActor is copied into the slot, not moved, because the map and the registry still need it
    // below.
    std::shared_ptr<CActor> pOld = std::exchange(g_servants.slots[size_t(nSlot)], pActor);
    auto it = g_servants.byAtom.find(MapKey(pOld->m_atomName));
    if (it != g_servants.byAtom.end() && it->second == pOld.get()) g_servants.byAtom.erase(it);
    g_servants.byAtom[MapKey(pActor->m_atomName)] = pActor.get();
    RegisterLiveActor(pActor.get(), EActorHolder::Servant, nSlot);
    return pOld;
}

int32_t ServantNameCounter() { return g_servants.nNameCounter; }
void CountServantName() { ++g_servants.nNameCounter; }

// The butler settings of "Servants" have no effect and are not read.
int ServantModuleInit() {
    // Servants left from an earlier run go through DeleteSlot, so that they leave the registry
    // too; clearing the table alone would not do that.
    for (int32_t n = 0; n < kServantSlots; ++n)
        if (g_servants.slots[size_t(n)]) DeleteSlot(n);
    g_servants.byAtom.clear();
    return 1;
}

int ServantModuleExit() {
    for (int32_t n = 0; n < kServantSlots; ++n)
        if (g_servants.slots[size_t(n)]) DeleteSlot(n);
    g_servants.byAtom.clear();
    return 1;
}

int FurnAddFuncInit() {
    const std::string strName = RegGetString("Settings", "FurnAddFunc", "__FurnitureAdd");
    // An empty setting gives atom 0 and adds no symbol.
    g_nFurnAddFunc = strName.empty() ? 0 : Symbols.Add(strName.c_str());
    return 1;
}

int FurnAddFuncExit() { return 1; }

uint32_t FurnAddFunc() { return g_nFurnAddFunc; }

// Returns 0 until a hook has been set; setting 0 puts it back to that state.
uint32_t DragToServantHook() { return g_nDragToServantHook.load(); }
void SetDragToServantHook(uint32_t nAtom) { g_nDragToServantHook.store(nAtom); }
