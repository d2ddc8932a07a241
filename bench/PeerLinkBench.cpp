// The peer link's two hot paths against their plain counterparts.
//
// Exchanges: 20 requests of 264 bytes, each answered with 321 bytes, between the two ends of a
// loopback connection, through TimedSend and TimedReceiveThd with the default delays (100 ms);
// the reference sends and receives the same blocks blocking. The goal is a wall-time ratio of at
// most 1.5: each wait ends when the socket is ready, where a blind 100 ms sleep per step would
// take 2 s an exchange round.
//
// Pieces: 1000 records of 100000 bytes arriving in 512-byte pieces through CrCI, AddCI and
// GetCI, against memcpy of the same pieces into one record buffer (goal: at most 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "net/CIStore.h"
#include "net/TimedSock.h"
#include "platform/testing/LoopbackPeer.h"

namespace {

constexpr size_t kRequest = 264;
constexpr size_t kReply = 321;
constexpr int kExchanges = 20;
constexpr int kWaitMs = 5000;

constexpr int32_t kRecord = 100000;
constexpr size_t kPiece = 512;
constexpr int kRecords = 1000;
constexpr uint32_t kSender = 0x0500A8C0;

// The host's side: every request answered until the connection ends.
template <class Receive, class Send>
std::thread Answering(Receive receive, Send send) {
    return std::thread([=]() mutable {
        std::vector<uint8_t> request(kRequest), reply(kReply, 0x42);
        while (receive(request.data(), request.size()) && send(reply.data(), reply.size())) {}
    });
}

void PeerExchangeRoutine(benchmark::State& state) {
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    platform::CSocket& host = pair.host;
    std::thread peer =
        Answering([&](void* p, size_t n) { return TimedReceiveThd(host, p, n, 60000) == 1; },
                  [&](const void* p, size_t n) {
                      uint32_t nError = 0;
                      return TimedSend(host, p, n, kWaitMs, &nError) == 1;
                  });
    std::vector<uint8_t> request(kRequest, 0x17), reply(kReply);
    for (auto _ : state) {
        for (int i = 0; i < kExchanges; ++i) {
            uint32_t nError = 0;
            if (TimedSend(pair.visitor, request.data(), request.size(), kWaitMs, &nError) != 1 ||
                TimedReceiveThd(pair.visitor, reply.data(), reply.size(), kWaitMs) != 1) {
                state.SkipWithError("the exchange failed");
                break;
            }
        }
    }
    pair.visitor.Close();
    peer.join();
}

void PeerExchangeReference(benchmark::State& state) {
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    const int host = pair.host.Descriptor(), visitor = pair.visitor.Descriptor();
    std::thread peer =
        Answering([=](void* p, size_t n) { return platformtest::RawReceiveAll(host, p, n); },
                  [=](const void* p, size_t n) { return platformtest::RawSendAll(host, p, n); });
    std::vector<uint8_t> request(kRequest, 0x17), reply(kReply);
    for (auto _ : state) {
        for (int i = 0; i < kExchanges; ++i) {
            if (!platformtest::RawSendAll(visitor, request.data(), request.size()) ||
                !platformtest::RawReceiveAll(visitor, reply.data(), reply.size())) {
                state.SkipWithError("the exchange failed");
                break;
            }
        }
    }
    pair.visitor.Close();
    peer.join();
}

std::vector<uint8_t> Record() {
    std::vector<uint8_t> record(kRecord);
    for (size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(i * 31 + 7);
    return record;
}

void PeerPiecesRoutine(benchmark::State& state) {
    const std::vector<uint8_t> record = Record();
    for (auto _ : state) {
        for (int r = 0; r < kRecords; ++r) {
            CrCI(kSender, kRecord, int32_t((kRecord + kPiece - 1) / kPiece));
            int32_t nSequence = 0;
            for (size_t at = 0; at < record.size(); at += kPiece)
                AddCI(kSender, nSequence++,
                      std::span(record).subspan(at, std::min(kPiece, record.size() - at)));
            std::optional<std::vector<uint8_t>> got = GetCI(kSender);
            if (!got || got->size() != record.size()) {
                state.SkipWithError("the record did not come back whole");
                return;
            }
            benchmark::DoNotOptimize(got->data());
        }
    }
    FreeAllCI();
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecords * kRecord);
}

void PeerPiecesReference(benchmark::State& state) {
    const std::vector<uint8_t> record = Record();
    std::vector<uint8_t> target(kRecord);
    for (auto _ : state) {
        for (int r = 0; r < kRecords; ++r) {
            for (size_t at = 0; at < record.size(); at += kPiece)
                std::memcpy(target.data() + at, record.data() + at,
                            std::min(kPiece, record.size() - at));
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecords * kRecord);
}

}  // namespace

BENCHMARK(PeerExchangeRoutine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PeerExchangeReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PeerPiecesRoutine)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerPiecesReference)->Unit(benchmark::kMillisecond);
