// The webcam pictures over the real space manager, puppet table and JPEG codec: the parts a
// snapshot is sent in, their reassembly per sender, hostile parts, the records, saving and the
// auto-save folders, the settings.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/PuppetMaster.h"
#include "base/image/Dib.h"
#include "base/image/Jpeg.h"
#include "base/ports/SoundPort.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "media/SoundPortImpl.h"
#include "media/testing/VideoViewFake.h"
#include "media/video/Capture.h"
#include "media/video/Video.h"
#include "media/video/VideoPicture.h"
#include "net/OwnAddress.h"
#include "net/VisSock.h"
#include "net/wire/PeerWire.h"
#include "net/wire/VisitPayloads.h"
#include "platform/files/Path.h"
#include "platform/image/JpegCodec.h"
#include "platform/media/Camera.h"
#include "platform/net/Socket.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceMan.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Frame = std::vector<uint8_t>;

// kPeer and kOther send the received frames, and kVisitor is the address of the recording visitor
// that SetUp adds to the space. No test gives kPeer a puppet, so its pictures bear the name
// "Unknown", while RecordsPerSender registers kOther as "Bea".
const uint32_t kPeer = platform::MakeAddress(10, 0, 0, 5);
const uint32_t kOther = platform::MakeAddress(10, 0, 0, 6);
const uint32_t kVisitor = platform::MakeAddress(10, 0, 0, 7);

// A read past the end gives 0xDEAD, so a frame that is too short fails the comparison with a
// visible value instead of ending the run.
uint32_t U32(const Frame& frame, size_t nAt) { return wire::GetU32(frame, nAt).value_or(0xDEAD); }

// Bottom-up rows of blue, green, red: a smooth gradient.
std::vector<uint8_t> Gradient(int nWidth, int nHeight) {
    // The distance between rows comes from JpegRowBytes and not from width x 3, because the
    // encoder reads the rows with that stride. Padding bytes, where a row has them, stay 0.
    const size_t nRow = platform::JpegRowBytes(nWidth);
    std::vector<uint8_t> rows(nRow * size_t(nHeight));
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            uint8_t* p = rows.data() + size_t(y) * nRow + size_t(x) * 3;
            // Blue grows with x and green with y, each from 0 up to 254 at most for the sizes used
            // here, for example 319 * 255 / 320 = 254. Red stays between 128 and 191, so no
            // channel overflows its byte.
            p[0] = uint8_t(x * 255 / nWidth);
            p[1] = uint8_t(y * 255 / nHeight);
            p[2] = uint8_t(128 + (x + y) % 64);
        }
    return rows;
}

// A valid JPEG of the gradient. nSize goes in as the room in the buffer and comes back as the
// coded length, so the buffer starts at the encoder's upper bound and is cut down afterwards.
// Without the cut, the unused tail would count as picture data in the parts.
Frame Jpeg(int nWidth, int nHeight, int nQuality = 75) {
    const std::vector<uint8_t> rows = Gradient(nWidth, nHeight);
    Frame out(JpegEncode24Bound(nWidth, nHeight));
    size_t nSize = out.size();
    EXPECT_TRUE(JpegEncode24ToBuffer(rows.data(), nWidth, nHeight, out.data(), nSize, nQuality));
    out.resize(nSize);
    return out;
}

// The announcement that comes before a picture's pieces. The part count rounds up: 2000 bytes give
// (2000 + 993) / 994 = 3. A failed write returns a negative length, which becomes an empty frame
// here rather than a huge resize.
Frame HeaderFrame(uint32_t dwFrom, uint32_t nId, uint32_t nWidth, uint32_t nHeight,
                  uint32_t nSize) {
    Frame frame(64);
    const int n = wire::Write(frame, dwFrom,
                              wire::CSnapshotHeader{nId, nWidth, nHeight, nSize,
                                                    (nSize + 993) / 994});
    frame.resize(size_t(std::max(n, 0)));
    return frame;
}

// One piece of a picture. 1100 bytes hold the largest frame, 26 bytes of fields and 994 of data,
// which is 1020. The piece index counts from 0.
Frame PieceFrame(uint32_t dwFrom, uint32_t nId, uint32_t nPiece, std::span<const uint8_t> bytes) {
    Frame frame(1100);
    const int n = wire::Write(frame, dwFrom, wire::CSnapshotPiece{nId, nPiece, bytes});
    frame.resize(size_t(std::max(n, 0)));
    return frame;
}

// Every part of a JPEG from one sender.
std::vector<Frame> Parts(uint32_t dwFrom, const Frame& jpeg, uint32_t nWidth, uint32_t nHeight) {
    // Element 0 is the header and element 1 the first piece, an order that HostilePartsAreDropped
    // relies on when it picks [1]. The picture id is 1 in each set, so the sets of one sender
    // differ only by their new header.
    std::vector<Frame> frames{HeaderFrame(dwFrom, 1, nWidth, nHeight, uint32_t(jpeg.size()))};
    for (size_t at = 0, n = 0; at < jpeg.size(); at += 994, ++n)
        frames.push_back(PieceFrame(dwFrom, 1, uint32_t(n),
                                    std::span(jpeg).subspan(at, std::min<size_t>(994, jpeg.size() - at))));
    return frames;
}

