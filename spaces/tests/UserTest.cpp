// The user module over a temporary base folder, the real settings store and the real agency:
// key names, first and later activations with the default spaces, the settings an activation
// reads, the notices, the house event handlers and the timed help, the log-out, renaming and the
// user switch. The shell, sound, peer, actors and script ports are recording fakes; one case
// writes the default spaces through the space manager's own writer.
#include "spaces/User.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "actors/model/ActorDesc.h"
#include "actors/world/Actor.h"
#include "base/errors/LogFile.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScriptPortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/crypto/Guid.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/storage/RegistryStore.h"
#include "platform/threads/TimerService.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpacesInit.h"
#include "spaces/SpacesPortImpl.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/style/UIStyle.h"

namespace fs = std::filesystem;
using basetest::CPortFake;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file. Two missing files
// would therefore compare equal, so a test that cares about presence also asks fs::exists.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The parent folders are made first because an output stream does not create them. The stream is a
// temporary, so it is closed at the end of the statement and the content can be read back at once.
// An existing file is replaced.
void WriteFile(const fs::path& path, const std::string& strContent) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << strContent;
}

// Filters recorded calls by name and keeps their order. A call is the name alone or the name, a
// space and its arguments, so the space keeps a longer name with the same beginning from matching.
std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& strName) {
    std::vector<std::string> out;
    for (const std::string& strCall : calls)
        if (strCall == strName || strCall.starts_with(strName + " ")) out.push_back(strCall);
    return out;
}

// Gives the full key path for a key name that is already stripped: the caller passes "BobSmith",
// not "Bob Smith".
std::string UserKey(const std::string& strKeyName) { return RegUsersPath() + "\\" + strKeyName; }

// Reads from the full key path, so the result does not depend on which profile is active. The two
// markers tell a missing key from a missing value in a failed comparison.
std::string KeyValue(const std::string& strKey, const char* pszName) {
    platform::CRegKey key;
    if (key.Open(platform::ERegRoot::CurrentUser, strKey, platform::ERegAccess::Read) !=
        platform::ERROR_SUCCESS)
        return "<no key>";
    platform::CRegValue value;
    if (key.QueryValue(pszName, value) != platform::ERROR_SUCCESS) return "<no value>";
    // Stored string data can carry its terminating NUL, so the text is cut at the first one.
    // Without a NUL, find gives npos and the whole text is returned.
    return value.m_strData.substr(0, value.m_strData.find('\0'));
}

bool KeyExists(const std::string& strKey) {
    platform::CRegKey key;
    return key.Open(platform::ERegRoot::CurrentUser, strKey, platform::ERegAccess::Read) ==
           platform::ERROR_SUCCESS;
}

constexpr uint32_t kAddress = 0x0100007F;
// The folder comes from the build as a macro. The tests only read below it, from USER_SPC and STY,
// and copy what they need into the temporary base folder.
constexpr char kShipped[] = TESS_SHIPPED_DATA;

// Fixture that gives each case its own base folder, settings scope and agency, with the spaces
// fake wired back to the active user and the agency. The active user, profile pair, online flag,
// help timer and base folder are shared by the whole process, so SetUp starts from no profile and
// TearDown puts each of them back. Cases activate through Activate, then look at the settings, the
// folders and the calls the fakes recorded.
class UserTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        ASSERT_TRUE(SymbolsInit());
        platform::SetBaseFolder(m_base.Path());
        // An earlier test may have left a profile pair behind. It is cleared before the next line,
        // because RegPutString writes below the current root and the agency folder belongs in the
        // product's settings, not in a user's.
        SetUserProfile(false, "");
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        m_actors.Set(&basetest::CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        // The space manager takes every space; the user's name and the agency's items answer as
        // the spaces library answers them.
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnWriteSpaceKeyRecord,
                     [](const CSpaceKeyRecord&) { return true; });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnUserName,
                     [] { return ActiveUser().m_strName; });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnMakeItemPath,
                     [](int32_t nLocation, const std::string& strName, int32_t nKind) {
                         return TheAgency()->MakeItemPath(nLocation, strName, nKind);
                     });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnFindItemPath,
                     [](const std::string& strName, int32_t nKind) {
                         std::string strPath;
                         TheAgency()->FindItemFile(strPath, strName, nKind);
                         return strPath;
                     });
        m_shell.Set(&basetest::CShellPortFake::m_fnBeginBusy,
                    [](const std::string&) { return true; });
        // Puts the shipped template records into the temporary agency folder, where a first
        // activation looks for them. Tests may change or delete these copies freely.
        for (const CDefaultSpace& space : kDefaultSpaces)
            WriteFile(SpaceRoot() / fs::path(space.m_pszRecord),
                      ReadBytes(fs::path(kShipped) / "USER_SPC" / space.m_pszRecord));
    }
    // Undoes SetUp in roughly the reverse order. The log-out comes first, while the agency, the
    // symbols and the base folder it may need are still there.
    void TearDown() override {
        // LogoutUser answers 0 and does nothing for a user without a profile, so it is called only
        // when there is one to end.
        if (ActiveUser().m_bProfile) LogoutUser();
        // The activation of a new user can leave the timed help running in the main timers, which
        // outlive the fixture.
        StopHelpTimer();
        SetClientOnline(false);
        SetUserProfile(false, "");
        AgencyDelete();
        platform::SetBaseFolder({});
        SymbolsExit();
        ReportTest::TearDown();
    }
    fs::path SpaceRoot() const { return m_base.Path() / "AG" / "USER_SPC"; }
    fs::path Host(const std::string& strRelative) const { return m_base.Path() / strRelative; }

    // Activates with fixed values for the rest. The house name turns up again as OwnerHouseName
    // and the ticket as m_strTicket; both address arguments get the same value.
    int Activate(const std::string& strName, uint32_t nFlags = kUserProfile) {
        return ActivateUser(nFlags, strName, "Bob's House", kAddress, "01", kAddress, "ticket");
    }
    // Takes the whole recording, not just the space writes. A second call therefore sees only what
    // came after the first, and other spaces calls recorded until then are gone.
    std::vector<std::string> SpaceCalls() {
        return Only(m_spaces->m_rec.TakeCalls(), "WriteSpaceKeyRecord");
    }

