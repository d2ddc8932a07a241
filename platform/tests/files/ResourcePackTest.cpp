/*
 * Checks the resource packs: a text of numbered strings, one "number, tab, text" per line, and
 * binary resources lying under bin by type and name. CResourcePack parses and holds one pack,
 * while LoadResourcePack installs a pack for the whole process, which ResourceString and
 * ResourceData then answer from. Tests that load one set the base folder, write the pack, load and
 * query it, and finally clear both, since either would carry over into later tests. The language
 * chosen from the locale and the mapping from errno to system codes are covered too.
 */
#include "platform/files/ResourcePack.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "platform/process/LastError.h"
#include "platform/files/Path.h"
#include "testsupport/TempFolder.h"

namespace platform {
namespace {

TEST(ResourcePack, ParsesNumbersEscapesCommentsAndLineEnds) {
    CResourcePack pack;
    std::string text =
        "# comment\r\n"
        "\r\n"
        "12\tplain\r\n"
        "1038\ttwo\\nlines\\tand \\\\ a backslash\n"
        "65535\t\n"
        "7\t\x80 \xE4 1252 bytes stay\n"
        "8\tno line end at the end";
    std::string strError;
    ASSERT_TRUE(pack.Parse(text, "t", &strError)) << strError;
    struct Case { uint32_t nId; const char* pszExpect; };
    for (auto [nId, pszExpect] : std::initializer_list<Case>{
             {12, "plain"},
             {1038, "two\nlines\tand \\ a backslash"},
             {65535, ""},
             {7, "\x80 \xE4 1252 bytes stay"},
             {8, "no line end at the end"}}) {
        SCOPED_TRACE(nId);
        const std::string* pstr = pack.String(nId);
        ASSERT_NE(pstr, nullptr);
        EXPECT_EQ(*pstr, pszExpect);
    }
    // An unknown number gives null, while 65535 above gives a string that is present but empty.
    EXPECT_EQ(pack.String(13), nullptr);
    EXPECT_EQ(pack.Size(), 5u);
}

TEST(ResourcePack, MalformedFileNamesTheLineAndKeepsTheOldStrings) {
    struct Case { const char* pszText; const char* pszError; };
    for (auto [pszText, pszError] : std::initializer_list<Case>{
             {"1\tok\n2 no tab\n", "f line 2: no tab after the number"},
             {"x1\ttext\n", "f line 1: the number is not 0 to 65535"},
             {"65536\ttext\n", "f line 1: the number is not 0 to 65535"},
             {"\ttext\n", "f line 1: the number is not 0 to 65535"},
             {"1\tbad \\q escape\n", "f line 1: unknown escape"},
             {"1\ttrailing \\\n", "f line 1: unknown escape"},
             {"# c\n5\ta\n5\tb\n", "f line 3: number 5 given twice"}}) {
        SCOPED_TRACE(pszText);
        CResourcePack pack;
        ASSERT_TRUE(pack.Parse("9\tkept\n", "f"));
        std::string strError;
        EXPECT_FALSE(pack.Parse(pszText, "f", &strError));
        EXPECT_EQ(strError, pszError);
        ASSERT_NE(pack.String(9), nullptr);
        EXPECT_EQ(pack.Size(), 1u);
    }
}

TEST(ResourcePack, ShippedPacksHoldTheSameNumbers) {
    CResourcePack en, de;
    std::string strError;
    ASSERT_TRUE(en.Load(ResourceFolder("en"), &strError)) << strError;
    ASSERT_TRUE(de.Load(ResourceFolder("de"), &strError)) << strError;
    EXPECT_EQ(en.Size(), de.Size());
    for (uint32_t nId : {1017u, 1038u}) {
        SCOPED_TRACE(nId);
        ASSERT_NE(en.String(nId), nullptr);
        ASSERT_NE(de.String(nId), nullptr);
    }
    // Different texts under one number show that two packs were read and not the same one twice.
    EXPECT_EQ(*en.String(1017), "ENGLISH");
    EXPECT_EQ(*de.String(1017), "GERMAN");
}

TEST(ResourcePack, InstalledPackUnderTheBaseFolderComesFirst) {
    testsupport::CTempFolder base("respack");
    SetBaseFolder(base.Path());
    EXPECT_EQ(ResourceFolder("en").filename(), "en");
    // Two steps up from base/res/en is the base folder. Nothing has been written there yet, so the
    // pack found must lie elsewhere. The same call finds the new pack after the write, so the
    // first answer is not held on to.
    EXPECT_NE(ResourceFolder("en").parent_path().parent_path(), base.Path());
    base.Write("res/en/strings.txt", "1038\tinstalled text\n");
    EXPECT_EQ(ResourceFolder("en"), base.Path() / "res" / "en");
    ASSERT_TRUE(LoadResourcePack("en"));
    EXPECT_EQ(ResourceString(1038), "installed text");
    // The installed pack lacks this number, and the string is not looked up in any other pack.
    EXPECT_EQ(ResourceString(1017), std::nullopt);

    // A broken pack does not replace the loaded one.
    base.Write("res/de/strings.txt", "1038 no tab\n");
    std::string strError;
    EXPECT_FALSE(LoadResourcePack("de", &strError));
    EXPECT_NE(strError.find("line 1: no tab"), std::string::npos);
    EXPECT_EQ(ResourceString(1038), "installed text");
    // Both settings outlast the test, so they are cleared by hand.
    SetBaseFolder({});
    UnloadResourcePack();
}

TEST(ResourcePack, BinaryResourcesFallBackToTheEnglishPack) {
    testsupport::CTempFolder base("respack");
    SetBaseFolder(base.Path());
    base.Write("res/en/strings.txt", "1017\tENGLISH\n");
    base.Write("res/de/strings.txt", "1017\tGERMAN\n");
    base.Write("res/en/bin/BITMAP/386", "english bullet");
    base.Write("res/en/bin/BITMAP/400", "english picture");
    base.Write("res/de/bin/BITMAP/400", "german picture");
    // Lies beside bin, where a type of ".." would lead.
    base.Write("res/en/secret", "outside bin");
    ASSERT_TRUE(LoadResourcePack("de"));
    // German is loaded: picture 400 comes from its own pack, and bullet 386, which it lacks, from
    // the English one. Plain ResourceData makes no such second try and finds nothing for 386.
    EXPECT_EQ(ResourceDataOrEnglish("BITMAP", "400"), "german picture");
    EXPECT_EQ(ResourceDataOrEnglish("bitmap", "386"), "english bullet");
    EXPECT_EQ(ResourceData("BITMAP", "386"), std::nullopt);
    EXPECT_EQ(ResourceDataOrEnglish("BITMAP", "401"), std::nullopt);
    EXPECT_EQ(ResourceDataOrEnglish("..", "secret"), std::nullopt);
    SetBaseFolder({});
    UnloadResourcePack();
}

TEST(ResourcePack, BinaryResourcesLieInThePackByTypeAndName) {
    testsupport::CTempFolder base("respack");
    SetBaseFolder(base.Path());
    base.Write("res/en/strings.txt", "1017\tENGLISH\n");
    // The length keeps the zero byte in the data; the comparison below shows that resources are
    // returned as whole byte strings.
    base.Write("res/en/bin/WAVE/105", std::string("RIFF\0\1", 6));
    base.Write("res/en/bin/CURSOR/HAND", "cursor");
    base.Write("res/en/secret", "outside bin");
    // The name 106 exists, but as a folder, which must not pass for a resource.
    std::filesystem::create_directories(base.Path() / "res/en/bin/WAVE/106");
    ASSERT_TRUE(LoadResourcePack("en"));
    EXPECT_EQ(ResourceData("WAVE", "105"), std::string("RIFF\0\1", 6));
    EXPECT_EQ(ResourceData("cursor", "hand"), "cursor");
    // Type and name must each be one plain, non-empty component. WAVE\.. and ../../secret are
    // refused along with names that do not exist.
    for (auto [type, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"WAVE", "107"}, {"WAVE", "106"}, {"..", "secret"}, {"WAVE", "../../secret"},
             {"", "105"}, {"WAVE", ""}, {"WAVE\\..", "105"}}) {
        SCOPED_TRACE(std::string(type) + "/" + name);
        EXPECT_EQ(ResourceData(type, name), std::nullopt);
    }
    // Six characters with a zero after WAVE. Cut at the zero, the type would be WAVE and 105 would
    // be found, so having no result proves that the whole view is judged.
    EXPECT_EQ(ResourceData(std::string_view("WAVE\0x", 6), "105"), std::nullopt);
    SetBaseFolder({});
    UnloadResourcePack();
}

TEST(ResourcePack, DefaultLanguageFollowsTheLocale) {
    struct Case { const char* pszAll; const char* pszLang; const char* pszExpect; };
    // LC_ALL outranks LANG, even when it is "C" and LANG is German. Only de_DE selects German
    // here, with or without a character set behind it; de_AT gets English.
    for (auto [pszAll, pszLang, pszExpect] : std::initializer_list<Case>{
             {nullptr, "de_DE.UTF-8", "de"},
             {nullptr, "de_AT.UTF-8", "en"},
             {nullptr, "en_US.UTF-8", "en"},
             {"de_DE", "en_US.UTF-8", "de"},
             {"C", "de_DE.UTF-8", "en"},
             {nullptr, nullptr, "en"}}) {
        SCOPED_TRACE(pszExpect);
        auto set = [](const char* pszName, const char* pszValue) {
            if (pszValue)
                setenv(pszName, pszValue, 1);
            else
                unsetenv(pszName);
        };
        set("LC_ALL", pszAll);
        set("LC_MESSAGES", nullptr);
        set("LANG", pszLang);
        EXPECT_EQ(DefaultResourceLanguage(), pszExpect);
    }
    unsetenv("LC_ALL");
    unsetenv("LANG");
}

TEST(SystemError, ErrnoMapsToTheSystemCodesWithTexts) {
    struct Case { int nErrno; uint32_t nCode; };
    // Several errno values may share a code, as EACCES and EPERM do with 5. Every code listed must
    // also have a text.
    for (auto [nErrno, nCode] : std::initializer_list<Case>{
             {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {EMFILE, 4}, {ENOSPC, 112},
             {EROFS, 19}, {EWOULDBLOCK, 32}, {EEXIST, 80}, {EINVAL, 87}, {EIO, 1117},
             {ENAMETOOLONG, 206}, {ELOOP, 31}}) {
        SCOPED_TRACE(nErrno);
        EXPECT_EQ(SystemErrorFromErrno(nErrno), nCode);
        EXPECT_FALSE(SystemErrorText(nCode).empty());
    }
    EXPECT_EQ(SystemErrorText(2), "The file was not found.");
    // A code without a text gives an empty string.
    EXPECT_EQ(SystemErrorText(999999), "");
}

}  // namespace
}  // namespace platform