// The common ground of the video tests: a running space with one visitor whose connection records
// the frames sent to it, a transfer log of its own and a snapshot folder inside the temporary base
// folder. Tests drive the sending by hand with SnapshotTick and feed frames to
// ReceiveVideoPicture, so no network takes part.
class VideoTest : public reporttest::ReportTest {
protected:
    // The order matters. The spaces start before SpaceManInit, the snapshot folder is in the
    // registry before VideoReadSettings reads it, and the space exists before the visitor joins
    // it. With an empty folder setting the pictures would go to the default Snapshots folder, as
    // TheSettings shows.
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        // The "WC:" lines go to this log, which XferText reads back. It is separate from Trace,
        // where the "F" and "OF" lines are looked for.
        SetProgramLog(EProgramLog::Xfer,
                      std::make_shared<CLogFile>(XferPath().c_str(), kLogNoStamp, true,
                                                 kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                                                 kLogTrimRunning, false));
        platform::SetMainThreadId(platform::CurrentThreadId());
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_actors.Set(&basetest::CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        ASSERT_EQ(SpaceManInit(), 1);
        // The user's nickname; the rest of the spaces port answers as without spaces.
        m_spaces.emplace();
        m_spaces->Set(&basetest::CSpacesPortFake::m_fnUserName, [] { return std::string("Me"); });
        PuppetMasterInit();
        InstallSoundOwnPort();
        RegPutString("Communication", "VideoSnapFolder", (m_base.Path() / "snaps").string());
        ASSERT_EQ(VideoInit(), 1);
        ASSERT_EQ(VideoReadSettings(), 1);
        m_pSpace = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(1), "hall");
        ASSERT_NE(m_pSpace, nullptr);
        // The open space becomes the user's current one and the away flag is cleared. With the
        // flag set the parts would only be counted and m_sent would stay empty, as
        // PartsCountAsSentWhileTheOwnerIsAway shows.
        SceneLocation().pCurrentSpace = m_pSpace;
        SetNoVisitorsFlag(false);
        m_pVisitor = std::make_shared<spacestest::CVisSockRecorder>(5, kVisitor);
        m_pVisitor->m_pSpace = m_pSpace;
        ASSERT_GE(TheSpaceMan()->AddVisitor(m_pSpace, m_pVisitor), 0);
    }
    // Undoes SetUp from the top down: video and its port go first, while puppets and spaces still
    // exist. The spaces fake is taken away before StopSpaces, just as it was put in after the real
    // space manager had started.
    void TearDown() override {
        VideoExit();
        RemoveSoundPort();
        PuppetMasterExit();
        SceneLocation() = CSceneLocation{};
        SetNoVisitorsFlag(false);
        m_spaces.reset();
        spacestest::StopSpaces();
        SymbolsExit();
        SetProgramLog(EProgramLog::Xfer, nullptr);
        ReportTest::TearDown();
    }
    fs::path XferPath() const { return m_logs.Path() / "xfer.log"; }
    std::string XferText() const { return reporttest::ReadFile(XferPath()); }
    // Ticks until the sending ends; the frames the visitor got.
    std::vector<Frame> TickAll() {
        // The bound of 100 ticks keeps a sending that does not end from hanging the test.
        // std::exchange empties the recorder, so a later call returns only the frames sent since
        // this one.
        for (int i = 0; i < 100 && SnapshotSendState().bSending; ++i) SnapshotTick();
        return std::exchange(m_pVisitor->m_sent, {});
    }
    // The video code works from settings it has already read, so a registry value takes effect
    // only after VideoReadSettings.
    static void SetVideo(const char* pszName, const std::string& strValue) {
        RegPutString("Communication", pszName, strValue);
        VideoReadSettings();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"video"};
    basetest::CPortFake<basetest::CActorsPortFake> m_actors;
    // Optional, so that SetUp can install the fake after SpaceManInit and TearDown can remove it
    // before StopSpaces.
    std::optional<basetest::CPortFake<basetest::CSpacesPortFake>> m_spaces;
    CSpaceRecord* m_pSpace = nullptr;
    std::shared_ptr<spacestest::CVisSockRecorder> m_pVisitor;
};

