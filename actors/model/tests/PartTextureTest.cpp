// Composed part textures on the real texture manager, store containers and resource cache, with
// the agency as a recording fake: lookups in order, plain bases, missing decorations, recording
// and recolouring in place.
#include "actors/model/PartTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "actors/model/ActorModelPortImpl.h"
#include "actors/model/TemplateCache.h"
#include "base/content/Store.h"
#include "base/image/Jpeg.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/files/Path.h"
#include "platform/files/ScratchFolder.h"
#include "scene/ResCache.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/tests/SceneTestUtil.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string PartTextureFixturePath() { return std::string(TESS_ACTORS_FIXTURES) + "/two_components.vtg"; }

// Stream buffer iterators take the bytes raw, without skipping white space. A file that cannot be
// opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// One counter covers the whole picture: in a width of 16, i = 17 is row 1, column 1, at byte 32 +
// 2 = 34.
DIBHandle PartTextureFilled(int nWidth, int nHeight, uint16_t nPixel) {
    DIBHandle h = DIBCreate(nWidth, nHeight, 16);
    uint8_t* p = DIBBits(h.Lock());
    for (int i = 0; i < nWidth * nHeight; ++i)
        dib::Put16(p + (i / nWidth) * DIBRowBytes(nWidth, 16) + 2 * (i % nWidth), nPixel);
    return h;
}

// Packs 5-6-5 without masking, so r and b must stay within 31 and g within 63. P(0, 0, 31) is
// 0x001F. The tests undo it with >> 11 for red and & 0x1F for blue.
constexpr uint16_t PartTextureP(unsigned r, unsigned g, unsigned b) { return uint16_t(r << 11 | g << 5 | b); }

class PartTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBaseFolder(m_base.Path());
        platform::SetScratchFolder(m_base.Path());
        SceneInit();
        // The map is read at call time, so a test can change m_items after SetUp. The item type is
        // ignored here but still shows in the recorded call. On a miss strPath stays untouched.
        m_agency.Set(&basetest::CSpacesPortFake::m_fnFindItemFile,
                     [this](const char* pszName, int, std::string& strPath) {
                         auto it = m_items.find(pszName);
                         if (it == m_items.end()) return false;
                         strPath = it->second;
                         return true;
                     });
        m_agency.Set(&basetest::CSpacesPortFake::m_fnLoadTextureDib, [](const char* pszName) {
            return std::string(pszName) == "skin" ? PartTextureFilled(16, 8, PartTextureP(0, 0, 31)) : DIBHandle();
        });
    }
    void TearDown() override {
        // Runs first and whether or not the test recorded, so that pictures kept by a recording
        // are gone before the cache and the scene end.
        EndCompositionRecording();
        ExitResCache();
        SceneExit();
        platform::SetScratchFolder({});
        platform::SetBaseFolder({});
    }

    CTexMan& Tm() { return *TheTexMan(); }
    // Textures are stored bottom row first, while the tests count from the top. In a texture 8
    // high, yFromTop = 1 is stored row 8 - 1 - 1 = 6.
    uint16_t TexPixel(int32_t n, int x, int yFromTop) {
        const uint8_t* pHeader = Tm().Header(n);
        size_t nRow = size_t(DIBHeight(pHeader) - 1 - yFromTop);
        return dib::Get16(Tm().BitsTable()[n] + nRow * Tm().StrideTable()[n] + 2 * x);
    }
    // Takes the calls out of the recorder, so the next call returns just what came in between.
    Lines AgencyCalls() { return m_agency->m_rec.TakeCalls(); }
    // A plain black 16 × 8 base with one decoration of the fixture at (2, 1).
    static SubPartMesh HatOnBlack(const char* pszName = "HAT") {
        // Composing can write to the record it is given, as it does with a paint width of -1, so
        // the tests build a fresh one for each new composition.
        SubPartMesh rec;
        rec.m_nPaintWidth = 16;
        rec.m_nPaintHeight = 8;
        rec.m_nPaintColour = 0;
        // The name has no extension: the lookup asks for HAT.VTG, which is the key in m_items.
        rec.m_decorations.push_back({2, 1, pszName, {}, kAsmUnsetBlock});
        return rec;
    }

    testsupport::CTempFolder m_base{"parttex"};
    scenetest::CSceneEnv m_env;
    CScopedPort<IActorsPort> m_actors{&InstallActorsPort, std::make_shared<CActorModelPort>()};
    basetest::CPortFake<basetest::CSpacesPortFake> m_agency;
    // Resolves one component by default. Any other name is a miss at the agency.
    std::map<std::string, std::string> m_items{{"HAT.VTG", PartTextureFixturePath()}};
};

