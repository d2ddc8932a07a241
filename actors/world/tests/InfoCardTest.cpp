// The actor card without a display: captions per kind of actor, the layout of a 400 x 280
// card, the head swing and the eyes with a scripted clock and random sequence, the time-out, an
// actor that goes while its card is open, the pages' URLs, and the answers and whispers as the
// peer link's buffer holds them. The peer link, the spaces, the shell and the toolkit are
// recording fakes; the actors, their skeletons and the scrambler are the real ones.
#include "actors/world/InfoCard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/CommunityLogIn.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/WhisperDlg.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/crypt/Scrambler.h"
#include "base/errors/AppException.h"
#include "base/settings/Registry.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/text/TextTools.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Clock.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

using InfoCardBytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Each test builds small five-part actors, hands them to a CInfoCard or to the whisper functions,
// and checks what these return or what the fakes took down. A message passes the fakes in two
// steps: the code asks for a buffer, which notes the kind, then sends it, which copies the bytes
// into one of two lists by direction. Flags such as m_bVisiting are read when a fake is called, so
// a test can change its role halfway through.
constexpr uint32_t kHostAddress = 0x0201A8C0;
constexpr uint32_t kGuestAddress = 0x0501A8C0;

// Five parts: P0, and the eyes and eyelids hung on it when asked for.
std::shared_ptr<CTemplate> FaceTemplate(bool bEyes, const char* pszName) {
    // Symbols must be set up before this runs, since the names become atoms here. Part 0 is the
    // root and the other four all hang on it, so with bEyes joints 1 and 2 are the eyes and 3 and
    // 4 the lids.
    std::vector<TemplatePart> parts(5);
    const char* apszJoints[5] = {"J0", "_eye_l", "_eye_r", "_eyel_l", "_eyel_r"};
    for (size_t i = 0; i < parts.size(); ++i) {
        TemplatePart& p = parts[i];
        p.nName = uint16_t(Symbols.Add(("P" + std::to_string(i)).c_str()));
        // The temporary string for a plain name lives until the end of the full expression, so Add
        // still reads valid characters. Without bEyes the joints are J0 to J4 and the card finds
        // no eyelids.
        p.nJoint = uint16_t(Symbols.Add(bEyes ? apszJoints[i] : ("J" + std::to_string(i)).c_str()));
        p.nParent = i == 0 ? kJointOrigin : 0;
        p.size = {10, 20, 30};
        p.centre = {5, 0, 10};
        p.from = i == 0 ? TemplateVec{0, 0, 0} : TemplateVec{0, 20, 0};
        p.range = {0, 360, 0, 360, 0, 360};
    }
    auto pTemplate = std::make_shared<CTemplate>();
    pTemplate->m_nName = Symbols.Add(pszName);
    pTemplate->SetArrays(parts, {});
    pTemplate->m_links = TemplateChildLinks(parts);
    return pTemplate;
}

