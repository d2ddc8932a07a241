// The puppet table over real actors: slots and talk colours, departures and their notices, the
// house event handlers run as compiled FUNCTIONs, the owner's chat line on the peer link, the
// lookups by name, the collision test against the owner, puppets and servants, and the scene's
// view of the puppets through the actors' port.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/HouseHandlers.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/ShotHooks.h"
#include "actors/world/testing/PartsFixture.h"
#include "actors/world/testing/PoseFixture.h"
#include "actors/world/tests/ServantFixture.h"
#include "base/crypt/Scrambler.h"
#include "base/ports/ActorsPort.h"
#include "base/program/AppHooks.h"
#include "base/testing/SoundPortFake.h"
#include "net/wire/ShotPayloads.h"
#include "platform/files/ResourcePack.h"
#include "scene/SceneEnter.h"
#include "script/compiler/AtomList.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/TempFolder.h"

namespace {

using actorworldtest::PoseTemplate;

// Puppets are found by these addresses. SetUp stores kHost in the scene's location, which makes a
// puppet under that address the host when the user is visiting.
constexpr uint32_t kHost = 0x0100000A;
constexpr uint32_t kVisitorA = 0x0200000A;
constexpr uint32_t kVisitorB = 0x0300000A;

// Handlers that note the order they ran in, what they got and answer what the test set.
constexpr const char* kHandlers[] = {
    "FUNCTION Put(k, v)\nDictGlobalPut(k, v)\nRETURN 0\n",
    "FUNCTION Get(k)\nRETURN DictGlobalGet(k)\n",
    "FUNCTION HA(p, h)\nDictGlobalPut(#order, DictGlobalGet(#order) + 1)\n"
    "DictGlobalPut(#a_at, DictGlobalGet(#order))\nDictGlobalPut(#a_p, p)\n"
    "DictGlobalPut(#a_h, h)\nRETURN DictGlobalGet(#a_ans)\n",
    "FUNCTION HB(p, h)\nDictGlobalPut(#order, DictGlobalGet(#order) + 1)\n"
    "DictGlobalPut(#b_at, DictGlobalGet(#order))\nDictGlobalPut(#b_p, p)\n"
    "DictGlobalPut(#b_h, h)\nRETURN DictGlobalGet(#b_ans)\n",
    "FUNCTION HC(p, h)\nDictGlobalPut(#order, DictGlobalGet(#order) + 1)\n"
    "DictGlobalPut(#c_at, DictGlobalGet(#order))\nDictGlobalPut(#c_p, p)\n"
    "DictGlobalPut(#c_h, h)\nRETURN DictGlobalGet(#c_ans)\n",
    // Shot routines: each notes all nine arguments under its own prefix.
    "FUNCTION SA(p, i, f, t, ty, d, fl, x, h)\nDictGlobalPut(#order, DictGlobalGet(#order) + 1)\n"
    "DictGlobalPut(#sa_p, p)\nDictGlobalPut(#sa_i, i)\nDictGlobalPut(#sa_f, f)\n"
    "DictGlobalPut(#sa_t, t)\nDictGlobalPut(#sa_ty, ty)\nDictGlobalPut(#sa_d, d)\n"
    "DictGlobalPut(#sa_fl, fl)\nDictGlobalPut(#sa_x, x)\nDictGlobalPut(#sa_h, h)\n"
    "RETURN DictGlobalGet(#sa_ans)\n",
    "FUNCTION SB(p, i, f, t, ty, d, fl, x, h)\nDictGlobalPut(#order, DictGlobalGet(#order) + 1)\n"
    "DictGlobalPut(#sb_p, p)\nDictGlobalPut(#sb_x, x)\nDictGlobalPut(#sb_h, h)\n"
    "RETURN DictGlobalGet(#sb_ans)\n",
};

// A connection of the peer layer, which is not built here: any object stands for one.
std::shared_ptr<CVisSock> NewPeer() {
    // The object is only a distinct address with shared ownership and must not be used as a real
    // connection. The deleter casts back to int, so the delete matches the new. Dropping the last
    // share makes the weak references to it expire, which is how a lost connection is acted out.
    return std::shared_ptr<CVisSock>(reinterpret_cast<CVisSock*>(new int(0)),
                                     [](CVisSock* p) { delete reinterpret_cast<int*>(p); });
}

// One captured frame: the kind its buffer was requested with, where it went ("host" or
// "visitors"), and a copy of its bytes.
struct CSent {
    int32_t nKind = 0;
    std::string strTo;
    std::vector<uint8_t> bytes;
};

// Real actors, table and script handlers run here, while the peer link, spaces, sound and shell
// are fakes. Frames they receive are collected in m_sent and notices in m_events, so a test can
// check both content and order.
class PuppetMaster : public actorworldtest::CServantTest {
protected:
    void SetUp() override {
        // The base goes first, since it creates the script system and the fakes that the lines
        // below fill in.
        CServantTest::SetUp();
        // Over the readers the script system and the scene's environment installed.
        m_prevReader = SetSettingsReader(
            [this](const char* pszSection, const char* pszName, const char* pszDef) {
                // Settings are looked up by name alone, whatever their section. A name the test
                // did not set goes on to the former reader, and without one to the default, with
                // null read as an empty text.
                auto it = m_settings.find(pszName);
                if (it != m_settings.end()) return it->second;
                return m_prevReader ? m_prevReader(pszSection, pszName, pszDef)
                                    : std::string(pszDef ? pszDef : "");
            });
        for (const char* pszText : kHandlers) {
            const std::string strText = pszText;
            // The name is cut out of the function's own text: "FUNCTION " has nine characters, and
            // the name ends at the bracket. For "FUNCTION Put(k, v)" the bracket is at 12, so
            // three characters remain: Put.
            const std::string strName = strText.substr(9, strText.find('(') - 9);
            Store(kSourceFunction, strName.c_str(), nullptr, strText);
        }
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        m_peer->m_fnVisiting = [this] { return m_bVisiting; };
        // A peer that no test entered gets address 0 here.
        m_peer->m_fnVisSockAddress = [this](CVisSock& sock) { return m_addresses[&sock]; };
        m_peer->m_fnVisSockHandle = [](CVisSock&) { return 0x00100005u; };
        m_peer->m_fnCreateMGBuf = [this](int32_t nKind) {
            m_nKind = nKind;
            // Filled with a nonzero pattern for each message, so bytes the sender forgets to
            // write, such as the text's terminator, do not pass as zeros.
            std::memset(m_buffer, 0xCD, sizeof m_buffer);
            return m_buffer;
        };
        m_peer->m_fnVisSockSendMsg = [this](const uint8_t* p, size_t n) {
            // The bytes are copied because the one buffer is used again for the next message. The
            // kind is the one given when the buffer was requested just before.
            m_sent.push_back({m_nKind, "host", std::vector<uint8_t>(p, p + n)});
        };
        m_peer->m_fnNotifyCoopVisitorLeft = [this](const std::string& strName, CVisSock* pSock) {
            m_events.push_back("coop " + strName + (pSock ? " peer" : " none"));
        };
        m_spaces->m_fnGetNrVisitor = [this](const CSpaceRecord*) { return m_nVisitors; };
        m_spaces->m_fnSendToSpaceVisitors = [this](const uint8_t* p, size_t n) {
            m_sent.push_back({m_nKind, "visitors", std::vector<uint8_t>(p, p + n)});
        };
        m_sound->m_fnCloseWebcamPicture = [this](uint32_t dw) {
            m_events.push_back("webcam " + std::to_string(dw));
        };
        m_env->m_pShell->m_fnLogViewWindow = [this] { return m_nLogWindow; };
        m_env->m_pShell->m_fnLogViewAddLines = [this](std::string_view text, int32_t nKind) {
            m_events.push_back("log " + std::to_string(nKind) + " " + std::string(text));
            return true;
        };
        SceneLocation().dwHostAddress = kHost;
        // Started last, after the settings reader and the host's address are in place.
        PuppetMasterInit();
    }
    void TearDown() override {
        // The module stops while the fakes and the script system still exist. The plain owner
        // pointer is cleared before the owner is released, so it never points to a deleted actor.
        PuppetMasterExit();
        FreeHouseHandlers();
        SetOwnerActor(nullptr);
        m_owner.reset();
        SceneLocation() = CSceneLocation{};
        platform::UnloadResourcePack();
        SetSettingsReader(std::move(m_prevReader));
        CServantTest::TearDown();
    }

