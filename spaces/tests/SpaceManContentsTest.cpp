// The space manager's send queue entries and its operations on the contents of a space, over the
// real records, things, groups, paints, settings store and spaces port; the actors (the puppet
// table's size) and the peer link are faked.
#include "spaces/SpaceMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "rooms/PRGroup.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesInit.h"
#include "spaces/Thing.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/ThingTestKit.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using basetest::CActorsPortFake;
using basetest::CPeerPortFake;
using basetest::CPortFake;
using spacestest::CVisSockRecorder;
using spacestest::Guid;

// Whether another thread can take the busy lock now (it is free, not held by this thread).
bool OtherThreadTakes(CSpaceMan& man) {
    // The attempt runs on a thread of its own, because the question is what a thread other than
    // the caller can do. A lock that was taken is given back at once, and the join makes the
    // result final before it is read.
    std::atomic<bool> bTaken{false};
    std::thread([&] {
        bTaken = man.TryLockBusy();
        if (bTaken) man.UnlockBusy();
    }).join();
    return bTaken;
}

// The queue's entries as they are now.
std::vector<CSendEntry> Entries(CSpaceMan& man) {
    // The lambda returns the vector by value, so the caller gets a copy that it can read after
    // WithEntries has ended. Free slots are in it too: after the first entry its size is 20, not
    // 1.
    return man.SendQueue().WithEntries(
        [](std::vector<CSendEntry>& entries, size_t&, int32_t&) { return entries; });
}

// Each test runs on a fresh manager with an empty temporary base folder and no current space.
// Tests open records with Open, fill them with AddFileThing and AddGroup, and choose what is on
// screen with SetCurrent. The peer fake answers from m_bVisiting and m_bPeerFails, so a test can
// change the link's state between two calls.
class SpaceManContentsTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_actors.Set(&CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        m_peer.Set(&CPeerPortFake::m_fnWriteMGHeader, thingtest::WriteTestMGHeader);
        // The flags are read at each call, not when the fake is set, so a test can start or end a
        // visit halfway. The exception stands for a link that fails in the middle of an operation.
        m_peer.Set(&CPeerPortFake::m_fnVisiting, [this] {
            if (m_bPeerFails) throw std::runtime_error("peer link gone");
            return m_bVisiting;
        });
        ASSERT_EQ(SpaceManInit(), 1);
    }
    void TearDown() override {
        // Cleared before the spaces stop, so that neither the stopping nor the next test meets a
        // pointer to this test's record.
        SceneLocation() = CSceneLocation{};
        spacestest::StopSpaces();
        SymbolsExit();
        ReportTest::TearDown();
    }

    CSpaceMan& Man() { return *TheSpaceMan(); }
    // A record of the spaces list with its folder below the base folder, entered in the manager
    // as the opening does.
    CSpaceRecord* Open(uint32_t n, const std::string& strFolder) {
        return spacestest::OpenTestSpace(m_base.Path(), Guid(n), strFolder);
    }
    // A thing of a file of the folder, added to the space through the manager.
    CThing* AddFileThing(CSpaceArg space, const std::string& strFolder, const std::string& strName,
                         uint32_t nFlags = 0, int32_t nId = -1) {
        // FileThing makes both the file and its thing, so the folder has to exist already; Open is
        // called with the same folder name first.
        std::unique_ptr<CThing> pThing =
            thingtest::FileThing(m_base.Path() / strFolder, strName, "x");
        // Flags and index are set before the thing is handed over, because AddThing goes by them:
        // a host's thing keeps its index during a visit, while -1 leaves the choice to the
        // manager.
        pThing->m_nFlags |= nFlags;
        pThing->m_nId = nId;
        // The plain pointer is taken before the move, after which the space owns the thing. It is
        // returned only when AddThing gives an index of 0 or more.
        CThing* p = pThing.get();
        return Man().AddThing(space, std::move(pThing)) >= 0 ? p : nullptr;
    }
    // A group with nothing but its name; the caller owns it until a record takes it.
    static std::unique_ptr<CPRGroup> Group(const std::string& strName) {
        auto pGroup = std::make_unique<CPRGroup>();
        pGroup->SetNameAtom(Symbols.Add(strName.c_str()));
        return pGroup;
    }
    // Adds straight to the record, not through the manager. The returned pointer is only borrowed,
    // since the record owns the group from then on.
    CPRGroup* AddGroup(CSpaceRecord* pSpace, const std::string& strName) {
        std::unique_ptr<CPRGroup> pGroup = Group(strName);
        CPRGroup* p = pGroup.get();
        return pSpace->AddGroup(false, std::move(pGroup), false) ? p : nullptr;
    }
    // The visit is recorded in two places, the scene's location and the answer of the peer link,
    // and both must agree here. Tests that set only m_bVisiting change the link's answer and leave
    // the current space as it is.
    void SetCurrent(CSpaceRecord* pSpace, bool bVisiting) {
        SceneLocation().pCurrentSpace = pSpace;
        SceneLocation().bVisiting = bVisiting;
        m_bVisiting = bVisiting;
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"spacecontents"};
    CPortFake<CActorsPortFake> m_actors;
    CPortFake<CPeerPortFake> m_peer;
    bool m_bVisiting = false;
    // While this is set, every question to the peer whether a visit is on throws. A test must
    // clear it before calls that have to succeed.
    bool m_bPeerFails = false;
};

// ---- the send queue's entries ----

