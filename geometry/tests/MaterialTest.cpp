/*
 * Checks how a CMaterial is stored, written as text, compared, set up and drawn, and who holds the
 * references to its texture slot. The archive and text tests fill a material with distinct values,
 * compare the output with a form built by hand, then read it back into a fresh object. The later
 * tests run on a fixture with a fake texture manager and a fake scene: the manager counts
 * references and logs calls, the scene keeps the polygons it is given. A material gives back the
 * slot it holds when it takes another slot or is destroyed, so those tests follow the counts step
 * by step.
 */
#include "geometry/Material.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <locale.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "geometry/testing/ArchiveFile.h"
#include "geometry/testing/SceneFake.h"
#include "platform/process/HandleTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/Poly.h"
#include "script/runtime/PtrDescriber.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using geometrytest::LE;

// Values distinct from each other and from the defaults, so an exchanged field shows.
void FillDistinct(CMaterial& m) {
    m.m_strName = "Wall";
    // The top bit is set on purpose: the archive stores the word unsigned, while the text form
    // prints it signed, as -2147476987.
    m.m_nFlags = 0x80001A05;
    m.m_strTexture = "brick";
    m.m_crColor = 0x123456;
    m.m_dTileU = 2.5;
    m.m_dTileV = 0.75;
    m.m_rcArea = {10, 20, 30, 40};
    // One packed word, laid out as SetChecker builds it: count 2 from bit 16 up, second colour 3
    // in bits 8 to 15, first colour 4 in the low byte. In the text form it is the single decimal
    // 131844.
    m.m_nChecker = 0x00020304;
    m.m_bShade = 3;
    m.m_nMapping = 1;
    m.m_bShorten = 2;
}

// The archive's string form: a 16-bit length, low byte first, then the characters with no
// terminator. "Wall" takes 6 bytes.
std::string ShortText(const std::string& s) { return LE(uint16_t(s.size())) + s; }

// The record of FillDistinct after the name.
std::string RecordAfterName() {
    // The order differs from the text form. Here mapping 1, shorten 2 and shade 3 come before the
    // area, and the checker word and colour close the record; the text puts checker, shade,
    // mapping and shorten after the area.
    return LE(uint32_t(0x80001A05)) + ShortText("brick") + LE(std::bit_cast<uint64_t>(2.5)) +
           LE(std::bit_cast<uint64_t>(0.75)) + LE(int32_t(1)) + LE(int32_t(2)) +
           LE(int32_t(3)) + LE(int32_t(10)) + LE(int32_t(20)) + LE(int32_t(30)) +
           LE(int32_t(40)) + LE(uint32_t(0x00020304)) + LE(int32_t(0x123456));
}

// Compares field by field instead of through Equals, which tolerates small tile differences and
// ignores the names of single colours. The texture slot is left out because it belongs to the
// running manager and is in neither stored form.
void ExpectSameFields(const CMaterial& a, const CMaterial& b) {
    EXPECT_EQ(a.m_strName, b.m_strName);
    EXPECT_EQ(a.m_nFlags, b.m_nFlags);
    EXPECT_EQ(a.m_strTexture, b.m_strTexture);
    EXPECT_EQ(a.m_crColor, b.m_crColor);
    EXPECT_EQ(a.m_dTileU, b.m_dTileU);
    EXPECT_EQ(a.m_dTileV, b.m_dTileV);
    EXPECT_EQ(a.m_rcArea, b.m_rcArea);
    EXPECT_EQ(a.m_nChecker, b.m_nChecker);
    EXPECT_EQ(a.m_bShade, b.m_bShade);
    EXPECT_EQ(a.m_nMapping, b.m_nMapping);
    EXPECT_EQ(a.m_bShorten, b.m_bShorten);
}

TEST(Material, DefaultsOfANewMaterial) {
    CMaterial m;
    EXPECT_EQ(m.m_nFlags, 0x800001FFu);
    EXPECT_EQ(m.m_crColor, -1);
    EXPECT_EQ(m.m_dTileU, 1.0);
    EXPECT_EQ(m.m_dTileV, 1.0);
    EXPECT_FALSE(m.m_rcArea.IsSet());
    // INT_MIN in the right edge goes with an area that is not set, so 0 remains usable as a real
    // coordinate.
    EXPECT_EQ(m.m_rcArea.m_nRight, INT_MIN);
    EXPECT_EQ(m.m_nMapping, kMappingTiled);
    EXPECT_EQ(m.m_nTexture, -1);
    // Shadow is the first member, mapping the fourth and shorten the fifth; the text tests below
    // build their records in this order.
    EXPECT_EQ(CPaintRecord{}, (CPaintRecord{1, 0, 1, 0, 0, -1}));
}

// ---- archive form ----

