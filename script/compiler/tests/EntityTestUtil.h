#pragma once

// The surroundings of the entry tests: registered Out and OutAdd records, a code generator that
// only keeps the tree's text, and an entry call that records the messages.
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
#include "script/sysfuncs/core/Sysfunc.h"

namespace compilertest {

inline CPoly StubHandler(RuntimeThread&, CPoly*, uint32_t) { return CPoly{}; }

// A record of up to nMax arguments of any type.
inline SysfuncRecord StubRecord(const char* pszName, uint8_t nMax, uint32_t nResult,
                                SysfuncRecord* pNext = nullptr) {
    SysfuncRecord record{};
    record.m_pHandler = StubHandler;
    record.m_pNext = pNext;
    record.m_nMaxArgs = nMax;
    record.m_nResult = nResult;
    record.m_pszName = pszName;
    return record;
}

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
        m_outMany = StubRecord("Out", 255, 0xFFFF);
        m_outNone = StubRecord("Out", 0, 0xFFFF, &m_outMany);
        m_addMany = StubRecord("OutAdd", 255, 0xFFFF);
        m_addNone = StubRecord("OutAdd", 0, 0xFFFF, &m_addMany);
        SysfuncRegister(m_outNone);
        SysfuncRegister(m_addNone);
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
        SyscallExit();  // the registry empties with the records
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

    SysfuncRecord m_outMany, m_outNone, m_addMany, m_addNone;
    RoutineCodeGenerator m_prevGenerator;
    std::shared_ptr<Routine> m_pRoutine;
    std::string m_strTree;
    uint32_t m_nLocals = 0;
    bool m_bMarkUsed = true;
};

}  // namespace compilertest
