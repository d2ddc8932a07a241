// The in-visit transfer between a visitor's connection and the host's connection for that
// visitor, both in this process over the real agency, space manager and resource cache: the
// frames each side sends are handed to the other side's handlers, and the main frame's posts
// are sent as the main frame sends them. The owner's files lie where its own searches find them
// (pictures in the paints folder), the requester's arrive in its agency folders.
#include "net/InVisitXfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "base/ports/PeerRecords.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "net/VisitState.h"
#include "net/wire/PeerWire.h"
#include "net/wire/VisitPayloads.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "scene/ResCache.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/ItemTypes.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using spacestest::CVisSockRecorder;

constexpr uint64_t kFileTime = 133000000000000000ull;

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 1);
    return b;
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWithTime(const fs::path& path, const Bytes& bytes, uint64_t nTime) {
    fs::create_directories(path.parent_path());
    platform::File file(path.string(), platform::File::modeCreate | platform::File::modeWrite);
    file.Write(bytes.data(), bytes.size());
    file.SetTimes(std::nullopt, nTime);
}

size_t CountOf(const std::vector<std::string>& calls, const std::string& strPrefix) {
    return size_t(std::count_if(calls.begin(), calls.end(),
                                [&](const std::string& s) { return s.starts_with(strPrefix); }));
}

uint16_t KindOf(const Bytes& frame) { return wire::GetU16(frame, 8).value_or(0); }

class InVisitXferTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_actors.Set(&basetest::CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        ASSERT_EQ(SpaceManInit(), 1);
        ASSERT_EQ(InitResCache(), 1);
        ASSERT_EQ(InitXferCache(), 1);
        m_pSpace = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(1), "hall");
        ASSERT_NE(m_pSpace, nullptr);
        m_pVisitor->m_strNickName = "Hosta";
        m_pHost->m_strNickName = "Vera";
        m_pHost->m_pSpace = m_pSpace;
        // The main frame sends what is posted at once.
        m_shell.Set(&basetest::CShellPortFake::m_fnPostInVisitXfer,
                    [](std::shared_ptr<CVisSockBase> pSock, const CInVisitXferPost& post) {
                        SendInVisitXferPost(*pSock, post);
                    });
        m_shell.Set(&basetest::CShellPortFake::m_fnPostThingVisuals,
                    [this](int32_t nId, Bytes data) { m_visuals.emplace_back(nId, data); });
    }
    void TearDown() override {
        ExitXferCache();
        ExitResCache();
        SceneLocation() = CSceneLocation{};
        spacestest::StopSpaces();
        SymbolsExit();
        ReportTest::TearDown();
    }

    // The owner's picture, found through the paints folder.
    fs::path OwnPicture(const std::string& strName, const Bytes& bytes) {
        fs::path path = platform::HostPath(TheAgency()->PaintsFolder()) / strName;
        WriteWithTime(path, bytes, kFileTime);
        return path;
    }
    // Where a received picture lands.
    fs::path Received(const std::string& strName) {
        return platform::HostPath(TheAgency()->GetItemFolder(kAgencyUser, kAgencyJPG, strName)) /
               strName;
    }

    // Hands every frame sent so far to the other side until both are quiet; frames for which
    // fnDrop answers true are lost on the way. The kinds delivered, in order.
    std::vector<uint16_t> Pump(const std::function<bool(const Bytes&)>& fnDrop = {}) {
        std::vector<uint16_t> kinds;
        for (bool bAny = true; bAny;) {
            bAny = false;
            for (auto [pFrom, pTo] : {std::pair{m_pVisitor, m_pHost}, std::pair{m_pHost, m_pVisitor}}) {
                std::vector<Bytes> frames = std::move(pFrom->m_sent);
                pFrom->m_sent.clear();
                for (const Bytes& frame : frames) {
                    bAny = true;
                    if (KindOf(frame) == wire::MG_FILESEG) {
                        wire::CFileSeg seg;
                        if (wire::Read(frame, seg))
                            m_segments.emplace_back(seg.nOffset, uint32_t(seg.bytes.size()));
                    }
                    if (fnDrop && fnDrop(frame)) continue;
                    kinds.push_back(KindOf(frame));
                    HandleInVisitXfer(pTo, frame);
                }
            }
        }
        return kinds;
    }
    // Steps until the owner has nothing active, pumping after each; the steps that sent.
    int Steps(int nMax = 100, const std::function<bool(const Bytes&)>& fnDrop = {}) {
        int n = 0;
        while (PendingSendCount(true) > 0 && n < nMax) {
            MGXferTick();
            Pump(fnDrop);
            ++n;
        }
        return n;
    }
    int Request(const std::string& strName, int32_t nIndex, uint32_t nMode, int32_t nWait = 0,
                void* pWaiter = nullptr) {
        return RequestPeerFile(m_pVisitor, nIndex, strName, nWait, pWaiter, nMode);
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"invisit"};
    basetest::CPortFake<basetest::CActorsPortFake> m_actors;
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    CSpaceRecord* m_pSpace = nullptr;
    std::shared_ptr<CVisSockRecorder> m_pVisitor = std::make_shared<CVisSockRecorder>(1, 0x0100007F);
    std::shared_ptr<CVisSockRecorder> m_pHost = std::make_shared<CVisSockRecorder>(2, 0x0200007F);
    std::vector<std::pair<uint32_t, uint32_t>> m_segments;  // offset, length
    std::vector<std::pair<int32_t, Bytes>> m_visuals;
};