TEST(MaterialArchive, GoldenBytesAndReadBack) {
    CMaterial m;
    FillDistinct(m);
    geometrytest::CArchiveFile file;
    std::string bytes = file.Written([&](platform::File& f) { EXPECT_EQ(m.Write(f), 1); });
    // Comparing with bytes put together by hand catches a field order that Write and Read both get
    // wrong in the same way, which a round trip alone would let through.
    EXPECT_EQ(bytes, ShortText("Wall") + RecordAfterName());

    CMaterial back;
    EXPECT_EQ(file.Read(bytes, [&](platform::File& f) { return back.Read(f); }), 1);
    ExpectSameFields(back, m);
}

TEST(MaterialArchive, NameLongerThan255IsStoredEmpty) {
    CMaterial m;
    FillDistinct(m);
    // A name that is too long does not fail the write: it is stored with length 0 and the rest of
    // the record follows unchanged. A texture name that is too long is treated differently and
    // refuses the whole record.
    m.m_strName.assign(300, 'n');
    geometrytest::CArchiveFile file;
    std::string bytes = file.Written([&](platform::File& f) { EXPECT_EQ(m.Write(f), 1); });
    EXPECT_EQ(bytes, LE(uint16_t(0)) + RecordAfterName());

    m.m_strName.assign(255, 'n');
    bytes = file.Written([&](platform::File& f) { EXPECT_EQ(m.Write(f), 1); });
    EXPECT_EQ(bytes, ShortText(m.m_strName) + RecordAfterName()) << "255 is still kept";

    CMaterial back;
    // Both strings start filled, so a reader that skipped the assignment for length 0 would leave
    // "old" behind.
    back.m_strName = "old";
    back.m_strTexture = "old";
    // The substr drops the 4 flag bytes, the 2 length bytes and the 5 letters of "brick", so the
    // tail starts at the first tile size. New flags and an empty texture name take their place.
    std::string empties = LE(uint16_t(0)) + LE(uint32_t(0x1FF)) + LE(uint16_t(0)) +
                          RecordAfterName().substr(4 + 2 + 5);
    EXPECT_EQ(file.Read(empties, [&](platform::File& f) { return back.Read(f); }), 1);
    EXPECT_EQ(back.m_strName, "") << "an empty stored name empties the string";
    EXPECT_EQ(back.m_strTexture, "");
}

// A damaged or cut record fails the read with the file's name in the report.
TEST(MaterialArchive, DamagedRecordsFailWithTheFileProblemReport) {
    std::string whole = ShortText("Wall") + RecordAfterName();
    struct Case {
        const char* what;
        std::string bytes;
        int cause;
    };
    // Cause 14 goes with records that end too early, cause 6 with a name length that is refused
    // although all its characters are present. 32000 still fits a signed 16-bit number and 40000
    // does not; both must be refused.
    for (const Case& c : std::initializer_list<Case>{
             {"cut in the colour", whole.substr(0, whole.size() - 1), 14},
             {"cut in the name", whole.substr(0, 4), 14},
             {"empty file", "", 14},
             {"name length 40000", LE(uint16_t(40000)) + std::string(40000, 'x') +
                                       RecordAfterName(), 6},
             {"name length 32000", LE(uint16_t(32000)) + std::string(32000, 'x') +
                                       RecordAfterName(), 6},
             {"texture length beyond the file",
              ShortText("Wall") + LE(uint32_t(0)) + LE(uint16_t(500)) + "brick", 14}}) {
        SCOPED_TRACE(c.what);
        toolkittest::CProblemDlgFake dialogs;
        geometrytest::CArchiveFile file;
        CMaterial back;
        // A preset name shows whether Read stores fields as it goes. In the first case only the
        // last colour byte is missing, so the object may be changed only after the whole record
        // has been read.
        back.m_strName = "kept";
        EXPECT_EQ(file.Read(c.bytes, [&](platform::File& f) { return back.Read(f); }), 0);
        EXPECT_EQ(back.m_strName, "kept");
        EXPECT_EQ(back.m_nFlags, kMaterialDefaultFlags) << "a failed read changes nothing";
        // The whole call list is compared, so a second report for the same failure would also fail
        // the test.
        EXPECT_EQ(dialogs.Calls(), std::vector<std::string>{"FileProblemDlg " +
                                                            std::to_string(c.cause) + " " +
                                                            file.Path()});
    }
}

// The reader refuses 32000 characters, so the writer does not produce them.
TEST(MaterialArchive, TextureNameTheReaderWouldRefuseIsNotWritten) {
    toolkittest::CProblemDlgFake dialogs;
    CMaterial m;
    // 32000 is the length the reader refused above. Write has to check it before its first byte
    // goes out, or the file would be left with half a record.
    m.m_strTexture.assign(32000, 't');
    geometrytest::CArchiveFile file;
    std::string bytes = file.Written([&](platform::File& f) { EXPECT_EQ(m.Write(f), 0); });
    EXPECT_EQ(bytes, "") << "nothing of the record is written";
    EXPECT_EQ(dialogs.Calls().size(), 1u);
}

