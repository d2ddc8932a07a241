// The texture manager over a recording agency: slots and their limit, lookup, depth
// conversions, colour keys, the other sources and the release rules.
#include "scene/TexMan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/image/DibTools.h"
#include "base/errors/ErrorReport.h"
#include "base/image/ImageConv.h"
#include "base/image/Jpeg.h"
#include "base/content/Store.h"
#include "base/testing/ActorsPortFake.h"
#include "rooms/testing/RoomFakes.h"
#include "scene/testing/TexAgencyFake.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using scenetest::PatternByte;

// Drives a texture manager whose pictures come from a recording agency, so a test can check the
// slot it got, the pixels in it and which names were asked for. Error boxes land in m_reports,
// problem dialogs in m_problems and trace output in m_trace. A request passes from name lookup to
// the agency and then, if needed, through a depth conversion that may keep the slot or move the
// name to another. Tests that expect exact slot numbers rely on starting with an empty manager.
class TexManTest : public ::testing::Test {
protected:
    // The callback keeps only the text of each box and answers 1 at once, so an error path runs on
    // without a user. It captures this because it fills the fixture's own list.
    void SetUp() override {
        m_boxes.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                    [this](const std::string& strText, const std::string&, uint32_t) {
                        m_reports.push_back(strText);
                        return 1;
                    });
    }

    // Taking the calls also empties the list, so each check sees only the dialogs raised since the
    // one before.
    std::vector<std::string> Problems() { return m_problems.TakeCalls(); }
    // The slots that hold an image.
    int Occupied() const {
        int n = 0;
        for (int32_t i = 0; i < m_tm.Count(); ++i) n += m_tm.Occupied(i);
        return n;
    }
    // Rows are counted in storage order, with no flip. The multiplication comes before the
    // division, so x = 3 at 16 bits gives 48 / 8 = 6 bytes. The result is a whole pixel only for
    // depths of 8 bits and up.
    const uint8_t* Pixel(int32_t n, int32_t x, int32_t y) const {
        return m_tm.BitsTable()[n] + y * m_tm.StrideTable()[n] + x * m_tm.BitCount(n) / 8;
    }

    // Members are built in this order and destroyed in reverse. The fakes therefore exist before
    // m_tm is constructed and outlive it, which keeps them in place for whatever the manager does
    // while it is torn down.
    scenetest::CTexAgencyFake m_agency;
    toolkittest::CProblemDlgFake m_problems;
    roomstest::CTraceLogCapture m_trace;
    basetest::CPortFake<basetest::CToolkitPortFake> m_boxes;  // the error boxes
    std::vector<std::string> m_reports;
    CTexMan m_tm;
};

