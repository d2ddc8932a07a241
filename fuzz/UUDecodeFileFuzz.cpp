// Uuencoded files come from scripts and downloads. Whatever is decoded encodes and decodes back
// to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text/TextEncoders.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemoryReader in({data, size});
    CStringWriter decoded;
    int nResult = UUDecodeFile(in, decoded);
    if (nResult != 0 && nResult != 1) abort();

    CMemoryReader plain(Bytes(decoded.Text()));
    CStringWriter encoded;
    if (UUEncodeFile(plain, encoded) != 1) abort();
    CMemoryReader text(Bytes(encoded.Text()));
    CStringWriter again;
    if (UUDecodeFile(text, again) != 1 || again.Text() != decoded.Text()) abort();
    return 0;
}
