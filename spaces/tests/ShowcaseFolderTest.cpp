// The showcase folders below a temporary base folder: the actors folder, a type's folder for
// plain and root showcases, and type paths that are unknown or would leave the showcases.
#include "spaces/ShowcaseFolders.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/files/Path.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace fs = std::filesystem;

namespace {

class ShowcaseFolders : public sysfunctest::CBaseFolderScriptTest {
protected:
    static int32_t AddType(const char* pszName, const char* pszPath) {
        const SysfuncRecord* pRecord = SysfuncLookupName("UIAddShowcaseType");
        EXPECT_NE(pRecord, nullptr);
        const CPoly args[2] = {CPoly::String(pszName, uint32_t(std::strlen(pszName))),
                               CPoly::String(pszPath, uint32_t(std::strlen(pszPath)))};
        CPoly result;
        if (pRecord) SimCallSysfunc(*pRecord, result, 2, args);
        return result.IntValue();
    }
};

TEST_F(ShowcaseFolders, TypesGetTheirFoldersBelowTheShowcases) {
    const fs::path base = platform::BaseFolder();
    const int32_t nPostures = AddType("Poses", "Postures\\");
    EXPECT_EQ(ShowcaseFolder(false, nPostures), (base / "Showcases" / "Postures").string() + "/");
    EXPECT_TRUE(fs::is_directory(base / "Showcases" / "Postures"));
    EXPECT_EQ(ShowcaseFolder(true, nPostures), (base / "_Showcases" / "Postures").string() + "/");
    EXPECT_EQ(ShowcaseFolder(false, kActorsShowcaseType), (base / "Actors").string() + "/");
    EXPECT_TRUE(fs::is_directory(base / "Actors"));
    EXPECT_EQ(ShowcaseFolder(false, int32_t(ShowcaseTypePaths().size())), "");
    EXPECT_EQ(ShowcaseFolder(false, -1), "");
    // A script's path that climbs out of the showcases gets no folder, and none is made.
    EXPECT_EQ(ShowcaseFolder(false, AddType("Out", "..\\..\\Out\\")), "");
    EXPECT_FALSE(fs::exists(base.parent_path() / "Out"));
    EXPECT_EQ(ShowcaseFolder(false, AddType("Abs", "/tmp\\")), "");
    EXPECT_EQ(ShowcaseFolder(false, AddType("Up", "..\\x")), "");
    EXPECT_EQ(ShowcaseFolder(true, AddType("Etc", "/etc")), "");
    EXPECT_EQ(ShowcaseFolder(false, AddType("Drive", "C:\\x")), "");
}

}  // namespace
