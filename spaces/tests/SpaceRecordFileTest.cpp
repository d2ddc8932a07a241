// The space record file over the real agency, settings store and spaces list: things are files of
// the space's folder, groups come from position texts, and the file is read and written on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "rooms/PRGroup.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesInit.h"
#include "spaces/Thing.h"
#include "spaces/testing/SpacesStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using basetest::CActorsPortFake;
using basetest::CPeerPortFake;
using basetest::CPortFake;

// What a space record file of lighting, one paint, one placeholder group and two things holds
// (the first thing stands on the group).
constexpr char kGolden[] =
    "L:3\\-1\\-1\\-0.20\\-0.91\\0.36\r\n"
    "P:17\\wood.bmp\\0\\1\r\n"
    "F:Chair\\1.0000\\0.0000\\2.0000\\-0.5000\\0.0000\\-0.5000\\0.5000\\1.0000\\0.5000\\"
    "FurnChair\r\n"
    "T:pic.jpg\\1.2500\\0.7500\\2.0000\\0\\0\\0\\Chair\\1\\3\\A title\\.\\2\\3\r\n"
    "T:cup.txt\\-3.0000\\0.0000\\4.5000\\0\\0\\0\\.\\0\\-1\\.\\http://x/\\1\\5\r\n";

std::string ReadBytes(const fs::path& path) { return reporttest::ReadFile(path); }

// The stream is a temporary that closes at the end of its statement, so the bytes are on disk
// before the next call reads them. Binary mode keeps each CR LF as given.
void WriteBytes(const fs::path& path, const std::string& strBytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << strBytes;
}

// The search goes on one character after each hit, so overlapping hits count too.
size_t CountOf(const std::string& strText, const std::string& strPart) {
    size_t n = 0;
    for (size_t at = strText.find(strPart); at != std::string::npos;
         at = strText.find(strPart, at + 1))
        ++n;
    return n;
}

// The fields follow the T lines of kGolden: name, position, three zeros, parent, kind and face.
// Then come two texts given as "." for none, and the size steps 2 and 3. The kind decides where
// the parent name is looked up.
std::string ThingLine(const std::string& strName, const std::string& strParent, int32_t nKind,
                      int32_t nFace) {
    return "T:" + strName + "\\0.0000\\0.0000\\0.0000\\0\\0\\0\\" + strParent + "\\" +
           std::to_string(nKind) + "\\" + std::to_string(nFace) + "\\.\\.\\2\\3\r\n";
}

// The last field is the position text, "Furn" and the name, so GroupLine("Shelf") ends in
// "\FurnShelf".
std::string GroupLine(const std::string& strName) {
    return "F:" + strName +
           "\\0.0000\\0.0000\\0.0000\\-1.0000\\0.0000\\-1.0000\\1.0000\\1.0000\\1.0000\\Furn" +
           strName + "\r\n";
}

class SpaceRecordFileTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        // The slot count has to be in the fake before SpaceManInit runs on the next line.
        m_actors.Set(&CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        ASSERT_EQ(SpaceManInit(), 1);
        // File boxes are collected as "cause name" instead of being shown, so a test can compare
        // both, as in "3 " and the path.
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnFileProblemDlg,
                      [this](const platform::FileException& error, const std::string& strName) {
                          m_fileBoxes.push_back(std::to_string(int(error.Cause())) + " " + strName);
                      });

        // The spaces list's entry, so that the agency finds the space's GUID.
        m_guid.Data1 = 0x1234;
        m_guid.Data4[7] = 0x5A;
        // The folder text ends in a backslash, the form in which it is stored under PATH and
        // handed to the agency. Standard file calls use m_base or the converted m_file instead.
        m_strSpace = m_base.Path().string() + "/space\\";
        fs::create_directories(m_base.Path() / "space");
        const std::string strKey = RegBasePath() + "\\SPID\\" + platform::GuidToText(m_guid);
        RegPutStringKey(strKey, "PATH", m_strSpace);
        RegPutStringKey(strKey, "NAME", "Hall");
        RegPutDWordKey(strKey, "FLAGS", 0x1);
        for (const char* pszName : {"pic.jpg", "cup.txt", "a.txt", "b.txt", "c.txt"})
            m_base.Write(std::string("space/") + pszName, "x");
        // This asks the agency by folder, so the registry entry above has to be there first. An
        // empty answer ends the set-up before a record is made.
        m_strPath = TheAgency()->GetSpaceRecordPath(m_strSpace);
        ASSERT_FALSE(m_strPath.empty());
        m_file = platform::HostPath(m_strPath);
        m_pRecord = NewRecord();
        CaptureTrace();
    }
    void TearDown() override {
        // The record goes first because it was built with an atom from Symbols and while the
        // spaces were running. The rest is shut down in the reverse order of SetUp.
        m_pRecord.reset();
        spacestest::StopSpaces();
        SymbolsExit();
        ReportTest::TearDown();
    }

    // The new record has the same folder and GUID but has read nothing. Tests take one when state
    // left by an earlier read would spoil the next check.
    std::unique_ptr<CSpaceRecord> NewRecord() {
        return std::make_unique<CSpaceRecord>(Symbols.Add(m_strSpace.c_str()), m_guid);
    }
    // The record read from a file of these bytes at the space's path.
    int ReadText(const std::string& strBytes, bool bOwnerPresent = false) {
        WriteBytes(m_file, strBytes);
        return m_pRecord->Read(m_strPath, bOwnerPresent);
    }
    // What removing a thing leaves: its slot empty, the holes flag and the space changed.
    void EmptySlot(CThing* pThing) {
        // A null pointer would match slots that are already empty. The assertion leaves this
        // helper alone; the calling test runs on, marked as failed.
        ASSERT_NE(pThing, nullptr);
        // Resetting the pointer destroys the thing but keeps its slot, so m_things has the same
        // size as before and pThing must not be used afterwards.
        for (std::unique_ptr<CThing>& pSlot : m_pRecord->m_things)
            if (pSlot.get() == pThing) pSlot.reset();
        m_pRecord->m_bHoles = true;
        m_pRecord->m_bChanged = true;
    }
    CThing* Thing(const std::string& strName) const { return m_pRecord->FindThing(strName); }
    // Groups are found by the atom number of their name, so the name goes through Symbols first.
    CPRGroup* Group(const std::string& strName) const {
        return m_pRecord->FindGroupByNr(Symbols.Find(strName.c_str()));
    }

    // Members are destroyed in reverse order, so the registry scope and the folder outlive the
    // fakes and the record declared below them.
    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"recordfile"};
    CPortFake<CActorsPortFake> m_actors;
    CPortFake<CPeerPortFake> m_peer;
    platform::GUID m_guid;
    std::string m_strSpace;
    // The path as the agency gives it, used for Read and Write and repeated in the file box;
    // m_file is the same place as a host path.
    std::string m_strPath;
    fs::path m_file;
    std::unique_ptr<CSpaceRecord> m_pRecord;
    std::vector<std::string> m_fileBoxes;
};

// ---- reading and writing ----

TEST_F(SpaceRecordFileTest, GoldenFileReadsAndWritesBackTheSameBytes) {
    ASSERT_EQ(ReadText(kGolden), 1);
    EXPECT_EQ(Trace(), "");
    EXPECT_FALSE(m_pRecord->m_bChanged) << "opening alone does not make the space changed";
    EXPECT_FALSE(m_pRecord->m_bIncarnated);
    // The line's first three fields are stored back to front: 3, -1, -1 becomes {-1, -1, 3}. A
    // fresh record has the same values, so the order is really tested by the lighting cases below.
    EXPECT_EQ(m_pRecord->m_lightValues, (std::array<int32_t, 3>{-1, -1, 3}));

    ASSERT_EQ(m_pRecord->m_paints.size(), 1u);
    const CSpacePaint& paint = *m_pRecord->m_paints.begin()->second;
    // The key is the number before the first backslash, 17, while the item's name keeps the whole
    // text after "P:", number included.
    EXPECT_EQ(m_pRecord->m_paints.begin()->first, 17);
    EXPECT_EQ(paint.m_item.m_strName, "17\\wood.bmp\\0\\1");
    EXPECT_EQ(paint.m_item.m_nFlags, 0u);

    CPRGroup* pChair = Group("Chair");
    ASSERT_NE(pChair, nullptr);
    // This flag is what makes CountDynGroups count the group.
    EXPECT_TRUE(pChair->m_nFlags & kGroupScripted);
    EXPECT_EQ(m_pRecord->CountDynGroups(), 1);

    ASSERT_EQ(m_pRecord->CountThings(), 2);
    // The file says pic.jpg; the look-up by name ignores case.
    CThing* pPic = Thing("PIC.JPG");
    ASSERT_NE(pPic, nullptr);
    EXPECT_EQ(pPic->m_pSupport, pChair);
    EXPECT_EQ(pPic->m_nSupportFace, 3);
    // The kind field of the line, 1 here, tells where to look for the parent. Once the thing is
    // read it has the file kind.
    EXPECT_EQ(pPic->m_nKind, kThingKindFile);
    EXPECT_TRUE(pPic->m_strHeldSupport.empty());
    EXPECT_EQ(pPic->m_strTitle, "A title");
    EXPECT_EQ(Thing("cup.txt")->m_pSupport, nullptr);

    // A second path is needed: m_file already holds the golden bytes, so writing there could not
    // show that Write did anything.
    const fs::path again = m_base.Path() / "again.SPT";
    ASSERT_EQ(m_pRecord->Write(again.string()), 1);
    EXPECT_EQ(ReadBytes(again), kGolden);

    // A record that had changed before stays changed.
    auto pOther = NewRecord();
    pOther->m_bChanged = true;
    ASSERT_EQ(pOther->Read(again.string(), false), 1);
    EXPECT_TRUE(pOther->m_bChanged);
}