class InfoCard : public ::testing::Test {
protected:
    // The registry comes up before the server setting is written to it, and the symbols before any
    // actor is made, because names are stored as atoms. A failed ASSERT here keeps the test body
    // from running.
    void SetUp() override {
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        RegistryInit();
        ASSERT_TRUE(SymbolsInit());
        RegPutProductString("Communication", "ServerURL1", "http://srv.example");
        SetHttpRoute("", kProbeDefaultPort, false);
        CInfoCard::ResetSharedState();
        m_peer.Set(&basetest::CPeerPortFake::m_fnVisiting, [this] { return m_bVisiting; });
        m_peer.Set(&basetest::CPeerPortFake::m_fnHostAddress, [] { return kHostAddress; });
        m_peer.Set(&basetest::CPeerPortFake::m_fnCreateMGBuf, [this](int32_t nKind) {
            m_nKind = nKind;
            // A filler other than zero makes a byte that the builder left unwritten, such as a
            // missing terminator, show up in the comparison.
            std::fill(m_buf.begin(), m_buf.end(), uint8_t(0xEE));
            return m_buf.data();
        });
        // The bytes are copied because the next message is built in the same buffer.
        m_peer.Set(&basetest::CPeerPortFake::m_fnVisSockSendMsg,
                   [this](const uint8_t* p, size_t n) { m_sent.emplace_back(p, p + n); });
        m_peer.Set(&basetest::CPeerPortFake::m_fnVisitorSendMsg,
                   [this](void* pConnection, const uint8_t* p, size_t n) {
                       // Recorded before the connection is compared, so a message on a wrong
                       // connection is kept as well and only its result is false.
                       m_visitorSent.emplace_back(p, p + n);
                       return pConnection == &m_connection;
                   });
        m_peer.Set(&basetest::CPeerPortFake::m_fnVisitorAddress,
                   [](void*) { return kGuestAddress; });
        m_peer.Set(&basetest::CPeerPortFake::m_fnVisitorNickName,
                   [](void*) { return std::string("Guesty"); });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnGetNrVisitor,
                     [this](const CSpaceRecord*) { return m_nVisitors; });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnFindVisitor, [this](uint32_t dwAddress) {
            return dwAddress == kGuestAddress && m_bConnection ? static_cast<void*>(&m_connection)
                                                               : nullptr;
        });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnUserName,
                     [] { return std::string("Me & You"); });
        m_shell.Set(&basetest::CShellPortFake::m_fnLogViewAddLines,
                    [this](std::string_view text, int32_t nKind) {
                        m_log.push_back(std::to_string(nKind) + " " + std::string(text));
                        return true;
                    });
    }
    // Actors leave the live list while their objects still exist, because the list is given raw
    // pointers, and are freed before the symbol table goes. The carried things, ZombieMode and the
    // HTTP route are global and would otherwise carry over into the next test.
    void TearDown() override {
        SetOwnerActor(nullptr);
        for (auto& p : m_actors) UnregisterLiveActor(p.get());
        m_actors.clear();
        OwnerCarriedThings().clear();
        ZombieMode = 0;
        InitHttpRoute();
        SymbolsExit();
        RegistryExit();
    }
    // The returned pointer is borrowed: m_actors owns the object until Forget or TearDown.
    // m_bServant is not set from the holder, so a test that wants a servant sets it itself.
    CActor* MakeActor(const char* pszName, bool bEyes = false,
                      EActorHolder holder = EActorHolder::Puppet) {
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->SetTemplate(Symbols.Add("Face"), FaceTemplate(bEyes, "Face Tpl"));
        pActor->m_atomName = Symbols.Add(pszName);
        pActor->UpdatePartCorners();
        RegisterLiveActor(pActor.get(), holder, int32_t(m_actors.size()));
        m_actors.push_back(pActor);
        return pActor.get();
    }
    void Forget(CActor* pActor) {
        UnregisterLiveActor(pActor);
        std::erase_if(m_actors, [&](const auto& p) { return p.get() == pActor; });
    }
    // The payload after the header of the last message sent to the host.
    InfoCardBytes Payload(const InfoCardBytes& message) const { return InfoCardBytes(message.begin() + 14, message.end()); }

    testsupport::CRegistryScope m_registry;
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    std::array<uint8_t, 4000> m_buf{};
    // Stays 0 until a message buffer is asked for, so 0 also proves that nothing was built.
    int32_t m_nKind = 0;
    std::vector<InfoCardBytes> m_sent;
    std::vector<InfoCardBytes> m_visitorSent;
    Lines m_log;
    bool m_bVisiting = false;
    int32_t m_nVisitors = 0;
    bool m_bConnection = true;
    int m_connection = 0;
    std::vector<std::shared_ptr<CActor>> m_actors;
};

