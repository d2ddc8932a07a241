// Actor descriptions over a real source store and template cache, with the actor records in
// place of actors and fakes for the agency, the busy display, the sounds and the downloader.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorDescRecord.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/testing/ActorRecordsPort.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/files/ResourcePack.h"
#include "script/compiler/Diagnostics.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using actormodeltest::CActorRecord;
using actormodeltest::CActorRecordsPort;

// The two handlers leave what they were given in globals and Seen(n) reads them back: 1 for seenA,
// 2 for seenB, anything else for the actor. HandlerA answers TRUE and HandlerB FALSE. Broken names
// itself as its parent, which makes it a template the cache cannot supply.
constexpr const char* kScripts =
    "FUNCTION Nothing\nRETURN 0\n"
    "FUNCTION HandlerA(actor, handled)\nEXTERN seenA\nseenA := handled\nRETURN TRUE\n"
    "FUNCTION HandlerB(actor, handled)\nEXTERN seenB, seenActor\nseenB := handled\n"
    "seenActor := actor\nRETURN FALSE\n"
    "FUNCTION Seen(n)\nEXTERN seenA, seenB, seenActor\nIF n == 1\nRETURN seenA\nENDIF\n"
    "IF n == 2\nRETURN seenB\nENDIF\nRETURN seenActor\n"
    "TEMPLATE Mark\nPART HEAD\nJOINT N FROM ORIGIN\nTO HEAD\n"
    "TEMPLATE Human\nPART HEAD\nJOINT N FROM ORIGIN\nTO HEAD\n"
    "TEMPLATE Broken\nPARENT Broken\n";

// Tests steer the fakes through members: m_outfits says which template and outfit pairs the agency
// has, m_list which outfits it lists, and flags in m_pActors make single building steps fail. The
// recorded calls then show which way Create went.
class ActorDescs : public sysfunctest::CScriptSystemTest {
protected:
    // The scripts are loaded before the actor model starts and the ports are installed last, once
    // the functions the fakes answer with are in place.
    void SetUp() override {
        CScriptSystemTest::SetUp();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        Load(kScripts);
        ActorModelInit();
        RegPutProductString("Settings", "DefActTemplate", "MARK");
        RegPutProductString("Settings", "DefActOutfit", "RED");
        // The function looks into m_outfits when it is called, so a test can change the set at any
        // time. The keys are spelt TEMPLATE@OUTFIT in capitals, and a pair in small letters would
        // not be found.
        m_pSpaces->m_fnAgencyHasOutfit = [this](const std::string& t, const std::string& o) {
            return m_outfits.count(t + "@" + o) != 0;
        };
        m_pShell->m_fnBeginBusy = [](const std::string&) { return true; };
        m_ports.emplace(m_pActors, m_pSpaces, m_pShell, m_pSound, m_pPeer, m_pScene);
    }
    // The ports go before the actor model ends. The two settings are written back because
    // DefaultsChain changes them and later tests start from MARK and RED.
    void TearDown() override {
        m_ports.reset();
        RegPutProductString("Settings", "DefActTemplate", "MARK");
        RegPutProductString("Settings", "DefActOutfit", "RED");
        ActorModelExit();
        CScriptSystemTest::TearDown();
    }
    static CActorRecord& Of(const std::shared_ptr<CActor>& p) { return CActorRecordsPort::Of(p.get()); }
    // With no soul named, the soul is the template's name.
    static std::string Name(const CActorRecord& r) {
        std::string str = GetAtomText(r.m_nSoul);
        for (char& c : str) c = char(std::toupper(static_cast<unsigned char>(c)));
        return str;
    }
    // Passes no soul, which leaves the choice of the soul to the template; Name() relies on that.
    CActorDescRef Desc(const char* pszTemplate, const char* pszOutfit, const char* pszHouse = "") {
        CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
        desc->Init(pszHouse, "Ann", pszTemplate, pszOutfit, nullptr);
        return desc;
    }