// A 2000-byte picture: a header, then parts of 994, 994 and 12 bytes, one per tick; the fifth
// tick ends the sending.
TEST_F(VideoTest, ASnapshotGoesOutInPartsOnePerTick) {
    Frame jpeg(2000);
    // The pattern repeats every 256 bytes, and 994 is no multiple of 256. The second piece
    // therefore starts with 994 * 7 % 256 = 46 where the first starts with 0, so a piece cut at
    // the wrong place or sent twice shows. The bytes need not be a JPEG, since sending does not
    // decode them.
    for (size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = uint8_t(i * 7);
    ASSERT_EQ(SendSnapJpeg(jpeg, 320, 240), 1);
    const uint32_t nId = SnapshotSendState().nPictureId;
    std::vector<Frame> sent;
    for (int nTick = 1; nTick <= 4; ++nTick) {
        SnapshotTick();
        ASSERT_EQ(m_pVisitor->m_sent.size(), size_t(nTick));
        EXPECT_TRUE(SnapshotSendState().bSending);
    }
    SnapshotTick();
    EXPECT_FALSE(SnapshotSendState().bSending);
    sent = m_pVisitor->m_sent;
    ASSERT_EQ(sent.size(), 4u);

    const Frame& header = sent[0];
    ASSERT_EQ(header.size(), 46u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "KTRW");
    // The word at 4 holds the frame length in its low half and the complement of that length in
    // its high half: 46 is 0x002E, so the high half is 0xFFD1.
    EXPECT_EQ(U32(header, 4) & 0xFFFF, 46u);
    EXPECT_EQ(U32(header, 4) >> 16, uint32_t(~46u & 0xFFFF));
    EXPECT_EQ(wire::GetU16(header, 8), 65);
    // The sender's address lies at offset 10. Other tests overwrite it there with PutAddress to
    // play the own frames back as a peer's.
    EXPECT_EQ(wire::GetAddress(header, 10), OwnAddress());
    // The first word, 0xFFFFFFFF, marks a header, because a piece has its picture id in that
    // place. Then come the id, the two sides, two zero words, the JPEG size and the part count.
    // Eight words from offset 14 end at 46, the length checked above.
    const std::vector<uint32_t> fields = {0xFFFFFFFFu, nId, 320, 240, 0, 0, 2000, 3};
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(U32(header, 14 + 4 * i), fields[i]) << i;

    const size_t kSizes[] = {994, 994, 12};
    size_t nAt = 0;
    for (size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const Frame& part = sent[n + 1];
        // A piece has 14 bytes in common with the header, then three words for picture id, piece
        // index and data length, which makes 26 bytes before the data. nAt follows the position in
        // the source, and 994 + 994 + 12 = 2000 covers it without gap or overlap.
        ASSERT_EQ(part.size(), 26 + kSizes[n]);
        EXPECT_EQ(U32(part, 4) & 0xFFFF, 26 + kSizes[n]);
        EXPECT_EQ(U32(part, 14), nId);
        EXPECT_EQ(U32(part, 18), n);
        EXPECT_EQ(U32(part, 22), kSizes[n]);
        EXPECT_TRUE(std::equal(part.begin() + 26, part.end(), jpeg.begin() + ptrdiff_t(nAt)));
        nAt += kSizes[n];
    }
    EXPECT_NE(XferText().find("WC: S " + std::to_string(nId) + " (320x240)\n"), std::string::npos);
}

// The part count at the edges of the 994-byte piece size, and what happens to a sending that is
// overtaken. An exact multiple gets no empty extra part: 1988 bytes make 2 parts and not 3.
TEST_F(VideoTest, PartCountsAndANewSnapshotWhileSending) {
    struct Case {
        size_t nSize;
        size_t nParts;
    };
    for (auto [nSize, nParts] : std::initializer_list<Case>{{994, 1}, {995, 2}, {1988, 2}, {1, 1}}) {
        SCOPED_TRACE(nSize);
        SendSnapJpeg(Frame(nSize, 0x55), 8, 8);
        EXPECT_EQ(SnapshotSendState().nParts, nParts);
        const std::vector<Frame> sent = TickAll();
        ASSERT_EQ(sent.size(), 1 + nParts);
        // The last frame carries what the full pieces left over. For 995 bytes in 2 parts that is
        // 26 + 995 - 994 = 27 bytes, so a single byte of data.
        EXPECT_EQ(sent.back().size(), 26 + nSize - 994 * (nParts - 1));
    }
    // A second snapshot while the first is sent starts over with a new id and a header.
    SendSnapJpeg(Frame(3000, 1), 8, 8);
    const uint32_t nFirst = SnapshotSendState().nPictureId;
    // The two ticks send the header and the first of four pieces. Three pieces of the old picture
    // are still waiting when the next snapshot replaces it.
    SnapshotTick();
    SnapshotTick();
    SendSnapJpeg(Frame(500, 2), 8, 8);
    EXPECT_NE(SnapshotSendState().nPictureId, nFirst);
    m_pVisitor->m_sent.clear();
    SnapshotTick();
    // Exactly one frame, the new header, leaves on this tick, so no leftover piece of the old
    // picture comes before it.
    ASSERT_EQ(m_pVisitor->m_sent.size(), 1u);
    EXPECT_EQ(U32(m_pVisitor->m_sent[0], 14), 0xFFFFFFFFu);
    EXPECT_EQ(U32(m_pVisitor->m_sent[0], 18), SnapshotSendState().nPictureId);
}

// A small, noisy picture at quality 100 codes larger than width x height x 3 bytes: it is still
// encoded and sent whole; the receivers' buffers (and the own record's) cannot take it.
TEST_F(VideoTest, ASmallNoisyPictureIsEncodedWhole) {
    SetVideo("VideoQuality", "100");
    std::vector<uint8_t> rows(platform::JpegRowBytes(8) * 8);
    // The steep, irregular byte steps give the encoder little to compress. At quality 100 this
    // pushes the JPEG above the 192 bytes of the raw 8 x 8 picture, the size that receivers
    // reserve.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 151 + (i >> 3) * 77);
    ASSERT_EQ(SendSnap(rows.data(), rows.size(), 8, 8), 1);
    const size_t nSize = SnapshotSendState().nJpegSize;
    EXPECT_GT(nSize, 8u * 8 * 3);
    size_t nSent = 0;
    for (const Frame& frame : TickAll())
        if (U32(frame, 14) != 0xFFFFFFFFu) nSent += U32(frame, 22);
    EXPECT_EQ(nSent, nSize);
    EXPECT_NE(Trace().find("OF ProSnap"), std::string::npos);
    // A frame shorter than its rows is not encoded.
    EXPECT_EQ(SendSnap(rows.data(), rows.size() - 1, 8, 8), 0);
    EXPECT_NE(Trace().find("F SendSnap ijlW (0):\n"), std::string::npos);
}

// While the owner has left its spaces the parts count as sent; nothing reaches the visitors.
TEST_F(VideoTest, PartsCountAsSentWhileTheOwnerIsAway) {
    SetNoVisitorsFlag(true);
    SendSnapJpeg(Frame(1500, 3), 8, 8);
    // 1500 bytes make two parts, so the three ticks cover the header and both parts, as they would
    // with visitors present. The fourth tick ends the sending.
    for (int i = 0; i < 3; ++i) SnapshotTick();
    EXPECT_TRUE(m_pVisitor->m_sent.empty());
    EXPECT_EQ(SnapshotSendState().nPartsSent, 2u);
    SnapshotTick();
    EXPECT_FALSE(SnapshotSendState().bSending);
}

// The frame encoded at quality 90 and sent; its parts received as from 10.0.0.5 give the own
// picture pixel for pixel, close to the source.
TEST_F(VideoTest, ASnapshotArrivesWholeAtAReceiver) {
    SetVideo("VideoQuality", "90");
    const std::vector<uint8_t> rows = Gradient(320, 240);
    ASSERT_EQ(SendSnap(rows.data(), rows.size(), 320, 240), 1);
    VideoPicture* pOwn = OwnVideoPicture();
    ASSERT_NE(pOwn, nullptr);
    EXPECT_EQ(pOwn->m_strName, "Me");
    EXPECT_EQ(pOwn->m_dwIPAddr, OwnAddress());
    for (Frame& frame : TickAll()) {
        // The frames were built with the own address. Without a connection, the sender is taken
        // from the frame, so this is what files the picture under kPeer and keeps it apart from
        // the own record.
        wire::PutAddress(frame, 10, kPeer);
        EXPECT_EQ(ReceiveVideoPicture(frame, nullptr), 1);
    }
    const VideoPicture* pPeer = FindVideoPicture(kPeer);
    ASSERT_NE(pPeer, nullptr);
    EXPECT_EQ(pPeer->m_strName, "Unknown");
    ASSERT_EQ(pPeer->m_nReceived, SnapshotSendState().nJpegSize);
    // The records hold their decoded pictures at 16 bits a pixel: 640 bytes a row times 240 rows,
    // 153600 bytes. Both come from the same JPEG, so even a lossy coding must give equal bytes.
    const size_t nBytes = DIBRowBytes(320, 16) * 240;
    ASSERT_TRUE(pPeer->m_hDIB && pOwn->m_hDIB);
    EXPECT_EQ(std::memcmp(DIBBits(pPeer->m_hDIB.Lock()), DIBBits(pOwn->m_hDIB.Lock()), nBytes), 0);
    // Against the source.
    DIBHandle h24 = JpegToDIB24(std::span<const uint8_t>(pPeer->m_jpeg.data(), pPeer->m_nReceived));
    ASSERT_TRUE(h24);
    const uint8_t* pGot = DIBBits(h24.Lock());
    double fSum = 0;
    // The mean squared error over all bytes, turned into decibels. The limit of 30 dB allows a
    // mean square of about 65, an error of roughly 8 levels in 255. Comparing byte by byte works
    // because both pictures are bottom-up with the same row length.
    for (size_t i = 0; i < rows.size(); ++i) fSum += std::pow(double(pGot[i]) - rows[i], 2);
    const double fPsnr = 10 * std::log10(255.0 * 255.0 / (fSum / double(rows.size())));
    EXPECT_GE(fPsnr, 30.0);
    const std::string strXfer = XferText();
    for (const char* psz : {"WC: P 10.0.0.5\n", "WC: CP Unknown 10.0.0.5\n", "WC: RH id ",
                            "WC: RD id ", "WC: Unknown SS 320, 240\n"})
        EXPECT_NE(strXfer.find(psz), std::string::npos) << psz;
}

// Hostile parts lose nothing and keep nothing they should not.
TEST_F(VideoTest, HostilePartsAreDropped) {
    const Frame jpeg = Jpeg(16, 16);
    const Frame piece = PieceFrame(kPeer, 1, 0, std::span(jpeg).first(10));
    // Takes the frame by value, so the shared good frames stay intact between cases. Offset 22 is
    // the length of the data in a piece, but the width in a header.
    auto withWord = [](Frame frame, size_t nAt, uint32_t n) {
        wire::PutU32(frame, nAt, n);
        return frame;
    };
    struct Case {
        const char* pszName;
        std::vector<Frame> frames;
        const char* pszTrace;
        size_t nCapacity;  // of the sender's record; SIZE_MAX: no record
    };
    const size_t kNone = SIZE_MAX;
    const size_t k16 = 16 * 16 * 3;
    const Frame good = HeaderFrame(kPeer, 1, 16, 16, uint32_t(jpeg.size()));
    // The capacity expected is width x height x 3 of the last header that was accepted: 768 for 16
    // x 16, 48 for 4 x 4, 1536 for 32 x 16, and 0 for a record made by a piece alone. The lengths
    // tried are -5, which reads as 4294967291 unsigned, 995, one above the largest piece, 11 where
    // only 10 bytes follow, and 0.
    for (const Case& c : std::initializer_list<Case>{
             {"width 0 keeps the buffer", {good, HeaderFrame(kPeer, 2, 0, 16, 100)}, "F WC SS 0\n",
              k16},
             {"n -5", {good, withWord(piece, 22, uint32_t(-5))}, "OF ProSnap part", k16},
             {"n 995", {good, withWord(piece, 22, 995)}, "OF ProSnap part", k16},
             {"n beyond the message", {good, withWord(piece, 22, 11)}, "OF ProSnap part", k16},
             {"n 0", {good, PieceFrame(kPeer, 1, 0, {})}, "OF ProSnap part", k16},
             {"data before any header", {piece}, "OF ProSnap 10 > 0 (10.0.0.5)\n", 0},
             {"garbage", {HeaderFrame(kPeer, 1, 4, 4, 10), PieceFrame(kPeer, 1, 0, Frame(10, 7))},
              "F ProSnap J2D16 (10.0.0.5)\n", 48},
             {"another size than announced",
              {HeaderFrame(kPeer, 1, 32, 16, uint32_t(jpeg.size())), Parts(kPeer, jpeg, 16, 16)[1]},
              "F ProSnap J2D16 (10.0.0.5)\n", 32 * 16 * 3},
         }) {
        SCOPED_TRACE(c.pszName);
        // Each case starts without records, since a buffer left by the case before would hide what
        // "data before any header" is about.
        DeleteAllPictures();
        const size_t nTraceAt = Trace().size();
        // The result is 1 for refused frames too, so a refusal shows only in the trace and in the
        // record.
        for (const Frame& frame : c.frames) EXPECT_EQ(ReceiveVideoPicture(frame, nullptr), 1);
        const std::string strTrace = Trace().substr(nTraceAt);
        if (c.pszTrace) {
            EXPECT_NE(strTrace.find(c.pszTrace), std::string::npos) << strTrace;
        }
        const VideoPicture* pPicture = FindVideoPicture(kPeer);
        if (c.nCapacity == kNone) {
            EXPECT_EQ(pPicture, nullptr);
            continue;
        }
        ASSERT_NE(pPicture, nullptr);
        EXPECT_EQ(pPicture->m_nCapacity, c.nCapacity);
        EXPECT_EQ(pPicture->m_jpeg.size(), c.nCapacity);
    }
    // A side above the largest is refused before a record or a buffer is made.
    DeleteAllPictures();
    const size_t nTraceAt = Trace().size();
    // This is the header's width, as offset 22 is the width there. At 100000 x 16 x 3 bytes, one
    // small frame would otherwise ask for 4.8 million bytes.
    EXPECT_EQ(ReceiveVideoPicture(withWord(good, 22, 100000), nullptr), 1);
    EXPECT_EQ(FindVideoPicture(kPeer), nullptr);
    EXPECT_NE(Trace().substr(nTraceAt).find("OF ProSnap SS 100000, 16 (10.0.0.5)\n"),
              std::string::npos);
    // After the refusals a whole picture still arrives.
    for (const Frame& frame : Parts(kPeer, jpeg, 16, 16)) ReceiveVideoPicture(frame, nullptr);
    ASSERT_NE(FindVideoPicture(kPeer), nullptr);
    EXPECT_EQ(FindVideoPicture(kPeer)->m_nReceived, jpeg.size());
}

// On the host the sender is the visitor connection's peer, whatever the frame says; on a
// visitor it is the address the visited host put into the frame.
TEST_F(VideoTest, TheSenderComesFromTheConnection) {
    std::shared_ptr<CVisSock> pHostSide = CVisSock::NewHostSide(m_pSpace, -1);
    pHostSide->m_dwIPAddr = kPeer;
    EXPECT_EQ(ReceiveVideoPicture(HeaderFrame(kOther, 1, 8, 8, 100), pHostSide.get()), 1);
    EXPECT_NE(FindVideoPicture(kPeer), nullptr);
    EXPECT_EQ(FindVideoPicture(kOther), nullptr);
    std::shared_ptr<CVisSock> pVisitorSide =
        CVisSock::NewVisitorSide("Hosta", kPeer, platform::GUID{}, -1, -1);
    // The connection's own address is kPeer, the host being visited, while the frame names kOther.
    // The host passes on the pictures of its other visitors, so taking the connection's address
    // here would file them all under the host.
    EXPECT_EQ(ReceiveVideoPicture(HeaderFrame(kOther, 1, 8, 8, 100), pVisitorSide.get()), 1);
    EXPECT_NE(FindVideoPicture(kOther), nullptr);
}

// The first sender is large; removing the large record makes the next large; a leaving puppet
// takes its record with it, through the sound port.
TEST_F(VideoTest, RecordsPerSender) {
    mediatest::CVideoViewFake view;
    // A puppet at the sender's address supplies the name for the picture record. Its slot is also
    // what PuppetLeave uses further down.
    std::shared_ptr<CActor> pActor = NewActorObject();
    pActor->m_atomName = Symbols.Add("Bea");
    ASSERT_GE(AddPuppetByAddr(kOther, pActor), 0);
    const Frame jpeg = Jpeg(16, 16);
    for (uint32_t dwFrom : {kPeer, kOther})
        for (const Frame& frame : Parts(dwFrom, jpeg, 16, 16)) ReceiveVideoPicture(frame, nullptr);
    ASSERT_EQ(VideoPictures().size(), 2u);
    EXPECT_TRUE(FindVideoPicture(kPeer)->m_bLarge);
    EXPECT_FALSE(FindVideoPicture(kOther)->m_bLarge);
    EXPECT_EQ(FindVideoPicture(kOther)->m_strName, "Bea");
    const std::vector<std::string> calls = view.TakeCalls();
    // The calls are searched and not compared as a list, so other calls of the view in between do
    // not matter.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawCaption 10.0.0.5 0 0"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Layout"), calls.end());

    EXPECT_EQ(RemoveVideoPicture(kPeer), 1);
    ASSERT_NE(FindVideoPicture(kOther), nullptr);
    EXPECT_TRUE(FindVideoPicture(kOther)->m_bLarge);
    EXPECT_NE(XferText().find("WC: VG 10.0.0.5\n"), std::string::npos);
    EXPECT_EQ(RemoveVideoPicture(kPeer), 1) << "none left of that address";

    // No video function is called here. The record goes because the puppet's leaving reaches the
    // video code through the port installed in SetUp.
    PuppetLeave(kOther, false, false);
    EXPECT_EQ(FindVideoPicture(kOther), nullptr);
    EXPECT_TRUE(VideoPictures().empty());

    ASSERT_NE(CreateOwnPicture(), nullptr);
    EXPECT_TRUE(OwnVideoPicture()->m_bLarge);
    DeleteAllPictures();
    EXPECT_EQ(OwnVideoPicture(), nullptr);
    EXPECT_NE(XferText().find("WC: DA\n"), std::string::npos);
}

// A sender chooses its own name, and the name becomes a folder, so it must not lead out of the
// snapshot folder. Letters, digits and the signs ( ) + = # stay, while dots, slashes, colons,
// spaces and the like are dropped: "..\../x:y" becomes "xy". When nothing is left, as with "////",
// the sender's address gives the folder its name.
TEST_F(VideoTest, SavedPicturesStayInTheirSendersFolder) {
    m_shell.Set(&basetest::CShellPortFake::m_fnLogViewWindow, [] { return 7u; });
    std::vector<std::string> lines;
    m_shell.Set(&basetest::CShellPortFake::m_fnLogViewAddLines,
                [&](std::string_view text, int32_t) {
                    lines.emplace_back(text);
                    return true;
                });
    const Frame jpeg = Jpeg(16, 16);
    struct Case {
        const char* pszName;
        const char* pszFolder;
    };
    for (auto [pszName, pszFolder] : std::initializer_list<Case>{
             {"A*b c_d-e", "Abcde"}, {"..\\../x:y", "xy"}, {"////", "peer-10.0.0.5"},
             {"Anna(2)+=#!", "Anna(2)+=#"}}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(SnapshotFolderName(pszName, kPeer), pszFolder);
        VideoPicture picture;
        picture.m_strName = pszName;
        picture.m_dwIPAddr = kPeer;
        picture.m_jpeg = jpeg;
        // Received equals total, which makes the picture complete without running it through the
        // receiving code.
        picture.m_nTotalSize = picture.m_nReceived = jpeg.size();
        ASSERT_EQ(picture.Save(true), 1);
        const fs::path folder = m_base.Path() / "snaps" / pszFolder;
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u);
        const std::string strFile = files[0].filename().string();
        // rfind with position 0 tests for a prefix. The "(AutoSave) " at the front matters beyond
        // looks, since ClDir tells automatic pictures from manual ones by it.
        EXPECT_EQ(strFile.rfind(std::string("(AutoSave) ") + pszFolder + " ", 0), 0u) << strFile;
        EXPECT_EQ(strFile.substr(strFile.size() - 4), ".jpg");
        EXPECT_EQ(strFile.find_first_of("/\\:*"), std::string::npos);
        EXPECT_EQ(reporttest::ReadFile(files[0]), std::string(jpeg.begin(), jpeg.end()));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(strFile), std::string::npos) << lines.back();
    }
    // Folder names are cut to 31 characters.
    EXPECT_EQ(SnapshotFolderName(std::string(40, 'x'), kPeer), std::string(31, 'x'));
}