// A 1300-byte picture goes as three segments, one per step, and arrives whole with the owner's
// time; the ".inxfer" file is gone and the owner has nothing left.
TEST_F(InVisitXferTest, AFileTravelsInSegmentsOnePerStep) {
    const Bytes content = Pattern(1300);
    OwnPicture("pic.jpg", content);
    ASSERT_EQ(Request("pic.jpg", kAgencyJPG, kXferModeFile), 1);
    EXPECT_EQ(Pump(), (std::vector<uint16_t>{wire::MG_REQFILE, wire::MG_REQFILEACK,
                                             wire::MG_STARTFILESEND}));
    EXPECT_EQ(PendingSendCount(true), 1u);
    for (auto [nOffset, nLength] : {std::pair{0u, 512u}, {512u, 512u}, {1024u, 276u}}) {
        MGXferTick();
        Pump();
        ASSERT_FALSE(m_segments.empty());
        EXPECT_EQ(m_segments.back(), (std::pair{nOffset, nLength}));
    }
    EXPECT_EQ(m_segments.size(), 3u);
    EXPECT_EQ(ReadAll(Received("pic.jpg")), content);
    platform::File file(Received("pic.jpg").string(), platform::File::modeRead);
    EXPECT_EQ(file.GetLastWriteTime(), kFileTime);
    EXPECT_FALSE(fs::exists(Received("pic.jpg").string() + ".inxfer"));
    EXPECT_EQ(RcvChainLength(), 0u);
    MGXferTick();
    EXPECT_EQ(PendingSendCount(true), 0u);
    EXPECT_EQ(m_segments.size(), 3u);
}

// Two requests for the same item share one record and one message; both waiters hear of it.
TEST_F(InVisitXferTest, ASecondRequestJoinsTheFirstAndBothWaitersAreTold) {
    OwnPicture("Face.jpg", Pattern(700));
    CActorDescRef a = CActorDescRef::Adopt(CActorDesc::New());
    CActorDescRef b = CActorDescRef::Adopt(CActorDesc::New());
    for (CActorDesc* p : {a.get(), b.get()}) p->m_requests.push_back({"Face.jpg", kAgencyJPG});
    EXPECT_EQ(Request("Face.jpg", kAgencyJPG, kXferModeResource, kXferWaitActor, a.get()), 1);
    EXPECT_EQ(Request("FACE.JPG", kAgencyJPG, kXferModeResource, kXferWaitActor, b.get()), 0);
    EXPECT_EQ(RcvChainLength(), 1u);
    // Not in the owner's cache: the file of the type comes instead.
    EXPECT_EQ(Pump(), (std::vector<uint16_t>{wire::MG_REQFILE, wire::MG_REQFILEACK,
                                             wire::MG_STARTFILESEND}));
    EXPECT_EQ(Steps(), 3);
    EXPECT_EQ(a->FindRequest("Face.jpg"), nullptr);
    EXPECT_EQ(b->FindRequest("Face.jpg"), nullptr);
    EXPECT_EQ(ReadAll(Received("Face.jpg")).size(), 700u);
}

