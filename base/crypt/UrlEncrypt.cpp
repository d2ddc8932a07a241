/*
 * Turns a text into a scrambled URL parameter and looks up the server address. The string form
 * sizes the buffer and calls the buffer form, which scrambles first and then encodes. The server
 * lookup stands apart and only reads settings.
 */
#include "base/crypt/UrlEncrypt.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/program/AppHooks.h"
#include "base/crypt/Scrambler.h"
#include "base/text/TextEncode.h"

size_t URLEncryptText(char* pOut, const char* pszText, size_t nLength, const char* pszKey) {
    if (nLength == 0) nLength = std::strlen(pszText);
    if (nLength == 0) return 0;
    // For 5 bytes the scrambled text takes offsets 10 to 14 of the 15 that pOut must hold.
    char* pScrambled = pOut + 2 * nLength;
    ScrambleBytesTo(pScrambled, pszText, nLength, pszKey);
    // The encoding may overtake the bytes it reads; it reads a copy.
    std::string scrambled(pScrambled, nLength);
    // Every byte takes at most three characters: the capacity of 3 n + 1 never cuts one short.
    std::string out(3 * nLength + 1, '\0');
    size_t n = URLEncodeBuf(out.data(), out.size(), scrambled.data(), nLength);
    std::memcpy(pOut, out.data(), n);
    return n;
}

std::string URLEncryptString(std::string_view text, const char* pszKey) {
    if (text.empty()) return {};
    std::string out(3 * text.size(), '\0');
    std::string src(text);
    // A null key is replaced here, since further down it would mean the bare keystream without a
    // key.
    out.resize(URLEncryptText(out.data(), src.data(), src.size(),
                              pszKey ? pszKey : ScramblerKeyText()));
    return out;
}

size_t GetServerURL(char* pBuf, size_t nSize) {
    if (nSize == 0) return 0;
    std::string strActive = SettingsRead("Communication", "ActiveServer", "1");
    std::string strName = "ServerURL" + strActive;
    std::string strUrl = SettingsRead("Communication", strName.c_str(), kBuiltInServerURL);
    // One place stays free for the NUL; an nSize of 0 would wrap here, hence the early return.
    size_t n = std::min(strUrl.size(), nSize - 1);
    std::memcpy(pBuf, strUrl.data(), n);
    pBuf[n] = '\0';
    return n;
}
