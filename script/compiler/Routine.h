#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "script/runtime/Instructions.h"

// Capability classes of system functions, and the capability flags of a compiled routine: the
// union of the classes of everything the routine calls. Scripts read them to decide whether to
// run code of unknown origin.
inline constexpr uint8_t CAP_MAINTHREAD = 0x01;  // N: runs only on the main thread
inline constexpr uint8_t CAP_QUERY = 0x02;       // Q: reads information about the system
inline constexpr uint8_t CAP_SYSTEM = 0x04;      // S: changes the state of the system
inline constexpr uint8_t CAP_READ = 0x08;        // R: reads files or stored sources
inline constexpr uint8_t CAP_WRITE = 0x10;       // W: writes, moves or deletes files
inline constexpr uint8_t CAP_EXEC = 0x20;        // E: runs code
inline constexpr uint8_t CAP_ROUTINE = 0x40;     // U: calls script routines (compiler only)
inline constexpr uint8_t CAP_DISABLED = 0x80;    // D: restricted

// A blank, then one letter per set bit in the order U, E, W, R, S, Q, N, D; " -" for 0.
std::string CapabilityText(uint8_t nFlags);

// Source kinds of compiled text.
inline constexpr uint32_t kRoutineAction = 1;
inline constexpr uint32_t kRoutineFunction = 2;
inline constexpr uint32_t kRoutineMethod = 4;

// Refresh modes.
inline constexpr int32_t kRefreshNormal = 0;
inline constexpr int32_t kRefreshable = 1;  // the code begins with a no-op cell
inline constexpr int32_t kRefreshRunTimeText = -1;
inline constexpr int32_t kRefreshStoreCompiled = -2;

// Result types beyond the single tags: no RETURN with a value, INT and REAL mixed, any mix.
inline constexpr int32_t kRoutineResultNone = 0;
inline constexpr int32_t kRoutineResultNumber = 6;
inline constexpr int32_t kRoutineResultAny = 0x01000000;
inline constexpr int32_t kRoutineResultUncompiled = -1;

// String constants as routines keep them: the static read-only header 0xC0000000, the
// characters, a NUL; the pointer addresses the characters.
struct RoutineStringFree {
    void operator()(char* pChars) const;
};
using RoutineString = std::unique_ptr<char, RoutineStringFree>;
RoutineString AllocRoutineString(const char* pChars, uint32_t nLength);

// The compiled form of a FUNCTION, ACTION, ON method or run-time text. It owns its tables and
// its code block; whoever created the record owns the record. Records are made with
// std::make_shared: the routine table, the old-routines list, a class's method map and the
// handle table's CODE_HANDLE and ROUTINE_HANDLE entries share them, so that code which any of
// them still names is never freed (see RoutineOwner).
struct Routine : std::enable_shared_from_this<Routine> {
    uint32_t m_nKind = 0;
    uint32_t m_nName = 0;       // atom; for run-time text __StringExec, __StringExecThread, ...
    uint32_t m_nClass = 0;      // class atom of an ON method
    uint32_t m_nArgAccess = 0;  // 1 when the body reads its arguments by number
    uint32_t m_nArgCount = 0;
    std::unique_ptr<uint16_t[]> m_pArgNames;  // atoms in declaration order
    uint32_t m_nLocalCount = 0;
    std::unique_ptr<uint16_t[]> m_pLocalNames;  // atoms in slot order
    uint32_t m_nLineCount = 0;
    std::unique_ptr<uint16_t[]> m_pLines;  // per source line, the index of its first code cell
    int32_t m_nRefresh = kRefreshNormal;
    uint32_t m_nBusy = 0;
    int32_t m_nResultType = kRoutineResultUncompiled;
    uint8_t m_nFlags = 0;  // capability flags
    // String constants of the body, each an allocated string (characters after their 4-byte
    // header), or null.
    std::unique_ptr<RoutineString[]> m_ppStrings;
    uint32_t m_nStringCount = 0;
    // The code block: cell 0 points back to this record, cell 2 is the first instruction.
    std::unique_ptr<uint64_t[]> m_pCode;
    // Cells of the code block, cell 0 included (error reports read no cell beyond them).
    uint32_t m_nCodeCells = 0;
    // The ROUTINE_HANDLE the code names this record by (Routine()), 0 until one is made. The
    // entry does not own the record: Free releases it with the code, so it never outlives it.
    uint32_t m_nOwnHandle = 0;

    // Every record is known by address while it lives, so that the machine's hooks can tell a
    // code block of a Routine from code of other makers.
    Routine();
    ~Routine();
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;

    // Every count, pointer and flag zero, the result type uncompiled; what it held is released.
    void Init();
    // Releases the tables, the strings, the code block and the own handle; the record stays.
    void Free();
    // The own handle, made on first use; 0 when the handle table is full.
    uint32_t OwnHandle();

    const CCell* Code() const { return reinterpret_cast<const CCell*>(m_pCode.get()); }
    CCell* Code() { return reinterpret_cast<CCell*>(m_pCode.get()); }
};

// The live Routine whose code block starts at pCode, or null for code no Routine owns. The
// answer is good only while an owner keeps the record; where another thread may release it,
// use WithRoutineOfCode or RoutineOwner.
const Routine* RoutineOfCode(const CCell* pCode);
// A share in the Routine that owns the code block, for whoever must keep the code alive (a
// CODE_HANDLE entry aliases it to the code); null for code no shared Routine owns.
std::shared_ptr<Routine> RoutineOwner(const CCell* pCode);
// Calls fn with the Routine owning pCode while no thread can destroy it; false for code no
// Routine owns. A record may be destroyed on any thread, so fn must not wait for a lock that
// such a thread may hold: take the source lock before, never first inside fn.
bool WithRoutineOfCode(const CCell* pCode, const std::function<void(const Routine&)>& fn);

// The result type of a routine whose RETURN statements yield the types of nSeen (a tag set):
// 0 for none, the one tag, NUMBER for INT and REAL only, any type for every other mix.
int32_t RoutineResultType(uint32_t nSeen);
