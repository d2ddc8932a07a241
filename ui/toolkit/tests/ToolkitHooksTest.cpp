/*
 * Exercises the toolkit's ports through their global accessors, checking that calls land in
 * whichever implementation is installed at that moment. Constructing a fake puts it in front of
 * the port and destroying it brings back what was there before, so scopes decide who answers. Each
 * fake keeps its own log, which is compared as a whole, so an extra, lost or reordered call fails
 * the test. The popup menu is driven twice: through a fake that calls the target at once, and
 * through the real host, which delivers the choice by way of the main task queue.
 */
#include <gtest/gtest.h>

#include <optional>

#include "script/sysfuncs/core/ScriptSystemPort.h"
#include "base/testing/ToolkitPortFake.h"
#include "ui/toolkit/ToolkitPortImpl.h"
#include "platform/threads/TaskQueue.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/testing/PopupMenuHostHooksFake.h"
#include "ui/toolkit/testing/MediaHooksFake.h"
#include "ui/toolkit/testing/PopupMenuHooksFake.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"
#include "ui/toolkit/testing/ShellHooksFake.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ToolkitHooksTest, NestedFakesTakeTheCallsAndPutThePreviousSetBack) {
    int32_t x = 5, y = 6;
    // With no fake in place the conversion fails and leaves x and y alone; the later log entries
    // of "5 6" depend on that.
    EXPECT_FALSE(ShellPort()->ClientToScreen(x, y));
    {
        toolkittest::CShellHooksFake outer;
        outer.m_nScreenX = 100;
        {
            // Held in an optional so that the inner fake can be ended explicitly with reset, while
            // the outer one is still alive.
            std::optional<toolkittest::CShellHooksFake> inner{std::in_place};
            inner->m_nAltKeyResult = 1;
            EXPECT_EQ(ShellPort()->HandleAltKey('A', 0x2000), 1);
            EXPECT_TRUE(ShellPort()->ClientToScreen(x, y));
            EXPECT_EQ(x, 5);  // the inner view lies at 0, 0
            EXPECT_EQ(inner->Calls(), (Lines{"HandleAltKey 65 8192", "ClientToScreen 5 6"}));
            inner.reset();
        }
        // The answer is the outer fake's own 0, not the inner one's 1. The 'A' call is absent from
        // the outer log because the inner fake took it without passing it on.
        EXPECT_EQ(ShellPort()->HandleAltKey('B', 0), 0);
        EXPECT_TRUE(ShellPort()->ClientToScreen(x, y));
        EXPECT_EQ(x, 105);  // the point is converted in place
        EXPECT_EQ(y, 6);
        // The fake records the point before adding its offset, so the log holds 5 6 although x has
        // become 105.
        EXPECT_EQ(outer.Calls(), (Lines{"HandleAltKey 66 0", "ClientToScreen 5 6"}));
    }
    EXPECT_FALSE(ShellPort()->ViewExists());
    EXPECT_EQ(ShellPort()->HandleAltKey('C', 0), 0);
}

