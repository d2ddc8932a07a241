// The inventory on a temporary base folder: its folder from the setting or the default, copies of
// local things, fetches of remote ones with their names checked, the right of the visited space,
// the file-exists question through the scripted dialog runner, and the folder opened through the
// launcher with a stand-in opener.
#include "spaces/Inventory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/program/AppHooks.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpacesInit.h"
#include "spaces/Thing.h"
#include "testsupport/FakeProgram.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace fs = std::filesystem;

namespace {

using basetest::CPeerPortFake;
using toolkittest::CDlgStep;

// Counts the recorded calls that start with the prefix. rfind from position 0 can match at the
// start alone, so a name further along in a line is not counted. A bare call name counts it with
// whatever arguments; name and arguments together pin down one call.
size_t InventoryCountOf(const std::vector<std::string>& calls, const std::string& strPrefix) {
    size_t n = 0;
    for (const std::string& s : calls) n += s.rfind(strPrefix, 0) == 0;
    return n;
}

// Reads in binary, so NULs and line ends arrive unchanged. A missing file gives an empty string,
// so a comparison with non-empty contents fails for it too.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class InventoryTest : public ::testing::Test {
protected:
    // Prepares the surroundings but leaves InitInventory to the tests, so that a test can fill
    // m_settings before the folder is worked out.
    InventoryTest() {
        EXPECT_TRUE(SymbolsInit());
        EXPECT_TRUE(platform::LoadResourcePack("en"));
        platform::SetBaseFolder(m_base.Path());
        // Settings are looked up as "Section\Name", for example "Directories\Inventory"; one that
        // is not in the map gives the caller's default, or "" for a null default. The reader holds
        // this fixture's pointer, so the destructor has to put the previous reader back.
        m_previousReader = SetSettingsReader(
            [this](const char* pszSection, const char* pszName, const char* pszDef) {
                auto it = m_settings.find(std::string(pszSection) + "\\" + pszName);
                return it != m_settings.end() ? it->second : std::string(pszDef ? pszDef : "");
            });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnItemFolder,
                     [this] { return m_house.Path().string(); });
        // The fakes read the members at the time of the call, so a test can change m_bVisiting or
        // m_nRights after the set-up.
        m_peer.Set(&CPeerPortFake::m_fnVisiting, [this] { return m_bVisiting; });
        m_peer.Set(&CPeerPortFake::m_fnHostRights, [this] { return m_nRights; });
        // Reports a started fetch without writing a file; tests of remote things therefore look at
        // the recorded call.
        m_peer.Set(&CPeerPortFake::m_fnStartRemoteGetFile,
                   [](const std::string&, const std::string&, int32_t) { return true; });
    }
    // Runs while the fakes and temporary folders still exist, since members are destroyed after
    // this body.
    ~InventoryTest() override {
        ExitInventory();
        SetSettingsReader(std::move(m_previousReader));
        platform::SetBaseFolder({});
        SymbolsExit();
    }

    std::unique_ptr<CThing> LocalThing(const std::string& strName, const std::string& strContent) {
        // The temporary stream closes at the end of the statement, so the find data taken next
        // sees the complete file.
        std::ofstream(m_house.Path() / strName, std::ios::binary) << strContent;
        CThingFindData find;
        EXPECT_TRUE(FindDataOfPath((m_house.Path() / strName).string(), find));
        return std::make_unique<CThing>(3, find, 0);
    }
    // A remote thing is just a name and a flag here; no file stands behind it.
    std::unique_ptr<CThing> RemoteThing(const std::string& strName) {
        auto pThing = std::make_unique<CThing>();
        pThing->SetName(strName);
        pThing->m_nFlags |= kThingRemote;
        return pThing;
    }
    // The default name comes from the resource pack, so this works only once the constructor has
    // loaded it.
    fs::path DefaultFolder() const {
        return m_base.Path() / platform::ResourceString(kStrInventoryFolder).value();
    }

    testsupport::CTempFolder m_base{"invbase"};
    // Kept apart from the base folder, so a copy found in the inventory cannot be the source file
    // itself.
    testsupport::CTempFolder m_house{"invhouse"};
    std::map<std::string, std::string> m_settings;
    SettingsReader m_previousReader;
    bool m_bVisiting = false;
    uint32_t m_nRights = 0;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<CPeerPortFake> m_peer;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
};

TEST_F(InventoryTest, TheFolderComesFromTheSettingOrTheDefaultAndIsMadeUnlessFromCD) {
    ASSERT_EQ(InitInventory(), 1);
    EXPECT_EQ(fs::path(InventoryFolder()), DefaultFolder());
    EXPECT_TRUE(fs::is_directory(DefaultFolder()));
    ExitInventory();
    // Leaving the inventory also forgets its folder, so the second InitInventory starts from the
    // new settings.
    EXPECT_TRUE(InventoryFolder().empty());

    fs::path named = m_base.Path() / "Mine";
    m_settings["Directories\\Inventory"] = named.string();
    m_settings["Settings\\CDMode"] = "1";
    ASSERT_EQ(InitInventory(), 1);
    EXPECT_EQ(fs::path(InventoryFolder()), named);
    // With CDMode at "1" the named folder is still reported, but it is not made on disk.
    EXPECT_FALSE(fs::exists(named));
}