// Tests of ClDir, which thins out the automatic pictures of one sender's folder. Files get their
// age from a set write time, so no test has to wait.
class VideoClDir : public VideoTest {
protected:
    // A file of the folder with its age in minutes.
    void Put(const std::string& strName, int nMinutesOld) {
        const fs::path path = m_folder / strName;
        std::ofstream(path) << "x";
        fs::last_write_time(path, fs::file_time_type::clock::now() -
                                      std::chrono::minutes(nMinutesOld));
    }
    std::vector<std::string> Left() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no fixed order, so the names are sorted before
        // they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    // ClDir gets the folder with a backslash at its end, the same form that the snapshot folder
    // setting has.
    int Run() { return ClDir(m_folder.string() + "\\"); }
    fs::path m_folder = m_base.Path() / "snaps" / "Bea";
    void SetUp() override {
        VideoTest::SetUp();
        fs::create_directories(m_folder);
    }
};

TEST_F(VideoClDir, TheOldestAutomaticPictureGoesManualOnesStay) {
    // File 1000 + i is i + 1 minutes old, so 1100 is the oldest at 101 minutes. Of the 104 entries
    // only that one may go. The manual picture and the file with a leading dot are far older, and
    // the folder bears an automatic name, yet all three stay.
    for (int i = 0; i < 101; ++i) Put("(AutoSave) Bea " + std::to_string(1000 + i) + ".jpg", i + 1);
    Put("Bea by hand.jpg", 5000);
    Put(".(AutoSave) hidden.jpg", 5000);
    fs::create_directories(m_folder / "(AutoSave) folder.jpg");
    EXPECT_EQ(Run(), 1);
    const std::vector<std::string> left = Left();
    EXPECT_EQ(left.size(), 103u);
    EXPECT_EQ(std::count(left.begin(), left.end(), "(AutoSave) Bea 1100.jpg"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "(AutoSave) Bea 1099.jpg"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), "Bea by hand.jpg"), 1);
    EXPECT_NE(XferText().find("WC: Del "), std::string::npos);
    EXPECT_NE(XferText().find("1100.jpg\n"), std::string::npos);
}

