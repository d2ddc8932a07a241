/*
 * Compiles outfit descriptions into stored outfits for one template. CreateOutfit reads the file,
 * CreateOutfitFromText adds the template lookup, and COutfitCompiler parses the text with a single
 * current token, m_tok, that Next replaces. Each parsing method starts on its own first token and,
 * on success, leaves the first token it did not use for its caller. Each outfit is stored as soon
 * as it is complete, so a later error leaves the earlier ones in place. Errors appear in a message
 * box; most of them also end the compilation with 0.
 */
#include "actors/model/OutfitCompiler.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "actors/model/PartLook.h"
#include "actors/model/TemplateCache.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/SpacesPort.h"
#include "platform/files/File.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr char kCaption[] = "Outfit Compiler";
// Both limits count a closing NUL, so texts are cut to 511 and 63 characters.
constexpr size_t kBoxText = 512;
constexpr size_t kSubpartMessage = 64;

enum class ETok { End, Word, Punct };

// The text is a view into the source, which must outlive the token. A quoted string keeps its
// quotation marks.
struct CToken {
    ETok kind = ETok::End;
    std::string_view text;
};

// Digits start words too, so numbers arrive as Word tokens. The cast is needed because isalnum is
// undefined for negative char values.
bool IsWordStart(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A hyphen may continue a word but not start one: "left-arm" is one token, "-5" is two.
bool IsWordChar(char c) { return IsWordStart(c) || c == '-'; }

// The sizes must be compared first, because this form of std::equal takes b's length on trust from
// a.
bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Its leading digits as a decimal number, 0 when there are none.
int32_t LeadingNumber(std::string_view text) {
    // The 64-bit value is capped at each digit, so a long run of digits ends at INT32_MAX without
    // overflow. "128px" gives 128.
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = std::min<int64_t>(n * 10 + (c - '0'), INT32_MAX);
    }
    return int32_t(n);
}

// Only shows the message; whether parsing goes on is up to the caller.
void OutfitError(int nLine, const std::string& strMessage, const std::string* pDetail) {
    std::string strText = "Line " + std::to_string(nLine) + ":\n" + strMessage;
    if (pDetail) strText += " (" + *pDetail + ")";
    if (strText.size() > kBoxText - 1) strText.resize(kBoxText - 1);
    ShowMessageBox(strText.c_str(), kCaption, kErrorBox);
}

class COutfitCompiler {
public:
    // Both arguments are held without a copy, so the text and the lookup must outlive the
    // compiler.
    COutfitCompiler(std::string_view text, const OutfitTemplateLookup& fnTemplate)
        : m_text(text), m_fnTemplate(fnTemplate) {}

    int Compile();

private:
    // The tokenizer; a word or string ends where the next token starts.
    void Next();
    // A quoted string still has its quotation marks and so never matches a keyword, which lets a
    // picture or comment be called "TEXT" in quotes.
    bool IsWord(const char* pszKeyword) const {
        return m_tok.kind == ETok::Word && SameWord(m_tok.text, pszKeyword);
    }
    bool IsPunct(char c) const {
        return m_tok.kind == ETok::Punct && m_tok.text.size() == 1 && m_tok.text[0] == c;
    }
    void Error(const std::string& strMessage) { OutfitError(m_nLine, strMessage, nullptr); }
    void Error(const std::string& strMessage, std::string_view detail) {
        std::string strDetail(detail);
        OutfitError(m_nLine, strMessage, &strDetail);
    }
    bool ParseOne();
    bool ParseEntry(PartLook& look, int32_t& nPart);
    bool ParseLook(PartLook& look);

    std::string_view m_text;
    const OutfitTemplateLookup& m_fnTemplate;
    size_t m_nPos = 0;
    // Counts the line feeds passed so far, so an error names the line where the current token
    // ends.
    int m_nLine = 1;
    CToken m_tok;
    // Holds the name as written until the template is found, then the template's own spelling,
    // under which everything is stored.
    std::string m_strTemplate;
    std::shared_ptr<const CTemplate> m_pTemplate;
};

// White space and comments are skipped in turn until neither is left, since one may follow the
// other any number of times.
void COutfitCompiler::Next() {
    for (;;) {
        while (m_nPos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_nPos]))) {
            if (m_text[m_nPos] == '\n') ++m_nLine;
            ++m_nPos;
        }
        // A NUL ends the text even if more follows. The position stays put, so further calls
        // return End again.
        if (m_nPos >= m_text.size() || m_text[m_nPos] == '\0') {
            m_tok = {ETok::End, {}};
            return;
        }
        if (m_text.substr(m_nPos, 2) != "//") break;
        // The line feed is left for the white space, which counts it.
        size_t nEnd = m_text.find('\n', m_nPos);
        m_nPos = nEnd == std::string_view::npos ? m_text.size() : nEnd;
    }
    size_t nStart = m_nPos;
    char c = m_text[m_nPos];
    if (c == '"') {
        size_t nClose = m_text.find('"', nStart + 1);
        if (nClose == std::string_view::npos) {
            // Reported before the string's line feeds are counted, so the box names the line on
            // which it opens. The rest of the text then becomes one word.
            Error("Missing '\"'");
            m_nPos = m_text.size();
        } else {
            m_nPos = nClose + 1;
        }
        // Line feeds inside a string are passed over by the white space loop, so they are counted
        // here.
        for (char d : m_text.substr(nStart, m_nPos - nStart)) m_nLine += d == '\n';
        m_tok = {ETok::Word, m_text.substr(nStart, m_nPos - nStart)};
        return;
    }
    if (IsWordStart(c)) {
        while (m_nPos < m_text.size() && IsWordChar(m_text[m_nPos])) ++m_nPos;
        m_tok = {ETok::Word, m_text.substr(nStart, m_nPos - nStart)};
        return;
    }
    ++m_nPos;
    m_tok = {ETok::Punct, m_text.substr(nStart, 1)};
}

