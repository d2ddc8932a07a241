// The view's keys: the key-down table on the real own actor in a real room, the follow camera's
// keys, Esc, characters, Alt shortcuts and function-key hooks, the self-action table and F2.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "actors/world/ActorGraphics.h"
#include "app/view/ViewMove.h"
#include "app/view/tests/ViewRoom.h"
#include "base/settings/Registry.h"
#include "platform/storage/RegistryStore.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "rooms/Room.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kVkF2 = kVkFirstFunction + 1;
constexpr uint32_t kVkF5 = kVkFirstFunction + 4;

// Actions are written as text into one list, so a test can compare both what was done and in which
// order. Questions such as SceneInactive or ChatEntryOpen are answered from the public fields and
// leave no record, which keeps them out of the expected lists.
class CKeyServicesFake : public IViewKeyServices {
public:
    bool SceneInactive() override { return bInactive; }
    void RunInactiveWarning() override { Rec("InactiveWarning"); }
    void CloseMediaAudio() override { Rec("CloseMediaAudio"); }
    void RunEscHook() override { Rec("EscHook"); }
    bool ChatEntryOpen() override { return bChatOpen; }
    void PostToChatEntry(bool bChar, uint32_t n) override {
        Rec(std::string(bChar ? "ChatChar " : "ChatKey ") + std::to_string(n));
    }
    void PostCommand(uint32_t n) override { Rec("PostCommand " + std::to_string(n)); }
    void ChatSayText(const std::string& s) override { Rec("ChatSayText [" + s + "]"); }
    void BeginChatEntry(uint32_t n) override { Rec("BeginChatEntry " + std::to_string(n)); }
    // The name and the arguments are recorded before the lookup, so a call shows up even when no
    // such routine is set: it then yields nullopt. Function key 5 with modifiers 12 reads "Call
    // __FKeyHook 5 12".
    std::optional<CPoly> CallRoutine(const char* pszName,
                                     const std::vector<int32_t>& args) override {
        std::string s = std::string("Call ") + pszName;
        for (int32_t n : args) s += " " + std::to_string(n);
        Rec(s);
        auto it = routines.find(pszName);
        if (it == routines.end()) return std::nullopt;
        return it->second;
    }
    void ReportHookType(CPoly& result) override {
        Rec("TypeError " + std::to_string(result.Tag()));
    }
    void RunSelfAction(uint32_t nAtom) override {
        Rec(std::string("SelfAction ") + Symbols.Text(nAtom));
    }
    void ApplyExpression(int32_t n) override { Rec("Expression " + std::to_string(n)); }
    int32_t ExpressionCount() override { return nExpressions; }
    bool Visiting() override { return bVisiting; }
    std::optional<std::string> SelectedFile() override { return selected; }
    // The arguments are kept as separate strings, apart from the text record, so a test can see
    // exactly where one argument ends and the next begins.
    uint32_t StartProgram(const std::vector<std::string>& args) override {
        started.push_back(args);
        return 0;
    }
    bool ShowInFileManager(const std::string& s) override {
        Rec("ShowInFileManager " + s);
        return true;
    }

    void Rec(std::string s) { calls.push_back(std::move(s)); }
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    bool bInactive = false, bChatOpen = false, bVisiting = false;
    // With three expressions, Alt+3 is the last digit that selects one and Alt+4 is already beyond
    // them.
    int32_t nExpressions = 3;
    std::map<std::string, CPoly> routines;
    std::optional<std::string> selected;
    std::vector<std::vector<std::string>> started;
    std::vector<std::string> calls;
};

using Lines = std::vector<std::string>;

