// The manager's visitors over the real records, visitor map, send queue, settings store, agency
// and puppet table: adding and removing, counting with entry reservations, finding, sending
// away, sending to a space's visitors (also from a porter-style thread) and the health check.
// The visitors are recording connections; the script hook, the log window and the scene's
// render are recording fakes.
#include "spaces/SpaceMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "actors/world/Actor.h"
#include "actors/world/PuppetMaster.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/ScriptPortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "net/wire/PeerWire.h"
#include "net/wire/VisitPayloads.h"
#include "platform/files/Path.h"
#include "platform/net/Socket.h"
#include "platform/threads/Thread.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/HouseWnd.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesInit.h"
#include "spaces/User.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

using basetest::CActorsPortFake;
using basetest::CPeerPortFake;
using basetest::CPortFake;
using basetest::CScenePortFake;
using basetest::CScriptPortFake;
using basetest::CShellPortFake;
using basetest::CSoundPortFake;
using spacestest::CVisSockRecorder;

// These addresses differ only in the top byte and leave the second-lowest byte zero, so a test can
// make further peers by adding n << 8: with n = 1, kAddrA becomes 0x0A00010A and still meets none
// of the others.
constexpr uint32_t kAddrA = 0x0A00000Au;
constexpr uint32_t kAddrB = 0x0B00000Au;
constexpr uint32_t kAddrC = 0x0C00000Au;

using spacestest::Guid;

// A peer description carrying the nickname.
ActorDescRecord DescNamed(const std::string& strName) {
    // Starting from an all-zero record leaves zero bytes after the copied name. The copy checks no
    // length, so callers must pass names that fit the nickname field.
    std::array<uint8_t, kActorDescRecordSize> bytes{};
    std::memcpy(bytes.data() + ActorDescRecord::kNickname, strName.data(), strName.size());
    return *ActorDescRecord::FromBytes(bytes);
}

// The MG_DISMISS frames among those a connection got.
std::vector<wire::CDismiss> Dismissals(const CVisSockRecorder& sock,
                                       std::vector<std::string>& texts) {
    // Each accepted frame appends to both vectors, so texts[i] belongs to found[i] as long as the
    // caller passes an empty texts; it is not cleared here.
    std::vector<wire::CDismiss> found;
    for (const std::vector<uint8_t>& frame : sock.m_sent) {
        wire::CDismiss record;
        // Frames of another kind fail to parse and are skipped, so other traffic on the same
        // connection does not disturb the count.
        if (!wire::Read(frame, record)) continue;
        texts.emplace_back(record.strText);
        found.push_back(record);
    }
    return found;
}