TEST_F(VideoClDir, EqualOldestTimesStayAndAMaximumBelowOneKeepsOne) {
    SetVideo("VideoMaxToSnap", "2");
    // Taken once and given to both files, because Put reads the clock on each call and would leave
    // their times slightly apart.
    const auto oldest = fs::file_time_type::clock::now() - std::chrono::hours(2);
    Put("(AutoSave) a.jpg", 10);
    Put("(AutoSave) b.jpg", 0);
    Put("(AutoSave) c.jpg", 0);
    fs::last_write_time(m_folder / "(AutoSave) b.jpg", oldest);
    fs::last_write_time(m_folder / "(AutoSave) c.jpg", oldest);
    EXPECT_EQ(Run(), 1);
    // Three files remain although the maximum is 2: b and c are equally old, so neither is older
    // than the other and neither goes.
    EXPECT_EQ(Left().size(), 3u);

    // 0 counts as 1. The newest file, a, is kept, and b and c are now both older than the last one
    // to keep, so a single run removes the two of them.
    SetVideo("VideoMaxToSnap", "0");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Left(), (std::vector<std::string>{"(AutoSave) a.jpg"}));
}

// Auto-save saves every complete picture, own or received.
TEST_F(VideoTest, AutoSaveKeepsCompletePictures) {
    SetVideo("VideoAutoSave", "1");
    const Frame jpeg = Jpeg(16, 16);
    for (const Frame& frame : Parts(kPeer, jpeg, 16, 16)) ReceiveVideoPicture(frame, nullptr);
    const std::vector<uint8_t> rows = Gradient(16, 16);
    // The own picture is complete as soon as it is encoded, so it is saved although no tick has
    // sent a part yet.
    SendSnap(rows.data(), rows.size(), 16, 16);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_base.Path() / "snaps" / "Unknown"),
                            fs::directory_iterator()),
              1);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_base.Path() / "snaps" / "Me"),
                            fs::directory_iterator()),
              1);
}

