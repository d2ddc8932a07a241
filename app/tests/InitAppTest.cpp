// The start's table: its order, its fatal codes (each in a child process, the failing module
// made to answer failure), the second group, the exception trace and the values it binds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ExitApp.h"
#include "app/StartValues.h"
#include "app/Startup.h"
#include "app/busy/WaitWindows.h"
#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/image/ImageConv.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/storage/RegistryStore.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/tests/MockRenderer.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/Subprocess.h"

namespace {

using Names = std::vector<std::string>;

// The application's steps in their order, as far as their modules are built.
const Names kGolden = {
    "FrameEvent", "GeneralSettings", "RegSetBasePath", "HostName", "NetInit", "SysLibInit",
    "BuildShadeTables", "RoomDialogInit", "TexPickerInit", "ThousandsSeparator",
    // The script system, module by module.
    "SymDictInit", "ClassTable", "FixedSymbols", "VhCallInit", "RD_SysCallLibInit", "GDCallInit",
    "UIFuncInit", "PostureCache", "TemplateCache", "RoutineTable", "CompilerInit", "SimInit", "ComDispatchInit",
    "LanguageAtom", "CoopManInit", "CoopFuncInit", "InitXferCache", "UserFuncInit", "VideoInit", "Agency",
    "BalloonInit", "TexMan", "SurfaceCollection", "OwnerModuleInit", "Scene", "RoomInit",
    "InitLocalDB", "FiGroupInit", "Renderer", "PropsInit",
    // The second group.
    "ReadSocketDelays", "DragDropInit", "MisctoolInit", "MaterialInit", "ActorModuleInit",
    "ServantModuleInit",
    "PopupMenuHostInit", "SignTextInit", "TalkWndModuleInit", "PolyGroupInit", "PRGroupInit",
    "ThingInit", "SpaceManInit", "VisSockInit", "ThumbListInit", "FurnAddFuncInit", "InitInventory",
    "PuppetMasterInit", "DownloaderInit", "XferManInit", "ReadSpaceOptions", "ActorFoldersInit",
    "BalloonModuleHook", "MediaInit", "FrameShellInit", "HouseWndInit", "ToolkitInit",
    "WindowsInit", "EventAtoms", "GraResInit", "RunInitActions", "CallButler"};

// The fatal codes by step, in the application's order.
const std::vector<std::pair<std::string, int>> kFatalCodes = {
    {"SymDictInit", 9101},
    {"ClassTable", 9102},
    {"FixedSymbols", 9103},
    {"VhCallInit", 9104},
    {"RD_SysCallLibInit", 9105},
    {"GDCallInit", 9106},
    {"UIFuncInit", 91061},
    {"PostureCache", 9107},
    {"TemplateCache", 9108},
    {"RoutineTable", 9109},
    {"CompilerInit", 9110},
    {"SimInit", 9111},
    {"AkashaInit", 9112},
    {"ComDispatchInit", 9113},
    {"CoopManInit", 9115},
    {"InitXferCache", 9116},
    {"UserFuncInit", 91161},
    {"VideoInit", 91162},
    {"Agency", 113},
    {"BalloonInit", 114},
    {"TexMan", 108},
    {"SurfaceCollection", 515},
    {"OwnerModuleInit", 107},
    {"Scene", 106},
    {"InitLocalDB", 9119},
    {"Renderer", 104},
    {"PropsInit", 544},
    {"GraResInit", 9201},
};

Names SecondGroup() {
    Names names;
    for (const CStartStep& step : StartSteps())
        if (step.group == EStartGroup::Second) names.emplace_back(step.pszName);
    return names;
}

TEST(InitAppTable, StepsFollowTheApplicationsOrderWithTheirCodes) {
    std::vector<CStartStep> steps = StartSteps();
    int nLast = 0;
    std::vector<std::pair<std::string, int>> fatal;
    for (const CStartStep& step : steps) {
        EXPECT_GE(step.nStep, nLast) << step.pszName;
        nLast = step.nStep;
        if (step.nFatal) fatal.emplace_back(step.pszName, step.nFatal);
        // The second group has no codes of its own.
        if (step.group == EStartGroup::Second) {
            EXPECT_EQ(step.nFatal, 0) << step.pszName;
        }
    }
    EXPECT_EQ(fatal, kFatalCodes);
    // The documented codes in the documented order; a code the start lacks (the palette's, the
    // graphic-resources sheet's) is left out, none is added or moved. The script system's
    // modules have every code of theirs.
    const std::vector<int> kDocumented = {101,   9101, 9102, 9103, 9104, 9105,  9106,  91061,
                                          9107,  9108, 9109, 9110, 9111, 9112,  9113,  9115,
                                          9116,  91161, 91162, 113, 114,  108,   515,   107,
                                          106,   9119, 104,  544,  578,  9201};
    // The second group's one code stands where the group runs.
    std::vector<int> codes;
    bool bSecond = false;
    for (const CStartStep& step : steps) {
        if (step.group == EStartGroup::Second && !bSecond) {
            codes.push_back(kSecondGroupFatal);
            bSecond = true;
        }
        if (step.nFatal) codes.push_back(step.nFatal);
    }
    EXPECT_TRUE(bSecond);
    size_t nAt = 0;
    for (int nCode : codes) {
        while (nAt < kDocumented.size() && kDocumented[nAt] != nCode) ++nAt;
        EXPECT_LT(nAt, kDocumented.size()) << nCode << " out of the documented order";
    }
    std::vector<int> script;
    for (const CStartStep& step : steps)
        if (step.nStep == 14 && step.nFatal) script.push_back(step.nFatal);
    EXPECT_EQ(script, (std::vector<int>{9101, 9102, 9103, 9104, 9105, 9106, 91061, 9107, 9108,
                                        9109, 9110, 9111, 9112, 9113}));
    Names splash;
    for (const CStartStep& step : steps)
        if (step.nSplash) splash.push_back(std::to_string(step.nSplash));
    EXPECT_EQ(splash, (Names{"754", "755", "756", "757", "758", "759"}));
    EXPECT_EQ(SecondGroup().front(), "ReadSocketDelays");
    EXPECT_EQ(SecondGroup().back(), "BalloonModuleHook");
}

class InitApp : public ::testing::Test {
protected:
    void TearDown() override {
        AppExit();
        ReleaseStartHooks();
    }
    testsupport::CRegistryScope m_registry;
};

// The real start runs every step of the table, in its order.
TEST_F(InitApp, TheStartRunsTheGoldenList) {
    std::string strError;
    ASSERT_TRUE(AppInit({}, strError)) << strError;
    EXPECT_EQ(StartedSteps(), kGolden);
    EXPECT_NE(CallButlerAtom, 0u);
    EXPECT_EQ(CallButlerAtom, Symbols.Add("CallButler"));
    EXPECT_NE(GermanAtom, 0u);
    // No store: no event routine is bound.
    for (uint32_t nAtom : EventRoutineAtoms) EXPECT_EQ(nAtom, 0u);
}

// Step 23: a complete plug-in is bound and no software rasteriser is made; one that lacks an
// export is let go without a word and the software rasteriser serves, the default frustum in the
// three records.
TEST_F(InitApp, TheRendererIsThePluginOrTheSoftwareRasteriser) {
    const std::array<double, 6> kDefault = {-0.02, 0.02, -0.02, 0.02, 10.0, 25000.0};
    const std::array<double, 6> kZero{};
    struct Case {
        const char* pszVariant;
        bool bBound;
    };
    for (const Case& c : {Case{"complete", true}, Case{"without-setsize", false}}) {
        SCOPED_TRACE(c.pszVariant);
        RegistryInit();
        mockrenderer::AskFor("MockRaster.so");
        CStartupOptions options;
        options.m_rendererFolder = mockrenderer::Mock(c.pszVariant);
        std::string strError;
        ASSERT_TRUE(AppInit(options, strError)) << strError;
        EXPECT_EQ(RendererPlugin() != nullptr, c.bBound);
        EXPECT_EQ(TheSoftRenderer() != nullptr, !c.bBound);
        const CFrustumRecords& records = FrustumRecords();
        const std::array<double, 6>& expected = c.bBound ? kZero : kDefault;
        EXPECT_EQ(records.adSceneDefault, expected);
        EXPECT_EQ(records.adProgram, expected);
        EXPECT_EQ(records.adCamera, expected);
        if (!c.bBound) {
            EXPECT_EQ(TheSoftRenderer()->Frustum(), kDefault);
            EXPECT_EQ(TheScene()->m_adCurProjection, kDefault);
        }
        // The start neither speaks nor switches the plug-in off.
        EXPECT_EQ(RegGetProductString("Settings", "ExtRender2"), "1");
        AppExit();
        EXPECT_EQ(RendererPlugin(), nullptr);
    }
}

// The shut-down ends the modules in its own order: networking and the windows' modules first,
// then, once no box can show, the modules its list does not name, its list's module exits, and
// the rest (networking last); each once.
TEST_F(InitApp, ExitAppEndsTheModulesInItsOrder) {
    std::string strError;
    ASSERT_TRUE(AppInit({}, strError)) << strError;
    // The client's two waiting windows start after the modules (no process without a program).
    RunBusyThreadStep();
    RunEntryWaitThreadStep();
    EXPECT_TRUE(ExitApp());
    ExitSystem = 0;
    ZombieMode = 0;
    const Names kExitGolden = {
        // The room dialogs, the texture picker, the log view's window and the windows' port
        // first.
        "RoomDialogInit", "TexPickerInit", "GraResInit", "WindowsInit",
        "XferManInit", "HouseWndInit", "DownloaderInit", "UserFuncInit", "VideoInit", "InitLocalDB",
        "FrameEvent",
        // Not named by the shut-down's list.
        "ReadSpaceOptions", "FurnAddFuncInit", "VisSockInit", "ThingInit", "PRGroupInit",
        "PolyGroupInit", "TalkWndModuleInit", "PropsInit", "InitXferCache", "CoopFuncInit",
        "CoopManInit",
        // The list's module exits.
        "RoomInit", "PuppetMasterInit", "InitInventory", "SpaceManInit", "ToolkitInit",
        "PopupMenuHostInit", "ServantModuleInit", "FiGroupInit", "MisctoolInit", "DragDropInit",
        "ReadSocketDelays", "BusyThread", "EntryWaitThread",
        "BuildShadeTables", "OwnerModuleInit", "ActorModuleInit", "MaterialInit", "TexMan",
        "Agency", "SurfaceCollection",
        // The rest backwards: the main frame's handlers and the shell's port, the sound port,
        // networking.
        "FrameShellInit", "MediaInit", "NetInit"};
    EXPECT_EQ(EndedSteps(), kExitGolden);
    EXPECT_FALSE(EndStartStep("XferManInit"));
}

// The general settings as the start reads them: switches by their first character, the time
// format cut.
TEST_F(InitApp, TheGeneralSettingsAreRead) {
    RegistryInit();
    RegPutString("Settings", "ShowMenu", "1x");
    RegPutString("Settings", "Telegrams", "0");
    RegPutString("Settings", "MsgCleanInterval", "1234");
    RegPutString("Communication", "TimeOut", "99");
    RegPutString("Settings", "TimeFormat", std::string(80, 'x'));
    ReadGeneralSettings();
    CUserSettings s = UserSettings();
    EXPECT_TRUE(s.m_bShowMenu);
    EXPECT_FALSE(s.m_bTelegrams);
    EXPECT_TRUE(s.m_bAllowRemoteURLOpen);
    EXPECT_EQ(s.m_nMsgCleanInterval, 1234);
    EXPECT_EQ(s.m_nTimeOut, 99);
    EXPECT_EQ(s.m_strTimeFormat, std::string(kUserTimeFormatMax, 'x'));
    SetUserSettings(CUserSettings{});
}

// A fatal step's failure shows the fatal box naming "tessarand.cpp" and its code, and no later
// step began. Each in a child of its own, forked before anything of the program runs.
int FailingStartIn(const Names& failing, const std::string& strLast, int nCode) {
    constexpr int kSeen = 51;
    return testsupport::InChild([&] {
               SetFailingStartSteps(failing);
               basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
               toolkit.Set(
                   &basetest::CToolkitPortFake::m_fnMessageBox,
                   [&](const std::string& strText, const std::string& strCaption, uint32_t) {
                       if (strCaption.find("Fatal") != std::string::npos &&
                           strText.starts_with("File tessarand.cpp, Line ") &&
                           strText.find(std::to_string(nCode)) != std::string::npos &&
                           StartedSteps().back() == strLast)
                           std::_Exit(kSeen);
                       std::_Exit(52);
                       return 0;
                   });
               std::string strError;
               return AppInit({}, strError) ? 53 : 54;
           }) == kSeen;
}

TEST(InitAppFatal, EachFatalStepEndsTheStartWithItsCode) {
    testsupport::CRegistryScope registry;
    for (const auto& [strName, nCode] : kFatalCodes) {
        // The source store is opened only when the start is asked to.
        if (strName == "AkashaInit") continue;
        // The toolkit's own port would take the boxes of the steps after its own: it is left
        // out, so that the test's box hears every step's report.
        EXPECT_TRUE(FailingStartIn({"ToolkitInit", strName}, strName, nCode))
            << strName << " " << nCode;
    }
}

TEST(InitAppFatal, TheSecondGroupFailsOnlyWhenEveryOneFails) {
    testsupport::CRegistryScope registry;
    Names group = SecondGroup();
    EXPECT_TRUE(FailingStartIn(group, group.back(), kSecondGroupFatal));
    // One start answering non-zero lets the start go on to its end.
    Names allButOne(group.begin(), group.end() - 1);
    int nCode = testsupport::InChild([&] {
        SetFailingStartSteps(allButOne);
        std::string strError;
        if (!AppInit({}, strError)) return 2;
        return StartedSteps().back() == "CallButler" ? 0 : 3;
    });
    EXPECT_EQ(nCode, 0);
}

// The table is the palette's source of truth: every entry as the application's built-in table
// gives it (red, green, blue in hex), and the 4-byte table the same colours with a zero.
TEST(InitAppTable, ThePaletteIsTheBuiltInTable) {
    const char* kRows =
        "000000 800000 008000 808000 000080 800080 008080 C0C0C0 C0DCC0 A6CAF0 040404 FFCAA5 "
        "FFC59E FFC097 FFBB90 FFB888 FFB381 FFAE79 FFA972 FFA56B E28555 D97A4B D16E41 C86437 "
        "BF582C B74E22 AD4218 A5370E B34D4D 330000 660000 990000 CC0000 003300 333300 663300 "
        "993300 CC3300 FF3300 006600 336600 666600 996600 CC6600 FF6600 009900 339900 669900 "
        "999900 CC9900 FF9900 00CC00 33CC00 66CC00 99CC00 CCCC00 FFCC00 66FF00 99FF00 CCFF00 "
        "000033 330033 660033 990033 CC0033 FF0033 003333 333333 663333 993333 CC3333 FF3333 "
        "006633 336633 666633 996633 CC6633 FF6633 009933 339933 669933 999933 CC9933 FF9933 "
        "00CC33 33CC33 66CC33 99CC33 CCCC33 FFCC33 33FF33 66FF33 99FF33 CCFF33 FFFF33 000066 "
        "330066 660066 990066 CC0066 FF0066 003366 333366 663366 993366 CC3366 FF3366 006666 "
        "336666 666666 996666 CC6666 009966 339966 669966 999966 CC9966 FF9966 00CC66 33CC66 "
        "99CC66 CCCC66 FFCC66 00FF66 33FF66 99FF66 CCFF66 FF00CC CC00FF 009999 993399 990099 "
        "CC0099 000099 333399 660099 CC3399 FF0099 006699 336699 663399 996699 CC6699 FF3399 "
        "339999 669999 999999 CC9999 FF9999 00CC99 33CC99 66CC66 99CC99 CCCC99 FFCC99 00FF99 "
        "33FF99 66CC99 99FF99 CCFF99 FFFF99 0000CC 330099 6600CC 9900CC CC00CC 003399 3333CC "
        "6633CC 9933CC CC33CC FF33CC 0066CC 3366CC 666699 9966CC CC66CC FF6699 0099CC 3399CC "
        "6699CC 9999CC CC99CC FF99CC 00CCCC 33CCCC 66CCCC 99CCCC CCCCCC FFCCCC 00FFCC 33FFCC "
        "66FF99 99FFCC CCFFCC FFFFCC 3300CC 6600FF 9900FF 0033CC 3333FF 6633FF 9933FF CC33FF "
        "FF33FF 0066FF 3366FF 6666CC 9966FF CC66FF FF66CC 0099FF 3399FF 6699FF 9999FF CC99FF "
        "FF99FF 00CCFF 33CCFF 66CCFF 99CCFF CCCCFF FFCCFF 33FFFF 66FFCC 99FFFF CCFFFF FF6666 "
        "66FF66 FFFF66 6666FF FF66FF 66FFFF 1C1C1C 444444 555555 737373 8D8D8D ADADAD B7B7B7 "
        "D5D5D5 DDDDDD E5E5E5 ECECEC F3F3F3 F9F9F9 FFFBF0 A0A0A4 808080 FF0000 00FF00 FFFF00 "
        "0000FF FF00FF 00FFFF FFFFFF";
    std::istringstream in(kRows);
    std::string strHex;
    int i = 0;
    for (; in >> strHex; ++i) {
        ASSERT_LT(i, 256);
        uint32_t n = uint32_t(std::stoul(strHex, nullptr, 16));
        uint8_t r = uint8_t(n >> 16), g = uint8_t(n >> 8), b = uint8_t(n);
        EXPECT_EQ(ProgramPalette[i], (CPaletteTriple{b, g, r})) << i;
        EXPECT_EQ(g_PaletteTable[i], (CColorEntry{b, g, r, 0})) << i;
    }
    EXPECT_EQ(i, 256);
}

}  // namespace

namespace {

// An exception inside the start is reported, traced with the progress marker, and the start
// answers false; the steps after it do not run.
TEST(InitAppFatal, AnExceptionEndsTheStartWithTheProgressMarker) {
    testsupport::CRegistryScope registry;
    int nCode = testsupport::InChild([] {
        SetThrowingStartStep("Scene");
        std::string strError;
        if (AppInit({}, strError)) return 2;
        if (StartedSteps().back() != "Scene") return 3;
        // The trace names the progress marker: the steps begun.
        std::shared_ptr<CLogFile> pTrace = ProgramLog(EProgramLog::Error);
        if (!pTrace) return 4;
        std::ifstream in(pTrace->Path(), std::ios::binary);
        std::string strTrace((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
        std::string strLine = "C InitApp LL = " + std::to_string(StartedSteps().size()) + "\n";
        return strTrace.find(strLine) != std::string::npos ? 0 : 5;
    });
    EXPECT_EQ(nCode, 0);
}

}  // namespace