// 1020 slots load; the next request reports 567 and 532 and answers -1, and the program goes on.
// A freed slot is the next one handed out, without its former kind.
TEST_F(TexManTest, TwentyAndAThousandSlotsAndNoMore) {
    // With this flag the agency answers to names nobody added, so the loop can fill the table
    // without registering a thousand pictures.
    m_agency.m_bAnyName = true;
    // The placeholder is loaded first and so sits in slot 0. The check further down, with the
    // table full, can then expect exactly 0 from AccessTex16.
    ASSERT_EQ(m_tm.GetTex("Missing", false), 0);
    for (int32_t i = 1; i < 1020; ++i) ASSERT_EQ(m_tm.GetTex("t" + std::to_string(i), false), i);
    EXPECT_TRUE(m_reports.empty());
    // All 1020 slots are taken, so one more needs a larger table. The next size is 1030, above the
    // maximum of 1023, and the growth is refused as a whole: the count stays at 1020 and does not
    // creep up to 1023.
    EXPECT_EQ(m_tm.GetTex("one more", false), -1);
    EXPECT_EQ(m_tm.Count(), 1020);
    EXPECT_TRUE(m_trace.Has("Couldn't resize tex tables to 1030 (max 1023)\n"));
    EXPECT_TRUE(m_trace.Has(" 567\n")) << m_trace.Text();
    EXPECT_TRUE(m_trace.Has(" 532\n")) << m_trace.Text();
    // One failed request raises two boxes, 567 first and then 532. The loop below depends on that
    // order when it pairs numbers with texts.
    ASSERT_EQ(m_reports.size(), 2u);
    // The boxes carry the texts of the resource pack.
    for (auto [nId, strReport] : {std::pair{567, m_reports[0]}, std::pair{532, m_reports[1]}}) {
        // The expected text is fetched from the resources, not written out here. It is searched
        // for inside the box text, so the box may carry more around it.
        std::optional<std::string> strText = ResourceFormat(nId, "");
        ASSERT_TRUE(strText) << nId;
        EXPECT_NE(strReport.find(*strText), std::string::npos) << strReport;
    }
    // The program goes on: the placeholder stands in where one is asked for.
    EXPECT_EQ(m_tm.AccessTex16("still none"), 0);
    // The 24-bit access has no placeholder to fall back on, so the full table shows as -1 here,
    // while the 16-bit access above still found slot 0.
    EXPECT_EQ(m_tm.AccessTex24("still none"), -1);
    EXPECT_EQ(m_tm.CreateDibTex(4, 4, 16), -1);

    // Slot 7 is turned into a section before it is freed, so that it has a kind that could leak
    // into the next texture. As the only free slot of a full table, it must be the one "seven"
    // gets. Kind 0 and a header that is not null show that nothing of the section remained.
    ASSERT_EQ(m_tm.EnsureDibSection(7), 1);
    EXPECT_EQ(m_tm.Kind(7), kTexKindSection);
    m_tm.FreeTexByName("t7");
    EXPECT_EQ(m_tm.GetTex("seven", false), 7);
    EXPECT_EQ(m_tm.Kind(7), 0u);
    EXPECT_NE(m_tm.Header(7), nullptr);
    EXPECT_STREQ(m_tm.Name(7), "seven");
    EXPECT_EQ(m_tm.FindTex("t7"), -1);
}

