#pragma once

// Script classes: the class records, the table of classes by name and by record number, the
// instances (member blocks in the thread's value heap) and the lookup of exported members by name
// through each class's member cache. Compiling a class or a method is the compiler's work; the
// table asks it through CClassCompileHooks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/sync/SpinLock.h"
#include "script/runtime/Instructions.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"

// The source lock: the one re-entrant lock under which classes and methods are compiled and the
// class table, the method maps and the routine table change. The compiler and the source store
// take the same lock.
RecordingOwnerSpinMutex& SourceLock();

// One entry of a member cache: a member atom and its index in the class's member block (the byte
// offset is kValueSize times the index); next chains entries of one bucket, 0 ends a chain.
struct CMemberCacheEntry {
    uint32_t m_nAtom;
    uint16_t m_nIndex;
    uint16_t m_nNext;
};
static_assert(sizeof(CMemberCacheEntry) == 8);

inline constexpr uint32_t kMemberCacheBuckets = 32;
inline constexpr uint32_t kMemberCacheFirstSize = 48;
inline constexpr uint32_t kMemberCacheStep = 16;

// A compiled ON method as its class keeps it: the code block (cell 0 the routine, cell 2 the
// first instruction) and whatever owns the routine, so that the class can keep it alive.
struct CClassMethod {
    const CCell* m_pCode = nullptr;
    std::shared_ptr<void> m_owner;
};

// A compiled class. The compiler fills the atoms, counts, member lists and member size; the table
// gives the record its number when it is entered. Records are never freed before shutdown, so
// compiled code and instances may hold them.
class CScriptClass {
public:
    CScriptClass() = default;
    CScriptClass(const CScriptClass&) = delete;
    CScriptClass& operator=(const CScriptClass&) = delete;

    uint32_t m_nAtom = 0;
    uint32_t m_nParentAtom = 0;
    CScriptClass* m_pParent = nullptr;
    // Set by the compiler; -1 once the class was removed while it was non-zero.
    std::atomic<int32_t> m_nFlag{0};
    uint32_t m_nOwnCount = 0;  // own members that are not exported
    std::vector<uint16_t> m_ownAtoms;
    uint32_t m_nInheritedCount = 0;
    uint32_t m_nExportedCount = 0;
    std::vector<uint16_t> m_exportedAtoms;
    uint32_t m_nMemberSize = 0;  // bytes of a member block: kValueSize per member
    uint32_t m_nRecord = 0;      // the class record number, 0 until entered

    // The class's name: the text of its atom.
    std::string GetName() const;
    uint32_t MemberCount() const { return m_nMemberSize / kValueSize; }

    // The index of the member exported under the atom by this class or an ancestor, through the
    // member cache; -1 when none exports it. Safe on any thread.
    int32_t MemberIndex(uint32_t nMember);

    // Methods (under the source lock). Lookup: the map of this class only; the ancestors' too.
    const CCell* LookupMethod(uint32_t nMethod);
    const CCell* LookupMethodInAncestors(uint32_t nMethod);
    // The ancestors' maps, else compiled from the source store; null when there is none or the
    // compiler failed.
    const CCell* GetMethod(uint32_t nMethod);
    // Compiles the method from the source store; without a source for it, the parent's.
    const CCell* LoadMethod(uint32_t nMethod);

private:
    // The map of this class only; the caller holds the source lock.
    const CCell* FindMethod(uint32_t nMethod) const;

public:
    // Enters a compiled method (the compiler, and tests); a method entered under the same atom
    // before is removed first.
    void SetMethod(uint32_t nMethod, CClassMethod method);
    // Takes the method out: its code gets the method stub as its first cell, so callers resolve
    // it again, and the routine is kept until shutdown.
    void RemoveMethod(uint32_t nMethod);
    size_t MethodCount() const { return m_methods.size(); }

    // The member cache's next free entry (32 while empty) and its size, 0 before the first lookup.
    uint32_t CacheNext() const { return m_nCacheNext; }
    size_t CacheSize() const { return m_memberCache.size(); }
    // The member atoms the cache holds; unsynchronised (tests and traces).
    size_t CachedMembers() const;
    // Holds the member cache as a lookup does (tests make other lookups wait with it).
    bool TryTakeMemberCache() { return !m_bCacheBusy.exchange(true, std::memory_order_acquire); }
    void PutMemberCache() { m_bCacheBusy.store(false, std::memory_order_release); }

private:
    int32_t FindExported(uint32_t nMember) const;
    void EnterInCache(uint32_t nMember, uint16_t nIndex);

    std::map<uint16_t, CClassMethod> m_methods;
    // The cache belongs to one lookup at a time: taking it is exchanging the busy flag.
    std::atomic<bool> m_bCacheBusy{false};
    std::vector<CMemberCacheEntry> m_memberCache;
    uint32_t m_nCacheNext = kMemberCacheBuckets;
};

