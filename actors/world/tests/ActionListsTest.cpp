// The action lists read from a registry of the test's own: the values' order, their texts from
// the product key, a key that cannot be made, and the cache buster's tick count.
#include "actors/world/ActionLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/world/Actor.h"
#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/storage/RegistryStore.h"
#include "platform/threads/Clock.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"

namespace {

using Names = std::vector<std::string>;

// The script system for the atoms; a report reaches the toolkit's box with a main view, else
// the report hook, and is answered rather than raised.
class ActionLists : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        m_boxes.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                    [this](const std::string& strText, const std::string&, uint32_t) {
                        m_reports.push_back(strText);
                        return 1;
                    });
        m_prevHook = SetAppReportHook([this](const std::string&, const std::string& strText) {
            m_reports.push_back(strText);
        });
        ShowInternal = 1;
    }
    void TearDown() override {
        SetAppReportHook(std::move(m_prevHook));
        UserProfileActive = false;
        SetUserProfileName("");
        CScriptSystemTest::TearDown();
    }
    static void UseProfile(const char* pszName) {
        SetUserProfileName(pszName);
        UserProfileActive = true;
    }
    // The list's values set in this order under the current settings root.
    static void PutValues(const char* pszList, const Names& values) {
        platform::CRegKey key;
        ASSERT_EQ(key.Create(platform::ERegRoot::CurrentUser, RegBasePath() + "\\" + pszList,
                             kRegKeyClass),
                  platform::ERROR_SUCCESS);
        for (const std::string& strName : values)
            ASSERT_EQ(key.SetValue(strName, platform::REG_SZ, ""), platform::ERROR_SUCCESS);
    }
    static std::vector<uint16_t> Atoms(const Names& names) {
        std::vector<uint16_t> atoms;
        for (const std::string& strName : names)
            atoms.push_back(uint16_t(Symbols.Add(strName.c_str())));
        return atoms;
    }

    testsupport::CRegistryScope m_registry;
    basetest::CPortFake<basetest::CToolkitPortFake> m_boxes;
    AppReportHook m_prevHook;
    std::vector<std::string> m_reports;
};

