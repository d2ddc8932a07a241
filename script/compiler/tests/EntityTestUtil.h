#pragma once

// The surroundings of the entry tests: fake Out and OutAdd records, a code generator that only
// keeps the tree's text, and an entry call that records the messages.
#include <map>
#include <memory>
#include <string>

#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Expression.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/Routine.h"
#include "script/compiler/SyntaxTree.h"
#include "script/compiler/tests/CodeGenTestUtil.h"
#include "script/compiler/tests/CompilerTestUtil.h"

namespace compilertest {

struct CFakeRecord {
    std::string strName;
    uint32_t nMax;
    uint32_t nResult;
    const CFakeRecord* pNext = nullptr;
};

// Defaults without STRICT, so that undeclared names simply become LOCALs.
inline CompilerOptionBlock Options(int nWarning = 3) {
    CompilerOptionBlock options = kUserOptionDefaults;
    options[kOptStrict] = 0;
    options[kOptWarning] = nWarning;
    return options;
}

class CEntityTest : public CCompilerTest {
protected:
    void SetUp() override {
        CCompilerTest::SetUp();
        m_outMany = {"Out", 255, 0xFFFF};
        m_outNone = {"Out", 0, 0xFFFF, &m_outMany};
        m_addMany = {"OutAdd", 255, 0xFFFF};
        m_addNone = {"OutAdd", 0, 0xFFFF, &m_addMany};
        m_records[Symbols.Add("Out")] = &m_outNone;
        m_records[Symbols.Add("OutAdd")] = &m_addNone;
        CCompilerSysfuncHooks hooks;
        hooks.m_fnLookup = [this](uint32_t nAtom) -> const void* {
            auto it = m_records.find(nAtom);
            return it == m_records.end() ? nullptr : it->second;
        };
        hooks.m_fnFacts = [](const void* pRecord) {
            const auto& r = *static_cast<const CFakeRecord*>(pRecord);
            return HandlerFacts(r.strName, 0, r.nMax, r.nResult, r.pNext);
        };
        m_prevSysfuncs = SetCompilerSysfuncHooks(std::move(hooks));
        m_prevGenerator = SetRoutineCodeGenerator([this](CCompiler& c, CTreeNode* pRoot, Routine&) {
            m_strTree = AstTreeText(c, pRoot);
            m_nLocals = c.m_nLocalCount;
            // Every name counts as read, so that only the tests that ask see "not used".
            if (m_bMarkUsed) {
                for (uint32_t i = 0; i < c.m_nLocalCount; ++i)
                    c.m_pScratch->m_aLocals[i] |= kNameUsed;
                for (uint32_t i = 0; i < c.m_nArgCount; ++i) c.m_pScratch->m_aArgs[i] |= kNameUsed;
            }
        });
    }
    void TearDown() override {
        SetRoutineCodeGenerator(std::move(m_prevGenerator));
        SetCompilerSysfuncHooks(std::move(m_prevSysfuncs));
        CCompilerTest::TearDown();
    }

    // Compiles the FUNCTION or ACTION text: 1 or 0 as the entry answers.
    int Function(const std::string& strText, CompilerOptionBlock options = Options()) {
        m_strTree.clear();
        m_messages.clear();
        std::unique_ptr<CCompiler> p = MakeCompiler(strText, options);
        m_pRoutine = std::make_shared<Routine>();
        return CompileFunction(*p, m_strSource.c_str(), *m_pRoutine, nullptr);
    }
    // The body of a FUNCTION F.
    int Body(const std::string& strBody, CompilerOptionBlock options = Options()) {
        return Function("FUNCTION F\n" + strBody, options);
    }
    bool HasMessage(const std::string& strText) const {
        for (const CMessage& m : m_messages)
            if (m.strText.find(strText) != std::string::npos) return true;
        return false;
    }
    std::string Messages() const {
        std::string strOut;
        for (const CMessage& m : m_messages)
            strOut += std::to_string(m.nLevel) + " " + m.strText + "\n";
        return strOut;
    }

    CFakeRecord m_outMany, m_outNone, m_addMany, m_addNone;
    std::map<uint32_t, const CFakeRecord*> m_records;
    CCompilerSysfuncHooks m_prevSysfuncs;
    RoutineCodeGenerator m_prevGenerator;
    std::shared_ptr<Routine> m_pRoutine;
    std::string m_strTree;
    uint32_t m_nLocals = 0;
    bool m_bMarkUsed = true;
};

}  // namespace compilertest