// ---- text form ----

constexpr const char* kGoldenText =
    "7\\Wall\\-2147476987\\brick\\1193046\\2.5000\\0.7500\\10\\20\\30\\40\\131844\\3\\1\\2\\1\\0\\-1\\"
    "1";

TEST(MaterialText, GoldenTextAndParseBack) {
    CMaterial m;
    FillDistinct(m);
    CPaintRecord paint;
    // These three values differ from the paint defaults 1, 0 and 0, so each of the three fields
    // after the paint flag is seen to come from the record.
    paint.m_bShadow = 0;
    paint.m_nMapping = -1;
    paint.m_nFShorten = 1;
    char szBuf[512];
    EXPECT_EQ(m.ToText(szBuf, sizeof szBuf, 7, &paint), szBuf);
    EXPECT_STREQ(szBuf, kGoldenText);

    CMaterial back;
    std::unique_ptr<CPaintRecord> pPaint;
    int32_t nSection = 0;
    ASSERT_EQ(back.FromText(szBuf, pPaint, nSection), 1);
    ExpectSameFields(back, m);
    EXPECT_EQ(nSection, 7);
    ASSERT_TRUE(pPaint);
    // Only shadow, mapping and shorten travel in the text. The other members of the parsed record
    // have their default values 0, 1 and -1.
    EXPECT_EQ(*pPaint, (CPaintRecord{0, 0, 1, -1, 1, -1}));

    // An empty texture name is written as "." because the parser skips empty fields; a bare gap
    // would move each later field up by one. Without a paint record the last four fields are all
    // 0.
    m.m_strTexture.clear();
    m.ToText(szBuf, sizeof szBuf, 7, nullptr);
    EXPECT_STREQ(szBuf,
                 "7\\Wall\\-2147476987\\.\\1193046\\2.5000\\0.7500\\10\\20\\30\\40\\131844\\3\\1\\2\\0\\0\\0\\0");
}

TEST(MaterialText, CutToTheBufferSize) {
    CMaterial m;
    FillDistinct(m);
    char szBuf[8];
    memset(szBuf, 'z', sizeof szBuf);
    // The size counts the terminator: 6 leaves room for 5 characters, with the zero at index 5.
    // Index 6 lies outside the given size and must keep its 'z'.
    m.ToText(szBuf, 6, 7, nullptr);
    EXPECT_STREQ(szBuf, "7\\Wal");
    EXPECT_EQ(szBuf[6], 'z') << "nothing written beyond the given size";
}

// Peers parse the text in whatever locale they run: the point stays "." in both directions.
TEST(MaterialText, DecimalCommaLocaleChangesNothing) {
    locale_t comma = nullptr;
#if defined(__SANITIZE_ADDRESS__)
    // The C library keeps the search path of a locale loaded from LOCPATH for good.
    __lsan::ScopedDisabler keepLocale;
#endif
    // Locale names and installed locales differ between machines, so several are tried; newlocale
    // returns null for one it cannot load.
    for (const char* pszName : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "nl_NL.UTF-8"}) {
        comma = newlocale(LC_NUMERIC_MASK, pszName, nullptr);
        if (comma) break;
    }
    if (!comma) GTEST_SKIP() << "the machine has no locale with a decimal comma";
    // uselocale switches the calling thread only. The skip above leaves before this point, so it
    // has nothing to restore.
    locale_t previous = uselocale(comma);
    char szProbe[16];
    // Proves that the C library really prints a comma now; otherwise the checks below would pass
    // without testing anything.
    snprintf(szProbe, sizeof szProbe, "%.1f", 2.5);
    EXPECT_STREQ(szProbe, "2,5") << "the locale is in force";

    CMaterial m;
    FillDistinct(m);
    CPaintRecord paint{0, 0, 1, -1, 1, -1};
    char szBuf[512];
    m.ToText(szBuf, sizeof szBuf, 7, &paint);
    EXPECT_STREQ(szBuf, kGoldenText);
    CMaterial back;
    std::unique_ptr<CPaintRecord> pPaint;
    int32_t nSection = 0;
    // EXPECT and not ASSERT: a failure must not leave the function before the previous locale is
    // back in place.
    EXPECT_EQ(back.FromText(kGoldenText, pPaint, nSection), 1);
    EXPECT_EQ(back.m_dTileU, 2.5);
    EXPECT_EQ(back.m_dTileV, 0.75);

    // The order matters: a locale object must not be freed while it is still the thread's current
    // one.
    uselocale(previous);
    freelocale(comma);
}

