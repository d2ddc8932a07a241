// The compiler's reporter and the printing helpers of its messages.
#include "script/compiler/Diagnostics.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/text/StrMatch.h"
#include "platform/text/Text1252.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Expression.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace {

// Names the module in the exceptions and message boxes that VMessage raises, next to the line
// number.
constexpr const char* kModule = "Compiler.cpp";
// The message buffer; a text that does not fit ends with ">" and a line feed.
constexpr size_t kMessageSize = 512;
// Leaves room for ">", the line feed and a terminating null: a text cut to 509 characters grows to
// 511 and still fits 512 bytes.
constexpr size_t kMessageRoom = kMessageSize - 3;
// Longer names are cut in the message prefix.
constexpr size_t kPrefixNameMax = 31;
// Limits the source line quoted in the log; the message text itself is bounded by kMessageRoom.
constexpr size_t kRelatedCodeMax = 255;

// Indexed directly by node kind, so the included list must keep the order of the kinds.
// AstKindName checks the range first.
constexpr std::array<const char*, kAstKinds> kAstNames = {
#include "script/compiler/AstKindNames.inc"
};

struct CKindAtom {
    uint32_t nKind;
    uint32_t nAtom;
};
// Searched in both directions by Atom2SourceType and SourceType2Atom, so a kind and an atom may
// each appear only once. An ON method pairs with kAtomMethod, although SourceTypeName prints it as
// "ON".
constexpr CKindAtom kKindAtoms[] = {
    {kSourceAction, kAtomAction},   {kSourceFunction, kAtomFunction},
    {kSourceClass, kAtomClass},     {kSourceOn, kAtomMethod},
    {kSourcePosture, kAtomPosture}, {kSourceTemplate, kAtomTemplate},
};

// The three hooks are optional; each use tests its hook before calling it.
CompilerNameListHook g_fnNameList;
CompilerEditorHook g_fnEditorHook;
CompilerMessageHook g_fnMessageHook;

// Cuts only the printed name, so a long class or method name cannot crowd the message body out of
// the limited text.
void AppendName(std::string& strText, uint32_t nAtom) {
    std::string_view name = GetAtomText(nAtom);
    strText.append(name.substr(0, kPrefixNameMax));
}

// The shortest text that reads back as the same double.
std::string RealText(double dValue) {
    // The shortest form of a double takes at most 24 characters, so 64 are ample. std::to_chars
    // writes no terminator, hence the string is built from the two pointers.
    char szBuf[64];
    auto [pEnd, ec] = std::to_chars(szBuf, szBuf + sizeof szBuf, dValue);
    return ec == std::errc() ? std::string(szBuf, pEnd) : std::string("?");
}

// Reports an invalid name: with the alike name when the suggestion found one.
void ReportInvalidName(CCompiler& c, const char* pszName, const CNameSuggestion& suggestion,
                       const char* pszFormat, const char* pszAlikeFormat) {
    // The alike format takes two strings and the plain one takes one, so each format must stay
    // paired with its own argument list.
    if (suggestion.Found())
        c.Message(kMsgFatal, pszAlikeFormat, pszName, suggestion.Name().c_str());
    else
        c.Message(kMsgFatal, pszFormat, pszName);
}

}  // namespace

// Kinds count from 1, so kind 1 reads kNames[0], "ACTION", and kind 4 reads "ON". Zero and
// anything above 6 give the fallback text, never null.
const char* SourceTypeName(uint32_t nKind) {
    static constexpr const char* kNames[] = {"ACTION", "FUNCTION", "CLASS",
                                             "ON",     "POSTURE",  "TEMPLATE"};
    return nKind >= 1 && nKind <= 6 ? kNames[nKind - 1] : "unknown SourceType";
}

// Only the ON prefix carries a trailing space; the other kinds come back exactly as SourceTypeName
// gives them.
const char* SourceTypePrefix(uint32_t nKind) {
    return nKind == kSourceOn ? "ON " : SourceTypeName(nKind);
}

