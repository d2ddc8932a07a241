// The painter's rules without a display: the rotation strip and mask grid tables, the material's
// flags, the status texts of the English pack, the drop on a room held in memory with the
// scene's pick and the view's message line recorded (once through the real space manager), and
// the import into the real agency's paints.
#include "ui/windows/painter/Painter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/image/Jpeg.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/AppHooksFakes.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/ShellPortFake.h"
#include "geometry/Material.h"
#include "platform/files/ResourcePack.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "platform/files/Path.h"
#include "spaces/Agency.h"
#include "platform/threads/Thread.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesInit.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/ThingTestKit.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/windows/texpicker/TexPicker.h"

namespace paintertest {

// The strip is 102 pixels wide and the grid 102 by 57. That gives quarter steps of 102 / 4 = 25
// whole pixels with two left over, and cells of 34 by 19 pixels. The numbers in the tests below
// follow from these sizes.
const CPainterRect kStrip{10, 20, 102, 24};
const CPainterRect kGrid{10, 60, 102, 57};

TEST(PainterTest, TheStripGivesQuarterTurnsAndTheGridItsCells) {
    struct Case {
        int32_t dx;
        int32_t nRotation;
    };
    // Each pair of values holds the first and last pixel of a step: 49 / 25 = 1 gives 90 and 50 /
    // 25 = 2 gives 180. The two leftover pixels, 100 and 101, form a fifth step of 360.
    for (auto [dx, nRotation] : std::initializer_list<Case>{
             {0, 0}, {24, 0}, {25, 90}, {49, 90}, {50, 180}, {74, 180}, {75, 270}, {99, 270},
             {100, 360}, {101, 360}}) {
        SCOPED_TRACE(dx);
        EXPECT_EQ(PainterRotationAt(kStrip.x + dx, kStrip), nRotation);
    }
    EXPECT_EQ(PainterCellAt(kGrid.x, kGrid.y, kGrid), 0);
    // 68 / 34 = 2 and 19 / 19 = 1, so the cell is 1 * 3 + 2 = 5; cells count along the rows from
    // the top left.
    EXPECT_EQ(PainterCellAt(kGrid.x + 2 * 34, kGrid.y + 19, kGrid), 5);   // row 1, column 2
    EXPECT_EQ(PainterCellAt(kGrid.x + 101, kGrid.y + 56, kGrid), 8);
    EXPECT_EQ(PainterCellAt(kGrid.x - 1, kGrid.y, kGrid), -1);
    // The far edge lies outside: offset 56 is the last row of pixels, and 57 already gives -1.
    EXPECT_EQ(PainterCellAt(kGrid.x, kGrid.y + 57, kGrid), -1);
}

TEST(PainterTest, ClicksTurnOnlyAStretchedTextureAndToggleCells) {
    CPainterShared& shared = PainterShared();
    // The shared settings outlive this test, so a copy is kept and put back at the end; otherwise
    // the texture and tiling set here would reach later tests.
    const CPainterShared before = shared;
    CPainterLogic painter;
    shared.m_strTexture = "Wood";
    shared.m_bTiled = false;
    // 80 / 25 = 3 steps, hence 270 degrees.
    EXPECT_EQ(painter.Click(kStrip.x + 80, kStrip.y + 5, kStrip, kGrid), CPainterLogic::EClick::Strip);
    EXPECT_EQ(painter.m_nRotation, 270);
    // Tiled, or without a texture: the strip does nothing.
    shared.m_bTiled = true;
    EXPECT_EQ(painter.Click(kStrip.x + 30, kStrip.y + 5, kStrip, kGrid), CPainterLogic::EClick::None);
    shared.m_bTiled = false;
    shared.m_strTexture.clear();
    EXPECT_EQ(painter.Click(kStrip.x + 30, kStrip.y + 5, kStrip, kGrid), CPainterLogic::EClick::None);
    // An offset of 30 would have meant 90 degrees, so the unchanged 270 shows that both refused
    // clicks left the rotation alone.
    EXPECT_EQ(painter.m_nRotation, 270);
    // Row 1, column 2 toggles bit 5, twice back.
    EXPECT_EQ(painter.Click(kGrid.x + 70, kGrid.y + 20, kStrip, kGrid), CPainterLogic::EClick::Grid);
    // The mask starts at 511, nine set bits for nine cells. Clearing bit 5 takes away 32 and
    // leaves 479.
    EXPECT_EQ(painter.m_nMask, 511u & ~(1u << 5));
    painter.Click(kGrid.x + 70, kGrid.y + 20, kStrip, kGrid);
    EXPECT_EQ(painter.m_nMask, 511u);
    shared = before;
}

TEST(PainterTest, FlagsCarryRotationMaskLayerAndTheRunTimeBit) {
    // Starts as true so that the first check proves the function writes the flag even when nothing
    // is refused.
    bool bRefused = true;
    // The mask fills bits 0-8, the quarter turns (270 / 90 = 3) bits 9-10 and the layer bits
    // 11-12. Together with the top bit this makes 0x80001755.
    EXPECT_EQ(PainterMaterialFlags(0, 270, 0x155, 2, false, &bRefused),
              0x155u | 3u << 9 | 2u << 11 | 0x80000000u);
    EXPECT_FALSE(bRefused);
    // 360 is stored as 0; a surface that refuses layer values keeps bits 11-12 clear.
    EXPECT_EQ(PainterMaterialFlags(0, 360, 0x1FF, 1, true, &bRefused), 0x1FFu | 0x80000000u);
    EXPECT_TRUE(bRefused);
    // Layer 0 asks for no layer value, so a surface that takes none has nothing to refuse and the
    // flag goes back to false.
    EXPECT_EQ(PainterMaterialFlags(0, 90, 0, 0, true, &bRefused), 1u << 9 | 0x80000000u);
    EXPECT_FALSE(bRefused);
}

class PainterPackTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::LoadResourcePack("en")); }
    // The tests' rooms are locals of the test body and are gone by now, so the global pointer must
    // not keep the address of one.
    void TearDown() override {
        g_pCurrentRoom = nullptr;
        platform::UnloadResourcePack();
    }
    // Keeps the recorded shell calls that begin with SetViewMessage, in their order, so other
    // calls to the shell don't disturb the comparisons.
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const std::string& s : m_shell->m_rec.TakeCalls())
            if (s.rfind("SetViewMessage", 0) == 0) out.push_back(s);
        return out;
    }
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    basetest::CPortFake<basetest::CScenePortFake> m_scene;
};