TEST_F(PartTextureTest, APaintTextureWithoutDecorationsIsThatTexture) {
    SubPartMesh rec;
    rec.m_strTexture = "skin";
    int32_t n = ComposePartTexture(rec, nullptr, nullptr, 0, 0, nullptr);
    ASSERT_GE(n, 0);
    // With nothing to stamp, the texture keeps its own name, where a composed one gets a name
    // starting with *Comp.
    EXPECT_STREQ(Tm().Name(n), "skin");
    EXPECT_EQ(Tm().FindTex("skin"), n);
    EXPECT_FALSE(Tm().ComponentFile()) << "the flag is put back";

    // A texture nobody has becomes one showing its name.
    rec.m_strTexture = "nowhere";
    // The agency returns an empty handle for this name, yet a slot is still taken. With a
    // decoration on the record, an unknown paint texture gives -1 instead.
    int32_t nText = ComposePartTexture(rec, nullptr, nullptr, 0, 0, nullptr);
    ASSERT_GE(nText, 0);
    EXPECT_EQ(Tm().FindTex("nowhere"), nText);
    EXPECT_EQ(Tm().WidthTable()[nText], 128);
}

TEST_F(PartTextureTest, APlainBaseOfWidthMinusOneIs256SquareInThePaintColour) {
    SubPartMesh rec;
    // The height is left alone: the -1 in the width decides both dimensions.
    rec.m_nPaintWidth = -1;
    rec.m_nPaintColour = 0x00FFFFFF;
    int32_t n = ComposePartTexture(rec, nullptr, nullptr, 0, 0, nullptr);
    ASSERT_GE(n, 0);
    EXPECT_TRUE(std::string(Tm().Name(n)).starts_with("*Comp"));
    EXPECT_EQ(Tm().WidthTable()[n], 256);
    EXPECT_EQ(Tm().HeightTable()[n], 256);
    // The size chosen is written back into the caller's record, not just used for the texture.
    EXPECT_EQ(rec.m_nPaintWidth, 256);
    EXPECT_EQ(rec.m_nPaintHeight, 256);
    for (auto [x, y] : {std::pair{0, 0}, {255, 255}, {17, 200}})
        EXPECT_EQ(TexPixel(n, x, y), 0xFFFF);
}

TEST_F(PartTextureTest, AMissingDecorationIsTracedAndTheOthersStamped) {
    SubPartMesh rec = HatOnBlack("GONE");
    rec.m_decorations.push_back({2, 1, "HAT.VTG", {}, kAsmUnsetBlock});  // no second extension
    // The missing decoration stands first in the list, so a hat in the result proves that the miss
    // did not end the stamping.
    int32_t n = ComposePartTexture(rec, nullptr, nullptr, 0, 0, nullptr);
    ASSERT_GE(n, 0);
    EXPECT_TRUE(m_env.m_trace.Has("MISS GONE.VTG\n")) << m_env.m_trace.Text();
    // Code 15 at the fixture's (7, 3) copies its white corner; code 0 at (0, 0) keeps black.
    uint16_t nCopied = TexPixel(n, 2 + 7, 1 + 3);
    // The pixel is at (9, 4): the decoration's place (2, 1) plus the fixture's (7, 3). 28 is close
    // to the full red of 31.
    EXPECT_GE(nCopied >> 11, 28u);
    // This pixel is under the decoration, at its (0, 0), while the next one is outside it. Both
    // must show the black base.
    EXPECT_EQ(TexPixel(n, 2, 1), 0);
    EXPECT_EQ(TexPixel(n, 0, 0), 0);
    // Component files come from the agency's items of type 14 once nothing else has them.
    Lines calls = AgencyCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "FindItemFile GONE.VTG 14"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "FindItemFile HAT.VTG 14"), calls.end());
}

TEST_F(PartTextureTest, NoBaseImageGivesMinusOne) {
    SubPartMesh absent = HatOnBlack();
    absent.m_strTexture = "absent";
    SubPartMesh empty = HatOnBlack();
    empty.m_nPaintWidth = 0;
    SubPartMesh huge = HatOnBlack();
    // 2^20 by 2^20 pixels of 16 bits would take 2^41 bytes, so no base image can be made. The -1
    // must come back as an ordinary result.
    huge.m_nPaintWidth = huge.m_nPaintHeight = 1 << 20;
    int32_t nCount = Tm().Count();
    for (SubPartMesh* p : {&absent, &empty, &huge})
        EXPECT_EQ(ComposePartTexture(*p, nullptr, nullptr, 0, 0, nullptr), -1);
    EXPECT_EQ(Tm().Count(), nCount) << "no slot taken";
    // A paint texture of the agency is a base too.
    SubPartMesh skin = HatOnBlack();
    // The paint texture wins over the plain colour, although HatOnBlack also set a size and black.
    skin.m_strTexture = "skin";
    int32_t n = ComposePartTexture(skin, nullptr, nullptr, 0, 0, nullptr);
    ASSERT_GE(n, 0);
    // (0, 0) lies outside the hat at (2, 1), so it shows the base: blue from the texture, not
    // black.
    EXPECT_EQ(TexPixel(n, 0, 0), PartTextureP(0, 0, 31));
}