// The edge cases of lookup and the depth accesses, each on a fresh manager.
TEST(TexManEdgeCases, Table) {
    // The description becomes the trace text of a failing case. The check receives its manager and
    // agency as arguments, so no case can depend on slots left by another.
    struct Case {
        const char* pszWhat;
        std::function<void(CTexMan&, scenetest::CTexAgencyFake&)> fnCheck;
    };
    const std::vector<Case> cases = {
        {"the same name twice gives the same slot",
         [](CTexMan& tm, scenetest::CTexAgencyFake& agency) {
             int32_t n = tm.GetTex("wood", false);
             EXPECT_GE(n, 0);
             EXPECT_EQ(tm.GetTex("wood", false), n);
             EXPECT_EQ(tm.AccessTex24("wood"), n);
             // Three requests led to a single question to the agency: the second GetTex and the
             // 24-bit access were both answered from the name lookup.
             EXPECT_EQ(agency.TakeAsked(), std::vector<std::string>{"dib wood"});
         }},
        {"an unknown name: -1 in 24 bits, Missing in 8 and 16",
         [](CTexMan& tm, scenetest::CTexAgencyFake& agency) {
             agency.Add("Missing", 2, 2, 8);
             EXPECT_EQ(tm.AccessTex24("nothing"), -1);
             // The placeholder arrives with 8 bits and is used as it is. The 16-bit request after
             // it converts that same slot, so the index stays valid but its depth changes under
             // anyone who kept it.
             int32_t nMissing = tm.AccessTex8("nothing");
             EXPECT_GE(nMissing, 0);
             EXPECT_EQ(tm.FindTex("Missing"), nMissing);
             EXPECT_EQ(tm.AccessTex16("nothing"), nMissing);
             EXPECT_EQ(tm.BitCount(nMissing), 16) << "converted in place";
             EXPECT_EQ(tm.GetMissingTex(16), nMissing);
             EXPECT_EQ(tm.GetMissingTex(32), -1);
         }},
        {"AccessTex8 of a referenced 24-bit texture leaves two slots",
         [](CTexMan& tm, scenetest::CTexAgencyFake&) {
             int32_t n = tm.GetTex("wood", false);
             // The reference is what forces a second slot. The holder of n keeps the 24-bit image,
             // while the name now leads to the 8-bit copy. Both slots carry the name "wood", but
             // lookup finds only n8.
             tm.AddRefTex(n);
             CTexAccess out;
             int32_t n8 = tm.AccessTex8("wood", &out);
             ASSERT_GE(n8, 0);
             EXPECT_NE(n8, n);
             EXPECT_TRUE(tm.Occupied(n));
             EXPECT_STREQ(tm.Name(n), "wood");
             EXPECT_EQ(tm.FindTex("wood"), n8);
             EXPECT_STREQ(tm.Name(n8), "wood");
             EXPECT_EQ(tm.BitCount(n8), 8);
             EXPECT_EQ(out.pBits, tm.BitsTable()[n8]);
             // Rows are padded to a multiple of 4 bytes: 6 pixels of one byte each take 8.
             EXPECT_EQ(out.nStride, 8);
             // Pixel 5 of the first stored row starts at byte 15. The bytes lie blue, green, red,
             // hence the reversed order in the palette search.
             const uint8_t* s = tm.BitsTable()[n] + 3 * 5;
             EXPECT_EQ(tm.BitsTable()[n8][5], NearestPaletteIndex(s[2], s[1], s[0]));
             EXPECT_EQ(tm.AccessTex8("wood"), n8);
         }},
        {"AccessTex8 of an unreferenced 24-bit texture frees it",
         [](CTexMan& tm, scenetest::CTexAgencyFake&) {
             int32_t n = tm.GetTex("wood", false);
             int32_t n8 = tm.AccessTex8("wood");
             EXPECT_FALSE(tm.Occupied(n));
             EXPECT_TRUE(tm.Occupied(n8));
             EXPECT_EQ(tm.FindTex("wood"), n8);
         }},
        {"AccessTex16 of a 24-bit slot keeps its index",
         [](CTexMan& tm, scenetest::CTexAgencyFake&) {
             int32_t n = tm.GetTex("wood", false);
             CTexAccess out;
             EXPECT_EQ(tm.AccessTex16("wood", &out), n);
             EXPECT_EQ(tm.BitCount(n), 16);
             EXPECT_EQ(tm.WidthTable()[n], 6);
             EXPECT_EQ(tm.HeightTable()[n], 3);
             EXPECT_EQ(out.nStride, 12);
             EXPECT_EQ(out.pHeader, tm.Header(n));
             EXPECT_EQ(out.pHandle, &tm.Handle(n));
         }},
        {"AccessTex24 of an 8-bit slot takes the colour table's blue, green and red",
         [](CTexMan& tm, scenetest::CTexAgencyFake& agency) {
             agency.Add("pal", 5, 2, 8);
             int32_t n = tm.GetTex("pal", false);
             // Picks column 3 of the second stored row. In the 24-bit copy the same pixel lies one
             // stride plus 3 * 3 = 9 bytes in. The fake's colour table makes the channels tell
             // apart: index 10 must give blue 10, green 245 and red 5.
             uint8_t nIndex = tm.BitsTable()[n][tm.StrideTable()[n] + 3];
             int32_t n24 = tm.AccessTex24("pal");
             ASSERT_GE(n24, 0);
             EXPECT_FALSE(tm.Occupied(n)) << "nobody held it";
             const uint8_t* p = tm.BitsTable()[n24] + tm.StrideTable()[n24] + 9;
             EXPECT_EQ(p[0], nIndex);
             EXPECT_EQ(p[1], 255 - nIndex);
             EXPECT_EQ(p[2], nIndex / 2);
         }},
        {"AccessTex24 of a 16-bit slot converts in place",
         [](CTexMan& tm, scenetest::CTexAgencyFake& agency) {
             agency.Add("deep", 3, 2, 16);
             int32_t n = tm.GetTex("deep", false);
             EXPECT_EQ(tm.AccessTex24("deep"), n);
             EXPECT_EQ(tm.BitCount(n), 24);
             // Three pixels of 3 bytes make 9, padded to 12.
             EXPECT_EQ(tm.StrideTable()[n], 12);
         }},
        {"Missing itself absent: -1 once, without asking again",
         [](CTexMan& tm, scenetest::CTexAgencyFake& agency) {
             EXPECT_EQ(tm.AccessTex16("nothing"), -1);
             EXPECT_EQ(tm.AccessTex8("Missing"), -1);
             // The first call asks for "nothing" and then for the placeholder. The second asks for
             // "Missing" itself and, when that fails, does not ask for it again as its own
             // substitute.
             EXPECT_EQ(agency.TakeAsked(),
                       (std::vector<std::string>{"dib nothing", "dib Missing", "dib Missing"}));
         }},
        {"a section is handed out as it is",
         [](CTexMan& tm, scenetest::CTexAgencyFake&) {
             int32_t n = tm.GetTex("wood", false);
             ASSERT_EQ(tm.EnsureDibSection(n), 1);
             EXPECT_EQ(tm.Header(n), nullptr);
             EXPECT_EQ(tm.EnsureDibSection(n), 1);
             // The section still holds 24-bit pixels, yet both accesses return it unconverted. A
             // caller must not take the depth it asked for as the depth it gets.
             EXPECT_EQ(tm.AccessTex8("wood"), n);
             EXPECT_EQ(tm.AccessTex16("wood"), n);
             EXPECT_EQ(tm.EnsureDibSection(n + 1), 0) << "a free slot";
         }},
        {"other bit counts",
         [](CTexMan& tm, scenetest::CTexAgencyFake& agency) {
             agency.Add("mono", 8, 8, 1);
             EXPECT_EQ(tm.AccessAgencyTex(24, "mono"), -1);
             EXPECT_EQ(tm.AccessAgencyTex(8, "mono"), -1);
             EXPECT_EQ(tm.AccessAgencyTex(32, "wood"), -1);
             // A 1-bit picture is accepted only on the way to 16 bits; the 8-bit and 24-bit
             // requests above refuse it.
             int32_t n = tm.AccessAgencyTex(16, "mono");
             EXPECT_EQ(tm.BitCount(n), 16);
         }},
        {"an unsound or oversized picture leaves the slot free",
         [](CTexMan& tm, scenetest::CTexAgencyFake& agency) {
             agency.Add("huge", kMaxImageSide + 1, 1, 8);
             EXPECT_EQ(tm.GetTex("huge", true), -1);
             EXPECT_FALSE(tm.Occupied(0));
             EXPECT_EQ(tm.FindTex("huge"), -1);
             // The next sound picture gets slot 0, which shows that the refused one did not use up
             // an index.
             EXPECT_EQ(tm.GetTex("wood", true), 0);
         }},
    };
    // The agency is declared before the manager, so it also outlives it here. Each case starts
    // with "wood", 6 by 3 pixels at 24 bits, already on offer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        scenetest::CTexAgencyFake agency;
        agency.Add("wood", 6, 3, 24);
        toolkittest::CProblemDlgFake problems;
        CTexMan tm;
        c.fnCheck(tm, agency);
    }
}

