/*
 * Takes CModel from its defaults through building, texture flags and freeing to its archive, with
 * fakes for the chunks, the texture manager and the problem dialog. The slots link the tests:
 * shape and face number pick a slot, its code decides between a plain value and a texture, and the
 * resulting look reaches the chunk fake as a recorded call. Golden gives the byte layout shared by
 * the tests of writing, reading and damaged files. Names are atoms of the global table Symbols,
 * which the fixture sets up before each test and takes down afterwards.
 */
#include "geometry/Model.h"

#include <gtest/gtest.h>

#include "base/errors/AppException.h"
#include "geometry/testing/ArchiveFile.h"
#include "geometry/testing/ChunkFake.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using geometrytest::LE;
using Calls = std::vector<std::string>;

class ModelTest : public ::testing::Test {
protected:
    // EXPECT and not ASSERT, since the fatal macros of GoogleTest return from the function and do
    // not compile in a constructor.
    ModelTest() { EXPECT_TRUE(SymbolsInit()); }
    ~ModelTest() override {
        // The default models carry atoms as names, so they go before the symbol table. The fakes
        // are members and are destroyed only after this body, so they are still there while the
        // models are deleted.
        DeleteDefaultModels();
        SymbolsExit();
    }

    // The archive of a model with shape 10, counts 1 2 3, sizes 40 50 60, codes 0 1 -1 -2 -3
    // -4, values 10 ... 15 and the texture names "wood", none, "#" (an atom without text),
    // none, an 80-character text and none.
    static std::string Golden(const std::string& strLong) {
        // Seven numbers here and two groups of six below make 19 * 4 = 76 bytes before the first
        // text; the test of damaged lengths cuts there.
        std::string bytes = LE<int32_t>(10) + LE<int32_t>(1) + LE<int32_t>(2) + LE<int32_t>(3) +
                            LE<int32_t>(40) + LE<int32_t>(50) + LE<int32_t>(60);
        for (int32_t n : {0, 1, -1, -2, -3, -4}) bytes += LE<int32_t>(n);
        for (int32_t n : {10, 11, 12, 13, 14, 15}) bytes += LE<int32_t>(n);
        // Each text is its length and then its bytes, without a terminator; a slot without a name
        // is just the length 0. The model's own name is not in the archive.
        bytes += LE<int32_t>(4) + "wood" + LE<int32_t>(0) + LE<int32_t>(1) + "#" +
                 LE<int32_t>(0) + LE<int32_t>(80) + strLong + LE<int32_t>(0);
        return bytes;
    }

    // The fakes are made anew for each test, so recorded calls and reference counts start empty.
    geometrytest::CArchiveFile m_file;
    toolkittest::CProblemDlgFake m_problems;
    geometrytest::CChunkFake m_chunks;
    sysfunctest::CTexManHooksFake m_textures;
};

TEST_F(ModelTest, ANewModelIsAWhiteBoxOfThirty) {
    CModel model;
    EXPECT_EQ(model.m_nShape, 3);
    EXPECT_EQ(model.m_nWidth, 30);
    EXPECT_EQ(model.m_nDepth, 30);
    for (int i = 0; i < kModelSlots; ++i) {
        EXPECT_EQ(model.m_aFaceCode[i], 1);
        EXPECT_EQ(model.m_aFaceValue[i], 255);
        // -1 stands for no loaded texture, and atom 0 below for no name.
        EXPECT_EQ(model.m_aFaceTex[i], -1);
        EXPECT_EQ(model.m_aFaceTexName[i], 0u);
    }
    // Before CreateDefaultModels there is no picture model, and asking for it gives null.
    EXPECT_EQ(PictureModel(), nullptr);
    ASSERT_EQ(CreateDefaultModels(), 1);
    ASSERT_NE(PictureModel(), nullptr);
    EXPECT_EQ(std::string(Symbols.Text(PictureModel()->m_atomName)), "PICTURE");
    EXPECT_EQ(std::string(Symbols.Text(StandardModel()->m_atomName)), "STANDARD");
    for (int i = 0; i < kModelSlots; ++i) {
        EXPECT_EQ(PictureModel()->m_aFaceCode[i], -3);
        EXPECT_EQ(StandardModel()->m_aFaceCode[i], -4);
    }
}

