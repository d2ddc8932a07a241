// A space record's visitor list over the real records, things, furniture groups, paints, send
// queue, puppet table and servants, with recording visit connections: the contents queued for a
// newcomer, removal, counting, the actor lists, the puppets brought in line with the visitors,
// and the waits while a walker holds the list.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/Servant.h"
#include "actors/world/testing/PoseFixture.h"
#include "actors/world/tests/ServantFixture.h"
#include "base/settings/Registry.h"
#include "base/sync/LockHooks.h"
#include "base/sync/SpinLock.h"
#include "platform/files/Path.h"
#include "platform/threads/Clock.h"
#include "platform/threads/Thread.h"
#include "rooms/PRGroup.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/SendQueue.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesInit.h"
#include "spaces/Thing.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/ThingTestKit.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using spacestest::CVisSockRecorder;

// The tests know a visitor by its address: puppets are matched to connections through it, and
// connections given the same address count as the same visitor. The values therefore have to
// differ from each other and from kNoAddress.
constexpr uint32_t kAnn = 0x0A000101;
constexpr uint32_t kBob = 0x0A000102;
constexpr uint32_t kCid = 0x0A000103;
constexpr uint32_t kDan = 0x0A000104;

// One queue entry as a test reads it.
struct CQueued {
    // Queued() skips free entries, so an entry left at this default can never equal one read back
    // from the queue.
    int32_t nKind = kSendFree;
    const void* pObject = nullptr;
    // Null means an entry without a target, which is how the queue holds a send for the owner's
    // own view.
    const CVisSockBase* pTarget = nullptr;
    // Compares kind, object address and connection address, so an expected entry has to be built
    // from the very objects the record holds, not from equal copies.
    bool operator==(const CQueued&) const = default;
};

// Builds one space record on top of the servant fixture. The helpers hand out raw pointers to
// objects the record or the puppet table owns, so a pointer is good only until its object is
// removed.
class SpaceVisitorsTest : public actorworldtest::CServantTest {
protected:
    void SetUp() override {
        CServantTest::SetUp();
        // The thread running the test is made the main thread before the agency and the manager
        // start.
        platform::SetMainThreadId(platform::CurrentThreadId());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        ASSERT_EQ(SpaceManInit(), 1);
        PuppetMasterInit();
        fs::create_directories(Folder());
        // The record's name ends in a backslash while Folder() gives the same folder without one.
        // AddThing writes its files through Folder(), so both spellings have to go on naming one
        // folder.
        const std::string strFolder = m_base.Path().string() + "/space\\";
        m_pSpace =
            std::make_unique<CSpaceRecord>(Symbols.Add(strFolder.c_str()), spacestest::Guid(1));
    }
    void TearDown() override {
        // The record goes first, while the manager and the puppet table still stand; the rest then
        // comes down in the reverse order of SetUp.
        m_pSpace.reset();
        PuppetMasterExit();
        spacestest::StopSpaces();
        CServantTest::TearDown();
    }