TEST_F(SpaceManContentsTest, TheQueueGrowsBy10AfterItsFirst20) {
    CSpaceMan& man = Man();
    CThing thing;
    EXPECT_EQ(man.SendQueue().Capacity(), 0u) << "nothing is allocated before the first entry";
    // nEntries is the running total after the step, not the number added in it.
    struct Step {
        int nEntries;
        size_t nCapacity;
    };
    int nAdded = 0;
    // The steps sit on both sides of each growth: entry 1 allocates 20 slots, entry 20 still fits,
    // entry 21 makes 30, entry 30 fits and entry 31 makes 40. The inner loop adds only the
    // difference, 19 entries for the second step.
    for (const Step& step : {Step{1, 20}, Step{20, 20}, Step{21, 30}, Step{30, 30}, Step{31, 40}}) {
        while (nAdded < step.nEntries) {
            // The same thing for the same target each time: the queue does not merge duplicates,
            // otherwise it would never grow here.
            ASSERT_EQ(man.ITSAddThingSend(&thing, nullptr), 1);
            ++nAdded;
        }
        EXPECT_EQ(man.SendQueue().Capacity(), step.nCapacity) << step.nEntries << " entries";
        EXPECT_EQ(man.SendQueue().Pending(), step.nEntries);
        EXPECT_EQ(man.SendQueue().Used(), size_t(step.nEntries));
    }
}

TEST_F(SpaceManContentsTest, AFreedEntryIsReusedBeforeTheQueueGrows) {
    CSpaceMan& man = Man();
    // Only the eighth entry, index 7, is for gone; the other 19 are for filler. Removing gone
    // therefore opens exactly one slot in the middle.
    CThing filler, gone, late;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(man.ITSAddThingSend(i == 7 ? &gone : &filler, nullptr), 1);
    ASSERT_EQ(man.ITSRemoveThing(&gone), 1);
    EXPECT_EQ(man.SendQueue().Used(), 19u);

    ASSERT_EQ(man.ITSAddThingSend(&late, nullptr), 1);
    EXPECT_EQ(man.SendQueue().Capacity(), 20u);
    // The pending count goes up with each added entry and is not lowered by a removal: 20 + 1 =
    // 21, while only 20 slots are in use.
    EXPECT_EQ(man.SendQueue().Pending(), 21) << "the freed entry was never taken by a tick";
    const std::vector<CSendEntry> entries = Entries(man);
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(std::get<CThing*>(entries[7].m_object), &late);
    EXPECT_EQ(entries[7].m_nSerial, late.m_nSerial);
    // With slot 7 taken again all 20 slots are full, so this entry is the one that makes the queue
    // grow to 30.
    ASSERT_EQ(man.ITSAddThingSend(&late, nullptr), 1);
    EXPECT_EQ(man.SendQueue().Capacity(), 30u);
}