// The fixture runs the real manager with fakes only at its ports. Open and Visit build spaces and
// connections through the manager's own entry points, GivePuppet adds the scene side, and
// Registered and Listed ask separately about the manager's socket lookup and the space's own
// visitor list, because a removal has to show in both.
class SpaceManVisitorsTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        // The test's thread is declared the main one, so the sending thread in the porter test
        // counts as a different thread.
        platform::SetMainThreadId(platform::CurrentThreadId());
        // The symbol table comes first because Open puts every space name into it, and TearDown
        // takes it down after the spaces for the same reason.
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        // The fakes are given their answers before SpaceManInit and PuppetMasterInit, so a call
        // made during either of them already finds an answer.
        m_actors.Set(&CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        m_shell.Set(&CShellPortFake::m_fnLogViewWindow, [] { return 7u; });
        // Lines meant for the log window are collected in m_log, in order, which lets the health
        // check tests compare exact text.
        m_shell.Set(&CShellPortFake::m_fnLogViewAddLines, [this](std::string_view text, int32_t) {
            m_log.emplace_back(text);
            return true;
        });
        // The counter shows whether removing a puppet also led to a render of the scene.
        m_scene.Set(&CScenePortFake::m_fnRender, [this](int32_t) { ++m_nRenders; });
        ASSERT_EQ(SpaceManInit(), 1);
        PuppetMasterInit();
    }
    void TearDown() override {
        // The hook routine and the rooms frame calls are set outside the fixture object, so they
        // would carry over into the next test. The frame calls can also hold a reference to a
        // test's local counter, which is gone by then.
        SetHealthHookRoutine(0);
        SetRoomsFrameCalls(std::nullopt);
        PuppetMasterExit();
        // The location may still hold a raw pointer to a record, so it is emptied before
        // StopSpaces.
        SceneLocation() = CSceneLocation{};
        spacestest::StopSpaces();
        SymbolsExit();
        ReportTest::TearDown();
    }

    CSpaceMan& Man() { return *TheSpaceMan(); }
    // A record entered as the opening does, with nRefs openings.
    CSpaceRecord* Open(uint32_t nGuid, const char* pszName, int32_t nRefs = 1) {
        auto pRecord = std::make_unique<CSpaceRecord>(Symbols.Add(pszName), Guid(nGuid));
        pRecord->m_nRefCount = nRefs;
        // Ownership goes to the manager and the test keeps a raw pointer. Dismissing a visitor
        // closes the space once, so a test that reads the record afterwards must open it with more
        // references than the dismissals it causes.
        return Man().AddSpace(std::move(pRecord));
    }
    // A connection bound to the space and added through the manager.
    std::shared_ptr<CVisSockRecorder> Visit(CSpaceRecord* pSpace, uint32_t dwAddr) {
        // Each connection gets a new socket number, so two connections of the same address can
        // still be told apart by socket.
        auto pSock = std::make_shared<CVisSockRecorder>(m_nNextSocket++, dwAddr);
        // The link from connection to space is set here by hand; sending without a named space
        // relies on it, as it takes the excluded connection's space.
        pSock->m_pSpace = pSpace;
        EXPECT_GE(Man().AddVisitor(pSpace, pSock), 0);
        return pSock;
    }
    // A puppet of the address in the real table, its slot given to the connection.
    CActor* GivePuppet(CVisSockRecorder& sock) {
        std::shared_ptr<CActor> pActor = NewActorObject();
        // The raw pointer is taken before the move hands the shared pointer to the table. It stays
        // usable only while the table keeps the actor.
        CActor* pRaw = pActor.get();
        sock.m_nPuppet = AddPuppetByAddr(sock.m_dwIPAddr, std::move(pActor));
        EXPECT_GE(sock.m_nPuppet, 0);
        return pRaw;
    }
    static bool Registered(const CVisSockBase& sock) {
        // Comparing the object and not just the number proves that the map holds this very
        // connection. A missing entry gives null and so false.
        return TheSpaceMan()->FindVisitorBySocket(sock.m_nSocket).get() == &sock;
    }
    static bool Listed(const CSpaceRecord* pSpace, const CVisSockBase& sock) {
        // The snapshot is the loop's own copy of the list, holding references to the connections.
        for (const auto& p : pSpace->VisitorSnapshot())
            if (p.get() == &sock) return true;
        return false;
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"spacemanvisitors"};
    CPortFake<CActorsPortFake> m_actors;
    CPortFake<CSoundPortFake> m_sound;
    CPortFake<CPeerPortFake> m_peer;
    CPortFake<CShellPortFake> m_shell;
    CPortFake<CScriptPortFake> m_script;
    CPortFake<CScenePortFake> m_scene;
    std::vector<std::string> m_log;
    int m_nRenders = 0;
    int64_t m_nNextSocket = 100;
};

// ---- adding, counting and reserving ----

TEST_F(SpaceManVisitorsTest, AddingRegistersAndTheLockedCountReservesEntries) {
    CSpaceRecord* pSpace = Open(1, "one");
    // Set directly on the record so that the count has an owner to report; the next test leaves it
    // unset and expects false.
    pSpace->m_bOwnerPresent = true;
    auto pA = Visit(pSpace, kAddrA);
    auto pB = Visit(pSpace, kAddrB);
    EXPECT_TRUE(Registered(*pA));
    EXPECT_TRUE(Registered(*pB));
    EXPECT_EQ(Man().VisitorTotal(), 2);
    EXPECT_EQ(Man().FindVisitor(kAddrB), pB);
    EXPECT_EQ(Man().FindVisitor(kAddrC), nullptr);

    bool bOwner = false;
    // An impossible start value, so the 1 expected below can only have been written by the call.
    int32_t nReserved = -7;
    // The reserved number includes the reservation this call has just made, while the visitor
    // count stays at the two real connections. Two such calls therefore give 2 and 1, then 2 and
    // 2.
    EXPECT_EQ(Man().GetNrVisitor(pSpace, bOwner, nReserved, true), 2);
    EXPECT_TRUE(bOwner);
    EXPECT_EQ(nReserved, 1);
    EXPECT_EQ(Man().GetNrVisitor(pSpace, bOwner, nReserved, true), 2);
    EXPECT_EQ(nReserved, 2);
    // Without the flag nothing is reserved; the porter's release gives one back.
    EXPECT_EQ(Man().GetNrVisitorNM(pSpace, bOwner, nReserved), 2);
    EXPECT_EQ(nReserved, 2);
    EXPECT_EQ(Man().SpUnRes(pSpace).m_pSpace, pSpace);
    EXPECT_EQ(Man().GetNrVisitor(pSpace, bOwner, nReserved, false), 2);
    EXPECT_EQ(nReserved, 1);

    // None and the remote space add nothing; none counts -1 with no reservations.
    auto pLoose = std::make_shared<CVisSockRecorder>(900, kAddrC);
    EXPECT_EQ(Man().AddVisitor(nullptr, pLoose), -1);
    EXPECT_EQ(Man().AddVisitor(CSpaceArg::Remote(), pLoose), -1);
    EXPECT_FALSE(Registered(*pLoose));
    // Preset to a nonzero value to show that the refused call resets the reservations instead of
    // leaving the old number.
    nReserved = 5;
    EXPECT_EQ(Man().GetNrVisitor(nullptr, bOwner, nReserved, true), -1);
    EXPECT_EQ(nReserved, 0);
    EXPECT_EQ(Man().VisitorTotal(), 2);
}