TEST(ToolkitHooksTest, CallsReachTheFakesWithTheirArgumentsInOrder) {
    toolkittest::CMediaHooksFake media;
    toolkittest::CShellHooksFake shell;
    toolkittest::CSpaceManHooksFake spaces;
    EXPECT_EQ(SoundPort()->PlaySlotSound(5, false, nullptr), 1);
    // Handles show up in the log as numbers in order of creation, door 1 and wind 2. Playing the
    // second and deleting the first shows that the two are not mixed up.
    SoundHandle hDoor = SoundPort()->SoundFXCreateSound("door", 1, 0, 1.0f);
    SoundHandle hWind = SoundPort()->SoundFXCreateSound("wind", 0, 0, 0.5f);
    EXPECT_NE(hDoor, hWind);
    SoundPort()->WavPlay(hWind, nullptr, CVector{1.0f, 2.0f, 3.0f});
    SoundPort()->WavStop(hWind);
    SoundPort()->SoundFXDeleteSound(hDoor);
    SoundPort()->FreeSlotSound(5);
    EXPECT_EQ(media.Calls(), (Lines{"PlaySlotSound 5 0", "SoundFXCreateSound door 1 0 1",
                                    "SoundFXCreateSound wind 0 0 0.5", "WavPlay 2 1 2 3",
                                    "WavStop 2", "SoundFXDeleteSound 1", "FreeSlotSound 5"}));

    ShellPort()->BeforeStyleLoad();
    ShellPort()->SetProjectionFrustum({-1, 1, -2, 2, 10, 500}, 1);
    ShellPort()->FreePaneBackground();
    ShellPort()->OnFunctionKey(12);
    ShellPort()->AfterStyleLoad();
    EXPECT_EQ(shell.Calls(), (Lines{"BeforeStyleLoad", "SetProjectionFrustum -1 1 -2 2 10 500 1",
                                    "FreePaneBackground", "OnFunctionKey 12", "AfterStyleLoad"}));

    // The folder carries its own trailing separator, since the fake simply joins folder, name and
    // extension.
    spaces.m_strFolder = "C:\\Users\\styles\\";
    spaces.m_textures["brick"] = 10;
    EXPECT_EQ(SpacesPort()->MakeItemPath(0, "STANDARD", kItemStyle), "C:\\Users\\styles\\STANDARD.style");
    // -7 is neither of the kinds the fake's table uses, so it shows that an unknown name leaves
    // the output untouched.
    int32_t nType = -7;
    EXPECT_EQ(SpacesPort()->GetTextureType("glass", nType), 0);
    EXPECT_EQ(nType, -7);
    EXPECT_EQ(SpacesPort()->GetTextureType("brick", nType), 1);
    EXPECT_EQ(nType, 10);
    EXPECT_EQ(spaces.Calls(), (Lines{"MakeItemPath 0 STANDARD 11", "GetTextureType glass",
                                     "GetTextureType brick"}));
}

// A menu's target that records the commands it gets.
struct CDoor : CPopupMenuSink {
    int OnMenuCommand(uint32_t nCommand) override {
        m_commands.push_back(nCommand);
        // Differs from the 1 that the menu calls return on success, so a 7 coming out of
        // PopupMenuTrack can only be the target's answer.
        return 7;
    }
    std::vector<uint32_t> m_commands;
};

TEST(ToolkitHooksTest, PopupMenuHandsTheChoiceToItsTarget) {
    CDoor door;
    toolkittest::CPopupMenuHooksFake menus;
    // The choice has to be set before tracking, because the fake delivers it inside
    // PopupMenuTrack.
    menus.m_nChoice = 838;
    ASSERT_EQ(ToolkitPort()->PopupMenuBegin(&door, 3), 1);
    ToolkitPort()->PopupMenuAddItemRes(838, 838, false, true);
    EXPECT_EQ(ToolkitPort()->PopupMenuTrack(40, 50), 7);
    EXPECT_EQ(ToolkitPort()->PopupMenuEndCapture(), 1);
    EXPECT_EQ(door.m_commands, std::vector<uint32_t>{838});
    EXPECT_EQ(menus.Calls(),
              (Lines{"Begin 3", "AddItemRes 838 838 0 1", "Track 40 50", "EndCapture"}));
}

// The display-free toolkit's menus, with a test's presenter.
class CToolkitPortWithPresenter : public basetest::CToolkitPortFake {
public:
    // The four popup calls go to the real port implementation; everything else keeps the fake's
    // behaviour.
    int PopupMenuEndCapture() override { return m_host.PopupMenuEndCapture(); }
    int PopupMenuBegin(CPopupMenuSink* pTarget, int32_t nMode) override {
        return m_host.PopupMenuBegin(pTarget, nMode);
    }
    void PopupMenuAddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey,
                             bool bChecked) override {
        m_host.PopupMenuAddItemRes(nString, nCommand, bGrey, bChecked);
    }
    int PopupMenuTrack(int32_t x, int32_t y) override { return m_host.PopupMenuTrack(x, y); }

private:
    CToolkitPort m_host;
};

