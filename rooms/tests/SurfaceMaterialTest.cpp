/*
 * Checks how a section takes over a material, loads its piece texture and has its polygons
 * replaced in the scene. SetupMaterial turns the material, the paint record and the section's own
 * values into texture, mapping, brightness and colour. SetMaterial goes further: it rebuilds the
 * section into the temporary buffer, swaps the result into the section's range of the back or fore
 * buffer and lets the scene shift the ranges behind it. Fakes stand in for scene, texture manager
 * and dialog, and the tests compare their call logs with the state left in the walls.
 */
#include <gtest/gtest.h>

#include "geometry/testing/SceneFake.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using Calls = std::vector<std::string>;

// A wall whose temporary build emits m_nPolygons polygons and whose piece texture can fail.
class CBuildingWall : public roomstest::CRecordingWall {
public:
    using roomstest::CRecordingWall::CRecordingWall;
    // Emits into the temporary buffer whatever bTemp says. The colours 100, 101, 102 let a test
    // tell where each polygon ended up after the swap.
    int32_t Build(int32_t bTemp, CRoom* pRoom, int32_t nIndex) override {
        roomstest::CRecordingWall::Build(bTemp, pRoom, nIndex);
        for (int32_t i = 0; i < m_nPolygons; ++i) {
            CScenePolygon poly;
            poly.m_nTexOrColor = 100 + i;
            ScenePort()->AddPolygon(ESceneBuffer::Temp, poly);
        }
        return 0;
    }
    int32_t CreateTextures(CRoom*, int32_t) override { return m_nCreateResult; }

    int32_t m_nPolygons = 3;
    int32_t m_nCreateResult = 1;
};

class SurfaceMaterialTest : public ::testing::Test {
protected:
    CBuildingWall& AddWall(int32_t bZBuf) {
        auto pWall = std::make_unique<CBuildingWall>(m_log);
        CBuildingWall& wall = *pWall;
        wall.m_bZBuf = bZBuf;
        wall.m_pRoom = &m_room;
        // The index is the wall's position in the list and shows up in the recorded names, such as
        // "piece wall0".
        wall.m_nIndex = int32_t(m_room.m_pWalls.size());
        m_room.m_pWalls.push_back(std::move(pWall));
        m_room.m_nWalls = int32_t(m_room.m_pWalls.size());
        return wall;
    }
    int32_t AddMaterial(const std::string& strTexture, int32_t nMapping, int32_t crColor = -1) {
        auto pMaterial = std::make_unique<CMaterial>();
        pMaterial->m_strTexture = strTexture;
        pMaterial->m_nMapping = nMapping;
        pMaterial->m_crColor = crColor;
        pMaterial->m_dTileU = 32.0;
        pMaterial->m_dTileV = 16.0;
        pMaterial->m_nFlags = 0x1FF;
        m_room.m_Materials.push_back(std::move(pMaterial));
        return int32_t(m_room.m_Materials.size() - 1);
    }

    roomstest::CTraceLogCapture m_trace;
    toolkittest::CProblemDlgFake m_problems;
    geometrytest::CSceneFake m_scene;
    sysfunctest::CTexManHooksFake m_textures;
    roomstest::CSectionLog m_log;
    // Declared last and so destroyed first: its sections and materials give texture references
    // back while m_textures still exists.
    CRoom m_room;
};

