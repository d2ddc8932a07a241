#pragma once

// What the compiler reads of the machine's one instruction list beyond the typed references of
// OpFamilies.h: the pushes of single characters, the instructions that stand for system-function
// records, the values a call instruction takes, and the records the compiler turns into
// instructions. Nothing here finds an instruction by its name.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/runtime/Instructions.h"

// The compiler's name of an instruction, for messages: its alias in the list, else the list's
// name (a numbered family whose members share one alias shows that alias).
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
    EOp m_op;                     // the instruction, EOp::Count when another record is called
    const char* m_pszRecordInstead = nullptr;  // that record
};
std::span<const CRecordForm> RecordForms();
// The form of a call of the record in that case, or null when the record is called as it is.
const CRecordForm* FindRecordForm(std::string_view record, ERecordCase recordCase);
