#pragma once

// Run-time error reports of script code: the source line of a cell, RTError with its decision
// between a box, a logged notice and the script exception, and the texts of the argument and
// operator errors.
#include <cstdint>
#include <functional>
#include <string>

#include "script/runtime/Poly.h"

union CCell;

// What a report reads of a routine; the routine table lives above the machine and answers it.
struct CRoutineInfo {
    uint32_t m_nKind = 0;  // 1 ACTION, 2 FUNCTION, 4 ON method
    uint32_t m_nName = 0;
    uint32_t m_nClass = 0;
    bool m_bMacro = false;
    // Still the version the routine or class table gives for its name.
    bool m_bCurrent = false;
    const uint16_t* m_pLines = nullptr;  // per source line, the index of its first cell
    uint32_t m_nLines = 0;
};
// Fills info for a code block and answers true, or false when no routine owns it.
using RoutineInfoHook = std::function<bool(const CCell* pCode, CRoutineInfo& info)>;
RoutineInfoHook SetRoutineInfoHook(RoutineInfoHook fnHook);
bool GetRoutineInfo(const CCell* pCode, CRoutineInfo& info);

// "ACTION", "FUNCTION", "ON", or "" for other kinds.
const char* SourceKindName(uint32_t nKind);

// The source line (from 1) of a cell of a code block, 0 when there is none; bCurrent tells
// whether the routine is still the current version of its name.
uint32_t RoutineLineOf(const CCell* pCode, const CCell* pCell, bool& bCurrent);

// Box answers and the answer when no box was shown.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerAbort = 3;
inline constexpr int kAnswerRetry = 4;
inline constexpr int kAnswerIgnore = 5;
inline constexpr int kNoBox = 3;
inline constexpr uint32_t kRtNoticeBox = 0x12010;
inline constexpr uint32_t kRtErrorBox = 0x12012;

// Reports a run-time error of the calling thread at its recorded error location (consumed) or,
// without one, at the position the call-stack analysis finds. Answers the box's answer or
// kNoBox; raises the script exception instead where the error ends the script call.
int RTError(const char* pszMessage);
// Writes the script call stack of the calling thread to the trace log ("CallStack:", one block
// per saved native entry level, "Cur:" and the running level) and answers the summary of where
// it stands, at most nRoom - 1 characters: " in FUNCTION name(12)".
std::string AnalyzeScriptCallStack(const char* pszTitle, size_t nRoom);
// Installs RTError as the program's run-time error report and the call-stack analysis.
void InstallRunTimeErrorReport();

// The argument-error texts. Masks are without the NIL bit; pArgs[0] is argument 1.
std::string ArgErrorText(const char* pszName, const char* pszHelp, const uint32_t* pMasks,
                         uint32_t nMasks, const CPoly* pArgs, uint32_t nArgs);
// A binary operator: the right operand is tested first.
std::string BinaryOpErrorText(const char* pszOp, const char* pszHelp, uint32_t nLeftMask,
                              uint32_t nRightMask, const CPoly& left, const CPoly& right);
std::string UnaryOpErrorText(const char* pszOp, const char* pszHelp, uint32_t nMask,
                             const CPoly& value);
std::string ArrayBoundErrorText(const char* pszName, const char* pszHelp, int32_t nIndex,
                                uint32_t nSize);
std::string ArrayNestErrorText(const char* pszName, uint32_t nElementTag, uint32_t nIndex);
std::string MemberNotFoundText(const char* pszMember, const char* pszClass);

// The error exits of the instructions. An instruction saves its state first (SAVE: frame and the
// cell after its instruction cell); the exit records that as the error location, reports through
// the run-time error hook and, when the report returns, answers what stands in for the result.
// The operator exits name the operator's descriptor.
struct RuntimeThread;
enum class EOpDesc : uint8_t;

// Result-type flags of system-function records that do not belong to the tag.
inline constexpr uint32_t kResultPrimitive = 0x40000000;
inline constexpr uint32_t kResultAnyType = 0x01000000;
inline constexpr uint32_t kResultVariadic = 0x80000000;
inline constexpr uint32_t kResultMinus1 = 0x20000000;  // INT with -1 meaning none

// The value of a result type after an error (flags removed): NIL, FALSE, 0, 0.0, SYMBOL 0, the
// static empty string, a new empty ARRAY, a new zero VECTOR, the placeholder INSTANCE, the
// static empty COM cell, COLOR 0, POINTER 0; INT -1 with kResultMinus1.
CPoly PolyDefaultValue(RuntimeThread& thread, uint32_t nResultType);
// The placeholder INSTANCE (class record 1, one NIL member in a static block).
CPoly PlaceholderInstance();

// Binary operator: answers the default of the operator's result type, which replaces both
// operands.
CPoly BinaryOpErrorExit(RuntimeThread& thread, EOpDesc desc, const CPoly& left,
                        const CPoly& right);
// Comparison: the same report; both operands are removed and nothing is pushed.
void BinaryOpCheckExit(RuntimeThread& thread, EOpDesc desc, const CPoly& left, const CPoly& right);
// One operand (or a constant right operand in the code): the default of the result type.
CPoly UnaryOpErrorExit(RuntimeThread& thread, EOpDesc desc, const CPoly& value);
// What the argument exits read of a system function's record: its name, help text, argument
// masks (bit 31 accepts NIL) and result type with its flags.
struct CArgCheck {
    const char* m_pszName = "";
    const char* m_pszHelp = "";
    const uint32_t* m_pMasks = nullptr;
    uint32_t m_nMasks = 0;
    uint32_t m_nResult = 0;
};
// A primitive's arguments do not fit its masks (pArgs[0] is argument 1): reports the culprit and
// answers the default of the result type, which replaces the arguments.
CPoly ArgErrorExit(RuntimeThread& thread, const CArgCheck& check, const CPoly* pArgs,
                   uint32_t nArgs);

// INT remainder by 0, 0 raised to 0: the floating-point error report; answers REAL 0.0. The
// status names the fault as the floating-point status flags do: 4 zero divide, 8 overflow,
// 16 underflow, else invalid operation.
inline constexpr uint32_t kFloatZeroDivide = 4;
inline constexpr uint32_t kFloatOverflow = 8;
inline constexpr uint32_t kFloatUnderflow = 16;
inline constexpr uint32_t kFloatInvalid = 1;
CPoly OpFloatError(RuntimeThread& thread, EOpDesc desc, uint32_t nStatus, const CPoly& left,
                   const CPoly& right);
