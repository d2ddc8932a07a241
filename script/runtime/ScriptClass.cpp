/*
 * Keeps compiled script classes findable by name atom and by record number, and carries out member
 * access and the instance functions on top of them. A lookup by atom reads a flat array without a
 * lock; a miss compiles through the hooks under the source lock, and Add publishes the record. An
 * instance holds just its block and a record number, so member access goes from the number to the
 * record and through that record's member cache to a slot. Replaced classes stay reachable by
 * number until RemoveOldClasses. ClassTableInit has to run before a class can be entered, and
 * ClassTableExit takes the table down again.
 */
#include "script/runtime/ScriptClass.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/sync/IndexMap.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScriptPort.h"
#include "platform/threads/Clock.h"
#include "platform/process/VirtualMemory.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/OpDescriptor.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/host/ComDispatch.h"

CClassTable ClassTable;

namespace {

constexpr uint32_t kCacheWaitMs = 10;
// Atoms of one table are below this, so the table by atom is a flat array.
constexpr uint32_t kAtomSlots = 65536;
// The old-classes list grows by this many entries at a time.
constexpr size_t kOldClassesStep = 128;
constexpr uint32_t kNoValueResult = 0xFFFF;
constexpr uint32_t kAnyResult = 0x01000000;

const char* const kInstanceGetHelp =
    "(oInstance, nPos) non checking get of the member at <nPos>, see InstancePut";
const char* const kInstancePutHelp =
    "(oInstance, nPos, x) non checking put of <x> as the member at <nPos>; x, see InstanceGet";
const char* const kMemberSetHelp = "(oInstance, x) set value of exported var in instance";
const uint32_t kMemberSetMasks[] = {kPolyInstance | kPolyCom, kPolyMaskAny};
const CArgCheck kMemberSetArgCheck = {".:=", kMemberSetHelp, kMemberSetMasks, 2, kNoValueResult};
const char* const kInstanceCreateHelp = "(symClass) a new instance of the class";
const char* const kInstanceClearHelp = "(oInstance) sets every member to NIL";
const char* const kInstanceCloneHelp =
    "(oInstance) a new instance holding the member values; members are not copied";
const char* const kActorSoulGetHelp = "([Actor]) the soul of the actor, or of the own actor";

RecordingOwnerSpinMutex g_sourceLock;
// Starts above 0, the number of a cache entry never filled.
std::atomic<uint64_t> g_methodGeneration{1};

// The table. By atom: the current classes, read without a lock. By record number: every class
// made since the table was created. The owners: the current classes by atom, the removed ones in
// the old-classes list, the placeholder apart.
struct CTableState {
    // Reserved address space whose pages read as zero until a class is entered: a start-up
    // touches none of its 512 KB. Entries are read and written through atomic_ref.
    platform::CVirtualRange m_byAtomRange;
    // Also tells whether the table exists: null before ClassTableInit and after ClassTableExit,
    // which the lookups and Add test first.
    CScriptClass** m_byAtom = nullptr;
    // Holds plain pointers; the records belong to m_current, m_oldClasses or m_placeholder, so an
    // entry must be redirected before its record is freed.
    CIndexMap m_byRecord;
    std::map<uint32_t, std::unique_ptr<CScriptClass>> m_current;
    std::vector<std::unique_ptr<CScriptClass>> m_oldClasses;
    std::unique_ptr<CScriptClass> m_placeholder;
    // Used just when no m_fnKeepOldMethod hook is installed; keeps the owners of removed methods
    // alive until ClassTableExit.
    std::vector<CClassMethod> m_oldMethods;
    // The first class entered gets 2, since 1 is the placeholder. Numbers are not given again
    // while the table lives, so an old instance cannot end up with a newer class.
    uint32_t m_nNextRecord = kPlaceholderClassRecord + 1;
    bool m_bHooked = false;
    CRoutineHooks m_previousRoutineHooks;
};
CTableState g_table;

std::mutex g_hooksLock;  // guards g_compileHooks
CClassCompileHooks g_compileHooks;

CClassCompileHooks CompileHooks() {
    // The hooks are copied out and called after this lock is released. The mutex is not
    // re-entrant, so a hook that reached CompileHooks again while it was held would block itself.
    std::lock_guard guard(g_hooksLock);
    return g_compileHooks;
}

// Holds the source lock; a waiting thread names the class module in its wait reports.
class CSourceLockGuard {
public:
    explicit CSourceLockGuard(uint32_t nLine) { LockOwnerMutex(g_sourceLock, "class", nLine); }
    ~CSourceLockGuard() { UnlockOwnerMutex(g_sourceLock); }
    CSourceLockGuard(const CSourceLockGuard&) = delete;
    CSourceLockGuard& operator=(const CSourceLockGuard&) = delete;
};

// Gives the member cache back however the lookup ends.
class CCacheHold {
public:
    // Polls the busy flag, sleeping between tries. The flag knows no owner: a thread that already
    // holds the cache and takes it again would wait forever.
    explicit CCacheHold(CScriptClass& cls) : m_cls(cls) {
        while (!m_cls.TryTakeMemberCache()) platform::SleepMs(kCacheWaitMs);
    }
    ~CCacheHold() { m_cls.PutMemberCache(); }
    CCacheHold(const CCacheHold&) = delete;
    CCacheHold& operator=(const CCacheHold&) = delete;

private:
    CScriptClass& m_cls;
};

// The removed code may still be running, so its owner is handed on instead of being released with
// the map entry.
void KeepOldMethod(CClassMethod method) {
    CClassCompileHooks hooks = CompileHooks();
    if (hooks.m_fnKeepOldMethod)
        hooks.m_fnKeepOldMethod(std::move(method));
    else
        g_table.m_oldMethods.push_back(std::move(method));
}

// Reports at the place the running instruction recorded.
void ReportHere(RuntimeThread& thread, const std::string& strText) {
    // RunTimeError gets just the text, so the place has to be stored in the thread before the
    // call.
    thread.m_pErrFrame = thread.m_pCurFrame;
    thread.m_pErrCell = thread.m_pCurCell;
    ScriptPort()->RunTimeError(strText.c_str());
}

// Reads the four-byte header directly before the first member, so pMembers must not be null;
// callers make sure of a member count above 0 first.
bool IsStaticBlock(const CPoly* pMembers) {
    int32_t nHeader;
    std::memcpy(&nHeader, reinterpret_cast<const char*>(pMembers) - 4, sizeof nHeader);
    return nHeader != kBlockValues;
}

}  // namespace