TEST(MaterialText, AreaKeepsItsOrderThroughTheText) {
    CMaterial m;
    FillDistinct(m);
    // Four different values, one of them negative, so a swapped pair or a lost sign shows up.
    m.m_rcArea = {-5, 17, 123, 99};
    char szBuf[512];
    m.ToText(szBuf, sizeof szBuf, 1, nullptr);
    CMaterial back;
    std::unique_ptr<CPaintRecord> pPaint;
    int32_t nSection = 0;
    ASSERT_EQ(back.FromText(szBuf, pPaint, nSection), 1);
    EXPECT_EQ(back.m_rcArea, (CMaterialArea{-5, 17, 123, 99}));
    char szAgain[512];
    back.ToText(szAgain, sizeof szAgain, 1, nullptr);
    EXPECT_STREQ(szAgain, szBuf);
}

TEST(MaterialText, FromTextCases) {
    // Fifteen fields, the fewest that parse: section, name, flags, texture, colour, two tiles,
    // four area values, checker, shade, mapping and shorten. An optional paint flag and its three
    // values may follow.
    const std::string head = "7\\Wall\\5\\brick\\-1\\1.0000\\2.0000\\1\\2\\3\\4\\0\\1\\0\\1";
    struct Case {
        const char* what;
        std::string text;
        int answer;
        bool paint;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"ends after the shorten field", head, 1, false},
             {"ends before the shorten field", head.substr(0, head.size() - 2), 0, false},
             {"paint flag 0", head + "\\0", 1, false},
             {"paint flag other text", head + "\\yes\\1\\1\\1", 1, false},
             {"paint flag 1 with three fields", head + "\\1\\0\\-1\\1", 1, true},
             {"paint flag 1 with two fields", head + "\\1\\0\\-1", 0, false},
             {"paint flag 10 counts as 1", head + "\\10\\1\\1\\1", 1, true},
             {"empty text", "", 0, false}}) {
        SCOPED_TRACE(c.what);
        CMaterial m;
        // The pointer starts with a record in it, so a text without paint has to empty it. This
        // also holds for a refused text, although the section number then keeps its -9 and the
        // material stays as it was.
        std::unique_ptr<CPaintRecord> pPaint = std::make_unique<CPaintRecord>();
        int32_t nSection = -9;
        EXPECT_EQ(m.FromText(c.text, pPaint, nSection), c.answer);
        EXPECT_EQ(bool(pPaint), c.paint);
        EXPECT_EQ(nSection, c.answer ? 7 : -9);
        EXPECT_EQ(m.m_strName, c.answer ? "Wall" : "") << "a refused text changes nothing";
    }
    // The text in the first case ends after the shorten field: missing paint fields are "0".
    CMaterial m;
    std::unique_ptr<CPaintRecord> pPaint;
    int32_t nSection = 0;
    ASSERT_EQ(m.FromText(head, pPaint, nSection), 1);
    EXPECT_EQ(m.m_bShorten, 1);
}

TEST(MaterialText, FieldValues) {
    CMaterial m;
    std::unique_ptr<CPaintRecord> pPaint;
    int32_t nSection = 0;
    // A peer's "1.0" in an integer field reads as the C run-time reads it.
    ASSERT_EQ(m.FromText("3\\N\\1.0\\.\\255\\0.5\\ 1e1\\0\\0\\0\\0\\0\\0\\2\\0", pPaint, nSection),
              1);
    // Integer reading stops at the point, so "1.0" gives 1 and does not count as an error.
    EXPECT_EQ(m.m_nFlags, 1u);
    EXPECT_EQ(m.m_strTexture, "") << "\".\" means no texture";
    EXPECT_EQ(m.m_crColor, 255);
    EXPECT_EQ(m.m_dTileU, 0.5);
    // The field was " 1e1": the leading blank is skipped and the exponent is read.
    EXPECT_EQ(m.m_dTileV, 10.0);

    // Empty fields are skipped: an empty name moves every later field up by one.
    CMaterial shifted;
    // The text carries one extra field at the end, so fifteen filled ones remain after the empty
    // name is skipped and the parse still succeeds.
    ASSERT_EQ(shifted.FromText("3\\\\5\\brick\\-1\\1.0\\1.0\\1\\2\\3\\4\\0\\0\\2\\0\\0", pPaint,
                               nSection),
              1);
    EXPECT_EQ(shifted.m_strName, "5");
    EXPECT_EQ(shifted.m_nFlags, 0u) << "\"brick\" in the flags field";
    EXPECT_EQ(shifted.m_strTexture, "-1");

    // Numbers beyond their range give the limits, never undefined values.
    CMaterial big;
    ASSERT_EQ(big.FromText("99999999999\\N\\-99999999999\\t\\0\\1e999\\-1e-999\\0\\0\\0\\0\\0\\0\\0\\0",
                           pPaint, nSection),
              1);
    EXPECT_EQ(nSection, INT32_MAX);
    EXPECT_EQ(big.m_nFlags, uint32_t(INT32_MIN));
    EXPECT_TRUE(std::isinf(big.m_dTileU));
    // -1e-999 is too small for a double and ends as zero; the comparison also accepts a negative
    // zero.
    EXPECT_EQ(big.m_dTileV, 0.0);
}