TEST_F(TexManTest, ProblemReportForAMissingTextureUnlessQuiet) {
    EXPECT_EQ(m_tm.GetTex("nothing", false), -1);
    EXPECT_EQ(Problems(),
              std::vector<std::string>{"ProblemDlg 533 nothing null MissTexNoWarn null"});
    // There are two ways to silence the dialog: the second argument does so for a single request,
    // SetQuiet for all requests until it is switched back. The result is -1 either way.
    EXPECT_EQ(m_tm.GetTex("nothing", true), -1);
    m_tm.SetQuiet(true);
    EXPECT_EQ(m_tm.GetTex("nothing", false), -1);
    m_tm.SetQuiet(false);
    EXPECT_TRUE(Problems().empty());
    // The placeholder is looked for quietly: one report for one missing texture.
    m_agency.Add("Missing", 2, 2, 16);
    EXPECT_GE(m_tm.AccessTex16("nothing"), 0);
    EXPECT_EQ(Problems().size(), 1u);
}

TEST_F(TexManTest, ColourKeyedFormUnderItsOwnName) {
    m_agency.Add("wood", 4, 2, 24);
    int32_t n = m_tm.GetTex("wood", false);
    uint8_t* p = m_tm.BitsTable()[n];
    // The loaded pixels are overwritten in place with three telling ones: the key itself, pure
    // black, and a colour one step of blue away from the key.
    Put24(p, 255, 0, 128);  // the key
    Put24(p + 3, 0, 0, 0);
    Put24(p + 6, 255, 0, 127);
    m_agency.TakeAsked();
    CTexAccess out;
    // The key is packed with red in the lowest byte: 0x008000FF is red 255, green 0, blue 128. The
    // agency is first asked for a ready-made keyed picture. As it has none, the loaded plain
    // texture is converted in its own slot and renamed.
    EXPECT_EQ(m_tm.AccessTintedTex("wood", 0x008000FF, &out), n);
    EXPECT_STREQ(m_tm.Name(n), "wood||255|000|128");
    EXPECT_EQ(m_tm.BitCount(n), 16);
    // Value 0 is reserved for keyed pixels. Real black is therefore moved to 0x0020, the lowest
    // green bit, so it is not mistaken for the key.
    EXPECT_EQ(dib::Get16(out.pBits), 0);
    EXPECT_EQ(dib::Get16(out.pBits + 2), 0x0020);
    EXPECT_EQ(dib::Get16(out.pBits + 4), Pack565(255, 0, 127));
    EXPECT_EQ(m_tm.FindTex("wood"), -1);
    EXPECT_EQ(m_tm.FindTex("wood||255|000|128"), n);
    EXPECT_TRUE(Problems().empty()) << "the keyed name is looked for quietly";
    EXPECT_EQ(m_agency.TakeAsked(), (std::vector<std::string>{"dib wood||255|000|128"}));
    EXPECT_EQ(m_tm.AccessTintedTex("wood", 0x008000FF), n);
    // The conversion took the plain name out of the lookup, so this request loads the picture
    // afresh into another slot at its own 24 bits.
    int32_t nPlain = m_tm.GetTex("wood", false);
    EXPECT_NE(nPlain, n);
    EXPECT_EQ(m_tm.BitCount(nPlain), 24);

    std::string strLong(300, 'a');
    m_agency.Add(strLong, 2, 2, 16);
    // The suffix takes 13 characters and the plain name is cut to 246, so the keyed name has 259.
    // The lookup keeps all of it, while the slot's name field holds only 80.
    std::string strKeyed = std::string(246, 'a') + "||001|002|003";
    EXPECT_EQ(CTexMan::TintedName(strLong, 0x030201), strKeyed);
    int32_t nLong = m_tm.AccessTintedTex(strLong, 0x030201);
    ASSERT_GE(nLong, 0);
    EXPECT_EQ(m_tm.FindTex(strKeyed), nLong);
    EXPECT_EQ(std::strlen(m_tm.Name(nLong)), 80u);
    // Freed under its cut name field, the long keyed name leaves the map too.
    m_tm.FreeSlot(nLong);
    EXPECT_EQ(m_tm.FindTex(strKeyed), -1);
    EXPECT_EQ(m_tm.AccessTintedTex("nothing", 0), -1);
}