// Six entries of three objects for two targets and the owner's view; each removal frees its own
// and leaves the pending count as it was.
TEST_F(SpaceManContentsTest, RemovalsFreeTheEntriesOfOneObjectOrTargetOnly) {
    CSpaceMan& man = Man();
    CThing thingA, thingB;
    std::unique_ptr<CPRGroup> pGroup = Group("Chair");
    CSpacePaint paint(CSpaceItem("0000002A wood", 42, 0));
    auto pFirst = std::make_shared<CVisSockRecorder>(3, 0x0A000003);
    auto pSecond = std::make_shared<CVisSockRecorder>(4, 0x0A000004);
    // The kept numbers are slots in the order of the adding below: 0 thing A to the first target,
    // 1 thing A to the owner, 2 the group to the first, 3 the paint to the second, 4 thing B to
    // the first, 5 the paint to the owner. Removing the first target thus frees 0, 2 and 4. A null
    // target or object matches nothing, not even entries 1 and 5, which were queued without a
    // target.
    struct Case {
        const char* pszName;
        std::function<int()> fnRemove;
        std::vector<size_t> kept;
    };
    const std::vector<Case> cases{
        {"thing A", [&] { return man.ITSRemoveThing(&thingA); }, {2, 3, 4, 5}},
        {"the group", [&] { return man.ITSRemoveFurn(pGroup.get()); }, {0, 1, 3, 4, 5}},
        {"the paint", [&] { return man.ITSRemovePaint(&paint); }, {0, 1, 2, 4}},
        {"the first target", [&] { return man.ITSRemoveSocket(pFirst.get()); }, {1, 3, 5}},
        {"no target", [&] { return man.ITSRemoveSocket(nullptr); }, {0, 1, 2, 3, 4, 5}},
        {"a thing never queued", [&] { return man.ITSRemoveThing(nullptr); }, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Each case needs an empty queue, so that its entries land in slots 0 to 5 again and the
        // pending count starts from 0.
        man.SendQueue().Clear();
        ASSERT_EQ(man.ITSAddThingSend(&thingA, pFirst), 1);
        ASSERT_EQ(man.ITSAddThingSend(&thingA, nullptr), 1);
        ASSERT_EQ(man.ITSAddFurnSend(pGroup.get(), pFirst), 1);
        ASSERT_EQ(man.ITSAddPaintSend(&paint, pSecond), 1);
        ASSERT_EQ(man.ITSAddThingSend(&thingB, pFirst), 1);
        ASSERT_EQ(man.ITSAddPaintSend(&paint, nullptr), 1);

        // The result is 1 even when no entry matched, so it does not tell whether something was
        // removed.
        EXPECT_EQ(c.fnRemove(), 1);
        EXPECT_EQ(man.SendQueue().Pending(), 6);
        std::vector<size_t> kept;
        const std::vector<CSendEntry> entries = Entries(man);
        // A removal marks the slot as free and does not shrink the vector, so the indexes of the
        // remaining entries stay comparable with the table.
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].m_nKind != kSendFree) kept.push_back(i);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(SpaceManContentsTest, AnEntryKeepsItsTargetsAddressKindAndSerial) {
    CSpaceMan& man = Man();
    CThing thing;
    std::unique_ptr<CPRGroup> pGroup = Group("Table");
    CSpacePaint paint(CSpaceItem("00000007 stone", 7, 0));
    auto pSock = std::make_shared<CVisSockRecorder>(5, 0xC0A80105);
    ASSERT_EQ(man.ITSAddThingSend(&thing, pSock), 1);
    ASSERT_EQ(man.ITSAddFurnSend(pGroup.get(), nullptr), 1);
    ASSERT_EQ(man.ITSAddPaintSend(&paint, pSock), 1);
    // The connection going away leaves the entry's address, never a dangling target.
    const CVisSockBase* pKey = pSock.get();
    // This was the last owner, so the recorder is destroyed here: the queue holds it only weakly.
    // From now on pKey serves for comparison and must not be dereferenced.
    pSock.reset();
    const std::vector<CSendEntry> entries = Entries(man);
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(entries[0].m_nKind, kSendThing);
    EXPECT_EQ(entries[0].m_nSerial, thing.m_nSerial);
    EXPECT_TRUE(entries[0].m_bTargeted);
    EXPECT_EQ(entries[0].m_dwAddress, 0xC0A80105u);
    EXPECT_EQ(entries[0].m_pTargetKey, pKey);
    // The target is gone, but m_bTargeted stays true. That is what tells this entry from one for
    // the owner's view, which never had a target.
    EXPECT_TRUE(entries[0].m_pTarget.expired());
    EXPECT_EQ(entries[1].m_nKind, kSendFurn);
    EXPECT_EQ(entries[1].m_nSerial, pGroup->m_nSerial);
    EXPECT_FALSE(entries[1].m_bTargeted);
    EXPECT_EQ(entries[1].m_dwAddress, 0u);
    EXPECT_EQ(entries[2].m_nKind, kSendPaint);
    // A paint is known by the serial of its item, here 7, whereas things and groups have an
    // m_nSerial of their own.
    EXPECT_EQ(entries[2].m_nSerial, uint32_t(paint.m_item.m_nSerial));
    EXPECT_EQ(entries[2].m_dwAddress, 0xC0A80105u);
    // The key still matches after the connection has gone: entries 0 and 2 are freed, and only the
    // group's entry for the owner's view is left.
    EXPECT_EQ(man.ITSRemoveSocket(pKey), 1);
    EXPECT_EQ(man.SendQueue().Used(), 1u);
}

// ---- the manager's operations ----

// Every row of the manager's table, each giving its result as a number (pointers by address).
struct Row {
    const char* pszName;
    std::function<intptr_t(CSpaceArg)> fn;
    // What fn gives when the space is not valid: null or 0 for most rows, -1 for the counts and
    // for AddThing, and the caller's own 77 where the position must stay untouched.
    intptr_t nFailure;
};

// The functions hold the manager by reference, so the table must not outlive it. Several rows
// change the space they are given, which makes their order matter when they are run on a valid
// one.
std::vector<Row> Rows(CSpaceMan& man) {
    // Turns pointers into numbers, so that found objects, counts and positions can be compared in
    // one table.
    auto P = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
    return {
        {"FindGroup", [&man, P](CSpaceArg s) { return P(man.FindGroup(s, Symbols.Add("Chair"))); },
         0},
        {"FindThing name", [&man, P](CSpaceArg s) { return P(man.FindThing(s, "a.txt")); }, 0},
        {"FindThing index", [&man, P](CSpaceArg s) { return P(man.FindThing(s, int32_t(0))); }, 0},
        {"GetNrThing", [&man](CSpaceArg s) { return intptr_t(man.GetNrThing(s)); }, -1},
        {"GetNrGroup", [&man](CSpaceArg s) { return intptr_t(man.GetNrGroup(s)); }, -1},
        {"ToFirstThing",
         [&man](CSpaceArg s) {
             // 77 is a mark that no successful call here gives; finding it again shows that the
             // position was not written.
             int32_t nPosition = 77;
             man.ToFirstThing(s, nPosition);
             return intptr_t(nPosition);
         },
         77},
        {"GetNextThing",
         [&man, P](CSpaceArg s) {
             int32_t nPosition = 0;
             return P(man.GetNextThing(s, nPosition));
         },
         0},
        {"ToFirstGroup",
         [&man](CSpaceArg s) {
             // The same mark as for the things. On a valid space the position of a group comes
             // from its name, not from a slot number.
             int32_t nPosition = 77;
             man.ToFirstGroup(s, nPosition);
             return intptr_t(nPosition);
         },
         77},
        {"GetNextGroup",
         [&man, P](CSpaceArg s) {
             int32_t nPosition = 0;
             return P(man.GetNextGroup(s, nPosition));
         },
         0},
        {"AddThing",
         [&man](CSpaceArg s) { return intptr_t(man.AddThing(s, std::make_unique<CThing>())); }, -1},
        {"KillAllThings", [&man](CSpaceArg s) { return intptr_t(man.KillAllThings(s)); }, 0},
        {"KillAllPaints", [&man](CSpaceArg s) { return intptr_t(man.KillAllPaints(s)); }, 0},
        {"RemoveThing", [&man](CSpaceArg s) { return intptr_t(man.RemoveThing(s, nullptr)); }, 0},
        {"IncarnateThiPa", [&man](CSpaceArg s) { return intptr_t(man.IncarnateThiPa(s)); }, 0},
        {"IncarnatePRGroup", [&man](CSpaceArg s) { return intptr_t(man.IncarnatePRGroup(s)); }, 0},
        {"IncarnateFurn", [&man](CSpaceArg s) { return intptr_t(man.IncarnateFurn(s)); }, 0},
        {"IncarnatePRGroupS",
         [&man, P](CSpaceArg s) {
             return P(man.IncarnatePRGroupS(s, Symbols.Add("Desk"), nullptr));
         },
         0},
        {"DisIncarnate", [&man](CSpaceArg s) { return intptr_t(man.DisIncarnate(s)); }, 0},
    };
}

TEST_F(SpaceManContentsTest, WithoutAValidSpaceEveryRowGivesItsFailureValueAtOnce) {
    // Held by the manager, but its reference count is one above the limit, which alone makes it
    // invalid.
    CSpaceRecord* pTooFar = Open(1, "toofar");
    pTooFar->m_nRefCount = kSpaceRefCountLimit + 1;
    // A proper record that was never entered in the manager. Its address must be refused although
    // the object is alive.
    CSpaceRecord foreign(Symbols.Add("foreign"), Guid(2));
    // Kept to show that the calls below write nothing to the trace: an invalid space is an
    // expected answer, not an error.
    const std::string strBefore = Trace();
    for (const Row& row : Rows(Man())) {
        SCOPED_TRACE(row.pszName);
        EXPECT_EQ(row.fn(nullptr), row.nFailure) << "no space";
        EXPECT_EQ(row.fn(&foreign), row.nFailure) << "a record the manager does not hold";
        EXPECT_EQ(row.fn(pTooFar), row.nFailure) << "a count out of range";
        // No remote space has been opened in this test, so Remote has nothing to stand for.
        EXPECT_EQ(row.fn(CSpaceArg::Remote()), row.nFailure) << "not visiting";
    }
    EXPECT_EQ(Trace(), strBefore) << "a missing space is no fault";
    // An early return must not keep the busy lock; another thread has to be able to take it after
    // all these refusals.
    EXPECT_TRUE(OtherThreadTakes(Man()));
    EXPECT_EQ(Man().RemoveAllRemoteThing(true), 0);
    // The cast picks the overload that takes an index; the null on the next line picks the one
    // that takes a thing.
    EXPECT_EQ(Man().RemoveRemoteThing(int32_t(3), true), 0);
    EXPECT_EQ(Man().RemoveRemoteThing(nullptr, true), 0);
    EXPECT_TRUE(foreign.m_things.empty()) << "nothing reached the record";
    EXPECT_TRUE(pTooFar->m_things.empty());
}

TEST_F(SpaceManContentsTest, TheRowsReachTheRecordAndTheRemoteSpace) {
    CSpaceMan& man = Man();
    CSpaceRecord* pSpace = Open(1, "hall");
    CThing* pA = AddFileThing(pSpace, "hall", "a.txt");
    CThing* pB = AddFileThing(pSpace, "hall", "b.txt");
    CPRGroup* pChair = AddGroup(pSpace, "Chair");
    ASSERT_TRUE(pA && pB && pChair);
    // Both things came with index -1, and the manager gave them their slots, 0 and 1.
    EXPECT_EQ(pA->m_nId, 0);
    EXPECT_EQ(pB->m_nId, 1);

    // -1 is the expected result here; the remote record exists afterwards, as the adding below
    // shows.
    ASSERT_EQ(man.OpenRemoteSpace(Guid(9)), -1);
    // The visit is on only while the thing is added. Later Remote still reaches the record,
    // because it has been opened, even though the link no longer reports a visit.
    m_bVisiting = true;
    CThing* pRemote = AddFileThing(CSpaceArg::Remote(), "hall", "a.txt", kThingRemote, 0);
    ASSERT_NE(pRemote, nullptr);
    m_bVisiting = false;

    auto P = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
    const uint32_t nChair = Symbols.Add("Chair");
    // The expected result of the same row for the own record and for the remote one.
    struct Expect {
        const char* pszName;
        intptr_t nRecord;
        intptr_t nRemote;
    };
    // Only rows that leave the space as it is are listed, so one row cannot spoil the next. The
    // remote thing has index 0 and is found by name, yet FindThing by index gives null for the
    // remote space. ToFirstGroup gives the lower 16 bits of the first group's name atom, or -1
    // when there are no groups.
    const std::vector<Expect> expects{
        {"FindGroup", P(pChair), 0},
        {"FindThing name", P(pA), P(pRemote)},
        {"FindThing index", P(pA), 0},
        {"GetNrThing", 2, 1},
        {"GetNrGroup", 1, 0},
        {"ToFirstThing", 0, 0},
        {"GetNextThing", P(pA), P(pRemote)},
        {"ToFirstGroup", intptr_t(uint16_t(nChair)), -1},
        {"GetNextGroup", P(pChair), 0},
    };
    const std::vector<Row> rows = Rows(man);
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.pszName);
        // Rows are matched by name and not by position, so the two tables may differ in order and
        // length. A name without a row stops the test.
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&e](const Row& r) { return std::string(r.pszName) == e.pszName; });
        ASSERT_NE(it, rows.end());
        EXPECT_EQ(it->fn(pSpace), e.nRecord);
        EXPECT_EQ(it->fn(CSpaceArg::Remote()), e.nRemote);
        EXPECT_EQ(it->fn(man.RemoteSpace()), e.nRemote) << "the remote record named itself";
    }
    EXPECT_TRUE(OtherThreadTakes(man)) << "every lock taken was given back";
}

