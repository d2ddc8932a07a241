// Things on the real scene with the recording renderer plug-in bound: the private picture becomes
// the plug-in's texture and is given back on release and rebuild, the thing's copy is made with
// the icon's or the picture's texture and deleted as a thing's, a remote thing's download picture
// is loaded through the plug-in; and while no plug-in is bound nothing of this happens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/image/Jpeg.h"
#include "base/ports/ScenePort.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "geometry/Model.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "scene/SceneInit.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/MockRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "spaces/SpacesInit.h"
#include "spaces/Thing.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Gives a handle the spelling the recorded call lines use: lower-case hex with no prefix and no
// leading zeros, so 0x1f becomes "1f" and 0 becomes "0". The expected lines are compared as whole
// strings, so another format would fail them all.
std::string Hex(uint64_t h) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%llx", static_cast<unsigned long long>(h));
    return sz;
}

// The rows are packed without padding at 3 bytes a pixel; at the width used here, 64, a row is 192
// bytes, already a multiple of four. A failed ASSERT leaves only this helper, not the calling
// test.
void WriteGreyJpeg(const fs::path& path, int32_t nWidth, int32_t nHeight) {
    std::vector<uint8_t> rows(size_t(nWidth) * 3 * size_t(nHeight), 0x80);
    ASSERT_NE(JpegEncode24(rows.data(), nWidth, nHeight, path.string().c_str(), 90), 0);
}

// Members are built before SetUp and destroyed after TearDown, so the folder, the room and the
// recorder outlive both init and exit calls. Things are locals of the test bodies and are
// therefore gone before TearDown starts.
class ThingPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        SceneInit();
        SpacesInit();
        CreateDefaultModels();
        BindSpaceFolder(m_folder.Path().string());
        WriteGreyJpeg(m_folder.Path() / "grey.jpg", 64, 48);
        auto pWall = std::make_unique<CWall>();
        pWall->m_nIndex = 0;
        pWall->m_vNormal = {0, 0, 1};
        pWall->m_vDir = {1, 0, 0};
        // The raw pointer is taken before the move, because afterwards the room owns the wall and
        // the local pointer is empty.
        m_pWall = pWall.get();
        m_room.m_pWalls.push_back(std::move(pWall));
        m_room.m_nWalls = 1;
        // The global refers to a member of this fixture, so TearDown has to clear it before the
        // room is destroyed.
        g_pCurrentRoom = &m_room;
    }
    // Undoes SetUp in reverse, with the plug-in unbound first, while the scene and the spaces are
    // still initialised.
    void TearDown() override {
        UnbindRendererPlugin();
        g_pCurrentRoom = nullptr;
        DeleteDefaultModels();
        SpacesExit();
        SceneExit();
    }
    // Called by the tests themselves and not by SetUp, so that one test can run with no plug-in
    // bound. The calls recorded during binding are taken out here, which lets the tests compare
    // complete call lists.
    void Bind() {
        mockrenderer::AskFor("MockRaster.so");
        ASSERT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
        m_calls.Take();
    }
    // With bBuild 0 the test runs the picture and hanging steps itself; with 1 the constructor has
    // already built the visual when this returns. The named file must already be in the folder, or
    // the find data check fails.
    std::unique_ptr<CThing> FileThing(const char* pszName, int bBuild) {
        CThingFindData find;
        EXPECT_TRUE(FindDataOfPath((m_folder.Path() / pszName).string(), find));
        return std::make_unique<CThing>(0, find, bBuild);
    }

    testsupport::CRegistryScope m_registry;
    scenetest::CSceneEnv m_env;
    testsupport::CTempFolder m_folder{"thing-plugin"};
    mockrenderer::CMockCalls m_calls{mockrenderer::Mock("complete")};
    CRoom m_room;
    CWall* m_pWall = nullptr;
};

TEST_F(ThingPluginTest, ThePrivatePictureBecomesThePluginsTextureAndIsGivenBack) {
    Bind();
    auto pThing = FileThing("grey.jpg", 0);
    ASSERT_EQ(pThing->CreatePrivateTex(1u), 1);
    EXPECT_EQ(m_calls.Take(), Lines{"LoadTextureMem 0 8"});
    PluginHandle hFirst = pThing->m_hPluginPicture;
    ASSERT_NE(hFirst, 0u);
    EXPECT_FALSE(pThing->m_hPicture) << "the image here is let go";
    EXPECT_EQ(pThing->m_pPicturePixels, nullptr);
    EXPECT_EQ(pThing->m_nPictureWidth, 64) << "the size still sizes the hung frame";
    EXPECT_EQ(pThing->m_nPictureHeight, 48);

    // Made again: the old texture goes back before the new one is loaded.
    ASSERT_EQ(pThing->CreatePrivateTex(1u), 1);
    EXPECT_EQ(m_calls.Take(), (Lines{"UnloadTexture " + Hex(hFirst), "LoadTextureMem 0 8"}));
    PluginHandle hSecond = pThing->m_hPluginPicture;
    EXPECT_NE(hSecond, hFirst);

    pThing->ReleaseVisual();
    EXPECT_EQ(m_calls.Take(), Lines{"UnloadTexture " + Hex(hSecond)});
    EXPECT_EQ(pThing->m_hPluginPicture, 0u);
    pThing.reset();
    // ReleaseVisual has set the handle to 0, so the destructor that runs in reset() finds no
    // texture left to give back.
    EXPECT_EQ(m_calls.Take(), Lines{}) << "nothing is given back twice";
}

