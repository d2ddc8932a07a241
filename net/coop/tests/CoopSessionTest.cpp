// Sessions on the host with recording windows and recording visitor connections.
#include "net/coop/tests/CoopFixture.h"

#include <algorithm>

#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"

namespace {

using cooptest::CCoopTest;
using cooptest::CVisSockRecorder;

// Reads a single-quoted page-script string literal at the start of the text, as a script
// engine reads it; none when the literal does not end properly.
std::optional<std::string> ReadQuoted(const std::string& strText, size_t& nAt) {
    if (nAt >= strText.size() || strText[nAt] != '\'') return std::nullopt;
    std::string out;
    for (++nAt; nAt < strText.size(); ++nAt) {
        const char c = strText[nAt];
        if (c == '\'') {
            ++nAt;
            return out;
        }
        if (c == '\n' || c == '\r') return std::nullopt;  // a line end inside a literal
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++nAt >= strText.size()) return std::nullopt;
        const char e = strText[nAt];
        out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    }
    return std::nullopt;
}

// The name an "AddCandidate('…', …)" text carries, as the page reads it.
std::optional<std::string> CandidateOf(const std::string& strText) {
    const std::string strHead = "AddCandidate(";
    if (strText.compare(0, strHead.size(), strHead) != 0) return std::nullopt;
    size_t nAt = strHead.size();
    std::optional<std::string> name = ReadQuoted(strText, nAt);
    if (!name) return std::nullopt;
    const std::string strRest = strText.substr(nAt);
    if (strRest != ", false)" && strRest != ", true)") return std::nullopt;
    return name;
}

bool Mgr(CCoopServer& session, const std::string& strText) {
    return session.ManagerCommand(&strText);
}

std::vector<int> SubCodes(const std::vector<CCoopFrame>& frames) {
    std::vector<int> out;
    for (const CCoopFrame& f : frames) out.push_back(f.nSubCode);
    return out;
}

// A local-manager session queues the candidate list until the manager page reports "_R", then
// delivers it in order; "true" marks only the host's own user.
TEST_F(CCoopTest, ALocalManagerGetsItsCandidatesOnceItsPageIsReady) {
    Visit("Ann", cooptest::kAddrAnn);
    CCoopServer* pSession = LocalSession("Chess");
    ASSERT_NE(pSession, nullptr);
    EXPECT_EQ(Trail(), "Connect;Initialize;");
    EXPECT_EQ(CoopSessionCount(), 1u);
    EXPECT_EQ(CoopFindSession("CHESS"), pSession->Handle());
    const uint32_t hManager = pSession->m_pManager->m_nHandle;
    ASSERT_NE(hManager, 0u);
    EXPECT_EQ(m_views.Log().events.front(),
              "open " + std::to_string(hManager) + " 1 Board|http://h/manager.htm|400|300");
    EXPECT_TRUE(ManagerTexts(*pSession).empty());
    EXPECT_EQ(pSession->m_pManager->m_queue.size(), 3u);

    CoopWindowOnCommand(hManager, "_Ready");
    EXPECT_EQ(ManagerTexts(*pSession),
              (std::vector<std::string>{"ClearCandidates()", "AddCandidate('Ann', false)",
                                        "AddCandidate('Host', true)"}));
    EXPECT_TRUE(pSession->m_pManager->m_queue.empty());
}

// Closing the session's manager window ends the session: no soul method runs, the window
// records and the handle go.
TEST_F(CCoopTest, ClosingTheManagerWindowEndsTheSession) {
    CCoopServer* pSession = LocalSession();
    ASSERT_NE(pSession, nullptr);
    const uint32_t hSession = pSession->Handle();
    const uint32_t hManager = pSession->m_pManager->m_nHandle;
    Call("Reset");
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnQuestion, [](int32_t nString) {
        return nString == int32_t(kStrCoopCloseManager);
    });
    EXPECT_TRUE(CoopWindowConfirmClose(hManager));
    EXPECT_EQ(CoopSessionCount(), 0u);
    EXPECT_EQ(CoopSessionOfHandle(hSession), nullptr);
    EXPECT_EQ(CoopWindowOfHandle(hManager), nullptr);
    EXPECT_EQ(Trail(), "");
    EXPECT_EQ(m_views.Log().nOpen, 0u);
}

