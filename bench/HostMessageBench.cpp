// The host's side of a visit with 32 visitors in one space. First 10 000 frames of walks,
// postures and chat from one visitor through ProcessMG and its relay, against copying each frame
// into 31 buffers. Then the send queue's tick over 10 000 queued things and paints for the 32
// visitors, against writing the same messages with the payload writers and sending them.
// Connections copy what they are given into a buffer of their own, as a socket's send does.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/ports/PeerPort.h"
#include "base/ports/SpacesPort.h"
#include "net/wire/ActorPayloads.h"
#include "net/wire/PeerWire.h"
#include "net/wire/ThingPayloads.h"
#include "net/wire/VisitPayloads.h"
#include "platform/crypto/Guid.h"
#include "platform/files/Path.h"
#include "script/runtime/AtomTable.h"
#include "spaces/OwnFrames.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/VisSockBase.h"

namespace fs = std::filesystem;

namespace {

// Visitor 0 sends in the relay benchmark and the other 31 are the receivers, which is why the
// reference uses kVisitors - 1 buffers.
constexpr int kVisitors = 32;
// The frames cycle by i % 3, so 10 000 of them are 3334 walks, 3333 postures and 3333 chats.
constexpr int kFrames = 10000;
// 157 things and 156 paints for each of 32 visitors: 10 016 entries.
constexpr int kThings = 157;
constexpr int kPaints = 156;

// A connection that copies each frame into its buffer and keeps nothing else.
class CSinkSock : public CVisSockBase {
public:
    CSinkSock(int64_t nSocket, uint32_t dwAddr) {
        m_nSocket = nSocket;
        m_dwIPAddr = dwAddr;
    }
    bool SendMsg(const uint8_t* pMessage, size_t nLength) override {
        // A frame longer than the buffer is refused before the copy, which keeps memcpy in bounds;
        // a refused frame is not counted in m_nFrames.
        if (nLength > m_buffer.size()) return false;
        std::memcpy(m_buffer.data(), pMessage, nLength);
        ++m_nFrames;
        return true;
    }
    bool CheckHealth() override { return true; }
    int32_t CreatePuppet() override { return -1; }
    uint32_t LocalAddress() const override { return 0; }
    int32_t SendTimeout() const override { return 0; }
    uint64_t LastReceiveTime() const override { return 0; }
    std::array<uint8_t, wire::kMaxAcceptedLength> m_buffer{};
    int64_t m_nFrames = 0;
};

// The peer link's header writer: thing announcements are built on it.
class CBenchPeer : public CNullPeerPort {
public:
    // Returns the header's length when it was written into the nSize bytes at pBuf, and 0 when it
    // was not. The header carries kOwnAddr, which differs from the address of every visitor made
    // below.
    size_t WriteMGHeader(int32_t nKind, uint8_t* pBuf, size_t nSize) override {
        return wire::WriteHeaderStart(std::span<uint8_t>(pBuf, nSize), uint16_t(nKind), kOwnAddr)
                   ? wire::kHeaderLength
                   : 0;
    }
    uint32_t OwnIPAddr() override { return kOwnAddr; }
    static constexpr uint32_t kOwnAddr = 0x0900000Au;
};

template <class Record>
std::vector<uint8_t> Frame(const Record& record, uint32_t dwSender) {
    // The buffer starts at the largest size a built message may have and is then cut to the bytes
    // written, so frame.size() is the message's true length. A record that can't be written ends
    // the program, since the benchmarks need every frame.
    std::vector<uint8_t> frame(wire::kMaxBuiltLength);
    const int n = wire::Write(frame, dwSender, record);
    if (n <= 0) std::abort();
    frame.resize(size_t(n));
    return frame;
}

// Shared state of the relay and tick benchmarks. The sockets are held by shared_ptr, while
// m_pSpace, m_things and m_paints are plain pointers to objects handed over to the space manager
// and its space, so they must not be used after SpaceManExit.
struct CBenchHost {
    fs::path m_folder = fs::temp_directory_path() /
                        ("host-message-bench-" + std::to_string(std::random_device{}()));
    CSpaceRecord* m_pSpace = nullptr;
    std::vector<std::shared_ptr<CSinkSock>> m_socks;
    std::vector<CThing*> m_things;
    std::vector<CSpacePaint*> m_paints;
    std::vector<std::vector<uint8_t>> m_frames;

