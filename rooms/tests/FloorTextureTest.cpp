/*
 * Checks how CFloor::CreateTextures makes a floor's picture from its shadow map and either a
 * texture or a plain colour, as 8-bit palette pixels. A test adds the shadow map and texture to
 * m_textures, gives the floor a material, calls CreateTextures, then reads the picture back with
 * Stored() or looks at what the fakes recorded. The shadow map has to be there before the call, or
 * no picture is made.
 */
#include <gtest/gtest.h>

#include <memory>

#include "base/image/Dib.h"
#include "geometry/testing/PeerFake.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

using Texts = std::vector<std::string>;

// Palette entries: 1 dark red, 248 mid grey, 249 red, 252 blue, 255 white.
constexpr uint8_t kDarkRed = 1, kGrey = 248, kRed = 249, kBlue = 252, kWhite = 255;

// A floor 100 x 100 whose 4 x 4 shadow map has every level nLevel.
class FloorTextureTest : public ::testing::Test {
protected:
    // The shadow map is named here but not added: tests call ShadowMap themselves, so that the
    // test of a missing map can leave it out.
    FloorTextureTest() {
        m_room.m_strName = "hall";
        m_floor.m_pRoom = &m_room;
        m_floor.m_fMaxX = 100.0f;
        m_floor.m_fMaxZ = 100.0f;
        m_floor.m_strSmap = "__SMF_hall0";
    }
    void ShadowMap(uint8_t nLevel) { m_textures.AddSlot("__SMF_hall0", 4, 4, 8, nLevel); }
    // A texture of 24-bit pixels given red, green, blue per pixel, rows from the first stored.
    void Texture(int32_t nMapping, int32_t w, int32_t h, std::vector<uint32_t> rgb) {
        int32_t nSlot = m_textures.AddSlot("brick", w, h, 24);
        std::vector<uint8_t>& pixels = m_textures.Pixels(nSlot);
        // Rows of a DIB are padded to 4 bytes: 2 pixels of 24 bits take 6 bytes but the next row
        // starts at 8, so w * 3 would not do as the step.
        size_t nRow = size_t(DIBRowBytes(w, 24));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Red is the high byte here, 0xFF0000, while the floor's m_crTransp and m_crColor
                // hold red in the low byte, 0x0000FF.
                uint32_t c = rgb[size_t(y * w + x)];
                Put24(&pixels[size_t(y) * nRow + size_t(x) * 3], uint8_t(c >> 16), uint8_t(c >> 8),
                      uint8_t(c));
            }
        Material("brick", nMapping);
    }
    void Material(const std::string& strTexture, int32_t nMapping) {
        auto p = std::make_unique<CMaterial>();
        p->m_strTexture = strTexture;
        p->m_nMapping = nMapping;
        m_room.m_Materials.push_back(std::move(p));
        m_floor.m_nMaterial = int32_t(m_room.m_Materials.size() - 1);
        m_floor.m_nMapping = nMapping;
    }
    // The stored piece texture's rows, from the first stored.
    std::vector<std::vector<uint8_t>> Stored() {
        // at() throws when nothing was stored under the name, so a test that expects no picture
        // asks m_store.Calls() instead.
        const std::vector<uint8_t>& block = m_store.m_stored.at("__PFF_hall0");
        std::vector<std::vector<uint8_t>> rows;
        const uint8_t* pBits = DIBBits(block.data());
        // The row step of 4 is right for widths of 1 to 4 pixels at 8 bits; a wider shadow map
        // would need DIBRowBytes.
        for (int32_t y = 0; y < DIBHeight(block.data()); ++y)
            rows.emplace_back(pBits + y * 4, pBits + y * 4 + DIBWidth(block.data()));
        return rows;
    }

    roomstest::CTraceLogCapture m_trace;
    toolkittest::CProblemDlgFake m_problems;
    toolkittest::CSpaceManHooksFake m_store;
    geometrytest::CPeerFake m_peer;
    sysfunctest::CTexManHooksFake m_textures;
    CRoom m_room;
    CFloor m_floor;
};

TEST_F(FloorTextureTest, MissingShadowMapIsReportedAndMakesNothing) {
    Texture(kMappingStretched, 1, 1, {0xFFFFFF});
    EXPECT_EQ(m_floor.CreateTextures(&m_room, 0), 0);
    EXPECT_TRUE(m_trace.Has("ErrorStr __SMF_hall0 534\n"));
    EXPECT_TRUE(m_store.Calls().empty());
}