// Every test begins with the owner at (330, 0, 200) and heading 0, the point from which the
// expected walk targets are counted. Key services are connected to the view before the first key
// is pressed.
class ViewKeysTest : public viewtest::CViewRoomTest {
protected:
    ViewKeysTest() {
        m_view.SetKeyServices(&m_keys);
        Stand({330, 0, 200}, 0);
    }
    // Scene, follow camera and follow settings are reached through free functions and are shared
    // between tests, so whatever a camera test changed is put back here.
    ~ViewKeysTest() override {
        Scene().m_bRoomCamera = false;
        FollowCamera() = {};
        FollowSettings() = {};
    }
    void Press(uint32_t nKey) { m_view.OnKeyDown(nKey, 1, 0); }
    // Both values are needed for the follow camera's keys to act: with camera kind 3 the page keys
    // zoom and Insert does nothing to the angle.
    void StageFollow() {
        Scene().m_bRoomCamera = true;
        Scene().m_nCameraKind = 2;
    }
    CKeyServicesFake m_keys;
};

// At heading 0 the owner faces along positive z. Up sets a target 20 ahead and Down one 8 behind,
// while Home and End step 3 to either side along x.
TEST_F(ViewKeysTest, MovementKeysWalkTheOwner) {
    struct Case {
        uint32_t nKey;
        float dx, dz;
    };
    for (const Case& c : {Case{kVkUp, 0, 20}, Case{kVkDown, 0, -8}, Case{kVkHome, 3, 0},
                          Case{kVkEnd, -3, 0}}) {
        SCOPED_TRACE(c.nKey);
        // The owner is put back for each key, as the press before has left a target behind.
        Stand({330, 0, 200}, 0);
        Press(c.nKey);
        EXPECT_NEAR(m_pOwner->m_vTarget.x, 330 + c.dx, 0.01f);
        EXPECT_NEAR(m_pOwner->m_vTarget.z, 200 + c.dz, 0.01f);
    }
    // Turning changes only the heading target. Starting from 1.0, the expected values are plain
    // sums with no wrap round the full circle.
    Stand({330, 0, 200}, 1.0f);
    Press(kVkLeft);
    EXPECT_NEAR(m_pOwner->m_fHeadingTarget, 1.0f - kViewTurnStep, 0.005f);
    Stand({330, 0, 200}, 1.0f);
    Press(kVkRight);
    EXPECT_NEAR(m_pOwner->m_fHeadingTarget, 1.0f + kViewTurnStep, 0.005f);
}

TEST_F(ViewKeysTest, BackspaceWalksToTheOwnPositionTheOtherWay) {
    Stand({330, 0, 200}, 1.0f);
    Press(kVkBack);
    // Half a turn from 1.0 gives about 4.14. The walk target remains at kNoTarget, so the key
    // turns the owner without sending it anywhere.
    EXPECT_NEAR(m_pOwner->m_fHeadingTarget, 1.0f + kPi, 0.005f);
    EXPECT_EQ(m_pOwner->m_vTarget.x, kNoTarget) << "turning on the spot";
}

TEST_F(ViewKeysTest, ShiftRunsUntilReleased) {
    Press(kVkShift);
    EXPECT_TRUE(m_view.m_bShift);
    Press(kVkUp);
    // Running sets the target 60 ahead, from 200 to 260, which is three times the 20 of a walking
    // step.
    EXPECT_NEAR(m_pOwner->m_vTarget.z, 260, 0.01f);
    EXPECT_EQ(m_pOwner->m_bFast, 1);
    m_view.OnKeyUp(kVkShift, 1, 0);
    EXPECT_FALSE(m_view.m_bShift);
}

// In an inactive scene key-down does nothing and a character is swallowed with true, both
// silently. Comparing the whole record also proves that F5 called no routine.
TEST_F(ViewKeysTest, NothingWhileTheSceneIsInactiveOrWithoutARoom) {
    m_keys.bInactive = true;
    Press(kVkShift);
    Press(kVkUp);
    Press(kVkF5);
    EXPECT_FALSE(m_view.m_bShift);
    EXPECT_EQ(m_pOwner->m_vTarget.x, kNoTarget);
    EXPECT_TRUE(m_view.OnChar('a', 1, 0));
    m_view.OnKeyUp(kVkShift, 1, 0);
    EXPECT_EQ(m_keys.Take(), Lines{"InactiveWarning"}) << "key-up warns";
    m_keys.bInactive = false;
    // The scene is active again here, so the missing room alone has to stop the movement keys.
    m_services.bRoom = false;
    for (uint32_t nKey : {kVkUp, kVkDown, kVkLeft, kVkRight, kVkHome, kVkEnd, kVkBack})
        Press(nKey);
    EXPECT_EQ(m_pOwner->m_vTarget.x, kNoTarget);
    EXPECT_EQ(m_pOwner->m_fHeadingTarget, kNoTarget);
}

