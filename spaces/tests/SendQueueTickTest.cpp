// The send queue's tick over the real records, things, groups and paints with recording visit
// connections, and the visitor's remote things and the host's transfer names through the real
// manager; the actors (the puppet table's size) and the peer link are faked.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/image/Jpeg.h"
#include "base/ports/PeerRecords.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "net/wire/PeerWire.h"
#include "net/wire/ThingPayloads.h"
#include "platform/files/Path.h"
#include "rooms/PRGroup.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesInit.h"
#include "spaces/Thing.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/ThingTestKit.h"
#include "spaces/testing/VisSockRecorder.h"
#include "spaces/testing/SpacesStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using basetest::CActorsPortFake;
using basetest::CPeerPortFake;
using basetest::CPortFake;
using basetest::CScenePortFake;
using spacestest::CVisSockRecorder;
using spacestest::Guid;
using thingtest::KindOf;

// Drives the space manager's send queue one ITSTick at a time and compares what reaches recording
// connections with what was queued. SetUp puts the fakes in place before SpaceManInit, because the
// manager asks them while it works. A test fills the queue through AddVisitor, which queues a
// whole space, or through ITSAddThingSend and ITSAddFurnSend, which queue one object for one
// connection. The frames end up in the connection's m_sent, where wire::Read turns them back into
// messages. The tests of remote things call Visit() first, since the manager refuses such things
// outside a visit. The last test asks for transfer names by space and slot and needs no queue.
constexpr int kNothing = 1;
// A tick answers 2 when it has dealt with an entry, even if it only dropped a stale one. The third
// answer, 0, stands for a write that failed or threw, and the tests write it as a plain number.
constexpr int kDone = 2;

// Reduces the frames to their message kinds in sending order, so that a test can compare a whole
// exchange with one expectation.
std::vector<int32_t> KindsOf(const CVisSockRecorder& sock) {
    std::vector<int32_t> kinds;
    for (const std::vector<uint8_t>& frame : sock.m_sent) kinds.push_back(KindOf(frame));
    return kinds;
}

// A JPEG memory image of a w × h 16-bit picture.
std::vector<uint8_t> JpegOf(int nWidth, int nHeight) {
    // The row length comes from DIBRowBytes and not from the width alone, because DIB rows are
    // padded to whole groups of four bytes. A 24 pixel row at 16 bits takes 48 bytes and needs no
    // padding.
    const ptrdiff_t nRow = ptrdiff_t(DIBRowBytes(nWidth, 16));
    std::vector<uint8_t> pixels(size_t(nRow * nHeight), 0x5A);
    std::vector<uint8_t> out(64 * 1024);
    // nSize goes in as the room in the buffer and comes back as the length of the JPEG, which the
    // resize below cuts the buffer to. A failed encoding gives an empty vector instead.
    size_t nSize = out.size();
    if (!JpegEncode16ToBuffer(pixels.data(), nRow, nWidth, nHeight, out.data(), nSize, 80))
        return {};
    out.resize(nSize);
    return out;
}

// A connection that asks, while it is written to, whether another thread could take the
// manager's busy lock.
class CLockProbeSock : public CVisSockRecorder {
public:
    using CVisSockRecorder::CVisSockRecorder;
    // The question has to come from a second thread, since the ticking thread may be the holder
    // and its own attempt would say nothing about others. The join makes the answer complete
    // before the frame is recorded.
    bool SendMsg(const uint8_t* pMessage, size_t nLength) override {
        CSpaceMan& man = *TheSpaceMan();
        std::atomic<bool> bTaken{false};
        std::thread([&] {
            bTaken = man.TryLockBusy();
            // The lock goes back on the thread that took it, before that thread ends; otherwise
            // the manager would stay locked for the rest of the test.
            if (bTaken) man.UnlockBusy();
        }).join();
        m_bOtherTookLock = bTaken;
        return CVisSockRecorder::SendMsg(pMessage, nLength);
    }
    // Stays empty until the first write, so a test can tell "nothing was sent" from "the lock was
    // free".
    std::optional<bool> m_bOtherTookLock;
};

