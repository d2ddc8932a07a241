#include "net/mime/MimeFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/errors/LogFile.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/files/TempFile.h"
#include "platform/text/Text1252.h"
#include "spaces/Thing.h"

namespace {

namespace fs = std::filesystem;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineBytes = kMimeLineChars / 4 * 3;
// Whole lines per read of the encoder, and the buffers of both directions.
constexpr size_t kEncodeChunk = kLineBytes * 23000;
constexpr size_t kBufferSize = 1 << 20;
constexpr char kPartFilePrefix[] = "mimepart";

// The 6-bit value of a base64 character, -1 for any other.
constexpr std::array<int8_t, 256> MakeValues() {
    std::array<int8_t, 256> values{};
    for (auto& v : values) v = -1;
    for (int i = 0; i < 64; ++i) values[uint8_t(kAlphabet[i])] = int8_t(i);
    return values;
}
constexpr std::array<int8_t, 256> kValues = MakeValues();

// The values shifted into their place of a group's 24 bits, one table per character of the
// group; a character outside the alphabet sets the top byte, so one test covers all four.
constexpr uint32_t kBadGroup = 0xFF000000u;
struct CGroupTables {
    std::array<std::array<uint32_t, 256>, 4> m_t{};
    constexpr CGroupTables() {
        for (size_t k = 0; k < 4; ++k)
            for (size_t c = 0; c < 256; ++c)
                m_t[k][c] = kValues[c] < 0 ? kBadGroup : uint32_t(kValues[c]) << (18 - 6 * k);
    }
};
constexpr CGroupTables kGroups;

// Two characters per byte pair index: the 4096 pairs of 6-bit values, so that one lookup
// writes two characters.
struct CPairTable {
    std::array<char, 2 * 4096> m_chars;
    CPairTable() {
        for (int i = 0; i < 4096; ++i) {
            m_chars[size_t(2 * i)] = kAlphabet[i >> 6];
            m_chars[size_t(2 * i + 1)] = kAlphabet[i & 63];
        }
    }
};
const CPairTable& Pairs() {
    static const CPairTable table;
    return table;
}

// Whole groups of three bytes as four characters each.
char* EncodeGroups(const uint8_t* p, size_t nGroups, char* pOut) {
    const char* pPairs = Pairs().m_chars.data();
    for (size_t i = 0; i < nGroups; ++i, p += 3, pOut += 4) {
        const uint32_t n = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        std::memcpy(pOut, pPairs + 2 * (n >> 12), 2);
        std::memcpy(pOut + 2, pPairs + 2 * (n & 4095), 2);
    }
    return pOut;
}

// The last one or two bytes: their characters and "==" or "=".
char* EncodeTail(const uint8_t* p, size_t nLeft, char* pOut) {
    if (nLeft == 0) return pOut;
    const uint32_t n = uint32_t(p[0]) << 16 | (nLeft > 1 ? uint32_t(p[1]) << 8 : 0);
    *pOut++ = kAlphabet[n >> 18];
    *pOut++ = kAlphabet[(n >> 12) & 63];
    *pOut++ = nLeft > 1 ? kAlphabet[(n >> 6) & 63] : '=';
    *pOut++ = '=';
    return pOut;
}

// The name and extension of a program path: what follows its last separator or drive colon.
std::string FileNameOf(const std::string& strPath) {
    const size_t nAt = strPath.find_last_of("\\/:");
    return nAt == std::string::npos ? strPath : strPath.substr(nAt + 1);
}

// ---- decoding ----

// Lines of at most kMimeReadLine characters, the line end included, read as a text file: CR LF
// counts as one line end.
class CLineReader {
public:
    explicit CLineReader(platform::File& file) : m_file(file), m_buf(kBufferSize) {}
    // The next line without its line end; false at the end of the input.
    bool Next(std::string_view& line) {
        if (m_nAt + kMimeReadLine + 1 > m_nEnd && !m_bEof) Refill();
        if (m_nAt >= m_nEnd) return false;
        const char* p = m_buf.data() + m_nAt;
        const size_t nAvail = m_nEnd - m_nAt;
        // A line end within the characters one read takes; a CR LF counts as one character.
        const size_t nLook = std::min(nAvail, kMimeReadLine + 1);
        const char* pLf = static_cast<const char*>(std::memchr(p, '\n', nLook));
        size_t nLine = pLf ? size_t(pLf - p) : nLook;
        const bool bCr = nLine > 0 && p[nLine - 1] == '\r';
        // The line end is one of the kMimeReadLine characters.
        if (pLf && nLine - (bCr ? 1 : 0) < kMimeReadLine) {
            line = std::string_view(p, nLine - (bCr ? 1 : 0));
            m_nAt += nLine + 1;
            return true;
        }
        nLine = std::min(nAvail, kMimeReadLine);
        line = std::string_view(p, nLine);
        m_nAt += nLine;
        return true;
    }

private:
    void Refill() {
        std::memmove(m_buf.data(), m_buf.data() + m_nAt, m_nEnd - m_nAt);
        m_nEnd -= m_nAt;
        m_nAt = 0;
        while (m_nEnd < m_buf.size() && !m_bEof) {
            const size_t nRead = m_file.Read(m_buf.data() + m_nEnd, m_buf.size() - m_nEnd);
            if (nRead == 0) m_bEof = true;
            m_nEnd += nRead;
        }
    }