public:
    // The members are public because the setting checks reach them through a UserTest reference,
    // which the derived test classes could not do with protected ones. They are destroyed in
    // reverse order, so the fakes go before the temporary folder and the settings scope.
    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"users"};
    CPortFake<basetest::CSpacesPortFake> m_spaces;
    CPortFake<basetest::CActorsPortFake> m_actors;
    CPortFake<basetest::CSoundPortFake> m_sound;
    CPortFake<basetest::CPeerPortFake> m_peer;
    CPortFake<basetest::CScriptPortFake> m_script;
};

}  // namespace

// Spaces, hyphens, underscores, asterisks, slashes, colons and control characters are dropped,
// while dots stay. With bUnderscore one underscore is put in front after the stripping, so "_.."
// gives "_.." and not two underscores. Such a name is still unusable, as are "..", an empty name
// and a lone underscore, since the key name also names folders.
TEST(UserNames, StripNameCharsBuildsKeyNames) {
    struct Case {
        const char* in;
        bool bUnderscore;
        const char* expect;
        bool bUsable;
    };
    const std::string str40(40, 'x');
    for (const Case& c : std::initializer_list<Case>{
             {"Red-Fox Den", false, "RedFoxDen", true},
             {"Red-Fox Den", true, "_RedFoxDen", true},
             {"Ann-Marie Lee", false, "AnnMarieLee", true},
             {"a*b_c d-e", false, "abcde", true},
             {"a/b\\c:d", false, "abcd", true},
             {"tab\there\x01", false, "tabhere", true},
             {"..", false, "..", false},
             {"_..", true, "_..", false},
             {"", false, "", false},
             {"", true, "_", false},
             {"- _*", false, "", false},
         }) {
        SCOPED_TRACE(c.in);
        const std::string strKey = StripNameChars(c.in, c.bUnderscore, kUserKeyNameSize);
        EXPECT_EQ(strKey, c.expect);
        EXPECT_EQ(IsUsableKeyName(strKey), c.bUsable);
    }
    // The size limits the whole key name, underscore included: 40 characters become 32 without it,
    // or the underscore and 31 with it.
    EXPECT_EQ(StripNameChars(str40, false, kUserKeyNameSize), std::string(32, 'x'));
    EXPECT_EQ(StripNameChars(str40, true, kUserKeyNameSize), "_" + std::string(31, 'x'));
}

// Only lines that begin with "T:" name a picture, and the name runs up to the first backslash or
// the end of the line. Empty names, "." and "..", and names with a slash or a colon are dropped,
// because each name becomes a file in the user's own folder and must not lead out of it.
TEST(UserNames, ThingLinesNamePlainFilesOnly) {
    struct Case {
        const char* text;
        std::vector<std::string> expect;
    };
    // A line of more than 2999 characters goes on as a line of its own.
    std::string strLong = "T:Big.JPG\\";
    // The start "T:Big.JPG\" has 10 characters, so 2989 letters fill the first piece to exactly
    // 2999. The next piece then begins with "T:Tail.JPG" and is read as a line that names a second
    // file.
    strLong += std::string(2999 - strLong.size(), 'a') + "T:Tail.JPG\\1\r\n";
    for (const Case& c : std::initializer_list<Case>{
             {"L:3\\-1\\-1\\-0.20\\-0.91\\0.36\r\n", {}},
             {"T:Poster.JPG\\1.0\\2.0\r\nT:Sky.JPG\\0\r\n", {"Poster.JPG", "Sky.JPG"}},
             {"P:1\\Poster.JPG\r\nF:Chair\\1\r\n", {}},
             {"T:Open.JPG\r\n", {"Open.JPG"}},
             {"T:dir/Open.JPG\r\n", {}},
             {"T:..\\1\r\nT:.\\1\r\nT:a/b.JPG\\1\r\nT:C:x.JPG\\1\r\n", {}},
             {"T:\\1\r\nT\r\n", {}},
             {strLong.c_str(), {"Big.JPG", "Tail.JPG"}},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ThingFileNames(c.text), c.expect);
    }
}

// A null argument leaves its field as it was: the outfit stays RED in the first description and
// the house stays House in the second. A house name of 80 characters is cut to 64. A description
// made from a file keeps its template and outfit empty even when both are given.
TEST(UserNames, SetNamesKeepsAFileBasedLook) {
    CActorDesc desc;
    desc.Init("House", "Nick", "MARK", "RED", nullptr);
    const std::string strLong(80, 'h');
    desc.SetNames(strLong.c_str(), "Bob", "BOX", nullptr);
    EXPECT_EQ(std::string(desc.m_szHouse), std::string(64, 'h'));
    EXPECT_STREQ(desc.m_szNickname, "Bob");
    EXPECT_STREQ(desc.m_szTemplate, "BOX");
    EXPECT_STREQ(desc.m_szOutfit, "RED");
    CActorDesc file;
    file.InitFromFile("House", "Nick", "A.ACT");
    file.SetNames(nullptr, "Ann", "BOX", "BLUE");
    EXPECT_STREQ(file.m_szHouse, "House");
    EXPECT_STREQ(file.m_szNickname, "Ann");
    EXPECT_STREQ(file.m_szTemplate, "");
    EXPECT_STREQ(file.m_szOutfit, "");
}

// The settings root follows the flag and the key name, set as one pair.
TEST(UserNames, TheSettingsRootFollowsTheProfilePair) {
    SetUserProfile(true, "Bob");
    EXPECT_EQ(RegBasePath(), "Software\\velto\\User\\Bob");
    // The name outlasts the flag. With the flag off the root is the product key, yet
    // UserProfileName still answers Bob.
    SetUserProfile(false, "Bob");
    EXPECT_EQ(RegBasePath(), kRegProductRoot);
    EXPECT_EQ(UserProfileName(), "Bob");
}

