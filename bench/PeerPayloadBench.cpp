// The payload readers and writers over a mix of 10 000 frames as a visit carries them: walks,
// postures of 24 joints, chat lines and thing announcements. Each frame is read by its checked
// reader (a posture also into its joint entries) and written back by its writer; the reference
// copies the same bytes with memcpy. The goal is under 100 ns a frame; the time per frame is
// printed as a counter.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/wire/ActorPayloads.h"
#include "net/wire/ThingPayloads.h"
#include "net/wire/VisitPayloads.h"

namespace {

constexpr uint32_t kSender = 0x0500A8C0;
constexpr size_t kFrames = 10000;
constexpr size_t kJoints = 24;

struct CMix {
    std::vector<std::vector<uint8_t>> frames;
    size_t nBytes = 0;
};

void Add(CMix& mix, std::vector<uint8_t> buf, int n) {
    if (n < 0) std::abort();
    buf.resize(size_t(n));
    buf.shrink_to_fit();  // frames lie close together, as in a receive stream
    mix.nBytes += buf.size();
    mix.frames.push_back(std::move(buf));
}

const CMix& Mix() {
    static const CMix mix = [] {
        CMix m;
        std::vector<wire::CJointEntry> joints;
        for (uint32_t j = 0; j < kJoints; ++j)
            joints.push_back({j, int32_t(j % 5) - 2, int32_t(j * 7 % 512), j % 3 ? 0 : 90});
        std::vector<uint8_t> posture;
        wire::EncodePosture(joints, posture);
        const std::string strChat = "see you at the fountain in five minutes";
        for (size_t i = 0; i < kFrames; ++i) {
            std::vector<uint8_t> buf(wire::kMaxBuiltLength);
            switch (i % 4) {
                case 0:
                    Add(m, buf,
                        wire::Write(buf, kSender, wire::CWalkTo{{float(i), 0.0f, 2.5f}, 0.5f, 1}));
                    break;
                case 1:
                    Add(m, buf, wire::Write(buf, kSender, wire::CPstNotify{posture}));
                    break;
                case 2:
                    Add(m, buf, wire::Write(buf, kSender, wire::CChat{strChat}));
                    break;
                default: {
                    wire::CThingEnter thing;
                    thing.nId = uint32_t(i);
                    thing.vPosition = {1.0f, 0.0f, float(i)};
                    thing.afPlacement = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
                    thing.nSize = 48213;
                    thing.strName = "lamp.thg";
                    thing.strTitle = "A reading lamp";
                    thing.strLink = "";
                    Add(m, buf, wire::Write(buf, kSender, thing));
                }
            }
        }
        return m;
    }();
    return mix;
}

// Read and write back one frame; the length written, or -1.
int ReadAndWrite(std::span<const uint8_t> frame, std::span<uint8_t> out,
                 std::vector<wire::CJointEntry>& joints, std::vector<uint8_t>& posture) {
    switch (frame[8]) {
        case wire::MG_WALKTO: {
            wire::CWalkTo r;
            return wire::Read(frame, r) ? wire::Write(out, kSender, r) : -1;
        }
        case wire::MG_PSTNOTIFY: {
            wire::CPstNotify r;
            joints.clear();
            posture.clear();
            if (!wire::Read(frame, r) || !wire::DecodePosture(r.posture, joints) ||
                !wire::EncodePosture(joints, posture))
                return -1;
            return wire::Write(out, kSender, wire::CPstNotify{posture});
        }
        case wire::MG_CHAT: {
            wire::CChat r;
            return wire::Read(frame, r) ? wire::Write(out, kSender, r) : -1;
        }
        case wire::MG_THINGENTER: {
            wire::CThingEnter r;
            return wire::Read(frame, r) ? wire::Write(out, kSender, r) : -1;
        }
    }
    return -1;
}

// Time per frame (the inverse of the frame rate) and bytes per second.
void Count(benchmark::State& state, const CMix& mix) {
    state.counters["ns_per_frame"] =
        benchmark::Counter(double(state.iterations()) * double(mix.frames.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mix.nBytes));
}

void PeerPayloadRoutine(benchmark::State& state) {
    const CMix& mix = Mix();
    std::vector<uint8_t> out(wire::kMaxBuiltLength);
    std::vector<wire::CJointEntry> joints;
    std::vector<uint8_t> posture;
    joints.reserve(128);
    posture.reserve(1024);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& frame : mix.frames) {
            if (ReadAndWrite(frame, out, joints, posture) != int(frame.size())) {
                state.SkipWithError("a frame did not come back whole");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    Count(state, mix);
}

void PeerPayloadReference(benchmark::State& state) {
    const CMix& mix = Mix();
    std::vector<uint8_t> out(wire::kMaxBuiltLength);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& frame : mix.frames) {
            std::memcpy(out.data(), frame.data(), frame.size());
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    Count(state, mix);
}

BENCHMARK(PeerPayloadRoutine)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerPayloadReference)->Unit(benchmark::kMicrosecond);

}  // namespace