TEST_F(PainterPackTest, StatusTextsNameTheTextureOrTheColour) {
    const std::string strTail = ".\nDrag the picture onto a wall, floor or ceiling of the room to paint it";
    EXPECT_EQ(PainterStatusText("Wood", 0), "Paint with the texture \"Wood\"" + strTail);
    // An empty texture name selects the colour form. The colour holds red in its low byte, then
    // green, then blue, so the text shows 10, 20, 30 in that order.
    EXPECT_EQ(PainterStatusText("", 10 | 20 << 8 | 30 << 16), "Paint with the colour 10, 20, 30" + strTail);
    // A name longer than the limit is cut so that the whole text has exactly the greatest length.
    EXPECT_EQ(PainterStatusText(std::string(2000, 'x'), 0).size(), kPainterStatusMax);
}

TEST_F(PainterPackTest, DropsOutsideTheViewOrOnNoSurfaceChangeNothing) {
    CRoom room;
    g_pCurrentRoom = &room;
    CPainterLogic painter;
    EXPECT_EQ(PainterDrop(painter, false, 5, 5), EPainterDrop::OutsideView);
    EXPECT_TRUE(m_scene->m_rec.TakeCalls().empty()) << "no pick outside the view";
    EXPECT_TRUE(Messages().empty());
    // The pick does hit something, but a group is neither wall, floor nor ceiling. This case gets
    // a message, unlike the drop outside the view.
    m_scene.Set(&basetest::CScenePortFake::m_fnPickPoint, [](int32_t, int32_t, const CPolyGroup*) {
        CScenePick pick;
        pick.m_nKind = EPickKind::Group;
        return pick;
    });
    EXPECT_EQ(PainterDrop(painter, true, 5, 5), EPainterDrop::NoSurface);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "SetViewMessage Drop the paint on a wall, floor or ceiling of the room. 225"}));
    // A drop without a surface must not leave an unused material in the room.
    EXPECT_TRUE(room.m_Materials.empty());
}

