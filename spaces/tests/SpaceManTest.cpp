// The space manager, its records and the spaces list over the real settings store, the real
// agency and the real spaces port, with the actors (the puppet table's size), sound and the peer
// link faked.
#include "spaces/SpaceMan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "platform/process/HandleTable.h"
#include "platform/storage/RegistryStore.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "spaces/Agency.h"
#include "spaces/QfSpace.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesInit.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using basetest::CActorsPortFake;
using basetest::CPeerPortFake;
using basetest::CPortFake;
using basetest::CSoundPortFake;
using spacestest::CVisSockRecorder;

// The password that WriteRecord stores in its entries. NoLogLineHoldsThePassword searches the logs
// for this exact text, so it must stay something that would not turn up in a log line by chance.
constexpr char kPassword[] = "Sesame-0123";

using spacestest::Guid;

// Faked header writer of the peer link: 14 bytes, all zero but the low byte of the kind in byte 0.
// It returns the length written, or 0 without touching the buffer when that is too small. The
// rights test reads a message type at byte 8, which this leaves zero, so the sender has to fill it
// in after the header is made.
size_t WriteHeader(int32_t nKind, uint8_t* p, size_t n) {
    if (n < 14) return 0;
    std::fill(p, p + 14, uint8_t(0));
    p[0] = uint8_t(nKind);
    return 14;
}

// Gives each test a fresh registry scope, a temporary base folder and a started manager. SetUp
// starts the layers from the bottom up, atoms first and the manager last, and TearDown takes them
// down the other way round.
class SpaceManTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        // The net log goes to a file in the log folder so that NetLog can read it back and search
        // it.
        SetProgramLog(
            EProgramLog::Net,
            std::make_shared<CLogFile>("net.log", kLogNoStamp, true, kLogMaxAtOpen, kLogTrimAtOpen,
                                       kLogMaxRunning, kLogTrimRunning, false));
        // Atoms come first because space records are named by the atom of their path. TearDown
        // ends them after the spaces for the same reason.
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        // The flag cases count on this 64: a stored maximum of 200 visitors comes back as 64, the
        // size of the puppet table.
        m_actors.Set(&CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        m_peer.Set(&CPeerPortFake::m_fnWriteMGHeader, WriteHeader);
        ASSERT_EQ(SpaceManInit(), 1);
        // Drops the sound calls made while starting, so that the first Sound() of a test lists
        // just what the test caused.
        m_sound->m_rec.TakeCalls();
    }
    void TearDown() override {
        // The scene location is shared state that points straight at a record of the manager. It
        // is reset before the spaces stop, so that it does not keep pointing at a deleted record.
        SceneLocation() = CSceneLocation{};
        spacestest::StopSpaces();
        SymbolsExit();
        ReportTest::TearDown();
    }

    // The registry key of one space: the list SPID below the base path, then the GUID as text.
    static std::string SpaceKey(const platform::GUID& guid) {
        return RegBasePath() + "\\SPID\\" + platform::GuidToText(guid);
    }
    // A record of the spaces list whose folder is made below the base folder.
    std::string WriteRecord(const platform::GUID& guid, uint32_t nFlags,
                            const std::string& strFolder = "space") {
        // The folder has to exist on disk, since ReadSpaceKey refuses an entry whose PATH names a
        // missing one.
        fs::create_directories(m_base.Path() / strFolder);
        // The closing backslash is part of the stored path. FindSpaceByPath compares the whole
        // text, so a path asked for without it is not found.
        const std::string strPath = ProgramFolder() + strFolder + "\\";
        RegPutStringKey(SpaceKey(guid), "PATH", strPath);
        RegPutStringKey(SpaceKey(guid), "NAME", "Hall " + strFolder);
        RegPutStringKey(SpaceKey(guid), "COMMENT", "a comment");
        RegPutStringKey(SpaceKey(guid), "PASSWORD", kPassword);
        // FROM and BROM differ on purpose, so that a test can tell which of the two values a
        // reader took.
        RegPutStringKey(SpaceKey(guid), "FROM", "AmbHall");
        RegPutStringKey(SpaceKey(guid), "BROM", "AmbHall2");
        RegPutDWordKey(SpaceKey(guid), "FLAGS", nFlags);
        return strPath;
    }
    // Ends in a slash so that names can be appended directly. Stored paths therefore mix both
    // separators, as in the base folder followed by "/space\".
    static std::string ProgramFolder() { return platform::BaseFolder().string() + "/"; }
    // A record entered in the manager as the opening does.
    CSpaceRecord* Open(const platform::GUID& guid, const std::string& strPath) {
        // The name atom is made from the path, so the record can later be found by that atom as
        // well as by its GUID.
        auto pRecord = std::make_unique<CSpaceRecord>(Symbols.Add(strPath.c_str()), guid);
        // A new record starts with a count of 0, so the reference an opener would hold is set by
        // hand.
        pRecord->m_nRefCount = 1;
        // The manager takes ownership. The returned pointer is just a view, which ends when the
        // record is deleted or the manager is emptied.
        return TheSpaceMan()->AddSpace(std::move(pRecord));
    }
    // Takes the recorded calls out of the fake, so each use returns what happened since the one
    // before.
    std::vector<std::string> Sound() { return m_sound->m_rec.TakeCalls(); }
    std::string NetLog() const { return reporttest::ReadFile(m_logs.Path() / "net.log"); }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"spaceman"};
    CPortFake<CActorsPortFake> m_actors;
    CPortFake<CSoundPortFake> m_sound;
    CPortFake<CPeerPortFake> m_peer;
};

// ---- the access flags ----

TEST_F(SpaceManTest, FlagWordsGiveEntryModeMaximumAndRights) {
    // The cases show how the word is laid out. Bit 31 closes the space and wins over the low bits,
    // 0x8 asks for the password, and 0xC asks the owner. The maximum starts at bit 16 and the
    // rights lie in 0x1FF0. For example, 5 << 16 | 0x8 is 0x50008: password mode with at most 5
    // visitors.
    struct Case {
        uint32_t nFlags;
        int32_t nMode;
        int32_t nMax;
        uint32_t nRights;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0x80000008u, kSpaceModeClosed, 0, 0},
             {0x8000000Cu, kSpaceModeClosed, 0, 0},
             {0xCu, kSpaceModeAsk, 0, 0},
             {0x8u, kSpaceModePassword, 0, 0},
             {0x0u, kSpaceModeOpen, 0, 0},
             {0x1u, kSpaceModeOpen, 0, 0},
             {200u << 16 | 0x1u, kSpaceModeOpen, 64, 0},
             {5u << 16 | 0x8u, kSpaceModePassword, 5, 0},
             {0x7FFFFFFFu, kSpaceModeAsk, 64, 0x1FF0u},
         }) {
        SCOPED_TRACE(c.nFlags);
        // Each flag word gives its own GUID, so no case reads the entry another case left behind.
        const platform::GUID guid = Guid(c.nFlags ^ 0x1234);
        const std::string strPath = WriteRecord(guid, c.nFlags);
        CSpaceRecord space(Symbols.Add(strPath.c_str()), guid);
        EXPECT_EQ(space.m_nEntryMode, c.nMode);
        EXPECT_EQ(space.m_nMaxVisitors, c.nMax);
        EXPECT_EQ(space.m_nRights, c.nRights);
        EXPECT_EQ(SpaceEntryMode(c.nFlags), c.nMode);
        // The word built back keeps what the record holds.
        const uint32_t nBuilt = space.AccessFlags();
        // The words are compared by their parts and not as a whole, because the record holds the
        // limited maximum: 200 goes in, 64 is built back.
        EXPECT_EQ(SpaceEntryMode(nBuilt), c.nMode);
        EXPECT_EQ(SpaceMaxVisitors(nBuilt), c.nMax);
        EXPECT_EQ(nBuilt & kSpaceRightsMask, c.nRights);
    }
    // A record that fails to read its entry logs this name, so its absence shows that the values
    // above came from the stored flags and not from defaults.
    EXPECT_EQ(Trace().find("QuerySpaceData"), std::string::npos);
}

