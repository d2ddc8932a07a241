// URL texts arrive from servers and peers; escaped texts are printed from any script value.
// The first byte picks a small capacity, the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/TextEncode.h"

namespace {

constexpr char kUntouched = '\x5A';

// A bounded writer fills at most nCapacity bytes, ends with a NUL, and writes a prefix of the
// whole encoding.
void CheckBounded(size_t (*fnWrite)(char*, size_t, const char*, size_t), ETextNotation eNotation,
                  std::string_view text, size_t nCapacity) {
    std::vector<char> whole(EncodedLength(eNotation, text) + 1);
    if (fnWrite(whole.data(), whole.size(), text.data(), text.size()) != whole.size() - 1) abort();
    std::string expected(whole.size() - 1, '\0');
    EncodeText(eNotation, text, expected.data());
    if (std::string_view(whole.data(), whole.size() - 1) != expected) abort();

    // Exactly the capacity, so that the sanitizer sees any write beyond it.
    std::vector<char> dest(nCapacity, kUntouched);
    size_t nWritten = fnWrite(dest.data(), nCapacity, text.data(), text.size());
    if (nCapacity == 0) {
        if (nWritten != 0) abort();
        return;
    }
    if (nWritten >= nCapacity || dest[nWritten] != '\0') abort();
    if (expected.compare(0, nWritten, dest.data(), nWritten) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t nCapacity = data[0] % 16;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<char> decoded(text.size());
    size_t nDecoded = URLDecodeText(text, decoded.data());
    if (nDecoded > text.size() || (!text.empty() && nDecoded == 0)) abort();

    // Decoding the URL notation gives the text back.
    std::vector<char> encoded(3 * text.size() + 1);
    size_t nEncoded = URLEncodeBuf(encoded.data(), encoded.size(), text.data(), text.size());
    std::vector<char> back(nEncoded);
    size_t nBack = URLDecodeText({encoded.data(), nEncoded}, back.data());
    if (std::string_view(back.data(), nBack) != text) abort();

    CheckBounded(URLEncodeBuf, ETextNotation::Url, text, nCapacity);
    CheckBounded(StrEscapeBuf, ETextNotation::Escape, text, nCapacity);
    return 0;
}