    // Starts the module again with the settings as they are now.
    void Restart() {
        // The table's size is taken from the settings when the module starts, so a test that
        // changes MaxNumVisitor has to restart it.
        PuppetMasterExit();
        PuppetMasterInit();
    }
    // A new visible actor of the name on a skeleton of n parts, its parts computed.
    std::shared_ptr<CActor> NewPuppet(const char* pszName, size_t nParts = 3) {
        // The actor's template is named after the atom of pszName, and that is the name the
        // lookups and notices use.
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->SetTemplate(Symbols.Add(pszName), PoseTemplate(nParts, "T"));
        // The collision tests compare part boxes, which need the corners to be computed.
        pActor->UpdatePartCorners();
        pActor->m_bVisible = 1;
        return pActor;
    }
    CActor& MakeOwner() {
        m_owner = NewPuppet("Me");
        // The module gets a plain pointer, and m_owner holds the actor for as long as it is the
        // owner.
        SetOwnerActor(m_owner.get());
        return *m_owner;
    }
    std::vector<std::string> ViewMessages() {
        std::vector<std::string> messages;
        // Taking the calls also empties the shell's record, so each call of this helper returns
        // only the messages since the previous one. Some tests call it just to discard old ones.
        for (const std::string& strCall : m_env->m_pShell->m_rec.TakeCalls())
            if (strCall.rfind("SetViewMessage", 0) == 0) messages.push_back(strCall);
        return messages;
    }
    std::string Global(const char* pszKey) {
        // Reads the value a handler stored by running the script function Get, so the answer is
        // text: the number 2 comes back as "2".
        return Call("Get", {CPoly::Symbol(Symbols.Add(pszKey))});
    }
    void SetGlobal(const char* pszKey, CPoly value) {
        Call("Put", {CPoly::Symbol(Symbols.Add(pszKey)), value});
    }