// Returns 0 at the first error that stops parsing, else 1, even for a text that names a template
// but holds no outfit.
int COutfitCompiler::Compile() {
    Next();
    if (!IsWord("TEMPLATE") && !IsWord("CLASS")) {
        Error("Missing TEMPLATE", m_tok.text);
        return 0;
    }
    Next();
    m_strTemplate = std::string(m_tok.text);
    // Without a word there is no lookup, so m_pTemplate stays null and the test below reports it.
    if (m_tok.kind == ETok::Word) m_pTemplate = m_fnTemplate(m_strTemplate);
    if (!m_pTemplate) {
        Error("Unknown TEMPLATE", m_strTemplate);
        return 0;
    }
    // Item names take the template's own spelling, whatever case the text used.
    if (const char* pszName = Symbols.TextOrNull(m_pTemplate->m_nName)) m_strTemplate = pszName;
    Next();
    for (;;) {
        while (m_tok.kind != ETok::End && !IsWord("OUTFIT")) Next();
        if (m_tok.kind == ETok::End) return 1;
        if (!ParseOne()) return 0;
    }
}

// Entered on the word OUTFIT. All entries are collected and checked before anything is stored, so
// an incomplete outfit leaves no trace.
bool COutfitCompiler::ParseOne() {
    Next();
    if (m_tok.kind != ETok::Word) {
        Error("bad outfit name", m_tok.text);
        return false;
    }
    std::string strOutfit(m_tok.text);
    COutfitItem item;
    int32_t nLight = -1;
    bool bDefault = false;
    // The options may come in any order, and a repeated one overrides the earlier. Each branch
    // ends on its last token, and the loop's Next steps past it.
    for (Next();; Next()) {
        if (IsPunct('.')) {
            // The dot and the token after it are dropped, so PIC face.bmp stores just "face".
            Next();  // an extension, as in a file name
        } else if (IsWord("PIC")) {
            Next();
            if (m_tok.kind != ETok::Word) {
                Error("bad picture name", m_tok.text);
                return false;
            }
            item.m_strPicture = std::string(m_tok.text);
        } else if (IsWord("TEXT")) {
            Next();
            if (m_tok.kind != ETok::Word) {
                Error("bad comment text", m_tok.text);
                return false;
            }
            item.m_strComment = std::string(m_tok.text);
        } else if (IsWord("LIGHT")) {
            Next();
            // A word without leading digits gives 0, which differs from the -1 of an outfit
            // without LIGHT.
            nLight = LeadingNumber(m_tok.text);
        } else if (IsWord("DEFAULT")) {
            bDefault = true;
        } else {
            // The first token that is no option is taken as the name of the first subpart.
            break;
        }
    }

    size_t nParts = m_pTemplate->PartCount();
    // Indexed by the template's part number, so entries may come in any order; an empty slot marks
    // a part not yet described.
    std::vector<std::optional<PartLook>> slots(nParts);
    size_t nEntries = 0;
    while (m_tok.kind != ETok::End && !IsWord("OUTFIT")) {
        PartLook look;
        look.m_nLight = nLight;
        int32_t nPart = -1;
        if (!ParseEntry(look, nPart)) return false;
        ++nEntries;
        slots[size_t(nPart)] = look;
    }
    // Both tests are needed. With three parts, entries 0, 0, 1 give the right count but leave slot
    // 2 empty, while 0, 0, 1, 2 fill all slots with one entry too many.
    bool bComplete = nEntries == nParts &&
                     std::all_of(slots.begin(), slots.end(), [](const auto& s) { return s; });
    if (!bComplete) {
        Error("Missing subparts", strOutfit);
        return false;
    }
    // The looks go out in the template's part order, whatever the order in the text.
    for (const auto& slot : slots) item.m_looks.push_back(*slot);
    if (!SpacesPort()->StoreOutfit(m_strTemplate, strOutfit, item)) {
        Error("StoreOutfit failed", strOutfit);
        return false;
    }
    if (!bDefault) return true;
    // DEFAULT also stores each look under its part's own name. A failure here leaves the outfit
    // and the parts before it stored.
    for (size_t i = 0; i < nParts; ++i) {
        std::string strPart = m_pTemplate->GetPartName(int32_t(i));
        if (!SpacesPort()->StoreGraphDesc(m_strTemplate, strPart, item.m_looks[i])) {
            Error("StoreOutfit failed", strPart);
            return false;
        }
    }
    return true;
}