// A size-0 answer ends the record; a segment of its key afterwards is traced and dropped.
TEST_F(InVisitXferTest, ANotAvailableAnswerRemovesTheRecord) {
    ASSERT_EQ(Request("none.jpg", kAgencyJPG, kXferModeFile), 1);
    wire::CReqFile request;
    ASSERT_TRUE(wire::Read(m_pVisitor->m_sent.at(0), request));
    const uint32_t nKey = request.nKey;
    EXPECT_EQ(Pump(), (std::vector<uint16_t>{wire::MG_REQFILE, wire::MG_REQFILEACK}));
    EXPECT_EQ(RcvChainLength(), 0u);
    EXPECT_EQ(PendingSendCount(false), 0u);
    std::array<uint8_t, 64> buf{};
    const uint8_t data[3] = {1, 2, 3};
    const int n = wire::Write(buf, 0, wire::CFileSeg{nKey, 0, data});
    ASSERT_GT(n, 0);
    OnMGFileSeg(m_pVisitor, std::span(buf.data(), size_t(n)));
    EXPECT_NE(Trace().find("NF Hosta " + std::to_string(nKey) + " FILESEG\n"), std::string::npos)
        << Trace();
}

// The owner answers a resource from its cache only when the cache holds it; otherwise the file
// of the absolute index.
TEST_F(InVisitXferTest, AResourceComesFromTheCacheOnlyWhenCached) {
    Bytes cached = Pattern(600);
    ASSERT_EQ(AddBinToRemoteCache("Hair.vtg", kAgencyVTG, Bytes(cached).data(), cached.size()), 1);
    m_shell->m_rec.TakeCalls();
    ASSERT_EQ(Request("Hair.vtg", kAgencyVTG, kXferModeResource), 1);
    EXPECT_EQ(KindOf(m_pVisitor->m_sent.at(0)), wire::MG_REQFILE);
    wire::CReqFile request;
    ASSERT_TRUE(wire::Read(m_pVisitor->m_sent.at(0), request));
    EXPECT_EQ(request.nItemType, -kAgencyVTG) << "resources ask with the index negated";
    Pump();
    EXPECT_EQ(Steps(), 3) << "two segments, then the step that finds the send done";
    EXPECT_EQ(RcvChainLength(), 0u);
    Bytes back;
    EXPECT_EQ(RemoteCacheToBinArray("Hair.vtg", back), 0);
    EXPECT_EQ(back, cached);
    EXPECT_EQ(m_segments.size(), 2u);

    OwnPicture("Skin.jpg", Pattern(100));
    ASSERT_EQ(Request("Skin.jpg", kAgencyJPG, kXferModeResource), 1);
    Pump();
    EXPECT_EQ(Steps(), 2);
    EXPECT_EQ(ReadAll(Received("Skin.jpg")).size(), 100u) << "the file of the absolute index";
}

// Requests for names or types the owner does not offer are answered with size 0 and nothing is
// read: other folders, drive names, links out of the folder, unknown types.
TEST_F(InVisitXferTest, RequestsOutsideTheOfferedItemsGetNothing) {
    OwnPicture("pic.jpg", Pattern(10));
    const fs::path outside = m_base.Path() / "secret.txt";
    WriteWithTime(outside, Pattern(10), kFileTime);
    const fs::path bmpFolder = platform::HostPath(TheAgency()->GetItemFolder(kAgencyUser, kAgencyBMP));
    fs::create_directories(bmpFolder);
    fs::create_symlink(outside, bmpFolder / "link.BMP");
    WriteWithTime(bmpFolder / "ok.BMP", Pattern(10), kFileTime);
    struct Case {
        const char* pszName;
        int32_t nType;
        uint32_t nSize;
    };
    for (const Case& c : std::initializer_list<Case>{{"..\\x", kAgencyBMP, 0},
                                                     {"a/b", kAgencyBMP, 0},
                                                     {"C:x", kAgencyBMP, 0},
                                                     {"link", kAgencyBMP, 0},
                                                     {"pic.jpg", 99, 0},
                                                     {"pic.jpg", kAgencyVTG, 0},
                                                     {"ok", kAgencyBMP, 10},
                                                     {"pic.jpg", kAgencyJPG, 10}}) {
        SCOPED_TRACE(std::string(c.pszName) + " " + std::to_string(c.nType));
        std::array<uint8_t, 512> buf{};
        const int n = wire::Write(buf, 0, wire::CReqFile{c.nType, 77, c.pszName});
        ASSERT_GT(n, 0);
        OnMGReqFile(m_pHost, std::span(buf.data(), size_t(n)));
        ASSERT_EQ(m_pHost->m_sent.size(), 1u);
        wire::CReqFileAck answer;
        ASSERT_TRUE(wire::Read(m_pHost->m_sent[0], answer));
        EXPECT_EQ(answer.nSize, c.nSize);
        m_pHost->m_sent.clear();
    }
    EXPECT_EQ(PendingSendCount(false), 2u);
}

