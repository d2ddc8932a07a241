/*
 * Runs the scene item functions against a fake scene, which they reach without being handed it, so
 * a fake must be alive during the calls. The snapshot tests compare the recorded render request
 * with the file on disk. The picking tests check class and position by item kind. The mesh tests
 * save arrays into a store shared by all calls and restore them into differently filled meshes, so
 * every byte copied or left alone can be told apart; the store lasts from one save to the next,
 * which makes the order of calls matter.
 */
#include "base/world/SceneItems.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "base/image/Dib.h"
#include "base/content/SharedBuffers.h"
#include "base/testing/SceneItemPortsFake.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using basetest::CFakeGroup;
using basetest::CFakeMesh;
using basetest::CSceneItemPortsFake;

// Binary mode keeps the pixel bytes free of line end conversion. The stream is not checked here;
// the caller checks the handle instead.
DIBHandle LoadBmp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return DIBReadFile(in);
}

TEST(SceneItems, SnapshotsThroughTheScene) {
    testsupport::CTempFolder folder("snap");
    struct Case {
        uint32_t nFlags;
        int nResult;
        int32_t nHeight;  // of the saved file, 0 for none
    };
    // The height is 1.6 times the width, 160 for 100, unless flag 0x4 asks for a square. The
    // render result is handed back as it is, including the 3, and a result of 0 leaves no file.
    for (auto [nFlags, nResult, nHeight] : std::initializer_list<Case>{
             {0, 1, 160}, {0x4, 1, 100}, {0x1, 3, 160}, {0, 0, 0}, {0x4, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << nFlags << " " << nResult);
        CSceneItemPortsFake fake;
        fake.m_nRenderResult = nResult;
        fs::path file = folder.Path() / "snap.bmp";
        // All cases share one path, so a file from the case before would hide that nothing was
        // written.
        fs::remove(file);
        EXPECT_EQ(SaveActorSnapshot(file.c_str(), nullptr, nFlags, 100, 7, 0.5, 1.5, 2.5), nResult);
        ASSERT_EQ(fake.m_renders.size(), 1u);
        const auto& r = fake.m_renders[0];
        EXPECT_EQ(r.nWidth, 100);
        EXPECT_EQ(r.nHeight, nFlags & 0x4 ? 100 : 160);
        EXPECT_EQ(r.nBits, 16);
        EXPECT_EQ(r.nPart, -1);
        // The caller's flags are passed on with 0x10000 added.
        EXPECT_EQ(r.nFlags, nFlags | 0x10000);
        EXPECT_EQ(r.d1, 0.5);
        EXPECT_EQ(r.d3, 2.5);
        EXPECT_TRUE(r.bOutputs);
        EXPECT_EQ(fs::exists(file), nHeight != 0);
        if (!nHeight) continue;
        DIBHandle hDIB = LoadBmp(file);
        ASSERT_TRUE(hDIB);
        EXPECT_EQ(DIBWidth(hDIB.Lock()), 100);
        EXPECT_EQ(DIBHeight(hDIB.Lock()), nHeight);
        EXPECT_EQ(DIBBits(hDIB.Lock())[0], 0x5A) << "the rendered pixels are saved";
    }
    // Rounded to the nearest: 1.6 × 3 = 4.8.
    CSceneItemPortsFake fake;
    // Rounding is visible only with a small width; cutting 4.8 would give 4.
    EXPECT_EQ(SaveActorSnapshot((folder.Path() / "s.bmp").c_str(), nullptr, 0, 3, 0, 0, 0, 0), 1);
    EXPECT_EQ(fake.m_renders.at(0).nHeight, 5);
}

TEST(SceneItems, SecondSnapshotPassesOutputsOnlyWithThePlugIn) {
    testsupport::CTempFolder folder("snap2");
    std::string strPath = (folder.Path() / "s.bmp").string();
    // Both rounds succeed with the same height, 1.6 × 10 = 16; only the passing of outputs depends
    // on the plug-in.
    for (bool bBound : {false, true}) {
        CSceneItemPortsFake fake;
        fake.m_bPluginBound = bBound;
        EXPECT_EQ(SaveActorSnapshot2(strPath.c_str(), nullptr, 0, 10, 0, 0, 0, 0), 1);
        ASSERT_EQ(fake.m_renders.size(), 1u);
        EXPECT_EQ(fake.m_renders[0].bOutputs, bBound);
        EXPECT_EQ(fake.m_renders[0].nHeight, 16);
    }
    // With no scene both calls answer 0. The file left by the loop is removed first, so the last
    // check sees only what these two calls do.
    CSceneItemPortsFake noScene(false);
    fs::remove(strPath);
    EXPECT_EQ(SaveActorSnapshot(strPath.c_str(), nullptr, 0, 10, 0, 0, 0, 0), 0);
    EXPECT_EQ(SaveActorSnapshot2(strPath.c_str(), nullptr, 0, 10, 0, 0, 0, 0), 0);
    EXPECT_FALSE(fs::exists(strPath));
}

TEST(SceneItems, ClassesAndPositionsOfPickedItems) {
    CSceneItemPortsFake fake;
    // The cases stand at the borders of the ranges: from 100 up is a Thing, 1 to 8 is Furniture,
    // and 9 to 99, zero and negative types are a Polygroup.
    for (auto [nType, eClass] : std::initializer_list<std::pair<int32_t, ESceneItemClass>>{
             {100, ESceneItemClass::Thing}, {250, ESceneItemClass::Thing},
             {99, ESceneItemClass::Polygroup}, {9, ESceneItemClass::Polygroup},
             {8, ESceneItemClass::Furniture}, {5, ESceneItemClass::Furniture},
             {1, ESceneItemClass::Furniture}, {0, ESceneItemClass::Polygroup},
             {-1, ESceneItemClass::Polygroup}}) {
        SCOPED_TRACE(nType);
        CFakeGroup group{nType, {}};
        EXPECT_EQ(SceneItemClass(kSceneItemGroup, &group), eClass);
    }
    int nActor = 0;
    EXPECT_EQ(SceneItemClass(kSceneItemActor, &nActor), ESceneItemClass::Actor);
    // The kind decides, not the object: an unknown kind gives None even with a valid pointer.
    EXPECT_EQ(SceneItemClass(7, &nActor), ESceneItemClass::None);

    // Only part 2 has a position, so parts 3, -1 and INT32_MAX must all be refused.
    fake.m_partPositions[2] = {1, 2, 3};
    CFakeGroup group{5, {4, 5, 6}};
    CVector item{7, 8, 9};
    struct Case {
        int nKind;
        void* pObject;
        int32_t nPart;
        int nResult;
        CVector expect;
    };
    for (const Case& c : std::initializer_list<Case>{
             {kSceneItemActor, &nActor, 2, 1, {1, 2, 3}},
             {kSceneItemActor, &nActor, 3, 0, {}},
             {kSceneItemActor, &nActor, -1, 0, {}},
             {kSceneItemActor, &nActor, INT32_MAX, 0, {}},
             {kSceneItemGroup, &group, 0, 1, {4, 5, 6}},
             {kSceneItemWf, &item, 0, 1, {7, 8, 9}},
             {7, &item, 0, 0, {}},
         }) {
        SCOPED_TRACE(testing::Message() << c.nKind << " " << c.nPart);
        // Starting from -1 shows that a failed lookup also writes the position, resetting it
        // instead of leaving the old values.
        CVector position{-1, -1, -1};
        EXPECT_EQ(SceneItemPosition(position, c.nKind, c.pObject, c.nPart), c.nResult);
        EXPECT_EQ(position.x, c.expect.x);
        EXPECT_EQ(position.y, c.expect.y);
        EXPECT_EQ(position.z, c.expect.z);
    }
}

// Fills every array from the seed, so that meshes with different seeds differ in each. The vertex
// bytes also change with array and index and wrap at 256; the two byte arrays hold one constant
// each, nSeed + 100 and nSeed + 101.
CFakeMesh MakeMesh(int32_t nVertices, uint8_t nSeed, size_t nByteLength) {
    CFakeMesh mesh;
    mesh.nVertices = nVertices;
    for (size_t i = 0; i < 10; ++i) {
        mesh.vertexArrays[i].resize(size_t(nVertices) * kMeshVertexStrides[i]);
        for (size_t j = 0; j < mesh.vertexArrays[i].size(); ++j)
            mesh.vertexArrays[i][j] = uint8_t(nSeed + i * 3 + j);
    }
    for (size_t i = 0; i < 2; ++i) {
        mesh.byteArrays[i].assign(nByteLength, uint8_t(nSeed + 100 + i));
        mesh.byteLengths[i] = nByteLength;
    }
    return mesh;
}

TEST(SceneItems, MeshArraysSavedAndRestored) {
    CSceneItemPortsFake fake;
    CFakeMesh small = MakeMesh(3, 1, 15);
    EXPECT_EQ(SaveMeshArrays(&small), 1);
    // Same sizes but another seed, so equality afterwards can only come from the restore.
    CFakeMesh target = MakeMesh(3, 50, 15);
    EXPECT_EQ(RestoreMeshArrays(&target), 1);
    EXPECT_EQ(target.vertexArrays, small.vertexArrays);
    EXPECT_EQ(target.byteArrays, small.byteArrays);

    // A larger count regrows all twelve buffers.
    CFakeMesh large = MakeMesh(40, 9, 200);
    // The store still has the size for 3 vertices and must grow to 40 before copying.
    EXPECT_EQ(SaveMeshArrays(&large), 1);
    CFakeMesh back = MakeMesh(40, 77, 200);
    RestoreMeshArrays(&back);
    EXPECT_EQ(back.vertexArrays, large.vertexArrays);
    EXPECT_EQ(back.byteArrays, large.byteArrays);

    // An object that claims longer byte arrays than were saved gets only the saved bytes.
    CFakeMesh shortSave = MakeMesh(2, 5, 4);
    SaveMeshArrays(&shortSave);
    CFakeMesh claims = MakeMesh(2, 60, 10);
    RestoreMeshArrays(&claims);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(std::equal(shortSave.byteArrays[i].begin(), shortSave.byteArrays[i].end(),
                               claims.byteArrays[i].begin()));
        // Index 4 is the first byte after the four saved ones and keeps the target's own fill, 60
        // + 100 + i.
        EXPECT_EQ(claims.byteArrays[i][4], uint8_t(160 + i)) << "beyond the saved bytes";
    }
    // A byte length beyond five bytes per vertex is cut at saving.
    CFakeMesh overlong = MakeMesh(2, 5, 4);
    // Only the tail is 0xEE; the first four bytes keep their fill from MakeMesh. The length then
    // claims 64 bytes for 2 vertices.
    overlong.byteArrays[0].resize(64, 0xEE);
    overlong.byteLengths[0] = 64;
    SaveMeshArrays(&overlong);
    CFakeMesh wide = MakeMesh(2, 1, 64);
    RestoreMeshArrays(&wide);
    // Index 9 is the last of the ten saved bytes. Index 10 still has the fill of the target, 1 +
    // 100.
    EXPECT_EQ(wide.byteArrays[0][9], 0xEE);
    EXPECT_EQ(wide.byteArrays[0][10], 101) << "only 2 × 5 bytes were saved";

    // After the exit nothing is saved, so nothing is copied back.
    EXPECT_EQ(MisctoolExit(), 1);
    CFakeMesh untouched = MakeMesh(2, 33, 10);
    // The copy is taken before the restore, as the reference for a mesh that must not change.
    CFakeMesh copy = untouched;
    RestoreMeshArrays(&untouched);
    EXPECT_EQ(untouched.vertexArrays, copy.vertexArrays);
    EXPECT_EQ(untouched.byteArrays, copy.byteArrays);
    // Sets the module up again after the exit above, so the tests that follow do not start from
    // the shut-down state.
    EXPECT_EQ(MisctoolInit(), 1);
}

TEST(SceneItems, ExitFreesTheSharedBuffersUnlessBusy) {
    // The buffer counts as busy from this call until it is released.
    ASSERT_NE(GetSharedLoadBuffer(1000), nullptr);
    MisctoolExit();
    // Even a smaller request is refused while the buffer is taken, which shows that the exit did
    // not free it.
    EXPECT_EQ(GetSharedLoadBuffer(10), nullptr) << "a busy buffer stays with its taker";
    // Without the release the buffer would stay busy for any later test in the same process.
    ReleaseSharedLoadBuffer();
}

}  // namespace
