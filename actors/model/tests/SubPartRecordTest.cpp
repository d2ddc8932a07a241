// Sub-part records: made from assembly parts, both stream layouts byte for byte, the bounded
// readers, and the "*OUTFIT2" entry of an actor file read through the store container.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "actors/model/SubPartRecord.h"
#include "actors/model/assembly/Assembly.h"
#include "actors/model/assembly/tests/AsmTestFixture.h"
#include "base/content/Store.h"
#include "platform/files/File.h"
#include "testsupport/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Shifts the lowest byte out first, so the order is the same on any host: 0x2000 gives 00 20 00
// 00. The string starts at its full four characters because zero bytes count as much as the
// others.
std::string Le32(uint32_t n) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(n >> (8 * i));
    return s;
}
// A text in the stream is its byte length and then its bytes, without a terminator: "Neck" takes 4
// + 4 = 8 bytes, an empty text just the four zero bytes of its length. The length comes from
// size(), so a NUL inside the text is counted too.
std::string Txt(const std::string& s) { return Le32(uint32_t(s.size())) + s; }
std::string Zeros16() { return std::string(16, '\0'); }

// The array is zeroed first and the copy is bounded by its size, so everything behind the text is
// zero. Comparisons take in the whole array, so stray bytes there would make equal texts differ.
SubPartIdentity Id(const std::string& s) {
    SubPartIdentity id{};
    std::copy_n(s.begin(), std::min(s.size(), id.size()), id.begin());
    return id;
}

// Goes by iterators and not by c_str(), which would end the data at the first zero byte.
Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string Times(int n, const std::string& s) {
    std::string all;
    for (int i = 0; i < n; ++i) all += s;
    return all;
}