TEST_F(SurfaceMaterialTest, SetupMaterialTakesTextureMappingAndBrightness) {
    int32_t nWood = m_textures.AddSlot("wood", 64, 128, 16);
    struct Case {
        const char* pszWhat;
        int32_t nMapping;          // the material's
        bool bArea;
        // As the cases show, the first field switches shading on, the third the use of m_dDiff,
        // the fourth tiles 1 x 1 (1) or stretches (-1), and the fifth forces shortening on (1) or
        // off (-1). A 0 in the last two leaves the choice to the material.
        CPaintRecord paint;
        const char* pszSmap;
        double dDiff;
        int32_t nExpectMapping;
        double dTileU, dTileV;
        int32_t bPieceTex, nBrightness, bTexRect, bFShorten;
        bool bLit;
    };
    const CPaintRecord reset;
    // Brightness is 31 x m_dDiff, cut and capped: 0.5 gives 15, and 1.5 would give 46 but stays at
    // 31. It is scaled only if shadow and diff are both on and no shadow map is named. Stretching
    // takes the tile size from the wall, 8 x 24, and uses the material's area; tiling ignores the
    // area.
    for (const Case& c : std::initializer_list<Case>{
             {"tiled", kMappingTiled, false, reset, "", 1.0, 2, 32, 16, 0, 31, 0, 0, false},
             {"stretched with area", kMappingStretched, true, reset, "", 1.0, 0, 8, 24, 0, 31, 1,
              0, false},
             {"diff scales the brightness", 2, false, reset, "", 0.5, 2, 32, 16, 0, 15, 0, 0,
              false},
             {"diff at most 31", 2, false, reset, "", 1.5, 2, 32, 16, 0, 31, 0, 0, false},
             {"no shadow", 2, false, {0, 0, 1, 0, 0, -1}, "", 0.5, 2, 32, 16, 0, 31, 0, 0, false},
             {"shadow map named", 2, false, reset, "__SMW_x0", 0.5, 2, 32, 16, 1, 31, 0, 0,
              false},
             {"lit without diff", 2, false, {1, 0, 0, 0, 0, -1}, "", 0.5, 2, 32, 16, 0, 31, 0, 0,
              true},
             {"paint tiles 1 x 1", kMappingStretched, true, {1, 0, 1, 1, 0, -1}, "", 1.0, 2, 1, 1,
              0, 31, 0, 0, false},
             {"paint stretches", kMappingTiled, true, {1, 0, 1, -1, 0, -1}, "", 1.0, 0, 8, 24, 0,
              31, 1, 0, false},
             {"paint shortens", 2, false, {1, 0, 1, 0, 1, -1}, "", 1.0, 2, 32, 16, 0, 31, 0, 1,
              false},
             {"paint does not shorten", 2, false, {1, 0, 1, 0, -1, -1}, "", 1.0, 2, 32, 16, 0, 31,
              0, 0, false}}) {
        SCOPED_TRACE(c.pszWhat);
        CBuildingWall& wall = AddWall(0);
        wall.m_nTileW = 8;
        wall.m_nTileH = 24;
        wall.m_Paint = c.paint;
        wall.m_strSmap = c.pszSmap;
        wall.m_dDiff = c.dDiff;
        wall.m_nMaterial = AddMaterial("wood", c.nMapping);
        CMaterial& material = *m_room.m_Materials.back();
        material.m_bShorten = 0;
        material.m_bShade = 1;
        if (c.bArea) material.m_rcArea = {1, 2, 30, 40};
        // Drops the calls of earlier cases, so the GetLitTex search below sees this one alone.
        m_textures.TakeCalls();
        EXPECT_EQ(wall.SetupMaterial(), 1);
        EXPECT_EQ(wall.m_nTexture, nWood);
        EXPECT_EQ(wall.m_crColor, -1);
        EXPECT_EQ(wall.m_nMapping, c.nExpectMapping);
        EXPECT_EQ(wall.m_dTileU, c.dTileU);
        EXPECT_EQ(wall.m_dTileV, c.dTileV);
        EXPECT_EQ(wall.m_bPieceTex, c.bPieceTex);
        EXPECT_EQ(wall.m_nBrightness, c.nBrightness);
        EXPECT_EQ(wall.m_bTexRect, c.bTexRect);
        if (c.bTexRect) {
            EXPECT_EQ(wall.m_rcTex.m_nRight, 30);
        }
        EXPECT_EQ(wall.m_bFShorten, c.bFShorten);
        EXPECT_EQ(wall.m_bShaded, 1);
        EXPECT_EQ(wall.m_nPolyFlags, 0x1FF);
        EXPECT_EQ(wall.m_fTexW, 64.0f);
        EXPECT_EQ(wall.m_fTexH, 128.0f);
        EXPECT_EQ(material.m_nUses, 1);
        Calls calls = m_textures.TakeCalls();
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "GetLitTex 0 0.5") != calls.end(), c.bLit);
    }
    m_room.m_pWalls.clear();
    m_room.m_nWalls = 0;
    m_room.m_Materials.clear();
    EXPECT_EQ(m_textures.RefCount(nWood), 0) << "every reference given back";
}