RecordingOwnerSpinMutex& SourceLock() { return g_sourceLock; }

uint64_t MethodGeneration() { return g_methodGeneration.load(std::memory_order_acquire); }
void NewMethodGeneration() { g_methodGeneration.fetch_add(1, std::memory_order_acq_rel); }

CClassCompileHooks SetClassCompileHooks(CClassCompileHooks hooks) {
    std::lock_guard guard(g_hooksLock);
    // Returns the hooks that were installed, so that a caller can put them back later.
    return std::exchange(g_compileHooks, std::move(hooks));
}


// ---- class records ----

std::string CScriptClass::GetName() const { return m_nAtom ? GetAtomText(m_nAtom) : ""; }

// Searches this class first and then each ancestor, so the nearest class that exports the atom
// decides. The answer is an index in the block of this class, whichever ancestor exports the
// member.
int32_t CScriptClass::FindExported(uint32_t nMember) const {
    for (const CScriptClass* pClass = this; pClass; pClass = pClass->m_pParent) {
        for (uint32_t i = 0; i < pClass->m_nExportedCount && i < pClass->m_exportedAtoms.size();
             ++i) {
            if (pClass->m_exportedAtoms[i] != nMember) continue;
            // An ancestor's members lie where they lie in its own block: inherited ones first.
            int64_t nIndex = int64_t(pClass->MemberCount()) - (pClass->m_nExportedCount - i);
            // A record whose counts do not fit its block must not send an access outside it.
            if (nIndex < 0 || nIndex >= int64_t(MemberCount())) return -1;
            return int32_t(nIndex);
        }
    }
    return -1;
}

