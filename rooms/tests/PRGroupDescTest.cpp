/*
 * Checks the archive form of CPRGroupDesc, along with its defaults and Allocate. FillSample sets
 * up a descriptor and SampleAfterMaterials spells out most of its record by hand, so writing is
 * compared with known bytes and reading with the descriptor they came from. The fixture passes
 * records through an archive file, and a dialog fake keeps what is reported. The order and size of
 * the fields matter beyond the byte comparison: the damaged-record test patches a good record at
 * offsets counted from them.
 */
#include "rooms/PRGroupDesc.h"

#include <gtest/gtest.h>

#include <bit>

#include "geometry/testing/ArchiveFile.h"
#include "rooms/Room.h"
#include "script/runtime/AtomTable.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using geometrytest::LE;
using namespace std::string_literals;

std::string F(float f) { return LE(std::bit_cast<uint32_t>(f)); }
std::string I(int32_t n) { return LE(n); }

class PRGroupDescTest : public ::testing::Test {
protected:
    // Names are atoms of the global Symbols table, which is set up and torn down around each test,
    // so an atom must not be kept from one test to the next. EXPECT is used because ASSERT can't
    // return from a constructor.
    PRGroupDescTest() { EXPECT_TRUE(SymbolsInit()); }
    ~PRGroupDescTest() override { SymbolsExit(); }

    std::string Written(const CPRGroupDesc& desc, int nExpect = 1) {
        return m_file.Written([&](platform::File& f) { EXPECT_EQ(desc.Write(f), nExpect); });
    }
    int Read(const std::string& bytes, CPRGroupDesc& desc, CRoom* pRoom = nullptr) {
        return m_file.Read(bytes, [&](platform::File& f) { return desc.Read(f, pRoom); });
    }
    std::string FileProblem(int nCause) {
        return "FileProblemDlg " + std::to_string(nCause) + " " + m_file.Path();
    }

    geometrytest::CArchiveFile m_file;
    toolkittest::CProblemDlgFake m_dialogs;
};

// Two vertices, a triangle over them and a room vertex, a line, a sprite, generator bytes and a
// link, every field distinct from its default.
void FillSample(CPRGroupDesc& desc) {
    desc.m_atomName = Symbols.Add("Shelf");
    desc.m_nKind = GT_SHELVES;
    desc.m_pVertices = {CVector{1.0f, 2.0f, 3.0f}, CVector{-4.0f, 5.5f, 6.0f}};
    CPRPolygon poly;
    poly.m_nCull = 0;
    poly.m_nMaterial = -1;
    // Two own vertices, then the room's vertex 0, written as 500000, then -1 for no fourth corner.
    // The record therefore needs a room with at least one vertex to be read back.
    poly.m_nVertex = {0, 1, kPRRoomVertexBase, -1};
    poly.m_crColor = 0x010203;
    desc.m_pPolygons = {poly};
    desc.m_pLines = {CPRLine{-1, 0, 1, 2.5f, 1, 0x040506}};
    CPRSprite sprite;
    sprite.m_strName = "candle";
    sprite.m_fSize = 50.0f;
    sprite.m_vPos = {7.0f, 8.0f, 9.0f};
    sprite.m_fFace = 0.5f;
    sprite.m_anPhase[0] = 3;
    sprite.m_anPhase[1] = 0;
    sprite.m_fPhaseTime = 0.25f;
    desc.m_pSprites = {sprite};
    desc.m_nLight = 2;
    // The shader number sits above the flag bits: 7 shifted by 16 is 0x70000 and the two flags
    // make 9, so the record holds 0x70009.
    desc.m_nFlags = kFurnCast | kFurnNoStack | (7u << kFurnShaderShift);
    desc.m_Matrix.SetRotationYDegFull(90);
    desc.SetPosition({100.0f, 0.0f, -50.0f});
    desc.m_vScale = {2.0f, 2.0f, 0.5f};
    desc.m_bNoClimb = 1;
    desc.m_bFixed = 0;
    // The zero in the middle would show up a copy that treats the bytes as text. They are no real
    // shelves description: writing and reading the record carry them as they are.
    desc.m_pGenDesc = {0xAA, 0x00, 0x55};
    desc.m_nGenSize = 3;
    desc.m_pLink = std::make_unique<CRoomLink>();
    desc.m_pLink->m_nKind = kLinkPlace;
    desc.m_pLink->m_nRegion = 4;
}