TEST_F(InfoCard, CaptionLinesPerKindOfActor) {
    CActor* pOwner = MakeActor("Me", false, EActorHolder::Owner);
    SetOwnerActor(pOwner);
    CActor* pHost = MakeActor("Hosty");
    // The same actor serves two rows: with the host's address it is captioned as host while
    // visiting, but at home the caption falls back to name and house, the house being unset here.
    pHost->m_dwIPAddr = kHostAddress;
    CActor* pServant = MakeActor("Butler", false, EActorHolder::Servant);
    pServant->m_bServant = 1;
    CActor* pOther = MakeActor("Anna");
    pOther->m_atomHouse = Symbols.Add("Red House");
    const std::string strOf = LoadResourceString(kCardStrOf).value_or("");
    ASSERT_FALSE(strOf.empty());
    struct Case {
        CActor* pActor;
        bool bVisiting;
        Lines expect;
    };
    for (const Case& c : std::initializer_list<Case>{
             {pOwner, false, {LoadResourceString(kCardStrOwner).value_or("?")}},
             {pHost, true, {"Hosty, " + LoadResourceString(kCardStrHost).value_or("?")}},
             {pHost, false, {"Hosty" + strOf}},
             {pServant, false, {"Butler, " + LoadResourceString(kCardStrServant).value_or("?")}},
             {pOther, false, {"Anna" + strOf + "Red House"}}}) {
        SCOPED_TRACE(c.expect.front());
        m_bVisiting = c.bVisiting;
        EXPECT_EQ(CInfoCard(c.pActor, std::nullopt, true).CaptionLines(), c.expect);
    }
    // The owner carrying two things: the count follows.
    OwnerCarriedThings().resize(2);
    const Lines lines = CInfoCard(pOwner, std::nullopt, true).CaptionLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find('2'), std::string::npos);
    // A confirmation shows its text by lines; a talk window nothing.
    EXPECT_EQ(CInfoCard(pOther, std::string("May I?\nYes or no"), false).CaptionLines(),
              (Lines{"May I?", "Yes or no"}));
    EXPECT_TRUE(CInfoCard(pOther, std::nullopt, false).CaptionLines().empty());
}

TEST_F(InfoCard, KindsSizesAndButtons) {
    CActor* pActor = MakeActor("Anna");
    CActor* pServant = MakeActor("Butler", false, EActorHolder::Servant);
    pServant->m_bServant = 1;
    // The number and the choices decide the form: choices make a list, -1 without choices asks for
    // typed text, and 0 without choices is a notice, which has no buttons and, as here, may lack
    // an actor.
    CCardQuestion list{pActor, nullptr, "Which?", "QId", -1, {"a", "b"}};
    CCardQuestion notice{nullptr, nullptr, "Note", "QId", 0, {}};
    struct Case {
        CInfoCard card;
        ECardKind kind;
        int32_t nHeight;
        std::vector<int32_t> buttons;
    };
    for (const Case& c : std::initializer_list<Case>{
             {CInfoCard(pActor, std::nullopt, false), ECardKind::Talk, 235, {125}},
             {CInfoCard(pActor, std::nullopt, true), ECardKind::Info, 280, {1, 1430, 1192}},
             {CInfoCard(pServant, std::nullopt, true), ECardKind::Info, 280, {1}},
             {CInfoCard(pActor, std::string("?"), false), ECardKind::Confirm, 280, {1, 2}},
             {CInfoCard(list), ECardKind::Question, 235, {1}},
             {CInfoCard(notice), ECardKind::Question, 235, {}}}) {
        EXPECT_EQ(c.card.Kind(), c.kind);
        EXPECT_EQ(c.card.Height(), c.nHeight);
        EXPECT_EQ(c.card.Buttons(), c.buttons);
    }
}