// The first 32 entries are the bucket heads, the ones after them take collisions. Atoms 5 and 37
// both fall in bucket 5: the first fills entry 5, the second goes to entry 32, and entry 5 gets 32
// as its next. The caller holds the cache, has sized it and has found that the atom is not in it.
void CScriptClass::EnterInCache(uint32_t nMember, uint16_t nIndex) {
    CMemberCacheEntry& head = m_memberCache[nMember % kMemberCacheBuckets];
    if (head.m_nAtom == 0) {
        head = {nMember, nIndex, 0};
        return;
    }
    // The chain is followed by index because the resize below may move the entries, after which
    // head must not be used. A next of 0 can mark the end since entry 0 is a bucket head and never
    // follows another entry.
    uint32_t nLast = nMember % kMemberCacheBuckets;
    while (m_memberCache[nLast].m_nNext) nLast = m_memberCache[nLast].m_nNext;
    if (m_nCacheNext == m_memberCache.size()) {
        // Next indexes are 16 bits: a full cache answers without remembering.
        if (m_memberCache.size() + kMemberCacheStep > 0x10000) return;
        m_memberCache.resize(m_memberCache.size() + kMemberCacheStep, CMemberCacheEntry{0, 0, 0});
    }
    uint32_t nNew = m_nCacheNext++;
    m_memberCache[nNew] = {nMember, nIndex, 0};
    // Linked last, when the new entry is filled and any resize is done.
    m_memberCache[nLast].m_nNext = uint16_t(nNew);
}

// Answers from the cache, or searches the exported lists and remembers a hit. Nothing here empties
// the cache, so the exported lists and member sizes of the class and its ancestors must be final
// before the first lookup.
int32_t CScriptClass::MemberIndex(uint32_t nMember) {
    // Atom 0 marks an empty bucket head; no member has it.
    if (nMember == 0) return -1;
    CCacheHold hold(*this);
    if (m_memberCache.empty()) {
        // The 48 first entries are 32 heads and 16 for collisions, which is why the next free
        // entry is 32.
        m_memberCache.assign(kMemberCacheFirstSize, CMemberCacheEntry{0, 0, 0});
        m_nCacheNext = kMemberCacheBuckets;
    }
    for (uint32_t i = nMember % kMemberCacheBuckets;;) {
        const CMemberCacheEntry& entry = m_memberCache[i];
        if (entry.m_nAtom == nMember) return entry.m_nIndex;
        if (!entry.m_nNext) break;
        i = entry.m_nNext;
    }
    int32_t nIndex = FindExported(nMember);
    // A miss is not remembered, so asking again for a name that no class of the chain exports
    // walks the lists again. The upper limit is that of the 16-bit index field.
    if (nIndex >= 0 && nIndex <= 0xFFFF) EnterInCache(nMember, uint16_t(nIndex));
    return nIndex;
}

size_t CScriptClass::CachedMembers() const {
    size_t nCount = 0;
    for (const CMemberCacheEntry& entry : m_memberCache)
        if (entry.m_nAtom) ++nCount;
    return nCount;
}

const CCell* CScriptClass::FindMethod(uint32_t nMethod) const {
    // The map is keyed by 16 bits: without this test 0x10005 would be cut to 5 and answer with the
    // method of another atom.
    if (nMethod > 0xFFFF) return nullptr;
    auto found = m_methods.find(uint16_t(nMethod));
    return found == m_methods.end() ? nullptr : found->second.m_pCode;
}

const CCell* CScriptClass::LookupMethod(uint32_t nMethod) {
    CSourceLockGuard lock(__LINE__);
    return FindMethod(nMethod);
}

const CCell* CScriptClass::LookupMethodInAncestors(uint32_t nMethod) {
    // One hold for the whole chain: a call site whose receivers change class looks up here on
    // every call.
    CSourceLockGuard lock(__LINE__);
    for (CScriptClass* pClass = this; pClass; pClass = pClass->m_pParent)
        if (const CCell* pCode = pClass->FindMethod(nMethod)) return pCode;
    return nullptr;
}

// Tries the compiled methods of the whole chain before compiling anything, so a compiled method of
// an ancestor is taken before a source of this class is asked for. An exception on the way, from a
// compile hook for instance, becomes null.
const CCell* CScriptClass::GetMethod(uint32_t nMethod) {
    try {
        if (const CCell* pCode = LookupMethodInAncestors(nMethod)) return pCode;
        return LoadMethod(nMethod);
    } catch (...) {
        return nullptr;
    }
}