    fs::path Folder() const { return m_base.Path() / "space"; }
    // Writes a real file and gives its thing to the record. The raw pointer is taken before the
    // move because the unique_ptr is empty afterwards; a negative index from the record means
    // refused and gives null here.
    CThing* AddThing(const std::string& strName) {
        std::unique_ptr<CThing> pThing = thingtest::FileThing(Folder(), strName, "x");
        CThing* p = pThing.get();
        return m_pSpace->AddThing(false, std::move(pThing), false) >= 0 ? p : nullptr;
    }
    CPRGroup* AddGroup(const std::string& strName, uint32_t nFlags) {
        auto pGroup = std::make_unique<CPRGroup>();
        pGroup->SetNameAtom(Symbols.Add(strName.c_str()));
        // The bits are added to whatever flags the constructor set, so 0 leaves a group exactly as
        // it was constructed.
        pGroup->m_nFlags |= nFlags;
        CPRGroup* p = pGroup.get();
        return m_pSpace->AddGroup(false, std::move(pGroup), false) ? p : nullptr;
    }
    CSpacePaint* AddPaint(int32_t nSurface) {
        auto pPaint = std::make_unique<CSpacePaint>(CSpaceItem("0000002A wood", nSurface, 0));
        CSpacePaint* p = pPaint.get();
        return m_pSpace->AddPaint(false, std::move(pPaint), false) ? p : nullptr;
    }
    // The queue's entries in use, in the queue's order.
    static std::vector<CQueued> Queued() {
        // The entries are reached only inside the callback. It copies out plain values, so the
        // tests can compare them after the queue has moved on.
        return TheSpaceMan()->SendQueue().WithEntries([](std::vector<CSendEntry>& entries, size_t,
                                                         int32_t) {
            std::vector<CQueued> queued;
            for (const CSendEntry& e : entries) {
                if (e.m_nKind == kSendFree) continue;
                // The object is a variant and not every alternative has to be a pointer. One that
                // isn't is reported as null, so such entries can be told apart only by kind and
                // target.
                const void* pObject = std::visit(
                    [](auto p) -> const void* {
                        if constexpr (std::is_pointer_v<decltype(p)>)
                            return p;
                        else
                            return nullptr;
                    },
                    e.m_object);
                // The target key counts only when the entry is marked as targeted; otherwise null
                // is reported, whatever the key holds.
                queued.push_back({e.m_nKind, pObject, e.m_bTargeted ? e.m_pTargetKey : nullptr});
            }
            return queued;
        });
    }
    // Keeps the queue's order, so the result can be compared with an ordered list. With nullptr it
    // gives the entries without a target.
    static std::vector<CQueued> QueuedFor(const CVisSockBase* pSock) {
        std::vector<CQueued> mine;
        for (const CQueued& q : Queued())
            if (q.pTarget == pSock) mine.push_back(q);
        return mine;
    }
    std::shared_ptr<CVisSockRecorder> Visitor(int64_t nSocket, uint32_t dwAddr) {
        return std::make_shared<CVisSockRecorder>(nSocket, dwAddr);
    }
    // The snapshot's shared pointers end with this call. The raw pointers returned stay good only
    // because the record or the test still holds the connections, and they serve to compare
    // identity and order.
    std::vector<CVisSockBase*> List() const {
        std::vector<CVisSockBase*> list;
        for (const auto& p : m_pSpace->VisitorSnapshot()) list.push_back(p.get());
        return list;
    }
    // A puppet of the name in the first free slot under the address; its slot.
    int32_t AddPuppet(const char* pszName, uint32_t dwAddr) {
        std::shared_ptr<CActor> pActor = NewActorObject();
        // The name is given together with the template, and it is what GetName returns later, by
        // which the tests tell a new puppet from an old one.
        pActor->SetTemplate(Symbols.Add(pszName), actorworldtest::PoseTemplate(3, "T"));
        return AddPuppetByAddr(dwAddr, std::move(pActor));
    }
    // Null for a slot whose actor was dismissed, even though the slot may still carry an address.
    static CActor* PuppetAt(int32_t nSlot) { return PuppetEntryAt(nSlot)->actor.get(); }

    // Declared before the record, so the folder is still there if the record is destroyed only
    // with the fixture.
    testsupport::CTempFolder m_base{"spacevisitors"};
    std::unique_ptr<CSpaceRecord> m_pSpace;
};

// ---- taking visitors in and letting them go ----

