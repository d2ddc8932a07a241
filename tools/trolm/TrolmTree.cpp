// trolm tree FILE: the syntax tree of each entity of a source file, as the statement and
// expression parsers build it, or the member slots of a CLASS. The code generator is not run:
// the tree is what it would be given.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/Routine.h"
#include "script/compiler/SourceText.h"
#include "script/compiler/SyntaxTree.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "tools/trolm/Trolm.h"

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

void PrintClass(const CScriptClass& record) {
    if (record.m_nParentAtom)
        std::printf("  PARENT %s, %u inherited\n", GetAtomText(record.m_nParentAtom),
                    record.m_nInheritedCount);
    uint32_t nSlot = record.m_nInheritedCount;
    for (uint16_t nAtom : record.m_ownAtoms)
        std::printf("  MEMBER %u %s\n", nSlot++, GetAtomText(nAtom));
    for (uint16_t nAtom : record.m_exportedAtoms)
        std::printf("  EXPORTED %u %s\n", nSlot++, GetAtomText(nAtom));
}

// The entity's header as the scan reads it: its keyword in capitals and its names.
std::string HeaderText(const std::string& strText, bool bRunTimeText) {
    if (bRunTimeText) return "TEXT";
    std::string strLine = strText.substr(0, strText.find('\n'));
    CEntityHeader header;
    ScanSourceHeaderLine(strLine, header);
    size_t nStart = strLine.find_first_not_of(" \t");
    std::string strOut;
    for (size_t i = nStart; i < strLine.size() && std::isalpha(uint8_t(strLine[i])); ++i)
        strOut += char(std::toupper(uint8_t(strLine[i])));
    if (!header.m_strClass.empty()) strOut += " " + header.m_strClass;
    return strOut + " " + header.m_strName;
}

// Compiles one entity text and prints it; false when the compilation ended.
bool TreeOfEntity(uint32_t nKind, const std::string& strText, bool bRunTimeText) {
    CompilerOptionBlock options = CompilerUserOptions;
    if (bRunTimeText) options[kOptRefresh] = kRefreshRunTimeText;
    CCompiler compiler(options);
    compiler.SetMessageSink([](int nLevel, const std::string& strMessage) {
        std::printf("!%d %s\n", nLevel, TrolmEscape(strMessage).c_str());
    });
    int nDone = 0;
    if (nKind == kSourceClass) {
        auto record = std::make_unique<CScriptClass>();
        std::printf("%s\n", HeaderText(strText, false).c_str());
        nDone = CompileClass(compiler, strText.c_str(), *record, nullptr);
        if (nDone) {
            PrintClass(*record);
            // ON methods later in the file find their class.
            ClassTable.Add(std::move(record));
        }
    } else {
        auto pRoutine = std::make_shared<Routine>();
        std::printf("%s\n", HeaderText(strText, bRunTimeText).c_str());
        RoutineCodeGenerator fnPrevious = SetRoutineCodeGenerator(
            [&](CCompiler& c, CTreeNode* pRoot, Routine&) { PrintBody(c, pRoot); });
        if (bRunTimeText) compiler.m_nName = kAtomStringExec;
        nDone = nKind == kSourceOn ? CompileMethod(compiler, strText.c_str(), *pRoutine, nullptr)
                                   : CompileFunction(compiler, strText.c_str(), *pRoutine, nullptr);
        SetRoutineCodeGenerator(std::move(fnPrevious));
    }
    std::printf("errors: %u%s\n", compiler.m_nErrors, nDone ? "" : ", compilation ended");
    return nDone != 0;
}

}  // namespace

int TrolmTree(CTrolmSession&, std::span<char* const> args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "trolm tree: one source file expected\n");
        return kTrolmUsage;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "trolm tree: cannot read %s\n", args[0]);
        return kTrolmUsage;
    }
    std::string strSource((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::vector<CSourceEntity> entities;
    bool bFoundHeader = false;
    SplitSourceText(
        strSource, [&](const CSourceEntity& entity) { entities.push_back(entity); },
        [](std::string_view) {}, &bFoundHeader);
    bool bOk = true;
    if (!bFoundHeader) {
        // A text without headers is run-time text: one statement list.
        bOk = TreeOfEntity(kSourceFunction, strSource, true);
    } else {
        for (const CSourceEntity& entity : entities) {
            uint32_t nKind = entity.m_header.m_nKind;
            if (nKind == kSourcePosture || nKind == kSourceTemplate) {
                std::printf("%s %s: not shown\n", SourceTypeName(nKind),
                            entity.m_header.m_strName.c_str());
                continue;
            }
            if (!TreeOfEntity(nKind, entity.m_strText, false)) bOk = false;
        }
    }
    return bOk ? kTrolmOk : kTrolmFailed;
}
