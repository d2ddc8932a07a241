// The popup-menu host: menus built as models, object slots, self-action submenus, script-defined
// items run in their order before the sink, commands that arrive only through the main queue,
// and the shell items, which act only on files of the current space's folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/program/AppHooks.h"
#include "base/testing/SceneItemPortsFake.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/testing/PopupMenuHostHooksFake.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

namespace fs = std::filesystem;

// Records every command it is handed and answers 77. The host's own answers in these tests are 0
// and 1, so a 77 from OnCommand proves that the sink was reached and its result passed through.
struct CSink : CPopupMenuSink {
    int OnMenuCommand(uint32_t nCommand) override {
        m_commands.push_back(nCommand);
        return 77;
    }
    std::shared_ptr<void> MenuObject() override { return m_pObject; }
    std::vector<uint32_t> m_commands;
    // Null unless a test sets it; the script-item test puts a fake group here so that the owner
    // handed to the script has a class to check.
    std::shared_ptr<void> m_pObject;
};

class PopupMenuHost_ : public sysfunctest::CBaseFolderScriptTest {
protected:
    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        // The main queue outlives a single test, so commands left by an earlier one are run off
        // before this test's host exists.
        platform::MainQueue().RunPending();
        PopupMenuHostInit();
        // The reader captures this fixture and joins section and name with a backslash, so
        // AltShortcuts is looked up as "Settings\AltShortcuts". A key that is not in m_settings
        // yields the caller's default.
        m_prevSettings = SetSettingsReader([this](const char* pszSection, const char* pszName,
                                                  const char* pszDef) -> std::string {
            auto it = m_settings.find(std::string(pszSection) + "\\" + pszName);
            return it == m_settings.end() ? pszDef : it->second;
        });
    }
    void TearDown() override {
        // Put back first, because the installed reader refers to m_settings, which dies with the
        // fixture.
        SetSettingsReader(std::move(m_prevSettings));
        PopupMenuHostExit();
        // Commands still queued when the host goes are run here, so that they cannot turn up in
        // the next test.
        platform::MainQueue().RunPending();
        CBaseFolderScriptTest::TearDown();
    }
    // Valid only between PopupMenuHostInit and PopupMenuHostExit, that is, inside a test body.
    CPopupMenuHost& Host() { return *PopupMenuHost(); }
    std::vector<std::string> Texts(const CPopupMenuModel& model) {
        std::vector<std::string> texts;
        for (const CPopupMenuItem& item : model.m_items) texts.push_back(item.m_strText);
        return texts;
    }
    std::string Trace() {
        std::ifstream in(ErrorLogFile()->Path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Stands in for the user and the surroundings: tests set the choice, the visiting state, the
    // actions and the space folder here, and read back with TakeCalls what the host asked for.
    sysfunctest::CPopupMenuHostHooksFake m_fake;
    std::map<std::string, std::string> m_settings;
    SettingsReader m_prevSettings;
};

TEST_F(PopupMenuHost_, BeginAddAndObjectSlots) {
    CSink sink;
    ASSERT_EQ(Host().Begin(kMenuSinkActor, &sink), 1);
    Host().AddItem("one", 5, false, false);
    // Kept only to compare addresses. The second Begin replaces this menu, so the pointer must not
    // be followed afterwards.
    const CPopupMenuModel* pFirst = Host().CurrentMenu();
    ASSERT_EQ(Host().Begin(kMenuSinkActor, &sink), 1);
    EXPECT_NE(Host().CurrentMenu(), pFirst);
    EXPECT_EQ(Host().ItemCount(), 0);
    EXPECT_TRUE(Host().CurrentMenu()->m_items.empty());

    EXPECT_EQ(Host().AddItemRes(1234, 9, true, true), 1);
    // Read at once, since the adds in the loop below may move the items.
    const CPopupMenuItem& res = Host().CurrentMenu()->m_items.back();
    EXPECT_EQ(res.m_strText, "#1234");
    EXPECT_TRUE(res.m_bGrey && res.m_bChecked);

    auto pObject = std::make_shared<int>(3);
    struct {
        int32_t nSlot;
        int nResult;
        uint32_t nCommand;
    } const cases[] = {{20, 0, 0}, {-1, 0, 0}, {3, 1, 857}, {12, 1, 866}, {19, 1, 873}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nSlot);
        size_t nBefore = Host().CurrentMenu()->m_items.size();
        EXPECT_EQ(Host().AddObjectItem("obj", c.nSlot, pObject), c.nResult);
        // nResult doubles as the expected growth: a refused slot must add no item at all.
        EXPECT_EQ(Host().CurrentMenu()->m_items.size(), nBefore + size_t(c.nResult));
        if (c.nResult) {
            EXPECT_EQ(Host().CurrentMenu()->m_items.back().m_nCommand, c.nCommand);
            EXPECT_EQ(ObjectSlotOfCommand(c.nCommand), c.nSlot);
            EXPECT_EQ(Host().SlotObject(c.nSlot), pObject);
        }
    }
    // One resource item and the three accepted slots; the two refused ones are not counted.
    EXPECT_EQ(Host().ItemCount(), 4);
    // Slot 12's choice reaches the actor with an id that names its slot.
    m_fake.m_choice = 866;
    // Track only queues the choice, so the sink hears of it when the queue runs on the next line.
    Host().Track(0, 1, 2);
    platform::MainQueue().RunPending();
    EXPECT_EQ(sink.m_commands, std::vector<uint32_t>{866});
}