// The first activation copies the product's settings below the user's key, adds a host id and the
// new-user mark, and makes the folders and spaces. The second must find all of this and leave it
// alone.
TEST_F(UserTest, AFirstActivationMakesTheUsersKeyFoldersAndDefaultSpacesOnce) {
    RegPutString("Settings", "Marker", "product");
    // Selections\Layouts is the part that must not be copied to the user. The value directly in
    // Selections shows that only the subkey is left out, not the whole section.
    RegPutString("Selections\\Layouts", "Main", "1,2,3");
    RegPutString("Selections", "Kept", "yes");
    // A template record with two pictures, and a template record that is missing.
    const CDefaultSpace& withThings = kDefaultSpaces[3];
    // The last line names "..", which must not be taken for a picture. The two real pictures lie
    // in the agency's JPG folder, not beside the record, so the activation has to find them
    // through the agency.
    WriteFile(SpaceRoot() / withThings.m_pszRecord,
              "L:3\\-1\\-1\\-0.20\\-0.91\\0.36\r\nT:Poster.JPG\\1.0\\0.0\\2.0\r\n"
              "T:Sky.JPG\\1.0\\0.0\\2.0\r\nT:..\\1\r\n");
    WriteFile(Host("AG/JPG/Poster.JPG"), "poster");
    WriteFile(Host("AG/JPG/Sky.JPG"), "sky");
    // A missing template is traced and skipped. The activation still answers 1, and the space is
    // still written as the fifth call below.
    fs::remove(SpaceRoot() / kDefaultSpaces[4].m_pszRecord);

    ASSERT_EQ(Activate("Bob Smith"), 1);
    const std::string strKey = UserKey("BobSmith");
    EXPECT_EQ(KeyValue(strKey + "\\Settings", "Marker"), "product");
    EXPECT_TRUE(platform::GuidFromText(KeyValue(strKey + "\\Settings", "HostID")).has_value());
    EXPECT_EQ(KeyValue(strKey + "\\Settings", "NewUser"), "1");
    EXPECT_FALSE(KeyExists(strKey + "\\Selections\\Layouts"));
    EXPECT_EQ(KeyValue(strKey + "\\Selections", "Kept"), "yes");
    // Settings go below the user's own key now.
    EXPECT_EQ(KeyValue(strKey + "\\Owner", "OwnerNickName"), "Bob Smith");
    EXPECT_EQ(KeyValue(strKey + "\\Owner", "OwnerHouseName"), "Bob's House");
    EXPECT_EQ(KeyValue(std::string(kRegProductRoot) + "\\Owner", "OwnerNickName"), "<no key>");
    EXPECT_EQ(ActiveUser().m_strHostId, KeyValue(strKey + "\\Settings", "HostID"));

    const std::string strSpaces = "AG\\USER_SPC\\BobSmith\\";
    // The calls come in the order of kDefaultSpaces, each with the user's space folder as its
    // path. Taking them here also empties the recording, which the check after the second
    // activation relies on.
    EXPECT_EQ(SpaceCalls(),
              (std::vector<std::string>{
                  "WriteSpaceKeyRecord {BE008BF1-4257-4E40-96A4-ED66F138A2FC} Entrance 458753 "
                  "AmbEntry AmbEntry [] [] " +
                      strSpaces,
                  "WriteSpaceKeyRecord {809CF4E0-CC1D-43CE-8797-6DC98636F664} Public room 458753 "
                  "AmbPublic AmbPublic [] [] " +
                      strSpaces,
                  "WriteSpaceKeyRecord {6652D2F7-5178-4101-9105-74CAD1218DA3} Space station "
                  "458753 AmbSpaceStation AmbSpaceStation [] [] " +
                      strSpaces,
                  "WriteSpaceKeyRecord {8F33E0F9-92F6-424E-959D-F23E9B044BE5} Small room 458753 "
                  "SmallRoom SmallRoom [] [] " +
                      strSpaces,
                  "WriteSpaceKeyRecord {7118D5CC-85B5-428F-AC25-EB3A59DC8243} West room 458753 "
                  "MediumRoom_West MediumRoom_West [] [] " +
                      strSpaces,
              }));
    const fs::path userSpaces = SpaceRoot() / "BobSmith";
    // Only the first four records are compared, because the template of the fifth was removed
    // above and is checked on its own.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(ReadBytes(userSpaces / kDefaultSpaces[i].m_pszRecord),
                  ReadBytes(SpaceRoot() / kDefaultSpaces[i].m_pszRecord))
            << i;
    // The pictures land beside the records in the user's space folder, without the JPG subfolder
    // they came from.
    EXPECT_EQ(ReadBytes(userSpaces / "Poster.JPG"), "poster");
    EXPECT_EQ(ReadBytes(userSpaces / "Sky.JPG"), "sky");
    EXPECT_FALSE(fs::exists(userSpaces / kDefaultSpaces[4].m_pszRecord));
    EXPECT_NE(Trace().find("Open " + strSpaces + kDefaultSpaces[4].m_pszRecord), std::string::npos)
        << Trace();
    EXPECT_TRUE(fs::is_directory(Host("User/BobSmith")));

    // A second activation finds key and folder: nothing is copied, no space is written.
    RegPutString("Settings", "Later", "user");
    // The value Later went into the user's key, as the profile was still active. With the profile
    // off, the changed Marker goes into the product's settings; a second copy would bring it into
    // the user's key and the check for "product" would fail.
    SetUserProfile(false, "");
    RegPutString("Settings", "Marker", "changed");
    const std::string strHostId = KeyValue(strKey + "\\Settings", "HostID");
    // "Bob-Smith" and "Bob Smith" both strip to BobSmith, so this finds the same key and folders.
    // The active name still takes the new spelling.
    ASSERT_EQ(Activate("Bob-Smith"), 1);
    EXPECT_EQ(KeyValue(strKey + "\\Settings", "Marker"), "product");
    EXPECT_EQ(KeyValue(strKey + "\\Settings", "Later"), "user");
    EXPECT_EQ(KeyValue(strKey + "\\Settings", "HostID"), strHostId);
    EXPECT_TRUE(SpaceCalls().empty());
    EXPECT_EQ(ActiveUser().m_strName, "Bob-Smith");
}

// Through the space manager's own writer: a new user's five spaces have records that read back,
// each in the user's space folder.
TEST_F(UserTest, ANewUsersDefaultSpacesAreRecordedByTheSpaceManager) {
    CSpacesPortImpl real;
    // Only this one call is passed on to the real writer. The fake stays in place, so the other
    // spaces calls are still answered and recorded by it.
    m_spaces.Set(&basetest::CSpacesPortFake::m_fnWriteSpaceKeyRecord,
                 [&real](const CSpaceKeyRecord& record) { return real.WriteSpaceKeyRecord(record); });
    ASSERT_EQ(Activate("Ann Lee"), 1);
    for (const CDefaultSpace& space : kDefaultSpaces) {
        SCOPED_TRACE(space.m_pszGuid);
        const std::optional<platform::GUID> guid = platform::GuidFromText(space.m_pszGuid);
        // Asserted rather than expected, since the next lines dereference the value.
        ASSERT_TRUE(guid.has_value());
        EXPECT_TRUE(CSpaceMan::SpaceKeyExists(*guid));
        EXPECT_EQ(CSpaceMan::GetSpacePath(*guid), std::optional<std::string>("AG\\USER_SPC\\AnnLee\\"));
    }
}

