/*
 * Keeps the one manager object, which owns the open space records and the remote record and shares
 * ownership of the visit connections. Lookups hand out raw record pointers, so a pointer kept
 * across calls goes through IsValidSpace, which searches the manager's containers for it before
 * reading it. Two locks are in play: the busy lock is taken first and the map lock inside it, and
 * the map lock is held just long enough to change or copy a container. SpaceManInit comes before
 * any use and SpaceManExit tears down; between them the view's timer drives CountDownSpaceTick.
 * The registry functions work without the manager object.
 */
#include "spaces/SpaceMan.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/settings/Registry.h"
#include "base/text/NumberFields.h"
#include "platform/files/Path.h"
#include "platform/process/HandleTable.h"
#include "scene/SceneEnter.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "spaces/Agency.h"
#include "spaces/HouseWnd.h"
#include "spaces/QfSpace.h"
#include "spaces/SpaceRecord.h"
#include "spaces/VisSockBase.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSettings[] = "Settings";

std::unique_ptr<CSpaceMan> g_pSpaceMan;

// The space tick of the main view's timer; the send queue runs when it runs out.
struct CSpaceTick {
    // Milliseconds left; may go below zero within a tick, before the interval is loaded again.
    int32_t m_nCountdown = 500;
    int32_t m_nInterval = 500;
    bool m_bPaused = false;
};
CSpaceTick g_tick;
// Shared ownership, so the routine outlives its entry in the routine table until SpaceManExit.
std::shared_ptr<Routine> g_pFurnCreate;

// Two numbers that differ only above bit 15 mean the same space: 0x10005 and 5 both give key 5.
uint16_t SpaceKey(uint32_t nNumber) { return uint16_t(nNumber & 0xFFFFu); }

// Reads the record, so the caller must know that it is alive. The count is checked on both sides
// of zero.
bool SpaceValid(const CSpaceRecord& space) {
    return std::abs(space.m_nRefCount) <= kSpaceRefCountLimit;
}

}  // namespace

// ---- the manager ----

// The scene is not touched here: SpaceManExit empties the manager first.
CSpaceMan::~CSpaceMan() {
    // Empty leaves the connections registered, so their handles are given back here. The objects
    // themselves may live on with other holders, which then see handle 0.
    for (const std::shared_ptr<CVisSockBase>& pSock : m_visitors) {
        platform::HandleTable().Free(pSock->m_nHandle);
        pSock->m_nHandle = 0;
    }
}

// The containers are emptied by swap and move under the lock, so other threads find either the
// full set or nothing, never a record that is half destroyed.
void CSpaceMan::Empty() {
    std::map<uint16_t, std::unique_ptr<CSpaceRecord>> spaces;
    std::unique_ptr<CSpaceRecord> pRemote;
    {
        std::lock_guard lock(m_mapLock);
        spaces.swap(m_spaces);
        pRemote = std::move(m_pRemote);
    }
    // Records go outside the map lock: their destructors release visitor connections.
    pRemote.reset();
    spaces.clear();
    m_sendQueue.Clear();
    // The busy lock is set to its free state directly, whoever holds it and however deep, instead
    // of being unlocked by its holder.
    m_busy.m_nDepth = 0;
    m_busy.m_nOwner.store(0);
    m_busy.m_nCount.store(1);
    CSceneLocation& loc = SceneLocation();
    // The scene holds a plain pointer to a record that has just been deleted; left in place it
    // would dangle.
    loc.pCurrentSpace = nullptr;
    loc.nCurrentPathAtom = 0;
}

void CSpaceMan::LockBusy() { LockOwnerMutex(m_busy, kSpaceLockSource, kSpaceLockLine); }
bool CSpaceMan::TryLockBusy() { return TryLockOwnerMutex(m_busy); }
void CSpaceMan::UnlockBusy() { UnlockOwnerMutex(m_busy); }

