// An actor's speech on the real scene and balloons: line breaks, the tilde, the cut at 512, the
// talk colour, the speaking routine of a compiled soul, the balloon placed through the software
// renderer's own transform and projection, the name label's pixels, the scene's passes over the
// live actors, and the talk windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/ActorWindowHooksFake.h"
#include "actors/world/testing/PartsFixture.h"
#include "base/errors/AppException.h"
#include "base/image/Dib.h"
#include "base/image/TexDraw.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

// Half of each side, 320 and 240, is the middle that the placing tests add their pixel offsets to.
constexpr int32_t kFrameWidth = 640;
constexpr int32_t kFrameHeight = 480;

// The Speaking routine keeps the line it was given under #heard and returns whatever SetAnswer
// last stored under #answer, so a test can change the verdict between lines without loading the
// script again.
constexpr const char* kTalkerScripts =
    "FUNCTION SetAnswer(v)\nDictGlobalPut(#answer, v)\nRETURN 0\n"
    "FUNCTION Heard\nRETURN DictGlobalGet(#heard)\n"
    "CLASS SoulTalker\nx\n"
    "ON SoulTalker Init\nRETURN NIL\n"
    "ON SoulTalker Connect(a)\nRETURN NIL\n"
    "ON SoulTalker Speaking(a, s)\nDictGlobalPut(#heard, s)\nRETURN DictGlobalGet(#answer)\n";

// SetUp builds from the script system up to the actor and TearDown takes it down roughly in
// reverse, because the actor and its balloon use the scene, the balloons and the renderer's
// target.
class ActorSpeech : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        m_env.emplace();
        // The lambda reads the member at each call, so a test switches the view just by assigning
        // m_nViewMode.
        m_env->m_pShell->m_fnViewMode = [this] { return m_nViewMode; };
        ActorsWorldInit();
        ASSERT_TRUE(SceneInit());
        ASSERT_EQ(BalloonInit(), 1);
        m_hFrame = DIBCreate(kFrameWidth, kFrameHeight, 16);
        TheSoftRenderer()->SetTarget(m_hFrame.Lock(), DIBBits(m_hFrame.Lock()), 16);
        m_pActor = NewActorObject();
        // Part 2 exists in this template and part 7 does not; the anchor test relies on both.
        m_pActor->SetTemplate(Symbols.Add("Sized"), actorworldtest::SizedTemplate(3));
        m_pActor->m_atomName = Symbols.Add("Tessa");
        m_pActor->UpdatePartCorners();
        // A report reaches the toolkit's box with a main view, else the report hook.
        m_prevHook = SetAppReportHook([this](const std::string&, const std::string& strText) {
            m_reports.push_back(strText);
        });
    }
    void TearDown() override {
        // The hook's lambda holds this fixture's pointer, so the previous hook goes back before
        // the fixture ends.
        SetAppReportHook(std::move(m_prevHook));
        // ScenePassesOverTheLiveActors makes its own local actor the owner; clearing the pointer
        // here keeps it out of the next test.
        SetOwnerActor(nullptr);
        // The actor may still hold a balloon, so it ends before BalloonExit and SceneExit. After
        // TalkWindowSlots the pointer is already empty and this does nothing.
        m_pActor.reset();
        TheSoftRenderer()->SetTarget(nullptr, nullptr, 16);
        BalloonExit();
        SceneExit();
        ActorsWorldExit();
        m_env.reset();
        CScriptSystemTest::TearDown();
    }
    CActor& A() { return *m_pActor; }
    // Said with redraw; the caller's text afterwards.
    std::string Say(std::string strText, bool bAutoBreak, int32_t nStyle = 1) {
        // The actor edits the string behind the pointer. Taking the parameter by value and
        // returning it afterwards lets a test compare the caller's edited text with the balloon's.
        A().Say(&strText, nStyle, true, bAutoBreak);
        return strText;
    }
    // The placeholder makes a missing balloon fail as a text mismatch instead of a null
    // dereference.
    std::string Shown() { return A().m_pBalloon ? A().m_pBalloon->Text() : "<none>"; }
    // The software renderer's view: no turn, the anchor moved to eye point, a frustum of
    // half-width 1 at distance 1 reaching to 1000.
    void PlaceAnchorAt(const CVector& eye) {
        // The first nine floats are the identity turn and the last three the shift eye - anchor,
        // so the anchor lands exactly on eye. Points in front have negative z, and the tests
        // expect x / -z and y / -z as pixel offsets from the middle: eye (30, -20, -10) gives 3
        // and -2. A failed ASSERT here leaves only this helper, not the calling test.
        CVector anchor;
        ASSERT_TRUE(A().GetBalloonAnchor(anchor.x, anchor.y, anchor.z));
        const float afCamera[12] = {
            1, 0, 0, 0, 1, 0, 0, 0, 1, eye.x - anchor.x, eye.y - anchor.y, eye.z - anchor.z};
        TheSoftRenderer()->SetViewMatrix(afCamera);
        TheSoftRenderer()->SetFrustum(-1, 1, -1, 1, 1, 1000);
    }

    std::vector<std::string> TakeReports() {
        // Both sources are emptied, the hook's reports first and then the environment's, so a call
        // whose result is dropped clears what earlier steps reported.
        std::vector<std::string> reports = std::exchange(m_reports, {});
        for (std::string& strBox : m_env->TakeReports()) reports.push_back(strBox);
        return reports;
    }

    // Optional, so that it is built after the base class's SetUp and destroyed before the base
    // class's TearDown.
    std::optional<scenetest::CSceneEnv> m_env;
    AppReportHook m_prevHook;
    std::vector<std::string> m_reports;
    int32_t m_nViewMode = kViewModeRoom;
    DIBHandle m_hFrame;
    std::shared_ptr<CActor> m_pActor;
};