TEST_F(SpaceManVisitorsTest, TheNewcomersEarlierConnectionIsNotCounted) {
    CSpaceRecord* pSpace = Open(1, "one");
    Visit(pSpace, kAddrA);
    Visit(pSpace, kAddrB);
    // Starts as true so that the false expected below proves the flag is written for a space
    // without its owner.
    bool bOwner = true;
    int32_t nReserved = 0;
    // A is the newcomer and already has a connection here, so only B counts: 2 - 1 = 1. The entry
    // is reserved all the same.
    EXPECT_EQ(Man().GetNrVisitorI(pSpace, bOwner, nReserved, kAddrA, true), 1);
    EXPECT_FALSE(bOwner);
    EXPECT_EQ(nReserved, 1);
    // C has no connection in the space, so nothing is left out and both visitors count. Without
    // the flag the reservation stays at 1.
    EXPECT_EQ(Man().GetNrVisitorI(pSpace, bOwner, nReserved, kAddrC, false), 2);
    EXPECT_EQ(nReserved, 1);
    // The remote record is counted as the plain count does, not refused.
    ASSERT_EQ(Man().OpenRemoteSpace(Guid(50)), -1);
    // Unlike a missing space, which counts -1, the remote one gives an ordinary count of 0.
    EXPECT_EQ(Man().GetNrVisitorI(CSpaceArg::Remote(), bOwner, nReserved, kAddrA, false), 0);
    EXPECT_EQ(Man().GetNrVisitor(CSpaceArg::Remote(), bOwner, nReserved, false), 0);
}

// ---- removing ----

TEST_F(SpaceManVisitorsTest, RemovingRefreshesTheRoomsWindowEvenWhenNothingWasRemoved) {
    int nRedraws = 0;
    // The first of the three calls is the redraw being counted; the other two do nothing. The
    // counter is captured by reference, so the calls must not be used after this test.
    SetRoomsFrameCalls(CRoomsFrameCalls{[&nRedraws] { ++nRedraws; }, [] {}, [] {}});
    CSpaceRecord* pSpace = Open(1, "one");
    auto pA = Visit(pSpace, kAddrA);
    auto pB = Visit(pSpace, kAddrB);

    // With -1 as the index the visitor is matched by address. C never came, so 0 are removed, yet
    // the window is refreshed.
    EXPECT_EQ(Man().RemoveVisitor(pSpace, kAddrC, -1), 0);
    EXPECT_EQ(nRedraws, 1);
    EXPECT_EQ(Man().VisitorTotal(), 2);

    EXPECT_EQ(Man().RemoveVisitor(pSpace, kAddrB, -1), 1);
    EXPECT_EQ(nRedraws, 2);
    EXPECT_FALSE(Registered(*pB));
    EXPECT_FALSE(Listed(pSpace, *pB));
    EXPECT_TRUE(Listed(pSpace, *pA));
    EXPECT_EQ(Man().VisitorTotal(), 1);

    // By index; none and a record of the zero GUID refresh nothing.
    EXPECT_EQ(Man().RemoveVisitor(pSpace, 0, 0), 1);
    // With B gone, A is the visitor at index 0, and the address of 0 in that call did not keep it
    // from being found.
    EXPECT_FALSE(Registered(*pA));
    EXPECT_EQ(Man().RemoveVisitor(nullptr, kAddrA, -1), 0);
    // Three calls with a usable space gave three redraws; the call without a space added none.
    EXPECT_EQ(nRedraws, 3);
    CSpaceRecord* pZero = Open(0, "zero");
    // The GUID is overwritten after the record is entered, so the record is in the manager but
    // carries the zero GUID that makes the removal return early.
    pZero->m_guid = platform::GUID{};
    EXPECT_EQ(Man().RemoveVisitor(pZero, kAddrA, -1), 0);
    EXPECT_EQ(nRedraws, 3);
    EXPECT_EQ(Man().VisitorTotal(), 0);
}

// ---- finding ----

