// Visit messages for the puppet master: the golden frames (tests/make_peer_frames.py) read
// field by field, their effect on a real puppet and real servants, frames cut short or lying
// about their lengths dropped whole, the kinds only the visited host may send, and the repairs
// and quiet cases of senders without puppets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "actors/model/ActorFile.h"
#include "actors/model/Template.h"
#include "actors/world/HouseHandlers.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/PuppetMessage.h"
#include "actors/world/testing/PoseFixture.h"
#include "actors/world/tests/ServantFixture.h"
#include "base/crypt/Scrambler.h"
#include "base/settings/Registry.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/text/TextTools.h"
#include "rooms/PRGroup.h"
#include "scene/SceneEnter.h"
#include "scene/plugin/RendererBinding.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/ScriptClass.h"
#include "testsupport/RegistryScope.h"

namespace actorworldtest {
namespace {

// Addresses hold the first dotted part in the lowest byte, so the last part is the top byte. On
// the wire they go low byte first, which puts the sender's last part at frame byte 13 and a
// leading target's last part at byte 17. The tests below change one of those two bytes to get
// another address.
constexpr uint32_t kSender = 0x0500000A;    // 10.0.0.5
constexpr uint32_t kHost = 0x0100000A;      // 10.0.0.1
constexpr uint32_t kOwn = 0x0900000A;       // 10.0.0.9
constexpr uint32_t kEntering = 0x0700000A;  // 10.0.0.7
// Ends up as the last number of the recorded log view calls for Bob's lines, as in "2 3", while
// lines without a puppet end in 0.
constexpr int32_t kTalkColor = 3;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector and no
// error, because iterators on a failed stream already equal the end, so a test that indexes the
// result should check its size first.
std::vector<uint8_t> Frame(const std::string& strName) {
    std::ifstream in(std::string(TESS_PEER_FIXTURES) + "/" + strName + ".bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every golden frame of the fixtures, by name.
const std::vector<std::string>& FrameNames() {
    // A name added here is picked up at once by the cut-short test, and the field test then fails
    // its size check until it has a case for the frame too. The number in front is the message
    // kind in decimal, which is why kind 19 can stand here twice with two payload shapes.
    static const std::vector<std::string> names = {
        "07_fileready",     "16_walkto",       "17_teleport",
        "18_pstnotify",     "19_expnotify",    "19_expnotify_posture",
        "20_jntnotify",     "21_ractorchg",    "22_chat",
        "23_whisper",       "24_ractorenter",  "25_ractorleave",
        "26_callfunc",      "38_interact",     "39_confirm",
        "48_begin_ci",      "49_ci",           "50_finteract",
        "54_tplinfochg",    "66_dismiss",      "96_servantadd",
        "97_servantdel",    "98_swalkto",      "99_steleport",
        "100_spstnotify",   "101_sexpnotify",  "102_ssay",
        "109_roomsig",      "118_shotdesc",    "125_ownerset",
        "09_lighting",      "32_groupmove",    "40_thingenter",
        "41_thingleave",    "52_quest",        "53_ans",
        "55_sendfile_vis",  "56_sendfile_rsp", "57_thingdragto",
        "65_snapshot",      "68_thingdragtog", "87_paint",
        "104_lquest",       "105_lans",        "106_squest",
        "107_slquest",      "110_groupsay",    "112_prgroupmove",
        "113_prgrouprot",   "114_packcheck",   "116_msgbox",
        "117_urlopen",      "120_furnadd",     "121_furndel",
        "123_thingallgone", "124_furnallgone", "136_paintallgone"};
    return names;
}

// Needed wherever calls of more than one fake are compared: Calls() lists them fake by fake, not
// in the order they happened.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

using V3 = std::array<float, 3>;
// Turns the vector into an array, so that one EXPECT_EQ compares all three coordinates exactly and
// prints them when they differ.
V3 V(const CVector& v) { return {v.x, v.y, v.z}; }

// A missing string resource becomes empty text here. The two helpers below then fall back to a
// plain format, while tests that search the result for "%s" directly need the resource to be
// there.
std::string Res(uint32_t nId) { return LoadResourceString(nId).value_or(""); }
// The whisper texts as the resource formats give them.
std::string FormatShown(const std::string& strWho, const std::string& strText) {
    // Each replace uses up the first "%s" still left, so the name must go in before the text and
    // must not contain "%s" itself. With the fallback format, Bob and psst give "Bob: psst". A
    // format with fewer than two "%s" would make replace throw std::out_of_range.
    std::string s = Res(834);
    if (s.empty()) s = "%s: %s";
    s.replace(s.find("%s"), 2, strWho);
    s.replace(s.find("%s"), 2, strText);
    return s;
}
std::string FormatLogged(const std::string& strText) {
    // Works like FormatShown but with one placeholder: the logged line carries no name in its
    // text, since the speaker goes to the log as an atom.
    std::string s = Res(835);
    if (s.empty()) s = "%s";
    s.replace(s.find("%s"), 2, strText);
    return s;
}

// A frame of the kind with the payload, sent from the address.
std::vector<uint8_t> Make(uint16_t nKind, std::vector<uint8_t> payload,
                          uint32_t dwSender = kSender) {
    // The header takes 14 bytes: four letters, the length at 4, its complement at 6, the kind at 8
    // and the sender at 10, each low byte first. The length bytes stay zero until the payload is
    // in. Payload offset p is therefore frame offset p + 14, a sum the tests below use often.
    std::vector<uint8_t> m = {'K', 'T', 'R', 'W', 0, 0, 0, 0, uint8_t(nKind), uint8_t(nKind >> 8)};
    for (int i = 0; i < 4; ++i) m.push_back(uint8_t(dwSender >> (8 * i)));
    m.insert(m.end(), payload.begin(), payload.end());
    const uint16_t n = uint16_t(m.size());
    // The length counts the header as well. Four payload bytes give n = 18 = 0x12, so bytes 4 to 7
    // become 12 00 ED FF. Code that changes a frame's size and still wants it read must write all
    // of these bytes that change, the complement included.
    m[4] = uint8_t(n), m[5] = uint8_t(n >> 8), m[6] = uint8_t(~n), m[7] = uint8_t(~n >> 8);
    return m;
}

// The handlers leave their marks in one global string, the trail: Note appends a piece and a
// semicolon, and Trail returns the whole. Reset has to run before the first Note, since Note adds
// to the value already stored. The return values matter too: SoulPup's methods answer TRUE and so
// take an interaction, Sig1 answers TRUE and Sig2 FALSE to show the handled flag passing along.
constexpr const char* kScripts =
    "FUNCTION Nop\nRETURN 0\n"
    "CLASS SoulBOX\nx\nON SoulBOX Init\nRETURN NIL\nON SoulBOX Connect(a)\nRETURN NIL\n"
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n"
    "FUNCTION ChatSeen(a, s)\nNote(\"chat \" + s)\nRETURN FALSE\n"
    "CLASS SoulPup\nEXPORTED\nr\n"
    "ON SoulPup Wave(a, b)\nNote(\"wave \" + SPrintF(\"%d\", b))\nRETURN TRUE\n"
    "ON SoulPup Hug(a, o, b)\nNote(\"hug \" + SPrintF(\"%d\", b))\nRETURN TRUE\n"
    "ON SoulPup Sit(a, g)\nNote(\"sit\")\nRETURN TRUE\n"
    "FUNCTION Sig1(a, s, h)\nIF IsPointer(a)\nNote(\"sig1 actor \" + s)\nELSE\n"
    "Note(\"sig1 int \" + s)\nENDIF\nRETURN TRUE\n"
    "FUNCTION Sig2(a, s, h)\nIF h\nNote(\"sig2 handled\")\nELSE\nNote(\"sig2 open\")\nENDIF\n"
    "RETURN FALSE\n"
    "FUNCTION GAMEMODE(b)\nNote(\"game\")\nRETURN 0\n";

// Runs the real actor, servant and puppet modules over recording fakes of the ports, with one
// puppet, Bob, entered under kSender. Tests send bytes with Send and then look at four places: the
// puppet, the servants, the recorded calls and the net log. Derived fixtures call this SetUp first
// and this TearDown last.
class PuppetMessages : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        // The scene environment must exist before anything calls Shell(), which reaches through it
        // without a check. It is also created after the base SetUp and dropped before the base
        // TearDown, which is why the member is an optional.
        m_env.emplace();
        SceneInit();
        Load(kScripts);
        // The servantadd frame names the template BOX, so a template of that name has to be stored
        // before the frame arrives.
        Store(kSourceTemplate, "BOX", nullptr, kOwnerBoxTemplate);
        ActorModelInit();
        ActorsWorldInit();
        ServantModuleInit();
        // The net log is shared by the whole process. The old one is kept so that TearDown can put
        // it back, and later tests do not write to this fixture's file.
        m_pPrevNet = SetProgramLog(
            EProgramLog::Net,
            std::make_shared<CLogFile>("peermsg.log", kLogNoStamp, true, kLogMaxAtOpen,
                                       kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning, false));
        MarkLogs();
        // The frames with a target, such as whisper and confirm, carry kOwn, so this answer
        // decides whether they count as addressed to this machine.
        m_peer.Set(&basetest::CPeerPortFake::m_fnOwnIPAddr, [] { return kOwn; });
        // Reads the member at each call instead of copying it, so a test can switch between host
        // and visitor halfway through by assigning m_bVisiting.
        m_peer.Set(&basetest::CPeerPortFake::m_fnVisiting, [this] { return m_bVisiting; });
        Shell().m_fnLogViewWindow = ([] { return 7u; });
        // The scene's location is global state as well. The old host address is saved for
        // TearDown, and kHost is put in as the one host whose orders count while visiting.
        m_prevHost = SceneLocation().dwHostAddress;
        SceneLocation().dwHostAddress = kHost;

        // The address on the actor is the one its messages come from, and the name atom is what
        // the log view calls are expected to carry. Four parts are enough for the pose frames,
        // which turn part 1.
        m_pPuppet = NewActorObject();
        m_pPuppet->SetTemplate(Symbols.Add("Posed"), PoseTemplate(4));
        m_pPuppet->UpdatePartCorners();
        m_pPuppet->m_dwIPAddr = kSender;
        m_pPuppet->m_atomName = Symbols.Add("Bob");
        ASSERT_EQ(PuppetMasterInit(), 1);
        // The result is the slot, and the first puppet gets slot 0, which the actor change test
        // looks up again through PuppetEntryAt(0). The table keeps its own share of the actor, so
        // the puppet outlives a reset of m_pPuppet.
        ASSERT_EQ(AddPuppetByAddr(kSender, m_pPuppet), 0);
        // The table gives each arrival a colour of its own; the frames expect this one.
        m_pPuppet->m_nTalkColor = kTalkColor;
        // Gives the trail its empty string. The Calls() after it throws away what the setup itself
        // made the fakes record, so that a test's first look shows just the calls of its own
        // messages.
        Call("Reset");
        Calls();
    }
    // Takes things down in the reverse order of SetUp. The owner is cleared first because
    // SetOwnerActor was given a bare pointer, and both actors are released while the actor modules
    // still run.
    void TearDown() override {
        SetOwnerActor(nullptr);
        PuppetMasterExit();
        m_pPuppet.reset();
        m_pOwner.reset();
        SceneLocation().dwHostAddress = m_prevHost;
        SetProgramLog(EProgramLog::Net, m_pPrevNet);
        ServantModuleExit();
        ActorsWorldExit();
        ActorModelExit();
        SceneExit();
        m_env.reset();
        CScriptSystemTest::TearDown();
    }
    // Puts a new instance of the script class in the actor's first call slot, where the
    // interaction frames find their methods. A failed ASSERT leaves just this helper, not the test
    // that called it, so the test goes on with an actor without a soul.
    void GiveSoul(CActor& actor, const char* pszClass) {
        CScriptClass* pClass = ClassTable.GetClass(Symbols.Add(pszClass));
        ASSERT_NE(pClass, nullptr) << pszClass;
        actor.m_aCall[0] = NewInstance(CurrentRuntimeThread(), *pClass);
    }
    // The scene's environment installs the shell port's fake.
    basetest::CShellPortFake& Shell() { return *m_env->m_pShell; }
    // The fixture owns the actor and the module gets a bare pointer, so m_pOwner must stay alive
    // until TearDown clears the owner.
    CActor& MakeOwner() {
        m_pOwner = NewActorObject();
        m_pOwner->SetTemplate(Symbols.Add("Posed"), PoseTemplate(4));
        SetOwnerActor(m_pOwner.get());
        return *m_pOwner;
    }
    // Every port call since the last look, of the fakes that record effects.
    std::vector<std::string> Calls() {
        // Taking the calls also empties the recorders, so each call shows up in one look and a
        // bare Calls() serves to discard. The result is grouped as shell, sound, peer, spaces. The
        // three queries dropped here are plain questions that change nothing, and listing them
        // would tie every expectation to how often a handler asks.
        std::vector<std::string> calls;
        for (auto* pRec : {&Shell().m_rec, &m_sound->m_rec, &m_peer->m_rec, &m_spaces->m_rec})
            for (std::string& s : pRec->TakeCalls())
                if (s != "Visiting" && s != "OwnIPAddr" && s != "LogViewWindow")
                    calls.push_back(std::move(s));
        return calls;
    }
    // Returns 1 for a message that was applied and equally for one that was malformed, refused or
    // of an unknown kind; 0 comes when a handler throws. A result of 1 therefore says nothing
    // about the effect, which each test has to check for itself.
    int Send(const std::vector<uint8_t>& m) {
        return MessageForPuppet(m.data(), m.size(), nullptr);
    }
    // The puppet's pose and placement as one text, to see that nothing changed.
    std::string PuppetState() const {
        // Covers position, visibility, expression, flag, walk target x and all joint targets. The
        // posture, the balloon and the rotation are not in it, so tests that care about those
        // check them apart. std::to_string writes six decimals, so a smaller change would not
        // show.
        const CActor& a = *m_pPuppet;
        std::string s = std::to_string(a.m_vPos.x) + "," + std::to_string(a.m_vPos.y) + "," +
                        std::to_string(a.m_vPos.z) + " vis" + std::to_string(a.m_bVisible) +
                        " exp" + std::to_string(a.m_nExpression) + " flag" +
                        std::to_string(a.m_bFlagged) + " walk" + std::to_string(a.m_vTarget.x);
        for (const CJointTarget& t : a.m_pTarget)
            s += " " + std::to_string(t.m_angles[0]) + "/" + std::to_string(t.m_angles[1]) + "/" +
                 std::to_string(t.m_angles[2]);
        return s;
    }

    // Declared first among the members, so it is destroyed last, after the environment and the
    // fakes.
    testsupport::CRegistryScope m_registry;
    std::optional<scenetest::CSceneEnv> m_env;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;
    std::shared_ptr<CActor> m_pOwner;
    std::shared_ptr<CLogFile> m_pPrevNet;
    // Answers the peer port's Visiting question. False means this machine is the host, which is
    // how each test starts unless its fixture says otherwise.
    bool m_bVisiting = false;
    uint32_t m_prevHost = 0;
    std::shared_ptr<CActor> m_pPuppet;
};

// The reader takes each field where the message table puts it.
TEST_F(PuppetMessages, GoldenFramesAreReadFieldByField) {
    // Each check sees the parsed message alone. No handler runs in this test, so a failure here
    // points at the reader and not at what is done with the fields.
    struct Case {
        const char* pszFrame;
        std::function<void(const CPuppetMsg&)> check;
    };
    const std::vector<Case> cases = {
        {"07_fileready", [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[0], "Face.vtg"); }},
        {"16_walkto",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(V(m.vec), (V3{1, 2, 3}));
             EXPECT_EQ(m.fA, 0.5f);
             EXPECT_EQ(m.nA, 1);
         }},
        {"17_teleport",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(V(m.vec), (V3{4, 5, 6}));
             EXPECT_EQ(m.fA, 0.25f);
             EXPECT_EQ(m.fB, 1.5f);
         }},
        {"18_pstnotify", [](const CPuppetMsg& m) { EXPECT_EQ(m.bytes.size(), 6u); }},
        {"19_expnotify", [](const CPuppetMsg& m) { EXPECT_EQ(m.nA, 3); }},
        {"19_expnotify_posture",
         [](const CPuppetMsg& m) {
             // An expression of -1 says that a whole posture follows in the payload, which is what
             // the 30 bytes are. Any plain number, like the 3 in the frame before, is the
             // expression itself.
             EXPECT_EQ(m.nA, -1);
             EXPECT_EQ(m.bytes.size(), 30u);
         }},
        {"20_jntnotify",
         [](const CPuppetMsg& m) {
             // The three numbers are axis, part and angle: axis 0 of part 1 goes to 33. The effect
             // test finds the same 33 in m_pTarget[1].m_angles[0].
             EXPECT_EQ((std::vector{m.nA, m.nB, m.nC}), (std::vector{0, 1, 33}));
         }},
        {"21_ractorchg",
         [](const CPuppetMsg& m) {
             ASSERT_TRUE(m.record);
             // The length stored in the record and the bytes handed out must agree, so both are
             // checked.
             EXPECT_EQ(m.record->BlobLength(), 4);
             EXPECT_EQ(std::vector<uint8_t>(m.bytes.begin(), m.bytes.end()),
                       (std::vector<uint8_t>{1, 2, 3, 4}));
         }},
        {"22_chat", [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[0], "Hello there"); }},
        {"23_whisper",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.dwTarget, kOwn);
             EXPECT_EQ(m.texts[0], "psst");
         }},
        {"24_ractorenter",
         [](const CPuppetMsg& m) {
             ASSERT_TRUE(m.record);
             EXPECT_EQ(m.dwTarget, kEntering);
             EXPECT_EQ(m.bytes.size(), 10u);
             // Looking at the last of the ten bytes shows that the blob starts at the right
             // offset; the size alone would also fit a blob read a few bytes off.
             EXPECT_EQ(m.bytes[9], 10);
         }},
        {"25_ractorleave", [](const CPuppetMsg& m) { EXPECT_EQ(m.dwSender, kSender); }},
        {"26_callfunc", [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[0], "GAMEMODE(TRUE)"); }},
        {"38_interact",
         [](const CPuppetMsg& m) {
             // All bits set stands for no particular actor. In the effect test this frame makes
             // the puppet's soul run Wave, with -1 as its last argument.
             EXPECT_EQ(m.dwTarget, 0xFFFFFFFFu);
             EXPECT_EQ(m.texts[0], "Wave");
         }},
        {"39_confirm",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.dwTarget, kOwn);
             EXPECT_EQ(m.nA, 1);
             EXPECT_EQ(m.texts[0], "Hug");
         }},
        {"48_begin_ci", [](const CPuppetMsg& m) { EXPECT_EQ(m.nA, 1025); }},
        {"49_ci", [](const CPuppetMsg& m) { EXPECT_EQ(m.bytes.size(), 5u); }},
        {"50_finteract",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.texts[0], "Sit");
             EXPECT_EQ(m.texts[1], "Chair");
         }},
        {"54_tplinfochg", [](const CPuppetMsg& m) { EXPECT_EQ(m.bytes.size(), 4u); }},
        {"66_dismiss", [](const CPuppetMsg& m) { EXPECT_EQ(m.dwTarget, kOwn); }},
        {"96_servantadd",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.texts, (std::array<std::string, 4>{"Butler", "BOX", "RED", ""}));
         }},
        {"97_servantdel", [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[0], "Butler"); }},
        {"98_swalkto",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(V(m.vec), (V3{7, 0, 8}));
             EXPECT_EQ(m.fA, FLT_MAX);
             EXPECT_EQ(m.texts[0], "Butler");
         }},
        {"99_steleport",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.fB, 3.0f);
             EXPECT_EQ(m.texts[0], "Butler");
         }},
        {"100_spstnotify",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.texts[0], "Butler");
             EXPECT_EQ(m.bytes.size(), 6u);
         }},
        {"101_sexpnotify",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.nA, 4);
             EXPECT_EQ(m.texts[0], "Butler");
         }},
        {"102_ssay",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.texts[0], "Good day");
             EXPECT_EQ(m.texts[1], "Butler");
         }},
        {"109_roomsig", [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[0], "bell"); }},
        {"118_shotdesc", [](const CPuppetMsg& m) { EXPECT_EQ(m.bytes.size(), 58u); }},
        {"125_ownerset",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.texts[2], "SoulX");
             EXPECT_EQ(m.texts[0], "BOX");
         }},
        {"09_lighting",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(V(m.vec), (V3{0.5f, -1.0f, 0.25f}));
             EXPECT_EQ((std::vector{m.nA, m.nB, m.nC}), (std::vector{120, 200, 3}));
         }},
        {"32_groupmove",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.nA, 17);
             EXPECT_EQ(V(m.vec), (V3{1, 0, 2}));
             EXPECT_EQ(m.texts[0], "Chair");
         }},
        {"40_thingenter",
         [](const CPuppetMsg& m) {
             ASSERT_TRUE(m.thing);
             EXPECT_EQ(m.thing->nId, 12);
             EXPECT_EQ(m.thing->nSupportGroup, 17);
             // The value has different upper and lower halves, so a reader that swapped or dropped
             // one 32-bit half would be caught.
             EXPECT_EQ(m.thing->nWriteTime, 0x01D0000012345678u);
             EXPECT_EQ(m.thing->strLink, "http://example.org/");
         }},
        {"41_thingleave", [](const CPuppetMsg& m) { EXPECT_EQ(m.nA, 12); }},
        {"52_quest", [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[1], "Please answer"); }},
        {"53_ans", [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[1], "Yes"); }},
        {"55_sendfile_vis",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.nA, 5);
             EXPECT_EQ(m.dwTarget, kOwn);
             EXPECT_EQ(m.texts[0], "photo.jpg");
         }},
        {"56_sendfile_rsp",
         [](const CPuppetMsg& m) {
             // The second number is the answer: 0 is a refusal. The file offer test sets the byte
             // at frame offset 18 to 1 to turn the same frame into an acceptance.
             EXPECT_EQ((std::vector{m.nA, m.nB}), (std::vector{5, 0}));
             EXPECT_EQ(m.dwTarget, kOwn);
         }},
        {"57_thingdragto",
         [](const CPuppetMsg& m) {
             EXPECT_EQ((std::vector{m.nA, m.nB, m.nC, m.nD}), (std::vector{12, 4, 3, 0}));
             EXPECT_EQ(V(m.vec), (V3{1, 0, 2}));
         }},
        {"65_snapshot", [](const CPuppetMsg& m) { EXPECT_EQ(m.bytes.size(), 32u); }},
        {"68_thingdragtog",
         [](const CPuppetMsg& m) {
             EXPECT_EQ((std::vector{m.nA, m.nB}), (std::vector{12, 17}));
             EXPECT_EQ(m.texts[0], "Chair");
         }},
        {"87_paint",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.nA, 2);
             EXPECT_EQ(m.texts[0], "Oak");
         }},
        {"104_lquest",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.choices, (std::vector<std::string>{"red", "green", "blue"}));
         }},
        {"105_lans",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.nA, 2);
             EXPECT_EQ(m.texts[0], "blue");
         }},
        {"106_squest", [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[2], "Butler"); }},
        {"107_slquest",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.texts[2], "Butler");
             EXPECT_EQ(m.choices, (std::vector<std::string>{"black", "green"}));
         }},
        {"110_groupsay", [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[2], "Ghost"); }},
        {"112_prgroupmove",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(V(m.vec), (V3{3, 0, 4}));
         }},
        {"113_prgrouprot", [](const CPuppetMsg& m) { EXPECT_EQ(m.nA, 90); }},
        {"114_packcheck", [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[2], "Get it"); }},
        {"116_msgbox",
         [](const CPuppetMsg& m) {
             EXPECT_EQ(m.texts[1], "Host");
             EXPECT_EQ(m.nA, 0x30);
         }},
        {"117_urlopen",
         [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[0], "https://example.org/a"); }},
        {"120_furnadd", [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[0], "G:Chair"); }},
        {"121_furndel", [](const CPuppetMsg& m) { EXPECT_EQ(m.texts[0], "Chair"); }},
        {"123_thingallgone", [](const CPuppetMsg&) {}},
        {"124_furnallgone", [](const CPuppetMsg&) {}},
        {"136_paintallgone", [](const CPuppetMsg&) {}},
    };
    // Keeps the two lists in step: a golden frame without a case, or a case without its frame in
    // the list, stops the test before the loop.
    ASSERT_EQ(cases.size(), FrameNames().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFrame);
        const std::vector<uint8_t> m = Frame(c.pszFrame);
        // Guards the kind check below, which reads bytes 8 and 9, and also turns a fixture file
        // that could not be read into a clear failure.
        ASSERT_GE(m.size(), kMgHeader);
        CPuppetMsg msg;
        ASSERT_EQ(ReadPuppetMessage(m, msg), EMgRead::Ok);
        EXPECT_EQ(unsigned(msg.nKind), unsigned(m[8] | m[9] << 8));
        c.check(msg);
    }
}

