// Textures the manager draws: text labels, signs of file extensions with the sign-text module,
// and file-type icons from an icon theme of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/image/Dib.h"
#include "base/image/TexDraw.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "platform/image/FileIcon.h"
#include "scene/SceneInit.h"
#include "scene/SignText.h"
#include "scene/TexMan.h"
#include "scene/testing/TexAgencyFake.h"
#include "scene/tests/SceneTestUtil.h"

namespace {

// The 16-bit pixel at column x of row y counted from the top of a bottom-up picture.
uint16_t PixelAt(const uint8_t* pBits, int32_t nStride, int32_t nHeight, int32_t x, int32_t y) {
    return dib::Get16(pBits + size_t(nHeight - 1 - y) * size_t(nStride) + size_t(x) * 2);
}

class TexManTextTest : public ::testing::Test {
protected:
    TexManTextTest() {
        platform::SetIconDataFolders({std::string(TESS_SCENE_FIXTURES) + "/icon-theme"});
    }
    ~TexManTextTest() override {
        SceneExit();
        platform::SetIconDataFolders({});
    }
    void Start() {
        ASSERT_TRUE(SceneInit());
        m_pTexMan = TheTexMan();
    }

    scenetest::CSceneEnv m_env;
    scenetest::CTexAgencyFake m_agency;
    CTexMan* m_pTexMan = nullptr;
};

TEST_F(TexManTextTest, EveryTextTextureIsANewWhiteSlotWithTheTextInItsMiddle) {
    Start();
    CTexMan& tm = *m_pTexMan;
    int32_t nFirst = tm.CreateTextTex(24, "no door");
    int32_t nSecond = tm.CreateTextTex(16, "no door");
    ASSERT_GE(nFirst, 0);
    ASSERT_GE(nSecond, 0);
    EXPECT_NE(nFirst, nSecond);
    EXPECT_EQ(tm.FindTex("no door"), nSecond);
    EXPECT_EQ(tm.WidthTable()[nFirst], 128);
    EXPECT_EQ(tm.HeightTable()[nFirst], 128);
    EXPECT_NE(tm.Kind(nFirst) & kTexKindSection, 0u);
    int nInk = 0, nTop = 128, nBottom = -1;
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            uint16_t v = PixelAt(tm.BitsTable()[nFirst], tm.StrideTable()[nFirst], 128, x, y);
            ASSERT_TRUE(v == 0xFFFF || v == 0) << "black on white only";
            if (v != 0) continue;
            ++nInk;
            nTop = std::min(nTop, y);
            nBottom = std::max(nBottom, y);
        }
    EXPECT_GT(nInk, 20);
    EXPECT_GT(nTop, 50);
    EXPECT_LT(nBottom, 78);
    // The port's text texture is the manager's.
    int32_t nLabel = ScenePort()->CreateTextTex("label", 16);
    EXPECT_EQ(nLabel, tm.FindTex("label"));
}

TEST_F(TexManTextTest, SignsAreOnePerUpperCaseExtension) {
    Start();
    CTexMan& tm = *m_pTexMan;
    int32_t n = tm.CreateSignTex(16, "a.txt");
    ASSERT_GE(n, 0);
    EXPECT_EQ(tm.CreateSignTex(16, "C:\\docs\\B.TXT"), n);
    EXPECT_EQ(tm.SignMapSize(), 1u);
    EXPECT_NE(tm.Kind(n) & kTexKindSection, 0u);
    EXPECT_EQ(tm.WidthTable()[n], 128);
    EXPECT_EQ(tm.RefCount(n), 0);
    // A name without extension and a bare dot make signs too.
    EXPECT_GE(tm.CreateSignTex(16, "README"), 0);
    EXPECT_GE(tm.CreateSignTex(16, "."), 0);
    EXPECT_NE(tm.CreateSignTex(16, "x.doc"), n);
    tm.FreeUnusedTex();
    EXPECT_EQ(tm.SignMapSize(), 0u);
}

// Without "SignBk" the sign is white with a black frame on its four edges.
TEST_F(TexManTextTest, SignWithoutBackgroundIsFilledWhiteAndFramed) {
    Start();
    EXPECT_EQ(DefaultSignParams().nBackTex, -1);
    EXPECT_EQ(DefaultSignParams().nFill, 255);
    for (const char* pszText : {"", "."}) {
        SCOPED_TRACE(pszText);
        DIBHandle hDIB;
        ASSERT_TRUE(RenderSignText(pszText, hDIB));
        const uint8_t* pHeader = hDIB.Lock();
        int32_t W = DIBWidth(pHeader), H = DIBHeight(pHeader);
        ASSERT_EQ(W, 128);
        ASSERT_GT(H, 8);
        const uint8_t* pBits = DIBBits(pHeader);
        int32_t nStride = int32_t(DIBRowBytes(W, 16));
        int nWhite = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                uint16_t v = PixelAt(pBits, nStride, H, x, y);
                bool bEdge = x == 0 || y == 0 || x == W - 1 || y == H - 1;
                if (bEdge) {
                    ASSERT_EQ(v, 0) << x << "," << y;
                } else {
                    nWhite += v == 0xFFFF;
                }
            }
        int nInside = (W - 2) * (H - 2);
        if (*pszText == '\0') {
            EXPECT_EQ(nWhite, nInside);
            EXPECT_EQ(SignFontSize(), 12) << "an empty text keeps the size";
        } else {
            EXPECT_GT(nWhite, nInside / 2);
        }
    }
}