// The first space the space manager refuses ends the new user's spaces: no record is copied.
TEST_F(UserTest, ARefusedDefaultSpaceStopsTheNewUsersSpaces) {
    // AmbPublic is the second default space. The first is accepted and the second refused, which
    // makes two calls, and the remaining three are never asked for.
    m_spaces.Set(&basetest::CSpacesPortFake::m_fnWriteSpaceKeyRecord,
                 [](const CSpaceKeyRecord& record) { return record.m_strFrom != "AmbPublic"; });
    ASSERT_EQ(Activate("Ola"), 1);
    EXPECT_EQ(SpaceCalls().size(), 2u);
    EXPECT_TRUE(fs::is_directory(SpaceRoot() / "Ola"));
    // The first space was accepted and still has no record. The copying therefore starts only
    // after the spaces have all been written, though the folder is there already.
    EXPECT_FALSE(fs::exists(SpaceRoot() / "Ola" / kDefaultSpaces[0].m_pszRecord));
}

// A user counts as new when the folder below User is gone, even though the settings key and the
// space folder are still there.
TEST_F(UserTest, AUserFolderRemovedGetsItsDefaultSpacesAgain) {
    ASSERT_EQ(Activate("Ann"), 1);
    LogoutUser();
    const fs::path record = SpaceRoot() / "Ann" / kDefaultSpaces[0].m_pszRecord;
    // Stands for the user's own changes to a default space. The repeated set-up writes the
    // template over them.
    WriteFile(record, "L:1\\2\\3\r\nT:Mine.JPG\\1\r\n");
    // Drops the five writes of the first activation, so that the count below is 5 and not 10.
    m_spaces->m_rec.TakeCalls();
    fs::remove_all(Host("User/Ann"));

    ASSERT_EQ(Activate("Ann"), 1);
    EXPECT_EQ(SpaceCalls().size(), 5u);
    EXPECT_EQ(ReadBytes(record), ReadBytes(SpaceRoot() / kDefaultSpaces[0].m_pszRecord));
    EXPECT_EQ(KeyValue(UserKey("Ann") + "\\Settings", "NewUser"), "1");
}

TEST_F(UserTest, AnUnusableKeyNameRefusesBeforeTheLogOut) {
    ASSERT_EQ(Activate("Bob"), 1);
    m_shell->m_rec.TakeCalls();
    // The name strips to "..", which is no usable key name. The check comes before the log-out and
    // before any shell call, so Bob stays active with his settings root and no busy state is
    // begun.
    EXPECT_EQ(Activate("- .."), 0);
    EXPECT_EQ(ActiveUser().m_strName, "Bob");
    EXPECT_TRUE(UserProfileActive.load());
    EXPECT_EQ(RegBasePath(), UserKey("Bob"));
    EXPECT_TRUE(m_shell->m_rec.Calls().empty());
}

// Each row writes one setting while Cleo is active and activates her again, which is when the
// settings are read. Settings stay from row to row, so the order of the rows matters.
TEST_F(UserTest, TheActivationAppliesTheUsersSettings) {
    struct Case {
        const char* section;
        const char* name;
        const char* value;
        std::function<void(UserTest&)> check;
    };
    // Volumes and factors are stored as the four raw bytes of a float in a binary value, not as
    // text.
    const auto volume = [](float f) {
        std::array<uint8_t, 4> bytes;
        std::memcpy(bytes.data(), &f, 4);
        return bytes;
    };
    // Takes the sound calls of the latest activation and keeps only the last volume set, since
    // that is the one in force. With no such call it gives an empty text, and the comparison fails
    // instead of reading from an empty list.
    auto lastVolume = [](UserTest& t) {
        std::vector<std::string> calls = Only(t.m_sound->m_rec.TakeCalls(), "SetMasterVolume");
        return calls.empty() ? std::string() : calls.back();
    };
    ASSERT_EQ(Activate("Cleo"), 1);
    // Serves both Sounds rows below: with Sounds at 1 the stored 0.5 goes to the sound, with 0 the
    // volume is 0 whatever is stored.
    RegPutBinary("Settings", "MasterVolume", volume(0.5f));
    // WaitAnim at 0 turns m_bSmallScope on while SmallScope still holds 1 from the row before. For
    // AllowRemoteURLOpen the text after the digit does not count. The date format comes from the
    // Control Panel section, so the value under Settings leaves the default M/d/yy, and it is cut
    // to 15 characters: "dd.MM.yyyy-and-more" becomes "dd.MM.yyyy-and-".
    for (const Case& c : std::initializer_list<Case>{
             {"Settings", "NetLog", "1", [](UserTest&) { EXPECT_NE(NetLogFile(), nullptr); }},
             {"Settings", "NetLog", "0", [](UserTest&) { EXPECT_EQ(NetLogFile(), nullptr); }},
             {"Settings", "Sounds", "1",
              [&](UserTest& t) { EXPECT_EQ(lastVolume(t), "SetMasterVolume 0.5"); }},
             {"Settings", "Sounds", "0",
              [&](UserTest& t) { EXPECT_EQ(lastVolume(t), "SetMasterVolume 0"); }},
             {"Settings", "SmallScope", "1",
              [](UserTest&) { EXPECT_FALSE(UserSettings().m_bSmallScope); }},
             {"Settings", "WaitAnim", "0",
              [](UserTest&) { EXPECT_TRUE(UserSettings().m_bSmallScope); }},
             {"Settings", "AllowRemoteURLOpen", "0x",
              [](UserTest&) { EXPECT_FALSE(UserSettings().m_bAllowRemoteURLOpen); }},
             {"Settings", "AllowRemoteURLOpen", "1x",
              [](UserTest&) { EXPECT_TRUE(UserSettings().m_bAllowRemoteURLOpen); }},
             {"Settings", "sShortDate", "yyyy",
              [](UserTest&) { EXPECT_EQ(UserSettings().m_strShortDate, "M/d/yy"); }},
             {"Control Panel\\International", "sShortDate", "dd.MM.yyyy-and-more",
              [](UserTest&) { EXPECT_EQ(UserSettings().m_strShortDate, "dd.MM.yyyy-and-"); }},
             {"Control Panel\\International", "sDecimal", ",",
              [](UserTest&) { EXPECT_EQ(UserSettings().m_chDecimal, ','); }},
             {"Settings", "TimeFormat", "%H:%M",
              [](UserTest&) { EXPECT_EQ(UserSettings().m_strTimeFormat, "%H:%M"); }},
         }) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // RegPutString writes below the current settings root, here Cleo's key. The Control Panel
        // rows use the other call, which takes the section as a key.
        if (std::string_view(c.section).starts_with("Control"))
            RegPutStringKey(c.section, c.name, c.value);
        else
            RegPutString(c.section, c.name, c.value);
        // Drops the calls of the previous row, so that the check sees only the sound calls of its
        // own activation.
        m_sound->m_rec.TakeCalls();
        ASSERT_EQ(Activate("Cleo"), 1);
        c.check(*this);
    }
    // The distance and stereo factors go to the sound, 1.0 when missing.
    RegPutBinary("Settings", "DistFactor", volume(0.25f));
    m_sound->m_rec.TakeCalls();
    ASSERT_EQ(Activate("Cleo"), 1);
    const std::vector<std::string> calls = m_sound->m_rec.TakeCalls();
    EXPECT_EQ(Only(calls, "SetDistFactor"), std::vector<std::string>{"SetDistFactor 0.25"});
    EXPECT_EQ(Only(calls, "SetStereoFactor"), std::vector<std::string>{"SetStereoFactor 1"});
    // The voice check and the known-visitor table follow the user.
    EXPECT_EQ(Only(calls, "VoiceCheckAvailable"),
              std::vector<std::string>{"VoiceCheckAvailable 0"});
    EXPECT_FALSE(Only(m_peer->m_rec.TakeCalls(), "OpenLocalDB").empty());
}