// Every frame cut short is dropped whole with one line naming kind and sender: its header claims
// more bytes than arrived, also where the payload would end at an entry or text boundary.
TEST_F(PuppetMessages, FramesCutShortAreDroppedWhole) {
    // While visiting, the host's own kinds would pass the sender check. An order that slipped
    // through the length check would then show an effect instead of being hidden by a refusal.
    m_bVisiting = true;
    const std::string strBefore = PuppetState();
    for (const std::string& strName : FrameNames()) {
        const std::vector<uint8_t> full = Frame(strName);
        // Starts at a full header, so kind and sender can still be read for the log line; shorter
        // input is left to the next test. A frame of 18 bytes is tried at 14, 15, 16 and 17 bytes,
        // each time with its header still claiming 18.
        for (size_t n = kMgHeader; n < full.size(); ++n) {
            SCOPED_TRACE(strName + " cut at " + std::to_string(n));
            const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(n));
            CPuppetMsg msg;
            EXPECT_EQ(ReadPuppetMessage(cut, msg), EMgRead::Malformed);
            EXPECT_EQ(Send(cut), 1);
            char szLine[64];
            // The kind is printed in hex, so chat, kind 22, appears as 0x16. Both values come from
            // the full frame, since the cut one holds the same header.
            std::snprintf(szLine, sizeof szLine, "PM: bad msg 0x%x from 10.0.0.%d\n",
                          unsigned(full[8] | full[9] << 8), int(full[13]));
            EXPECT_EQ(NewNet(), szLine);
            EXPECT_TRUE(Calls().empty());
            EXPECT_EQ(PuppetState(), strBefore);
        }
    }
    // Servants are not part of PuppetState, so a servant made from a cut servantadd frame would
    // show up here.
    EXPECT_EQ(Servants().size(), 0u);
}