    // Installs the six ports for as long as the object lives. As members end in reverse order, the
    // port installed first is given up last.
    struct CPorts {
        CPorts(std::shared_ptr<IActorsPort> a, std::shared_ptr<ISpacesPort> s,
               std::shared_ptr<IShellPort> sh, std::shared_ptr<ISoundPort> so,
               std::shared_ptr<IPeerPort> p, std::shared_ptr<IScenePort> sc)
            : m_a(&InstallActorsPort, a), m_s(&InstallSpacesPort, s), m_sh(&InstallShellPort, sh),
              m_so(&InstallSoundPort, so), m_p(&InstallPeerPort, p), m_sc(&InstallScenePort, sc) {}
        CScopedPort<IActorsPort> m_a;
        CScopedPort<ISpacesPort> m_s;
        CScopedPort<IShellPort> m_sh;
        CScopedPort<ISoundPort> m_so;
        CScopedPort<IPeerPort> m_p;
        CScopedPort<IScenePort> m_sc;
    };

    std::shared_ptr<CActorRecordsPort> m_pActors = std::make_shared<CActorRecordsPort>();
    std::shared_ptr<basetest::CSpacesPortFake> m_pSpaces =
        std::make_shared<basetest::CSpacesPortFake>();
    std::shared_ptr<basetest::CShellPortFake> m_pShell = std::make_shared<basetest::CShellPortFake>();
    std::shared_ptr<basetest::CSoundPortFake> m_pSound = std::make_shared<basetest::CSoundPortFake>();
    std::shared_ptr<basetest::CPeerPortFake> m_pPeer = std::make_shared<basetest::CPeerPortFake>();
    std::shared_ptr<basetest::CScenePortFake> m_pScene = std::make_shared<basetest::CScenePortFake>();
    // Optional, so that SetUp can install the ports late and TearDown can drop them before the
    // rest is taken down.
    std::optional<CPorts> m_ports;
    std::set<std::string> m_outfits;
    std::vector<std::string> m_list;
};

// The defaults are tried in three steps: the configured pair, then MARK with RED, then the
// built-in BOX, which needs nothing from the agency. Here the configured pair is HUMAN with BLUE,
// and the set of outfits decides how far the chain goes.
TEST_F(ActorDescs, DefaultsChain) {
    struct Case {
        const char* pszName;
        std::set<std::string> outfits;
        const char* pszTemplate;
        const char* pszOutfit;
    };
    const Case cases[] = {
        {"configured pair present", {"HUMAN@BLUE", "MARK@RED"}, "HUMAN", "BLUE"},
        {"only MARK/RED", {"MARK@RED"}, "MARK", "RED"},
        {"nothing: the built-in BOX", {}, "BOX", "BOX"},
    };
    RegPutProductString("Settings", "DefActTemplate", "HUMAN");
    RegPutProductString("Settings", "DefActOutfit", "BLUE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_outfits = c.outfits;
        // Throws away the calls recorded so far, so the ones checked below come from this case's
        // SetDefaults.
        m_pSpaces->m_rec.TakeCalls();
        CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
        // Starts as a file-based description with a soul text, because SetDefaults has to remove
        // both: a description on defaults is no longer built from its file, and the old soul would
        // not fit the new template.
        desc->InitFromFile("", "Ann", "/nowhere.actor");
        std::strcpy(desc->m_szSoul, "SOUL");
        desc->SetDefaults();
        EXPECT_EQ(desc->m_dwFlags & kActorDescFileBased, 0u);
        EXPECT_STREQ(desc->m_szTemplate, c.pszTemplate);
        EXPECT_STREQ(desc->m_szOutfit, c.pszOutfit);
        EXPECT_STREQ(desc->m_szSoul, "");
        std::vector<std::string> calls = m_pSpaces->m_rec.TakeCalls();
        // When BOX is used, the agency's graphics descriptions for its HEAD and NECK are deleted;
        // the other two outcomes must leave them alone.
        bool bDeleted = std::count(calls.begin(), calls.end(), "AgencyDeleteGraphDesc BOX HEAD") &&
                        std::count(calls.begin(), calls.end(), "AgencyDeleteGraphDesc BOX NECK");
        EXPECT_EQ(bDeleted, std::string(c.pszTemplate) == "BOX");
        // The description becomes an actor of that template.
        std::shared_ptr<CActor> pActor = desc->Create(false);
        ASSERT_TRUE(pActor);
        EXPECT_EQ(Name(Of(pActor)), c.pszTemplate);
    }
    uint32_t nLength = 0;
    // The last case has put the BOX template into the store, where it can be read back as source.
    const char* pszBox = TheAkasha()->RetrieveSource(kSourceTemplate, "BOX", nullptr, &nLength);
    ASSERT_TRUE(pszBox);
    // The store gives texts back with CR LF line ends and one CR LF more at the end.
    std::string strBack(pszBox, nLength), strStored;
    for (char ch : strBack)
        if (ch != '\r') strStored += ch;
    // The stored text is one line end longer than the constant: 109 characters and one more.
    EXPECT_EQ(strStored, std::string(kBoxTemplateText) + "\n");
    EXPECT_EQ(std::strlen(kBoxTemplateText), 109u);
}