// Reads one entry of the form name : surface , look, followed by flags. It starts on the name and
// ends on the next entry's name, OUTFIT or the end.
bool COutfitCompiler::ParseEntry(PartLook& look, int32_t& nPart) {
    const TemplateArrays& arrays = m_pTemplate->Arrays();
    // The length is passed along because the token is a view without a closing NUL.
    uint32_t nAtom = m_tok.kind == ETok::Word
                         ? Symbols.Find(m_tok.text.data(), uint32_t(m_tok.text.size()))
                         : 0;
    // Testing nAtom as well keeps an unknown word, atom 0, from matching a part whose name atom is
    // 0.
    auto it = std::find_if(arrays.parts.begin(), arrays.parts.end(),
                           [&](const TemplatePart& part) { return nAtom && part.nName == nAtom; });
    if (it == arrays.parts.end()) {
        std::string strMessage = "Unknown subpart '" + std::string(m_tok.text) + "'";
        if (strMessage.size() > kSubpartMessage - 1) strMessage.resize(kSubpartMessage - 1);
        Error(strMessage);
        return false;
    }
    nPart = int32_t(it - arrays.parts.begin());
    Next();
    // A missing colon is reported but does not stop the entry; the current token is then read as
    // the surface.
    if (IsPunct(':'))
        Next();
    else
        Error("missing ':' after subpart name", m_tok.text);

    if (m_tok.kind != ETok::Word) {
        Error("Bad surface", m_tok.text);
        return false;
    }
    look.SetSurface(std::string(m_tok.text));
    Next();
    if (IsPunct(',')) Next();
    if (!ParseLook(look)) return false;
    // Flags may be separated by commas or just by white space, and the first other token ends
    // them.
    for (;; Next()) {
        if (IsPunct(','))
            continue;
        else if (IsWord("NC"))
            look.m_nFlags &= ~kLookCulling;
        else if (IsWord("T"))
            look.m_nFlags |= kLookTransparent;
        else
            break;
    }
    return true;
}

// Leaves the token after the look current.
bool COutfitCompiler::ParseLook(PartLook& look) {
    // Accepts either a texture name or the keyword RGB with three numbers.
    if (m_tok.kind != ETok::Word) {
        Error("Bad texture / color", m_tok.text);
        return false;
    }
    if (!IsWord("RGB")) {
        std::string strName(m_tok.text);
        Next();
        // The tokenizer splits "skin.bmp" at the dot, so the name is joined again here; unlike
        // PIC, a texture keeps its extension.
        if (IsPunct('.')) {
            Next();
            strName += "." + std::string(m_tok.text);
            Next();
        }
        look.SetTexture(0, strName);
        return true;
    }
    // Either parenthesis is accepted in either place and all punctuation is optional, so
    // "RGB(10,20,30)" and "RGB 10 20 30" give the same colour.
    auto isParen = [this] { return IsPunct('(') || IsPunct(')'); };
    Next();
    if (IsPunct(',')) Next();
    if (isParen()) Next();
    // Each pass uses up one token, even one without leading digits, which counts as 0.
    for (int32_t* pn : {&look.m_nRed, &look.m_nGreen, &look.m_nBlue}) {
        if (IsPunct(',')) Next();
        *pn = LeadingNumber(m_tok.text);
        Next();
    }
    if (isParen()) Next();
    return true;
}

}  // namespace

// The compiler lives only for this call, so its references to text and fnTemplate stay valid
// throughout.
int CompileOutfitText(std::string_view text, const OutfitTemplateLookup& fnTemplate) {
    COutfitCompiler compiler(text, fnTemplate);
    return compiler.Compile();
}

int CreateOutfitFromText(const std::string& strText) {
    return CompileOutfitText(strText, [](const std::string& strName) {
        return TemplateCache::Get(0, strName.c_str());
    });
}

// A file that is missing, empty or unreadable gives 0 without a message; only one that is too
// large brings up a box.
int CreateOutfit(const std::string& strPath) {
    platform::File file;
    if (!file.Open(strPath, platform::File::modeRead)) return 0;
    std::string strText;
    try {
        uint64_t nLength = file.GetLength();
        if (nLength == 0) return 0;
        if (nLength > kOutfitFileMax) {
            ShowMessageBox("Outfit Description File too large!", kCaption, kErrorBox);
            return 0;
        }
        strText.resize(size_t(nLength));
        // Shrinks the text to the bytes actually read, so a short read leaves no zero bytes at the
        // end.
        strText.resize(file.Read(strText.data(), strText.size()));
    } catch (const std::bad_alloc&) {
        DebugLogF("throw in\tCreateOutfit\n");
        return 0;
    } catch (const platform::FileException&) {
        return 0;
    }
    // Runs outside the try block, so an exception thrown while compiling reaches the caller.
    return CreateOutfitFromText(strText);
}