TEST_F(SpaceManContentsTest, FindingByIndexUsesTheSlotUntilThereAreHoles) {
    CSpaceMan& man = Man();
    CSpaceRecord* pSpace = Open(1, "hall");
    CThing* pA = AddFileThing(pSpace, "hall", "a.txt");
    CThing* pB = AddFileThing(pSpace, "hall", "b.txt");
    CThing* pC = AddFileThing(pSpace, "hall", "c.txt");
    ASSERT_TRUE(pA && pB && pC);
    // An index that went wrong: the slot still finds it while there are no holes.
    pC->m_nId = 7;
    // The three things fill slots 0 to 2, and without holes the number is taken as a slot. So 2
    // finds pC in spite of its wrong index 7, while 7, 3 and -1 lie outside the slots and give
    // null.
    EXPECT_EQ(man.FindThing(pSpace, int32_t(2)), pC);
    EXPECT_EQ(man.FindThing(pSpace, int32_t(7)), nullptr);
    EXPECT_EQ(man.FindThing(pSpace, int32_t(3)), nullptr);
    EXPECT_EQ(man.FindThing(pSpace, int32_t(-1)), nullptr);
    EXPECT_EQ(man.GetNrThing(pSpace), 3);

    // The slot of pB is emptied, not closed up. From here on slot and index are no longer taken to
    // be the same, and the lookups below go by m_nId: 7 finds pC and 2 finds nothing.
    ASSERT_EQ(man.RemoveThing(pSpace, pB), 1);
    ASSERT_TRUE(pSpace->m_bHoles);
    EXPECT_TRUE(IsValidThing(pB)) << "a removed thing is parked, not destroyed";
    EXPECT_EQ(man.GetNrThing(pSpace), 2) << "only occupied slots count";
    EXPECT_EQ(man.FindThing(pSpace, int32_t(7)), pC) << "with holes the thing's index counts";
    EXPECT_EQ(man.FindThing(pSpace, int32_t(2)), nullptr);
    EXPECT_EQ(man.FindThing(pSpace, int32_t(0)), pA);
    // pB is still alive but parked, so a second removal must report 0 and leave the space alone.
    EXPECT_EQ(man.RemoveThing(pSpace, pB), 0) << "no longer in the space";
}