TEST_F(UserTest, TheStyleIsTheUsersOnlyWithBit7) {
    const std::string strStyle = ReadBytes(fs::path(kShipped) / "STY" / "STANDARD.style");
    // Both styles have the same content, so the loaded path is the only thing that tells them
    // apart.
    WriteFile(Host("AG/STY/STANDARD.style"), strStyle);
    WriteFile(Host("AG/STY/OTHER.style"), strStyle);
    ASSERT_EQ(Activate("Dora"), 1);
    // Written after the first activation, so that it lies in Dora's own settings. Without the
    // restore flag it is ignored and the standard style is loaded.
    RegPutString("Selections", "LastStyle", "OTHER");
    ASSERT_EQ(Activate("Dora"), 1);
    EXPECT_TRUE(LoadedStylePath().ends_with("STANDARD.style")) << LoadedStylePath();
    ASSERT_EQ(Activate("Dora", kUserProfile | kUserRestoreStyle), 1);
    EXPECT_TRUE(LoadedStylePath().ends_with("OTHER.style")) << LoadedStylePath();
    // With the flag but an empty last style, the activation falls back to the standard style.
    RegPutString("Selections", "LastStyle", "");
    ASSERT_EQ(Activate("Dora", kUserProfile | kUserRestoreStyle), 1);
    EXPECT_TRUE(LoadedStylePath().ends_with("STANDARD.style")) << LoadedStylePath();
    // The loaded style belongs to no single activation, so it is released before the fixture takes
    // away the agency and its folder.
    ReleaseUIStyle();
}

TEST_F(UserTest, TheActivationTellsTheMainFrameAndTheServer) {
    m_shell.Set(&basetest::CShellPortFake::m_fnScreenSize, [] { return CUIPoint{1280, 1024}; });
    // The rooms window and the transfer monitor of the previous user are destroyed.
    m_shell.Set(&basetest::CShellPortFake::m_fnToolWndIsOpen, [](EUIToolWnd) { return true; });
    // The flags go on unchanged in the posted message: 0x1C1 is the 449 expected below.
    ASSERT_EQ(Activate("Eve", 0x1C1), 1);
    const std::vector<std::string> shell = m_shell->m_rec.Calls();
    EXPECT_EQ(Only(shell, "ToolWndOpenClose"),
              (std::vector<std::string>{"ToolWndOpenClose 1 0", "ToolWndOpenClose 0 0"}));
    // Takes the answer away again, so the later activation in this test finds no tool window open.
    m_shell.Set(&basetest::CShellPortFake::m_fnToolWndIsOpen, nullptr);
    EXPECT_EQ(Only(shell, "PostUserMessage"),
              std::vector<std::string>{"PostUserMessage 1339 1 449 0"});
    // With no stored placement the main window gets the screen less 50 on each side: 1280 - 50 =
    // 1230 and 1024 - 50 = 974.
    EXPECT_EQ(Only(shell, "SetMainRect"), std::vector<std::string>{"SetMainRect 50 50 1230 974"});
    EXPECT_EQ(Only(shell, "BeginBusy").size(), 1u);
    EXPECT_EQ(Only(shell, "EndBusy").size(), 1u);
    EXPECT_EQ(Only(shell, "FocusView").size(), 1u);
    const std::vector<std::string> notices = Only(m_spaces->m_rec.Calls(), "NotifyVisitServer");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("NotifyVisitServer &tp=3&id=")) << notices[0];
    // The id is checked by its length alone, 26 characters after the fixed start of the notice.
    EXPECT_EQ(notices[0].size(), std::string("NotifyVisitServer &tp=3&id=").size() + 26);
    // The server refused: traced.
    EXPECT_NE(Trace().find("F NVS &tp=3&id="), std::string::npos);
    // A stored placement wins over the inset.
    m_shell.Set(&basetest::CShellPortFake::m_fnLoadMainPlacement,
                [](const std::string& strName) { return strName == "MainWindow"; });
    m_shell->m_rec.TakeCalls();
    ASSERT_EQ(Activate("Eve"), 1);
    EXPECT_TRUE(Only(m_shell->m_rec.Calls(), "SetMainRect").empty());
    const CActiveUser user = ActiveUser();
    // The flags are those of the second activation. They replace the 0x1C1 of the first and are
    // not merged with it.
    EXPECT_EQ(user.m_nFlags, 1u);
    EXPECT_EQ(user.m_strKeyName, "Eve");
    EXPECT_EQ(user.m_strTicket, "ticket");
    EXPECT_EQ(user.m_dwIPAddr, kAddress);
}