uint32_t Atom2SourceType(uint32_t nAtom) {
    for (const CKindAtom& entry : kKindAtoms)
        if (entry.nAtom == nAtom) return entry.nKind;
    // An atom outside the table is logged and gives 0, which is no valid kind: SourceTypeName(0)
    // answers "unknown SourceType". The opposite lookup returns its 0 without logging.
    DebugLogF("Unknown for Atom2SourceType(): '%s'\n", GetAtomText(nAtom));
    return 0;
}

uint32_t SourceType2Atom(uint32_t nKind) {
    for (const CKindAtom& entry : kKindAtoms)
        if (entry.nKind == nKind) return entry.nAtom;
    return 0;
}

// Counts from 1 like SourceTypeName: 3 gives "SMEMBER", while 0 and 8 give "UNKNOWN".
const char* VarKindName(uint32_t nKind) {
    static constexpr const char* kNames[] = {"LOCAL", "ARG",    "SMEMBER", "MEMBER",
                                             "LABEL", "GLOBAL", "EXTERN"};
    return nKind >= 1 && nKind <= 7 ? kNames[nKind - 1] : "UNKNOWN";
}

std::string AstKindName(uint32_t nNodeWord) {
    // The kind is the low ten bits of the node word; higher bits are dropped. A word of 0x1405
    // therefore has kind 5.
    uint32_t nKind = nNodeWord & 0x3FF;
    if (nKind < kAstKinds) return kAstNames[nKind];
    char szBuf[40];
    BufPrintFL(szBuf, sizeof szBuf, "Unknown AST ID '%x'", nKind);
    return szBuf;
}

// The kind is read from the node's first word; a null node is allowed and prints as "EMPTY".
std::string AstNodeName(const uint32_t* pNode) {
    return pNode ? AstKindName(*pNode) : std::string("EMPTY");
}

// Hands back the hook that was installed before, so a caller can put it back when done. The two
// setters below work the same way.
CompilerEditorHook SetCompilerEditorHook(CompilerEditorHook fnHook) {
    return std::exchange(g_fnEditorHook, std::move(fnHook));
}

CompilerMessageHook SetCompilerMessageHook(CompilerMessageHook fnHook) {
    return std::exchange(g_fnMessageHook, std::move(fnHook));
}

CompilerNameListHook SetCompilerNameListHook(CompilerNameListHook fnHook) {
    return std::exchange(g_fnNameList, std::move(fnHook));
}

// Offers names until fnOffer returns false. The built-in source comes first, then the name-list
// hook, which is skipped once an offer has been refused. Without a store the stored lists have no
// built-in names, but the hook is still asked.
void CompilerForEachName(ENameList list, const std::function<bool(std::string_view)>& fnOffer) {
    bool bMore = true;
    if (list == ENameList::SystemFunctions) {
        // This visitor returns nothing and so cannot end the walk; bMore suppresses further offers
        // instead.
        SysfuncForEach([&](uint32_t nAtom, const SysfuncRecord&) {
            if (bMore) bMore = fnOffer(GetAtomText(nAtom));
        });
    } else if (std::shared_ptr<CAkasha> pStore = TheAkasha()) {
        // Any list other than stored functions and stored classes is treated as templates, so a
        // new ENameList value needs its own case here.
        uint32_t nKind = list == ENameList::StoredFunctions ? kSourceFunction
                         : list == ENameList::StoredClasses ? kSourceClass
                                                            : kSourceTemplate;
        for (uint16_t nAtom : pStore->ListOf(nKind))
            if (!(bMore = fnOffer(GetAtomText(nAtom)))) break;
    }
    if (bMore && g_fnNameList) g_fnNameList(list, fnOffer);
}

// Keeps the first alike name and returns false to stop the enumeration. Once a name is found,
// later offers are refused without changing it, so one suggestion can be passed over several
// lists.
bool CNameSuggestion::Offer(std::string_view candidate) {
    if (m_bFound) return false;
    if (!SameCharSetNoCase(m_name, candidate)) return true;
    m_strFound = candidate;
    m_bFound = true;
    return false;
}

