// The renderer choice: the plug-in files of the types, probes of plug-ins built for the test
// that answer levels 1, 2 and 3, and the start-up check's settings and messages.
#include "scene/RendererChoice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/settings/Registry.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const fs::path kRenderers = TESS_TEST_RENDERERS;
fs::path Level(int n) { return kRenderers / ("level" + std::to_string(n)); }

TEST(RendererChoiceTest, TypesNameTheirPluginFiles) {
    struct Case {
        int nType;
        size_t nCapacity;
        const char* pszExpect;  // null: no file
    };
    for (const Case& c : {Case{8, 260, "Dx8Raster.dll"}, Case{9, 260, "Dx9Raster.dll"},
                          Case{7, 260, nullptr}, Case{0, 260, nullptr}, Case{8, 4, "Dx8"}}) {
        SCOPED_TRACE(c.nType);
        char sz[260] = "left over";
        char* p = GetRendererDllName(c.nType, sz, c.nCapacity);
        EXPECT_EQ(p, c.pszExpect ? sz : nullptr);
        EXPECT_STREQ(sz, c.pszExpect ? c.pszExpect : "");
    }
}

TEST(RendererChoiceTest, AProbeAnswersThePluginsLevelOrZero) {
    for (int n : {1, 2, 3}) EXPECT_EQ(ProbeRendererPlugin(kRendererPlugin8, Level(n)), n);
    testsupport::CTempFolder empty("renderers");
    EXPECT_EQ(ProbeRendererPlugin(kRendererPlugin8, empty.Path()), 0) << "missing file";
    EXPECT_EQ(ProbeRendererPlugin(kRendererPlugin9, Level(3)), 0) << "no type-9 file there";
    EXPECT_EQ(ProbeRendererPlugin(7, Level(3)), 0);
    // A file of the name that is no library.
    empty.Write("Dx8Raster.dll", "MZ not for this host");
    EXPECT_EQ(ProbeRendererPlugin(kRendererPlugin8, empty.Path()), 0);
}

TEST(RendererChoiceTest, TheStartupCheckChoosesOnceAndSpeaksOnlyAtLevelTwo) {
    testsupport::CTempFolder empty("renderers");
    struct Case {
        fs::path folder;
        const char* pszUse;
        const char* pszFile;
        Lines messages;
    };
    for (const Case& c : std::initializer_list<Case>{
             {empty.Path(), "0", "", {}},
             {Level(1), "0", "", {}},
             {Level(2), "1", "Dx8Raster.dll", {"InfoDlg 154 null null null null"}},
             {Level(3), "1", "Dx8Raster.dll", {}}}) {
        SCOPED_TRACE(c.folder.string());
        testsupport::CRegistryScope registry;
        toolkittest::CProblemDlgFake dialogs;
        CheckRendererPlugin(c.folder);
        EXPECT_EQ(RegGetProductString("Settings", "ExtRender2"), c.pszUse);
        EXPECT_EQ(RegGetProductString("Settings", "ExtRenderToUse2"), c.pszFile);
        EXPECT_EQ(RegGetProductString("Settings", "ExtRenderChecked2"), "1");
        EXPECT_EQ(dialogs.TakeCalls(), c.messages);
        // Checked: the next start probes nothing and changes nothing.
        RegPutProductString("Settings", "ExtRender2", "x");
        CheckRendererPlugin(Level(3));
        EXPECT_EQ(RegGetProductString("Settings", "ExtRender2"), "x");
        EXPECT_TRUE(dialogs.TakeCalls().empty());
    }
}

// A setting naming a library elsewhere is not what the check loads: it probes the type's file
// in the plug-in folder only.
TEST(RendererChoiceTest, ASettingNamingAnotherLibraryProbesNothing) {
    testsupport::CTempFolder empty("renderers");
    testsupport::CRegistryScope registry;
    toolkittest::CProblemDlgFake dialogs;
    RegPutProductString("Settings", "ExtRenderToUse2", (Level(3) / "Dx8Raster.dll").string());
    CheckRendererPlugin(empty.Path());
    EXPECT_EQ(RegGetProductString("Settings", "ExtRender2"), "0");
    EXPECT_TRUE(dialogs.TakeCalls().empty());
}

}  // namespace
