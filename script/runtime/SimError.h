#pragma once

// Run-time error reports of script code: the source line of a cell, RTError with its decision
// between a box, a logged notice and the script exception, and the texts of the argument and
// operator errors.
#include <cstdint>
#include <functional>
#include <string>

#include "base/ports/ScriptPort.h"
#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"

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
    // Name atoms of the parameters (SELF not among them) and of the locals, in order.
    const uint16_t* m_pArgNames = nullptr;
    uint32_t m_nArgNames = 0;
    const uint16_t* m_pLocalNames = nullptr;
    uint32_t m_nLocalNames = 0;
    // Cells of the code block, cell 0 included; 0 when not known.
    uint32_t m_nCodeCells = 0;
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
// Given every report RTError writes: its header ("RT Error::FUNCTION Foo(3)") and the message
// as shown (a notice without its "."), and every exception report ("RT Exception::..." and the
// exception's name); for the tools, which have no box. Set it while no script thread runs.
using RunTimeReportHook = std::function<void(const std::string& strHeader, const char* pszText)>;
RunTimeReportHook SetRunTimeReportHook(RunTimeReportHook fnHook);
// Hands a report to that hook: RTError's, and the exception report of a fault in script code.
void NotifyRunTimeReport(const std::string& strHeader, const char* pszText);
// The machine's own members of the script port: RTError as the run-time error report, the
// call-stack analysis and the count of its threads. A machine started alone (SimInit) answers
// through it; the script system installs its whole port over it.
class CMachineScriptPort : public CNullScriptPort {
public:
    std::string AnalyzeCallStack(const char* pszText, size_t nRoom) override;
    void RunTimeError(const char* pszText) override;
    int ScriptThreadCount() override;
};
// Installs CMachineScriptPort.
void InstallRunTimeErrorReport();

// The source editor's open request: the entity (kind, name, class), the line, the note and two
// positions (-1 for none). Reports ask for it only while ShowInternal is set and never for a
// macro; without a hook nothing happens.
using SrcEditRequestHook =
    std::function<void(uint32_t nKind, uint32_t nName, uint32_t nClass, int32_t nLine,
                       const char* pszNote, int32_t nPos1, int32_t nPos2)>;
SrcEditRequestHook SetSrcEditRequestHook(SrcEditRequestHook fnHook);
// Hands the request to the hook; false when no source editor installed one.
bool RequestSrcEdit(uint32_t nKind, uint32_t nName, uint32_t nClass, int32_t nLine,
                    const char* pszNote, int32_t nPos1, int32_t nPos2);

// The wording shared by every report of an argument of a wrong type.
std::string ArgTypeErrorText(uint32_t nArg, const char* pszName, uint32_t nTag, uint32_t nMask,
                             const char* pszHelp);

// The first argument (from 0) whose tag its mask rejects, or -1. A mask of 0 takes any valid
// tag, and NIL fits where the mask has the NIL bit; arguments beyond the masks are only tested
// for a valid tag.
int32_t FindArgCulprit(const uint32_t* pMasks, uint32_t nMasks, const CPoly* pArgs, uint32_t nArgs);
// The argument-error texts. pArgs[0] is argument 1.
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
std::string PtrClassErrorText(uint32_t nArg, const char* pszName, const char* pszHelp,
                              const CPoly& value, uint32_t nExpectedClass);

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
CPoly BinaryOpErrorExit(RuntimeThread& thread, EOpDesc desc, const CPoly& left, const CPoly& right);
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

// What the exits read of the registered record that holds a handler (SysfuncArgCheck). For an
// unknown handler the exits name the function "?" and give NIL.
bool GetSysfuncCheck(SysfuncHandler pHandler, CArgCheck& check);

// The exits given the primitive's own handler: its record is found in the registry.
CPoly ArgErrorExit(RuntimeThread& thread, SysfuncHandler pHandler, const CPoly* pArgs,
                   uint32_t nArgs);
// A variadic primitive: nArgs from the instruction, pArgs[0] (the top) is the last argument.
CPoly ArgErrorExitN(RuntimeThread& thread, const CArgCheck& check, const CPoly* pArgs,
                    uint32_t nArgs);
CPoly ArgErrorExitN(RuntimeThread& thread, SysfuncHandler pHandler, const CPoly* pArgs,
                    uint32_t nArgs);
// Argument nArg (from 1) is a POINTER of another class than nExpectedClass: the default result.
CPoly PtrClassErrorExit(RuntimeThread& thread, const CArgCheck& check, const CPoly& value,
                        uint32_t nArg, uint32_t nExpectedClass);
CPoly PtrClassErrorExit(RuntimeThread& thread, SysfuncHandler pHandler, const CPoly& value,
                        uint32_t nArg, uint32_t nExpectedClass);
// An index outside the array: answers the value that replaces the arguments: the unchanged
// array for an ARRAY result, NIL for any type, the default for another type. The store form
// (result kResultNoValue) pushes nothing; it answers NIL.
inline constexpr uint32_t kResultNoValue = 0xFFFF;
CPoly ArrayBoundErrorExit(RuntimeThread& thread, const CArgCheck& check, const CPoly& array,
                          int32_t nIndex, uint32_t nSize);
// An element on the index path is no ARRAY: NIL (the store form pushes nothing).
CPoly ArrayNestErrorExit(RuntimeThread& thread, const CArgCheck& check, uint32_t nElementTag,
                         uint32_t nIndex);
// Member access on an instance: only the report; the caller records the location if it wants
// one and decides what follows.
void MemberNotFoundError(const char* pszMember, const char* pszClass);
// A primitive of the restricted class was run: the system-function layer's report (with the
// first argument when there are arguments), then the default result.
CPoly RestrictedPrimitiveExit(RuntimeThread& thread, SysfuncHandler pHandler, const CPoly* pArgs,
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