TEST_F(VideoTest, TheSettings) {
    RegPutString("Communication", "VideoSnapFolder", "");
    VideoReadSettings();
    // Read back from the registry and not only from the settings: with an empty value the default
    // folder is written into the registry, ends in a backslash and is created on disk.
    const std::string strDefault = RegGetString("Communication", "VideoSnapFolder");
    EXPECT_EQ(VideoSettings().strSnapFolder, strDefault);
    EXPECT_EQ(strDefault.substr(strDefault.size() - 10), "Snapshots\\");
    EXPECT_TRUE(fs::is_directory(m_base.Path() / "Snapshots"));

    const fs::path deep = m_base.Path() / "a" / "b";
    RegPutString("Communication", "VideoSnapFolder", deep.string());
    RegPutString("Communication", "VideoMaxToSnap", "7");
    RegPutString("Communication", "VideoQuality", "80");
    RegPutString("Communication", "VideoAutoSave", "1");
    VideoReadSettings();
    // The stored folder gets its closing backslash when it is read, and missing folders are made
    // along the whole path, here both a and b.
    EXPECT_EQ(VideoSettings().strSnapFolder, deep.string() + "\\");
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(VideoSettings().nMaxToSnap, 7);
    EXPECT_EQ(VideoSettings().nQuality, 80);
    EXPECT_TRUE(VideoSettings().bAutoSave);

    // Video switched off while it runs stops it; the view drops its dropped picture.
    mediatest::CVideoViewFake view;
    SetVideo("Video", "1");
    // Sets the running state alone, without starting a camera, so the calls recorded next come
    // from reading the settings.
    SetVideoRunning(true);
    view.TakeCalls();
    SetVideo("Video", "0");
    EXPECT_FALSE(VideoRunning());
    EXPECT_EQ(view.TakeCalls(), (std::vector<std::string>{"StopGraph"}));
    // The setting is already 0 this time, so the read finds video running that was not switched
    // off just now. It then clears the dropped picture and draws the pane anew.
    SetVideoRunning(true);
    VideoReadSettings();
    EXPECT_EQ(view.TakeCalls(),
              (std::vector<std::string>{"DeleteDroppedPicture", "Layout", "Redraw"}));

    // A user's activation stops sending and video.
    SendSnapJpeg(Frame(100, 1), 8, 8);
    RegPutString("Communication", "IgnoreWebCam", "1");
    SoundPort()->VideoReloadSettings();
    EXPECT_FALSE(SnapshotSendState().bSending);
    EXPECT_FALSE(VideoRunning());
    EXPECT_TRUE(VideoSettings().bIgnoreWebCam);
}

