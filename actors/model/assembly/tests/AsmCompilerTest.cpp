// The assembly compiler: tokens, keywords, header statements, part attributes and their
// errors, and an outfit package's "*ASM" entry read through the store container.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "actors/model/assembly/AsmReader.h"
#include "actors/model/assembly/Assembly.h"
#include "actors/model/assembly/tests/AsmTestFixture.h"
#include "base/content/Store.h"
#include "testsupport/TempFolder.h"

namespace {

using asmtest::AsmTest;

// The defaulted comparison lets whole token lists be compared at once, line numbers included.
struct Token {
    char cKind;  // 'w' word, 'p' punctuation
    std::string strText;
    int nLine;
    bool operator==(const Token&) const = default;
};

// The reader's token is copied into a string of its own, so the result does not depend on the
// reader, which ends with this function.
std::vector<Token> Tokens(const char* pszText) {
    asmc::CAsmReader r(pszText);
    std::vector<Token> tokens;
    for (r.Next(); r.m_kind != asmc::EToken::End; r.Next())
        tokens.push_back({r.IsWord() ? 'w' : 'p', std::string(r.m_tok), r.m_nLine});
    return tokens;
}

using Check = std::function<void(const CAssembly&)>;

// at() throws for a part the text did not produce, so the test fails there instead of reading past
// the vector.
const AsmPart& Part(const CAssembly& a, size_t i) { return *a.m_parts.at(i); }

// A minus belongs to a word only in front of a number: "-0.5" is one word, "-x" is two tokens.
// Quotes stay in the token, and // starts a comment even in the middle of a word.
TEST_F(AsmTest, TokensTable) {
    struct Case {
        const char* pszText;
        std::vector<Token> tokens;
        std::vector<std::string> boxes;
    };
    const std::vector<Case> cases = {
        {"12 -0.5 1.5e3 head.srf _2",
         {{'w', "12", 1}, {'w', "-0.5", 1}, {'w', "1.5e3", 1}, {'w', "head.srf", 1}, {'w', "_2", 1}},
         {}},
        {"-x", {{'p', "-", 1}, {'w', "x", 1}}, {}},
        {"a,b:($", {{'w', "a", 1}, {'p', ",", 1}, {'w', "b", 1}, {'p', ":", 1}, {'p', "(", 1}, {'p', "$", 1}}, {}},
        {"\"My Coat\" x", {{'w', "\"My Coat\"", 1}, {'w', "x", 1}}, {}},
        {"a \"open\nmore", {{'w', "a", 1}, {'w', "\"open\nmore", 1}}, {"Line 1:\nMissing '\"'"}},
        {"a // note ASM\nb\n\n//end", {{'w', "a", 1}, {'w', "b", 2}}, {}},
        {"x//y", {{'w', "x", 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        // Reading comes first because it is what raises the boxes checked next. The cases behind
        // the unclosed string expect none, so Boxes has to hand over its list and empty it.
        EXPECT_EQ(Tokens(c.pszText), c.tokens);
        EXPECT_EQ(Boxes(), c.boxes);
    }
}

// An index is a position in the table, so a keyword added in the middle shifts all those behind
// it.
TEST_F(AsmTest, KeywordTableAndIndex) {
    const std::vector<std::string_view> expected = {
        "CAT", "LIGHT", "TILED", "RGB", "NOCULL", "TRANSP", "DEFAULT", "DARK", "ASM", "BASE",
        "SRF", "LEVEL", "ADD", "DIM", "ORIGIN", "FROM", "AXES", "RANGE", "TO", "JOINT",
        "MUSCLE", "INIT", "PAINT", "COL", "W", "H", "X", "Y", "SCALE", "ROT",
        "MAXCOL", "NONBBOX", "HEADPART", "NOCLIMB", "NODRAG", "PAINTABLE", "DECORABLE",
        "FORESHORTEN", "BOX", "CYLINDER", "SPHERE", "SOUL", "MEMBER", "SIDE", "DIAGONAL",
        "NOXMIT", "NOSHADOW", "INTERNAL", "ENVMAP", "AMB", "SPEC", "EMI", "POW", "DIR", "POINT",
        "SPOT", "POS", "OCCLUDER", "WALL", "WINDOW", "PRELIT", "NOFILTER", "CLOTH", "WRAPS",
        "TIGHT", "DYNAMIC"};
    std::span<const std::string_view> table = AsmKeywords();
    EXPECT_EQ(std::vector<std::string_view>(table.begin(), table.end()), expected);
    struct Case { std::string word; int nIndex; };
    // The long word has 70 characters. Cut to 63 it is NOCULL with 57 X, which still names no
    // keyword; the cut must not turn a long word into a match.
    for (const auto& [word, nIndex] : std::initializer_list<Case>{
             {"nocull", 4}, {"Dynamic", 65}, {"cat", 0}, {"NOCULLX", -1}, {"", -1},
             {"NOCULL" + std::string(64, 'X'), -1}, {"head", -1}}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(AsmKeywordIndex(word), nIndex);
    }
}

// Each row gives a text, the result of ParseHeader, the boxes it shows and a look at the assembly.
// A row with a null check is about the error alone.
TEST_F(AsmTest, EdgeCasesTable) {
    struct Case {
        std::string text;
        bool bOk;
        std::vector<std::string> boxes;
        Check check;
    };
    // A box text holds at most 511 characters, which the row with the 600 letter word shows: its
    // expected message is cut in the same way.
    const std::vector<Case> cases = {
        {"", true, {}, [](const CAssembly& a) {
             // An empty text is no error and leaves the start values.
             EXPECT_TRUE(a.m_parts.empty());
             EXPECT_EQ(a.m_nLevel, -1);
             EXPECT_STREQ(a.m_category.data(), "MIS");
             EXPECT_EQ(a.m_scale, (AsmVec{1, 1, 1}));
             EXPECT_EQ(a.m_nMaxColours, 1);
             EXPECT_EQ(a.m_nFlags, 0u);
         }},
        {"ASM Coat\nLEVEL 2\nCAT JACKET\nSCALE 1, 2 3\nMAXCOL 4\nNODRAG WINDOW SOUL x ROT 5",
         true, {}, [](const CAssembly& a) {
             // SOUL and ROT in front of the first part are read with their values and create no
             // part.
             EXPECT_TRUE(a.m_parts.empty());
             EXPECT_EQ(a.m_strName, "Coat");
             EXPECT_EQ(a.m_nLevel, 2);
             // The category keeps three characters and a NUL, so JACKET becomes JAC.
             EXPECT_STREQ(a.m_category.data(), "JAC");
             EXPECT_EQ(a.m_scale, (AsmVec{1, 2, 3}));
             EXPECT_EQ(a.m_nMaxColours, 4);
             EXPECT_EQ(a.m_nFlags, kAsmNoDrag | kAsmWindow);
         }},
        {"ASM \"My Coat\"", true, {}, [](const CAssembly& a) { EXPECT_EQ(a.m_strName, "\"My Coat\""); }},
        {"CAT J", true, {}, [](const CAssembly& a) { EXPECT_STREQ(a.m_category.data(), "J"); }},
        {"Head:", false, {"Line 1:\nSyntax Error: 'Head:'"}, [](const CAssembly& a) {
             // A name with a colon needs at least one attribute behind it; no part is left from
             // the failed one.
             EXPECT_TRUE(a.m_parts.empty());
         }},
        {"Arm ROT 90 0 0", true, {}, [](const CAssembly& a) {
             // The number is taken as radians and stored as degrees: 90 * 57.29578 = 5156.62.
             EXPECT_NEAR(Part(a, 0).m_rot[0], 5156.62f, 0.01f);
             // Without the skeleton bit, Merge leaves the size, joint and muscles of an existing
             // part alone.
             EXPECT_FALSE(a.HasBit(kAsmSkeletonBits, 0));
         }},
        {"Head PAINT skin", true, {}, [](const CAssembly& a) {
             const AsmPart& p = Part(a, 0);
             EXPECT_EQ(p.m_strPaintTexture, "skin");
             // A texture given without a size gets 256 by 256.
             EXPECT_EQ(p.m_nPaintWidth, 256);
             EXPECT_EQ(p.m_nPaintHeight, 256);
             EXPECT_EQ(p.m_nPaintFlags, 0u);
             EXPECT_EQ(p.m_nFlags & kAsmPartPlainColour, 0u);
             EXPECT_EQ(p.m_bHasPaint, 1u);
             EXPECT_TRUE(a.HasBit(kAsmPaintBits, 0));
         }},
        {"Head PAINT 64, 32 RGB 255, 0, 0", true, {}, [](const CAssembly& a) {
             const AsmPart& p = Part(a, 0);
             // Red is the lowest byte: 255, 0, 0 gives 0x0000FF.
             EXPECT_EQ(p.m_nPaintColour, 0x0000FFu);
             EXPECT_EQ(p.m_nPaintWidth, 64);
             EXPECT_EQ(p.m_nPaintHeight, 32);
             // A paint without a texture sets the plain bit twice, once in the paint flags and
             // once in the part flags.
             EXPECT_EQ(p.m_nPaintFlags, kAsmPaintPlain);
             EXPECT_NE(p.m_nFlags & kAsmPartPlainColour, 0u);
         }},
        {"Head PAINT 128 128 NOSHADOW", true, {}, [](const CAssembly& a) {
             const AsmPart& p = Part(a, 0);
             EXPECT_EQ(p.m_nPaintWidth, 128);
             // A size without RGB gives plain white, not the kAsmPaintColourStart of a part that
             // has no PAINT.
             EXPECT_EQ(p.m_nPaintColour, 0xFFFFFFu);
             EXPECT_TRUE(p.m_strPaintTexture.empty());
             EXPECT_NE(p.m_nFlags & kAsmPartNoShadow, 0u);
         }},
        {"Head PAINT ENVMAP $ tex, TILED TRANSP", true, {}, [](const CAssembly& a) {
             const AsmPart& p = Part(a, 0);
             // The reader delivers $ and the name as two tokens, which are joined again without
             // the space.
             EXPECT_EQ(p.m_strPaintTexture, "$tex");
             EXPECT_EQ(p.m_nPaintFlags, kAsmPaintTiled | kAsmPaintTransparent);
             EXPECT_NE(p.m_nFlags & kAsmPartEnvMap, 0u);
         }},
        {"Head PAINT " + std::string(200, 'n'), true, {}, [](const CAssembly& a) {
             // A texture name is cut to 127 characters without an error.
             EXPECT_EQ(Part(a, 0).m_strPaintTexture, std::string(127, 'n'));
         }},
        {"Head ADD 1 2 dec ADD 3 4 dec2", false, {"Line 1:\nToo many ADDs"}, nullptr},
        {"Head ADD 5, 6 dec COL 9 RGB 1 2 3 COL 2 RGB 1, 2, 3", true, {}, [](const CAssembly& a) {
             const AsmPart& p = Part(a, 0);
             ASSERT_EQ(p.m_decorations.size(), 1u);
             AsmColourBlock colours = kAsmUnsetBlock;
             // COL 9 lies outside the eight slots 0 to 7 and is dropped together with its RGB. COL
             // 2 fills slot 2 with 1 + 2 * 0x100 + 3 * 0x10000.
             colours[2] = 0x030201;
             EXPECT_EQ(p.m_decorations[0], (AsmDecoration{5, 6, "dec", colours}));
             EXPECT_TRUE(a.HasBit(kAsmDecorationBits, 0));
             // The two bits are separate, because Merge appends decorations under the one and
             // replaces the base paint under the other.
             EXPECT_FALSE(a.HasBit(kAsmPaintBits, 0));
         }},
        {"Head WRAPS TIGHT ( Neck, Chest )", true, {}, [](const CAssembly& a) {
             const AsmPart& p = Part(a, 0);
             EXPECT_EQ(p.m_nWrapMode, kAsmWrapTight);
             EXPECT_EQ(p.m_wrapJoints, (std::vector<uint32_t>{AsmTest::A("Neck"), AsmTest::A("Chest")}));
         }},
        {"Head WRAPS DYNAMIC (a) SRF head.srf BOX SIDE 4", true, {}, [](const CAssembly& a) {
             const AsmPart& p = Part(a, 0);
             EXPECT_EQ(p.m_nWrapMode, kAsmWrapDynamic);
             // BOX behind SRF drops the surface, while the wrap mode and its joints stay.
             EXPECT_TRUE(p.m_strSurface.empty());
             // SIDE 4 comes after BOX and replaces the 3 that BOX has set.
             EXPECT_EQ(p.m_nPrimitive, 4);
             EXPECT_EQ(p.m_nFlags, kAsmPartFlagsStart | kAsmPartBox | kAsmPartSide);
             EXPECT_TRUE(a.HasBit(kAsmShapeBits, 0));
         }},
        {"NOCLIMB Head DIM 1 2 3\nNOCLIMB BOX", true, {}, [](const CAssembly& a) {
             // The same word means two things: in front of the first part NOCLIMB is an assembly
             // flag, behind one it starts a part of that name.
             ASSERT_EQ(a.m_parts.size(), 2u);
             EXPECT_EQ(a.m_nFlags, kAsmNoClimb);
             EXPECT_EQ(Part(a, 1).m_nName, AsmTest::A("NOCLIMB"));
         }},
        {"LIGHT 1 1 1 NOCLIMB", true, {}, [](const CAssembly& a) {
             // The three numbers of LIGHT are used up, so the word behind them is still read as
             // part of the header.
             EXPECT_EQ(a.m_nFlags, kAsmNoClimb);
             EXPECT_TRUE(a.m_parts.empty());
         }},
        {"LIGHT 1, 1, 1 AMB 1 1 1 SPEC 1 1 1 POINT 1 2 3 4 5 Head BOX", true, {}, [](const CAssembly& a) {
             // The light attributes must take exactly their own numbers; one too few or too many
             // would upset the part that follows.
             ASSERT_EQ(a.m_parts.size(), 1u);
             EXPECT_EQ(Part(a, 0).m_nName, AsmTest::A("Head"));
         }},
        {"LIGHT 1 1 1 DIR 0 1 0 Head BOX", true, {}, [](const CAssembly& a) {
             EXPECT_EQ(a.m_parts.size(), 1u);
         }},
        {"_3 BOX\n_x BOX", true, {}, [](const CAssembly& a) {
             // An underscore with a number sets the skeleton bit even without a skeleton
             // attribute; an underscore with a letter does not.
             EXPECT_TRUE(a.HasBit(kAsmSkeletonBits, 0));
             EXPECT_FALSE(a.HasBit(kAsmSkeletonBits, 1));
             EXPECT_EQ(Part(a, 0).m_nPrimitive, kAsmBoxPrimitive);
         }},
        {"Head ADD 1 1 d\nArm COL 0 RGB 1 2 3", false, {"Line 2:\nCOL without ADD"},
         [](const CAssembly& a) { EXPECT_EQ(a.m_parts.size(), 1u); }},
        {"ASM X LEVEL 3\nA BOX\nB SRF ;", false, {"Line 3:\nBad SRF declaration"},
         [](const CAssembly& a) {
             // What stood in front of the error is kept: the header and part A remain, and B,
             // whose SRF failed, is not added.
             EXPECT_EQ(a.m_strName, "X");
             EXPECT_EQ(a.m_nLevel, 3);
             EXPECT_EQ(a.m_parts.size(), 1u);
         }},
        {"ASM ;", false, {"Line 1:\nbad assembly name"}, nullptr},
        {"LEVEL", false, {"Line 1:\nbad level"}, nullptr},
        {"CAT ,", false, {"Line 1:\nbad category name"}, nullptr},
        {"Head WRAPS Neck", false, {"Line 1:\nMissing '(' in WRAPS"}, nullptr},
        {"Head WRAPS ( Neck\nChest", false, {"Line 2:\nBad WRAPS declaration (Missing ')'?)"}, nullptr},
        {"Head PAINT 12 ;", false, {"Line 1:\nBad BASE Syntax"}, nullptr},
        {"Head ADD 12, ;", false, {"Line 1:\nBad ADD Syntax"}, nullptr},
        {std::string(600, 'n') + " ;", false,
         {("Line 1:\nSyntax Error: '" + std::string(600, 'n')).substr(0, 511)}, nullptr},
        {"Arm: FROM Chest, 1, 2, 3 AXES -X Y -Z RANGE -10, 20 -30,40 0 5 TO Arm 4 5 6\n"
         "JOINT Elbow INIT 1, 2, 3 MUSCLE bulge 0.5 MUSCLE flat SRF arm.srf NONBBOX HEADPART\n"
         "POS 1 2 3 SCALE 2 2 2 NOCULL TRANSP PRELIT NOFILTER, DIM 1 2 3 ORIGIN 4 5 6",
         true, {}, [](const CAssembly& a) {
             // Nearly every part attribute in one text, with commas and without, to show that they
             // leave each other's values alone.
             ASSERT_EQ(a.m_parts.size(), 1u);
             const AsmPart& p = Part(a, 0);
             EXPECT_EQ(p.m_nParent, AsmTest::A("Chest"));
             EXPECT_EQ(p.m_jointOffset, (AsmVec{1, 2, 3}));
             // Only the axes written with a minus get 0.
             EXPECT_EQ(p.m_axisSigns, (std::array<uint32_t, 3>{0, 1, 0}));
             EXPECT_EQ(p.m_ranges, (std::array<int32_t, 6>{-10, 20, -30, 40, 0, 5}));
             EXPECT_EQ(p.m_jointEnd, (AsmVec{4, 5, 6}));
             EXPECT_EQ(p.m_nJoint, AsmTest::A("Elbow"));
             EXPECT_EQ(p.m_init, (std::array<int32_t, 3>{1, 2, 3}));
             EXPECT_EQ(p.m_muscleNames, (std::vector<std::string>{"bulge", "flat"}));
             // A muscle without a number gets 0.0, so the two lists keep the same length and
             // AsmTemplateText writes its line without a value.
             EXPECT_EQ(p.m_muscleValues, (std::vector<float>{0.5f, 0.0f}));
             EXPECT_EQ(p.m_strSurface, "arm.srf");
             EXPECT_EQ(p.m_bNonBBox, 1u);
             EXPECT_EQ(p.m_bHeadPart, 1u);
             EXPECT_EQ(p.m_pos, (AsmVec{1, 2, 3}));
             EXPECT_EQ(p.m_scale, (AsmVec{2, 2, 2}));
             EXPECT_EQ(p.m_size, (AsmVec{1, 2, 3}));
             EXPECT_EQ(p.m_origin, (AsmVec{4, 5, 6}));
             // NOCULL takes the cull bit out of the start flags, the other three words add theirs:
             // 0x000F0001 becomes 0x000FC002.
             EXPECT_EQ(p.m_nFlags, (kAsmPartFlagsStart & ~kAsmPartCull) | kAsmPartTransparent |
                                       kAsmPartPrelit | kAsmPartNoFilter);
             // A compiled part is marked for rebuild, unlike a default AsmPart, which starts with
             // 0.
             EXPECT_EQ(p.m_nRebuild, 1u);
             EXPECT_TRUE(a.HasBit(kAsmSkeletonBits, 0));
             EXPECT_TRUE(a.HasBit(kAsmShapeBits, 0));
         }},
        {"Arm TO 1 2 3", true, {}, [](const CAssembly& a) {
             // The name behind TO may be left out; the first number then counts as the first
             // coordinate.
             EXPECT_EQ(Part(a, 0).m_jointEnd, (AsmVec{1, 2, 3}));
         }},
        {"Arm SIDE 99999999999 INIT -99999999999 0 0 DIM 1e39 -1e39 nan", true, {},
         [](const CAssembly& a) {
             // Whole numbers out of range stop at the ends of int32_t instead of wrapping.
             EXPECT_EQ(Part(a, 0).m_nPrimitive, INT32_MAX);
             EXPECT_EQ(Part(a, 0).m_init[0], INT32_MIN);
             // 1e39 is above the largest float, about 3.4e38, and becomes infinity without an
             // error.
             EXPECT_TRUE(std::isinf(Part(a, 0).m_size[0]));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new assembly for each row, so no value from an earlier text can make a check pass.
        CAssembly a;
        EXPECT_EQ(a.ParseHeader(c.text.c_str()), c.bOk);
        EXPECT_EQ(Boxes(), c.boxes);
        if (c.check) c.check(a);
    }
}

// The cast to AsmPartData picks its field by field comparison, which leaves out the list link.
TEST_F(AsmTest, ColonIsOptional) {
    CAssembly a, b;
    ASSERT_TRUE(a.ParseHeader("Head: DIM 10, 20, 30"));
    ASSERT_TRUE(b.ParseHeader("Head DIM 10 20 30"));
    ASSERT_EQ(a.m_parts.size(), 1u);
    ASSERT_EQ(b.m_parts.size(), 1u);
    EXPECT_EQ(static_cast<const AsmPartData&>(Part(a, 0)), static_cast<const AsmPartData&>(Part(b, 0)));
    EXPECT_EQ(Part(a, 0).m_size, (AsmVec{10, 20, 30}));
    EXPECT_EQ(a.m_bits, b.m_bits);
}

TEST_F(AsmTest, SecondAsmEndsTheAssemblyBehindIt) {
    const std::string text = "ASM One\nHead BOX\nASM Two\nArm BOX";
    CAssembly a;
    size_t nNext = 0;
    ASSERT_TRUE(a.ParseHeader(text.c_str(), &nNext));
    EXPECT_EQ(a.m_strName, "One");
    EXPECT_EQ(a.m_parts.size(), 1u);
    // The offset lies just behind the token ASM: 17 + 3 = 20 in this text.
    EXPECT_EQ(nNext, text.find("ASM Two") + 3);
    // Going back the 3 characters of ASM starts the second parse on the keyword, so Two is read as
    // the assembly's name. ParseHeader resets first, which removes the parts of One.
    ASSERT_TRUE(a.ParseHeader(text.c_str() + nNext - 3));
    EXPECT_EQ(a.m_strName, "Two");
    ASSERT_EQ(a.m_parts.size(), 1u);
    EXPECT_EQ(Part(a, 0).m_nName, A("Arm"));
}

// The 8 names too many are read and dropped without an error, for Leg behind the bracket is still
// found. The comma in front of the closing bracket is accepted as well.
TEST_F(AsmTest, WrapsKeepsTheFirst32Joints) {
    std::string text = "Body WRAPS (";
    for (int i = 0; i < 40; ++i) text += " j" + std::to_string(i) + ",";
    text += ") Leg BOX";
    CAssembly a;
    ASSERT_TRUE(a.ParseHeader(text.c_str()));
    ASSERT_EQ(a.m_parts.size(), 2u);
    ASSERT_EQ(Part(a, 0).m_wrapJoints.size(), 32u);
    EXPECT_EQ(Part(a, 0).m_wrapJoints[31], A("j31"));
}

// An earlier part's COL must not colour a later decoration, within one text or across texts.
TEST_F(AsmTest, UnsetDecorationSlotsStayUnset) {
    CAssembly a;
    // A has just filled slot 1 when B's decoration is read, and B has no COL of its own.
    ASSERT_TRUE(a.ParseHeader("A ADD 0 0 d COL 1 RGB 1 2 3\nB ADD 0 0 e"));
    EXPECT_EQ(Part(a, 1).m_decorations.at(0).colours, kAsmUnsetBlock);
    ASSERT_TRUE(a.ParseHeader("C ADD 0 0 f"));
    EXPECT_EQ(Part(a, 0).m_decorations.at(0).colours, kAsmUnsetBlock);
}

// An LF-only file keeps the last character of a MEMBER line; CR LF loses only the CR.
TEST_F(AsmTest, MemberLinesLfAndCrLf) {
    for (const char* pszText : {"MEMBER coat.asm\nMEMBER \nMEMBER x\nHead BOX",
                                "MEMBER coat.asm\r\nMEMBER \r\nMEMBER x\r\nHead BOX"}) {
        SCOPED_TRACE(pszText);
        CAssembly a;
        ASSERT_TRUE(a.ParseHeader(pszText));
        // A member is the rest of the line right behind the keyword, so its leading space stays,
        // and a line holding a single space counts as a member.
        EXPECT_EQ(a.m_members, (std::vector<std::string>{" coat.asm", " ", " x"}));
        EXPECT_EQ(a.m_parts.size(), 1u);
    }
    // 1 to 9999 characters are kept.
    CAssembly a;
    // The space and 9998 letters make 9999 characters, the longest that is kept. The first line
    // below has 10000 with its space and the second has none, so both are left out.
    const std::string strLongest = " " + std::string(9998, 'm');
    ASSERT_TRUE(a.ParseHeader(("MEMBER " + std::string(9999, 'm') + "\nMEMBER\nMEMBER" +
                               strLongest + "\nHead BOX")
                                  .c_str()));
    EXPECT_EQ(a.m_members, std::vector<std::string>{strLongest});
    EXPECT_EQ(a.m_parts.size(), 1u);
}

// Texts come in downloaded packages; more parts than the bit sets hold are refused.
TEST_F(AsmTest, AtMost256Parts) {
    std::string text;
    for (int i = 0; i < 256; ++i) text += "P" + std::to_string(i) + " BOX\n";
    CAssembly a;
    ASSERT_TRUE(a.ParseHeader(text.c_str()));
    EXPECT_EQ(a.m_parts.size(), 256u);
    // 255 is the last index the bit sets have; HasBit answers false for anything above it.
    EXPECT_TRUE(a.HasBit(kAsmShapeBits, 255));
    text += "Extra BOX\n";
    // The second parse starts from an empty assembly, reads the same 256 parts again and keeps
    // them when the next one is refused.
    EXPECT_FALSE(a.ParseHeader(text.c_str()));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Line 257:\nToo many parts"});
    EXPECT_EQ(a.m_parts.size(), 256u);
}

TEST_F(AsmTest, ReferenceCountAndReset) {
    CAsmRef a = CAssembly::Create();
    // MEMBER takes the rest of its line only, so the part on the next line is still compiled.
    ASSERT_TRUE(a->ParseHeader("ASM X MEMBER y\nHead BOX"));
    a->m_strPackagePath = "p";
    {
        CAsmRef b = a;
        // The copy adds a reference to the same object, and the end of the block gives it back
        // without freeing the assembly.
        EXPECT_EQ(a->m_nRefs, 2u);
    }
    EXPECT_EQ(a->m_nRefs, 1u);
    // Reset empties the object in place, so the reference can still be used for the checks below.
    a->Reset();
    EXPECT_TRUE(a->m_strName.empty() && a->m_strPackagePath.empty() && a->m_parts.empty() &&
                a->m_members.empty());
    // The bits must go with the parts, or a later text would inherit them at the same positions.
    EXPECT_FALSE(a->HasBit(kAsmShapeBits, 0));
}

// An outfit package's assembly compiles through the store container and the actor model's port.
TEST_F(AsmTest, StoreReadsTheAssemblyEntry) {
    testsupport::CTempFolder folder("asmstore");
    std::string strPath = (folder.Path() / "outfit.store").string();
    const std::string text = "ASM Hat\nCAT HEADWEAR\nHEAD PAINT felt\n";
    {
        CStoreCreator creator(strPath.c_str(), kStoreOutfit);
        // size() leaves out the NUL, so the entry holds the bare characters of the text.
        creator.AddBuffer(text.data(), uint32_t(text.size()), kStoreAssemblyName, kStoreCompressed);
        ASSERT_EQ(creator.Commit(), kResultOk);
    }
    // The creator has left its block by now, so the file is written and let go before it is opened
    // for reading.
    CStore store;
    ASSERT_EQ(store.Open(strPath.c_str()), kResultOk);
    CAssembly a;
    ASSERT_TRUE(store.ReadAssembly(a));
    EXPECT_EQ(a.m_strName, "Hat");
    EXPECT_STREQ(a.m_category.data(), "HEA");
    ASSERT_EQ(a.m_parts.size(), 1u);
    // The name in the text must give the same atom as the constant, since HeadFirst looks for HEAD
    // by that number.
    EXPECT_EQ(Part(a, 0).m_nName, kAtomHead);
    EXPECT_EQ(Part(a, 0).m_strPaintTexture, "felt");
}

}  // namespace