TEST_F(FloorTextureTest, StretchedTextureIsShadedByTheMapAndStoredUnderThePieceName) {
    ShadowMap(128);
    Texture(kMappingStretched, 1, 1, {0xFFFFFF});
    EXPECT_EQ(m_floor.CreateTextures(&m_room, 0), 1);
    EXPECT_EQ(m_store.Calls(), (Texts{"StoreTextureDib __PFF_hall0 0 4 4 8"}));
    for (const auto& row : Stored()) EXPECT_EQ(row, (std::vector<uint8_t>(4, kGrey)));
}

TEST_F(FloorTextureTest, TransparentPixelsKeepTheirColour) {
    ShadowMap(128);
    Texture(kMappingStretched, 1, 1, {0xFF0000});
    m_floor.m_crTransp = 0x0000FF;  // red
    EXPECT_EQ(m_floor.CreateTextures(&m_room, 0), 1);
    EXPECT_EQ(Stored()[0][0], kDarkRed) << "without TRANSP red is shaded";
    m_floor.m_bTransp = 1;
    // The picture is made again under the same name; with m_bTransp set, the red pixels match
    // m_crTransp and skip the shading.
    EXPECT_EQ(m_floor.CreateTextures(&m_room, 0), 1);
    for (const auto& row : Stored()) EXPECT_EQ(row, (std::vector<uint8_t>(4, kRed)));
}

TEST_F(FloorTextureTest, TiledTexturesRepeatFromTheCorner) {
    // Level 255 leaves colours unshaded, so the expected values are the texture's own.
    ShadowMap(255);
    // One texture pixel is 25 world units: 2 pixels make 50 units, 2 of the map's 4 pixels.
    Texture(kMappingTiled, 2, 2, {0xFF0000, 0xFFFFFF, 0x0000FF, 0x000000});
    m_floor.m_dTileU = m_floor.m_dTileV = 25.0;
    EXPECT_EQ(m_floor.CreateTextures(&m_room, 0), 1);
    std::vector<std::vector<uint8_t>> rows = Stored();
    EXPECT_EQ(rows[0], (std::vector<uint8_t>{kRed, kWhite, kRed, kWhite}));
    EXPECT_EQ(rows[1], (std::vector<uint8_t>{kBlue, 0, kBlue, 0}));
    EXPECT_EQ(rows[2], rows[0]);
    EXPECT_EQ(rows[3], rows[1]);
}

TEST_F(FloorTextureTest, MissingTextureIsReportedAndShownAsItsName) {
    ShadowMap(255);
    Material("lost", kMappingStretched);
    EXPECT_EQ(m_floor.CreateTextures(&m_room, 0), 1);
    EXPECT_EQ(m_problems.Calls(), (Texts{"ProblemDlg 533 lost null MissTexNoWarn null"}));
    Texts calls = m_textures.TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CreateTextTex lost 24"), calls.end());
    // The fake's text texture is white.
    for (const auto& row : Stored()) EXPECT_EQ(row, (std::vector<uint8_t>(4, kWhite)));
}

TEST_F(FloorTextureTest, PlainColourFillsThePicture) {
    ShadowMap(255);
    Material("", kMappingTiled);
    m_floor.m_crColor = 0xFF0000;  // blue
    EXPECT_EQ(m_floor.CreateTextures(&m_room, 0), 1);
    EXPECT_EQ(Stored()[2], (std::vector<uint8_t>(4, kBlue)));
    // -1 stands for no colour, and with the material's texture name empty there is nothing to fill
    // from.
    m_floor.m_crColor = -1;
    EXPECT_EQ(m_floor.CreateTextures(&m_room, 0), 0) << "neither texture nor colour";
}

TEST_F(FloorTextureTest, WallsMakeNoPieceTextures) {
    // No room or material is set up: a wall answers 1 and stores nothing, where a floor without
    // its shadow map answers 0.
    CWall wall;
    EXPECT_EQ(wall.CreateTextures(&m_room, 0), 1);
    EXPECT_TRUE(m_store.Calls().empty());
}

}  // namespace
