/*
 * Turns rich text or plain 1252 bytes into paragraphs made of equally formatted runs.
 * ReadRichTextFile loads the file within the size limit and passes it to ReadRichText, which sends
 * text without the rich text signature to PlainDoc and the rest through CReader in one pass.
 * CReader keeps group-bound settings in a CState that braces save and restore, while the colour
 * table, the fallback count and the pending bytes belong to the whole reader. Text bytes gather in
 * m_strAnsi and have to be flushed before other text is appended, a run is added or a paragraph
 * begins.
 */
#include "ui/windows/roomdialog/RichTextReader.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "base/errors/LogFile.h"
#include "platform/files/File.h"
#include "platform/text/Text1252.h"

namespace {

// Copied onto a stack at an opening brace and put back at the closing one, so formatting, hidden
// text and the colour table mode end with the group that set them.
struct CState {
    bool m_bBold = false;
    bool m_bItalic = false;
    bool m_bUnderline = false;
    int32_t m_nColor = 0;  // colour table index; 0 the default
    int32_t m_nUnicodeSkip = 1;
    bool m_bSkip = false;  // inside a destination whose text is not shown
    bool m_bColorTable = false;
};

// Writes one to four bytes by the size of the code: 0x2014 becomes E2 80 94. Four bytes hold 21
// bits, which is why ControlWord masks its codes to 0x1FFFFF.
void AppendUtf8(std::string& str, uint32_t nCode) {
    if (nCode < 0x80) {
        str += char(nCode);
    } else if (nCode < 0x800) {
        str += char(0xC0 | nCode >> 6);
        str += char(0x80 | (nCode & 0x3F));
    } else if (nCode < 0x10000) {
        str += char(0xE0 | nCode >> 12);
        str += char(0x80 | (nCode >> 6 & 0x3F));
        str += char(0x80 | (nCode & 0x3F));
    } else {
        str += char(0xF0 | nCode >> 18);
        str += char(0x80 | (nCode >> 12 & 0x3F));
        str += char(0x80 | (nCode >> 6 & 0x3F));
        str += char(0x80 | (nCode & 0x3F));
    }
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Destinations whose content is never shown.
bool SkippedDestination(std::string_view word) {
    static constexpr const char* kNames[] = {"fonttbl",   "stylesheet",
                                             "info",      "pict",
                                             "header",    "footer",
                                             "headerl",   "headerr",
                                             "headerf",   "footerl",
                                             "footerr",   "footerf",
                                             "footnote",  "object",
                                             "listtable", "listoverridetable",
                                             "revtbl",    "rsidtbl",
                                             "generator", "xmlnstbl",
                                             "themedata", "colorschememapping",
                                             "datastore", "latentstyles",
                                             "filetbl"};
    for (const char* pszName : kNames)
        if (word == pszName) return true;
    return false;
}

class CReader {
public:
    explicit CReader(std::string_view data) : m_data(data) {}

    bool Read(CRichTextDoc& doc, std::string& strError) {
        m_pDoc = &doc;
        doc.m_paragraphs.emplace_back();
        std::vector<CState> stack;
        CState state;
        size_t i = 0;
        while (i < m_data.size()) {
            const char c = m_data[i];
            if (c == '{') {
                if (int(stack.size()) >= kRichTextMaxDepth) {
                    strError = "nested deeper than 256 groups";
                    return false;
                }
                stack.push_back(state);
                ++i;
            } else if (c == '}') {
                // An unbalanced closing brace ends nothing.
                if (!stack.empty()) {
                    state = stack.back();
                    stack.pop_back();
                }
                // A fallback does not reach past its group: closing it cancels what is still to be
                // eaten.
                m_nPendingSkip = 0;
                ++i;
            } else if (c == '\\') {
                i = ControlWord(i + 1, state);
            } else if (c == '\r' || c == '\n') {
                // Bare line breaks wrap the source and are no text; \par or an escaped break ends
                // a paragraph.
                ++i;
            } else {
                Byte(uint8_t(c), state);
                ++i;
            }
        }
        // The last bytes have no later run or paragraph to flush them. Groups still open at the
        // end are accepted.
        FlushAnsi();
        return true;
    }

private:
    // The fallback characters after a Unicode character are eaten one by one.
    bool EatFallback() {
        if (m_nPendingSkip <= 0) return false;
        --m_nPendingSkip;
        return true;
    }

    void Byte(uint8_t nByte, CState& state) {
        if (EatFallback()) return;
        if (state.m_bColorTable) {
            // A semicolon closes an entry. In {\colortbl;\red255\green0\blue0;} the first one
            // stores 0 as entry 0 and the second 0x0000FF as entry 1, which \cf1 then picks.
            if (nByte == ';') {
                m_colors.push_back(m_nRed | m_nGreen << 8 | m_nBlue << 16);
                m_nRed = m_nGreen = m_nBlue = 0;
            }
            return;
        }
        if (state.m_bSkip) return;
        // Run comes first: if the formatting changed, it flushes the older bytes into the run they
        // belong to before this byte is added.
        Run(state);
        m_strAnsi += char(nByte);
    }

    void Unicode(uint32_t nCode, CState& state) {
        if (state.m_bSkip || state.m_bColorTable) return;
        FlushAnsi();
        // UTF-16 pairs come as two \u words.
        if (nCode >= 0xD800 && nCode < 0xDC00) {
            m_nHighSurrogate = nCode;
            return;
        }
        if (nCode >= 0xDC00 && nCode < 0xE000) {
            if (!m_nHighSurrogate) return AppendText(state, 0xFFFD);
            nCode = 0x10000 + ((m_nHighSurrogate - 0xD800) << 10) + (nCode - 0xDC00);
        }
        m_nHighSurrogate = 0;
        AppendText(state, nCode ? nCode : 0xFFFD);
    }

    // Callers flush m_strAnsi first; Run flushes only when it starts a new run, and otherwise
    // older bytes would end up behind this character.
    void AppendText(CState& state, uint32_t nCode) {
        Run(state);
        AppendUtf8(Current().m_strText, nCode);
    }

    // The run text is written to: a new run when the formatting changed.
    void Run(const CState& state) {
        CRichTextParagraph& para = m_pDoc->m_paragraphs.back();
        // An index beyond the table leaves the colour empty, as entry 0 does.
        std::optional<uint32_t> colour;
        // Entry 0 is the automatic colour.
        if (state.m_nColor > 0 && size_t(state.m_nColor) < m_colors.size())
            colour = m_colors[size_t(state.m_nColor)];
        if (!para.m_runs.empty()) {
            const CRichTextRun& last = para.m_runs.back();
            if (last.m_bBold == state.m_bBold && last.m_bItalic == state.m_bItalic &&
                last.m_bUnderline == state.m_bUnderline && last.m_colour == colour)
                return;
        }
        // Current is still the old run here; after the push the pending bytes would take the new
        // formatting.
        FlushAnsi();
        CRichTextRun run;
        run.m_bBold = state.m_bBold;
        run.m_bItalic = state.m_bItalic;
        run.m_bUnderline = state.m_bUnderline;
        run.m_colour = colour;
        para.m_runs.push_back(std::move(run));
    }

    CRichTextRun& Current() { return m_pDoc->m_paragraphs.back().m_runs.back(); }

    // Pending bytes imply a run in the last paragraph, since Byte calls Run before adding. The
    // early return matters because a fresh paragraph has no run for Current to answer.
    void FlushAnsi() {
        if (m_strAnsi.empty()) return;
        Current().m_strText += platform::AnsiToUtf8(m_strAnsi);
        m_strAnsi.clear();
    }

    void Paragraph(CState& state) {
        if (state.m_bSkip || state.m_bColorTable) return;
        FlushAnsi();
        m_pDoc->m_paragraphs.emplace_back();
    }

    void Special(CState& state, uint32_t nCode) {
        if (EatFallback()) return;
        if (state.m_bSkip || state.m_bColorTable) return;
        FlushAnsi();
        AppendText(state, nCode);
    }

    // At the character after the backslash; answers where reading goes on.
    size_t ControlWord(size_t i, CState& state) {
        if (i >= m_data.size()) return i;
        const char c = m_data[i];
        if (!IsLetter(c)) {
            switch (c) {
                case '\'': {
                    const int hi = i + 1 < m_data.size() ? HexValue(m_data[i + 1]) : -1;
                    const int lo = i + 2 < m_data.size() ? HexValue(m_data[i + 2]) : -1;
                    // Broken hex digits drop just the backslash and the apostrophe: of \'4z the
                    // text 4z remains.
                    if (hi < 0 || lo < 0) return i + 1;
                    Byte(uint8_t(hi << 4 | lo), state);
                    return i + 3;
                }
                case '*':
                    // The mark hides the whole rest of its group, whichever destination follows.
                    state.m_bSkip = true;
                    return i + 1;
                case '~':
                    Special(state, 0xA0);
                    return i + 1;
                case '_':
                    Special(state, 0x2011);
                    return i + 1;
                // With CR LF the CR ends the paragraph and Read passes over the LF, so one break
                // results.
                case '\r':
                case '\n':
                    Paragraph(state);
                    return i + 1;
                case '\\':
                case '{':
                case '}':
                    Byte(uint8_t(c), state);
                    return i + 1;
                default:  // \- and unknown symbols
                    return i + 1;
            }
        }
        const size_t nStart = i;
        while (i < m_data.size() && IsLetter(m_data[i]) && i - nStart < 32) ++i;
        // A name is cut after 32 letters, and the rest is read on as text.
        const std::string_view word = m_data.substr(nStart, i - nStart);
        bool bHasParam = false;
        bool bNegative = false;
        int64_t nParam = 0;
        // A minus belongs to the parameter only before a digit; otherwise it stays text.
        if (i < m_data.size() && m_data[i] == '-' && i + 1 < m_data.size() &&
            IsDigit(m_data[i + 1])) {
            bNegative = true;
            ++i;
        }
        const size_t nDigits = i;
        while (i < m_data.size() && IsDigit(m_data[i])) {
            // Parameters are 16- or 32-bit; longer digit strings keep their last value bounded.
            if (i - nDigits < 10) nParam = nParam * 10 + (m_data[i] - '0');
            bHasParam = true;
            ++i;
        }
        if (bNegative) nParam = -nParam;
        // One space ends the control word and is swallowed; a second one is text.
        if (i < m_data.size() && m_data[i] == ' ') ++i;
        const int32_t n = int32_t(std::clamp<int64_t>(nParam, INT32_MIN, INT32_MAX));
        // \b and \b1 switch on, \b0 switches off.
        const bool bOn = !bHasParam || n != 0;

        // Handled before the other words and in hidden groups too, because braces inside the data
        // must not be taken for groups. A length past the end stops at the end.
        if (word == "bin") {
            // Binary data is never text.
            const size_t nSkip = bHasParam && n > 0 ? size_t(n) : 0;
            return std::min(m_data.size(), i + nSkip);
        }
        if (state.m_bColorTable) {
            if (word == "red") m_nRed = uint32_t(std::clamp(n, 0, 255));
            if (word == "green") m_nGreen = uint32_t(std::clamp(n, 0, 255));
            if (word == "blue") m_nBlue = uint32_t(std::clamp(n, 0, 255));
            return i;
        }
        if (word == "colortbl") {
            state.m_bColorTable = true;
            m_colors.clear();
            return i;
        }
        if (SkippedDestination(word)) {
            state.m_bSkip = true;
            return i;
        }
        if (word == "u" && bHasParam) {
            if (EatFallback()) return i;
            // Codes above 32767 are written as negative 16-bit numbers: -10179 + 65536 is 55357,
            // or 0xD83D.
            Unicode(uint32_t(n < 0 ? n + 65536 : n) & 0x1FFFFF, state);
            m_nPendingSkip = state.m_nUnicodeSkip;
            return i;
        }
        if (word == "uc") {
            state.m_nUnicodeSkip = std::clamp(n, 0, 16);
            return i;
        }
        if (word == "par") {
            if (!EatFallback()) Paragraph(state);
        } else if (word == "line") {
            Special(state, '\n');
        } else if (word == "tab") {
            Special(state, '\t');
        } else if (word == "b") {
            state.m_bBold = bOn;
        } else if (word == "i") {
            state.m_bItalic = bOn;
        } else if (word == "ul") {
            state.m_bUnderline = bOn;
        } else if (word == "ulnone") {
            state.m_bUnderline = false;
        } else if (word == "cf") {
            state.m_nColor = std::max(0, n);
        } else if (word == "plain") {
            state.m_bBold = state.m_bItalic = state.m_bUnderline = false;
            state.m_nColor = 0;
        } else if (word == "emdash") {
            Special(state, 0x2014);
        } else if (word == "endash") {
            Special(state, 0x2013);
        } else if (word == "bullet") {
            Special(state, 0x2022);
        } else if (word == "lquote") {
            Special(state, 0x2018);
        } else if (word == "rquote") {
            Special(state, 0x2019);
        } else if (word == "ldblquote") {
            Special(state, 0x201C);
        } else if (word == "rdblquote") {
            Special(state, 0x201D);
        }
        return i;
    }

    std::string_view m_data;
    CRichTextDoc* m_pDoc = nullptr;
    std::string m_strAnsi;
    std::vector<uint32_t> m_colors;
    uint32_t m_nRed = 0, m_nGreen = 0, m_nBlue = 0;
    // Not part of CState: it counts down across braces that open and ends at one that closes.
    int32_t m_nPendingSkip = 0;
    uint32_t m_nHighSurrogate = 0;
};

// Conversion comes before the split. Line ends may be LF or CR LF; a\r\n\nb gives a, an empty
// paragraph and b, and empty text gives one paragraph without runs.
void PlainDoc(std::string_view data, CRichTextDoc& doc) {
    doc.m_bRich = false;
    const std::string strText = platform::AnsiToUtf8(data);
    size_t nStart = 0;
    for (;;) {
        const size_t nEnd = strText.find('\n', nStart);
        std::string strLine =
            strText.substr(nStart, nEnd == std::string::npos ? nEnd : nEnd - nStart);
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        CRichTextParagraph para;
        if (!strLine.empty()) {
            CRichTextRun run;
            run.m_strText = std::move(strLine);
            para.m_runs.push_back(std::move(run));
        }
        doc.m_paragraphs.push_back(std::move(para));
        if (nEnd == std::string::npos) break;
        nStart = nEnd + 1;
    }
}

}  // namespace

// Takes the text literally, even when it starts like rich text, and applies no size limit.
CRichTextDoc PlainRichText(std::string_view data) {
    CRichTextDoc doc;
    PlainDoc(data, doc);
    return doc;
}

// A \line break inside a run is also '\n', so paragraph ends cannot be told apart from it here.
std::string CRichTextDoc::PlainText() const {
    std::string str;
    for (size_t i = 0; i < m_paragraphs.size(); ++i) {
        if (i) str += '\n';
        for (const CRichTextRun& run : m_paragraphs[i].m_runs) str += run.m_strText;
    }
    return str;
}

std::optional<CRichTextDoc> ReadRichText(std::string_view data, std::string* pstrError) {
    std::string strError;
    // Exactly 16 MB still passes; pstrError is written just on refusal.
    if (data.size() > kRichTextMaxBytes) {
        if (pstrError) *pstrError = "larger than 16 MB";
        return std::nullopt;
    }
    CRichTextDoc doc;
    if (!data.starts_with("{\\rtf")) {
        PlainDoc(data, doc);
        return doc;
    }
    doc.m_bRich = true;
    CReader reader(data);
    // On failure doc may hold half a text, so it is dropped and not returned.
    if (!reader.Read(doc, strError)) {
        if (pstrError) *pstrError = strError;
        return std::nullopt;
    }
    return doc;
}

std::optional<CRichTextDoc> ReadRichTextFile(const std::filesystem::path& path,
                                             std::string* pstrError) {
    const std::string strPath = path.string();
    // An early refusal that saves the reading; when the size is unknown, the loop below sets the
    // limit.
    std::optional<uint64_t> nSize = platform::PlainFileSize(strPath);
    if (nSize && *nSize > kRichTextMaxBytes) {
        if (pstrError) *pstrError = "larger than 16 MB";
        return std::nullopt;
    }
    platform::File file;
    if (!file.Open(strPath, platform::File::modeRead | platform::File::shareDenyNone)) {
        if (pstrError) *pstrError = "cannot be opened";
        return std::nullopt;
    }
    // Read to the end, however many blocks it takes; a file that grew meanwhile is still bounded.
    std::string data;
    char buf[65536];
    for (;;) {
        size_t nRead = 0;
        try {
            nRead = file.Read(buf, sizeof buf);
        } catch (const std::exception&) {
            if (pstrError) *pstrError = "cannot be read";
            return std::nullopt;
        }
        if (nRead == 0) break;
        data.append(buf, nRead);
        // Tested after each block, so data passes the limit by at most one block of 64 KB before
        // it is refused.
        if (data.size() > kRichTextMaxBytes) {
            if (pstrError) *pstrError = "larger than 16 MB";
            return std::nullopt;
        }
    }
    return ReadRichText(data, pstrError);
}
