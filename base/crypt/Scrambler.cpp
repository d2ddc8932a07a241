#include "base/crypt/Scrambler.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/settings/Registry.h"

namespace {

constexpr uint8_t kStoredKey[] = {
#include "base/crypt/ScramblerKey.inc"
};
constexpr uint8_t kDefaultStepAddend = 0x5D;

constexpr char kSection[] = "Settings";
constexpr char kKeyName[] = "ScramblerKey";
constexpr char kAddendName[] = "ScramblerStepAddend";

// The state steps s -> rotr(s) + addend are a permutation of the 256 states, so the states a
// text meets from its start lie on one cycle. Each cycle is kept unrolled with kRun more states
// after it, so that from any place in it kRun states follow in a row: a text is combined with
// them and with its key in runs the compiler vectorises, not one dependent step per byte.
constexpr size_t kRun = 128;

struct CCycles {
    std::vector<uint8_t> states;
    uint16_t anAt[256] = {};      // each state's place in states
    uint16_t anStart[256] = {};   // the start of its cycle there
    uint16_t anLength[256] = {};  // the length of its cycle

    explicit CCycles(uint8_t nAddend) {
        bool abSeen[256] = {};
        for (unsigned nFirst = 0; nFirst < 256; ++nFirst) {
            if (abSeen[nFirst]) continue;
            const size_t nStart = states.size();
            uint8_t n = uint8_t(nFirst);
            do {
                abSeen[n] = true;
                anAt[n] = uint16_t(states.size());
                anStart[n] = uint16_t(nStart);
                states.push_back(n);
                n = uint8_t(((n >> 1) | (n << 7)) + nAddend);
            } while (n != nFirst);
            const size_t nLength = states.size() - nStart;
            for (size_t k = nStart; k < nStart + nLength; ++k)
                anLength[states[k]] = uint16_t(nLength);
            for (size_t k = 0; k < kRun; ++k) states.push_back(states[nStart + k % nLength]);
        }
    }
};

// A key repeated so that kRun key bytes follow any place in its first round.
std::string RepeatedKey(std::string_view key) {
    std::string out;
    if (key.empty()) return out;
    out.reserve(key.size() + kRun);
    while (out.size() < key.size() + kRun) out.append(key);
    return out;
}

struct SScramblerState {
    std::string strKey;
    uint8_t nAddend;
    CCycles cycles{nAddend};
    std::string strRepeatedKey = RepeatedKey(strKey.c_str());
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
// first byte on. Byte i is combined with the (i + 1)th state after the start and key byte
// i modulo the key's length.
uint8_t Scramble(uint8_t* pDest, const uint8_t* pSrc, size_t nLen, const char* pszKey,
                 const SScramblerState& state) {
    const uint8_t nStartState = uint8_t(nLen);
    if (nLen == 0) return nStartState;
    const CCycles& cycles = state.cycles;
    const uint8_t* pCycle = cycles.states.data() + cycles.anStart[nStartState];
    const size_t nCycle = cycles.anLength[nStartState];
    size_t nState = (cycles.anAt[nStartState] - cycles.anStart[nStartState] + 1u) % nCycle;

    // The key, repeated for runs: the built-in one is kept so, another is made so here.
    std::string_view key = pszKey ? std::string_view(pszKey) : std::string_view();
    std::string_view repeated;
    std::string strOwn;
    if (pszKey && pszKey == state.strKey.c_str()) {
        repeated = state.strRepeatedKey;
    } else if (!key.empty()) {
        strOwn = RepeatedKey(key);
        repeated = strOwn;
    }
    const uint8_t* pKey = reinterpret_cast<const uint8_t*>(repeated.data());
    size_t nKey = 0;

    static constexpr uint8_t kNoKeyBytes[kRun] = {};
    for (size_t i = 0;;) {
        const size_t n = std::min(nLen - i, kRun);
        const uint8_t* pStates = pCycle + nState;
        const uint8_t* pKeyRun = pKey ? pKey + nKey : kNoKeyBytes;
        // Eight bytes at a time through words, which the text in place may be.
        size_t j = 0;
        for (; j + 8 <= n; j += 8) {
            uint64_t a, b, c;
            std::memcpy(&a, pSrc + i + j, 8);
            std::memcpy(&b, pStates + j, 8);
            std::memcpy(&c, pKeyRun + j, 8);
            a ^= b ^ c;
            std::memcpy(pDest + i + j, &a, 8);
        }
        for (; j < n; ++j) pDest[i + j] = uint8_t(pSrc[i + j] ^ pStates[j] ^ pKeyRun[j]);
        i += n;
        if (i == nLen) return pStates[n - 1];
        if (pKey) nKey = (nKey + n) % key.size();
        nState = (nState + n) % nCycle;
    }
}

}  // namespace

uint8_t ScrambleBytes(void* pBuf, size_t nLen, const char* pszKey) {
    auto* p = static_cast<uint8_t*>(pBuf);
    return Scramble(p, p, nLen, pszKey, State());
}

void ScrambleBytesTo(void* pDest, const void* pSrc, size_t nLen, const char* pszKey) {
    Scramble(static_cast<uint8_t*>(pDest), static_cast<const uint8_t*>(pSrc), nLen, pszKey,
             State());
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
