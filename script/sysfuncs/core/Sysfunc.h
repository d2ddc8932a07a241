#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "script/compiler/Routine.h"  // the capability classes
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimMachine.h"

class CCompiler;
struct CTreeNode;

// Every system function, primitive or not, has the one handler SysfuncHandler (SimMachine.h):
// pArgs[0] is argument 1; nArgs is the record's maximum for fixed forms (omitted arguments are
// NIL) and the count passed for variadic ones. The result is the complete value.
// A compile-time folder or emitter: given the compilation, the argument slot and the argument
// count, it answers non-zero when it put the call's result node into the slot.
using SysfuncFolder = int (*)(CCompiler& compiler, CTreeNode*& pArgSlot, uint32_t nArgs);

inline constexpr uint32_t kSysfuncArgMasks = 10;
inline constexpr uint8_t kSysfuncVariadic = 0xFF;  // maximum argument count without bound

// Result masks: the low part is the result type as a tag set, the high bits the call form.
inline constexpr uint32_t SYSFUNC_ANY = 0x01000000;      // the handler gives any value
inline constexpr uint32_t SYSFUNC_NOVALUE = 0x0000FFFF;  // a statement only
inline constexpr uint32_t SYSFUNC_MINUS1 = 0x20000000;   // INT, -1 when there is nothing
inline constexpr uint32_t SYSFUNC_PRIMITIVE = 0x40000000;
inline constexpr uint32_t SYSFUNC_VARARGS = 0x80000000;
// The static type of a call: the result mask without its three top bits.
inline constexpr uint32_t kSysfuncTypeMask = 0x1FFFFFFF;

// A system-function record. The fields keep their order; the pointers are 64 bits wide.
struct SysfuncRecord {
    SysfuncHandler m_pHandler;  // null for a function that exists only at compile time
    SysfuncRecord* m_pNext;     // next overload variant, rising maximum
    uint8_t m_nClass;           // capability class
    uint8_t m_nMinArgs;
    uint8_t m_nMaxArgs;  // kSysfuncVariadic: no upper bound
    uint8_t m_nReserved;
    // Per argument position: the tags accepted, 0 for any; bit 31 admits NIL in a required place.
    uint32_t m_aArgMasks[kSysfuncArgMasks];
    uint32_t m_nResult;
    const char* m_pszName;  // null in a variant until it is registered
    SysfuncFolder m_pFolder;
    const char* m_pszHelp;  // arguments, description, "see ..."; null in a variant until registered
};

static_assert(sizeof(SysfuncRecord) == 88);
static_assert(offsetof(SysfuncRecord, m_nClass) == 16 &&
              offsetof(SysfuncRecord, m_aArgMasks) == 20 &&
              offsetof(SysfuncRecord, m_nResult) == 60 &&
              offsetof(SysfuncRecord, m_pszName) == 64 &&
              offsetof(SysfuncRecord, m_pFolder) == 72 && offsetof(SysfuncRecord, m_pszHelp) == 80);

// The one form in which every family declares a record, with designated initialisers in this
// order, e.g. SysfuncMake({.name = "Left", .handler = SfLeft, .args = {kPolyString, kPolyInt},
// .result = kPolyString, .help = "..."}). A primitive names its argument check, which gives
// the name, help, masks and result. The maximum is the number of masks unless max says
// otherwise (kSysfuncVariadic: no bound); the minimum is the maximum unless min says otherwise.
struct SysfuncRow {
    const char* name = nullptr;  // null in a variant: it takes the head's
    SysfuncHandler handler = nullptr;
    SysfuncFolder folder = nullptr;  // a compile-time folder or emitter
    const CArgCheck* check = nullptr;
    std::initializer_list<uint32_t> args = {};  // the record keeps the first ten
    uint32_t result = 0;
    uint8_t cls = 0;  // capability class
    int min = -1;
    int max = -1;
    SysfuncRecord* next = nullptr;  // the next overload variant
    const char* help = nullptr;     // null in a variant: it takes the head's
};
SysfuncRecord SysfuncMake(const SysfuncRow& row);

// The tables whose primitives check their arguments, in the order the argument-error exits search
// them.
enum class ESysfuncCheckedTable { Actor, GeneralA, GeneralB };

// Registers a head record with its chain: the name is interned in Symbols, a null help text
// becomes "", the name maps to the record (replacing an earlier one), and each variant without a
// name or help takes the head's. Returns 1, or 0 when the name could not be entered.
int SysfuncRegister(SysfuncRecord& head);
// Registers a module's table, record by record in table order.
void SysfuncRegisterTable(std::span<SysfuncRecord> table);
// Also remembers the table for SysfuncFindByHandlerInTables.
void SysfuncRegisterTable(std::span<SysfuncRecord> table, ESysfuncCheckedTable which);

// The head record registered under an atom of Symbols, or null.
const SysfuncRecord* SysfuncLookup(uint32_t nAtom);
const SysfuncRecord* SysfuncLookupName(const char* pszName);
// The record, head or variant, with this handler: the lowest name atom wins, and along a chain
// the head before its variants. Null for a null handler or none.
const SysfuncRecord* SysfuncFindByHandler(SysfuncHandler pHandler);
// The same over the actor table, general table A and general table B only, in that order.
const SysfuncRecord* SysfuncFindByHandlerInTables(SysfuncHandler pHandler);
// Calls fn for each registered name in ascending atom order.
void SysfuncForEach(const std::function<void(uint32_t nAtom, const SysfuncRecord& head)>& fn);

// The signature text shown in help and in messages about calls, e.g.
// "POINTER <- ( STRING,[INT, INT]) Q".
// Bounded at kSysfuncHelpTextMax characters, the room of the compiler's messages.
inline constexpr size_t kSysfuncHelpTextMax = 8000;
std::string SysfuncHelpText(const SysfuncRecord& head);
// The first registered name, in ascending atom order, made of the same set of characters as the
// atom's name (case and counts ignored), for "may be" suggestions; null when none is.
const char* SysfuncFindSimilarName(uint32_t nAtom);
const char* SysfuncFindSimilarName(std::string_view name);

// Calls a record's handler from native code on the calling thread. A fixed form gets NIL for the
// arguments beyond nArgs up to its maximum; the result is the handler's value (NIL for a
// record without handler).
void SimCallSysfunc(const SysfuncRecord& record, CPoly& result, uint32_t nArgs, const CPoly* pArgs);
// The same for the record registered under the atom, only when nArgs is its maximum: 1, else 0.
int SimCallSysfuncByAtom(uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs);

// Registers the general tables and constants and creates FixedSymbols, and last the actors'
// table through the actors' port; 0 when FixedSymbols cannot be created. Runs on the main thread
// before any script.
int SyscallInit();
// Frees the constants created at run time, empties both maps and destroys FixedSymbols.
int SyscallExit();
// Between SyscallInit and SyscallExit: a module that installs its port after the registry's
// start registers its table itself.
bool SyscallRunning();