TEST_F(PopupMenuHost_, ScriptItemsRunInOrderThenTheSink) {
    // Each routine leaves its own mark in log: Picked adds F and the index it was passed, Plain
    // adds P, and the source text of record "one" adds S. The finished string therefore shows what
    // ran and in which order.
    Load(
        "FUNCTION Picked(owner, index)\nEXTERN log, seenOwner\nseenOwner := owner\n"
        "log := log + \"F\" + Str(index)\nRETURN 0\n"
        "FUNCTION Plain\nEXTERN log\nlog := log + \"P\"\nRETURN 0\n"
        "FUNCTION Log\nEXTERN log\nRETURN log\n"
        "FUNCTION Owner\nEXTERN seenOwner\nRETURN seenOwner\n"
        "FUNCTION Reset\nEXTERN log\nlog := \"\"\nRETURN 0\n");
    basetest::CSceneItemPortsFake scene;
    struct {
        int32_t nType;
        uint32_t nClass;
    } const cases[] = {{3, kAtomFurniture}, {100, kAtomThing}, {0, kAtomPolygroup}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nType);
        // The script variables outlive a round of the loop, so the log must be emptied before each
        // case.
        Call("Reset");
        CSink sink;
        sink.m_pObject = std::make_shared<basetest::CFakeGroup>(basetest::CFakeGroup{c.nType, {}});
        Host().Begin(kMenuSinkGroup, &sink);
        m_fake.m_bVisiting = true;
        // The three records differ in what a choice does: "zero" runs a function only, "one" runs
        // source text and a function that gets owner and index, and is also sent on while
        // visiting, and "two" has no action and is grey.
        std::vector<CScriptMenuRecord> records = {
            {"zero", "", Symbols.Add("Plain"), DM_LOCAL_EXF},
            {"one", ".EXTERN log\nlog := log + \"S\"", Symbols.Add("Picked"),
             DM_LOCAL_EXS | DM_LOCAL_EXF | DM_REMOTE_S | DM_PASS_OWNER | DM_PASS_ID |
                 DM_CHECKED},
            {"two", "", 0, DM_GRAYED}};
        m_fake.m_choice = 1;
        EXPECT_EQ(Host().TrackList(records, 0, 5, 6), 1);
        ASSERT_EQ(m_fake.m_shown.m_items.size(), 3u);
        EXPECT_TRUE(m_fake.m_shown.m_items[1].m_bChecked);
        EXPECT_TRUE(m_fake.m_shown.m_items[2].m_bGrey);
        EXPECT_FALSE(m_fake.m_shown.m_items[0].m_bGrey || m_fake.m_shown.m_items[0].m_bChecked);
        // The three script items are shown but do not raise the item count.
        EXPECT_EQ(Host().ItemCount(), 0);
        // TrackList has already returned, yet nothing has run: the choice is still waiting in the
        // main queue.
        EXPECT_TRUE(sink.m_commands.empty());
        platform::MainQueue().RunPending();
        // The source text ran first (S), then Picked with index 1 (F1).
        EXPECT_EQ(Call("Log"), "SF1");
        CPoly owner;
        ASSERT_TRUE(SimCallFunction(Symbols.Add("Owner"), owner, 0, nullptr,
                                    CurrentRuntimeThread()));
        EXPECT_EQ(owner.Tag(), kPolyPointer);
        // The owner arrives as a pointer whose second word is the class atom, which follows the
        // group's type: 3 gives furniture, 100 a thing, 0 a polygroup.
        EXPECT_EQ(owner.m_nWord2, c.nClass);
        EXPECT_EQ(sink.m_commands, std::vector<uint32_t>{1});
        auto calls = m_fake.TakeCalls();
        ASSERT_EQ(calls.size(), 2u);
        // The source text is sent whole, with its leading ".EXTERN" line, so the receiver can
        // declare log for itself.
        EXPECT_EQ(calls[1], "Send 109 .EXTERN log\nlog := log + \"S\"");

        // Index 0 is a choice too; at home nothing is sent.
        m_fake.m_bVisiting = false;
        Call("Reset");
        // OnCommand is called directly here and so acts at once, without the queue. The 77 is the
        // sink's answer, given after the script item has run.
        EXPECT_EQ(Host().OnCommand(0), 77);
        EXPECT_EQ(Host().OnCommand(1), 77);
        // P comes from record 0, SF1 from record 1.
        EXPECT_EQ(Call("Log"), "PSF1");
        // Searching backwards from position 0 can only match at the start, so this asks whether a
        // call begins with "Send".
        for (const std::string& strCall : m_fake.TakeCalls())
            EXPECT_NE(strCall.rfind("Send", 0), 0u) << strCall;

        // A bad index runs nothing.
        EXPECT_EQ(Host().OnCommand(7), 0);
        // The first 1 came through the queue, then 0 and 1 directly. Command 7 is absent: with
        // three records it is out of range and does not reach the sink.
        EXPECT_EQ(sink.m_commands, (std::vector<uint32_t>{1, 0, 1}));
    }
    EXPECT_NE(Trace().find("B DM 7\n"), std::string::npos);
}