// Without the cooperation right no session is made.
TEST_F(CCoopTest, WithoutTheRightNoSessionIsMade) {
    ASSERT_EQ(ActivateUser(0, "Host", "Hut", 0x0100007Fu, "01", 0x0100007Fu, nullptr), 1);
    EXPECT_EQ(CoopCreateSession("Board", Space(), nullptr, std::nullopt), 0u);
    EXPECT_EQ(CoopSessionCount(), 0u);
}

// The 31st text for a page that is not ready is refused with its trace; the first 30 arrive
// in order once the page reports that it has loaded.
TEST_F(CCoopTest, TheThirtyFirstQueuedTextIsRefused) {
    CCoopServer* pSession = LocalSession();
    ASSERT_NE(pSession, nullptr);
    const size_t nQueued = pSession->m_pManager->m_queue.size();
    for (size_t i = nQueued; i < kCoopQueueMax; ++i)
        EXPECT_TRUE(pSession->m_pManager->Send("t" + std::to_string(i)));
    EXPECT_FALSE(pSession->m_pManager->Send("one too many"));
    EXPECT_NE(NewTrace().find("F TM Pend\n"), std::string::npos);
    CoopWindowOnCommand(pSession->m_pManager->m_nHandle, "_R");
    const std::vector<std::string> texts = ManagerTexts(*pSession);
    ASSERT_EQ(texts.size(), kCoopQueueMax);
    EXPECT_EQ(texts.front(), "ClearCandidates()");
    EXPECT_EQ(texts.back(), "t29");
}

// The tick flushes the first pending participant once it is ready.
TEST_F(CCoopTest, TheTickFlushesTheFirstPendingParticipant) {
    CCoopServer* pSession = LocalSession();
    ASSERT_NE(pSession, nullptr);
    CoopTick();
    EXPECT_TRUE(ManagerTexts(*pSession).empty());
    pSession->m_pManager->m_bReady = true;
    CoopTick();
    EXPECT_EQ(ManagerTexts(*pSession).size(), 2u);
}

// A visitor's invitation: sub-message 0 with the title and the manager's name, state 2. Names
// that are no candidate, or candidates in state 2 or 3, are not invited.
TEST_F(CCoopTest, OnlyCandidatesInStateOneAreInvited) {
    std::shared_ptr<CVisSockRecorder> pAnn = Visit("Ann", cooptest::kAddrAnn);
    CCoopServer* pSession = LocalSession();
    ASSERT_NE(pSession, nullptr);
    CoopWindowOnCommand(pSession->m_pManager->m_nHandle, "_R");
    EXPECT_TRUE(Mgr(*pSession, "_IZoe"));
    EXPECT_TRUE(pAnn->m_sent.empty());
    Mgr(*pSession, "_IAnn");
    std::vector<CCoopFrame> frames = Frames(*pAnn);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].nSubCode, kCoopInvite);
    EXPECT_EQ(frames[0].nA, pSession->Handle());
    EXPECT_EQ(frames[0].payload.strFirst, "Game");
    EXPECT_EQ(frames[0].payload.strSecond, "Host");
    EXPECT_EQ(ManagerTexts(*pSession).back(), "SetUserState('Ann', 2)");
    EXPECT_FALSE(pSession->Invite("Ann"));  // invited already
    // A refusal: state 3, its report and ClientRefused; no second invitation.
    CoopProcessMG(Frame(kCoopAnswer, 0, pSession->Handle(), {"", "", 0}), pAnn);
    EXPECT_EQ(pSession->m_candidates.at("Ann")->m_nState, kCoopRefused);
    EXPECT_EQ(ManagerTexts(*pSession).back(), "SetUserState('Ann', 3)");
    EXPECT_EQ(Trail(), "Connect;Initialize;ClientRefused(Ann);");
    EXPECT_FALSE(pSession->Invite("Ann"));
    EXPECT_EQ(Frames(*pAnn).size(), 1u);
}

