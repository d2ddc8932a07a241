#include "script/compiler/RoutineTable.h"

#include <mutex>
#include <utility>

#include "base/errors/LogFile.h"
#include "base/sync/SourceSite.h"
#include "base/sync/SpinLock.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimMachine.h"

namespace {

// Holds the source lock; a waiting thread names this module in its wait reports.
class CFunctionLockGuard {
public:
    explicit CFunctionLockGuard(uint32_t nLine = CSourceSite::Current().line()) {
        LockOwnerMutex(SourceLock(), "Function.cpp", nLine);
    }
    ~CFunctionLockGuard() { UnlockOwnerMutex(SourceLock()); }
    CFunctionLockGuard(const CFunctionLockGuard&) = delete;
    CFunctionLockGuard& operator=(const CFunctionLockGuard&) = delete;
};

constexpr uint32_t kOldRoutineStep = 256;

std::unique_ptr<CRoutineTable> g_pTable;
std::vector<std::shared_ptr<Routine>> g_oldRoutines;

std::mutex g_compileHooksLock;  // guards g_compileHooks
CRoutineCompileHooks g_compileHooks;

// What was installed before the table, given back at its exit.
struct CInstalled {
    bool m_bHooked = false;
    std::function<const CCell*(uint32_t)> m_fnFunction;
    std::function<uint32_t(const CCell*)> m_fnName;
    std::function<uint32_t(const CCell*)> m_fnParamCount;
    RoutineInfoHook m_fnInfo;
};
CInstalled g_installed;

CRoutineCompileHooks CompileHooks() {
    std::lock_guard guard(g_compileHooksLock);
    return g_compileHooks;
}

// Caller holds the source lock. Still the version that carries the routine's name.
bool IsCurrent(const Routine& routine) {
    switch (routine.m_nKind) {
        case kRoutineAction:
        case kRoutineFunction:
            return g_pTable && g_pTable->Find(routine.m_nName) == &routine;
        case kRoutineMethod: {
            CScriptClass* pClass = ClassTable.FindClass(routine.m_nClass);
            return pClass && pClass->LookupMethod(routine.m_nName) == routine.Code();
        }
        default:
            return routine.m_nRefresh == kRefreshRunTimeText;
    }
}

void FillInfo(const Routine& routine, bool bCurrent, CRoutineInfo& info) {
    info.m_nKind = routine.m_nKind;
    info.m_nName = routine.m_nName;
    info.m_nClass = routine.m_nClass;
    info.m_bMacro = false;
    info.m_bCurrent = bCurrent;
    info.m_pLines = routine.m_pLines.get();
    info.m_nLines = routine.m_pLines ? routine.m_nLineCount : 0;
    info.m_pArgNames = routine.m_pArgNames.get();
    info.m_nArgNames = routine.m_pArgNames ? routine.m_nArgCount : 0;
    info.m_pLocalNames = routine.m_pLocalNames.get();
    info.m_nLocalNames = routine.m_pLocalNames ? routine.m_nLocalCount : 0;
    info.m_nCodeCells = routine.m_nCodeCells;
}

void InstallHooks() {
    CRoutineHooks hooks = SetRoutineHooks({});
    g_installed.m_fnFunction = hooks.m_fnFunction;
    g_installed.m_fnName = hooks.m_fnName;
    g_installed.m_fnParamCount = hooks.m_fnParamCount;
    // The method hooks stay as the class table set them. Code no Routine owns goes to the hooks
    // installed before; so do names the table has no FUNCTION for.
    hooks.m_fnFunction = [fnPrevious = hooks.m_fnFunction](uint32_t nAtom) -> const CCell* {
        if (CRoutineTable* pTable = RoutineTable()) {
            if (Routine* pRoutine = pTable->Get(nAtom)) {
                // An unfinished routine is never run.
                return pRoutine->m_nBusy ? nullptr : pRoutine->Code();
            }
        }
        return fnPrevious ? fnPrevious(nAtom) : nullptr;
    };
    hooks.m_fnName = [fnPrevious = hooks.m_fnName](const CCell* pCode) -> uint32_t {
        uint32_t nName = 0;
        if (WithRoutineOfCode(pCode, [&](const Routine& routine) { nName = routine.m_nName; }))
            return nName;
        return fnPrevious ? fnPrevious(pCode) : 0;
    };
    hooks.m_fnParamCount = [fnPrevious = hooks.m_fnParamCount](const CCell* pCode) -> uint32_t {
        uint32_t nCount = 0;
        if (WithRoutineOfCode(pCode, [&](const Routine& routine) { nCount = routine.m_nArgCount; }))
            return nCount;
        return fnPrevious ? fnPrevious(pCode) : 0;
    };
    SetRoutineHooks(std::move(hooks));

    g_installed.m_fnInfo = SetRoutineInfoHook(nullptr);
    SetRoutineInfoHook([fnPrevious = g_installed.m_fnInfo](const CCell* pCode, CRoutineInfo& info) {
        {
            // The source lock before the registry's: the current version is read under it.
            CFunctionLockGuard lock;
            if (WithRoutineOfCode(pCode, [&](const Routine& routine) {
                    FillInfo(routine, IsCurrent(routine), info);
                }))
                return true;
        }
        return fnPrevious && fnPrevious(pCode, info);
    });
    g_installed.m_bHooked = true;
}

void RemoveHooks() {
    if (!g_installed.m_bHooked) return;
    CRoutineHooks hooks = SetRoutineHooks({});
    hooks.m_fnFunction = std::move(g_installed.m_fnFunction);
    hooks.m_fnName = std::move(g_installed.m_fnName);
    hooks.m_fnParamCount = std::move(g_installed.m_fnParamCount);
    SetRoutineHooks(std::move(hooks));
    SetRoutineInfoHook(std::move(g_installed.m_fnInfo));
    g_installed = {};
}

}  // namespace

