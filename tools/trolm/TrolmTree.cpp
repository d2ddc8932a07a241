// trolm tree FILE: the folded syntax tree of each line, parsed as an expression statement of a
// FUNCTION body.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Expression.h"
#include "script/compiler/SyntaxTree.h"
#include "tools/trolm/Trolm.h"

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

    CCompiler compiler(CompilerUserOptions);
    compiler.SetSource(strSource.c_str());
    compiler.SetMessageSink([](int nLevel, const std::string& strText) {
        std::printf("!%d %s\n", nLevel, TrolmEscape(strText).c_str());
    });
    bool bEnded = !compiler.Run([&] {
        compiler.PrepareEntry(kSourceFunction);
        compiler.NextToken();
        for (;;) {
            while (compiler.m_nToken == kTokEndOfLine) compiler.NextToken();
            if (compiler.m_nToken == kTokEndOfText) return;
            int nLine = compiler.m_nLine + 1;
            CTreeNode* pNode = ParseExpression(compiler);
            std::printf("line %d\n", nLine);
            std::string strTree = AstTreeText(compiler, pNode);
            for (size_t nPos = 0; nPos < strTree.size();) {
                size_t nEnd = strTree.find('\n', nPos);
                // Tree lines are escaped already.
                std::printf("  %s\n", strTree.substr(nPos, nEnd - nPos).c_str());
                nPos = nEnd + 1;
            }
            compiler.ExpectEndOfLine();
        }
    });
    std::printf("errors: %u%s\n", compiler.m_nErrors, bEnded ? ", compilation ended" : "");
    return bEnded ? kTrolmFailed : kTrolmOk;
}