// The icon and sign maps are filled by the icon and sign textures; here by hand.
class CTexManWithMaps : public CTexMan {
public:
    // Writes straight into the inherited map, so the release test can check that entries are
    // dropped without having to draw an icon.
    void AddIcon(uintptr_t hIcon, uint16_t n) { m_iconMap[hIcon] = n; }
    void AddSign(const std::string& strExt, int32_t n) { m_signMap[strExt] = n; }
};

TEST_F(TexManTest, ReleaseRules) {
    m_agency.Add("kept", 2, 2, 16);
    m_agency.Add("loose", 2, 2, 16);
    CTexManWithMaps tm;
    int32_t nKept = tm.GetTex("kept", false), nLoose = tm.GetTex("loose", false);
    tm.AddRefTex(nKept);
    tm.AddIcon(0x1234, uint16_t(nKept));
    tm.AddSign(".TXT", nKept);
    // Only "loose" goes, as "kept" has a reference. Both maps are emptied all the same, even
    // though their entries point to the slot that survives.
    EXPECT_EQ(tm.FreeUnusedTex(), 1);
    EXPECT_TRUE(tm.Occupied(nKept));
    EXPECT_FALSE(tm.Occupied(nLoose));
    EXPECT_EQ(tm.FindTex("loose"), -1);
    EXPECT_STREQ(tm.Name(nLoose), "");
    EXPECT_EQ(tm.IconMapSize(), 0u);
    EXPECT_EQ(tm.SignMapSize(), 0u);

    // One reference was added, so the first call brings the count to 0 and the second has nothing
    // left to take.
    tm.ReleaseTex(nKept);
    tm.ReleaseTex(nKept);
    EXPECT_EQ(tm.RefCount(nKept), 0) << "never below 0";
    tm.AddRefTex(nKept);
    EXPECT_EQ(tm.FreeTexByName("kept"), 1);
    EXPECT_FALSE(tm.Occupied(nKept)) << "freed whatever its references";

    EXPECT_EQ(tm.ReloadTex(nKept, "kept"), 0) << "a free slot";
    int32_t n = tm.GetTex("kept", false);
    EXPECT_EQ(tm.ReloadTex(n, "kept"), 1);
    EXPECT_EQ(tm.RefCount(n), 1);
    // With the picture gone from the agency, the reload fails after the old image has been given
    // up. The slot is then free, but the name still leads to it, so a result from FindTex does not
    // prove that an image is there.
    m_agency.Remove("kept");
    EXPECT_EQ(tm.ReloadTex(n, "kept"), 0);
    EXPECT_FALSE(tm.Occupied(n));
    EXPECT_EQ(tm.FindTex("kept"), n) << "the name stays for a later reload";
    // Another texture taking the slot takes it without the old name.
    EXPECT_EQ(tm.GetTex("loose", false), n);
    EXPECT_EQ(tm.FindTex("kept"), -1);
    EXPECT_EQ(tm.FindTex("loose"), n);
}