TEST_F(InfoCard, LayoutOfAFullCard) {
    CActor* pActor = MakeActor("Anna");
    auto size = [](int32_t nId) {
        return nId == kCardOkId ? std::pair{40, 20} : std::pair{80, 20};
    };
    // 400 x 280 window, client 386 x 250 here.
    const CCardLayout info = CInfoCard(pActor, std::nullopt, true).Layout(386, 250, size);
    // The numbers follow from the client area: the frame is 128 x 192 and centred in height, (250
    // - 192) / 2 = 29. The text runs from 135 + 7 = 142 to 386 - 7 = 379, a column 237 wide in
    // which the button rows are centred.
    EXPECT_EQ(info.m_frame, (CCardRect{7, 29, 135, 221}));
    EXPECT_EQ(info.m_text, (CCardRect{142, 7, 379, 173}));
    // Two buttons of 80 with a gap of 4 take 164; (237 - 164) / 2 rounds down to 36, so the row
    // starts at 142 + 36 = 178. OK sits 4 below it, at 193 + 4 = 197.
    EXPECT_EQ(info.m_infoPage, (CCardRect{178, 173, 258, 193}));
    EXPECT_EQ(info.m_site, (CCardRect{262, 173, 342, 193}));
    EXPECT_EQ(info.m_ok, (CCardRect{240, 197, 280, 217}));

    const CCardLayout confirm = CInfoCard(pActor, std::string("?"), false).Layout(386, 250, size);
    // OK and the second button share one row: 40 + 4 + 80 = 124, which starts at 142 + 56 = 198.
    EXPECT_EQ(confirm.m_ok, (CCardRect{198, 173, 238, 193}));
    EXPECT_EQ(confirm.m_second, (CCardRect{242, 173, 322, 193}));

    CActor* pServant = MakeActor("Butler", false, EActorHolder::Servant);
    pServant->m_bServant = 1;
    const CCardLayout servant = CInfoCard(pServant, std::nullopt, true).Layout(386, 250, size);
    EXPECT_EQ(servant.m_text, CCardRect{});
    EXPECT_EQ(servant.m_ok, CCardRect{});

    CCardQuestion list{pActor, nullptr, "Which?", "QId", -1, {"a", "b"}};
    const CCardLayout question = CInfoCard(list).Layout(386, 205, size);
    EXPECT_EQ(question.m_frame, (CCardRect{7, 6, 135, 198}));
    EXPECT_EQ(question.m_answer, (CCardRect{140, 98, 377, 196}));
    EXPECT_EQ(question.m_question, (CCardRect{140, 22, 377, 69}));
    // OK is 75 x 25 here, not the 40 x 20 of the size callback: a question card does not use the
    // measured size.
    EXPECT_EQ(question.m_ok, (CCardRect{302, 211, 377, 236}));
    CCardQuestion text{pActor, nullptr, "Why?", "QId", -1, {}};
    EXPECT_EQ(CInfoCard(text).Layout(386, 205, size).m_answer, (CCardRect{140, 148, 377, 196}));
}