// ---- comparison and set-up ----

TEST(Material, EqualsCases) {
    auto texture = [](CMaterial& m, const char* pszName, double dTile) {
        m.m_strTexture = pszName;
        m.m_crColor = -1;
        m.m_dTileU = m.m_dTileV = dTile;
    };
    // mode0 and mode1 are the expected answers of Equals with second argument 0 and 1. Mode 1
    // leaves tile sizes and area out of the comparison, so the rows that differ only there expect
    // 0, 1.
    struct Case {
        const char* what;
        std::function<void(CMaterial&, CMaterial&)> setUp;
        int mode0;
        int mode1;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"texture names differing in case",
              [&](CMaterial& a, CMaterial& b) {
                  texture(a, "Brick", 1.0);
                  texture(b, "bRICK", 1.0);
              },
              1, 1},
             {"tiles 1.0 and 1.0005",
              [&](CMaterial& a, CMaterial& b) {
                  texture(a, "brick", 1.0);
                  texture(b, "brick", 1.0005);
              },
              1, 1},
             {"tiles 1.0 and 1.002",
              [&](CMaterial& a, CMaterial& b) {
                  texture(a, "brick", 1.0);
                  texture(b, "brick", 1.002);
              },
              0, 1},
             {"different texture names",
              [&](CMaterial& a, CMaterial& b) {
                  texture(a, "brick", 1.0);
                  texture(b, "stone", 1.0);
              },
              0, 0},
             {"one area set",
              [&](CMaterial& a, CMaterial& b) {
                  texture(a, "brick", 1.0);
                  texture(b, "brick", 1.0);
                  b.m_rcArea = {0, 0, 10, 10};
              },
              0, 1},
             {"texture against colour",
              [&](CMaterial& a, CMaterial& b) {
                  texture(a, "brick", 1.0);
                  b.SetRGB(0x102030);
                  // SetRGB clears the flags while the textured material still has the defaults.
                  // Copying them makes texture against colour the difference under test, not the
                  // flags.
                  b.m_nFlags = a.m_nFlags;
              },
              0, 0},
             {"single colours with different names",
              [](CMaterial& a, CMaterial& b) {
                  a.SetRGB(0x102030);
                  b.SetRGB(0x102030);
                  b.m_strName = "other";
              },
              1, 1},
             {"different single colours",
              [](CMaterial& a, CMaterial& b) {
                  a.SetRGB(0x102030);
                  b.SetRGB(0x102031);
              },
              0, 0},
             {"same checker",
              [](CMaterial& a, CMaterial& b) {
                  a.SetChecker(2, 0, 0, 0, 3, 4);
                  // The first checker falls back to tiles of 64 and this one has 9, yet they are
                  // equal in mode 0 too: for checkers the count and the two colours decide.
                  b.SetChecker(2, 2, 9, 9, 3, 4);
              },
              1, 1},
             {"checker count differs",
              [](CMaterial& a, CMaterial& b) {
                  a.SetChecker(2, 0, 0, 0, 3, 4);
                  b.SetChecker(3, 0, 0, 0, 3, 4);
              },
              0, 0},
             {"checker first colour differs",
              [](CMaterial& a, CMaterial& b) {
                  a.SetChecker(2, 0, 0, 0, 3, 4);
                  b.SetChecker(2, 0, 0, 0, 5, 4);
              },
              0, 0},
             {"checker second colour differs",
              [](CMaterial& a, CMaterial& b) {
                  a.SetChecker(2, 0, 0, 0, 3, 4);
                  b.SetChecker(2, 0, 0, 0, 3, 5);
              },
              0, 0},
             {"different flags",
              [](CMaterial& a, CMaterial& b) {
                  a.SetRGB(0x102030);
                  b.SetRGB(0x102030);
                  // The colour stays the same, so this row shows that differing flags alone make
                  // two materials unequal in both modes.
                  b.m_nFlags = 1;
              },
              0, 0}}) {
        SCOPED_TRACE(c.what);
        CMaterial a, b;
        c.setUp(a, b);
        EXPECT_EQ(a.Equals(b, 0), c.mode0);
        EXPECT_EQ(a.Equals(b, 1), c.mode1);
    }
}