// With no template binding, Create goes down one level at a time and must stop after BOX instead
// of starting again with the defaults.
TEST_F(ActorDescs, WhenEvenBoxFailsCreateGivesUpAfterEachLevelOnce) {
    m_outfits = {"MARK@RED"};
    m_pActors->m_bTemplateBinds = false;
    CActorDescRef desc = Desc("HUMAN", "BLUE");
    m_outfits.insert("HUMAN@BLUE");
    EXPECT_FALSE(desc->Create(false));
    // HUMAN, then the defaults (MARK), then BOX: three actors tried, no more.
    std::vector<std::string> calls = m_pActors->m_rec.Calls();
    // Counting the actors asked for shows the number of attempts; a fourth would mean that BOX had
    // been followed by another fallback.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "NewActor"), 3);
    EXPECT_STREQ(desc->m_szTemplate, "BOX");
    EXPECT_EQ(m_pShell->m_rec.Calls().back(), "EndBusy");
    // The empty name at the end is what stops the sound, and it has to come on the failing way
    // too, just as EndBusy does.
    EXPECT_EQ(m_pSound->m_rec.Calls().back(), "PlayUISound ");
    // Three actors were given this description and dropped again; a count above 1 would mean that
    // one of them kept its reference.
    EXPECT_EQ(desc->RefCount(), 1);
}

TEST_F(ActorDescs, WithoutActorsInTheWorldCreateEndsAfterTheBox) {
    auto pNone = std::make_shared<basetest::CActorsPortFake>();
    // Takes the place of the port from SetUp until the end of the test, when the scope puts the
    // earlier one back.
    CScopedPort<IActorsPort> none(&InstallActorsPort, pNone);
    m_outfits = {"MARK@RED"};
    CActorDescRef desc = Desc("MARK", "RED");
    EXPECT_FALSE(desc->Create(false));
    std::vector<std::string> calls = pNone->m_rec.Calls();
    // MARK as asked for, MARK again as the default, then BOX. The default is tried even though it
    // equals the pair that has just failed.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "NewActor"), 3);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "HouseHandlers 16"), 0)
        << "no actor was made: as after a failed graphics build, no handler runs";
    EXPECT_EQ(desc->RefCount(), 1);
}

TEST_F(ActorDescs, ATemplateTheCacheCannotSupplyFallsBackBeforeAnActorIsMade) {
    m_outfits = {"BROKEN@RED", "MARK@RED"};
    // The outfit is given in small letters and still matches BROKEN@RED, so the pair passes the
    // agency and the failure comes from the template cache alone.
    CActorDescRef desc = Desc("Broken", "red");
    std::shared_ptr<CActor> pActor = desc->Create(false);
    ASSERT_TRUE(pActor);
    EXPECT_EQ(Name(Of(pActor)), "MARK");
    std::vector<std::string> calls = m_pActors->m_rec.Calls();
    // The one actor is MARK's. Broken is given up while its template is fetched, before an actor
    // is asked for.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "NewActor"), 1);
}