// A host that receives a resource from a visitor tells the visitors of every open space that it
// has it now.
TEST_F(InVisitXferTest, AHostThatReceivesAResourceTellsItsVisitors) {
    Bytes cached = Pattern(300);
    ASSERT_EQ(AddBinToRemoteCache("Cape.vtg", kAgencyVTG, Bytes(cached).data(), cached.size()), 1);
    ASSERT_GE(TheSpaceMan()->AddVisitor(m_pSpace, m_pHost), 0);
    ASSERT_EQ(RequestPeerFile(m_pHost, kAgencyVTG, "Cape.vtg", 0, nullptr, kXferModeResource), 1);
    Pump();
    std::vector<uint16_t> kinds;
    while (PendingSendCount(true) > 0) {
        MGXferTick();
        for (uint16_t n : Pump()) kinds.push_back(n);
    }
    EXPECT_EQ(kinds, (std::vector<uint16_t>{wire::MG_FILESEG, wire::MG_FILEREADY}));
    TheSpaceMan()->RemoveVisitor(m_pSpace, m_pHost->m_dwIPAddr, -1);
}

// The transfer items of a cached resource and of a file: size 0 when there is none.
TEST_F(InVisitXferTest, TransferItemsOfTheCacheAndOfFiles) {
    CTransferItem item;
    EXPECT_FALSE(InitTransferItemFromCache(item, "Nothing.vtg"));
    EXPECT_EQ(item.nSize, 0u);
    EXPECT_EQ(item.nKind, kXferSourceCache);
    Bytes cached = Pattern(33);
    ASSERT_EQ(AddBinToRemoteCache("Some.vtg", kAgencyVTG, cached.data(), cached.size()), 1);
    EXPECT_TRUE(InitTransferItemFromCache(item, "Some.vtg"));
    EXPECT_EQ(item.nSize, 33u);
    EXPECT_EQ(item.nPosition, 0u);
    EXPECT_FALSE(InitTransferItemFromFile(item, (m_base.Path() / "none").string(), 0));
    EXPECT_EQ(item.nSize, 0u);
    const fs::path file = OwnPicture("t.jpg", Pattern(44));
    EXPECT_TRUE(InitTransferItemFromFile(item, file.string(), 5));
    EXPECT_EQ(item.nSize, 44u);
    EXPECT_EQ(item.nWriteTime, kFileTime);
    EXPECT_EQ(item.nKind, 5);
}

// A go-ahead counts only from the connection that asked, and visuals announced larger than the
// memory limit are refused.
TEST_F(InVisitXferTest, GoAheadsFromOtherConnectionsAndOversizedVisualsAreRefused) {
    OwnPicture("pic.jpg", Pattern(100));
    std::array<uint8_t, 512> buf{};
    int n = wire::Write(buf, 0, wire::CReqFile{kAgencyJPG, 31, "pic.jpg"});
    OnMGReqFile(m_pHost, std::span(buf.data(), size_t(n)));
    EXPECT_EQ(PendingSendCount(false), 1u);
    auto pSameName = std::make_shared<CVisSockRecorder>(3, 0x0300007F);
    pSameName->m_strNickName = m_pHost->m_strNickName;
    n = wire::Write(buf, 0, wire::CStartFileSend{wire::MG_STARTFILESEND, 31, 0});
    OnMGStartFileSend(pSameName, std::span(buf.data(), size_t(n)));
    EXPECT_EQ(PendingSendCount(true), 0u);
    OnMGStartFileSend(m_pHost, std::span(buf.data(), size_t(n)));
    EXPECT_EQ(PendingSendCount(true), 1u);

    CThing thing;
    ASSERT_EQ(RequestPeerFile(m_pVisitor, 4, "big.jpg", kXferWaitThing,
                              static_cast<CThingBase*>(&thing), kXferModeVisuals),
              1);
    wire::CReqVisuals request;
    ASSERT_TRUE(wire::Read(m_pVisitor->m_sent.at(0), request));
    m_pVisitor->m_sent.clear();
    n = wire::Write(buf, 0, wire::CReqFileAck{wire::MG_REQVISUALSACK, request.nKey, 0,
                                              kXferMemoryMax + 1, kFileTime});
    OnMGReqVisualsAck(m_pVisitor, std::span(buf.data(), size_t(n)));
    EXPECT_EQ(RcvChainLength(), 0u);
    EXPECT_TRUE(m_pVisitor->m_sent.empty()) << "no go-ahead";
}

