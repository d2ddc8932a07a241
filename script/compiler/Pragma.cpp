// The PRAGMA statement: changes the compilation's options at once.
#include "base/errors/ErrorReport.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/KeywordAtoms.h"

namespace {

constexpr const char kUnknownPragma[] =
    "Unknown command for PRAGMA: '%s', valid are:\nMESSAGEBOX\nSETLINE\nEARLYFUNC\nFOLDFUNC\n"
    "FOLDCONST\nSTRICT\nQUIET\nWARNING\nDEBUG\nSCODE\nSTRINGSET\nQOUT\nTRACE\nTRACEASSIGN\n"
    "TRACERESULT\nBYCOPY\nASSERTFUNC\nREFRESH";

// The operations of the pragma node: TRUE, and FALSE one above.
int TraceOperation(EPragma pragma) {
    // The bases are two apart to leave room for the FALSE form: TRACE gives 1 or 2, TRACEASSIGN 3
    // or 4, TRACERESULT 5 or 6, BYCOPY 7 or 8.
    switch (pragma) {
        case EPragma::Trace:
            return 1;
        case EPragma::TraceAssign:
            return 3;
        case EPragma::TraceResult:
            return 5;
        default:
            return 7;  // BYCOPY
    }
}

}  // namespace

// Reads TRUE or FALSE: 1 or 0, -1 after the report of anything else.
int CCompiler::ReadPragmaBool(const char* pszName) {
    // The value stays the current token; the caller moves past it. Callers must test for -1 before
    // using the result as a flag.
    NextToken();
    if (m_nToken == kTokName && uint32_t(m_nTokenValue) == kAtomTrue) return 1;
    if (m_nToken == kTokName && uint32_t(m_nTokenValue) == kAtomFalse) return 0;
    Message(1, "Expected TRUE/FALSE for PRAGMA %s, got: %s", pszName, TokenText().c_str());
    return -1;
}

int CCompiler::ParsePragma() {
    NextToken();
    if (m_nToken != kTokName) {
        Message(1, "Syntax error for PRAGMA");
        return 0;
    }
    uint32_t nAtom = uint32_t(m_nTokenValue);
    // Count stands for a command not found and leads to the default case below.
    EPragma pragma = EPragma::Count;
    for (uint32_t i = 0; i < uint32_t(EPragma::Count); ++i)
        if (PragmaAtom(EPragma(i)) == nAtom) pragma = EPragma(i);

    int nOperation = 0;
    if (nAtom == kAtomStringSet) {
        if (!m_bStringSetDeclared) Message(3, "No STRINGSET declared");
        int nOn = ReadPragmaBool("STRINGSET");
        // The translations are either active or set aside. With 5 active, FALSE moves the 5 aside
        // and leaves 0 active; a second FALSE finds nothing active and keeps the 5; TRUE brings it
        // back. After a bad value neither branch runs.
        if (nOn == 1 && m_nAsideTranslations) {
            m_nActiveTranslations = m_nAsideTranslations;
            m_nAsideTranslations = 0;
        } else if (nOn == 0 && m_nActiveTranslations) {
            m_nAsideTranslations = m_nActiveTranslations;
            m_nActiveTranslations = 0;
        }
        NextToken();
        return 0;
    }
    switch (pragma) {
        case EPragma::Warning:
        case EPragma::EarlyFunc: {
            bool bWarning = pragma == EPragma::Warning;
            int32_t nValue = ReadInt();
            int32_t nMax = bWarning ? 5 : 2;
            // A value out of range is reported and the option keeps its old setting: 3 is accepted
            // for WARNING but not for EARLYFUNC.
            if (nValue < 0 || nValue > nMax)
                Message(1,
                        bWarning ? "Expected 0 - 5 for PRAGMA WARNING, got: %d"
                                 : "Expected 0 - 2 for PRAGMA EARLYFUNC, got: %d",
                        nValue);
            else
                m_aOptions[bWarning ? kOptWarning : kOptEarlyFunc] = nValue;
            break;
        }
        case EPragma::FoldFunc:
        case EPragma::FoldConst:
        case EPragma::SCode:
        case EPragma::Strict:
        case EPragma::Debug:
        case EPragma::Quiet:
        case EPragma::QOut:
        case EPragma::Refresh: {
            static constexpr struct {
                EPragma pragma;
                ECompilerOption option;
            } kOptions[] = {{EPragma::FoldFunc, kOptFoldFunc}, {EPragma::FoldConst, kOptFoldConst},
                            {EPragma::SCode, kOptSCode},       {EPragma::Strict, kOptStrict},
                            {EPragma::Debug, kOptDebug},       {EPragma::Quiet, kOptQuiet},
                            {EPragma::QOut, kOptQOut},         {EPragma::Refresh, kOptRefresh}};
            int nOn = ReadPragmaBool(PragmaName(pragma));
            // After a bad value nOn is -1 and the option stays as it was.
            for (const auto& entry : kOptions)
                if (entry.pragma == pragma && nOn >= 0) m_aOptions[entry.option] = nOn;
            break;
        }
        case EPragma::AssertFunc:
            NextToken();
            if (m_nToken != kTokName) {
                // Nothing follows: the line end just read ends the statement.
                m_nAssertFunc = kAtomAssert;
                // Returning here keeps the token current; a break would let the NextToken at the
                // end skip it.
                return 0;
            }
            m_nAssertFunc = uint32_t(m_nTokenValue);
            break;
        case EPragma::Trace:
        case EPragma::TraceAssign:
        case EPragma::TraceResult:
        case EPragma::ByCopy: {
            // In a CLASS the rest of the line is skipped unread. The end of the text stops the
            // loop too, for a last line without a line end.
            if (m_nKind == kSourceClass) {
                Message(2, "PRAGMA '%s' not available in CLASS", PragmaName(pragma));
                while (m_nToken != kTokEndOfLine && m_nToken != kTokEndOfText) NextToken();
                return 0;
            }
            int nOn = ReadPragmaBool(PragmaName(pragma));
            // FALSE adds one to the base, so TRACEASSIGN FALSE gives 3 + 1 = 4. A bad value leaves
            // 0, the same result as for commands without an operation.
            if (nOn >= 0) nOperation = TraceOperation(pragma) + (nOn ? 0 : 1);
            break;
        }
        case EPragma::SetLine: {
            // The PRAGMA's own line counts as line n.
            int32_t nValue = ReadInt();
            m_nLine = nValue - 1;
            break;
        }
        case EPragma::MessageBox:
            // The box appears during compilation, not when the routine runs, and shows the text of
            // the one token that follows.
            NextToken();
            ShowMessageBox(TokenText().c_str(), "PRAGMA MESSAGEBOX",
                           MB_TASKMODAL | MB_SETFOREGROUND);
            break;
        default:
            // Nothing has been read since the command's name, so TokenText still gives that name.
            Message(1, kUnknownPragma, TokenText().c_str());
            break;
    }
    // Moves past the value, or past the name of an unknown command. The branches that return
    // earlier have already placed the token themselves.
    NextToken();
    return nOperation;
}