// The name is encoded for a query string: a space becomes a plus sign and an ampersand %26, so a
// name cannot end its own field. The local address text is fixed so that the whole notice can be
// compared.
TEST_F(UserTest, TheLogOutNoticeEncodesTheName) {
    m_actors.Set(&basetest::CActorsPortFake::m_fnLocalAddrText, [](std::string& strAddress) {
        strAddress = "g003v";
        return true;
    });
    struct Case {
        const char* name;
        const char* expect;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Bob", "NotifyVisitServer &tp=2&un=Bob&io=%85%E7%E0%BCv+%1A+%C1%A6%EE"},
             {"Test & User",
              "NotifyVisitServer &tp=2&un=Test+%26+User&io=%93%ED%F1%8A9dx%1A%D0%81%F3"},
         }) {
        SCOPED_TRACE(c.name);
        // In the second row this also logs out the user before, which sets the client offline
        // again. That is why each row can begin with the offline check although the previous one
        // ended online.
        ASSERT_EQ(Activate(c.name), 1);
        m_spaces->m_rec.TakeCalls();
        SendLogoutNotice();
        EXPECT_TRUE(m_spaces->m_rec.TakeCalls().empty()) << "offline";
        SetClientOnline(true);
        SendLogoutNotice();
        EXPECT_EQ(m_spaces->m_rec.TakeCalls(), std::vector<std::string>{c.expect});
    }
}

TEST_F(UserTest, UserSetHandlersLearnWhetherAnEarlierOneHandledIt) {
    const uint32_t nFirst = Symbols.Add("FirstUserHandler");
    const uint32_t nSecond = Symbols.Add("SecondUserHandler");
    // Only the user-set event has handlers. The log-out calls below therefore come from the same
    // event, raised without a name.
    m_actors.Set(&basetest::CActorsPortFake::m_fnHouseHandlers, [&](int32_t nEvent) {
        return nEvent == kHouseEventUserSet ? std::vector<uint32_t>{nFirst, nSecond}
                                            : std::vector<uint32_t>{};
    });
    std::vector<std::string> calls;
    m_script.Set(&basetest::CScriptPortFake::m_fnCallFunction,
                 [&](uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs) {
                     // Writes each call as text: the handler, strings in quotes, and TRUE or FALSE
                     // for the other arguments. The last argument is the one that tells whether an
                     // earlier handler dealt with the event.
                     std::string strCall = nAtom == nFirst ? "first" : "second";
                     for (uint32_t i = 0; i < nArgs; ++i) {
                         CPoly arg = pArgs[i];
                         if (arg.Tag() == kPolyString)
                             strCall += " '" + std::string(arg.Chars(), arg.Length()) + "'";
                         else
                             strCall += arg.Tag() == kPolyBool && arg.Word() ? " TRUE" : " FALSE";
                     }
                     calls.push_back(strCall);
                     // The first handler answers true and the second nothing, so TRUE in the
                     // second call can only come from the first handler's answer.
                     result = nAtom == nFirst ? CPoly::Bool(1) : CPoly();
                     return 1;
                 });
    ASSERT_EQ(Activate("Finn"), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 'Finn' FALSE", "second 'Finn' TRUE"}));
    calls.clear();
    // The log-out passes just the handled flag, where the activation passes the name before it.
    EXPECT_EQ(LogoutUser(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first FALSE", "second TRUE"}));
}

TEST_F(UserTest, TimedHelpRunsUntilItsRoutineAnswersMinusOne) {
    const uint32_t nHelp = Symbols.Add("__TimedHelp");
    // The script library reports only this routine as present, so the timed help has something to
    // call.
    m_script.Set(&basetest::CScriptPortFake::m_fnIsSource,
                 [&](uint32_t, uint32_t nAtom, const char*) { return nAtom == nHelp; });
    std::vector<int32_t> asked;
    // The value of one run is the argument of the next. An empty answer leaves it at 0, 5 replaces
    // it, and -1 ends the help, which gives the arguments 0, 0 and 5.
    std::vector<CPoly> answers = {CPoly(), CPoly::Int(5), CPoly::Int(-1)};
    m_script.Set(&basetest::CScriptPortFake::m_fnCallFunction,
                 [&](uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs) {
                     if (nAtom != nHelp || nArgs != 1) return 0;
                     asked.push_back(int32_t(pArgs[0].Word()));
                     // Each run uses up one answer, so a further run in this test needs a further
                     // entry in the list.
                     result = answers[asked.size() - 1];
                     return 1;
                 });
    ASSERT_EQ(Activate("Gil"), 1);  // a new user
    ASSERT_TRUE(platform::MainTimers().HasTimer(kViewTimerKind, kTimedHelpTimer));
    EXPECT_FALSE(Only(m_spaces->m_rec.Calls(), "OpenQuickHelp").empty());
    // The test calls the routine itself instead of waiting for the timer, so the number of runs is
    // exact.
    RunTimedHelp();
    EXPECT_TRUE(platform::MainTimers().HasTimer(kViewTimerKind, kTimedHelpTimer));
    EXPECT_EQ(ActiveUser().m_nTimedHelp, 0);
    RunTimedHelp();
    EXPECT_EQ(ActiveUser().m_nTimedHelp, 5);
    RunTimedHelp();
    EXPECT_FALSE(platform::MainTimers().HasTimer(kViewTimerKind, kTimedHelpTimer));
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 0, 5}));

    // Switched off by its help flag, and not for a user who is not new.
    RegPutString("HelpFlags", "TimedHelp", "0");
    ASSERT_EQ(Activate("Gil"), 1);
    EXPECT_FALSE(platform::MainTimers().HasTimer(kViewTimerKind, kTimedHelpTimer));
    // The help flag is on again, so the new-user mark at 0 is now the only thing that keeps the
    // help away.
    RegPutString("HelpFlags", "TimedHelp", "1");
    RegPutString("Settings", "NewUser", "0");
    m_spaces->m_rec.TakeCalls();
    ASSERT_EQ(Activate("Gil"), 1);
    EXPECT_FALSE(platform::MainTimers().HasTimer(kViewTimerKind, kTimedHelpTimer));
    EXPECT_TRUE(Only(m_spaces->m_rec.Calls(), "OpenQuickHelp").empty());
}