TEST_F(SpaceManTest, ARecordWithoutEntryHasNoRightsAndIsClosed) {
    // Each case prepares the list in a way that leaves the record without a usable entry. The
    // results have to be the same whether the entry is missing or its PATH is refused.
    struct Case {
        const char* pszWhat;
        std::function<void(const platform::GUID&)> fnPrepare;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"no entry", [](const platform::GUID&) {}},
             {"PATH of a file",
              [this](const platform::GUID& guid) {
                  // The entry gets rights bits on purpose. If the record used the flags despite
                  // the refused PATH, its rights would be 0x810 and not 0.
                  WriteRecord(guid, 0x810);
                  std::ofstream(m_base.Path() / "plain.txt") << "x";
                  RegPutStringKey(SpaceKey(guid), "PATH", ProgramFolder() + "plain.txt");
              }},
             {"PATH outside the base folder",
              [](const platform::GUID& guid) { RegPutStringKey(SpaceKey(guid), "PATH", "/etc/"); }},
         }) {
        SCOPED_TRACE(c.pszWhat);
        const platform::GUID guid = Guid(77);
        // All cases share one GUID, so the entry of the case before has to go first.
        RegDeleteSectionKey("SPID", platform::GuidToText(guid));
        c.fnPrepare(guid);
        // Captures anew, because the trace is compared whole below and must hold nothing but this
        // record's line.
        CaptureTrace();
        CSpaceRecord space(Symbols.Add("somewhere"), guid);
        space.m_bOwnerPresent = true;
        EXPECT_EQ(space.m_nRights, 0u);
        EXPECT_EQ(space.m_nEntryMode, kSpaceModeClosed);
        // The 7 is the record's own default. Flags of 0x810 would have given 0, so it also shows
        // that they were not applied.
        EXPECT_EQ(space.m_nMaxVisitors, 7);
        // The file case has this very password stored, yet without a usable entry even the right
        // password is refused.
        EXPECT_FALSE(space.PasswordMatches(kPassword));
        EXPECT_EQ(Trace(), "F QuerySpaceData in CSpaceRecord\n");
    }
    EXPECT_TRUE(Sound().empty());
}

TEST_F(SpaceManTest, TheRecordsDefaultsBeforeItsFlags) {
    const std::string strPath = WriteRecord(Guid(1), 0x1);
    CSpaceRecord space(Symbols.Add(strPath.c_str()), Guid(1));
    EXPECT_EQ(space.m_guid, Guid(1));
    EXPECT_FALSE(space.m_bRemote);
    EXPECT_EQ(space.m_nRefCount, 0);
    EXPECT_FALSE(space.m_bChanged || space.m_bIncarnated || space.m_bOwnerPresent ||
                 space.m_bHoles || space.m_bSpecialPaints);
    // The light values are compared by their bits, which allows no rounding difference at all.
    EXPECT_EQ(std::bit_cast<uint32_t>(space.m_light[0]), 0xBE48293Au);
    EXPECT_EQ(std::bit_cast<uint32_t>(space.m_light[1]), 0xBF691ED4u);
    EXPECT_EQ(std::bit_cast<uint32_t>(space.m_light[2]), 0x3EBA680Fu);
    EXPECT_EQ(space.m_lightValues, (std::array<int32_t, 3>{-1, -1, 3}));
    // A name atom of 0 makes a record remote; one with a path atom, like the record above, is
    // local.
    CSpaceRecord remote(0, Guid(1));
    EXPECT_TRUE(remote.m_bRemote);
}

// Voice and video follow their bits only while the owner is in the space; visitors hear of every
// new rights word.
TEST_F(SpaceManTest, SetAccessFlagsSwitchesVoiceAndVideoForThePresentOwner) {
    const std::string strPath = WriteRecord(Guid(2), 0x1);
    CSpaceRecord space(Symbols.Add(strPath.c_str()), Guid(2));
    // Empties the peer recorder, so that the check below sees just what SetAccessFlags sends.
    m_peer->m_rec.TakeCalls();
    // Both the voice bit 0x10 and the video bit 0x800 are set here, so only the missing owner
    // keeps the sound port quiet.
    space.SetAccessFlags(0x810);
    EXPECT_TRUE(Sound().empty()) << "the owner is not here";
    EXPECT_TRUE(m_peer->m_rec.TakeCalls().empty()) << "nobody to tell";

    // Clears the rights while the owner is still away. Otherwise the voice bit would already be
    // set when the first step turns it on, and no VoiceStart would follow.
    space.SetAccessFlags(0x1);
    space.m_bOwnerPresent = true;
    // The steps build on each other, and only a bit that changes causes a call. From 0x810 to
    // 0x830 voice and video both stay on, so nothing is called; from 0x830 to 0x20 both bits drop,
    // so both stop.
    struct Step {
        uint32_t nFlags;
        std::vector<std::string> calls;
    };
    for (const Step& step : std::initializer_list<Step>{
             {0x10, {"VoiceStart 1"}},
             {0x810, {"VideoStart"}},
             {0x830, {}},
             {0x20, {"VoiceStop 1", "VideoStop"}},
             {0x800, {"VideoStart"}},
             {0x10, {"VoiceStart 1", "VideoStop"}},
             {0x0, {"VoiceStop 1"}},
         }) {
        SCOPED_TRACE(step.nFlags);
        space.SetAccessFlags(step.nFlags);
        EXPECT_EQ(Sound(), step.calls);
        EXPECT_EQ(space.m_nRights, step.nFlags & kSpaceRightsMask);
    }

    auto pFirst = std::make_shared<CVisSockRecorder>(5, 0x0A000001);
    auto pSecond = std::make_shared<CVisSockRecorder>(6, 0x0A000002);
    space.m_visitors = {pFirst, pSecond};
    // Of 0x80001234 the mask 0x1FF0 leaves 0x1230. Visitors are sent the rights alone, without the
    // closed bit or the low entry bits.
    space.SetAccessFlags(0x80001234u);
    for (const auto& pSock : {pFirst, pSecond}) {
        ASSERT_EQ(pSock->m_sent.size(), 1u);
        const std::vector<uint8_t>& msg = pSock->m_sent[0];
        // The 18 bytes are the 14 of the faked header followed by the rights as four bytes, lowest
        // first.
        ASSERT_EQ(msg.size(), 18u);
        EXPECT_EQ(msg[8] | msg[9] << 8, MG_SETRIGHTS);
        EXPECT_EQ(msg[14] | msg[15] << 8 | msg[16] << 16 | msg[17] << 24, 0x1230);
    }
}

