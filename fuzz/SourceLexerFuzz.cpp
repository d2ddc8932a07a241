// Source texts arrive from the source store, text files, the editor and scripts that compile
// text at run time. The lexer must end every text, never read past it and keep its limits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/errors/AppException.h"
#include "fuzz/CompilerFuzzStart.h"
#include "script/compiler/Compiler.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/FixedSymbols.h"

namespace {

void StartOnce() {
    if (!StartCompilerOnce()) return;
    static FixedSymbolRecord constant{"FUZZ_CONSTANT", 7, ""};
    RegisterFixedSymbol(constant);
}

void LexAll(const std::string& strText, bool bParamList) {
    CCompiler compiler(kUserOptionDefaults);
    compiler.SetSource(strText.c_str());
    compiler.m_bInParamList = bParamList;
    const size_t nLength = std::strlen(strText.c_str());
    compiler.Run([&] {
        // Every token but the end of the text consumes at least one character.
        for (size_t nTokens = 0; nTokens <= nLength + 1; ++nTokens) {
            compiler.NextToken();
            if (compiler.m_nPos > nLength) abort();
            if ((compiler.m_nToken == kTokString || compiler.m_nToken == kTokTransString) &&
                (compiler.m_nTokenLen < 0 || uint32_t(compiler.m_nTokenLen) > kMaxStringLength))
                abort();
            if (compiler.m_nArgCount > kMaxArgs) abort();
            compiler.TokenText();
            if (compiler.m_nToken == kTokEndOfText) return;
        }
        abort();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOnce();
    const std::string strText(reinterpret_cast<const char*>(data), size);  // terminated copy
    LexAll(strText, false);
    LexAll(strText, true);
    return 0;
}