    platform::File& m_file;
    std::vector<char> m_buf;
    size_t m_nAt = 0;
    size_t m_nEnd = 0;
    bool m_bEof = false;
};

bool IsTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '/';
}

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && platform::AnsiCompareNoCase(a, b) == 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A line counts as data before a part's data only when it is not empty and every character is
// of the alphabet or "=".
bool IsDataLine(std::string_view line) {
    if (line.empty()) return false;
    for (char c : line)
        if (kValues[uint8_t(c)] < 0 && c != '=') return false;
    return true;
}

// The tokens of a header line with the position after each.
struct CToken {
    std::string_view text;
    size_t nEnd;
};
std::vector<CToken> Tokens(std::string_view line) {
    std::vector<CToken> tokens;
    for (size_t i = 0; i < line.size();) {
        if (!IsTokenChar(line[i])) {
            ++i;
            continue;
        }
        const size_t nStart = i;
        while (i < line.size() && IsTokenChar(line[i])) ++i;
        tokens.push_back({line.substr(nStart, i - nStart), i});
    }
    return tokens;
}

constexpr std::string_view kContentType = "Content-Type";
constexpr std::string_view kEncoding = "Content-transfer-encoding";

// A part's file: written under a new name beside its target and given the target's name when
// the part is complete.
class CPartFile {
public:
    bool Create(const fs::path& target) {
        m_target = target;
        uint32_t nError = 0;
        m_temp = platform::CreateWriterFile(target.parent_path(), kPartFilePrefix, ".tmp", &nError);
        if (m_temp.empty()) return false;
        if (!m_file.Open(m_temp.string(), platform::File::modeWrite | platform::File::modeCreate)) {
            std::error_code ec;
            fs::remove(m_temp, ec);
            m_temp.clear();
            return false;
        }
        m_pBuf = std::make_unique<uint8_t[]>(kBufferSize);
        return true;
    }
    bool Open() const { return !m_temp.empty(); }
    void Put(uint8_t b) { *Reserve(1) = b, ++m_nFill; }
    // Room for n bytes at the returned place; Advance counts those written.
    uint8_t* Reserve(size_t n) {
        if (m_nFill + n > kBufferSize) Flush();
        return m_pBuf.get() + m_nFill;
    }
    void Advance(size_t n) { m_nFill += n; }
    // Writes the rest and gives the file its name; false when that fails (the new file goes).
    bool Commit() {
        if (m_temp.empty()) return true;
        bool bOk = true;
        try {
            Flush();
            m_file.Close();
        } catch (const platform::FileException&) {
            bOk = false;
        }
        std::error_code ec;
        if (bOk) fs::rename(m_temp, m_target, ec);
        if (!bOk || ec) fs::remove(m_temp, ec);
        m_temp.clear();
        return bOk && !ec;
    }
    ~CPartFile() {
        if (m_temp.empty()) return;
        m_file.Close();
        std::error_code ec;
        fs::remove(m_temp, ec);
    }

private:
    void Flush() {
        m_file.Write(m_pBuf.get(), m_nFill);
        m_nFill = 0;
    }

    platform::File m_file;
    fs::path m_target, m_temp;
    std::unique_ptr<uint8_t[]> m_pBuf;
    size_t m_nFill = 0;
};