// The camera on the generated test camera, with a recording view and the shell's answers.
class VideoCapture : public VideoTest {
protected:
    void SetUp() override {
        ::setenv("TESSARAND_TEST_CAMERA", "320x240@60", 1);
        VideoTest::SetUp();
        SetVideo("Video", "1");
    }
    // The camera stops before the fake view goes, so no frame is reported to a view that is gone.
    // The device list and dialog are reset because their functions refer to the test object. The
    // last RunPending uses up tasks already posted, while the spaces they may need still exist.
    void TearDown() override {
        VideoStop();
        m_view.reset();
        SetCaptureDeviceList({});
        SetCaptureDeviceDlg({});
        platform::MainQueue().RunPending();
        ::unsetenv("TESSARAND_TEST_CAMERA");
        VideoTest::TearDown();
    }
    // Runs the main queue until the snapshot is armed (or five seconds passed).
    bool PumpUntilArmed() {
        // The frame callback only posts its work, and nothing but this loop runs the main queue in
        // the test. Without the pumping the snapshot would never be armed.
        for (int i = 0; i < 500; ++i) {
            platform::MainQueue().RunPending();
            if (SnapshotSendState().bSending) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // A dialog that records each opening and answers strAnswer (nullopt: cancelled).
    void Dialog(std::optional<std::string> answer) {
        SetCaptureDeviceDlg([this, answer](const std::vector<std::string>& names, std::string& str) {
            m_nDialogs += 1;
            m_dialogNames = names;
            if (!answer) return false;
            str = *answer;
            return true;
        });
    }

    std::optional<mediatest::CVideoViewFake> m_view{std::in_place};
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    int m_nDialogs = 0;
    std::vector<std::string> m_dialogNames;
};

// The dialog opens only when there is a choice to make. No device gives 0 and a single one is
// taken unasked, both without a dialog. With two devices an empty answer takes the first, and a
// cancelled dialog leaves nothing chosen.
TEST_F(VideoCapture, DeviceChoice) {
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> answer;
        int nResult;
        std::string strChosen;
        int nDialogs;
    };
    const Case cases[] = {
        {{}, "x", 0, "", 0},
        {{"Cam A"}, "x", 1, "Cam A", 0},
        {{"Cam A", "Cam B"}, "Cam B", 1, "Cam B", 1},
        {{"Cam A", "Cam B"}, "", 1, "Cam A", 1},  // nothing selected: the first
        {{"Cam A", "Cam B"}, std::nullopt, 0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.size());
        // A choice is kept until it is forgotten, so without this the second two-camera case would
        // reuse "Cam B" and open no dialog.
        ForgetCaptureDevice();
        m_nDialogs = 0;
        SetCaptureDeviceList([&] { return c.names; });
        Dialog(c.answer);
        EXPECT_EQ(ChooseCaptureDevice(), c.nResult);
        EXPECT_EQ(CaptureDeviceChosen(), c.nResult == 1);
        EXPECT_EQ(ChosenCaptureDevice(), c.strChosen);
        EXPECT_EQ(m_nDialogs, c.nDialogs);
    }
    // "IgnoreWebCam" looks for none.
    SetCaptureDeviceList({});
    RegPutString("Communication", "IgnoreWebCam", "1");
    SoundPort()->VideoReloadSettings();
    int nError = 0;
    // No filter and no error: an ignored camera is a setting and not a failure.
    EXPECT_EQ(FindCaptureFilter(nError), nullptr);
    EXPECT_EQ(nError, 0);
}

// Two devices: the dialog opens once; a start that fails forgets the choice, so the next start
// asks again.
TEST_F(VideoCapture, AFailedStartChoosesAgain) {
    // Names that no camera answers to, so the choice succeeds but opening the device fails.
    // VideoStart still returns 1, as the pane then runs without a camera.
    SetCaptureDeviceList([] { return std::vector<std::string>{"Gone 1", "Gone 2"}; });
    Dialog("Gone 2");
    ASSERT_EQ(VideoStart(), 1);
    EXPECT_EQ(m_nDialogs, 1);
    EXPECT_TRUE(m_view->NoCamera());
    EXPECT_FALSE(CaptureDeviceChosen());
    EXPECT_NE(Trace().find("F VV A1 FG x13\n"), std::string::npos);
    // A start while video runs does nothing and returns 0, so each new start needs a stop first.
    EXPECT_EQ(VideoStop(), 1);
    SetCaptureDeviceList([] { return std::vector<std::string>{"Gone 1", platform::kTestCameraName}; });
    Dialog(platform::kTestCameraName);
    ASSERT_EQ(VideoStart(), 1);
    EXPECT_EQ(m_nDialogs, 2);
    EXPECT_FALSE(m_view->NoCamera());
    EXPECT_TRUE(CaptureDeviceChosen());
    ASSERT_NE(m_view->CameraSession(), nullptr);
    EXPECT_NE(Trace().find("WC 'Test pattern'\n"), std::string::npos);
    // Kept while starts succeed.
    EXPECT_EQ(VideoStop(), 1);
    ASSERT_EQ(VideoStart(), 1);
    EXPECT_EQ(m_nDialogs, 2);
}

// Calls the camera's frame callback directly with a view, a sample time, the data and its length,
// to see what it keeps and what it posts to the main queue. The capture size is 320 x 240, so a
// proper frame has 320 * 240 * 3 = 230400 bytes. The buffer of 304128 bytes is as large as a 352 x
// 288 frame.
TEST_F(VideoCapture, BufferCallback) {
    const CVideoViewBase* pView = &*m_view;
    std::vector<uint8_t> frame(304128, 0x40);
    CCapturedFrame& captured = CapturedFrame();
    const auto Pending = [] { return platform::MainQueue().PendingCount(); };
    // Clears tasks left from the start of the fixture, so that the counts below begin at 0.
    platform::MainQueue().RunPending();

    // No request: nothing kept, nothing posted.
    ClearSnapshotRequest();
    const size_t nBefore = captured.nLength;
    BCB(pView, 7, frame.data(), 230400);
    EXPECT_EQ(captured.nLength, nBefore);
    EXPECT_EQ(Pending(), 0u);

    // An empty frame: the view is told, stops its camera and shows itself without one.
    RequestSnapshot();
    BCB(pView, 8, frame.data(), 0);
    EXPECT_NE(Trace().find("F NWC Buf 0\n"), std::string::npos);
    EXPECT_EQ(Pending(), 1u);
    m_view->TakeCalls();
    platform::MainQueue().RunPending();
    EXPECT_EQ(m_view->TakeCalls(), (std::vector<std::string>{"StopGraph", "SetNoCamera 1", "Redraw"}));

    // Frames of the wrong length are kept (the buffer grows to them) but not sent.
    for (size_t nLength : {size_t(1000), size_t(230400 + 4), size_t(304128)}) {
        // One length is far too short, one is 4 bytes too long and one is a whole frame of another
        // size. Encoding them with the capture's width and height would read past the data or
        // shear the picture.
        SCOPED_TRACE(nLength);
        RequestSnapshot();
        BCB(pView, 9, frame.data(), nLength);
        EXPECT_EQ(captured.nLength, nLength);
        EXPECT_GE(captured.bits.size(), nLength);
        EXPECT_NE(Trace().find("F SampSize " + std::to_string(nLength) + " < 230400\n"),
                  std::string::npos);
        EXPECT_EQ(Pending(), 0u);
    }
    // The right length: kept with its time, sent once however many frames follow.
    frame[0] = 0x11;
    // The request from the last round of the loop is still open, as a refused frame does not use
    // it up. Both frames are kept and both post a task. The first task to run clears the request
    // and the second finds none, so the picture id rises by one only. The later frame has replaced
    // the earlier one by then.
    BCB(pView, 10, frame.data(), 230400);
    BCB(pView, 11, frame.data(), 230400);
    EXPECT_EQ(captured.nSampleTime, 11);
    EXPECT_EQ(Pending(), 2u);
    const uint32_t nId = SnapshotSendState().nPictureId;
    platform::MainQueue().RunPending();
    EXPECT_FALSE(SnapshotRequested());
    EXPECT_EQ(SnapshotSendState().nPictureId, nId + 1);
    EXPECT_EQ(SnapshotSendState().nWidth, 320);
    EXPECT_TRUE(SnapshotSendState().bSending);
    // No view to report to: an empty frame is not announced.
    RequestSnapshot();
    BCB(nullptr, 12, frame.data(), 0);
    EXPECT_EQ(Pending(), 0u);
}

// A camera offering only 352 x 288: the default size goes on and becomes the capture size; a
// snapshot from a live frame reaches the visitor and decodes to the pattern.
TEST_F(VideoCapture, SnapshotFromTheTestCamera) {
    ::setenv("TESSARAND_TEST_CAMERA", "352x288@60", 1);
    m_shell.Set(&basetest::CShellPortFake::m_fnBeginBusy, [](const std::string&) { return true; });
    m_shell->m_rec.TakeCalls();
    // Started through the port, as the other modules do it. The shell must show the pane first and
    // enclose the slow start between BeginBusy and EndBusy.
    SoundPort()->VideoStart();
    EXPECT_TRUE(VideoRunning());
    const std::vector<std::string> shell = m_shell->m_rec.TakeCalls();
    ASSERT_EQ(shell.size(), 3u);
    EXPECT_EQ(shell[0], "ShowRightPane 1");
    EXPECT_EQ(shell[1].substr(0, 9), "BeginBusy");
    EXPECT_EQ(shell.back(), "EndBusy");
    const std::string strTrace = Trace();
    EXPECT_NE(strTrace.find("F VV bad size\n"), std::string::npos);
    EXPECT_NE(strTrace.find("F CamW 320 -> 352\n"), std::string::npos);
    EXPECT_EQ(CaptureWidth(), 352);
    EXPECT_EQ(CaptureHeight(), 288);
    EXPECT_FALSE(m_view->NoCamera());
    ASSERT_NE(OwnVideoPicture(), nullptr);

    RequestSnapshot();
    // The snapshot comes from a live frame, so the test waits for one to arrive and for its task
    // to run on the main queue.
    ASSERT_TRUE(PumpUntilArmed());
    EXPECT_EQ(SnapshotSendState().nWidth, 352);
    EXPECT_EQ(SnapshotSendState().nHeight, 288);
    for (Frame& part : TickAll()) {
        wire::PutAddress(part, 10, kPeer);
        EXPECT_EQ(ReceiveVideoPicture(part, nullptr), 1);
    }
    const VideoPicture* pPeer = FindVideoPicture(kPeer);
    ASSERT_NE(pPeer, nullptr);
    DIBHandle h24 = JpegToDIB24(std::span<const uint8_t>(pPeer->m_jpeg.data(), pPeer->m_nReceived));
    ASSERT_TRUE(h24);
    const uint8_t* pBits = DIBBits(h24.Lock());
    for (int y : {0, 10}) {
        for (int x : {5, 176, 340}) {
            // Rows are stored bottom-up, so rows 0 and 10 are the lowest of the picture and show
            // the pattern's bottom colour. The columns lie near the left edge, in the middle and
            // near the right edge of 352. The tolerance of 24 levels leaves room for the loss in
            // the JPEG coding.
            const uint8_t* p = pBits + size_t(y) * platform::CameraRowBytes(352) + size_t(x) * 3;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], platform::kTestPatternBottom[c], 24) << x << "," << y << "," << c;
        }
    }
    // The preview has the latest frame.
    std::vector<uint8_t> latest;
    int32_t nW = 0, nH = 0;
    ASSERT_NE(m_view->CameraSession(), nullptr);
    EXPECT_TRUE(m_view->CameraSession()->LatestFrame(latest, nW, nH));
    EXPECT_EQ(nW, 352);

    m_shell->m_rec.TakeCalls();
    SoundPort()->VideoStop();
    EXPECT_FALSE(VideoRunning());
    EXPECT_EQ(m_shell->m_rec.TakeCalls(), (std::vector<std::string>{"ShowRightPane 0"}));
    EXPECT_EQ(m_view->CameraSession(), nullptr);
}