// What the table needs of the compiler and the source store. Without them no class or method is
// compiled on demand (records are entered with CClassTable::Add).
enum class EMethodLoad { NoSource, Failed, Compiled };
struct CClassCompileHooks {
    // Reads the CLASS source of that name and compiles it into the empty record; false when
    // there is no source or it did not compile.
    std::function<bool(CScriptClass& record, const char* pszName, void* pContext)> m_fnCompile;
    // Compiles every ON method stored for the class, after it was entered.
    std::function<void(CScriptClass& record)> m_fnLoadClassMethods;
    // Compiles the class's ON method of that name, entering it with SetMethod.
    std::function<EMethodLoad(CScriptClass& record, uint32_t nMethod)> m_fnLoadMethod;
    // Takes a removed method's routine onto the routine table's old-routines list; without it
    // the class table keeps it.
    std::function<void(CClassMethod method)> m_fnKeepOldMethod;
};
CClassCompileHooks SetClassCompileHooks(CClassCompileHooks hooks);

// The classes of the process: by atom the current ones, by record number every one ever made.
// Lookups by record number and the first lookup by atom take no lock; every change happens under
// the source lock.
class CClassTable {
public:
    // The record of the class, compiled from its source on first use; null when there is none or
    // it does not compile. pszName may be null (the atom's text).
    CScriptClass* GetClass(uint32_t nAtom, const char* pszName = nullptr, void* pContext = nullptr);
    // The current record of that name without compiling; null when there is none.
    CScriptClass* FindClass(uint32_t nAtom) const;
    // The class's method, compiled on demand; no fall-back to the parent.
    const CCell* LoadMethod(uint32_t nMethod, uint32_t nClass);
    // Enters a finished record under its atom, giving it the next record number; a class of the
    // same name is removed first. Null (the record is dropped) when no number is left.
    CScriptClass* Add(std::unique_ptr<CScriptClass> record);
    // The class of that name moves to the old classes: instances and code may still use it.
    void Remove(uint32_t nAtom);
    void RemoveAll();
    void RemoveMethodByName(uint32_t nMethod, uint32_t nClass);
    void RemoveMethodFromAncestors(uint32_t nMethod, uint32_t nClass);
    size_t OldClassCount() const;
};

extern CClassTable ClassTable;

// The placeholder class: record 1, no name, one member.
inline constexpr uint32_t kPlaceholderClassRecord = 1;
// Record numbers are indexes of an index map.
inline constexpr uint32_t kMaxClassRecords = 65535;

// The record with that number; null for 0 and numbers not given. Takes no lock.
CScriptClass* ClassRecord(uint32_t nRecord);
// The class record an instruction's operand addresses.
inline const CScriptClass* ClassOperand(const CCell& operand) {
    return reinterpret_cast<const CScriptClass*>(uintptr_t(operand.m_nWord));
}
// GetClass, reporting "Class '%s' invalid" when it gives null.
CScriptClass* GetClassOrError(uint32_t nAtom);

// A number that changes whenever what a method lookup answers may change (a method entered or
// removed, a class entered or removed, the table made or freed, the routine hooks replaced).
// Caches of lookups keep it with each answer and trust only answers of the current number.
uint64_t MethodGeneration();
void NewMethodGeneration();

// Creates the table with the placeholder class and installs the class hooks of the machine and
// of the value texts; ClassTableExit frees every class and puts the hooks back.
bool ClassTableInit();
void ClassTableExit();
// Frees the classes removed from the table ("RemoveOldClasses()::%d" in the trace log); at
// shutdown, without the lock.
void RemoveOldClasses();

// Instances. A new instance of the class, every member NIL, in the thread's heap (may collect).
CPoly NewInstance(RuntimeThread& thread, const CScriptClass& cls);
// The number of members that can be reached in an instance's block: 0 for the zeroed value.
uint32_t InstanceMemberCount(const CPoly& instance);

// Member access by name as the instructions . and .:= do it; errors are reported at the
// thread's recorded place and give NIL (get) or store nothing (set).
CPoly MemberGet(RuntimeThread& thread, const CPoly& object, uint32_t nMember);
void MemberSet(RuntimeThread& thread, const CPoly& object, uint32_t nMember, const CPoly& value);
// The handler of the ".:=" record (instance or COM, x). Code stores members through the
// instruction, which carries the member atom; a call through the record names no member, so
// after the argument check it is the invalid-function error, and nothing is stored.
CPoly SfMemberSet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

// The handlers of InstanceGet (instance, position) and InstancePut (instance, position, x).
// Positions are INT or REAL (rounded); one outside the member block is the index error.
CPoly SfInstanceGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfInstancePut(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// InstanceCreate (class name as SYMBOL, or STRING only looked up): a new instance, NIL after
// "Class '%s' invalid". InstanceClear (instance): every member NIL. InstanceCloneShallow
// (instance): a new block holding the same member values.
CPoly SfInstanceCreate(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfInstanceClear(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfInstanceCloneShallow(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

// ActorSoulGet (the souls come from the actors' port) without its main-thread check, which the
// system-function layer makes: the soul of the actor (a POINTER of class ACTOR) or, for NIL, of the
// user's own actor; "missing owner actor" and NIL when the user has none. A stale handle is raised
// as the access violation.
CPoly ActorSoul(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