    std::map<std::string, std::string> m_settings;
    SettingsReader m_prevReader;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;
    bool m_bVisiting = false;
    int32_t m_nVisitors = 0;
    // Nonzero means that the log window is open, which is the normal case here; a test sets it to
    // 0 to close it.
    uint32_t m_nLogWindow = 7;
    std::map<CVisSock*, uint32_t> m_addresses;
    uint8_t m_buffer[kPeerSendBuffer] = {};
    int32_t m_nKind = 0;
    std::vector<CSent> m_sent;
    std::vector<std::string> m_events;
    std::shared_ptr<CActor> m_owner;
};

// ---- slots and colours ----

TEST_F(PuppetMaster, TwoSlotsThenTheThirdIsRefused) {
    m_settings["MaxNumVisitor"] = "2";
    Restart();
    ASSERT_EQ(PuppetTableSize(), 2);
    auto pA = NewPuppet("Ann"), pB = NewPuppet("Bob"), pC = NewPuppet("Cid");
    std::shared_ptr<CVisSock> pPeer = NewPeer();
    m_addresses[pPeer.get()] = kVisitorA;
    // Slots are handed out from the lowest one. With a connection the address comes from the peer
    // itself, without one from the caller.
    EXPECT_EQ(AddPuppet(pPeer, pA), 0);
    EXPECT_EQ(AddPuppetByAddr(kVisitorB, pB), 1);
    EXPECT_EQ(pA->m_nTalkColor, 1);
    EXPECT_EQ(pB->m_nTalkColor, 2);
    EXPECT_EQ(pB->m_dwIPAddr, kVisitorB);
    EXPECT_EQ(PuppetEntryAt(0)->address, kVisitorA) << "the peer's own address";
    EXPECT_TRUE(m_env->TakeReports().empty());

    // A colour the table would not give, so that a refused add which still wrote to the actor
    // would be noticed.
    pC->m_nTalkColor = 9;
    EXPECT_EQ(AddPuppetByAddr(kVisitorA + 5, pC), -1);
    const std::vector<std::string> reports = m_env->TakeReports();
    // One report for the refused add, and none for the two that worked.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Too many puppets"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("Pmaster.cpp"), std::string::npos) << reports[0];
    // The count shows that no hidden share stayed in the table after the refusal.
    EXPECT_EQ(pC.use_count(), 1) << "the caller keeps the actor";
    EXPECT_EQ(pC->m_nTalkColor, 9);
    EXPECT_EQ(pC->m_dwIPAddr, kNoAddress);
    EXPECT_FALSE(IsValidActorPtr(pC.get()));
    // The way in through a connection is refused in the same manner once the table is full.
    EXPECT_EQ(AddPuppet(pPeer, pC), -1);
    EXPECT_EQ(FindPuppetActor(kVisitorA), pA.get());
    EXPECT_EQ(FindPuppetActor(kVisitorB), pB.get());
    EXPECT_TRUE(IsValidActorPtr(pA.get()));
}

TEST_F(PuppetMaster, ARebuiltPuppetTakesItsOldSlot) {
    auto pA = NewPuppet("Ann"), pB = NewPuppet("Bob");
    ASSERT_EQ(AddPuppetByAddr(kVisitorA, pA), 0);
    ASSERT_EQ(AddPuppetByAddr(kVisitorB, pB), 1);
    // Taking the actor empties the slot but keeps its address and place, so the rebuilt actor can
    // return to it. Until then lookups by that address find nobody.
    std::shared_ptr<CActor> pOld = TakePuppetActor(1);
    EXPECT_EQ(pOld, pB);
    EXPECT_FALSE(IsValidActorPtr(pB.get())) << "out of the registry while it is rebuilt";
    EXPECT_EQ(FindPuppetActor(kVisitorB), nullptr);
    // An emptied slot and an index past the table both give null.
    EXPECT_EQ(TakePuppetActor(1), nullptr);
    EXPECT_EQ(TakePuppetActor(64), nullptr);

    auto pNew = NewPuppet("Bob");
    // An occupied slot is never overwritten; the actor in it has to be taken or dismissed first.
    EXPECT_FALSE(PutPuppetActor(0, pNew)) << "slot 0 is taken";
    ASSERT_TRUE(PutPuppetActor(1, pNew));
    EXPECT_EQ(FindPuppetActor(kVisitorB), pNew.get());
    // The colour follows the slot and not the order of arrival: slot 1 gives colour 2 again, and
    // the kept address is written into the new actor.
    EXPECT_EQ(pNew->m_nTalkColor, 2);
    EXPECT_EQ(pNew->m_dwIPAddr, kVisitorB);
    EXPECT_EQ(LiveActorsOf(EActorHolder::Puppet), (std::vector<CActor*>{pA.get(), pNew.get()}));
}

TEST_F(PuppetMaster, TalkColoursWrapAfterFifteen) {
    m_settings["MaxNumVisitor"] = "17";
    Restart();
    std::vector<std::shared_ptr<CActor>> actors;
    for (int n = 0; n < 17; ++n) {
        actors.push_back(NewPuppet(("P" + std::to_string(n)).c_str()));
        ASSERT_EQ(AddPuppetByAddr(uint32_t(100 + n), actors.back()), n);
    }
    // The colour is the slot number plus one, taken modulo 16: slot 14 gives 15, slot 15 gives 0
    // and slot 16 starts again with 1.
    EXPECT_EQ(actors[14]->m_nTalkColor, 15);
    EXPECT_EQ(actors[15]->m_nTalkColor, 0);
    EXPECT_EQ(actors[16]->m_nTalkColor, 1);
}

TEST_F(PuppetMaster, DefaultSizeAndTheScenesViewInSlotOrder) {
    // No MaxNumVisitor is set here, so the table has its default size.
    EXPECT_EQ(PuppetTableSize(), 64);
    EXPECT_EQ(ActorsPort()->PuppetSlotCount(), 64);
    CActor& owner = MakeOwner();
    CActor* pServant = CreateServant("Bot0", "BOX", "BOX", nullptr);
    ASSERT_NE(pServant, nullptr);
    auto pA = NewPuppet("Ann"), pB = NewPuppet("Bob"), pC = NewPuppet("Cid");
    ASSERT_EQ(AddPuppetByAddr(kVisitorA, pA), 0);
    ASSERT_EQ(AddPuppetByAddr(kVisitorB, pB), 1);
    ASSERT_EQ(AddPuppetByAddr(kHost, pC), 2);
    // The departure frees slot 0, which leaves a gap in the table for the scene's list to pass
    // over.
    ASSERT_EQ(PuppetLeave(kVisitorA, false, false), 1);
    // Slot 0 is free again: the scene sees the owner, slots 1 and 2, then the servant.
    std::vector<CActor*> seen;
    for (const CSceneActor& actor : ActorsPort()->SceneActors()) seen.push_back(actor.m_pActor);
    // The order is fixed: owner, puppets by slot, servants. The servant was created before the
    // puppets and still comes last.
    EXPECT_EQ(seen, (std::vector<CActor*>{&owner, pB.get(), pC.get(), pServant}));
    EXPECT_EQ(LiveActorsOf(EActorHolder::Puppet), (std::vector<CActor*>{pB.get(), pC.get()}));

    ActorsPort()->DismissAllPuppets();
    EXPECT_TRUE(LiveActorsOf(EActorHolder::Puppet).empty());
    EXPECT_EQ(FindPuppetActor(kVisitorB), nullptr);
    // A departure clears the entry's address, while a dismissal removes only the actor.
    EXPECT_EQ(PuppetEntryAt(1)->address, kVisitorB) << "dismissal keeps the address";
}

// ---- removal ----

TEST_F(PuppetMaster, DismissFadesAVisiblePuppetOut) {
    struct Case {
        const char* name;
        bool bVisible;
        int nTransparency;  // of the part's faces afterwards; -1: as before
        bool bRedraw;
    };
    const Case cases[] = {{"visible", true, 10, true}, {"invisible", false, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<CActor> pActor = NewPuppet("Ann", 1);
        pActor->m_bVisible = c.bVisible ? 1 : 0;
        actorworldtest::GivePartRecords(*pActor);
        // The part needs a mesh in the scene, as the fade is read from the transparency of its
        // faces.
        const ActorGD& gd =
            actorworldtest::GivePartMesh(*pActor, 0, actorworldtest::QuadMesh(), TheScene());
        FPolyChunk* pChunk = TheScene()->Chunk(gd.m_nChunk);
        ASSERT_NE(pChunk, nullptr);
        const int nBefore = pChunk->Face(0).nTransparency;
        // If the face already had the faded value, the visible case would pass without any fading.
        ASSERT_NE(nBefore, 10);
        ASSERT_EQ(AddPuppetByAddr(kVisitorA, pActor), 0);
        // Lowered just before the dismissal, so a raised flag can only come from it.
        SceneState().bRedrawNeeded = false;
        EXPECT_EQ(DismissPuppet(0), 1);
        // The test's share keeps the actor and its chunk to look at.
        EXPECT_EQ(pActor.use_count(), 1);
        EXPECT_EQ(int(pChunk->Face(0).nTransparency),
                  c.nTransparency < 0 ? nBefore : c.nTransparency);
        EXPECT_EQ(SceneState().bRedrawNeeded, c.bRedraw);
    }
}

TEST_F(PuppetMaster, DismissPuppetRefusesFreeAndOutsideSlots) {
    auto pA = NewPuppet("Ann");
    std::shared_ptr<CVisSock> pPeer = NewPeer();
    m_addresses[pPeer.get()] = kVisitorA;
    ASSERT_EQ(AddPuppet(pPeer, pA), 0);
    // One index below the table, one just past its end, and a free slot inside it: all are refused
    // with 0.
    for (int32_t nSlot : {-1, 64, 1}) {
        SCOPED_TRACE(nSlot);
        EXPECT_EQ(DismissPuppet(nSlot), 0);
    }
    CActor* pRaw = pA.get();
    // The weak pointer tells when the actor is really deleted. The test gives up its own share
    // next, so the table holds the last one.
    std::weak_ptr<CActor> wpA = pA;
    pA.reset();
    EXPECT_EQ(DismissPuppet(0), 1);
    EXPECT_TRUE(wpA.expired()) << "the actor is deleted";
    // pRaw no longer points to a live object; only its value is looked up in the registry.
    EXPECT_FALSE(IsValidActorPtr(pRaw));
    EXPECT_EQ(FindPuppetActor(kVisitorA), nullptr) << "the address is kept, the actor gone";
    EXPECT_EQ(PuppetEntryAt(0)->address, kVisitorA);
    EXPECT_EQ(PuppetEntryAt(0)->peer.lock(), pPeer) << "the peer is kept";
    EXPECT_EQ(DismissPuppet(0), 0) << "now free";
    EXPECT_TRUE(m_events.empty()) << "dismissal tells nobody";
    EXPECT_TRUE(ViewMessages().empty());
}

TEST_F(PuppetMaster, PuppetLeaveNotices) {
    // dwLastDeparture is the address remembered afterwards for TakeLastAnnouncedDeparture, with
    // kNoAddress where the departure must not be remembered.
    struct Case {
        const char* name;
        bool bVisiting;
        uint32_t dwAddress;
        bool bDismissed;
        std::string strNotice;
        uint32_t dwLastDeparture;
    };
    // The host's special wording needs both conditions, visiting and the host's address; at home
    // the same address is an ordinary visitor. A dismissal and the host's own departure are not
    // remembered, the other departures are.
    const Case cases[] = {
        {"dismissed", false, kVisitorA, true, "Ann was sent away.", kNoAddress},
        {"the host while visiting", true, kHost, false, "Hal, the host, has left.", kNoAddress},
        {"a visitor while visiting", true, kVisitorA, false, "Ann has left.", kVisitorA},
        {"a visitor at home", false, kVisitorA, false, "Ann has left.", kVisitorA},
        {"the host's address at home", false, kHost, false, "Hal has left.", kHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_bVisiting = c.bVisiting;
        // Both puppets are present in every case, so the departure must pick the right one by its
        // address.
        ASSERT_EQ(AddPuppetByAddr(kHost, NewPuppet("Hal")), 0);
        ASSERT_EQ(AddPuppetByAddr(kVisitorA, NewPuppet("Ann")), 1);
        CActor* pLeaving = FindPuppetActor(c.dwAddress);
        EXPECT_EQ(TakeLastAnnouncedDeparture(), kNoAddress);
        // Discards messages left from earlier steps, as m_events.clear() does for the events.
        ViewMessages();
        m_events.clear();

        EXPECT_EQ(PuppetLeave(c.dwAddress, c.bDismissed, false), 1);
        EXPECT_EQ(ViewMessages(),
                  (std::vector<std::string>{"SetViewMessage " + c.strNotice + " 225"}));
        const std::string strName = c.dwAddress == kHost ? "Hal" : "Ann";
        // The order counts: first the log, then the notice about the visitor, then the closing of
        // the webcam picture. The puppets were added by address, so the notice carries no
        // connection.
        EXPECT_EQ(m_events,
                  (std::vector<std::string>{"log 6 " + c.strNotice, "coop " + strName + " none",
                                            "webcam " + std::to_string(c.dwAddress)}));
        EXPECT_EQ(LastAnnouncedDeparture(), c.dwLastDeparture);
        // The pointer was fetched before the departure and is only compared here, since the actor
        // is gone.
        EXPECT_FALSE(IsValidActorPtr(pLeaving));
        EXPECT_EQ(FindPuppetActor(c.dwAddress), nullptr);
        const int32_t nSlot = c.dwAddress == kHost ? 0 : 1;
        EXPECT_EQ(PuppetEntryAt(nSlot)->address, kNoAddress);
        EXPECT_EQ(PuppetLeave(c.dwAddress, c.bDismissed, false), 0) << "gone already";
        // Removes the puppet that stayed, and the remembered departure is cleared after it, so the
        // next case again gets slots 0 and 1 and starts with nothing remembered.
        DismissAllPuppets();
        TakeLastAnnouncedDeparture();
    }
    // Without the log window only the view shows the notice; an unknown address does nothing.
    m_nLogWindow = 0;
    m_events.clear();
    ASSERT_EQ(AddPuppetByAddr(kVisitorB, NewPuppet("Bea")), 0);
    EXPECT_EQ(PuppetLeave(kVisitorA, false, false), 0);
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(PuppetLeave(kVisitorB, false, false), 1);
    // Closing the log window removes only the log line; the other two notices still go out.
    EXPECT_EQ(m_events,
              (std::vector<std::string>{"coop Bea none", "webcam " + std::to_string(kVisitorB)}));
    EXPECT_EQ(TakeLastAnnouncedDeparture(), kVisitorB);
    EXPECT_EQ(LastAnnouncedDeparture(), kNoAddress) << "read once";
}

TEST_F(PuppetMaster, LeaveCallsExitHandlersOnlyWithAPeer) {
    ASSERT_EQ(AddHouseHandler(HH_EXIT, Symbols.Add("HA")), 1);
    ASSERT_EQ(AddHouseHandler(HH_EXIT, Symbols.Add("HB")), 1);
    // Each handler adds 1 to this counter, so it must start as a number, and its value tells how
    // many of them ran.
    SetGlobal("order", CPoly::Int(0));
    SetGlobal("a_ans", CPoly::Bool(1));
    SetGlobal("b_ans", CPoly::Bool(0));
    std::shared_ptr<CVisSock> pPeer = NewPeer();
    m_addresses[pPeer.get()] = kVisitorA;
    // The actor is handed over without keeping a share, so the table is its only holder.
    ASSERT_EQ(AddPuppet(pPeer, NewPuppet("Ann")), 0);

    // Handlers asked for, but the caller's flag is clear: none runs.
    ASSERT_EQ(PuppetLeave(kVisitorA, false, false), 1);
    EXPECT_EQ(Global("order"), "0");
    EXPECT_EQ(PuppetEntryAt(0)->peer.lock(), nullptr) << "a freed entry keeps no peer";

    ASSERT_EQ(AddPuppet(pPeer, NewPuppet("Ann")), 0);
    ASSERT_EQ(PuppetLeave(kVisitorA, false, true), 1);
    // Two conditions must hold for the handlers to run: the caller's flag is set and the entry has
    // a living connection. Here both do, and both handlers run.
    EXPECT_EQ(Global("order"), "2");
    EXPECT_EQ(Global("a_h"), "FALSE");
    EXPECT_EQ(Global("b_h"), "TRUE") << "the first answered TRUE";
    // Exit handlers get the connection's handle as a pointer value, not the actor, who is leaving.
    const std::string strSock = CPoly::Pointer(0x00100005u, 87).AsText();
    EXPECT_EQ(Global("a_p"), strSock);
    EXPECT_EQ(Global("b_p"), strSock);

    // The slot reused by address has no peer, so no handler gets the old connection.
    ASSERT_EQ(AddPuppet(pPeer, NewPuppet("Ann")), 0);
    ASSERT_EQ(PuppetLeave(kVisitorA, false, false), 1);
    // The slot is filled by address after a departure through a connection. A connection left in
    // the entry would reach the handlers here and raise the counter.
    ASSERT_EQ(AddPuppetByAddr(kVisitorA, NewPuppet("Ann")), 0);
    EXPECT_EQ(PuppetEntryAt(0)->peer.lock(), nullptr);
    ASSERT_EQ(PuppetLeave(kVisitorA, false, true), 1);
    EXPECT_EQ(Global("order"), "2") << "no handler ran";

    // A peer whose connection has gone is no peer either.
    ASSERT_EQ(AddPuppet(pPeer, NewPuppet("Ann")), 0);
    // The test held the only share, and the table refers to the connection weakly, so it ends
    // here. The address remains in the entry, so the departure itself still works.
    pPeer.reset();
    ASSERT_EQ(PuppetLeave(kVisitorA, false, true), 1);
    EXPECT_EQ(Global("order"), "2");
    DelHouseHandler(HH_EXIT, Symbols.Add("HA"));
    DelHouseHandler(HH_EXIT, Symbols.Add("HB"));
}

// ---- the handler rows ----

TEST_F(PuppetMaster, HandlerRowsKeepOrderAndRefuseOtherRows) {
    const uint32_t a = Symbols.Add("HA"), b = Symbols.Add("HB"), c = Symbols.Add("HC");
    EXPECT_EQ(AddHouseHandler(HH_CHAT, a), 1);
    EXPECT_EQ(AddHouseHandler(HH_CHAT, b), 1);
    EXPECT_EQ(AddHouseHandler(HH_CHAT, c), 1);
    // A handler already in the row is refused with 0 and keeps its place; otherwise it would run
    // twice for one event.
    EXPECT_EQ(AddHouseHandler(HH_CHAT, b), 0);
    // Atoms are compared on their low 16 bits.
    EXPECT_EQ(AddHouseHandler(HH_CHAT, b | 0x10000u), 0);
    EXPECT_EQ(HouseHandlerAtoms(HH_CHAT), (std::vector<uint32_t>{a, b, c}));
    EXPECT_EQ(DelHouseHandler(HH_CHAT, b), 1);
    // The remaining handlers close up and keep their order, which is the order they are called in.
    EXPECT_EQ(HouseHandlerAtoms(HH_CHAT), (std::vector<uint32_t>{a, c}));
    EXPECT_EQ(DelHouseHandler(HH_CHAT, b), 0);
    EXPECT_EQ(ActorsPort()->HouseHandlers(HH_CHAT), (std::vector<uint32_t>{a, c}));
    EXPECT_TRUE(HouseHandlerAtoms(HH_ENTRY).empty()) << "rows are separate";

    // The rows run from 0 to 20, so these are the nearest indices outside on both sides. Each
    // access is refused and leaves a line in the trace.
    for (int32_t nRow : {-1, 21}) {
        SCOPED_TRACE(nRow);
        m_env->m_trace.Text();
        EXPECT_EQ(GetHouseHandlers(nRow), nullptr);
        EXPECT_EQ(AddHouseHandler(nRow, a), 0);
        EXPECT_EQ(DelHouseHandler(nRow, a), 0);
        EXPECT_TRUE(ActorsPort()->HouseHandlers(nRow).empty());
        EXPECT_NE(m_env->m_trace.Text().find("No house handler row " + std::to_string(nRow)),
                  std::string::npos);
    }
    EXPECT_EQ(GetHouseHandlers(HH_USER_SET)->Count(), 0u);
    FreeHouseHandlers();
    EXPECT_TRUE(HouseHandlerAtoms(HH_CHAT).empty());
    EXPECT_EQ(kHouseHandlerNames[15].m_nRow, HH_SPRITECLICK);
    EXPECT_STREQ(kHouseHandlerNames[20].m_pszName, "HH_USER_SET");
}

// A shot reaches both routines with its nine arguments; the connection, when given, comes first
// instead of the actor; the last argument tells the second routine that the first answered TRUE.
TEST_F(PuppetMaster, ShotHooksGetTheShotsNineArguments) {
    ASSERT_EQ(AddHouseHandler(HH_SHOT, Symbols.Add("SA")), 1);
    ASSERT_EQ(AddHouseHandler(HH_SHOT, Symbols.Add("SB")), 1);
    std::shared_ptr<CActor> pActor = NewPuppet("Ann");
    std::shared_ptr<CVisSock> pPeer = NewPeer();
    const std::string strSock = CPoly::Pointer(0x00100005u, 87).AsText();
    const std::string strActor = pActor->SelfValue().AsText();
    const std::string strNil = CPoly::Nil().AsText();
    // The vectors are turned into script text here, so they can be compared with what the routines
    // stored.
    float afFrom[3] = {1, 2, 3}, afTo[3] = {4, 5, 6};
    const std::string strFrom = CPoly::Vector(afFrom).AsText();
    const std::string strTo = CPoly::Vector(afTo).AsText();
    // firstAnswer is what the first routine returns, and pszSecondHandled what the second one is
    // then told. pszX is the expected eighth argument, which depends on the kind of target.
    struct Case {
        int32_t nType;
        bool bSock;
        CPoly firstAnswer;
        const char* pszX;  // null: NIL
        const char* pszSecondHandled;
    };
    // The eighth argument is the address for an actor, the name for a group and NIL for a wall;
    // 117440522 is 0x0700000A in decimal. In the last row the first routine answers the number 1,
    // which does not count as TRUE.
    const Case cases[] = {
        {wire::CT_ACTOR, true, CPoly::Bool(1), "117440522", "TRUE"},
        {wire::CT_GROUP, false, CPoly::Bool(0), "Stage", "FALSE"},
        {wire::CT_WALL, false, CPoly::Int(1), nullptr, "FALSE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nType);
        SetGlobal("order", CPoly::Int(0));
        SetGlobal("sa_ans", c.firstAnswer);
        SetGlobal("sb_ans", CPoly::Bool(0));
        // All target fields are filled in for every type, so the hook has to choose the one that
        // belongs to the type.
        wire::CShotDesc shot;
        shot.nId = 41;
        shot.vFrom = {1, 2, 3};
        shot.vTo = {4, 5, 6};
        shot.nTargetType = c.nType;
        shot.nTargetData = 9;
        shot.nFlags = wire::SD_ACK;
        shot.dwTarget = 0x0700000A;
        shot.strGroup = "Stage";
        // Room for the largest frame; it is then shortened to the length that was written.
        std::vector<uint8_t> frame(1023);
        const int n = wire::Write(frame, kVisitorA, shot);
        ASSERT_GT(n, 0);
        frame.resize(size_t(n));
        // Both the connection and the actor are passed in the first case, and the routines must
        // see the connection. With null they get the actor's own value.
        CallMsgHook(c.bSock ? pPeer.get() : nullptr, pActor.get(), frame);
        EXPECT_EQ(Global("order"), "2");
        EXPECT_EQ(Global("sa_p"), c.bSock ? strSock : strActor);
        EXPECT_EQ(Global("sb_p"), c.bSock ? strSock : strActor);
        EXPECT_EQ(Global("sa_i"), "41");
        EXPECT_EQ(Global("sa_f"), strFrom);
        EXPECT_EQ(Global("sa_t"), strTo);
        EXPECT_EQ(Global("sa_ty"), std::to_string(c.nType));
        EXPECT_EQ(Global("sa_d"), "9");
        EXPECT_EQ(Global("sa_fl"), "1");
        EXPECT_EQ(Global("sa_x"), c.pszX ? c.pszX : strNil);
        EXPECT_EQ(Global("sb_x"), c.pszX ? c.pszX : strNil);
        EXPECT_EQ(Global("sa_h"), "FALSE");
        EXPECT_EQ(Global("sb_h"), c.pszSecondHandled);

        // A frame cut inside its fields calls nobody.
        SetGlobal("order", CPoly::Int(0));
        // The header's length is corrected to the shorter frame, so the frame looks complete and
        // must be refused while its fields are read.
        std::vector<uint8_t> cut(frame.begin(), frame.end() - 1);
        wire::WriteHeaderLength(cut, uint16_t(cut.size()));
        CallMsgHook(nullptr, pActor.get(), cut);
        EXPECT_EQ(Global("order"), "0");
    }
}

TEST_F(PuppetMaster, HandledChainsThroughThreeHandlers) {
    // Registered in this order, which is also the order in which they must run.
    for (const char* psz : {"HA", "HB", "HC"}) AddHouseHandler(HH_SPRITECLICK, Symbols.Add(psz));
    struct Case {
        CPoly a, b, c;
        const char *pszA, *pszB, *pszC;
        bool bHandled;
    };
    // Once a handler has answered TRUE, all later ones are told so, even after a FALSE in between,
    // and the whole call reports TRUE. In the last row A's number 1 does not count, so B still
    // sees FALSE, and B's own answer makes the difference for C.
    const Case cases[] = {
        {CPoly::Bool(0), CPoly::Bool(0), CPoly::Bool(0), "FALSE", "FALSE", "FALSE", false},
        {CPoly::Bool(1), CPoly::Bool(0), CPoly::Bool(0), "FALSE", "TRUE", "TRUE", true},
        {CPoly::Int(1), CPoly::Bool(1), CPoly::Nil(), "FALSE", "FALSE", "TRUE", true},
    };
    const CPoly sprite = CPoly::Symbol(Symbols.Add("Star"));
    for (const Case& c : cases) {
        SetGlobal("order", CPoly::Int(0));
        SetGlobal("a_ans", c.a);
        SetGlobal("b_ans", c.b);
        SetGlobal("c_ans", c.c);
        EXPECT_EQ(CallHouseHandlers(HH_SPRITECLICK, {sprite}), c.bHandled);
        // Each handler notes its position in the run, so the joined digits prove that all three
        // ran, once each and in order. An earlier TRUE does not stop the chain.
        EXPECT_EQ(Global("a_at") + Global("b_at") + Global("c_at"), "123");
        EXPECT_EQ(Global("a_h"), c.pszA);
        EXPECT_EQ(Global("b_h"), c.pszB);
        EXPECT_EQ(Global("c_h"), c.pszC);
        EXPECT_EQ(Global("c_p"), sprite.AsText());
    }
    FreeHouseHandlers();
}

// ---- the owner's chat ----

TEST_F(PuppetMaster, OwnerSayTextSendsByTheAnnouncingRule) {
    MakeOwner();
    const std::string strText = "Hello there";
    struct Case {
        const char* name;
        bool bVisiting;
        int32_t nVisitors;
        const char* pszTo;
    };
    // At home the line goes to the visitors, and only if there are any; when visiting it goes to
    // the host.
    const Case cases[] = {
        {"home alone", false, 0, nullptr},
        {"host with two visitors", false, 2, "visitors"},
        {"visiting", true, 0, "host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_bVisiting = c.bVisiting;
        m_nVisitors = c.nVisitors;
        m_sent.clear();
        // The answer is 1 even when nobody is there to receive the line.
        EXPECT_EQ(OwnerSayText(strText.c_str()), 1);
        if (!c.pszTo) {
            EXPECT_TRUE(m_sent.empty());
            continue;
        }
        ASSERT_EQ(m_sent.size(), 1u);
        EXPECT_EQ(m_sent[0].strTo, c.pszTo);
        EXPECT_EQ(m_sent[0].nKind, 22);
        // Works on a copy, because the bytes as sent are needed again for the last check.
        std::vector<uint8_t> bytes = m_sent[0].bytes;
        // A header of 14 bytes, the text and its terminating zero.
        ASSERT_EQ(bytes.size(), 14 + strText.size() + 1);
        // Scrambling a second time with the same key restores the text, and the terminator was
        // scrambled along with it. The header is left out, as it travels as it is.
        ScrambleBytes(bytes.data() + 14, bytes.size() - 14, ScramblerKeyText());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 14)), strText);
        EXPECT_EQ(bytes.back(), 0);
        EXPECT_NE(std::memcmp(m_sent[0].bytes.data() + 14, strText.data(), strText.size()), 0)
            << "scrambled on the wire";
    }
    EXPECT_EQ(OwnerSayText(nullptr), 0);

    m_bVisiting = true;
    m_sent.clear();
    // The longest line that fits: 14 + 1008 + 1 = 1023 bytes. One more character makes 1024, and
    // that frame is dropped although the call still answers 1.
    EXPECT_EQ(OwnerSayText(std::string(1008, 'x').c_str()), 1);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].bytes.size(), 1023u);
    EXPECT_EQ(OwnerSayText(std::string(1009, 'x').c_str()), 1);
    EXPECT_EQ(m_sent.size(), 1u) << "a frame over 1023 bytes is not sent";
}