// ---- validity, handles and the current space ----

TEST_F(SpaceManTest, ValidityFollowsTheReferenceCountAndTheManager) {
    const std::string strPath = WriteRecord(Guid(3), 0x1);
    CSpaceRecord* pSpace = Open(Guid(3), strPath);
    // Counts from -64 to 64 are valid, both ends included. The handle lookup and the port have to
    // agree with IsValidSpace on each side of both limits.
    for (auto [nCount, bValid] : std::initializer_list<std::pair<int32_t, bool>>{
             {-65, false}, {-64, true}, {0, true}, {64, true}, {65, false}}) {
        SCOPED_TRACE(nCount);
        pSpace->m_nRefCount = nCount;
        EXPECT_EQ(IsValidSpace(pSpace), bValid);
        EXPECT_EQ(SpaceOfHandle(pSpace->Handle()) == pSpace, bValid);
        EXPECT_EQ(SpacesPort()->IsValidSpace(pSpace), bValid);
    }
    pSpace->m_nRefCount = 1;
    // A record the manager does not hold is no space, even a well-formed one.
    CSpaceRecord loose(Symbols.Add(strPath.c_str()), Guid(3));
    // The loose record has the same atom and GUID as the held one and a count of 0, which is in
    // range. It is refused because validity goes by the record itself being in the manager, not by
    // its name.
    EXPECT_FALSE(IsValidSpace(&loose));
    EXPECT_FALSE(IsValidSpace(nullptr));
}

TEST_F(SpaceManTest, SpaceHandlesRefuseFreedForgedAndForeignNumbers) {
    const std::string strPath = WriteRecord(Guid(4), 0x1);
    CSpaceRecord* pSpace = Open(Guid(4), strPath);
    const int32_t nHandle = pSpace->Handle();
    // Real handles are above zero, which leaves 0 and -1 free to stand for the current and the
    // visited space.
    ASSERT_GT(nHandle, 0);
    EXPECT_EQ(SpaceOfHandle(nHandle), pSpace);
    // A live handle of another class: the number is in the table, so the lookup has to check the
    // class too and not just whether the number exists.
    const uint32_t nThing = platform::HandleTable().Add(kAtomThing, std::make_shared<int>(1));
    // The -2 lies just past the special numbers 0 and -1 and must not be taken for either.
    for (int32_t nOther : {int32_t(nThing), nHandle + 1, 12345, 0x7FFFFFFF, -2}) {
        SCOPED_TRACE(nOther);
        EXPECT_EQ(SpaceOfHandle(nOther), nullptr);
    }
    platform::HandleTable().Free(nThing);
    ASSERT_TRUE(TheSpaceMan()->DeleteSpace(pSpace->m_nNameAtom));
    EXPECT_EQ(SpaceOfHandle(nHandle), nullptr);
    // A class of 0 means the table no longer knows the number, so deleting the record also gave
    // its handle back.
    EXPECT_EQ(platform::HandleTable().ClassOf(uint32_t(nHandle)), 0u);
}

TEST_F(SpaceManTest, TheCurrentSpaceIsTheSceneRecordOrWhileVisitingTheRemoteOne) {
    EXPECT_EQ(MarkCurrentSpaceChanged(), nullptr);
    EXPECT_EQ(SpaceOfHandle(0), nullptr);
    EXPECT_EQ(SpaceOfHandle(-1), nullptr);

    const std::string strPath = WriteRecord(Guid(5), 0x1);
    CSpaceRecord* pOwn = Open(Guid(5), strPath);
    CSceneLocation& loc = SceneLocation();
    loc.pCurrentSpace = pOwn;
    EXPECT_EQ(MarkCurrentSpaceChanged(), pOwn);
    EXPECT_TRUE(pOwn->m_bChanged);
    EXPECT_EQ(SpaceOfHandle(0), pOwn);
    EXPECT_EQ(SpacesPort()->CurrentSpace(), pOwn);
    EXPECT_EQ(SpacesPort()->VisitedSpace(), nullptr);

    // Cleared so that the next marking shows which record was touched: while visiting it must be
    // the remote one and not this one.
    pOwn->m_bChanged = false;
    CSpaceRecord* pRemote = SpacesPort()->OpenRemoteSpace(Guid(6));
    ASSERT_NE(pRemote, nullptr);
    EXPECT_TRUE(pRemote->m_bRemote);
    loc.pCurrentSpace = pRemote;
    loc.bVisiting = true;
    EXPECT_EQ(MarkCurrentSpaceChanged(), pRemote);
    EXPECT_TRUE(pRemote->m_bChanged);
    EXPECT_FALSE(pOwn->m_bChanged);
    // While visiting, -1 names the remote record. CurrentSpace gives null then, although the scene
    // location does hold a pointer, because that pointer is the visited space.
    EXPECT_EQ(SpaceOfHandle(-1), pRemote);
    EXPECT_EQ(SpacesPort()->VisitedSpace(), pRemote);
    EXPECT_EQ(SpacesPort()->CurrentSpace(), nullptr);

    // A current record that is gone marks nothing.
    SpacesPort()->DeleteVisitedSpace();
    // The test does not reset the scene location after the deletion, so the marking must not rely
    // on that pointer without asking whether the record still exists.
    EXPECT_EQ(MarkCurrentSpaceChanged(), nullptr);
    loc.bVisiting = false;
    loc.pCurrentSpace = pOwn;
    // One above the highest valid count. The manager still holds the record, but it is no longer a
    // valid space, so it must not be marked.
    pOwn->m_nRefCount = 65;
    EXPECT_EQ(MarkCurrentSpaceChanged(), nullptr);
    EXPECT_FALSE(pOwn->m_bChanged);
}

// ---- lookups, the emptying, the lock and the visitors ----

