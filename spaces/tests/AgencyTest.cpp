// The agency over a temporary base folder and registry: its folders, paths, the order it finds
// items in, and the item files it writes and reads.
#include "spaces/Agency.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "actors/model/PartLook.h"
#include "base/image/DibTools.h"
#include "base/image/ImageConv.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/ProtectedSettings.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "rooms/Room.h"
#include "scene/SpriteSet.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpacesInit.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode, so no byte is changed. A file that cannot be opened gives an empty string,
// the same as an empty file.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads a little-endian number: the bytes 4E 04 00 00 give 0x044E, which is 1102. Each char goes
// through uint8_t first, since a signed char of 0x80 or more would fill the upper bits with ones.
// The caller must know that four bytes lie at n.
uint32_t U32At(const std::string& s, size_t n) {
    return uint32_t(uint8_t(s[n])) | uint32_t(uint8_t(s[n + 1])) << 8 |
           uint32_t(uint8_t(s[n + 2])) << 16 | uint32_t(uint8_t(s[n + 3])) << 24;
}

// Makes the parent folders first and replaces a file that is there already. The unnamed stream is
// closed at the end of the statement, so the content is on disk when the function returns.
void WriteFile(const fs::path& path, const std::string& strContent) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << strContent;
}

// The agency is not made in SetUp but by the test's own call of Agency(), so that a test can first
// lay out files or change settings that the agency meets when it is made.
class AgencyTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        platform::SetBaseFolder(m_base.Path());
        // This flag is global and outlives a test. It is reset on both ends so that a test that
        // turns it on does not move the next test's space records.
        UserProfileActive = false;
    }
    void TearDown() override {
        // Also runs after tests that never made an agency in this process, so it has to cope with
        // there being none.
        AgencyDelete();
        UserProfileActive = false;
        platform::SetBaseFolder({});
        ReportTest::TearDown();
    }
    // The agency on "AG\" in the base folder.
    CAgency& Agency(const std::string& strFolder = "AG\\") {
        // The setting must be in the registry before AgencyCreate, because the new agency takes
        // its base folder from it.
        RegPutString(kAgencySection, kAgencyValue, strFolder);
        AgencyCreate();
        return *TheAgency();
    }
    // Turns a path with forward slashes into a real one below the temporary folder. The agency's
    // own paths use backslashes and start at the base folder, so the two forms are compared
    // separately.
    fs::path Host(const std::string& strRelative) const { return m_base.Path() / strRelative; }
    // Counts regular files at every depth. Folders add 0, so making an empty folder does not
    // change the result.
    size_t FileCount() const {
        size_t n = 0;
        for (auto it = fs::recursive_directory_iterator(m_base.Path()); it != fs::end(it); ++it)
            n += it->is_regular_file();
        return n;
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"agency"};
};

TEST_F(AgencyTest, SetBaseMakesTheTypeLetterUserAndPaintsFolders) {
    CAgency& agency = Agency();
    EXPECT_EQ(agency.BaseFolder(), "AG\\");
    for (const CAgencyItemType& type : kAgencyItemTypes) {
        SCOPED_TRACE(type.m_strTag);
        EXPECT_TRUE(fs::is_directory(Host("AG") / type.m_strTag));
        EXPECT_EQ(agency.TypeFolder(type.m_nIndex), "AG\\" + std::string(type.m_strTag) + "\\");
    }
    // Bitmaps and JPEGs each get 26 letter folders, which take the items with system names.
    for (const char* pszType : {"BMP", "JPG"})
        for (char ch = 'A'; ch <= 'Z'; ++ch)
            EXPECT_TRUE(fs::is_directory(Host("AG") / pszType / std::string(1, ch))) << ch;
    EXPECT_TRUE(fs::is_directory(Host("AG/USER_SPC")));
    // The paints lie in the program folder, not the agency's.
    EXPECT_TRUE(fs::is_directory(Host("Paints")));
    // No install setting is present here, and the drive is 3: counted from A as 0, that is D.
    EXPECT_EQ(agency.CDDrive(), 3);
}

// A base that exists already keeps the spelling of its type folders; none is made twice.
TEST_F(AgencyTest, AnExistingBaseKeepsItsTypeFoldersInAnotherCase) {
    // Lays out a base with a lower-case type folder before the agency sees it. The checks rely on
    // a file system that tells "bmp" from "BMP".
    WriteFile(Host("AG/bmp/Q.BMP"), "q");
    fs::create_directories(Host("AG/User_Spc"));
    CAgency& agency = Agency();
    EXPECT_FALSE(fs::exists(Host("AG/BMP")));
    EXPECT_FALSE(fs::exists(Host("AG/USER_SPC")));
    // The letter folders are added inside the folder found, whatever its spelling, and a type
    // folder that is missing altogether is still made.
    EXPECT_TRUE(fs::is_directory(Host("AG/bmp/A")));
    EXPECT_TRUE(fs::is_directory(Host("AG") / kAgencyItemTypes[kAgencyROM].m_strTag));
    std::vector<std::string> names;
    ASSERT_EQ(agency.ListItems(kAgencyBMP, names, false), 1);
    EXPECT_EQ(names[0], "Q");
}