const CCell* CScriptClass::LoadMethod(uint32_t nMethod) {
    // The starting value also covers a missing hook: the search then goes on in the parent.
    EMethodLoad load = EMethodLoad::NoSource;
    {
        CSourceLockGuard lock(__LINE__);
        // Looked up again under the lock, as another thread may have compiled the method since the
        // caller's own lookup.
        if (const CCell* pCode = LookupMethod(nMethod)) return pCode;
        CClassCompileHooks hooks = CompileHooks();
        if (hooks.m_fnLoadMethod) load = hooks.m_fnLoadMethod(*this, nMethod);
        // The hook returns no code, just the outcome; it entered the method with SetMethod, so the
        // map has it now.
        if (load == EMethodLoad::Compiled) return LookupMethod(nMethod);
    }
    // A method that has a source but fails to compile ends the search; going on would quietly run
    // the parent's method in its place. This level's hold on the lock has ended before the parent
    // is asked.
    if (load == EMethodLoad::Failed || !m_pParent) return nullptr;
    return m_pParent->LoadMethod(nMethod);
}

void CScriptClass::SetMethod(uint32_t nMethod, CClassMethod method) {
    CSourceLockGuard lock(__LINE__);
    // Overwriting the entry directly would release the old owner while its code may still run, and
    // would leave the old code without the stub.
    RemoveMethod(nMethod);
    m_methods[uint16_t(nMethod)] = std::move(method);
    NewMethodGeneration();
}

void CScriptClass::RemoveMethod(uint32_t nMethod) {
    CSourceLockGuard lock(__LINE__);
    auto found = m_methods.find(uint16_t(nMethod));
    if (found == m_methods.end()) return;
    // Taken out of the map before the erase, which would otherwise destroy the owner while the
    // code is still to be patched.
    CClassMethod method = std::move(found->second);
    m_methods.erase(found);
    NewMethodGeneration();
    // Code still running or called through a patched site resolves the method again.
    if (method.m_pCode)
        sim::StoreCell(const_cast<CCell*>(method.m_pCode + kCodeEntryCell),
                       uint64_t(uintptr_t(OpAddress(EOp::OpStubMethod))));
    KeepOldMethod(std::move(method));
}

// ---- the table ----

CScriptClass* ClassRecord(uint32_t nRecord) {
    // After RemoveOldClasses the number of a freed class gives the placeholder, not null.
    return static_cast<CScriptClass*>(g_table.m_byRecord.Get(nRecord));
}

CScriptClass* CClassTable::FindClass(uint32_t nAtom) const {
    if (nAtom >= kAtomSlots || !g_table.m_byAtom) return nullptr;
    // Pairs with the release store in Add: a thread that sees the pointer also sees the record's
    // filled fields and its number.
    return std::atomic_ref(g_table.m_byAtom[nAtom]).load(std::memory_order_acquire);
}

CScriptClass* CClassTable::GetClass(uint32_t nAtom, const char* pszName, void* pContext) {
    if (CScriptClass* pClass = FindClass(nAtom)) return pClass;
    if (nAtom == 0 || nAtom >= kAtomSlots || !g_table.m_byAtom) return nullptr;
    CSourceLockGuard lock(__LINE__);
    // Another thread may have entered the class while this one waited for the lock; compiling it
    // again would replace that record and send it to the old classes.
    if (CScriptClass* pClass = FindClass(nAtom)) return pClass;
    CClassCompileHooks hooks = CompileHooks();
    if (!hooks.m_fnCompile || g_table.m_nNextRecord > kMaxClassRecords) return nullptr;
    std::string strName = pszName ? pszName : GetAtomText(nAtom);
    auto record = std::make_unique<CScriptClass>();
    // A source that compiles to a class of another atom is refused, since it would be entered
    // under a name the caller did not ask for.
    if (!hooks.m_fnCompile(*record, strName.c_str(), pContext) || record->m_nAtom != nAtom)
        return nullptr;
    CScriptClass* pClass = Add(std::move(record));
    // Runs after Add, so a GetClass for the same atom from inside the hook finds the record
    // instead of compiling it a second time.
    if (pClass && hooks.m_fnLoadClassMethods) hooks.m_fnLoadClassMethods(*pClass);
    return pClass;
}

