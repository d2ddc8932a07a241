// The known-visitor table over the real user module and table kit: the profile activations of
// the user module reach it through the peer port that its start installs. The other ports the
// activation calls are recording fakes.
#include "net/LocalDB.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScriptPortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/User.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using basetest::CPortFake;

constexpr uint32_t kAddress = 0x0100007F;

class LocalDBTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        ASSERT_TRUE(SymbolsInit());
        platform::SetBaseFolder(m_base.Path());
        SetUserProfile(false, "");
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        m_actors.Set(&basetest::CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnWriteSpaceKeyRecord,
                     [](const CSpaceKeyRecord&) { return true; });
        m_shell.Set(&basetest::CShellPortFake::m_fnBeginBusy,
                    [](const std::string&) { return true; });
        ASSERT_EQ(InitLocalDB(), 1);
    }
    void TearDown() override {
        ExitLocalDB();
        if (ActiveUser().m_bProfile) LogoutUser();
        StopHelpTimer();
        SetUserProfile(false, "");
        AgencyDelete();
        platform::SetBaseFolder({});
        SymbolsExit();
        ReportTest::TearDown();
    }
    int Activate(const std::string& strName) {
        return ActivateUser(kUserProfile, strName, "House", kAddress, "01", kAddress, "ticket");
    }
    fs::path TableFile(const std::string& strUser) const {
        return m_base.Path() / "User" / strUser / kLocalDBFile;
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"localdb"};
    CPortFake<basetest::CSpacesPortFake> m_spaces;
    CPortFake<basetest::CActorsPortFake> m_actors;
    CPortFake<basetest::CSoundPortFake> m_sound;
    CPortFake<basetest::CScriptPortFake> m_script;
};

// A new user's folder gets the empty table with the ten fields in order and the name tag; the
// file is a table of the kit that opens again.
TEST_F(LocalDBTest, ANewUserGetsTheTableWithItsFieldsAndTag) {
    EXPECT_EQ(LocalDBTable(), nullptr);
    ASSERT_EQ(Activate("Ann"), 1);
    platform::CTable* pTable = LocalDBTable();
    ASSERT_NE(pTable, nullptr);
    EXPECT_TRUE(fs::equivalent(pTable->Path(), TableFile("Ann")));
    const char* const kExpect[][2] = {{"NAME", "C32"},    {"TEMPLATE", "C64"}, {"OUTFIT", "C64"},
                                      {"INTERACT", "C1"}, {"RIGHTS", "N12"},   {"COMMENT", "X10"},
                                      {"FIRST", "D8"},    {"LAST", "D8"},      {"NUMVIS", "N12"},
                                      {"ACCOUNT", "N12"}};
    ASSERT_EQ(pTable->FieldCount(), kLocalDBFieldCount);
    for (int i = 0; i < kLocalDBFieldCount; ++i) {
        const platform::CTableFieldDesc& desc = pTable->FieldDesc(pTable->FieldByNumber(i + 1));
        EXPECT_EQ(desc.strName, kExpect[i][0]);
        EXPECT_EQ(desc.cType + std::to_string(desc.nWidth), kExpect[i][1]);
    }
    ASSERT_TRUE(pTable->TagByName("ID_NAME"));
    // Duplicates are allowed under the tag, and the dates take real dates only.
    pTable->SelectTag(pTable->TagByName("ID_NAME"));
    for (int i = 0; i < 2; ++i) {
        pTable->AppendStart();
        pTable->AssignText(pTable->FieldByNumber(1), "Bob");
        pTable->AssignText(pTable->FieldByNumber(7), "20240229");
        pTable->Append();
    }
    EXPECT_THROW(pTable->AssignText(pTable->FieldByNumber(8), "20230229"),
                 platform::TableException);
    EXPECT_EQ(pTable->Seek("Bob"), platform::kTableFound);
    EXPECT_EQ(pTable->Text(pTable->FieldByNumber(7)), "20240229");
    EXPECT_EQ(CloseLocalDB(), 1);
    EXPECT_EQ(LocalDBTable(), nullptr);
    EXPECT_NE(platform::CTable::Open(TableFile("Ann")), nullptr);
}