TEST_F(SurfaceMaterialTest, SetupMaterialOfCheckersColoursMissingTexturesAndNoMaterial) {
    CBuildingWall& wall = AddWall(0);
    wall.m_nMaterial = AddMaterial("", kMappingStretched);
    // The lowest byte, 3, goes to m_anBuildChecker[0] and the next, 5, to [1]. A checker has
    // neither texture nor colour and is tiled even though the material asks for stretching.
    m_room.m_Materials.back()->m_nChecker = 2 << 16 | 5 << 8 | 3;
    EXPECT_EQ(wall.SetupMaterial(), 1);
    EXPECT_EQ(wall.m_nTexture, -1);
    EXPECT_EQ(wall.m_crColor, -1);
    EXPECT_EQ(wall.m_nMapping, kMappingTiled);
    EXPECT_EQ(m_room.m_anBuildChecker[0], 3);
    EXPECT_EQ(m_room.m_anBuildChecker[1], 5);
    EXPECT_EQ(wall.m_fTexW, 32.0f);

    struct Case { int32_t bShadow, bDiff; const char* pszSmap; int32_t crExpect, bPieceTex; };
    // Each channel is multiplied and saturates: 0xC0 = 192, and 192 x 1.5 = 288 becomes 255, hence
    // white. The colour stays as it is if shadow or diff is off or a shadow map is named.
    for (const Case& c : {Case{1, 1, "", 0xFFFFFF, 0}, Case{1, 0, "", 0xC0C0C0, 0},
                          Case{0, 1, "", 0xC0C0C0, 0}, Case{1, 1, "__SMW_x", 0xC0C0C0, 1}}) {
        SCOPED_TRACE(std::to_string(c.bShadow) + c.pszSmap + std::to_string(c.bDiff));
        wall.m_nMaterial = AddMaterial("", kMappingStretched, 0xC0C0C0);
        wall.m_Paint = CPaintRecord{c.bShadow, 0, c.bDiff, 0, 0, -1};
        wall.m_strSmap = c.pszSmap;
        wall.m_dDiff = 1.5;  // saturates
        EXPECT_EQ(wall.SetupMaterial(), 1);
        EXPECT_EQ(wall.m_crColor, c.crExpect);
        EXPECT_EQ(wall.m_bPieceTex, c.bPieceTex);
        EXPECT_EQ(wall.m_nMapping, kMappingTiled);
        EXPECT_EQ(wall.m_fTexW, 0.0f);
    }

    m_scene.m_bRendererBound = true;  // the plug-in has no "nothing" texture
    wall.m_nMaterial = AddMaterial("nothing", kMappingTiled);
    // Three results are told apart: 1 for a material taken over, -1 for a texture that was not
    // found, and 0 for no usable material, where the wall's fields keep their values.
    EXPECT_EQ(wall.SetupMaterial(), -1);
    EXPECT_EQ(wall.m_nTexture, -1);

    wall.m_nMaterial = -1;
    wall.m_nMapping = 7;
    wall.m_nBrightness = 3;
    EXPECT_EQ(wall.SetupMaterial(), 0);
    EXPECT_EQ(wall.m_nMapping, 7);
    EXPECT_EQ(wall.m_nBrightness, 3);
    wall.m_nMaterial = 99;
    EXPECT_EQ(wall.SetupMaterial(), 0);
}

TEST_F(SurfaceMaterialTest, LoadPieceTexture) {
    CBuildingWall& wall = AddWall(0);
    wall.m_nTileW = 10;
    wall.m_nTileH = 20;
    int32_t nPiece = m_textures.AddSlot("piece wall0", 50, 60, 16);
    // With 0 an existing texture is used at once. It is stretched over the wall, so the tile size
    // is the wall's 10 x 20 while the texture size is the slot's 50 x 60.
    EXPECT_EQ(wall.LoadPieceTexture(0), 1);
    EXPECT_EQ(m_textures.TakeCalls(), (Calls{"GetTex piece wall0 1"}));
    EXPECT_EQ(wall.m_nTexture, nPiece);
    EXPECT_EQ(wall.m_nMapping, kMappingStretched);
    EXPECT_EQ(wall.m_dTileU, 10.0);
    EXPECT_EQ(wall.m_fTexH, 60.0f);
    EXPECT_EQ(m_textures.RefCount(nPiece), 1);

    // Made again: the texture found is not used.
    EXPECT_EQ(wall.LoadPieceTexture(1), 1);
    EXPECT_EQ(m_textures.TakeCalls(), (Calls{"FreeTexByName piece wall0", "GetTex piece wall0 0"}));
    // Still one reference: loading again replaces the earlier one and does not add to it.
    EXPECT_EQ(m_textures.RefCount(nPiece), 1);

    // The old texture is freed before the new one is made, so a failed creation leaves none, and
    // no look-up follows.
    wall.m_nCreateResult = 0;
    EXPECT_EQ(wall.LoadPieceTexture(1), 0);
    EXPECT_EQ(m_textures.TakeCalls(), (Calls{"FreeTexByName piece wall0"}));
    EXPECT_TRUE(m_trace.Has("ErrorStr piece wall0 535\n"));

    CBuildingWall& other = AddWall(0);
    roomstest::CTraceLogCapture trace;
    // No slot has this name: the first look-up misses, creation reports success, and the second
    // look-up misses too, which makes the load fail.
    EXPECT_EQ(other.LoadPieceTexture(0), 0);
    EXPECT_EQ(m_textures.TakeCalls(), (Calls{"GetTex piece wall1 1", "GetTex piece wall1 0"}))
        << "the second look-up is the one that may show the missing texture";
    EXPECT_TRUE(trace.Has("ErrorStr piece wall1 535\n"));
}