// Lengths and counts that announce more than the message holds, and texts without their NUL.
TEST_F(PuppetMessages, LengthsBeyondTheMessageAreRefused) {
    // The offset counts from the start of the frame, so 14 is the first payload word. The header
    // stays as it was, since these cases aim at the lengths inside the payload.
    auto withWord = [](std::vector<uint8_t> m, size_t nAt, uint32_t n) {
        for (int i = 0; i < 4; ++i) m[nAt + size_t(i)] = uint8_t(n >> (8 * i));
        return m;
    };
    const std::vector<uint8_t> chg = Frame("21_ractorchg"), enter = Frame("24_ractorenter");
    // The blob's length word is at 402 and its bytes start at 406. The resize really supplies the
    // 600 bytes announced, so the count does not point past the end of the buffer.
    std::vector<uint8_t> bigBlob = withWord(chg, 402, 600);
    bigBlob.resize(406 + 600);
    // The size word 01 02 00 00 is 0x0201 = 513, one more than a piece may hold. The piece's bytes
    // start at 22, and the resize supplies all 513 of them.
    std::vector<uint8_t> bigPiece = Make(49, {0, 0, 0, 0, 0x01, 0x02, 0, 0});
    bigPiece.resize(22 + 513);
    struct Case {
        const char* pszWhat;
        std::vector<uint8_t> m;
    };
    // The values sit close to the edges where they can. The change blob holds 4 bytes, so 5 is one
    // past; an n of 2 cannot hold Sit or Chair with its NUL. Words with the top bit set are
    // negative when read as signed, which a check against the upper end alone would let through.
    // The huge choice count must be refused before anything is allocated for it.
    const std::vector<Case> cases = {
        {"change blob 0x7FFFFFFF", withWord(chg, 402, 0x7FFFFFFF)},
        {"change blob one past", withWord(chg, 402, 5)},
        {"change blob beyond the state limit", bigBlob},
        {"enter blob 0x7FFFFFFF", withWord(enter, 406, 0x7FFFFFFF)},
        {"finteract n past the end", withWord(Frame("50_finteract"), 14, 40)},
        {"finteract n short of the NUL", withWord(Frame("50_finteract"), 14, 2)},
        {"finteract n negative", withWord(Frame("50_finteract"), 14, 0xFFFFFFFF)},
        {"tplinfochg n past the end", withWord(Frame("54_tplinfochg"), 14, 5)},
        {"tplinfochg n negative", withWord(Frame("54_tplinfochg"), 14, 0x80000000)},
        {"ci size past the end", withWord(Frame("49_ci"), 18, 6)},
        {"ci piece over 512", bigPiece},
        {"servant name without NUL", Make(97, {'B', 'o', 'b'}, kHost)},
        {"interaction without NUL", Make(38, {0xFF, 0xFF, 0xFF, 0xFF, 'W'})},
        {"chat without NUL", Make(22, {'H', 'i'})},
        {"snapshot wider than a picture buffer is allowed",
         withWord(withWord(Make(65, std::vector<uint8_t>(32, 0)), 14, 0xFFFFFFFF), 22, 4097)},
        {"snapshot piece over 994", withWord(Make(65, std::vector<uint8_t>(12 + 995, 0)), 22, 995)},
        {"list question counting more choices than bytes",
         Make(104, {'Q', 0, 'R', 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}, kHost)},
        {"posture name past the end", Make(19, {0xFF, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0, 'a', 0})},
        {"shot of an actor without address",
         [] {
             // Subtracting 14 turns the frame offset 42 into a payload index, so the byte set is
             // number 28 of the 40 in the payload.
             std::vector<uint8_t> payload(40, 0);
             payload[42 - 14] = 1;
             return Make(118, payload);
         }()},
        {"shorter than a header", {'K', 'T', 'R', 'W', 10, 0}},
    };
    m_bVisiting = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CPuppetMsg msg;
        EXPECT_EQ(ReadPuppetMessage(c.m, msg), EMgRead::Malformed);
        EXPECT_EQ(Send(c.m), 1);
        // Just the start of the line is compared, because the last case is shorter than a header
        // and has no kind or sender to print.
        EXPECT_NE(NewNet().find("PM: bad msg"), std::string::npos);
        EXPECT_TRUE(Calls().empty());
    }
}