TEST_F(ModelTest, PicturesAndPagesGetThePictureModel) {
    ASSERT_EQ(CreateDefaultModels(), 1);
    // Upper and lower case count as equal, but the whole extension with its dot must match:
    // ".jpegx" and "jpg" in the next list get the standard model.
    for (const char* psz : {".jpeg", ".JPG", ".bmp", ".Gif", ".htm", ".png", ".html", ".shtml",
                            ".asp", ".url"})
        EXPECT_EQ(ModelForExtension(psz), PictureModel()) << psz;
    for (const char* psz : {".txt", "", ".jpegx", "jpg", ".doc"})
        EXPECT_EQ(ModelForExtension(psz), StandardModel()) << psz;
}

TEST_F(ModelTest, FaceCodesGiveTheirValueAndFlags) {
    struct Case { int32_t nCode; bool bApplies; bool bOwn; int32_t nValue; uint32_t nFlags; };
    // The negative codes come in pairs with the same value that differ only in bit 0 of the flags:
    // -3 and -5 both give -100, with flags 2 and 3. Only -1 and -2 use the slot's own texture. 2
    // and -11 lie just outside the table on either side and do not apply.
    for (const Case& c : std::initializer_list<Case>{
             {1, true, false, 0, 0x10}, {0, true, false, 0, 0}, {-1, true, true, 0, 2},
             {-2, true, true, 0, 3}, {-3, true, false, -100, 2}, {-5, true, false, -100, 3},
             {-4, true, false, -200, 2}, {-6, true, false, -200, 3}, {-7, true, false, -101, 2},
             {-8, true, false, -101, 3}, {-9, true, false, -201, 2}, {-10, true, false, -201, 3},
             {2, false, false, 0, 0}, {-11, false, false, 0, 0}}) {
        SCOPED_TRACE(c.nCode);
        CModelFaceLook look = ModelFaceLook(c.nCode);
        EXPECT_EQ(look.m_bApplies, c.bApplies);
        EXPECT_EQ(look.m_bOwnTexture, c.bOwn);
        EXPECT_EQ(look.m_nValue, c.nValue);
        EXPECT_EQ(look.m_nFlags, c.nFlags);
    }
    struct Slot { int32_t nShape; int32_t nFace; int32_t nSlot; };
    // Shape 6 gives each slot four faces, and slot 2 takes all from 8 on, so face 15 gives 2 and
    // not 3. Shape 10 goes back to slot 1 after slot 5, leaving out slot 0: face 6 gives 1 and
    // face 9 gives 4. Shapes 3 and 7 use the face number itself.
    for (const Slot& s : std::initializer_list<Slot>{
             {3, 0, 0}, {3, 5, 5}, {6, 0, 0}, {6, 3, 0}, {6, 4, 1}, {6, 7, 1}, {6, 8, 2},
             {6, 15, 2}, {10, 5, 5}, {10, 6, 1}, {10, 9, 4}, {7, 4, 4}, {7, 7, 7}})
        EXPECT_EQ(ModelFaceSlot(s.nShape, s.nFace), s.nSlot) << s.nShape << " " << s.nFace;
}

TEST_F(ModelTest, BuildingTexturesEachFaceFromItsSlot) {
    int32_t nWood = m_textures.AddSlot("wood", 8, 8, 16);
    CModel model;
    model.m_nShape = 6;
    model.m_aFaceCode[0] = 0;
    // Appears as 1193046, its decimal form, in the expected calls.
    model.m_aFaceValue[0] = 0x123456;
    model.m_aFaceCode[1] = 7;  // outside the table: the faces stay as built
    model.m_aFaceCode[2] = -1;
    model.m_aFaceTexName[2] = Symbols.Add("wood");
    int32_t nChunk = m_chunks.AddChunk({});
    ASSERT_EQ(model.BuildPolys(nChunk, 2, this, 0), 1);
    std::string n = std::to_string(nChunk);
    Calls expected{"CreateBoxChunk " + n + " 6 30 30 30 2 0"};
    // Faces 0 to 3 belong to slot 0, whose code 0 passes the value with flags 0. Faces 4 to 7
    // belong to slot 1 and are missing from the list because its code does not apply.
    for (int f = 0; f < 4; ++f)
        expected.push_back("FaceLook " + n + " " + std::to_string(f) + " 1193046 0");
    // Slot 2 covers faces 8 to 15; code -1 passes the texture found by its name, with flags 2.
    for (int f = 8; f < 16; ++f)
        expected.push_back("FaceLook " + n + " " + std::to_string(f) + " " +
                           std::to_string(nWood) + " 2");
    EXPECT_EQ(m_chunks.TakeCalls(), expected);
    EXPECT_EQ(model.m_anCounts[0], 3);
    EXPECT_EQ(model.m_anCounts[2], 3);
    // The own texture is loaded once and holds one reference until it is given back.
    ASSERT_EQ(model.BuildPolys(nChunk, 2, this, 0), 1);
    EXPECT_EQ(m_textures.RefCount(nWood), 1);
    // Changing the code to one without an own texture gives the reference back and resets the
    // slot's texture to -1.
    model.SetFaceTexture(2, -3);
    EXPECT_EQ(m_textures.RefCount(nWood), 0);
    EXPECT_EQ(model.m_aFaceTex[2], -1);

    // When the chunk cannot be created, the build reports it by returning 0.
    m_chunks.m_bCreateSucceeds = false;
    EXPECT_EQ(model.BuildPolys(nChunk, 2, this, 0), 0);
}