// An activation without the profile flag sets the name and makes the space folder, but no folder
// below User. LogoutUser then answers 0 and changes nothing. With a profile it saves and releases
// the spaces, clears the name and ticket, and puts the settings root back.
TEST_F(UserTest, LogOutEndsOnlyAProfile) {
    ASSERT_EQ(Activate("Hal", 0), 1);
    EXPECT_FALSE(UserProfileActive.load());
    EXPECT_TRUE(fs::is_directory(SpaceRoot() / "Hal"));
    EXPECT_FALSE(fs::exists(Host("User/Hal")));
    m_shell->m_rec.TakeCalls();
    EXPECT_EQ(LogoutUser(), 0);
    EXPECT_EQ(ActiveUser().m_strName, "Hal");
    EXPECT_TRUE(m_shell->m_rec.Calls().empty());

    ASSERT_EQ(Activate("Hal"), 1);
    SetClientOnline(true);
    m_spaces->m_rec.TakeCalls();
    m_sound->m_rec.TakeCalls();
    m_shell->m_rec.TakeCalls();
    EXPECT_EQ(LogoutUser(), 1);
    const CActiveUser user = ActiveUser();
    EXPECT_EQ(user.m_strName, "");
    EXPECT_EQ(user.m_strTicket, "");
    EXPECT_FALSE(ClientOnline());
    EXPECT_FALSE(user.m_bProfile);
    // The key name stays after the log-out. Whether a user is logged in has to be read from
    // m_bProfile, not from this field.
    EXPECT_EQ(user.m_strKeyName, "Hal");
    EXPECT_EQ(RegBasePath(), kRegProductRoot);
    // The client was online, yet no notice is among the calls. LogoutUser does not send it;
    // SendLogoutNotice is a step of its own.
    EXPECT_EQ(m_spaces->m_rec.Calls(),
              (std::vector<std::string>{"SaveAllSpaces", "ReleaseAllSpaces"}));
    EXPECT_EQ(Only(m_sound->m_rec.Calls(), "VoiceRelease").size(), 1u);
    const std::vector<std::string> shell = m_shell->m_rec.Calls();
    EXPECT_EQ(Only(shell, "TextHistories"), std::vector<std::string>{"TextHistories 1"});
    EXPECT_EQ(Only(shell, "HideView").size(), 1u);
    EXPECT_EQ(Only(shell, "RedrawSpritePanel").size(), 1u);
}

TEST_F(UserTest, AFailurePartWayIsCaughtAndTheLogOutStaysClean) {
    // Throws from the middle of the activation, after the profile is set and before the server is
    // told. ActivateUser catches it, traces the name and answers 0.
    m_shell.Set(&basetest::CShellPortFake::m_fnLoadMainPlacement,
                [](const std::string&) -> bool { throw std::runtime_error("placement"); });
    EXPECT_EQ(Activate("Ivy"), 0);
    EXPECT_NE(Trace().find("C ASU Ivy\n"), std::string::npos) << Trace();
    const std::vector<std::string> shell = m_shell->m_rec.Calls();
    // The busy state is ended on the failing path too; otherwise the shell would stay busy.
    EXPECT_EQ(Only(shell, "EndBusy").size(), 1u);
    // What ran before the failure stays: the profile is active and the name kept.
    EXPECT_TRUE(UserProfileActive.load());
    EXPECT_EQ(ActiveUser().m_strName, "Ivy");
    EXPECT_TRUE(Only(m_spaces->m_rec.Calls(), "NotifyVisitServer").empty());
    // Takes the throwing answer away, so that the activation at the end can get through.
    m_shell.Set(&basetest::CShellPortFake::m_fnLoadMainPlacement, nullptr);
    EXPECT_EQ(LogoutUser(), 1);
    EXPECT_FALSE(UserProfileActive.load());
    EXPECT_EQ(Activate("Ivy"), 1);
}

// A rename moves the folder below User, the space folder and the settings key, then leaves the
// user logged out. The key name, not the given name, is used for all three: "Jo Anne" gives
// JoAnne.
TEST_F(UserTest, RenameMovesFoldersKeyAndSpaces) {
    ASSERT_EQ(Activate("Jo"), 1);
    const std::string strGuid = "{11111111-2222-3333-4444-555555555555}";
    // A space the user made is stored with the old folder in its path. The rename must rewrite
    // PATH, or the space would point to a folder that is gone; NAME has to come through unchanged.
    RegPutString("SPID\\" + strGuid, "PATH", "AG\\USER_SPC\\Jo\\");
    RegPutString("SPID\\" + strGuid, "NAME", "Den");
    WriteFile(Host("User/Jo/LOCAL.DAT"), "visitors");

    EXPECT_EQ(RenameUser("Jo Anne"), 1);
    EXPECT_FALSE(fs::exists(Host("User/Jo")));
    EXPECT_EQ(ReadBytes(Host("User/JoAnne/LOCAL.DAT")), "visitors");
    EXPECT_FALSE(fs::exists(SpaceRoot() / "Jo"));
    EXPECT_TRUE(fs::exists(SpaceRoot() / "JoAnne" / kDefaultSpaces[0].m_pszRecord));
    EXPECT_FALSE(KeyExists(UserKey("Jo")));
    EXPECT_EQ(KeyValue(UserKey("JoAnne") + "\\SPID\\" + strGuid, "PATH"), "AG\\USER_SPC\\JoAnne\\");
    EXPECT_EQ(KeyValue(UserKey("JoAnne") + "\\SPID\\" + strGuid, "NAME"), "Den");
    // The nickname in the settings is still the old one after the rename. It is an activation that
    // writes the Owner section.
    EXPECT_EQ(KeyValue(UserKey("JoAnne") + "\\Owner", "OwnerNickName"), "Jo");
    EXPECT_FALSE(UserProfileActive.load());
    EXPECT_EQ(Only(m_shell->m_rec.Calls(), "PostCommand"),
              std::vector<std::string>{"PostCommand 32906"});
}

TEST_F(UserTest, ARenameThatFailsPartWayMovesTheFirstFolderBack) {
    ASSERT_EQ(Activate("Kai"), 1);
    // With the space folder missing, the second move fails after User/Kai has already become
    // User/Kim. The first move is undone and the settings key is not touched, so folder and key
    // still belong together.
    fs::remove_all(SpaceRoot() / "Kai");
    EXPECT_EQ(RenameUser("Kim"), 0);
    EXPECT_TRUE(fs::is_directory(Host("User/Kai")));
    EXPECT_FALSE(fs::exists(Host("User/Kim")));
    EXPECT_TRUE(KeyExists(UserKey("Kai")));
    EXPECT_FALSE(KeyExists(UserKey("Kim")));
    EXPECT_NE(Trace().find("F MF '"), std::string::npos);
    EXPECT_TRUE(Only(m_shell->m_rec.Calls(), "PostCommand").empty());
}