// What only a host orders is taken from the visited host alone; what both sides send is taken
// from anyone.
TEST_F(PuppetMessages, HostOnlyKindsComeFromTheVisitedHostAlone) {
    // Rewrites the sender in bytes 10 to 13, low byte first. Length and complement do not depend
    // on it, so the frame stays well formed and a refusal can be traced to the sender.
    auto from = [](std::vector<uint8_t> m, uint32_t dwSender) {
        for (int i = 0; i < 4; ++i) m[10 + size_t(i)] = uint8_t(dwSender >> (8 * i));
        return m;
    };
    struct Case {
        const char* pszFrame;
        bool bVisiting;
        uint32_t dwSender;
        bool bApplied;
    };
    // For dismissal and new servants the three rows change one thing at a time: the host while
    // visiting, another sender while visiting, and the host's address while not visiting. Both
    // conditions are needed, so just the first row is applied. Chat is the counterexample that
    // needs neither.
    for (const Case& c : std::initializer_list<Case>{
             {"66_dismiss", true, kHost, true},
             {"66_dismiss", true, kSender, false},
             {"66_dismiss", false, kHost, false},
             {"96_servantadd", true, kHost, true},
             {"96_servantadd", true, kSender, false},
             {"96_servantadd", false, kHost, false},
             {"125_ownerset", true, kSender, false},
             {"125_ownerset", false, kHost, false},
             {"22_chat", false, kSender, true},
         }) {
        SCOPED_TRACE(std::string(c.pszFrame) + " visiting " + std::to_string(c.bVisiting) +
                     " from " + std::to_string(c.dwSender));
        m_bVisiting = c.bVisiting;
        const std::vector<uint8_t> m = from(Frame(c.pszFrame), c.dwSender);
        EXPECT_EQ(Send(m), 1);
        // Servants have to be counted too, because a new servant makes no recorded port call,
        // while a dismissal shows up in the calls alone. Calls() runs in either case and so clears
        // the recorders for the next row.
        const bool bEffect = !Calls().empty() || !Servants().empty();
        const std::string strNet = NewNet();
        if (c.bApplied) {
            EXPECT_TRUE(bEffect);
            EXPECT_EQ(strNet.find("refused"), std::string::npos);
        } else {
            EXPECT_FALSE(bEffect);
            EXPECT_NE(strNet.find("PM: msg 0x" +
                                  [&] {
                                      char sz[8];
                                      // The low byte of the kind is enough here, since the kinds
                                      // in this table are below 256: 66 prints as 42, 96 as 60 and
                                      // 125 as 7d.
                                      std::snprintf(sz, sizeof sz, "%x", unsigned(m[8]));
                                      return std::string(sz);
                                  }() +
                                  " refused from"),
                      std::string::npos)
                << strNet;
        }
        // A servant left over from one row would make the next row look as if it had an effect.
        for (CActor* pServant : Servants()) RemoveServant(pServant);
    }
}