// An empty setting is replaced in the registry itself, not just in memory, and the new value is
// entered among the protected settings.
TEST_F(AgencyTest, AnEmptyFolderSettingTakesTheDefaultAndGoesOn) {
    CAgency& agency = Agency("");
    EXPECT_TRUE(IsProtectedSettingValue("Software\\velto\\User\\Ann\\Directories", "Agency"));
    EXPECT_EQ(RegGetString(kAgencySection, kAgencyValue), "VELTO.ART\\");
    EXPECT_EQ(agency.BaseFolder(), "VELTO.ART\\");
    EXPECT_TRUE(fs::is_directory(Host("VELTO.ART/BMP")));
}

// A base folder of 132 characters leaves room for the type folders; 133 ends the program.
TEST_F(AgencyTest, ABaseFolderLongerThan132CharactersEndsTheProgram) {
    for (auto [nLength, nExit] : {std::pair{132, 0}, std::pair{133, -1}}) {
        SCOPED_TRACE(nLength);
        // The length includes the closing backslash: 132 is made of 131 letters and the backslash.
        std::string strFolder = std::string(size_t(nLength) - 1, 'b') + "\\";
        RegPutString(kAgencySection, kAgencyValue, strFolder);
        // The constructor itself ends the process when the folder is too long, so it runs in a
        // child. The child's 0 is reached only if the constructor returns.
        EXPECT_EQ(testsupport::InChild([] {
                      CAgency agency;
                      return 0;
                  }),
                  nExit);
    }
}

TEST_F(AgencyTest, TheCDDriveComesFromTheInstallSetting) {
    // Letters count from A as 0 in either case, so "e" gives 4 and "C" gives 2. A character that
    // is no letter gives 4 as well.
    for (auto [pszDrive, nDrive] : {std::pair{"e", 4}, std::pair{"C", 2}, std::pair{"!", 4}}) {
        SCOPED_TRACE(pszDrive);
        RegPutString("Initial", "InstallCDDrive", pszDrive);
        // The old agency is removed so that each pass makes a new one under the changed setting.
        AgencyDelete();
        EXPECT_EQ(Agency().CDDrive(), nDrive);
    }
    // Follows from the last pass, whose drive 4 is written as E.
    EXPECT_EQ(TheAgency()->GetItemFolder(kAgencyCD, kAgencyBMP), "E:\\TESSARAND\\ART\\BMP\\");
}

TEST_F(AgencyTest, SystemNamesGoToTheirLetterFolders) {
    struct Case {
        std::string strName;
        const char* pszLetter;
    };
    // The folder is 'A' plus the remainder by 26 of the sum of the name's signed characters,
    // without the extension. "__A" gives 95 + 95 + 65 = 255, remainder 21, so V. "B.A" counts only
    // B: 66, remainder 14, so O. Two bytes 0x80 count as -128 each: 190 - 256 = -66, remainder
    // -14, and 65 - 14 = 51 is the character '3'.
    for (const Case& c : {Case{"__A", "V\\"}, Case{"__A.BMP", "V\\"},
                          Case{std::string("__\x80\x80"), "3\\"}, Case{"B.A", "O\\"}}) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(AgencyLetterFolder(c.strName), c.pszLetter);
    }
    CAgency& agency = Agency();
    // Only the system place adds the letter folder, and the same name in the user place lies
    // directly in the type folder. A missing extension is added, while "pic.jpg" keeps its own.
    EXPECT_EQ(agency.MakeItemPath(kAgencySystem, "__A", kAgencyBMP), "AG\\BMP\\V\\__A.BMP");
    EXPECT_EQ(agency.MakeItemPath(kAgencyUser, "__A", kAgencyBMP), "AG\\BMP\\__A.BMP");
    EXPECT_EQ(agency.MakeItemPath(kAgencyUser, "pic.jpg", kAgencyJPG), "AG\\JPG\\pic.jpg");
    // The two leading underscores make a system name only for types such as bitmaps and JPEGs; for
    // a surface the same name is ordinary.
    EXPECT_TRUE(IsSystemItemName("__A", kAgencyJPG));
    EXPECT_FALSE(IsSystemItemName("__A", kAgencySRF));
    EXPECT_FALSE(IsSystemItemName("A", kAgencyBMP));
}

// A sum below zero names a folder below "A" that SetBase does not make: writing makes it.
TEST_F(AgencyTest, WriteTextureMakesALetterFolderBelowA) {
    CAgency& agency = Agency();
    DIBHandle h = DIBCreate(2, 2, 24);
    const std::string strSystem = "__\x80\x80";
    ASSERT_TRUE(agency.StoreTextureDib(strSystem, h));
    ASSERT_TRUE(agency.StoreTextureDib("A", h));
    std::string strPath;
    ASSERT_TRUE(agency.FindItemFile(strPath, strSystem, kAgencyBMP));
    // The picture is written although SetBase made no folder "3", and the search finds it there
    // again by the same sum.
    EXPECT_EQ(fs::path(strPath).parent_path(), Host("AG/BMP/3"));
    ASSERT_TRUE(agency.FindItemFile(strPath, "A", kAgencyBMP));
    // A plain name has no letter folder, even when it is itself a single letter.
    EXPECT_EQ(fs::path(strPath), Host("AG/BMP/A.BMP"));
}