// A connection whose write raises.
class CThrowingSock : public CVisSockRecorder {
public:
    using CVisSockRecorder::CVisSockRecorder;
    // Throws before anything is recorded, which takes the tick through its exception path with the
    // entry already picked.
    bool SendMsg(const uint8_t*, size_t) override { throw std::runtime_error("socket gone"); }
};

// Gives each test a fresh agency, spaces and manager below its own temporary folder. The queue
// belongs to the manager, so no entry passes from one test to the next.
class SendQueueTickTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        // Several tests look for exact lines such as "W RTA pic.jpg" in Trace(), so the capture
        // starts before the manager can write any.
        CaptureTrace();
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_actors.Set(&CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        m_peer.Set(&CPeerPortFake::m_fnWriteMGHeader, thingtest::WriteTestMGHeader);
        // The fake reads the flag at each call instead of copying it here, so Visit() can turn a
        // running test into a visit. It is atomic because the question may come from another
        // thread.
        m_peer.Set(&CPeerPortFake::m_fnVisiting, [this] { return m_bVisiting.load(); });
        ASSERT_EQ(SpaceManInit(), 1);
    }
    void TearDown() override {
        // The scene location outlives the fixture, so it is put back to its default before the
        // next test. The rest then stops in the reverse order of SetUp: spaces, symbols, report.
        SceneLocation() = CSceneLocation{};
        spacestest::StopSpaces();
        SymbolsExit();
        ReportTest::TearDown();
    }

    CSpaceMan& Man() { return *TheSpaceMan(); }
    CSpaceRecord* Open(uint32_t n, const std::string& strFolder) {
        return spacestest::OpenTestSpace(m_base.Path(), Guid(n), strFolder);
    }
    // Makes a file thing in the "hall" folder and hands it to the manager. The space must
    // therefore have been opened with that folder. The returned pointer is for looking only, and
    // it is null when the manager refuses the thing.
    CThing* AddFileThing(CSpaceRecord* pSpace, const std::string& strName) {
        std::unique_ptr<CThing> pThing = thingtest::FileThing(m_base.Path() / "hall", strName, "x");
        pThing->m_nId = -1;
        // Taken before the move, which leaves the unique_ptr empty.
        CThing* p = pThing.get();
        return Man().AddThing(pSpace, std::move(pThing)) >= 0 ? p : nullptr;
    }
    // Works as AddFileThing does: the space owns the paint afterwards, and a refusal gives null.
    CSpacePaint* AddPaint(CSpaceRecord* pSpace, int32_t nSurface, const std::string& strText) {
        auto pPaint = std::make_unique<CSpacePaint>(CSpaceItem(strText, nSurface, 0));
        CSpacePaint* p = pPaint.get();
        return pSpace->AddPaint(false, std::move(pPaint), false) ? p : nullptr;
    }
    // A thing that belongs to no space. The test keeps the ownership and can so delete or change
    // it while its entry still waits in the queue.
    static std::unique_ptr<CThing> LooseThing(const fs::path& folder, const std::string& strName) {
        return thingtest::FileThing(folder, strName, "x");
    }
    // Ticks until a whole sweep from the start finds nothing (a sweep that reaches the end also
    // answers 1, and the next starts again at 0); the results of the ticks that took an entry.
    std::vector<int> Drain() {
        // One idle answer may only mean that a sweep reached the end, so two in a row are needed.
        // Answers 2, 1, 2, 1, 1 give {2, 2}. The limit of 10000 ticks keeps a queue that never
        // empties from hanging the test.
        std::vector<int> results;
        int nIdle = 0;
        for (int i = 0; i < 10000 && nIdle < 2; ++i) {
            const int n = Man().ITSTick();
            nIdle = n == kNothing ? nIdle + 1 : 0;
            // A 0 is kept too, so a failed send shows up in the comparison.
            if (n != kNothing) results.push_back(n);
        }
        return results;
    }
    // The fields get values that differ from one another, so that two mixed up in the copying
    // would show. The orientation runs in quarters, which floats hold exactly: element 11 is 2.75
    // and can be compared without a tolerance.
    RemoteThingRecord Record(int32_t nId, const std::string& strName) {
        RemoteThingRecord r;
        r.nId = nId;
        r.vPosition = {10.0f, 20.0f, 30.0f};
        for (size_t i = 0; i < r.afOrientation.size(); ++i) r.afOrientation[i] = float(i) / 4;
        r.nSupportGroup = 77;
        r.nResolutionStep = 4;
        r.nWallSizeStep = 5;
        r.nPictureWidth = 128;
        r.nPictureHeight = 96;
        r.bNoPicture = false;
        r.nWriteTime = 0x01D0123456789ABCull;
        r.nSize = 4242;
        r.strName = strName;
        r.strTitle = "Title";
        r.strLink = "http://example.invalid/";
        return r;
    }
    // Visiting a host: the remote space open.
    void Visit() {
        // The flag goes up first, so the manager already sees a visit when it opens the space.
        m_bVisiting = true;
        // The -1 is the expected answer here and no failure: RemoteSpace() gives the open record
        // afterwards.
        ASSERT_EQ(Man().OpenRemoteSpace(Guid(9)), -1);
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"sendtick"};
    CPortFake<CActorsPortFake> m_actors;
    CPortFake<CPeerPortFake> m_peer;
    std::atomic<bool> m_bVisiting{false};
};

