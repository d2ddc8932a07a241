// trolm tree FILE: the syntax tree of each entity of a source file, as the statement and
// expression parsers build it, or the member slots of a CLASS. The code generator is not run:
// the tree is what it would be given.
#include <cstdio>
#include <string>

#include "script/compiler/Compiler.h"
#include "script/compiler/Entity.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/Routine.h"
#include "script/compiler/SyntaxTree.h"
#include "tools/trolm/Trolm.h"
#include "tools/trolm/TrolmSource.h"

namespace {

void PrintIndented(const std::string& strTree, int nIndent) {
    for (size_t nPos = 0; nPos < strTree.size();) {
        size_t nEnd = strTree.find('\n', nPos);
        // Tree lines are escaped already.
        std::printf("%*s%s\n", nIndent, "", strTree.substr(nPos, nEnd - nPos).c_str());
        nPos = nEnd + 1;
    }
}

// Each statement of the body under its 1-based line.
void PrintBody(CCompiler& c, CTreeNode* pRoot) {
    for (CTreeNode* pList = pRoot; pList;) {
        CTreeNode* pStatement = pList;
        pList = nullptr;
        if (pStatement->Is(kAstCons)) {
            pList = AstChild(c, pStatement, 2);
            pStatement = AstChild(c, pStatement, 3);
        }
        std::printf("  line %u\n", pStatement->Line() + 1);
        PrintIndented(AstTreeText(c, pStatement), 4);
    }
    // Without generated code nothing reads the names: no "not used" reports.
    for (uint32_t i = 0; i < c.m_nLocalCount; ++i) c.m_pScratch->m_aLocals[i] |= kNameUsed;
    for (uint32_t i = 0; i < c.m_nArgCount; ++i) c.m_pScratch->m_aArgs[i] |= kNameUsed;
}

}  // namespace

int TrolmTree(CTrolmSession&, std::span<char* const> args) {
    std::string strSource;
    if (!TrolmReadSource("tree", args, strSource)) return kTrolmUsage;
    // The tree is printed where the code generator would be given it.
    RoutineCodeGenerator fnPrevious = SetRoutineCodeGenerator(
        [&](CCompiler& c, CTreeNode* pRoot, Routine&) { PrintBody(c, pRoot); });
    bool bOk = TrolmCompileEntities(strSource, nullptr);
    SetRoutineCodeGenerator(std::move(fnPrevious));
    return bOk ? kTrolmOk : kTrolmFailed;
}