TEST_F(SpaceManVisitorsTest, FindingByNameIgnoresCase) {
    CSpaceRecord* pSpace = Open(1, "one");
    auto pA = Visit(pSpace, kAddrA);
    auto pB = Visit(pSpace, kAddrB);
    pA->m_desc = DescNamed("Amber");
    pB->m_desc = DescNamed("Birch");
    EXPECT_EQ(Man().FindVisitorByName("BIRCH"), pB);
    EXPECT_EQ(Man().FindVisitorByName("amber"), pA);
    // The whole name has to match; the first three letters of Amber find nobody.
    EXPECT_EQ(Man().FindVisitorByName("Amb"), nullptr);
    // A connection without a space answers to the visited house's name.
    pB->m_pSpace = nullptr;
    m_peer->m_fnVisiting = [] { return true; };
    m_peer->m_fnHostNickName = [] { return std::optional<std::string>("Hostel"); };
    // B's own nickname no longer counts once it has no space, even though the connection is still
    // registered.
    EXPECT_EQ(Man().FindVisitorByName("birch"), nullptr);
    EXPECT_EQ(Man().FindVisitorByName("HOSTEL"), pB);
    m_peer->m_fnVisiting = nullptr;
    m_peer->m_fnHostNickName = nullptr;
}

// ---- sending ----

TEST_F(SpaceManVisitorsTest, EveryVisitorIsTriedAndAFailureShowsInTheResult) {
    CSpaceRecord* pSpace = Open(1, "one");
    auto pA = Visit(pSpace, kAddrA);
    auto pB = Visit(pSpace, kAddrB);
    auto pC = Visit(pSpace, kAddrC);
    const uint8_t frame[] = {9, 8, 7};
    // B sits between A and C, so C receiving its frame shows that the walk goes on after a
    // failure.
    pB->m_bSendFails = true;
    EXPECT_EQ(Man().SendToSpaceVisitors(frame, sizeof frame, nullptr, pSpace), 0);
    EXPECT_EQ(pA->m_sent.size(), 1u);
    EXPECT_EQ(pC->m_sent.size(), 1u);

    pB->m_bSendFails = false;
    // Without a space the excluded connection's space; the excluded one gets nothing.
    EXPECT_EQ(Man().SendToSpaceVisitors(frame, sizeof frame, pA.get(), nullptr), 1);
    // A was left out, so it still has only the frame of the first call. B has one as well, because
    // its failed send recorded nothing.
    EXPECT_EQ(pA->m_sent.size(), 1u);
    EXPECT_EQ(pB->m_sent.size(), 1u);
    EXPECT_EQ(pC->m_sent.size(), 2u);
    // None and the remote space send nothing and succeed.
    EXPECT_EQ(Man().SendToSpaceVisitors(frame, sizeof frame, nullptr, nullptr), 1);
    EXPECT_EQ(Man().SendToSpaceVisitors(frame, sizeof frame, nullptr, CSpaceArg::Remote()), 1);
    // Every valid space, failures ignored.
    CSpaceRecord* pOther = Open(2, "two");
    auto pD = Visit(pOther, 0x0D00000Au);
    pA->m_bSendFails = true;
    EXPECT_EQ(Man().BCtoAll(frame, sizeof frame), 1);
    // C is reached although A, earlier in the same space, now fails: 2 + 1 = 3. D in the other
    // space gets its first frame.
    EXPECT_EQ(pC->m_sent.size(), 3u);
    EXPECT_EQ(pD->m_sent.size(), 1u);
}

TEST_F(SpaceManVisitorsTest, APorterThreadSendingWhileVisitorsComeAndGoLosesNothing) {
    CSpaceRecord* pSpace = Open(1, "one");
    auto pStays = Visit(pSpace, kAddrA);
    const uint8_t frame[] = {1, 2, 3, 4};
    constexpr int kSends = 1000;
    std::atomic<bool> bDone{false};
    std::atomic<int> nFailed{0};
    // The thread uses the test's locals by reference, so it must be joined before they are checked
    // or go out of scope.
    std::thread porter([&] {
        for (int n = 0; n < kSends; ++n)
            if (!Man().SendToSpaceVisitors(frame, sizeof frame, nullptr, pSpace)) ++nFailed;
        // Set only after the last send, which keeps visitors coming and going for as long as the
        // thread is sending.
        bDone = true;
    });
    uint32_t dwAddr = 0x20000000u;
    while (!bDone) {
        // The address is raised before use, so the first is 0x20000001. No two rounds share an
        // address and none is A's, so the removal below can only hit the connection just added.
        auto pSock = std::make_shared<CVisSockRecorder>(m_nNextSocket++, ++dwAddr);
        pSock->m_pSpace = pSpace;
        EXPECT_GE(Man().AddVisitor(pSpace, pSock), 0);
        EXPECT_EQ(Man().RemoveVisitor(pSpace, dwAddr, -1), 1);
        // The last reference of the test goes here; a send in flight keeps its own.
    }
    porter.join();
    EXPECT_EQ(nFailed, 0);
    // A is in the list during the whole run, so it must get exactly one frame per send, 1000 in
    // all; a smaller number would mean a walk missed it while the list changed.
    EXPECT_EQ(pStays->m_sent.size(), size_t(kSends));
    EXPECT_EQ(pSpace->VisitorSnapshot().size(), 1u);
    EXPECT_EQ(Man().VisitorTotal(), 1);
}