// Scripted groups first, then the things without the empty slot, then the paint; a group
// without the scripted bit is not sent.
TEST_F(SpaceVisitorsTest, ANewcomerGetsTheScriptedGroupsThingsAndPaintsQueued) {
    CPRGroup* pG1 = AddGroup("Sofa", kGroupScripted);
    ASSERT_NE(AddGroup("Wall", 0), nullptr);
    // A second bit beside the scripted one: the record has to test the bit, since comparing the
    // whole flag word would leave this group out.
    CPRGroup* pG2 = AddGroup("Lamp", kGroupScripted | 0x1);
    CPRGroup* pG3 = AddGroup("Rug", kGroupScripted);
    CThing* pT1 = AddThing("a.txt");
    CThing* pGone = AddThing("b.txt");
    CThing* pT3 = AddThing("c.txt");
    // Removing a thing empties its slot without closing the gap, so the list still has three slots
    // with null in the middle. The newcomer's loop has to step over that null.
    ASSERT_EQ(m_pSpace->RemoveThing(pGone), 1);
    ASSERT_EQ(m_pSpace->m_things.size(), 3u);
    ASSERT_EQ(m_pSpace->m_things[1], nullptr);
    CSpacePaint* pPaint = AddPaint(42);
    ASSERT_TRUE(pG1 && pG2 && pG3 && pT1 && pT3 && pPaint);
    ASSERT_TRUE(Queued().empty()) << "nothing is queued before a visitor comes";

    auto pFirst = Visitor(3, kAnn);
    EXPECT_EQ(m_pSpace->AddVisitor(pFirst), 0);
    // The groups in the map's order (their numbers), whatever order they were added in.
    std::vector<CQueued> groups;
    // The expected order is read from the record itself, because the map sorts by group number and
    // the numbers don't have to follow the order of adding.
    for (CPRGroup* pGroup : m_pSpace->Groups())
        if (pGroup->m_nFlags & kGroupScripted) groups.push_back({kSendFurn, pGroup, pFirst.get()});
    ASSERT_EQ(groups.size(), 3u);
    std::vector<CQueued> expected = groups;
    expected.push_back({kSendThing, pT1, pFirst.get()});
    expected.push_back({kSendThing, pT3, pFirst.get()});
    expected.push_back({kSendPaint, pPaint, pFirst.get()});
    EXPECT_EQ(QueuedFor(pFirst.get()), expected);
    // Three scripted groups, two remaining things and one paint make six, so nothing was queued
    // for anyone else.
    EXPECT_EQ(Queued().size(), 6u);
    EXPECT_EQ(List(), std::vector<CVisSockBase*>{pFirst.get()});

    auto pSecond = Visitor(4, kBob);
    EXPECT_EQ(m_pSpace->AddVisitor(pSecond), 1);
    // The second newcomer gets a full set of six of its own. AddVisitor returns the index in the
    // list, here 1.
    EXPECT_EQ(QueuedFor(pSecond.get()).size(), 6u);
    EXPECT_EQ(QueuedFor(pFirst.get()), expected) << "the first one's entries stay";
    EXPECT_EQ(List(), (std::vector<CVisSockBase*>{pFirst.get(), pSecond.get()}));
}

