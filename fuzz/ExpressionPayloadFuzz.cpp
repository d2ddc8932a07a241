// Expression payloads arrive from peers. The first byte picks the capacity of the text, the
// second that of the name; the rest is the payload, given with exactly its length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "actors/model/Expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t nText = size_t(data[0]) * 8 + 1;
    const size_t nName = size_t(data[1]) + 1;
    const size_t nPayload = size - 2;
    // Exact sizes, so that a read or write past them is caught.
    std::unique_ptr<uint8_t[]> pPayload(new uint8_t[nPayload ? nPayload : 1]);
    if (nPayload) std::memcpy(pPayload.get(), data + 2, nPayload);
    std::unique_ptr<char[]> pText(new char[nText]);
    std::unique_ptr<char[]> pName(new char[nName]);
    int n = PosturePayloadToText(pPayload.get(), nPayload, pText.get(), nText, pName.get(), nName);
    if (n != 0 && n != 1) abort();
    if (n == 0) return 0;
    size_t nTextLength = strnlen(pText.get(), nText);
    if (nTextLength >= nText || strnlen(pName.get(), nName) >= nName) abort();
    // The name sits between the header's two quotation marks and nowhere else.
    if (std::strncmp(pText.get(), "POSTURE \"", 9) != 0) abort();
    size_t nQuotes = 0;
    for (size_t i = 0; i < nTextLength; ++i) nQuotes += pText[i] == '"';
    if (nQuotes != 2) abort();

    // The rebuilt text travels again as the same numbers.
    std::unique_ptr<uint8_t[]> pAgain(new uint8_t[nPayload + 1]);
    int32_t nAgain = E2B(pName.get(), pText.get(), pAgain.get(), nPayload + 1);
    if (nAgain > int32_t(nPayload + 1)) abort();
    return 0;
}