TEST_F(TexManTextTest, SignFontFitsTheWidthWithinLimits) {
    Start();
    // A text 0 to 8 pixels narrower than the sign at 12 pixels.
    std::shared_ptr<CGdiObject> pTwelve = CreateTexFont({"Arial", -12, 0, 400});
    ASSERT_TRUE(pTwelve);
    std::string strFits;
    for (int n = 1; n < 60 && strFits.empty(); ++n)
        for (int i = 0; i < 4 && strFits.empty(); ++i) {
            std::string str = std::string(size_t(n), 'n') + std::string(size_t(i), 'i');
            int32_t w = TexTextExtent(pTwelve.get(), str).nWidth;
            if (w <= 128 && w >= 120) strFits = str;
        }
    ASSERT_FALSE(strFits.empty());
    DIBHandle hDIB;
    ASSERT_TRUE(RenderSignText(strFits, hDIB));
    EXPECT_EQ(SignFontSize(), 12);

    ASSERT_TRUE(RenderSignText("WWWWWWWWWWWWWWWWWW", hDIB));
    EXPECT_LT(SignFontSize(), 12);
    std::shared_ptr<CGdiObject> pFitted = CreateTexFont({"Arial", -SignFontSize(), 0, 400});
    EXPECT_LE(TexTextExtent(pFitted.get(), "WWWWWWWWWWWWWWWWWW").nWidth, 128);
    // A short extension grows, and still fits whole.
    ASSERT_TRUE(RenderSignText(".TXT", hDIB));
    EXPECT_GT(SignFontSize(), 12);
    pFitted = CreateTexFont({"Arial", -SignFontSize(), 0, 400});
    EXPECT_LE(TexTextExtent(pFitted.get(), ".TXT").nWidth, 128);

    // Tiny texts do not blow the font up without end.
    ASSERT_TRUE(RenderSignText("i", hDIB));
    EXPECT_EQ(SignFontSize(), kSignFontMax);
    EXPECT_LE(DIBHeight(hDIB.Lock()), 2 * kSignFontMax);
    ASSERT_TRUE(RenderSignText(std::string(400, 'W'), hDIB));
    EXPECT_EQ(SignFontSize(), kSignFontMin);
}

TEST_F(TexManTextTest, SignBackgroundIsTiledAndHeld) {
    m_agency.Add("SignBk", 8, 8, 16);
    Start();
    int32_t n = m_pTexMan->FindTex("SignBk");
    ASSERT_GE(n, 0);
    EXPECT_EQ(DefaultSignParams().nBackTex, n);
    EXPECT_EQ(m_pTexMan->RefCount(n), 1);
    DIBHandle hDIB;
    ASSERT_TRUE(RenderSignText("", hDIB));
    const uint8_t* pHeader = hDIB.Lock();
    int32_t W = DIBWidth(pHeader), H = DIBHeight(pHeader);
    const uint8_t* pBits = DIBBits(pHeader);
    int32_t nStride = int32_t(DIBRowBytes(W, 16));
    // Inside the frame the picture repeats every 8 pixels.
    for (int32_t y = 1; y + 8 < H - 1; ++y)
        for (int32_t x = 1; x + 8 < W - 1; ++x)
            ASSERT_EQ(PixelAt(pBits, nStride, H, x, y), PixelAt(pBits, nStride, H, x + 8, y));
    EXPECT_NE(PixelAt(pBits, nStride, H, 3, 3), 0xFFFF);
}

TEST_F(TexManTextTest, CommDelaysComeFromThePeerLink) {
    basetest::CPortFake<basetest::CPeerPortFake> peer;
    peer->m_fnCommDelay = [](int32_t nSelector) { return 10 * (nSelector + 1); };
    for (auto [nSelector, nExpect] : {std::pair{0, 10}, {1, 20}, {2, 30}, {3, -1}, {-1, -1}})
        EXPECT_EQ(GetCommDelay(nSelector), nExpect) << nSelector;
    EXPECT_EQ(peer->m_rec.Calls().size(), 3u);
}

