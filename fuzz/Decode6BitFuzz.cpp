// 6-bit texts arrive from the community server and other programs (signed command texts). The
// first byte picks the capacity of the output; the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/text/TextEncoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t nCapacity = size_t(data[0]) * 16;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // terminated copy
    // Exactly the capacity, so that a write past it is caught.
    std::unique_ptr<uint8_t[]> pOut(new uint8_t[nCapacity]);
    int n = Decode6Bit(text.c_str(), pOut.get(), nCapacity);
    if (n < -1 || (n >= 0 && size_t(n) > nCapacity)) abort();
    if (n < 0) return 0;
    if (strlen(text.c_str()) < Encoded6BitLength(size_t(n))) abort();

    // What was decoded encodes and decodes back to itself.
    if (size_t(n) > kMax6BitLength) return 0;
    std::string again(Encoded6BitLength(size_t(n)) + 1, '\0');
    if (Encode6Bit(pOut.get(), size_t(n), again.data(), again.size()) != 1) abort();
    std::unique_ptr<uint8_t[]> pBack(new uint8_t[size_t(n)]);
    if (Decode6Bit(again.c_str(), pBack.get(), size_t(n)) != n) abort();
    if (n && memcmp(pBack.get(), pOut.get(), size_t(n)) != 0) abort();
    return 0;
}
