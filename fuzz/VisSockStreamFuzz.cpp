// A peer's byte stream reaches the visitor socket's receiver cut into read notices any way the
// network cuts it. The input is a list of chunks, each a length byte and that many bytes (length
// 0: a notice that finds nothing); each chunk is written to the peer's end of a loopback
// connection and read through OnReceive until nothing is left. Every frame routed is a whole
// frame: the magic, a length of 14 to 1024 that is its size, the check word its complement.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "fuzz/FuzzBytes.h"
#include "net/VisSock.h"
#include "net/wire/PeerWire.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/Thread.h"

namespace {

void Check(bool bHolds) {
    if (!bHolds) abort();
}

void CheckFrame(CVisSock&, std::span<const uint8_t> frame) {
    Check(frame.size() >= wire::kHeaderLength && frame.size() <= kVisSockBuffer);
    Check(std::memcmp(frame.data(), wire::kMagic, 4) == 0);
    const uint16_t nLength = uint16_t(frame[4] | frame[5] << 8);
    const uint16_t nCheck = uint16_t(frame[6] | frame[7] << 8);
    Check(nLength == frame.size() && nLength == uint16_t(~nCheck));
}

struct CFuzzLink {
    platformtest::CSocketPair pair;
    std::shared_ptr<CVisSock> pSock;
};

CFuzzLink& StartOnce() {
    static CFuzzLink link = [] {
        platform::SetMainThreadId(platform::CurrentThreadId());
        InstallShellPort(std::make_shared<CNullShellPort>());
        InstallSoundPort(std::make_shared<CNullSoundPort>());
        VisSockInit();
        SetVisSockCoopHandler(CheckFrame);
        SetVisSockTransferHandler(CheckFrame);
        CFuzzLink l;
        l.pair = platformtest::MakeSocketPair();
        Check(l.pair.host.IsValid());
        l.pSock = CVisSock::NewVisitorSide("fuzz", platformtest::kHostLoopback, {}, -1, -1);
        l.pSock->Attach(std::move(l.pair.visitor), platformtest::kHostLoopback, "fuzz", {});
        l.pair.host.SetNonBlocking(true);
        return l;
    }();
    return link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzLink& link = StartOnce();
    link.pSock->ResetReceiver();
    CFuzzBytes in{data, size};
    std::vector<uint8_t> answers(4096);
    while (in.n > 0) {
        const size_t nChunk = std::min<size_t>(in.Byte(), in.n);
        if (nChunk == 0) {
            const int32_t nState = link.pSock->RecvState();
            Check(link.pSock->OnReceive() == 0);
            Check(link.pSock->RecvState() == nState);
            continue;
        }
        Check(link.pair.host.Send(in.p, nChunk) == int(nChunk));
        in.p += nChunk;
        in.n -= nChunk;
        while (link.pSock->Socket().WaitReadable(0) == 1) {
            link.pSock->OnReceive();
            // Ping answers are read off, so the peer's end never fills.
            while (link.pair.host.Receive(answers.data(), answers.size()) > 0) {
            }
        }
        Check(link.pSock->RecvState() >= kRecvMagic && link.pSock->RecvState() <= kRecvSearch);
    }
    return 0;
}