TEST_F(ThingPluginTest, TheThingsCopyShowsItsPictureAndIsDeletedAsAThings) {
    Bind();
    auto pThing = FileThing("grey.jpg", 0);
    pThing->m_nWallSizeStep = 0;
    ASSERT_EQ(pThing->CreatePrivateTex(1u), 1);
    // Drops the texture load, so that the next list holds only what hanging causes.
    m_calls.Take();
    ASSERT_EQ(pThing->HangOnWall({0, 0, 0}, m_pWall, 0, 0, 0), 1);
    ASSERT_GE(pThing->m_nChunk, 0);
    // The last field is the texture of the copy. No icon has been loaded in this test, so the
    // private picture's handle is expected there.
    std::string strGroup = "CreateGroup " + std::to_string(pThing->m_nChunk) + " 0 0 - " +
                           Hex(pThing->m_hPluginPicture);
    EXPECT_EQ(m_calls.Take(), Lines{strGroup});
    PluginHandle hCopy = pThing->m_hRenderer;
    ASSERT_NE(hCopy, 0u);

    // Renewed: the old copy goes first, as a thing's.
    ASSERT_EQ(pThing->SyncRenderer(), 1);
    EXPECT_EQ(m_calls.Take(), (Lines{"DelGroup " + Hex(hCopy) + " 1", strGroup}));
    hCopy = pThing->m_hRenderer;

    PluginHandle hPicture = pThing->m_hPluginPicture;
    pThing->ReleaseVisual();
    // The list fixes the order as well: the texture is given back first and the copy deleted after
    // it.
    EXPECT_EQ(m_calls.Take(),
              (Lines{"UnloadTexture " + Hex(hPicture), "DelGroup " + Hex(hCopy) + " 1"}));
    EXPECT_EQ(pThing->m_hRenderer, 0u);
    EXPECT_EQ(pThing->SyncRenderer(), 0) << "no chunk, no copy";
    EXPECT_EQ(m_calls.Take(), Lines{});
}

TEST_F(ThingPluginTest, TheIconsTextureIsPreferredForTheCopy) {
    Bind();
    auto pThing = FileThing("grey.jpg", 0);
    ASSERT_EQ(pThing->CreatePrivateTex(1u), 1);
    ASSERT_EQ(pThing->LoadIconTextures(1u), 1);
    ASSERT_GE(pThing->m_nIconTex, 0);
    PluginHandle hIcon = ScenePort()->PluginTexOfSlot(pThing->m_nIconTex);
    ASSERT_NE(hIcon, 0u);
    // The two handles must differ, or the last check could not tell which of them the copy was
    // given.
    ASSERT_NE(hIcon, pThing->m_hPluginPicture);
    ASSERT_EQ(pThing->HangOnWall({0, 0, 0}, m_pWall, 0, 0, 0), 1);
    m_calls.Take();
    ASSERT_EQ(pThing->SyncRenderer(), 1);
    Lines calls = m_calls.Take();
    // Hanging has already made a copy, so renewing it records two calls, the deletion and then the
    // creation; only the second names a texture.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "CreateGroup " + std::to_string(pThing->m_nChunk) + " 0 0 - " + Hex(hIcon));
}

TEST_F(ThingPluginTest, AThingBuiltFromItsFileGetsItsTextureAndCopyAndGivesBothBack) {
    Bind();
    auto pThing = FileThing("grey.jpg", 1);
    ASSERT_EQ(pThing->m_bBuilt, 1);
    PluginHandle hPicture = pThing->m_hPluginPicture;
    PluginHandle hCopy = pThing->m_hRenderer;
    ASSERT_NE(hPicture, 0u);
    ASSERT_NE(hCopy, 0u);
    Lines calls = m_calls.Take();
    ASSERT_FALSE(calls.empty());
    // Only the first and the last call are pinned down, because building may make other calls
    // between them.
    EXPECT_EQ(calls.front(), "LoadTextureMem 0 8");
    std::string strGroup = "CreateGroup " + std::to_string(pThing->m_nChunk) + " 0 0 - ";
    // rfind with position 0 is a starts-with test. The texture at the end of the line is left open
    // here; which one is preferred has its own test.
    ASSERT_EQ(calls.back().rfind(strGroup, 0), 0u) << calls.back();
    pThing.reset();
    calls = m_calls.Take();
    // Searched for anywhere in the list, so neither the order nor further calls matter, only that
    // both handles go back.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "UnloadTexture " + Hex(hPicture)), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DelGroup " + Hex(hCopy) + " 1"), calls.end());
}