// With a user profile the lists lie in the user's key and their texts in the product key.
TEST_F(ActionLists, ValuesComeInTheOrderTheyWereSetWithTheirTexts) {
    UseProfile("Tessa");
    PutValues(kSelfActionKey, {"AS_Wave", "AS_Sit"});
    PutValues(kInterActionKey, {"IA_Alpha", "IA_Charlie", "IA_Bravo"});
    PutValues(kFurnActionKey, {"AF_Use"});
    RegPutProductString(kSelfActionKey, "AS_Wave", "Wave\tCtrl+W");
    RegPutProductString(kInterActionKey, "IA_Alpha", "Greet");
    RegPutProductString(kInterActionKey, "IA_Bravo", "Dance with");
    // A text under another list's section is not this list's.
    RegPutProductString(kSelfActionKey, "IA_Charlie", "Wrong list");
    RegPutProductString(kFurnActionKey, "AF_Use", "Use");

    ASSERT_EQ(ReadActionLists(), 1);
    EXPECT_EQ(GetSelfActionNames(), (Names{"Wave\tCtrl+W", "???"}));
    EXPECT_EQ(GetSelfActionAtoms(), Atoms({"AS_Wave", "AS_Sit"}));
    EXPECT_EQ(GetInterActionNames(), (Names{"Greet", "???", "Dance with"}));
    EXPECT_EQ(GetInterActionAtoms(), Atoms({"IA_Alpha", "IA_Charlie", "IA_Bravo"}));
    EXPECT_EQ(GetFurnActionNames(), (Names{"Use"}));
    EXPECT_EQ(GetFurnActionAtoms(), Atoms({"AF_Use"}));
    EXPECT_TRUE(m_reports.empty());

    // Each read replaces the lists: a value taken away is gone.
    platform::CRegKey key;
    ASSERT_EQ(key.Open(platform::ERegRoot::CurrentUser, RegBasePath() + "\\" + kInterActionKey,
                       platform::ERegAccess::All),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(key.DeleteValue("IA_Charlie"), platform::ERROR_SUCCESS);
    ASSERT_EQ(ReadActionLists(), 1);
    EXPECT_EQ(GetInterActionNames(), (Names{"Greet", "Dance with"}));
    EXPECT_EQ(GetSelfActionNames().size(), 2u);
}

// Without a profile the list's key is the texts' section: each value carries its own text.
TEST_F(ActionLists, WithoutProfileEachValueIsItsOwnText) {
    RegPutProductString(kFurnActionKey, "AF_Sit", "Sit down");
    RegPutProductString(kFurnActionKey, "AF_Climb", "Climb");
    ASSERT_EQ(ReadActionLists(), 1);
    EXPECT_EQ(GetFurnActionNames(), (Names{"Sit down", "Climb"}));
    EXPECT_EQ(GetFurnActionAtoms(), Atoms({"AF_Sit", "AF_Climb"}));
}

TEST_F(ActionLists, MissingKeysAreMadeWithTheProgramsClass) {
    ASSERT_EQ(ReadActionLists(), 1);
    EXPECT_TRUE(GetSelfActionNames().empty());
    for (const char* pszList : {kSelfActionKey, kInterActionKey, kFurnActionKey}) {
        SCOPED_TRACE(pszList);
        platform::CRegKey key;
        ASSERT_EQ(key.Open(platform::ERegRoot::CurrentUser, RegBasePath() + "\\" + pszList,
                           platform::ERegAccess::Read),
                  platform::ERROR_SUCCESS);
        platform::CRegKeyInfo info;
        ASSERT_EQ(key.QueryInfo(info), platform::ERROR_SUCCESS);
        EXPECT_EQ(info.m_strClass, kRegKeyClass);
    }
}

// A user key whose name cannot be a key: the first list fails, so every list is left empty.
TEST_F(ActionLists, KeyThatCannotBeMadeIsReportedAndEndsTheRead) {
    PutValues(kSelfActionKey, {"AS_Wave"});
    PutValues(kFurnActionKey, {"AF_Use"});
    ASSERT_EQ(ReadActionLists(), 1);
    ASSERT_EQ(GetSelfActionNames().size(), 1u);

    UseProfile("Broken\\");
    EXPECT_EQ(ReadActionLists(), 0);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find("settings key cannot be created"), std::string::npos)
        << m_reports[0];
    EXPECT_TRUE(GetSelfActionNames().empty());
    EXPECT_TRUE(GetSelfActionAtoms().empty());
    EXPECT_TRUE(GetInterActionNames().empty());
    EXPECT_TRUE(GetFurnActionNames().empty());
    EXPECT_TRUE(GetFurnActionAtoms().empty());
}

// The actor module's start reads the lists first, whatever becomes of the rest of its start.
TEST_F(ActionLists, ActorModuleStartReadsThem) {
    RegPutProductString(kFurnActionKey, "AF_Sit", "Sit down");
    ActorModuleInit();
    EXPECT_EQ(GetFurnActionNames(), (Names{"Sit down"}));
    ActorModuleExit();
}

TEST(CacheBuster, TickCountInLowerCaseHex) {
    struct Case {
        uint64_t nTick;
        const char* pszExpect;
    };
    for (auto [nTick, pszExpect] : std::initializer_list<Case>{{255, "&r=ff"},
                                                               {0, "&r=0"},
                                                               {0xABCDEF01, "&r=abcdef01"},
                                                               {0x1FFFFFFFF, "&r=ffffffff"}}) {
        SCOPED_TRACE(pszExpect);
        platform::CManualClock clock(nTick);
        platform::CScopedClock scoped(clock);
        EXPECT_EQ(MakeCacheBuster(), pszExpect);
    }
}

}  // namespace
