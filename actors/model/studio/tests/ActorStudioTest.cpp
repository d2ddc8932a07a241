// The studio panel's layout by screen height, the preview camera's dragging and wheel, the
// progress wipe's timing and bands, and the studio's folders and work files on a real base
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "actors/model/studio/ActorStudio.h"
#include "platform/files/Path.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

using ButtonSizes = std::array<std::array<int32_t, 2>, kStudioButtons>;
constexpr ButtonSizes kButtons{{{70, 23}, {80, 23}, {90, 23}}};

TEST(StudioLayout, ScreenHeightsGiveTheirPreviewAndControls) {
    struct Case {
        int32_t nScreen;
        CStudioRect preview;
        CStudioRect firstWell;
        CStudioRect lastWell;
        CStudioRect list;
        CStudioRect folderBox;
        int32_t nButtonTop;
    };
    for (const Case& c : std::initializer_list<Case>{
             {700, {12, 22, 208, 218}, {280, 20, 340, 40}, {280, 160, 340, 180},
              {10, 240, 390, 340}, {10, 352, 390, 452}, 396},
             {768, {12, 32, 248, 328}, {300, 30, 360, 55}, {300, 205, 360, 230},
              {10, 374, 390, 474}, {10, 486, 390, 586}, 536},
             {800, {12, 32, 248, 328}, {300, 30, 360, 55}, {300, 205, 360, 230},
              {10, 374, 390, 474}, {10, 486, 390, 586}, 536},
             {1024, {12, 32, 248, 428}, {300, 30, 360, 60}, {300, 240, 360, 270},
              {10, 474, 390, 574}, {10, 586, 390, 686}, 636}}) {
        SCOPED_TRACE(c.nScreen);
        const CStudioLayout lay =
            StudioLayout(StudioMetricsForScreen(c.nScreen), 400, true, 13, kButtons);
        EXPECT_EQ(lay.preview, c.preview);
        EXPECT_EQ(lay.wells.front(), c.firstWell);
        EXPECT_EQ(lay.wells.back(), c.lastWell);
        EXPECT_EQ(lay.list, c.list);
        EXPECT_EQ(lay.folderBox, c.folderBox);
        // One row, 25 pixels between buttons, each as large as its caption made it.
        EXPECT_EQ(lay.buttons[0], (CStudioRect{10, c.nButtonTop, 80, c.nButtonTop + 23}));
        EXPECT_EQ(lay.buttons[1], (CStudioRect{105, c.nButtonTop, 185, c.nButtonTop + 23}));
        EXPECT_EQ(lay.buttons[2], (CStudioRect{210, c.nButtonTop, 300, c.nButtonTop + 23}));
        // Labels end 2 pixels above what they name; the hint fills the space under the wells.
        EXPECT_EQ(lay.listLabel.b, c.list.t - 2);
        EXPECT_EQ(lay.folderLabel.b, c.folderBox.t - 2);
        EXPECT_EQ(lay.hint.t, c.lastWell.b + 4);
        EXPECT_EQ(lay.hint.b, c.list.t);
    }
    // The preview images the edge cases name.
    for (auto [nScreen, w, h] : {std::tuple{700, 196, 196}, {800, 236, 296}, {1024, 236, 396}}) {
        const CStudioLayout lay = StudioLayout(StudioMetricsForScreen(nScreen), 400, true, 13, kButtons);
        EXPECT_EQ(lay.preview.Width(), w) << nScreen;
        EXPECT_EQ(lay.preview.Height(), h) << nScreen;
    }
    // A resize shortens the folder box and keeps the rest.
    const CStudioMetrics m = StudioMetricsForScreen(768);
    EXPECT_EQ(StudioLayout(m, 400, false, 13, kButtons).folderBox,
              (CStudioRect{10, 486, 390, 561}));
    EXPECT_EQ(StudioLayout(m, 500, false, 13, kButtons).wells[0], (CStudioRect{350, 30, 410, 55}));
}

TEST(StudioCamera, DragTurnsAndMovesWithinItsLimits) {
    CStudioCamera cam;
    cam.Reset(250.0);
    EXPECT_FALSE(cam.DragTo(5, 5));  // not dragging: nothing changes
    EXPECT_EQ(cam.nAngle, 0);

    cam.BeginDrag(500, 300);
    ASSERT_TRUE(cam.DragTo(100, 300));  // 400 pixels left
    EXPECT_EQ(cam.nAngle, 40);
    EXPECT_TRUE(cam.DragTo(501, 240));  // one pixel right of the start, 60 up
    EXPECT_EQ(cam.nAngle, 359);
    EXPECT_EQ(cam.nDistance, 270);
    cam.DragTo(500, 300 + 3 * 1000);
    EXPECT_EQ(cam.nDistance, 10);
    cam.DragTo(500, 300 - 3 * 1000);
    EXPECT_EQ(cam.nDistance, 1000);
    cam.EndDrag();
    EXPECT_FALSE(cam.DragTo(0, 0));

    // Far to the left the angle wraps once only; far right it comes back above 0.
    cam.nAngle = 0;
    cam.BeginDrag(1000, 0);
    cam.DragTo(0, 0);
    EXPECT_EQ(cam.nAngle, 640);
    cam.DragTo(1800, 0);
    EXPECT_EQ(cam.nAngle, 280);

    for (auto [nDelta, fExpect] : {std::pair{-120, 5.0f}, {120, 0.0f}, {0, -5.0f}}) {
        cam.Wheel(nDelta);
        EXPECT_FLOAT_EQ(cam.fTargetOffset, fExpect) << nDelta;
    }
}