TEST_F(PuppetMaster, OwnerSayTextShowsTheBalloonOnlyWithARoom) {
    ASSERT_EQ(BalloonInit(), 1);
    // The room view is chosen first, so the missing room is the only thing that can keep the
    // balloon away in the first call.
    m_env->m_pShell->m_fnViewMode = [] { return kViewModeRoom; };
    CActor& owner = MakeOwner();
    EXPECT_EQ(OwnerSayText("no room yet"), 1);
    EXPECT_EQ(owner.m_pBalloon, nullptr);

    testsupport::CTempFolder folder;
    // Building a room needs a description on disk, so a small one is written to a folder that goes
    // away with the test.
    const std::string strRoom = folder.Write("room.rd", scenetest::kFloorOnlyRoom).string();
    m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(strRoom);
    ASSERT_EQ(TheScene()->BuildRoom("Room"), 1) << m_env->m_trace.Text();
    EXPECT_EQ(OwnerSayText("Hi|all"), 1);
    ASSERT_NE(owner.m_pBalloon, nullptr);
    // A bar in the text starts a new line in the balloon.
    EXPECT_EQ(owner.m_pBalloon->Text(), "Hi\nall");
    EXPECT_TRUE(m_sent.empty()) << "home alone";
    // The balloon is released before the balloon module is shut down.
    owner.m_pBalloon.reset();
    BalloonExit();
}