// A visitor who accepts: sub-message 1 opens its client window; its page's ready report joins
// it (state 4, ClientJoined with FALSE); texts reach it as sub-message 2 with its window handle;
// the manager's "_D" closes its window with sub-message 3.
TEST_F(CCoopTest, AnAcceptingVisitorJoinsAndCanBeDropped) {
    std::shared_ptr<CVisSockRecorder> pAnn = Visit("Ann", cooptest::kAddrAnn);
    CCoopServer* pSession = LocalSession();
    ASSERT_NE(pSession, nullptr);
    const uint32_t hSession = pSession->Handle();
    CoopWindowOnCommand(pSession->m_pManager->m_nHandle, "_R");
    pSession->Invite("Ann");
    CoopProcessMG(Frame(kCoopAnswer, 0, hSession, {"", "", 1}), pAnn);
    std::vector<CCoopFrame> frames = Frames(*pAnn);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].nSubCode, kCoopOpenClient);
    EXPECT_EQ(frames[1].payload.strFirst, "Game");
    EXPECT_EQ(frames[1].payload.strSecond, "http://h/client.htm");
    EXPECT_EQ(frames[1].payload.nFirst, 200u);
    EXPECT_EQ(frames[1].payload.nSecond, 100u);
    CoopProcessMG(Frame(kCoopClientReady, 0x777, hSession, {"", "", 1}), pAnn);
    ASSERT_NE(pSession->FindJoined(0x777), nullptr);
    EXPECT_EQ(ManagerTexts(*pSession).back(), "SetUserState('Ann', 4)");
    EXPECT_EQ(Trail(), "Connect;Initialize;ClientJoined(Ann,FALSE);");
    EXPECT_TRUE(pSession->SendToAll("hello()", nullptr));
    frames = Frames(*pAnn);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2].nSubCode, kCoopText);
    EXPECT_EQ(frames[2].nB, 0x777u);
    EXPECT_EQ(frames[2].payload.strFirst, "hello()");
    // Excluded by name without regard to case.
    const std::string strAnn = "ANN";
    EXPECT_TRUE(pSession->SendToAll("x()", &strAnn));
    EXPECT_EQ(Frames(*pAnn).size(), 3u);
    // A text from its page reaches the soul.
    CoopProcessMG(Frame(kCoopClientText, 0x777, hSession, {"move 3"}), pAnn);
    EXPECT_NE(Trail().find("ClientMessage(Ann,move 3)"), std::string::npos);
    Mgr(*pSession, "_DAnn");
    frames = Frames(*pAnn);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[3].nSubCode, kCoopCloseNotice);
    EXPECT_EQ(frames[3].nB, 0x777u);
    EXPECT_EQ(pSession->FindJoined(0x777), nullptr);
    EXPECT_EQ(pSession->m_candidates.at("Ann")->m_nState, kCoopCandidate);
    EXPECT_EQ(ManagerTexts(*pSession).back(), "SetUserState('Ann', 1)");
}

// A locked session turns an acceptance into sub-message 6 and a state report 1.
TEST_F(CCoopTest, ALockedSessionRefusesAnAcceptance) {
    std::shared_ptr<CVisSockRecorder> pAnn = Visit("Ann", cooptest::kAddrAnn);
    CCoopServer* pSession = LocalSession();
    ASSERT_NE(pSession, nullptr);
    CoopWindowOnCommand(pSession->m_pManager->m_nHandle, "_R");
    pSession->Invite("Ann");
    pSession->m_bLocked = true;
    CoopProcessMG(Frame(kCoopAnswer, 0, pSession->Handle(), {"", "", 1}), pAnn);
    std::vector<CCoopFrame> frames = Frames(*pAnn);
    EXPECT_EQ(SubCodes(frames), (std::vector<int>{kCoopInvite, kCoopLocked}));
    EXPECT_EQ(ManagerTexts(*pSession).back(), "SetUserState('Ann', 1)");
}

// A client that closes its window on the visitor: state reports 5 then 1, ClientLeft with
// FALSE, and the visitor is a candidate again.
TEST_F(CCoopTest, AVisitorClosingItsWindowLeavesTheSession) {
    std::shared_ptr<CVisSockRecorder> pAnn = Visit("Ann", cooptest::kAddrAnn);
    CCoopServer* pSession = LocalSession();
    ASSERT_NE(pSession, nullptr);
    const uint32_t hSession = pSession->Handle();
    CoopWindowOnCommand(pSession->m_pManager->m_nHandle, "_R");
    pSession->Invite("Ann");
    CoopProcessMG(Frame(kCoopAnswer, 0, hSession, {"", "", 1}), pAnn);
    CoopProcessMG(Frame(kCoopClientReady, 0x55, hSession, {"", "", 1}), pAnn);
    Call("Reset");
    CoopProcessMG(Frame(kCoopClientClosed, 0x55, hSession), pAnn);
    const std::vector<std::string> texts = ManagerTexts(*pSession);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "SetUserState('Ann', 5)");
    EXPECT_EQ(texts.back(), "SetUserState('Ann', 1)");
    EXPECT_EQ(Trail(), "ClientLeft(Ann,FALSE);");
    EXPECT_EQ(pSession->FindJoined(0x55), nullptr);
    EXPECT_EQ(pSession->m_candidates.at("Ann")->m_nState, kCoopCandidate);
}