// ---- sending away ----

TEST_F(SpaceManVisitorsTest, DismissalTellsTheWholeSpaceTheCodeOrTheText) {
    // The reason is either a code or a text. nCode and strText are what the frame must carry: 15
    // goes through unchanged, 16 arrives as 0, and a text travels with code 0.
    struct Case {
        const char* pszWhat;
        CDismissReason reason;
        int32_t nCode;
        std::string strText;
    };
    uint32_t nGuid = 10;
    for (const Case& c : std::initializer_list<Case>{
             {"code 15", int32_t(15), 15, ""},
             {"code 0", int32_t(0), 0, ""},
             {"16 is no code", int32_t(16), 0, ""},
             {"a text", std::string("Closing time"), 0, "Closing time"},
         }) {
        SCOPED_TRACE(c.pszWhat);
        // Each case opens a record with its own GUID, 11 to 14. Two openings let it outlive the
        // one closing that the dismissal causes.
        CSpaceRecord* pSpace = Open(++nGuid, c.pszWhat, 2);
        auto pGoes = Visit(pSpace, kAddrA);
        auto pStays = Visit(pSpace, kAddrB);
        // The visitors who stayed in earlier cases are still registered, so the total is compared
        // with its value just before. In the third case it goes from 4 to 3, not from 2 to 1.
        const int32_t nTotal = Man().VisitorTotal();
        EXPECT_EQ(Man().DismissVisitorSock(pGoes, c.reason), 1);
        // The leaver is told as well as the one who stays, so the frame must go out before the
        // leaver is taken off the list. Both frames name the leaver's address.
        for (const CVisSockRecorder* pSock : {pGoes.get(), pStays.get()}) {
            std::vector<std::string> texts;
            const std::vector<wire::CDismiss> found = Dismissals(*pSock, texts);
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].dwVisitor, kAddrA);
            EXPECT_EQ(found[0].nCode, c.nCode);
            EXPECT_EQ(texts[0], c.strText);
        }
        EXPECT_FALSE(Registered(*pGoes));
        EXPECT_FALSE(Listed(pSpace, *pGoes));
        EXPECT_TRUE(Listed(pSpace, *pStays));
        EXPECT_EQ(Man().VisitorTotal(), nTotal - 1);
        // Closed once for the visitor.
        EXPECT_EQ(pSpace->m_nRefCount, 1);
    }
    EXPECT_EQ(Man().DismissVisitorSock(nullptr, 0), 0);
}

TEST_F(SpaceManVisitorsTest, TheSocketFormRemovesThePuppetFirstOnlyWhenItsSpaceIsOnScreen) {
    CSpaceRecord* pShown = Open(1, "shown", 2);
    CSpaceRecord* pAway = Open(2, "away", 2);
    // Only the first space is on screen, which is the one difference between the two dismissals
    // below.
    SceneLocation().pCurrentSpace = pShown;
    auto pA = Visit(pShown, kAddrA);
    auto pB = Visit(pAway, kAddrB);
    GivePuppet(*pA);
    GivePuppet(*pB);
    EXPECT_EQ(Man().DismissVisitorSock(pA, 0), 1);
    EXPECT_EQ(FindPuppetActor(kAddrA), nullptr);
    EXPECT_EQ(m_nRenders, 1);
    EXPECT_EQ(Man().DismissVisitorSock(pB, 0), 1);
    // B's puppet stays in the table and nothing is rendered, but its connection is removed all the
    // same.
    EXPECT_NE(FindPuppetActor(kAddrB), nullptr);
    EXPECT_EQ(m_nRenders, 1);
    EXPECT_FALSE(Registered(*pB));
}

TEST_F(SpaceManVisitorsTest, DismissingAnActorWithoutConnectionStillRemovesItsPuppet) {
    std::shared_ptr<CActor> pActor = NewActorObject();
    CActor* pRaw = pActor.get();
    const int32_t nSlot = AddPuppetByAddr(kAddrC, std::move(pActor));
    ASSERT_GE(nSlot, 0);
    EXPECT_EQ(Man().DismissVisitor(pRaw, 0), 1);
    // The slot entry itself remains and only its actor is emptied, so it can still be read by its
    // index.
    EXPECT_EQ(PuppetEntryAt(nSlot)->actor, nullptr);
    EXPECT_EQ(m_nRenders, 1);
    // Not an actor at all.
    int nNoActor = 0;
    // The pointer leads to an int, too small to be read as an actor. The manager must therefore
    // turn it down without looking inside it.
    EXPECT_EQ(Man().DismissVisitor(reinterpret_cast<CActor*>(&nNoActor), 0), 0);
    EXPECT_EQ(Man().DismissVisitor(nullptr, 0), 0);
}