class SubPartRecord : public asmtest::AsmTest {
protected:
    // A full record and a cleared one, every field set to something its neighbours do not hold.
    std::vector<SubPartMesh> TwoRecords() {
        SubPartMesh full;
        full.m_nFlags = 0x000F0003;
        full.m_strSurface = "BODY";
        full.m_surfaceId = Id("{S-ID}");
        full.m_nWrapMode = 2;
        // Wrap joints are held as atoms but travel as texts, so Golden has "Neck" and "Chest"
        // where the record has two numbers.
        full.m_wrapJoints = {A("Neck"), A("Chest")};
        full.m_nPaintFlags = 0x40002;
        full.m_strTexture = "SKIN.JPG";
        full.m_textureId = Id("{T-ID}");
        full.m_nPaintWidth = 128;
        full.m_nPaintHeight = 64;
        full.m_nPaintColour = 0x00332211;
        // The negative first coordinate shows that signed values keep their bits: -3 is expected
        // as FD FF FF FF. The colour block starts unset and just entries 0 and 7 are filled, so a
        // shifted or shortened block would show.
        SubPartDecoration star{-3, 7, "STAR", Id("{D-ID}"), kAsmUnsetBlock};
        star.colours[0] = 0x0000FF;
        star.colours[7] = 0x123456;
        full.m_decorations = {star};
        // Apart from its flags this record keeps the values it is constructed with, which pins
        // those too: Golden expects -1 for width, height and colour, and zero counts.
        SubPartMesh cleared;
        cleared.m_nFlags = 0x2000;
        return {full, cleared};
    }
    // The two records' stream; the texts of the full record by layout.
    static std::string Golden(const char* pszSurface, const char* pszTexture,
                              const char* pszDecoration) {
        // Eight colours of four bytes each, whatever is set: entry 0, six unset ones as
        // 0xFFFFFFFF, entry 7.
        std::string colours = Le32(0x0000FF);
        for (int i = 1; i < 7; ++i) colours += Le32(0xFFFFFFFF);
        colours += Le32(0x123456);
        // The order of the fields is the format. The decorations stand between the paint colour
        // and the wrap mode, each as two coordinates, a text and its 32 bytes of colours; the
        // joint texts come last, after their count.
        std::string full = Le32(0x000F0003) + Zeros16() + Txt(pszSurface) + Le32(0x40002) +
                           Txt(pszTexture) + Le32(128) + Le32(64) + Le32(0x00332211) + Le32(1) +
                           Le32(uint32_t(-3)) + Le32(7) + Txt(pszDecoration) + colours + Le32(2) +
                           Zeros16() + Le32(2) + Txt("Neck") + Txt("Chest");
        // The three zero words after the block of 16 are an empty surface text, the paint flags
        // and an empty texture text. With no decorations and no joints the record is 72 bytes
        // long, the least a record can take.
        std::string cleared = Le32(0x2000) + Zeros16() + Le32(0) + Le32(0) + Le32(0) +
                              Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF) + Le32(0) +
                              Le32(0) + Zeros16() + Le32(0);
        // The count of records leads the stream, so the first record starts at offset 4.
        return Le32(2) + full + cleared;
    }
    std::string Write(const std::vector<SubPartMesh>& records, ESubPartStream layout) {
        std::string strPath = (m_tmp.Path() / "stream.bin").string();
        {
            // The inner block ends the File's life before the same path is opened for reading;
            // while it is alive, not all the bytes need be on disk.
            platform::File file(strPath, platform::File::modeCreate | platform::File::modeWrite);
            // An EXPECT, because gtest's ASSERT macros return without a value and so cannot stand
            // in a function that returns a string.
            EXPECT_EQ(WriteSubPartStream(file, records, layout), 1);
        }
        // Binary mode keeps bytes such as 0x0A and 0x0D from being translated on platforms that
        // distinguish text files.
        std::ifstream in(strPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A record with only its counts and texts chosen.
    static std::string Record(const std::string& strSurface, uint32_t nDecorations,
                              const std::string& strDecorations, uint32_t nJoints,
                              const std::string& strJoints) {
        // The texts arrive with their length already in front, and each count is given apart from
        // its data, so a case can claim more than it holds. Of the two zero words after the
        // surface the first is the paint flags, the second an empty texture text.
        return Le32(1) + Zeros16() + strSurface + Le32(0) + Le32(0) + Le32(8) + Le32(8) + Le32(0) +
               Le32(nDecorations) + strDecorations + Le32(0) + Zeros16() + Le32(nJoints) +
               strJoints;
    }
    static std::string Decoration(const std::string& strText) {
        // Stands at 1, 2; the 32 bytes of 0xFF are eight unset colours. With a text of one
        // character it is 4 + 4 + 5 + 32 = 45 bytes.
        return Le32(1) + Le32(2) + strText + std::string(32, '\xff');
    }

    // gtest builds a new fixture for each test, so tests share no folder. Within one test Write
    // uses the same file name again, and a later call replaces what an earlier one left.
    testsupport::CTempFolder m_tmp{"subpart"};
};

TEST_F(SubPartRecord, BothLayoutsByteForByteAndBack) {
    std::vector<SubPartMesh> records = TwoRecords();
    std::string strNames = Write(records, ESubPartStream::Names);
    std::string strIds = Write(records, ESubPartStream::Identities);
    EXPECT_EQ(strNames, Golden("BODY", "SKIN.JPG", "STAR"));
    EXPECT_EQ(strIds, Golden("{S-ID}", "{T-ID}", "{D-ID}"));

    // Each layout carries only its own kind of text.
    std::vector<SubPartMesh> named = records, identified = records;
    // What the Names layout does not carry has to be cleared in the expected copies, since a
    // reader can only leave those fields empty.
    for (SubPartMesh* p : {&named[0], &named[1]}) {
        p->m_surfaceId = p->m_textureId = {};
        for (auto& d : p->m_decorations) d.identity = {};
    }
    // The other way round here: the identities survive and the names are lost. Wrap joints stay in
    // both copies, because both layouts write them as names.
    for (SubPartMesh* p : {&identified[0], &identified[1]}) {
        p->m_strSurface.clear();
        p->m_strTexture.clear();
        for (auto& d : p->m_decorations) d.strName.clear();
    }
    auto fromNames = ReadSubPartStream(AsBytes(strNames), ESubPartStream::Names);
    auto fromIds = ReadSubPartStream(AsBytes(strIds), ESubPartStream::Identities);
    // Both results must hold a value before they are dereferenced below.
    ASSERT_TRUE(fromNames && fromIds);
    EXPECT_EQ(*fromNames, named);
    EXPECT_EQ(*fromIds, identified);

    // One record at a time: the single writers give the stream's slices, the readers say
    // how much they took.
    std::string strPath = (m_tmp.Path() / "one.bin").string();
    {
        // Two records in different layouts, one behind the other and with no count in front. The
        // second can be found only through the length that the first read reports.
        platform::File file(strPath, platform::File::modeCreate | platform::File::modeWrite);
        EXPECT_EQ(records[0].WriteWithNames(file), 1);
        EXPECT_EQ(records[1].WriteWithIdentities(file), 1);
    }
    std::ifstream in(strPath, std::ios::binary);
    std::string strOne(std::istreambuf_iterator<char>(in), {});
    Bytes bytes = AsBytes(strOne);
    SubPartMesh first, second;
    size_t nUsed = 0;
    ASSERT_TRUE(first.FromPackageEntry(bytes, nUsed));
    EXPECT_EQ(first, named[0]);
    // Offset 4 steps over the stream's count of records, which a single writer does not put out.
    EXPECT_EQ(strOne.substr(0, nUsed), strNames.substr(4, nUsed));
    size_t nUsed2 = 0;
    // The second length is counted from the start of the subspan, not of the file, so the two have
    // to add up to the whole.
    ASSERT_TRUE(second.ReadWithIdentities(std::span(bytes).subspan(nUsed), nUsed2));
    EXPECT_EQ(second, identified[1]);
    EXPECT_EQ(nUsed + nUsed2, strOne.size());
}

TEST_F(SubPartRecord, EveryCutOfAStreamIsRefused) {
    for (ESubPartStream layout : {ESubPartStream::Names, ESubPartStream::Identities}) {
        std::string strStream = Write(TwoRecords(), layout);
        // Starts at 0, the stream without even a count, and stops one byte short of the whole. In
        // the Names layout the stream is 4 + 149 + 72 = 225 bytes, so the cut at 153 leaves one
        // complete record behind a count of two, and that has to be refused as well.
        for (size_t n = 0; n < strStream.size(); ++n) {
            SCOPED_TRACE(n);
            // A vector of exactly n bytes, so that a read past them is caught by the sanitizer.
            Bytes cut(strStream.begin(), strStream.begin() + std::ptrdiff_t(n));
            EXPECT_FALSE(ReadSubPartStream(cut, layout));
        }
    }
}

TEST_F(SubPartRecord, TextsAndCountsOfForeignRecords) {
    // The two lengths on either side of the limit for an identity: the longer one no longer leaves
    // room for a closing NUL.
    const std::string strId63(63, 'i'), strId64(64, 'i');
    struct Case {
        const char* pszWhat;
        std::string strRecord;
        bool bReads;
        ESubPartStream layout;
        // Empty for the refused cases; the loop moves on before it would call it, as calling an
        // empty std::function throws.
        std::function<void(const SubPartMesh&)> check;
    };
    // Limits come in pairs, the last value taken and the first refused: names of 31999 and 32000
    // characters, 127 and 128 decorations, 32 and 33 wrap joints. Not every overlong text refuses
    // the record: a wrap joint of 32000 characters becomes atom 0 and an identity of 64 is left
    // empty, while the rest of the record is still read.
    std::vector<Case> cases = {
        {"empty wrap-joint text gives atom 0", Record(Txt("B"), 0, "", 2, Txt("") + Txt("Neck")),
         true, ESubPartStream::Names,
         [&](const SubPartMesh& r) {
             // The empty joint keeps its place in the list as 0, so the joints after it do not
             // move up.
             EXPECT_EQ(r.m_wrapJoints, (std::vector<uint32_t>{0, A("Neck")}));
         }},
        {"texts of identities and joints end at a NUL",
         Record(Txt(std::string("ab\0c", 4)), 0, "", 1, Txt(std::string("Neck\0x", 6))), true,
         ESubPartStream::Identities,
         [&](const SubPartMesh& r) {
             // The string is built with an explicit length, as a plain literal would end at the
             // NUL. The identity ends at "ab", yet all four bytes are consumed: the check on nUsed
             // in the loop would fail if the reader stopped early.
             EXPECT_EQ(r.m_surfaceId, Id("ab"));
             EXPECT_EQ(r.m_wrapJoints, std::vector<uint32_t>{A("Neck")});
         }},
        {"identity of 63 kept, of 64 left empty",
         Record(Txt(strId63), 1, Decoration(Txt(strId64)), 0, ""), true, ESubPartStream::Identities,
         [&](const SubPartMesh& r) {
             // Reads up to the first NUL, so it also shows that the 63 characters are followed by
             // one.
             EXPECT_EQ(std::string(r.m_surfaceId.data()), strId63);
             ASSERT_EQ(r.m_decorations.size(), 1u);
             // The overlong identity is dropped whole and not cut to fit, and its decoration stays
             // in the list.
             EXPECT_EQ(r.m_decorations[0].identity, SubPartIdentity{});
             EXPECT_EQ(r.m_decorations[0].nY, 2);
         }},
        {"name of 31999 characters", Record(Txt(std::string(31999, 'n')), 0, "", 0, ""), true,
         ESubPartStream::Names,
         [](const SubPartMesh& r) { EXPECT_EQ(r.m_strSurface.size(), 31999u); }},
        {"wrap joint of 32000 characters gives atom 0",
         Record(Txt("B"), 0, "", 1, Txt(std::string(32000, 'j'))), true, ESubPartStream::Names,
         [](const SubPartMesh& r) { EXPECT_EQ(r.m_wrapJoints, std::vector<uint32_t>{0}); }},
        {"127 decorations", Record(Txt("B"), 127, Times(127, Decoration(Txt("D"))), 0, ""), true,
         ESubPartStream::Names,
         [](const SubPartMesh& r) { EXPECT_EQ(r.m_decorations.size(), 127u); }},
        {"32 wrap joints", Record(Txt("B"), 0, "", 32, Times(32, Txt("Neck"))), true,
         ESubPartStream::Names,
         [](const SubPartMesh& r) { EXPECT_EQ(r.m_wrapJoints.size(), 32u); }},
        {"name of 32000 characters", Record(Txt(std::string(32000, 'n')), 0, "", 0, ""), false,
         ESubPartStream::Names, nullptr},
        {"text length past the end", Record(Le32(100) + "abc", 0, "", 0, ""), false,
         ESubPartStream::Names, nullptr},
        {"identity length past the end", Record(Le32(0xFFFFFFF0u), 0, "", 0, ""), false,
         ESubPartStream::Identities, nullptr},
        {"128 decorations", Record(Txt("B"), 128, Times(128, Decoration(Txt("D"))), 0, ""), false,
         ESubPartStream::Names, nullptr},
        {"decoration count the bytes cannot hold", Record(Txt("B"), 3, Decoration(Txt("D")), 0, ""),
         false, ESubPartStream::Names, nullptr},
        {"33 wrap joints", Record(Txt("B"), 0, "", 33, Times(33, Txt("Neck"))), false,
         ESubPartStream::Names, nullptr},
        {"wrap count the bytes cannot hold", Record(Txt("B"), 0, "", 0xFFFFFFFFu, ""), false,
         ESubPartStream::Names, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // Bytes after the record show that a reader stops at the record's own end. They also count
        // as room for a false length: three decorations are claimed and one is there, which leaves
        // 24 bytes of the record and these 4, too few for another 45.
        Bytes bytes = AsBytes(c.strRecord + "tail");
        SubPartMesh record;
        // The flags of 77 here and the length of 5 below are values that no case would produce, as
        // Record writes flags of 1. If they are still there after a refusal, nothing was stored on
        // the way.
        record.m_nFlags = 77;
        size_t nUsed = 5;
        bool bRead = c.layout == ESubPartStream::Names ? record.FromPackageEntry(bytes, nUsed)
                                                       : record.ReadWithIdentities(bytes, nUsed);
        ASSERT_EQ(bRead, c.bReads);
        if (!bRead) {
            // Nothing of a refused record is kept.
            SubPartMesh untouched;
            untouched.m_nFlags = 77;
            EXPECT_EQ(record, untouched);
            EXPECT_EQ(nUsed, 5u);
            continue;
        }
        // The tail is not counted, and texts that were shortened or dropped count with their full
        // length.
        EXPECT_EQ(nUsed, c.strRecord.size());
        c.check(record);
    }
}

TEST_F(SubPartRecord, FromACompiledAssemblyPart) {
    CAssembly a;
    // One header that reaches every field compared below. The words after ADD make the single
    // decoration: coordinates 5 and -6, the name "star", and one colour at index 2.
    ASSERT_TRUE(
        a.ParseHeader("Head SRF head WRAPS TIGHT ( Neck, Chest ) TRANSP "
                      "PAINT 128 64 skin TILED ADD 5, -6 star COL 2 RGB 1 2 3"));
    ASSERT_EQ(a.m_parts.size(), 1u);
    // Refers into the assembly, which has to stay alive as long as the part is used.
    const AsmPart& part = *a.m_parts[0];
    SubPartMesh r = SubPartMesh::FromAsmPart(part);
    EXPECT_EQ(r.m_nFlags, part.m_nFlags);
    EXPECT_EQ(r.m_nFlags & kAsmPartTransparent, kAsmPartTransparent);
    EXPECT_EQ(r.m_strSurface, "head");
    EXPECT_EQ(r.m_nWrapMode, kAsmWrapTight);
    EXPECT_EQ(r.m_wrapJoints, (std::vector<uint32_t>{A("Neck"), A("Chest")}));
    EXPECT_EQ(r.m_nPaintFlags, kAsmPaintTiled);
    EXPECT_EQ(r.m_strTexture, "skin");
    EXPECT_EQ(r.m_nPaintWidth, 128);
    EXPECT_EQ(r.m_nPaintHeight, 64);
    EXPECT_EQ(r.m_nPaintColour, part.m_nPaintColour);
    ASSERT_EQ(r.m_decorations.size(), 1u);
    AsmColourBlock colours = kAsmUnsetBlock;
    // Red is the lowest byte: RGB 1 2 3 gives 1 + (2 << 8) + (3 << 16) = 0x030201. The other seven
    // entries stay unset.
    colours[2] = 0x030201;
    EXPECT_EQ(r.m_decorations[0], (SubPartDecoration{5, -6, "star", {}, colours}));
    // A part has names only, so a record made from it has both identities empty, as has its
    // decoration above.
    EXPECT_EQ(r.m_surfaceId, SubPartIdentity{});
    EXPECT_EQ(r.m_textureId, SubPartIdentity{});
}

TEST_F(SubPartRecord, AWriteThatFailsAnswersZero) {
    std::string strPath = m_tmp.Write("readonly.bin", "").string();
    // Opened for reading only, so the writes have nowhere to go. The failure comes back as 0,
    // where a completed write gives 1.
    platform::File file(strPath, platform::File::modeRead);
    SubPartMesh record = TwoRecords()[0];
    EXPECT_EQ(record.WriteWithNames(file), 0);
    EXPECT_EQ(record.WriteWithIdentities(file), 0);
    EXPECT_EQ(WriteSubPartStream(file, TwoRecords(), ESubPartStream::Names), 0);
}

// The actor file's "*OUTFIT2" read by the store container through the actor model's port.
TEST_F(SubPartRecord, ActorFileOutfitThroughTheStoreContainer) {
    std::vector<SubPartMesh> records = TwoRecords();
    std::string strNames = Write(records, ESubPartStream::Names);
    std::string strActor = (m_tmp.Path() / "a.actor").string();
    // The ASSERTs are allowed here because the lambda returns nothing. A failing one leaves only
    // the lambda, and the test goes on to the Open below. The creator is gone when the lambda
    // returns, before the file is opened.
    auto make = [&](const std::string& strOutfit) {
        CStoreCreator creator(strActor.c_str(), kStoreActor);
        ASSERT_EQ(creator.AddBuffer(strOutfit.data(), uint32_t(strOutfit.size()), "*OUTFIT2",
                                    kStoreCompressed),
                  kResultOk);
        ASSERT_EQ(creator.Commit(), kResultOk);
    };
    make(strNames);
    {
        // The block closes this store before the same file is written a second time.
        CStore store;
        ASSERT_EQ(store.Open(strActor.c_str()), kResultOk);
        SubPartMesh parts[2];
        // The container fills records that the caller owns, through an array of pointers and in
        // the order of the stream.
        SubPartMesh* outfits[2] = {&parts[0], &parts[1]};
        ASSERT_TRUE(store.ReadOutfit2(outfits, 2));
        EXPECT_EQ(parts[0].m_strSurface, "BODY");
        EXPECT_EQ(parts[0].m_wrapJoints, (std::vector<uint32_t>{A("Neck"), A("Chest")}));
        EXPECT_EQ(parts[0].m_decorations.size(), 1u);
        EXPECT_EQ(parts[1].m_nFlags, 0x2000u);
        // The stored 0xFFFFFFFF comes back as the signed -1.
        EXPECT_EQ(parts[1].m_nPaintWidth, -1);
    }
    // A stream cut inside the second record is refused.
    make(strNames.substr(0, strNames.size() - 3));
    // Three bytes fewer leaves 222 of 225, which cuts into the last field, the joint count of the
    // cleared record. The first record is complete, but the read as a whole still fails.
    CStore store;
    ASSERT_EQ(store.Open(strActor.c_str()), kResultOk);
    SubPartMesh parts[2];
    SubPartMesh* outfits[2] = {&parts[0], &parts[1]};
    EXPECT_FALSE(store.ReadOutfit2(outfits, 2));
}

}  // namespace