    CBenchHost() {
        fs::create_directories(m_folder / "space");
        // The configuration variable and the base folder are pointed at the temporary folder
        // before the symbols and the space manager start, so that anything they look up there
        // comes from this run's own folder.
        setenv("TESSARAND_CONFIG", m_folder.c_str(), 1);
        platform::SetBaseFolder(m_folder);
        SymbolsInit();
        InstallPeerPort(std::make_shared<CBenchPeer>());
        SpaceManInit();
        CSpaceMan& man = *TheSpaceMan();
        const std::string strSpace = (m_folder / "space").string() + "\\";
        auto pRecord = std::make_unique<CSpaceRecord>(Symbols.Add(strSpace.c_str()),
                                                      platform::GUID{7, 0, 0, {}});
        pRecord->m_nRefCount = 1;
        // pRecord is empty once moved, so the pointer kept for later is the one AddSpace returns.
        m_pSpace = man.AddSpace(std::move(pRecord));
        for (int i = 0; i < kVisitors; ++i) {
            // Sockets are numbered 1000 to 1031 and addresses run from 0x0A000000 to 0x0A00001F,
            // giving each visitor its own pair.
            auto pSock = std::make_shared<CSinkSock>(1000 + i, 0x0A000000u + uint32_t(i));
            pSock->m_pSpace = m_pSpace;
            if (man.AddVisitor(m_pSpace, pSock) < 0) std::abort();
            m_socks.push_back(pSock);
        }
        // All frames name the first visitor as sender, which must match the socket that the relay
        // benchmark passes to ProcessMG.
        const uint32_t dwSender = m_socks[0]->m_dwIPAddr;
        const std::vector<uint8_t> posture = {0x81, 2, 0x1e, 0x28, 0x28, 0x00, 0x83};
        // Frames are encoded once here and replayed by both relay benchmarks, so encoding is not
        // part of their times. The walk's target uses i as its first coordinate, so no two walk
        // frames are alike.
        for (int i = 0; i < kFrames; ++i) {
            switch (i % 3) {
                case 0:
                    m_frames.push_back(
                        Frame(wire::CWalkTo{.vTarget = {float(i), 0.0f, 2.0f}, .fDirection = 0.5f},
                              dwSender));
                    break;
                case 1:
                    m_frames.push_back(Frame(wire::CPstNotify{.posture = posture}, dwSender));
                    break;
                default:
                    m_frames.push_back(
                        Frame(wire::CChat{.strText = "hello everyone, nice room"}, dwSender));
                    break;
            }
        }
        // Things and paints the tick sends; the queue is filled per run.
        for (int i = 0; i < kThings; ++i) {
            const std::string strName = "thing" + std::to_string(i) + ".txt";
            // FindDataOfPath needs a real file to describe, so each thing gets one of a single
            // byte.
            std::ofstream(m_folder / "space" / strName) << "x";
            CThingFindData find;
            if (!FindDataOfPath((m_folder / "space" / strName).string(), find)) std::abort();
            auto pThing = std::make_unique<CThing>(3, find, 0);
            // The plain pointer is taken before the move, as pThing gives up the object in the
            // AddThing call; the paints below do the same.
            CThing* p = pThing.get();
            if (m_pSpace->AddThing(false, std::move(pThing), false) < 0) std::abort();
            m_things.push_back(p);
        }
        for (int i = 0; i < kPaints; ++i) {
            auto pPaint = std::make_unique<CSpacePaint>(
                CSpaceItem("wall" + std::to_string(i) + ".bmp", 1000 + i, 0));
            CSpacePaint* p = pPaint.get();
            if (!m_pSpace->AddPaint(false, std::move(pPaint), false)) std::abort();
            m_paints.push_back(p);
        }
        // Empties whatever the setup left in the queue; otherwise the first timed drain would
        // count more than the entries Queue put there.
        Drain();
    }
    ~CBenchHost() {
        // The host lets go of its sockets first, then the manager shuts down, and the folder is
        // deleted last, when the space no longer needs its files. The error code form keeps a
        // failed delete from throwing out of the destructor.
        m_socks.clear();
        SpaceManExit();
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    // Adds one entry per visitor and item: 32 x (157 + 156) = 10 016, the number the tick
    // benchmark expects Drain to return.
    void Queue() {
        CSpaceMan& man = *TheSpaceMan();
        for (const auto& pSock : m_socks) {
            for (CThing* pThing : m_things) man.ITSAddThingSend(pThing, pSock);
            for (CSpacePaint* pPaint : m_paints) man.ITSAddPaintSend(pPaint, pSock);
        }
    }
    // Ticks until the queue is empty; the entries sent.
    int64_t Drain() {
        CSpaceMan& man = *TheSpaceMan();
        int64_t nSent = 0;
        int nIdle = 0;
        // A tick result of 2 counts as a sent entry and 1 as an idle tick; any result but 1 resets
        // the idle count. Two idle ticks in a row end the loop, so the results 2, 1, 2, 1, 1 give
        // two entries sent: the single idle tick in the middle does not stop it.
        while (nIdle < 2) {
            const int n = man.ITSTick();
            nIdle = n == 1 ? nIdle + 1 : 0;
            if (n == 2) ++nSent;
        }
        return nSent;
    }
};

CBenchHost& Host() {
    // Built on the first call and kept until the program ends. The benchmarks call Host() before
    // their loops, so the setup stays outside the measured time.
    static CBenchHost host;
    return host;
}

void BM_HostRelayRoutine(benchmark::State& state) {
    CBenchHost& host = Host();
    CSpaceMan& man = *TheSpaceMan();
    CSinkSock& sender = *host.m_socks[0];
    for (auto _ : state) {
        for (const std::vector<uint8_t>& frame : host.m_frames) {
            int nResult = 0;
            benchmark::DoNotOptimize(man.ProcessMG(frame.data(), frame.size(), sender, nResult));
        }
    }
    // m_nFrames is never reset and grows with each pass, so the check is a minimum and not an
    // equality.
    if (host.m_socks[1]->m_nFrames < kFrames) state.SkipWithError("not relayed");
    // An item is one incoming frame, not one of its 31 copies; the reference counts the same way,
    // so the two rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_HostRelayRoutine)->Unit(benchmark::kMillisecond);

void BM_HostRelayReference(benchmark::State& state) {
    CBenchHost& host = Host();
    std::vector<std::array<uint8_t, wire::kMaxAcceptedLength>> buffers(kVisitors - 1);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& frame : host.m_frames)
            for (auto& buffer : buffers) {
                std::memcpy(buffer.data(), frame.data(), frame.size());
                // Makes the compiler treat the buffers as read, so that it can't drop copies
                // nobody looks at.
                benchmark::ClobberMemory();
            }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_HostRelayReference)->Unit(benchmark::kMillisecond);

void BM_HostTickRoutine(benchmark::State& state) {
    CBenchHost& host = Host();
    for (auto _ : state) {
        // Filling the queue is left out of the time; only the ticks that empty it are measured.
        state.PauseTiming();
        host.Queue();
        state.ResumeTiming();
        if (host.Drain() != int64_t(kVisitors) * (kThings + kPaints))
            state.SkipWithError("entries lost");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVisitors * (kThings + kPaints));
}
BENCHMARK(BM_HostTickRoutine)->Unit(benchmark::kMillisecond);

void BM_HostTickReference(benchmark::State& state) {
    CBenchHost& host = Host();
    for (auto _ : state) {
        for (const auto& pSock : host.m_socks) {
            for (CThing* pThing : host.m_things) {
                // Each message is built anew for each visitor, in the order Queue uses: all
                // things, then all paints. That gives 10 016 built and sent messages without any
                // queue.
                std::vector<uint8_t> frame;
                if (!BuildThingAnnouncement(kMsgThingEnter, pThing->Announcement(), frame))
                    state.SkipWithError("not built");
                pSock->SendMsg(frame.data(), frame.size());
            }
            for (CSpacePaint* pPaint : host.m_paints) {
                const std::vector<uint8_t> frame = OwnFrame(
                    kThingMsgBuffer, wire::CPaint{.nNumber = uint32_t(pPaint->m_item.m_nIndex),
                                                  .strText = pPaint->m_item.m_strName});
                pSock->SendMsg(frame.data(), frame.size());
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVisitors * (kThings + kPaints));
}
BENCHMARK(BM_HostTickReference)->Unit(benchmark::kMillisecond);

}  // namespace