TEST_F(SpaceManTest, LookupsFindOpenSpacesButNeverTheRemoteOne) {
    CSpaceMan& man = *TheSpaceMan();
    CSpaceRecord* pA = Open(Guid(10), WriteRecord(Guid(10), 0x1, "a"));
    CSpaceRecord* pB = Open(Guid(11), WriteRecord(Guid(11), 0x1, "b"));
    // The second argument says whether the lookup adds a reference. With false the count stays 1,
    // with true it rises to 2, and a caller passing true then holds a reference of its own.
    EXPECT_EQ(man.FindSpace(pA->m_nNameAtom, false), pA);
    EXPECT_EQ(pA->m_nRefCount, 1);
    EXPECT_EQ(man.FindSpace(pA->m_nNameAtom, true), pA);
    EXPECT_EQ(pA->m_nRefCount, 2);
    EXPECT_EQ(man.FindSpace(Guid(11), true), pB);
    EXPECT_EQ(pB->m_nRefCount, 2);
    // FindSpaceRec finds by GUID and leaves the count as it is.
    EXPECT_EQ(man.FindSpaceRec(Guid(11)), pB);
    EXPECT_EQ(pB->m_nRefCount, 2);
    EXPECT_TRUE(man.IsSpaceOpen(Guid(10)));
    EXPECT_TRUE(SpacesPort()->IsSpaceLoaded(Guid(10)));
    EXPECT_EQ(SpacesPort()->FindSpace(Guid(10)), pA);
    EXPECT_EQ(man.FindSpace(uint32_t(Symbols.Add("never opened")), false), nullptr);

    // Opening the remote space answers -1, the same number by which SpaceOfHandle finds the
    // visited one.
    ASSERT_EQ(man.OpenRemoteSpace(Guid(12)), -1);
    EXPECT_EQ(man.FindSpace(Guid(12), false), nullptr);
    // Atom 0 is what marks a record as remote, so a search for 0 has to give nothing and not hand
    // out the visited space.
    EXPECT_EQ(man.FindSpace(0u, false), nullptr);
    EXPECT_FALSE(man.IsSpaceOpen(Guid(12)));
    // The list keeps the order in which the spaces were added and leaves out the remote one.
    EXPECT_EQ(man.Spaces(), (std::vector<CSpaceRecord*>{pA, pB}));
}

TEST_F(SpaceManTest, EmptyingDeletesEveryRecordFreesTheLockAndClearsTheCurrentSpace) {
    CSpaceMan& man = *TheSpaceMan();
    CSpaceRecord* pA = Open(Guid(20), WriteRecord(Guid(20), 0x1));
    const int32_t nHandle = pA->Handle();
    auto pSock = std::make_shared<CVisSockRecorder>(9, 0x0A000009);
    pA->m_visitors.push_back(pSock);
    ASSERT_EQ(man.OpenRemoteSpace(Guid(21)), -1);
    SceneLocation().pCurrentSpace = pA;
    SceneLocation().nCurrentPathAtom = pA->m_nNameAtom;
    // Taken twice, so the emptying has to release every level and not just one.
    man.LockBusy();
    man.LockBusy();

    SpacesPort()->ReleaseAllSpaces();
    EXPECT_TRUE(man.Spaces().empty());
    EXPECT_EQ(man.RemoteSpace(), nullptr);
    EXPECT_EQ(SpaceOfHandle(nHandle), nullptr);
    // A count of 1 means that the test's own pointer is the last one left.
    EXPECT_EQ(pSock.use_count(), 1) << "the record let go of its visitor";
    EXPECT_EQ(SceneLocation().pCurrentSpace, nullptr);
    EXPECT_EQ(SceneLocation().nCurrentPathAtom, 0u);
    std::atomic<bool> bTaken{false};
    // The lock lets its holder in again, so a try on this thread would prove nothing. Another
    // thread can take it only if it is really free, and that thread must also be the one to
    // release it.
    std::thread([&] {
        bTaken = man.TryLockBusy();
        if (bTaken) man.UnlockBusy();
    }).join();
    EXPECT_TRUE(bTaken);
    // The remote space went with the emptying, so there is nothing left to close.
    EXPECT_EQ(man.CloseRemoteSpace(), 0);
}

TEST_F(SpaceManTest, TheBusyLockIsReEntrantForItsHolderOnly) {
    CSpaceMan& man = *TheSpaceMan();
    // Tries the lock from a second thread and gives it back at once. The join comes before the
    // result is read, so a plain bool is enough here.
    auto OtherThreadTakes = [&man] {
        bool bTaken = false;
        std::thread([&] {
            bTaken = man.TryLockBusy();
            if (bTaken) man.UnlockBusy();
        }).join();
        return bTaken;
    };
    // The port takes the lock and the helper tries it through the manager, which shows that both
    // use the same one. Two takes need two releases before another thread gets in.
    ASSERT_TRUE(SpacesPort()->TryLockBusy());
    ASSERT_TRUE(SpacesPort()->TryLockBusy());
    EXPECT_FALSE(OtherThreadTakes());
    SpacesPort()->UnlockBusy();
    EXPECT_FALSE(OtherThreadTakes()) << "held once more";
    SpacesPort()->UnlockBusy();
    EXPECT_TRUE(OtherThreadTakes());
}

TEST_F(SpaceManTest, VisitorsAreRegisteredWithHandlesAndWalkedInOrder) {
    CSpaceMan& man = *TheSpaceMan();
    // The last argument is the local address, and 0 means there is none yet. FirstLocalAddress
    // passes over such a visitor, so it answers with the address of the second one.
    auto pFirst = std::make_shared<CVisSockRecorder>(30, 0x0A000001, 0);
    auto pSecond = std::make_shared<CVisSockRecorder>(31, 0x0A000002, 0xC0A80002);
    auto pThird = std::make_shared<CVisSockRecorder>(32, 0x0A000003, 0xC0A80003);
    EXPECT_EQ(man.FirstLocalAddress(), 0u);
    for (const auto& p : {pFirst, pSecond, pThird}) ASSERT_TRUE(man.RegisterVisitor(p));
    // The address differs but socket 31 is already there: registered visitors are told apart by
    // their socket.
    EXPECT_FALSE(man.RegisterVisitor(std::make_shared<CVisSockRecorder>(31, 0x0A000004)))
        << "a socket is registered once";
    std::vector<int64_t> order;
    man.ForEachVisitor([&order](CVisSockBase& sock) {
        // Returning true lets the walk go on to the next visitor.
        order.push_back(sock.m_nSocket);
        return true;
    });
    EXPECT_EQ(order, (std::vector<int64_t>{30, 31, 32}));
    EXPECT_EQ(man.FirstLocalAddress(), 0xC0A80002u);
    EXPECT_EQ(man.FindVisitorBySocket(32), pThird);

    const uint32_t nHandle = pSecond->Handle();
    ASSERT_NE(nHandle, 0u);
    EXPECT_EQ(platform::HandleTable().Get<CVisSockBase>(nHandle, kAtomVissock).get(),
              pSecond.get());
    // The handle belongs to the visitor class, so asking for it as a space handle gives nothing.
    EXPECT_EQ(platform::HandleTable().GetObject(nHandle, kSpaceHandleClass), nullptr);
    ASSERT_TRUE(man.UnregisterVisitor(31));
    EXPECT_EQ(platform::HandleTable().GetObject(nHandle, kAtomVissock), nullptr);
    // Unregistering also resets the number kept in the connection, so that it cannot hand out a
    // handle the table has freed.
    EXPECT_EQ(pSecond->Handle(), 0u);
    EXPECT_EQ(man.FirstLocalAddress(), 0xC0A80003u);
    EXPECT_FALSE(man.UnregisterVisitor(31));

    // The manager's end frees the handles of the connections still registered.
    const uint32_t nThird = pThird->Handle();
    SpaceManExit();
    EXPECT_EQ(platform::HandleTable().GetObject(nThird, kAtomVissock), nullptr);
    EXPECT_EQ(pThird.use_count(), 1);
    // Started again so that TearDown finds the manager running as SetUp left it.
    ASSERT_EQ(SpaceManInit(), 1);
}