TEST_F(SpaceManVisitorsTest, DismissingAnActorWithConnectionSendsItAwayAndClosesOnce) {
    CSpaceRecord* pSpace = Open(1, "one", 3);
    auto pA = Visit(pSpace, kAddrA);
    auto pB = Visit(pSpace, kAddrB);
    CActor* pPuppet = GivePuppet(*pA);
    EXPECT_EQ(Man().DismissVisitor(pPuppet, std::string("Bye")), 1);
    std::vector<std::string> texts;
    ASSERT_EQ(Dismissals(*pB, texts).size(), 1u);
    EXPECT_EQ(texts[0], "Bye");
    EXPECT_FALSE(Registered(*pA));
    // The current space was not set here, so the actor form removes the puppet without the
    // on-screen condition that the socket form has.
    EXPECT_EQ(FindPuppetActor(kAddrA), nullptr);
    // The actor form and its connection together close the space only once: 3 - 1 = 2.
    EXPECT_EQ(pSpace->m_nRefCount, 2);
    EXPECT_EQ(m_nRenders, 1);
}

// ---- the health check ----

TEST_F(SpaceManVisitorsTest, TheDefaultCheckKeepsHealthyVisitorsAndDismissesTheSilentOnce) {
    CSpaceRecord* pSpace = Open(1, "one", 5);
    auto pHealthy = Visit(pSpace, kAddrA);
    auto pSilent = Visit(pSpace, kAddrB);
    // A second connection of the same peer, silent as well, sharing its puppet.
    auto pSilentAgain = Visit(pSpace, kAddrB);
    auto pNoPuppet = Visit(pSpace, kAddrC);
    GivePuppet(*pHealthy);
    GivePuppet(*pSilent);
    // Both connections of the peer point at the same slot, so once the first is dismissed the
    // second finds the puppet already gone.
    pSilentAgain->m_nPuppet = pSilent->m_nPuppet;
    pHealthy->m_nResponseMs = 12;
    pSilent->m_bHealthy = false;
    pSilentAgain->m_bHealthy = false;
    pNoPuppet->m_bHealthy = false;

    // The result is 0 because at least one visitor did not answer.
    EXPECT_EQ(pSpace->CheckVisitors(0), 0);
    for (const auto& pSock : {pHealthy, pSilent, pSilentAgain, pNoPuppet}) {
        // Dismissing one visitor in the middle of the walk neither skips those after it nor checks
        // one twice.
        EXPECT_EQ(pSock->m_nHealthChecks, 1);
        EXPECT_EQ(pSock->m_nKickOutAsked, 0);
    }
    const std::string strA = platform::AddressToDotted(kAddrA);
    const std::string strB = platform::AddressToDotted(kAddrB);
    const std::string strC = platform::AddressToDotted(kAddrC);
    // The check's own lines; the puppet's departure notice comes between them.
    std::vector<std::string> lines;
    // The check's lines begin with a space and the departure notice does not, which is what the
    // filter relies on.
    std::copy_if(m_log.begin(), m_log.end(), std::back_inserter(lines),
                 [](const std::string& str) { return str.starts_with(' '); });
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  " resp time " + strA + " = 12 msec", " " + strB + " is not responding\n",
                  " " + strB + " is not responding\n", " " + strC + " is not responding\n"}));
    std::vector<std::string> texts;
    // Two silent connections of B and the one of C lead to a single dismissal: the second B has
    // lost its puppet by then, and C never had one.
    EXPECT_EQ(Dismissals(*pHealthy, texts).size(), 1u);
    EXPECT_TRUE(Listed(pSpace, *pHealthy));
    EXPECT_TRUE(Registered(*pHealthy));
    EXPECT_NE(FindPuppetActor(kAddrA), nullptr);
    EXPECT_FALSE(Listed(pSpace, *pSilent));
    EXPECT_EQ(FindPuppetActor(kAddrB), nullptr);
    // Without a puppet the visitor stays.
    EXPECT_TRUE(Listed(pSpace, *pNoPuppet));
    // One dismissal means one closing: 5 - 1 = 4.
    EXPECT_EQ(pSpace->m_nRefCount, 4);

    // All healthy: 1, by the last receipt.
    m_log.clear();
    pNoPuppet->m_bHealthy = true;
    pSilentAgain->m_bHealthy = true;
    // The second connection of B was not removed with the first, so it is still checked and has to
    // be made healthy for the result to be 1.
    EXPECT_EQ(pSpace->CheckVisitors(600000), 1);
    // The argument of the check reaches the connection unchanged.
    EXPECT_EQ(pHealthy->m_nKickOutAsked, 600000);
    // One line each for A, the remaining connection of B, and C.
    EXPECT_EQ(m_log.size(), 3u);
}

