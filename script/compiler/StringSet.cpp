// STRINGSET blocks: the translations of a body's translatable strings for one language.
#include <atomic>

#include "script/compiler/Compiler.h"
#include "script/compiler/Entity.h"
#include "script/compiler/SyntaxTree.h"
#include "script/compiler/Token.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"

namespace {

// Holds the current language as one process-wide atom and parses STRINGSET blocks against it. The
// parser reads a block to its END whatever its name, but stores entries in the compiler's scratch
// only when the name is the current language. Once such a block closes, its name and entry count
// are published in the compiler and the translation counters restart at zero.
std::atomic<uint32_t> g_nLanguage{0};

bool IsLineEnd(const CCompiler& c) {
    return c.m_nToken == kTokEndOfLine || c.m_nToken == kTokEndOfText;
}

}  // namespace

uint32_t CurrentLanguage() { return g_nLanguage.load(std::memory_order_acquire); }

void SetCurrentLanguage(uint32_t nAtom) { g_nLanguage.store(nAtom, std::memory_order_release); }

uint32_t ExchangeCurrentLanguage(uint32_t nAtom) {
    return g_nLanguage.exchange(nAtom, std::memory_order_acq_rel);
}

void ParseStringSet(CCompiler& c) {
    c.NextToken();
    if (c.m_nToken != kTokName) c.Message(kMsgFatal, "No valid name after STRINGSET");
    auto nName = uint32_t(c.m_nTokenValue);
    uint32_t nLanguage = CurrentLanguage();
    // Atom 0 stands for no language, in which case blocks are still parsed but none is used.
    bool bUsed = nLanguage != 0 && nName == nLanguage;
    if (bUsed && c.m_nStringSetName == nName)
        c.Message(kMsgFatal, "STRINGSET '%s' already declared", GetAtomText(nName));
    c.m_bStringSetDeclared = true;
    const char* pszName = GetAtomText(nName);
    auto bad = [&] { c.Message(kMsgFatal, "Bad syntax for STRINGSET '%s'", pszName); };
    c.NextToken();
    if (c.m_nToken != kTokEndOfLine) bad();
    c.NextToken();
    uint32_t nEntries = 0;
    auto add = [&](const char* pszText, uint32_t nLength) {
        if (!bUsed) return;
        if (nEntries >= kMaxStringSetEntries) c.Message(kMsgFatal, "Too many STRINGSET entries");
        c.m_pScratch->m_aStringSet[nEntries++] = {pszText, nLength};
    };
    for (;;) {
        if (c.m_nToken == kTokEndOfLine) {  // an empty line: no translation here
            // The null entry still takes an index, which keeps later translations in step: a
            // string, an empty line and a string fill entries 0, 1 and 2.
            add(nullptr, 0);
            c.NextToken();
            continue;
        }
        if (c.m_nToken == kTokName && uint32_t(c.m_nTokenValue) == kAtomEnd) {
            c.NextToken();
            break;
        }
        if (c.m_nToken == '!') {
            // Without the debug option a line starting with "!" is passed over and takes no index;
            // with it, the string after the "!" is an entry like the rest.
            if (!c.m_aOptions[kOptDebug]) {
                while (!IsLineEnd(c)) c.NextToken();
                if (c.m_nToken == kTokEndOfText) bad();
                c.NextToken();
                continue;
            }
            c.NextToken();
        }
        if (c.m_nToken != kTokString) bad();
        // The translation is kept as a string constant of the body, where the literal that
        // takes it finds its characters.
        auto nLength = uint32_t(c.m_nTokenLen);
        std::string_view text(c.m_pszTokenText, nLength);
        int32_t nHandle = StrHandleMake(c, text);
        std::string_view kept = StrHandleText(c, nHandle, nLength);
        // An empty translation becomes "" because a null pointer already means an empty line.
        add(kept.empty() ? "" : kept.data(), nLength);
        c.NextToken();
        if (!IsLineEnd(c)) bad();
        if (c.m_nToken == kTokEndOfText) bad();
        c.NextToken();
    }
    if (bUsed) {
        c.m_nStringSetName = nName;
        c.m_nActiveTranslations = nEntries;
        c.m_nAsideTranslations = 0;
        c.m_nTranslatable = 0;
    }
}
