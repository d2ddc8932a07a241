// A transfer server's reply as the client reads it: status line, date, size and checksum lines,
// then content. Whatever the peer sends, the reads keep their limits and the content that follows
// the head is handed on whole.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/xfer/XferWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const size_t nStep = nSize ? size_t(pData[0] % 97) + 1 : 1;
    std::string strStream(reinterpret_cast<const char*>(pData), nSize);
    size_t nAt = 0;
    CXferLineReader reader([&](void* pBuf, size_t nMax) -> int {
        const size_t n = std::min({nStep, nMax, strStream.size() - nAt});
        std::copy_n(strStream.data() + nAt, n, static_cast<char*>(pBuf));
        nAt += n;
        return int(n);
    });
    size_t nTaken = 0;
    const std::string strStatus = reader.ReadLine();
    nTaken += strStatus.size();
    if (strStatus.size() > kXferLineMax) std::abort();
    if (strStatus.compare(0, 3, "200") != 0) return 0;
    CXferHead head;
    const EXferHeadResult result = ReadXferHead(reader, head);
    if (result != EXferHeadResult::Ok) return 0;
    if (head.strDate.size() > kXferLineMax) std::abort();
    // Everything not read as a line is content, in order.
    std::string strContent;
    char buf[300];
    for (int n; (n = reader.Receive(buf, sizeof buf)) > 0;) strContent.append(buf, size_t(n));
    if (strContent.size() > strStream.size() ||
        strStream.compare(strStream.size() - strContent.size(), strContent.size(), strContent) != 0)
        std::abort();
    return 0;
}
