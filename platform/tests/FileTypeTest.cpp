/*
 * Checks file type descriptions against the host's own MIME database, and the icon numbers and
 * names given for extensions.
 */
#include "platform/FileType.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// The untranslated comment of a type in the shared MIME database.
std::string DatabaseComment(const std::string& strType) {
    std::ifstream in("/usr/share/mime/" + strType + ".xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string strText = text.str();
    size_t nStart = strText.find("<comment>");
    // A file that could not be opened leaves the text empty and ends here too.
    if (nStart == std::string::npos) return {};
    // 9 is the length of "<comment>". Translated comments carry a language attribute inside the
    // tag, so the search passes over them.
    nStart += 9;
    return strText.substr(nStart, strText.find('<', nStart) - nStart);
}

TEST(FileType, DescriptionComesFromTheMimeDatabase) {
    const char* pszLang = getenv("LANGUAGE");
    if (pszLang && *pszLang) GTEST_SKIP() << "descriptions are translated";
    std::string strExpect = DatabaseComment("text/plain");
    // Stops here when the database is absent, as the comparisons below would have nothing to
    // compare with.
    ASSERT_FALSE(strExpect.empty()) << "shared-mime-info is not installed";
    EXPECT_EQ(platform::FileTypeDescription(".txt"), strExpect);
    EXPECT_EQ(platform::FileTypeDescription(".TXT"), strExpect);
    EXPECT_EQ(platform::FileTypeDescription(".png"), DatabaseComment("image/png"));
    // An unknown extension, no text, a lone dot and a name without its dot must all give no
    // description, not an empty one.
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
    // Asking again after another type was looked up must give the same number, so callers may keep
    // it.
    EXPECT_EQ(platform::FileTypeIconIndex(".txt"), nText);
    EXPECT_EQ(platform::FileTypeIconName(nText), "text-x-generic");
    EXPECT_EQ(platform::FileTypeIconName(nImage), "image-x-generic");
    // An unknown type shows the generic file icon.
    EXPECT_EQ(platform::FileTypeIconIndex(".zzqqxx"), nText);
    // Numbers outside the table, on either side, give an empty name.
    EXPECT_EQ(platform::FileTypeIconName(-1), "");
    EXPECT_EQ(platform::FileTypeIconName(100000), "");
}

}  // namespace