TEST_F(PainterPackTest, TheDropBuildsTheMaterialAndAPanoramasCeilingRefusesTheLayer) {
    CRoom room;
    room.m_bPanorama = 1;
    // The pick below answers with ceiling index 0, so the room needs one ceiling for it to refer
    // to.
    room.m_pCeilings.push_back(std::make_unique<CCeiling>());
    g_pCurrentRoom = &room;
    m_scene.Set(&basetest::CScenePortFake::m_fnPickPoint, [](int32_t, int32_t, const CPolyGroup*) {
        CScenePick pick;
        pick.m_nKind = EPickKind::Ceiling;
        pick.m_nIndex = 0;
        return pick;
    });
    CPainterShared& shared = PainterShared();
    const CPainterShared before = shared;
    // Without a texture name the drop paints with the colour set on the next line.
    shared.m_strTexture.clear();
    SetTexPaintColor(0x00FF8040);
    CPainterLogic painter;
    painter.m_nRotation = 180;
    painter.m_nMask = 0x155;
    painter.m_nLayer = 1;
    int32_t nFirst = -1, nSecond = -1;
    // No space manager runs here: the surface is not painted, but the material is the room's.
    EXPECT_EQ(PainterDrop(painter, true, 5, 5, &nFirst), EPainterDrop::Failed);
    // The note about the layer is sent although the painting itself then fails.
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "SetViewMessage This surface takes no layer value; it is painted without one. 225"}));
    ASSERT_GE(nFirst, 0);
    const CMaterial& material = *room.m_Materials[size_t(nFirst)];
    // 180 degrees is two quarter turns, 2 << 9 = 0x400, which with the mask gives 0x80000555. Bits
    // 11-12 stay clear although the painter asked for layer 1.
    EXPECT_EQ(material.m_nFlags, 0x155u | 2u << 9 | 0x80000000u);
    EXPECT_EQ(material.m_crColor, 0x00FF8040);
    // The same paint again: the equal material is reused.
    PainterDrop(painter, true, 5, 5, &nSecond);
    EXPECT_EQ(nSecond, nFirst);
    // A repeated drop must not make the room's list grow; the second one returns the index of the
    // first.
    EXPECT_EQ(room.m_Materials.size(), 1u);
    shared = before;
    SetTexPaintColor(0);
}

// Importing through the real agency and spaces port: the picture lands among the paints the
// picker lists, and the folder is remembered for the next import.
class PainterImportTest : public ::testing::Test {
protected:
    // The order matters: the base folder and the agency's registry value are in place before the
    // agency is created, and the spaces start after it. The user name is set because it becomes
    // part of each imported paint's name.
    void SetUp() override {
        platform::SetBaseFolder(m_base.Path());
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        ASSERT_NE(TheAgency(), nullptr);
        SpacesInit();
        m_strPrevUser = UserProfileName();
        SetUserProfileName("Ann");
        std::filesystem::create_directories(m_base.Path() / "Shots");
    }
    // Undoes SetUp in reverse. It runs before the fixture's members are destroyed, so the
    // temporary folder still exists while spaces and agency shut down.
    void TearDown() override {
        SetUserProfileName(m_strPrevUser);
        SpacesExit();
        AgencyDelete();
        platform::SetBaseFolder({});
    }
    // Stands in for the file dialog: it notes the folder it was asked to open in and returns the
    // fixed answer, where nullopt means cancelled. The returned function holds the fixture's
    // address and must not outlive it.
    PainterFileChooser Choose(std::optional<std::string> file) {
        return [this, file](const std::string& strFolder) {
            m_folders.push_back(strFolder);
            return file;
        };
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"painterimport"};
    basetest::CFileDialogHooksFake m_dialogs;
    std::string m_strPrevUser;
    std::vector<std::string> m_folders;
};