// A lost segment makes the requester ask again from what it has, once, and the file completes.
TEST_F(InVisitXferTest, ALostSegmentIsAskedForAgain) {
    const Bytes content = Pattern(2000);
    OwnPicture("big.jpg", content);
    ASSERT_EQ(Request("big.jpg", kAgencyJPG, kXferModeFile), 1);
    Pump();
    bool bDropped = false;
    Steps(100, [&](const Bytes& frame) {
        wire::CFileSeg seg;
        if (bDropped || KindOf(frame) != wire::MG_FILESEG || !wire::Read(frame, seg) ||
            seg.nOffset != 512)
            return false;
        return bDropped = true;
    });
    EXPECT_TRUE(bDropped);
    EXPECT_EQ(CountOf(m_shell->m_rec.TakeCalls(), "PostInVisitXfer 1276"), 2u)
        << "the first go-ahead and one from 512";
    EXPECT_EQ(ReadAll(Received("big.jpg")), content);
    EXPECT_EQ(RcvChainLength(), 0u);
}

// A leftover ".inxfer" file of the same item resumes from its header's count; data beyond the
// announced size never reaches the final file.
TEST_F(InVisitXferTest, ALeftoverTransferFileResumesAndTheFinalFileHasTheAnnouncedSize) {
    const Bytes content = Pattern(1300);
    OwnPicture("pic.jpg", content);
    const fs::path left = Received("pic.jpg").string() + ".inxfer";
    Bytes header(kInXferHeader, 0);
    for (int i = 0; i < 8; ++i) header[size_t(i)] = uint8_t(kFileTime >> (8 * i));
    header[8] = uint8_t(1300 & 0xFF);
    header[9] = uint8_t(1300 >> 8);
    header[16] = 0x00;  // 512 received
    header[17] = 0x02;
    Bytes leftover = header;
    leftover.insert(leftover.end(), content.begin(), content.begin() + 512);
    leftover.resize(leftover.size() + 3000, 0xEE);  // longer than the item
    WriteWithTime(left, leftover, kFileTime);
    ASSERT_EQ(Request("pic.jpg", kAgencyJPG, kXferModeFile), 1);
    Pump();
    EXPECT_EQ(Steps(), 3) << "two segments from 512";
    EXPECT_EQ(m_segments.front(), (std::pair{512u, 512u}));
    EXPECT_EQ(ReadAll(Received("pic.jpg")), content);
}

// The host answers a visitor's request for a thing's visuals with the thing's transfer copy in
// the space folder; an index without a thing answers size 0 with a trace.
TEST_F(InVisitXferTest, TheHostSendsAThingsTransferCopy) {
    const fs::path hall = m_base.Path() / "hall";
    std::ofstream(hall / "photo.jpg") << "x";
    CThingFindData find;
    ASSERT_TRUE(FindDataOfPath((hall / "photo.jpg").string(), find));
    ASSERT_EQ(TheSpaceMan()->AddThing(m_pSpace, std::make_unique<CThing>(0, find, 0)), 0);
    const Bytes copy = Pattern(1300);
    WriteWithTime(hall / "photo.xfer", copy, kFileTime);
    std::array<uint8_t, 64> buf{};
    for (int32_t nId : {0, 7}) {
        const int n = wire::Write(buf, 0, wire::CReqVisuals{nId, uint32_t(50 + nId)});
        OnMGReqVisuals(m_pHost, std::span(buf.data(), size_t(n)));
    }
    ASSERT_EQ(m_pHost->m_sent.size(), 2u);
    wire::CReqFileAck answer;
    ASSERT_TRUE(wire::Read(m_pHost->m_sent[0], answer));
    EXPECT_EQ(answer.nKind, wire::MG_REQVISUALSACK);
    EXPECT_EQ(answer.nSize, 1300u);
    EXPECT_EQ(answer.nWriteTime, kFileTime);
    ASSERT_TRUE(wire::Read(m_pHost->m_sent[1], answer));
    EXPECT_EQ(answer.nSize, 0u);
    EXPECT_NE(Trace().find("NF Thb " + platform::GuidToText(spacestest::Guid(1)) + " 7\n"),
              std::string::npos);
    m_pHost->m_sent.clear();
    // The go-ahead starts the segments, as for a file.
    const int n = wire::Write(buf, 0, wire::CStartFileSend{wire::MG_STARTVISUALS, 50, 0});
    OnMGStartVisuals(m_pHost, std::span(buf.data(), size_t(n)));
    EXPECT_EQ(PendingSendCount(true), 1u);
    for (int i = 0; i < 4; ++i) MGXferTick();
    ASSERT_EQ(m_pHost->m_sent.size(), 3u);
    wire::CFileSeg last;
    ASSERT_TRUE(wire::Read(m_pHost->m_sent[2], last));
    EXPECT_EQ(last.nOffset, 1024u);
    EXPECT_EQ(Bytes(last.bytes.begin(), last.bytes.end()), Bytes(copy.begin() + 1024, copy.end()));
    EXPECT_EQ(PendingSendCount(true), 0u);
}