std::string MatrixBytes(const CMatrix& m) {
    std::string s;
    for (float f : m.m) s += F(f);
    return s;
}

// The record of FillSample after the material count.
std::string SampleAfterMaterials(const CPRGroupDesc& desc) {
    // A polygon takes 64 bytes: cull, material and four corners, then the fields the sample leaves
    // at their defaults, and the colour last.
    std::string poly = I(0) + I(-1) + I(0) + I(1) + I(500000) + I(-1) + F(FLT_MAX) + F(0) +
                       std::string(24, '\0') + I(0) + LE(uint32_t(0x010203));
    std::string line = I(-1) + I(0) + I(1) + F(2.5f) + I(1) + LE(uint32_t(0x040506));
    // The name fills a fixed 68 bytes, here 6 letters and 62 zeros. With size, position, facing,
    // 16 phases and phase time the sprite takes 68 + 4 + 12 + 4 + 32 + 4 = 124 bytes.
    std::string sprite = std::string("candle") + std::string(62, '\0') + F(50) + F(7) + F(8) +
                         F(9) + F(0.5f) + LE(int16_t(3)) + LE(int16_t(0));
    for (int i = 2; i < 16; ++i) sprite += LE(int16_t(-1));
    sprite += F(0.25f);
    std::string link = I(44) + I(kLinkPlace) + I(0) + I(0) + I(4) + F(FLT_MAX) + F(0) + F(0) +
                       F(FLT_MAX);
    // The s suffix keeps the zero byte inside the generator bytes; a plain literal would end
    // there.
    return I(1) + poly + I(1) + line + I(1) + sprite + I(2) + LE(uint32_t(0x70009)) +
           MatrixBytes(desc.m_Matrix) + F(2) + F(2) + F(0.5f) + I(1) + I(0) + I(3) +
           "\xAA\x00\x55"s + link;
}

// Counts of vertices and sprites are checked with ASSERT before their loops, so a short table ends
// the comparison instead of being indexed past its end. Sprite size and facing aren't compared
// here; the round-trip test does that itself.
void ExpectSame(const CPRGroupDesc& a, const CPRGroupDesc& b) {
    EXPECT_EQ(a.m_atomName, b.m_atomName);
    EXPECT_EQ(a.m_nKind, b.m_nKind);
    ASSERT_EQ(a.VertexCount(), b.VertexCount());
    for (int i = 0; i < a.VertexCount(); ++i) {
        EXPECT_EQ(a.m_pVertices[i].x, b.m_pVertices[i].x);
        EXPECT_EQ(a.m_pVertices[i].y, b.m_pVertices[i].y);
        EXPECT_EQ(a.m_pVertices[i].z, b.m_pVertices[i].z);
    }
    EXPECT_EQ(a.MaterialCount(), b.MaterialCount());
    EXPECT_EQ(a.m_pPolygons, b.m_pPolygons);
    EXPECT_EQ(a.m_pLines, b.m_pLines);
    ASSERT_EQ(a.SpriteCount(), b.SpriteCount());
    for (int i = 0; i < a.SpriteCount(); ++i) {
        EXPECT_EQ(a.m_pSprites[i].m_strName, b.m_pSprites[i].m_strName);
        EXPECT_EQ(a.m_pSprites[i].m_anPhase, b.m_pSprites[i].m_anPhase);
        EXPECT_EQ(a.m_pSprites[i].m_fPhaseTime, b.m_pSprites[i].m_fPhaseTime);
        EXPECT_EQ(a.m_pSprites[i].m_vPos.z, b.m_pSprites[i].m_vPos.z);
    }
    EXPECT_EQ(a.m_nLight, b.m_nLight);
    EXPECT_EQ(a.m_nFlags, b.m_nFlags);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(a.m_Matrix.m[i], b.m_Matrix.m[i]);
    EXPECT_EQ(a.m_vScale.z, b.m_vScale.z);
    EXPECT_EQ(a.m_bNoClimb, b.m_bNoClimb);
    EXPECT_EQ(a.m_bFixed, b.m_bFixed);
    EXPECT_EQ(a.m_pGenDesc, b.m_pGenDesc);
    ASSERT_EQ(bool(a.m_pLink), bool(b.m_pLink));
    if (a.m_pLink) {
        EXPECT_EQ(a.m_pLink->m_nRegion, b.m_pLink->m_nRegion);
    }
}