TEST_F(SpaceRecordFileTest, LightingLineSetsTheFieldsItHasAndKeepsTheRest) {
    // Taken from a fresh record, so the cases do not depend on what the default numbers are.
    const std::array<float, 3> defaults = m_pRecord->m_light;
    struct Case {
        const char* pszLine;
        std::array<int32_t, 3> values;  // first, second, third
        std::array<float, 3> light;
    };
    // Whole numbers land in reverse, so "7\8" sets the third value to 7 and the second to 8 and
    // leaves the first at -1. The light values are taken in order up to the first field that is no
    // number: after "0.5\x\1" the 1 is not used. A comma ends a number, so "0,5" reads as 0. The
    // overflowing 1e999 leaves all three light values at their defaults, and a bare "L" changes
    // nothing.
    for (const Case& c : std::initializer_list<Case>{
             {"L:1\\2\\3\r\n", {3, 2, 1}, defaults},
             {"L:7\\8\r\n", {-1, 8, 7}, defaults},
             {"L:1\\2\\3\\0.5\r\n", {3, 2, 1}, {0.5f, defaults[1], defaults[2]}},
             {"L:1\\2\\3\\0.5\\x\\1\r\n", {3, 2, 1}, {0.5f, defaults[1], defaults[2]}},
             {"L:4\\5\\6\\0.25\\-1\\0,5\r\n", {6, 5, 4}, {0.25f, -1.0f, 0.0f}},
             {"L:1\\2\\3\\1e999\\0\\0\r\n", {3, 2, 1}, defaults},
             {"L", {-1, -1, 3}, defaults},
         }) {
        SCOPED_TRACE(c.pszLine);
        // Fields a line lacks keep their old values, so each case needs a record no earlier case
        // has touched.
        m_pRecord = NewRecord();
        ASSERT_EQ(ReadText(c.pszLine), 1);
        EXPECT_EQ(m_pRecord->m_lightValues, c.values);
        EXPECT_EQ(m_pRecord->m_light, c.light);
        EXPECT_FALSE(m_pRecord->m_bChanged);
    }
    // Written in the C notation whatever the program's locale is.
    m_pRecord = NewRecord();
    m_pRecord->m_lightValues = {1, 2, 3};
    m_pRecord->m_light = {0.5f, -0.125f, 1.0f};
    ASSERT_EQ(m_pRecord->Write(m_strPath), 1);
    // The three values come out reversed, {1, 2, 3} as 3\2\1. -0.125 is exact in binary and lies
    // halfway between two decimals; it is written as -0.13, so halves go away from zero, where
    // rounding to even would give -0.12.
    EXPECT_EQ(ReadBytes(m_file), "L:3\\2\\1\\0.50\\-0.13\\1.00\r\n");
}

