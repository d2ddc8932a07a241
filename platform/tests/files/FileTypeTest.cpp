/*
 * Checks the look-ups that turn a file extension into a description, an icon index and, from that
 * index, an icon name. The expected descriptions are read from the MIME database installed on the
 * machine, so that test depends on the package being there and on the locale. The icon test
 * compares indexes only with each other, so it holds whatever numbers the names are given.
 */
#include "platform/files/FileType.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string_view>

namespace {

// The untranslated comment of a type in the shared MIME database.
std::string DatabaseComment(const std::string& strType) {
    // A missing file leaves the text empty, so the search below finds nothing and the result is an
    // empty string.
    std::ifstream in("/usr/share/mime/" + strType + ".xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string strText = text.str();
    size_t nStart = strText.find("<comment>");
    if (nStart == std::string::npos) return {};
    // Steps over the nine characters of the tag, so the text runs up to the next '<'. Translated
    // comments carry a language attribute inside their tag and don't match the bare one.
    nStart += 9;
    return strText.substr(nStart, strText.find('<', nStart) - nStart);
}

TEST(FileType, DescriptionComesFromTheMimeDatabase) {
    // GIO translates descriptions by the first of these that is set.
    for (const char* pszVar : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string_view lang = getenv(pszVar) ? getenv(pszVar) : "";
        if (lang.empty()) continue;
        // Prefixes suffice: "C.UTF-8" and "en_GB.UTF-8" go on, "de_DE.UTF-8" skips the test.
        if (!lang.starts_with("C") && !lang.starts_with("POSIX") && !lang.starts_with("en"))
            GTEST_SKIP() << "descriptions are translated";
        break;
    }
    std::string strExpect = DatabaseComment("text/plain");
    ASSERT_FALSE(strExpect.empty()) << "shared-mime-info is not installed";
    EXPECT_EQ(platform::FileTypeDescription(".txt"), strExpect);
    EXPECT_EQ(platform::FileTypeDescription(".TXT"), strExpect);
    EXPECT_EQ(platform::FileTypeDescription(".png"), DatabaseComment("image/png"));
    // The dot is part of the extension: "txt" without it has no description, just like a lone dot
    // or an unknown type.
    for (const char* pszExt : {".zzqqxx", "", ".", "txt"}) {
        SCOPED_TRACE(pszExt);
        EXPECT_EQ(platform::FileTypeDescription(pszExt), std::nullopt);
    }
}

TEST(FileType, IconIndexIsStablePerIconName) {
    int nText = platform::FileTypeIconIndex(".txt");
    int nImage = platform::FileTypeIconIndex(".png");
    EXPECT_GE(nText, 0);
    EXPECT_NE(nText, nImage);
    EXPECT_EQ(platform::FileTypeIconIndex(".txt"), nText);
    EXPECT_EQ(platform::FileTypeIconName(nText), "text-x-generic");
    EXPECT_EQ(platform::FileTypeIconName(nImage), "image-x-generic");
    // An unknown type shows the generic file icon.
    EXPECT_EQ(platform::FileTypeIconIndex(".zzqqxx"), nText);
    // An index outside the known icons, on either side, gives an empty name.
    EXPECT_EQ(platform::FileTypeIconName(-1), "");
    EXPECT_EQ(platform::FileTypeIconName(100000), "");
}

}  // namespace