TEST_F(SpaceManTest, TheSpaceTickCountsDownAndReloads) {
    // The manager is ended, the settings are written and it is started again, because it takes up
    // the tick values when it starts.
    SpaceManExit();
    RegPutString("Settings", "SpaceTickTimer", "120");
    // The 300x is read as 300: the number at the front counts and the text after it is dropped.
    RegPutString("Settings", "SpaceTickIntv", "300x");
    ASSERT_EQ(SpaceManInit(), 1);
    EXPECT_EQ(SpaceTickCountdown(), 120);
    // Of 120, 20 are left, so no tick is due. The next 40 go past zero, which reports the tick and
    // reloads the full 300; the 20 too many are not carried over.
    EXPECT_FALSE(CountDownSpaceTick(100));
    EXPECT_TRUE(CountDownSpaceTick(40));
    EXPECT_EQ(SpaceTickCountdown(), 300);
    SetSendQueuePaused(true);
    // While sending is paused the countdown stands still: these 300 would otherwise have used it
    // up.
    EXPECT_FALSE(CountDownSpaceTick(300));
    EXPECT_EQ(SpaceTickCountdown(), 300);
    SetSendQueuePaused(false);
    EXPECT_EQ(FurnCreateRoutine(), nullptr) << "no routine table, no routine";
}

// ---- the spaces list ----

TEST_F(SpaceManTest, ReadSpaceKeyNeedsAPermittedFolder) {
    const platform::GUID guid = Guid(40);
    const std::string strPath = WriteRecord(guid, 0x10008);
    std::optional<CSpaceKeyRecord> record = SpacesPort()->ReadSpaceKey(guid);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_strPath, strPath);
    EXPECT_EQ(record->m_strName, "Hall space");
    EXPECT_EQ(record->m_strBrom, "AmbHall2");
    EXPECT_EQ(record->m_strPassword, kPassword);
    EXPECT_EQ(record->m_strComment, "a comment");
    EXPECT_EQ(record->m_nFlags, 0x10008u);
    // FROM is stored as AmbHall, but ReadSpaceKey leaves this field empty. Whoever needs it has to
    // read it by GetSpaceFromRoom or from the registry.
    EXPECT_TRUE(record->m_strFrom.empty());

    std::ofstream(m_base.Path() / "file") << "x";
    // Refused are a file, a missing folder, a folder outside the base, a relative name that does
    // not exist and an empty path. The one with two ".." begins with the base folder but climbs
    // above it, so comparing the beginning of the text is not enough.
    for (const std::string& strBad :
         {ProgramFolder() + "file", ProgramFolder() + "missing\\", std::string("/tmp/"),
          ProgramFolder() + "space\\..\\..\\", std::string("x"), std::string()}) {
        SCOPED_TRACE(strBad);
        RegPutStringKey(SpaceKey(guid), "PATH", strBad);
        EXPECT_FALSE(SpacesPort()->ReadSpaceKey(guid));
        EXPECT_EQ(SpacesPort()->GetSpaceNameByGuid(guid), "Hall space") << "NAME is there";
    }
    // A relative folder lies below the base folder.
    RegPutStringKey(SpaceKey(guid), "PATH", "SPACE\\");
    // The entry says SPACE while the folder on disk is called space, so the check also finds a
    // folder whose case differs.
    EXPECT_TRUE(SpacesPort()->ReadSpaceKey(guid));
}

TEST_F(SpaceManTest, TextsAreReadAtTheirSizes) {
    const platform::GUID guid = Guid(41);
    WriteRecord(guid, 0x1);
    const std::string strLong(40, 'p');
    RegPutStringKey(SpaceKey(guid), "PASSWORD", strLong);
    RegPutStringKey(SpaceKey(guid), "NAME", std::string(70, 'n'));
    std::optional<CSpaceKeyRecord> record = ReadSpaceKey(guid);
    ASSERT_TRUE(record);
    // A password is read up to 31 characters and a name up to 64; what is longer in the registry
    // is cut without an error.
    EXPECT_EQ(record->m_strPassword, strLong.substr(0, 31));
    EXPECT_EQ(record->m_strName, std::string(64, 'n'));
    EXPECT_EQ(GetSpaceNameByGuid(guid), std::string(64, 'n'));
    EXPECT_EQ(GetSpaceNameByGuid(Guid(999)), "");
    // The atom says hall, yet the name comes from the entry: GetRegName goes by the GUID.
    CSpaceRecord space(Symbols.Add("hall"), guid);
    EXPECT_EQ(space.GetRegName(), std::string(64, 'n'));
}

TEST_F(SpaceManTest, PasswordsAreComparedWithoutHandingThemOut) {
    const platform::GUID guid = Guid(42);
    const std::string strPath = WriteRecord(guid, 0x8);
    const std::string str31(31, 'k');
    struct Case {
        std::string strStored;
        std::string strGiven;
        bool bMatch;
    };
    // The stored password is cut to 31 characters when read, but the given one is not. With 32
    // stored, giving the same 32 therefore fails, while giving the first 31 matches. Case counts,
    // and an empty stored password matches an empty given one.
    for (const Case& c : std::initializer_list<Case>{
             {kPassword, kPassword, true},
             {kPassword, "sesame-0123", false},
             {kPassword, "", false},
             {"", "", true},
             {str31, str31, true},
             {str31, str31 + "k", false},
             {str31 + "k", str31 + "k", false},
             {str31 + "k", str31, true},
         }) {
        SCOPED_TRACE(c.strGiven);
        RegPutStringKey(SpaceKey(guid), "PASSWORD", c.strStored);
        EXPECT_EQ(CheckSpacePassword(guid, c.strGiven), c.bMatch);
        CSpaceRecord space(Symbols.Add(strPath.c_str()), guid);
        // The open record and the check by GUID have to give the same answer, since a password can
        // be tested by either.
        EXPECT_EQ(space.PasswordMatches(c.strGiven), c.bMatch);
    }
}

TEST_F(SpaceManTest, NoLogLineHoldsThePassword) {
    const platform::GUID guid = Guid(43);
    const std::string strPath = WriteRecord(guid, 0x8);
    // The space is opened so that the key update below also runs through the open record. The
    // calls that follow are those that write, read or compare a password, successes and failures
    // mixed.
    CSpaceRecord* pSpace = Open(guid, strPath);
    CSpaceKeyValues values;
    values.m_strPassword = kPassword;
    values.m_nFlags = 0x8;
    EXPECT_TRUE(UpdateSpaceKey(guid, values));
    EXPECT_TRUE(ReadSpaceKey(guid));
    EXPECT_FALSE(CheckSpacePassword(guid, "wrong"));
    EXPECT_TRUE(CheckSpacePassword(guid, kPassword));
    pSpace->SetAccessFlags(0x80000008u);
    std::string strNewPath;
    EXPECT_TRUE(
        CSpaceMan::WriteSpaceKey(Guid(44), "Other", 0x8, "AmbHall", kPassword, "c", strNewPath));
    // A refused PATH makes the next record log a failure, which gives the trace a line that is
    // sure to be there.
    RegPutStringKey(SpaceKey(guid), "PATH", "/etc/");
    CSpaceRecord failing(Symbols.Add("x"), guid);
    EXPECT_TRUE(CSpaceMan::RemoveSpace(Guid(44)));
    TheSpaceMan()->Empty();
    const std::string strTrace = Trace();
    // Without this check an empty trace would pass the search below and prove nothing.
    EXPECT_NE(strTrace.find("F QuerySpaceData"), std::string::npos) << "the log is read";
    EXPECT_EQ(strTrace.find(kPassword), std::string::npos) << strTrace;
    EXPECT_EQ(NetLog().find(kPassword), std::string::npos);
}