// A thing whose texts fill its record to the limit keeps its last fields: the line with its
// prefix fits one read of the reader.
TEST_F(SpaceRecordFileTest, TheLongestThingLineReadsBackWhole) {
    ASSERT_EQ(ReadText(ThingLine("a.txt", ".", 0, -1)), 1);
    CThing* pThing = Thing("a.txt");
    ASSERT_NE(pThing, nullptr);
    // The title alone is longer than one read of the reader, so Write has to shorten it. Otherwise
    // the line would be split and the fields behind the title lost.
    pThing->m_strTitle = std::string(4000, 't');
    // 4 and 6 differ from the 2 and 3 of ThingLine, so finding them later proves that they came
    // from the written line.
    pThing->m_nWallSizeStep = 4;
    pThing->m_nResolutionStep = 6;
    ASSERT_EQ(m_pRecord->Write(m_strPath), 1);
    const std::string strBytes = ReadBytes(m_file);
    const size_t nLine = strBytes.find("T:");
    ASSERT_NE(nLine, std::string::npos);
    // The difference is the length of the line with its "T:" and without CR LF. It fills one read
    // exactly: one character more would spill into the next.
    EXPECT_EQ(strBytes.find("\r\n", nLine) - nLine, kSpaceRecordLine - 1) << "one full read";
    // A new record, since reading into the old one would add to the thing it already has.
    m_pRecord = NewRecord();
    ASSERT_EQ(m_pRecord->Read(m_strPath, false), 1);
    ASSERT_EQ(m_pRecord->CountThings(), 1);
    EXPECT_EQ(Thing("a.txt")->m_nWallSizeStep, 4);
    EXPECT_EQ(Thing("a.txt")->m_nResolutionStep, 6);
}

TEST_F(SpaceRecordFileTest, OwnerPresentMarksTheRecordIncarnated) {
    ASSERT_EQ(ReadText("L:1\\2\\3\r\n", true), 1);
    EXPECT_TRUE(m_pRecord->m_bIncarnated);
}

TEST_F(SpaceRecordFileTest, OtherLinesAndEmptyLinesAreSkippedWithoutATrace) {
    // The text after "X:" is a valid group line without its own prefix, so the first character
    // alone makes it skipped. In ":P" the letter comes too late to count. The last line has no
    // line end and is still read.
    ASSERT_EQ(ReadText("X:" + GroupLine("Skipped").substr(2) + "\r\n\r\nQ\r\n:P\r\nL:1\\2\\3"), 1);
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(m_pRecord->m_lightValues, (std::array<int32_t, 3>{3, 2, 1}));
    EXPECT_TRUE(m_pRecord->m_groups.empty());
    EXPECT_TRUE(m_pRecord->m_paints.empty());
    EXPECT_TRUE(m_pRecord->m_things.empty());
}

TEST_F(SpaceRecordFileTest, ALongLineIsReadAsTwoEachByItsFirstCharacter) {
    // 4000 characters: a skipped line of 2999, then a paint line of 1001.
    const std::string strFirst = "X:" + std::string(2997, 'a');
    const std::string strSecond = "P:42\\" + std::string(996, 'b');
    ASSERT_EQ(strFirst.size() + strSecond.size(), 4000u);
    ASSERT_EQ(ReadText(strFirst + strSecond + "\r\nP:7\\c\r\n"), 1);
    ASSERT_EQ(m_pRecord->m_paints.size(), 2u);
    ASSERT_NE(m_pRecord->FindPaint(42), nullptr);
    // The name is the second piece without "P:", which shows that nothing of the first piece was
    // joined to it. The line after it is read normally again.
    EXPECT_EQ(m_pRecord->FindPaint(42)->m_item.m_strName, strSecond.substr(2));
    EXPECT_EQ(m_pRecord->FindPaint(7)->m_item.m_strName, "7\\c");
}

TEST_F(SpaceRecordFileTest, AGroupLineThatDoesNotParseAddsNothing) {
    // The second line has too few fields and the third has no name. Both are dropped without
    // ending the read, which still returns 1.
    ASSERT_EQ(ReadText(GroupLine("Shelf") + "F:Broken\\1\\2\r\nF:\r\n"), 1);
    EXPECT_EQ(m_pRecord->m_groups.size(), 1u);
    EXPECT_NE(Group("Shelf"), nullptr);
    // The nameless line must not leave a group under number 0.
    EXPECT_EQ(m_pRecord->FindGroupByNr(0), nullptr);
}