// ---- lookups ----

TEST_F(PuppetMaster, LookupsByName) {
    auto pBob = NewPuppet("bob");
    ASSERT_EQ(AddPuppetByAddr(kVisitorA, NewPuppet("Ann")), 0);
    ASSERT_EQ(AddPuppetByAddr(kVisitorB, pBob), 1);
    // Case does not matter, but the whole name must match: "bo" does not find bob, and an empty
    // name finds no puppet.
    EXPECT_EQ(FindPuppetActorByName("BOB"), pBob.get());
    EXPECT_EQ(FindPuppetActorByName("bo"), nullptr);
    EXPECT_EQ(FindPuppetActorByName(""), nullptr);

    std::vector<CSpaceVisitor> visitors(3);
    // The first visitor has a name but no slot was given, the second a slot but no name, the third
    // has both.
    visitors[0].m_strNickName = "Zed";
    visitors[1].m_nPuppetSlot = 0;  // no description
    visitors[2].m_strNickName = "BOB";
    visitors[2].m_nPuppetSlot = 1;
    m_spaces->m_fnSpaceVisitors = [&](CSpaceRecord*) { return visitors; };
    // Unlike the puppets, visitors can be found by an empty name: it matches the one without a
    // nickname. Slot 0 in the answer shows that the second visitor was found and not the first.
    std::optional<CSpaceVisitor> found = FindVisitorByName(nullptr, "");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->m_nPuppetSlot, 0);
    found = FindVisitorByName(nullptr, "bob");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->m_nPuppetSlot, 1);
    EXPECT_FALSE(FindVisitorByName(nullptr, "Nobody").has_value());
}