TEST(Material, PlainSetUps) {
    CMaterial m;
    FillDistinct(m);
    m.SetRGB(0x302010);
    // Red is the low byte: 0x302010 splits into 0x10 = 16, 0x20 = 32 and 0x30 = 48.
    EXPECT_EQ(m.m_strName, "RGB 16, 32, 48");
    EXPECT_EQ(m.m_nFlags, 0u);
    EXPECT_EQ(m.m_strTexture, "");
    EXPECT_EQ(m.m_crColor, 0x302010);
    EXPECT_EQ(m.m_dTileU, 0.0);
    EXPECT_FALSE(m.m_rcArea.IsSet());

    // Valid indices run from 0 to 255; 256 and -1 are the nearest values outside on either side.
    EXPECT_EQ(m.SetPaletteIndex(256), 0);
    EXPECT_EQ(m.SetPaletteIndex(-1), 0);
    EXPECT_EQ(m.m_strName, "RGB 16, 32, 48") << "a refused index changes nothing";
    EXPECT_EQ(m.SetPaletteIndex(11), 1);
    EXPECT_EQ(m.m_strName, "PALETTEINDEX(11)");
    EXPECT_EQ(m.m_crColor, 0xA5CAFF) << "entry 11 is red FF, green CA, blue A5";

    FillDistinct(m);
    // The arguments are the count, how many tile sizes are given, the two sizes and the two
    // colours. Count 0x10002 keeps its low 16 bits, 2, and the word becomes 2 << 16 | 8 << 8 | 7 =
    // 0x00020807.
    EXPECT_EQ(m.SetChecker(0x10002, 1, 5.0, 6.0, 7, 8), 1);
    EXPECT_EQ(m.m_strName, "CHECKER(2,7,8)") << "the count as a 16-bit value";
    EXPECT_EQ(m.m_nChecker, 0x00020807u) << "the count's upper bits leave the word";
    EXPECT_EQ(m.m_dTileU, 64.0) << "one given tile counts as none";
    EXPECT_EQ(m.m_dTileV, 64.0);
    EXPECT_EQ(m.m_rcArea, (CMaterialArea{10, 20, 30, 40})) << "the area stays";
    EXPECT_EQ(m.m_crColor, -1);
    m.SetChecker(2, 2, 5.0, 6.0, 7, 8);
    EXPECT_EQ(m.m_dTileU, 5.0);
    EXPECT_EQ(m.m_dTileV, 6.0);
}

TEST(Material, ResolvePaletteColor) {
    struct Case {
        int32_t in;
        int32_t out;
    };
    // Values from 0 to 255 are taken as palette indices and replaced by the entry's colour. -1, no
    // colour, and 256, the first value past the palette, stay as they are.
    for (auto [in, out] : std::initializer_list<Case>{
             {-1, -1}, {5, 0x800080}, {11, 0xA5CAFF}, {0, 0}, {255, 0xFFFFFF}, {256, 256}}) {
        SCOPED_TRACE(in);
        CMaterial m;
        m.m_crColor = in;
        m.ResolvePaletteColor();
        EXPECT_EQ(m.m_crColor, out);
    }
}

// ---- texture slots and polygons ----

class MaterialSlots : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SymbolsInit()); }
    // The describers are dropped while the atom table still exists, also when a test stopped
    // before its own MaterialExit.
    void TearDown() override {
        ClearPtrDescribers();
        SymbolsExit();
    }
    // As a fixture member the fake manager outlives the materials local to a test body, so their
    // destructors can still give references back to it.
    sysfunctest::CTexManHooksFake m_tex;
    geometrytest::CSceneFake m_scene;
};

TEST_F(MaterialSlots, TextureSetUpsNameTheAtom) {
    CMaterial m;
    FillDistinct(m);
    // Atom 0 names nothing: the call is refused before any field is touched, so the name is still
    // "Wall".
    EXPECT_EQ(m.SetTexture(0, 1, 1, 2.0, 3.0), 0);
    EXPECT_EQ(m.m_strName, "Wall");
    uint32_t nAtom = Symbols.Add("Marble");
    ASSERT_NE(nAtom, 0u);
    // After the atom come shorten, shade and the two tile sizes. The values 1 and 0 differ so that
    // a swap of the first two would show.
    EXPECT_EQ(m.SetTexture(nAtom, 1, 0, 2.0, 3.0), 1);
    EXPECT_EQ(m.m_strName, "Marble");
    EXPECT_EQ(m.m_strTexture, "Marble");
    EXPECT_EQ(m.m_nFlags, 0u);
    EXPECT_EQ(m.m_crColor, -1);
    EXPECT_EQ(m.m_bShorten, 1);
    EXPECT_EQ(m.m_bShade, 0);
    EXPECT_EQ(m.m_nMapping, kMappingTiled);
    EXPECT_FALSE(m.m_rcArea.IsSet());
    EXPECT_EQ(m.SetTextureStretch(nAtom, 0, 1, 4.0, 5.0), 1);
    EXPECT_EQ(m.m_nMapping, kMappingStretched);
    EXPECT_EQ(m.m_dTileV, 5.0);
}