const CCell* CClassTable::LoadMethod(uint32_t nMethod, uint32_t nClass) {
    CScriptClass* pClass = GetClass(nClass);
    if (!pClass) return nullptr;
    CSourceLockGuard lock(__LINE__);
    // If GetClass has just compiled the class, its m_fnLoadClassMethods hook may have entered this
    // method already.
    if (const CCell* pCode = pClass->LookupMethod(nMethod)) return pCode;
    CClassCompileHooks hooks = CompileHooks();
    if (hooks.m_fnLoadMethod && hooks.m_fnLoadMethod(*pClass, nMethod) == EMethodLoad::Compiled)
        return pClass->LookupMethod(nMethod);
    return nullptr;
}

CScriptClass* CClassTable::Add(std::unique_ptr<CScriptClass> record) {
    CSourceLockGuard lock(__LINE__);
    uint32_t nAtom = record->m_nAtom;
    if (!g_table.m_byAtom || nAtom == 0 || nAtom >= kAtomSlots ||
        g_table.m_nNextRecord > kMaxClassRecords)
        return nullptr;
    // Done before anything else changes: if it fails, the former class stays current and the
    // number is still free. It also precedes publishing by atom, so whoever finds the record can
    // resolve its instances by number.
    if (!g_table.m_byRecord.Set(g_table.m_nNextRecord, record.get())) return nullptr;
    record->m_nRecord = g_table.m_nNextRecord++;
    Remove(nAtom);
    CScriptClass* pClass = record.get();
    g_table.m_current[nAtom] = std::move(record);
    // Published last, when the number and the owner are in place, because readers take no lock.
    std::atomic_ref(g_table.m_byAtom[nAtom]).store(pClass, std::memory_order_release);
    NewMethodGeneration();
    return pClass;
}

// Takes the class out of the lookup by atom only. Its entry by record number stays, so existing
// instances still find their members.
void CClassTable::Remove(uint32_t nAtom) {
    CSourceLockGuard lock(__LINE__);
    auto found = g_table.m_current.find(nAtom);
    if (found == g_table.m_current.end()) return;
    // The owner is moved out first; erasing the entry with it would free a record that instances
    // and code still use.
    std::unique_ptr<CScriptClass> record = std::move(found->second);
    g_table.m_current.erase(found);
    std::atomic_ref(g_table.m_byAtom[nAtom]).store(nullptr, std::memory_order_release);
    NewMethodGeneration();
    // Code compiled against the record takes the class's new record from now on.
    if (record->m_nFlag.load() != 0) record->m_nFlag.store(-1);
    // Capacity grows in fixed steps, 0 to 128 to 256, instead of by the vector's own growth rule.
    // Growing moves the owning pointers, not the records, so addresses held elsewhere stay good.
    if (g_table.m_oldClasses.size() == g_table.m_oldClasses.capacity())
        g_table.m_oldClasses.reserve(g_table.m_oldClasses.size() + kOldClassesStep);
    g_table.m_oldClasses.push_back(std::move(record));
}

void CClassTable::RemoveAll() {
    CSourceLockGuard lock(__LINE__);
    while (!g_table.m_current.empty()) Remove(g_table.m_current.begin()->first);
}

void CClassTable::RemoveMethodByName(uint32_t nMethod, uint32_t nClass) {
    CSourceLockGuard lock(__LINE__);
    if (CScriptClass* pClass = FindClass(nClass)) pClass->RemoveMethod(nMethod);
}

void CClassTable::RemoveMethodFromAncestors(uint32_t nMethod, uint32_t nClass) {
    CSourceLockGuard lock(__LINE__);
    CScriptClass* pClass = FindClass(nClass);
    // Starts at the parent, so the method of the class itself stays. A class that is not current
    // changes nothing.
    for (CScriptClass* p = pClass ? pClass->m_pParent : nullptr; p; p = p->m_pParent)
        p->RemoveMethod(nMethod);
}

size_t CClassTable::OldClassCount() const {
    CSourceLockGuard lock(__LINE__);
    return g_table.m_oldClasses.size();
}

CScriptClass* GetClassOrError(uint32_t nAtom) {
    if (CScriptClass* pClass = ClassTable.GetClass(nAtom)) return pClass;
    ReportHere(CurrentRuntimeThread(), sim::Format("Class '%s' invalid", GetAtomText(nAtom)));
    return nullptr;
}