TEST_F(SpaceManTest, WriteSpaceKeyMakesTheNextNumberedFolder) {
    // With 0 and 1 taken, the next free number is 2.
    for (const char* pszTaken : {"0", "1"}) fs::create_directories(m_base.Path() / pszTaken);
    std::string strPath;
    ASSERT_TRUE(CSpaceMan::WriteSpaceKey(Guid(50), "New", 0x10001, "AmbHall", std::nullopt,
                                         std::nullopt, strPath));
    EXPECT_EQ(strPath, ProgramFolder() + "2\\");
    EXPECT_TRUE(fs::is_directory(m_base.Path() / "2"));
    EXPECT_EQ(RegGetStringKey(SpaceKey(Guid(50)), "PATH"), strPath);
    EXPECT_EQ(RegGetStringKey(SpaceKey(Guid(50)), "FROM"), "AmbHall");
    // One room is given, and it goes into both FROM and BROM.
    EXPECT_EQ(RegGetStringKey(SpaceKey(Guid(50)), "BROM"), "AmbHall");
    // The default "none" tells a missing value from an empty one: a password that is not given is
    // still written, as an empty text.
    EXPECT_EQ(RegGetStringKey(SpaceKey(Guid(50)), "PASSWORD", "none"), "");
    EXPECT_EQ(RegGetStringKey(SpaceKey(Guid(50)), "COMMENT", "none"), "");
    EXPECT_TRUE(CSpaceMan::SpaceKeyExists(Guid(50)));
    EXPECT_FALSE(CSpaceMan::SpaceKeyExists(Guid(51)));
    EXPECT_EQ(CSpaceMan::GetSpacePath(Guid(50)), strPath);
    EXPECT_EQ(CSpaceMan::GetSpacePath(Guid(51)), std::nullopt);

    // A file of the next number is no free folder either; the port writes the same way.
    std::ofstream(m_base.Path() / "3") << "x";
    ASSERT_TRUE(SpacesPort()->WriteSpaceKey(Guid(51), "Port", 0x1, "AmbEntry"));
    EXPECT_EQ(RegGetStringKey(SpaceKey(Guid(51)), "PATH"), ProgramFolder() + "4\\");

    // Both name and room are required. They are checked before anything is made, so neither an
    // entry nor the folder 5, which would be next, is left behind.
    for (auto [pszName, pszRoom] : std::initializer_list<std::pair<const char*, const char*>>{
             {"", "AmbHall"}, {"Name", ""}}) {
        std::string strNone;
        EXPECT_FALSE(CSpaceMan::WriteSpaceKey(Guid(52), pszName, 1, pszRoom, std::nullopt,
                                              std::nullopt, strNone));
    }
    EXPECT_FALSE(CSpaceMan::SpaceKeyExists(Guid(52)));
    EXPECT_FALSE(fs::exists(m_base.Path() / "5"));
}

// When every number is taken there is no folder to give: two spaces never share one.
TEST_F(SpaceManTest, TwoSpacesNeverShareANumberedFolder) {
    const std::string strFolder = ProgramFolder() + "few\\";
    fs::create_directories(m_base.Path() / "few");
    // Only the plain numbers count: 00 and x1 block neither 0 nor 1. With the file called 1, the
    // numbers 0 to 2 are all taken, so a limit of 3 fails and a limit of 4 gives 3.
    for (const char* pszName : {"0", "2", "00", "x1"})
        fs::create_directories(m_base.Path() / "few" / pszName);
    std::ofstream(m_base.Path() / "few" / "1") << "a file blocks its number";
    std::string strPath = "unchanged";
    EXPECT_FALSE(MakeNumberedFolder(strFolder, 3, strPath));
    // On failure the caller's path keeps its old value, so the result has to be checked before the
    // path is used.
    EXPECT_EQ(strPath, "unchanged");
    ASSERT_TRUE(MakeNumberedFolder(strFolder, 4, strPath));
    EXPECT_EQ(strPath, strFolder + "3\\");
    EXPECT_TRUE(fs::is_directory(m_base.Path() / "few" / "3"));
    EXPECT_FALSE(MakeNumberedFolder(strFolder, 4, strPath));
    EXPECT_EQ(kSpaceFolderNumbers, 60000);
}

TEST_F(SpaceManTest, TheEntrySpaceIsNeverRemoved) {
    const platform::GUID entry = EntrySpaceGuid();
    EXPECT_EQ(platform::GuidToText(entry), kEntrySpaceGuidText);
    // The entry is complete and its folder exists, so the removal can be refused for nothing but
    // its GUID.
    const std::string strPath = WriteRecord(entry, 0x1, "entry");
    std::ofstream(m_base.Path() / "entry" / "thing.txt") << "x";
    EXPECT_FALSE(SpacesPort()->RemoveSpace(entry));
    EXPECT_TRUE(CSpaceMan::SpaceKeyExists(entry));
    EXPECT_EQ(RegGetStringKey(SpaceKey(entry), "PATH"), strPath);
    EXPECT_TRUE(fs::exists(m_base.Path() / "entry" / "thing.txt"));
}

TEST_F(SpaceManTest, RemoveSpaceDeletesFilesRecordFileFolderAndEntry) {
    const platform::GUID guid = Guid(60);
    const std::string strPath = WriteRecord(guid, 0x1, "gone");
    std::ofstream(m_base.Path() / "gone" / "a.jpg") << "x";
    std::ofstream(m_base.Path() / "gone" / "b.txt") << "y";
    // The agency keeps a record file for the space at a path of its own, so it has to be deleted
    // as well as the folder.
    const fs::path recordFile = platform::HostPath(TheAgency()->GetSpaceRecordPath(strPath));
    fs::create_directories(recordFile.parent_path());
    std::ofstream(recordFile) << "L:1";
    // A key below the entry, which has to go with it.
    RegPutStringKey(SpaceKey(guid) + "\\WPOS", "X", "1");

    ASSERT_TRUE(SpacesPort()->RemoveSpace(guid));
    EXPECT_FALSE(fs::exists(m_base.Path() / "gone"));
    EXPECT_FALSE(fs::exists(recordFile));
    EXPECT_FALSE(CSpaceMan::SpaceKeyExists(guid));
    EXPECT_FALSE(SpacesPort()->RemoveSpace(guid)) << "nothing left";

    // A PATH the guard refuses deletes nothing.
    RegPutStringKey(SpaceKey(guid), "PATH", "/tmp/");
    CaptureTrace();
    EXPECT_FALSE(SpacesPort()->RemoveSpaceContents(guid));
    // The refused path is named in the log, and the call fails without deleting anything.
    EXPECT_EQ(Trace(), "F RemCont /tmp/\n");
    EXPECT_TRUE(fs::exists("/tmp"));
}

