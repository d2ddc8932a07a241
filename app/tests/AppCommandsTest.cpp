// The application's own commands and utilities: the shadow-map converter's pixels and files, the
// dominant axis and the free file name; then the commands through the shell port on the real
// start-up, past the main frame and the document, in a room of three cameras.
#include "app/AppCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "app/TessarandDoc.h"
#include "app/frame/MainFrame.h"
#include "app/frame/tests/IdleFrameWindow.h"
#include "base/image/Dib.h"
#include "base/ports/ShellPort.h"
#include "base/ports/UIFuncTypes.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "media/SoundFX.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "spaces/Agency.h"
#include "spaces/vhcall/VhCall.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

// A 24-bit picture whose pixels are grey levels, row by row from the bottom.
DIBHandle GreyPicture(int32_t nWidth, int32_t nHeight, const std::vector<int>& levels) {
    DIBHandle h = DIBCreate(nWidth, nHeight, 24);
    uint8_t* pBits = DIBBits(h.Lock());
    const uint64_t nRow = DIBRowBytes(nWidth, 24);
    for (int32_t y = 0; y < nHeight; ++y)
        for (int32_t x = 0; x < nWidth; ++x) {
            const uint8_t v = uint8_t(levels[size_t(y * nWidth + x)]);
            Put24(pBits + y * nRow + x * 3, v, v, v);
        }
    return h;
}

class ShadowMapTest : public ::testing::Test {
protected:
    ShadowMapTest() {
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                      [this](const std::string& strText, const std::string&, uint32_t) {
                          m_boxes.push_back(strText);
                          return 1;
                      });
        m_previous = SetAppFileChooser([this](const CAppFileRequest& request) {
            m_asked.push_back((request.bOpen ? "open " : "save ") + request.strTitle + "|" +
                              request.strFilter + "|" + request.strFolder + "|" + request.strName);
            return request.bOpen ? m_source : m_target;
        });
    }
    ~ShadowMapTest() override { SetAppFileChooser(std::move(m_previous)); }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_folder{"shadowmap"};
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    AppFileChooser m_previous;
    std::optional<std::string> m_source, m_target;
    std::vector<std::string> m_asked, m_boxes;
};

TEST_F(ShadowMapTest, ShadesOfTheAverage) {
    struct Case {
        int r, g, b, nShade;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{127, 127, 127, 42}, Case{128, 128, 128, 42},
                          Case{255, 255, 255, 63}, Case{30, 60, 90, 20}, Case{200, 0, 0, 22},
                          Case{125, 125, 125, 41}})
        EXPECT_EQ(ShadowMapShade(c.r, c.g, c.b), c.nShade) << c.r << " " << c.g << " " << c.b;
}

// Three pixels a row: the 24-bit rows take 12 bytes, the 8-bit ones 4; each row keeps its own.
TEST_F(ShadowMapTest, RowsArePaddedToFourBytes) {
    DIBHandle hSource = GreyPicture(3, 2, {0, 127, 255, 255, 128, 0});
    int nError = -1;
    DIBHandle hOut = ConvertShadowMap(hSource, nError);
    ASSERT_TRUE(hOut);
    EXPECT_EQ(nError, 0);
    EXPECT_EQ(DIBBitCount(hOut.Lock()), 8);
    EXPECT_EQ(DIBWidth(hOut.Lock()), 3);
    EXPECT_EQ(DIBHeight(hOut.Lock()), 2);
    const uint8_t* p = DIBBits(hOut.Lock());
    EXPECT_EQ(std::vector<int>(p, p + 8), (std::vector<int>{0, 42, 63, 0, 63, 42, 0, 0}));

    DIBHandle hEight = DIBCreate(3, 2, 8);
    EXPECT_FALSE(ConvertShadowMap(hEight, nError));
    EXPECT_EQ(nError, kStrNotTrueColour);
}

// The chosen picture is converted and saved where the second dialog says; both folders are kept.
TEST_F(ShadowMapTest, TheConversionWritesTheChosenTarget) {
    const std::filesystem::path source = m_folder.Path() / "raw" / "wall.bmp";
    std::filesystem::create_directories(source.parent_path());
    ASSERT_NE(DIBSave(GreyPicture(2, 1, {255, 0}), source.string().c_str()), 0);
    const std::filesystem::path target = m_folder.Path() / "WALL.BMP";
    m_source = source.string();
    m_target = target.string();
    RegPutString("Directories", "ShadowMap", "/maps/");

    EXPECT_TRUE(RunShadowMapConversion());
    const std::string strFilter = "Bitmap files (*.BMP)|*.BMP|All Files (*.*)|*.*||";
    EXPECT_EQ(m_asked, (std::vector<std::string>{
                           "open Select File to Convert into a ShadowMap|" + strFilter + "||",
                           "save Save ShadowMap As...|" + strFilter + "|/maps/|wall.BMP"}));
    EXPECT_EQ(RegGetString("Directories", "ShadowMapRaw"), source.parent_path().string() + "/");
    EXPECT_EQ(RegGetString("Directories", "ShadowMap"), m_folder.Path().string() + "/");
    DIBHandle hSaved = DIBLoad(target.string().c_str(), false);
    ASSERT_TRUE(hSaved);
    EXPECT_EQ(DIBBitCount(hSaved.Lock()), 8);
    EXPECT_EQ(DIBBits(hSaved.Lock())[0], 63);
    EXPECT_EQ(DIBBits(hSaved.Lock())[1], 0);
    EXPECT_TRUE(m_boxes.empty());
}