TEST_F(PuppetMaster, FindInteractTargetBySpace) {
    MakeOwner();
    auto pAnn = NewPuppet("Ann"), pBob = NewPuppet("Bob");
    ASSERT_EQ(AddPuppetByAddr(kVisitorA, pAnn), 0);
    ASSERT_EQ(AddPuppetByAddr(kVisitorB, pBob), 1);
    std::vector<CSpaceVisitor> visitors(1);
    // The visitor's nickname differs from the puppet's name on purpose, so each lookup below shows
    // which of the two lists was searched.
    visitors[0].m_strNickName = "Visiting Ann";
    visitors[0].m_nPuppetSlot = 0;
    m_spaces->m_fnSpaceVisitors = [&](CSpaceRecord*) { return visitors; };
    // Made-up pointers that only tell the two spaces apart. The fakes never look behind them, and
    // code under test must not do so either.
    CSpaceRecord* pHome = reinterpret_cast<CSpaceRecord*>(0x1000);
    CSpaceRecord* pAway = reinterpret_cast<CSpaceRecord*>(0x2000);
    bool bValid = false;
    m_spaces->m_fnCurrentSpace = [&] { return pHome; };
    m_spaces->m_fnVisitedSpace = [&] { return pAway; };
    m_spaces->m_fnIsValidSpace = [&](const CSpaceRecord*) { return bValid; };
    const uint32_t nWave = Symbols.Add("Wave");
    // Collects the target addresses of the interact messages sent so far and then clears the list,
    // so each check sees only the call before it. The address follows the 14-byte header, lowest
    // byte first: 0x0300000A is sent as 0A 00 00 03.
    auto sentTo = [&]() {
        std::vector<uint32_t> addresses;
        for (const CSent& sent : m_sent)
            if (sent.nKind == wire::MG_INTERACT)
                addresses.push_back(uint32_t(sent.bytes[14]) | uint32_t(sent.bytes[15]) << 8 |
                                    uint32_t(sent.bytes[16]) << 16 |
                                    uint32_t(sent.bytes[17]) << 24);
        m_sent.clear();
        return addresses;
    };

    m_bVisiting = true;
    EXPECT_EQ(FindInteractTarget(nWave, "Bob"), 0) << "no valid space";
    EXPECT_TRUE(sentTo().empty());

    bValid = true;
    // While visiting, the name is looked up among the puppets, and the address sent is the one of
    // Bob's slot.
    EXPECT_EQ(FindInteractTarget(nWave, "bob"), 1);
    EXPECT_EQ(sentTo(), (std::vector<uint32_t>{kVisitorB}));
    EXPECT_EQ(FindInteractTarget(nWave, "Visiting Ann"), 0) << "visiting: puppets by name";

    m_bVisiting = false;
    m_nVisitors = 1;
    // At home the visitor's nickname is found first, and its slot 0 then leads to Ann's address.
    EXPECT_EQ(FindInteractTarget(nWave, "visiting ann"), 1);
    EXPECT_EQ(sentTo(), (std::vector<uint32_t>{kVisitorA}));
    EXPECT_EQ(FindInteractTarget(nWave, "Bob"), 0) << "at home: visitors by name";
    // The nickname still matches, but without a slot there is no address to send to, so the
    // request fails and nothing goes out.
    visitors[0].m_nPuppetSlot = -1;
    EXPECT_EQ(FindInteractTarget(nWave, "Visiting Ann"), 0) << "a visitor without puppet";
    EXPECT_TRUE(sentTo().empty());
}

