// Received visit messages through the puppet master: a mix of 10 000 frames (walks, teleports,
// postures of 24 joints, expressions, chat, and the host's thing drags, furniture moves and
// paints) from four senders whose puppets stand on a skeleton of 24 joints, with ports that
// answer and record nothing. The reference is what the frames cost
// before they get here: the same bytes written to a loopback TCP connection and read back, one
// frame at a time. The goal is at most half the reference's time per message.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/PuppetMessage.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/crypt/Scrambler.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "fuzz/ScriptSystemFuzzStart.h"
#include "platform/testing/LoopbackPeer.h"
#include "rooms/PRGroup.h"
#include "scene/SceneEnter.h"

namespace {

constexpr size_t kFrames = 10000;
constexpr size_t kJoints = 24;
constexpr size_t kPuppets = 4;
constexpr uint32_t kOwn = 0x0900000A;

constexpr uint32_t kHost = 0x0100000A;

class CQuietPeer : public CNullPeerPort {
public:
    uint32_t OwnIPAddr() override { return kOwn; }
    bool Visiting() override { return true; }
};

// The visited space holds one thing and one chair; what they are asked to do is not kept.
class CQuietSpaces : public CNullSpacesPort {
public:
    CPolyGroup* FindThingById(int32_t) override { return &m_thing; }
    CPolyGroup* FindGroupOrThing(int32_t, const std::string&) override { return &m_chair; }
    CSpaceRecord* VisitedSpace() override { return reinterpret_cast<CSpaceRecord*>(&m_thing); }
    CPolyGroup m_thing;
    CPRGroup m_chair;
};

class CQuietShell : public CNullShellPort {
public:
    uint32_t LogViewWindow() override { return 1; }
};

uint32_t SenderOf(size_t i) { return 0x0A00000A + (uint32_t(i % kPuppets) << 24); }

void Put32(std::vector<uint8_t>& m, uint32_t n) {
    for (int i = 0; i < 4; ++i) m.push_back(uint8_t(n >> (8 * i)));
}
void PutF(std::vector<uint8_t>& m, float f) {
    uint32_t n;
    std::memcpy(&n, &f, 4);
    Put32(m, n);
}

std::vector<uint8_t> Frame(uint16_t nKind, uint32_t dwSender, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> m = {'K', 'T', 'R', 'W', 0, 0, 0, 0, uint8_t(nKind), uint8_t(nKind >> 8)};
    Put32(m, dwSender);
    m.insert(m.end(), payload.begin(), payload.end());
    const uint16_t n = uint16_t(m.size());
    m[4] = uint8_t(n), m[5] = uint8_t(n >> 8), m[6] = uint8_t(~n), m[7] = uint8_t(~n >> 8);
    return m;
}

void PutText(std::vector<uint8_t>& m, const char* psz) {
    m.insert(m.end(), psz, psz + std::strlen(psz) + 1);
}

// Frame i of the mix: walks and teleports, postures of every joint, expressions, chat lines,
// thing drags, furniture moves and paints.
std::vector<uint8_t> MixFrame(size_t i) {
    std::vector<uint8_t> p;
    const float f = float(i % 100);
    switch (i % 8) {
        case 5:
            Put32(p, 12), Put32(p, 4), PutF(p, f), PutF(p, 0), PutF(p, 1), Put32(p, 3), Put32(p, 0);
            return Frame(57, kHost, p);
        case 6:
            PutF(p, f / 10), PutF(p, 0), PutF(p, 1), PutText(p, "Chair");
            return Frame(112, SenderOf(i), p);
        case 7:
            Put32(p, uint32_t(i % 3)), PutText(p, "Oak");
            return Frame(87, kHost, p);
        case 0:
            PutF(p, f), PutF(p, 0), PutF(p, -f), PutF(p, 0.5f), Put32(p, uint32_t(i & 1));
            return Frame(16, SenderOf(i), p);
        case 1:
            PutF(p, -f), PutF(p, 0), PutF(p, f), PutF(p, 0), PutF(p, 1.25f);
            return Frame(17, SenderOf(i), p);
        case 2:
            for (size_t j = 0; j < kJoints; ++j) {
                p.push_back(uint8_t(j));
                Put32(p, uint32_t((10 + (i + j) % 40) << 18 | (j % 30) << 9 | (i % 20)));
            }
            return Frame(18, SenderOf(i), p);
        case 3:
            Put32(p, uint32_t(2 + i % 4));
            return Frame(19, SenderOf(i), p);
        default: {
            std::string strText = "Hello number " + std::to_string(i) + ", how are you?";
            p.assign(strText.begin(), strText.end());
            p.push_back(0);
            ScrambleBytes(p.data(), p.size(), ScramblerKeyText());
            return Frame(22, SenderOf(i), p);
        }
    }
}

struct CBenchWorld {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::shared_ptr<CActor>> puppets;
};

CBenchWorld& World() {
    // Never destroyed: its puppets leave at exit while the tables they are in still exist.
    static CBenchWorld& world = *new CBenchWorld([] {
        StartScriptSystemOnce();
        InstallPeerPort(std::make_shared<CQuietPeer>());
        InstallShellPort(std::make_shared<CQuietShell>());
        static std::shared_ptr<CQuietSpaces> spaces = std::make_shared<CQuietSpaces>();
        spaces->m_chair.m_nKind = 3;
        InstallSpacesPort(spaces);
        ActorModelInit();
        ActorsWorldInit();
        PuppetMasterInit();
        SceneLocation().dwHostAddress = kHost;
        CBenchWorld w;
        for (size_t i = 0; i < kPuppets; ++i) {
            std::shared_ptr<CActor> p = NewActorObject();
            p->SetTemplate(Symbols.Add("Posed"), actorworldtest::PoseTemplate(kJoints));
            p->UpdatePartCorners();
            p->m_dwIPAddr = SenderOf(i);
            AddPuppetByAddr(SenderOf(i), p);
            w.puppets.push_back(std::move(p));
        }
        for (size_t i = 0; i < kFrames; ++i) w.frames.push_back(MixFrame(i));
        // The puppets go before the tables they are registered in, which were made first.
        std::atexit([] {
            PuppetMasterExit();
            World().puppets.clear();
        });
        return w;
    }());
    return world;
}

void BM_PeerMessagesRoutine(benchmark::State& state) {
    CBenchWorld& w = World();
    for (auto _ : state) {
        for (const std::vector<uint8_t>& m : w.frames)
            benchmark::DoNotOptimize(MessageForPuppet(m.data(), m.size(), nullptr));
        // The balloons of the chat lines go with each round, as the view would clear them.
        for (const auto& p : w.puppets) p->DeleteBalloon();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrames));
}
BENCHMARK(BM_PeerMessagesRoutine)->Unit(benchmark::kMillisecond);

// The same frames through the network: written on the visitor's end, read on the host's, the
// header first and then the rest, as a receiver frames them.
void BM_PeerMessagesReference(benchmark::State& state) {
    CBenchWorld& w = World();
    platformtest::CSocketPair pair = platformtest::MakeSocketPair();
    const int host = pair.host.Descriptor(), visitor = pair.visitor.Descriptor();
    std::vector<uint8_t> buf(1024);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& m : w.frames) {
            if (!platformtest::RawSendAll(visitor, m.data(), m.size()) ||
                !platformtest::RawReceiveAll(host, buf.data(), kMgHeader) ||
                !platformtest::RawReceiveAll(host, buf.data() + kMgHeader,
                                             size_t(buf[4] | buf[5] << 8) - kMgHeader)) {
                state.SkipWithError("the loopback connection failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrames));
}
BENCHMARK(BM_PeerMessagesReference)->Unit(benchmark::kMillisecond);

}  // namespace
