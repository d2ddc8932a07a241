// The instruction list against the machine: each row's stack effect is what the instruction
// does when it runs on typical operands, and the list's columns agree with its operand kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using testasm::CAssembler;

std::string_view NameOf(EOp op) { return kOpInfo[uint32_t(op)].m_pszName; }

// The stack pointer each probe saw, in the order the probes ran.
std::vector<const CPoly*> g_probes;

CPoly Probe(RuntimeThread&, CPoly* pArgs, uint32_t) {
    g_probes.push_back(pArgs);
    return CPoly{};
}

const char kChars[] = "x";
constexpr uint32_t kParams = 8;  // the numbered parameter pushes reach parameter 8
constexpr uint32_t kLocals = 2;

// Operand kinds the probe routine can give without a class, SELF, an EXTERN cell or a callee.
bool RunnableKinds(std::string_view kinds) {
    return kinds.find_first_not_of("oigadfjslpr") == std::string_view::npos;
}

// Rows left out of the run: they need SELF or a class, wait on a lock, open a TRY, run other
// code or record a profile.
bool RunnableName(std::string_view name) {
    for (std::string_view part : {"Mem", "Self", "Mutex", "Try", "Exec", "Profile"})
        if (name.find(part) != std::string_view::npos) return false;
    return true;
}

class InstructionList : public simopstest::CSimOpsTest {
protected:
    void EmitProbe(CAssembler& a) {
        a.Op(EOp::OpCallNativeAny).Handler(&Probe).Int(0);
    }

    // Probe, pop its NIL, push nInputs INT values, the instruction with typical operands (a
    // displacement lands on the next instruction), probe: answers the change the instruction
    // made beyond the inputs.
    int32_t ObservedEffect(EOp op, uint32_t nInputs, const std::vector<int64_t>& counts = {}) {
        CAssembler a(Atom("list_probe"), kParams, kLocals);
        EmitProbe(a);
        a.Op(EOp::OpPop);
        for (uint32_t i = 0; i < nInputs; ++i) a.Op(EOp::OpPushInt1);
        std::string_view kinds = kOpInfo[uint32_t(op)].m_pszOperands;
        a.Op(op);
        size_t nCount = 0;
        for (char chKind : kinds) {
            switch (chKind) {
                case 'o':
                    a.Int(LocalOffset(1));
                    break;
                case 'a':
                    a.Int(Atom("list_atom"));
                    break;
                case 'd':
                    a.Real(1.0);
                    break;
                case 'f':
                    a.Float(1.0f);
                    break;
                case 's':
                    a.Chars(kChars);
                    break;
                case 'j':
                    a.Int(int64_t(1 + kinds.size()) * kCellSize);
                    break;
                case 'n':
                    a.Int(counts.at(nCount++));
                    break;
                case 'g':
                case 'p':
                case 'r':
                    a.Int(0);
                    break;
                default:  // 'i', 'l'
                    a.Int(1);
                    break;
            }
        }
        EmitProbe(a);
        a.Op(EOp::OpRetNil);
        Install(a);
        g_probes.clear();
        Call("list_probe", std::vector<CPoly>(kParams, CPoly::Int(1)));
        EXPECT_EQ(g_probes.size(), 2u);
        if (g_probes.size() != 2) return INT32_MIN;
        return int32_t(g_probes[0] - g_probes[1]) - int32_t(nInputs);
    }
};

TEST_F(InstructionList, EveryFixedRowDoesWhatItsStackEffectSays) {
    uint32_t nRun = 0;
    for (uint32_t i = 0; i < kOpCount; ++i) {
        auto op = EOp(i);
        const COpInfo& info = kOpInfo[i];
        if (!OpHasFixedEffect(op) || info.m_flow == EOpFlow::End) continue;
        if (!RunnableKinds(info.m_pszOperands) || !RunnableName(info.m_pszName)) continue;
        SCOPED_TRACE(info.m_pszName);
        EXPECT_EQ(ObservedEffect(op, uint32_t(info.m_nPop)), OpStackEffect(op).Net());
        ++nRun;
    }
    // More than half the list runs here (the jumps, returns and SELF's member forms do not); a
    // filter that skipped nearly everything would prove nothing.
    EXPECT_GT(nRun, 400u);
}

TEST_F(InstructionList, CountedRowsTakeTheirNumberFromTheCountOperand) {
    struct Case {
        EOp op;
        uint32_t nInputs;
        int64_t nCount;
    };
    for (auto [op, nInputs, nCount] : std::initializer_list<Case>{
             {EOp::OpPushNils, 0, 3}, {EOp::OpPushNils, 0, 11}, {EOp::OpArrayBuild, 4, 4},
             {EOp::OpArrayBuild, 1, 1}}) {
        SCOPED_TRACE(std::string(NameOf(op)) + " " + std::to_string(nCount));
        EXPECT_EQ(ObservedEffect(op, nInputs, {nCount}), OpStackEffect(op, uint64_t(nCount)).Net());
    }
}

// The columns agree with the operand kinds: a counted column has a count operand, a row that
// names a displacement may leave the next cell, and the numbered families step by one value each.
TEST(InstructionListColumns, AgreeWithTheOperandKinds) {
    for (uint32_t i = 0; i < kOpCount; ++i) {
        auto op = EOp(i);
        const COpInfo& info = kOpInfo[i];
        SCOPED_TRACE(info.m_pszName);
        if (!OpHasFixedEffect(op)) {
            EXPECT_GE(OpCountOperand(op), 0);
        }
        if (std::strchr(info.m_pszOperands, 'j')) {
            EXPECT_NE(info.m_flow, EOpFlow::Next);
        }
        EXPECT_GE(info.m_nPop, kOpVar);
        EXPECT_GE(info.m_nPush, kOpVar);
    }
    EXPECT_EQ(OpStackEffect(EOp::OpCall, ArgBytes(3)).Net(), 1 - 3);
    EXPECT_EQ(OpStackEffect(EOp::OpCallSelf, ArgBytes(3)).Net(), 2 - 3);  // SELF counted in 3
    EXPECT_EQ(OpStackEffect(EOp::OpCallNativeVarAny, 5).Net(), 1 - 5);
    EXPECT_EQ(OpStackEffect(EOp::OpPushNil8).Net(), 8);
    EXPECT_EQ(OpStackEffect(EOp::OpArrayPut4).Net(), -6);
}

}  // namespace