// Each golden frame's effect on the puppet, the servants and the ports.
TEST_F(PuppetMessages, GoldenFramesTakeEffect) {
    const std::string strBob = std::to_string(Symbols.Add("Bob"));
    const std::string strButler = std::to_string(Symbols.Add("Butler"));
    GiveSoul(*m_pPuppet, "SoulPup");
    CActor& owner = MakeOwner();
    GiveSoul(owner, "SoulPup");
    // The file ready frame is matched against the requests of the puppet's description. Request 3
    // for Face.vtg is what leads to the expected RequestPeerFile call with 3 and that name. The
    // local reference owns the description, and the puppet gets a bare pointer to it.
    CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
    desc->m_requests.push_back({"Face.vtg", 3});
    m_pPuppet->m_pDesc = desc.get();
    m_peer.Set(&basetest::CPeerPortFake::m_fnRequestPeerFile,
               [](int32_t, const std::string&, int32_t, void*) { return true; });
    m_spaces.Set(&basetest::CSpacesPortFake::m_fnChatHookRoutine,
                 [] { return Symbols.Add("ChatSeen"); });
    // No group is found, so the furniture interaction ends at its lookup and the FindGroup call
    // with the atom of Chair is all it leaves behind.
    m_spaces.Set(&basetest::CSpacesPortFake::m_fnFindGroup, [](uint32_t) { return nullptr; });

    struct Case {
        const char* pszFrame;
        bool bVisiting;
        std::vector<std::string> calls;
        std::function<void(PuppetMessages&)> check;
    };
    // The reference holds for the whole test because no frame in the list replaces the puppet. The
    // actor change frame, which does, has its own test further down.
    const CActor& pup = *m_pPuppet;
    // The order counts, since state carries over from row to row. The servant must be added before
    // the frames that move it, turn it and let it speak, and it is removed after them. A new row
    // has to fit in with what the rows before it left.
    const std::vector<Case> cases = {
        {"07_fileready",
         true,
         {"RequestPeerFile 3 Face.vtg " + std::to_string(kReceiveActorPart)},
         nullptr},
        {"16_walkto",
         false,
         {},
         [&](PuppetMessages&) {
             EXPECT_EQ(V(pup.m_vTarget), (V3{1, 2, 3}));
             EXPECT_EQ(pup.m_bVisible, 1);
         }},
        {"17_teleport",
         false,
         {},
         [&](PuppetMessages&) {
             EXPECT_EQ(pup.m_vPos.x, 4.0f);
             EXPECT_EQ(pup.m_vPos.z, 6.0f);
             EXPECT_FLOAT_EQ(pup.m_fRotY, 1.5f);
         }},
        {"18_pstnotify",
         false,
         {},
         [&](PuppetMessages&) {
             // The six payload bytes set three angles of part 1. The later joint frame overwrites
             // just the first of them with 33.
             EXPECT_EQ(pup.m_pTarget[1].m_angles, (CAngles{10, 20, 30}));
             EXPECT_EQ(pup.m_bFlagged, 1);
         }},
        {"19_expnotify",
         false,
         {"LogViewAddSpeakerAtomEntry 3 " + strBob + " 2 3"},
         [&](PuppetMessages&) { EXPECT_EQ(pup.m_nExpression, 3); }},
        {"20_jntnotify",
         false,
         {},
         [&](PuppetMessages&) { EXPECT_EQ(pup.m_pTarget[1].m_angles[0], 33); }},
        {"22_chat",
         false,
         {"ChatHookRoutine", "LogViewAddSpeakerLines Hello there " + strBob + " 2 3"},
         [this](PuppetMessages&) { EXPECT_EQ(Call("Trail"), "chat Hello there;"); }},
        {"23_whisper",
         false,
         {"SetViewMessage " + FormatShown("Bob", "psst") + " 65", "PlaySlotSound 6 0",
          "LogViewAddSpeakerLines " + FormatLogged("psst") + " " + strBob + " 2 3"},
         nullptr},
        {"38_interact",
         false,
         {},
         [this](PuppetMessages&) { EXPECT_EQ(Call("Trail"), "wave -1;"); }},
        {"48_begin_ci", false, {"CrCI " + std::to_string(kSender) + " 1025 3"}, nullptr},
        {"49_ci", false, {"AddCI " + std::to_string(kSender) + " 0 5"}, nullptr},
        {"50_finteract", false, {"FindGroup " + std::to_string(Symbols.Add("Chair"))}, nullptr},
        {"54_tplinfochg",
         false,
         {},
         [&](PuppetMessages&) {
             EXPECT_FLOAT_EQ(pup.Template()->Arrays().parts[1].size[0], 20.0f);
         }},
        {"66_dismiss",
         true,
         {"ShowPeerNotice " + Res(801) + " 1", "PostUserMessage 1269 0 0 0"},
         nullptr},
        {"96_servantadd", true, {}, [](PuppetMessages&) { EXPECT_EQ(Servants().size(), 1u); }},
        {"98_swalkto",
         true,
         {},
         [](PuppetMessages&) {
             // Relies on the servantadd row above. Without a servant, at(0) throws and the test
             // fails there instead of reading past the end.
             EXPECT_EQ(V(Servants().at(0)->m_vTarget), (V3{7, 0, 8}));
         }},
        {"99_steleport",
         true,
         {},
         [](PuppetMessages&) { EXPECT_FLOAT_EQ(Servants().at(0)->m_fRotY, 3.0f); }},
        {"100_spstnotify",
         true,
         {},
         [](PuppetMessages&) { EXPECT_EQ(Servants().at(0)->m_bFlagged, 1); }},
        {"101_sexpnotify",
         true,
         {"LogViewAddSpeakerAtomEntry 4 " + strButler + " 2 0"},
         [](PuppetMessages&) { EXPECT_EQ(Servants().at(0)->m_nExpression, 4); }},
        {"102_ssay", true, {"LogViewAddSpeakerLines Good day " + strButler + " 2 0"}, nullptr},
        {"97_servantdel", true, {}, [](PuppetMessages&) { EXPECT_TRUE(Servants().empty()); }},
        {"118_shotdesc", false, {"CallMsgHook 0 1 58"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFrame);
        m_bVisiting = c.bVisiting;
        // Clears the trail, so a check that reads it sees the script calls of its own frame alone.
        Call("Reset");
        EXPECT_EQ(Send(Frame(c.pszFrame)), 1);
        std::vector<std::string> calls = Calls();
        // The chat hook's call through the script machine and the servants' own calls are not
        // the handler's: only the listed kinds are compared.
        std::erase_if(calls, [](const std::string& s) {
            // Comparing rfind at position 0 with 0 asks whether the text starts with the prefix,
            // so a call survives when it starts with one of those listed. A call of a kind not
            // listed is dropped without a word; a new row that expects another kind needs its
            // prefix added here.
            return s.rfind("SetViewMessage", 0) != 0 && s.rfind("PlaySlotSound", 0) != 0 &&
                   s.rfind("LogView", 0) != 0 && s.rfind("ChatHook", 0) != 0 &&
                   s.rfind("CrCI", 0) != 0 && s.rfind("AddCI", 0) != 0 &&
                   s.rfind("FindGroup", 0) != 0 && s.rfind("ShowPeerNotice", 0) != 0 &&
                   s.rfind("PostUserMessage", 0) != 0 && s.rfind("CallMsgHook", 0) != 0 &&
                   s.rfind("RequestPeerFile", 0) != 0;
        });
        EXPECT_EQ(Sorted(calls), Sorted(c.calls));
        if (c.check) c.check(*this);
        // An empty net log shows that none of these frames was found malformed, refused, or sent
        // for an actor or servant that is not there.
        EXPECT_EQ(NewNet(), "");
    }
    // The description belongs to a local of this test and goes away with it, while the puppet
    // lives on until TearDown, so the bare pointer must be cleared first.
    m_pPuppet->m_pDesc = nullptr;
}

// Senders without puppets: a walk repairs the visit, chat is logged by who sent it, a whisper
// to someone else shows nothing; and the quiet cases of puppets that are there.
TEST_F(PuppetMessages, SendersWithoutPuppetsAndQuietCases) {
    const std::vector<uint8_t> walk = Frame("16_walkto");
    auto from = [](std::vector<uint8_t> m, uint32_t dwSender) {
        for (int i = 0; i < 4; ++i) m[10 + size_t(i)] = uint8_t(dwSender >> (8 * i));
        return m;
    };
    constexpr uint32_t kStranger = 0x2A00000A;  // 10.0.0.42
    // Only the address of this variable matters: it stands for a visitor and, through the cast
    // below, for the visited space. The test compares and passes the pointer on but does not read
    // through it.
    int nVisitor = 0;
    m_spaces.Set(&basetest::CSpacesPortFake::m_fnFindVisitor, [&](uint32_t dw) {
        return dw == kStranger ? static_cast<void*>(&nVisitor) : nullptr;
    });
    CSpaceRecord* pRemote = reinterpret_cast<CSpaceRecord*>(&nVisitor);
    m_spaces.Set(&basetest::CSpacesPortFake::m_fnVisitedSpace, [&] { return pRemote; });

    // On the host: the stranger's visitor is sent away.
    EXPECT_EQ(Send(from(walk, kStranger)), 1);
    EXPECT_EQ(NewNet(), "PM: unknown actor 10.0.0.42\n");
    EXPECT_EQ(NewTrace(), "F Dismiss unknown act 10.0.0.42\n");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FindVisitor " + std::to_string(kStranger),
                                                 "DismissVisitor 0"}));
    // Visiting: the main frame hears of it once per message.
    m_bVisiting = true;
    // Sent twice to show that nothing holds back a repeat: two messages give two posts.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Send(from(walk, kStranger)), 1);
    std::ostringstream posted;
    // The address is streamed as a double because the recorded call shows its number that way.
    // With the default six digits 704643082 becomes 7.04643e+08, so std::to_string would not
    // match.
    posted << "PostUserMessage 1199 " << double(kStranger) << " 0 0";
    EXPECT_EQ(Sorted(Calls()),
              Sorted({"VisitedSpace", posted.str(), "VisitedSpace", posted.str()}));
    // Throws away the unknown actor lines of the two walks, so that the check for an empty log
    // after the whispers covers the chat and whispers alone.
    NewNet();

    // Chat without a puppet: "???" from a visitor, kind 10 without a speaker from the host.
    const std::vector<uint8_t> chat = Frame("22_chat");
    EXPECT_EQ(Send(from(chat, kStranger)), 1);
    EXPECT_EQ(Send(from(chat, kHost)), 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"LogViewAddSpeakerLines Hello there " +
                                                     std::to_string(Symbols.Add("???")) + " 2 0",
                                                 "LogViewAddSpeakerLines Hello there 0 10 0"}));
    // A muted puppet: no balloon, no log, no hook.
    m_pPuppet->m_bMuted = 1;
    EXPECT_EQ(Send(chat), 1);
    EXPECT_EQ(Send(Frame("23_whisper")), 1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(m_pPuppet->m_pBalloon, nullptr);
    m_pPuppet->m_bMuted = 0;
    // A whisper to someone else.
    std::vector<uint8_t> whisper = Frame("23_whisper");
    // Byte 17 is the last part of the target address. Changing it from 9 to 10 makes the target
    // another machine, and then neither the view nor the sound nor the log is touched.
    whisper[17] = 10;
    EXPECT_EQ(Send(whisper), 1);
    EXPECT_TRUE(Calls().empty());
    // A whisper of the host without puppet, named by the host's description.
    m_peer.Set(&basetest::CPeerPortFake::m_fnHostNickName,
               []() -> std::optional<std::string> { return "Hostess"; });
    EXPECT_EQ(Send(from(Frame("23_whisper"), kHost)), 1);
    EXPECT_EQ(Sorted(Calls()),
              Sorted({"HostNickName", "SetViewMessage " + FormatShown("Hostess", "psst") + " 65",
                      "PlaySlotSound 6 0",
                      "LogViewAddSpeakerLines " + FormatLogged("psst") + " " +
                          std::to_string(Symbols.Add("Hostess")) + " 2 0"}));
    EXPECT_EQ(NewNet(), "");

    const std::string strBefore = PuppetState();
    // A face posture whose values do not compile: nothing changed, nothing logged.
    std::vector<uint8_t> bad = Make(19, {0xFF, 0xFF, 0xFF, 0xFF, 1,   0,   0,   0,   'x', '1',
                                         '.',  '.',  '2',  '|',  '-', '-', '|', '5', '-', 0});
    EXPECT_EQ(Send(bad), 1);
    // PuppetState leaves out the posture, so the current posture is checked on its own. It must
    // still be null because no earlier message in this test set one.
    EXPECT_EQ(m_pPuppet->m_pPostureCurrent, nullptr);
    EXPECT_EQ(PuppetState(), strBefore);
    EXPECT_TRUE(Calls().empty());
    // Axis 3: no angle, but the actor is marked.
    EXPECT_EQ(Send(Make(20, {3, 0, 0, 0, 1, 0, 0, 0, 33, 0, 0, 0})), 1);
    EXPECT_EQ(m_pPuppet->m_pTarget[1].m_angles, (CAngles{0, 0, 0}));
    EXPECT_EQ(m_pPuppet->m_bFlagged, 1);
    // A servant that is not there, and a whisper on the host from a sender without puppet.
    EXPECT_EQ(Send(Make(101, {4, 0, 0, 0, 'N', 'o', 'b', 'o', 'd', 'y', 0}, kHost)), 1);
    EXPECT_EQ(NewNet(), "PM: unknown servant Nobody\n");
    m_bVisiting = false;
    EXPECT_EQ(Send(from(Frame("23_whisper"), kStranger)), 1);
    EXPECT_EQ(NewNet(), "PM: unknown actor 10.0.0.42\n");
    // On the host, an unknown sender's whisper ends with the log line. It does not look up and
    // dismiss the visitor the way the walk did at the start of this test.
    EXPECT_TRUE(Calls().empty());
    // Kinds without a handler only trace.
    for (uint16_t nKind : {uint16_t(8), uint16_t(137), uint16_t(6), uint16_t(0xFFFF)}) {
        EXPECT_EQ(Send(Make(nKind, {1, 2, 3})), 1);
        char sz[64];
        std::snprintf(sz, sizeof sz, "MessageForPuppet: Unknown msg 0x%x\n", unsigned(nKind));
        EXPECT_EQ(NewNet(), sz);
    }
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(NewNet(), "");
}

// A face posture by message becomes the puppet's current posture and is logged by its name.
TEST_F(PuppetMessages, FacePostureByMessage) {
    EXPECT_EQ(Send(Frame("19_expnotify_posture")), 1);
    ASSERT_NE(m_pPuppet->m_pPostureCurrent, nullptr);
    EXPECT_EQ(m_pPuppet->m_bFlagged, 1);
    // A posture has no expression number to log, so its name is put into the resource's text and
    // logged as an ordinary line. It still carries Bob's atom and colour.
    std::string strLine = Res(1176);
    strLine.replace(strLine.find("%s"), 2, "grin");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"LogViewAddSpeakerLines " + strLine + " " +
                                                 std::to_string(Symbols.Add("Bob")) + " 2 3"}));
}

// An interaction with the owner that the puppet's soul takes asks the owner's side to answer;
// the answer reaches the owner's soul with the puppet.
TEST_F(PuppetMessages, InteractionsWithTheOwner) {
    GiveSoul(*m_pPuppet, "SoulPup");
    CActor& owner = MakeOwner();
    GiveSoul(owner, "SoulPup");
    // The four target bytes are kOwn as sent on the wire, so the interaction is with this
    // machine's owner and not with nobody in particular.
    std::vector<uint8_t> hug = Make(38, {10, 0, 0, 9, 'H', 'u', 'g', 0});
    EXPECT_EQ(Send(hug), 1);
    // The puppet's own soul is asked first, with -1 as the last argument. It answers TRUE, and
    // that leads to the PostInteractionRequest call checked next.
    EXPECT_EQ(Call("Trail"), "hug -1;");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PostInteractionRequest " +
                                                 std::to_string(Symbols.Add("Hug")) + " 1"}));
    // The owner answers the puppet's confirmation only for the interaction it takes part in.
    owner.StartInteraction(Symbols.Add("Hug"), m_pPuppet.get());
    Call("Reset");
    EXPECT_EQ(Send(Frame("39_confirm")), 1);
    // The frame carries 1 as its number, but the owner's soul gets 3 as its last argument, so the
    // value is not handed through as it came.
    EXPECT_EQ(Call("Trail"), "hug 3;");
    std::vector<uint8_t> none = Frame("39_confirm");
    // Sets the whole target to all ones. The confirmation is then not for this machine, and the
    // soul is not called even though the interaction was started.
    for (size_t i = 14; i < 18; ++i) none[i] = 0xFF;
    Call("Reset");
    EXPECT_EQ(Send(none), 1);
    EXPECT_EQ(Call("Trail"), "");
}