TEST_F(UserTest, ARenameOntoAnotherUserIsRefused) {
    ASSERT_EQ(Activate("Lea"), 1);
    LogoutUser();
    ASSERT_EQ(Activate("Max"), 1);
    // Lea has folders and a key of her own. The refusal comes before Max is logged out or anything
    // of his is moved, and Lea's settings stay hers.
    EXPECT_EQ(RenameUser("Lea"), 0);
    EXPECT_TRUE(UserProfileActive.load());
    EXPECT_EQ(ActiveUser().m_strName, "Max");
    EXPECT_TRUE(fs::is_directory(Host("User/Max")));
    EXPECT_TRUE(fs::is_directory(SpaceRoot() / "Max"));
    EXPECT_TRUE(KeyExists(UserKey("Max")));
    EXPECT_EQ(KeyValue(UserKey("Lea") + "\\Owner", "OwnerNickName"), "Lea");
}

// Folders with a leading underscore are the local users, and they are listed without it. The two
// flags choose plain folders, underscore folders or both.
TEST_F(UserTest, ListUserFoldersSplitsLocalUsers) {
    for (const char* pszName : {"_Guest", "Bob", "_Kid"})
        fs::create_directories(Host("User") / pszName);
    // Has the underscore of a local user but is a plain file, so it must not appear in any row.
    WriteFile(Host("User/_File"), "not a folder");
    struct Case {
        bool bPlain;
        bool bUnderscore;
        std::vector<std::string> expect;
    };
    for (const Case& c : std::initializer_list<Case>{
             {false, false, {}},
             {true, false, {"Bob"}},
             {false, true, {"Guest", "Kid"}},
             {true, true, {"Bob", "Guest", "Kid"}},
         }) {
        // The old entry shows that the list is emptied first, even when nothing is asked for and
        // the result is 0.
        std::vector<std::string> names = {"stale"};
        EXPECT_EQ(ListUserFolders(names, c.bPlain, c.bUnderscore), int(c.expect.size()));
        // The order in which a folder is read is not fixed, so the names are sorted before they
        // are compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.expect);
    }
}

TEST_F(UserTest, TheUserSwitchActivatesTheChosenLocalUser) {
    CPortFake<basetest::CToolkitPortFake> toolkit;
    // Bob has no underscore and so is no local user. With nobody to offer, the command shows the
    // problem message, answers 0 and never opens the choice dialog.
    fs::create_directories(Host("User/Bob"));
    EXPECT_EQ(SwitchUserCommand(), 0);
    EXPECT_EQ(Only(toolkit->m_rec.Calls(), "ProblemDlg").size(), 1u);
    EXPECT_TRUE(Only(toolkit->m_rec.Calls(), "ProblemDlg")[0].starts_with("ProblemDlg 1185"));
    EXPECT_FALSE(UserProfileActive.load());
    EXPECT_TRUE(Only(m_shell->m_rec.Calls(), "UserChoiceDlg").empty());

    fs::create_directories(Host("User/_Guest"));
    // Without a set answer the dialog gives no choice. Cancelling still counts as handled and
    // answers 1, unlike having no local user at all.
    EXPECT_EQ(SwitchUserCommand(), 1);  // cancelled
    EXPECT_FALSE(UserProfileActive.load());
    // The dialog gets the names without the underscore but answers with it. The activation then
    // splits the two again: the name is Guest, the key name and settings root use _Guest.
    m_shell.Set(&basetest::CShellPortFake::m_fnUserChoiceDlg,
                [](const std::vector<std::string>& names) -> std::optional<std::string> {
                    EXPECT_EQ(names, std::vector<std::string>{"Guest"});
                    return "_Guest";
                });
    // A switched user has no log-in to bring an address, so the peer's own address fills both
    // address fields.
    m_peer.Set(&basetest::CPeerPortFake::m_fnOwnIPAddr, [] { return kAddress; });
    EXPECT_EQ(SwitchUserCommand(), 1);
    const CActiveUser user = ActiveUser();
    EXPECT_EQ(user.m_nFlags, 0xFF3u);
    EXPECT_EQ(user.m_strName, "Guest");
    EXPECT_EQ(user.m_strKeyName, "_Guest");
    EXPECT_EQ(user.m_strLanguage, "1");
    EXPECT_EQ(user.m_strTicket, "");
    EXPECT_EQ(user.m_dwIPAddr, kAddress);
    EXPECT_EQ(user.m_dwIPAddr2, kAddress);
    EXPECT_FALSE(ClientOnline());
    EXPECT_EQ(RegBasePath(), UserKey("_Guest"));
    EXPECT_EQ(Only(m_shell->m_rec.Calls(), "SetViewMode"),
              std::vector<std::string>{"SetViewMode 1"});
}

TEST_F(UserTest, TheUserFoldersFollowTheProfile) {
    // Without a profile there is no user folder, and the program folder stands in for it. Both
    // sides go through HostPath so that they are compared as paths of the same form.
    EXPECT_EQ(platform::HostPath(CreateUserDirectory()), platform::HostPath(ProgramFolder()));
    ASSERT_EQ(Activate("Nia"), 1);
    EXPECT_EQ(platform::HostPath(GetChatLogDir()), Host("User/Nia/ChatLogs"));
    EXPECT_TRUE(fs::is_directory(Host("User/Nia/ChatLogs")));
}

// The spaces library answers the active user's name and language for the rooms and the actors.
TEST_F(UserTest, TheSpacesPortAnswersTheActiveUser) {
    // The language code is cut to its first two characters, so "049" is answered as "04". The
    // ticket may be null and the house name empty.
    ASSERT_EQ(ActivateUser(kUserProfile, "Pia", "", kAddress, "049", kAddress, nullptr), 1);
    SpacesInit();
    EXPECT_EQ(SpacesPort()->UserName(), "Pia");
    EXPECT_EQ(SpacesPort()->LanguageCode(), "04");
    // The community log-in activates through the port.
    EXPECT_EQ(SpacesPort()->ActivateUser(kUserProfile | kUserLocal, "Quin", "Hut", kAddress, "01",
                                         kAddress, std::string("t-1")),
              1);
    EXPECT_EQ(SpacesPort()->UserName(), "Quin");
    EXPECT_EQ(SpacesPort()->LoginTicket(), "t-1");
    EXPECT_EQ(SpacesPort()->UserFlags(), kUserProfile | kUserLocal);
    // The local flag puts the underscore before the key name only. UserName still answers the
    // plain name Quin.
    EXPECT_EQ(RegBasePath(), UserKey("_Quin"));
    SpacesExit();
}