// Ownership passes to the map and the caller gets a plain pointer, taken before the move empties
// pRecord. Null is refused, so the walks over the map can use each entry without a test.
CSpaceRecord* CSpaceMan::AddSpace(std::unique_ptr<CSpaceRecord> pRecord) {
    if (!pRecord) return nullptr;
    std::unique_ptr<CSpaceRecord> pOld;
    CSpaceRecord* pStored = pRecord.get();
    {
        std::lock_guard lock(m_mapLock);
        std::unique_ptr<CSpaceRecord>& slot = m_spaces[SpaceKey(pRecord->m_nNameAtom)];
        // The old record is only moved out here; it is destroyed when the function returns, after
        // the map lock is released.
        pOld = std::move(slot);
        slot = std::move(pRecord);
    }
    return pStored;
}

// The reference count is not looked at: the record goes even when references are still out, and
// pointers to it are dead afterwards.
bool CSpaceMan::DeleteSpace(uint32_t nNumber) {
    std::unique_ptr<CSpaceRecord> pOld;
    {
        std::lock_guard lock(m_mapLock);
        auto it = m_spaces.find(SpaceKey(nNumber));
        if (it == m_spaces.end()) return false;
        pOld = std::move(it->second);
        m_spaces.erase(it);
    }
    return true;
}

int32_t CSpaceMan::OpenRemoteSpace(const platform::GUID& guid) {
    try {
        LockBusy();
        // Built before the present remote record is displaced, so a constructor that throws leaves
        // that one in place.
        auto pRecord = std::make_unique<CSpaceRecord>(0, guid);
        std::unique_ptr<CSpaceRecord> pOld;
        {
            std::lock_guard lock(m_mapLock);
            pOld = std::move(m_pRemote);
            m_pRemote = std::move(pRecord);
        }
        UnlockBusy();
        // -1 is the handle that SpaceOfHandle resolves to the remote record.
        return -1;
    } catch (...) {
        DebugLogText("C SM::OpenRemoteSpace\n");
        UnlockBusy();
        return 0;
    }
}

int CSpaceMan::CloseRemoteSpace() {
    {
        std::lock_guard lock(m_mapLock);
        // Without a remote space the call ends here and never waits for the busy lock. The map
        // lock is released again before LockBusy, which keeps the order of the two locks.
        if (!m_pRemote) return 0;
    }
    try {
        LockBusy();
        std::unique_ptr<CSpaceRecord> pOld;
        {
            std::lock_guard lock(m_mapLock);
            pOld = std::move(m_pRemote);
        }
        // Destroyed outside the map lock but still under the busy lock. If another thread took the
        // record since the first check, pOld is null and the result is still 1.
        pOld.reset();
        UnlockBusy();
        return 1;
    } catch (...) {
        DebugLogText("C SM::CloseRemoteSpace\n");
        UnlockBusy();
        return 0;
    }
}

CSpaceRecord* CSpaceMan::RemoteSpace() const {
    std::lock_guard lock(m_mapLock);
    return m_pRemote.get();
}

CSpaceRecord* CSpaceMan::FindSpace(uint32_t nNumber, bool bAddRef) {
    try {
        std::lock_guard lock(m_mapLock);
        auto it = m_spaces.find(SpaceKey(nNumber));
        if (it == m_spaces.end()) return nullptr;
        // Raised under the map lock, so the record cannot leave the map between being found and
        // being counted.
        if (bAddRef) ++it->second->m_nRefCount;
        return it->second.get();
    } catch (...) {
        DebugLogText("C CSpaceMan::FindSpace\n");
        return nullptr;
    }
}

CSpaceRecord* CSpaceMan::FindSpace(const platform::GUID& guid, bool bAddRef) {
    try {
        std::lock_guard lock(m_mapLock);
        // A walk in key order; were two records to carry the same GUID, the one with the lower
        // 16-bit number would be given.
        for (auto& [nKey, pSpace] : m_spaces) {
            if (pSpace->m_guid != guid) continue;
            if (bAddRef) ++pSpace->m_nRefCount;
            return pSpace.get();
        }
        return nullptr;
    } catch (...) {
        DebugLogText("C SM::FindSpace\n");
        return nullptr;
    }
}

CSpaceRecord* CSpaceMan::FindSpaceRec(const platform::GUID& guid) {
    try {
        std::lock_guard lock(m_mapLock);
        for (auto& [nKey, pSpace] : m_spaces)
            if (pSpace->m_guid == guid) return pSpace.get();
        return nullptr;
    } catch (...) {
        DebugLogText("C CSpaceMan::FindSpaceRec\n");
        return nullptr;
    }
}