void OutputDebugF(const char* pszFormat, ...) {
    char szBuf[kMessageSize];
    va_list args;
    va_start(args, pszFormat);
    VFormat(szBuf, sizeof szBuf, pszFormat, args);
    va_end(args);
    DebugLogText(szBuf);
}

// Reports a text without a compiler object: no error is counted and no level is checked. The log
// and the hook get the plain text; only the box gets the leading ".".
void SourceErrorReport(const std::string& strText, const char* pszFile, int nLine) {
    DebugLogF("%s\n", strText.c_str());
    if (g_fnMessageHook) g_fnMessageHook(kMsgError, strText);
    AppMessageBox(("." + strText).c_str(), pszFile, nLine);
}

// ---- the reporter ----

void CCompiler::Message(int nLevel, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    VMessage(nLevel, pszFormat, args);
    va_end(args);
}

// Takes a message through the level filter, builds prefix and body, then logs it and passes it to
// the sinks. Only after that does it count errors and decide between returning, opening the
// editor, showing a box and raising an exception.
void CCompiler::VMessage(int nLevel, const char* pszFormat, va_list args) {
    // Negative levels cannot be filtered. With WARNING at 2, level 2 is reported while level 3
    // leaves no trace, not even in the error count.
    if (nLevel >= 0 && nLevel > m_aOptions[kOptWarning]) return;

    // At the end of a line the lexer has counted its line feed already; a ";" counts none.
    bool bAtLineEnd = m_nToken == kTokEndOfLine || m_nToken == kTokEndOfText;
    // m_nLine counts from 0. Inside the fifth line it is 4 and prints 5; at that line's end the
    // lexer has moved it to 5, so 6 is lowered to 5 again. After a ";" it is still 4 and needs no
    // correction.
    int32_t nLine = m_nLine + 1;
    if (m_nToken == kTokEndOfText || (m_nToken == kTokEndOfLine && m_pSource[m_nTokenStart] != ';'))
        --nLine;

    // The first character encodes the level: "." below 0, ":" for 1 to 4, "?" from 5 up, and none
    // for level 0.
    std::string strText;
    if (nLevel < 0)
        strText = ".";
    else if (nLevel >= 1 && nLevel <= 4)
        strText = ":";
    else if (nLevel >= 5)
        strText = "?";
    // A method prints as "class name(12): ", a routine without a class as "name(12): ".
    if (m_nClass) {
        AppendName(strText, m_nClass);
        strText += ' ';
    }
    if (m_nName) AppendName(strText, m_nName);
    strText += "(" + std::to_string(nLine) + "): ";
    std::string strBody(kFormatLimit, '\0');
    int nBody = VFormat(strBody.data(), strBody.size(), pszFormat, args);
    // A negative result from VFormat must become 0 here, as the cast to size_t would turn it into
    // a huge length.
    strText.append(strBody.data(), size_t(std::max(nBody, 0)));
    if (strText.size() >= kMessageRoom) {
        strText.resize(kMessageRoom);
        strText += ">\n";
    }

    std::string strCode;
    int32_t nPosition = 1;
    if (m_nLineStart >= 0 && !bAtLineEnd) {
        std::string_view line(m_pSource + m_nLineStart);
        // A missing line feed gives npos, which the minimum reduces to 255, so the last line of a
        // text is handled as well.
        line = line.substr(0, std::min(line.find('\n'), kRelatedCodeMax));
        if (line.ends_with('\r')) line.remove_suffix(1);
        strCode = line;
        // Position relative to the line start, at least 1: with the line at 100 and m_nPos at 112
        // it is 12, and at the line start itself 0 becomes 1.
        nPosition = std::max<int32_t>(1, int32_t(m_nPos) - m_nLineStart);
    }
    // Keeps the log entry on one line, also dropping the line feed that a cut message ends with.
    std::string strLogged = strText.substr(0, strText.find('\n'));
    if (m_nLineStart >= 0 && !bAtLineEnd)
        DebugLogF("%s, related Code: %s\n", strLogged.c_str(), strCode.c_str());
    else
        DebugLogF("%s\n", strLogged.c_str());
    // Overwritten by each message that passes the filter, so the caller is left with the last one.
    // This and the sinks come before the exits below, so they also see warnings and quiet errors.
    if (m_pErrorText) *m_pErrorText = strText;
    if (m_fnMessageSink) m_fnMessageSink(nLevel, strText);
    if (g_fnMessageHook) g_fnMessageHook(nLevel, strText);

    // Levels from 4 up are complete once logged and passed on; they neither count as errors nor
    // show a box.
    if (nLevel >= 4) return;
    ++m_nErrors;
    // Quiet mode raises at the first error of whatever level, except an internal one, which is
    // counted and returns to the caller. Without quiet only a fatal error raises.
    if (m_aOptions[kOptQuiet]) {
        if (nLevel != kMsgInternal) RaiseAppCppException(kModule, __LINE__);
        return;
    }
    // The count is already raised, so 1 means the first error; later ones do not open the editor
    // again. A line start of -1 tells the hook that there is no line to point at.
    if (m_nErrors == 1 && m_aOptions[kOptRefresh] >= 0 && g_fnEditorHook)
        g_fnEditorHook({m_nKind, m_nName, m_nClass, nLine, strText,
                               bAtLineEnd ? -1 : m_nLineStart, nPosition});
    // The box pumps messages, and whoever owns the text may change it meanwhile.
    MakeOwnCopy();
    AppMessageBox(strText.c_str(), kModule, __LINE__);
    if (nLevel == kMsgFatal) RaiseAppCppException(kModule, __LINE__);
}