class CMimeDecoder {
public:
    CMimeDecoder(fs::path output) : m_output(std::move(output)) {}

    // false when a part's file cannot be written.
    bool Line(std::string_view line) {
        if (m_bData) {
            Decode(line);
            return m_bOk;
        }
        if (m_bNotBase64 && m_bBody) {
            // The body of a part that is not base64 is skipped up to the next part's header.
            std::vector<CToken> tokens = Tokens(line);
            if (tokens.empty() || (!SameNoCase(tokens[0].text, kContentType) &&
                                   !SameNoCase(tokens[0].text, kEncoding)))
                return true;
            NextPart();
        }
        if (!m_bNotBase64 && IsDataLine(line)) {
            StartData();
            if (m_bOk) Decode(line);
            return m_bOk;
        }
        if (m_bNotBase64 && line.empty()) m_bBody = true;
        Header(line);
        return true;
    }
    // At the end of the input: the open part is complete.
    bool End() {
        if (m_bData) EndPart();
        return m_bOk;
    }

private:
    void Header(std::string_view line) {
        std::vector<CToken> tokens = Tokens(line);
        if (tokens.empty()) return;
        if (SameNoCase(tokens[0].text, kContentType)) {
            for (size_t i = 1; i < tokens.size(); ++i) {
                if (!SameNoCase(tokens[i].text, "name")) continue;
                size_t nAt = tokens[i].nEnd;
                while (nAt < line.size() && IsBlank(line[nAt])) ++nAt;
                if (nAt >= line.size() || line[nAt] != '=') continue;
                ++nAt;
                while (nAt < line.size() && IsBlank(line[nAt])) ++nAt;
                size_t nEnd = nAt;
                // A quoted name keeps its blanks and loses its quotes.
                if (nAt < line.size() && line[nAt] == '"') {
                    nEnd = line.find('"', ++nAt);
                    if (nEnd == std::string_view::npos) nEnd = line.size();
                } else {
                    while (nEnd < line.size() && !IsBlank(line[nEnd])) ++nEnd;
                }
                m_strName = std::string(line.substr(nAt, std::min(nEnd - nAt, kMimeNameMax)));
                return;
            }
        } else if (SameNoCase(tokens[0].text, kEncoding)) {
            m_bNotBase64 = std::none_of(tokens.begin() + 1, tokens.end(), [](const CToken& t) {
                return SameNoCase(t.text, "base64");
            });
        }
    }

    void StartData() {
        m_bData = true;
        m_nBits = 0;
        m_nAcc = 0;
        const std::optional<fs::path> target = Target();
        if (!target) return;
        m_pFile = std::make_unique<CPartFile>();
        if (m_pFile->Create(*target)) return;
        m_pFile.reset();
        m_bOk = false;
    }

    // The first part's file is the caller's; a later one's is its plain name in that folder.
    std::optional<fs::path> Target() {
        if (m_nPart == 0) return m_output;
        if (!IsPlainFileName(m_strName)) {
            DebugLogF("F DFFM name '%s'\n", m_strName.c_str());
            return std::nullopt;
        }
        std::optional<fs::path> target = platform::ResolveUnder(m_output.parent_path(), m_strName);
        if (!target) DebugLogF("F DFFM name '%s'\n", m_strName.c_str());
        return target;
    }

