// trolm tokens FILE: the lexer's view of a source text.
#include <cstdio>
#include <string>

#include "script/compiler/Compiler.h"
#include "tools/trolm/Trolm.h"
#include "tools/trolm/TrolmSource.h"

namespace {

// Prints one row per token of a source file, then the error total. TrolmTokens steps the
// compiler's lexer directly, without cutting the file into entities or parsing it, and after each
// step TokenLine and KindName read the token's state from the compiler. Token numbers below 256
// without a case of their own show as CHAR, higher ones as a question mark.
const char* KindName(int32_t nToken) {
    switch (nToken) {
        case kTokEndOfLine:
            return "EOL";
        case kTokInt:
            return "INT";
        case kTokSymbol:
            return "SYMBOL";
        case kTokName:
            return "NAME";
        case kTokReal:
            return "REAL";
        case kTokString:
            return "STRING";
        case kTokTransString:
            return "TSTRING";
        case kTokNameBrace:
            return "NAME{";
        case kTokNameBracket:
            return "NAME[";
        case kTokEqual:
        case kTokNotEqual:
        case kTokLess:
        case kTokGreater:
        case kTokLessEqual:
        case kTokGreaterEqual:
        case kTokAssign:
        case kTokShiftLeft:
        case kTokShiftRight:
        case kTokIncrement:
        case kTokDecrement:
            return "OP";
        case kTokParam:
            return "PARAM";
        case kTokCompound:
            return "OP=";
        case kTokFixedSymbol:
            return "FIXED";
        case kTokEndOfText:
            return "EOT";
        default:
            return nToken < 256 ? "CHAR" : "?";
    }
}

// The line a token stands on: the lexer has counted the line feed of a line end and the end
// of the text already.
int TokenLine(const CCompiler& c) {
    bool bCounted = c.m_nToken == kTokEndOfText ||
                    (c.m_nToken == kTokEndOfLine && c.m_pSource[c.m_nTokenStart] == '\n');
    // m_nLine counts from 0: a name on the first line is read at 0 and shown as 1; the line feed
    // after it has raised the count to 1, which is shown unchanged.
    return c.m_nLine + (bCounted ? 0 : 1);
}

}  // namespace

int TrolmTokens(CTrolmSession&, std::span<char* const> args) {
    std::string strSource;
    if (!TrolmReadSource("tokens", args, strSource)) return kTrolmUsage;

    CCompiler compiler(CompilerUserOptions);
    compiler.SetSource(strSource.c_str());
    TrolmPrintMessages(compiler);
    bool bEnded = !compiler.Run([&] {
        for (;;) {
            // A message reported during this step is printed at once, so it stands above the
            // token's own row.
            compiler.NextToken();
            std::printf("%4d %-7s %s\n", TokenLine(compiler), KindName(compiler.m_nToken),
                        TrolmEscape(compiler.TokenText()).c_str());
            if (compiler.m_nToken == kTokEndOfText) return;
        }
    });
    std::printf("errors: %u%s\n", compiler.m_nErrors, bEnded ? ", compilation ended" : "");
    // Errors that did not end the compilation are counted above but still give kTrolmOk.
    return bEnded ? kTrolmFailed : kTrolmOk;
}
