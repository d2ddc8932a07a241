#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/sync/IndexMap.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Token.h"
#include "script/compiler/WorkBuf.h"

struct Routine;

// Message levels of CCompiler::Message.
inline constexpr int kMsgInternal = -2;  // from the failure handling of an entry
inline constexpr int kMsgFatal = -1;     // ends the compilation after the report
inline constexpr int kMsgError = 0;
inline constexpr int kMsgLastCounted = 3;  // 0 to 3 are counted; 4 and above only logged

// One entry of a STRINGSET block.
struct CStringSetEntry {
    const char* m_pszText;
    uint32_t m_nLength;
};

// Fixed tables of one compilation. Never grows: the lexer and the header parsers check the
// limits of each table themselves.
struct CScratchArea {
    char m_szTokenText[kTokenTextSize];
    uint16_t m_aArgs[kMaxArgs];      // parameter atoms in declaration order
    uint16_t m_aLocals[kMaxLocals];  // LOCAL atoms in slot order
    CStringSetEntry m_aStringSet[kMaxStringSetEntries];
};

// What a compilation asks of the source editor at its first error: open the entity at the
// line and show the text.
struct CCompilerEditorRequest {
    uint32_t m_nKind;
    uint32_t m_nName;
    uint32_t m_nClass;
    int32_t m_nLine;  // 1-based, as in the message
    std::string m_strText;
    int32_t m_nLineStart;  // offset of the line in the source text, -1 for none
    int32_t m_nPosition;   // characters read on the line, at least 1
};
// Installed by the source editor; without it the request is dropped.
using CompilerEditorHook = std::function<void(const CCompilerEditorRequest& request)>;
CompilerEditorHook SetCompilerEditorHook(CompilerEditorHook fnHook);
// Given every reported message of every compilation with its level, as a compilation's message
// sink is; for the tools, which compile through the tables and have no compiler at hand. Set it
// while no other thread compiles.
using CompilerMessageHook = std::function<void(int nLevel, const std::string& strText)>;
CompilerMessageHook SetCompilerMessageHook(CompilerMessageHook fnHook);

// One compilation of one entity. A caller creates it with an option block, sets the source,
// runs one entry, takes the result and destroys it. Any thread may compile; each compilation
// has its own buffers.
class CCompiler {
public:
    explicit CCompiler(const CompilerOptionBlock& options);
    ~CCompiler();
    CCompiler(const CCompiler&) = delete;
    CCompiler& operator=(const CCompiler&) = delete;

    // The text to compile, NUL-terminated; it must outlive the compiler unless the compiler
    // takes its own copy (which a report with a message box does).
    void SetSource(const char* pszText);
    // From here on the compilation reads its own copy of the text: its buffer may be reused
    // by a nested compilation or freed while a report is shown.
    void MakeOwnCopy();
    // Gets the work buffers of an entry of the kind (source kinds 1 to 6).
    void PrepareEntry(uint32_t nKind);
    // Runs an entry under the compilation's failure handling: false when the compilation
    // ended in a fatal error, an internal failure or an exception; the reports are made.
    bool Run(const std::function<void()>& fnEntry);

    // ---- lexer ----
    // Reads the next token; malformed input is reported, and level -1 ends the compilation.
    void NextToken();
    // An INT after any number of "+" and "-" tokens; a REAL is rounded with a warning.
    int32_t ReadInt();
    // An INT or REAL after any number of signs.
    double ReadReal();
    float ReadFloat();
    // ReadReal for sizes: below 0.001 reported and taken as 1.
    double ReadPositive();
    // The INT of a REAL constant where an INT is needed, with the warnings of ReadInt; with
    // bQuoteLine false the message quotes no source line (the folders' case).
    int32_t IntFromReal(double dValue, bool bQuoteLine = true);

    // ---- diagnostics ----
    // The reporter; returns unless the report ends the compilation.
    void Message(int nLevel, const char* pszFormat, ...);
    // The current token as messages print it.
    std::string TokenText() const;
    // Each report's text goes to *pText as well (null: none).
    void SetErrorText(std::string* pText) { m_pErrorText = pText; }
    // Also given every reported text with its level; for the tools.
    void SetMessageSink(std::function<void(int nLevel, const std::string& strText)> fnSink) {
        m_fnMessageSink = std::move(fnSink);
    }

    // Messages shared by the parsers, all ending the compilation.
    void ExpectEndOfLine();  // "End of Line expected, got: %s" unless at a line end
    void ReportAlreadyDeclared(const char* pszNewKind, uint32_t nAtom, const char* pszOldKind);
    // "Function %s invalid", with a "may be" of a system function or a stored FUNCTION made
    // of the same letters, unless the FUNCTION is stored.
    void ReportInvalidFunction(const char* pszName);
    void ReportInvalidClass(const char* pszName);
    void ReportInvalidParentTemplate(const char* pszName);
    void ReportUnknownPart(const char* pszName, std::span<const std::string_view> parts);
    // The names of parameter n and LOCAL slot n ("" out of range).
    const char* ParamName(uint32_t n) const;
    const char* LocalName(uint32_t n) const;