TEST_F(SpaceManContentsTest, AddedThingsAreShownInTheRemoteOrAnIncarnatedSpace) {
    CSpaceMan& man = Man();
    CSpaceRecord* pSpace = Open(1, "hall");
    CThing* pHidden = AddFileThing(pSpace, "hall", "hidden.txt");
    ASSERT_NE(pHidden, nullptr);
    // The space has not been shown yet, so its new thing is not shown either, and no entry waits
    // in the queue.
    EXPECT_FALSE(pHidden->m_bShown);
    EXPECT_EQ(man.SendQueue().Used(), 0u) << "shown now, never queued for later";

    // Set directly, to have a space that counts as shown without running IncarnateThiPa on it.
    pSpace->m_bIncarnated = true;
    CThing* pShown = AddFileThing(pSpace, "hall", "shown.txt");
    ASSERT_NE(pShown, nullptr);
    EXPECT_TRUE(pShown->m_bShown);
    EXPECT_EQ(man.SendQueue().Used(), 0u);

    // The host's index stays while visiting, in the empty slot it names.
    ASSERT_EQ(man.OpenRemoteSpace(Guid(9)), -1);
    m_bVisiting = true;
    CThing* pFirst = AddFileThing(CSpaceArg::Remote(), "hall", "r1.txt", kThingRemote, 4);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_TRUE(pFirst->m_bShown);
    EXPECT_EQ(pFirst->m_nId, 4);
    // Index 4 in an empty space leaves the slots before it unoccupied; the count gives the one
    // thing, not the number of slots.
    EXPECT_EQ(man.GetNrThing(CSpaceArg::Remote()), 1);

    // A null thing gives the same -1 as a failure, but without the trace line that a failure
    // writes.
    EXPECT_EQ(man.AddThing(pSpace, nullptr), -1);
    EXPECT_EQ(Trace().find("C SM::AddThing"), std::string::npos) << "refused, not failed";
}

TEST_F(SpaceManContentsTest, AFailureWhileAddingIsTracedWithTheSpacesNameAndFreesTheLock) {
    CSpaceMan& man = Man();
    CSpaceRecord* pSpace = Open(1, "hall");
    // From here the question to the peer inside AddThing throws. The thing is built by hand below
    // because AddFileThing would return null on failure and lose the pointer that the last check
    // needs.
    m_bPeerFails = true;
    std::unique_ptr<CThing> pThing = thingtest::FileThing(m_base.Path() / "hall", "a.txt", "x");
    CThing* p = pThing.get();
    // The -1 does not mean that the space refused the thing. The exception comes after the thing
    // has been entered, so the space owns it, and a caller must not add it a second time.
    EXPECT_EQ(man.AddThing(pSpace, std::move(pThing)), -1);
    EXPECT_NE(Trace().find("C SM::AddThing " + pSpace->Name() + "\n"), std::string::npos)
        << Trace();
    // The lock has to be given back on the way out of the exception too, or every later operation
    // from another thread would be blocked.
    EXPECT_TRUE(OtherThreadTakes(man));
    // The link must work again before the manager is asked for the thing.
    m_bPeerFails = false;
    EXPECT_EQ(man.FindThing(pSpace, "a.txt"), p) << "the thing entered stays with the space";
}