// A handler that raises loses the message: the trace line and 0.
TEST_F(PuppetMessages, AHandlerThatRaisesLosesTheMessage) {
    // The log view is reached from inside the chat handler, so the exception has to pass through
    // the handler before MessageForPuppet catches it. It must not escape to the caller; the return
    // value and one trace line are what remains of it.
    Shell().m_fnLogViewAddSpeakerLines = ([](std::string_view, uint32_t, int32_t, int32_t) -> bool {
        throw std::runtime_error("view gone");
    });
    const std::vector<uint8_t> chat = Frame("22_chat");
    EXPECT_EQ(MessageForPuppet(chat.data(), chat.size(), nullptr), 0);
    EXPECT_EQ(NewTrace(), "C MessageForPuppet\n");
}

// The kinds that replace, enter and remove puppets, remote calls and house signals, on the real
// puppet table.
class PuppetTableMessages : public PuppetMessages {
protected:
    // Releases the fixture's share of the puppet, so that the table alone keeps it alive and a
    // replaced or removed puppet really goes away. PuppetState() and other uses of m_pPuppet are
    // therefore off limits in these tests. Place, turn and visibility are set first, as values the
    // actor change has to carry over.
    void SetUp() override {
        PuppetMessages::SetUp();
        m_pPuppet->SetPosRot(3, 0, 4, 0, 1.0f, false);
        m_pPuppet->SetVisible(true, false);
        m_pPuppet.reset();
        Calls();
    }
    // Runs for each test of this fixture, also for those that added no handler, and cleans up when
    // a test stopped halfway. It comes before the base TearDown because the handlers are script
    // functions.
    void TearDown() override {
        DelHouseHandler(HH_ROOM_SIG, Symbols.Add("Sig1"));
        DelHouseHandler(HH_ROOM_SIG, Symbols.Add("Sig2"));
        PuppetMessages::TearDown();
    }
};

// A changed description rebuilds the sender's puppet in its slot where it stood, as it stood.
TEST_F(PuppetTableMessages, ActorChangeKeepsPlaceRotationAndVisibility) {
    // Kept just to compare addresses. Once the change has been handled, the old actor may be gone,
    // so nothing may be read through this pointer.
    CActor* pOld = FindPuppetActor(kSender);
    ASSERT_NE(pOld, nullptr);
    EXPECT_EQ(Send(Frame("21_ractorchg")), 1);
    CActor* pNew = FindPuppetActor(kSender);
    ASSERT_NE(pNew, nullptr);
    EXPECT_NE(pNew, pOld);
    // The slot number must stay the same, as other code can find the puppet by its index as well
    // as by address.
    EXPECT_EQ(PuppetEntryAt(0)->actor.get(), pNew);
    EXPECT_FLOAT_EQ(pNew->m_vPos.x, 3.0f);
    EXPECT_FLOAT_EQ(pNew->m_vPos.z, 4.0f);
    EXPECT_FLOAT_EQ(pNew->m_fRotY, 1.0f);
    EXPECT_EQ(pNew->m_bVisible, 1);
    EXPECT_TRUE(IsValidActorPtr(pNew));
    // Listing the new actor alone shows that the old one was released and not merely taken out of
    // the slot.
    EXPECT_EQ(LiveActorsOf(EActorHolder::Puppet), std::vector<CActor*>{pNew});
    // A sender without a slot: the unknown actor.
    std::vector<uint8_t> m = Frame("21_ractorchg");
    // Byte 13 is the last part of the sender's address, so this sender has no puppet whose place
    // the new one could take.
    m[13] = 77;
    EXPECT_EQ(Send(m), 1);
    EXPECT_EQ(NewNet(), "PM: unknown actor 10.0.0.77\n");
}

// The host's announcement enters a puppet under the address it carries; leaving and dismissal
// take puppets out.
TEST_F(PuppetTableMessages, ActorsEnterAndLeave) {
    m_bVisiting = true;
    EXPECT_EQ(Send(Frame("24_ractorenter")), 1);
    CActor* pEve = FindPuppetActor(kEntering);
    ASSERT_NE(pEve, nullptr);
    // The announcement comes from the host, so the puppet's address must be the one in the
    // payload. With the sender's address, Eve's own messages would not find her puppet.
    EXPECT_EQ(pEve->m_dwIPAddr, kEntering);
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "SetNoVisitors 0"), Calls().end());
    Calls();
    // The sender leaves; the host sends Eve away.
    EXPECT_EQ(Send(Frame("25_ractorleave")), 1);
    EXPECT_EQ(FindPuppetActor(kSender), nullptr);
    std::vector<uint8_t> dismiss = Frame("66_dismiss");
    // Byte 17 turns the target from this machine into Eve. A dismissal that names this machine
    // gives a notice and a posted message, while one that names somebody else removes that puppet.
    dismiss[17] = 7;
    EXPECT_EQ(Send(dismiss), 1);
    EXPECT_EQ(FindPuppetActor(kEntering), nullptr);
    EXPECT_TRUE(LiveActorsOf(EActorHolder::Puppet).empty());
}

// A remote call runs only when it is addressed to this machine.
TEST_F(PuppetTableMessages, RemoteCallsToThisMachine) {
    // Restarts the puppet master, so the call does not depend on the puppet that SetUp entered.
    PuppetMasterExit();
    ASSERT_EQ(PuppetMasterInit(), 1);
    m_bVisiting = true;
    EXPECT_EQ(Send(Frame("26_callfunc")), 1);
    EXPECT_EQ(Call("Trail"), "game;");
    std::vector<uint8_t> other = Frame("26_callfunc");
    // Changes the last part of the target address, so the call is meant for another machine. It is
    // passed over without an error, and the empty trail shows that GAMEMODE did not run.
    other[17] = 8;
    Call("Reset");
    EXPECT_EQ(Send(other), 1);
    EXPECT_EQ(Call("Trail"), "");
}

// A house signal reaches row 0's handlers with the puppet or, without one, the sender's address;
// a handler's TRUE is seen by the next.
TEST_F(PuppetTableMessages, HouseSignals) {
    // The order of adding is the order of calling. Sig1 answers TRUE, so Sig2 receives a true
    // handled flag; the other way round Sig2 would report an open signal.
    AddHouseHandler(HH_ROOM_SIG, Symbols.Add("Sig1"));
    AddHouseHandler(HH_ROOM_SIG, Symbols.Add("Sig2"));
    const std::vector<uint8_t> sig = Frame("109_roomsig");
    EXPECT_EQ(Send(sig), 1);
    EXPECT_EQ(Call("Trail"), "sig1 actor bell;sig2 handled;");
    std::vector<uint8_t> stranger = sig;
    // With a sender that has no puppet, the first argument is the address as a number. Sig1 tells
    // the two cases apart with IsPointer.
    stranger[13] = 42;
    Call("Reset");
    EXPECT_EQ(Send(stranger), 1);
    EXPECT_EQ(Call("Trail"), "sig1 int bell;sig2 handled;");
    // With Sig1 gone nobody has answered TRUE before Sig2, so the flag it sees is false. This
    // shows that the flag starts afresh for each signal.
    DelHouseHandler(HH_ROOM_SIG, Symbols.Add("Sig1"));
    Call("Reset");
    EXPECT_EQ(Send(sig), 1);
    EXPECT_EQ(Call("Trail"), "sig2 open;");
}

// Things, furniture, paints and the frame's records: the space manager's and the frame's calls
// the host's messages make, and the records the main frame receives.
class SpaceMessages : public PuppetMessages {
protected:
    // These frames are orders of the visited host, and they would be refused without the visiting
    // flag.
    void SetUp() override {
        PuppetMessages::SetUp();
        m_bVisiting = true;
    }
    // Every call since the last look, without the lookups.
    std::vector<std::string> Effects() {
        // Drops the lookups, which change nothing, so that expectations name just the calls with
        // an effect. It empties all recorders, as Calls() does.
        std::vector<std::string> calls = Calls();
        std::erase_if(calls, [](const std::string& c) {
            return c.rfind("FindGroupOrThing", 0) == 0 || c.rfind("FindThingById", 0) == 0 ||
                   c.rfind("VisitedSpace", 0) == 0 || c.rfind("HostRights", 0) == 0;
        });
        return calls;
    }
    std::vector<std::pair<uint32_t, PeerRecord>> TakeRecords() {
        // Hands over the records and leaves an empty list behind, so a second call returns what
        // arrived in between. The records are kept apart from the recorded calls, and Calls() does
        // not clear them.
        return std::exchange(Shell().m_peerRecords, {});
    }
};