TEST_F(MaterialSlots, DescriberNamesTheMaterial) {
    MaterialInit();
    auto pMaterial = std::make_shared<CMaterial>();
    pMaterial->m_strName = "Gold";
    CPoly value = NewPointer(kAtomMaterial, pMaterial);
    EXPECT_STREQ(value.AsText(), "Material 'Gold'");
    // A null pointer of this type has no material to take a name from, so the text is the bare
    // type name.
    EXPECT_STREQ(CPoly::Pointer(0, kAtomMaterial).AsText(), "Material");
    // The handle made by NewPointer is given back here, so the shared table does not keep this
    // test's entry.
    platform::HandleTable().Free(value.PtrValue());
    MaterialExit();
}

TEST_F(MaterialSlots, ReferencesMoveWithTheSlot) {
    int32_t nA = m_tex.AddSlot("a", 8, 8, 16);
    int32_t nB = m_tex.AddSlot("b", 8, 8, 16);
    {
        CMaterial m;
        m.SetTextureHandle(nA);
        EXPECT_EQ(m_tex.RefCount(nA), 1);
        m.SetTextureHandle(nB);
        EXPECT_EQ(m_tex.RefCount(nA), 0) << "the old slot's reference is given back";
        EXPECT_EQ(m_tex.RefCount(nB), 1);

        CMaterial copy;
        // Assign copies the slot number without counting it. Since copy is destroyed before m, its
        // destructor would otherwise give back the one reference that m holds; hence the field is
        // set to -1 below.
        copy.Assign(m);
        EXPECT_EQ(copy.m_nTexture, nB);
        EXPECT_EQ(m_tex.RefCount(nB), 1) << "a copy takes no reference";
        copy.m_nTexture = -1;  // the copy only borrowed it
    }
    EXPECT_EQ(m_tex.RefCount(nB), 0) << "the destructor gives its reference back";

    // A slot the manager has unloaded is not given back.
    CMaterial m;
    m.SetTextureHandle(nA);
    m_tex.Unload(nA);
    // The count stays at 1 after this, because a slot that is no longer loaded must not be
    // released through the manager.
    m.SetTextureHandle(-1);
    EXPECT_EQ(m_tex.RefCount(nA), 1);
}

TEST_F(MaterialSlots, LoadTextureThroughThePluginOrTheManager) {
    int32_t nBrick = m_tex.AddSlot("brick", 8, 8, 16);
    CMaterial m;
    m.m_strTexture = "brick";
    EXPECT_EQ(m.LoadTexture(), 1);
    EXPECT_EQ(m.m_nTexture, nBrick);
    // The second call finds a slot already held and returns 1 without asking the manager, so the
    // log shows a single access and the count stays 1.
    EXPECT_EQ(m.LoadTexture(), 1);
    EXPECT_EQ(m_tex.TakeCalls(), std::vector<std::string>{"AccessTex16 brick"})
        << "a held slot is kept";
    EXPECT_EQ(m_tex.RefCount(nBrick), 1);

    // With a renderer bound the texture comes through the plugin call, without one through the
    // manager. Both lead to the same slot here, so m and plugin hold one reference each.
    m_scene.m_bRendererBound = true;
    CMaterial plugin;
    plugin.m_strTexture = "brick";
    plugin.LoadTexture();
    EXPECT_EQ(m_tex.TakeCalls(), std::vector<std::string>{"LoadPluginTex brick"});
    EXPECT_EQ(m_tex.RefCount(nBrick), 2);

    int32_t nTinted = m_tex.AddSlot("brick", 8, 8, 16);
    // Unlike LoadTexture, LoadTextureEx asks again even when a slot is held. The plugin material
    // gives up its reference to the first slot, which leaves the one of m.
    plugin.LoadTextureEx(3);
    m_scene.m_bRendererBound = false;
    plugin.LoadTextureEx(4);
    EXPECT_EQ(m_tex.TakeCalls(), (std::vector<std::string>{"LoadPluginTexVariant brick 3",
                                                           "AccessTintedTex brick 4"}));
    EXPECT_EQ(m_tex.RefCount(nBrick), 1);
    EXPECT_EQ(m_tex.RefCount(nTinted), 1) << "the variant replaces the held slot";

    CMaterial none;
    none.LoadTexture();
    none.LoadTextureEx(1);
    EXPECT_TRUE(m_tex.TakeCalls().empty()) << "no texture name, no slot";
}