TEST_F(SpaceRecordFileTest, ThingsAreAttachedToTheParentTheirKindNames) {
    struct Case {
        std::string strLine;
        const char* pszThing;
        const char* pszGroup;    // the group it stands on
        const char* pszOnThing;  // the thing it stands on
    };
    // Kind 2 looks among the groups, kinds 100 and 101 among the things. A parent that is not
    // found leaves the thing in the record without a support. The parent "PIC.JPG" differs in case
    // from the thing's own name and is found all the same.
    const std::vector<Case> cases = {
        {ThingLine("pic.jpg", "Shelf", 2, 5), "pic.jpg", "Shelf", nullptr},
        {ThingLine("cup.txt", "Nowhere", 2, 0), "cup.txt", nullptr, nullptr},
        {ThingLine("a.txt", "PIC.JPG", 101, 1), "a.txt", nullptr, "pic.jpg"},
        {ThingLine("b.txt", "a.txt", 100, 1), "b.txt", nullptr, "a.txt"},
        // Kind 6 is looked up nowhere; a thing never stands on itself.
        {ThingLine("c.txt", "Shelf", 6, 1), "c.txt", nullptr, nullptr},
    };
    std::string strText = GroupLine("Shelf");
    for (const Case& c : cases) strText += c.strLine;
    strText += ThingLine("self.txt", "self.txt", 101, 0);
    // The set-up makes no file of this name, so it is written before the read.
    m_base.Write("space/self.txt", "x");
    ASSERT_EQ(ReadText(strText), 1);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.strLine);
        CThing* pThing = Thing(c.pszThing);
        ASSERT_NE(pThing, nullptr);
        EXPECT_EQ(pThing->m_nKind, kThingKindFile);
        EXPECT_TRUE(pThing->m_strHeldSupport.empty());
        // Groups and things share the base CPolyGroup, and both branches are cast to it so that
        // the conditional has one type.
        CPolyGroup* pParent = c.pszGroup     ? static_cast<CPolyGroup*>(Group(c.pszGroup))
                              : c.pszOnThing ? static_cast<CPolyGroup*>(Thing(c.pszOnThing))
                                             : nullptr;
        if (c.pszGroup || c.pszOnThing) {
            ASSERT_NE(pParent, nullptr);
        }
        EXPECT_EQ(pThing->m_pSupport, pParent);
        if (pParent) {
            EXPECT_EQ(pThing->m_nSupportFace, pThing == Thing("pic.jpg") ? 5 : 1);
            // The link has to exist from both sides: m_pSupport points up, and the parent must
            // know the child. The child is attached again at once because later cases go on using
            // the same record.
            EXPECT_EQ(pParent->DetachChild(pThing), 1) << "a child of its parent";
            pParent->AttachChild(pThing, pThing->m_nSupportFace);
        }
    }
    EXPECT_EQ(Thing("self.txt")->m_pSupport, nullptr);
    EXPECT_EQ(Thing("self.txt")->m_nKind, kThingKindFile);
}

TEST_F(SpaceRecordFileTest, ParentsAreFoundInLinearTime) {
    // 5000 things, each on the one before: a look-up per thing through the array would be
    // quadratic, and the attach pass must still give every thing its parent.
    std::string strText;
    for (int i = 0; i < 5000; ++i) {
        const std::string strName = "t" + std::to_string(i) + ".txt";
        std::ofstream(m_base.Path() / "space" / strName) << "x";
        // Each parent is named in capitals, "T0.TXT" for t0.txt, so a fast look-up must ignore
        // case as well. The first thing has no parent.
        strText += ThingLine(strName, i ? "T" + std::to_string(i - 1) + ".TXT" : ".", 101, 0);
    }
    ASSERT_EQ(ReadText(strText), 1);
    // The size is asserted before the loop indexes the array. Things keep the order of the file,
    // so thing i must rest on slot i - 1.
    ASSERT_EQ(m_pRecord->m_things.size(), 5000u);
    for (size_t i = 1; i < 5000; ++i) {
        ASSERT_EQ(m_pRecord->m_things[i]->m_pSupport, m_pRecord->m_things[i - 1].get()) << i;
    }
}