TEST_F(PartTextureTest, TheContainerComesBeforeTheAgencyAndKeepsItsOwnFallback) {
    fs::path package = m_base.Path() / "hat.outfit";
    {
        // The creator has its own block, so it is destroyed before the package is opened for
        // reading below.
        CStoreCreator creator(package.c_str(), kStoreOutfit);
        ASSERT_EQ(creator.AddFile(PartTextureFixturePath().c_str(), "HAT.VTG", 0, nullptr, nullptr), 0);
        ASSERT_EQ(creator.Commit(), 0);
    }
    CStore store;
    ASSERT_EQ(store.Open(package.c_str()), 0);
    // With the agency's list empty, a hat in the texture can come from the container alone.
    m_items.clear();
    SubPartMesh rec = HatOnBlack();
    int32_t n = ComposePartTexture(rec, &store, nullptr, 0, 0, nullptr);
    ASSERT_GE(n, 0);
    EXPECT_GE(TexPixel(n, 9, 4) >> 11, 28u);
    // The container's fallback flag must still be on after the composition.
    EXPECT_TRUE(store.AgencyFallback());
    for (const std::string& strCall : AgencyCalls())
        EXPECT_FALSE(strCall.starts_with("FindItemFile")) << strCall;

    // The source assembly's package is opened by its path.
    CAsmRef pAsm = CAssembly::Create();
    // No container is passed this time. The agency still has no items, so the hat has to come from
    // the package at this path.
    pAsm->m_strPackagePath = package.string();
    rec = HatOnBlack();
    n = ComposePartTexture(rec, nullptr, pAsm.get(), 0, 0, nullptr);
    ASSERT_GE(n, 0);
    EXPECT_GE(TexPixel(n, 9, 4) >> 11, 28u);
}

TEST_F(PartTextureTest, RecordedCompositionsRecolourInPlaceWithoutLookups) {
    constexpr uint32_t kPart = 77;
    BeginCompositionRecording();
    EXPECT_TRUE(CompositionRecording());
    SubPartMesh rec = HatOnBlack();
    // A decoration that cannot be found is included on purpose, to show that it still takes a
    // place in the record.
    rec.m_decorations.push_back({0, 0, "GONE", {}, kAsmUnsetBlock});
    int32_t n = ComposePartTexture(rec, nullptr, nullptr, kPart, 0, nullptr);
    ASSERT_GE(n, 0);
    ASSERT_EQ(Compositions().size(), 1u);
    // Records are keyed by texture index. This reference is good until the recording is started
    // again below, which empties the collection.
    const CompositionRecord& record = *Compositions().at(n);
    EXPECT_EQ(record.m_nTexture, n);
    EXPECT_EQ(record.m_nPart, kPart);
    // One entry per decoration, including the missing one, keeps image i in step with decoration i
    // of the part list used below.
    ASSERT_EQ(record.m_images.size(), 2u);
    EXPECT_TRUE(record.m_images[0].hPicture);
    EXPECT_FALSE(record.m_images[1].hPicture) << "the missing one";
    // Code 12 at the fixture's (4, 3), on its white corner, shows colour 5 at full strength:
    // unset colours are white.
    EXPECT_EQ(TexPixel(n, 2 + 4, 1 + 3) & 0x1F, 31u);
    EXPECT_GE(TexPixel(n, 2 + 4, 1 + 3) >> 11, 30u);
    // The result is dropped on purpose: this clears the lookups made by the composition, so the
    // check after recolouring sees new calls alone.
    AgencyCalls();

    AsmPartList list;
    list.m_pHead = std::make_unique<AsmPart>();
    // The name matches the part number given to ComposePartTexture, which ties this entry to the
    // recorded composition. It gets two decorations, as many as the record has images.
    list.m_pHead->m_nName = kPart;
    list.m_pHead->m_decorations.resize(2);
    AsmColourBlock blue{};
    // Colours hold red in the lowest byte and blue in the third, so 0x00FF0000 is pure blue.
    blue.fill(0x00FF0000);
    RecolourCompositions(blue, &list, nullptr);
    uint16_t nAfter = TexPixel(n, 2 + 4, 1 + 3);
    EXPECT_LE(nAfter >> 11, 1u) << "red gone";
    EXPECT_GE(nAfter & 0x1F, 30u) << "blue stays";
    EXPECT_EQ(TexPixel(n, 2, 1), 0) << "code 0 keeps the base";
    EXPECT_EQ(list.m_pHead->m_decorations[0].colours, blue);
    // The colours also reach the decoration whose picture is missing: the list is updated even
    // where there is nothing to stamp.
    EXPECT_EQ(list.m_pHead->m_decorations[1].colours, blue);
    EXPECT_EQ(AgencyCalls(), Lines{}) << "nothing looked up again";

    // Recording again starts empty; the end frees everything and stops recording.
    BeginCompositionRecording();
    EXPECT_TRUE(Compositions().empty());
    rec = HatOnBlack();
    ASSERT_GE(ComposePartTexture(rec, nullptr, nullptr, kPart, 0, nullptr), 0);
    EXPECT_EQ(Compositions().size(), 1u);
    EndCompositionRecording();
    EXPECT_FALSE(CompositionRecording());
    EXPECT_TRUE(Compositions().empty());
    rec = HatOnBlack();
    // Composing works the same without a recording. It just leaves no record behind.
    ASSERT_GE(ComposePartTexture(rec, nullptr, nullptr, kPart, 0, nullptr), 0);
    EXPECT_TRUE(Compositions().empty());
}

