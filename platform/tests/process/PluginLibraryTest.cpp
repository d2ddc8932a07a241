// Plug-ins: a plain file name in the plug-in folder is loaded and bound, anything that could
// reach another file is refused before the loader sees it, and the library goes with its owner.
#include "platform/process/PluginLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/Path.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::CPluginLibrary;

const fs::path kFolder = fs::path(TESS_TEST_PLUGIN).parent_path();
const std::string kName = fs::path(TESS_TEST_PLUGIN).filename().string();

bool Loaded() {
    void* p = dlopen(TESS_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    if (p) dlclose(p);
    return p != nullptr;
}

TEST(PluginLibraryTest, APluginIsBoundAndGoesWithItsOwner) {
    ASSERT_FALSE(Loaded());
    {
        auto plugin = CPluginLibrary::Open(kName, kFolder);
        ASSERT_TRUE(plugin);
        EXPECT_TRUE(Loaded());
        int (*pAnswer)() = nullptr;
        ASSERT_TRUE(plugin->Bind(pAnswer, "TessPluginAnswer"));
        EXPECT_EQ(pAnswer(), 42);
        EXPECT_FALSE(plugin->Bind(pAnswer, "TessNoSuchExport"));
        EXPECT_EQ(pAnswer, nullptr);
    }
    EXPECT_FALSE(Loaded());
}

TEST(PluginLibraryTest, OnlyAPlainNameInTheFolderIsLoaded) {
    testsupport::CTempFolder other("plugins");
    fs::create_directories(other.Path() / "sub");
    other.Write("junk.so", "not an object file");
    const std::string strUp = "../" + kFolder.filename().string() + "/" + kName;
    for (const std::string& strName :
         {std::string(), std::string("."), std::string(".."), std::string("sub"), std::string("junk.so"),
          std::string("missing.so"), strUp, std::string(TESS_TEST_PLUGIN), "sub\\" + kName, kName + std::string(1, '\0')}) {
        SCOPED_TRACE(strName);
        EXPECT_FALSE(CPluginLibrary::Open(strName, other.Path()));
    }
    // The plug-in itself, named plainly but looked for in another folder.
    EXPECT_FALSE(CPluginLibrary::Open(kName, other.Path()));
    EXPECT_FALSE(CPluginLibrary::Open(kName, fs::path()));
    EXPECT_FALSE(Loaded());
}

TEST(PluginLibraryTest, ThePluginFolderLiesBesideTheProgram) {
    EXPECT_EQ(platform::PluginFolder(), platform::ProgramFile().parent_path() / "plugins");
}

}  // namespace