// ---- FindGroupOrThing ----

TEST_F(SpaceManContentsTest, FindGroupOrThingNamesARemoteThingOrAGroupOfTheCurrentSpace) {
    CSpaceMan& man = Man();
    CSpaceRecord* pSpace = Open(1, "hall");
    CPRGroup* pChair = AddGroup(pSpace, "Chair");
    CThing* pOwn = AddFileThing(pSpace, "hall", "Photo.JPG");
    ASSERT_TRUE(pChair && pOwn);
    SetCurrent(pSpace, false);
    // The thing kinds look among the remote things only, so the own Photo.JPG is not found
    // although the current space holds it.
    EXPECT_EQ(man.FindGroupOrThing(kFindKindThing, "Photo.JPG"), nullptr) << "not visiting";
    EXPECT_EQ(man.FindGroupOrThing(kFindKindEmptyThing, "Photo.JPG"), nullptr);
    // Kind 2 looks for a group in the current space, whether or not a visit is on.
    EXPECT_EQ(man.FindGroupOrThing(2, "Chair"), pChair);
    EXPECT_EQ(SpacesPort()->FindGroupOrThing(2, "Chair"), pChair);
    EXPECT_EQ(man.FindGroupOrThing(2, "Table"), nullptr);

    ASSERT_EQ(man.OpenRemoteSpace(Guid(9)), -1);
    CSpaceRecord* pRemote = man.RemoteSpace();
    SetCurrent(pRemote, true);
    // Both things go into the visited space, but only this one carries kThingRemote. The flag, not
    // the place, decides what counts as a remote thing.
    CThing* pHosts = AddFileThing(CSpaceArg::Remote(), "hall", "Photo.JPG", kThingRemote, 3);
    CThing* pLocal = AddFileThing(CSpaceArg::Remote(), "hall", "Local.txt", 0, 4);
    CPRGroup* pHostChair = AddGroup(pRemote, "Chair");
    ASSERT_TRUE(pHosts && pLocal && pHostChair);
    EXPECT_EQ(man.FindGroupOrThing(kFindKindThing, "photo.jpg"), pHosts) << "case ignored";
    EXPECT_EQ(SpacesPort()->FindGroupOrThing(kFindKindEmptyThing, "PHOTO.JPG"), pHosts);
    EXPECT_EQ(man.FindGroupOrThing(kFindKindThing, "Local.txt"), nullptr)
        << "only the host's things are remote things";
    // A name that belongs to a group is not found under a thing kind; there is no second search
    // among the groups.
    EXPECT_EQ(man.FindGroupOrThing(kFindKindThing, "Chair"), nullptr);
    // The own space has a Chair as well. Which of the two is meant follows from the current space,
    // now the remote record.
    EXPECT_EQ(man.FindGroupOrThing(2, "Chair"), pHostChair) << "the visited space's group";
}

// ---- the spaces port ----

TEST_F(SpaceManContentsTest, AThingCarriedAwayAndPutDownKeepsLivingInANewSlot) {
    CSpaceRecord* pSpace = Open(1, "hall");
    CThing* pA = AddFileThing(pSpace, "hall", "a.txt");
    CThing* pB = AddFileThing(pSpace, "hall", "b.txt");
    ASSERT_TRUE(pA && pB);
    SetCurrent(pSpace, false);
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();

    // The port takes no space argument: it works on the current space, which is why SetCurrent
    // comes first.
    pSpaces->RemoveThing(pA);
    EXPECT_EQ(pSpaces->FindThing("a.txt"), nullptr);
    EXPECT_TRUE(IsValidThing(pA));
    EXPECT_TRUE(IsParked(pA));

    // Put down with no space on screen: it stays parked rather than being lost.
    SetCurrent(nullptr, false);
    pSpaces->AddThingToSpace(pA);
    EXPECT_TRUE(IsParked(pA));
    SetCurrent(pSpace, false);

    pSpaces->AddThingToSpace(pA);
    EXPECT_FALSE(IsParked(pA));
    EXPECT_TRUE(IsValidThing(pA));
    EXPECT_EQ(pSpaces->FindThing("A.TXT"), pA);
    // The old slot 0 stays empty and is not used again. The slots are now empty, b.txt, a.txt, so
    // a.txt has index 2 and the vector has size 3.
    EXPECT_EQ(pA->m_nId, 2) << "appended after the others";
    ASSERT_EQ(pSpace->m_things.size(), 3u);
    EXPECT_EQ(pSpace->m_things[2].get(), pA);

    // Put down where it already is: nothing changes.
    pSpaces->AddThingToSpace(pB);
    EXPECT_EQ(pSpace->m_things.size(), 3u);
    EXPECT_EQ(pB->m_nId, 1);

    // A live thing that no space holds is adopted.
    auto pNew = thingtest::FileThing(m_base.Path() / "hall", "c.txt", "x");
    // From here no smart pointer owns the thing; the space takes it over in the next call. It gets
    // index 3, since the slots were 0 to 2.
    CThing* pC = pNew.release();
    pSpaces->AddThingToSpace(pC);
    EXPECT_EQ(pSpaces->FindThing("c.txt"), pC);
    EXPECT_EQ(pC->m_nId, 3);
}

