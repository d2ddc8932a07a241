// Signed command texts come from another program: both the command and its signature text are
// outside input. The first byte picks the form (UTF-8 or wide characters) and the capacity; the
// rest is the command, a NUL, then the signature text. Whatever the bytes, the answer is the
// caller's buffer holding a terminated text that fits, or null; the shipped key verifies.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/commands/SignedText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool bWide = data[0] & 1;
    const size_t nCapacity = size_t(data[0] >> 1) * 32 + 1;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nSplit = rest.find('\0');
    const std::string strText = rest.substr(0, nSplit);
    const std::string strSig =
        nSplit == std::string::npos ? std::string() : rest.substr(nSplit + 1);
    // Exactly the capacity, so that a write past it is caught.
    std::vector<char> out(nCapacity);
    const char* pResult = nullptr;
    if (bWide) {
        // Pairs of bytes as UTF-16 units, lowest byte first.
        auto widen = [](const std::string& s) {
            std::u16string w;
            for (size_t i = 0; i + 1 < s.size(); i += 2)
                w += char16_t(uint8_t(s[i]) | uint8_t(s[i + 1]) << 8);
            return w;
        };
        const std::u16string text = widen(strText), sig = widen(strSig);
        pResult = VerifySignedText(text.c_str(), sig.c_str(), out.data(), out.size());
    } else {
        pResult = VerifySignedText(strText.c_str(), strSig.c_str(), out.data(), out.size());
    }
    if (pResult && (pResult != out.data() || strnlen(out.data(), out.size()) >= out.size()))
        abort();
    return 0;
}