// The manager's own user joins with "_J": a local client window, state 4, ClientJoined with
// TRUE; "_L" takes it out again and closes the window.
TEST_F(CCoopTest, TheManagersOwnUserJoinsAndLeaves) {
    CCoopServer* pSession = LocalSession();
    ASSERT_NE(pSession, nullptr);
    CoopWindowOnCommand(pSession->m_pManager->m_nHandle, "_R");
    Mgr(*pSession, "_J");
    ASSERT_EQ(pSession->m_joinedByName.count("Host"), 1u);
    const uint32_t hClient = pSession->m_joinedByName.at("Host")->m_nHandle;
    EXPECT_EQ(CoopWindowListSize(), 1u);
    EXPECT_EQ(Trail(), "Connect;Initialize;ClientJoined(Host,TRUE);");
    // Its page's texts go to the soul once it has reported.
    CoopWindowOnCommand(hClient, "_R");
    CoopWindowOnCommand(hClient, "hi");
    EXPECT_NE(Trail().find("ClientMessage(Host,hi)"), std::string::npos);
    EXPECT_TRUE(pSession->SendToClient("Host", "x()"));
    EXPECT_EQ(m_views.Log().ExecsOf(hClient), std::vector<std::string>{"x()"});
    Mgr(*pSession, "_L");
    EXPECT_EQ(pSession->m_joinedByName.count("Host"), 0u);
    EXPECT_EQ(CoopWindowListSize(), 0u);
    EXPECT_EQ(CoopWindowOfHandle(hClient), nullptr);
    EXPECT_FALSE(pSession->SendToClient("Host", "y()"));
}

// Two sessions of one space: a new visitor rebuilds the candidates of the first in the list
// (the newest) only.
TEST_F(CCoopTest, ANewVisitorRebuildsTheFirstSessionOfItsSpaceOnly) {
    CCoopServer* pOld = LocalSession("old");
    CCoopServer* pNew = LocalSession("new");
    ASSERT_TRUE(pOld && pNew);
    std::shared_ptr<CVisSockRecorder> pAnn = Visit("Ann", cooptest::kAddrAnn);
    ClearCoopCandidates(pAnn.get());
    EXPECT_EQ(pNew->m_candidates.count("Ann"), 1u);
    EXPECT_EQ(pOld->m_candidates.count("Ann"), 0u);
}

// Names are written as page-script string literals: plain names give the texts unchanged, and
// names with quotes, backslashes, line ends or "</" read back as themselves.
TEST_F(CCoopTest, CandidateNamesReadBackAsThemselves) {
    EXPECT_EQ(CoopAddCandidateText("Ann", false), "AddCandidate('Ann', false)");
    EXPECT_EQ(CoopUserStateText("Ann", 4), "SetUserState('Ann', 4)");
    for (const std::string strName :
         {"O'Brien", "a\\", "x'); alert(1); ('", "l1\nl2", "</script>", "\"q\""}) {
        SCOPED_TRACE(strName);
        const std::string strText = CoopAddCandidateText(strName, true);
        EXPECT_EQ(CandidateOf(strText), strName) << strText;
        EXPECT_EQ(strText.find("</"), std::string::npos);
    }
    // Over the session: a visitor "O'Brien".
    Visit("O'Brien", cooptest::kAddrBob);
    CCoopServer* pSession = LocalSession();
    ASSERT_NE(pSession, nullptr);
    CoopWindowOnCommand(pSession->m_pManager->m_nHandle, "_R");
    const std::vector<std::string> texts = ManagerTexts(*pSession);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& s) {
        return CandidateOf(s) == std::string("O'Brien");
    }));
}