TEST_F(TexManTextTest, IconsAreOneHeldSlotPerIconDrawnOverWhite) {
    m_agency.Add("__WinLogo", 32, 32, 16);
    Start();
    CTexMan& tm = *m_pTexMan;
    int32_t n = tm.LoadIconTex(16, "notes.txt");
    ASSERT_GE(n, 0);
    EXPECT_EQ(tm.LoadIconTex(16, "/home/u/OTHER.TXT"), n);
    EXPECT_EQ(tm.RefCount(n), 1);
    EXPECT_EQ(tm.IconMapSize(), 1u);
    EXPECT_EQ(tm.WidthTable()[n], 32);
    EXPECT_EQ(tm.HeightTable()[n], 32);
    // The fixture's icon: red on its left half, transparent on its right.
    for (int32_t y = 0; y < 32; ++y) {
        EXPECT_EQ(PixelAt(tm.BitsTable()[n], tm.StrideTable()[n], 32, 2, y), Pack565(255, 0, 0));
        EXPECT_EQ(PixelAt(tm.BitsTable()[n], tm.StrideTable()[n], 32, 29, y), 0xFFFF);
    }
    int32_t nLogo = tm.FindTex("__WinLogo");
    for (const char* pszPath : {"archive.zzqqxx", "noextension", "a.txt\\..\\..\\evil",
                                "x.abcdefghijklmnopq", "x.t-t", "x."}) {
        SCOPED_TRACE(pszPath);
        int32_t nNone = tm.LoadIconTex(16, pszPath);
        EXPECT_EQ(nNone, nLogo >= 0 ? nLogo : tm.FindTex("__WinLogo"));
        nLogo = tm.FindTex("__WinLogo");
        EXPECT_GE(nLogo, 0);
    }
    EXPECT_EQ(tm.IconMapSize(), 1u);
    // Freeing the unused keeps the held icon but forgets it: the next request makes a new slot.
    tm.FreeUnusedTex();
    EXPECT_EQ(tm.IconMapSize(), 0u);
    EXPECT_TRUE(tm.Occupied(n));
    int32_t nAgain = tm.LoadIconTex(16, "notes.txt");
    EXPECT_NE(nAgain, n);
    EXPECT_EQ(tm.RefCount(nAgain), 1);
}

// While visiting, a peer names the file: only the last component's extension counts and no
// file is made anywhere.
TEST_F(TexManTextTest, VisitingMakesNoFileAndReadsOnlyTheLastComponent) {
    basetest::CPortFake<basetest::CPeerPortFake> peer;
    peer->m_fnVisiting = [] { return true; };
    m_agency.Add("__WinLogo", 32, 32, 16);
    Start();
    CTexMan& tm = *m_pTexMan;
    auto Files = [] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::temp_directory_path()))
            if (entry.path().filename().string().find("_1_2_7_9_0") != std::string::npos)
                names.push_back(entry.path().string());
        return names;
    };
    std::vector<std::string> before = Files();
    int32_t nText = tm.LoadIconTex(16, "peer.txt");
    ASSERT_GE(nText, 0);
    EXPECT_EQ(tm.LoadIconTex(16, "dir.exe/../../x/peer.txt"), nText);
    int32_t nNone = tm.LoadIconTex(16, "peer.txt/../../../etc/passwd");
    EXPECT_EQ(nNone, tm.FindTex("__WinLogo"));
    EXPECT_EQ(Files(), before);
}

// A theme's sizes: the smallest at or above the size asked, else the largest below, scaled to
// it; a type nobody knows and a damaged picture give no icon.
TEST_F(TexManTextTest, FileIconsComeFromTheNearestSizeOfTheTheme) {
    struct Case {
        int32_t nSize;
        uint8_t red, blue;
    };
    for (Case c : {Case{32, 255, 0}, Case{16, 0, 255}, Case{8, 0, 255}, Case{64, 255, 0}}) {
        SCOPED_TRACE(c.nSize);
        std::optional<platform::CIconImage> icon = platform::FileTypeIcon(".txt", c.nSize);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->strName, "text-x-generic");
        EXPECT_EQ(icon->nWidth, c.nSize);
        EXPECT_EQ(icon->nHeight, c.nSize);
        EXPECT_EQ(icon->rgba[0], c.red);
        EXPECT_EQ(icon->rgba[2], c.blue);
        EXPECT_EQ(icon->rgba[3], 255);
    }
    EXPECT_FALSE(platform::FileTypeIcon(".zzqqxx", 32));
    EXPECT_FALSE(platform::FileTypeIcon(".png", 16)) << "a damaged file";
    EXPECT_FALSE(platform::FileTypeIcon(".txt", 0));
}

// The shipped sign background and no-icon picture are pictures the manager takes; a sign over
// the shipped background shows it.
TEST(TexManTextShipped, SignBackgroundAndNoIconPictureAreSound) {
    for (auto [pszFile, nSide] : {std::pair{"SignBk.BMP", 16}, {"J/__WinLogo.BMP", 32}}) {
        SCOPED_TRACE(pszFile);
        DIBHandle hDIB = DIBLoad((std::string(TESS_SHIPPED_DATA) + "/BMP/" + pszFile).c_str(), false);
        ASSERT_TRUE(hDIB);
        EXPECT_TRUE(TexImageAcceptable(hDIB));
        EXPECT_EQ(DIBWidth(hDIB.Lock()), nSide);
        EXPECT_EQ(DIBHeight(hDIB.Lock()), nSide);
    }
}

}  // namespace