TEST_F(ModelTest, TextureFlagsAskForThePrivatePictures) {
    struct Case { std::vector<int32_t> codes; uint32_t nPicture; uint32_t nLogo; };
    // Each code sets one bit: -3 and -5 picture bit 1, -7 and -8 picture bit 2, -4 and -6 logo bit
    // 1, -9 and -10 logo bit 2. So -10, -6 and -5 together give picture 1 and logo 2 | 1 = 3.
    // Slots that a case does not set keep the default code 1, which adds nothing.
    for (const Case& c : std::initializer_list<Case>{
             {{1, 0, -1, -2, 5, 1}, 0, 0}, {{-3}, 1, 0}, {{-5}, 1, 0}, {{-7}, 2, 0},
             {{-8, -3}, 3, 0}, {{-4}, 0, 1}, {{-6}, 0, 1}, {{-9}, 0, 2}, {{-10, -6, -5}, 1, 3}}) {
        CModel model;
        for (size_t i = 0; i < c.codes.size(); ++i) model.m_aFaceCode[i] = c.codes[i];
        // Starting at 9 shows that the results are overwritten and not merely added to: the first
        // case must bring both down to 0.
        uint32_t nPicture = 9, nLogo = 9;
        model.GetTextureFlags(nPicture, nLogo);
        EXPECT_EQ(nPicture, c.nPicture) << c.codes[0];
        EXPECT_EQ(nLogo, c.nLogo) << c.codes[0];
    }
}

TEST_F(ModelTest, TheArchiveHasItsGoldenBytesAndReadsBack) {
    // Ten characters over the 80 that the archive keeps. The letters run through the alphabet, so
    // a text cut or shifted at the wrong place would differ.
    std::string strLong(90, 'x');
    for (size_t i = 0; i < strLong.size(); ++i) strLong[i] = char('a' + i % 26);
    CModel model;
    model.m_nShape = 10;
    int32_t counts[3] = {1, 2, 3};
    std::copy(std::begin(counts), std::end(counts), model.m_anCounts);
    model.m_nWidth = 40;
    model.m_nHeight = 50;
    model.m_nDepth = 60;
    int32_t codes[6] = {0, 1, -1, -2, -3, -4};
    for (int i = 0; i < 6; ++i) {
        model.m_aFaceCode[i] = codes[i];
        model.m_aFaceValue[i] = 10 + i;
    }
    model.m_aFaceTexName[0] = Symbols.Add("wood");
    model.m_aFaceTexName[2] = Symbols.Count() + 100;  // an atom without text
    model.m_aFaceTexName[4] = Symbols.Add(strLong.c_str());
    std::string bytes = m_file.Written([&](platform::File& f) { return model.Write(f, "M"); });
    EXPECT_EQ(bytes, Golden(strLong.substr(0, 80)));

    CModel back;
    // The name comes from the caller of Read, as the bytes hold none.
    ASSERT_EQ(m_file.Read(bytes, [&](platform::File& f) { return back.Read(f, "Chest"); }), 1);
    EXPECT_EQ(std::string(Symbols.Text(back.m_atomName)), "Chest");
    EXPECT_EQ(back.m_nShape, 10);
    EXPECT_EQ(back.m_anCounts[1], 2);
    EXPECT_EQ(back.m_nDepth, 60);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(back.m_aFaceCode[i], codes[i]);
        EXPECT_EQ(back.m_aFaceValue[i], 10 + i);
    }
    EXPECT_EQ(back.m_aFaceTexName[0], Symbols.Find("wood"));
    EXPECT_EQ(back.m_aFaceTexName[1], 0u);
    EXPECT_EQ(back.m_aFaceTexName[2], Symbols.Find("#"));
    EXPECT_EQ(std::string(Symbols.Text(back.m_aFaceTexName[4])), strLong.substr(0, 80));
    // A second round changes nothing more: the long name is already cut to 80 and "#" is written
    // as itself.
    EXPECT_EQ(m_file.Written([&](platform::File& f) { return back.Write(f, "Chest"); }),
              Golden(strLong.substr(0, 80)));
}

