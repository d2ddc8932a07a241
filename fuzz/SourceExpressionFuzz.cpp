// Expressions come with every source text, also from scripts that compile text at run time.
// The parser must end every text, keep the tree's nodes well formed and never fold into a trap.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/errors/AppException.h"
#include "fuzz/CompilerFuzzStart.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Expression.h"
#include "script/compiler/SyntaxTree.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/FixedSymbols.h"

namespace {

// Each line one expression statement of a FUNCTION body, as trolm tree reads it.
void ParseLines(const std::string& strText, const CompilerOptionBlock& options) {
    CCompiler compiler(options);
    compiler.SetSource(strText.c_str());
    compiler.Run([&] {
        compiler.PrepareEntry(kSourceFunction);
        compiler.NextToken();
        for (size_t nStatements = 0; nStatements <= strText.size() + 1; ++nStatements) {
            while (compiler.m_nToken == kTokEndOfLine) compiler.NextToken();
            if (compiler.m_nToken == kTokEndOfText) return;
            CTreeNode* pNode = ParseExpression(compiler);
            if (!pNode || pNode->Size() < 2 || pNode->Size() > 7 || pNode->Kind() >= kAstKindCount)
                abort();
            AstTreeText(compiler, pNode);
            AstType(compiler, pNode);
            compiler.ExpectEndOfLine();
        }
        abort();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartCompilerOnce();
    const std::string strText(reinterpret_cast<const char*>(data), size);  // terminated copy
    ParseLines(strText, kUserOptionDefaults);
    CompilerOptionBlock quiet = kRunTimeTextOptions;
    ParseLines(strText, quiet);
    return 0;
}
