// The cooperation sessions' functions through the registry that the cooperation layer's start
// fills, over the real sessions with recording windows and recording visitor connections.
#include "net/coop/tests/CoopFixture.h"

#include <string>
#include <vector>

#include "net/coop/CoopSysfuncs.h"
#include "platform/process/HandleTable.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/KeywordAtoms.h"

namespace {

using cooptest::CCoopTest;
using cooptest::CVisSockRecorder;

// Calls the script functions by their registered names, with the same argument array and result
// value a script would use. A session comes back as a pointer value; the tests turn its handle
// into the CCoopServer behind it with CoopSessionOfHandle to check its state, and read what
// visitors received from the frames their recorders kept. Text to a visitor's page is checked only
// after Join, which takes the visitor through invitation, answer and ready report.
class CoopRows : public CCoopTest {
protected:
    // The registered function called as a script calls it.
    CPoly Fn(const char* pszName, std::vector<CPoly> args) {
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        EXPECT_NE(pRecord, nullptr) << pszName;
        // EXPECT_NE above records a failure but doesn't stop the function, so the null check
        // further down is still needed: an unregistered name gives back a default value and the
        // test goes on.
        CPoly result;
        if (pRecord) SimCallSysfunc(*pRecord, result, uint32_t(args.size()), args.data());
        return result;
    }
    static CPoly Text(const char* psz) { return CPoly::String(psz, uint32_t(strlen(psz))); }
    static std::string Answer(const CPoly& value) {
        // The tag is checked first, so that a nil or an integer can't pass for FALSE when its word
        // happens to be 0.
        if (value.Tag() != kPolyBool) return "not BOOL";
        return value.Word() ? "TRUE" : "FALSE";
    }
    CPoly Create(const char* pszId) {
        return Fn("CoopCreateSession",
                  {Text("Board"), CPoly::Int(Space()), CPoly::Nil(), Text(pszId)});
    }
    // The visitor accepts an invitation and its page reports ready with the window handle.
    void Join(CCoopServer& session, const std::shared_ptr<CVisSockRecorder>& pSock,
              const std::string& strName, uint32_t hWindow) {
        // The order matters: the invitation comes before the answer, and the window handle arrives
        // only with the ready frame. The joined visitor is then looked up by that handle, so two
        // visitors of one session need different ones. A failed ASSERT here leaves only Join; the
        // calling test runs on.
        session.Invite(strName);
        CoopProcessMG(Frame(kCoopAnswer, 0, session.Handle(), {"", "", 1}), pSock);
        CoopProcessMG(Frame(kCoopClientReady, hWindow, session.Handle(), {"", "", 1}), pSock);
        ASSERT_NE(session.FindJoined(hWindow), nullptr);
    }
    // The texts a visitor's pages got.
    static std::vector<std::string> PageTexts(const CVisSockRecorder& sock) {
        std::vector<std::string> out;
        // Other frames the visitor got on the way are skipped, so a test can compare the list
        // exactly, order included.
        for (const CCoopFrame& frame : Frames(sock))
            if (frame.nSubCode == kCoopText) out.push_back(frame.payload.strFirst);
        return out;
    }
};

TEST_F(CoopRows, TheNineRowsAndThreeConstantsAreRegistered) {
    for (const char* pszName : {"CoopCreateSession", "CoopFindSession", "CoopCloseSession",
                                "CoopSendCommandMng", "CoopSendCommand", "CoopLockSession",
                                "HtmlDlgCreate", "HtmlDlgClose", "HtmlDlgPutInfo"}) {
        SCOPED_TRACE(pszName);
        EXPECT_NE(SysfuncLookupName(pszName), nullptr);
    }
    struct Case {
        const char* pszName;
        int32_t nValue;
    };
    for (const Case& c : {Case{"HDI_TITLE", 0}, Case{"HDI_URL", 1}, Case{"HDI_RECT", 2}}) {
        SCOPED_TRACE(c.pszName);
        // Starts at -1 because HDI_TITLE is 0: a lookup that left the variable untouched would
        // otherwise pass.
        int32_t nValue = -1;
        EXPECT_TRUE(FixedSymbolValue(FixedSymbols.Find(c.pszName), &nValue));
        EXPECT_EQ(nValue, c.nValue);
    }
}

TEST_F(CoopRows, WithoutTheRightNoSessionIsMade) {
    ASSERT_EQ(ActivateUser(0, "Host", "Hut", 0x0100007Fu, "01", 0x0100007Fu, nullptr), 1);
    EXPECT_TRUE(Create("Chess").IsNil());
    // The count shows that the refusal leaves no session behind, which the nil answer alone would
    // not prove.
    EXPECT_EQ(CoopSessionCount(), 0u);
}

TEST_F(CoopRows, ASessionIsFoundByIdAndGoesOnAfterCoopCloseSession) {
    const CPoly session = Create("Chess");
    ASSERT_EQ(session.Tag(), kPolyPointer);
    EXPECT_EQ(session.PtrClass(), CoopSessionClass());
    CCoopServer* pSession = CoopSessionOfHandle(session.PtrValue());
    ASSERT_NE(pSession, nullptr);
    // The identifier is found whatever its case: "cHESS" answers the very value that creating
    // "Chess" gave.
    EXPECT_EQ(Fn("CoopFindSession", {Text("cHESS")}), session);
    EXPECT_TRUE(Fn("CoopFindSession", {Text("Go")}).IsNil());

    EXPECT_EQ(Answer(Fn("CoopCloseSession", {session})), "TRUE");
    // The handle still leads to the same object after the close, and the manager still takes text
    // below.
    EXPECT_EQ(CoopSessionOfHandle(session.PtrValue()), pSession);
    CoopWindowOnCommand(pSession->m_pManager->m_nHandle, "_R");
    EXPECT_EQ(Answer(Fn("CoopSendCommandMng", {session, Text("show()")})), "TRUE");
    EXPECT_EQ(ManagerTexts(*pSession).back(), "show()");
    // A nil text is refused even though the session is live, so FALSE doesn't always mean an
    // unknown session.
    EXPECT_EQ(Answer(Fn("CoopSendCommandMng", {session, CPoly::Nil()})), "FALSE");
}

// A visitor's connection as the manager: the session opens the manager window on the visitor; a
// connection that names no visitor makes no session.
TEST_F(CoopRows, AVisitorsConnectionManagesTheSession) {
    std::shared_ptr<CVisSockRecorder> pAnn = Visit("Ann", cooptest::kAddrAnn);
    const CPoly ann = NewPointer(kAtomVissock, pAnn);
    ASSERT_EQ(ann.Tag(), kPolyPointer);
    const CPoly session =
        Fn("CoopCreateSession", {Text("Board"), CPoly::Int(Space()), ann, Text("Remote")});
    ASSERT_EQ(session.Tag(), kPolyPointer);
    std::vector<CCoopFrame> frames = Frames(*pAnn);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].nSubCode, kCoopOpenManager);
    // The visitor learns the session's handle from nA and gets the first argument of
    // CoopCreateSession as the text.
    EXPECT_EQ(frames[0].nA, session.PtrValue());
    EXPECT_EQ(frames[0].payload.strFirst, "Board");

    // Freeing the handle leaves the tag and class of ann as they were, but the number no longer
    // names a connection. The recorder itself lives on through pAnn, so its frames can still be
    // counted: no second open request was sent.
    platform::HandleTable().Free(ann.PtrValue());
    EXPECT_TRUE(Fn("CoopCreateSession", {Text("Board"), CPoly::Int(Space()), ann}).IsNil());
    EXPECT_EQ(CoopSessionCount(), 1u);
    EXPECT_EQ(Frames(*pAnn).size(), 1u);
}