    // ---- PRAGMA ----
    // After the keyword PRAGMA: changes the option block; answers the pragma node's operation
    // (1 to 8 for TRACE, TRACEASSIGN, TRACERESULT and BYCOPY TRUE/FALSE), else 0. The next
    // token has been read on return.
    int ParsePragma();

    // ---- work buffers ----
    // Makes room for nCells more code cells; ends the compilation beyond the buffer.
    uint64_t* CodeCells(uint32_t nCells);
    // Makes room for nWords tree words, the same way.
    uint32_t* TreeWords(uint32_t nWords);
    // Makes room for line table entry nLine.
    uint16_t* LineEntry(uint32_t nLine);
    // Makes room for the first nBytes of a buffer of the entry; ends the compilation when the
    // buffer cannot grow that far.
    void EnsureBuf(CWorkBuf& buf, size_t nBytes);

    // ---- state ----
    CompilerOptionBlock m_aOptions;
    uint32_t m_nKind = 0;  // source kind; 0 before an entry
    uint32_t m_nName = 0;  // atom of the entity's name
    uint32_t m_nMethodKey = 0;
    uint32_t m_nClass = 0;   // class atom of an ON method
    uint32_t m_nAssertFunc;  // the function ASSERT calls

    // The work buffers; the scratch area belongs to every compilation.
    CWorkBuf m_stringBuf, m_dictBuf, m_astBuf, m_codeBuf, m_lineBuf, m_scratchBuf;
    CScratchArea* m_pScratch = nullptr;
    uint32_t m_nStringCount = 0;
    uint32_t m_nAstUsed = 0;   // words
    uint32_t m_nCodeUsed = 0;  // cells

    // STRINGSET state.
    uint32_t m_nStringSetName = 0;
    bool m_bStringSetDeclared = false;
    uint32_t m_nActiveTranslations = 0;
    uint32_t m_nAsideTranslations = 0;
    uint32_t m_nTranslatable = 0;

    // Source and lexer position.
    const char* m_pSource = "";
    uint32_t m_nPos = 0;
    std::string m_strOwnCopy;  // the private copy of the source, once made
    bool m_bOwnCopy = false;
    int32_t m_nLine = 0;  // 0-based
    uint32_t m_nLineCount = 1;
    int32_t m_nLineStart = 0;  // -1: messages quote no line
    bool m_bInParamList = false;
    uint32_t m_nArgCount = 0;
    uint32_t m_nLocalCount = 0;
    uint32_t m_nErrors = 0;

    // The current token.
    int32_t m_nToken = 0;
    int32_t m_nTokenLen = 0;               // a string's length; a name's next character
    int32_t m_nTokenValue = 0;             // INT value, atom, parameter number, operator character
    uint32_t m_nTokenValue2 = 0;           // a parameter's atom
    double m_dToken = 0;                   // a REAL's value
    const char* m_pszTokenText = nullptr;  // string literals, in the scratch area
    int32_t m_nPrevToken = 0;
    uint32_t m_nTokenStart = 0;  // where the current token began

    // Outputs and statistics of later stages.
    Routine* m_pRoutine = nullptr;
    int32_t m_nResultType = 0;
    uint8_t m_nFlags = 0;
    uint32_t m_nArgAccess = 0;
    uint32_t m_nObjectContext = 0;

    // Statements (Statement.cpp): the kinds of RETURN seen; the implicit return of the code
    // generator sets m_bPlainReturn too.
    bool m_bPlainReturn = false;
    bool m_bValueReturn = false;

    // Names and expressions (NameResolve.cpp, Expression.cpp).
    CIndexMap m_symbolMap;  // atom -> its symbol in the dictionary buffer
    uint32_t m_nSymbolCount = 0;
    uint32_t m_nCallPos = 0;  // the source position after a call's "(", for the folders
    uint32_t m_nCallEnd = 0;  // where the call's ")" stands, for the folders

private:
    void ReadNumber(char chFirst);
    void ReadRadix(int nShift, uint32_t nMaxIntDigits);
    void ReadName();
    uint32_t ReadString(char chQuote);
    uint32_t ReadBracketString();
    uint32_t ReadSpanString();
    void PutTokenChar(uint32_t nIndex, char ch);
    bool SkipComment();
    uint32_t ReadSigns(int32_t& nSign);
    void ReportAt(uint32_t nPos, int nLevel, const char* pszFormat, ...);
    void VMessage(int nLevel, const char* pszFormat, va_list args);
    int ReadPragmaBool(const char* pszName);

    std::string* m_pErrorText = nullptr;
    std::function<void(int, const std::string&)> m_fnMessageSink;
};
