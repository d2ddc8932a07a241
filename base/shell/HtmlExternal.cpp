/*
 * Reads the one message shape a page may post, a JSON array of strings, and builds the user script
 * that posts it. ReadExternalMessage moves a forward cursor over bracket, comma-parted strings,
 * bracket and end. Each string is decoded to UTF-8, converted to the program's 8-bit text and cut
 * at its first NUL. A deviation refuses the whole message, so callers get no partial list.
 */
#include "base/shell/HtmlExternal.h"

#include <algorithm>
#include <cstdint>

#include "platform/text/Text1252.h"

// The && chain yields the handler itself, or a false value in a subframe or a view without the
// handler, and the installer then defines nothing. The handler's name is spelled out here and must
// stay equal to kExternalHandler.
const std::string kExternalUserScript =
    std::string(kExternalInstaller) +
    "(window.top===window&&window.webkit&&window.webkit.messageHandlers&&"
    "window.webkit.messageHandlers.tessarandExternal);";

namespace {

// A reader over the message that never looks past its end.
class CJsonReader {
public:
    explicit CJsonReader(std::string_view text) : m_text(text) {}

    void SkipBlanks() {
        while (m_nPos < m_text.size() && (m_text[m_nPos] == ' ' || m_text[m_nPos] == '\t' ||
                                          m_text[m_nPos] == '\n' || m_text[m_nPos] == '\r'))
            ++m_nPos;
    }
    // Consumes the character only when it matches, so a caller can try one token and, on failure,
    // go on with another.
    bool Take(char ch) {
        SkipBlanks();
        if (m_nPos >= m_text.size() || m_text[m_nPos] != ch) return false;
        ++m_nPos;
        return true;
    }
    bool AtEnd() {
        SkipBlanks();
        return m_nPos == m_text.size();
    }
    // A JSON string as UTF-8.
    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string out;
        while (m_nPos < m_text.size()) {
            // Read as unsigned: as a signed char, a UTF-8 byte from 0x80 up would be negative and
            // fail the control character test below.
            const unsigned char ch = uint8_t(m_text[m_nPos++]);
            if (ch == '"') return out;
            if (ch < 0x20) return std::nullopt;
            if (ch != '\\') {
                out += char(ch);
                continue;
            }
            if (m_nPos >= m_text.size()) return std::nullopt;
            const char esc = m_text[m_nPos++];
            switch (esc) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::optional<char32_t> cp = CodePoint();
                    if (!cp) return std::nullopt;
                    AppendUtf8(out, *cp);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    std::optional<uint32_t> Hex4() {
        // The subtraction cannot wrap, since m_nPos never passes the size of the text.
        if (m_text.size() - m_nPos < 4) return std::nullopt;
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_nPos++];
            n <<= 4;
            if (c >= '0' && c <= '9')
                n |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                n |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                n |= uint32_t(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return n;
    }
    // After "\u": one code point, a surrogate pair joined; a lone surrogate is U+FFFD.
    std::optional<char32_t> CodePoint() {
        std::optional<uint32_t> first = Hex4();
        if (!first) return std::nullopt;
        if (*first < 0xD800 || *first > 0xDFFF) return char32_t(*first);
        if (*first > 0xDBFF) return U'\uFFFD';
        // A high surrogate with no escape after it leaves the cursor where it is, so the following
        // text is read normally.
        if (m_text.substr(m_nPos, 2) != "\\u") return U'\uFFFD';
        const size_t nMark = m_nPos;
        m_nPos += 2;
        std::optional<uint32_t> second = Hex4();
        if (!second) return std::nullopt;
        if (*second < 0xDC00 || *second > 0xDFFF) {
            m_nPos = nMark;
            return U'\uFFFD';
        }
        // For D83D and DE00: 0x10000 + 0xF400 + 0x200 = 0x1F600.
        return char32_t(0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00));
    }
    // Takes the shortest form for the code point: U+20AC becomes the three bytes E2 82 AC.
    static void AppendUtf8(std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    std::string_view m_text;
    size_t m_nPos = 0;
};

}  // namespace

std::optional<std::vector<std::string>> ReadExternalMessage(std::string_view message) {
    if (message.size() > kExternalMaxBytes) return std::nullopt;
    CJsonReader reader(message);
    if (!reader.Take('[')) return std::nullopt;
    std::vector<std::string> texts;
    // "[]" is accepted and gives an empty list. After a comma a string must follow, so a trailing
    // comma refuses the message.
    if (!reader.Take(']')) {
        do {
            // Tested before the next string is read: eight strings pass, a ninth is refused
            // undecoded.
            if (texts.size() == kExternalMaxArgs) return std::nullopt;
            std::optional<std::string> text = reader.String();
            if (!text) return std::nullopt;
            // Texts end at a NUL, as the page's texts always did for the program.
            std::string ansi = platform::Utf8ToAnsi(*text);
            ansi.resize(std::min(ansi.size(), ansi.find('\0')));
            texts.push_back(std::move(ansi));
        } while (reader.Take(','));
        if (!reader.Take(']')) return std::nullopt;
    }
    // Anything but blanks after the closing bracket refuses the message, even though the array
    // itself was sound.
    if (!reader.AtEnd()) return std::nullopt;
    return texts;
}