TEST_F(PRGroupDescTest, DefaultsAllocateAndPosition) {
    CRoom room;
    g_pCurrentRoom = &room;
    CPRGroupDesc desc;
    g_pCurrentRoom = nullptr;
    EXPECT_EQ(desc.m_pRoom, &room) << "the current room at construction";
    EXPECT_EQ(desc.m_nKind, GT_PR);
    EXPECT_EQ(desc.m_nLight, -1);
    EXPECT_EQ(desc.m_bCull, 1);
    EXPECT_EQ(desc.m_bFixed, 1);
    EXPECT_EQ(desc.m_vScale.y, 1.0f);
    EXPECT_EQ(desc.m_Matrix.m[0], 1.0f);
    EXPECT_EQ(desc.m_Matrix.m[4], 1.0f);

    desc.SetPosition({10.0f, 20.0f, 30.0f});
    // The matrix is 12 floats: the 3 x 3 rotation in 0 to 8 and the position in 9 to 11.
    EXPECT_EQ(desc.m_Matrix.m[9], 10.0f);
    EXPECT_EQ(desc.m_Matrix.m[11], 30.0f);
    EXPECT_EQ(desc.m_Matrix.m[8], 1.0f) << "the rotation stays";

    CRoom other;
    // The counts go polygons, lines, sprites, materials, vertices.
    ASSERT_EQ(desc.Allocate(&other, 3, 2, 1, 2, 5), 1);
    EXPECT_EQ(desc.m_pRoom, &other);
    EXPECT_EQ(desc.PolygonCount(), 3);
    EXPECT_EQ(desc.m_pPolygons.size(), 3u);
    EXPECT_EQ(desc.m_pPolygons[2].m_crColor, 0xFFFF00u);
    EXPECT_EQ(desc.m_pLines.size(), 2u);
    EXPECT_EQ(desc.m_pSprites[0].m_fPhaseTime, 1.0f);
    ASSERT_EQ(desc.m_pMaterials.size(), 2u);
    EXPECT_EQ(desc.m_pMaterials[1]->m_nFlags, kMaterialDefaultFlags);
    EXPECT_EQ(desc.VertexCount(), 5);
    EXPECT_EQ(desc.m_pVertices.size(), 5u);

    // The -1 is the line count. The room and polygon count before it are good, so all counts have
    // to be checked before anything is set.
    EXPECT_EQ(desc.Allocate(&room, 1, -1, 0, 0, 0), 0);
    EXPECT_EQ(desc.m_pRoom, &other) << "a refused count changes nothing";
    EXPECT_EQ(desc.PolygonCount(), 3);
}