TEST_F(SpaceManContentsTest, AThingOfTheVisitedSpaceLeavesItWhileVisiting) {
    CSpaceRecord* pOwn = Open(1, "hall");
    CThing* pOwnThing = AddFileThing(pOwn, "hall", "a.txt");
    ASSERT_EQ(Man().OpenRemoteSpace(Guid(9)), -1);
    CSpaceRecord* pRemote = Man().RemoteSpace();
    SetCurrent(pRemote, true);
    CThing* pHosts = AddFileThing(CSpaceArg::Remote(), "hall", "b.txt", kThingRemote, 0);
    ASSERT_TRUE(pOwnThing && pHosts);
    // The removal looks only in the space on screen, now the remote one, so a thing of another
    // space is left where it is and no error is raised.
    SpacesPort()->RemoveThing(pOwnThing);
    EXPECT_EQ(Man().FindThing(pOwn, "a.txt"), pOwnThing) << "the own space is not on screen";
    SpacesPort()->RemoveThing(pHosts);
    EXPECT_EQ(Man().FindThing(CSpaceArg::Remote(), "b.txt"), nullptr);
    // The host's thing had index 0; once it is removed that index must not find anything, nor fall
    // back to the own space's thing with the same index.
    EXPECT_EQ(SpacesPort()->FindThingById(0), nullptr);
}

TEST_F(SpaceManContentsTest, ThePortReachesTheGroupsOfARecord) {
    CSpaceMan& man = Man();
    CSpaceRecord* pSpace = Open(1, "hall");
    SetCurrent(pSpace, false);
    CPRGroup* pChair = AddGroup(pSpace, "Chair");
    CPRGroup* pTable = AddGroup(pSpace, "Table");
    ASSERT_TRUE(pChair && pTable);
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    const uint32_t nChair = Symbols.Add("Chair");
    EXPECT_EQ(pSpaces->FindGroup(nChair), pChair);
    EXPECT_EQ(pSpaces->FindGroupByNr(pSpace, nChair), pChair);
    EXPECT_EQ(pSpaces->SpaceGroups(pSpace).size(), 2u);

    // A visitor's pending entries of the group go when it is forgotten.
    auto pSock = std::make_shared<CVisSockRecorder>(3, 0x0A000003);
    // Added only after Chair and Table, so those two queued nothing. Lamp is then queued once for
    // this visitor, which gives the single entry below.
    pSpace->m_visitors.push_back(pSock);
    std::unique_ptr<CPRGroup> pLamp = Group("Lamp");
    CPRGroup* pLampRaw = pLamp.get();
    ASSERT_EQ(pSpace->AddGroup(false, std::move(pLamp), false), 1);
    ASSERT_EQ(man.SendQueue().Used(), 1u);
    // Only the waiting entries go; the group itself stays in the space, as the lookup below shows.
    pSpaces->ForgetPending(pLampRaw);
    EXPECT_EQ(man.SendQueue().Used(), 0u);
    EXPECT_EQ(pSpaces->FindGroupByNr(pSpace, Symbols.Add("Lamp")), pLampRaw);

    // Cleared because the steps before may have set it; otherwise the check below would prove
    // nothing about the removal.
    pSpace->m_bChanged = false;
    EXPECT_EQ(pSpaces->RemoveGroupNr(pSpace, nChair), 1);
    EXPECT_TRUE(pSpace->m_bChanged);
    // The name is no longer in the record, so the second removal reports 0.
    EXPECT_EQ(pSpaces->RemoveGroupNr(pSpace, nChair), 0);
    EXPECT_EQ(pSpaces->FindGroup(nChair), nullptr);
    EXPECT_TRUE(IsValidPRGroup(pChair)) << "taken out, not destroyed";
    // DeleteGroup must cope with both cases: Chair has already been taken out of the space, while
    // Table is still in it and has to leave its list as well. Afterwards neither pointer may be
    // used.
    pSpaces->DeleteGroup(pSpace, pChair);
    EXPECT_FALSE(IsValidPRGroup(pChair));
    pSpaces->DeleteGroup(pSpace, pTable);
    EXPECT_FALSE(IsValidPRGroup(pTable));
    EXPECT_EQ(pSpaces->SpaceGroups(pSpace), (std::vector<CPRGroup*>{pLampRaw}));

    // The manager does not hold this record, so the port gives 0 and an empty list instead of
    // working on it.
    CSpaceRecord foreign(Symbols.Add("foreign"), Guid(2));
    EXPECT_EQ(pSpaces->RemoveGroupNr(&foreign, Symbols.Add("Lamp")), 0);
    EXPECT_TRUE(pSpaces->SpaceGroups(&foreign).empty());
}