TEST_F(TexManTest, TilesStartAtMultiplesOfTheTextureAndAreClipped) {
    for (int nBits : {8, 16, 24}) {
        SCOPED_TRACE(nBits);
        std::string strName = "tile" + std::to_string(nBits);
        m_agency.Add(strName, 48, 32, nBits);
        int32_t n = m_tm.GetTex(strName, false);
        size_t nPixel = size_t(nBits / 8);
        // The target rows are packed without padding, 100 pixels each. The extra byte at the end
        // is a guard that would show a write past the buffer.
        std::vector<uint8_t> dst(100 * 70 * nPixel + 1, 0xEE);
        ASSERT_EQ(m_tm.CopyTexTiled(n, dst.data(), 100, 70, nBits), 1);
        // 100 by 70 is no multiple of 48 by 32, so the last tiles are cut to 4 columns and 6 rows.
        // Target pixel (97, 65), for example, must equal texture pixel (1, 1).
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(std::memcmp(&dst[(y * 100 + x) * nPixel], Pixel(n, x % 48, y % 32),
                                      nPixel),
                          0)
                    << x << " " << y;
        EXPECT_EQ(dst.back(), 0xEE) << "nothing beyond the buffer";
        // The depth asked for must be the texture's own: copying refuses a mismatch and does not
        // convert.
        EXPECT_EQ(m_tm.CopyTexTiled(n, dst.data(), 100, 70, nBits == 16 ? 24 : 16), 0);
    }
    int32_t n = m_tm.GetTex("tile16", false);
    m_tm.EnsureDibSection(n);
    uint8_t b = 0;
    EXPECT_EQ(m_tm.CopyTexTiled(n, &b, 1, 1, 16), 0) << "a section has no header";
}