TEST_F(AgencyTest, ItemsAreFoundInTheirOrderOfPlaces) {
    CAgency& agency = Agency();
    // X lies both in the agency's folder and under ART, so the case below shows that the agency's
    // own copy is found first. CDONLY shows that ART is searched when the agency has none.
    WriteFile(Host("AG/BMP/X.BMP"), "user");
    WriteFile(Host("ART/BMP/X.BMP"), "cd");
    WriteFile(Host("ART/BMP/CDONLY.BMP"), "cd");
    // The Paints folder is searched for JPEGs but not for bitmaps, so p.jpg is found there and B
    // is not.
    WriteFile(Host("Paints/p.jpg"), "jpeg");
    WriteFile(Host("Paints/B.BMP"), "bmp");
    WriteFile(Host("AG/BMP/V/__A.BMP"), "system");
    // Stored in lower case and looked up as "WOOD": the search ignores case but answers with the
    // spelling on disk.
    WriteFile(Host("AG/BMP/wood.bmp"), "wood");
    struct Case {
        const char* pszName;
        int32_t nType;
        const char* pszFound;  // relative to the base folder, null for none
    };
    for (const Case& c : {Case{"X", kAgencyBMP, "AG/BMP/X.BMP"},
                          Case{"CDONLY", kAgencyBMP, "ART/BMP/CDONLY.BMP"},
                          Case{"p.jpg", kAgencyJPG, "Paints/p.jpg"},
                          Case{"B", kAgencyBMP, nullptr},
                          Case{"__A", kAgencyBMP, "AG/BMP/V/__A.BMP"},
                          Case{"WOOD", kAgencyBMP, "AG/BMP/wood.bmp"},
                          Case{"__A", kAgencySRF, nullptr}}) {
        SCOPED_TRACE(c.pszName);
        std::string strPath;
        // The null in a case stands for "not found", so the answer is compared with whether a path
        // is expected at all.
        EXPECT_EQ(agency.FindItemFile(strPath, c.pszName, c.nType), c.pszFound != nullptr);
        if (c.pszFound) {
            EXPECT_EQ(fs::path(strPath), Host(c.pszFound));
        }
    }
    std::string strPath;
    ASSERT_TRUE(agency.FindTexturePath("p.jpg", strPath));
    EXPECT_EQ(fs::path(strPath), Host("Paints/p.jpg"));
    // A bitmap's path is answered whether it exists or not; a JPEG's only when it does.
    ASSERT_TRUE(agency.FindTexturePath("B", strPath));
    EXPECT_EQ(strPath, "AG\\BMP\\B.BMP");
    EXPECT_FALSE(agency.FindTexturePath("none.jpg", strPath));
    EXPECT_EQ(CAgency::TypeFromExtension("wood.bmp"), kAgencyBMP);
    // The last dot decides: "a.b.style" is judged by "style". A name without a dot has no type and
    // gives -1.
    EXPECT_EQ(CAgency::TypeFromExtension("a.b.style"), 11);
    EXPECT_EQ(CAgency::TypeFromExtension("noext"), -1);
    int32_t nType = 0;
    EXPECT_TRUE(agency.GetTextureType("WOOD", nType));
    EXPECT_EQ(nType, kAgencyBMP);
    // The type is set from the extension even when the file is missing, so the answer, not nType,
    // tells whether the texture exists.
    EXPECT_FALSE(agency.GetTextureType("gone.JPG", nType));
    EXPECT_EQ(nType, kAgencyJPG);
}

TEST_F(AgencyTest, SpaceRecordsOfAnActiveProfileLieInItsFolder) {
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    // The fake port knows one space. Any other name gets an empty identifier, which leads to no
    // record.
    spaces.Set(&basetest::CSpacesPortFake::m_fnSpaceGuidText, [](const std::string& strSpace) {
        return strSpace == "Home" ? std::string("{0A}") : std::string();
    });
    CAgency& agency = Agency();
    EXPECT_EQ(agency.GetSpaceRecordPath("Home"), "AG\\SPC\\{0A}.SPT");
    SetUserProfileName("anna");
    UserProfileActive = true;
    // With a profile active the same space moves from the SPC folder to the profile's own folder
    // under USER_SPC. The file name stays the identifier.
    EXPECT_EQ(agency.GetSpaceRecordPath("Home"), "AG\\USER_SPC\\anna\\{0A}.SPT");
    EXPECT_FALSE(agency.SpaceRecordExists("Home"));
    // Creating the item also makes the profile's folder, which SetUserProfileName and the flag
    // alone did not need.
    ASSERT_NE(agency.CreateItem(kAgencyUser, "{0A}", kAgencySPC), nullptr);
    EXPECT_TRUE(fs::exists(Host("AG/USER_SPC/anna/{0A}.SPT")));
    EXPECT_TRUE(agency.SpaceRecordExists("Home"));
    EXPECT_FALSE(agency.SpaceRecordExists("Elsewhere"));
    EXPECT_TRUE(agency.DeleteSpaceRecord("Home"));
    EXPECT_FALSE(agency.SpaceRecordExists("Home"));
}