// Renders the current token for messages, reading whichever token fields its type fills in; it
// changes nothing in the lexer.
std::string CCompiler::TokenText() const {
    auto name = [](uint32_t nAtom) { return std::string(GetAtomText(nAtom)); };
    switch (m_nToken) {
        case kTokEndOfLine:
            return "end of line";
        case kTokEndOfText:
            return "end of buffer";
        case kTokInt:
            return std::to_string(m_nTokenValue);
        case kTokReal:
            return RealText(m_dToken);
        case kTokSymbol:
            return m_nTokenValue ? "#" + name(uint32_t(m_nTokenValue)) : std::string("#");
        case kTokName:
            // For a name token m_nTokenLen holds no length but may hold the character "(", which
            // marks a name directly followed by a parenthesis.
            return name(uint32_t(m_nTokenValue)) + (m_nTokenLen == '(' ? "(" : "");
        case kTokNameBrace:
            return name(uint32_t(m_nTokenValue)) + "{";
        case kTokNameBracket:
            return name(uint32_t(m_nTokenValue)) + "[";
        case kTokString:
        case kTokTransString:
            // A three-character string prints as (3)'abc' and a kTokTransString as (3)#'abc'; a
            // null text prints as empty quotes.
            return "(" + std::to_string(m_nTokenLen) + (m_nToken == kTokString ? ")'" : ")#'") +
                   std::string(m_pszTokenText ? m_pszTokenText : "") + "'";
        case kTokFixedSymbol:
            return "##" + std::string(FixedSymbols.Text(uint32_t(m_nTokenValue)));
        case kTokParam:
            return "arg " + name(m_nTokenValue2) + " (" + std::to_string(m_nTokenValue) + "):";
        case kTokEqual:
            return "=";
        case kTokNotEqual:
            return "!=";
        case kTokLess:
            return " < ";
        case kTokGreater:
            return " > ";
        case kTokLessEqual:
            return " <= ";
        case kTokGreaterEqual:
            return " >= ";
        case kTokAssign:
            return ":=";
        case kTokShiftLeft:
            return " << ";
        case kTokShiftRight:
            return " >> ";
        case kTokIncrement:
            return " ++ ";
        case kTokDecrement:
            return " -- ";
        // The token value is the operator character. "<" and ">" are doubled, so "<" gives " <<= "
        // while "+" gives " += ".
        case kTokCompound: {
            char ch = char(m_nTokenValue);
            std::string strOp(ch == '<' || ch == '>' ? 2 : 1, ch);
            return " " + strOp + "= ";
        }
        default:
            break;
    }
    // Types below 256 that have no case above are the character itself, so "," prints as ",".
    if (m_nToken >= 256) return "token type " + std::to_string(m_nToken);
    return std::string(1, char(m_nToken));
}