TEST_F(SpaceManVisitorsTest, TheHealthHookDecidesPerVisitor) {
    // bDefault tells whether the built-in handling, with its log lines and the dismissal, still
    // follows the hook's answer.
    struct Case {
        const char* pszWhat;
        CPoly answer;
        bool bDefault;
    };
    const uint32_t nHook = Symbols.Add("OnHealth");
    SetHealthHookRoutine(nHook);
    uint32_t n = 0;
    for (const Case& c : std::initializer_list<Case>{
             {"FALSE skips the default", CPoly::Bool(0), false},
             {"TRUE keeps it", CPoly::Bool(1), true},
             {"NIL keeps it", CPoly{}, true},
         }) {
        SCOPED_TRACE(c.pszWhat);
        ++n;
        m_log.clear();
        // The peers of each case are new: an address is looked up among all registered ones.
        const uint32_t dwHealthy = kAddrA + (n << 8);
        const uint32_t dwSilent = kAddrB + (n << 8);
        CSpaceRecord* pSpace = Open(20 + n, c.pszWhat, 3);
        auto pHealthy = Visit(pSpace, dwHealthy);
        auto pSilent = Visit(pSpace, dwSilent);
        pHealthy->m_nResponseMs = 40;
        pSilent->m_bHealthy = false;
        GivePuppet(*pSilent);
        std::vector<std::pair<int32_t, int32_t>> calls;
        // The fake is set anew for each case because it refers to that case's answer and its list
        // of calls.
        m_script->m_fnCallFunction = [&](uint32_t nAtom, CPoly& result, uint32_t nArgs,
                                         const CPoly* pArgs) {
            EXPECT_EQ(nAtom, nHook);
            EXPECT_EQ(nArgs, 2u);
            calls.emplace_back(int32_t(pArgs[0].m_nWord1), int32_t(pArgs[1].m_nWord1));
            result = c.answer;
            return 1;
        };
        // The result is 0 in all three cases: the hook can prevent the handling of a silent
        // visitor, but not the report that there was one.
        EXPECT_EQ(pSpace->CheckVisitors(0), 0);
        // The hook gets the address and then the response time in milliseconds, or kHealthNoAnswer
        // for the silent one, in the order in which the visitors came.
        EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{
                             {int32_t(dwHealthy), 40}, {int32_t(dwSilent), kHealthNoAnswer}}));
        if (c.bDefault) {
            // Only a lower bound, because the removal of the puppet may write further lines after
            // these two.
            ASSERT_GE(m_log.size(), 2u);
            EXPECT_EQ(m_log[0],
                      " resp time " + platform::AddressToDotted(dwHealthy) + " = 40 msec");
            EXPECT_EQ(m_log[1], " " + platform::AddressToDotted(dwSilent) + " is not responding\n");
        } else {
            EXPECT_TRUE(m_log.empty());
        }
        EXPECT_EQ(Listed(pSpace, *pSilent), !c.bDefault);
        EXPECT_EQ(FindPuppetActor(dwSilent) != nullptr, !c.bDefault);
        EXPECT_TRUE(Listed(pSpace, *pHealthy));
        // The default dismisses the silent visitor and closes once, 3 - 1 = 2; when the hook
        // answers FALSE all three openings remain.
        EXPECT_EQ(pSpace->m_nRefCount, c.bDefault ? 2 : 3);
    }

    // Any other answer is the script's type error, which ends the check: nothing is done to
    // the visitor it was given for.
    CSpaceRecord* pSpace = Open(30, "type error", 2);
    auto pSilent = Visit(pSpace, kAddrC);
    pSilent->m_bHealthy = false;
    GivePuppet(*pSilent);
    m_script->m_fnCallFunction = [](uint32_t, CPoly& result, uint32_t, const CPoly*) {
        // An integer is neither a boolean nor NIL, so it cannot be read as a decision.
        result = CPoly::Int(3);
        return 1;
    };
    CaptureTrace();
    EXPECT_ANY_THROW(pSpace->CheckVisitors(0));
    EXPECT_NE(Trace().find("instead of"), std::string::npos);
    EXPECT_TRUE(Listed(pSpace, *pSilent));
    EXPECT_NE(FindPuppetActor(kAddrC), nullptr);
    m_script->m_fnCallFunction = nullptr;
}