TEST_F(SurfaceMaterialTest, SetMaterialRebuildsOneSectionInPlace) {
    // Replacing a range changes the positions behind it, so the scene reports each shift and the
    // room adjusts its sections' first and last indices.
    m_scene.m_fnShift = [this](ESceneBuffer nBuffer, int32_t nFirst, int32_t nDelta,
                               int32_t nSection, int32_t nKind) {
        m_room.ShiftPolyRanges(int32_t(nBuffer), nFirst, nDelta, nSection, nKind);
    };
    // Back buffer: wall 0 at 0..1, wall 1 at 2..4; fore buffer: wall 2 at 0..1.
    CScenePolygon poly;
    for (int i = 0; i < 5; ++i) ScenePort()->AddPolygon(ESceneBuffer::Back, poly);
    for (int i = 0; i < 2; ++i) ScenePort()->AddPolygon(ESceneBuffer::Fore, poly);
    CBuildingWall& w0 = AddWall(0);
    CBuildingWall& w1 = AddWall(0);
    CBuildingWall& w2 = AddWall(1);
    w0.m_nFirstPoly = 0, w0.m_nLastPoly = 1;
    w1.m_nFirstPoly = 2, w1.m_nLastPoly = 4;
    w2.m_nFirstPoly = 0, w2.m_nLastPoly = 1;
    int32_t nOld = AddMaterial("", 2, 0x10);
    int32_t nNew = AddMaterial("", 2, 0x20);
    w0.m_nMaterial = nOld;
    // AddMaterial does not count uses, so the one held by w0 is entered by hand; SetMaterial has
    // to bring it back to 0.
    m_room.m_Materials[size_t(nOld)]->m_nUses = 1;

    CPaintRecord paint{0, 0, 1, 1, -1, -1};
    EXPECT_EQ(w0.SetMaterial(nNew, &paint), 1);
    EXPECT_EQ(w0.m_nMaterial, nNew);
    EXPECT_EQ(w0.m_Paint, paint);
    EXPECT_EQ(m_room.m_Materials[size_t(nOld)]->m_nUses, 0);
    EXPECT_EQ(m_log.back(), "Build wall 0 temp 1");
    EXPECT_EQ(w0.m_nFirstPoly, 0);
    // Three polygons replace two, a shift of +1: wall 0 grows from 0..1 to 0..2, wall 1 moves from
    // 2..4 to 3..5, and the buffer holds 6.
    EXPECT_EQ(w0.m_nLastPoly, 2);
    EXPECT_EQ(w1.m_nFirstPoly, 3) << "a later section of the same buffer moves";
    EXPECT_EQ(w1.m_nLastPoly, 5);
    EXPECT_EQ(w2.m_nFirstPoly, 0) << "the other buffer stays";
    std::vector<CSceneEntry>& back = m_scene.Buffer(ESceneBuffer::Back);
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(back[0].m_poly.m_nTexOrColor, 100);
    EXPECT_EQ(back[2].m_poly.m_nTexOrColor, 102);
    EXPECT_TRUE(m_scene.Buffer(ESceneBuffer::Temp).empty());
    // The arguments are buffer, first and last index replaced, new count, section and kind. The
    // back buffer is 1, the fore buffer 0.
    EXPECT_EQ(m_scene.TakeCalls(), (Calls{"ReplacePolygonRange 1 0 1 3 0 1", "Render 0"}));
    EXPECT_TRUE(m_scene.m_bDirty);
    EXPECT_FALSE(m_scene.m_bPendingBuild);
    EXPECT_EQ(m_room.m_bModified, 1);

    // A section without material shows its range again; the plug-in gets the whole buffer.
    m_scene.m_bRendererBound = true;
    // Set beforehand, so that the check below shows SetMaterial clearing it.
    m_scene.m_bPendingBuild = true;
    w2.m_nPolygons = 1;
    EXPECT_EQ(w2.SetMaterial(nOld, nullptr), 1);
    // A null paint pointer resets the record to its defaults instead of keeping the old one.
    EXPECT_EQ(w2.m_Paint, CPaintRecord{});
    EXPECT_EQ(w2.m_nLastPoly, 0);
    EXPECT_EQ(m_scene.TakeCalls(),
              (Calls{"ReplacePolygonRange 0 0 1 1 2 1", "AddPolyBuffer 0 1", "Render 0"}));
    EXPECT_FALSE(m_scene.m_bPendingBuild);

    EXPECT_EQ(w1.SetMaterial(-1, nullptr), 0);
    // This wall never went through AddWall, so it has no room. Like the material index -1 above,
    // that is refused before the scene is touched.
    CBuildingWall unbuilt(m_log);
    EXPECT_EQ(unbuilt.SetMaterial(nNew, nullptr), 0);
    EXPECT_TRUE(m_scene.Calls().empty());
}

}  // namespace