TEST_F(SpaceVisitorsTest, WithoutManagerTheNewcomerIsListedAndNothingQueued) {
    ASSERT_NE(AddThing("a.txt"), nullptr);
    // Takes the manager away with the record still alive, so AddVisitor has no queue to fill but
    // must still list the connection.
    SpaceManExit();
    auto pSock = Visitor(3, kAnn);
    EXPECT_EQ(m_pSpace->AddVisitor(pSock), 0);
    EXPECT_EQ(List(), std::vector<CVisSockBase*>{pSock.get()});
    // Queued() goes through TheSpaceMan(), so a manager has to exist again before the queue can be
    // read.
    ASSERT_EQ(SpaceManInit(), 1);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(SpaceVisitorsTest, NoConnectionIsNoVisitorAndQueuesNothing) {
    ASSERT_NE(AddThing("a.txt"), nullptr);
    // A null target stands for the owner's own view. Queueing for a null connection would send the
    // thing to the owner, so the call has to return -1 before it queues anything.
    EXPECT_EQ(m_pSpace->AddVisitor(nullptr), -1);
    EXPECT_TRUE(List().empty());
    EXPECT_TRUE(Queued().empty()) << "nothing is shown again in the owner's view";
}

TEST_F(SpaceVisitorsTest, RemovingDropsOnlyThatVisitorsSendsAndLaterOnesMoveDown) {
    CThing* pThing = AddThing("a.txt");
    ASSERT_NE(AddPaint(7), nullptr);
    ASSERT_NE(pThing, nullptr);
    auto pA = Visitor(3, kAnn), pB = Visitor(4, kBob), pC = Visitor(5, kCid);
    for (const auto& p : {pA, pB, pC}) m_pSpace->AddVisitor(p);
    // The owner's own view has an entry too: it is no visitor's.
    ASSERT_EQ(TheSpaceMan()->ITSAddThingSend(pThing, nullptr), 1);
    // Each of the three visitors has the thing and the paint queued, 3 * 2 = 6, and the owner's
    // entry makes 7.
    ASSERT_EQ(Queued().size(), 7u);

    // Index 1 is the middle visitor. Its two entries go, leaving 7 - 2 = 5, and the visitor behind
    // it moves from index 2 to 1.
    EXPECT_EQ(m_pSpace->RemoveVisitor(1), 1);
    EXPECT_EQ(List(), (std::vector<CVisSockBase*>{pA.get(), pC.get()}));
    EXPECT_TRUE(QueuedFor(pB.get()).empty());
    EXPECT_EQ(QueuedFor(pA.get()).size(), 2u);
    EXPECT_EQ(QueuedFor(pC.get()).size(), 2u);
    EXPECT_EQ(QueuedFor(nullptr).size(), 1u);
    // A count of 1 means the test's own pointer is the last owner, so neither the list nor the
    // queue has kept a share.
    EXPECT_EQ(pB.use_count(), 1) << "the record let it go without destroying it";
    // Removal is silent towards the connection: nothing was sent on it.
    EXPECT_TRUE(pB->m_sent.empty());

    // Two visitors are left, so 2 is the first index past the end. A refused index must change
    // neither the list nor the queue.
    for (int32_t nIndex : {-1, 2, 100}) {
        EXPECT_EQ(m_pSpace->RemoveVisitor(nIndex), 0) << nIndex;
        EXPECT_EQ(List(), (std::vector<CVisSockBase*>{pA.get(), pC.get()})) << nIndex;
        EXPECT_EQ(Queued().size(), 5u) << nIndex;
    }
    EXPECT_EQ(m_pSpace->RemoveVisitor(0), 1);
    EXPECT_EQ(List(), std::vector<CVisSockBase*>{pC.get()});
}

// Ann's earlier connection and her new one share an address: excluding it drops both.
TEST_F(SpaceVisitorsTest, CountingLeavesOutTheExcludedAddressAndReportsTheOwner) {
    for (auto [nSocket, dwAddr] : {std::pair{3, kAnn}, {4, kBob}, {5, kAnn}})
        m_pSpace->AddVisitor(Visitor(nSocket, dwAddr));
    // Ann is on the list twice and Bob once. Excluding Ann leaves 3 - 2 = 1 and excluding Bob
    // leaves 2, while Dan's address and 0 match nobody and leave 3. The owner is reported through
    // the flag and never added to the count.
    struct Case {
        uint32_t dwExcept;
        bool bOwner;
        int32_t nCount;
    };
    for (const Case& c :
         {Case{kAnn, true, 1}, Case{kBob, false, 2}, Case{kDan, true, 3}, Case{0, false, 3}}) {
        m_pSpace->m_bOwnerPresent = c.bOwner;
        // Starts at the opposite of the expected value, so the check passes only if the call
        // really writes the flag.
        bool bOwner = !c.bOwner;
        EXPECT_EQ(m_pSpace->CountVisitorsExcept(c.dwExcept, bOwner), c.nCount) << c.dwExcept;
        EXPECT_EQ(bOwner, c.bOwner) << c.dwExcept;
    }
}

// ---- the actors of the scene ----

TEST_F(SpaceVisitorsTest, ActorListsArePuppetsInSlotOrderThenServants) {
    ASSERT_EQ(AddPuppet("Ann", kAnn), 0);
    ASSERT_EQ(AddPuppet("Bob", kBob), 1);
    ASSERT_EQ(AddPuppet("Cid", kCid), 2);
    // Leaves a gap in the middle of the puppet table, which the lists have to skip without ending
    // there.
    ASSERT_EQ(DismissPuppet(1), 1);
    CActor* pS0 = CreateServant("Bot0", "BOX", "BOX", nullptr);
    CActor* pS1 = CreateServant("Bot1", "BOX", "BOX", nullptr);
    ASSERT_TRUE(pS0 && pS1);
    ASSERT_EQ(RemoveServant(pS0), 1);
    // Made after Bot1 but put in slot 0, so it has to be listed before Bot1. That shows the order
    // is by slot and not by creation.
    CActor* pS2 = CreateServant("Bot2", "BOX", "BOX", nullptr);
    ASSERT_EQ(ServantSlotOf(pS2), 0) << "the freed first slot is taken again";
    CActor* pAnn = PuppetAt(0);
    CActor* pCid = PuppetAt(2);

    struct Case {
        bool bPuppets;
        bool bServants;
        std::vector<CActor*> actors;
    };
    for (const Case& c : {Case{true, true, {pAnn, pCid, pS2, pS1}}, Case{true, false, {pAnn, pCid}},
                          Case{false, true, {pS2, pS1}}, Case{false, false, {}}}) {
        // A leftover entry shows that the list is replaced and not added to.
        std::vector<CActor*> actors{pS1};
        EXPECT_EQ(m_pSpace->GetActorList(actors, c.bPuppets, c.bServants), 1);
        EXPECT_EQ(actors, c.actors) << c.bPuppets << c.bServants;
        std::vector<std::string> names{"stale"};
        EXPECT_EQ(m_pSpace->GetActorNames(names, c.bPuppets, c.bServants), 1);
        std::vector<std::string> expected;
        for (CActor* pActor : c.actors) expected.push_back(pActor->GetName());
        EXPECT_EQ(names, expected) << c.bPuppets << c.bServants;
    }
    // Written out once as literal names, because the loop above takes its expected names from the
    // actors themselves.
    std::vector<std::string> names;
    m_pSpace->GetActorNames(names, true, false);
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Cid"}));
}

// ---- the puppets brought in line with the visitors ----

TEST_F(SpaceVisitorsTest, WithoutVisitorsEveryPuppetGoesAndTheSceneIsRedrawnWhole) {
    // Weak pointers watch the puppets without keeping them alive; a shared pointer held here would
    // stop them from being destroyed.
    std::vector<std::weak_ptr<CActor>> puppets;
    for (auto [pszName, dwAddr] : {std::pair{"Ann", kAnn}, {"Bob", kBob}, {"Cid", kCid}}) {
        const int32_t nSlot = AddPuppet(pszName, dwAddr);
        ASSERT_GE(nSlot, 0);
        puppets.push_back(PuppetEntryAt(nSlot)->actor);
    }
    // These addresses are kept only to ask the actor registry about them. After the sync they
    // point to destroyed actors and must not be followed.
    std::vector<CActor*> raw;
    for (const auto& w : puppets) raw.push_back(w.lock().get());
    // Both flags start at the opposite of what is expected, so the checks below can't pass on
    // values that were already there.
    SetNoVisitorsFlag(false);
    SceneState().bBackgroundSaved = true;

    EXPECT_EQ(m_pSpace->SyncPuppets(), 1);
    for (int32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(PuppetAt(n), nullptr) << n;
        // A sync gives the whole slot back, address included, while DismissPuppet empties the
        // actor and leaves the address standing.
        EXPECT_EQ(PuppetEntryAt(n)->address, kNoAddress) << n;
        EXPECT_TRUE(puppets[size_t(n)].expired()) << "destroyed " << n;
        EXPECT_FALSE(IsValidActorPtr(raw[size_t(n)])) << "unregistered " << n;
    }
    EXPECT_TRUE(NoVisitorsFlag());
    EXPECT_FALSE(SceneState().bBackgroundSaved) << "the next frame is drawn whole";
}

// Ann has her puppet; Bob's is made; Cid's creation fails; Dan left without his puppet going.
TEST_F(SpaceVisitorsTest, VisitorsKeepOrGetTheirPuppetsAndStrayOnesGo) {
    // The stray puppet is put in the lowest slot on purpose. Bob's new one then lands in slot 2
    // and not in 0, which shows that puppets are made before strays are removed.
    ASSERT_EQ(AddPuppet("Dan", kDan), 0);
    ASSERT_EQ(AddPuppet("Ann", kAnn), 1);
    CActor* pAnn = PuppetAt(1);
    auto pSockAnn = Visitor(3, kAnn), pSockBob = Visitor(4, kBob), pSockCid = Visitor(5, kCid);
    // The recorder calls this when the record asks the connection for its puppet, and the slot it
    // returns is the one to be marked.
    pSockBob->m_fnCreatePuppet = [this] { return AddPuppet("Bob", kBob); };
    // A negative slot means that no puppet was made, and it must not be used as an index when
    // marking.
    pSockCid->m_fnCreatePuppet = [] { return -1; };
    for (const auto& p : {pSockAnn, pSockBob, pSockCid}) m_pSpace->AddVisitor(p);
    SetNoVisitorsFlag(true);
    SceneState().bBackgroundSaved = true;

    EXPECT_EQ(m_pSpace->SyncPuppets(), 1);
    EXPECT_EQ(pSockAnn->m_nPuppetsMade, 0) << "her puppet was there";
    EXPECT_EQ(pSockBob->m_nPuppetsMade, 1);
    // The recorder counts requests, so Cid's failed one counts as well.
    EXPECT_EQ(pSockCid->m_nPuppetsMade, 1);
    EXPECT_EQ(PuppetAt(0), nullptr) << "Dan's puppet, which no visitor claimed";
    EXPECT_EQ(PuppetEntryAt(0)->address, kNoAddress);
    EXPECT_EQ(PuppetAt(1), pAnn);
    ASSERT_NE(PuppetAt(2), nullptr);
    EXPECT_EQ(PuppetAt(2)->GetName(), "Bob");
    // The spare field is the sync's mark: 1 for a slot some visitor claimed in this pass. Puppets
    // without the mark are the ones removed.
    EXPECT_EQ(PuppetEntryAt(1)->spare, 1u);
    EXPECT_EQ(PuppetEntryAt(2)->spare, 1u);
    for (int32_t n = 3; n < PuppetTableSize(); ++n)
        EXPECT_EQ(PuppetEntryAt(n)->spare, 0u) << "Cid's failed creation marks nothing: " << n;
    EXPECT_FALSE(NoVisitorsFlag());
    EXPECT_FALSE(SceneState().bBackgroundSaved);

    // Bob leaves and Cid's creation works now: Bob's puppet, marked last time, goes.
    pSockCid->m_fnCreatePuppet = [this] { return AddPuppet("Cid", kCid); };
    // Bob is at index 1. His puppet still carries the mark of the last sync, so it can go only if
    // the marks are cleared before each pass.
    ASSERT_EQ(m_pSpace->RemoveVisitor(1), 1);
    SceneState().bBackgroundSaved = true;
    EXPECT_EQ(m_pSpace->SyncPuppets(), 1);
    EXPECT_EQ(PuppetAt(1), pAnn);
    EXPECT_EQ(PuppetAt(2), nullptr) << "Bob's puppet";
    ASSERT_NE(PuppetAt(0), nullptr);
    // Dan's slot was freed in the first sync and is now the lowest free one, so Cid's puppet goes
    // there.
    EXPECT_EQ(PuppetAt(0)->GetName(), "Cid");
    EXPECT_FALSE(SceneState().bBackgroundSaved);

    // Everyone has a puppet: nothing goes, nothing is made, the scene is not redrawn.
    SceneState().bBackgroundSaved = true;
    EXPECT_EQ(m_pSpace->SyncPuppets(), 1);
    // Two requests in all, the failed one and the one that worked; this third sync adds none.
    EXPECT_EQ(pSockCid->m_nPuppetsMade, 2);
    EXPECT_EQ(pSockAnn->m_nPuppetsMade, 0);
    EXPECT_EQ(PuppetAt(0)->GetName(), "Cid");
    EXPECT_EQ(PuppetAt(1), pAnn);
    // The saved background is dropped only when a puppet came or went. Dropping it on every sync
    // would redraw the whole scene for nothing.
    EXPECT_TRUE(SceneState().bBackgroundSaved);
}

// A dismissed puppet keeps its address in a slot without actor: its visitor gets a new one.
TEST_F(SpaceVisitorsTest, AVisitorWhosePuppetWasDismissedGetsANewOne) {
    ASSERT_EQ(AddPuppet("Ann", kAnn), 0);
    ASSERT_EQ(DismissPuppet(0), 1);
    // The slot still carries Ann's address. Matching by address alone would take it for her puppet
    // and leave her without one, so the slot must also hold an actor.
    ASSERT_EQ(PuppetEntryAt(0)->address, kAnn);
    auto pSock = Visitor(3, kAnn);
    pSock->m_fnCreatePuppet = [this] { return AddPuppet("Ann", kAnn); };
    m_pSpace->AddVisitor(pSock);

    EXPECT_EQ(m_pSpace->SyncPuppets(), 1);
    EXPECT_EQ(pSock->m_nPuppetsMade, 1);
    ASSERT_NE(PuppetAt(0), nullptr);
    EXPECT_EQ(PuppetAt(0)->GetName(), "Ann");
}

// ---- walkers and the waits ----

TEST_F(SpaceVisitorsTest, TheListIsBusyUntilTheLastWalkerEnds) {
    EXPECT_FALSE(m_pSpace->m_bVisitorListBusy);
    {
        // Walkers nest, so the busy state has to be counted: the inner one ending must not release
        // a list the outer one is still going through.
        CVisitorListWalk outer(*m_pSpace);
        EXPECT_TRUE(m_pSpace->m_bVisitorListBusy);
        { CVisitorListWalk inner(*m_pSpace); }
        EXPECT_TRUE(m_pSpace->m_bVisitorListBusy) << "the outer walker still holds it";
    }
    EXPECT_FALSE(m_pSpace->m_bVisitorListBusy);
}

// Each operation runs on a thread while this one holds a walker. The first round of waiting is
// logged (the clock stands past the log period), so the test sees the wait and its place without
// timing anything; then the walker ends and the operation finishes.
class SpaceVisitorsWaitTest : public SpaceVisitorsTest {
protected:
    // Result of one run: whether the operation ended with the walker still alive, and the first
    // wait line logged, which stays empty if it never waited.
    struct CRun {
        bool bFinishedWhileHeld = false;
        std::string strWaitLine;
    };
    CRun RunWhileWalked(const std::function<void()>& fnOperation) {
        // Clears the wait records before and after the run, so that the waits of one case don't
        // count towards the next.
        ResetLockWaits();
        platform::CManualClock clock(1000000);
        platform::CScopedClock useClock(clock);
        std::mutex linesLock;
        std::vector<std::string> lines;
        CLockHooks hooks;
        hooks.m_fnSleepLogOn = [] { return true; };
        // Called on the worker while this thread polls the number of lines, so both go through the
        // mutex.
        hooks.m_fnSleepLog = [&](std::string_view line) {
            std::lock_guard guard(linesLock);
            lines.emplace_back(line);
        };
        // Tracing and ending the program do nothing here, so a long wait can neither write output
        // nor stop the test program.
        hooks.m_fnTrace = [](std::string_view) {};
        hooks.m_fnEndProgram = [] {};
        CScopedLockHooks useHooks(hooks);
        auto LineCount = [&] {
            std::lock_guard guard(linesLock);
            return lines.size();
        };

        CRun run;
        // Set by the worker and read by the polling loop, hence atomic.
        std::atomic<bool> bDone{false};
        // Held by pointer so that the walker can be ended in the middle of the function, before
        // the join.
        auto pWalk = std::make_unique<CVisitorListWalk>(*m_pSpace);
        std::thread worker([&] {
            fnOperation();
            bDone = true;
        });
        while (!bDone && LineCount() == 0) std::this_thread::yield();
        // The polling loop ends when the operation finishes or logs its first wait. An operation
        // that honours the walker can't be done here, as the walker is still alive.
        run.bFinishedWhileHeld = bDone;
        // Has to come before the join: the operation waits for this walker, and joining first
        // would block both threads for good.
        pWalk.reset();
        worker.join();
        ResetLockWaits();
        // Read without the mutex, since the worker has been joined and nobody adds lines any more.
        if (!lines.empty()) run.strWaitLine = lines.front();
        return run;
    }
};

TEST_F(SpaceVisitorsWaitTest, ChangesAndListsWaitForTheWalkerNamingTheirLine) {
    auto pFirst = Visitor(3, kAnn);
    m_pSpace->AddVisitor(pFirst);
    // The cases share one record and run in this order. The add leaves two visitors, and the
    // removal of index 0 then leaves only the second, so reordering them breaks the checks.
    struct Case {
        const char* pszName;
        std::function<void()> fnOperation;
        const char* pszLine;
        std::function<void()> fnCheck;
    };
    auto pSecond = Visitor(4, kBob);
    int32_t nIndex = -1;
    int nResult = -1;
    // Both lists start with an entry in them. No puppets exist here, so an empty list afterwards
    // means it was cleared.
    std::vector<CActor*> actors{nullptr};
    std::vector<std::string> names{"stale"};
    const std::vector<Case> cases{
        {"add", [&] { nIndex = m_pSpace->AddVisitor(pSecond); }, "space, 1688, ",
         [&] {
             EXPECT_EQ(nIndex, 1);
             EXPECT_EQ(List(), (std::vector<CVisSockBase*>{pFirst.get(), pSecond.get()}));
         }},
        {"remove", [&] { nResult = m_pSpace->RemoveVisitor(0); }, "space, 1785, ",
         [&] {
             EXPECT_EQ(nResult, 1);
             EXPECT_EQ(List(), std::vector<CVisSockBase*>{pSecond.get()});
         }},
        {"actors", [&] { nResult = m_pSpace->GetActorList(actors, true, false); }, "space, 1551, ",
         [&] { EXPECT_TRUE(actors.empty()); }},
        {"names without switches", [&] { nResult = m_pSpace->GetActorNames(names, false, false); },
         "space, 1599, ", [&] { EXPECT_TRUE(names.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CRun run = RunWhileWalked(c.fnOperation);
        EXPECT_FALSE(run.bFinishedWhileHeld);
        // Only the start of the line is compared, the place and its line number; what follows is
        // left open and is printed on failure.
        EXPECT_EQ(run.strWaitLine.rfind(c.pszLine, 0), 0u) << run.strWaitLine;
        c.fnCheck();
    }
}

// Asked for nothing, the actor list returns before it would wait.
TEST_F(SpaceVisitorsWaitTest, TheActorListAskedForNothingDoesNotWait) {
    std::vector<CActor*> actors{nullptr};
    // Starts at 0 so that the 1 checked below has to come from the call. GetActorNames with both
    // switches off does wait, as the test above shows, so the two calls must not be made alike.
    int nResult = 0;
    const CRun run =
        RunWhileWalked([&] { nResult = m_pSpace->GetActorList(actors, false, false); });
    EXPECT_TRUE(run.bFinishedWhileHeld);
    EXPECT_EQ(run.strWaitLine, "");
    EXPECT_EQ(nResult, 1);
    EXPECT_TRUE(actors.empty());
}

}  // namespace