// ---- collisions ----

class PuppetCollisions : public PuppetMaster {
protected:
    static CBounds Box(CActor& actor) {
        CBounds box;
        actor.GetBBox(box);
        return box;
    }
    // Puts the actor far off along x.
    static void Away(CActor& actor) { actor.TranslatePose(5000, 0, 0); }
    int Test(CActor& actor) {
        // The results are reset first, so an old hit cannot be taken for a new one when the call
        // finds nothing.
        m_pOther = nullptr;
        m_nOwn = m_nTheirs = -1;
        return ActorRayHitTest(&actor, {}, {}, m_pOther, m_nOwn, m_nTheirs);
    }
    CActor* m_pOther = nullptr;
    int32_t m_nOwn = -1;
    int32_t m_nTheirs = -1;
};

TEST_F(PuppetCollisions, OrderAndSkips) {
    CActor& owner = MakeOwner();
    auto pMover = NewPuppet("Mover"), pP1 = NewPuppet("P1"), pP2 = NewPuppet("P2");
    ASSERT_EQ(AddPuppetByAddr(kVisitorA, pMover), 0);
    ASSERT_EQ(AddPuppetByAddr(kVisitorB, pP1), 1);
    ASSERT_EQ(AddPuppetByAddr(kHost, pP2), 2);
    CActor* pServant = CreateServant("Bot0", "BOX", "BOX", nullptr);
    ASSERT_NE(pServant, nullptr);
    // The servant also needs computed corners and visibility to take part in the collision test.
    pServant->UpdatePartCorners();
    pServant->m_bVisible = 1;

    // Everybody stands on the same spot: the owner comes first.
    EXPECT_EQ(Test(*pMover), 1);
    EXPECT_EQ(m_pOther, &owner);
    Away(owner);
    EXPECT_EQ(Test(*pMover), 1);
    // The mover itself is in slot 0 and overlaps its own boxes, so it has to be left out of the
    // search.
    EXPECT_EQ(m_pOther, pP1.get()) << "puppets in slot order, never itself";
    pP1->m_bVisible = 0;
    EXPECT_EQ(Test(*pMover), 1);
    EXPECT_EQ(m_pOther, pP2.get()) << "an invisible puppet is skipped";
    pP2->m_bHitCheck = 0;
    EXPECT_EQ(Test(*pMover), 1);
    EXPECT_EQ(m_pOther, pServant) << "a puppet with hits off is skipped";
    pServant->m_bHitCheck = 0;
    EXPECT_EQ(Test(*pMover), 0);
    // With all candidates gone the call also leaves the other actor null.
    EXPECT_EQ(m_pOther, nullptr);

    // The servant can be hit again, so there is something to collide with and only the mover's own
    // switch can explain the 0.
    pServant->m_bHitCheck = 1;
    pMover->m_bCollideCheck = 0;
    EXPECT_EQ(Test(*pMover), 0) << "collisions off for the mover";
    pMover->m_bCollideCheck = 1;
    pMover->m_bVisible = 0;
    EXPECT_EQ(Test(*pMover), 0) << "an invisible mover";

    // The owner is tested even when invisible, and against the others.
    owner.m_bVisible = 0;
    // Undoes the earlier shift, so the owner stands among the others again.
    owner.TranslatePose(-5000, 0, 0);
    pMover->m_bVisible = 1;
    EXPECT_EQ(Test(owner), 1);
    // The owner does not collide with itself, and the mover in slot 0 is the first candidate that
    // is visible and can be hit.
    EXPECT_EQ(m_pOther, pMover.get());

    // The scene's move test reaches the same through the port.
    CActor* pBlocker = nullptr;
    int32_t nPart = -1;
    CVector point{1, 2, 3};
    EXPECT_TRUE(ActorsPort()->ActorRayHitTest(&owner, {}, {}, pBlocker, nPart, point));
    EXPECT_EQ(pBlocker, pMover.get());
    // The port reports the part of the moving actor, not the part of the one in its way.
    EXPECT_EQ(nPart, m_nOwn);
}

