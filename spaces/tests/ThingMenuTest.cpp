// A thing's right-button menu through the real popup-menu host and a recording presenter, its
// commands, its texts and tooltip, the properties dialog through the scripted dialog runner,
// and the scripts' tooltip rule. The ports around are recording fakes.
#include "spaces/ThingMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "base/image/Dib.h"
#include "base/image/Jpeg.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/ScriptPortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "rooms/ScriptToolTip.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/testing/PopupMenuHostHooksFake.h"
#include "spaces/Thing.h"
#include "testsupport/RegistryScope.h"
#include "spaces/testing/ThingTestKit.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/SaveFileDlg.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace fs = std::filesystem;

namespace {

using thingtest::CountOf;
using thingtest::U32At;
using Calls = std::vector<std::string>;
using basetest::CPeerPortFake;
using basetest::CScenePortFake;
using basetest::CShellPortFake;
using basetest::CSpacesPortFake;


// A menu model as lines: "<command>" with " grey" when greyed, "-" for a separator, the texts
// of the file's own items, and a submenu as "<caption>[...]".
std::string Describe(const CPopupMenuModel& model, uint32_t nSubCaption = 0) {
    // A submenu's caption is not read from the model but passed in by the caller, and a submenu
    // inside a submenu is written with 0. A hung picture gives, for example,
    // "1141[1137,1138,-,1139,1140]".
    std::string s;
    for (const CPopupMenuItem& item : model.m_items) {
        if (!s.empty()) s += ",";
        if (item.m_bSeparator) {
            s += "-";
        } else if (item.m_pSubMenu) {
            s += std::to_string(nSubCaption) + "[" + Describe(*item.m_pSubMenu) + "]";
        } else if (item.m_nCommand >= kShellCommandFirst) {
            // From kShellCommandFirst upwards the numbers belong to the file's own items, so those
            // are compared by their text.
            s += item.m_strText;
        } else {
            s += std::to_string(item.m_nCommand) + (item.m_bGrey ? " grey" : "");
        }
    }
    return s;
}

// Sets up a room, a folder and recording ports around a thing. Most answers are read from members
// when the port is called, so a test changes the rights, the space or a setting just by assigning
// the member.
class ThingMenuTest : public ::testing::Test {
protected:
    ThingMenuTest() {
        EXPECT_TRUE(SymbolsInit());
        EXPECT_TRUE(platform::LoadResourcePack("en"));
        // Runs whatever an earlier test left in the main queue, so that it can't run in the middle
        // of this one.
        platform::MainQueue().RunPending();
        PopupMenuHostInit();
        // Settings come from the map under "section\name"; a missing one gives the caller's
        // default, and a null default becomes an empty string. The reader captures the fixture, so
        // the destructor has to put the previous one back.
        m_previousReader = SetSettingsReader(
            [this](const char* pszSection, const char* pszName, const char* pszDef) {
                auto it = m_settings.find(std::string(pszSection) + "\\" + pszName);
                return it != m_settings.end() ? it->second : std::string(pszDef ? pszDef : "");
            });
        m_menu.m_spaceFolder = m_folder.Path();
        m_spaces.Set(&CSpacesPortFake::m_fnItemFolder, [this] { return m_folder.Path().string(); });
        // Reads the member on each call, so setting m_pSpace to null in the middle of a test
        // leaves the thing without a valid current space.
        m_spaces.Set(&CSpacesPortFake::m_fnCurrentSpace, [this] { return m_pSpace; });
        m_spaces.Set(&CSpacesPortFake::m_fnIsValidSpace,
                     [this](const CSpaceRecord* p) { return p && p == m_pSpace; });
        m_peer.Set(&CPeerPortFake::m_fnHostRights, [this] { return m_nRights; });
        m_peer.Set(&CPeerPortFake::m_fnWriteMGHeader, thingtest::WriteTestMGHeader);
        // Copies the bytes of each message, so a test can take it apart after the sender's buffer
        // is gone.
        m_peer.Set(&CPeerPortFake::m_fnVisSockSendMsg,
                   [this](const uint8_t* p, size_t n) { m_sent.emplace_back(p, p + n); });
        m_scene.Set(&CScenePortFake::m_fnNewChunk, [this] { return m_nNextChunk++; });
        m_scene.Set(
            &CScenePortFake::m_fnSetFPolyChunkFace,
            [this](int32_t, int32_t, int32_t nVertices, const CVector* p, const CChunkFace&) {
                // Keeps only the last face set; a test clears it first to be sure that the corners
                // come from the step it is checking.
                m_quad.assign(p, p + nVertices);
            });
        g_pCurrentRoom = &m_room;
    }
    ~ThingMenuTest() override {
        // The global points at a member of this fixture, so it is cleared before the room is
        // destroyed.
        g_pCurrentRoom = nullptr;
        SetSettingsReader(std::move(m_previousReader));
        PopupMenuHostExit();
        // Runs what is still queued while the symbols and the fixture's fakes exist; after
        // SymbolsExit a late task would find them gone.
        platform::MainQueue().RunPending();
        SymbolsExit();
    }

