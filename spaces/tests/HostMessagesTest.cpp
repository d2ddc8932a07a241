// A visitor's peer messages on the host: the real manager, records, visitor list, furniture
// groups, house handler rows and script system, with recording visit connections; the shell
// (main window, chat window) and the peer link are faked.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "actors/world/HouseHandlers.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerRecords.h"
#include "base/ports/ShellPort.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "net/wire/ActorPayloads.h"
#include "net/wire/PeerWire.h"
#include "net/wire/ShotPayloads.h"
#include "net/wire/ThingPayloads.h"
#include "net/wire/VisitPayloads.h"
#include "net/wire/tests/GoldenFrames.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupSeams.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/HouseWnd.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/ThingTestKit.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

using basetest::CActorsPortFake;
using basetest::CPeerPortFake;
using basetest::CPortFake;
using basetest::CShellPortFake;
using spacestest::CVisSockRecorder;
using wiretest::CGolden;

// The three visitor addresses and the host's own all differ, so a test can tell who sent a frame
// and whom it names. kOwn is what the peer fake answers as the own address in SetUp, which makes a
// whisper to kOwn one to the host.
constexpr uint32_t kAddrA = 0x0A00000Au;
constexpr uint32_t kAddrB = 0x0B00000Au;
constexpr uint32_t kAddrC = 0x0C00000Au;
constexpr uint32_t kOwn = 0x0900000Au;

// The three golden lists are joined in one array so that the cut-frame test can run over every
// entry with a single loop.
constexpr CGolden kGolden[] = {
#include "net/wire/tests/golden/ActorFrames.inc"
#include "net/wire/tests/golden/ThingFrames.inc"
#include "net/wire/tests/golden/VisitFrames.inc"
};

// Each handler routine leaves its mark through Note, which appends its text and a semicolon to the
// global #trail; two calls read back through Trail as "chat1 hi;chat2 handled hi;". The last
// parameter h tells a routine whether an earlier one answered TRUE, and only Chat1 answers TRUE.
// Walk and FInter note something only when their first argument is a pointer, so their mark also
// proves that the connection was passed.
constexpr const char* kScripts =
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n"
    "FUNCTION Chat1(s, t, h)\nNote(\"chat1 \" + t)\nRETURN TRUE\n"
    "FUNCTION Chat2(s, t, h)\nIF h\nNote(\"chat2 handled \" + t)\nELSE\n"
    "Note(\"chat2 open \" + t)\nENDIF\nRETURN FALSE\n"
    "FUNCTION Whisp(s, a, t, h)\nNote(\"whisper \" + t)\nRETURN FALSE\n"
    "FUNCTION Walk(s, v, d, h)\nIF IsPointer(s)\nNote(\"walk sock\")\nENDIF\nRETURN FALSE\n"
    "FUNCTION Sig(s, t, h)\nNote(\"sig \" + t)\nRETURN FALSE\n"
    "FUNCTION Desc(s, h)\nNote(\"desc\")\nRETURN FALSE\n"
    "FUNCTION Expr(s, e, h)\nNote(SPrintF(\"expression %d\", e))\nRETURN FALSE\n"
    "FUNCTION Inter(s, i, t, h)\nNote(SPrintF(\"interact %d\", t))\nRETURN FALSE\n"
    "FUNCTION FInter(s, i, g, h)\nIF IsPointer(s)\nNote(\"furniture\")\nENDIF\nRETURN FALSE\n"
    "FUNCTION Conf(s, i, t, a, h)\nIF a\nNote(\"confirmed\")\nELSE\nNote(\"declined\")\nENDIF\n"
    "RETURN FALSE\n";

// Reads the message kind from bytes 8 and 9 of the header, low byte first: 0x13 then 0x00 gives
// 19. A frame too short to hold both bytes gives 0 instead of being read past its end.
uint16_t KindOf(const std::vector<uint8_t>& frame) {
    return frame.size() >= 10 ? uint16_t(frame[8] | frame[9] << 8) : 0;
}

// Builds a finished frame by writing the record into a buffer of the greatest length and trimming
// it to the length Write returns. If Write fails, the test is marked failed and the frame comes
// back empty. The sender defaults to Amber, the visitor for whom Process speaks.
template <class Record>
std::vector<uint8_t> Frame(const Record& record, uint32_t dwSender = kAddrA) {
    std::vector<uint8_t> frame(wire::kMaxBuiltLength);
    const int n = wire::Write(frame, dwSender, record);
    EXPECT_GT(n, 0);
    frame.resize(n > 0 ? size_t(n) : 0);
    return frame;
}

// A peer description with its house, nickname and template texts and its flag word.
std::vector<uint8_t> DescBytes(const std::string& strNick, const std::string& strTemplate,
                               uint32_t nFlags) {
    // The zero fill ends the texts, which are copied below without a terminator. A nickname or
    // template passed in must therefore be shorter than its field.
    std::vector<uint8_t> bytes(kActorDescRecordSize, 0);
    std::memcpy(bytes.data() + ActorDescRecord::kHouse, "Home", 4);
    std::memcpy(bytes.data() + ActorDescRecord::kNickname, strNick.data(), strNick.size());
    std::memcpy(bytes.data() + ActorDescRecord::kTemplate, strTemplate.data(), strTemplate.size());
    // The flag word is stored low byte first, whatever the machine's own order: 0x0201 becomes the
    // bytes 01 02 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[ActorDescRecord::kFlags + size_t(i)] = uint8_t(nFlags >> (8 * i));
    return bytes;
}