TEST_F(InfoCard, HeadSwingsThroughSixtyOnePositionsAndBack) {
    // A face without eyelids lets the tick run with empty sources, so the swing can be watched
    // alone.
    CInfoCard card(MakeActor("Anna"), std::nullopt, false);
    ASSERT_FALSE(card.HasEyelids());
    std::vector<float> seen;
    // From 0 up to +0.3, then down to -0.3: 30 + 60 ticks, then back up to 0.
    for (int i = 0; i < 120; ++i) {
        ASSERT_TRUE(card.AnimationTick({}));
        seen.push_back(card.HeadSwing());
    }
    // Index 29 is the state after tick 30. A step is 0.01, so 30 ticks reach 0.3 and 60 more reach
    // -0.3.
    EXPECT_FLOAT_EQ(seen[29], 0.3f);
    EXPECT_FLOAT_EQ(seen[89], -0.3f);
    // EXPECT_FLOAT_EQ allows 4 units in the last place, which is next to nothing around zero, so a
    // swing that piled up rounding errors would fail here.
    EXPECT_FLOAT_EQ(seen[119], 0.0f);
    std::vector<int> positions;
    // Rounded to whole hundredths, and with both ends included, indexes 29 to 89 give 61 values
    // from 30 down to -30; index 59 is the 0 between them.
    for (size_t i = 29; i <= 89; ++i) positions.push_back(int(std::lround(seen[i] * 100)));
    ASSERT_EQ(positions.size(), 61u);
    for (size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(positions[i], 30 - int(i));
}

TEST_F(InfoCard, EyesBlinkAndGlanceFromTheScriptedSequence) {
    CActor* pActor = MakeActor("Anna", true);
    CInfoCard card(pActor, std::nullopt, false);
    ASSERT_TRUE(card.HasEyelids());
    uint32_t dwNow = 1000;
    std::deque<int32_t> randoms;
    CCardSources sources{[&] { return dwNow; },
                         [&] {
                             // A draw that the test did not foresee fails it but still gets a 0,
                             // since front() on an empty deque is undefined.
                             EXPECT_FALSE(randoms.empty());
                             const int32_t n = randoms.empty() ? 0 : randoms.front();
                             if (!randoms.empty()) randoms.pop_front();
                             return n;
                         }};
    auto angles = [&](int32_t nJoint) { return pActor->m_pTarget[size_t(nJoint)].m_angles; };
    const std::array<int32_t, 3> kClosed{290, 0, 0}, kOpen{0, 0, 0};

    // Within 4000 ms of the start nothing blinks; no glance at 30000.
    randoms = {30000};
    ASSERT_TRUE(card.AnimationTick(sources));
    EXPECT_EQ(angles(3), kOpen);
    EXPECT_TRUE(randoms.empty());

    // Later: an even number keeps the eyes open, an odd one closes both lids; a glance above
    // 30000 turns both eyes by 20 - r mod 20.
    dwNow = 6000;
    // 2 is the blink draw, 30001 passes the glance limit and 47 gives the turn: 47 mod 20 is 7,
    // and 20 - 7 = 13 becomes the second angle of both eyes.
    randoms = {2, 30001, 47};
    ASSERT_TRUE(card.AnimationTick(sources));
    EXPECT_EQ(angles(3), kOpen);
    EXPECT_EQ(angles(1), (std::array<int32_t, 3>{0, 13, 0}));
    EXPECT_EQ(angles(2), (std::array<int32_t, 3>{0, 13, 0}));
    // The last tick did not blink, so the pause is still over at the same clock reading; 3 is odd
    // and shuts the lids, 0 asks for no glance.
    randoms = {3, 0};
    ASSERT_TRUE(card.AnimationTick(sources));
    EXPECT_EQ(angles(3), kClosed);
    EXPECT_EQ(angles(4), kClosed);
    // The next tick opens them, drawing no blink number.
    randoms = {0};
    ASSERT_TRUE(card.AnimationTick(sources));
    EXPECT_EQ(angles(3), kOpen);
    EXPECT_EQ(angles(4), kOpen);
    // The pause counts from the last blink.
    dwNow = 9000;
    // Only 3000 ms have passed since the blink at 6000, so the 1 is used up as the glance number.
    // Taken for a blink draw it would be odd and close the lids; the 0 left over shows that one
    // number was drawn.
    randoms = {1, 0};
    ASSERT_TRUE(card.AnimationTick(sources));
    EXPECT_EQ(angles(3), kOpen);
    EXPECT_EQ(randoms, (std::deque<int32_t>{0}));
}

TEST_F(InfoCard, AnActorThatGoesClosesItsCard) {
    CActor* pActor = MakeActor("Anna", true);
    CInfoCard card(pActor, std::nullopt, true);
    Forget(pActor);  // the actor object is freed here
    EXPECT_EQ(card.Actor(), nullptr);
    EXPECT_TRUE(card.ActorGone());
    EXPECT_FALSE(card.AnimationTick({}));
    EXPECT_FALSE(card.RenderPortrait(nullptr, nullptr));
    // The info page's URL takes the template's name from the actor, so without one the command
    // just ends the card and asks for no page.
    const CCardOutcome outcome = card.OnCommand(kCardInfoPageId, -1, {});
    EXPECT_EQ(outcome.m_endCode, kCardEndFirst);
    EXPECT_TRUE(outcome.m_strNavigate.empty());
}

TEST_F(InfoCard, EndCodesAndTheTimeOut) {
    CActor* pActor = MakeActor("Anna");
    CInfoCard confirm(pActor, std::string("Dance?"), false);
    EXPECT_EQ(confirm.OnCommand(kCardOkId, -1, {}).m_endCode, kCardEndFirst);
    EXPECT_EQ(confirm.OnCommand(kCardSecondId, -1, {}).m_endCode, kCardEndSecond);
    EXPECT_EQ(confirm.OnConfirmTimeout().m_endCode, kCardEndSecond);
    EXPECT_EQ(confirm.OnClose().m_endCode, kCardEndClosed);
    CInfoCard talk(pActor, std::nullopt, false);
    // A talk window ends by being destroyed, not by an end code, as no modal loop waits for one.
    EXPECT_TRUE(talk.OnClose().m_bDestroy);
    EXPECT_FALSE(talk.OnClose().m_endCode);
    EXPECT_TRUE(talk.OnCommand(kCardTalkButtonId, -1, {}).m_bClearEdit);

    SetConfTimeOut(5000);
    EXPECT_EQ(ConfTimeOut(), 5000u);
    SetConfTimeOut(0);
}

// A muted actor gives 0 and ZombieMode gives 1, both without a window; otherwise show is called
// and its result passed on.
TEST_F(InfoCard, VisitorConfirmAsksOnlyWhenItMay) {
    CActor* pActor = MakeActor("Anna");
    int nShown = 0;
    auto show = [&](CActor*, const std::string&) {
        ++nShown;
        return kCardEndSecond;
    };
    pActor->m_bMuted = 1;
    EXPECT_EQ(VisitorConfirm(pActor, "?", show), 0);
    pActor->m_bMuted = 0;
    ZombieMode = 1;
    EXPECT_EQ(VisitorConfirm(pActor, "?", show), 1);
    ZombieMode = 0;
    EXPECT_EQ(nShown, 0);
    EXPECT_EQ(VisitorConfirm(pActor, "?", show), kCardEndSecond);
    EXPECT_EQ(nShown, 1);
    // An exception while the card is being shown is caught and counts as 0, the same answer as for
    // a muted actor.
    EXPECT_EQ(VisitorConfirm(pActor, "?",
                             [](CActor*, const std::string&) -> int {
                                 throw std::runtime_error("no portrait");
                             }),
              0);
}

TEST_F(InfoCard, PageURLs) {
    platform::CManualClock clock(0x2a);
    platform::CScopedClock scoped(clock);
    CActor* pActor = MakeActor("Anna Lee");
    CInfoCard card(pActor, std::nullopt, true);
    const CCardOutcome info = card.OnCommand(kCardInfoPageId, -1, {});
    EXPECT_EQ(info.m_strNavigate,
              "http://srv.example/as.dll?ecinfo&ln=01&un=Me+%26+You&ud=Face+Tpl&r=2a");
    EXPECT_EQ(info.m_endCode, kCardEndFirst);
    EXPECT_TRUE(info.m_bEnableMainFrame);
    // Written after the card was made: the page's path is read from the registry when the button
    // is pressed.
    RegPutProductString("Communication", "ASSite", "/site?");
    EXPECT_EQ(card.OnCommand(kCardSiteId, -1, {}).m_strNavigate,
              "http://srv.example/site?&ln=01&ud=Anna+Lee&r=2a");
}

TEST_F(InfoCard, AnswersAsTheHostReceivesThem) {
    CActor* pActor = MakeActor("Asker");
    m_bVisiting = true;
    CCardQuestion list{pActor, nullptr, "Which?", "Q7", -1, {"red", "green", "blue"}};
    // A double-click on the second choice counts as OK.
    EXPECT_EQ(CInfoCard(list).OnCommand(kCardOkId, 1, {}).m_endCode, kCardEndFirst);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_nKind, kMgLAns);
    // The choice travels as its index, 1 in four bytes with the lowest first, followed by the
    // question's id and a zero.
    EXPECT_EQ(Payload(m_sent[0]), (InfoCardBytes{1, 0, 0, 0, 'Q', '7', 0}));

    CCardQuestion text{pActor, nullptr, "Why?", "Q8", -1, {}};
    CInfoCard(text).OnCommand(kCardOkId, -1, "Because");
    ASSERT_EQ(m_sent.size(), 2u);
    EXPECT_EQ(m_nKind, kMgAns);
    EXPECT_EQ(Payload(m_sent[1]), (InfoCardBytes{'B', 'e', 'c', 'a', 'u', 's', 'e', 0, 'Q', '8', 0}));

    // A notice asks for no answer; an answer too long for a message is not sent.
    CCardQuestion notice{pActor, nullptr, "Note", "Q9", 0, {}};
    CInfoCard(notice).OnCommand(kCardOkId, -1, {});
    CInfoCard(text).OnCommand(kCardOkId, -1, std::string(2000, 'x'));
    EXPECT_EQ(m_sent.size(), 2u);
}