void RemoveOldClasses() {
    DebugLogF("RemoveOldClasses()::%d\n", int(g_table.m_oldClasses.size()));
    // Each old number is pointed at the placeholder before the records go, so an instance that
    // still carries it finds a one-member class and not freed memory. The placeholder must
    // therefore still exist here.
    for (const auto& record : g_table.m_oldClasses)
        if (record->m_nRecord)
            g_table.m_byRecord.Set(record->m_nRecord, g_table.m_placeholder.get());
    g_table.m_oldClasses.clear();
    g_table.m_oldClasses.shrink_to_fit();
}

bool ClassTableInit() {
    if (g_table.m_byAtom) return true;
    NewMethodGeneration();  // record numbers start again
    platform::CVirtualRange range(kAtomSlots * sizeof(CScriptClass*));
    if (!range.Reserved() || !range.Commit(range.Size())) return false;
    g_table.m_byAtomRange = std::move(range);
    g_table.m_byAtom = static_cast<CScriptClass**>(g_table.m_byAtomRange.Base());
    g_table.m_byRecord.Init();
    g_table.m_nNextRecord = kPlaceholderClassRecord + 1;
    // The placeholder stands in for an instance after errors: no name, one member.
    g_table.m_placeholder = std::make_unique<CScriptClass>();
    g_table.m_placeholder->m_nMemberSize = kValueSize;
    g_table.m_placeholder->m_nOwnCount = 1;
    g_table.m_placeholder->m_nRecord = kPlaceholderClassRecord;
    if (!g_table.m_byRecord.Set(kPlaceholderClassRecord, g_table.m_placeholder.get())) return false;

    // Methods of SELF's class come from here; SELF of a class the table does not know (code of
    // the stand-in tables) goes to the hooks installed before.
    CRoutineHooks hooks = SetRoutineHooks({});
    g_table.m_previousRoutineHooks = hooks;
    auto fnPreviousMethod = hooks.m_fnMethod;
    auto fnPreviousClassName = hooks.m_fnClassName;
    hooks.m_fnMethod = [fnPreviousMethod](const CPoly& self, uint32_t nAtom,
                                          bool bParent) -> const CCell* {
        CScriptClass* pClass =
            self.m_nTag == kPolyInstance ? ClassRecord(self.ClassRecord()) : nullptr;
        // Values that are not instances, unknown record numbers and the placeholder are passed to
        // the earlier hook, or give null without one.
        if (!pClass || pClass->m_nRecord == kPlaceholderClassRecord)
            return fnPreviousMethod ? fnPreviousMethod(self, nAtom, bParent) : nullptr;
        // A parent call starts the search one class up; a class without a parent then gives null.
        if (bParent) pClass = pClass->m_pParent;
        return pClass ? pClass->GetMethod(nAtom) : nullptr;
    };
    hooks.m_fnClassName = [fnPreviousClassName](const CPoly& self) -> std::string {
        CScriptClass* pClass =
            self.m_nTag == kPolyInstance ? ClassRecord(self.ClassRecord()) : nullptr;
        if (!pClass || pClass->m_nRecord == kPlaceholderClassRecord)
            return fnPreviousClassName ? fnPreviousClassName(self) : std::string();
        return pClass->GetName();
    };
    SetRoutineHooks(std::move(hooks));

    g_table.m_bHooked = true;
    return true;
}

void ClassTableExit() {
    if (!g_table.m_byAtom) return;
    if (g_table.m_bHooked) {
        // The hooks go back first, so method lookups no longer enter a table that is being taken
        // down. The order after this matters too: RemoveAll writes to the atom array and fills the
        // old classes, and RemoveOldClasses needs the number map and the placeholder, so those are
        // freed later.
        SetRoutineHooks(std::move(g_table.m_previousRoutineHooks));
        g_table.m_bHooked = false;
    }
    ClassTable.RemoveAll();
    RemoveOldClasses();
    g_table.m_oldMethods.clear();
    g_table.m_placeholder.reset();
    g_table.m_byRecord.Free();
    g_table.m_byAtom = nullptr;
    g_table.m_byAtomRange.Release();
    NewMethodGeneration();
}

// ---- instances and members ----