    // A file of the space folder and a thing made from it (not built).
    std::unique_ptr<CThing> FileThing(const std::string& strName,
                                      const std::string& strContent = "x") {
        return thingtest::FileThing(m_folder.Path(), strName, strContent);
    }
    // A thing of a visited host: a name and no file here.
    std::unique_ptr<CThing> RemoteThing(const std::string& strName) {
        auto pThing = std::make_unique<CThing>();
        pThing->SetName(strName);
        // Marked as remote and given an id but no file entry, so nothing the menu gets from a file
        // can show up for it.
        pThing->m_nFlags |= kThingRemote;
        // Four different bytes, so a wrong byte order or offset in a message shows at once.
        pThing->m_nId = 0x01020304;
        return pThing;
    }
    CWall* AddWall(int32_t nIndex) { return thingtest::AddWall(m_room, nIndex); }
    // The menu the thing shows, as Describe has it.
    std::string MenuOf(CThing& thing) {
        // The screen point matters only to the test that maps it. The presenter keeps the last
        // menu shown, which is the one described here.
        EXPECT_EQ(thing.ShowContextMenu(5, 6), 1);
        return Describe(m_menu.m_shown, kThingPictureSubMenu);
    }

    testsupport::CTempFolder m_folder{"thingmenu"};
    std::map<std::string, std::string> m_settings;
    SettingsReader m_previousReader;
    uint32_t m_nRights = 0;
    // Only an address to compare: no record stands behind it, so it must never be followed.
    CSpaceRecord* m_pSpace = reinterpret_cast<CSpaceRecord*>(uintptr_t(0x5000));
    int32_t m_nNextChunk = 10;
    std::vector<std::vector<uint8_t>> m_sent;
    std::vector<CVector> m_quad;
    CRoom m_room;
    sysfunctest::CPopupMenuHostHooksFake m_menu;
    basetest::CPortFake<CSpacesPortFake> m_spaces;
    basetest::CPortFake<CPeerPortFake> m_peer;
    basetest::CPortFake<CScenePortFake> m_scene;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;
    basetest::CPortFake<CShellPortFake> m_shell;
};

// ---- the menu ----

TEST_F(ThingMenuTest, MenuItemsFollowTheVisitTheRightsAndTheFile) {
    // While visiting, 1007 is grey unless the host grants 0x20 and the thing is remote; either one
    // alone is not enough. 994 comes with a link or a .url name in any letter case. At home 1024
    // closes the list, and an actor package gets 885, with no 994 even though the first one has a
    // link.
    struct Case {
        const char* pszWhat;
        bool bVisiting;
        uint32_t nRights;
        bool bRemote;
        const char* pszName;
        const char* pszLink;
        std::string strMenu;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"visiting, no link, no shortcut", true, 0, true, "a.txt", "", "1006,1007 grey,797"},
             {"visiting with the right, remote", true, 0x20, true, "a.txt", "", "1006,1007,797"},
             {"visiting with the right, local", true, 0x20, false, "a.txt", "", "1006,1007 grey,797"},
             {"visiting, a shortcut", true, 0, true, "Home.URL", "", "1006,1007 grey,797,994"},
             {"visiting, a link", true, 0, true, "a.txt", "http://x/", "1006,1007 grey,797,994"},
             {"home, an actor package", false, 0, true, "Bob.act", "http://x/", "1006,885,1024"},
             {"home, an AAC package", false, 0, true, "Bob.AAC", "", "1006,885,1024"},
             {"home, a shortcut", false, 0, true, "Home.url", "", "1006,994,1024"},
             {"home, plain", false, 0, true, "a.txt", "", "1006,1024"}}) {
        SCOPED_TRACE(c.pszWhat);
        m_menu.m_bVisiting = c.bVisiting;
        m_nRights = c.nRights;
        auto pThing = RemoteThing(c.pszName);
        // Local here means only that the flag is off. The thing still has no file, so the
        // difference in the menu comes from the flag alone.
        if (!c.bRemote) pThing->m_nFlags &= ~kThingRemote;
        pThing->m_strLink = c.pszLink;
        EXPECT_EQ(MenuOf(*pThing), c.strMenu);
    }
}

