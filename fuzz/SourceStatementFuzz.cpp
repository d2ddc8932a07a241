// Statement lists come with every FUNCTION, ACTION and ON method, and with text that scripts
// compile at run time. The parser must end every text and keep the tree's nodes well formed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/CompilerFuzzStart.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Statement.h"
#include "script/compiler/SyntaxTree.h"

namespace {

// The text as the body of a FUNCTION: its statements, printed as trolm tree prints them.
void ParseBodyText(const std::string& strText, const CompilerOptionBlock& options) {
    CCompiler compiler(options);
    compiler.SetSource(strText.c_str());
    compiler.Run([&] {
        compiler.PrepareEntry(kSourceFunction);
        compiler.NextToken();
        CTreeNode* pList = ParseBody(compiler);
        for (size_t nStatements = 0; pList; ++nStatements) {
            if (nStatements > strText.size() + 1) abort();
            if (pList->Kind() >= kAstKindCount) abort();
            if (!pList->Is(kAstCons)) {
                AstTreeText(compiler, pList);
                break;
            }
            CTreeNode* pStatement = AstChild(compiler, pList, 3);
            if (pStatement) AstTreeText(compiler, pStatement);
            pList = AstChild(compiler, pList, 2);
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartCompilerOnce();
    const std::string strText(reinterpret_cast<const char*>(data), size);  // terminated copy
    ParseBodyText(strText, kUserOptionDefaults);
    CompilerOptionBlock runTime = kRunTimeTextOptions;
    ParseBodyText(strText, runTime);
    return 0;
}