TEST_F(PartTextureTest, RecolouringChangesOnlyTheRecolourableDecorations) {
    AsmColourBlock red{}, blue{};
    red.fill(0x000000FF);
    blue.fill(0x00FF0000);
    SubPartMesh rec = HatOnBlack();
    rec.m_decorations[0] = {0, 0, "HAT", {}, red};
    // The two hats do not overlap: the fixture is 8 wide, so the first covers x = 0 to 7 and this
    // one starts at x = 8. Each pixel checked below therefore depends on one block.
    rec.m_decorations.push_back({8, 4, "HAT", {}, kAsmUnsetBlock});
    BeginCompositionRecording();
    // The 1 is the index of the first recolourable decoration, so decoration 0 is fixed and
    // decoration 1 may change.
    int32_t n = ComposePartTexture(rec, nullptr, nullptr, 5, 1, nullptr);
    ASSERT_GE(n, 0);
    // Code 12 at the fixture's (4, 3) shows colour 5 of each decoration's block.
    EXPECT_EQ(TexPixel(n, 4, 3) & 0x1F, 0u);
    EXPECT_EQ(TexPixel(n, 8 + 4, 4 + 3) & 0x1F, 31u);
    // Without a part list the texture is still recoloured, and there is no list to write the
    // colours back to.
    RecolourCompositions(blue, nullptr, nullptr);
    // The second pixel is at (12, 7), in the last row of the base, which is 16 by 8.
    uint16_t nFirst = TexPixel(n, 4, 3), nSecond = TexPixel(n, 8 + 4, 4 + 3);
    EXPECT_GE(nFirst >> 11, 30u) << "decoration 0 keeps its red";
    EXPECT_EQ(nFirst & 0x1F, 0u);
    EXPECT_LE(nSecond >> 11, 1u) << "decoration 1 turns blue";
    EXPECT_GE(nSecond & 0x1F, 30u);
}

TEST_F(PartTextureTest, TheCallersBlockColoursTheFirstDecorationBeforeTheRecolourable) {
    AsmColourBlock red{};
    red.fill(0x000000FF);
    // Code 12 at the fixture's (4, 3) shows colour 5 of the block the decoration is stamped with.
    SubPartMesh rec = HatOnBlack();
    // With the recolourable index at 1, decoration 0 lies before it and takes the caller's red,
    // although its own block is unset.
    int32_t n = ComposePartTexture(rec, nullptr, nullptr, 0, 1, &red);
    ASSERT_GE(n, 0);
    uint16_t nRed = TexPixel(n, 2 + 4, 1 + 3);
    EXPECT_GE(nRed >> 11, 30u);
    EXPECT_EQ(nRed & 0x1F, 0u);
    // Without a recolourable index above 0 the decoration keeps its own (unset: white) colours.
    rec = HatOnBlack();
    // The same block is passed, but with index 0 no decoration comes before the recolourable ones,
    // so it goes unused. Blue at 31 shows white, where red would have given 0.
    n = ComposePartTexture(rec, nullptr, nullptr, 0, 0, &red);
    ASSERT_GE(n, 0);
    EXPECT_EQ(TexPixel(n, 2 + 4, 1 + 3) & 0x1F, 31u);
}