// A change of profile closes the first table before the second opens; with no profile current
// nothing is opened and the answer is still 1.
TEST_F(LocalDBTest, SwitchingProfilesMovesToTheOtherUsersTable) {
    ASSERT_EQ(Activate("Ann"), 1);
    platform::CTable* pAnn = LocalDBTable();
    ASSERT_NE(pAnn, nullptr);
    pAnn->AppendStart();
    pAnn->Append();
    pAnn->AssignText(pAnn->FieldByNumber(1), "Eve");
    ASSERT_EQ(Activate("Cid"), 1);
    ASSERT_NE(LocalDBTable(), nullptr);
    EXPECT_TRUE(fs::equivalent(LocalDBTable()->Path(), TableFile("Cid")));
    // What Ann's table still held was written when it was closed.
    std::unique_ptr<platform::CTable> pAgain = platform::CTable::Open(TableFile("Ann"));
    ASSERT_NE(pAgain, nullptr);
    pAgain->SelectTag(pAgain->TagByName(kLocalDBTag));
    EXPECT_EQ(pAgain->Seek("Eve"), platform::kTableFound);
    pAgain.reset();

    LogoutUser();
    EXPECT_EQ(OpenLocalDB(), 1);
    EXPECT_EQ(LocalDBTable(), nullptr);
    // The port's member is ours while the module runs, the Null one's after.
    ASSERT_EQ(Activate("Ann"), 1);
    ASSERT_NE(LocalDBTable(), nullptr);
    ExitLocalDB();
    EXPECT_EQ(LocalDBTable(), nullptr);
    PeerPort()->OpenLocalDB();
    EXPECT_EQ(LocalDBTable(), nullptr);
}

// A folder where the table should be is left alone: "NC" with the path, and no table. The
// kit's refusal is written by the error hook.
TEST_F(LocalDBTest, AFolderInThePlaceOfTheTableGivesNoTable) {
    ASSERT_EQ(Activate("Dee"), 1);
    CloseLocalDB();
    fs::remove(TableFile("Dee"));
    fs::create_directories(TableFile("Dee"));
    const size_t nBefore = Trace().size();
    EXPECT_EQ(OpenLocalDB(), 1);
    EXPECT_EQ(LocalDBTable(), nullptr);
    EXPECT_TRUE(fs::is_directory(TableFile("Dee")));
    const std::string strTrace = Trace().substr(nBefore);
    EXPECT_NE(strTrace.find("LocalDB Error 1 0 "), std::string::npos) << strTrace;
    EXPECT_NE(strTrace.find("NC " + CreateUserDirectory() + "LOCAL.DAT\n"), std::string::npos)
        << strTrace;
}

// Every error of the kit, of any table, is one "LocalDB Error" line with its codes.
TEST_F(LocalDBTest, KitErrorsOfAnyTableAreTraced) {
    const fs::path other = m_base.Path() / "OTHER.DAT";
    std::ofstream(other) << "not a table";
    EXPECT_EQ(platform::CTable::Open(other), nullptr);
    // The database's own refusal, with its code (not a database).
    EXPECT_NE(Trace().find("LocalDB Error 3 26 " + other.string() + ": file is not a database\n"),
              std::string::npos)
        << Trace();
    EXPECT_EQ(platform::CTable::Open(m_base.Path() / "MISSING.DAT"), nullptr);
    EXPECT_NE(Trace().find("LocalDB Error 2 0 "), std::string::npos) << Trace();
    const platform::CTableFieldDesc bad[] = {{"lower", platform::kFieldChar, 4, 0}};
    EXPECT_EQ(platform::CTable::Create(m_base.Path() / "BAD.DAT", bad, {}), nullptr);
    EXPECT_NE(Trace().find("LocalDB Error 4 0 "), std::string::npos) << Trace();
    // Without the module the kit's errors are not written.
    ExitLocalDB();
    const size_t nBefore = Trace().size();
    EXPECT_EQ(platform::CTable::Open(other), nullptr);
    EXPECT_EQ(Trace().substr(nBefore), "");
}

}  // namespace