TEST_F(TexManTest, CreatedTextures) {
    int32_t n = m_tm.CreateDibTex(3, 2, 8);
    ASSERT_GE(n, 0);
    // The colour table follows the header directly, with 4 bytes an entry: blue, green, red and
    // one the check ignores. The expression reassembles them as 0xFFrrggbb to match
    // PaletteColorRGB.
    const uint8_t* pTable = m_tm.Header(n) + kDIBHeaderSize;
    for (int i : {0, 10, 200, 255})
        EXPECT_EQ(0xFF000000u | uint32_t(pTable[4 * i + 2]) << 16 |
                      uint32_t(pTable[4 * i + 1]) << 8 | pTable[4 * i],
                  PaletteColorRGB(i))
            << i;
    EXPECT_STREQ(m_tm.Name(n), "");
    EXPECT_EQ(m_tm.FindTex(""), -1);

    int32_t nBlank = m_tm.CreateBlankTex(5, 4, "canvas");
    EXPECT_EQ(m_tm.Kind(nBlank), kTexKindSection);
    EXPECT_EQ(m_tm.Header(nBlank), nullptr);
    // Five 16-bit pixels take 10 bytes, padded to 12.
    EXPECT_EQ(m_tm.StrideTable()[nBlank], 12);
    EXPECT_STREQ(m_tm.Name(nBlank), "canvas");
    EXPECT_EQ(m_tm.FindTex("canvas"), -1);

    // Sizes no picture may have are reported and leave no slot taken.
    EXPECT_EQ(m_tm.CreateDibTex(kMaxImageSide * 2, 4, 24), -1);
    EXPECT_EQ(m_tm.CreateBlankTex(-1, 4, ""), -1);
    EXPECT_TRUE(m_trace.Has(" 103\n")) << m_trace.Text();
    EXPECT_TRUE(m_trace.Has(" 109\n")) << m_trace.Text();
    EXPECT_EQ(m_reports.size(), 2u);
    // Indexes 0 and 1 belong to the two textures made above, so getting 2 proves that the two
    // refused sizes took no slot.
    EXPECT_EQ(m_tm.CreateDibTex(1, 1, 16), 2);
}

TEST_F(TexManTest, CallersPicturesAndTheAgencyStore) {
    DIBHandle hDIB = scenetest::PatternDib(4, 4, 16);
    // The address is noted before the handover because the handle is empty afterwards. Finding the
    // same address in the slot shows that the block was moved, not copied.
    const uint8_t* pBlock = hDIB.Lock();
    int32_t n = m_tm.AddDibTex("drawn", hDIB);
    ASSERT_GE(n, 0);
    EXPECT_FALSE(hDIB) << "taken over";
    EXPECT_EQ(m_tm.Header(n), pBlock);
    EXPECT_EQ(m_tm.FindTex("drawn"), -1) << "the caller keeps the index";
    m_tm.AddRefTex(n);

    DIBHandle hOther = scenetest::PatternDib(8, 2, 16);
    // Replacing swaps only the picture. Index, reference count and name stay, so holders of the
    // index need not be told, but the size and the bits address must be read again.
    EXPECT_EQ(m_tm.ReplaceDibTex(n, hOther), 1);
    EXPECT_FALSE(hOther);
    EXPECT_EQ(m_tm.WidthTable()[n], 8);
    EXPECT_EQ(m_tm.RefCount(n), 1);
    EXPECT_STREQ(m_tm.Name(n), "drawn");

    // Ten bytes cannot hold even a bitmap header, so both calls must refuse the block. Ownership
    // passes only on success.
    DIBHandle hBroken = DIBHandle::Alloc(10);
    EXPECT_EQ(m_tm.AddDibTex("broken", hBroken), -1);
    EXPECT_EQ(m_tm.ReplaceDibTex(n, hBroken), 0);
    EXPECT_TRUE(hBroken) << "left with the caller";

    m_agency.TakeAsked();
    // A texture can be stored both with a header and as a section. The free slot and the index -1
    // return 0 and never reach the agency, so its log has just two entries.
    EXPECT_EQ(m_tm.StoreTex(n), 1);
    m_tm.EnsureDibSection(n);
    EXPECT_EQ(m_tm.StoreTex(n), 1);
    EXPECT_EQ(m_tm.StoreTex(n + 1), 0);
    EXPECT_EQ(m_tm.StoreTex(-1), 0);
    EXPECT_EQ(m_agency.TakeAsked(),
              (std::vector<std::string>{"store drawn 16", "store drawn 16"}));
}