    void Decode(std::string_view line) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(line.data());
        const uint8_t* pEnd = p + line.size();
        CPartFile* pFile = m_pFile.get();
        while (p < pEnd) {
            // Whole groups while the accumulator is empty: the common case of a data line.
            if (m_nBits == 0 && pFile) {
                size_t nGroups = size_t(pEnd - p) / 4;
                uint8_t* pOut = pFile->Reserve(nGroups * 3);
                uint8_t* const pStart = pOut;
                for (; nGroups > 0; --nGroups, p += 4, pOut += 3) {
                    const uint32_t n = kGroups.m_t[0][p[0]] | kGroups.m_t[1][p[1]] |
                                       kGroups.m_t[2][p[2]] | kGroups.m_t[3][p[3]];
                    if (n & kBadGroup) break;
                    pOut[0] = uint8_t(n >> 16);
                    pOut[1] = uint8_t(n >> 8);
                    pOut[2] = uint8_t(n);
                }
                pFile->Advance(size_t(pOut - pStart));
                if (p == pEnd) break;
            }
            const int v = kValues[*p];
            if (v < 0) {
                EndPart();
                return;
            }
            m_nAcc = m_nAcc << 6 | uint32_t(v);
            m_nBits += 6;
            if (m_nBits >= 8) {
                m_nBits -= 8;
                if (pFile) pFile->Put(uint8_t(m_nAcc >> m_nBits));
                m_nAcc &= (1u << m_nBits) - 1;
            }
            ++p;
        }
    }

    void EndPart() {
        if (m_pFile) {
            try {
                if (!m_pFile->Commit()) m_bOk = false;
            } catch (const platform::FileException&) {
                m_bOk = false;
            }
            m_pFile.reset();
        }
        NextPart();
    }

    void NextPart() {
        ++m_nPart;
        m_bData = false;
        m_bNotBase64 = false;
        m_bBody = false;
        m_strName.clear();
    }

    fs::path m_output;
    size_t m_nPart = 0;
    std::string m_strName;
    bool m_bNotBase64 = false;
    bool m_bBody = false;  // a part that is not base64 is past its empty line
    bool m_bData = false;
    bool m_bOk = true;
    uint32_t m_nAcc = 0;
    int m_nBits = 0;
    std::unique_ptr<CPartFile> m_pFile;
};

}  // namespace

size_t Base64EncodeTo(const uint8_t* pData, size_t nLength, char* pszOut) {
    char* pOut = EncodeGroups(pData, nLength / 3, pszOut);
    pOut = EncodeTail(pData + nLength / 3 * 3, nLength % 3, pOut);
    return size_t(pOut - pszOut);
}

std::string Base64Encode(std::span<const uint8_t> data) {
    std::string strOut(Base64Length(data.size()), '\0');
    Base64EncodeTo(data.data(), data.size(), strOut.data());
    return strOut;
}

int EncodeFileToMime(const std::string& strInput, const std::string& strOutput) {
    platform::File in;
    if (!in.Open(platform::HostPath(strInput).string(), platform::File::modeRead)) return 0;
    platform::File out;
    if (!out.Open(platform::HostPath(strOutput).string(),
                  platform::File::modeWrite | platform::File::modeCreate))
        return 0;
    try {
        std::string strHeader =
            "Content-Type: text/plain; charset=US-ASCII; name=" + FileNameOf(strInput) +
            "\r\nContent-transfer-encoding: base64\r\n\r\n";
        out.Write(strHeader.data(), strHeader.size());
        std::vector<uint8_t> chunk(kEncodeChunk);
        std::vector<char> text(kEncodeChunk / kLineBytes * (kMimeLineChars + 2) + kMimeLineChars +
                               2);
        size_t nHave = 0;
        bool bEnd = false;
        while (!bEnd) {
            while (nHave < chunk.size()) {
                const size_t nRead = in.Read(chunk.data() + nHave, chunk.size() - nHave);
                if (nRead == 0) {
                    bEnd = true;
                    break;
                }
                nHave += nRead;
            }
            char* pOut = text.data();
            const uint8_t* p = chunk.data();
            // Whole lines; at the end the last one, shorter, with its padding.
            for (; nHave >= kLineBytes; nHave -= kLineBytes, p += kLineBytes) {
                pOut = EncodeGroups(p, kLineBytes / 3, pOut);
                *pOut++ = '\r';
                *pOut++ = '\n';
            }
            if (bEnd && nHave > 0) {
                pOut += Base64EncodeTo(p, nHave, pOut);
                *pOut++ = '\r';
                *pOut++ = '\n';
                nHave = 0;
            }
            out.Write(text.data(), size_t(pOut - text.data()));
            std::memmove(chunk.data(), p, nHave);
        }
        out.Close();
    } catch (const platform::FileException&) {
        return 0;
    }
    return 1;
}

int DecodeFileFromMime(const std::string& strInput, const std::string& strOutput) {
    platform::File in;
    if (!in.Open(platform::HostPath(strInput).string(), platform::File::modeRead)) return 0;
    try {
        CLineReader reader(in);
        CMimeDecoder decoder(platform::HostPath(strOutput));
        std::string_view line;
        while (reader.Next(line))
            if (!decoder.Line(line)) return 0;
        if (!decoder.End()) return 0;
    } catch (const platform::FileException&) {
        return 0;
    }
    return 1;
}