// Stands in for a room: the answer 17 cannot be confused with the full brightness of 31, and the
// point count is kept to show what was passed.
class CFixedBrightness : public CBrightnessSource {
public:
    int32_t CalcBrightness(int32_t nPoints, const CVector*) override {
        m_nPoints = nPoints;
        return 17;
    }
    int32_t m_nPoints = 0;
};

TEST_F(MaterialSlots, EmitPolygon) {
    const CVector quad[4] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    CFixedBrightness room;
    int32_t nSlot = m_tex.AddSlot("brick", 8, 8, 16);

    CMaterial m;
    m.m_strTexture = "brick";
    m.m_bShade = 1;
    m.m_bShorten = 1;
    m.m_nFlags = 0x1FF | 2u << kMaterialReflectionShift;
    m.LoadTexture();

    const CVector far[3] = {{0, 0, 0}, {95001, 0, 0}, {0, 1, 0}};
    // One vertex at 95001 is enough to refuse the polygon. Nothing is added, so the next call
    // still gets number 0.
    EXPECT_EQ(m.EmitPolygon(3, far, nullptr, &room, 0), -1);
    EXPECT_EQ(m.EmitPolygon(4, quad, uv, &room, 1), 0);
    EXPECT_EQ(m.EmitPolygon(3, quad, uv, nullptr, 0), 1);
    const std::vector<CSceneEntry>& fore = m_scene.Buffer(ESceneBuffer::Fore);
    ASSERT_EQ(fore.size(), 2u);
    // This refers into the scene's vector, which may move its elements when the third polygon is
    // added, so its checks have to come before that call.
    const CScenePolygon& shaded = fore[0].m_poly;
    EXPECT_EQ(shaded.m_nVertices, 4);
    // FShorten comes from the material's own field, Transp from the last argument of EmitPolygon:
    // 1 for this polygon, 0 for the next one.
    EXPECT_EQ(shaded.m_nFlags, kPolyTextured | kPolyFShorten | kPolyTransp);
    EXPECT_EQ(shaded.m_nTexOrColor, nSlot);
    EXPECT_TRUE(shaded.m_bHasUV);
    EXPECT_EQ(shaded.m_uv[2][0], 1.0f);
    EXPECT_EQ(shaded.m_uv[3][1], 1.0f);
    EXPECT_EQ(shaded.m_nBrightness, 17);
    EXPECT_EQ(room.m_nPoints, 4);
    EXPECT_EQ(shaded.m_nOpacity, 100);
    EXPECT_EQ(shaded.m_nReflection, 2);
    EXPECT_EQ(fore[1].m_poly.m_nBrightness, 31) << "no room, full brightness";
    EXPECT_EQ(fore[1].m_poly.m_nFlags, kPolyTextured | kPolyFShorten);

    // The texture name gone: the slot is given back and the colour drawn.
    m.m_strTexture.clear();
    // EmitPolygon passes the colour on as it is. ResolvePaletteColor would take the same value as
    // index 255 and turn it into white.
    m.m_crColor = 0x0000FF;
    EXPECT_EQ(m.EmitPolygon(3, quad, uv, &room, 1), 2);
    EXPECT_EQ(m.m_nTexture, -1);
    EXPECT_EQ(m_tex.RefCount(nSlot), 0);
    const CScenePolygon& plain = fore[2].m_poly;
    EXPECT_EQ(plain.m_nFlags, 0u) << "no FSHORTEN, TRANSP or texture";
    EXPECT_EQ(plain.m_nTexOrColor, 0x0000FF);
    EXPECT_FALSE(plain.m_bHasUV);
    // A room is given and shading is still on, but without a texture the polygon gets full
    // brightness. The reflection from the flags word is kept.
    EXPECT_EQ(plain.m_nBrightness, 31);
    EXPECT_EQ(plain.m_nReflection, 2);
}

TEST_F(MaterialSlots, ReleasePaintTexture) {
    int32_t nSlot = m_tex.AddSlot("p", 8, 8, 16);
    CPaintRecord paint;
    // A fresh record holds no slot, so releasing it must do nothing.
    ReleasePaintTexture(paint);
    // Writing m_nTexture directly takes no reference, so one is added by hand for the release to
    // give back. Release then sets the field to -1, which is what makes a repeated call harmless.
    ScenePort()->AddTexRef(nSlot);
    paint.m_nTexture = nSlot;
    ReleasePaintTexture(paint);
    EXPECT_EQ(m_tex.RefCount(nSlot), 0);
    EXPECT_EQ(paint.m_nTexture, -1);
    ReleasePaintTexture(paint);  // a second release gives nothing back
}

}  // namespace