// A chat window that records what the host shows in it.
class CLogFrameRecorder : public ILogFrame {
public:
    bool IsOpen() override { return true; }
    void Activate() override { ++m_nActivated; }
    void Close() override {}
    // The text is copied into a string, because the view is only good for as long as the caller's
    // buffer lives.
    void AddLines(std::string_view text, uint32_t nSpeaker, int32_t nKind) override {
        m_lines.push_back({std::string(text), nSpeaker, nKind});
    }
    struct CLine {
        std::string strText;
        uint32_t nSpeaker;
        int32_t nKind;
    };
    std::vector<CLine> m_lines;
    int m_nActivated = 0;
};

// Sets up one space with two visitors, Amber and Birch. Tests feed frames in as Amber through
// Process and read the outcome from Birch's m_sent (what was relayed), from m_posted and the shell
// fake (what the main window was told), from the peer fake's calls and from the script trail.
class HostMessagesTest : public sysfunctest::CScriptSystemTest {
protected:
    // The order matters: the spaces and the manager must be up before a space is opened, and Visit
    // needs m_pSpace. The fakes' answers are set before any of that runs.
    void SetUp() override {
        CScriptSystemTest::SetUp();
        Load(kScripts);
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_actors.Set(&CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        m_peer->m_fnOwnIPAddr = [] { return kOwn; };
        // Notes how many frames Birch had been sent at the moment of the post, so that a test can
        // check the order of relaying and posting. m_pB is still null until the visits are made,
        // hence the test for it.
        m_shell->m_fnPostUserMessage = [this](uint32_t nMessage, double a, double b, double) {
            m_posted.push_back({nMessage, a, b, m_pB ? m_pB->m_sent.size() : 0});
        };
        // The previous log is kept for TearDown to put back. Lines are written without a stamp,
        // since the cut-frame test expects a line to begin with "SM: bad msg".
        m_prevNet = SetProgramLog(
            EProgramLog::Net,
            std::make_shared<CLogFile>("hostmsg.log", kLogNoStamp, true, kLogMaxAtOpen,
                                       kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning, false));
        MarkLogs();
        // Takes the place of the furniture rename call, so that a move or turn leaves its numbers
        // in m_renames. It answers 0, and the previous call is kept for TearDown.
        m_prevRename =
            SetFurnRenameCall([this](const char*, int32_t x, int32_t y, int32_t z, int32_t,
                                     int32_t nDegrees, int32_t, char*, uint32_t, CVector&) {
                m_renames.push_back({x, y, z, nDegrees});
                return 0;
            });
        ASSERT_EQ(SpaceManInit(), 1);
        m_pSpace = spacestest::OpenTestSpace(m_base.Path(), Guid(1), "hall");
        ASSERT_NE(m_pSpace, nullptr);
        m_pA = Visit(kAddrA, "Amber");
        m_pB = Visit(kAddrB, "Birch");
        // Gives #trail an empty text to start from, as Note reads the old value before it appends.
        // No test resets it again, so the trail grows over a whole test.
        Call("Reset");
    }
    // Handler rows, room entries, the scene location, the rename call and the network log are all
    // reached through global functions, so whatever a test left there would carry over into the
    // next one. The fixture's connections are let go before the spaces stop, and the script system
    // goes last.
    void TearDown() override {
        FreeHouseHandlers();
        RoomsEntries().m_entries.clear();
        SetFurnRenameCall(std::move(m_prevRename));
        SceneLocation() = CSceneLocation{};
        m_pA.reset();
        m_pB.reset();
        spacestest::StopSpaces();
        SetProgramLog(EProgramLog::Net, m_prevNet);
        CScriptSystemTest::TearDown();
    }

    static platform::GUID Guid(uint32_t n) {
        platform::GUID guid;
        guid.Data1 = n;
        guid.Data4[7] = 0x5D;
        return guid;
    }
    CSpaceMan& Man() { return *TheSpaceMan(); }
    // Each visitor gets the next socket number, so Amber has 100 and Birch 101. The description is
    // filled in before AddVisitor, because the nickname in it at entry is the one
    // FindVisitorByName goes by later.
    std::shared_ptr<CVisSockRecorder> Visit(uint32_t dwAddr, const std::string& strNick) {
        auto pSock = std::make_shared<CVisSockRecorder>(m_nNextSocket++, dwAddr);
        pSock->m_pSpace = m_pSpace;
        pSock->m_desc = *ActorDescRecord::FromBytes(DescBytes(strNick, "Tmpl", 0));
        EXPECT_GE(Man().AddVisitor(m_pSpace, pSock), 0);
        return pSock;
    }
    // The frame from Amber; ProcessMG's answer.
    int Process(const std::vector<uint8_t>& frame) {
        // Starts at a value other than 0, so that the check below also proves that ProcessMG wrote
        // its result.
        int nResult = 7;
        const int n = Man().ProcessMG(frame.data(), frame.size(), *m_pA, nResult);
        EXPECT_EQ(nResult, 0);
        return n;
    }
    // The space owns the group, filed under its name atom. The returned pointer is taken before
    // the move and stays good only while the group is in the space; adding another group of the
    // same name would replace it.
    CPRGroup* AddGroup(const std::string& strName, int32_t nKind) {
        auto pGroup = std::make_unique<CPRGroup>();
        pGroup->SetNameAtom(Symbols.Add(strName.c_str()));
        pGroup->m_nKind = nKind;
        pGroup->m_Placement.m_vPosition = CVector{1.0f, 2.0f, 3.0f};
        CPRGroup* p = pGroup.get();
        m_pSpace->m_groups[uint16_t(p->GetNameAtom())] = std::move(pGroup);
        return p;
    }
    // Rows of the same kind run in the order they were added here, which the chat test relies on.
    void Handle(int32_t nRow, const char* pszRoutine) {
        ASSERT_EQ(AddHouseHandler(nRow, Symbols.Add(pszRoutine)), 1);
    }
    // Takes the calls out of the recorder, so each call sees only what came after the last one.
    // Tests also call it just to throw away earlier entries.
    std::vector<std::string> PeerCalls() { return m_peer->m_rec.TakeCalls(); }
    // Uses up all recorded calls, whether they match or not; a second question about the same
    // message would find nothing.
    bool PeerCalled(const std::string& strPrefix) {
        for (const std::string& s : PeerCalls())
            if (s.rfind(strPrefix, 0) == 0) return true;
        return false;
    }

    struct CPosted {
        uint32_t nMessage;
        double a, b;
        size_t nSentBefore;  // Birch's frames when it was posted
    };
    struct CRename {
        int32_t x, y, z, nDegrees;
    };

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"hostmsg"};
    CPortFake<CActorsPortFake> m_actors;
    CPortFake<CPeerPortFake> m_peer;
    CPortFake<CShellPortFake> m_shell;
    std::shared_ptr<CLogFile> m_prevNet;
    FurnRenameCall m_prevRename;
    CSpaceRecord* m_pSpace = nullptr;
    std::shared_ptr<CVisSockRecorder> m_pA;
    std::shared_ptr<CVisSockRecorder> m_pB;
    std::vector<CPosted> m_posted;
    std::vector<CRename> m_renames;
    int64_t m_nNextSocket = 100;
};