// Page keys move the distance in steps of 5 and then hold it within its bounds: 108 + 5 is cut to
// 110, 50 - 5 gives 45, and 30 stays at the lower bound of 30.
TEST_F(ViewKeysTest, TheFollowCameraKeysKeepTheirBounds) {
    StageFollow();
    FollowSettings().fLowerBound = 30.0f;
    FollowCamera().fDistance = 108.0f;
    Press(kVkPrior);
    EXPECT_EQ(FollowCamera().fDistance, 110.0f) << "at most 110";
    Press(kVkPrior);
    EXPECT_EQ(FollowCamera().fDistance, 110.0f);
    FollowCamera().fDistance = 30.0f;
    Press(kVkNext);
    EXPECT_EQ(FollowCamera().fDistance, 30.0f) << "at least the lower bound";
    FollowCamera().fDistance = 50.0f;
    Press(kVkNext);
    EXPECT_EQ(FollowCamera().fDistance, 45.0f);
    FollowCamera().fAngle = 0.05f;
    Press(kVkInsert);
    // One step is 2 * pi / 48, about 0.1309. Going below zero adds a full turn, so 0.05 - 0.1309
    // becomes about 6.2023.
    EXPECT_NEAR(FollowCamera().fAngle, 0.05f - 0.1308997f + 2 * kPi, 1e-5f);
    // The step back passes the full turn and wraps again: 6.2023 + 0.1309 - 6.2832 returns to
    // 0.05.
    Press(kVkDelete);
    EXPECT_NEAR(FollowCamera().fAngle, 0.05f, 1e-5f);
    EXPECT_TRUE(FollowCamera().bPlaced) << "the camera is placed anew";
    EXPECT_EQ(m_services.scene[4], 10.0) << "no zoom in stage type 2";
}

TEST_F(ViewKeysTest, PageKeysZoomOutsideTheFollowCamera) {
    Scene().m_bRoomCamera = true;
    Scene().m_nCameraKind = 3;
    // The fifth frustum value is the near distance, and each press moves it by 0.5: Page Down
    // takes it from 10 to 10.5, then two presses of Page Up bring it to 9.5.
    Press(kVkNext);
    EXPECT_EQ(m_services.scene[4], 10.5) << "Page Down zooms in";
    Press(kVkPrior);
    Press(kVkPrior);
    EXPECT_EQ(m_services.scene[4], 9.5);
    FollowCamera().fAngle = 1.0f;
    Press(kVkInsert);
    EXPECT_EQ(FollowCamera().fAngle, 1.0f) << "Insert only turns the follow camera";
}

TEST_F(ViewKeysTest, EscStopsTheOwnerWhereItStands) {
    // A walk has to be under way first, or the checks after Esc would hold without the key doing
    // anything.
    Press(kVkUp);
    ASSERT_NE(m_pOwner->m_vTarget.x, kNoTarget);
    Press(kVkEscape);
    // The full list is compared, so the order counts: audio is closed first, then the hook runs,
    // and the command is posted last.
    EXPECT_EQ(m_keys.Take(), (Lines{"CloseMediaAudio", "EscHook", "PostCommand 32768"}));
    EXPECT_NEAR(m_pOwner->m_vPos.x, 330, 0.01f);
    EXPECT_NEAR(m_pOwner->m_vPos.z, 200, 0.01f);
    EXPECT_EQ(m_pOwner->m_fHeadingTarget, kNoTarget);
}