// The role decides the path: alone nothing happens, a host looks the actor's address up among its
// visitors, and a visitor sends to the host. The steps share one fixture, so message counts carry
// over from each to the next.
TEST_F(InfoCard, WhisperGoesToTheRightPeerOrNowhere) {
    CActor* pGuest = MakeActor("Guest");
    pGuest->m_dwIPAddr = kGuestAddress;
    // The text starts at 18, after a header of 14 and an address of 4 bytes. Running ScrambleBytes
    // again with the same key restores it; this works on a copy, so the recorded message stays as
    // it was sent.
    auto unscrambled = [](const InfoCardBytes& message) {
        InfoCardBytes text(message.begin() + 18, message.end());
        ScrambleBytes(text.data(), text.size(), ScramblerKeyText());
        return std::string(text.begin(), text.end());
    };

    // At home and alone: nothing built, nothing logged.
    EXPECT_FALSE(WhisperToActor(pGuest, "psst"));
    EXPECT_TRUE(m_sent.empty() && m_visitorSent.empty() && m_log.empty());
    EXPECT_EQ(m_nKind, 0);

    // A host sends on the visitor's connection.
    m_nVisitors = 1;
    EXPECT_TRUE(WhisperToActor(pGuest, "psst"));
    ASSERT_EQ(m_visitorSent.size(), 1u);
    EXPECT_EQ(m_nKind, kMgWhisper);
    const InfoCardBytes& message = m_visitorSent[0];
    EXPECT_EQ(InfoCardBytes(message.begin() + 14, message.begin() + 18), (InfoCardBytes{0xC0, 0xA8, 0x01, 0x05}));
    EXPECT_EQ(unscrambled(message), std::string("psst", 5));
    EXPECT_EQ(m_log, (Lines{"1 [Guest] psst"}));

    // Without a connection for that address: problem 1115.
    m_bConnection = false;
    EXPECT_FALSE(WhisperToActor(pGuest, "again"));
    const Lines problems = m_toolkit->m_rec.TakeCalls();
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.back().rfind("ProblemDlg", 0), 0u);
    EXPECT_EQ(m_visitorSent.size(), 1u);

    // A visitor sends to the host.
    m_bVisiting = true;
    // m_bConnection is still false, so the success of this whisper shows that a visitor needs no
    // connection lookup.
    m_nVisitors = 0;
    EXPECT_TRUE(WhisperToActor(pGuest, "hi"));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(unscrambled(m_sent[0]), std::string("hi", 3));

    // To a connection: its peer's address and nickname.
    m_log.clear();
    m_bVisiting = false;
    // The connection is given, so none has to be found: FindVisitor would still answer null. The
    // log shows the peer's nickname.
    EXPECT_TRUE(WhisperToConnection(&m_connection, "yo"));
    EXPECT_EQ(m_visitorSent.size(), 2u);
    EXPECT_EQ(m_log, (Lines{"1 [Guesty] yo"}));
    EXPECT_NE(WhisperPrompt(nullptr, &m_connection).find("Guesty"), std::string::npos);
    EXPECT_NE(WhisperPrompt(pGuest, nullptr).find("Guest"), std::string::npos);
}

