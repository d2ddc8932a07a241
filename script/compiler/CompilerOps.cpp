#include "script/compiler/CompilerOps.h"

#include <array>
#include <charconv>
#include <cstring>
#include <unordered_map>

namespace {

#include "script/compiler/CompilerOps.inc"

// The values an instruction that stands for a system function or a primitive call takes in
// place of the call's arguments: its row's popped column, kOpVar where the count operand gives
// them. The mutex instructions take none: their EXTERN cell is an operand.
int32_t TakenValues(EOp op) { return kOpInfo[uint32_t(op)].m_nPop; }

std::string NumberedName(std::string_view family, int32_t n) {
    std::string strName(family);
    if (n < 0) {
        strName += 'M';
        strName += std::to_string(-int64_t(n));
    } else {
        strName += std::to_string(n);
    }
    return strName;
}

// The compiler's name that the list gives an instruction: the alias, the alias and the
// compiler's number for a family member, or the list's name. Empty when the list leaves it to
// the extra names.
std::string ListedCompilerName(EOp op) {
    const COpInfo& info = kOpInfo[uint32_t(op)];
    std::string_view alias = info.m_pszAlias;
    if (alias.empty()) return info.m_pszName;
    for (const CFamilyRule& rule : kFamilyRules) {
        if (alias != rule.m_pszAlias) continue;
        std::string_view name = info.m_pszName;
        std::string_view prefix = rule.m_pszPrefix;
        int32_t n = 0;
        if (name.starts_with(prefix) && name.size() > prefix.size()) {
            std::string_view digits = name.substr(prefix.size());
            auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (ec == std::errc() && p == digits.data() + digits.size())
                return NumberedName(alias, n - rule.m_nBias);
        }
        return OpOperandCount(op) ? std::string(alias) : std::string();
    }
    return std::string(alias);
}

struct CNameTable {
    std::unordered_map<std::string, EOp> byName;
    std::unordered_map<std::string_view, EOp> bySysfunc;
    std::array<std::string, kOpCount> names;
    std::string strFault;

    void Add(const std::string& strName, EOp op) {
        auto [it, bNew] = byName.emplace(strName, op);
        if (!bNew && it->second != op && strFault.empty())
            strFault = "'" + strName + "' names " + kOpInfo[uint32_t(it->second)].m_pszName +
                       " and " + kOpInfo[uint32_t(op)].m_pszName;
    }

    void CheckForms(std::span<const CCompilerForm> forms) {
        for (const CCompilerForm& form : forms) {
            bool bNumbered = form.m_nFirst != CCompilerForm::kNoNumber;
            for (int32_t n = form.m_nFirst; !bNumbered || n <= form.m_nLast; ++n) {
                std::string strName = bNumbered ? NumberedName(form.m_pszName, n) : form.m_pszName;
                if (!byName.contains(strName) && strFault.empty())
                    strFault = "'" + strName + "' has no instruction";
                if (!bNumbered) break;
            }
        }
    }

    CNameTable() {
        for (uint32_t i = 0; i < kOpCount; ++i) names[i] = ListedCompilerName(EOp(i));
        for (const CExtraName& extra : kExtraNames)
            if (extra.m_bPrimary) names[uint32_t(extra.m_op)] = extra.m_pszName;
        for (uint32_t i = 0; i < kOpCount; ++i) {
            if (names[i].empty()) {
                if (strFault.empty())
                    strFault = std::string(kOpInfo[i].m_pszName) + " has no compiler name";
                continue;
            }
            Add(names[i], EOp(i));
            if (*kOpInfo[i].m_pszSysfunc) bySysfunc.emplace(kOpInfo[i].m_pszSysfunc, EOp(i));
        }
        for (const CExtraName& extra : kExtraNames)
            if (!extra.m_bPrimary) Add(extra.m_pszName, extra.m_op);
        CheckForms(kEmitterForms);
        for (const CRecordForm& form : kRecordForms)
            if (!form.m_bRecord && !byName.contains(form.m_pszForm) && strFault.empty())
                strFault = "'" + std::string(form.m_pszForm) + "' has no instruction";
    }
};

const CNameTable& NameTable() {
    static const CNameTable table;
    return table;
}

}  // namespace

EOp CompilerOp(std::string_view name) {
    const CNameTable& table = NameTable();
    auto found = table.byName.find(std::string(name));
    return found == table.byName.end() ? EOp::Count : found->second;
}

EOp CompilerOp(std::string_view family, int32_t n) { return CompilerOp(NumberedName(family, n)); }

std::string CompilerOpName(EOp op) {
    return uint32_t(op) < kOpCount ? NameTable().names[uint32_t(op)] : std::string();
}

EOp PushCharOp(uint8_t ch) { return CompilerOp("OpPushChar", ch); }

EOp SysfuncOp(std::string_view record) {
    const CNameTable& table = NameTable();
    auto found = table.bySysfunc.find(record);
    return found == table.bySysfunc.end() ? EOp::Count : found->second;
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

std::span<const CCompilerForm> EmitterForms() { return kEmitterForms; }
std::span<const CCompilerForm> PendingForms() { return kPendingForms; }

bool CompilerOpsCheck(std::string* pFault) {
    const CNameTable& table = NameTable();
    if (pFault) *pFault = table.strFault;
    return table.strFault.empty();
}

std::span<const CRecordForm> RecordForms() { return kRecordForms; }

const CRecordForm* FindRecordForm(std::string_view record, ERecordCase recordCase) {
    for (const CRecordForm& form : kRecordForms)
        if (record == form.m_pszRecord && form.m_case == recordCase) return &form;
    return nullptr;
}
