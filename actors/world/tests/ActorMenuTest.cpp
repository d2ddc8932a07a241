// An actor's context menu built on the real popup-menu host and answered through it, and the
// commands: mute, the community page with settings of a registry of the test's own, the
// windows, and sending a visitor away. The windows, the shell, the peer link, the spaces and the
// menu's presenter are recording fakes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/world/ActionLists.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorMenu.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/testing/ActorWindowHooksFake.h"
#include "actors/world/testing/PartsFixture.h"
#include "base/errors/AppException.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/PRGroup.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"

namespace {

using Lines = std::vector<std::string>;

// The owner's interaction hook records what it was asked and refuses, so that nothing is run
// or announced.
constexpr const char* kInteractScripts =
    "FUNCTION Interacting(sym, target)\n"
    "DictGlobalPut(#asked, DictGlobalGet(#asked) + SymbolAsString(sym) + \";\")\n"
    "DictGlobalPut(#target, target)\nRETURN FALSE\n"
    "FUNCTION Asked\nRETURN DictGlobalGet(#asked)\n"
    "FUNCTION Target\nRETURN DictGlobalGet(#target)\n"
    "FUNCTION Forget\nDictGlobalPut(#asked, \"\")\nRETURN 0\n";

// The clicker soul's scripts steer the right-click routine from the test. SetAnswer stores the
// value that RButtonDown will return, and the routine records the point before it answers, so a
// refused click can be checked too. ClickedAt packs both coordinates into one number, x * 1000 +
// y, which keeps them apart as long as y stays below 1000.
constexpr const char* kClickerScripts =
    "FUNCTION SetAnswer(v)\nDictGlobalPut(#answer, v)\nRETURN 0\n"
    "FUNCTION ClickedAt\nRETURN DictGlobalGet(#cx) * 1000 + DictGlobalGet(#cy)\n"
    "CLASS SoulClicker\nx\n"
    "ON SoulClicker Init\nRETURN NIL\n"
    "ON SoulClicker Connect(a)\nRETURN NIL\n"
    "ON SoulClicker RButtonDown(a, x, y)\nDictGlobalPut(#cx, x)\nDictGlobalPut(#cy, y)\n"
    "RETURN DictGlobalGet(#answer)\n";

// One line per item: the command and text, then "grey" and "checked"; "-" for a separator; a
// submenu's items follow its line, indented.
void Describe(const CPopupMenuModel& model, Lines& lines, const std::string& strIndent = "") {
    for (const CPopupMenuItem& item : model.m_items) {
        if (item.m_bSeparator) {
            lines.push_back(strIndent + "-");
            continue;
        }
        std::string strLine = strIndent;
        // A submenu's line has no command number, because it leads to further items; it starts
        // with the text, as in "More actions", and the recursion below adds two spaces for each
        // level.
        if (!item.m_pSubMenu) strLine += std::to_string(item.m_nCommand) + " ";
        strLine += item.m_strText;
        if (item.m_bGrey) strLine += " grey";
        if (item.m_bChecked) strLine += " checked";
        lines.push_back(strLine);
        if (item.m_pSubMenu) Describe(*item.m_pSubMenu, lines, strIndent + "  ");
    }
}

// Sets up an owner, a servant and a visitor over the recording fakes. The fakes' functions capture
// the fixture and read its members when called, so a test can change the choice, the visiting flag
// or the visitor found after SetUp and the next call sees it.
class ActorMenu : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        RegistryInit();
        ActorsWorldInit();
        // Runs whatever the initialization queued, so that it does not mix with the commands a
        // test queues later.
        platform::MainQueue().RunPending();
        PopupMenuHostInit();
        // The presenter answers at once instead of showing a menu: it writes the model down and
        // returns m_choice. The item lines are replaced by each menu, while the presentation lines
        // pile up until a test clears them, so their number tells how often a menu came up.
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnPresentPopupMenu,
                      [this](const CPopupMenuModel& model, int32_t x, int32_t y, uint32_t nFlags) {
                          m_shown.clear();
                          Describe(model, m_shown);
                          m_presented.push_back(std::to_string(x) + " " + std::to_string(y) + " " +
                                                std::to_string(nFlags));
                          return m_choice;
                      });
        // A fixed offset makes screen points differ from view points: the view's 10, 20 becomes
        // 110, 220.
        m_shell.Set(&basetest::CShellPortFake::m_fnClientToScreen, [](int32_t& x, int32_t& y) {
            x += 100;
            y += 200;
            return true;
        });
        m_shell.Set(&basetest::CShellPortFake::m_fnViewMode, [] { return kViewModeRoom; });
        m_peer.Set(&basetest::CPeerPortFake::m_fnVisiting, [this] { return m_bVisiting; });
        // The blank in the name makes the address encoding visible: it has to arrive as "A+B".
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnUserName, [] { return std::string("A B"); });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnLanguageCode,
                     [] { return std::string("01"); });
        // The id asked for is ignored here; the tests check it through the recorded call instead.
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnFindVisitor,
                     [this](uint32_t) { return m_pVisitor; });
        // True only if the dismissal gets the very handle that the lookup gave out.
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnDismissVisitor,
                     [this](void* pVisitor, int32_t) { m_bDismissed = pVisitor == &m_visitor; });

        // The lists' texts are the values' own while no user profile is active.
        RegPutProductString(kSelfActionKey, "AS_Wave", "Wave\tCtrl+W");
        // Stored in this order, not alphabetically, and the tests rely on it: Hug takes the first
        // inter action id and Greet the one after it.
        RegPutProductString(kInterActionKey, "IA_Hug", "Hug");
        RegPutProductString(kInterActionKey, "IA_Greet", "Greet");
        // The lists are read only once their values are stored. A failure here skips the test
        // body, but TearDown still runs.
        ASSERT_EQ(ReadActionLists(), 1);

        m_pOwner = MakeActor("Owner");
        // The owner is registered by raw pointer while the fixture keeps the reference, so
        // TearDown has to withdraw it before releasing the actor.
        SetOwnerActor(m_pOwner.get());
        m_pServant = MakeActor("Butler");
        m_pServant->m_bServant = 1;
        RegisterLiveActor(m_pServant.get(), EActorHolder::Servant, 0);
        m_pVisitorActor = MakeActor("Guest");
        // In decimal this is 16777343, the number the recorded FindVisitor calls show.
        m_pVisitorActor->m_dwIPAddr = 0x0100007F;
        RegisterLiveActor(m_pVisitorActor.get(), EActorHolder::Puppet, 0);
    }
    void TearDown() override {
        // Undoes SetUp from the end: the owner pointer is cleared before its actor goes, and the
        // actors go before the menu host and the actors' world they were registered with.
        SetOwnerActor(nullptr);
        m_pOwner.reset();
        m_pServant.reset();
        m_pVisitorActor.reset();
        PopupMenuHostExit();
        // Commands still queued run here, while the actors' world is still up.
        platform::MainQueue().RunPending();
        ActorsWorldExit();
        RegistryExit();
        CScriptSystemTest::TearDown();
    }
    // Makes an actor with a name and a template but does not register it as live; SetUp does that
    // for the servant and the visitor. The template's name matters to the community page, which
    // passes it on as "tp".
    static std::shared_ptr<CActor> MakeActor(const char* pszName,
                                             const char* pszTemplate = "Sized") {
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->SetTemplate(Symbols.Add(pszTemplate), actorworldtest::PoseTemplate(2, pszTemplate));
        pActor->m_atomName = Symbols.Add(pszName);
        pActor->UpdatePartCorners();
        return pActor;
    }
    // Opens the actor's menu, answers it with the choice and runs the queued command.
    int Menu(CActor& actor, std::optional<uint32_t> choice = std::nullopt) {
        // Set before the menu opens, because the presenter reads it during OnContextMenu.
        m_choice = choice;
        const int nResult = actor.OnContextMenu(10, 20);
        // OnContextMenu only queues the chosen command; without this step a test would look at the
        // result before the command had run.
        platform::MainQueue().RunPending();
        return nResult;
    }

    // Declared first, so it is in place before SetUp writes any setting and is destroyed after the
    // other members.
    testsupport::CRegistryScope m_registry;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    actorworldtest::CActorWindowHooksFake m_windows;
    Lines m_shown;
    Lines m_presented;
    // Empty means that the menu is closed without a choice.
    std::optional<uint32_t> m_choice;
    bool m_bVisiting = false;
    // Only the address of this byte counts: it serves as the visitor's opaque handle.
    char m_visitor = 0;
    void* m_pVisitor = &m_visitor;
    bool m_bDismissed = false;
    std::shared_ptr<CActor> m_pOwner;
    std::shared_ptr<CActor> m_pServant;
    std::shared_ptr<CActor> m_pVisitorActor;
};

