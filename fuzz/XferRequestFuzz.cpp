// Transfer requests come from anyone who can reach the listener: the input is what the peer
// sends, cut into the pieces a connection might deliver (a byte's value gives each piece's
// length). The server's line reading and the request parsing must hold their limits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/xfer/FileThing.h"
#include "net/xfer/XferWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static const int32_t nLive = CreateFileThingHandle(0x0100007F, "/nonexistent", "x");
    (void)nLive;
    const size_t nStep = nSize ? size_t(pData[0] % 64) + 1 : 1;
    std::string strStream(reinterpret_cast<const char*>(pData), nSize);
    size_t nAt = 0;
    CXferLineReader reader([&](void* pBuf, size_t nMax) -> int {
        const size_t n = std::min({nStep, nMax, strStream.size() - nAt});
        std::copy_n(strStream.data() + nAt, n, static_cast<char*>(pBuf));
        nAt += n;
        return int(n);
    });
    const std::string strLine = reader.ReadLine();
    if (strLine.size() > kXferLineMax) std::abort();
    const size_t nEnd = strLine.find("\r\n");
    if (nEnd != std::string::npos && nEnd + 2 != strLine.size()) std::abort();
    CXferRequest request;
    if (!ParseXferRequest(strLine, request)) return 0;
    if (request.strUser.empty() || request.strName.empty()) std::abort();
    if (request.strUser.size() > kXferUserMax || request.strName.size() > kXferNameMax ||
        request.strAlias.size() > kXferAliasMax)
        std::abort();
    for (const std::string* p : {&request.strUser, &request.strName, &request.strAlias})
        if (p->find_first_of("\\\r\n") != std::string::npos) std::abort();
    if (request.cCommand == 'V' && !IsFileThingHandle(request.nHandle)) std::abort();
    IsPlainXferName(request.strName);
    return 0;
}