// Names from peers and space records never reach another folder.
TEST_F(AgencyTest, NamesThatCouldLeaveTheFoldersAreNoItems) {
    CAgency& agency = Agency();
    // Counted after the agency has been made, so a later difference can only come from a refused
    // name that was written after all.
    size_t nFiles = FileCount();
    // Covers the dot names, both separators, a drive colon, a control character and the empty
    // name. Each is refused by the path builder, both searches, the creator and the texture
    // writer.
    for (const char* pszName : {"..", ".", "a\\b", "c:d", "x/y", "..\\..\\x", "t\x01", ""}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(agency.MakeItemPath(kAgencyUser, pszName, kAgencyBMP), "");
        std::string strPath;
        EXPECT_FALSE(agency.FindItemFile(strPath, pszName, kAgencyBMP));
        EXPECT_FALSE(agency.FindTexturePath(pszName, strPath));
        EXPECT_EQ(agency.CreateItem(kAgencyUser, pszName, kAgencyROM), nullptr);
        EXPECT_FALSE(agency.StoreTextureDib(pszName, DIBCreate(1, 1, 24)));
    }
    EXPECT_EQ(FileCount(), nFiles);
}

TEST_F(AgencyTest, ListItemsGivesBaseNamesInNameOrder) {
    CAgency& agency = Agency();
    // "c.TXT" is left out by its extension and the folder "dir.ROM" because it is no file, while
    // "A.rom" counts although its extension is in lower case.
    for (const char* pszFile : {"b.ROM", "A.rom", "__sys.ROM", "c.TXT"})
        WriteFile(Host("AG/TSX") / pszFile, "");
    fs::create_directories(Host("AG/TSX/dir.ROM"));
    std::vector<std::string> names;
    EXPECT_EQ(agency.ListItems(kAgencyROM, names, false), 3);
    // This order fits a comparison in lower case: '_' is 95 and 'a' is 97, so "__sys" comes first.
    // Compared as spelled, 'A' at 65 would lead.
    EXPECT_EQ(names, (std::vector<std::string>{"__sys", "A", "b"}));
    // The flag leaves out system names. The list is filled anew, not added to, so the same vector
    // can be passed again.
    EXPECT_EQ(agency.ListItems(kAgencyROM, names, true), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b"}));
}

// Sets one text, one indexed text and one number, so that the read-back compares fields from
// different places of a record.
PartLook Look(const std::string& strSurface, int32_t nRed) {
    PartLook look;
    look.SetSurface(strSurface);
    look.SetTexture(2, "tex" + strSurface);
    look.m_nRed = nRed;
    return look;
}

TEST_F(AgencyTest, OutfitsAreWrittenAndReadBack) {
    CAgency& agency = Agency();
    std::vector<PartLook> looks = {Look("arm", 1), Look("leg", 2)};
    ASSERT_TRUE(agency.WriteOutfit("Man", "Suit", looks, "pic", "a comment"));
    // Outfits are found whatever the case of template and outfit name.
    EXPECT_TRUE(agency.OutfitExists("MAN", "suit"));
    std::vector<PartLook> read;
    ASSERT_TRUE(agency.ReadOutfitParts("Man", "Suit", read, 2));
    ASSERT_EQ(read.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read[i].Surface(), looks[i].Surface());
        EXPECT_EQ(read[i].Texture(2), looks[i].Texture(2));
        EXPECT_EQ(read[i].m_nRed, looks[i].m_nRed);
    }
    // The count asked for must fit the outfit: three parts from an outfit of two are refused with
    // message 740.
    EXPECT_FALSE(agency.ReadOutfitParts("Man", "Suit", read, 3));
    EXPECT_NE(Trace().find("ErrorStr2 Man Suit 740\n"), std::string::npos) << Trace();

    std::string strPicture, strComment;
    // The sizes include the closing zero: "pic" has 3 characters and needs 4, "a comment" has 9
    // and needs 10.
    EXPECT_TRUE(agency.ReadOutfitTexts("Man", "Suit", strPicture, 4, &strComment, 10));
    EXPECT_EQ(strPicture, "pic");
    EXPECT_EQ(strComment, "a comment");
    // A size equal to the text's length leaves no room for its end.
    EXPECT_FALSE(agency.ReadOutfitTexts("Man", "Suit", strPicture, 3, nullptr, 0));
    // The picture fits here, but one text that does not fit makes the whole call fail.
    EXPECT_FALSE(agency.ReadOutfitTexts("Man", "Suit", strPicture, 4, &strComment, 9));

    // No part: the item is made empty and the answer is 0.
    EXPECT_FALSE(agency.WriteOutfit("Man", "Bare", {}, "", ""));
    EXPECT_EQ(fs::file_size(Host("AG/OUT/Man@Bare.OUT")), 0u);
    // An empty item has not even a part count, so its texts cannot be read.
    EXPECT_FALSE(agency.ReadOutfitTexts("Man", "Bare", strPicture, 4, nullptr, 0));

    std::vector<std::string> outfits, templates;
    // Listing goes by file names of the form template@outfit, so "Bare" is listed although its
    // item is empty.
    EXPECT_EQ(agency.ListTemplateOutfits("man", outfits, false), 2);
    EXPECT_EQ(outfits, (std::vector<std::string>{"Bare", "Suit"}));
    EXPECT_EQ(agency.ListAllOutfits(templates, outfits, false), 2);
    // The two vectors run in parallel: each outfit has its template at the same index.
    EXPECT_EQ(templates, (std::vector<std::string>{"Man", "Man"}));
    // A file without "@" ends both listings with 0.
    WriteFile(Host("AG/OUT/XYZ.OUT"), "");
    EXPECT_EQ(agency.ListTemplateOutfits("Man", outfits, false), 0);
    EXPECT_EQ(agency.ListAllOutfits(templates, outfits, false), 0);
}

