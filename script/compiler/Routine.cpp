#include "script/compiler/Routine.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>

#include "platform/process/HandleTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/Poly.h"
#include "script/runtime/StringHeader.h"

std::string CapabilityText(uint8_t nFlags) {
    if (nFlags == 0) return " -";
    struct Letter {
        uint8_t nBit;
        char ch;
    };
    static constexpr Letter kLetters[] = {
        {CAP_ROUTINE, 'U'}, {CAP_EXEC, 'E'},  {CAP_WRITE, 'W'},      {CAP_READ, 'R'},
        {CAP_SYSTEM, 'S'},  {CAP_QUERY, 'Q'}, {CAP_MAINTHREAD, 'N'}, {CAP_DISABLED, 'D'}};
    std::string strText = " ";
    for (const Letter& letter : kLetters)
        if (nFlags & letter.nBit) strText += letter.ch;
    return strText;
}

namespace {

// Every live record by address. A code block's cell 0 is only trusted once its record is found
// here and owns that very block.
std::mutex g_liveLock;  // taken after the source lock, never before it
std::unordered_set<const Routine*> g_live;

const Routine* FindLive(const CCell* pCode) {
    if (!pCode) return nullptr;
    auto* pRoutine = static_cast<const Routine*>(pCode[kCodeRoutineCell].m_pOp);
    if (!g_live.contains(pRoutine) || pRoutine->Code() != pCode) return nullptr;
    return pRoutine;
}

}  // namespace

Routine::Routine() {
    std::lock_guard guard(g_liveLock);
    g_live.insert(this);
}

Routine::~Routine() {
    {
        std::lock_guard guard(g_liveLock);
        g_live.erase(this);
    }
    Free();
}

const Routine* RoutineOfCode(const CCell* pCode) {
    std::lock_guard guard(g_liveLock);
    return FindLive(pCode);
}

std::shared_ptr<Routine> RoutineOwner(const CCell* pCode) {
    std::lock_guard guard(g_liveLock);
    const Routine* pRoutine = FindLive(pCode);
    return pRoutine ? std::const_pointer_cast<Routine>(pRoutine->weak_from_this().lock()) : nullptr;
}

bool WithRoutineOfCode(const CCell* pCode, const std::function<void(const Routine&)>& fn) {
    std::lock_guard guard(g_liveLock);
    const Routine* pRoutine = FindLive(pCode);
    if (!pRoutine) return false;
    fn(*pRoutine);
    return true;
}

void Routine::Init() {
    Free();
    m_nKind = 0;
    m_nName = 0;
    m_nClass = 0;
    m_nArgAccess = 0;
    m_nArgCount = 0;
    m_nLocalCount = 0;
    m_nLineCount = 0;
    m_nRefresh = kRefreshNormal;
    m_nBusy = 0;
    m_nResultType = kRoutineResultUncompiled;
    m_nFlags = 0;
    m_nStringCount = 0;
    m_nCodeCells = 0;
}

void Routine::Free() {
    if (m_nOwnHandle) platform::HandleTable().Free(std::exchange(m_nOwnHandle, 0));
    m_pArgNames.reset();
    m_pCode.reset();
    m_nCodeCells = 0;
    m_ppStrings.reset();
    m_pLocalNames.reset();
    m_pLines.reset();
}

uint32_t Routine::OwnHandle() {
    if (!m_nOwnHandle)
        m_nOwnHandle = platform::HandleTable().Add(kAtomRoutineHandle,
                                                   std::shared_ptr<void>(this, [](void*) {}));
    return m_nOwnHandle;
}

int32_t RoutineResultType(uint32_t nSeen) {
    if (nSeen == 0) return kRoutineResultNone;
    if (std::has_single_bit(nSeen)) return int32_t(nSeen);
    if ((nSeen & ~kPolyNumber) == 0) return kRoutineResultNumber;
    return kRoutineResultAny;
}

// The string allocator's layout: a 4-byte header, the characters, a NUL; length + 5 bytes. The
// header is the static one: the collector passes such blocks by, and the in-place functions
// refuse them, so no run can change a constant for the next.
RoutineString AllocRoutineString(const char* pChars, uint32_t nLength) {
    auto* pBlock = static_cast<char*>(std::malloc(size_t(nLength) + 5));
    if (!pBlock) throw std::bad_alloc();
    char* pText = pBlock + 4;
    SetStringHeader(pText, kStringStatic);
    if (nLength) std::memcpy(pText, pChars, nLength);
    pText[nLength] = '\0';
    return RoutineString(pText);
}

void RoutineStringFree::operator()(char* pChars) const { std::free(pChars - 4); }