TEST_F(PartTextureTest, TheCacheVariantTakesEveryFileByIdentity) {
    // The cache must be running before files are added to it. TearDown ends it.
    ASSERT_EQ(InitResCache(), 1);
    const char* pszBase = "{0000000A-0000-0000-0000-000000000000}";
    const char* pszHat = "{0000000B-0000-0000-0000-000000000000}";
    std::vector<uint8_t> hat = ReadFile(PartTextureFixturePath());
    ASSERT_EQ(AddBinToRemoteCache(pszHat, kResourceComponent, hat.data(), hat.size()), 1);
    std::vector<uint16_t> pixels(16 * 8, PartTextureP(0, 0, 31));
    fs::path jpeg = m_base.Path() / "base.jpg";
    // The row length 32 is 16 pixels of 2 bytes. JPEG is lossy, so the check on this base further
    // down accepts a blue of 29 or more instead of exactly 31.
    ASSERT_TRUE(
        JpegEncode16(reinterpret_cast<const uint8_t*>(pixels.data()), 32, 16, 8, jpeg.c_str(), 95));
    std::vector<uint8_t> base = ReadFile(jpeg);
    ASSERT_EQ(AddBinToRemoteCache(pszBase, kResourcePicture, base.data(), base.size()), 1);

    SubPartMesh rec;
    rec.m_textureId = SubPartIdentityOf(pszBase);
    rec.m_decorations.push_back({2, 1, "", SubPartIdentityOf(pszHat), kAsmUnsetBlock});
    // This identity was never added to the cache, so it must be traced as a miss while the hat is
    // still stamped.
    rec.m_decorations.push_back(
        {0, 0, "", SubPartIdentityOf("{0000000C-0000-0000-0000-000000000000}"), kAsmUnsetBlock});
    int32_t n = ComposePartTextureFromCache(rec);
    ASSERT_GE(n, 0);
    EXPECT_TRUE(std::string(Tm().Name(n)).starts_with("*Comp"));
    // The record sets no paint size: the width comes from the cached picture.
    EXPECT_EQ(Tm().WidthTable()[n], 16);
    EXPECT_GE(TexPixel(n, 9, 4) >> 11, 28u) << "the fixture's white corner copied";
    EXPECT_GE(TexPixel(n, 0, 0) & 0x1F, 29u) << "the cached base";
    EXPECT_TRUE(m_env.m_trace.Has("MISS {0000000C-0000-0000-0000-000000000000}\n"));

    SubPartMesh plain;
    plain.m_textureId = SubPartIdentityOf(pszBase);
    int32_t nPlain = ComposePartTextureFromCache(plain);
    ASSERT_GE(nPlain, 0);
    // An undecorated base is registered under its identity text instead of a *Comp name.
    EXPECT_EQ(Tm().FindTex(pszBase), nPlain);
    plain.m_decorations.push_back({0, 0, "", SubPartIdentityOf(pszHat), kAsmUnsetBlock});
    // The hat is in the cache and this base is not, so the -1 below can be due to the base alone.
    plain.m_textureId = SubPartIdentityOf("{0000000D-0000-0000-0000-000000000000}");
    EXPECT_EQ(ComposePartTextureFromCache(plain), -1) << "no cached base";
}

// The store container reaches the loader through the port the actor model's start installs; its
// end frees what a recording kept.
TEST_F(PartTextureTest, TheModelsStartInstallsTheLoaderAndItsEndFreesTheRecords) {
    ActorModelInit();
    CComponentImage image;
    // Goes through the installed port, not straight to a loader, so it succeeds only if
    // ActorModelInit has connected the two.
    EXPECT_TRUE(ActorsPort()->LoadVTGFile(PartTextureFixturePath().c_str(), image));
    EXPECT_EQ(DIBWidth(image.hPicture.Lock()), 8);
    BeginCompositionRecording();
    SubPartMesh rec = HatOnBlack();
    ASSERT_GE(ComposePartTexture(rec, nullptr, nullptr, 1, 0, nullptr), 0);
    EXPECT_EQ(Compositions().size(), 1u);
    // The recording is left open on purpose, as the model's end has to close it. TearDown then
    // ends it a second time, which must do no harm.
    ActorModelExit();
    EXPECT_TRUE(Compositions().empty());
    EXPECT_FALSE(CompositionRecording());
}

}  // namespace