CRoutineCompileHooks SetRoutineCompileHooks(CRoutineCompileHooks hooks) {
    std::lock_guard guard(g_compileHooksLock);
    return std::exchange(g_compileHooks, std::move(hooks));
}

CRoutineTable::~CRoutineTable() {
    m_owners.clear();
    m_map.Free();
}

bool CRoutineTable::Store(uint32_t nAtom, std::shared_ptr<Routine> pRoutine) {
    bool bWasEmpty = m_map.Get(nAtom) == nullptr;
    if (!m_map.Set(nAtom, pRoutine.get())) return false;
    if (m_owners.size() <= nAtom) m_owners.resize(size_t(nAtom) + 1);
    m_owners[nAtom] = std::move(pRoutine);
    if (bWasEmpty) ++m_nUsed;
    if (nAtom < m_nMinIndex) m_nMinIndex = nAtom;
    if (nAtom > m_nMaxIndex) m_nMaxIndex = nAtom;
    return true;
}

std::shared_ptr<Routine> CRoutineTable::Take(uint32_t nAtom) {
    if (nAtom > m_nMaxIndex || !m_map.Get(nAtom)) return nullptr;
    // The map clears no slot itself; its own count of used slots is not the table's.
    m_map.Slots()[nAtom] = nullptr;
    --m_nUsed;
    return std::exchange(m_owners[nAtom], nullptr);
}

Routine* CRoutineTable::Find(uint32_t nAtom) const {
    CFunctionLockGuard lock;
    return static_cast<Routine*>(m_map.Get(nAtom));
}

Routine* CRoutineTable::Get(uint32_t nAtom, const char* pszName, void* pEditor) {
    CFunctionLockGuard lock;
    if (auto* pFound = static_cast<Routine*>(m_map.Get(nAtom))) return pFound;
    if (nAtom == 0 || nAtom >= CIndexMap::kMaxSlots) return nullptr;

    CRoutineCompileHooks hooks = CompileHooks();
    std::string strText;
    if (!pszName) pszName = GetAtomText(nAtom);
    if (!hooks.m_fnSource || !hooks.m_fnSource(pszName, strText)) return nullptr;

    auto pRoutine = std::make_shared<Routine>();
    pRoutine->Init();
    pRoutine->m_nBusy = 1;
    // From here a call of the same name during the compilation (recursion) finds this routine
    // and, seeing it busy, is compiled as a late-bound call: by this name, which the routine
    // carries already.
    pRoutine->m_nName = nAtom;
    if (!Store(nAtom, pRoutine)) return nullptr;
    bool bCompiled = false;
    try {
        bCompiled = hooks.m_fnCompile && hooks.m_fnCompile(*pRoutine, strText, pEditor);
    } catch (...) {
        if (m_map.Get(nAtom) == pRoutine.get()) Take(nAtom);
        throw;
    }
    pRoutine->m_nBusy = 0;
    // A routine without code would be entered at a null cell.
    if (bCompiled && pRoutine->m_nName == nAtom && pRoutine->m_pCode) return pRoutine.get();
    // Only the half-made routine goes: the compilation may have stored another under the name.
    if (m_map.Get(nAtom) == pRoutine.get()) Take(nAtom);
    return nullptr;
}