TEST_F(PRGroupDescTest, RecordBytesFieldByFieldAndBack) {
    CPRGroupDesc desc;
    FillSample(desc);
    std::string bytes = Written(desc);
    EXPECT_EQ(bytes, I(GT_SHELVES) + I(5) + "Shelf" + I(2) + F(1) + F(2) + F(3) + F(-4) +
                         F(5.5f) + F(6) + I(0) + SampleAfterMaterials(desc));

    CRoom room;
    room.m_pVertices.resize(1);
    CPRGroupDesc back;
    ASSERT_EQ(Read(bytes, back, &room), 1);
    ExpectSame(back, desc);
    EXPECT_EQ(back.m_pRoom, &room);
    EXPECT_EQ(back.m_pSprites[0].m_fSize, 50.0f);
    EXPECT_EQ(back.m_pSprites[0].m_fFace, 0.5f);
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

TEST_F(PRGroupDescTest, MaterialsTravelInTheirArchiveForm) {
    CPRGroupDesc desc;
    desc.Allocate(nullptr, 1, 0, 0, 2, 3);
    desc.m_pMaterials[1]->m_strName = "oak";
    desc.m_pMaterials[1]->m_crColor = 0x112233;
    desc.m_pPolygons[0].m_nMaterial = 1;
    desc.m_pPolygons[0].m_nVertex = {0, 1, 2, 2};
    CPRGroupDesc back;
    ASSERT_EQ(Read(Written(desc), back), 1);
    ASSERT_EQ(back.MaterialCount(), 2);
    EXPECT_EQ(back.m_pMaterials[1]->m_strName, "oak");
    EXPECT_EQ(back.m_pMaterials[1]->m_crColor, 0x112233);
    EXPECT_EQ(back.m_pPolygons, desc.m_pPolygons);
}

// No name (atom 0) is stored as none, so that it reads back as none; an atom without text is
// stored as "#".
TEST_F(PRGroupDescTest, NameWithoutTextIsWrittenAsHash) {
    struct Case {
        uint32_t nAtom;
        std::string strStored;
        uint32_t nBack;
    };
    // 60000 was never added to the table, so it has no text. Read back, it becomes the atom of "#"
    // and not 60000 again.
    for (const Case& c : std::initializer_list<Case>{{0u, I(0), 0u},
                                                     {60000u, I(1) + "#", Symbols.Add("#")}}) {
        SCOPED_TRACE(c.nAtom);
        CPRGroupDesc desc;
        desc.m_atomName = c.nAtom;
        std::string bytes = Written(desc);
        EXPECT_EQ(bytes.substr(0, 4 + c.strStored.size()), I(GT_PR) + c.strStored);
        CPRGroupDesc back;
        // A leftover atom, which reading a record without a name has to clear.
        back.m_atomName = 5;
        ASSERT_EQ(Read(bytes, back), 1);
        EXPECT_EQ(back.m_atomName, c.nBack);
    }
    CPRGroupDesc desc;
    desc.m_atomName = Symbols.Add(std::string(171, 'n').c_str());
    EXPECT_EQ(Written(desc).substr(4, 5), I(1) + "#") << "the reader takes 170 at most";
}

TEST_F(PRGroupDescTest, EmptyNameReadsAsNoAtom) {
    CPRGroupDesc desc;
    desc.m_atomName = Symbols.Add("n");
    std::string bytes = Written(desc);
    // Kind (4 bytes), length (4) and the letter "n" (1) make 9 bytes; they give way to a kind and
    // a length of 0.
    bytes = I(GT_PR) + I(0) + bytes.substr(9);
    desc.m_atomName = 5;
    ASSERT_EQ(Read(bytes, desc), 1);
    EXPECT_EQ(desc.m_atomName, 0u);
}

TEST_F(PRGroupDescTest, LinkTagOtherThan44MeansNoLink) {
    CPRGroupDesc desc;
    std::string bytes = Written(desc);
    // The default descriptor has no link, so its record ends with the 4-byte tag, and 43 replaces
    // just that.
    bytes.replace(bytes.size() - 4, 4, I(43));
    CPRGroupDesc back;
    // Holds a link beforehand, so the test also shows that reading drops it.
    back.m_pLink = std::make_unique<CRoomLink>();
    ASSERT_EQ(Read(bytes, back), 1);
    EXPECT_FALSE(back.m_pLink);
}

TEST_F(PRGroupDescTest, DescriptorTheReaderCouldNotTakeBackIsNotWritten) {
    auto tooMany = [](CPRGroupDesc& d) { d.Allocate(nullptr, kPRMaxPolygons + 1, 0, 0, 0, 0); };
    auto bigGen = [](CPRGroupDesc& d) {
        d.m_pGenDesc.resize(kPRMaxGenSize + 1);
        d.m_nGenSize = kPRMaxGenSize + 1;
    };
    auto longSprite = [](CPRGroupDesc& d) {
        d.Allocate(nullptr, 0, 0, 1, 0, 0);
        // A name that fills the whole field leaves no space for the closing zero that the reader
        // asks for.
        d.m_pSprites[0].m_strName.assign(CPRSprite::kNameBytes, 's');
    };
    // The plus turns each lambda into a plain function pointer; without it the three have
    // different types and can't share a list.
    for (auto fill : {+tooMany, +bigGen, +longSprite}) {
        CPRGroupDesc desc;
        fill(desc);
        EXPECT_FALSE(desc.IsStorable());
        EXPECT_EQ(Written(desc, 0), "");
        EXPECT_EQ(m_dialogs.TakeCalls(), std::vector<std::string>{FileProblem(1)});
    }
    CPRGroupDesc desc;
    desc.Allocate(nullptr, kPRMaxPolygons, 0, 1, 0, 0);
    desc.m_pSprites[0].m_strName.assign(CPRSprite::kNameBytes - 1, 's');
    EXPECT_TRUE(desc.IsStorable()) << "the limits themselves are storable";
}

// Damaged records: each is refused whole, reported, and the descriptor keeps what it had.
TEST_F(PRGroupDescTest, DamagedRecordsAreRefusedWhole) {
    CPRGroupDesc sample;
    FillSample(sample);
    // Without a link, what follows the generator size is its 3 bytes and the 4-byte link tag. That
    // leaves 7 bytes, so the size of 8 patched in below asks for one more than the file holds.
    sample.m_pLink.reset();
    const std::string good = Written(sample);
    // Offsets into good: name length 4, vertex count 13, material count 41, polygon count 45,
    // first vertex index 57, material 53, line count 113, line material 117, sprite count 141,
    // sprite name 145, generator size 145 + 124 + 4 + 4 + 48 + 12 + 8 = 345.
    auto patched = [&](size_t nAt, const std::string& with) {
        std::string s = good;
        // Takes out as many bytes as it puts in, so the record's length and the later offsets stay
        // as they are.
        s.replace(nAt, with.size(), with);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        // In these rows 6 goes with a value that is refused, 14 with a file that ends too early.
        int nCause;
    };
    const Case cases[] = {
        {"name over 170", patched(4, I(171)), 6},
        {"negative name length", patched(4, I(-1)), 6},
        {"vertex count beyond the file", patched(13, I(1000000)), 6},
        {"material count beyond the file", patched(41, I(1000)), 6},
        {"polygon count over 99999", patched(45, I(100000)), 6},
        {"negative polygon count", patched(45, I(-2)), 6},
        {"polygon vertex beyond the descriptor", patched(57, I(2)), 6},
        {"polygon vertex beyond the room", patched(57, I(500001)), 6},
        {"polygon material beyond the descriptor", patched(53, I(0)), 6},
        {"polygon material beyond the room", patched(53, I(100000)), 6},
        {"line count beyond the file", patched(113, I(99999)), 6},
        {"line with material but no such vertex", patched(117, I(100000)), 6},
        {"sprite name without NUL", patched(145, std::string(68, 'x')), 6},
        {"generator size over 99999", patched(345, I(100000)), 6},
        {"generator bytes beyond the file", patched(345, I(8)), 6},
        {"cut short", good.substr(0, good.size() - 1), 14},
    };
    // Guards the offsets listed above: if a field before the generator size changes its length,
    // this fails ahead of the rows.
    ASSERT_EQ(good.substr(345, 4), I(3));
    CRoom room;
    // With one vertex and no materials in the room, corner 500000 is good, while corner 500001 and
    // material 100000 are refused.
    room.m_pVertices.resize(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPRGroupDesc desc;
        // One polygon, an atom and no room are the marks that a refused read has to leave, even
        // though it is given a room.
        desc.Allocate(nullptr, 1, 0, 0, 0, 0);
        desc.m_atomName = 9;
        EXPECT_EQ(Read(c.bytes, desc, &room), 0);
        EXPECT_EQ(m_dialogs.TakeCalls(), std::vector<std::string>{FileProblem(c.nCause)});
        EXPECT_EQ(desc.PolygonCount(), 1);
        EXPECT_EQ(desc.m_atomName, 9u);
        EXPECT_EQ(desc.m_pRoom, nullptr);
    }
    CPRGroupDesc desc;
    // Shows that the rows above fail for their patch and not for the sample or the room.
    EXPECT_EQ(Read(good, desc, &room), 1) << "the unpatched record reads";
}

}  // namespace