CPoly NewInstance(RuntimeThread& thread, const CScriptClass& cls) {
    // A class without members still gets a block of its own: instances differ by their block.
    uint32_t nBytes = cls.m_nMemberSize ? cls.m_nMemberSize : kValueSize;
    // The instance keeps the record number and no pointer to the class, so cls must have been
    // entered: number 0 leads to no record.
    return CPoly::Instance(DynAllocValues(thread, nBytes), cls.m_nRecord);
}

// Counts the members of the class, not the slots of the block: a class without members gives 0
// although NewInstance allocates room for one value.
uint32_t InstanceMemberCount(const CPoly& instance) {
    if (instance.m_nTag != kPolyInstance || !instance.m_nWord1) return 0;
    CScriptClass* pClass = ClassRecord(instance.ClassRecord());
    return pClass ? pClass->MemberCount() : 0;
}

namespace {

// The member slot of an instance for the name, or null after the report.
CPoly* MemberSlot(RuntimeThread& thread, const CPoly& instance, uint32_t nMember) {
    CScriptClass* pClass = instance.m_nWord1 ? ClassRecord(instance.ClassRecord()) : nullptr;
    if (!pClass) {
        ReportHere(thread, "empty object for .");
        return nullptr;
    }
    int32_t nIndex = pClass->MemberIndex(nMember);
    if (nIndex < 0) {
        MemberNotFoundError(GetAtomText(nMember), pClass->GetName().c_str());
        return nullptr;
    }
    // Points into the value heap, where an allocation may move the block, so callers use the slot
    // at once and do not keep it.
    return instance.Members() + nIndex;
}

}  // namespace

CPoly MemberGet(RuntimeThread& thread, const CPoly& object, uint32_t nMember) {
    if (object.m_nTag == kPolyInstance) {
        CPoly* pSlot = MemberSlot(thread, object, nMember);
        return pSlot ? *pSlot : CPoly{};
    }
    if (object.m_nTag == kPolyCom) return ComMemberGet(object, nMember);
    return UnaryOpErrorExit(thread, EOpDesc::Member, object);
}

void MemberSet(RuntimeThread& thread, const CPoly& object, uint32_t nMember, const CPoly& value) {
    if (object.m_nTag == kPolyInstance) {
        if (CPoly* pSlot = MemberSlot(thread, object, nMember)) *pSlot = value;
        return;
    }
    if (object.m_nTag == kPolyCom) {
        ComMemberPut(object, nMember, value);
        return;
    }
    // Laid out as the arguments of a call, object first, to match the order of kMemberSetMasks.
    CPoly args[2] = {object, value};
    ArgErrorExit(thread, kMemberSetArgCheck, args, 2);
}

CPoly SfMemberSet(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyInstance && pArgs[0].m_nTag != kPolyCom)
        return ArgErrorExit(thread, kMemberSetArgCheck, pArgs, 2);
    ReportHere(thread, "Function '.:=' invalid");
    return {};
}

namespace {

// The member slot at a position given to InstanceGet or InstancePut; null after the report.
CPoly* PositionSlot(RuntimeThread& thread, CPoly* pArgs, const char* pszName, const char* pszHelp,
                    bool bWrite) {
    // One mask for each argument: InstanceGet uses the first two, InstancePut all three.
    static const uint32_t kMasks[] = {kPolyInstance, kPolyNumber, kPolyMaskAny};
    uint32_t nArgs = bWrite ? 3 : 2;
    const CArgCheck check = {pszName, pszHelp, kMasks, nArgs, kAnyResult};
    if (pArgs[0].m_nTag != kPolyInstance || !(pArgs[1].m_nTag & kPolyNumber)) {
        ArgErrorExit(thread, check, pArgs, nArgs);
        return nullptr;
    }
    int32_t nPos = pArgs[1].AsInt();
    uint32_t nCount = InstanceMemberCount(pArgs[0]);
    // The placeholder's one member lies in a static block that every error result shares.
    if (bWrite && nCount && IsStaticBlock(pArgs[0].Members())) nCount = 0;
    // The sign is tested before the cast, which would turn -1 into a huge number. With 3 members,
    // positions 0 to 2 pass.
    if (nPos < 0 || uint32_t(nPos) >= nCount) {
        ArrayBoundErrorExit(thread, check, pArgs[0], nPos, nCount);
        return nullptr;
    }
    return pArgs[0].Members() + nPos;
}

}  // namespace

