// A 64-byte message and its echo between the two ends of a loopback connection: the host
// layer's sockets against the host's send and receive called bare on the same connection.
#include <benchmark/benchmark.h>

#include <array>

#include "platform/net/Socket.h"
#include "platform/testing/LoopbackPeer.h"

namespace {

// Sends a message from visitor to host and back over one connected pair, through CSocket in one
// benchmark and through raw calls on the descriptors in the other. A single thread plays both
// ends, so a leg must be sent in full before its receive starts, which relies on the connection
// buffering the whole message. The pair is made before the loop and its setup is not timed.
constexpr size_t kMessage = 64;

// Send may take part of the bytes: if it takes 40 of 64, the next call starts at offset 40 with 24
// left. A result of zero or less gives false, even after a partial send.
bool SendAll(platform::CSocket& sock, const char* p, size_t n) {
    while (n > 0) {
        int k = sock.Send(p, n);
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

bool ReceiveAll(platform::CSocket& sock, char* p, size_t n) {
    while (n > 0) {
        int k = sock.Receive(p, n);
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

void BM_RoundTripRoutine(benchmark::State& state) {
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    std::array<char, kMessage> buf{};
    for (auto _ : state) {
        if (!SendAll(pair.visitor, buf.data(), kMessage) ||
            !ReceiveAll(pair.host, buf.data(), kMessage) ||
            !SendAll(pair.host, buf.data(), kMessage) ||
            !ReceiveAll(pair.visitor, buf.data(), kMessage)) {
            state.SkipWithError("the loopback connection failed");
            // SkipWithError doesn't leave the loop by itself.
            break;
        }
    }
}
BENCHMARK(BM_RoundTripRoutine);

void BM_RoundTripReference(benchmark::State& state) {
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    const int host = pair.host.Descriptor(), visitor = pair.visitor.Descriptor();
    std::array<char, kMessage> buf{};
    for (auto _ : state) {
        if (!platformtest::RawSendAll(visitor, buf.data(), kMessage) ||
            !platformtest::RawReceiveAll(host, buf.data(), kMessage) ||
            !platformtest::RawSendAll(host, buf.data(), kMessage) ||
            !platformtest::RawReceiveAll(visitor, buf.data(), kMessage)) {
            state.SkipWithError("the loopback connection failed");
            break;
        }
    }
}
BENCHMARK(BM_RoundTripReference);

}  // namespace