// ---- the relay ----

// Kinds the host leaves alone go unchanged to every other visitor; the few it keeps reach nobody.
TEST_F(HostMessagesTest, KindsAreRelayedOrKeptAsTheTableSays) {
    struct CCase {
        const char* pszName;
        std::vector<uint8_t> frame;
        int nResult;
        bool bRelayed;
    };
    // The space holds no things, so the request for thing 0 finds none and nothing goes out. "send
    // file" is the one case that ProcessMG answers with 1.
    const std::vector<CCase> cases = {
        {"lighting", Frame(wire::CLighting{.nAmbient = 1, .vDirection = {0, -1, 0}}), 0, true},
        {"paints gone", Frame(wire::CNoPayload{.nKind = wire::MG_PAINTALLGONE}), 0, true},
        {"joint", Frame(wire::CJntNotify{.nAxis = 1, .nJoint = 2, .nAngle = 3}), 0, true},
        {"posture", Frame(wire::CPstNotify{}), 0, true},
        {"send file", Frame(wire::CSendFile{.nHandle = 4, .strName = "a.txt"}), 1, false},
        {"thing address", Frame(wire::CThingUrlReq{.nId = 0}), 0, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The same two connections serve every case, so frames left from the one before would
        // spoil the comparison.
        m_pA->m_sent.clear();
        m_pB->m_sent.clear();
        EXPECT_EQ(Process(c.frame), c.nResult);
        // A relayed frame must not come back to its sender, and Birch must receive it byte for
        // byte, as the single frame sent.
        EXPECT_TRUE(m_pA->m_sent.empty());
        if (c.bRelayed)
            EXPECT_EQ(m_pB->m_sent, std::vector<std::vector<uint8_t>>{c.frame});
        else
            EXPECT_TRUE(m_pB->m_sent.empty());
    }
}

// The visitor's leaving goes to the others first; then the main window hears of the loss.
TEST_F(HostMessagesTest, ALeavingVisitorIsRelayedBeforeItsLossIsPosted) {
    EXPECT_EQ(Process(Frame(wire::CNoPayload{.nKind = wire::MG_RACTORLEAVE})), 0);
    ASSERT_EQ(m_pB->m_sent.size(), 1u);
    ASSERT_EQ(m_posted.size(), 1u);
    EXPECT_EQ(m_posted[0].nMessage, kMsgPeerLost);
    EXPECT_EQ(m_posted[0].a, double(kAddrA));
    // With the post made first, the count noted here would be 0.
    EXPECT_EQ(m_posted[0].nSentBefore, 1u);
}

// Every golden frame cut short, its header made to fit the cut, is dropped whole: nothing
// relayed, nothing handed on, one network-log line.
TEST_F(HostMessagesTest, FramesCutShortAreDroppedWithOneLine) {
    int nCut = 0;
    for (const CGolden& g : kGolden) {
        const std::vector<uint8_t> whole = wiretest::FromHex(g.pszHex);
        // A frame that is only a header has no payload to cut.
        if (whole.size() <= wire::kHeaderLength) continue;
        SCOPED_TRACE(g.pszName);
        const std::vector<uint8_t> cut = wiretest::CutFrame(whole, whole.size() - 1);
        // A frame that ends in a whole posture entry or a byte run is one of its own.
        wire::CPstNotify posture;
        wire::CSPstNotify servantPosture;
        wire::CExpNotify expression;
        // Cuts that still read as a complete message are passed over, since dropping them is not
        // to be expected. An expression cut short counts as broken only if its number is kGiven.
        if (wire::Read(cut, posture) || wire::Read(cut, servantPosture) ||
            (wire::Read(cut, expression) && expression.nExpression != wire::CExpNotify::kGiven))
            continue;
        m_pB->m_sent.clear();
        // Throws away earlier peer calls, so that the check below speaks for this frame alone.
        PeerCalls();
        EXPECT_EQ(Process(cut), 1);
        EXPECT_TRUE(m_pB->m_sent.empty());
        const std::string strNet = NewNet();
        EXPECT_EQ(std::count(strNet.begin(), strNet.end(), '\n'), 1) << strNet;
        // The log line names the kind taken from the uncut frame. Finding the text at position 0
        // means that the line starts with it.
        EXPECT_EQ(strNet.rfind("SM: bad msg " + std::to_string(KindOf(whole)), 0), 0u);
        EXPECT_TRUE(PeerCalls().empty());
        ++nCut;
    }
    // Guards against the loop passing over nearly everything and the test succeeding without
    // having tried anything.
    EXPECT_GT(nCut, 60);
    // A frame longer than its header says, and a kind no table row names, are no better.
    std::vector<uint8_t> longer = Frame(wire::CChat{.strText = "hi"});
    // The extra byte lies beyond the length in the header, which stays as it was.
    longer.push_back(0);
    std::vector<uint8_t> unknown = Frame(wire::CNoPayload{.nKind = wire::MG_PING});
    // Overwrites the low byte of the kind, the first of the two that KindOf reads.
    unknown[8] = 200;
    for (const auto& frame : {longer, unknown}) {
        EXPECT_EQ(Process(frame), 1);
        EXPECT_TRUE(m_pB->m_sent.empty());
        EXPECT_NE(NewNet(), "");
    }
}

// ---- the visitor's description ----

TEST_F(HostMessagesTest, WalksAndTeleportsAreStoredBeforeTheHandlersRun) {
    Handle(HH_WALKTO, "Walk");
    EXPECT_EQ(Process(Frame(wire::CWalkTo{.vTarget = {1.5f, 0, -2}, .fDirection = 0.75f})), 0);
    // The position is three floats of four bytes each, so kPosX + 4 is y and kPosX + 8 is z. The
    // walk's target (1.5, 0, -2) is checked at x and z, and its direction goes to kRotY.
    EXPECT_EQ(m_pA->m_desc.Float(ActorDescRecord::kPosX), 1.5f);
    EXPECT_EQ(m_pA->m_desc.Float(ActorDescRecord::kPosX + 8), -2.0f);
    EXPECT_EQ(m_pA->m_desc.Float(ActorDescRecord::kRotY), 0.75f);
    EXPECT_EQ(Call("Trail"), "walk sock;");
    EXPECT_EQ(Process(Frame(wire::CTeleport{.vPosition = {4, 5, 6}, .fRotX = 0.25f, .fRotY = 2})),
              0);
    EXPECT_EQ(m_pA->m_desc.Float(ActorDescRecord::kPosX + 4), 5.0f);
    EXPECT_EQ(m_pA->m_desc.Float(ActorDescRecord::kRotX), 0.25f);
    EXPECT_EQ(m_pA->m_desc.Float(ActorDescRecord::kRotY), 2.0f);
    // One frame for the walk and one for the teleport: a handler that has run and answered FALSE
    // does not hold back the relay.
    EXPECT_EQ(m_pB->m_sent.size(), 2u);
}

// A changed description changes what is shown, never whom the name finds; a fixed description
// keeps its template and outfit.
TEST_F(HostMessagesTest, ADescriptionChangeKeepsTheEntryNickname) {
    Handle(HH_RACTORCHG, "Desc");
    const std::vector<uint8_t> ci = {9, 8, 7};
    // The host fetches the visitor's creation info from the peer link when the description
    // changes; these bytes must turn up in m_creationInfo below.
    m_peer->m_fnGetCI = [&](uint32_t) { return std::optional<std::vector<uint8_t>>(ci); };
    const std::vector<uint8_t> blob = {1, 2, 3, 4};
    const std::vector<uint8_t> desc = DescBytes("Mallory", "Other", 0);
    EXPECT_EQ(Process(Frame(wire::CRActorChg{.record = desc, .blob = blob})), 0);
    EXPECT_EQ(m_pA->m_desc.GetText(ActorDescRecord::kNickname, 64), "Mallory");
    EXPECT_EQ(m_pA->m_desc.GetText(ActorDescRecord::kTemplate, 64), "Other");
    EXPECT_EQ(m_pA->m_desc.Blob(), blob);
    EXPECT_EQ(m_pA->m_creationInfo, ci);
    EXPECT_EQ(Call("Trail"), "desc;");
    // The search ignores case, and still finds Amber although her description now says Mallory.
    EXPECT_EQ(Man().FindVisitorByName("amber"), m_pA);
    EXPECT_EQ(Man().FindVisitorByName("Mallory"), nullptr);

    // Flag 1 marks Birch's description as fixed. Of the change below only the new nickname is
    // taken, while the template stays "Tmpl".
    m_pB->m_desc.SetFlags(1);
    int nResult = 0;
    const std::vector<uint8_t> renamed =
        Frame(wire::CRActorChg{.record = DescBytes("Eve", "Third", 0), .blob = {}}, kAddrB);
    // Process always speaks as Amber, so Birch's frame is handed to the manager directly together
    // with his connection.
    EXPECT_EQ(Man().ProcessMG(renamed.data(), renamed.size(), *m_pB, nResult), 0);
    EXPECT_EQ(m_pB->m_desc.GetText(ActorDescRecord::kNickname, 64), "Eve");
    EXPECT_EQ(m_pB->m_desc.GetText(ActorDescRecord::kTemplate, 64), "Tmpl");
    EXPECT_EQ(Man().FindVisitorByName("birch"), m_pB);
}

// ---- chat and whispers ----

TEST_F(HostMessagesTest, ChatIsShownInTheSpacesWindowAndRelayedScrambled) {
    auto pWindow = std::make_shared<CLogFrameRecorder>();
    RoomsWndEntry entry;
    // The chat window is found through the space's GUID, so the entry must carry the same one.
    entry.m_guid = m_pSpace->m_guid;
    entry.m_pLogFrame = pWindow;
    RoomsEntries().m_entries.push_back(entry);
    m_pA->m_strNickName = "Amber";
    const std::vector<uint8_t> chat = Frame(wire::CChat{.strText = "hello there"});
    EXPECT_EQ(Process(chat), 0);
    ASSERT_EQ(pWindow->m_lines.size(), 1u);
    EXPECT_EQ(pWindow->m_lines[0].strText, "hello there");
    // The speaker is passed as the atom of the connection's m_strNickName, which was set above;
    // Visit fills in only the description.
    EXPECT_EQ(pWindow->m_lines[0].nSpeaker, Symbols.Find("Amber"));
    EXPECT_EQ(pWindow->m_lines[0].nKind, 2);
    EXPECT_EQ(pWindow->m_nActivated, 1);
    EXPECT_EQ(m_pB->m_sent, std::vector<std::vector<uint8_t>>{chat});
    // The plain word must not appear in the frame's bytes. The - 1 leaves out the literal's
    // closing zero, so that just the five letters are searched for.
    EXPECT_EQ(std::search(chat.begin(), chat.end(), std::begin("hello"), std::end("hello") - 1),
              chat.end());
}

TEST_F(HostMessagesTest, EveryChatRoutineIsCalledAndSeesAnEarlierTrue) {
    Handle(HH_CHAT, "Chat1");
    Handle(HH_CHAT, "Chat2");
    EXPECT_EQ(Process(Frame(wire::CChat{.strText = "hi"})), 0);
    // If the run stopped at the first TRUE, the trail would end after "chat1 hi;". If the answer
    // were not passed on, it would read "chat2 open hi;".
    EXPECT_EQ(Call("Trail"), "chat1 hi;chat2 handled hi;");
}

TEST_F(HostMessagesTest, OnlyAWhisperToTheHostReachesItsHandlers) {
    Handle(HH_WHISPER, "Whisp");
    // Birch is the one addressed here, so the host relays the whisper without running its own
    // handlers.
    EXPECT_EQ(Process(Frame(wire::CWhisper{.dwTo = kAddrB, .strText = "psst"})), 0);
    EXPECT_EQ(Call("Trail"), "");
    EXPECT_EQ(m_pB->m_sent.size(), 1u);
    EXPECT_EQ(Process(Frame(wire::CWhisper{.dwTo = kOwn, .strText = "psst"})), 0);
    EXPECT_EQ(Call("Trail"), "whisper psst;");
    // A whisper to the host is relayed as well, so Birch has now been sent both.
    EXPECT_EQ(m_pB->m_sent.size(), 2u);
}

// A chat window that breaks: the step is traced and the line still goes to the others.
TEST_F(HostMessagesTest, ABrokenChatWindowIsTracedAndTheLineStillRelayed) {
    class CBrokenWindow : public CLogFrameRecorder {
    public:
        void AddLines(std::string_view, uint32_t, int32_t) override {
            throw std::runtime_error("window gone");
        }
    };
    RoomsWndEntry entry;
    entry.m_guid = m_pSpace->m_guid;
    entry.m_pLogFrame = std::make_shared<CBrokenWindow>();
    RoomsEntries().m_entries.push_back(entry);
    EXPECT_EQ(Process(Frame(wire::CChat{.strText = "hi"})), 0);
    EXPECT_NE(NewTrace().find("C SM::PMg Ch (7)"), std::string::npos);
    EXPECT_EQ(m_pB->m_sent.size(), 1u);
}

// A connection whose send raises ends the processing with the kind traced.
TEST_F(HostMessagesTest, AnExceptionIsTracedWithTheKind) {
    class CThrowingSock : public CVisSockRecorder {
    public:
        using CVisSockRecorder::CVisSockRecorder;
        bool SendMsg(const uint8_t*, size_t) override { throw std::runtime_error("socket gone"); }
    };
    // The number 900 is clear of those Visit hands out from 100 upwards.
    auto pBad = std::make_shared<CThrowingSock>(900, kAddrC);
    pBad->m_pSpace = m_pSpace;
    ASSERT_GE(Man().AddVisitor(m_pSpace, pBad), 0);
    EXPECT_EQ(Process(Frame(wire::CExpNotify{.nExpression = 3, .expression = {}})), 0);
    EXPECT_NE(NewTrace().find("C CSpaceMan::ProcessMG 19"), std::string::npos);
    // The list is free again: the visitor can leave.
    EXPECT_EQ(Man().RemoveVisitor(m_pSpace, kAddrC, -1), 1);
}

// Expressions, interactions and confirmations reach their rows with their arguments.
TEST_F(HostMessagesTest, ExpressionsAndInteractionsReachTheirRows) {
    Handle(HH_EXPNOTIFY, "Expr");
    Handle(HH_INTERACT, "Inter");
    Handle(HH_FINTERACT, "FInter");
    Handle(HH_CONFIRM, "Conf");
    EXPECT_EQ(Process(Frame(wire::CExpNotify{.nExpression = 4, .expression = {}})), 0);
    EXPECT_EQ(Process(Frame(wire::CInteract{.dwActor = 77, .strInteraction = "Wave"})), 0);
    EXPECT_EQ(Process(Frame(wire::CFInteract{.strInteraction = "Sit", .strGroup = "Sofa"})), 0);
    EXPECT_EQ(Process(Frame(wire::CConfirm{.dwActor = 5, .nAnswer = 1, .strInteraction = "Hug"})),
              0);
    EXPECT_EQ(Process(Frame(wire::CConfirm{.dwActor = 5, .nAnswer = 0, .strInteraction = "Hug"})),
              0);
    // The actor of the interaction, 77, arrives as the routine's third argument. An answer of 1
    // reaches Conf as true and gives "confirmed", 0 gives "declined".
    EXPECT_EQ(Call("Trail"), "expression 4;interact 77;furniture;confirmed;declined;");
    EXPECT_EQ(m_pB->m_sent.size(), 5u);
}

// ---- answers ----

// Only a routine the host's question on that connection named is answered; once, from here.
TEST_F(HostMessagesTest, AnswersReachOnlyTheRoutinesTheHostAskedFor) {
    // Names are compared without regard to case, so "onanswer" below matches. The first answer
    // does not use the name up: the list answer that follows it is accepted too.
    m_pA->NoteAskedRoutine("OnAnswer");
    EXPECT_EQ(Process(Frame(wire::CAns{.strAnswer = "yes", .strRoutine = "onanswer"})), 1);
    EXPECT_EQ(Process(Frame(wire::CLAns{.nIndex = 2, .strRoutine = "OnAnswer"})), 1);
    EXPECT_EQ(Process(Frame(wire::CAns{.strAnswer = "rm", .strRoutine = "KillAll"})), 1);
    EXPECT_NE(NewTrace().find("W SM::PMg unasked KillAll"), std::string::npos);
    // Three answers came in and two records went out. The unasked one also makes ProcessMG return
    // 1, so the return value alone does not tell them apart.
    ASSERT_EQ(m_shell->m_peerRecords.size(), 2u);
    const auto& ans = std::get<PeerAnswerRecord>(m_shell->m_peerRecords[0].second);
    EXPECT_EQ(m_shell->m_peerRecords[0].first, kMsgPeerAnswer);
    EXPECT_EQ(ans.nVisSock, m_pA->Handle());
    EXPECT_EQ(ans.strFirst, "yes");
    // The routine is passed on in the spelling of the answer, not that of the question.
    EXPECT_EQ(ans.strSecond, "onanswer");
    // A text answer carries the index -1. A list answer carries its index and an empty text, as
    // the second record shows.
    EXPECT_EQ(ans.nIndex, -1);
    const auto& lans = std::get<PeerAnswerRecord>(m_shell->m_peerRecords[1].second);
    EXPECT_EQ(lans.nIndex, 2);
    EXPECT_EQ(lans.strFirst, "");
    EXPECT_TRUE(m_pB->m_sent.empty());
}

// ---- things and furniture ----

TEST_F(HostMessagesTest, AThingAddressForAMissingIndexIsTracedAndNothingSent) {
    EXPECT_EQ(Process(Frame(wire::CThingUrlReq{.nId = 5})), 0);
    EXPECT_NE(NewTrace().find("CSpaceMan::ProcessMG unk arcidx 5"), std::string::npos);
    EXPECT_TRUE(m_shell->m_peerRecords.empty());
    EXPECT_TRUE(m_pB->m_sent.empty());
    EXPECT_TRUE(m_pA->m_sent.empty());
}

// A thing's internet shortcut: its address goes to the main window for the requester.
TEST_F(HostMessagesTest, AThingsAddressIsPostedForTheRequester) {
    std::unique_ptr<CThing> pLink =
        thingtest::FileThing(m_base.Path() / "hall", "site.url",
                             "[InternetShortcut]\r\nURL=http://example.invalid/a\r\n");
    // The space takes over the thing, and the index returned is the id by which a visitor asks for
    // it.
    const int32_t nIndex = Man().AddThing(m_pSpace, std::move(pLink));
    ASSERT_GE(nIndex, 0);
    EXPECT_EQ(Process(Frame(wire::CThingUrlReq{.nId = uint32_t(nIndex)})), 0);
    ASSERT_EQ(m_shell->m_peerRecords.size(), 1u);
    EXPECT_EQ(m_shell->m_peerRecords[0].first, kMsgPeerThingUrl);
    const auto& url = std::get<ThingUrlRecord>(m_shell->m_peerRecords[0].second);
    EXPECT_EQ(url.strUrl, "http://example.invalid/a");
    EXPECT_EQ(url.dwRequester, kAddrA);
    EXPECT_TRUE(m_pB->m_sent.empty());
    // A thing that is no shortcut has no address.
    std::unique_ptr<CThing> pText = thingtest::FileThing(m_base.Path() / "hall", "note.txt", "x");
    const int32_t nText = Man().AddThing(m_pSpace, std::move(pText));
    EXPECT_EQ(Process(Frame(wire::CThingUrlReq{.nId = uint32_t(nText)})), 0);
    EXPECT_NE(NewTrace().find("bad url"), std::string::npos);
    // Still the one record from the shortcut, so the text file led to no post.
    EXPECT_EQ(m_shell->m_peerRecords.size(), 1u);
}

// A move needs the right to add things and no dismissal right; a refused one is neither applied,
// relayed nor handed on.
TEST_F(HostMessagesTest, FurnitureMovesFollowTheRightsAndTurnsDoNot) {
    CPRGroup* pSofa = AddGroup("Sofa", 1);
    struct CCase {
        uint32_t nRights;
        bool bApplied;
    };
    // The applied case has to come last, because m_posted is emptied for each case and its entry
    // is read after the loop.
    for (const CCase& c : {CCase{0, false}, CCase{0x200 | 0x1000, false}, CCase{0x200, true}}) {
        SCOPED_TRACE(c.nRights);
        m_pSpace->m_nRights = c.nRights;
        m_pSpace->m_bChanged = false;
        m_pB->m_sent.clear();
        m_posted.clear();
        // Put back each time, so that the distance moved is always measured from (1, 2, 3).
        pSofa->m_Placement.m_vPosition = CVector{1.0f, 2.0f, 3.0f};
        const auto move = Frame(wire::CPRGroupMove{.vPosition = {4, 2, 7}, .strName = "Sofa"});
        EXPECT_EQ(Process(move), c.bApplied ? 0 : 1);
        EXPECT_EQ(pSofa->m_Placement.m_vPosition.x, c.bApplied ? 4.0f : 1.0f);
        EXPECT_EQ(m_pSpace->m_bChanged, c.bApplied);
        EXPECT_EQ(m_pB->m_sent.size(), c.bApplied ? 1u : 0u);
        EXPECT_EQ(m_posted.size(), c.bApplied ? 1u : 0u);
    }
    // The list is not emptied between cases, so a single entry proves that the refused moves
    // renamed nothing.
    ASSERT_EQ(m_renames.size(), 1u);
    // The rename gets the distance moved and not the new position: from (1, 2, 3) to (4, 2, 7) is
    // 3 in x and 4 in z.
    EXPECT_EQ(m_renames[0].x, 3);
    EXPECT_EQ(m_renames[0].z, 4);
    EXPECT_EQ(m_posted[0].nMessage, kMsgFurnitureChanged);
    EXPECT_EQ(m_posted[0].a, double(pSofa->GetNameAtom()));
    EXPECT_EQ(m_posted[0].b, double(m_pA->Handle()));

    // With no rights at all a move would be refused, but the turn below still goes through.
    m_pSpace->m_nRights = 0;
    m_pSpace->m_bChanged = false;
    m_pB->m_sent.clear();
    EXPECT_EQ(Process(Frame(wire::CPRGroupRot{.nDegrees = 90, .strName = "Sofa"})), 0);
    // The first matrix element is the cosine of the angle: 1 before the turn, 0 after 90 degrees.
    EXPECT_NEAR(pSofa->m_Placement.m_mOrientation.m[0], 0.0f, 1e-6f);
    EXPECT_TRUE(m_pSpace->m_bChanged);
    EXPECT_EQ(m_pB->m_sent.size(), 1u);
    EXPECT_EQ(m_renames.back().nDegrees, 90);
    // A group of another kind is no furniture: left as it is, the turn still relayed.
    CPRGroup* pDoor = AddGroup("Door", 9);
    // Cleared again, because the sofa's turn has set it and would hide whether the door's turn
    // does.
    m_pSpace->m_bChanged = false;
    EXPECT_EQ(Process(Frame(wire::CPRGroupRot{.nDegrees = 90, .strName = "Door"})), 0);
    EXPECT_EQ(pDoor->m_Placement.m_mOrientation.m[0], 1.0f);
    EXPECT_FALSE(m_pSpace->m_bChanged);
    EXPECT_EQ(m_pB->m_sent.size(), 2u);
}

// ---- work the puppet master does while the space is on screen ----

TEST_F(HostMessagesTest, OnScreenThePuppetMasterKeepsItsShareOfTheWork) {
    Handle(HH_ROOM_SIG, "Sig");
    const std::vector<uint8_t> piece = {1, 2, 3};
    const std::vector<std::vector<uint8_t>> frames = {
        Frame(wire::CBeginCI{.nTotal = 3, .nPieces = 1}),
        Frame(wire::CCI{.nPiece = 0, .bytes = piece}),
        Frame(wire::CRoomSig{.strSignal = "bell"}),
        Frame(wire::CShotDesc{.nId = 4,
                              .vFrom = {0, 0, 0},
                              .vTo = {1, 1, 1},
                              .nTargetType = wire::CT_UNKNOWN,
                              .nTargetData = 0,
                              .nFlags = wire::SD_REQ,
                              .dwTarget = 0,
                              .strGroup = {}}),
    };
    // Gives the connection a non-null CVisSock pointer, the type in which the peer link takes a
    // visitor.
    m_pA->m_pAsVisSock = reinterpret_cast<CVisSock*>(m_pA.get());
    // The on-screen pass must come first: the trail is not reset in between, and "sig bell;" from
    // the other pass would still be there.
    for (bool bOnScreen : {true, false}) {
        SCOPED_TRACE(bOnScreen);
        // The host takes a space to be on screen when it is the current space of the scene
        // location; TearDown clears this again.
        SceneLocation().pCurrentSpace = bOnScreen ? m_pSpace : nullptr;
        m_pB->m_sent.clear();
        PeerCalls();
        for (const auto& frame : frames) EXPECT_EQ(Process(frame), 0);
        // All four frames are relayed unchanged and in order in both passes. Being on screen
        // decides only what the host does with them itself.
        EXPECT_EQ(m_pB->m_sent, frames);
        const std::vector<std::string> calls = PeerCalls();
        const std::vector<std::string> expected =
            bOnScreen
                ? std::vector<std::string>{}
                : std::vector<std::string>{"CrCI " + std::to_string(kAddrA) + " 3 1",
                                           "AddCI " + std::to_string(kAddrA) + " 0 3",
                                           "CallMsgHook 1 0 " + std::to_string(frames[3].size())};
        // Only the three calls in question are compared, so other calls the host makes to the peer
        // link do not matter here.
        std::vector<std::string> seen;
        for (const std::string& s : calls)
            if (s.rfind("CrCI", 0) == 0 || s.rfind("AddCI", 0) == 0 ||
                s.rfind("CallMsgHook", 0) == 0)
                seen.push_back(s);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(Call("Trail"), bOnScreen ? "" : "sig bell;");
    }
}

// ---- the in-visit transfer ----

TEST_F(HostMessagesTest, TransferKindsGoToTheTransferAndNoFurther) {
    m_pA->m_pAsVisSock = reinterpret_cast<CVisSock*>(m_pA.get());
    const std::vector<uint8_t> frame =
        Frame(wire::CReqFile{.nItemType = 1, .nKey = 2, .strName = "a.jpg"});
    // The answer is 1 although the fake has not been told to take the message.
    EXPECT_EQ(Process(frame), 1);
    EXPECT_TRUE(PeerCalled("HostTransferMessage 1 128"));
    EXPECT_TRUE(m_pB->m_sent.empty());
    // Taken or not, the message is finished here.
    m_peer->m_fnHostTransferMessage = [](CVisSock*, std::span<const uint8_t>) { return true; };
    EXPECT_EQ(Process(Frame(wire::CReqVisuals{.nThingId = 3, .nKey = 4})), 1);
    EXPECT_TRUE(m_pB->m_sent.empty());
}

}  // namespace