// A long name is cut by the bounded formatter: the text ends with ">\n".
TEST_F(CCoopTest, AnOverlongCandidateTextIsCut) {
    const std::string strText = CoopAddCandidateText(std::string(600, 'n'), false);
    EXPECT_EQ(strText.size(), kCoopAddCandidateSize);
    EXPECT_EQ(strText.substr(strText.size() - 2), ">\n");
}

// A visitor whose connection is gone while it is a candidate: later sends are skipped with a
// network-log line, nothing reaches freed memory.
TEST_F(CCoopTest, AGoneVisitorIsNeverSentTo) {
    std::shared_ptr<CVisSockRecorder> pAnn = Visit("Ann", cooptest::kAddrAnn);
    CCoopServer* pSession = LocalSession();
    ASSERT_NE(pSession, nullptr);
    CoopWindowOnCommand(pSession->m_pManager->m_nHandle, "_R");
    ASSERT_EQ(TheSpaceMan()->RemoveVisitor(m_pSpace, cooptest::kAddrAnn, -1), 1);
    m_visitors.clear();
    std::weak_ptr<CVisSockRecorder> pWatch = pAnn;
    pAnn.reset();
    ASSERT_TRUE(pWatch.expired());
    EXPECT_TRUE(pSession->Invite("Ann"));
    EXPECT_NE(NewNet().find("F Coop Ann gone"), std::string::npos);
    EXPECT_EQ(pSession->m_candidates.at("Ann")->m_nState, kCoopCandidate);
}

// A visiting manager: sub-message 4 opens its window; its ready report (103) sends the
// candidates, "true" for its own connection; its page's commands arrive as 104; closing its
// window (102) ends the session, but only from the manager's own connection.
TEST_F(CCoopTest, AVisitingManagerRunsAndEndsTheSession) {
    std::shared_ptr<CVisSockRecorder> pAnn = Visit("Ann", cooptest::kAddrAnn);
    std::shared_ptr<CVisSockRecorder> pBob = Visit("Bob", cooptest::kAddrBob);
    const uint32_t hSession = CoopCreateSession("Board", Space(), pAnn, std::nullopt);
    ASSERT_NE(hSession, 0u);
    CCoopServer* pSession = CoopSessionOfHandle(hSession);
    std::vector<CCoopFrame> frames = Frames(*pAnn);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].nSubCode, kCoopOpenManager);
    EXPECT_EQ(frames[0].nA, hSession);
    EXPECT_EQ(frames[0].payload.strFirst, "Board");
    EXPECT_EQ(frames[0].payload.nFirst, 400u);
    EXPECT_TRUE(pSession->m_candidates.empty());
    // Another visitor cannot pose as the manager.
    CoopProcessMG(Frame(kCoopManagerReady, 0x31, hSession, {"", "", 1}), pBob);
    EXPECT_EQ(Frames(*pAnn).size(), 1u);
    CoopProcessMG(Frame(kCoopManagerReady, 0x31, hSession, {"", "", 1}), pAnn);
    frames = Frames(*pAnn);
    std::vector<std::string> texts;
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].nSubCode, kCoopText);
        EXPECT_EQ(frames[i].nB, 0x31u);
        texts.push_back(frames[i].payload.strFirst);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"ClearCandidates()", "AddCandidate('Ann', true)",
                                               "AddCandidate('Bob', false)",
                                               "AddCandidate('Host', false)"}));
    // The host's own user asked without a puppet of the manager: refused.
    CoopProcessMG(Frame(kCoopManagerText, 0x31, hSession, {"_IHost"}), pAnn);
    EXPECT_EQ(pSession->m_candidates.at("Host")->m_nState, kCoopRefused);
    EXPECT_NE(Trail().find("ClientRefused(Host)"), std::string::npos);
    CoopProcessMG(Frame(kCoopManagerText, 0x31, hSession, {"note"}), pAnn);
    EXPECT_NE(Trail().find("ManagerMessage(note)"), std::string::npos);
    CoopProcessMG(Frame(kCoopManagerClosed, 0x31, hSession), pBob);
    EXPECT_EQ(CoopSessionCount(), 1u);
    CoopProcessMG(Frame(kCoopManagerClosed, 0x31, hSession), pAnn);
    EXPECT_EQ(CoopSessionCount(), 0u);
    EXPECT_EQ(CoopSessionOfHandle(hSession), nullptr);
}