// The cache names' substitution is fixed: letters stay letters of their case, digits digits,
// "." becomes "_"; a host identifier that is no GUID text or a name that is no plain file name
// gives no path.
TEST(InVisitXferCacheName, TheDisguiseTableIsPinned) {
    EXPECT_EQ(DisguiseCacheName("abcdefghijklmnopqrstuvwxyz"), "dkryfmtahovcjqxelszgnubipw");
    EXPECT_EQ(DisguiseCacheName("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), "DKRYFMTAHOVCJQXELSZGNUBIPW");
    EXPECT_EQ(DisguiseCacheName("0123456789"), "7036925814");
    EXPECT_EQ(DisguiseCacheName("Photo_1.jpg"), "Eaxgx_0_oet");
    EXPECT_EQ(DisguiseCacheName("a.B9-z"), "d_K4-w");
}

TEST_F(InVisitXferTest, CacheNamesHoldOnlyGuidTextsAndPlainNames) {
    const std::string strHost = "{11111111-2222-3333-4444-555555555555}";
    const std::string strHouse = platform::GuidToText(spacestest::Guid(1));
    EXPECT_TRUE(VisualsCachePath("..", strHouse, 3, "a.jpg").empty());
    EXPECT_TRUE(VisualsCachePath(strHost, strHouse, 3, "..").empty());
    EXPECT_TRUE(VisualsCachePath(strHost, strHouse, 3, "x\\a.jpg").empty());
    const fs::path path = VisualsCachePath(strHost, strHouse, 3, "a.jpg");
    EXPECT_EQ(path.filename(), "3d_oet");
    EXPECT_EQ(path.parent_path().filename(), strHouse);
    EXPECT_EQ(path.parent_path().parent_path().filename(), strHost);
    EXPECT_EQ(path.parent_path().parent_path().parent_path(), m_base.Path() / "Cache");
}

// A remote thing's visuals: a cache file within 6 s of the thing's time is used, one 7 s off is
// fetched again; what arrives is cached with the thing's time and handed on with its id.
TEST_F(InVisitXferTest, TheVisualsCacheIsUsedWithinSixSeconds) {
    const std::string strHost = "{11111111-2222-3333-4444-555555555555}";
    CVisitHouse house;
    house.strHostId = strHost;
    SetVisitHouse(house);
    SceneLocation().bVisiting = true;
    fs::create_directories(m_base.Path() / "remote");
    std::ofstream(m_base.Path() / "remote" / "a.jpg") << "x";
    CThingFindData find;
    ASSERT_TRUE(FindDataOfPath((m_base.Path() / "remote" / "a.jpg").string(), find));
    find.m_nWriteTime = kFileTime;
    auto pThing = std::make_unique<CThing>(5, find, 0);
    pThing->m_nId = 5;
    pThing->m_nResolutionStep = 3;
    const fs::path cache =
        VisualsCachePath(strHost, platform::GuidToText(platform::GUID{}), 3, "a.jpg");
    const Bytes cached = Pattern(40);
    constexpr uint64_t kSecond = 10000000;

    WriteWithTime(cache, cached, kFileTime - 5 * kSecond);
    RequestThingVisuals(pThing.get(), 1, m_pVisitor);
    ASSERT_EQ(m_visuals.size(), 1u);
    EXPECT_EQ(m_visuals[0], (std::pair{int32_t(5), cached}));
    EXPECT_TRUE(m_pVisitor->m_sent.empty());

    WriteWithTime(cache, cached, kFileTime + 7 * kSecond);
    RequestThingVisuals(pThing.get(), 1, m_pVisitor);
    ASSERT_EQ(m_pVisitor->m_sent.size(), 1u);
    wire::CReqVisuals request;
    ASSERT_TRUE(wire::Read(m_pVisitor->m_sent[0], request));
    EXPECT_EQ(request.nThingId, 5);
    m_pVisitor->m_sent.clear();

    // The host's answer and its segments.
    const Bytes visuals = Pattern(600);
    std::array<uint8_t, 1024> buf{};
    int n = wire::Write(buf, 0,
                        wire::CReqFileAck{wire::MG_REQVISUALSACK, request.nKey, 0, 600, kFileTime});
    OnMGReqVisualsAck(m_pVisitor, std::span(buf.data(), size_t(n)));
    ASSERT_EQ(m_pVisitor->m_sent.size(), 1u);
    EXPECT_EQ(KindOf(m_pVisitor->m_sent[0]), wire::MG_STARTVISUALS);
    for (uint32_t nAt : {0u, 512u}) {
        const uint32_t nCount = std::min(512u, 600u - nAt);
        n = wire::Write(buf, 0, wire::CFileSeg{request.nKey, nAt,
                                               std::span(visuals.data() + nAt, nCount)});
        OnMGFileSeg(m_pVisitor, std::span(buf.data(), size_t(n)));
    }
    ASSERT_EQ(m_visuals.size(), 2u);
    EXPECT_EQ(m_visuals[1], (std::pair{int32_t(5), visuals}));
    EXPECT_EQ(ReadAll(cache), visuals);
    platform::File file(cache.string(), platform::File::modeRead);
    EXPECT_EQ(file.GetLastWriteTime(), kFileTime);
}

TEST_F(InVisitXferTest, DAPRcvDropsEveryReceptionAndTheDumpNamesTheRecords) {
    OwnPicture("a.jpg", Pattern(10));
    CaptureTrace();
    DumpRcvChain();
    EXPECT_EQ(Trace(), "Empty RcvCh\n");
    Request("a.jpg", kAgencyJPG, kXferModeFile);
    Request("", 3, kXferModeFile);
    CaptureTrace();
    DumpRcvChain();
    EXPECT_EQ(Trace(), "RcvCh node 0: Hosta ?\nRcvCh node 1: Hosta a.jpg\n");
    DAPRcv();
    EXPECT_EQ(RcvChainLength(), 0u);
    AddEmptyReceiveRecords(10001);
    CaptureTrace();
    DumpRcvChain();
    const std::string strTrace = Trace();
    EXPECT_TRUE(strTrace.ends_with("RcvCh node 9999:  ?\nRcvCh loops\n"));
    DAPRcv();
}

// With the default interval a 10 KB item takes 20 steps of 100 ms, and a second item waits
// behind it (the latest go-ahead is at the head of the list).
TEST_F(InVisitXferTest, ItemsArePacedAndQueueBehindEachOther) {
    OwnPicture("one.jpg", Pattern(10240));
    OwnPicture("two.jpg", Pattern(1024));
    Request("two.jpg", kAgencyJPG, kXferModeFile);
    Request("one.jpg", kAgencyJPG, kXferModeFile);
    Pump();
    int nMs = 0, nSteps = 0, nFirstDoneAt = 0;
    while (PendingSendCount(true) > 0 && nMs < 100000) {
        nMs += 10;
        if (!CountDownXferTick(10)) continue;
        MGXferTick();
        Pump();
        ++nSteps;
        if (!nFirstDoneAt && fs::exists(Received("one.jpg"))) nFirstDoneAt = nSteps;
        if (fs::exists(Received("two.jpg"))) {
            EXPECT_TRUE(nFirstDoneAt) << "the second waits";
        }
    }
    EXPECT_EQ(nFirstDoneAt, 20);
    // A step finds each send done: 20 + 1, then 2 + 1.
    EXPECT_EQ(nSteps, 24);
    EXPECT_EQ(nMs, 2400);
}

}  // namespace
