#pragma once

// The instructions as the compiler names them, mapped onto the machine's one instruction list.
// The compiler's name of an instruction is its alias in the list, else the list's name; the
// numbered families take the compiler's numbers ("OpPushLoc0" is the list's OpPushLoc1,
// "OpReturnLoc15" OpRetLoc16, "OpPushArg0" OpPushParam1, "OpSkip3" OpJumpFwd3), negative numbers
// are written with M ("OpPushIntM16"), and the one-character pushes carry the character's code
// ("OpPushChar46" pushes "."). A few compiler forms share an instruction with another form or
// are named where the list's alias column has no room: those names are in CompilerOps.inc.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/runtime/Instructions.h"

// The instruction of a compiler name, EOp::Count when there is none.
EOp CompilerOp(std::string_view name);
// A member of a numbered family: CompilerOp("OpPushLoc", 3) is CompilerOp("OpPushLoc3").
EOp CompilerOp(std::string_view family, int32_t n);
// The compiler's name of an instruction.
std::string CompilerOpName(EOp op);
// The push of a one-character string with an instruction of its own, else EOp::Count (the
// general OpPushChar then takes the character's table entry).
EOp PushCharOp(uint8_t ch);
// The instruction that stands for a system-function record (".", "MutexLock", "ParamGet(F)"),
// else EOp::Count. Where several do (Ptr, Ptr2) it is the first in the list.
EOp SysfuncOp(std::string_view record);
// The instruction that stands for the record called with nValues values: the one that takes
// exactly that many, else the one whose count operand says how many; EOp::Count for none.
EOp SysfuncOp(std::string_view record, uint32_t nValues);
// The values a call instruction takes from the stack given its operands: the count operand, the
// arity of a numbered primitive call, or what an instruction standing for a system function
// takes; -1 when the instruction is no such call.
int32_t CallValues(EOp op, std::span<const uint64_t> operands);

// One form the emitter writes, or a numbered family of them (m_nFirst to m_nLast).
struct CCompilerForm {
    const char* m_pszName;
    int32_t m_nFirst = kNoNumber;
    int32_t m_nLast = kNoNumber;
    static constexpr int32_t kNoNumber = INT32_MIN;
};
// Every form the code generator emits; each resolves (CompilerOpsCheck).
std::span<const CCompilerForm> EmitterForms();
// Forms of the compiler that the list does not hold yet: the emitter cannot write them until the
// runtime's families add them.
std::span<const CCompilerForm> PendingForms();

// Builds the name table once and checks it: every emitter form resolves, no compiler name names
// two instructions, and every name of the list's alias column is reachable. False with the first
// fault in *pFault.
bool CompilerOpsCheck(std::string* pFault = nullptr);

// Calls of records that the compiler turns into instructions (a record without a handler is
// never called at run time), or into a call of another record.
enum class ERecordCase : uint8_t {
    Always,
    Local,      // MakeRef of a LOCAL slot
    Argument,   // ... of an argument
    Member,     // ... of a member of SELF
    Global,     // ... of a GLOBAL
    Value,      // a call whose value is used
    Statement,  // a call that stands as a statement
    Function,   // in a FUNCTION or ACTION
    Method,     // in an ON method
    CountOne,   // with the constant count 1
    TwoArgs,    // with two arguments
};
struct CRecordForm {
    const char* m_pszRecord;
    ERecordCase m_case;
    const char* m_pszForm;  // the compiler's instruction name, or the record called instead
    bool m_bRecord;         // m_pszForm names a record
};
std::span<const CRecordForm> RecordForms();
// The form of a call of the record in that case, or null when the record is called as it is.
const CRecordForm* FindRecordForm(std::string_view record, ERecordCase recordCase);