TEST_F(CoopRows, TheLockAnswersItsOldValue) {
    const CPoly session = Create("Chess");
    CCoopServer* pSession = CoopSessionOfHandle(session.PtrValue());
    ASSERT_NE(pSession, nullptr);
    // Without a second argument the call only asks. Nil does the same further down, while a BOOL
    // sets the lock; the answer is the value from before the call, so setting a free lock says
    // FALSE and clearing a held one says TRUE.
    EXPECT_EQ(Answer(Fn("CoopLockSession", {session})), "FALSE");
    EXPECT_FALSE(pSession->m_bLocked);
    EXPECT_EQ(Answer(Fn("CoopLockSession", {session, CPoly::Bool(1)})), "FALSE");
    EXPECT_TRUE(pSession->m_bLocked);
    EXPECT_EQ(Answer(Fn("CoopLockSession", {session, CPoly::Nil()})), "TRUE");
    EXPECT_TRUE(pSession->m_bLocked);
    EXPECT_EQ(Answer(Fn("CoopLockSession", {session, CPoly::Bool(0)})), "TRUE");
    EXPECT_FALSE(pSession->m_bLocked);
}

TEST_F(CoopRows, CommandsReachAllClientsOneClientOrAllButOne) {
    std::shared_ptr<CVisSockRecorder> pAnn = Visit("Ann", cooptest::kAddrAnn);
    std::shared_ptr<CVisSockRecorder> pBob = Visit("Bob", cooptest::kAddrBob);
    const CPoly session = Create("Chess");
    CCoopServer* pSession = CoopSessionOfHandle(session.PtrValue());
    ASSERT_NE(pSession, nullptr);
    CoopWindowOnCommand(pSession->m_pManager->m_nHandle, "_R");
    Join(*pSession, pAnn, "Ann", 0x777);
    Join(*pSession, pBob, "Bob", 0x888);

    EXPECT_EQ(Answer(Fn("CoopSendCommand", {session, Text("all()")})), "TRUE");
    // With the exclude flag the named client is left out, so x() reaches Ann alone; "BOB" finds
    // Bob whatever the case.
    EXPECT_EQ(Answer(Fn("CoopSendCommand", {session, Text("x()"), Text("BOB"), CPoly::Bool(1)})),
              "TRUE");
    EXPECT_EQ(Answer(Fn("CoopSendCommand", {session, Text("ann()"), Text("Ann")})), "TRUE");
    // fExclude FALSE: the text goes to that client only.
    EXPECT_EQ(Answer(Fn("CoopSendCommand", {session, Text("bob()"), Text("Bob"), CPoly::Bool(0)})),
              "TRUE");
    EXPECT_EQ(Answer(Fn("CoopSendCommand", {session, Text("y()"), Text("Carl")})), "FALSE");
    EXPECT_EQ(Answer(Fn("CoopSendCommand", {session, CPoly::Nil()})), "FALSE");
    // The exact lists also prove what did not arrive: y() for the unknown Carl is in neither.
    EXPECT_EQ(PageTexts(*pAnn), (std::vector<std::string>{"all()", "x()", "ann()"}));
    EXPECT_EQ(PageTexts(*pBob), (std::vector<std::string>{"all()", "bob()"}));
}

TEST_F(CoopRows, AStaleOrForeignSessionValueNamesNoSession) {
    const CPoly session = Create("Chess");
    ASSERT_EQ(session.Tag(), kPolyPointer);
    // The same handle number under another class. After the reset, the old value and this one must
    // both be answered with FALSE by each function that takes a session.
    const CPoly foreign = CPoly::Pointer(session.PtrValue(), Symbols.Add("HtmlDlg"));
    CoopSessionsReset();
    for (const CPoly& value : {session, foreign}) {
        EXPECT_EQ(Answer(Fn("CoopCloseSession", {value})), "FALSE");
        EXPECT_EQ(Answer(Fn("CoopSendCommandMng", {value, Text("x()")})), "FALSE");
        EXPECT_EQ(Answer(Fn("CoopSendCommand", {value, Text("x()")})), "FALSE");
        EXPECT_EQ(Answer(Fn("CoopLockSession", {value, CPoly::Bool(1)})), "FALSE");
    }
    // The reset also removes the identifier, not just the handle.
    EXPECT_TRUE(Fn("CoopFindSession", {Text("Chess")}).IsNil());
}

}  // namespace