TEST_F(ThingMenuTest, AHungPictureGetsItsSubmenuAndAFileItsOwnItems) {
    auto pThing = FileThing("pic.jpg");
    // The submenu needs a thing that hangs on a wall and has a picture size; no picture has to be
    // loaded, so plain numbers will do.
    pThing->m_Placement.m_bOnWall = 1;
    pThing->m_nPictureWidth = 64;
    pThing->m_nPictureHeight = 32;
    // A wall step of 8 greys 1137 and one of 0 greys 1138; a resolution step of 8 greys 1139 and
    // one of 0 greys 1140. The row with 7 shows that nothing is greyed one step before the end.
    struct Case {
        int32_t nWall, nRes;
        std::string strSub;
    };
    for (const Case& c : std::initializer_list<Case>{
             {8, 3, "1137 grey,1138,-,1139,1140"},
             {7, 3, "1137,1138,-,1139,1140"},
             {0, 0, "1137,1138 grey,-,1139,1140 grey"},
             {3, 8, "1137,1138,-,1139 grey,1140"}}) {
        SCOPED_TRACE(c.strSub);
        pThing->m_nWallSizeStep = c.nWall;
        pThing->m_nResolutionStep = c.nRes;
        // The texts after the last separator are the file's own items, present because this thing
        // has a real file.
        EXPECT_EQ(MenuOf(*pThing), "1006,1141[" + c.strSub + "],1024,-,Open,Show in folder");
    }
    // At the screen point of the 3D view.
    m_shell.Set(&CShellPortFake::m_fnClientToScreen, [](int32_t& x, int32_t& y) {
        // The menu is asked for at 5, 6 in the view, so the presenter has to get 5 + 100 = 105 and
        // 6 + 200 = 206.
        x += 100;
        y += 200;
        return true;
    });
    // Drops the calls recorded by the menus above, so that exactly one Present is counted.
    m_menu.TakeCalls();
    pThing->ShowContextMenu(5, 6);
    ASSERT_EQ(CountOf(m_menu.Calls(), "Present 105 206"), 1u);
    // Without a picture no submenu.
    pThing->m_nPictureWidth = -1;
    EXPECT_EQ(MenuOf(*pThing), "1006,1024,-,Open,Show in folder");
}

TEST_F(ThingMenuTest, NoMenuWhenTheHostCannotStartOne) {
    auto pThing = FileThing("a.txt");
    // With the host ended no menu can be started, and ShowContextMenu has to return 0 without
    // reaching the presenter.
    PopupMenuHostExit();
    m_menu.TakeCalls();
    EXPECT_EQ(pThing->ShowContextMenu(1, 1), 0);
    EXPECT_EQ(CountOf(m_menu.Calls(), "Present"), 0u);
    // Started again because the fixture's destructor ends the host.
    PopupMenuHostInit();
}