TEST_F(SpaceManContentsTest, PaintsAreAddedAndKilledInTheSpaceOnScreen) {
    CSpaceRecord* pOwn = Open(1, "hall");
    SetCurrent(pOwn, false);
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    pSpaces->AddPaint(pOwn, 1, CSpaceItem("0000002A wood", 42, 0x800), false);
    pSpaces->AddPaint(pOwn, 0, CSpaceItem("0000002B wood", 43, 0), false);
    ASSERT_EQ(pOwn->m_paints.size(), 2u);
    EXPECT_TRUE(pOwn->m_bSpecialPaints);
    EXPECT_EQ(pOwn->FindPaint(42)->m_item.m_strName, "0000002A wood");
    EXPECT_EQ(Man().SendQueue().Used(), 1u) << "shown later once, the other not shown";

    ASSERT_EQ(Man().OpenRemoteSpace(Guid(9)), -1);
    CSpaceRecord* pRemote = Man().RemoteSpace();
    // Put in the remote record while the own space is still on screen: AddPaint goes by the record
    // it is given, whereas KillAllPaints goes by the current space.
    pSpaces->AddPaint(pRemote, 1, CSpaceItem("00000005 tile", 5, 0), false);
    SetCurrent(pRemote, true);
    pSpaces->KillAllPaints(-1);
    EXPECT_TRUE(pRemote->m_paints.empty()) << "while visiting the visited space's";
    // The own paints, 42 and 43, must survive the kill during the visit.
    EXPECT_EQ(pOwn->m_paints.size(), 2u);

    SetCurrent(pOwn, false);
    pSpaces->KillAllPaints(-1);
    EXPECT_TRUE(pOwn->m_paints.empty());
    // The kill clears more than the list: the mark for special paints goes, and so does the queue
    // entry that was still waiting, as the next check shows.
    EXPECT_FALSE(pOwn->m_bSpecialPaints);
    EXPECT_EQ(Man().SendQueue().Used(), 0u);
}

// Showing a space goes through the manager to the given record; hiding is the current space's.
TEST_F(SpaceManContentsTest, ThePortShowsAndHidesASpacesContents) {
    CSpaceRecord* pSpace = Open(1, "hall");
    // A second record that nobody shows, to prove that IncarnateThiPa touches only the record it
    // is given.
    CSpaceRecord* pOther = Open(2, "other");
    CThing* pThing = AddFileThing(pSpace, "hall", "a.txt");
    ASSERT_NE(pThing, nullptr);
    // A scripted group with only a name and a position name. IncarnateFurn writes that position
    // name, abc, to the trace and takes the group out of the record, so the lookup by Stool then
    // gives null.
    std::unique_ptr<CPRGroup> pPlaceholder = Group("Stool");
    pPlaceholder->m_nFlags |= kGroupScripted;
    pPlaceholder->m_szPosName = "abc";
    ASSERT_EQ(pSpace->AddGroup(false, std::move(pPlaceholder), false), 1);
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();

    pSpaces->IncarnateThiPa(pSpace);
    EXPECT_TRUE(pSpace->m_bIncarnated);
    EXPECT_TRUE(pThing->m_bShown);
    EXPECT_FALSE(pOther->m_bIncarnated);
    pSpaces->IncarnateFurn(pSpace);
    EXPECT_NE(Trace().find("B IncarnateFurn abc\n"), std::string::npos) << Trace();
    EXPECT_EQ(pSpace->FindGroupByNr(Symbols.Add("Stool")), nullptr);

    // No space is current yet, so there is nothing to hide and the shown space stays shown. Only
    // after SetCurrent does the same call have an effect.
    pSpaces->DisIncarnate();
    EXPECT_TRUE(pSpace->m_bIncarnated) << "not the space on screen";
    SetCurrent(pSpace, false);
    pSpaces->DisIncarnate();
    EXPECT_FALSE(pSpace->m_bIncarnated);
}

TEST_F(SpaceManContentsTest, FindFolderFileGivesThePathOfAFileOfTheCurrentSpace) {
    CSpaceRecord* pSpace = Open(1, "hall");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before it is looked up.
    std::ofstream(m_base.Path() / "hall" / "Notes.txt") << "n";
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    EXPECT_EQ(pSpaces->FindFolderFile("Notes.txt"), "") << "no current space";
    SetCurrent(pSpace, false);
    const std::string strPath = pSpaces->FindFolderFile("Notes.txt");
    // Compares the files and not the strings, so the form of the path, such as its separators,
    // does not matter.
    EXPECT_TRUE(fs::equivalent(strPath, m_base.Path() / "hall" / "Notes.txt")) << strPath;
    EXPECT_EQ(pSpaces->FindFolderFile("Missing.txt"), "");
}

TEST_F(SpaceManContentsTest, WithoutTheManagerThePortGivesItsNullAnswers) {
    CSpaceRecord* pSpace = Open(1, "hall");
    ASSERT_NE(AddGroup(pSpace, "Chair"), nullptr);
    // The current space is set before the manager goes, so the empty answers below come from the
    // missing manager and not from a missing space.
    SetCurrent(pSpace, false);
    SpaceManExit();
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    CThing thing;
    EXPECT_EQ(pSpaces->FindGroup(1), nullptr);
    EXPECT_EQ(pSpaces->FindGroupOrThing(2, "Chair"), nullptr);
    EXPECT_EQ(pSpaces->FindThing("a.txt"), nullptr);
    EXPECT_EQ(pSpaces->FindThingById(0), nullptr);
    EXPECT_EQ(pSpaces->FindFolderFile("a.txt"), "");
    EXPECT_EQ(pSpaces->RemoveGroupNr(nullptr, 1), 0);
    EXPECT_TRUE(pSpaces->SpaceGroups(nullptr).empty());
    // This thing lives on the stack. Without a manager the port must not take it over, since its
    // scope destroys it anyway.
    pSpaces->AddThingToSpace(&thing);
    pSpaces->RemoveThing(&thing);
    pSpaces->KillAllPaints(-1);
    pSpaces->DisIncarnate();
    pSpaces->ForgetPending(nullptr);
    pSpaces->RemoveAllRemoteThing(true);
    EXPECT_TRUE(IsValidThing(&thing));
    // Started again so that TearDown finds a running manager, as after any other test.
    ASSERT_EQ(SpaceManInit(), 1);
}

}  // namespace