// An open entry receives Esc as key 27 in place of the posted command, though audio and hook still
// come first. Enter arrives there as character 13 instead of saying the line.
TEST_F(ViewKeysTest, EscAndCharactersGoToAnOpenChatEntry) {
    m_keys.bChatOpen = true;
    Press(kVkEscape);
    EXPECT_TRUE(m_view.OnChar('x', 1, 0));
    EXPECT_TRUE(m_view.OnChar('\r', 1, 0));
    EXPECT_EQ(m_keys.Take(),
              (Lines{"CloseMediaAudio", "EscHook", "ChatKey 27", "ChatChar 120", "ChatChar 13"}));
}

// With the entry closed, Enter says the line and 'h' opens the entry with its own code, 104. Tab
// and backspace return false and leave no call.
TEST_F(ViewKeysTest, EnterSaysTheLineAndAPrintableCharacterOpensTheEntry) {
    EXPECT_TRUE(m_view.OnChar('\r', 1, 0));
    EXPECT_TRUE(m_view.OnChar('h', 1, 0));
    EXPECT_FALSE(m_view.OnChar('\t', 1, 0)) << "default handling";
    EXPECT_FALSE(m_view.OnChar(8, 1, 0));
    EXPECT_EQ(m_keys.Take(), (Lines{"ChatSayText []", "BeginChatEntry 104"}));
}