// The remote space does not count as open, since the walk sees the map alone.
bool CSpaceMan::IsSpaceOpen(const platform::GUID& guid) { return FindSpaceRec(guid) != nullptr; }

// A snapshot: the pointers are not counted as references, and a record may be closed while the
// caller walks the list. Holds tells whether one is still there.
std::vector<CSpaceRecord*> CSpaceMan::Spaces() const {
    std::lock_guard lock(m_mapLock);
    std::vector<CSpaceRecord*> spaces;
    for (const auto& [nKey, pSpace] : m_spaces) spaces.push_back(pSpace.get());
    return spaces;
}

// Compares addresses and never reads through pSpace, so it may be asked about a pointer whose
// record is already deleted.
bool CSpaceMan::Holds(const CSpaceRecord* pSpace) const {
    if (!pSpace) return false;
    std::lock_guard lock(m_mapLock);
    if (m_pRemote.get() == pSpace) return true;
    return std::any_of(m_spaces.begin(), m_spaces.end(),
                       [pSpace](const auto& entry) { return entry.second.get() == pSpace; });
}

bool CSpaceMan::RegisterVisitor(std::shared_ptr<CVisSockBase> pSock) {
    if (!pSock) return false;
    std::lock_guard lock(m_mapLock);
    for (const std::shared_ptr<CVisSockBase>& p : m_visitors)
        if (p == pSock || p->m_nSocket == pSock->m_nSocket) return false;
    // The handle is made before the connection enters the list, so a connection in the list has a
    // handle; when none is given the registration fails and the list is unchanged.
    pSock->m_nHandle = platform::HandleTable().Add(kAtomVissock, pSock);
    if (!pSock->m_nHandle) return false;
    m_visitors.push_back(std::move(pSock));
    return true;
}

bool CSpaceMan::UnregisterVisitor(int64_t nSocket) {
    std::shared_ptr<CVisSockBase> pSock;
    {
        std::lock_guard lock(m_mapLock);
        auto it = std::find_if(m_visitors.begin(), m_visitors.end(),
                               [nSocket](const auto& p) { return p->m_nSocket == nSocket; });
        if (it == m_visitors.end()) return false;
        // The local pointer keeps the connection alive after it leaves the list, so its handle can
        // be freed outside the map lock.
        pSock = std::move(*it);
        m_visitors.erase(it);
    }
    platform::HandleTable().Free(pSock->m_nHandle);
    pSock->m_nHandle = 0;
    return true;
}

std::shared_ptr<CVisSockBase> CSpaceMan::FindVisitorBySocket(int64_t nSocket) const {
    std::lock_guard lock(m_mapLock);
    for (const std::shared_ptr<CVisSockBase>& p : m_visitors)
        if (p->m_nSocket == nSocket) return p;
    return nullptr;
}

// Walks a copy of the list with the lock released, so fnVisit may register, unregister or look up
// without blocking on the map lock. A connection unregistered during the walk is still visited,
// and the copy keeps it alive. The walk stops when fnVisit gives false.
void CSpaceMan::ForEachVisitor(const std::function<bool(CVisSockBase&)>& fnVisit) const {
    std::vector<std::shared_ptr<CVisSockBase>> visitors;
    {
        std::lock_guard lock(m_mapLock);
        visitors = m_visitors;
    }
    for (const std::shared_ptr<CVisSockBase>& p : visitors)
        if (!fnVisit(*p)) return;
}

uint32_t CSpaceMan::FirstLocalAddress() const {
    uint32_t dwAddress = 0;
    ForEachVisitor([&dwAddress](CVisSockBase& sock) {
        dwAddress = sock.LocalAddress();
        // True asks for the next connection, so the walk goes on while the address is 0.
        return dwAddress == 0;
    });
    return dwAddress;
}

// ---- the spaces list, as the manager writes it ----

bool CSpaceMan::WriteSpaceKey(const platform::GUID& guid, const std::string& strName,
                              uint32_t nFlags, const std::string& strRoom,
                              const std::optional<std::string>& password,
                              const std::optional<std::string>& comment, std::string& strPath) {
    // Checked before the folder is made, so a refused call leaves no folder behind.
    if (strName.empty() || strRoom.empty()) return false;
    if (!MakeNumberedSpaceFolder(strPath)) return false;
    if (!WriteSpaceValues(guid, strPath, strName, nFlags, strRoom, password, comment)) return false;
    if (RoomsFrameExists()) UpdateRoomsEntries(kRoomsRebuild, nullptr);
    return true;
}

