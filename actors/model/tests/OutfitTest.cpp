// Part looks, the outfit and graphics descriptor items, and the outfit compiler over a real
// source store and template cache, storing into a temporary agency folder.
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/OutfitCompiler.h"
#include "actors/model/PartLook.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/tests/ActorStoreFixture.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/files/File.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Compiler.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/tests/SimOpsFixture.h"
#include "testsupport/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, so a missing item shows up as a mismatch in
// the comparison.
Bytes OutfitReadAll(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& strPath, const Bytes& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a test loads it. Earlier content is replaced.
    std::ofstream(strPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Overwrites four bytes in place, low byte first. The vector does not grow, so nAt + 4 must lie
// within it.
void PutU32(Bytes& bytes, size_t nAt, uint32_t n) {
    for (int i = 0; i < 4; ++i) bytes[nAt + size_t(i)] = uint8_t(n >> (8 * i));
}

// The terminator is not copied; the field ends properly because the buffer was filled with zeros
// before.
void PutText(Bytes& bytes, size_t nAt, const char* psz) {
    std::memcpy(bytes.data() + nAt, psz, std::strlen(psz));
}

// The bytes of a look with the initial values and the given surface and first texture.
Bytes LookBytes(const char* pszSurface, const char* pszTexture) {
    // The zero fill also supplies the empty textures, the black colour and the terminators of the
    // two texts.
    Bytes bytes(kPartLookSize, 0);
    PutText(bytes, 0, pszSurface);
    PutText(bytes, 130, pszTexture);
    // These five fields start at 1: the three scales, m_nOne and the flags. The light at 648
    // starts at -1, hence the four 0xff bytes.
    for (size_t nAt : {616, 620, 624, 628, 644}) PutU32(bytes, nAt, 1);
    PutU32(bytes, 648, 0xffffffffu);
    return bytes;
}

// Compares the stored file byte for byte before loading it back. A load alone would also succeed
// if writer and reader had changed their layout together, and then items already on disk would no
// longer be readable.
TEST(PartLookItems, InitialValuesAndGoldenOutfitItem) {
    PartLook look;
    EXPECT_EQ(look.Surface(), "");
    EXPECT_EQ(look.Texture(5), "");
    EXPECT_EQ(look.m_nScaleX + look.m_nScaleY + look.m_nScaleZ + look.m_nOne, 4);
    EXPECT_EQ(look.Colour(), 0u);
    EXPECT_EQ(look.m_nFlags, 1);
    EXPECT_EQ(look.m_nLight, -1);

    COutfitItem item;
    item.m_looks.resize(2);
    item.m_looks[0].SetSurface("cube");
    item.m_looks[0].SetTexture(0, "wood.bmp");
    item.m_looks[1].SetSurface("ball");
    item.m_strPicture = "Pic";
    testsupport::CTempFolder tmp("looks");
    std::string strPath = (tmp.Path() / "Dummy@Red.OUT").string();
    ASSERT_EQ(StoreOutfitItem(strPath, item), 1);

    // The layout is the number of looks, the looks in part order, then picture and comment, each
    // as a length followed by its characters without a terminator.
    Bytes expect{2, 0, 0, 0};
    for (const Bytes& look : {LookBytes("cube", "wood.bmp"), LookBytes("ball", "")})
        expect.insert(expect.end(), look.begin(), look.end());
    for (uint8_t b : Bytes{3, 0, 0, 0, 'P', 'i', 'c', 0, 0, 0, 0}) expect.push_back(b);  // no comment bytes
    EXPECT_EQ(OutfitReadAll(strPath), expect);

    COutfitItem back;
    ASSERT_EQ(LoadOutfitItem(strPath, back), 1);
    ASSERT_EQ(back.m_looks.size(), 2u);
    EXPECT_EQ(back.m_looks[0].Texture(0), "wood.bmp");
    EXPECT_EQ(back.m_looks[1].Surface(), "ball");
    EXPECT_EQ(back.m_strPicture, "Pic");
    EXPECT_EQ(back.m_strComment, "");
}

TEST(PartLookItems, ForeignItemsAreCheckedBeforeTheyAreTrusted) {
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;  // the file problem reports
    testsupport::CTempFolder tmp("looks");
    std::string strPath = (tmp.Path() / "x.OUT").string();

    // Texts without a terminator end inside their field.
    Bytes look(kPartLookSize, 'A');
    // Not one byte of this look is zero, so the reader has to stop at the field sizes: 64
    // characters for the surface and 80 for a texture.
    WriteAll(strPath, look);
    PartLook read;
    ASSERT_EQ(LoadGraphDescItem(strPath, read), 1);
    EXPECT_EQ(read.Surface(), std::string(64, 'A'));
    EXPECT_EQ(read.Texture(5), std::string(80, 'A'));

    struct Case { const char* name; Bytes bytes; int expect; };
    // A count of 1 and one blank look, but neither of the two text lengths that must follow. The
    // next two inputs extend it.
    Bytes one{1, 0, 0, 0};
    one.insert(one.end(), kPartLookSize, 0);
    Bytes oneWithTexts = one;
    for (uint8_t b : Bytes{0, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'}) oneWithTexts.push_back(b);
    // The comment claims 0x7fffffff bytes and one is there, so the length has to be compared with
    // what is left in the file.
    Bytes longComment = one;
    for (uint8_t b : Bytes{0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 'h'}) longComment.push_back(b);
    for (const Case& c : {Case{"a count no file can hold", {0xff, 0xff, 0xff, 0xff}, 0},
                          Case{"one look too few", Bytes{2, 0, 0, 0}, 0},
                          Case{"texts cut off", one, 0},
                          Case{"a comment longer than the file", longComment, 0},
                          Case{"whole", oneWithTexts, 1}}) {
        SCOPED_TRACE(c.name);
        WriteAll(strPath, c.bytes);
        COutfitItem item;
        // A marker that a failed load must leave in place; just the whole item replaces it with
        // "hi".
        item.m_strComment = "kept";
        EXPECT_EQ(LoadOutfitItem(strPath, item), c.expect);
        EXPECT_EQ(item.m_strComment, c.expect ? "hi" : "kept");
    }
}

class OutfitCompiler : public actorstest::CActorStoreTest {
protected:
    // Writes the text as a description file and returns the compiler's result: 1 when it went
    // through, even if it reported something on the way, and 0 when it stopped.
    int Compile(const std::string& strText) {
        return CreateOutfit(m_tmp.Write("OUTFIT.TXT", strText).string());
    }
    // Outfits are stored as type 9 under template@outfit, graphics descriptors as type 0. A failed
    // load is recorded as a test failure and leaves the returned item without looks, so check the
    // size before indexing.
    COutfitItem Stored(const char* pszOutfit) {
        COutfitItem item;
        EXPECT_EQ(LoadOutfitItem(m_agency.ItemPath(0, std::string("Dummy@") + pszOutfit, 9), item), 1);
        return item;
    }
};

// Dummy needs both Head and Neck, so the cases append this line to complete an outfit whose
// interesting entry is the head.
constexpr const char* kNeck = "Neck: ball, RGB 1 2 3\n";

TEST_F(OutfitCompiler, EntriesHeadersAndTheirMessages) {
    struct Case {
        const char* name;
        std::string text;
        int expect;
        std::vector<std::string> boxes;
    };
    const std::string kBox = "Outfit Compiler|";
    for (const Case& c : std::initializer_list<Case>{
             {"CLASS works as TEMPLATE", std::string("class dummy outfit Red\nHead: cube, RGB 9 9 9\n") + kNeck, 1, {}},
             {"a colour entry", std::string("TEMPLATE Dummy\nOUTFIT Red . out\n"
                                            "Head : cube , RGB ( 255 , 0 , 0 ) NC\n") + kNeck, 1, {}},
             {"a texture without the colon",
              std::string("TEMPLATE Dummy OUTFIT Red TEXT \"two words\" PIC Portrait LIGHT 7x\n"
                          "Head cube wood . bmp T\n") + kNeck,
              1, {kBox + "Line 2:\nmissing ':' after subpart name (cube)"}},
             {"a comment inside an entry",
              std::string("TEMPLATE Dummy OUTFIT Red\nHead: cube, // old: RGB 1 1 1\n wood NC, T\n") + kNeck,
              1, {}},
             {"no template", "OUTFIT Red", 0, {kBox + "Line 1:\nMissing TEMPLATE (OUTFIT)"}},
             {"an unknown template", "TEMPLATE Nobody", 0, {kBox + "Line 1:\nUnknown TEMPLATE (Nobody)"}},
             {"a missing part", "TEMPLATE Dummy\nOUTFIT Red\nHead: cube, wood\n", 0,
              {kBox + "Line 4:\nMissing subparts (Red)"}},
             {"a part twice", std::string("TEMPLATE Dummy\nOUTFIT Red\n") + kNeck + kNeck, 0,
              {kBox + "Line 5:\nMissing subparts (Red)"}},
             {"an unknown part", "TEMPLATE Dummy\nOUTFIT Red\nTail: cube, wood\n", 0,
              {kBox + "Line 3:\nUnknown subpart 'Tail'"}},
             {"a bad outfit name", "TEMPLATE Dummy OUTFIT ;", 0, {kBox + "Line 1:\nbad outfit name (;)"}},
             {"a bad surface", "TEMPLATE Dummy OUTFIT Red Head: ;", 0, {kBox + "Line 1:\nBad surface (;)"}},
             {"a bad look", "TEMPLATE Dummy OUTFIT Red Head: cube ;", 0,
              {kBox + "Line 1:\nBad texture / color (;)"}},
             {"an open string", "TEMPLATE Dummy OUTFIT Red TEXT \"open\n", 0,
              {kBox + "Line 1:\nMissing '\"'", kBox + "Line 2:\nMissing subparts (Red)"}},
             {"no outfit at all", "TEMPLATE Dummy // nothing yet\n", 1, {}},
         }) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        // Outfits of the case before would otherwise be counted below.
        std::filesystem::remove_all(m_agency.Folder(0, 9));
        EXPECT_EQ(Compile(c.text), c.expect);
        EXPECT_EQ(m_boxes, c.boxes);
        // One file is expected when the compile succeeded and the text names Red. The case without
        // an outfit succeeds too, but stores nothing.
        EXPECT_EQ(m_agency.Files(0, 9).size(), size_t(c.expect && c.text.find("Red") != std::string::npos));
    }
}

TEST_F(OutfitCompiler, LooksAsStored) {
    ASSERT_EQ(Compile(std::string("TEMPLATE Dummy\nOUTFIT Red . out TEXT \"two words\" LIGHT 7x\n"
                                  "Head : cube , RGB ( 255 , 0 , 0 ) NC\n") + kNeck),
              1);
    COutfitItem red = Stored("Red");
    ASSERT_EQ(red.m_looks.size(), 2u);
    const PartLook& head = red.m_looks[0];
    EXPECT_EQ(head.Surface(), "cube");
    // Red is the low byte, so RGB ( 255 , 0 , 0 ) is 0x0000ff and the neck's 1 2 3 is 0x030201.
    EXPECT_EQ(head.Colour(), 0x0000ffu);
    EXPECT_EQ(head.Texture(0), "");
    // NC takes away bit 0, which a new look has set.
    EXPECT_EQ(head.m_nFlags, 0);
    // "7x" counts as 7: the digits in front are used and the rest is ignored.
    EXPECT_EQ(head.m_nLight, 7);
    EXPECT_EQ(red.m_looks[1].Colour(), 0x030201u);
    // The quotation marks belong to the stored comment.
    EXPECT_EQ(red.m_strComment, "\"two words\"");

    ASSERT_EQ(Compile(std::string("TEMPLATE Dummy OUTFIT Blue PIC Portrait\n"
                                  "Head cube wood . bmp T\n") + kNeck),
              1);
    COutfitItem blue = Stored("Blue");
    EXPECT_EQ(blue.m_looks[0].Surface(), "cube");
    // The spaces around the dot are not part of the name; the pieces are joined again.
    EXPECT_EQ(blue.m_looks[0].Texture(0), "wood.bmp");
    // T adds bit 1 to the initial 1, which gives 3.
    EXPECT_EQ(blue.m_looks[0].m_nFlags, 3);
    EXPECT_EQ(blue.m_looks[0].m_nLight, -1);
    EXPECT_EQ(blue.m_strPicture, "Portrait");
    // Only DEFAULT writes the parts' graphics descriptors.
    EXPECT_TRUE(m_agency.Files(0, 0).empty());
}

// Bad lacks its neck, so the run returns 0. Std was complete before that and had already been
// stored, and it stays: a failed run is not rolled back.
TEST_F(OutfitCompiler, DefaultWritesDescriptorsAndAFailureKeepsEarlierOutfits) {
    EXPECT_EQ(Compile(std::string("TEMPLATE Dummy\nOUTFIT Std DEFAULT\nHead: cube, wood\n") + kNeck +
                      "OUTFIT Bad\nHead: cube, wood\n"),
              0);
    EXPECT_EQ(m_agency.Files(0, 9), std::vector<std::string>{"Dummy@Std.OUT"});
    // DEFAULT adds one descriptor per part, under upper case names, while the outfit keeps the
    // spelling of the description file.
    EXPECT_EQ(m_agency.Files(0, 0), (std::vector<std::string>{"DUMMY@HEAD.GRD", "DUMMY@NECK.GRD"}));
    PartLook neck;
    ASSERT_EQ(LoadGraphDescItem(m_agency.ItemPath(0, "DUMMY@NECK", 0), neck), 1);
    EXPECT_EQ(neck.Surface(), "ball");
    EXPECT_EQ(neck.Colour(), 0x030201u);
}

TEST_F(OutfitCompiler, StoreFailuresAndFileLimits) {
    // From here on storing an outfit fails for the rest of this test.
    m_agency.m_spaces.Set(&basetest::CSpacesPortFake::m_fnStoreOutfit,
                          [](const std::string&, const std::string&, const COutfitItem&) { return 0; });
    EXPECT_EQ(Compile(std::string("TEMPLATE Dummy OUTFIT Red Head: cube, wood\n") + kNeck), 0);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Outfit Compiler|Line 3:\nStoreOutfit failed (Red)"});
    m_boxes.clear();

    // Missing and empty files give 0 without a message.
    EXPECT_EQ(CreateOutfit((m_tmp.Path() / "none.txt").string()), 0);
    EXPECT_EQ(Compile(""), 0);
    EXPECT_TRUE(m_boxes.empty());

    // The comment pads the file to exactly the limit. The text has no outfit, so the failing store
    // set above is not reached and the result can be 1.
    std::string strText = "TEMPLATE Dummy //";
    strText.resize(kOutfitFileMax, 'x');
    EXPECT_EQ(Compile(strText), 1);
    EXPECT_TRUE(m_boxes.empty());
    // One byte over the limit is refused before any parsing, so the message has no line number.
    strText += 'x';
    EXPECT_EQ(Compile(strText), 0);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Outfit Compiler|Outfit Description File too large!"});
}

}  // namespace