TEST_F(PainterImportTest, APictureBecomesAPaintAndItsFolderIsRemembered) {
    DIBHandle h = DIBCreate(16, 16, 24);
    ASSERT_TRUE(h);
    ASSERT_NE(DIBSave(h, (m_base.Path() / "Shots" / "Tree.bmp").c_str()), 0);
    std::vector<uint8_t> rows(8 * 8 * 3, 0x80);
    ASSERT_EQ(JpegEncode24(rows.data(), 8, 8, (m_base.Path() / "Shots" / "Sky.jpg").c_str(), 80), 1);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // import looks at it.
    std::ofstream(m_base.Path() / "Shots" / "Leaf.gif") << "GIF89a";

    // Cancel: nothing asked of the agency, nothing remembered.
    EXPECT_EQ(PainterImport(Choose(std::nullopt)), std::nullopt);
    // The default comes back, which shows that no value was written.
    EXPECT_EQ(RegGetString("Directories", kPainterImportSetting, "<none>"), "<none>");

    // The paint is named after the file without its extension, then an underscore and the user's
    // name.
    EXPECT_EQ(PainterImport(Choose("Shots\\Tree.bmp")), std::optional<std::string>("Tree_Ann"));
    EXPECT_EQ(RegGetString("Directories", kPainterImportSetting, "<none>"), "Shots\\");
    EXPECT_EQ(PainterImport(Choose("Shots\\Sky.jpg")), std::optional<std::string>("Sky_Ann"));
    // Neither a JPEG nor a BMP: refused.
    EXPECT_EQ(PainterImport(Choose("Shots\\Leaf.gif")), std::nullopt);
    // One call for each import, the cancelled and the refused one included.
    ASSERT_EQ(m_folders.size(), 4u);
    // The fourth dialog opened in the folder remembered from the imports before it. Both sides go
    // through HostPath so that a different spelling of the same folder still matches.
    EXPECT_EQ(platform::HostPath(m_folders[3]), platform::HostPath("Shots\\"));

    std::vector<std::string> names;
    for (const std::string& strName : TheAgency()->ListPaints()) names.push_back(strName);
    // Both paints are listed as JPG although Tree came from a BMP, and Sky stands first although
    // it was imported second. The refused GIF left nothing behind.
    EXPECT_EQ(names, (std::vector<std::string>{"Sky_Ann.JPG", "Tree_Ann.JPG"}));
    CTexPickerLogic picker(TheAgency(), "(no texture)", 0, [](const CTexPickerNotice&) {});
    picker.Fill();
    // The picker knows a paint by its name without the extension that ListPaints shows.
    picker.Select(std::string("Tree_Ann"));
    ASSERT_GE(picker.Selection(), 0);
    EXPECT_EQ(picker.Entries()[size_t(picker.Selection())], "Tree_Ann");
    EXPECT_TRUE(picker.Picture());
}