TEST_F(InfoCard, WhisperDialogSendsTheTypedLine) {
    toolkittest::CScriptedRunnerScope runner;
    CActor* pGuest = MakeActor("Guest");
    pGuest->m_dwIPAddr = kGuestAddress;
    m_bVisiting = true;
    // The steps are queued first because RunWhisperDlg returns only after the dialog has ended.
    runner->AddScript({toolkittest::CDlgStep::Type(kWhisperTextId, "hello"),
                       toolkittest::CDlgStep::Press(kIdOK)});
    RunWhisperDlg(pGuest);
    const toolkittest::CDlgRun run = runner->LastRun();
    EXPECT_EQ(run.m_nTemplate, kWhisperTemplate);
    EXPECT_EQ(run.m_nResult, kDlgOK);
    EXPECT_EQ(run.m_afterInit.m_controls.at(kWhisperPromptId).m_strText,
              WhisperPrompt(pGuest, nullptr));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_log, (Lines{"1 [Guest] hello"}));
    // Cancel sends nothing.
    runner->AddScript(
        {toolkittest::CDlgStep::Type(kWhisperTextId, "no"), toolkittest::CDlgStep::Close()});
    RunWhisperDlg(pGuest);
    EXPECT_EQ(m_sent.size(), 1u);
}

// No fixture: both report 1 without symbols, registry or ports set up here.
TEST(TalkWndModule, StartAndEndDoNothing) {
    EXPECT_EQ(TalkWndModuleInit(), 1);
    EXPECT_EQ(TalkWndModuleExit(), 1);
}

}  // namespace