CPoly SfInstanceGet(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPoly* pSlot = PositionSlot(thread, pArgs, "InstanceGet", kInstanceGetHelp, false);
    return pSlot ? *pSlot : CPoly{};
}

CPoly SfInstancePut(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPoly* pSlot = PositionSlot(thread, pArgs, "InstancePut", kInstancePutHelp, true);
    if (!pSlot) return {};
    *pSlot = pArgs[2];
    return pArgs[2];
}

CPoly SfInstanceCreate(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    const CPoly& name = pArgs[0];
    uint32_t nAtom = 0;
    if (name.m_nTag == kPolySymbol) {
        nAtom = name.Atom();
    } else if (name.m_nTag == kPolyString) {
        // An unknown text is atom 0, whose report names "#".
        nAtom = Symbols.Find(std::string(name.Chars(), name.Length()).c_str());
    } else {
        static const uint32_t kMasks[] = {kPolySymbolString};
        return ArgErrorExit(thread, {"InstanceCreate", kInstanceCreateHelp, kMasks, 1, kAnyResult},
                            pArgs, nArgs);
    }
    CScriptClass* pClass = GetClassOrError(nAtom);
    return pClass ? NewInstance(thread, *pClass) : CPoly{};
}

CPoly SfInstanceClear(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyInstance) {
        static const uint32_t kMasks[] = {kPolyInstance};
        return ArgErrorExit(thread, {"InstanceClear", kInstanceClearHelp, kMasks, 1, kAnyResult},
                            pArgs, nArgs);
    }
    // Only the members the class has: a class without members has none to clear.
    uint32_t nCount = InstanceMemberCount(pArgs[0]);
    // The count comes first because it is 0 for an instance without a block, whose header could
    // not be read. A static block is skipped without an error.
    if (nCount && !IsStaticBlock(pArgs[0].Members()))
        for (uint32_t i = 0; i < nCount; ++i) pArgs[0].Members()[i] = CPoly{};
    return {};
}

CPoly SfInstanceCloneShallow(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyInstance) {
        static const uint32_t kMasks[] = {kPolyInstance};
        return ArgErrorExit(thread,
                            {"InstanceCloneShallow", kInstanceCloneHelp, kMasks, 1, kPolyInstance},
                            pArgs, nArgs);
    }
    CScriptClass* pClass = pArgs[0].m_nWord1 ? ClassRecord(pArgs[0].ClassRecord()) : nullptr;
    // An instance without a block or a known class has nothing to copy and is returned as it is.
    if (!pClass) return pArgs[0];
    CPoly clone = NewInstance(thread, *pClass);
    // The allocation may have moved the original: its argument slot holds the new address.
    std::memcpy(static_cast<void*>(clone.Members()), pArgs[0].Members(),
                size_t(pClass->MemberCount()) * kValueSize);
    // Members that are instances themselves are now shared: a change inside one shows through both
    // the original and the clone.
    return clone;
}

CPoly ActorSoul(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    // Held for the whole call, since the soul is read through a pointer that the port returns.
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    const CPoly& actor = pArgs[0];
    // The argument count is tested first, so that pArgs[0] is not read in a call without
    // arguments.
    if (nArgs == 0 || actor.m_nTag == kPolyNil) {
        const CPoly* pSoul = pActors->OwnerSoul();
        if (pSoul) return *pSoul;
        ReportHere(thread, "missing owner actor");
        return {};
    }
    static const uint32_t kMasks[] = {kPolyPointer | kPolyMaskNil};
    const CArgCheck check = {"ActorSoulGet", kActorSoulGetHelp, kMasks, 1, kAnyResult};
    if (actor.m_nTag != kPolyPointer) return ArgErrorExit(thread, check, pArgs, nArgs);
    // A pointer's tag is the same for every class of handle, so the class atom is compared before
    // the value is used as an actor.
    if (actor.PtrClass() != kAtomActor)
        return PtrClassErrorExit(thread, check, actor, 1, kAtomActor);
    const CPoly* pSoul = pActors->SoulOf(actor.PtrValue());
    // The return below reads through pSoul, so the raise must not come back here.
    if (!pSoul) {
        // Where the actor object would have been read.
        sim::RaiseReadFault(actor.PtrValue(),
                            reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    }
    return *pSoul;
}