bool CSpaceMan::WriteSpaceValues(const platform::GUID& guid, const std::string& strPath,
                                 const std::string& strName, uint32_t nFlags,
                                 const std::string& strRoom,
                                 const std::optional<std::string>& password,
                                 const std::optional<std::string>& comment) {
    const std::string strKey = SpaceKeyPath(guid);
    bool bWritten = RegPutStringKey(strKey, "PATH", strPath);
    // The write stands to the left of the && so that it is tried even after an earlier one failed:
    // if PATH fails, the other six are still written and the result is false.
    bWritten = RegPutStringKey(strKey, "NAME", strName) && bWritten;
    bWritten = RegPutStringKey(strKey, "COMMENT", comment.value_or("")) && bWritten;
    bWritten = RegPutStringKey(strKey, "PASSWORD", password.value_or("")) && bWritten;
    bWritten = RegPutDWordKey(strKey, "FLAGS", nFlags) && bWritten;
    bWritten = RegPutStringKey(strKey, "FROM", strRoom) && bWritten;
    return RegPutStringKey(strKey, "BROM", strRoom) && bWritten;
}

bool CSpaceMan::SpaceKeyExists(const platform::GUID& guid) {
    platform::CRegKey key;
    return key.Open(platform::ERegRoot::CurrentUser, SpaceKeyPath(guid),
                    platform::ERegAccess::Read) == platform::ERROR_SUCCESS;
}

std::optional<std::string> CSpaceMan::GetSpacePath(const platform::GUID& guid) {
    std::string strPath;
    if (!GetSpacePathByGuid(guid, strPath)) return std::nullopt;
    return strPath;
}

// Works from the PATH in the registry, so it must run before the space's values are deleted.
// Without an agency the record file step is passed over and the result is still true.
bool CSpaceMan::RemoveSpaceContents(const platform::GUID& guid) {
    std::string strPath;
    if (!GetSpacePathByGuid(guid, strPath)) return false;
    if (!GuardSpacePath(strPath)) {
        DebugLogF("F RemCont %s\n", strPath.c_str());
        return false;
    }
    // Another space that lives in the same folder keeps its files, and the folder no longer
    // names one record file: this space's is found by its GUID.
    platform::GUID other;
    const bool bShared = FindSpaceByPathExcept(strPath, &guid, other);
    if (!bShared) _DelDir(strPath.c_str(), ".*");
    if (CAgency* pAgency = TheAgency()) {
        if (bShared)
            pAgency->DeleteItem(platform::GuidToText(guid), kAgencySPC, true);
        else
            pAgency->DeleteSpaceRecord(strPath);
    }
    return true;
}

bool CSpaceMan::RemoveSpace(const platform::GUID& guid) {
    // The entry space is refused before anything is touched.
    if (guid == EntrySpaceGuid()) return false;
    if (!RemoveSpaceContents(guid)) return false;
    std::string strPath;
    GetSpacePathByGuid(guid, strPath);
    const std::optional<fs::path> host = GuardSpacePath(strPath);
    if (!host) {
        DebugLogF("F RemSp %s\n", strPath.c_str());
        return false;
    }
    platform::GUID other;
    std::error_code ec;
    // fs::remove takes a folder away only when it is empty, which is why the contents go first. A
    // failure lands in ec and is ignored, so the registry record goes in any case; a folder shared
    // with another space stays.
    if (!FindSpaceByPathExcept(strPath, &guid, other)) fs::remove(*host, ec);
    const std::string strSection = SpaceSection(guid);
    for (const char* pszName : {"PATH", "NAME", "COMMENT", "PASSWORD", "FLAGS", "FROM", "BROM"})
        RegDeleteValue(strSection, pszName);
    RegDeleteSectionKey("SPID", platform::GuidToText(guid));
    return true;
}