TEST_F(InventoryTest, AVisitorWithoutTheRightGetsTheMessageAndNoFile) {
    InitInventory();
    m_bVisiting = true;
    auto pThing = RemoteThing("song.mid");
    EXPECT_EQ(InventoryItemAction(pThing.get()), 0);
    EXPECT_EQ(InventoryCountOf(m_toolkit->m_rec.Calls(), "ProblemDlg 944"), 1u);
    EXPECT_EQ(InventoryCountOf(m_peer->m_rec.Calls(), "StartRemoteGetFile"), 0u);
    EXPECT_EQ(InventoryItemAction(nullptr), 0);

    // Bit 0x20 is the one that lets a visitor take things. Nothing is initialised again, so the
    // right is looked up at each action.
    m_nRights = 0x20;
    EXPECT_EQ(InventoryItemAction(pThing.get()), 1);
    EXPECT_EQ(InventoryCountOf(m_peer->m_rec.Calls(),
                      "StartRemoteGetFile song.mid " + (DefaultFolder() / "song.mid").string() + " 0"),
              1u);
}

TEST_F(InventoryTest, ALocalThingIsCopiedByteForByte) {
    InitInventory();
    // The length is given because the text has a NUL inside: 'a', NUL, 'b' and 0xff make 4 bytes,
    // where a plain C string would end after the first.
    std::string strContent("a\0b\xff", 4);
    auto pThing = LocalThing("note.bin", strContent);
    EXPECT_EQ(InventoryItemAction(pThing.get()), 1);
    EXPECT_EQ(ReadBytes(DefaultFolder() / "note.bin"), strContent);
    EXPECT_EQ(InventoryCountOf(m_peer->m_rec.Calls(), "StartRemoteGetFile"), 0u);
}

TEST_F(InventoryTest, TheSpacesPortTakesDropsOnTheInventory) {
    InitInventory();
    auto pThing = LocalThing("drop.txt", "dropped");
    SpacesInit();
    BindSpaceFolder(m_house.Path().string());
    // Goes through the port instead of the free function, so the copied file is what proves that
    // the drop arrived.
    SpacesPort()->InventoryItemAction(pThing.get());
    SpacesExit();
    EXPECT_EQ(ReadBytes(DefaultFolder() / "drop.txt"), "dropped");
}

TEST_F(InventoryTest, RemoteNamesThatAreNoPlainFileNamesAreRefused) {
    InitInventory();
    // The dot names, both separators, a drive colon and a control character: joined to the folder,
    // such a name could lead out of it or give an unusable file name.
    for (const char* pszName : {"..", ".", "a/b", "x\\y", "c:z", "bad\nname"}) {
        SCOPED_TRACE(pszName);
        auto pThing = RemoteThing(pszName);
        EXPECT_EQ(CopyToInventory(*pThing), 0);
    }
    EXPECT_EQ(InventoryCountOf(m_peer->m_rec.Calls(), "StartRemoteGetFile"), 0u);
}

TEST_F(InventoryTest, AnExistingTargetCanBeRenamedOrKept) {
    InitInventory();
    // The target has to exist before the copy, or there would be no question to answer.
    std::ofstream(DefaultFolder() / "song.mid") << "old";
    toolkittest::CScriptedRunnerScope runner;
    // Renamed: the file-exists question, then the new name.
    runner->AddScript({CDlgStep::Press(1168)});
    // Scripts are used up in order, one per dialog: the first answers the question, this one the
    // name prompt.
    runner->AddScript({CDlgStep::Type(kIdEntryEdit, "song2.mid"), CDlgStep::Press(kIdOK)});
    auto pThing = RemoteThing("song.mid");
    // The remote name stays song.mid in the request; only the local target becomes song2.mid.
    EXPECT_EQ(CopyToInventory(*pThing), 1);
    EXPECT_EQ(InventoryCountOf(m_peer->m_rec.Calls(),
                      "StartRemoteGetFile song.mid " + (DefaultFolder() / "song2.mid").string() +
                          " 0"),
              1u);
    // Kept: nothing fetched, the old file stays.
    m_peer->m_rec.TakeCalls();
    // song.mid is still there, as the first copy went to another name, so the question comes
    // again. The record was emptied just before, so the zero below concerns this copy alone.
    runner->AddScript({CDlgStep::Press(kIdCancel)});
    EXPECT_EQ(CopyToInventory(*pThing), 0);
    EXPECT_EQ(InventoryCountOf(m_peer->m_rec.Calls(), "StartRemoteGetFile"), 0u);
    EXPECT_EQ(ReadBytes(DefaultFolder() / "song.mid"), "old");
}

TEST_F(InventoryTest, TheFolderGoesToTheOpenerAsItsOnlyArgument) {
    // Quote, semicolon, $(x) and spaces all mean something to a shell. If the path went through
    // one unquoted, it would arrive split or altered, not as one equal argument.
    m_settings["Directories\\Inventory"] = (m_base.Path() / "it's; $(x) here").string();
    InitInventory();
    testsupport::CFakeProgram opener({"xdg-open"});
    EXPECT_EQ(OpenInventoryFolder(), 1);
    std::optional<std::vector<std::string>> args = opener.TakeArgs("xdg-open");
    // Stops here if the opener was not run, as the next line dereferences the arguments.
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, std::vector<std::string>{InventoryFolder()});
    EXPECT_EQ(InventoryDropHook(), 0);
}

}  // namespace