// ---- the tick ----

TEST_F(SendQueueTickTest, ANewVisitorGetsTheSpaceOneMessagePerTickInSlotOrder) {
    CSpaceRecord* pSpace = Open(1, "hall");
    ASSERT_NE(pSpace, nullptr);
    CThing* pA = AddFileThing(pSpace, "a.txt");
    CThing* pB = AddFileThing(pSpace, "b.jpg");
    CThing* pC = AddFileThing(pSpace, "c.doc");
    ASSERT_TRUE(pA && pB && pC);
    ASSERT_NE(AddPaint(pSpace, 42, "0000002A wood"), nullptr);
    ASSERT_NE(AddPaint(pSpace, 43, "0000002B tile"), nullptr);
    // Things and paints added while the space has no visitor leave nothing in the queue.
    EXPECT_EQ(Man().ITSTick(), kNothing) << "an empty queue";

    auto pSock = std::make_shared<CVisSockRecorder>(3, 0x0A000003);
    // The visitor's arrival queues three things and two paints, which makes 5 entries. None of
    // them is written until the first tick.
    ASSERT_EQ(pSpace->AddVisitor(pSock), 0);
    ASSERT_EQ(Man().SendQueue().Pending(), 5);

    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(Man().ITSTick(), kDone) << "tick " << i;
        EXPECT_EQ(pSock->m_sent.size(), size_t(i)) << "exactly one entry per tick";
    }
    EXPECT_EQ(Man().ITSTick(), kNothing);
    EXPECT_EQ(Man().SendQueue().Pending(), 0);
    // Used and Pending are separate counts. Both come back to 0 when the entries leave through
    // ticks, but an entry that is removed lowers only the first.
    EXPECT_EQ(Man().SendQueue().Used(), 0u);
    const std::vector<int32_t> expected = {wire::MG_THINGENTER, wire::MG_THINGENTER,
                                           wire::MG_THINGENTER, wire::MG_PAINT, wire::MG_PAINT};
    EXPECT_EQ(KindsOf(*pSock), expected);

    // The frames say which thing and which paint, in the order of the slots.
    std::vector<std::string> names;
    for (size_t i = 0; i < 3; ++i) {
        wire::CThingEnter enter;
        ASSERT_TRUE(wire::Read(pSock->m_sent[i], enter));
        names.emplace_back(enter.strName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.jpg", "c.doc"}));
    wire::CPaint paint;
    // Frame 3 is the first after the three things. Its number 42 is the 2A at the start of its
    // text.
    ASSERT_TRUE(wire::Read(pSock->m_sent[3], paint));
    EXPECT_EQ(paint.nNumber, 42u);
    EXPECT_EQ(std::string(paint.strText), "0000002A wood");
}

TEST_F(SendQueueTickTest, AGroupGoesOutAtItsRestingHeightWithItsPositionText) {
    auto pSock = std::make_shared<CVisSockRecorder>(3, 0x0A000003);
    CPRGroup group;
    group.SetNameAtom(Symbols.Add("Chair"));
    group.m_Placement.m_vPosition = {1.0f, 9.0f, 3.0f};
    group.m_vMin = {0.0f, 2.5f, 0.0f};
    // The group is queued directly and needs no space. It lives on the stack of the test, so it
    // has to outlast the tick below.
    ASSERT_EQ(Man().ITSAddFurnSend(&group, pSock), 1);
    EXPECT_EQ(Man().ITSTick(), kDone);
    ASSERT_EQ(pSock->m_sent.size(), 1u);
    wire::CFurnAdd add;
    ASSERT_TRUE(wire::Read(pSock->m_sent[0], add));
    EXPECT_FLOAT_EQ(add.vPosition.x, 1.0f);
    // The height comes from the lower corner of the bounds and not from the placement: {1, 9, 3}
    // with a lowest y of 2.5 goes out as {1, 2.5, 3}.
    EXPECT_FLOAT_EQ(add.vPosition.y, 2.5f);
    EXPECT_FLOAT_EQ(add.vPosition.z, 3.0f);
    EXPECT_EQ(std::string(add.strRecord), group.PositionText());
}

TEST_F(SendQueueTickTest, StaleOrGoneObjectsAndTargetsAreDroppedWithoutASend) {
    const fs::path folder = m_base.Path() / "loose";
    fs::create_directories(folder);
    auto pSock = std::make_shared<CVisSockRecorder>(3, 0x0A000003);
    std::unique_ptr<CThing> pRemoved = LooseThing(folder, "removed.txt");
    std::unique_ptr<CThing> pDeleted = LooseThing(folder, "deleted.txt");
    std::unique_ptr<CThing> pReserialled = LooseThing(folder, "reserialled.txt");
    ASSERT_EQ(Man().ITSAddThingSend(pRemoved.get(), pSock), 1);
    ASSERT_EQ(Man().ITSAddThingSend(pDeleted.get(), pSock), 1);
    ASSERT_EQ(Man().ITSAddThingSend(pReserialled.get(), pSock), 1);
    // The three objects go stale in different ways. This one has its entry taken out, the next is
    // deleted with its entry left behind, and the last lives on under another serial number.
    Man().ITSRemoveThing(pRemoved.get());
    pDeleted.reset();
    // The entry was queued under the old serial number, so it no longer counts as meant for this
    // object.
    pReserialled->m_nSerial += 1;
    const std::vector<int> results = Drain();
    // Three entries went in and one was removed, so two ticks find something. Both answer kDone
    // although m_sent stays empty.
    EXPECT_EQ(results, (std::vector<int>{kDone, kDone})) << "the removed entry is no longer there";
    EXPECT_TRUE(pSock->m_sent.empty());
    EXPECT_EQ(Man().SendQueue().Used(), 0u);
}

TEST_F(SendQueueTickTest, NothingIsWrittenToAVisitorThatLeft) {
    const fs::path folder = m_base.Path() / "loose";
    fs::create_directories(folder);
    std::unique_ptr<CThing> pThing = LooseThing(folder, "t.txt");

    // Removed by the visitor's removal, and with its last owner gone.
    auto pRemoved = std::make_shared<CVisSockRecorder>(3, 0x0A000003);
    auto pDropped = std::make_shared<CVisSockRecorder>(4, 0x0A000004);
    // Watches the connection without owning it. That it expires below shows that a queued entry
    // does not keep a departed visitor alive.
    std::weak_ptr<CVisSockRecorder> pDroppedWeak = pDropped;
    ASSERT_EQ(Man().ITSAddThingSend(pThing.get(), pRemoved), 1);
    ASSERT_EQ(Man().ITSAddThingSend(pThing.get(), pDropped), 1);
    Man().ITSRemoveSocket(pRemoved.get());
    pDropped.reset();
    ASSERT_TRUE(pDroppedWeak.expired());
    // The removed visitor's entry is gone already, so just the one with the expired connection
    // still costs a tick.
    EXPECT_EQ(Drain(), (std::vector<int>{kDone}));
    EXPECT_TRUE(pRemoved->m_sent.empty());
    // Two entries were counted and one tick took one off, which leaves 1 with nothing waiting. The
    // count is thus no test for an empty queue after a removal.
    EXPECT_EQ(Man().SendQueue().Pending(), 1) << "a removal does not lower the pending count";
}

TEST_F(SendQueueTickTest, AFailedSendGivesZeroAndDropsTheEntry) {
    const fs::path folder = m_base.Path() / "loose";
    fs::create_directories(folder);
    std::unique_ptr<CThing> pThing = LooseThing(folder, "t.txt");
    auto pSock = std::make_shared<CVisSockRecorder>(3, 0x0A000003);
    pSock->m_bSendFails = true;
    ASSERT_EQ(Man().ITSAddThingSend(pThing.get(), pSock), 1);
    EXPECT_EQ(Man().ITSTick(), 0);
    // The failed entry is not tried again: the next tick finds nothing, and the visitor has to do
    // without that message.
    EXPECT_EQ(Man().ITSTick(), kNothing);
    EXPECT_EQ(Man().SendQueue().Pending(), 0);
}

TEST_F(SendQueueTickTest, AnExceptionIsTracedAndFreesTheEntry) {
    const fs::path folder = m_base.Path() / "loose";
    fs::create_directories(folder);
    std::unique_ptr<CThing> pThing = LooseThing(folder, "t.txt");
    auto pSock = std::make_shared<CThrowingSock>(3, 0x0A000003);
    ASSERT_EQ(Man().ITSAddThingSend(pThing.get(), pSock), 1);
    // The exception must not leave the tick. It is caught, traced and answered with 0, just like a
    // write that reports failure.
    EXPECT_EQ(Man().ITSTick(), 0);
    EXPECT_NE(Trace().find("C ITSTick\n"), std::string::npos) << Trace();
    EXPECT_EQ(Man().SendQueue().Pending(), 0);
    EXPECT_EQ(Man().SendQueue().Used(), 0u);
    EXPECT_TRUE(Man().TryLockBusy()) << "the busy lock is given back";
    Man().UnlockBusy();
}

TEST_F(SendQueueTickTest, AnEntryWithoutTargetShowsTheThingHere) {
    const fs::path folder = m_base.Path() / "loose";
    fs::create_directories(folder);
    std::unique_ptr<CThing> pThing = LooseThing(folder, "t.txt");
    ASSERT_FALSE(pThing->m_bShown);
    // No target is a valid case and means this machine itself: the tick shows the thing here
    // instead of writing a frame.
    ASSERT_EQ(Man().ITSAddThingSend(pThing.get(), nullptr), 1);
    EXPECT_EQ(Man().ITSTick(), kDone);
    EXPECT_TRUE(pThing->m_bShown);
    EXPECT_EQ(Man().ITSTick(), kNothing);
}

TEST_F(SendQueueTickTest, APorterAddingWhileTheMainThreadTicksLosesNoEntry) {
    const fs::path folder = m_base.Path() / "loose";
    fs::create_directories(folder);
    std::unique_ptr<CThing> pThing = LooseThing(folder, "t.txt");
    auto pSock = std::make_shared<CVisSockRecorder>(3, 0x0A000003);
    constexpr int kAdded = 1000;
    std::atomic<bool> bDone{false};
    std::thread porter([&] {
        for (int i = 0; i < kAdded; ++i) {
            // As an admission does: inside the busy lock.
            CSpaceManBusy busy(Man());
            Man().ITSAddThingSend(pThing.get(), pSock);
        }
        bDone = true;
    });
    int nFailed = 0;
    while (!bDone) nFailed += Man().ITSTick() == 0;
    // The thread has to be joined before it goes out of scope, or std::thread ends the program. It
    // also uses pThing and pSock by reference.
    porter.join();
    EXPECT_EQ(nFailed, 0);
    // With the porter finished, an entry is either written or still waiting. If 600 frames are
    // out, 400 must be pending, and a lost entry would leave the sum short.
    EXPECT_EQ(pSock->m_sent.size() + size_t(Man().SendQueue().Pending()), size_t(kAdded));
    Drain();
    EXPECT_EQ(pSock->m_sent.size(), size_t(kAdded));
    EXPECT_EQ(Man().SendQueue().Pending(), 0);
}

TEST_F(SendQueueTickTest, TheTickHoldsTheBusyLockWhileItSends) {
    const fs::path folder = m_base.Path() / "loose";
    fs::create_directories(folder);
    std::unique_ptr<CThing> pThing = LooseThing(folder, "t.txt");
    auto pSock = std::make_shared<CLockProbeSock>(3, 0x0A000003);
    ASSERT_EQ(Man().ITSAddThingSend(pThing.get(), pSock), 1);
    EXPECT_EQ(Man().ITSTick(), kDone);
    // Has to hold before the next line looks into the optional. An empty one means that the tick
    // never wrote.
    ASSERT_TRUE(pSock->m_bOtherTookLock.has_value());
    EXPECT_FALSE(*pSock->m_bOtherTookLock) << "a porter's admission waits for the tick";
    EXPECT_TRUE(Man().TryLockBusy()) << "and the lock is free afterwards";
    Man().UnlockBusy();
}

// ---- remote things ----

TEST_F(SendQueueTickTest, ARemoteThingIsRefusedWhileNotVisiting) {
    EXPECT_EQ(Man().AddRemoteThing(Record(7, "pic.jpg"), false), 0);
    EXPECT_NE(Trace().find("W RTA pic.jpg\n"), std::string::npos) << Trace();
    // Nor is a name that would leave the folder taken while visiting.
    Visit();
    EXPECT_EQ(Man().AddRemoteThing(Record(8, "../up.jpg"), false), 0);
    EXPECT_EQ(Man().GetNrThing(CSpaceArg::Remote()), 0);
    // The refused name left nothing behind under id 8, so the same id is accepted with a plain
    // name.
    EXPECT_EQ(Man().AddRemoteThing(Record(8, "ok.jpg"), false), 1);
}

TEST_F(SendQueueTickTest, ARemoteThingTakesTheHostsAnnouncement) {
    Visit();
    const RemoteThingRecord r = Record(7, "pic.jpg");
    ASSERT_EQ(Man().AddRemoteThing(r, false), 1);
    CSpaceRecord* pRemote = Man().RemoteSpace();
    CThing* pThing = pRemote->FindThingById(7);
    ASSERT_NE(pThing, nullptr);
    EXPECT_TRUE(pThing->m_nFlags & kThingRemote);
    EXPECT_TRUE(pThing->m_bShown);
    EXPECT_EQ(pThing->GetName(), "pic.jpg");
    EXPECT_EQ(pThing->m_Placement.m_vPosition.y, 20.0f);
    // The elements are copied unchanged, so the 2.75 set in Record() arrives exactly.
    EXPECT_EQ(pThing->m_Placement.m_mOrientation.m[11], r.afOrientation[11]);
    // The record carries no opacity; a remote thing starts fully opaque.
    EXPECT_EQ(pThing->m_Placement.m_nOpacity, 100);
    EXPECT_EQ(pThing->m_nHostSupport, 77);
    EXPECT_EQ(pThing->m_nResolutionStep, 4);
    EXPECT_EQ(pThing->m_nWallSizeStep, 5);
    EXPECT_EQ(pThing->m_nPictureWidth, 128);
    EXPECT_EQ(pThing->m_nPictureHeight, 96);
    EXPECT_EQ(pThing->m_strTitle, "Title");
    EXPECT_EQ(pThing->m_strLink, r.strLink);
    ASSERT_NE(pThing->m_pFileEntry, nullptr);
    const CThingFindData& find = pThing->m_pFileEntry->m_find;
    EXPECT_EQ(find.m_nAttributes, 128u);
    // The host sends one time, and it fills all three of the file entry's times.
    EXPECT_EQ(find.m_nCreationTime, r.nWriteTime);
    EXPECT_EQ(find.m_nAccessTime, r.nWriteTime);
    EXPECT_EQ(find.m_nWriteTime, r.nWriteTime);
    EXPECT_EQ(find.m_nSize, 4242u);
    EXPECT_EQ(pThing->Announcement().m_nWriteTime, r.nWriteTime) << "it can be announced again";

    // Replaced: the one of that identity goes, the new one takes its place.
    RemoteThingRecord again = Record(7, "other.jpg");
    ASSERT_EQ(Man().ReplaceRemoteThing(again), 1);
    EXPECT_EQ(Man().FindThing(CSpaceArg::Remote(), "pic.jpg"), nullptr);
    ASSERT_NE(pRemote->FindThingById(7), nullptr);
    EXPECT_EQ(pRemote->FindThingById(7)->GetName(), "other.jpg");
    // The last argument asks for a replacement. Id 7 is taken, and the count of 1 below shows that
    // the new thing took the old one's place instead of joining it.
    EXPECT_EQ(Man().AddRemoteThing(Record(7, "third.jpg"), true), 1);
    EXPECT_EQ(Man().GetNrThing(CSpaceArg::Remote()), 1);
}

TEST_F(SendQueueTickTest, AReceivedJpegBecomesTheRemoteThingsPicture) {
    Visit();
    ASSERT_EQ(Man().AddRemoteThing(Record(7, "pic.jpg"), false), 1);
    CThing* pThing = Man().RemoteSpace()->FindThingById(7);
    ASSERT_NE(pThing, nullptr);

    // A picture that did not arrive is an answer of 0 with a trace line, and the thing stays
    // usable for the next try.
    EXPECT_EQ(Man().RemoteThingPicture(pThing, std::nullopt), 0);
    EXPECT_NE(Trace().find("M RTBA pic.jpg\n"), std::string::npos) << Trace();

    const std::vector<uint8_t> jpeg = JpegOf(24, 16);
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(Man().RemoteThingPicture(pThing, jpeg), 1);
    EXPECT_EQ(pThing->m_nPictureWidth, 24);
    EXPECT_EQ(pThing->m_nPictureHeight, 16);
    // 24 pixels at 2 bytes each, with no padding needed.
    EXPECT_EQ(pThing->m_nPictureRowBytes, 48);
    EXPECT_NE(pThing->m_pPicturePixels, nullptr);
    EXPECT_FALSE(pThing->m_nFlags & kThingSharedPicture);

    // A corrupt file: the old picture is gone and none comes in its place.
    std::vector<uint8_t> corrupt = jpeg;
    // Cuts the file to a third and overwrites all but its first two bytes, so it still starts like
    // a JPEG but cannot be decoded. The fixed pattern makes each run the same.
    corrupt.resize(corrupt.size() / 3);
    for (size_t i = 2; i < corrupt.size(); ++i) corrupt[i] = uint8_t(i * 37);
    EXPECT_EQ(Man().RemoteThingPicture(pThing, corrupt), 0);
    EXPECT_NE(Trace().find("C RTBA JpegToDib\n"), std::string::npos) << Trace();
    EXPECT_FALSE(pThing->HasPicture());
    EXPECT_EQ(pThing->m_pPicturePixels, nullptr);
    // A width of -1 marks a thing without a picture, so the sizes of the lost one do not linger.
    EXPECT_EQ(pThing->m_nPictureWidth, -1);
}

TEST_F(SendQueueTickTest, WithThePluginBoundThePluginHoldsTheReceivedPicture) {
    Visit();
    ASSERT_EQ(Man().AddRemoteThing(Record(7, "pic.jpg"), false), 1);
    CThing* pThing = Man().RemoteSpace()->FindThingById(7);
    ASSERT_NE(pThing, nullptr);
    CPortFake<CScenePortFake> scene;
    // The fake hands out 0x1234 and then 0x1235, so the test can tell which picture a handle
    // belongs to.
    PluginHandle hNext = 0x1234;
    std::vector<std::pair<int32_t, int32_t>> loaded;
    scene.Set(&CScenePortFake::m_fnRendererBound, [] { return true; });
    scene.Set(&CScenePortFake::m_fnPluginLoadTextureMem, [&](const DIBHandle& hDIB) {
        loaded.emplace_back(DIBWidth(hDIB.Lock()), DIBHeight(hDIB.Lock()));
        return hNext++;
    });

    const std::vector<uint8_t> jpeg = JpegOf(20, 8);
    EXPECT_EQ(Man().RemoteThingPicture(pThing, jpeg), 1);
    EXPECT_EQ(loaded, (std::vector<std::pair<int32_t, int32_t>>{{20, 8}}));
    EXPECT_EQ(pThing->m_hPluginPicture, PluginHandle(0x1234));
    EXPECT_EQ(pThing->m_pPicturePixels, nullptr) << "the plug-in holds the picture";
    // The sizes stay on the thing although its pixels are gone: 20 pixels at 2 bytes give 40.
    EXPECT_EQ(pThing->m_nPictureRowBytes, 40);
    EXPECT_EQ(pThing->m_nPictureWidth, 20);

    // The next picture gives the plug-in's old one back first; the scene is drawn in full.
    scene->m_rec.TakeCalls();
    EXPECT_EQ(Man().RemoteThingPicture(pThing, JpegOf(16, 16)), 1);
    const std::vector<std::string> calls = scene->m_rec.TakeCalls();
    // The recorder writes numbers in decimal, and 4660 is the 0x1234 of the first picture.
    EXPECT_EQ(thingtest::CountOf(calls, "PluginUnloadTexture 4660"), 1u);
    EXPECT_EQ(thingtest::CountOf(calls, "Render 1"), 1u);
    EXPECT_EQ(pThing->m_hPluginPicture, PluginHandle(0x1235));
}

// ---- transfer names ----

TEST_F(SendQueueTickTest, TheTransferNameOfAThingOfASpace) {
    CSpaceRecord* pSpace = Open(1, "hall");
    ASSERT_NE(AddFileThing(pSpace, "name.jpg"), nullptr);
    ASSERT_NE(AddFileThing(pSpace, "README"), nullptr);
    const fs::path hall = platform::HostPath(pSpace->Name());

    // A name with an extension has it replaced by ".xfer", and one without stays as it is. Two
    // things fill slots 0 and 1, so 2 is just past the end, and space 5 was never opened.
    struct Case {
        uint32_t nSpace;
        int32_t nIndex;
        int nResult;
        std::string strName;  // expected, relative to the space's folder; "" for none
        std::string strTrace;
    } cases[] = {
        {1, 0, 1, "name.xfer", ""},
        {1, 1, 1, "README", ""},
        {1, 2, 0, "", "F GTF T 2\n"},
        {1, -1, 0, "", "F GTF T -1\n"},
        {5, 0, 0, "", "F GTF SPID " + platform::GuidToText(Guid(5)) + "\n"},
    };
    for (const Case& c : cases) {
        // Filled beforehand to prove that a failing call empties the string and does not leave an
        // old name for the caller to use.
        std::string strName = "left over";
        EXPECT_EQ(Man().GetThingXferName(Guid(c.nSpace), c.nIndex, strName), c.nResult) << c.nIndex;
        EXPECT_EQ(strName, c.strName.empty() ? "" : (hall / c.strName).string()) << c.nIndex;
        if (!c.strTrace.empty()) {
            EXPECT_NE(Trace().find(c.strTrace), std::string::npos) << c.strTrace << Trace();
        }
    }

    // An emptied slot.
    CThing* pFirst = Man().FindThing(pSpace, 0);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_EQ(Man().RemoveThing(pSpace, pFirst), 1);
    std::string strName = "left over";
    // The second thing does not move up into the emptied slot, otherwise index 0 would now give
    // README.
    EXPECT_EQ(Man().GetThingXferName(Guid(1), 0, strName), 0);
    EXPECT_EQ(strName, "");
}

}  // namespace