// With a source store loaded, only templates it holds have outfits to list.
TEST_F(AgencyTest, OutfitsOfTemplatesTheStoreLacksAreNotListed) {
    // The symbols must be set up before the source store is opened.
    ASSERT_TRUE(SymbolsInit());
    CAgency& agency = Agency();
    ASSERT_TRUE(agency.WriteOutfit("Human", "Suit", {Look("arm", 1)}, "", ""));
    ASSERT_TRUE(agency.WriteOutfit("Robot", "Shell", {Look("arm", 1)}, "", ""));
    // The only source declares Human and not Robot, so Robot's outfit exists on disk but has no
    // template in the store.
    m_base.Write("trolm/system.uni", "TEMPLATE Human\n  PART body\n");
    ASSERT_TRUE(AkashaInit((m_base.Path() / "TARN2.AKA").c_str(),
                           (m_base.Path() / "trolm").string().append("\\*.uni").c_str()));
    std::vector<std::string> outfits, templates;
    EXPECT_EQ(agency.ListTemplateOutfits("Robot", outfits, false), 0);
    EXPECT_TRUE(outfits.empty());
    EXPECT_EQ(agency.ListTemplateOutfits("human", outfits, false), 2);
    EXPECT_EQ(outfits, std::vector<std::string>{"Suit"});
    EXPECT_EQ(agency.ListAllOutfits(templates, outfits, false), 1);
    EXPECT_EQ(templates, std::vector<std::string>{"Human"});
    // This test opened the store itself, so it closes it before the fixture removes the folder the
    // store lies in.
    AkashaExit();
}

// A damaged outfit from a package is refused without reading past its end.
TEST_F(AgencyTest, DamagedOutfitTextsAreRefused) {
    CAgency& agency = Agency();
    // An outfit starts with its part count, and the texts follow the parts. The first two contents
    // promise 1 and 2147483647 parts with none behind them; the last two have no part but a text
    // length of 5 with 2 characters, and of 0xFFFFFFFF with none. The lengths are passed
    // explicitly because the zeros would otherwise end the strings.
    for (const std::string& strContent :
         {std::string("\x01\0\0\0", 4), std::string("\xFF\xFF\xFF\x7F", 4),
          std::string("\0\0\0\0\x05\0\0\0ab", 10), std::string("\0\0\0\0\xFF\xFF\xFF\xFF", 8)}) {
        WriteFile(Host("AG/OUT/T@O.OUT"), strContent);
        std::string strText;
        EXPECT_FALSE(agency.ReadOutfitTexts("T", "O", strText, 100, nullptr, 0));
    }
}

// One colour depth with what its file must show: where the pixels start, the whole file's size and
// the bytes of one padded row. With two rows, nSize is nOffset + 2 * nRow.
struct CTextureCase {
    int nBits;
    uint32_t nOffset, nSize, nRow;
};

// Runs the same test once for each depth, on the agency fixture.
class AgencyTextureTest : public AgencyTest,
                          public ::testing::WithParamInterface<CTextureCase> {};

