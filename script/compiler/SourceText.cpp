/*
 * Turns script text into entities and back into its export form. CSourcePieceReader pulls bytes
 * from a callback and gives lines in bounded pieces; CSourceSplitter takes these one by one, uses
 * the header scan to see where an entity starts, and hands each finished entity or command line to
 * its callbacks. A caller feeds pieces until Piece answers false or the input ends, and in the
 * latter case calls Finish, or the last entity is lost. SplitSourceText runs this loop over a text
 * in memory. The header scan also serves single lines, with warnings, and the remaining functions
 * write export text and rename a class in its header.
 */
#include "script/compiler/SourceText.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "platform/text/Text1252.h"
#include "script/compiler/Diagnostics.h"

namespace {

// Bytes the piece reader asks of its source at a time.
constexpr size_t kReadChunk = 65536;

struct CKeyword {
    std::string_view m_keyword;
    uint32_t m_nKind;
};
// ACTION and FUNCTION share a kind; ScanHeader tells them apart by the length of the word.
constexpr std::array<CKeyword, 6> kKeywords = {{{"ON", kSourceOn},
                                                {"CLASS", kSourceClass},
                                                {"ACTION", kSourceFunction},
                                                {"POSTURE", kSourcePosture},
                                                {"FUNCTION", kSourceFunction},
                                                {"TEMPLATE", kSourceTemplate}}};

bool IsLetter(unsigned char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool IsDigit(unsigned char ch) { return ch >= '0' && ch <= '9'; }
// Characters above 127 end a name.
bool IsIdentStart(unsigned char ch) { return IsLetter(ch) || ch == '_'; }
bool IsIdentChar(unsigned char ch) { return IsIdentStart(ch) || IsDigit(ch); }
// Takes in CR, LF and other control characters, but not NUL: At gives NUL past the end, and
// SkipBlanks would otherwise never stop.
bool IsBlank(unsigned char ch) { return ch >= 1 && ch <= 32; }

bool EqualNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

// The scan's position in a line; past the end reads as NUL, as in the C string it was.
class CLineCursor {
public:
    explicit CLineCursor(std::string_view line) : m_line(line) {}
    unsigned char At(size_t nAhead = 0) const {
        return m_nPos + nAhead < m_line.size() ? m_line[m_nPos + nAhead] : 0;
    }
    // May run past the end of the line; At and Rest both allow for that.
    void Skip(size_t n = 1) { m_nPos += n; }
    void SkipBlanks() {
        while (IsBlank(At())) ++m_nPos;
    }
    std::string_view Rest() const {
        return m_nPos < m_line.size() ? m_line.substr(m_nPos) : std::string_view();
    }

    // An identifier; at most kMaxEntityName characters are kept and the rest passed over.
    bool Identifier(std::string& strName) {
        // On failure neither the position nor strName changes, so a caller can go on to try Quoted
        // at the same place.
        if (!IsIdentStart(At())) return false;
        strName.clear();
        for (; IsIdentChar(At()); Skip())
            if (strName.size() < kMaxEntityName) strName += char(At());
        return true;
    }
    // A name between double or single quotes, not empty; NUL cannot stand in a name.
    bool Quoted(std::string& strName) {
        unsigned char quote = At();
        if (quote != '"' && quote != '\'') return false;
        std::string_view rest = Rest().substr(1);
        size_t nEnd = rest.find(char(quote));
        // An empty name and a missing closing quote both fail, with the position left on the
        // opening quote.
        if (nEnd == 0 || nEnd == std::string_view::npos) return false;
        std::string_view name = rest.substr(0, nEnd);
        if (name.find('\0') != std::string_view::npos) return false;
        strName.assign(name.substr(0, kMaxEntityName));
        // Passes the name and both quotes: for 'a b' nEnd is 3 and the cursor moves 5. A name cut
        // to the limit is passed over in full as well.
        Skip(nEnd + 2);
        return true;
    }

private:
    std::string_view m_line;
    size_t m_nPos = 0;
};

void TraceIfSystemFunction(const std::string& strName) {
    bool bFound = false;
    CompilerForEachName(ENameList::SystemFunctions, [&](std::string_view candidate) {
        // bFound holds the answer for the latest candidate, so the walk has to end on a hit; the
        // false returned below asks for that.
        bFound = platform::AnsiCompareNoCase(candidate, strName) == 0;
        return !bFound;
    });
    if (bFound) DebugLogF("'%s()' is already a system function\n", strName.c_str());
}

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFourEmptyLines = "\r\n\r\n\r\n\r\n";

}  // namespace

namespace {

// What a header misses, for the warning; the box is skipped where the keyword is a word of code
// (followed by ":", "(" or "[").
void WarnMissing(std::string_view line, unsigned char chAfterKeyword, unsigned char chAtName,
                 const char* pszWhat) {
    // Either place may hold the sign: in "ON(" it follows the keyword directly, in "ON  (" it
    // comes after the blanks.
    for (unsigned char ch : {chAfterKeyword, chAtName})
        if (ch == ':' || ch == '(' || ch == '[') return;
    std::string strText = ".Warning: missing ";
    strText += pszWhat;
    strText += ": ";
    size_t nEnd = line.find_first_of("\r\n");
    strText += line.substr(0, nEnd);
    // The limit covers the whole message, its opening words included.
    if (strText.size() > 128) strText.resize(128);
    AppMessageBox(strText.c_str(), __FILE__, __LINE__);
}

// Header is emptied first and filled only when the whole scan succeeds, so a failed scan leaves
// kind 0 and no names from a half-read line.
uint32_t ScanHeader(std::string_view line, CEntityHeader& header, bool bWarn) {
    header = {};
    CLineCursor at(line);
    at.SkipBlanks();
    // Counts at most 11 letters, more than the longest keyword has, so a longer word matches none.
    // The whole word must fit: "CLASSES" is not "CLASS".
    size_t nLetters = 0;
    while (IsLetter(at.At(nLetters)) && nLetters <= 10) ++nLetters;
    std::string_view word = at.Rest().substr(0, nLetters);
    uint32_t nKind = 0;
    for (const CKeyword& keyword : kKeywords)
        if (EqualNoCaseAscii(word, keyword.m_keyword)) nKind = keyword.m_nKind;
    if (nKind == 0) return 0;
    // ACTION is the one keyword of six letters, so the length is enough to know it.
    bool bAction = nLetters == 6;
    // The one character after the keyword is passed over, whatever it is.
    at.Skip(nLetters);
    unsigned char chAfter = at.At();
    if (at.At()) at.Skip();
    at.SkipBlanks();
    auto missing = [&](const char* pszWhat) {
        if (bWarn) WarnMissing(line, chAfter, at.At(), pszWhat);
        return 0u;
    };

    CEntityHeader found;
    found.m_nKind = nKind;
    switch (nKind) {
        case kSourceFunction:
            // Only an ACTION may have a quoted name, which can hold blanks; a FUNCTION needs an
            // identifier.
            if (bAction ? !at.Identifier(found.m_strName) && !at.Quoted(found.m_strName)
                        : !at.Identifier(found.m_strName))
                return missing(bAction ? "ACTION name" : "FUNCTION name");
            if (!bAction) TraceIfSystemFunction(found.m_strName);
            break;
        case kSourcePosture:
        case kSourceTemplate:
            if (!at.Identifier(found.m_strName) && !at.Quoted(found.m_strName))
                return missing(nKind == kSourcePosture ? "POSTURE name" : "TEMPLATE name");
            break;
        case kSourceClass:
            // BYNAME is passed over and leaves no trace in the header: "CLASS BYNAME Door" gives
            // the name "Door".
            if (EqualNoCaseAscii(at.Rest().substr(0, 6), "BYNAME")) {
                at.Skip(6);
                if (at.At()) at.Skip();
                at.SkipBlanks();
            }
            if (!at.Identifier(found.m_strName)) return missing("CLASS name");
            break;
        // The class comes first: "ON Door Open" gives the class "Door" and the name "Open".
        case kSourceOn:
            if (!at.Identifier(found.m_strClass)) return missing("CLASS name behind ON");
            at.SkipBlanks();
            if (!at.Identifier(found.m_strName)) return missing("METHOD name behind ON <CLASS>");
            break;
        default:
            return 0;
    }
    header = std::move(found);
    return header.m_nKind;
}

}  // namespace

uint32_t ScanSourceHeaderLine(std::string_view line, CEntityHeader& header) {
    return ScanHeader(line, header, false);
}

uint32_t ScanEntityHeader(std::string_view line, CEntityHeader& header) {
    return ScanHeader(line, header, true);
}

bool SourceVersionAccepted(std::string_view command) {
    // "V2" is accepted. "V12" is not, as "1" follows the letter, and neither is "V" alone, where
    // nothing follows.
    size_t i = 0;
    while (i < command.size() && IsLetter(command[i])) ++i;
    return i < command.size() && command[i] == '2';
}

// ---- reading pieces ----

CSourcePieceReader::CSourcePieceReader(std::function<size_t(char* pBuf, size_t n)> fnRead)
    : m_fnRead(std::move(fnRead)) {}

// Gives the next byte without taking it, or -1 at the end. Both indexes start at 0, so the first
// call fills the buffer; once the source has answered 0 it is not asked again.
int CSourcePieceReader::Peek() {
    if (m_nNext == m_nSize) {
        if (m_bEnd) return -1;
        if (!m_pBuffer) m_pBuffer = std::make_unique_for_overwrite<char[]>(kReadChunk);
        size_t n = m_fnRead(m_pBuffer.get(), kReadChunk);
        m_nSize = n;
        m_nNext = 0;
        if (n == 0) {
            m_bEnd = true;
            return -1;
        }
    }
    // Without the cast a byte of 255 could come out as -1 and pass for the end.
    return static_cast<unsigned char>(m_pBuffer[m_nNext]);
}

int CSourcePieceReader::Get() {
    int ch = Peek();
    if (ch < 0) return ch;
    ++m_nNext;
    ++m_nPosition;
    // Peek may refill the buffer here, so a CR LF split between two chunks still comes out as one
    // line end. A CR without LF is returned as a character.
    if (ch == '\r' && Peek() == '\n') {
        ++m_nNext;
        ++m_nPosition;
        return '\n';
    }
    return ch;
}

bool CSourcePieceReader::Next(std::string& piece, bool& bLineEnd) {
    piece.clear();
    // A line of 7996 characters fills the piece before its end is seen; the next call then gives
    // an empty piece with bLineEnd set.
    bLineEnd = false;
    // The line end takes one place of the piece, as it did in the line buffer.
    for (size_t n = 0; n < kSourcePieceSize; ++n) {
        int ch = Get();
        if (ch < 0) break;
        if (ch == '\n') {
            bLineEnd = true;
            break;
        }
        piece += char(ch);
    }
    // An empty line is an empty piece with bLineEnd set and still counts; false is left for the
    // end of the input.
    return !piece.empty() || bLineEnd;
}

// ---- cutting into entities ----

CSourceSplitter::CSourceSplitter(EntityFn fnEntity, CommandFn fnCommand)
    : m_fnEntity(std::move(fnEntity)), m_fnCommand(std::move(fnCommand)) {}

void CSourceSplitter::Deliver() {
    if (!m_bInEntity) return;
    // Cleared before the callback, so a further call without a new header hands on nothing.
    m_bInEntity = false;
    std::string& strText = m_entity.m_strText;
    // Of four or more line ends at the close of a text one is taken off: "x" with four keeps
    // three.
    if (strText.ends_with(kFourEmptyLines)) strText.resize(strText.size() - kCrLf.size());
    if (m_fnEntity) m_fnEntity(m_entity);
}

bool CSourceSplitter::Piece(std::string_view piece, bool bLineEnd) {
    if (m_bStopped) return false;
    // The pieces of a long line share its number; the line end moves on to the next.
    const uint32_t nLine = m_nLine;
    if (bLineEnd) ++m_nLine;
    // A command line inside an entity is left out without ending it; the lines after it still join
    // that entity's text.
    if (piece.starts_with("----")) {
        if (piece.size() > 4 && piece[4] == '#' && m_fnCommand) {
            std::string strCommand(piece.substr(5));
            if (bLineEnd) strCommand += '\n';
            m_fnCommand(strCommand);
        }
        return true;
    }
    std::string strLine(piece);
    if (bLineEnd) strLine += kCrLf;
    CEntityHeader header;
    if (!m_bInEntity) {
        // Lines before the first header belong to no entity and are dropped. The shortest header,
        // "ON A B", has six characters, or the eight asked for below once CR LF is added.
        if (piece.size() < 6 || !ScanSourceHeaderLine(strLine, header)) return true;
    } else if (strLine.size() < 8 || !ScanSourceHeaderLine(strLine, header)) {
        // A text may reach the limit exactly: 65500 bytes take a line of 33 but not one of 34. The
        // line that does not fit is dropped whole.
        if (m_entity.m_strText.size() + strLine.size() > kMaxEntityText) {
            m_cut = {m_entity.m_header, m_nEntityLine, nLine};
            Deliver();
            m_bStopped = true;
            return false;
        }
        m_entity.m_strText += strLine;
        return true;
    }
    // The entity before must be handed on first, as the lines below overwrite m_entity with the
    // new one.
    Deliver();
    m_bFoundHeader = true;
    m_bInEntity = true;
    m_nEntityLine = nLine;
    m_entity.m_header = std::move(header);
    m_entity.m_strText = std::move(strLine);
    return true;
}

void CSourceSplitter::Finish() {
    if (!m_bStopped) Deliver();
}

// The same loop as the file import, with a block of memory as the source. pCut is written only
// when the limit stopped the run, so the caller should pass it empty.
size_t SplitSourceText(std::string_view text, const CSourceSplitter::EntityFn& fnEntity,
                       const CSourceSplitter::CommandFn& fnCommand, bool* pbFoundHeader,
                       std::optional<CSourceCut>* pCut) {
    size_t nOffset = 0;
    CSourcePieceReader reader([&](char* pBuf, size_t n) {
        // At the end of the text this is 0, which is the reader's sign to stop.
        size_t nTake = std::min(n, text.size() - nOffset);
        if (nTake) std::memcpy(pBuf, text.data() + nOffset, nTake);
        nOffset += nTake;
        return nTake;
    });
    CSourceSplitter splitter(fnEntity, fnCommand);
    std::string piece;
    bool bLineEnd = false;
    bool bGoOn = true;
    while (bGoOn && reader.Next(piece, bLineEnd)) bGoOn = splitter.Piece(piece, bLineEnd);
    if (bGoOn) splitter.Finish();
    if (pbFoundHeader) *pbFoundHeader = splitter.FoundHeader();
    if (pCut && splitter.Cut()) *pCut = *splitter.Cut();
    return size_t(reader.Position());
}

// ---- export form ----

void AppendExportText(std::string& out, std::string_view text) {
    out += text;
    // A text ending in one CR LF gets a second, which makes the empty line between it and the next
    // entity.
    if (!(text.size() >= 4 && text.ends_with("\r\n\r\n"))) out += kCrLf;
}

std::string ExportStub(uint32_t nKind, std::string_view name, std::string_view className) {
    // "#" stands in for a name or class that is not known, so the stub keeps its form. A kind
    // outside the cases gives an empty string.
    std::string strName = name.empty() ? "#" : std::string(name);
    std::string strClass = className.empty() ? "#" : std::string(className);
    const std::string strTail = "\r\n//source code not accessible\r\n\r\n";
    switch (nKind) {
        case kSourceFunction:
        case kSourcePosture:
        case kSourceTemplate:
            return "\r\n" + std::string(SourceTypeName(nKind)) + " " + strName + "()" + strTail;
        case kSourceClass:
            return "\r\nCLASS " + strName + strTail;
        case kSourceOn:
            return "\r\nON " + strName + " FOR " + strClass + strTail;
        default:
            return {};
    }
}

namespace {

bool IsTokenSeparator(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// The next token at or after nPos: its start and length; false when none starts before nEnd.
bool NextToken(std::string_view text, size_t& nPos, size_t nEnd, size_t& nLength) {
    while (nPos < nEnd && IsTokenSeparator(text[nPos])) ++nPos;
    if (nPos >= nEnd) return false;
    // A token that runs over nEnd is cut there, so a name across the scan limit is compared only
    // in part.
    size_t nStop = nPos;
    while (nStop < nEnd && !IsTokenSeparator(text[nStop])) ++nStop;
    nLength = nStop - nPos;
    return true;
}

}  // namespace

EClassRename RenameClassHeader(std::string& text, std::string_view oldName,
                               std::string_view newName) {
    // The view looks into text itself and must not be used once replace has changed it; each
    // replace below is therefore followed by a return.
    const std::string_view view = text;
    const size_t nEnd = std::min(text.size(), kClassHeaderScan);
    size_t nPos = 0, nLength = 0;
    if (!NextToken(view, nPos, nEnd, nLength) ||
        platform::AnsiCompareNoCase(view.substr(nPos, nLength), "CLASS") != 0)
        return EClassRename::NoKeyword;
    // NextToken leaves nPos at the start of the token it found, so the keyword has to be stepped
    // over before the name is looked for.
    nPos += nLength;
    if (!NextToken(view, nPos, nEnd, nLength) ||
        platform::AnsiCompareNoCase(view.substr(nPos, nLength), oldName) != 0)
        return EClassRename::NoName;
    if (newName.size() <= nLength) {
        std::string strName(newName);
        // "Window" renamed to "Door" becomes "Door" and two blanks, so nothing behind the name
        // moves.
        strName.resize(nLength, ' ');
        text.replace(nPos, nLength, strName);
        return EClassRename::Renamed;
    }
    // Only the growth counts: a text of 65530 bytes can take a name 3 characters longer, making
    // 65533, while 4 would reach the limit and is refused before text is touched.
    if (text.size() + (newName.size() - nLength) >= kClassTextLimit) return EClassRename::Overflow;
    text.replace(nPos, nLength, newName);
    return EClassRename::Renamed;
}