TEST_F(ModelTest, ATextLengthOutsideTheLimitsGivesNoAtomAndKeepsStep) {
    std::string head = Golden(std::string(80, 'q')).substr(0, 19 * 4);
    // Slot 0 holds 81 bytes: no atom, but the next slot still reads.
    std::string bytes = head + LE<int32_t>(81) + std::string(81, 'z') + LE<int32_t>(4) + "wood" +
                        LE<int32_t>(0) + LE<int32_t>(0) + LE<int32_t>(0) + LE<int32_t>(2) + "ab";
    CModel model;
    ASSERT_EQ(m_file.Read(bytes, [&](platform::File& f) { return model.Read(f, "M"); }), 1);
    EXPECT_EQ(model.m_aFaceTexName[0], 0u);
    EXPECT_EQ(model.m_aFaceTexName[1], Symbols.Find("wood"));
    EXPECT_EQ(model.m_aFaceTexName[5], Symbols.Find("ab"));
    EXPECT_TRUE(m_problems.Calls().empty());

    // A negative length or one past the end is a damaged file: reported, 0, fields so far kept.
    struct Case { const char* pszName; std::string tail; };
    // All three break off in slot 1, after "wood" was read for slot 0. The last leaves a single
    // byte where a length needs four.
    for (const Case& c : std::initializer_list<Case>{
             {"negative", LE<int32_t>(4) + "wood" + LE<int32_t>(-1)},
             {"past the end", LE<int32_t>(4) + "wood" + LE<int32_t>(50) + "short"},
             {"cut in a length", LE<int32_t>(4) + "wood" + "\x01"}}) {
        SCOPED_TRACE(c.pszName);
        CModel damaged;
        EXPECT_EQ(m_file.Read(head + c.tail, [&](platform::File& f) { return damaged.Read(f, "M"); }),
                  0);
        EXPECT_EQ(damaged.m_nShape, 10);
        EXPECT_EQ(damaged.m_aFaceTexName[0], Symbols.Find("wood"));
        // Taking the calls also empties the list, so each case must bring exactly one report of
        // its own.
        ASSERT_EQ(m_problems.TakeCalls().size(), 1u);
    }
}

TEST_F(ModelTest, FreeingTexturesClearsTheSlotsUnlessTheProgramExits) {
    int32_t nWood = m_textures.AddSlot("wood", 8, 8, 16);
    CModel model;
    model.m_aFaceCode[3] = -2;
    model.m_aFaceTexName[3] = Symbols.Add("wood");
    int32_t nChunk = m_chunks.AddChunk({});
    ASSERT_EQ(model.BuildPolys(nChunk, 2, nullptr, 0), 1);
    EXPECT_EQ(m_textures.RefCount(nWood), 1);
    // While ExitSystem is set, FreeTextures leaves both reference and name alone. The flag is
    // global, so it is put back at once, before anything is checked.
    ExitSystem = 1;
    model.FreeTextures();
    ExitSystem = 0;
    EXPECT_EQ(m_textures.RefCount(nWood), 1);
    EXPECT_NE(model.m_aFaceTexName[3], 0u);
    // The same call in normal running returns the reference and clears the name as well.
    model.FreeTextures();
    EXPECT_EQ(m_textures.RefCount(nWood), 0);
    EXPECT_EQ(model.m_aFaceTexName[3], 0u);
}

}  // namespace