// The drop through the real space manager: the picked wall of the room on screen takes the new
// material and the current space keeps the paint for its record and its visitors.
TEST_F(PainterPackTest, ADropPaintsTheWallThroughTheSpaceManager) {
    platform::SetMainThreadId(platform::CurrentThreadId());
    ASSERT_TRUE(SymbolsInit());
    testsupport::CRegistryScope registry;
    testsupport::CTempFolder base{"painterspace"};
    basetest::CPortFake<basetest::CActorsPortFake> actors;
    actors.Set(&basetest::CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
    spacestest::StartAgencyAndSpaces(base.Path());
    ASSERT_EQ(SpaceManInit(), 1);
    CSpaceRecord* pHere = spacestest::OpenTestSpace(base.Path(), spacestest::Guid(1), "here");
    ASSERT_NE(pHere, nullptr);
    SceneLocation().pCurrentSpace = pHere;
    CRoom room;
    // Two walls, so that the test can tell painting the picked one from painting them both.
    thingtest::AddWall(room, 0);
    CWall* pWall = thingtest::AddWall(room, 1);
    // Built as the room's build leaves it: its polygons in the scene.
    for (auto& p : room.m_pWalls) p->m_pRoom = &room;
    // This range comes back in the recorded ReplacePolygonRange call checked below.
    pWall->m_nFirstPoly = 4;
    pWall->m_nLastPoly = 7;
    g_pCurrentRoom = &room;
    // The pick names a wall by its unique id, not by its place in the room's list; the space's
    // paint is looked up by the same id.
    const int32_t nWallId = pWall->GetUniqueId();
    m_scene.Set(&basetest::CScenePortFake::m_fnPickPoint, [nWallId](int32_t, int32_t, const CPolyGroup*) {
        CScenePick pick;
        pick.m_nKind = EPickKind::Wall;
        pick.m_nIndex = nWallId;
        return pick;
    });
    CPainterShared& shared = PainterShared();
    const CPainterShared before = shared;
    shared.m_strTexture.clear();
    SetTexPaintColor(10 | 20 << 8 | 30 << 16);
    CPainterLogic painter;
    painter.m_nLayer = 2;
    int32_t nMaterial = -1;

    EXPECT_EQ(PainterDrop(painter, true, 40, 30, &nMaterial), EPainterDrop::Painted);
    ASSERT_GE(nMaterial, 0);
    EXPECT_EQ(pWall->m_nMaterial, nMaterial);
    EXPECT_EQ(room.m_pWalls[0]->m_nMaterial, -1) << "only the picked wall";
    // The scene's polygons of that wall were rebuilt.
    int nRebuilt = 0;
    for (const std::string& strCall : m_scene->m_rec.TakeCalls())
        if (strCall.rfind("ReplacePolygonRange", 0) == 0) {
            ++nRebuilt;
            // The spaces around the numbers keep a range such as 14 to 70 from matching.
            EXPECT_NE(strCall.find(" 4 7 "), std::string::npos) << strCall;
        }
    EXPECT_EQ(nRebuilt, 1);
    EXPECT_EQ(room.m_Materials[size_t(nMaterial)]->m_crColor, uint32_t(10 | 20 << 8 | 30 << 16));
    const CSpacePaint* pPaint = pHere->FindPaint(nWallId);
    ASSERT_NE(pPaint, nullptr);
    char text[512] = {};
    room.m_Materials[size_t(nMaterial)]->ToText(text, sizeof text, nWallId, nullptr);
    // The space keeps the paint as the material's own text for this wall, so the expected string
    // is made with the same ToText call and wall id.
    EXPECT_EQ(pPaint->m_item.m_strName, std::string(text));
    EXPECT_TRUE(pPaint->Applied());
    EXPECT_TRUE(pHere->m_bChanged);
    EXPECT_TRUE(pHere->m_bSpecialPaints) << "the layer value makes it a special paint";
    // The text between the two spaces is empty: a drop that succeeds sends a blank message.
    EXPECT_EQ(Messages(), std::vector<std::string>{"SetViewMessage  225"});

    // Without a space on screen nothing is painted.
    SceneLocation().pCurrentSpace = nullptr;
    // A new colour, so the drop can't pass unnoticed by reusing the material already on the wall.
    SetTexPaintColor(1);
    EXPECT_EQ(PainterDrop(painter, true, 40, 30), EPainterDrop::Failed);
    EXPECT_EQ(pWall->m_nMaterial, nMaterial);

    // The room is a local that ends with this test, so the global lets go of it before the spaces
    // stop.
    g_pCurrentRoom = nullptr;
    shared = before;
    SetTexPaintColor(0);
    spacestest::StopSpaces();
}

}  // namespace paintertest