// A picture of another depth and a file that is not a picture are refused with their strings;
// the save dialog still follows and nothing is written. Cancelling the first dialog asks nothing
// more.
TEST_F(ShadowMapTest, RefusedSourcesWriteNothing) {
    const std::filesystem::path eight = m_folder.Path() / "eight.bmp";
    ASSERT_NE(DIBSave(DIBCreate(4, 4, 8), eight.string().c_str()), 0);
    const std::filesystem::path junk = m_folder.Write("junk.bmp", "BM not really");
    const std::filesystem::path target = m_folder.Path() / "OUT.BMP";
    m_target = target.string();
    for (const auto& [source, nString] : {std::pair{eight, kStrNotTrueColour},
                                          std::pair{junk, kStrCannotRead}}) {
        m_source = source.string();
        m_asked.clear();
        m_boxes.clear();
        EXPECT_FALSE(RunShadowMapConversion());
        EXPECT_EQ(m_asked.size(), 2u) << "the save dialog still shows";
        ASSERT_EQ(m_boxes.size(), 1u) << nString;
        EXPECT_NE(m_boxes[0].find(source.string()), std::string::npos) << m_boxes[0];
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    m_source.reset();
    m_asked.clear();
    EXPECT_FALSE(RunShadowMapConversion());
    EXPECT_EQ(m_asked.size(), 1u);
}

TEST(AppUtilities, UniqueFileNameNumbersTakenNames) {
    testsupport::CTempFolder folder{"unique"};
    const std::string strFolder = folder.Path().string();
    auto Take = [&](const std::string& strName) {
        auto path = UniqueFileName(strName, ".JPG", strFolder);
        if (path) folder.Write(std::filesystem::path(*path).filename().string(), "x");
        return path ? std::filesystem::path(*path).filename().string() : std::string("<none>");
    };
    EXPECT_EQ(UniqueFileName("Hall #1!", ".JPG", strFolder), strFolder + "/Hall1.JPG");
    EXPECT_EQ(Take("Hall #1!"), "Hall1.JPG");
    EXPECT_EQ(Take("Hall #1!"), "Hall1000.JPG");
    EXPECT_EQ(Take("Hall #1!"), "Hall1001.JPG");
    EXPECT_EQ(Take("!!"), "<none>");
    EXPECT_EQ(UniqueFileName("", ".JPG", strFolder), std::nullopt);

    const std::string strLong(70, 'a');
    EXPECT_EQ(Take(strLong), std::string(64, 'a') + ".JPG");
    EXPECT_EQ(Take(strLong), std::string(61, 'a') + "000.JPG") << "characters 62 to 64 replaced";
    // Every number taken: none.
    for (int n = 0; n < 1000; ++n) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "Full%03d.JPG", n);
        folder.Write(sz, "x");
    }
    folder.Write("Full.JPG", "x");
    EXPECT_EQ(Take("Full"), "<none>");
}

// A room of three cameras.
constexpr const char* kCameraRoom =
    "ROOM 1, Box\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\nVERTEX D, 0, 0, 400\n"
    "VERTEX A2, 0, 250, 0\nVERTEX B2, 400, 250, 0\n"
    "MATERIAL Stone PALIDX 7\n"
    "WALKAREA A, B, C, D\n"
    "REGION R1, A, B, C, D SEES R1\n"
    "WALL A2, B2 PAINT Stone NOSMAP\n"
    "FLOOR A, B, C, D PAINT Stone NOSMAP\n"
    "CAMERA 100, 150, 300 100, 150, 200 SEES R1\n"
    "CAMERA 20, 150, 200 100, 150, 200 SEES R1\n"
    "CAMERA 180, 150, 200 100, 150, 200 SEES R1\n";

