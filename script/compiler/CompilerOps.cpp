#include "script/compiler/CompilerOps.h"

#include <array>
#include <cstring>

namespace {

#include "script/compiler/CompilerOps.inc"

// The values an instruction that stands for a system function or a primitive call takes in
// place of the call's arguments: its row's popped column, kOpVar where the count operand gives
// them. The mutex instructions take none: their EXTERN cell is an operand.
int32_t TakenValues(EOp op) { return kOpInfo[uint32_t(op)].m_nPop; }

// The one-character pushes, read from the list at build time: each push row's character column.
constexpr std::array<EOp, 256> MakeCharPushes() {
    std::array<EOp, 256> pushes{};
    pushes.fill(EOp::Count);
    struct CCharRow {
        EOp op;
        uint32_t nCode;
    };
    constexpr CCharRow kRows[] = {
#define SCRIPT_OP(name, operands, alias, sysfunc, pop, push, flow)
#define SCRIPT_CHAR_OP(name, code) {EOp::name, code},
#include "script/runtime/Instructions.inc"
#undef SCRIPT_CHAR_OP
#undef SCRIPT_OP
    };
    for (const CCharRow& row : kRows) pushes[row.nCode] = row.op;
    return pushes;
}
constexpr std::array<EOp, 256> kCharPushes = MakeCharPushes();
static_assert(kCharPushes['.'] == EOp::OpPushStr46 && kCharPushes[' '] == EOp::OpPushStrSpace);

}  // namespace

std::string CompilerOpName(EOp op) {
    if (uint32_t(op) >= kOpCount) return std::string();
    const COpInfo& info = kOpInfo[uint32_t(op)];
    return *info.m_pszAlias ? info.m_pszAlias : info.m_pszName;
}

EOp PushCharOp(uint8_t ch) { return kCharPushes[ch]; }

EOp SysfuncOp(std::string_view record) {
    for (uint32_t i = 0; i < kOpCount; ++i)
        if (record == kOpInfo[i].m_pszSysfunc) return EOp(i);
    return EOp::Count;
}

EOp SysfuncOp(std::string_view record, uint32_t nValues) {
    EOp counted = EOp::Count;
    for (uint32_t i = 0; i < kOpCount; ++i) {
        if (record != kOpInfo[i].m_pszSysfunc) continue;
        int32_t nTaken = TakenValues(EOp(i));
        if (nTaken == int32_t(nValues)) return EOp(i);
        if (nTaken == kOpVar && counted == EOp::Count) counted = EOp(i);
    }
    return counted;
}

int32_t CallValues(EOp op, std::span<const uint64_t> operands) {
    if (uint32_t(op) >= kOpCount) return -1;
    const char* pszKinds = kOpInfo[uint32_t(op)].m_pszOperands;
    if (const char* pN = std::strchr(pszKinds, 'n')) {
        size_t nIndex = size_t(pN - pszKinds);
        return nIndex < operands.size() ? int32_t(operands[nIndex]) : -1;
    }
    // The numbered primitive calls: their handler is their only operand.
    if (std::strchr(pszKinds, 'h') || *kOpInfo[uint32_t(op)].m_pszSysfunc) {
        int32_t nTaken = TakenValues(op);
        return nTaken >= 0 ? nTaken : -1;
    }
    return -1;
}

std::span<const CRecordForm> RecordForms() { return kRecordForms; }

const CRecordForm* FindRecordForm(std::string_view record, ERecordCase recordCase) {
    for (const CRecordForm& form : kRecordForms)
        if (record == form.m_pszRecord && form.m_case == recordCase) return &form;
    return nullptr;
}
