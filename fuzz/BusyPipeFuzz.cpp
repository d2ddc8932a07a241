// The client reads the waiting-window process's pipe and the process reads the client's: both
// take bytes as they come. A whole frame must encode back to the same bytes, every cut of it
// must ask for more, and the stream must never read past what it was fed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/busy/WaitPipe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    CWaitMsg msg;
    size_t nUsed = 0;
    const EWaitRead read = DecodeWaitMsg(bytes, msg, nUsed);
    if (read == EWaitRead::Whole) {
        if (nUsed > size || msg.strText.size() > kWaitMaxPayload) abort();
        std::vector<uint8_t> again = EncodeWaitMsg(msg);
        if (again.size() != nUsed || !std::equal(again.begin(), again.end(), data)) abort();
        CWaitMsg cut;
        size_t nCut = 0;
        if (DecodeWaitMsg(bytes.first(nUsed - 1), cut, nCut) != EWaitRead::NeedMore) abort();
    }
    if (read == EWaitRead::Dropped && (nUsed > size || nUsed < kWaitHeaderSize)) abort();
    // The same bytes in two pieces give what they give whole.
    CWaitMsgStream whole;
    whole.Feed(bytes);
    CWaitMsgStream split;
    split.Feed(bytes.first(size / 2));
    size_t nSplit = 0;
    while (split.Next()) ++nSplit;
    split.Feed(bytes.subspan(size / 2));
    while (split.Next()) ++nSplit;
    size_t nWhole = 0;
    while (whole.Next()) ++nWhole;
    if (nSplit != nWhole || split.Broken() != whole.Broken()) abort();
    return 0;
}