// ---- messages shared by the parsers ----

void CCompiler::ExpectEndOfLine() {
    if (m_nToken != kTokEndOfLine && m_nToken != kTokEndOfText)
        Message(kMsgFatal, "End of Line expected, got: %s", TokenText().c_str());
}

void CCompiler::ReportAlreadyDeclared(const char* pszNewKind, uint32_t nAtom,
                                      const char* pszOldKind) {
    Message(kMsgFatal, "%s '%s' already declared as '%s'", pszNewKind, GetAtomText(nAtom),
            pszOldKind);
}

void CCompiler::ReportInvalidFunction(const char* pszName) {
    bool bStored = false;
    CompilerForEachName(ENameList::StoredFunctions, [&](std::string_view candidate) {
        // Each candidate overwrites bStored, so the walk has to stop at the match for the result
        // to survive.
        bStored = platform::AnsiCompareNoCase(candidate, pszName) == 0;
        return !bStored;
    });
    CNameSuggestion suggestion(pszName);
    // A name that is already stored gets no suggestion, as the search could only propose another
    // name or the same one. Otherwise system functions are tried before stored ones, and a hit in
    // the first list makes Offer refuse the second.
    if (!bStored) {
        auto offer = [&](std::string_view candidate) { return suggestion.Offer(candidate); };
        CompilerForEachName(ENameList::SystemFunctions, offer);
        CompilerForEachName(ENameList::StoredFunctions, offer);
    }
    ReportInvalidName(*this, pszName, suggestion, "Function %s invalid",
                      "Function %s invalid, may be '%s'");
}

void CCompiler::ReportInvalidClass(const char* pszName) {
    CNameSuggestion suggestion(pszName);
    CompilerForEachName(ENameList::StoredClasses,
                        [&](std::string_view candidate) { return suggestion.Offer(candidate); });
    ReportInvalidName(*this, pszName, suggestion, "Class %s invalid",
                      "Class %s invalid, may be '%s'");
}

void CCompiler::ReportInvalidParentTemplate(const char* pszName) {
    CNameSuggestion suggestion(pszName);
    CompilerForEachName(ENameList::StoredTemplates,
                        [&](std::string_view candidate) { return suggestion.Offer(candidate); });
    ReportInvalidName(*this, pszName, suggestion, "PARENT template '%s' invalid",
                      "PARENT template '%s' invalid, may be '%s'");
}

// The parts come from the caller rather than CompilerForEachName, so the loop itself must stop
// when Offer returns false.
void CCompiler::ReportUnknownPart(const char* pszName, std::span<const std::string_view> parts) {
    CNameSuggestion suggestion(pszName);
    for (std::string_view part : parts)
        if (!suggestion.Offer(part)) break;
    ReportInvalidName(*this, pszName, suggestion, "Unknown PART '%s'",
                      "Unknown PART '%s', may be '%s'");
}

// The atom is the low 13 bits of the entry, so 0x2005 names atom 5. An index beyond the declared
// arguments gives an empty string and leaves the scratch data unread.
const char* CCompiler::ParamName(uint32_t n) const {
    return n < m_nArgCount ? GetAtomText(m_pScratch->m_aArgs[n] & 0x1FFF) : "";
}

const char* CCompiler::LocalName(uint32_t n) const {
    return n < m_nLocalCount ? GetAtomText(m_pScratch->m_aLocals[n] & 0x1FFF) : "";
}