TEST(ToolkitHooksTest, PopupMenuHostBehindTheSetRoutesFromTheQueue) {
    CDoor door;
    // Runs whatever is already queued, so that the later RunPending delivers only this test's
    // command.
    platform::MainQueue().RunPending();
    // The display-free toolkit's popup menus go to the host; the presenter joins them.
    auto pToolkit = std::make_shared<CToolkitPortWithPresenter>();
    CScopedPort<IToolkitPort> guard(&InstallToolkitPort, pToolkit);
    // Without a host nothing starts.
    EXPECT_EQ(ToolkitPort()->PopupMenuBegin(&door, 3), 0);
    PopupMenuHostInit();
    sysfunctest::CPopupMenuHostHooksFake presenter;
    presenter.m_choice = 838;
    ASSERT_EQ(ToolkitPort()->PopupMenuBegin(&door, 3), 1);
    ToolkitPort()->PopupMenuAddItemRes(838, 838, false, true);
    // Added items are held back until tracking: the presenter has none here and one after
    // PopupMenuTrack.
    ASSERT_EQ(presenter.m_shown.m_items.size(), 0u);
    // Returns 1 rather than the target's 7, because the command is only queued at this point and
    // the target has not run yet.
    EXPECT_EQ(ToolkitPort()->PopupMenuTrack(40, 50), 1);
    ASSERT_EQ(presenter.m_shown.m_items.size(), 1u);
    EXPECT_TRUE(presenter.m_shown.m_items[0].m_bChecked);
    EXPECT_TRUE(door.m_commands.empty());
    // The target gets 838 here, so door must outlive this call.
    platform::MainQueue().RunPending();
    EXPECT_EQ(door.m_commands, std::vector<uint32_t>{838});
    EXPECT_EQ(ToolkitPort()->PopupMenuEndCapture(), 1);
    EXPECT_EQ(PopupMenuHost()->CurrentMenu(), nullptr);
    PopupMenuHostExit();
    EXPECT_EQ(ToolkitPort()->PopupMenuEndCapture(), 0);
}

TEST(ToolkitHooksTest, ScriptHostGoesToTheRuntimeUntilAFakeRecords) {
    // The real store and run-time text: no store, and an empty text starts nothing.
    CScopedPort<IScriptPort> real(&InstallScriptPort, std::make_shared<CScriptSystemPort>());
    EXPECT_FALSE(ScriptPort()->IsSource(kSourceFunction, 400, nullptr));
    EXPECT_EQ(ScriptPort()->ExecStringOnThread("", 0), 0);

    // Takes over from the real port installed above, so the same IsSource question that was false
    // now turns true.
    toolkittest::CScriptHostHooksFake host;
    host.m_sources = {400};
    host.m_result = CPoly::Bool(false);
    CPoly args[2] = {CPoly::Int(3), CPoly::Int(9)};
    CPoly result;
    // The return value 1 reports the call itself; the script's answer, false, comes back through
    // result.
    EXPECT_EQ(ScriptPort()->CallFunction(77, result, 2, args), 1);
    EXPECT_EQ(result, CPoly::Bool(false));
    EXPECT_TRUE(ScriptPort()->IsSource(kSourceFunction, 400, nullptr));
    EXPECT_FALSE(ScriptPort()->IsSource(1, 400, nullptr));  // another kind
    ScriptPort()->RunFunction(401, result);
    EXPECT_EQ(ScriptPort()->ExecStringOnThread(".Beep()", 7), 1);
    // The log shows kSourceFunction as 2, and leaves out the second argument of
    // ExecStringOnThread.
    EXPECT_EQ(host.Calls(), (Lines{"CallFunction 77 2", "IsSource 2 400", "IsSource 1 400",
                                   "RunFunction 401", "ExecStringOnThread .Beep()"}));
    // Only CallFunction adds an argument list; RunFunction, called later, leaves the count at one.
    ASSERT_EQ(host.m_args.size(), 1u);
    EXPECT_EQ(host.m_args[0], (std::vector<CPoly>{CPoly::Int(3), CPoly::Int(9)}));
}

}  // namespace