TEST_F(SpaceRecordFileTest, ThingsThatNameEachOtherMakeNoSupportCycle) {
    // Each line's parent, in file order; the last of a ring finds its parent resting on it.
    struct Case {
        const char* pszName;
        std::vector<std::pair<std::string, std::string>> lines;  // thing, parent
        std::vector<std::pair<std::string, std::string>> supports;  // thing, support or ""
    };
    // Parents are attached after all lines are read, which is why a.txt can rest on b.txt from a
    // later line. The links are made in file order, and one that would close a ring is left out.
    // In the ring of three a rests on c and b on a; going down from b then leads to c, so c gets
    // no support.
    const Case cases[] = {
        {"two on each other",
         {{"a.txt", "b.txt"}, {"b.txt", "a.txt"}},
         {{"a.txt", "b.txt"}, {"b.txt", ""}}},
        {"a ring of three",
         {{"a.txt", "c.txt"}, {"b.txt", "a.txt"}, {"c.txt", "b.txt"}},
         {{"a.txt", "c.txt"}, {"b.txt", "a.txt"}, {"c.txt", ""}}},
        {"a chain on a group",
         {{"a.txt", "Shelf"}, {"b.txt", "a.txt"}, {"c.txt", "b.txt"}},
         {{"a.txt", "Shelf"}, {"b.txt", "a.txt"}, {"c.txt", "b.txt"}}},
        {"a branch closing on its stem",
         {{"a.txt", "b.txt"}, {"c.txt", "a.txt"}, {"b.txt", "c.txt"}},
         {{"a.txt", "b.txt"}, {"c.txt", "a.txt"}, {"b.txt", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Supports from the case before would change which link closes a ring.
        m_pRecord = NewRecord();
        std::string strText = GroupLine("Shelf");
        // Shelf is a group and needs kind 2; the other parents are things and take kind 101.
        for (const auto& [strThing, strParent] : c.lines)
            strText += ThingLine(strThing, strParent, strParent == "Shelf" ? 2 : 101, 1);
        ASSERT_EQ(ReadText(strText), 1);
        for (const auto& [strThing, strSupport] : c.supports) {
            SCOPED_TRACE(strThing);
            CPolyGroup* pExpected = nullptr;
            if (strSupport == "Shelf")
                pExpected = Group("Shelf");
            else if (!strSupport.empty())
                pExpected = Thing(strSupport.c_str());
            EXPECT_EQ(Thing(strThing.c_str())->m_pSupport, pExpected);
        }
    }
}

TEST_F(SpaceRecordFileTest, PaintLinesDecideTheSpecialPaintsOnce) {
    // Marked by the renderer's reflections: a file with paints decides by its paints, a file
    // without leaves the mark.
    m_pRecord->m_bSpecialPaints = true;
    // This file has no paint line, so the mark set above stays.
    ASSERT_EQ(ReadText("T:cup.txt\\0\\0\\0\\0\\0\\0\\.\\0\\-1\\.\\.\\1\\5\r\n"), 1);
    EXPECT_TRUE(m_pRecord->m_bSpecialPaints);
    // The second read goes into the same record. Its two paints decide against the mark, and no
    // decision is left deferred.
    ASSERT_EQ(ReadText("P:17\\wood.bmp\\0\\1\r\nP:18\\wood.bmp\\0\\1\r\n"), 1);
    EXPECT_EQ(m_pRecord->m_paints.size(), 2u);
    EXPECT_FALSE(m_pRecord->m_bSpecialPaints);
    EXPECT_FALSE(m_pRecord->m_bDeferSpecialPaints);
}

TEST_F(SpaceRecordFileTest, EmptySlotsWriteNoLine) {
    ASSERT_EQ(ReadText(ThingLine("a.txt", ".", 0, 0) + ThingLine("b.txt", ".", 0, 0) +
                       ThingLine("c.txt", ".", 0, 0)),
              1);
    EmptySlot(Thing("b.txt"));
    ASSERT_EQ(m_pRecord->m_things.size(), 3u);
    ASSERT_EQ(m_pRecord->Write(m_strPath), 1);
    const std::string strWritten = ReadBytes(m_file);
    // The lighting line comes before the things, so the first thing line follows a CR LF too and
    // is counted.
    EXPECT_EQ(CountOf(strWritten, "\r\nT:"), 2u);
    EXPECT_EQ(CountOf(strWritten, "b.txt"), 0u);
    EXPECT_EQ(CountOf(strWritten, "\n"), CountOf(strWritten, "\r\n")) << "every line ends CR LF";
}

// A text that holds a line break must not make lines of its own (a paint from a peer could
// otherwise put a thing line into the owner's file).
TEST_F(SpaceRecordFileTest, LineBreaksInsideATextAreWrittenAsSpaces) {
    // The paint's text has a line feed in the middle, followed by what looks like a thing line,
    // and a CR LF at its end.
    m_pRecord->AddPaint(
        false,
        std::make_unique<CSpacePaint>(CSpaceItem("5\\wood.bmp\nT:pic.jpg\\0\\0\\0\r\n", 5, 0)),
        false);
    ASSERT_EQ(ReadText(GroupLine("Shelf")), 1);
    Group("Shelf")->m_szPosName = "Furn\nT:cup.txt";
    ASSERT_EQ(m_pRecord->Write(m_strPath), 1);
    const std::string strWritten = ReadBytes(m_file);
    // Three line ends belong to the lighting, the paint and the group. Each break character
    // becomes one space, so the CR LF at the end of the paint's text leaves two.
    EXPECT_EQ(CountOf(strWritten, "\n"), 3u) << strWritten;
    EXPECT_NE(strWritten.find("P:5\\wood.bmp T:pic.jpg\\0\\0\\0  \r\n"), std::string::npos);
    EXPECT_NE(strWritten.find("\\Furn T:cup.txt\r\n"), std::string::npos);

    // Reading the file back checks the result that matters: one paint, one group and no thing made
    // from the texts.
    m_pRecord = NewRecord();
    ASSERT_EQ(m_pRecord->Read(m_strPath, false), 1);
    EXPECT_EQ(m_pRecord->m_paints.size(), 1u);
    EXPECT_EQ(m_pRecord->CountDynGroups(), 1);
    EXPECT_TRUE(m_pRecord->m_things.empty());
}

TEST_F(SpaceRecordFileTest, AFileThatCannotBeOpenedLeavesTheRecordAsItWas) {
    const std::array<float, 3> light = m_pRecord->m_light;
    const std::string strMissing = m_base.Path().string() + "/space\\{0}.SPT";
    // The owner is passed as present, yet m_bIncarnated stays false below: a read that cannot open
    // its file returns 0 before it changes the record. The failure goes to the trace, not to a
    // file box.
    EXPECT_EQ(m_pRecord->Read(strMissing, true), 0);
    EXPECT_EQ(Trace(), "FE " + strMissing + " 2\n");
    EXPECT_TRUE(m_fileBoxes.empty());
    EXPECT_EQ(m_pRecord->m_light, light);
    EXPECT_EQ(m_pRecord->m_lightValues, (std::array<int32_t, 3>{-1, -1, 3}));
    EXPECT_FALSE(m_pRecord->m_bIncarnated);
    EXPECT_FALSE(m_pRecord->m_bChanged);
}

TEST_F(SpaceRecordFileTest, AFileThatCannotBeCreatedShowsTheFileBox) {
    // The folder above the file does not exist, and Write does not make it.
    const std::string strPath = m_base.Path().string() + "/missing/folder\\x.SPT";
    EXPECT_EQ(m_pRecord->Write(strPath), 0);
    ASSERT_EQ(m_fileBoxes.size(), 1u);
    EXPECT_EQ(m_fileBoxes[0], "3 " + strPath);
}

// ---- saving ----

TEST_F(SpaceRecordFileTest, SavingAnUnchangedSpaceTouchesNothing) {
    // The file differs from what this record would write, and the record has no contents, so
    // either a save or a delete would show.
    WriteBytes(m_file, "L:1\\2\\3\r\n");
    m_pRecord->m_bChanged = false;
    EXPECT_EQ(m_pRecord->SaveIfChanged(), 1);
    EXPECT_EQ(ReadBytes(m_file), "L:1\\2\\3\r\n");
}

TEST_F(SpaceRecordFileTest, SavingAChangedSpaceWithoutContentsDeletesItsFile) {
    WriteBytes(m_file, kGolden);
    // Lighting does not count as contents: even with changed values the file is deleted, and that
    // is a successful save.
    m_pRecord->m_lightValues = {1, 2, 3};
    m_pRecord->m_bChanged = true;
    EXPECT_EQ(m_pRecord->SaveIfChanged(), 1);
    EXPECT_FALSE(fs::exists(m_file));
    EXPECT_FALSE(m_pRecord->m_bChanged);
}

TEST_F(SpaceRecordFileTest, SavingWritesTheFileWholeAndClearsTheFlag) {
    ASSERT_EQ(ReadText(kGolden), 1);
    EmptySlot(Thing("cup.txt"));
    EXPECT_EQ(m_pRecord->SaveIfChanged(), 1);
    EXPECT_FALSE(m_pRecord->m_bChanged);
    std::string strExpected = kGolden;
    // cup.txt is the last line, so erasing from its start to the end leaves exactly the file
    // without it.
    strExpected.erase(strExpected.find("T:cup.txt"));
    EXPECT_EQ(ReadBytes(m_file), strExpected);
    // The new file is first written under another name beside the old one; after a good save that
    // name must be gone.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_file.parent_path()))
        EXPECT_EQ(entry.path(), m_file) << "nothing left beside the file";
}

// Placeholders read from the file have no furniture descriptor: counting descriptors would find
// none and delete the file of a space that holds only script-created furniture.
TEST_F(SpaceRecordFileTest, ASpaceOfPlaceholderGroupsOnlyKeepsItsFile) {
    ASSERT_EQ(ReadText(GroupLine("Shelf") + GroupLine("Lamp")), 1);
    ASSERT_EQ(Group("Shelf")->m_pDesc, nullptr);
    EXPECT_EQ(m_pRecord->CountDynGroups(), 2);
    m_pRecord->m_bChanged = true;
    EXPECT_EQ(m_pRecord->SaveIfChanged(), 1);
    const std::string strWritten = ReadBytes(m_file);
    EXPECT_EQ(CountOf(strWritten, "F:"), 2u);

    // A group without the flag is the room's furniture: not kept.
    Group("Lamp")->m_nFlags = 0;
    EXPECT_EQ(m_pRecord->CountDynGroups(), 1);
}

TEST_F(SpaceRecordFileTest, AFailedSaveKeepsTheOldFileAndTheFlag) {
    ASSERT_EQ(ReadText(kGolden), 1);
    // The file now differs from the record, so an old file left alone can be told from one written
    // again.
    WriteBytes(m_file, "L:1\\2\\3\r\n");
    m_pRecord->m_bChanged = true;
    const fs::perms old = fs::status(m_file.parent_path()).permissions();
    fs::permissions(m_file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    // Root writes into read-only folders.
    if (std::ofstream(m_file.parent_path() / "probe").is_open()) {
        fs::remove(m_file.parent_path() / "probe");
        fs::permissions(m_file.parent_path(), old);
        GTEST_SKIP() << "this user writes into read-only folders";
    }
    const int nResult = m_pRecord->SaveIfChanged();
    // Restored before the first check, so that a failing assertion cannot leave a folder that the
    // clean-up is unable to empty.
    fs::permissions(m_file.parent_path(), old);
    EXPECT_EQ(nResult, 0);
    EXPECT_TRUE(m_pRecord->m_bChanged);
    EXPECT_EQ(ReadBytes(m_file), "L:1\\2\\3\r\n");
    ASSERT_EQ(m_fileBoxes.size(), 1u);
    EXPECT_EQ(m_fileBoxes[0], "5 " + m_strPath);

    // Once the folder can be written again the same save succeeds.
    EXPECT_EQ(m_pRecord->SaveIfChanged(), 1);
    EXPECT_EQ(ReadBytes(m_file), kGolden);
}

// The same fault as any user: a folder stands where the new file is written beside the old one.
TEST_F(SpaceRecordFileTest, ASaveThatCannotWriteTheNewFileKeepsTheOldOne) {
    ASSERT_EQ(ReadText(kGolden), 1);
    WriteBytes(m_file, "L:1\\2\\3\r\n");
    const fs::path blocker = m_file.string() + ".new";
    // The folder has something in it, so a plain remove of the ".new" name fails as well.
    fs::create_directories(blocker / "inside");
    m_pRecord->m_bChanged = true;
    EXPECT_EQ(m_pRecord->SaveIfChanged(), 0);
    EXPECT_TRUE(m_pRecord->m_bChanged);
    EXPECT_EQ(ReadBytes(m_file), "L:1\\2\\3\r\n");
    EXPECT_EQ(m_fileBoxes.size(), 1u);
    EXPECT_TRUE(fs::is_directory(blocker / "inside")) << "what was there is not removed";
}

}  // namespace