TEST_F(PopupMenuHost_, SelfActionSubmenus) {
    uint32_t nWave = Symbols.Add("AS_Wave"), nBow = Symbols.Add("AS_Bow");
    // Only the wave action has an answer, which is what keeps it enabled.
    m_fake.m_souls = {{nWave, 1}};
    struct {
        const char* pszAlt;
        std::vector<CSelfAction> actions;
        std::vector<uint32_t> captions;
        std::string strFirstText;
    } const cases[] = {
        {"0", {{nWave, "Wave\tAlt+W"}, {nBow, "Bow"}}, {881}, "Wave"},
        {"1", {{nWave, "Wave\tAlt+W"}}, {881}, "Wave\tAlt+W"},
        {"0",
         {{nWave, "Wave"}, {AtomASNeutral(), "Neutral"}, {nBow, "Bow"}, {AtomASReset(), "Reset"}},
         {891, 882, 881},
         "Wave"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszAlt);
        // Changed for each case, so the host must look the setting up anew for every menu it
        // builds.
        m_settings["Settings\\AltShortcuts"] = c.pszAlt;
        m_fake.m_actions = c.actions;
        Host().Begin(0, nullptr);
        EXPECT_EQ(Host().AddSelfActionMenus(), 1);
        const CPopupMenuModel& menu = *Host().CurrentMenu();
        std::vector<std::string> expected;
        for (uint32_t nId : c.captions) expected.push_back(*platform::ResourceString(nId));
        EXPECT_EQ(Texts(menu), expected);
        ASSERT_EQ(menu.m_items.size(), c.captions.size());
        const CPopupMenuModel& first = *menu.m_items[0].m_pSubMenu;
        ASSERT_FALSE(first.m_items.empty());
        EXPECT_EQ(first.m_items[0].m_strText, c.strFirstText);
        EXPECT_EQ(first.m_items[0].m_nCommand, nWave);
        EXPECT_FALSE(first.m_items[0].m_bGrey);
        // Bow's soul has no answer (NIL): greyed.
        const CPopupMenuModel& last = *menu.m_items.back().m_pSubMenu;
        // The case with a single action holds only Wave, which is answered, so it has no grey item
        // to look for.
        if (c.actions.size() > 1) {
            EXPECT_TRUE(last.m_items.back().m_bGrey);
        }
    }
}

TEST_F(PopupMenuHost_, SubmenuCaptionsComeFromTheStrings) {
    // Neutral and reset alone, with no ordinary action, already give all three submenus.
    m_fake.m_actions = {{AtomASNeutral(), "N"}, {AtomASReset(), "R"}};
    Host().Begin(0, nullptr);
    Host().AddSelfActionMenus();
    std::vector<std::string> expected;
    for (uint32_t nId : {891u, 882u, 881u})
        expected.push_back(platform::ResourceString(nId).value_or("#" + std::to_string(nId)));
    EXPECT_EQ(Texts(*Host().CurrentMenu()), expected);
    // Guards the comparison above: if the strings were not loaded, both sides could hold "#881"
    // and still agree.
    EXPECT_NE(expected[2], "#881");
}