// A managing connection the space manager does not hold makes no session.
TEST_F(CCoopTest, AForeignManagerMakesNoSession) {
    auto pLoose = std::make_shared<CVisSockRecorder>(55, cooptest::kAddrAnn);
    EXPECT_EQ(CoopCreateSession("Board", Space(), pLoose, std::nullopt), 0u);
    EXPECT_EQ(CoopSessionCount(), 0u);
    EXPECT_TRUE(pLoose->m_sent.empty());
}

// Two visitors whose windows bear the same number (each issues its own handles): each one's
// texts and closing are its own.
TEST_F(CCoopTest, VisitorsReportingTheSameWindowNumberStayApart) {
    std::shared_ptr<CVisSockRecorder> pAnn = Visit("Ann", cooptest::kAddrAnn);
    std::shared_ptr<CVisSockRecorder> pBob = Visit("Bob", cooptest::kAddrBob);
    CCoopServer* pSession = LocalSession();
    ASSERT_NE(pSession, nullptr);
    const uint32_t hSession = pSession->Handle();
    CoopWindowOnCommand(pSession->m_pManager->m_nHandle, "_R");
    for (const auto& [pSock, strName] : {std::pair{pAnn, "Ann"}, std::pair{pBob, "Bob"}}) {
        pSession->Invite(strName);
        CoopProcessMG(Frame(kCoopAnswer, 0, hSession, {"", "", 1}), pSock);
        CoopProcessMG(Frame(kCoopClientReady, 0x100001, hSession, {"", "", 1}), pSock);
    }
    ASSERT_EQ(pSession->m_joinedByName.size(), 2u);
    Call("Reset");
    CoopProcessMG(Frame(kCoopClientText, 0x100001, hSession, {"b"}), pBob);
    CoopProcessMG(Frame(kCoopClientClosed, 0x100001, hSession), pBob);
    EXPECT_EQ(Trail(), "ClientMessage(Bob,b);ClientLeft(Bob,FALSE);");
    EXPECT_EQ(pSession->m_joinedByName.count("Ann"), 1u);
    EXPECT_EQ(pSession->FindJoinedFrom(0x100001, pAnn.get()), pSession->m_joinedByName.at("Ann").get());
}

// A visiting manager invites the host's own user: the question 1060 with the manager's name and
// the title on the card of the manager's puppet; confirmed, the user joins in a local window.
TEST_F(CCoopTest, TheHostsOwnUserConfirmsAVisitingManagersInvitation) {
    std::shared_ptr<CVisSockRecorder> pAnn = Visit("Ann", cooptest::kAddrAnn);
    std::shared_ptr<CActor> pPuppet = NewActorObject();
    CActor* pActor = pPuppet.get();
    pAnn->m_nPuppet = AddPuppetByAddr(cooptest::kAddrAnn, std::move(pPuppet));
    ASSERT_GE(pAnn->m_nPuppet, 0);
    std::vector<std::string> asked;
    CActorWindowHooks hooks;
    hooks.m_fnVisitorConfirm = [&](CActor* pAsked, const std::string& strText) {
        asked.push_back(strText);
        return pAsked == pActor ? 1 : 0;
    };
    CActorWindowHooks previous = SetActorWindowHooks(hooks);
    const uint32_t hSession = CoopCreateSession("Board", Space(), pAnn, std::nullopt);
    CCoopServer* pSession = CoopSessionOfHandle(hSession);
    ASSERT_NE(pSession, nullptr);
    CoopProcessMG(Frame(kCoopManagerReady, 0x31, hSession, {"", "", 1}), pAnn);
    CoopProcessMG(Frame(kCoopManagerText, 0x31, hSession, {"_IHost"}), pAnn);
    SetActorWindowHooks(previous);
    EXPECT_EQ(asked, std::vector<std::string>{"Ann invites you to join \"Game\". Do you accept?"});
    ASSERT_EQ(pSession->m_joinedByName.count("Host"), 1u);
    EXPECT_EQ(CoopWindowListSize(), 1u);
    EXPECT_NE(Trail().find("ClientJoined(Host,TRUE)"), std::string::npos);
    EXPECT_EQ(Frames(*pAnn).back().payload.strFirst, "SetUserState('Host', 4)");
}

}  // namespace