TEST_F(ThingMenuTest, AChosenItemComesBackToTheThing) {
    auto pThing = FileThing("a.txt");
    m_spaces.Set(&CSpacesPortFake::m_fnThingTextDlg, [](std::string& strTitle, std::string&) {
        strTitle = "Chosen";
        return true;
    });
    // The presenter answers the next menu with this command, as if the user had picked it.
    m_menu.m_choice = kThingCmdTitleLink;
    ASSERT_EQ(pThing->ShowContextMenu(1, 1), 1);
    // Runs what the choice left on the main queue before the title is read.
    platform::MainQueue().RunPending();
    EXPECT_EQ(pThing->m_strTitle, "Chosen");
}

// ---- commands ----

TEST_F(ThingMenuTest, PictureStepsStopAtTheirEndsAndAnnounceTheNewPicture) {
    // Rows of 24-bit pixels are padded to a multiple of four bytes. 64 * 3 = 192 already is one,
    // so nRow is 192 and the picture takes 192 * 32 = 6144 bytes.
    size_t nRow = (size_t(64) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> rows(nRow * 32, 0x80);
    // A real JPEG is written because the steps load the picture again from the thing's file.
    ASSERT_NE(JpegEncode24(rows.data(), 64, 32, (m_folder.Path() / "pic.jpg").string().c_str(), 90),
              0);
    CThingFindData find;
    ASSERT_TRUE(FindDataOfPath((m_folder.Path() / "pic.jpg").string(), find));
    CThing thing(3, find, 0);
    CWall* pWall = AddWall(2);
    thing.m_nPictureWidth = 64;
    thing.m_nPictureHeight = 32;
    thing.m_nWallSizeStep = 7;
    ASSERT_EQ(thing.HangOnWall({0, 100, 0}, pWall, 0, 0, 1), 1);
    // Hanging the picture already makes calls of its own; they are dropped so that only the
    // commands are counted.
    m_spaces->m_rec.TakeCalls();

    EXPECT_EQ(thing.OnMenuCommand(kThingCmdLarger), 1);
    // At step 7 the command changes nothing and announces nothing, yet it still returns 1, so the
    // return value doesn't tell whether the picture changed.
    EXPECT_EQ(thing.m_nWallSizeStep, 7);
    EXPECT_EQ(CountOf(m_spaces->m_rec.Calls(), "ResendThing"), 0u);

    // From 3 the step goes to 4. The old corners are cleared first, so the four found below come
    // from this command.
    thing.m_nWallSizeStep = 3;
    m_quad.clear();
    EXPECT_EQ(thing.OnMenuCommand(kThingCmdLarger), 1);
    EXPECT_EQ(thing.m_nWallSizeStep, 4);
    ASSERT_EQ(m_quad.size(), 4u);
    // At step 4 the first two corners lie 32 * 16 = 512 units apart.
    EXPECT_FLOAT_EQ(std::fabs(m_quad[0].x - m_quad[1].x), 32.0f * 16);
    EXPECT_NE(thing.ItemPicture().pPixels, nullptr);
    EXPECT_EQ(CountOf(m_spaces->m_rec.Calls(), "ResendThing"), 1u);
    // The step also has to leave the transfer file on disk, since the message shown to the user
    // gives that file's size.
    std::string strXfer = thing.GetXferName({});
    ASSERT_TRUE(fs::exists(strXfer));
    std::string strMessage = platform::ResourceString(kStrThingPictureSent).value();
    // Builds the expected text the way the program does, from the resource with its %s replaced,
    // so the test doesn't depend on the wording.
    strMessage.replace(strMessage.find("%s"), 2, thing.GetXferSizeText(strXfer));
    EXPECT_EQ(CountOf(m_shell->m_rec.Calls(), "SetViewMessage " + strMessage + " 225"), 1u);

    // Without a valid current space nothing is announced.
    m_pSpace = nullptr;
    m_spaces->m_rec.TakeCalls();
    // The command still returns 1 without a space; only the resend is left out.
    EXPECT_EQ(thing.OnMenuCommand(kThingCmdCoarser), 1);
    EXPECT_EQ(CountOf(m_spaces->m_rec.Calls(), "ResendThing"), 0u);
    // A number the thing has no command for is also answered with 1.
    EXPECT_EQ(thing.OnMenuCommand(4242), 1);
}

TEST_F(ThingMenuTest, OpenLinkAsksTheHostWhenVisitingWithoutALink) {
    // Only the host knows the link of a visited thing. With none stored here the thing asks for it
    // and opens nothing yet.
    m_menu.m_bVisiting = true;
    auto pThing = RemoteThing("a.txt");
    EXPECT_EQ(pThing->OnMenuCommand(kThingCmdOpenLink), 1);
    ASSERT_EQ(m_sent.size(), 1u);
    // A header of 14 bytes and the thing's 4-byte id make 18, which is why the id is read at
    // offset 14.
    ASSERT_EQ(m_sent[0].size(), 18u);
    EXPECT_EQ(thingtest::KindOf(m_sent[0]), kMsgThingUrlRequest);
    EXPECT_EQ(U32At(m_sent[0], 14), 0x01020304u);
    EXPECT_EQ(CountOf(m_shell->m_rec.Calls(), "OpenURL"), 0u);
}

TEST_F(ThingMenuTest, OnlyWebAndRoomLinksAreOpened) {
    // A visited thing uses the link it was given and opens it with OpenURL. At home the address is
    // read from the shortcut's URL= line and goes to the main frame. Web and room links pass, the
    // scheme in any letter case; script and file schemes, bare paths and a link with a line break
    // in it open nothing.
    struct Case {
        bool bVisiting;
        const char* pszLink;
        const char* pszShortcut;  // the .URL file's text at home without a link
        const char* pszExpect;    // the call, or "" for nothing opened
    };
    for (const Case& c : std::initializer_list<Case>{
             {true, "http://b.example/x", nullptr, "OpenURL http://b.example/x"},
             {true, "ROOM://Someone", nullptr, "OpenURL ROOM://Someone"},
             {true, "javascript:x", nullptr, ""},
             {true, "file:///etc/passwd", nullptr, ""},
             {true, "/etc/passwd", nullptr, ""},
             {true, "http://a\r\nb", nullptr, ""},
             {false, "", "[InternetShortcut]\r\nURL=https://a.example/\r\n",
              "MainFrameNavigate https://a.example/ 1"},
             {false, "", "[InternetShortcut]\r\nURL=file:///etc/passwd\r\n", ""},
             {false, "", "[InternetShortcut]\r\nURL=javascript:x\r\n", ""},
             {false, "", "not a shortcut", ""}}) {
        SCOPED_TRACE(c.pszLink + std::string(c.pszShortcut ? c.pszShortcut : ""));
        m_menu.m_bVisiting = c.bVisiting;
        // With shortcut text a real .url file is written for the thing to read; without it a
        // remote thing with only the link is enough.
        std::unique_ptr<CThing> pThing =
            c.pszShortcut ? FileThing("Home.url", c.pszShortcut) : RemoteThing("a.txt");
        pThing->m_strLink = c.pszLink;
        m_shell->m_rec.TakeCalls();
        pThing->OnMenuCommand(kThingCmdOpenLink);
        // Only the two calls that open something are picked out; other shell calls are allowed and
        // ignored.
        Calls opened;
        for (const std::string& s : m_shell->m_rec.Calls())
            if (s.rfind("OpenURL", 0) == 0 || s.rfind("MainFrameNavigate", 0) == 0)
                opened.push_back(s);
        EXPECT_EQ(opened, *c.pszExpect ? Calls{c.pszExpect} : Calls{});
    }
    // Each visiting case has a link, so the host is never asked, not even when the link is
    // refused.
    EXPECT_TRUE(m_sent.empty());
}

TEST_F(ThingMenuTest, SavingACopyFetchesIntoTheChosenFileAndKeepsItsFolder) {
    m_menu.m_bVisiting = true;
    // Keeps the download folder written below out of the settings other tests see.
    testsupport::CRegistryScope registry;
    testsupport::CTempFolder downloads{"downloads"};
    testsupport::CTempFolder other{"elsewhere"};
    RegPutString("Directories", "FileDownload", downloads.Path().string() + "/");
    std::vector<CSaveFileRequest> asked;
    // An empty optional stands for a cancelled dialog. The chooser reads this variable on each
    // call, so changing it changes the next answer.
    std::optional<std::string> answer = (other.Path() / "copy.txt").string();
    SaveFileChooser prev = SetSaveFileChooser([&](const CSaveFileRequest& r) {
        asked.push_back(r);
        return answer;
    });
    auto pThing = RemoteThing("a.txt");
    pThing->OnMenuCommand(kThingCmdSaveCopy);
    ASSERT_EQ(asked.size(), 1u);
    // The setting is stored with a closing slash but the dialog gets the folder without it: as
    // paths, "x/" and "x" don't compare equal.
    EXPECT_EQ(fs::path(asked[0].m_strFolder), downloads.Path());
    EXPECT_EQ(asked[0].m_strName, "a.txt");
    EXPECT_TRUE(asked[0].m_bHideReadOnly && asked[0].m_bOverwritePrompt);
    // The file is fetched under the host's name into the path the user chose, which lies outside
    // the proposed folder.
    EXPECT_EQ(CountOf(m_peer->m_rec.Calls(),
                      "StartRemoteGetFile a.txt " + (other.Path() / "copy.txt").string() + " 0"),
              1u);
    // The chosen folder is proposed next time.
    EXPECT_EQ(RegGetString("Directories", "FileDownload"), other.Path().string() + "/");

    // Cancelled, or a name from the host that is no plain file name: nothing fetched.
    answer.reset();
    m_peer->m_rec.TakeCalls();
    pThing->OnMenuCommand(kThingCmdSaveCopy);
    // The name comes from the host, so it has to be checked before it is used as a file name; ".."
    // names a folder.
    auto pBad = RemoteThing("..");
    answer = (downloads.Path() / "x").string();
    pBad->OnMenuCommand(kThingCmdSaveCopy);
    EXPECT_EQ(CountOf(m_peer->m_rec.Calls(), "StartRemoteGetFile"), 0u);
    // One question for the copy and one for the cancelled try make two, so the bad name was
    // refused before the dialog was shown at all.
    EXPECT_EQ(asked.size(), 2u);
    // The chooser holds references to local variables, so it must not stay installed after this
    // test.
    SetSaveFileChooser(std::move(prev));
}

TEST_F(ThingMenuTest, TitleAndLinkAreStoredAndAnnouncedOnlyOnOK) {
    auto pThing = FileThing("a.txt");
    pThing->m_strTitle = "Old";
    bool bOK = false;
    // Writes both texts even when it returns false, so the thing has to give the dialog copies and
    // take them over only on OK.
    m_spaces.Set(&CSpacesPortFake::m_fnThingTextDlg, [&](std::string& strTitle, std::string& strLink) {
        strTitle = "New";
        strLink = "http://n/";
        return bOK;
    });
    pThing->OnMenuCommand(kThingCmdTitleLink);
    EXPECT_EQ(pThing->m_strTitle, "Old");
    EXPECT_EQ(CountOf(m_spaces->m_rec.Calls(), "ResendThing"), 0u);
    bOK = true;
    pThing->OnMenuCommand(kThingCmdTitleLink);
    EXPECT_EQ(pThing->m_strTitle, "New");
    EXPECT_EQ(pThing->m_strLink, "http://n/");
    // Title and link changed together, but there is just one resend for both.
    EXPECT_EQ(CountOf(m_spaces->m_rec.Calls(), "ResendThing"), 1u);
}

TEST_F(ThingMenuTest, ThePropertiesDialogHoldsTheFourTexts) {
    toolkittest::CScriptedRunnerScope runner;
    // The script has to be there before the dialog opens, because the command returns only after
    // the dialog has been closed.
    runner->AddScript({toolkittest::CDlgStep::Press(kIdOK)});
    m_settings["Settings\\TimeFormat"] = "%Y";
    // 2000 bytes are a little under two kilobytes and are rounded up, hence the 2KB below.
    auto pThing = FileThing("notes.zzq", std::string(2000, 'n'));
    EXPECT_EQ(pThing->OnMenuCommand(kThingCmdProperties), 1);
    ASSERT_EQ(runner->RunCount(), 1u);
    toolkittest::CDlgRun run = runner->LastRun();
    EXPECT_EQ(run.m_nTemplate, CThingPropDlg::kTemplate);
    // The texts are taken from the state right after the dialog filled its controls, before the
    // button was pressed.
    EXPECT_EQ(run.m_afterInit.Control(CThingPropDlg::kIdName).m_strText, "notes.zzq");
    EXPECT_EQ(run.m_afterInit.Control(CThingPropDlg::kIdType).m_strText, pThing->GetTypeText(false));
    EXPECT_EQ(run.m_afterInit.Control(CThingPropDlg::kIdSize).m_strText, "2KB");
    EXPECT_EQ(run.m_afterInit.Control(CThingPropDlg::kIdDate).m_strText, pThing->GetDateText());
    // The format gives a year of four digits. Without this check the comparison above would also
    // pass if both texts were empty.
    EXPECT_EQ(pThing->GetDateText().size(), 4u);
}

// ---- texts and tooltips ----

TEST_F(ThingMenuTest, SizeTypeAndDateTexts) {
    auto pThing = FileThing("notes.zzq");
    // Sizes are rounded up to whole kilobytes: 1 and 1024 bytes give 1KB, 1025 gives 2KB, and only
    // 0 gives 0KB. From 2^32 bytes on a fixed text takes the place of the number.
    for (auto [nSize, pszText] : std::initializer_list<std::pair<uint64_t, const char*>>{
             {0, "0KB"}, {1, "1KB"}, {1024, "1KB"}, {1025, "2KB"}, {uint64_t(1) << 32, "> 4GB"}}) {
        SCOPED_TRACE(nSize);
        // The size is set in the stored file entry, so sizes of any height can be tried without
        // writing such files.
        pThing->m_pFileEntry->m_find.m_nSize = nSize;
        EXPECT_EQ(pThing->GetSizeText(), pszText);
    }
    EXPECT_EQ(pThing->GetTypeText(true), "zzq");
    EXPECT_EQ(pThing->GetTypeText(false), ".zzq");
    // A missing transfer file counts as empty and is not an error.
    EXPECT_EQ(pThing->GetXferSizeText((m_folder.Path() / "missing.xfer").string()), "0KB");
    std::ofstream(m_folder.Path() / "some.xfer", std::ios::binary) << std::string(1025, 'x');
    EXPECT_EQ(pThing->GetXferSizeText((m_folder.Path() / "some.xfer").string()), "2KB");

    const char* pszOldTz = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer getenv returned. The pointer
    // itself is later tested only for null.
    std::string strOldTz = pszOldTz ? pszOldTz : "";
    // The date text is in local time, so the zone is fixed to make the expected text the same on
    // every machine.
    setenv("TZ", "UTC0", 1);
    tzset();
    m_settings["Settings\\TimeFormat"] = "%Y-%m-%d %H:%M";
    // 2021-03-04 05:06 UTC in 100-ns steps since 1601.
    pThing->m_pFileEntry->m_find.m_nWriteTime = (uint64_t(1614834360) + 11644473600ull) * 10000000ull;
    EXPECT_EQ(pThing->GetDateText(), "2021-03-04 05:06");
    m_settings["Settings\\TimeFormat"] = "";
    EXPECT_EQ(pThing->GetDateText(), "");
    // More than 64 characters do not fit.
    m_settings["Settings\\TimeFormat"] = std::string(70, 'y');
    EXPECT_EQ(pThing->GetDateText(), "");
    // An unset zone and an empty one are different things, so a variable that wasn't there is
    // removed again.
    if (pszOldTz)
        setenv("TZ", strOldTz.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library keeps the zone it last read, so it has to be told to read the restored one.
    tzset();
}

TEST_F(ThingMenuTest, TheTooltipIsTheTitleElseTheNameWithoutItsShortcutExtension) {
    // The four characters of ".url" are taken out in any letter case wherever they stand, not just
    // at the end, which is why "Home.urlx" becomes "Homex". A title wins over the name and is used
    // as it is.
    for (auto [pszName, pszTitle, pszTip] : std::initializer_list<std::tuple<const char*, const char*, const char*>>{
             {"Home.url", "", "Home"},
             {"Home.URL", "", "Home"},
             {"Home.urlx", "", "Homex"},
             {"Home.txt", "", "Home.txt"},
             {"Home.url", "My home", "My home"}}) {
        SCOPED_TRACE(pszName);
        auto pThing = RemoteThing(pszName);
        pThing->m_strTitle = pszTitle;
        EXPECT_EQ(pThing->GetToolTip(), pszTip);
    }
}

TEST_F(ThingMenuTest, ScriptTooltipsAreCutToTheBuffer) {
    basetest::CPortFake<basetest::CScriptPortFake> script;
    uint32_t nTip = Symbols.Add("__ToolTip");
    // Longer than the tooltip buffer, so that the cut can be seen.
    static const std::string strLong(300, 'a');
    CPoly answer = CPoly::String(strLong.c_str(), uint32_t(strLong.size()));
    std::vector<std::string> keys;
    // Claims that the scripts define a function only for the tooltip atom; questions about any
    // other source are answered with no.
    script.Set(&basetest::CScriptPortFake::m_fnIsSource,
               [&](uint32_t nKind, uint32_t nAtom, const char*) {
                   return nKind == kSourceFunction && nAtom == nTip;
               });
    script.Set(&basetest::CScriptPortFake::m_fnCallFunction,
               [&](uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs) {
                   EXPECT_EQ(nAtom, nTip);
                   // Records a key only when the script got exactly one argument and it was a
                   // string, so the key checks below also test how the function is called.
                   if (nArgs == 1 && pArgs[0].Tag() == kPolyString)
                       keys.emplace_back(pArgs[0].Chars(), pArgs[0].Length());
                   // Read at each call, so assigning answer later changes what the script returns.
                   result = answer;
                   return 1;
               });
    char szBuf[kToolTipBuffer];
    // A buffer of size 1 has no room for any text. Like a missing key or a missing buffer it gives
    // 0, and the empty key list shows that the script was not called for them.
    EXPECT_EQ(ThingToolTipText(0, "door", szBuf, 1), 0);
    EXPECT_EQ(ThingToolTipText(0, nullptr, szBuf, sizeof szBuf), 0);
    EXPECT_EQ(ThingToolTipText(0, "door", nullptr, sizeof szBuf), 0);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(ThingToolTipText(8, "door", szBuf, sizeof szBuf), 1);
    // 275 of the 300 characters arrive, and reading szBuf as a C string relies on the terminator
    // being written after the cut.
    EXPECT_EQ(std::string(szBuf), strLong.substr(0, 275));
    EXPECT_EQ(keys, std::vector<std::string>{"door"});
    // A teleporter asks with its name and gets the same cut.
    CPolyGroup teleporter;
    teleporter.m_nKind = GT_TELEPORTER;
    teleporter.SetName("to the garden");
    EXPECT_EQ(teleporter.GetToolTip(), strLong.substr(0, 275));
    EXPECT_EQ(keys.back(), "to the garden");
    // An empty string and an answer that is no string both mean no tooltip. The number 5 is not
    // turned into text.
    for (CPoly other : {CPoly::String("", 0), CPoly::Int(5)}) {
        answer = other;
        EXPECT_EQ(ThingToolTipText(8, "door", szBuf, sizeof szBuf), 0);
    }
}

}  // namespace