TEST_F(PopupMenuHost_, TrackAlignedAnswersAndRoutesNothing) {
    CSink sink;
    Host().Begin(kMenuSinkView, &sink);
    Host().AddItem("a", 40, false, false);
    m_fake.m_choice.reset();
    // No choice gives 0, so 0 cannot serve as the id of an item in a menu shown this way.
    EXPECT_EQ(Host().TrackAligned(0, 1, 1), 0u);
    m_fake.m_choice = 40;
    EXPECT_EQ(Host().TrackAligned(0, 1, 1), 40u);
    platform::MainQueue().RunPending();
    EXPECT_TRUE(sink.m_commands.empty());
    // TPM_RETURNCMD makes the system hand the chosen id back instead of sending it as a message,
    // which fits a call that answers directly and leaves the sink alone.
    EXPECT_EQ(m_fake.TakeCalls().back(),
              "Present 1 1 " + std::to_string(TPM_RIGHTBUTTON | TPM_NONOTIFY | TPM_RETURNCMD));

    // A plain function, and a queued command of a menu replaced before it ran is dropped.
    std::vector<uint32_t> seen;
    // With no sink, the function given as third argument receives the commands, and it too is
    // called only from the queue.
    Host().Begin(0, nullptr, [&](uint32_t n) {
        seen.push_back(n);
        return 1;
    });
    Host().AddItem("b", 41, false, false);
    m_fake.m_choice = 41;
    Host().Track(0, 2, 2);
    EXPECT_TRUE(seen.empty());
    platform::MainQueue().RunPending();
    EXPECT_EQ(seen, std::vector<uint32_t>{41});
    Host().Track(0, 2, 2);
    // Replaces the menu while its second choice of 41 is still queued; seen stays at one entry.
    Host().Begin(0, nullptr);
    platform::MainQueue().RunPending();
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(PopupMenuHost_, ShellItemsOnlyForFilesOfTheSpace) {
    fs::path space = m_folder.Path() / "space";
    fs::create_directories(space / "sub");
    std::ofstream(space / "sub" / "pic.jpg") << "x";
    m_fake.m_spaceFolder = space;
    CSink sink;
    Host().Begin(kMenuSinkGroup, &sink);
    Host().AddItem("first", 1, false, false);
    Host().AddItem("last", 2, false, false);
    // One path climbs out of the folder, one is absolute and one is empty. Each is refused without
    // leaving a trace in the menu.
    for (const char* pszBad : {"..\\x", "/etc/passwd", ""}) {
        EXPECT_EQ(Host().AddShellItems(pszBad), 0) << pszBad;
        EXPECT_FALSE(Host().HasShellItems());
    }
    EXPECT_EQ(Host().CurrentMenu()->m_items.size(), 2u);
    // The backslash counts as a folder separator; further down the same file is named with a
    // forward slash.
    ASSERT_EQ(Host().AddShellItems("sub\\pic.jpg"), 1);
    // Inserted at the item count, after the counted items.
    ASSERT_EQ(Host().CurrentMenu()->m_items.size(), 4u);
    EXPECT_EQ(Host().CurrentMenu()->m_items[2].m_nCommand, kShellCommandFirst);
    EXPECT_EQ(Host().CurrentMenu()->m_items[3].m_nCommand, kShellCommandFirst + 1);
    EXPECT_EQ(Host().OnCommand(kShellCommandFirst), 1);
    // Running a shell command uses the shell items up, which is why they are added again before
    // each later command.
    EXPECT_FALSE(Host().HasShellItems());
    EXPECT_TRUE(sink.m_commands.empty());
    auto calls = m_fake.TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "ShellOpen " + (space / "sub" / "pic.jpg").string());

    Host().AddShellItems("sub/pic.jpg");
    // The second shell item opens the folder that holds the file, not the file itself.
    EXPECT_EQ(Host().OnCommand(kShellCommandFirst + 1), 1);
    EXPECT_EQ(m_fake.TakeCalls(),
              std::vector<std::string>{"ShellOpen " + (space / "sub").string()});

    // Without shell items the id goes to the sink.
    EXPECT_EQ(Host().OnCommand(kShellCommandFirst), 77);

    // Must exist before the failing open, as it catches the text of the message box.
    sysfunctest::CRecordedBoxes boxes;
    m_fake.m_nOpenResult = 0;
    Host().AddShellItems("sub/pic.jpg");
    // A failed open still answers 1: the command was a shell item's and counts as handled, and the
    // failure shows only in the box.
    EXPECT_EQ(Host().OnCommand(kShellCommandFirst), 1);
    EXPECT_EQ(boxes.m_texts, std::vector<std::string>{"InvokeCommand failed. hr = 80004005"});
    EXPECT_FALSE(Host().HasShellItems());

    m_fake.m_spaceFolder.clear();
    // The file is still on disk, but without a space folder the path that worked before is
    // refused.
    EXPECT_EQ(Host().AddShellItems("sub/pic.jpg"), 0);
}

}  // namespace