// ---- the line ----

TEST_F(ActorSpeech, LineBreaksTildeAndCut) {
    // The lengths sit on both sides of the limit: a blank after 44 characters stays, a blank after
    // 45 becomes the line break. The run of 50 has no blank and so is never broken.
    const std::string s44(44, 'x'), s45(45, 'x'), s50(50, 'x');
    struct Case {
        std::string in;
        bool bAutoBreak;
        std::string shown;
    };
    // A bar breaks the line whether or not bAutoBreak is set; blanks do so only when it is set. In
    // the case with two blanks the first turns into the break and restarts the count, so the
    // second stays as a leading space. Only one leading tilde is dropped.
    const Case cases[] = {
        {s50, true, s50},
        {s44 + " " + "tail", true, s44 + " tail"},
        {s45 + " " + "tail", true, s45 + "\ntail"},
        {s45 + " " + "tail", false, s45 + " tail"},
        // Later blanks break too, each counted from the last break.
        {s45 + "  " + s45 + " z", true, s45 + "\n " + s45 + "\nz"},
        {"ab|cd", true, "ab\ncd"},
        {"ab|cd", false, "ab\ncd"},
        // The bar starts the count again: the blank is the 45th after it, then the 46th.
        {"a|" + s44 + " b", true, "a\n" + s44 + " b"},
        {"a|" + s45 + " b", true, "a\n" + s45 + "\nb"},
        {"~hi", true, "hi"},
        {"~~hi", false, "~hi"},
        {std::string(600, 'y'), false, std::string(512, 'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string strAfter = Say(c.in, c.bAutoBreak);
        EXPECT_EQ(Shown(), c.shown);
        // The caller's own text carries the breaks, the tilde and the whole length.
        std::string strExpected = c.shown.size() == 512 ? c.in : c.shown;
        // The tilde is missing only from the balloon: for "~~hi" the balloon shows "~hi" and the
        // caller still has "~~hi".
        if (c.in.front() == '~') strExpected = "~" + c.shown;
        EXPECT_EQ(strAfter, strExpected);
    }
    EXPECT_EQ(LiveBalloonCount(), 1) << "one balloon, made once";
    EXPECT_EQ(A().m_pBalloon->m_pDepthSource, &A());
    EXPECT_GT(A().m_pBalloon->Width(), 0) << "drawn with redraw";
}

TEST_F(ActorSpeech, StyleColourAndTheMessageTimer) {
    A().SetTalkColor(17, false);
    // Drops the calls recorded so far, so the count below covers this one line only.
    m_env->m_pShell->m_rec.TakeCalls();
    Say("shout", false, 2);
    ASSERT_TRUE(A().m_pBalloon);
    EXPECT_EQ(A().m_pBalloon->m_nStyle, 2);
    EXPECT_EQ(A().m_pBalloon->m_nColor, 1);
    const std::vector<std::string> calls = m_env->m_pShell->m_rec.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartMessageTimer"), 1);

    struct Case {
        int32_t nColor;
        int32_t nIndex;
    };
    // The balloon's index is the remainder after dividing by 16, with the sign of the colour: 17
    // gives 1, -17 gives -1, 16 gives 0. The actor itself keeps the full number.
    for (auto [nColor, nIndex] : std::initializer_list<Case>{{17, 1}, {-17, -1}, {16, 0}, {5, 5}}) {
        SCOPED_TRACE(nColor);
        A().SetTalkColor(nColor, true);
        EXPECT_EQ(A().m_nTalkColor, nColor);
        EXPECT_EQ(A().m_pBalloon->m_nColor, nIndex);
    }
    // Without a balloon only the colour is kept; the next line takes it.
    A().DeleteBalloon();
    // -33 is -2 * 16 - 1, so the next balloon gets index -1.
    A().SetTalkColor(-33, true);
    EXPECT_FALSE(A().m_pBalloon);
    Say("again", false);
    EXPECT_EQ(A().m_pBalloon->m_nColor, -1);
}

TEST_F(ActorSpeech, NoTextOrTheBrowserRemovesTheBalloon) {
    Say("hello", false);
    ASSERT_TRUE(A().m_pBalloon);
    // Both flags start at the opposite of the values expected below, so the checks pass only if
    // removing the balloon changes them.
    SceneState().bBalloonRedraw = false;
    SceneState().bBackgroundSaved = true;
    m_nViewMode = kViewModeBrowser;
    EXPECT_EQ(Say("in the browser", false), "in the browser") << "no breaks made";
    EXPECT_FALSE(A().m_pBalloon);
    EXPECT_EQ(LiveBalloonCount(), 0);
    EXPECT_TRUE(SceneState().bBalloonRedraw);
    EXPECT_FALSE(SceneState().bBackgroundSaved) << "redrawn in full";

    m_nViewMode = kViewModeRoom;
    Say("back", false);
    SceneState().bBackgroundSaved = true;
    A().Say(nullptr, 1, false, false);
    EXPECT_FALSE(A().m_pBalloon);
    EXPECT_TRUE(SceneState().bBackgroundSaved) << "without redraw the frame is left alone";
    // The null line above has already removed the balloon, so this checks that an empty line does
    // not make a new one.
    Say("", false);
    EXPECT_FALSE(A().m_pBalloon) << "an empty line shows nothing";
}

TEST_F(ActorSpeech, SpeakingRoutineDecides) {
    Load(kTalkerScripts);
    ASSERT_EQ(A().BindSoul(Symbols.Add("Talker")), 1);
    // Say finds the routine through this slot, which is filled by hand from the bound soul's
    // symbol; the soul therefore has to be bound first.
    A().m_apRoutine[kRoutineSpeaking] = A().ResolveRoutine(CPoly::Symbol(Symbols.Add("Speaking")));
    ASSERT_NE(A().m_apRoutine[kRoutineSpeaking], nullptr);
    ShowInternal = 1;  // the type error's box is answered, not raised
    struct Case {
        CPoly answer;
        bool bShown;
        bool bTypeError;
    };
    // Only a zero answer silences the actor; NIL lets the line through. An integer is reported as
    // a type error but still decides by its value: 0 hides the line, 7 shows it.
    const Case cases[] = {
        {CPoly::Bool(0), false, false}, {CPoly::Nil(), true, false}, {CPoly::Bool(1), true, false},
        {CPoly::Int(0), false, true},   {CPoly::Int(7), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.AsText());
        // Without this a balloon left by the previous case would hide a refusal in this one.
        A().DeleteBalloon();
        Call("SetAnswer", {c.answer});
        // Discards earlier reports, so the count below belongs to this line alone.
        TakeReports();
        Say("line|two", false);
        EXPECT_EQ(A().m_pBalloon != nullptr, c.bShown);
        EXPECT_EQ(Call("Heard"), "line|two") << "the routine hears the line as given";
        const std::vector<std::string> reports = TakeReports();
        ASSERT_EQ(reports.size(), c.bTypeError ? 1u : 0u);
        if (c.bTypeError) {
            EXPECT_NE(reports[0].find("has type INT instead of"), std::string::npos) << reports[0];
        }
    }
    // No text: the routine hears an empty line.
    Call("SetAnswer", {CPoly::Nil()});
    // The stored answer is NIL, which would allow a line, so the balloon is absent because there
    // is no text and not because the routine refused.
    A().Say(nullptr, 1, true, false);
    EXPECT_EQ(Call("Heard"), "");
    EXPECT_FALSE(A().m_pBalloon);
}

// ---- placing and drawing ----

TEST_F(ActorSpeech, AnchorIsTheTopMiddleOfTheBalloonPart) {
    for (int32_t nPart : {-1, 2}) {
        SCOPED_TRACE(nPart);
        A().m_nBalloonPart = nPart;
        CVector anchor;
        ASSERT_TRUE(A().GetBalloonAnchor(anchor.x, anchor.y, anchor.z));
        // GetBalloonAnchor writes the corrected part number back to the actor, so the member is
        // compared as well as the position.
        const int32_t nUsed = std::max(nPart, 0);
        EXPECT_EQ(A().m_nBalloonPart, nUsed) << "-1 becomes part 0";
        CBounds box;
        ASSERT_TRUE(A().GetPartBBox(box, nUsed));
        EXPECT_FLOAT_EQ(anchor.x, (box.min.x + box.max.x) / 2);
        EXPECT_FLOAT_EQ(anchor.y, box.max.y);
        EXPECT_FLOAT_EQ(anchor.z, (box.min.z + box.max.z) / 2);
    }
    A().m_nBalloonPart = 7;
    CVector anchor;
    EXPECT_FALSE(A().GetBalloonAnchor(anchor.x, anchor.y, anchor.z));
}

TEST_F(ActorSpeech, BalloonPlacedThroughTheSoftwareProjection) {
    EXPECT_EQ(A().RenderBalloon(1, 1), 0) << "no balloon";
    Say("Hi there", false);
    struct Case {
        const char* pszWhat;
        CVector eye;
        bool bPlaced;
        int nResult;  // UpdateDisplay's: 0 for a picture wholly off the frame
        int32_t sx, sy;
    };
    // Offsets are limited to 1000 either way, the limit included: 10010 / 10 = 1001 is refused,
    // while -10000 / 10 = -1000 is placed at x = -680 and yields 0 because nothing of it reaches
    // the frame. In the last case 3.6 becomes 4 and 1.4 becomes 1, where cutting off the fraction
    // would give 3.
    const Case cases[] = {
        {"w below 0.001", {0, 0, -0.0005f}, false, 0, 0, 0},
        {"before the near plane", {0, 0, -0.5f}, false, 0, 0, 0},
        {"behind the eye", {0, 0, 10}, false, 0, 0, 0},
        {"1001 to the right", {10010, 0, -10}, false, 0, 0, 0},
        {"1001 down", {0, -10010, -10}, false, 0, 0, 0},
        {"1000 to the left", {-10000, 0, -10}, true, 0, -1000, 0},
        {"right and down", {30, -20, -10}, true, 1, 3, -2},
        {"rounded to the nearest", {36, 14, -10}, true, 1, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // No case can produce this position, so finding it afterwards proves that a refused
        // balloon was not moved.
        A().m_pBalloon->m_x = A().m_pBalloon->m_y = -7777;
        PlaceAnchorAt(c.eye);
        EXPECT_EQ(A().RenderBalloon(1, 1), c.nResult);
        if (c.bPlaced) {
            EXPECT_EQ(A().m_pBalloon->m_x, kFrameWidth / 2 + c.sx);
            EXPECT_EQ(A().m_pBalloon->m_y, kFrameHeight / 2 + c.sy);
        } else {
            EXPECT_EQ(A().m_pBalloon->m_x, -7777) << "not placed";
        }
    }
    // Drawn at its point: the client's rectangle is the picture's, its bottom sy above the middle.
    PlaceAnchorAt({30, -20, -10});
    ASSERT_EQ(A().RenderBalloon(1, 1), 1);
    const SceneClient& client = *TheScene()->Client(A().m_pBalloon->m_nClient);
    // The balloon's y counts up from the bottom of the frame and the client's rectangle down from
    // the top: y is 240 - 2 = 238, so the bottom edge is 480 - 238 = 242.
    EXPECT_EQ(client.bottom, kFrameHeight - (kFrameHeight / 2 - 2));
    // The picture is centred on its point, x = 323, so half its width lies to the left.
    EXPECT_EQ(client.left, kFrameWidth / 2 + 3 - A().m_pBalloon->Width() / 2);
}

TEST_F(ActorSpeech, LabelDrawsTheShadowThenTheNameAtItsCorner) {
    constexpr int32_t kW = 200, kH = 120, kViewX = 7, kViewY = 4;
    auto image = [](std::vector<uint8_t>& bits) {
        return CTexPixels{bits.data(), kW * 2, kW, kH, 16, false};
    };
    CTexDrawState dc;
    dc.Select(BalloonFont(1));
    ASSERT_NE(dc.Font(), nullptr);
    // Both images start with the same fill, so the comparison also catches a pixel drawn where
    // none belongs.
    std::vector<uint8_t> got(size_t(kW) * kH * 2, 0x5A), want = got;

    PlaceAnchorAt({100, 50, -100});  // one pixel right and half a pixel up: (1, 0.5 -> 0)
    TheSoftRenderer()->SetTarget(nullptr, nullptr, 16);
    EXPECT_EQ(A().PaintLabel(dc, image(got), kViewX, kViewY), 0) << "no view to project into";
    // A target of another size than the image shows which one sets the middle: the label uses 40
    // and 30 from this target, not 100 and 60 from the image.
    DIBHandle hSmall = DIBCreate(80, 60, 16);
    TheSoftRenderer()->SetTarget(hSmall.Lock(), DIBBits(hSmall.Lock()), 16);
    ASSERT_EQ(A().PaintLabel(dc, image(got), kViewX, kViewY), 1);

    const CTexTextSize size = TexTextExtent(dc.Font(), "Tessa");
    // The name is centred on x = 40 + 1 + 7 = 48.
    const int32_t nLeft = 40 + 1 + kViewX - size.nWidth / 2;
    // The name's lower edge ends five pixels above the point, so the top is 30 + 4 - 5 = 29 less
    // the text height.
    const int32_t nTop = 30 + kViewY - 0 - size.nHeight - 5;
    dc.SetBkOpaque(false);
    dc.SetTextColor(0x000000);
    // The black shadow lies one pixel right and down and is drawn first, so the white name covers
    // it where they overlap.
    dc.TextOut(image(want), nLeft + 1, nTop + 1, "Tessa");
    dc.SetTextColor(0xFFFFFF);
    dc.TextOut(image(want), nLeft, nTop, "Tessa");
    size_t nDiff = 0, nFirst = 0;
    for (size_t i = 0; i < got.size(); i += 2)
        if (got[i] != want[i] || got[i + 1] != want[i + 1]) {
            // Two bytes make one pixel, so i / 2 is the pixel's index; the message below splits it
            // into column and row by the width.
            if (!nDiff) nFirst = i / 2;
            ++nDiff;
        }
    EXPECT_EQ(nDiff, 0u) << "first at " << nFirst % kW << ", " << nFirst / kW;
    // Two untouched images would also match, so at least one byte must differ from the fill.
    EXPECT_NE(std::count(got.begin(), got.end(), 0x5A), std::ptrdiff_t(got.size()));

    PlaceAnchorAt({0, 0, -0.5f});
    EXPECT_EQ(A().PaintLabel(dc, image(got), kViewX, kViewY), 0) << "the same refusals";
    // hSmall is local to this test, so the renderer goes back to the fixture's frame before that
    // bitmap ends.
    TheSoftRenderer()->SetTarget(m_hFrame.Lock(), DIBBits(m_hFrame.Lock()), 16);
}

// The scene's passes reach the owner only in stage mode, the visitors and servants always.
TEST_F(ActorSpeech, ScenePassesOverTheLiveActors) {
    std::shared_ptr<CActor> pOwner = NewActorObject();
    pOwner->SetTemplate(Symbols.Add("Sized"), actorworldtest::SizedTemplate(3));
    pOwner->UpdatePartCorners();
    SetOwnerActor(pOwner.get());
    // Only this actor joins the live list; the owner is known to the passes through SetOwnerActor
    // alone.
    RegisterLiveActor(m_pActor.get(), EActorHolder::Puppet, 3);
    for (CActor* p : {pOwner.get(), m_pActor.get()}) {
        std::string strLine = "hello";
        p->Say(&strLine, 1, true, false);
    }
    PlaceAnchorAt({0, 0, -100});
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    EXPECT_EQ(pPort->RenderActorBalloons(false, 1, 1), 1) << "the visitor's";
    EXPECT_EQ(pPort->RenderActorBalloons(true, 1, 1), 2) << "in the studio the owner's too";
    // This flag is what the passes treat as stage mode.
    TheScene()->m_bRoomCamera = true;
    EXPECT_EQ(pPort->RenderActorBalloons(false, 1, 1), 2) << "in stage mode the owner's too";

    TheScene()->m_bRoomCamera = false;
    EXPECT_EQ(pPort->DeleteActorBalloons(), 1);
    EXPECT_FALSE(A().m_pBalloon);
    EXPECT_TRUE(pOwner->m_pBalloon) << "not in stage mode";
    TheScene()->m_bRoomCamera = true;
    // The visitor's balloon went in the first pass, so the one counted here is the owner's.
    EXPECT_EQ(pPort->DeleteActorBalloons(), 1);
    EXPECT_FALSE(pOwner->m_pBalloon);
    TheScene()->m_bRoomCamera = false;

    std::string strLine = "again";
    A().Say(&strLine, 1, true, false);
    // The address belongs to a string, so the port has to match it against the actors it knows
    // before using it as one.
    pPort->DeleteActorBalloon(reinterpret_cast<const void*>(&strLine));
    EXPECT_TRUE(A().m_pBalloon) << "not an actor";
    pPort->DeleteActorBalloon(m_pActor.get());
    EXPECT_FALSE(A().m_pBalloon);
    // The list was given a plain pointer, so the actor leaves it before TearDown releases the
    // actor.
    UnregisterLiveActor(m_pActor.get());
}

// ---- talk windows ----

TEST_F(ActorSpeech, TalkWindowSlots) {
    EXPECT_EQ(A().BeginTalk(false), -1) << "no windows installed";
    actorworldtest::CActorWindowHooksFake windows;
    // This refusal comes before any window is made: the recorded calls below begin with the window
    // for slot 0.
    EXPECT_EQ(A().BeginTalk(true), -1);
    EXPECT_EQ(A().BeginTalk(false), 0);
    EXPECT_EQ(A().BeginTalk(false), 1);
    // Ending a talk empties its slot without shrinking the list, so slot 1 keeps its number and
    // the next talk takes slot 0.
    EXPECT_TRUE(A().EndTalk(0));
    EXPECT_FALSE(A().EndTalk(0)) << "already empty";
    EXPECT_EQ(A().BeginTalk(false), 0) << "the first empty slot again";
    EXPECT_FALSE(A().EndTalk(5));
    EXPECT_FALSE(A().EndTalk(-1));
    EXPECT_EQ(windows.m_rec.TakeCalls(),
              (std::vector<std::string>{"CreateTalkWindow Tessa", "SetTalkSlot 1 0",
                                        "CreateTalkWindow Tessa", "SetTalkSlot 2 1",
                                        "CreateTalkWindow Tessa", "SetTalkSlot 3 0"}));
    // Slot 0 now holds the third window made and slot 1 the second.
    EXPECT_EQ(A().m_TalkWnds, (std::vector<void*>{windows.Window(3), windows.Window(2)}));

    windows.m_eNextWindow = actorworldtest::CActorWindowHooksFake::EWindow::Fail;
    EXPECT_EQ(A().BeginTalk(false), -1);
    // An exception from the window hook stops inside BeginTalk, which traces it and returns -1 as
    // for a plain failure; neither adds a slot.
    windows.m_eNextWindow = actorworldtest::CActorWindowHooksFake::EWindow::Throw;
    EXPECT_EQ(A().BeginTalk(false), -1);
    EXPECT_TRUE(m_env->m_trace.Has("throw in CActor::BeginTalk\n"));
    EXPECT_EQ(A().m_TalkWnds.size(), 2u);

    A().DispInfo();
    windows.m_bThrowInfoCard = true;
    A().DispInfo();
    EXPECT_TRUE(m_env->m_trace.Has("C CActor::DispInfo\n"));
    // Both failed attempts were recorded, but no SetTalkSlot follows them. Taking the calls also
    // empties the record for the count below.
    EXPECT_EQ(windows.m_rec.TakeCalls(),
              (std::vector<std::string>{"CreateTalkWindow Tessa", "CreateTalkWindow Tessa",
                                        "OpenInfoCard Tessa", "OpenInfoCard Tessa"}));
    // The actor's end destroys the windows still registered.
    m_pActor.reset();
    // One call for each of the two filled slots. The actor is released here rather than in
    // TearDown because the fake windows are local and must still exist to record them.
    EXPECT_EQ(windows.m_rec.Calls().size(), 2u);
}

}  // namespace
