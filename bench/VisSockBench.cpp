// 100000 frames of a visit (walks, postures and chat lines) through the visitor socket's receiver
// from a loopback connection, one read per notice as the read notices drive it, against a plain
// loop over the same bytes that reads each frame's magic, length and body and copies the frame.
// Goal: a ratio of at most 2 (frames per second are printed as items per second).
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "base/ports/ShellPort.h"
#include "net/VisSock.h"
#include "net/wire/PeerWire.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/Thread.h"

namespace {

constexpr int kFrames = 100000;
constexpr uint16_t kEnd = wire::MG_COOP;

std::vector<uint8_t> Frame(uint16_t nKind, size_t nPayload) {
    std::vector<uint8_t> f(wire::kHeaderLength + nPayload, 0);
    wire::WriteHeader(f, {uint16_t(f.size()), nKind, platformtest::kHostLoopback});
    return f;
}

// The mix, then the end mark the receiver stops at.
const std::vector<uint8_t>& Stream() {
    static const std::vector<uint8_t> stream = [] {
        const std::vector<uint8_t> kinds[] = {Frame(wire::MG_WALKTO, 24),
                                              Frame(wire::MG_PSTNOTIFY, 12),
                                              Frame(wire::MG_CHAT, 40)};
        std::vector<uint8_t> s;
        for (int i = 0; i < kFrames; ++i) s.insert(s.end(), kinds[i % 3].begin(), kinds[i % 3].end());
        const std::vector<uint8_t> end = Frame(kEnd, 0);
        s.insert(s.end(), end.begin(), end.end());
        return s;
    }();
    return stream;
}

std::thread Writing(int fd) {
    return std::thread([fd] { platformtest::RawSendAll(fd, Stream().data(), Stream().size()); });
}

void BM_VisSockReceiveRoutine(benchmark::State& state) {
    platform::SetMainThreadId(platform::CurrentThreadId());
    VisSockInit();
    bool bEnd = false;
    SetVisSockCoopHandler([&](CVisSock&, std::span<const uint8_t>) { bEnd = true; });
    for (auto _ : state) {
        platformtest::CSocketPair pair = platformtest::MakeSocketPair();
        const int fd = pair.host.Descriptor();
        std::shared_ptr<CVisSock> pSock = CVisSock::NewHostSide(nullptr, -1);
        pSock->Attach(std::move(pair.visitor), platformtest::kHostLoopback, "bench", {});
        std::thread writer = Writing(fd);
        bEnd = false;
        while (!bEnd) pSock->OnReceive();
        writer.join();
    }
    SetVisSockCoopHandler({});
    VisSockExit();
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_VisSockReceiveRoutine)->Unit(benchmark::kMillisecond);

// The same three reads a frame, and a copy of each frame.
bool ReadPart(int fd, uint8_t* p, size_t n) { return platformtest::RawReceiveAll(fd, p, n); }

void BM_VisSockReceiveReference(benchmark::State& state) {
    std::vector<uint8_t> buf(kVisSockBuffer), frame(kVisSockBuffer);
    for (auto _ : state) {
        platformtest::CSocketPair pair = platformtest::MakeSocketPair();
        std::thread writer = Writing(pair.host.Descriptor());
        const int fd = pair.visitor.Descriptor();
        for (;;) {
            if (!ReadPart(fd, buf.data(), 4) || !ReadPart(fd, buf.data() + 4, 4)) break;
            const size_t nLength = size_t(buf[4] | buf[5] << 8);
            if (!ReadPart(fd, buf.data() + 8, nLength - 8)) break;
            std::memcpy(frame.data(), buf.data(), nLength);
            benchmark::DoNotOptimize(frame.data());
            if ((buf[8] | buf[9] << 8) == kEnd) break;
        }
        writer.join();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_VisSockReceiveReference)->Unit(benchmark::kMillisecond);

}  // namespace