// Checks a description against the agency and changes it in place. A present pair is just put into
// capitals; a missing outfit gets the first one listed if the agency really has it, and otherwise
// the defaults. HUMAN with BLUE and the list GREEN, X becomes HUMAN with GREEN, while the list X
// alone leads to MARK with RED.
TEST_F(ActorDescs, CheckActorDesc) {
    m_outfits = {"MARK@RED", "HUMAN@GREEN"};
    m_pSpaces->m_fnListOutfits = [this](const std::string&, bool) { return m_list; };
    struct Case {
        const char* pszName;
        bool bFile;
        const char* pszTemplate;
        const char* pszOutfit;
        std::vector<std::string> list;
        const char* pszWantTemplate;
        const char* pszWantOutfit;
        // Counts the calls to the peer port: one when the pair asked for is missing, none when
        // nothing is missing, when the actor comes from a file or when it is BOX.
        int nAcquired;
    };
    const Case cases[] = {
        {"file based: unchanged", true, "human", "x", {}, "human", "x", 0},
        {"present pair upper-cased", false, "human", "green", {}, "HUMAN", "GREEN", 0},
        {"BOX is taken as it is", false, "box", "zz", {}, "BOX", "ZZ", 0},
        {"missing template: defaults", false, "NOSUCH", "RED", {}, "MARK", "RED", 1},
        {"missing outfit: the first listed", false, "HUMAN", "BLUE", {"GREEN", "X"}, "HUMAN",
         "GREEN", 1},
        {"listed outfit missing: defaults", false, "HUMAN", "BLUE", {"X"}, "MARK", "RED", 1},
        {"none listed: defaults", false, "HUMAN", "BLUE", {}, "MARK", "RED", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_list = c.list;
        m_pPeer->m_rec.TakeCalls();
        CActorDescRef desc = Desc(c.pszTemplate, c.pszOutfit);
        if (c.bFile) desc->m_dwFlags = kActorDescFileBased;
        // The same pointer comes back, so callers may go on with the result without taking a new
        // reference.
        EXPECT_EQ(CheckActorDesc(desc.get()), desc.get());
        EXPECT_STREQ(desc->m_szTemplate, c.pszWantTemplate);
        EXPECT_STREQ(desc->m_szOutfit, c.pszWantOutfit);
        EXPECT_EQ(int(m_pPeer->m_rec.Calls().size()), c.nAcquired);
    }
}

TEST_F(ActorDescs, CreatePlacesUnlessKeptAndRunsTheHandlersInOrder) {
    m_outfits = {"HUMAN@BLUE"};
    // The order in this list is the order of the calls, and it matters because each handler is
    // told whether one before it has already handled the actor.
    m_pActors->m_handlers = {Symbols.Add("HandlerA"), Symbols.Add("HandlerB")};
    for (bool bKeep : {false, true}) {
        SCOPED_TRACE(bKeep);
        m_pActors->m_rec.TakeCalls();
        m_pShell->m_rec.TakeCalls();
        m_pSound->m_rec.TakeCalls();
        CActorDescRef desc = Desc("Human", "blue", "Home");
        desc->SetPose({{1, 2, 3}, 0.5f, 1.5f});
        // Read as words, low byte first, this is 7 and 0x10000003, followed by the scales 9 and 8.
        // Bit 28 of the second word stands for the language GERMAN and is taken off, which leaves
        // 3.
        const uint8_t blob[10] = {7, 0, 0, 0, 3, 0, 0, 0x10, 9, 8};
        desc->SetBlob(sizeof blob, blob);
        std::shared_ptr<CActor> pActor = desc->Create(bKeep);
        ASSERT_TRUE(pActor);
        const CActorRecord& r = Of(pActor);
        EXPECT_EQ(r.m_desc.get(), desc.get());
        // One reference is the test's, the other belongs to the actor made from the description.
        EXPECT_EQ(desc->RefCount(), 2);
        EXPECT_EQ(r.m_nHouse, Symbols.Add("Home"));
        EXPECT_EQ(r.m_nSoul, Symbols.Add("HUMAN")) << "no soul named: the template's own";
        // The blob is applied either way.
        EXPECT_EQ(r.m_words, (std::array<uint32_t, 2>{7, 3}));
        EXPECT_EQ(r.m_nLanguage, Symbols.Add("GERMAN"));
        EXPECT_EQ(r.m_scales, (std::vector<uint8_t>{9, 8}));
        std::vector<std::string> calls = m_pActors->m_rec.Calls();
        bool bMoved = std::count(calls.begin(), calls.end(), "MoveTo 1 2 3 1 1") &&
                      std::count(calls.begin(), calls.end(), "SetRotation 0.5 1.5");
        EXPECT_EQ(bMoved, !bKeep);
        // The handlers run after everything else asked of the actors port, so they find an actor
        // that is built and, unless its place is kept, moved.
        EXPECT_EQ(calls.back(), "HouseHandlers 16");
        EXPECT_EQ(m_pShell->m_rec.Calls(),
                  (std::vector<std::string>{"BeginBusy Making the actor...", "EndBusy"}));
        EXPECT_EQ(m_pSound->m_rec.Calls(),
                  (std::vector<std::string>{"PlayUISound HUMAN", "PlayUISound "}));
        // HandlerA saw FALSE and answered TRUE, so HandlerB saw TRUE; both got the actor.
        EXPECT_EQ(Call("Seen", {CPoly::Int(1)}), "FALSE");
        EXPECT_EQ(Call("Seen", {CPoly::Int(2)}), "TRUE");
        CPoly seen;
        CPoly arg = CPoly::Int(3);
        // Calls the function directly instead of through Call(), because the tag of the returned
        // value is wanted: it must be a pointer and not a number or a text.
        ASSERT_TRUE(SimCallFunction(Symbols.Add("Seen"), seen, 1, &arg, CurrentRuntimeThread()));
        EXPECT_EQ(seen.Tag(), kPolyPointer);
        // The scripts still hold the actor's pointer in seenActor, but that does not count as
        // ownership: the actor ends here and gives its reference to the description back.
        pActor.reset();
        EXPECT_EQ(desc->RefCount(), 1);
    }
}

TEST_F(ActorDescs, AFailedGraphicsBuildTracesAndEndsBusyAndSound) {
    m_outfits = {"HUMAN@BLUE"};
    // The actor is made and its template bound; just the building of the graphics fails.
    m_pActors->m_bGraphicsBuild = false;
    CActorDescRef desc = Desc("HUMAN", "BLUE");
    EXPECT_FALSE(desc->Create(false));
    // The trace names the outfit at the end of a line, followed by the failing step, and both are
    // needed to see which look could not be built.
    EXPECT_NE(Trace().find(" BLUE\n"), std::string::npos);
    EXPECT_NE(Trace().find("F Act::Build "), std::string::npos);
    EXPECT_EQ(m_pShell->m_rec.Calls().back(), "EndBusy");
    EXPECT_EQ(m_pSound->m_rec.Calls().back(), "PlayUISound ");
    EXPECT_EQ(desc->RefCount(), 1) << "the dropped actor gave its reference back";
}

TEST_F(ActorDescs, AFileBasedDescriptionWithoutItsFileGetsTheDefaults) {
    m_outfits = {"MARK@RED"};
    // Runs once as a local description with a path and once as a received one, which would be
    // built from a block that it does not have. Both must end with the defaults and without the
    // file flag.
    for (uint32_t nFlags : {kActorDescFileBased, kActorDescFileBased | kActorDescReceived}) {
        CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
        desc->InitFromFile("", "Ann", "/missing/ann.actor");
        desc->m_dwFlags = nFlags;
        std::shared_ptr<CActor> pActor = desc->Create(false);
        ASSERT_TRUE(pActor);
        EXPECT_EQ(Name(Of(pActor)), "MARK");
        EXPECT_EQ(desc->m_dwFlags & kActorDescFileBased, 0u);
    }
}

// The state blob holds two words and then one byte for each scale. The language is carried in the
// top four bits of the second word, except when both words are -1, which is left as it is.
TEST_F(ActorDescs, StateBlob) {
    struct Case {
        const char* pszName;
        uint32_t nFirst, nSecond;
        bool bGerman;
        uint32_t nWantSecond;
    };
    // 0x10000003 becomes 3 with GERMAN, and 0xF0000001 becomes 1 with GERMAN, since any of the top
    // four bits counts. A second word of 2 has none of them and sets no language.
    const Case cases[] = {
        {"bit 28 with a first word", 5, 3 | 0x10000000u, true, 3},
        {"any word above 0x0FFFFFFF", 0, 0xF0000001u, true, 1},
        {"both -1: no language", 0xFFFFFFFFu, 0xFFFFFFFFu, false, 0xFFFFFFFFu},
        {"plain", 1, 2, false, 2},
    };
    std::shared_ptr<CActor> pActor = m_pActors->NewActor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A left-over language makes the difference visible between clearing it to 0 and not
        // touching it.
        Of(pActor).m_nLanguage = 77;
        uint8_t blob[9] = {};
        for (int i = 0; i < 4; ++i) {
            blob[i] = uint8_t(c.nFirst >> (8 * i));
            blob[4 + i] = uint8_t(c.nSecond >> (8 * i));
        }
        blob[8] = 42;
        EXPECT_EQ(ActorApplyStateBlob(pActor.get(), blob, sizeof blob), 1);
        EXPECT_EQ(Of(pActor).m_words, (std::array<uint32_t, 2>{c.nFirst, c.nWantSecond}));
        EXPECT_EQ(Of(pActor).m_nLanguage, c.bGerman ? Symbols.Add("GERMAN") : 0u);
        EXPECT_EQ(Of(pActor).m_scales, std::vector<uint8_t>{42});
        // And back: the blob the actor gives carries the language in bit 28 again.
        std::array<uint8_t, kMaxStateBlob> out{};
        // Nine bytes again: two words of four and the single scale.
        ASSERT_EQ(ActorGetStateBlob(pActor.get(), out), 9u);
        // Writing sets bit 28 alone, so 0x10000003 comes back as it was, while 0xF0000001 comes
        // back as 0x10000001 and the bytes differ. Without a language the bytes are the same.
        EXPECT_EQ(std::memcmp(out.data(), blob, 8) == 0,
                  c.bGerman ? (c.nSecond & 0xF0000000u) == 0x10000000u : true);
    }
    // Nothing applied for an empty blob, or one too short for its words.
    Of(pActor).m_words = {9, 9};
    const uint8_t shortBlob[4] = {1, 2, 3, 4};
    EXPECT_EQ(ActorApplyStateBlob(pActor.get(), shortBlob, 0), 0);
    // Four bytes do not reach the end of the second word, and the check comes before anything is
    // written: the words keep their 9 and 9.
    EXPECT_EQ(ActorApplyStateBlob(pActor.get(), shortBlob, 4), 0);
    EXPECT_EQ(Of(pActor).m_words, (std::array<uint32_t, 2>{9, 9}));
}

