// The application object's own start steps on a base folder and settings of the test's own.
#include "app/AppInstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "base/settings/Registry.h"
#include "platform/files/Path.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class AppInstance : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryInit();
        platform::SetBaseFolder(m_base.Path());
    }
    void TearDown() override {
        platform::SetBaseFolder({});
        RegistryExit();
    }
    bool StoreExists() const { return fs::exists(m_base.Path() / "TARN2.AKA"); }
    void WriteStore() const { m_base.Write("TARN2.AKA", "store"); }
    // A later last-write time, as an editor's save gives it.
    void Touch(const std::string& strRelative) const {
        const fs::path file = m_base.Path() / strRelative;
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"base"};
};

// A missing "AkashaUpdate" deletes the store once and is then the reset level; later starts keep
// the file.
TEST_F(AppInstance, TheSourceStoreIsResetOnceByLevel) {
    WriteStore();
    ResetSourceStore();
    EXPECT_FALSE(StoreExists());
    EXPECT_EQ(RegGetProductString("Settings", "AkashaUpdate", ""), "11");
    WriteStore();
    ResetSourceStore();
    EXPECT_TRUE(StoreExists());
    RegPutProductString("Settings", "AkashaUpdate", "10");
    ResetSourceStore();
    EXPECT_FALSE(StoreExists());
}

// With "AlwaysDelAka" a source added, changed or removed deletes the store at the next start,
// and only then.
TEST_F(AppInstance, ChangedSourcesDeleteTheStoreWhenAskedTo) {
    RegPutProductString("Settings", "AkashaUpdate", "11");
    RegPutProductString("Settings", "AlwaysDelAka", "1");
    m_base.Write("TROLM/a.uni", "a");
    m_base.Write("TROLM/notes.txt", "not a source");
    struct Case {
        const char* pszWhat;
        std::function<void()> fnChange;
        bool bDeleted;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"first seen", [] {}, true},
             {"nothing changed", [] {}, false},
             {"added", [&] { m_base.Write("TROLM/B.UNI", "b"); }, true},
             {"unchanged again", [] {}, false},
             {"changed", [&] { Touch("TROLM/a.uni"); }, true},
             {"other file changed", [&] { Touch("TROLM/notes.txt"); }, false},
             {"removed", [&] { fs::remove(m_base.Path() / "TROLM/B.UNI"); }, true},
             {"quiet at last", [] {}, false}}) {
        SCOPED_TRACE(c.pszWhat);
        c.fnChange();
        WriteStore();
        ResetSourceStore();
        EXPECT_EQ(!StoreExists(), c.bDeleted);
    }
    // Without the switch a change keeps the store.
    RegPutProductString("Settings", "AlwaysDelAka", "0");
    Touch("TROLM/a.uni");
    ResetSourceStore();
    EXPECT_TRUE(StoreExists());
    EXPECT_TRUE(UniSourcesChanged());
}

TEST_F(AppInstance, IdentifiersAreKeptOnceMade) {
    const platform::GUID first = ReadHostID();
    EXPECT_EQ(HostID(), first);
    EXPECT_EQ(RegGetString("Settings", "HostID", ""), platform::GuidToText(first));
    EXPECT_EQ(ReadHostID(), first);
    // Only the first 38 characters count; a text that is no GUID gives a new one.
    const std::string strKept = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    RegPutString("Settings", "HostID", strKept + "tail");
    EXPECT_EQ(platform::GuidToText(ReadHostID()), strKept);
    RegPutString("Settings", "HostID", "none");
    const platform::GUID made = ReadHostID();
    EXPECT_NE(platform::GuidToText(made), strKept);
    EXPECT_EQ(RegGetString("Settings", "HostID", ""), platform::GuidToText(made));

    MakeInstallID();
    const std::string strInstall = RegGetString("Settings", "InstallID", "");
    EXPECT_TRUE(platform::GuidFromText(strInstall).has_value()) << strInstall;
    MakeInstallID();
    EXPECT_EQ(RegGetString("Settings", "InstallID", ""), strInstall);
}

TEST_F(AppInstance, TheProgramPathsAndTheTempFolder) {
    RegPutProductString("Directories", "ExeToStartQ7", m_base.Path().string());
    WriteProgramPaths();
    EXPECT_EQ(RegGetProductString("Directories", "ExeToStartQ7", ""), m_base.Path().string());
    EXPECT_EQ(RegGetProductString("Directories", "ExeToStart2", ""),
              (m_base.Path() / platform::ProgramFile().filename()).string());
    RegPutProductString("Directories", "ExeToStartQ7", (m_base.Path() / "gone").string());
    WriteProgramPaths();
    EXPECT_EQ(RegGetProductString("Directories", "ExeToStartQ7", ""),
              platform::ProgramFile().string());
    MakeTempFolder();
    EXPECT_TRUE(fs::is_directory(m_base.Path() / "Temp"));
}

}  // namespace