void CRoutineTable::Remove(uint32_t nAtom) {
    CFunctionLockGuard lock;
    std::shared_ptr<Routine> pRoutine = Take(nAtom);
    if (!pRoutine) return;
    if (pRoutine->m_nRefresh == kRefreshable && pRoutine->m_pCode) {
        // Only the no-op cell that refreshable code begins with is taken over, so no instruction
        // of the body is lost for code entered from native code, which passes the stub.
        CCell* pEntry = pRoutine->Code() + kCodeEntryCell;
        if (OpFromAddress(__atomic_load_n(&pEntry->m_pOp, __ATOMIC_ACQUIRE)) == EOp::OpNop)
            __atomic_store_n(&pEntry->m_nWord, uint64_t(uintptr_t(OpAddress(EOp::OpStubFunction))),
                             __ATOMIC_RELEASE);
    }
    AddOldRoutine(std::move(pRoutine));
}

void CRoutineTable::RemoveAll() {
    CFunctionLockGuard lock;
    if (m_nUsed == 0) return;
    for (uint32_t nAtom = m_nMinIndex; nAtom <= m_nMaxIndex && m_nUsed != 0; ++nAtom)
        if (m_map.Get(nAtom)) Remove(nAtom);
}

std::shared_ptr<Routine> CRoutineTable::Replace(uint32_t nAtom, std::shared_ptr<Routine> pRoutine) {
    CFunctionLockGuard lock;
    if (!pRoutine) return Take(nAtom);
    std::shared_ptr<Routine> pPrevious =
        nAtom <= m_nMaxIndex && m_map.Get(nAtom) ? m_owners[nAtom] : nullptr;
    if (!Store(nAtom, std::move(pRoutine))) return nullptr;
    return pPrevious;
}

CRoutineTable* RoutineTable() { return g_pTable.get(); }

uint32_t AddOldRoutine(std::shared_ptr<Routine> pRoutine) {
    CFunctionLockGuard lock;
    if (g_oldRoutines.size() % kOldRoutineStep == 0)
        g_oldRoutines.reserve(g_oldRoutines.size() + kOldRoutineStep);
    g_oldRoutines.push_back(std::move(pRoutine));
    return uint32_t(g_oldRoutines.size());
}

uint32_t OldRoutineCount() { return uint32_t(g_oldRoutines.size()); }
uint32_t OldRoutineCapacity() { return uint32_t(g_oldRoutines.capacity()); }

const Routine* OldRoutine(uint32_t i) {
    return i < g_oldRoutines.size() ? g_oldRoutines[i].get() : nullptr;
}

void RemoveOldRoutines() {
    if (g_oldRoutines.empty()) return;
    DebugLogF("RemoveOldRoutines()::%d\n", int(g_oldRoutines.size()));
    // Only the list's shares go: code that a handle still names lives on with the handle.
    std::vector<std::shared_ptr<Routine>>().swap(g_oldRoutines);
}

int RoutineTableInit() {
    CFunctionLockGuard lock;
    if (g_pTable) return 1;
    g_pTable = std::make_unique<CRoutineTable>();
    InstallHooks();
    return 1;
}

void RoutineTableExit() {
    std::unique_ptr<CRoutineTable> pTable;
    {
        CFunctionLockGuard lock;
        RemoveHooks();
        pTable = std::move(g_pTable);
    }
    pTable.reset();
    RemoveOldRoutines();
}