TEST_F(SpaceMessages, HostMessagesReachTheSpaceManager) {
    CPRGroup chair;
    // Type 3 lies within the types 1 to 8 that peers may move.
    chair.m_nKind = 3;
    int nThingLookups = 0;
    m_spaces->m_fnFindThingById = [&](int32_t nId) -> CPolyGroup* {
        ++nThingLookups;
        return nId == 12 ? &chair : nullptr;
    };
    m_spaces->m_fnFindGroupOrThing = [&](int32_t nKind, const std::string& strName) {
        // Answers for one kind and one name, so a handler that asked for another kind of object
        // would find nothing.
        return nKind == 1 && strName == "Chair" ? static_cast<CPolyGroup*>(&chair) : nullptr;
    };
    // The handlers need some visited space, so any pointer that is not null will do. It points to
    // nothing real and must not be read through.
    m_spaces->m_fnVisitedSpace = [] { return reinterpret_cast<CSpaceRecord*>(0x10); };
    struct Case {
        const char* pszFrame;
        std::vector<std::string> effects;
    };
    const std::vector<Case> cases = {
        {"41_thingleave", {"RemoveRemoteThing 12 1"}},
        {"123_thingallgone", {"RemoveAllRemoteThing 1"}},
        {"136_paintallgone", {"KillAllPaints -1"}},
        {"57_thingdragto", {"MoveThing 4 1 0 2 0 3 0"}},
        {"68_thingdragtog", {"MoveThing 2 1 0.5 2 1 -1 0"}},
        {"87_paint", {"AddPaint 1 Oak 2 1"}},
        {"120_furnadd", {"AddFurn G:Chair 1 0 1 1"}},
        {"40_thingenter", {"SendRemoteThing 1207 12 photo.jpg"}},
        {"65_snapshot", {"ReceiveVideoPicture 32 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFrame);
        EXPECT_EQ(Send(Frame(c.pszFrame)), 1);
        // Compared without sorting, since each of these messages makes a single call once the
        // lookups are left out.
        EXPECT_EQ(Effects(), c.effects);
        EXPECT_EQ(NewNet(), "");
    }
    // The announced thing as the main frame gets it.
    ASSERT_EQ(Shell().m_remoteThings.size(), 1u);
    const RemoteThingRecord& thing = Shell().m_remoteThings[0];
    EXPECT_EQ(thing.vPosition.z, 2.0f);
    EXPECT_EQ(thing.afOrientation[4], 1.0f);
    EXPECT_EQ((std::vector{thing.nResolutionStep, thing.nWallSizeStep, thing.nPictureWidth,
                           thing.nPictureHeight}),
              (std::vector{3, 2, 64, 48}));
    EXPECT_FALSE(thing.bNoPicture);
    EXPECT_EQ(thing.nSize, 2048u);
    EXPECT_EQ(thing.strTitle, "Holiday");
    // Two paints get rising serials.
    EXPECT_EQ(Send(Frame("87_paint")), 1);
    // The first paint is the one from the table above, which is why a single further frame makes
    // two. The serials are compared with each other because the starting value is not fixed here.
    ASSERT_EQ(m_spaces->m_paints.size(), 2u);
    EXPECT_EQ(m_spaces->m_paints[1].m_nSerial, m_spaces->m_paints[0].m_nSerial + 1);
    EXPECT_EQ(m_spaces->m_paints[0].m_nState, 1);
    // What is not found is traced and nothing moves.
    Effects();
    // Clears the trace, so that the text compared below holds just the lines of the next four
    // messages.
    NewTrace();
    std::vector<uint8_t> unknownThing = Frame("57_thingdragto");
    // Byte 14 is the low byte of the thing's id and turns 12 into 99, which the lookup above does
    // not know.
    unknownThing[14] = 99;
    EXPECT_EQ(Send(unknownThing), 1);
    std::vector<uint8_t> unknownGroup = Frame("68_thingdragtog");
    // The last byte is the NUL, so the one before it is the last letter, and Chair becomes ChaiX.
    // The length is unchanged, so the frame is still well formed and fails at the lookup.
    unknownGroup[unknownGroup.size() - 2] = 'X';
    EXPECT_EQ(Send(unknownGroup), 1);
    std::vector<uint8_t> unknownMove = Frame("32_groupmove");
    unknownMove[unknownMove.size() - 2] = 'X';
    EXPECT_EQ(Send(unknownMove), 1);
    // Has to come after the other three messages, since it takes the visited space away for the
    // rest of the test. A paint has to be given a space, so without one it is traced and dropped.
    m_spaces->m_fnVisitedSpace = [] { return nullptr; };
    EXPECT_EQ(Send(Frame("87_paint")), 1);
    EXPECT_EQ(NewTrace(),
              "NF rem thing 99\nNF rem thing 12/gr ChaiX\nNF gr mov 17 ChaiX\n"
              "F nospace for PAINT\n");
    EXPECT_TRUE(Effects().empty());
}

// Moves and turns from peers take furniture of types 1 to 8 only.
TEST_F(SpaceMessages, OnlyFurnitureTypesOneToEightMoveAndTurn) {
    CPRGroup group;
    m_spaces->m_fnFindGroupOrThing = [&](int32_t, const std::string& strName) {
        return strName == "Chair" ? static_cast<CPolyGroup*>(&group) : nullptr;
    };
    // Tries the two values just outside the range on a group that can be found. The same trace
    // line is written as for a missing group, so the trace does not tell the two apart.
    for (int32_t nType : {0, 9}) {
        SCOPED_TRACE(nType);
        group.m_nKind = nType;
        NewTrace();
        EXPECT_EQ(Send(Frame("112_prgroupmove")), 1);
        EXPECT_EQ(Send(Frame("113_prgrouprot")), 1);
        EXPECT_EQ(NewTrace(), "NF prgr mov Chair\nNF prgr rot Chair\n");
    }
}

// The lighting export exists only with a bound plug-in: without one nothing at all happens.
TEST_F(SpaceMessages, LightingWithoutAPluginDoesNothing) {
    ASSERT_EQ(RendererPlugin(), nullptr);
    EXPECT_EQ(Send(Frame("09_lighting")), 1);
    EXPECT_TRUE(Effects().empty());
    EXPECT_EQ(NewNet(), "");
}

// Questions, answers, pack checks and message boxes reach the main frame as records of their
// own, naming the sender by address and a servant by name.
TEST_F(SpaceMessages, RecordsForTheMainFrame) {
    for (const char* pszFrame : {"52_quest", "104_lquest", "106_squest", "107_slquest", "53_ans",
                                 "105_lans", "114_packcheck", "116_msgbox"})
        EXPECT_EQ(Send(Frame(pszFrame)), 1) << pszFrame;
    auto records = TakeRecords();
    ASSERT_EQ(records.size(), 8u);
    std::vector<uint32_t> messages;
    for (const auto& [nMessage, record] : records) messages.push_back(nMessage);
    // The main frame's message number tells questions, answers, pack checks and message boxes
    // apart. The four kinds of question share one number and one record type, and differ in
    // whether servant and choices are filled in.
    EXPECT_EQ(messages, (std::vector<uint32_t>{1253, 1253, 1253, 1253, 1255, 1255, 1279, 1281}));
    const auto& quest = std::get<PeerQuestionRecord>(records[0].second);
    EXPECT_EQ(quest.dwSender, kHost);
    EXPECT_FALSE(quest.servant);
    EXPECT_EQ(quest.strSecond, "Please answer");
    // An index of -1 marks a plain question or answer. With a list the index counts from zero: the
    // answer blue to red, green, blue has index 2.
    EXPECT_EQ(quest.nIndex, -1);
    EXPECT_EQ(std::get<PeerQuestionRecord>(records[1].second).choices,
              (std::vector<std::string>{"red", "green", "blue"}));
    EXPECT_EQ(std::get<PeerQuestionRecord>(records[2].second).servant, "Butler");
    const auto& slquest = std::get<PeerQuestionRecord>(records[3].second);
    EXPECT_EQ(slquest.servant, "Butler");
    EXPECT_EQ(slquest.choices, (std::vector<std::string>{"black", "green"}));
    const auto& ans = std::get<PeerAnswerRecord>(records[4].second);
    EXPECT_EQ((std::vector<std::string>{ans.strFirst, ans.strSecond}),
              (std::vector<std::string>{"Tea?", "Yes"}));
    EXPECT_EQ(ans.nIndex, -1);
    const auto& lans = std::get<PeerAnswerRecord>(records[5].second);
    EXPECT_EQ(lans.strSecond, "blue");
    EXPECT_EQ(lans.nIndex, 2);
    EXPECT_EQ(std::get<PackCheckRecord>(records[6].second).texts[0], "Dragon");
    const auto& box = std::get<PeerMessageBoxRecord>(records[7].second);
    EXPECT_EQ((std::vector<std::string>{box.strText, box.strCaption}),
              (std::vector<std::string>{"Closing soon", "Host"}));
    EXPECT_EQ(box.nStyle, 0x30u);
    // A list question that announces three choices and holds two is dropped.
    std::vector<uint8_t> cut = Frame("104_lquest");
    // The five bytes removed are the last choice, blue, and its NUL.
    cut.resize(cut.size() - 5);
    EXPECT_EQ(Send(cut), 1);
    EXPECT_TRUE(TakeRecords().empty());
}

// Each furniture line for the log is a record of its own; no speaker, no record.
TEST_F(SpaceMessages, GroupSpeechLogsEveryLineOnItsOwn) {
    std::vector<uint8_t> second = Make(110, {}, kHost);
    for (const char* psz : {"Chair", "Boo", "Spirit"})
        second.insert(second.end(), psz, psz + std::strlen(psz) + 1);
    // The texts were added after Make had written the length, so it has to be written again. 14 +
    // 6 + 4 + 7 = 31 fits in one byte, so the high bytes 0 and FF are still right; from 256 bytes
    // on they would need an update too.
    second[4] = uint8_t(second.size());
    second[6] = uint8_t(~second.size());
    EXPECT_EQ(Send(Frame("110_groupsay")), 1);
    EXPECT_EQ(Send(second), 1);
    auto records = TakeRecords();
    // Two messages give two records. The second line must not overwrite the first or be joined to
    // it before the main frame has taken it.
    ASSERT_EQ(records.size(), 2u);
    const auto& a = std::get<GroupSayLogRecord>(records[0].second);
    const auto& b = std::get<GroupSayLogRecord>(records[1].second);
    EXPECT_EQ(records[0].first, 1087u);
    EXPECT_EQ(a.strText, "Creak");
    EXPECT_EQ(a.nSpeakerAtom, Symbols.Add("Ghost"));
    EXPECT_EQ(b.strText, "Boo");
    EXPECT_EQ(b.nSpeakerAtom, Symbols.Add("Spirit"));
    EXPECT_EQ((std::vector{a.nKind, a.nColor}), (std::vector{8, 0}));
    // The third text is there but empty, so there is no speaker to log under. The case below
    // leaves the third text out altogether and has to end the same way.
    std::vector<uint8_t> mute = Make(110, {'C', 0, 'x', 0, 0}, kHost);
    EXPECT_EQ(Send(mute), 1);
    EXPECT_TRUE(TakeRecords().empty());
    // A line without a log name ends after its text; it is taken, and logs nothing.
    const std::vector<uint8_t> noLog = Make(110, {'C', 0, 'x', 0}, kHost);
    CPuppetMsg msg;
    EXPECT_EQ(ReadPuppetMessage(noLog, msg), EMgRead::Ok);
    EXPECT_EQ(msg.texts[2], "");
    EXPECT_EQ(Send(noLog), 1);
    EXPECT_TRUE(TakeRecords().empty());
}

// A file offered to this machine: the record, or nothing for another target, a sender without
// a puppet or a name that is not a plain file name.
TEST_F(SpaceMessages, FileOffersAndRefusals) {
    EXPECT_EQ(Send(Frame("55_sendfile_vis")), 1);
    auto records = TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, 1233u);
    const auto& offer = std::get<FileOfferRecord>(records[0].second);
    EXPECT_EQ(std::string(offer.tag.data(), 4), "SAND");
    EXPECT_EQ(offer.dwSender, kSender);
    EXPECT_EQ(offer.strName, "photo.jpg");
    EXPECT_EQ(offer.nHandle, 5);
    EXPECT_EQ((std::vector{offer.nWordA, offer.nWordB}), (std::vector{0u, 0u}));
    auto offerNamed = [](const std::string& strName, uint32_t dwTarget) {
        // The payload is the handle, the target address and the name with its NUL. Make fills in
        // kSender, who has a puppet, so the offers in this test get as far as the checks of name
        // and target.
        std::vector<uint8_t> p = {5, 0, 0, 0};
        for (int i = 0; i < 4; ++i) p.push_back(uint8_t(dwTarget >> (8 * i)));
        p.insert(p.end(), strName.begin(), strName.end());
        p.push_back(0);
        return Make(55, p);
    };
    // Covers a step up the folders, both kinds of slash, a drive colon, and a name one character
    // longer than the longest allowed, 259. Each refusal is logged with its sender.
    for (const std::string& strName :
         {std::string("..\\x"), std::string("a/b"), std::string(260, 'n'), std::string("c:x")}) {
        EXPECT_EQ(Send(offerNamed(strName, kOwn)), 1);
        EXPECT_EQ(NewNet(), "PM: file offer refused from 10.0.0.5\n") << strName;
    }
    EXPECT_EQ(Send(offerNamed(std::string(259, 'n'), kOwn)), 1);
    EXPECT_EQ(Send(offerNamed("x.txt", kHost)), 1);
    EXPECT_EQ(TakeRecords().size(), 1u) << "259 characters pass, another target gets nothing";
    // A refusal shows the line and frees the handle; an acceptance does nothing here.
    Calls();
    EXPECT_EQ(Send(Frame("56_sendfile_rsp")), 1);
    // The text names the puppet that refused, so this line needs a sender with a puppet. The
    // handle freed is the 5 carried in the frame.
    std::string strLine = Res(901);
    strLine.replace(strLine.find("%s"), 2, m_pPuppet->GetQualifiedName());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetViewMessage " + strLine + " 225",
                                                 "DeleteFileThingHandle 5"}));
    std::vector<uint8_t> accepted = Frame("56_sendfile_rsp");
    // Frame offset 18 is the second payload word, the answer. Any of the two values finds the same
    // handle; just the 0 leads to the line and the release.
    accepted[18] = 1;
    EXPECT_EQ(Send(accepted), 1);
    EXPECT_TRUE(Calls().empty());
    // Without a puppet: silent.
    std::vector<uint8_t> stranger = Frame("55_sendfile_vis");
    stranger[13] = 42;
    EXPECT_EQ(Send(stranger), 1);
    EXPECT_TRUE(TakeRecords().empty());
    EXPECT_EQ(NewNet(), "");
}