// "Video" off with the prompt: a declined question starts nothing. "IgnoreWebCam": the pane runs
// without a camera and pictures from others still arrive.
TEST_F(VideoCapture, PromptAndNoCamera) {
    SetVideo("Video", "0");
    SetVideo("VideoPrompt", "1");
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnQuestion, [](int32_t) { return false; });
    m_shell->m_rec.TakeCalls();
    EXPECT_EQ(VideoStart(), 0);
    EXPECT_FALSE(VideoRunning());
    EXPECT_TRUE(m_shell->m_rec.TakeCalls().empty());
    // The question is asked exactly once, and the shell records no call at all, so the pane is not
    // opened before the user agrees.
    EXPECT_EQ(m_toolkit->m_rec.TakeCalls(), (std::vector<std::string>{"Question 1196"}));

    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnQuestion, [](int32_t) { return true; });
    RegPutString("Communication", "IgnoreWebCam", "1");
    // The reload comes before the start, because reloading with "IgnoreWebCam" set stops video
    // that already runs.
    SoundPort()->VideoReloadSettings();
    EXPECT_EQ(VideoStart(), 1);
    EXPECT_TRUE(VideoRunning());
    EXPECT_TRUE(m_view->NoCamera());
    EXPECT_EQ(m_view->CameraSession(), nullptr);
    const Frame jpeg = Jpeg(32, 24);
    for (const Frame& part : Parts(kOther, jpeg, 32, 24)) ReceiveVideoPicture(part, nullptr);
    const VideoPicture* pOther = FindVideoPicture(kOther);
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(pOther->m_nReceived, jpeg.size());
    // Started once: a second start does nothing.
    EXPECT_EQ(VideoStart(), 0);
}

}  // namespace