// The user's default spaces share one folder: removing one must not take the others' files.
TEST_F(SpaceManTest, RemovingASpaceKeepsTheFilesOfASpaceSharingItsFolder) {
    const std::string strPath = WriteRecord(Guid(61), 0x1, "shared");
    WriteRecord(Guid(62), 0x1, "shared");
    std::ofstream(m_base.Path() / "shared" / "kept.jpg") << "x";
    std::vector<fs::path> recordFiles;
    for (uint32_t n : {61u, 62u}) {
        // The record files are named by GUID, so each space has its own even though the folder is
        // shared. Removing one space may delete its own record file but not the shared folder or
        // the other's file.
        recordFiles.push_back(platform::HostPath(
            TheAgency()->MakeItemPath(kAgencyUser, platform::GuidToText(Guid(n)), kAgencySPC)));
        fs::create_directories(recordFiles.back().parent_path());
        std::ofstream(recordFiles.back()) << "L:1";
    }
    ASSERT_TRUE(SpacesPort()->RemoveSpace(Guid(61)));
    EXPECT_FALSE(CSpaceMan::SpaceKeyExists(Guid(61)));
    EXPECT_FALSE(fs::exists(recordFiles[0]));
    EXPECT_TRUE(fs::exists(recordFiles[1]));
    EXPECT_TRUE(fs::exists(m_base.Path() / "shared" / "kept.jpg"));
    EXPECT_TRUE(SpacesPort()->ReadSpaceKey(Guid(62)));
    EXPECT_EQ(SpacesPort()->GetSpacePathByGuid(Guid(62)), strPath);
}

TEST_F(SpaceManTest, UpdateSpaceKeyWritesWhatIsGivenAndReachesTheOpenSpace) {
    const platform::GUID guid = Guid(70);
    const std::string strPath = WriteRecord(guid, 0x1);
    CSpaceRecord* pSpace = Open(guid, strPath);
    // With the owner present, a new video bit in the key also has to start the video.
    pSpace->m_bOwnerPresent = true;
    // Values that are not set stay as they are in the entry, so this update touches FLAGS alone.
    CSpaceKeyValues flagsOnly;
    // Bit 31 closes the space and 0x800 is the video bit. Both reach the open record, not just the
    // registry.
    flagsOnly.m_nFlags = 0x80000800u;
    ASSERT_TRUE(SpacesPort()->WriteSpaceRecordValues(guid, flagsOnly));
    EXPECT_EQ(pSpace->m_nRights, 0x800u);
    EXPECT_EQ(pSpace->m_nEntryMode, kSpaceModeClosed);
    EXPECT_EQ(Sound(), (std::vector<std::string>{"VideoStart"}));
    std::optional<CSpaceKeyRecord> record = ReadSpaceKey(guid);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_nFlags, 0x80000800u);
    EXPECT_EQ(record->m_strName, "Hall space");
    EXPECT_EQ(record->m_strPassword, kPassword);
    EXPECT_EQ(record->m_strComment, "a comment");
    EXPECT_EQ(RegGetStringKey(SpaceKey(guid), "FROM"), "AmbHall");
    EXPECT_EQ(record->m_strBrom, "AmbHall2");

    CSpaceKeyValues all;
    all.m_strName = "Renamed";
    all.m_strRoom = "AmbNew";
    // An empty text is a value that is given and clears the password, unlike an unset one, which
    // left it alone above.
    all.m_strPassword = "";
    all.m_strComment = "new";
    all.m_nFlags = 0x1;
    ASSERT_TRUE(UpdateSpaceKey(guid, all));
    record = ReadSpaceKey(guid);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_strName, "Renamed");
    EXPECT_EQ(record->m_strBrom, "AmbNew");
    // The single room of an update is written to both FROM and BROM, as it is for a new entry.
    EXPECT_EQ(RegGetStringKey(SpaceKey(guid), "FROM"), "AmbNew");
    EXPECT_EQ(record->m_strPassword, "");
    EXPECT_EQ(record->m_strPath, strPath);
    EXPECT_EQ(pSpace->m_nEntryMode, kSpaceModeOpen);

    // The record's own state written back alone.
    pSpace->m_nEntryMode = kSpaceModeAsk;
    pSpace->m_nMaxVisitors = 12;
    ASSERT_TRUE(SetSpaceFlagsFromRecord(*pSpace));
    uint32_t nFlags = 0;
    ASSERT_TRUE(RegGetValueKey(SpaceKey(guid), "FLAGS", nFlags));
    // The maximum of 12 goes to bit 16 as 0xC0000, joined by the ask bits and the rights the
    // record holds. The port builds the same word from the record as was written.
    EXPECT_EQ(nFlags, 12u << 16 | kSpaceAskOwner | (pSpace->m_nRights));
    EXPECT_EQ(SpacesPort()->SpaceAccessFlags(pSpace), nFlags);
}

TEST_F(SpaceManTest, PathsAreFoundWithoutRegardToCase) {
    const std::string strPath = WriteRecord(Guid(80), 0x1, "Mixed");
    // A second entry, so that the search has to pick the right one and not just any.
    WriteRecord(Guid(81), 0x1, "other");
    struct Case {
        std::string strAsked;
        bool bFound;
    };
    // Case does not matter but the rest of the text does: mixed without its closing backslash is
    // not found.
    for (const Case& c : std::initializer_list<Case>{
             {strPath, true},
             {ProgramFolder() + "MIXED\\", true},
             {ProgramFolder() + "mixed\\", true},
             {ProgramFolder() + "mixed", false},
             {"", false},
         }) {
        SCOPED_TRACE(c.strAsked);
        platform::GUID guid;
        EXPECT_EQ(FindSpaceByPath(c.strAsked, guid), c.bFound);
        if (c.bFound) {
            EXPECT_EQ(guid, Guid(80));
        }
        // The old text shows that a failed search empties the result and does not leave it
        // standing.
        std::string strText = "stale";
        EXPECT_EQ(CSpaceMan::GetSpaceAssoc(c.strAsked, strText), c.bFound);
        EXPECT_EQ(strText, c.bFound ? platform::GuidToText(Guid(80)) : "");
        EXPECT_EQ(SpacesPort()->SpaceGuidText(c.strAsked), strText);
    }
    EXPECT_EQ(CSpaceMan::SetSpaceAssoc(strPath, "AmbHall"), 0);
    // A key in lower case is read as the GUID it names.
    RegPutStringKey(RegBasePath() + "\\SPID\\" + "{000000ff-0000-0000-0000-000000000000}", "PATH",
                    ProgramFolder() + "lower\\");
    platform::GUID guid;
    ASSERT_TRUE(FindSpaceByPath(ProgramFolder() + "LOWER\\", guid));
    EXPECT_EQ(guid, Guid(0xFF));
}