TEST_F(ViewKeysTest, AltShortcuts) {
    // An action takes two entries: the name under the user's key gives the letter, here A from
    // "Am", and the product-wide value of the same name gives the action. Both must exist before
    // LoadSelfActionAccel reads them into the table.
    RegPutStringKey(RegBasePath() + "\\" + kSelfActionAccelKey, "Am", "");
    RegPutProductString(kSelfActionAccelKey, "Am", "AS_Wave");
    m_view.LoadSelfActionAccel();
    struct Case {
        const char* name;
        uint32_t nKey;
        uint32_t nFlags;
        // An empty hook means that the routine is not set. The attempt is still recorded, which is
        // why the call appears in those cases too.
        std::optional<CPoly> hook;
        int nHandled;
        Lines calls;
    };
    // The hook is asked first, but only with the Alt context flag, and TRUE ends the matter. FALSE
    // or a missing routine passes the key on to the letter table or the expressions. An INT answer
    // is reported as a wrong type and Alt+C stays unhandled.
    const Case cases[] = {
        {"the hook handles", 'C', kKeyAltContext, CPoly::Bool(true), 1, {"Call __AccelHook 67"}},
        {"a letter with an atom", 'A', kKeyAltContext, std::nullopt, 1,
         {"Call __AccelHook 65", "SelfAction AS_Wave"}},
        {"FALSE goes on to the letter", 'A', kKeyAltContext, CPoly::Bool(false), 1,
         {"Call __AccelHook 65", "SelfAction AS_Wave"}},
        {"without the Alt context no hook", 'A', 0, CPoly::Bool(true), 1, {"SelfAction AS_Wave"}},
        {"Alt+C without atom or hook", 'C', kKeyAltContext, std::nullopt, 0,
         {"Call __AccelHook 67"}},
        {"a digit within the expressions", '3', kKeyAltContext, std::nullopt, 1,
         {"Call __AccelHook 51", "Expression 3"}},
        {"a digit beyond them", '4', kKeyAltContext, std::nullopt, 0, {"Call __AccelHook 52"}},
        {"an INT answer", 'C', kKeyAltContext, CPoly::Int(1), 0,
         {"Call __AccelHook 67", "TypeError " + std::to_string(kPolyInt)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, the hook of an earlier case would also answer in a case that expects
        // none.
        m_keys.routines.clear();
        if (c.hook) m_keys.routines["__AccelHook"] = *c.hook;
        EXPECT_EQ(m_view.HandleAltKey(c.nKey, c.nFlags), c.nHandled);
        EXPECT_EQ(m_keys.Take(), c.calls);
    }
}

// The hook is ready to handle the key from the start, so the first refusal can only come from the
// setting. Switching it on takes effect at once, without a new view or a reload.
TEST_F(ViewKeysTest, AltShortcutsNeedTheSetting) {
    m_keys.routines["__AccelHook"] = CPoly::Bool(true);
    EXPECT_FALSE(m_view.PreTranslateMessage(true, 'C', kKeyAltContext));
    RegPutString("Settings", "AltShortcuts", "1");
    EXPECT_FALSE(m_view.PreTranslateMessage(false, 'C', kKeyAltContext)) << "only system keys";
    EXPECT_TRUE(m_view.PreTranslateMessage(true, 'C', kKeyAltContext));
}

// The hook gets the key's number and one value for the modifiers, 12 for Shift with Ctrl and 0 for
// neither. Only a TRUE answer counts as handled: an INT is reported and gives 0, as does a missing
// routine.
TEST_F(ViewKeysTest, FunctionKeyHookGetsTheKeyAndTheModifiers) {
    m_keys.routines["__FKeyHook"] = CPoly::Bool(true);
    m_view.m_bShift = true;
    m_bCtrl = true;
    EXPECT_EQ(m_view.OnFunctionKey(5), 1);
    m_view.m_bShift = false;
    m_bCtrl = false;
    m_keys.routines["__FKeyHook"] = CPoly::Int(2);
    EXPECT_EQ(m_view.OnFunctionKey(1), 0);
    m_keys.routines.clear();
    EXPECT_EQ(m_view.OnFunctionKey(12), 0);
    EXPECT_EQ(m_keys.Take(), (Lines{"Call __FKeyHook 5 12", "Call __FKeyHook 1 0",
                                    "TypeError " + std::to_string(kPolyInt),
                                    "Call __FKeyHook 12 0"}));
}

TEST_F(ViewKeysTest, F5RunsTheSteadyCamRoutine) {
    Press(kVkF5);
    EXPECT_EQ(m_keys.Take(), Lines{"Call Fairy_SteadyCam"});
}

TEST_F(ViewKeysTest, SelfActionTableFromTheSettings) {
    // The user's own key lists the letters; the product-wide section names the actions.
    SetUserProfile(true, "ann");
    // The base path depends on the user profile, so it is set again after each change of profile.
    // The key below must be created under the new path for the view to find it.
    RegSetBasePath();
    platform::CRegKey key;
    ASSERT_EQ(key.Create(platform::ERegRoot::CurrentUser,
                         RegBasePath() + "\\" + kSelfActionAccelKey, kRegKeyClass),
              platform::ERROR_SUCCESS);
    // Neither "1x", which begins with no letter, nor this name of 600 characters may fill a slot,
    // so the table stays 0 from C onwards.
    const std::string strLong(600, 'C');
    for (const char* pszName : {"a", "Blink", "1x", strLong.c_str()})
        ASSERT_EQ(key.SetValue(pszName, platform::REG_SZ, "x"), platform::ERROR_SUCCESS);
    RegPutProductString(kSelfActionAccelKey, "a", "AS_Sit");
    m_view.LoadSelfActionAccel();
    SetUserProfile(false, "");
    RegSetBasePath();
    const auto& table = m_view.SelfActions();
    EXPECT_STREQ(Symbols.Text(table[0]), "AS_Sit");
    EXPECT_STREQ(Symbols.Text(table[1]), "AS_Neutral") << "no product value";
    for (size_t i = 2; i < table.size(); ++i) EXPECT_EQ(table[i], 0) << char('A' + i);
    // The first character picks the slot, in either case: 'a' is 0, 'B' is 1 and 'z' is 25.
    // Anything else, or no character at all, gives -1.
    EXPECT_EQ(SelfActionSlot("zebra"), 25);
    EXPECT_EQ(SelfActionSlot("_a"), -1);
    EXPECT_EQ(SelfActionSlot(""), -1);
}

TEST_F(ViewKeysTest, F2HandsThePathAsOneArgument) {
    m_keys.selected = "C:\\My Things\\a file;rm -rf.txt";
    // The template is split into arguments before the path goes in. Spaces and the semicolon in
    // the path therefore start no new argument, whether %s stands alone or inside "--at=%s".
    RegPutString("Settings", "F2String", "viewer --select \"%s\" --at=%s");
    Press(kVkF2);
    ASSERT_EQ(m_keys.started.size(), 1u);
    EXPECT_EQ(m_keys.started[0],
              (std::vector<std::string>{"viewer", "--select", "C:\\My Things\\a file;rm -rf.txt",
                                        "--at=C:\\My Things\\a file;rm -rf.txt"}));
    RegPutString("Settings", "F2String", "");
    Press(kVkF2);
    EXPECT_EQ(m_keys.Take(), Lines{"ShowInFileManager C:\\My Things\\a file;rm -rf.txt"})
        << "by default the file manager shows it";
    // Visiting and having no selection are tried one at a time, and either is enough to make F2 do
    // nothing. The count of one started program still comes from the first press.
    m_keys.bVisiting = true;
    Press(kVkF2);
    m_keys.bVisiting = false;
    m_keys.selected.reset();
    Press(kVkF2);
    EXPECT_EQ(m_keys.started.size(), 1u);
    EXPECT_TRUE(m_keys.Take().empty());
    // Each %s is replaced by plain text, so two in a row give "p qp q" as one argument, and other
    // percent signs are passed on as they are.
    EXPECT_EQ(F2Command("x %s%s", "p q"), (std::vector<std::string>{"x", "p qp q"}));
    EXPECT_EQ(F2Command("x %d %n", "p"), (std::vector<std::string>{"x", "%d", "%n"}))
        << "no format";
}

TEST_F(ViewKeysTest, F7StepsThroughTheRoomCameras) {
    CRoom& room = *Scene().Room();
    room.m_pCameras.clear();
    for (float x : {100.0f, 200.0f, 300.0f}) {
        SceneView view;
        view.m_vEye = {x, 120, 390};
        view.m_vTarget = {x, 120, 0};
        view.m_vUp = {x, 121, 0};
        view.m_dLeft = -0.08, view.m_dRight = 0.08, view.m_dBottom = -0.06, view.m_dTop = 0.06;
        view.m_dNear = 10, view.m_dFar = 25000;
        room.m_pCameras.push_back(view);
    }
    // The room keeps its camera count apart from the list, so the two have to be changed together,
    // here and when the test clears up.
    room.m_nCameras = 3;
    Scene().m_bRoomCamera = true;
    Scene().m_nCameraKind = kStageRoomCamera;
    Scene().SetCamera(0, true, false);
    ASSERT_EQ(Scene().m_nCurCamera, 0);
    SceneState().dCamMove = 0.0;
    struct Case {
        bool bCtrl, bShift;
        int32_t nNext;
    };
    // From camera 0, Ctrl steps back and wraps to 2, and a plain press goes forward and wraps to
    // 0. Shift leaves the direction alone: without Ctrl it goes on to 1, with Ctrl back to 0.
    for (const Case& c : {Case{true, false, 2}, Case{false, false, 0}, Case{false, true, 1},
                          Case{true, true, 0}, Case{true, false, 2}}) {
        m_bCtrl = c.bCtrl;
        m_view.m_bShift = c.bShift;
        Press(kVkFirstFunction + 6);
        EXPECT_EQ(Scene().m_nCurCamera, c.nNext) << "Ctrl " << c.bCtrl << " Shift " << c.bShift;
    }
    EXPECT_EQ(SceneState().dCamMove, 0.0) << "the smooth-move value is back";
    room.m_nCameras = 0;
    room.m_pCameras.clear();
}

}  // namespace