TEST_F(ActorDescs, RecreateKeepsTheOldActorsStateAndRendersOnce) {
    m_outfits = {"HUMAN@BLUE"};
    CActorDescRef desc = Desc("HUMAN", "BLUE");
    std::shared_ptr<CActor> pOld = desc->Create(false);
    ASSERT_TRUE(pOld);
    // Every field gets a value that differs from a fresh actor's, since the new actor must take
    // its state from here and not from the description.
    Of(pOld).m_state = {{4, 5, 6}, 0.25f, 2.0f, 0x0100007F, 3, true, true};
    m_pActors->m_rec.TakeCalls();
    m_pScene->m_rec.TakeCalls();
    // The old actor is passed by reference and is empty afterwards, so the caller holds just the
    // new one.
    std::shared_ptr<CActor> pNew = RecreateActorFromDesc(pOld, *desc);
    ASSERT_TRUE(pNew);
    EXPECT_FALSE(pOld);
    const CActorLiveState& s = Of(pNew).m_state;
    EXPECT_EQ(s.m_pos.x, 4);
    EXPECT_EQ(s.m_pos.z, 6);
    EXPECT_EQ(s.m_fRotY, 2.0f);
    EXPECT_EQ(s.m_dwIPAddr, 0x0100007Fu);
    EXPECT_EQ(s.m_nTalkColor, 3);
    EXPECT_TRUE(s.m_bVisible);
    EXPECT_TRUE(s.m_bIgnored);
    std::vector<std::string> calls = m_pActors->m_rec.Calls();
    // Any MoveTo counts, whatever its arguments. The position is carried over with the state, and
    // placing the actor by the description would overwrite it.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& s) { return s.rfind("MoveTo", 0) == 0; }),
              0) << "kept placement";
    EXPECT_EQ(m_pScene->m_rec.Calls(), std::vector<std::string>{"Render 0"});
    // The old actor has given its reference back and the new one has taken one; the test holds the
    // other.
    EXPECT_EQ(desc->RefCount(), 2);
}

TEST_F(ActorDescs, DisplayName) {
    CActorDescRef plain = Desc("A", "B");
    EXPECT_EQ(plain->GetDisplayName(), "Ann");
    CActorDescRef housed = Desc("A", "B", "Villa");
    EXPECT_EQ(housed->GetDisplayName(), "Ann of Villa");
    std::string strLong(64, 'h');
    CActorDescRef full = CActorDescRef::Adopt(CActorDesc::New());
    full->Init(strLong.c_str(), std::string(64, 'n').c_str(), "A", "B", nullptr);
    // The whole name is held to 128 characters: 64 for the name, 4 for " of " and 60 of the
    // house's 64. The cut falls on the house, and the name itself stays complete.
    EXPECT_EQ(full->GetDisplayName(), std::string(64, 'n') + " of " + std::string(60, 'h'));
}

}  // namespace
