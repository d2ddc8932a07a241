#include "base/crypt/Scrambler.h"

#include <string_view>

#include "base/settings/Registry.h"

namespace {

constexpr uint8_t kStoredKey[] = {
#include "base/crypt/ScramblerKey.inc"
};
constexpr uint8_t kDefaultStepAddend = 0x5D;

constexpr char kSection[] = "Settings";
constexpr char kKeyName[] = "ScramblerKey";
constexpr char kAddendName[] = "ScramblerStepAddend";

struct SScramblerState {
    std::string strKey;
    uint8_t nAddend;
};

std::string_view StoredKeyText() {
    return {reinterpret_cast<const char*>(kStoredKey), sizeof kStoredKey};
}

SScramblerState& State() {
    static SScramblerState state = [] {
        std::string strKey(StoredKeyText());
        BuildScramblerKey(strKey);
        return SScramblerState{std::move(strKey), kDefaultStepAddend};
    }();
    return state;
}

// The state starts from the length, so the same text with one byte more differs from its
// first byte on.
uint8_t Scramble(uint8_t* pDest, const uint8_t* pSrc, size_t nLen, const char* pszKey,
                 uint8_t nAddend) {
    static constexpr char kNoKey[] = "";
    const char* pKey = pszKey ? pszKey : kNoKey;
    const char* pNext = pKey;
    uint8_t nState = uint8_t(nLen);
    for (size_t i = 0; i < nLen; ++i) {
        nState = uint8_t(((nState >> 1) | (nState << 7)) + nAddend);
        uint8_t nKeyByte = uint8_t(*pNext);
        if (*pNext != '\0' && *++pNext == '\0') pNext = pKey;
        pDest[i] = uint8_t(pSrc[i] ^ nState ^ nKeyByte);
    }
    return nState;
}

}  // namespace

uint8_t ScrambleBytes(void* pBuf, size_t nLen, const char* pszKey) {
    auto* p = static_cast<uint8_t*>(pBuf);
    return Scramble(p, p, nLen, pszKey, State().nAddend);
}

void ScrambleBytesTo(void* pDest, const void* pSrc, size_t nLen, const char* pszKey) {
    Scramble(static_cast<uint8_t*>(pDest), static_cast<const uint8_t*>(pSrc), nLen, pszKey,
             State().nAddend);
}

void BuildScramblerKey(std::string& strText) {
    for (char& ch : strText) ch = char(uint8_t(-uint8_t(ch)));
}

const char* ScramblerKeyText() { return State().strKey.c_str(); }

uint8_t ScramblerStepAddend() { return State().nAddend; }

void ScramblerInit() {
    // Texts end at their first NUL, which no key byte may be.
    std::string strKey = RegGetProductString(kSection, kKeyName, StoredKeyText());
    if (strKey.empty()) strKey = StoredKeyText();
    BuildScramblerKey(strKey);
    uint32_t nAddend = kDefaultStepAddend;
    RegGetValueKey(RegProductBasePath() + "\\" + kSection, kAddendName, nAddend);
    State() = {std::move(strKey), uint8_t(nAddend)};
}