TEST_F(PuppetCollisions, TouchingBoxesAndTheFirstPairInPartOrder) {
    auto pMover = NewPuppet("Mover", 5), pOther = NewPuppet("Other", 5);
    ASSERT_EQ(AddPuppetByAddr(kVisitorA, pMover), 0);
    ASSERT_EQ(AddPuppetByAddr(kVisitorB, pOther), 1);
    // The other stands right of the mover, its left face on the mover's right one.
    const CBounds mine = Box(*pMover);
    CBounds theirs = Box(*pOther);
    // Shifts the other actor by exactly the distance that brings its smallest x to the mover's
    // largest x.
    pOther->TranslatePose(mine.max.x - theirs.min.x, 0, 0);
    theirs = Box(*pOther);
    // Checks that the faces meet without any rounding gap; otherwise the next line would test an
    // overlap or a miss instead of a touch.
    ASSERT_EQ(theirs.min.x, mine.max.x);
    ASSERT_EQ(Test(*pMover), 1) << "touching counts";
    EXPECT_EQ(m_pOther, pOther.get());
    // The first pair a plain loop finds over the same part boxes.
    int32_t nA = -1, nB = -1;
    // The expected pair is worked out by an independent search with the mover's parts in the outer
    // loop. Many part pairs touch along the common face, so the order of the search decides which
    // pair is reported.
    for (int32_t a = 0; a < 5 && nA < 0; ++a)
        for (int32_t b = 0; b < 5; ++b) {
            CBounds pa, pb;
            pMover->PartBounds(a, pa);
            pOther->PartBounds(b, pb);
            if (CInstance::BoxesOverlap(pa, pb)) {
                nA = a;
                nB = b;
                break;
            }
        }
    EXPECT_EQ(m_nOwn, nA);
    EXPECT_EQ(m_nTheirs, nB);

    // Half a unit is enough to separate the boxes, which confirms that the hit above came from the
    // touching faces alone.
    pOther->TranslatePose(0.5f, 0, 0);
    EXPECT_EQ(Test(*pMover), 0) << "a gap";
}

}  // namespace