TEST_F(ThingPluginTest, ARemoteThingsDownloadPictureComesThroughThePlugin) {
    Bind();
    CThing remote;
    remote.m_nFlags = kThingRemote;
    // The thing has no file on disk: its name comes from this entry, which the thing owns and
    // which points back to it.
    remote.m_pFileEntry = std::make_unique<CThingFileEntry>();
    remote.m_pFileEntry->m_find.m_strName = "far.jpg";
    remote.m_pFileEntry->m_pThing = &remote;
    ASSERT_EQ(remote.CreateVisual(), 1);
    ASSERT_NE(remote.m_nFlags & kThingSharedPicture, 0u);
    Lines calls = m_calls.Take();
    ASSERT_FALSE(calls.empty());
    // The blank after the word matters: it keeps out "LoadTextureMem", the call that private
    // pictures use. The shared picture is loaded by its path.
    EXPECT_EQ(calls.front().rfind("LoadTexture ", 0), 0u) << calls.front();
    EXPECT_NE(calls.front().find("__download.jpg 0 0"), std::string::npos) << calls.front();
    ASSERT_GE(remote.m_nSharedTex, 0);
    CTexSlot slot;
    ASSERT_TRUE(ScenePort()->TexSlot(remote.m_nSharedTex, slot));
    EXPECT_EQ(slot.m_nKind & 2u, 2u) << "a plug-in slot";

    // The shared picture is the texture manager's: releasing gives back the use, not the texture.
    m_calls.Take();
    remote.ReleaseVisual();
    // rfind with position 0 finds the word only at the start of the line, so npos means that the
    // line is not an unload.
    for (const std::string& line : m_calls.Take())
        EXPECT_EQ(line.rfind("UnloadTexture", 0), std::string::npos) << line;
}

TEST_F(ThingPluginTest, ARemoteThingWhoseDownloadPictureIsRefusedShowsItsIcon) {
    Bind();
    // The plug-in refuses every path that holds "missing".
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    // The lookup itself succeeds, so the refusal comes from the plug-in when it is asked to load
    // the path, and not from a picture that could not be found.
    spaces->m_fnFindTexturePath = [](const char*, std::string& strPath) {
        strPath = "/agency/missing/__download.jpg";
        return true;
    };
    CThing remote;
    remote.m_nFlags = kThingRemote;
    remote.m_pFileEntry = std::make_unique<CThingFileEntry>();
    remote.m_pFileEntry->m_find.m_strName = "far.jpg";
    remote.m_pFileEntry->m_pThing = &remote;
    ASSERT_EQ(remote.CreateVisual(), 1);
    // The refused load leaves no shared slot, yet CreateVisual still returns 1, because the icon
    // takes over.
    EXPECT_EQ(remote.m_nSharedTex, -1);
    ASSERT_GE(remote.m_nIconTex, 0);
    PluginHandle hIcon = ScenePort()->PluginTexOfSlot(remote.m_nIconTex);
    ASSERT_NE(hIcon, 0u);
    m_calls.Take();
    ASSERT_EQ(remote.SyncRenderer(), 1);
    Lines calls = m_calls.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(),
              "CreateGroup " + std::to_string(remote.m_nChunk) + " 0 0 - " + Hex(hIcon));
    remote.ReleaseVisual();
}

TEST_F(ThingPluginTest, WithoutAPluginThePictureStaysHereAndNoCopyIsMade) {
    // Bind is not called. The same file is built as in the bound test, but its pixels stay in the
    // thing and both plug-in handles stay 0.
    auto pThing = FileThing("grey.jpg", 1);
    ASSERT_EQ(pThing->m_bBuilt, 1);
    EXPECT_NE(pThing->m_pPicturePixels, nullptr);
    EXPECT_TRUE(pThing->m_hPicture);
    EXPECT_EQ(pThing->m_hPluginPicture, 0u);
    EXPECT_EQ(pThing->m_hRenderer, 0u);
    // Having no plug-in counts as success, unlike a thing without a chunk, for which the copy test
    // gets 0 here.
    EXPECT_EQ(pThing->SyncRenderer(), 1);
    pThing->ReleaseVisual();
    EXPECT_EQ(m_calls.Take(), Lines{});
}

}  // namespace
