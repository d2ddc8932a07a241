// trolm code FILE: the threaded code of a source text as a listing. Until statements and entities
// compile, each line is compiled as an expression statement of one FUNCTION body.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "script/compiler/CodeGen.h"
#include "script/compiler/CodeWriter.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Disasm.h"
#include "tools/trolm/Trolm.h"

int TrolmCode(CTrolmSession&, std::span<char* const> args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "trolm code: one source file expected\n");
        return kTrolmUsage;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "trolm code: cannot read %s\n", args[0]);
        return kTrolmUsage;
    }
    std::string strSource((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    CCompiler compiler(CompilerUserOptions);
    compiler.SetSource(strSource.c_str());
    compiler.SetMessageSink([](int nLevel, const std::string& strText) {
        std::printf("!%d %s\n", nLevel, TrolmEscape(strText).c_str());
    });
    CCodeWriter writer(compiler);
    bool bEnded = !compiler.Run([&] {
        compiler.PrepareEntry(kSourceFunction);
        CodeGenExpressionLines(compiler, writer);
    });
    if (!bEnded) std::fputs(DisassembleCode(writer.Code(), writer.Lines()).c_str(), stdout);
    std::printf("errors: %u%s\n", compiler.m_nErrors, bEnded ? ", compilation ended" : "");
    return bEnded ? kTrolmFailed : kTrolmOk;
}