TEST_F(TexManTest, PicturesOfAContainer) {
    testsupport::CTempFolder folder{"texstore"};
    std::string strBmp = (folder.Path() / "w.bmp").string();
    ASSERT_NE(DIBSave(scenetest::PatternDib(3, 2, 24), strBmp.c_str()), 0);
    std::string strStore = (folder.Path() / "t.store").string();
    {
        // The inner scope destroys the creator before the container is opened for reading.
        CStoreCreator creator(strStore.c_str(), kStoreFurniture);
        creator.AddFile(strBmp.c_str(), "WOOD.BMP", kStoreCompressed, nullptr, nullptr);
        ASSERT_EQ(creator.Commit(), kResultOk);
    }
    CStore store;
    ASSERT_EQ(store.Open(strStore.c_str()), kResultOk);
    // The entry is called "WOOD.BMP" but is asked for without the extension. The 24-bit picture is
    // converted to 16 bits on the way in, and the second request finds the same slot by name.
    int32_t n = m_tm.AccessStoreTex(store, 16, "WOOD");
    ASSERT_GE(n, 0);
    EXPECT_EQ(m_tm.BitCount(n), 16);
    EXPECT_EQ(m_tm.WidthTable()[n], 3);
    EXPECT_EQ(m_tm.FindTex("WOOD"), n);
    EXPECT_EQ(m_tm.AccessStoreTex(store, 16, "WOOD"), n);
    EXPECT_EQ(m_tm.AccessStoreTex(store, 24, "WOOD"), -1);
    EXPECT_EQ(m_tm.AccessStoreTex(store, 16, "GLASS"), -1);
    EXPECT_FALSE(m_tm.Occupied(n + 1));
    EXPECT_TRUE(Problems().empty());
}

TEST_F(TexManTest, ComponentFilesOnlyWhileTheFlagIsSet) {
    testsupport::CTempFolder folder{"texcomp"};
    std::string strJpeg = (folder.Path() / "0.tcf").string();
    DIBHandle h24 = scenetest::PatternDib(8, 8, 24);
    ASSERT_NE(JpegEncode24(DIBBits(h24.Lock()), 8, 8, strJpeg.c_str(), 90), 0);
    basetest::CPortFake<basetest::CActorsPortFake> actors;
    // The callback holds strJpeg by reference. That works because the string is declared before
    // the port fake and so outlives it.
    actors.Set(&basetest::CActorsPortFake::m_fnGetTcfPath,
               [&](const std::string& strName, std::string& strPath) {
                   if (strName != "FACE.JPG") return false;
                   strPath = strJpeg;
                   return true;
               });
    EXPECT_EQ(m_tm.GetTex("FACE.JPG", true), -1);
    m_tm.SetComponentFile(true);
    int32_t n = m_tm.GetTex("FACE.JPG", false);
    ASSERT_GE(n, 0);
    EXPECT_EQ(m_tm.BitCount(n), 16);
    EXPECT_EQ(m_tm.WidthTable()[n], 8);
    EXPECT_EQ(m_tm.GetTex("HAND.JPG", true), -1);
    // The request made before the flag was set is absent from this list: without the flag the port
    // is not even asked for a path.
    EXPECT_EQ(actors.Port().m_rec.TakeCalls(),
              (std::vector<std::string>{"GetTcfPath FACE.JPG", "GetTcfPath HAND.JPG"}));
}

// The placeholder the program ships is a picture the manager takes.
TEST(TexManShipped, MissingIsASoundPicture) {
    // The file is joined to the folder at compile time, so TESS_SHIPPED_DATA must expand to a
    // string literal.
    DIBHandle hDIB = DIBLoad(TESS_SHIPPED_DATA "/BMP/Missing.BMP", false);
    ASSERT_TRUE(hDIB);
    EXPECT_TRUE(TexImageAcceptable(hDIB));
    EXPECT_EQ(DIBWidth(hDIB.Lock()), 32);
}

TEST(TexManNames, DollarNames) {
    EXPECT_FALSE(IsDollarTexName(nullptr));
    EXPECT_FALSE(IsDollarTexName(""));
    // Only a leading dollar sign counts. A null pointer is a valid argument and gives false.
    EXPECT_FALSE(IsDollarTexName("a$"));
    EXPECT_TRUE(IsDollarTexName("$skin"));
    EXPECT_EQ(CTexMan::AdaptTex(5, 0.3, 0.7), 5);
}

}  // namespace