// A list whose key cannot be made is reported as the module's error 111 and finds nothing.
TEST_F(SpaceManTest, AListThatCannotBeOpenedIsReported) {
    WriteRecord(Guid(85), 0x1, "listed");
    // Copied into a string at once, because the pointer from getenv may no longer hold after
    // setenv. The variable has to be set already, as a null pointer cannot become a string.
    const std::string strSaved = getenv("TESSARAND_CONFIG");
    // A plain file where the settings path needs a folder, so nothing can be made below it.
    std::ofstream(m_base.Path() / "not-a-folder") << "x";
    setenv("TESSARAND_CONFIG", (m_base.Path() / "not-a-folder" / "cfg").c_str(), 1);
    // Closing makes the next access open the store anew at the changed place.
    platform::CloseRegistry();
    platform::GUID guid;
    const bool bFound = FindSpaceByPath(ProgramFolder() + "listed\\", guid);
    // Put back before any expectation, so that the checks below and TearDown work on the real
    // store again.
    setenv("TESSARAND_CONFIG", strSaved.c_str(), 1);
    platform::CloseRegistry();
    EXPECT_FALSE(bFound);
    EXPECT_NE(Trace().find("AppError qfspace.cpp "), std::string::npos) << Trace();
    EXPECT_NE(Trace().find(" 111\n"), std::string::npos);
    EXPECT_TRUE(FindSpaceByPath(ProgramFolder() + "listed\\", guid)) << "the list is back";
}

TEST_F(SpaceManTest, RoomsAndPathAtomsOfTheList) {
    const platform::GUID guid = Guid(90);
    const std::string strPath = WriteRecord(guid, 0x1);
    std::string strRoom;
    // True reads FROM and false reads BROM; the port reads BROM.
    EXPECT_TRUE(GetSpaceFromRoom(guid, strRoom, true));
    EXPECT_EQ(strRoom, "AmbHall");
    EXPECT_TRUE(SpacesPort()->GetSpaceFromRoom(guid, strRoom));
    EXPECT_EQ(strRoom, "AmbHall2");
    EXPECT_TRUE(SetSpaceFromRoom(guid, "", false));
    // An empty room is written without complaint but counts as none when read, so the reader
    // reports failure.
    EXPECT_FALSE(GetSpaceFromRoom(guid, strRoom, false));
    EXPECT_EQ(SpacesPort()->GetSpacePathByGuid(guid), strPath);
    const uint32_t nKept = GetSpacePathAtom(guid);
    EXPECT_EQ(nKept, Symbols.Find(strPath.c_str()));
    EXPECT_NE(nKept, 0u);

    // A PATH that names no folder is replaced by a new numbered one.
    RegPutStringKey(SpaceKey(guid), "PATH", ProgramFolder() + "vanished\\");
    // Asking for the atom can change the list: the new folder is 0, the first free number, and
    // PATH is rewritten to match the atom.
    const uint32_t nAtom = GetSpacePathAtom(guid);
    EXPECT_EQ(RegGetStringKey(SpaceKey(guid), "PATH"), ProgramFolder() + "0\\");
    EXPECT_EQ(std::string(Symbols.Text(nAtom)), ProgramFolder() + "0\\");
    EXPECT_EQ(SpacesPort()->GetSpacePathByGuid(Guid(91)), "");
}

TEST_F(SpaceManTest, SpaceOptionsKeepTheVisitHistoryBetweenOneAnd63) {
    struct Case {
        const char* pszValue;  // null: not set
        int32_t nExpected;
    };
    // Unset gives 20; anything else is held between 1 and 63. Text that is no number ends at the
    // lower limit, as 0 and -3 do.
    for (const Case& c : std::initializer_list<Case>{{nullptr, 20},
                                                     {"100", 63},
                                                     {"64", 63},
                                                     {"63", 63},
                                                     {"5", 5},
                                                     {"0", 1},
                                                     {"-3", 1},
                                                     {"junk", 1}}) {
        SCOPED_TRACE(c.pszValue ? c.pszValue : "unset");
        // The unset case has to delete the value, because an empty or left-over one would not test
        // the default.
        if (c.pszValue)
            RegPutString("Settings", "MaxNumVisit", c.pszValue);
        else
            RegDeleteValue("Settings", "MaxNumVisit");
        ASSERT_EQ(ReadSpaceOptions(), 1);
        EXPECT_EQ(SpaceOptions().m_nMaxNumVisit, c.nExpected);
    }
    // What applies when neither setting is stored: restoring is on, opening received files is off.
    EXPECT_TRUE(SpaceOptions().m_bRestoreOnVisitor);
    EXPECT_FALSE(SpaceOptions().m_bOpenXferedFile);
    RegPutString("Settings", "RestoreOnVisitor", "0");
    RegPutString("Settings", "OpenXferedFile", "1");
    RegPutString("Settings", "OpenXferedQBXFile", "1");
    SpacesPort()->ReadSpaceOptions();
    EXPECT_FALSE(SpaceOptions().m_bRestoreOnVisitor);
    EXPECT_TRUE(SpaceOptions().m_bOpenXferedFile);
    EXPECT_TRUE(SpaceOptions().m_bOpenXferedQBXFile);
    EXPECT_EQ(SpaceOptionsExit(), 1);
}

// The user module registers its default spaces with their shared folder; a record without
// folder gets a numbered one.
TEST_F(SpaceManTest, KeyRecordsKeepAGivenFolder) {
    CSpaceKeyRecord record;
    record.m_guid = Guid(100);
    record.m_strName = "Default";
    record.m_nFlags = 0x70001;
    record.m_strFrom = "AmbDefault";
    record.m_strBrom = "AmbDefault";
    // Neither USER_SPC nor bob exists yet, so writing the record has to make both levels.
    record.m_strPath = ProgramFolder() + "USER_SPC\\bob\\";
    ASSERT_TRUE(SpacesPort()->WriteSpaceKeyRecord(record));
    EXPECT_TRUE(fs::is_directory(m_base.Path() / "USER_SPC" / "bob"));
    std::optional<CSpaceKeyRecord> read = ReadSpaceKey(record.m_guid);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->m_strPath, record.m_strPath);
    EXPECT_EQ(read->m_nFlags, 0x70001u);
    record.m_guid = Guid(101);
    record.m_strPath.clear();
    ASSERT_TRUE(SpacesPort()->WriteSpaceKeyRecord(record));
    // Without a path the record gets the first free number, which is 0 because the base folder
    // holds no numbered folder yet.
    EXPECT_EQ(RegGetStringKey(SpaceKey(Guid(101)), "PATH"), ProgramFolder() + "0\\");
    record.m_strName.clear();
    // A record without a name is refused, just as WriteSpaceKey refuses one.
    EXPECT_FALSE(SpacesPort()->WriteSpaceKeyRecord(record));
}

}  // namespace