bool CSpaceMan::GetSpaceAssoc(const std::string& strPath, std::string& strGuidText) {
    platform::GUID guid;
    // The output is cleared when no space has the path, so no earlier text remains in it.
    strGuidText = FindSpaceByPath(strPath, guid) ? platform::GuidToText(guid) : std::string();
    return !strGuidText.empty();
}

int CSpaceMan::SetSpaceAssoc(const std::string&, const std::string&) { return 0; }

// ---- the program-wide functions ----

CSpaceMan* TheSpaceMan() { return g_pSpaceMan.get(); }

bool IsValidSpace(const CSpaceRecord* pSpace) {
    CSpaceMan* pMan = TheSpaceMan();
    // The order matters: Holds also turns away null and dead pointers, and only then is the record
    // read for its count.
    return pMan && pMan->Holds(pSpace) && SpaceValid(*pSpace);
}

CSpaceRecord* SpaceOfHandle(int32_t nHandle) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return nullptr;
    // Handles 0 and -1 are settled before the handle table is asked, where they would be looked up
    // as ordinary numbers.
    if (nHandle == 0) return CurrentSpaceRecord();
    CSpaceRecord* pSpace =
        nHandle == -1
            ? pMan->RemoteSpace()
            : platform::HandleTable().Get<CSpaceRecord>(uint32_t(nHandle), kSpaceHandleClass).get();
    return IsValidSpace(pSpace) ? pSpace : nullptr;
}

CSpaceRecord* CurrentSpaceRecord() {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return nullptr;
    const CSceneLocation& loc = SceneLocation();
    // Tested first even while visiting: with no scene record there is no current space, though a
    // remote one may exist.
    if (!loc.pCurrentSpace) return nullptr;
    CSpaceRecord* pSpace = loc.bVisiting ? pMan->RemoteSpace() : loc.pCurrentSpace;
    return IsValidSpace(pSpace) ? pSpace : nullptr;
}

CSpaceRecord* MarkCurrentSpaceChanged() {
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    if (pSpace) pSpace->m_bChanged = true;
    return pSpace;
}

// With 500 left and calls of 200 ms the countdown goes 300, 100, -100; the third call reloads it
// and gives true. The 100 ms of overrun are dropped, not taken off the next interval.
bool CountDownSpaceTick(int32_t nElapsedMs) {
    g_tick.m_nCountdown -= nElapsedMs;
    if (g_tick.m_nCountdown > 0) return false;
    g_tick.m_nCountdown = g_tick.m_nInterval;
    // A paused queue still reloads the countdown, so a tick that falls in the pause is lost and
    // the next comes after a full interval.
    return !g_tick.m_bPaused;
}

int32_t SpaceTickCountdown() { return g_tick.m_nCountdown; }
void SetSendQueuePaused(bool bPaused) { g_tick.m_bPaused = bPaused; }
bool SendQueuePaused() { return g_tick.m_bPaused; }

Routine* FurnCreateRoutine() { return g_pFurnCreate.get(); }

// The routine table must be filled before this, or the furniture routine stays null. A second call
// keeps the existing manager with its spaces but reads the settings and binds the routine anew.
int SpaceManInit() {
    CRoutineTable* pTable = RoutineTable();
    Routine* pRoutine = pTable ? pTable->Get(Symbols.Add("__FurnCreate")) : nullptr;
    g_pFurnCreate = pRoutine ? pRoutine->shared_from_this() : nullptr;
    // The first wait and the later ones are set apart: with SpaceTickTimer 2000 and SpaceTickIntv
    // 500 the first tick comes after 2000 ms and the following ones every 500.
    g_tick.m_nCountdown = AtoiText(RegGetString(kSettings, "SpaceTickTimer", "500"));
    g_tick.m_nInterval = AtoiText(RegGetString(kSettings, "SpaceTickIntv", "500"));
    g_tick.m_bPaused = false;
    if (!g_pSpaceMan) g_pSpaceMan = std::make_unique<CSpaceMan>();
    return 1;
}

int SpaceManExit() {
    // Emptied while TheSpaceMan still gives the manager, so code run by the records' destructors
    // can reach it; after the reset it gives null.
    if (g_pSpaceMan) g_pSpaceMan->Empty();
    g_pSpaceMan.reset();
    ReleaseParkedContents();
    g_pFurnCreate.reset();
    return 1;
}