// 10 × 2 pixels of each depth: the file's header fields and rows, and the picture read back.
TEST_P(AgencyTextureTest, WriteTextureWritesTheBitmapFile) {
    const CTextureCase c = GetParam();
    CAgency& agency = Agency();
    DIBHandle h = DIBCreate(10, 2, c.nBits);
    uint8_t* p = h.Lock();
    uint8_t* pBits = DIBBits(p);
    // The file always carries the program palette: so does the picture compared with it.
    if (c.nBits == 8)
        for (size_t i = 0; i < 256; ++i) {
            // The palette follows the 40-byte header in entries of four bytes: three of colour and
            // one that is set to zero.
            std::memcpy(p + 40 + 4 * i, ProgramPalette[i].data(), 3);
            p[40 + 4 * i + 3] = 0;
        }
    // Fills whole rows, padding included, since the file is later compared row by row with its
    // padding. The cast keeps the low byte: i = 37 gives 262, stored as 6.
    for (uint32_t i = 0; i < c.nRow * 2; ++i) pBits[i] = uint8_t(i * 7 + 3);
    ASSERT_TRUE(agency.WriteTexture("pic", p, pBits));
    std::string strFile = ReadBytes(Host("AG/BMP/pic.BMP"));
    // An ASSERT, because the reads below take fixed offsets and need the file to be long enough.
    ASSERT_EQ(strFile.size(), c.nSize);
    EXPECT_EQ(strFile.substr(0, 2), "BM");
    // These are the bitmap file's standard fields: file size at 2, start of the pixels at 10, then
    // the information header's own size, width and height from 14 on.
    EXPECT_EQ(U32At(strFile, 2), c.nSize);
    EXPECT_EQ(U32At(strFile, 10), c.nOffset);
    EXPECT_EQ(U32At(strFile, 14), 40u);
    EXPECT_EQ(U32At(strFile, 18), 10u);
    EXPECT_EQ(U32At(strFile, 22), 2u);
    EXPECT_EQ(0, std::memcmp(strFile.data() + c.nOffset, pBits, c.nRow * 2));

    DIBHandle hRead = agency.LoadTextureDib("pic");
    ASSERT_TRUE(hRead);
    // Loading gives 16 bits whatever the file's depth, so the other depths are converted for the
    // comparison. At 16 bits the original is moved into hExpect, which keeps the pixels alive.
    DIBHandle hExpect = c.nBits == 16 ? std::move(h) : DIBTo16(h);
    const uint8_t* pRead = hRead.Lock();
    const uint8_t* pExpect = hExpect.Lock();
    ASSERT_EQ(DIBBitCount(pRead), 16);
    // Ten pixels of two bytes make rows of 20 bytes, which need no padding, so both rows can be
    // compared in one go.
    EXPECT_EQ(0, std::memcmp(DIBBits(pRead), DIBBits(pExpect), 20 * 2));

    // The outside reader is only asked about 8 and 24 bits, where its pixel values match the
    // stored bytes directly.
    if (c.nBits == 16) return;
    // Another reader sees the same pixels: palette indices, or blue, green, red.
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-pil is missing";
    // The script prints the pixels from the top row down, separated by spaces: a number for a
    // palette picture, a tuple of red, green and blue otherwise.
    fs::path program = m_base.Write(
        "pil.py",
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(' '.join(str(im.getpixel((x, y))) for y in range(2) for x in range(10)))\n");
    std::string strOut;
    ASSERT_EQ(testsupport::CommandOutput("/usr/bin/python3 '" + program.string() + "' '" +
                                             Host("AG/BMP/pic.BMP").string() + "'",
                                         &strOut),
              0);
    std::optional<std::string> out = strOut;
    std::ostringstream expect;
    // The rows in memory start with the bottom one, so the top row that the script prints first is
    // y = 1.
    for (int y = 1; y >= 0; --y)
        for (int x = 0; x < 10; ++x) {
            // At 24 bits, pixel x = 2 of row y = 1 lies at 1 * 32 + 2 * 3 = 38. Steps between rows
            // use the padded length, not 10 pixels.
            const uint8_t* px = pBits + uint32_t(y) * c.nRow + uint32_t(x) * uint32_t(c.nBits / 8);
            // An 8-bit pixel is its palette index. A 24-bit pixel is stored as blue, green, red,
            // so its bytes are printed in reverse to match the tuple.
            if (c.nBits == 8)
                expect << int(px[0]);
            else
                expect << "(" << int(px[2]) << ", " << int(px[1]) << ", " << int(px[0]) << ")";
            // Only the very last pixel is followed by a line end, as the script's join and print
            // do it.
            expect << (y == 0 && x == 9 ? "\n" : " ");
        }
    EXPECT_EQ(*out, expect.str());
}

// At 8 bits the pixels start at 14 + 40 + 256 * 4 = 1078, at the others at 14 + 40 = 54. Rows are
// padded to a multiple of four: 10 bytes become 12, 30 become 32, and 20 stay as they are.
INSTANTIATE_TEST_SUITE_P(Depths, AgencyTextureTest,
                         ::testing::Values(CTextureCase{8, 1078, 1102, 12},
                                           CTextureCase{24, 54, 118, 32},
                                           CTextureCase{16, 54, 94, 20}));

TEST_F(AgencyTest, OtherDepthsAreRefusedWithBox203) {
    CAgency& agency = Agency();
    DIBHandle h = DIBCreate(10, 2, 32);
    uint8_t* p = h.Lock();
    // A depth of 32 is refused before a file is made, so no empty or partial item is left behind.
    EXPECT_FALSE(agency.WriteTexture("deep", p, DIBBits(p)));
    EXPECT_NE(Trace().find("ErrorStr ??? 203\n"), std::string::npos) << Trace();
    EXPECT_FALSE(fs::exists(Host("AG/BMP/deep.BMP")));
}

// Builds the smallest useful set: one frame of 2 by 2 pixels, eight bytes in all.
std::unique_ptr<CSpriteSet> OneFrameSet() {
    auto pSet = std::make_unique<CSpriteSet>();
    std::vector<uint8_t> pixels(4 * 2, 0x11);  // 16-bit rows of 4 bytes
    pSet->AddFrame(0, 0, pixels.data(), 2, 2, uint32_t(pixels.size()), 0, 0);
    return pSet;
}

TEST_F(AgencyTest, SpriteNamesOfUpTo64CharactersAreStored) {
    CAgency& agency = Agency();
    std::unique_ptr<CSpriteSet> pSet = OneFrameSet();
    // The two names lie on either side of the limit. The longer one is refused with message 538
    // and leaves no item.
    const std::string str64(64, 's'), str65(65, 's');
    EXPECT_TRUE(agency.StoreSprite(str64, *pSet));
    EXPECT_TRUE(agency.ItemExists(str64, kAgencySPR));
    EXPECT_FALSE(agency.StoreSprite(str65, *pSet));
    EXPECT_NE(Trace().find("ErrorStr " + str65 + " 538\n"), std::string::npos) << Trace();
    EXPECT_FALSE(agency.ItemExists(str65, kAgencySPR));
}

TEST_F(AgencyTest, TheSpriteCacheServesOnlyWithoutThePlugin) {
    CAgency& agency = Agency();
    ASSERT_TRUE(agency.StoreSprite("tree", *OneFrameSet()));
    std::shared_ptr<CSpriteSet> pFirst = agency.LoadSprite("tree");
    ASSERT_TRUE(pFirst);
    // The second load gives the very same object, so nothing was read again.
    EXPECT_EQ(agency.LoadSprite("tree"), pFirst);
    EXPECT_EQ(agency.CachedSpriteCount(), 1u);
    // Storing another set under the name drops the cached one.
    ASSERT_TRUE(agency.StoreSprite("tree", *OneFrameSet()));
    // pFirst still holds the old set, so its address cannot be used again and a different pointer
    // really means a newly loaded set.
    EXPECT_NE(agency.LoadSprite("tree"), pFirst);
    agency.UncacheSprite(agency.LoadSprite("tree").get());
    EXPECT_EQ(agency.CachedSpriteCount(), 0u);
    EXPECT_EQ(agency.LoadSprite("none"), nullptr);

    basetest::CPortFake<basetest::CScenePortFake> scene;
    // From here on a renderer counts as bound. Every load then gives its own set and the cache
    // stays empty, as the count of 0 confirms.
    scene.Set(&basetest::CScenePortFake::m_fnRendererBound, [] { return true; });
    std::shared_ptr<CSpriteSet> pBound = agency.LoadSprite("tree");
    ASSERT_TRUE(pBound);
    EXPECT_NE(agency.LoadSprite("tree"), pBound);
    EXPECT_EQ(agency.CachedSpriteCount(), 0u);
    EXPECT_TRUE(agency.DeleteSprite("tree"));
    EXPECT_FALSE(agency.ItemExists("tree", kAgencySPR));
}

TEST_F(AgencyTest, FillPaintsCopiesOnlyNamedPicturesOfTheJpgFolder) {
    CAgency& agency = Agency();
    // Of these four only pic.jpg and TEX1.JPG are expected in Paints. No record line names
    // TEX1.JPG, other.jpg is not named either, and x.jpg appears only in lines that do not count.
    WriteFile(Host("AG/JPG/pic.jpg"), "P");
    WriteFile(Host("AG/JPG/x.jpg"), "X");
    WriteFile(Host("AG/JPG/other.jpg"), "O");
    WriteFile(Host("AG/JPG/TEX1.JPG"), "T");
    // This is the file that the line with two ".." fields would reach from the JPG folder.
    WriteFile(Host("x.jpg"), "outside");
    // The record lies two folders below USER_SPC, so the search has to go down. Its lines cover
    // another letter, a valid name with more fields and a carriage return, a name of dots, a bare
    // P and a name with a slash.
    WriteFile(Host("AG/USER_SPC/anna/deep/{1}.SPT"),
              "N\\x.jpg\\\nP\\pic.jpg\\rest\r\nP\\..\\..\\x.jpg\\\nP\nP\\x/y\\\n");
    std::vector<std::string> names = agency.ListPaints();
    EXPECT_EQ(names, (std::vector<std::string>{"pic.jpg", "TEX1.JPG"}));
    EXPECT_EQ(ReadBytes(Host("Paints/pic.jpg")), "P");
    // A full folder is listed as it is.
    fs::remove(Host("AG/JPG/TEX1.JPG"));
    EXPECT_EQ(agency.ListPaints().size(), 2u);
}

TEST_F(AgencyTest, PaintLinesNameTheirSecondField) {
    struct Case {
        std::string strLine;
        const char* pszName;
    };
    // The name runs from the first backslash to the next one or to the end of the line. A line
    // that starts with another letter, has no second field or names something that is no valid
    // item name gives an empty string.
    for (const Case& c : {Case{"P\\pic.jpg\\more", "pic.jpg"}, Case{"P\\end.jpg", "end.jpg"},
                          Case{"P", ""}, Case{"P\\", ""}, Case{"P\\..\\x", ""},
                          Case{"Q\\pic.jpg\\", ""}, Case{"P\\a:b\\", ""}}) {
        SCOPED_TRACE(c.strLine);
        EXPECT_EQ(PaintNameOfLine(c.strLine), c.pszName);
    }
}

TEST_F(AgencyTest, RoomsAreStoredAndLoadedWithTheirName) {
    ASSERT_TRUE(SymbolsInit());
    CAgency& agency = Agency();
    // Puts the agency-backed port in place, through which the room is stored and loaded below.
    SpacesInit();
    CRoom room;
    room.m_fAmbient = 0.25f;
    room.m_bModified = 1;
    EXPECT_EQ(SpacesPort()->StoreRoom("Hall", room, CRoomFileLists{}), 1);
    // Storing clears the modified mark on the room that was passed in.
    EXPECT_EQ(room.m_bModified, 0);
    EXPECT_TRUE(agency.RoomExists("HALL"));
    CRoom loaded;
    EXPECT_EQ(SpacesPort()->LoadRoom(&loaded, "hall", true), ERoomLoad::Loaded);
    // The loaded room takes the name as it was asked for, "hall", not the spelling it was stored
    // under.
    EXPECT_EQ(loaded.m_strName, "hall");
    EXPECT_EQ(loaded.m_fAmbient, 0.25f);
    EXPECT_TRUE(agency.RoomFound());
    CRoom missing;
    // A missing file and an unreadable one are told apart: the first is NotOpenable, and content
    // that does not parse, as in "Bad" below, is Damaged. The name is set even when nothing was
    // loaded.
    EXPECT_EQ(SpacesPort()->LoadRoom(&missing, "Cellar", true), ERoomLoad::NotOpenable);
    EXPECT_EQ(missing.m_strName, "Cellar");
    EXPECT_FALSE(agency.RoomFound());
    WriteFile(Host("AG/TSX/Bad.ROM"), "not a room");
    EXPECT_EQ(SpacesPort()->LoadRoom(&missing, "Bad", true), ERoomLoad::Damaged);
    std::vector<std::string> names;
    // Hall and Bad: the list goes by files, so the damaged room is counted too.
    EXPECT_EQ(agency.ListRooms(names), 2);
    EXPECT_TRUE(agency.DeleteRoom("Hall"));
    EXPECT_FALSE(agency.RoomExists("Hall"));
    SpacesExit();
}

TEST_F(AgencyTest, SurfaceHeadersAnswerMinusOneWhenMissing) {
    CAgency& agency = Agency();
    int32_t nSecond = 0;
    EXPECT_EQ(agency.ReadSurfaceHeader("none", nSecond), -1);
    // The second number is set to -1 as well, so a caller does not see an old value after a
    // failure.
    EXPECT_EQ(nSecond, -1);
    WriteFile(Host("AG/SRF/s.SRF"), std::string("\x07\0\0\0\x09\0\0\0", 8));
    EXPECT_EQ(agency.ReadSurfaceHeader("S", nSecond), 7);
    EXPECT_EQ(nSecond, 9);
    // Three bytes do not fill even the first number, and this is answered like a missing file.
    WriteFile(Host("AG/SRF/short.SRF"), std::string("\x07\0\0", 3));
    EXPECT_EQ(agency.ReadSurfaceHeader("short", nSecond), -1);
}

// What lower code asks of the spaces is answered by the agency once SpacesInit ran, and by the
// Null answers again after SpacesExit.
TEST_F(AgencyTest, TheSpacesPortAnswersFromTheAgency) {
    Agency();
    SpacesInit();
    WriteFile(Host("AG/SRF/s.SRF"), std::string("\x07\0\0\0\x09\0\0\0", 8));
    int32_t nFaces = 0, nVertices = 0;
    // The header's first number is the faces and its second the vertices.
    EXPECT_TRUE(SpacesPort()->SurfaceSize("s", nFaces, nVertices));
    EXPECT_EQ(nFaces, 7);
    EXPECT_EQ(nVertices, 9);
    EXPECT_EQ(SpacesPort()->MakeItemPath(0, "STANDARD", kItemStyle), "AG\\STY\\STANDARD.style");
    EXPECT_EQ(SpacesPort()->AgencyKeptFolder(), TheAgency()->PaintsFolder());
    EXPECT_EQ(SpacesPort()->AgencyItemFolder(0, kAgencyJPG), "AG\\JPG\\");
    // With no space folder bound the port names the agency's base folder; after BindSpaceFolder it
    // names the bound one. Both come back as host paths without a closing separator.
    EXPECT_EQ(SpacesPort()->ItemFolder(), Host("AG").string());
    BindSpaceFolder("AG\\house");
    EXPECT_EQ(SpacesPort()->ItemFolder(), Host("AG/house").string());
    EXPECT_EQ(SpacesPort()->FindItemPath("s", kAgencySRF), Host("AG/SRF/s.SRF").string());
    ASSERT_TRUE(SpacesPort()->StoreSprite("tree", *OneFrameSet()));
    // The port hands out a number instead of a pointer. The number must go back through
    // ReleaseSprite, after which it stands for no set and the agency's cache is empty again.
    int32_t nSet = SpacesPort()->LoadSprite("tree");
    ASSERT_GE(nSet, 0);
    EXPECT_NE(SpriteSetByNumber(nSet), nullptr);
    SpacesPort()->ReleaseSprite(nSet);
    EXPECT_EQ(SpriteSetByNumber(nSet), nullptr);
    EXPECT_EQ(TheAgency()->CachedSpriteCount(), 0u);
    ASSERT_TRUE(TheAgency()->WriteOutfit("Man", "Suit", {Look("arm", 1)}, "man.bmp", ""));
    ASSERT_TRUE(TheAgency()->WriteOutfit("Man", "Bare", {Look("arm", 1)}, "", ""));
    std::vector<std::string> templates, outfits;
    SpacesPort()->ListAllOutfits(templates, outfits, false);
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(outfits.size(), 2u);
    std::string strPicture;
    EXPECT_TRUE(SpacesPort()->ReadOutfitTexts("Man", "Suit", strPicture));
    EXPECT_EQ(strPicture, "man.bmp");
    // An outfit that does not exist gives false, not an empty picture name with true.
    EXPECT_FALSE(SpacesPort()->ReadOutfitTexts("Man", "Hat", strPicture));
    SpacesExit();
    EXPECT_FALSE(SpacesPortInstalled());
    // The agency still exists at this point, so the empty path shows that the port no longer asks
    // it.
    EXPECT_EQ(SpacesPort()->MakeItemPath(0, "STANDARD", kItemStyle), "");
}

}  // namespace