TEST(StudioWipe, StepsAreSpacedAndCountedAndBandsFollowThePreview) {
    CStudioWipe wipe;
    EXPECT_FALSE(wipe.Step(100, 32, 296));  // not started
    wipe.Start(1000);
    EXPECT_FALSE(wipe.Step(1009, 32, 296));  // closer than 10 ms to the start
    std::vector<int32_t> edges;
    uint64_t t = 1000;
    for (int i = 0; i < 20; ++i) {
        t += 10;
        if (std::optional<int32_t> e = wipe.Step(t, 32, 296)) edges.push_back(*e);
        EXPECT_FALSE(wipe.Step(t + 9, 32, 296));
    }
    // 296 / 16 = 18 pixel bands; the 17th step and later are ignored.
    ASSERT_EQ(edges.size(), 16u);
    EXPECT_EQ(edges.front(), 50);
    EXPECT_EQ(edges[1], 68);
    EXPECT_EQ(edges.back(), 320);
    EXPECT_EQ(wipe.Steps(), 16);
    wipe.End();
    EXPECT_FALSE(wipe.Active());
}

class StudioFolderSetup : public ::testing::Test {
protected:
    StudioFolderSetup() { platform::SetBaseFolder(m_base.Path()); }
    ~StudioFolderSetup() override { platform::SetBaseFolder({}); }
    testsupport::CTempFolder m_base{"studio"};
};

TEST_F(StudioFolderSetup, OutfitFoldersAreListedDepthFirstAndWorkFilesGo) {
    m_base.Write("Outfits/Alpha/Deep/x.outfit", "x");
    m_base.Write("Outfits/Beta/y.outfit", "y");
    m_base.Write("Outfits/Alpha/.hidden/z.outfit", "z");
    for (const char* psz : {"Temp/current.actor", "Temp/preview.tpl", "Temp/owner.tpl"})
        m_base.Write(psz, "old");
    fs::permissions(m_base.Path() / "Temp", fs::perms::all);

    ASSERT_EQ(ActorFoldersInit(), 1);
    const CActStudioState& state = StudioState();
    const std::vector<std::string>& names = state.outfitNames;
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "Outfits");
    auto at = [&](const char* psz) { return std::find(names.begin(), names.end(), psz) - names.begin(); };
    ASSERT_LT(size_t(at("Alpha")), names.size());
    EXPECT_EQ(at("Deep"), at("Alpha") + 1);
    EXPECT_LT(size_t(at("Beta")), names.size());
    const std::string& strOutfits = StudioFolders().strOutfits;
    EXPECT_EQ(state.outfitPaths[0], strOutfits);
    EXPECT_EQ(state.outfitPaths[size_t(at("Deep"))], strOutfits + "Alpha\\Deep\\");
    EXPECT_EQ(state.outfitPaths[size_t(at("Beta"))], strOutfits + "Beta\\");
    EXPECT_EQ(FolderOutfits(strOutfits + "Alpha\\Deep\\"), std::vector<std::string>{"x"});

    for (const char* psz : {"Actors", "Actors/Last", "Outfits", "Temp/AS"})
        EXPECT_TRUE(fs::is_directory(m_base.Path() / psz)) << psz;
    for (const char* psz : {"Temp/current.actor", "Temp/preview.tpl", "Temp/owner.tpl"})
        EXPECT_FALSE(fs::exists(m_base.Path() / psz)) << psz;
    // Other users must not reach the work files.
    EXPECT_EQ(fs::status(m_base.Path() / "Temp").permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(platform::HostPath(StudioFolders().strOwnerTpl), m_base.Path() / "Temp" / "owner.tpl");
}

TEST_F(StudioFolderSetup, AFolderLinkBackUpTheTreeEndsTheList) {
    m_base.Write("Outfits/Loop/x.outfit", "x");
    fs::create_directory_symlink(m_base.Path() / "Outfits", m_base.Path() / "Outfits" / "Loop" / "Up");
    ASSERT_EQ(ActorFoldersInit(), 1);
    // "Outfits", then Loop and Up in turn, sixteen levels deep.
    EXPECT_EQ(StudioState().outfitNames.size(), 17u);
}

TEST_F(StudioFolderSetup, APlantedLinkForTheTemporaryFolderIsRefused) {
    testsupport::CTempFolder elsewhere{"planted"};
    fs::create_directory_symlink(elsewhere.Path(), m_base.Path() / "Temp");
    EXPECT_EQ(ActorFoldersInit(), 0);
    // No work file is given a place behind the link.
    EXPECT_TRUE(StudioFolders().strOwnerTpl.empty());
    EXPECT_FALSE(fs::exists(elsewhere.Path() / "AS"));
}

}  // namespace
