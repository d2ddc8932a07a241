// The trace printer gets every frame a peer sends, whatever it holds. The first two bytes choose
// the capacity of the line (none: the thread's own buffer); the rest is the frame. The line always
// ends inside the capacity, and an arbitrary frame never prints past its bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "net/wire/PeerTrace.h"

namespace {

void Check(bool bOk) {
    if (!bOk) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < 2) return 0;
    const size_t nCapacity = size_t(pData[0] | pData[1] << 8) % 1100;
    // A copy of exactly the frame's bytes, so that the sanitizer sees any read past them.
    const std::vector<uint8_t> frame(pData + 2, pData + nSize);
    if (nCapacity == 0) {
        const char* pszLine = wire::DispMG(frame, nullptr, 0);
        Check(std::strlen(pszLine) < wire::kTraceOwnCapacity);
        return 0;
    }
    std::vector<char> buf(nCapacity);
    const char* pszLine = wire::DispMG(frame, buf.data(), buf.size());
    Check(pszLine == buf.data());
    Check(std::memchr(buf.data(), 0, buf.size()) != nullptr);
    if (nCapacity >= wire::kTraceMinCapacity)
        Check(std::strcmp(pszLine, "<buffer too small>") != 0);
    return 0;
}