// The cases run in order on the same actors and their changes stay, so a later case has to reset
// what an earlier one set. No item is chosen, so opening the menu runs no command that would alter
// an actor.
TEST_F(ActorMenu, ItemsByKindOfActor) {
    const std::string strHug = std::to_string(kActorCmdInterActionFirst) + " Hug";
    const std::string strGreet = std::to_string(kActorCmdInterActionFirst + 1) + " Greet";
    struct Case {
        const char* pszWhat;
        CActor* pActor;
        std::function<void()> fnSetUp;
        Lines items;
    };
    // The two kinds of action are numbered differently: a self action's command is the atom of its
    // name, while inter actions count up from kActorCmdInterActionFirst. The shortcut stored after
    // the tab in the self action's text does not appear in the item.
    const Case cases[] = {
        {"owner: the self actions, greyed while the soul does not answer",
         m_pOwner.get(),
         [] {},
         {"673 Information card", "-", "More actions",
          "  " + std::to_string(Symbols.Add("AS_Wave")) + " Wave grey"}},
        {"servant",
         m_pServant.get(),
         [] {},
         {"673 Information card", "905 Switch bodies", "968 Mute", "-", strHug, strGreet}},
        {"servant without body switch, muted",
         m_pServant.get(),
         [this] {
             // Without body switch the item stays in its place and is greyed, not left out.
             m_pServant->m_bBodySwitch = 0;
             m_pServant->m_bMuted = 1;
         },
         {"673 Information card", "905 Switch bodies grey", "968 Mute checked", "-", strHug,
          strGreet}},
        {"muted visitor at home, community info on",
         m_pVisitorActor.get(),
         [this] {
             m_pVisitorActor->m_bMuted = 1;
             m_pVisitorActor->m_bCommunityInfo = 1;
         },
         {"1032 Information", "673 Information card", "587 Whisper...", "968 Mute checked",
          "675 Send away", "-", strHug, strGreet}},
        {"visitor while visiting",
         m_pVisitorActor.get(),
         [this] {
             // Clears what the case before set on the same visitor; otherwise the check mark and
             // the "Information" item would still be there.
             m_pVisitorActor->m_bMuted = 0;
             m_pVisitorActor->m_bCommunityInfo = 0;
             // While the owner is visiting, "Send away" is missing from the visitor's menu.
             m_bVisiting = true;
         },
         {"673 Information card", "587 Whisper...", "968 Mute", "-", strHug, strGreet}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        c.fnSetUp();
        m_presented.clear();
        EXPECT_EQ(Menu(*c.pActor), 1);
        EXPECT_EQ(m_shown, c.items);
        // One line means one presentation. The point is 10 + 100 and 20 + 200, followed by the
        // flags handed to the presenter.
        EXPECT_EQ(m_presented, (Lines{"110 220 2"})) << "at the view's point on the screen";
    }
}

// Only an answer of FALSE holds the menu back and makes OnContextMenu return 0; NIL and TRUE both
// let it open.
TEST_F(ActorMenu, RButtonDownRoutineMayRefuse) {
    Load(kClickerScripts);
    ASSERT_EQ(m_pVisitorActor->BindSoul(Symbols.Add("Clicker")), 1);
    // The routine's slot is filled by hand after the soul is bound, and the assertion makes sure
    // that the script's handler was really found; otherwise the cases would test an actor without
    // one.
    m_pVisitorActor->m_apRoutine[kRoutineRButtonDown] =
        m_pVisitorActor->ResolveRoutine(CPoly::Symbol(Symbols.Add("RButtonDown")));
    ASSERT_NE(m_pVisitorActor->m_apRoutine[kRoutineRButtonDown], nullptr);
    struct Case {
        CPoly answer;
        int nResult;
    };
    for (const Case& c :
         {Case{CPoly::Bool(0), 0}, Case{CPoly::Nil(), 1}, Case{CPoly::Bool(1), 1}}) {
        SCOPED_TRACE(c.answer.AsText());
        Call("SetAnswer", {c.answer});
        m_presented.clear();
        EXPECT_EQ(Menu(*m_pVisitorActor), c.nResult);
        // The routine gets the view's 10, 20, giving 10 * 1000 + 20, and not the screen's 110,
        // 220. The refused click is recorded as well.
        EXPECT_EQ(Call("ClickedAt"), "10020") << "the view's point as given";
        // The expected result doubles as the number of menus shown: 0 when refused, 1 otherwise.
        EXPECT_EQ(m_presented.size(), size_t(c.nResult));
    }
}

TEST_F(ActorMenu, ChoicesReachTheActorWhileItLives) {
    EXPECT_EQ(Menu(*m_pVisitorActor, kActorCmdMute), 1);
    EXPECT_EQ(m_pVisitorActor->m_bMuted, 1);
    EXPECT_EQ(Menu(*m_pVisitorActor, kActorCmdInfo), 1);
    // Taking the calls also empties the record, so the check at the end sees only what came after
    // this.
    EXPECT_EQ(m_windows.m_rec.TakeCalls(), (Lines{"OpenInfoCard Guest"}));

    // The visitor leaves between the menu and the choice: the choice is dropped.
    m_choice = kActorCmdMute;
    ASSERT_EQ(m_pVisitorActor->OnContextMenu(1, 1), 1);
    // The fixture lets go of the actor while the mute command is still queued, so the command must
    // cope with an actor that is gone.
    m_pVisitorActor.reset();
    platform::MainQueue().RunPending();
    // A command queued for an older menu is dropped too.
    m_choice = kActorCmdInfo;
    ASSERT_EQ(m_pServant->OnContextMenu(1, 1), 1);
    m_choice.reset();
    // The second menu opens before the first one's command has run and brings no choice of its
    // own. Opening it is enough to make the queued card command stale.
    ASSERT_EQ(m_pServant->OnContextMenu(1, 1), 1);
    platform::MainQueue().RunPending();
    EXPECT_TRUE(m_windows.m_rec.Calls().empty());
}

TEST_F(ActorMenu, MuteTogglesAndRemovesTheBalloon) {
    std::string strLine = "hello";
    m_pVisitorActor->Say(&strLine, 1, false, false);
    ASSERT_TRUE(m_pVisitorActor->m_pBalloon);
    EXPECT_EQ(m_pVisitorActor->OnCommand(kActorCmdMute), 1);
    EXPECT_EQ(m_pVisitorActor->m_bMuted, 1);
    EXPECT_FALSE(m_pVisitorActor->m_pBalloon);
    strLine = "again";
    // Said while the actor is muted, so that there is a balloon which the second toggle could
    // wrongly remove.
    m_pVisitorActor->Say(&strLine, 1, false, false);
    EXPECT_EQ(m_pVisitorActor->OnCommand(kActorCmdMute), 1);
    EXPECT_EQ(m_pVisitorActor->m_bMuted, 0);
    EXPECT_TRUE(m_pVisitorActor->m_pBalloon) << "unmuting leaves the balloon";
}

TEST_F(ActorMenu, CommunityPageAddress) {
    RegPutString("Communication", "ServerURL1", "http://community.test");
    // The fixed time makes the address predictable: it ends in the clock's value as lower-case
    // hex, "r=2a5".
    platform::CManualClock clock(0x2A5);
    platform::CScopedClock scoped(clock);
    std::shared_ptr<CActor> pActor = MakeActor("Amber", "AMB_X");
    pActor->m_pDesc = CActorDesc::New();
    CActorDesc::SetText(pActor->m_pDesc->m_szOutfit, "RED");
    EXPECT_EQ(pActor->OnCommand(kActorCmdCommunityPage), 1);
    // Without a description the outfit is empty; the address setting is the settings'.
    RegPutString("Communication", "ASActor", "/as.dll?other");
    // The owner was made without a description, so "of" stays empty, and "tp" is MakeActor's
    // default template. The changed setting takes effect at once, because the command reads it
    // anew.
    EXPECT_EQ(m_pOwner->OnCommand(kActorCmdCommunityPage), 1);
    Lines navigated;
    // The shell records other calls too; only the navigations matter here.
    for (const std::string& strCall : m_shell->m_rec.Calls())
        if (strCall.starts_with("MainFrameNavigate")) navigated.push_back(strCall);
    EXPECT_EQ(navigated,
              (Lines{"MainFrameNavigate http://community.test/as.dll?ecactor&ln=01&un=A+B"
                     "&tp=AMB_X&of=RED&r=2a5 1",
                     "MainFrameNavigate http://community.test/as.dll?other&ln=01&un=A+B"
                     "&tp=Sized&of=&r=2a5 1"}));
}

TEST_F(ActorMenu, WindowsAndSendingAVisitorAway) {
    EXPECT_EQ(m_pVisitorActor->OnCommand(kActorCmdWhisper), 1);
    EXPECT_EQ(m_pVisitorActor->OnCommand(kActorCmdInfo), 1);
    const std::string strAsk = "VisitorConfirm Guest Do you really want to send this visitor away?";
    struct Case {
        int nConfirm;
        void* pFound;
        bool bDismissed;
        Lines spaces;
    };
    // The three ways a dismissal can go: a refused question stops before the lookup, a confirmed
    // one whose visitor is not found stops after it, and only a found visitor is dismissed.
    const Case cases[] = {
        {0, &m_visitor, false, {}},
        {1, nullptr, false, {"FindVisitor 16777343"}},
        {1, &m_visitor, true, {"FindVisitor 16777343", "DismissVisitor 0"}},
    };
    // Checks the two windows opened above and empties the record, so that each case below sees
    // just its own question.
    EXPECT_EQ(m_windows.m_rec.TakeCalls(), (Lines{"WhisperDlg Guest", "OpenInfoCard Guest"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nConfirm);
        m_windows.m_nConfirm = c.nConfirm;
        m_pVisitor = c.pFound;
        m_bDismissed = false;
        m_spaces->m_rec.TakeCalls();
        // The command returns 1 in each case, even when the question is refused or no visitor is
        // found; the outcome shows only in the recorded calls.
        EXPECT_EQ(m_pVisitorActor->OnCommand(kActorCmdDismiss), 1);
        EXPECT_EQ(m_windows.m_rec.TakeCalls(), (Lines{strAsk}));
        Lines spaces;
        // The name and language lookups are left out, so that the comparison covers only the
        // search and the dismissal.
        for (const std::string& strCall : m_spaces->m_rec.Calls())
            if (!strCall.starts_with("UserName") && !strCall.starts_with("LanguageCode"))
                spaces.push_back(strCall);
        EXPECT_EQ(spaces, c.spaces);
        EXPECT_EQ(m_bDismissed, c.bDismissed);
    }
}

// The user-interface functions' card of an actor through the port: live actors only.
TEST_F(ActorMenu, InfoCardThroughThePort) {
    // This pointer refers to the actor without owning it, so the port has to recognize a live
    // actor without relying on shared ownership.
    ActorsPort()->ActorInfoCard(
        std::shared_ptr<void>(std::shared_ptr<void>{}, m_pVisitorActor.get()));
    std::shared_ptr<CActor> pGone = MakeActor("Gone");
    // This actor exists but was never registered as live, so it gets no card; the null pointer
    // after it is ignored in the same way.
    ActorsPort()->ActorInfoCard(pGone);
    ActorsPort()->ActorInfoCard(nullptr);
    EXPECT_EQ(m_windows.m_rec.TakeCalls(), (Lines{"OpenInfoCard Guest"}));
}

TEST_F(ActorMenu, WindowCommandsWithoutWindowsDoNothing) {
    // Replaces the recording hooks with an empty set, so no window function is there to call.
    SetActorWindowHooks({});
    for (uint32_t nCommand : {kActorCmdWhisper, kActorCmdInfo, kActorCmdDismiss}) {
        SCOPED_TRACE(nCommand);
        EXPECT_EQ(m_pVisitorActor->OnCommand(nCommand), 1);
    }
    // Without a confirmation hook the dismissal counts as not confirmed and never reaches the
    // visitor lookup.
    EXPECT_TRUE(m_spaces->m_rec.Calls().empty()) << "no question, no dismissal";
}

// Inter actions are chosen under their own ids and run as their atoms, with the actor; the
// owner's self actions run without one; the fixed ids run no interaction.
TEST_F(ActorMenu, ChosenActionsRunTheirAtoms) {
    Load(kInteractScripts);
    // Sets the record to an empty string first, because the hook appends to it.
    Call("Forget");
    SetOwnerInteractHook(Symbols.Add("Interacting"));
    // Fetches the script value itself, so that it can be compared with an actor's own value and
    // tested for NIL.
    auto target = [this] {
        CPoly result;
        SimCallFunction(Symbols.Add("Target"), result, 0, nullptr, CurrentRuntimeThread());
        return result;
    };
    EXPECT_EQ(Menu(*m_pVisitorActor, kActorCmdInterActionFirst + 1), 1);
    // The record grows over the three choices, so each check also shows that nothing ran twice.
    EXPECT_EQ(Call("Asked"), "IA_Greet;");
    EXPECT_EQ(target(), m_pVisitorActor->SelfValue());
    EXPECT_EQ(Menu(*m_pServant, kActorCmdInterActionFirst), 1);
    EXPECT_EQ(Call("Asked"), "IA_Greet;IA_Hug;");
    EXPECT_EQ(target(), m_pServant->SelfValue());
    EXPECT_EQ(Menu(*m_pOwner, Symbols.Add("AS_Wave")), 1);
    EXPECT_EQ(Call("Asked"), "IA_Greet;IA_Hug;AS_Wave;");
    EXPECT_TRUE(target().IsNil()) << "a self action has no target";

    Call("Forget");
    for (uint32_t nCommand : {kActorCmdMute, kActorCmdInfo, kActorCmdWhisper}) {
        SCOPED_TRACE(nCommand);
        Menu(*m_pVisitorActor, nCommand);
    }
    EXPECT_EQ(Call("Asked"), "");
    // The hook is not a member of the fixture, so it is taken out here by hand.
    SetOwnerInteractHook(0);
}

// The popup host's object ids put down the thing stored with the entry, when the owner
// carries it.
TEST_F(ActorMenu, ObjectIdsPutDownACarriedThing) {
    CPRGroup carried, other;
    // The list holds plain pointers to objects on this test's stack, so it must be empty again
    // before they go out of scope.
    OwnerCarriedThings() = {&carried};
    CPopupMenuHost& host = *PopupMenuHost();
    // The menu is begun but never presented: the entries only have to be stored in the host, where
    // OnCommand finds them by slot.
    ASSERT_EQ(host.Begin(kMenuSinkActor, nullptr), 1);
    host.AddObjectItem("Other", 2, std::shared_ptr<void>(std::shared_ptr<void>{}, &other));
    host.AddObjectItem("Carried", 3, std::shared_ptr<void>(std::shared_ptr<void>{}, &carried));
    // Slot 2 holds a thing the owner does not carry, so the command is accepted and the list keeps
    // its one entry.
    EXPECT_EQ(m_pOwner->OnCommand(ObjectSlotCommand(2)), 1);
    EXPECT_EQ(OwnerCarriedThings().size(), 1u) << "not carried: left alone";
    EXPECT_EQ(m_pOwner->OnCommand(ObjectSlotCommand(7)), 1) << "an empty slot";
    // Slot 3 holds the carried thing, which leaves the list and so empties it.
    EXPECT_EQ(m_pOwner->OnCommand(ObjectSlotCommand(3)), 1);
    EXPECT_TRUE(OwnerCarriedThings().empty());
    OwnerCarriedThings().clear();
}

}  // namespace