TEST_F(SpaceManVisitorsTest, SpacesClosedDuringTheWalkAreSkipped) {
    // Each space has one opening: the first closes with its silent visitor, the second with the
    // visitor the hook sends away while the first is checked.
    CSpaceRecord* pFirst = Open(1, "first", 1);
    CSpaceRecord* pSecond = Open(2, "second", 1);
    CSpaceRecord* pThird = Open(3, "third", 1);
    // The walk depends on this order: the first space has to be checked before the second for the
    // hook to close the second in time.
    ASSERT_EQ(Man().Spaces(), (std::vector<CSpaceRecord*>{pFirst, pSecond, pThird}));
    auto pSilent = Visit(pFirst, kAddrA);
    auto pVictim = Visit(pSecond, kAddrB);
    auto pFine = Visit(pThird, kAddrC);
    pSilent->m_bHealthy = false;
    GivePuppet(*pSilent);
    SetHealthHookRoutine(Symbols.Add("OnHealth"));
    m_script->m_fnCallFunction = [&](uint32_t, CPoly& result, uint32_t, const CPoly* pArgs) {
        // The dismissal happens only during A's check, and only while the victim still has a
        // space, so it cannot be repeated.
        if (uint32_t(int32_t(pArgs[0].m_nWord1)) == kAddrA && pVictim->m_pSpace)
            Man().DismissVisitorSock(pVictim, 0);
        // NIL keeps the default, so the silent visitor is then dismissed too and the first space
        // closes during its own check.
        result = CPoly{};
        return 1;
    };
    EXPECT_EQ(Man().CheckAllVisitors(0), 0);
    EXPECT_EQ(Man().Spaces(), (std::vector<CSpaceRecord*>{pThird}));
    // The second space was gone before the walk reached it, so its visitor was never checked,
    // while the third was still visited as usual.
    EXPECT_EQ(pVictim->m_nHealthChecks, 0);
    EXPECT_EQ(pFine->m_nHealthChecks, 1);
    EXPECT_FALSE(Registered(*pSilent));
    EXPECT_FALSE(Registered(*pVictim));
    EXPECT_EQ(Man().VisitorTotal(), 1);
    m_script->m_fnCallFunction = nullptr;
    // Only the third space is left and its visitor is healthy, so the result changes to 1.
    EXPECT_EQ(Man().CheckAllVisitors(0), 1);
    EXPECT_EQ(pFine->m_nHealthChecks, 2);
}

// ---- the cooperation layer ----

TEST_F(SpaceManVisitorsTest, TheCooperationLayerHearsOfALeaverOnlyWithItsRight) {
    std::vector<std::string> heard;
    m_peer->m_fnNotifyCoopVisitorLeft = [&heard](const std::string& strName, CVisSock*) {
        heard.push_back(strName);
    };
    // Bit 0x2 is the right that matters: 2 and 3 have it and are heard, 0 and 1 are not.
    for (const uint32_t nFlags : {0x2u, 0x0u, 0x1u, 0x3u}) {
        SCOPED_TRACE(nFlags);
        heard.clear();
        ASSERT_EQ(ActivateUser(nFlags, "Coop", "Hut", kAddrA, "01", kAddrA, nullptr), 1);
        // The call returns 1 whether or not the leaver is passed on, so only the list of names
        // shows the difference.
        EXPECT_EQ(NotifyCoopVisitorLeft("Ann", nullptr), 1);
        EXPECT_EQ(heard,
                  (nFlags & 0x2u) ? std::vector<std::string>{"Ann"} : std::vector<std::string>{});
    }
    m_peer->m_fnNotifyCoopVisitorLeft = nullptr;
}

// ---- the spaces port ----

TEST_F(SpaceManVisitorsTest, ThePortsVisitorMembersReachTheManager) {
    CSpaceRecord* pSpace = Open(1, "one", 3);
    // The port takes a missing space as the current one, so this has to be set before the calls
    // that pass none.
    SceneLocation().pCurrentSpace = pSpace;
    auto pA = Visit(pSpace, kAddrA);
    auto pB = Visit(pSpace, kAddrB);
    pB->m_desc = DescNamed("Birch");
    // A slot number alone, with no actor behind it, is enough to show that the port copies the
    // field.
    pB->m_nPuppet = 4;
    std::shared_ptr<ISpacesPort> pPort = SpacesPort();
    EXPECT_EQ(pPort->GetNrVisitor(nullptr), 2);
    EXPECT_EQ(pPort->GetNrVisitorNM(pSpace), 2);
    const std::vector<CSpaceVisitor> visitors = pPort->SpaceVisitors(nullptr);
    ASSERT_EQ(visitors.size(), 2u);
    // Visitors are listed in the order they were added, so B is at index 1.
    EXPECT_EQ(visitors[1].m_strNickName, "Birch");
    EXPECT_EQ(visitors[1].m_nPuppetSlot, 4);
    EXPECT_EQ(visitors[1].m_dwIPAddr, kAddrB);
    const uint8_t frame[] = {5, 5};
    pPort->SendToSpaceVisitors(frame, sizeof frame);
    EXPECT_EQ(pA->m_sent.size(), 1u);
    EXPECT_EQ(pPort->FindVisitor(kAddrB), pB.get());
    // Only a registered connection is sent away.
    int nStranger = 0;
    // The port takes a bare pointer and must look it up among the registered connections; the
    // address of an int matches none, so both visitors stay.
    pPort->DismissVisitor(&nStranger, 0);
    EXPECT_EQ(Man().VisitorTotal(), 2);
    pPort->DismissVisitor(pB.get(), 0);
    EXPECT_FALSE(Registered(*pB));
    EXPECT_EQ(pPort->GetNrVisitor(pSpace), 1);
}

}  // namespace