// A thing whose name could leave its folder or overrun its field is not announced.
TEST_F(SpaceMessages, ThingNamesMustBePlain) {
    const std::vector<uint8_t> good = Frame("40_thingenter");
    // Keeps the first 110 bytes, which end where the name begins, and puts the new name, the text
    // "t" and an empty text after them. The length is written again in all four bytes: a name of
    // 259 makes 110 + 259 + 4 = 373 = 0x175, giving 75 01 8A FE. Names are thus judged in a
    // well-formed frame.
    auto named = [&](const std::string& strName) {
        std::vector<uint8_t> m(good.begin(), good.begin() + 110);
        m.insert(m.end(), strName.begin(), strName.end());
        m.insert(m.end(), {0, 't', 0, 0});
        m[4] = uint8_t(m.size());
        m[5] = uint8_t(m.size() >> 8);
        m[6] = uint8_t(~m[4]);
        m[7] = uint8_t(~m[5]);
        return m;
    };
    EXPECT_TRUE(ReadThingEnter(named(std::string(259, 'a'))));
    for (const std::string& strName :
         {std::string(260, 'a'), std::string("..\\x"), std::string("/etc/x"), std::string("")})
        EXPECT_FALSE(ReadThingEnter(named(strName))) << strName;
    // Called directly with the flag set, the thing goes to the main frame under message 1210,
    // while the same frame arriving as a message used 1207.
    EXPECT_TRUE(UnpackThingEnter(good.data(), good.size(), true));
    // At 100 bytes the frame ends before the name starts at 110. The call must fail without
    // handing anything on, and the single record checked next confirms it.
    EXPECT_FALSE(UnpackThingEnter(good.data(), 100, false));
    ASSERT_EQ(Shell().m_remoteThings.size(), 1u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SendRemoteThing 1210 12 photo.jpg"}));
}

// Web addresses from the host open only with the setting, the host's rights, an unmuted host,
// the user's consent and a web scheme; nothing else is handed to the desktop.
TEST_F(SpaceMessages, WebAddressesFromTheHost) {
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    int nAnswer = 1;
    toolkit->m_fnInfoQuestion = [&](const std::string&) { return nAnswer; };
    // The one bit that lets the host open addresses. The case without the right uses 0x3FF, which
    // has every lower bit set, to show that no other right will do in its place.
    uint32_t nRights = 0x400;
    m_peer->m_fnHostRights = [&] { return nRights; };
    std::vector<std::string> opened;
    // Takes the place of the real opener, so that no test opens a browser. It writes to a local
    // vector, and the old opener must therefore be put back before this function ends.
    PeerUrlOpener prev = SetPeerUrlOpener([&](const char* psz) {
        opened.push_back(psz);
        return 1;
    });
    testsupport::CRegistryScope registry;
    // The host needs a puppet here because the muted case is a flag on that puppet.
    std::shared_ptr<CActor> pHost = NewActorObject();
    pHost->SetTemplate(Symbols.Add("Posed"), PoseTemplate(4));
    pHost->m_dwIPAddr = kHost;
    ASSERT_GE(AddPuppetByAddr(kHost, pHost), 0);
    // The address travels scrambled, so it has to be scrambled here for the reader to get the
    // plain text back. The NUL is added first and scrambled along with the text, so the length
    // passed must include it.
    auto url = [](const std::string& strUrl, uint32_t dwSender = kHost) {
        std::vector<uint8_t> text(strUrl.begin(), strUrl.end());
        text.push_back(0);
        ScrambleBytes(reinterpret_cast<char*>(text.data()), text.size(), ScramblerKeyText());
        return Make(117, text, dwSender);
    };
    struct Case {
        const char* pszWhat;
        std::function<void()> setup;
        std::vector<uint8_t> m;
        bool bOpened;
    };
    const std::vector<Case> cases = {
        {"https", {}, Frame("117_urlopen"), true},
        {"scheme in capitals", {}, url("HTTPS://Example.org"), true},
        {"http", {}, url("http://example.org/b"), true},
        {"a file URL", {}, url("file:///etc/passwd"), false},
        {"a program", {}, url("/usr/bin/xterm"), false},
        {"script", {}, url("javascript:x"), false},
        {"a drive", {}, url("C:\\x.exe"), false},
        {"another visitor", {}, url("https://example.org/a", kSender), false},
        {"not allowed", [] { RegPutString("Settings", "AllowRemoteURLOpen", "0"); },
         Frame("117_urlopen"), false},
        {"no right", [&] { nRights = 0x3FF; }, Frame("117_urlopen"), false},
        {"declined", [&] { nAnswer = 2; }, Frame("117_urlopen"), false},
        {"muted host", [&] { pHost->m_bMuted = 1; }, Frame("117_urlopen"), false},
        {"declined but not asked",
         [&] {
             // The user would decline, yet the address opens: with the confirmation switched off
             // the question is not asked and this answer has no say.
             nAnswer = 2;
             RegPutString("Settings", "NoURLBroadcastConfirm", "1");
         },
         Frame("117_urlopen"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // Sets every condition back to the one that lets an address open, since the setups change
        // shared state. Each row then fails for its own reason alone, and rows can be moved or
        // added freely.
        nRights = 0x400;
        nAnswer = 1;
        pHost->m_bMuted = 0;
        RegPutString("Settings", "AllowRemoteURLOpen", "1");
        RegPutString("Settings", "NoURLBroadcastConfirm", "0");
        if (c.setup) c.setup();
        opened.clear();
        EXPECT_EQ(Send(c.m), 1);
        EXPECT_EQ(opened.size(), c.bOpened ? 1u : 0u);
    }
    // Four lines come from the host's addresses without a web scheme. The last is the general
    // refusal of a host's kind from another visitor, kind 117 = 0x75. Addresses stopped by the
    // setting, the right, the user or the muting leave no line at all.
    EXPECT_EQ(NewNet(),
              "PM: URL refused from 10.0.0.1\nPM: URL refused from 10.0.0.1\n"
              "PM: URL refused from 10.0.0.1\nPM: URL refused from 10.0.0.1\n"
              "PM: msg 0x75 refused from 10.0.0.5\n");
    // The replacement refers to locals of this test and must not stay installed after them.
    SetPeerUrlOpener(prev);
}

}  // namespace
}  // namespace actorworldtest