class AppCommandsStart : public ::testing::Test {
protected:
    void SetUp() override {
        std::string strError;
        ASSERT_TRUE(AppInit({}, strError)) << strError;
        const std::filesystem::path description = m_folder.Write("box.rd", kCameraRoom);
        CRoom room;
        std::string strName;
        ASSERT_TRUE(room.LoadDescription(description.string(), nullptr, 1, strName, kRoomMaxName,
                                         nullptr));
        ASSERT_TRUE(TheAgency()->StoreRoom("Box", room, {}));
        ASSERT_EQ(TheScene()->BuildRoom("Box"), 1);
    }
    void TearDown() override {
        AppExit();
        ReleaseStartHooks();
    }
    uint32_t Probe(uint32_t nCmd) {
        CCmdUIProbe probe;
        ShellPort()->UpdateCommand(nCmd, probe);
        return probe.Flags();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_folder{"appcommands"};
    CIdleFrameWindow m_window;
    CMainFrame m_frame{m_window};
    CTessarandDoc m_doc;
};

TEST_F(AppCommandsStart, CamerasAndTheGroundSquare) {
    CScene& scene = *TheScene();
    ASSERT_EQ(scene.Room()->m_nCameras, 3);
    EXPECT_EQ(Probe(kCmdNextCamera), 0u) << "enabled with three cameras";
    EXPECT_EQ(Probe(kCmdStageMode) & 0x1u, 0u);
    scene.m_bRoomCamera = true;
    scene.m_nCameraKind = kStageRoomCamera;
    scene.SetCamera(2, true, false);
    ASSERT_EQ(scene.m_nCurCamera, 2);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdNextCamera));
    EXPECT_EQ(scene.m_nCurCamera, 0) << "after the last the first";
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdNextCamera));
    EXPECT_EQ(scene.m_nCurCamera, 1);
    EXPECT_EQ(Probe(kCmdStageMode), 0x8u) << "ticked in stage mode";

    const int32_t nBefore = scene.PolyCount(kForeBuffer);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdGroundSquare));
    ASSERT_EQ(scene.PolyCount(kForeBuffer), nBefore + 1);
    const ScenePolygon& poly = scene.Polygons(kForeBuffer)[nBefore];
    EXPECT_EQ(poly.nVertices, 4);
    const float afCorners[4][3] = {
        {-5000, 0, -5000}, {5000, 0, -5000}, {5000, 0, 5000}, {-5000, 0, 5000}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(poly.afPoints[i][k], afCorners[i][k]) << i << k;
    EXPECT_EQ(poly.nTexOrColor, 240);
    EXPECT_EQ(poly.nBrightness, 31);
    EXPECT_EQ(poly.nTransparency, 100);
    EXPECT_EQ(poly.nFlags, 0);
}

TEST_F(AppCommandsStart, SwitchesAndTheirTicks) {
    const bool bSounds = SoundFXEnabled();
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdSounds));
    EXPECT_EQ(SoundFXEnabled(), !bSounds);
    EXPECT_EQ(RegGetString("Settings", "Sounds"), bSounds ? "0" : "1");
    EXPECT_EQ(Probe(kCmdSounds), bSounds ? 0u : 0x8u);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdSounds));
    EXPECT_EQ(RegGetString("Settings", "Sounds"), bSounds ? "1" : "0");

    const bool bSprites = SceneState().bSpriteAnimation;
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdSpriteAnimation));
    EXPECT_EQ(SceneState().bSpriteAnimation, !bSprites);
    EXPECT_EQ(Probe(kCmdSpriteAnimation), bSprites ? 0u : 0x8u);
    ShellPort()->ExecCommand(kCmdSpriteAnimation);

    const bool bPhysics = UserSettings().m_bAnimPhysics;
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdPhysicsAnimation));
    EXPECT_EQ(UserSettings().m_bAnimPhysics, !bPhysics);
    EXPECT_EQ(RegGetString("Settings", "AnimPhysics", "<none>"), "<none>") << "not written";
    ShellPort()->ExecCommand(kCmdPhysicsAnimation);

    ASSERT_EQ(VhSwitches().m_nGameMode.load(), 0);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdGameMode));
    EXPECT_TRUE(SpacesPort()->GameMode());
    EXPECT_EQ(Probe(kCmdGameMode), 0x8u);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdGameMode));
    EXPECT_FALSE(SpacesPort()->GameMode());

    // The commands that do nothing are taken; one the application does not know is not.
    for (uint32_t nCmd : {32782u, 32810u, 32818u, 32845u, 32830u})
        EXPECT_TRUE(ShellPort()->ExecCommand(nCmd)) << nCmd;
    EXPECT_EQ(Probe(32810), 0u) << "never ticked";
    EXPECT_FALSE(AppOnCommand(32846)) << "the frame's command";
    EXPECT_FALSE(ShellPort()->ExecCommand(32999));
}

}  // namespace
